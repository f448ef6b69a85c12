#pragma once
// The portable map file as the reader sees it: bitmaps, grey maps and
// pixmaps (P1 to P6), as text or raw.
//
// "P" and the type digit come first; the numbers (width, height and, but
// for bitmaps, the maximum value) follow wherever they stand, on the first
// line or on lines of their own, apart by any whitespace (space, tab, CR,
// LF, VT, FF) and by "#" comments that run to the end of their line.
// Exactly one whitespace byte ends the header before raw data. Samples
// run from 0 to the maximum (1 to 65535); raw samples of a maximum above
// 255 take two bytes, most significant first.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

class TStream;

// The format as its invalid-image error names it.
inline constexpr const char* kPPMFormatName = "PBM, PGM or PPM";
// What running out of a map's bytes raises: "Stream read error in PPM
// file.".
[[noreturn]] void RaisePPMReadError();

// The bytes of a portable map, read from a stream through a buffer of
// 4096 bytes: the header's numbers, the digits of a text bitmap, blocks of
// raw samples. Running out raises "Stream read error in PPM file.";
// anything but whitespace or a comment where a number is due raises the
// format's invalid-image error.
class TPPMSource {
 public:
  static constexpr std::size_t kBufferSize = 4096;

  // Reads from the stream's position on, with an empty buffer.
  void Start(TStream& stream);
  // Lets go of the stream.
  void Stop() { stream_ = nullptr; }

  // The next byte; PeekByte answers false at the end instead of raising.
  std::uint8_t GetByte();
  bool PeekByte(std::uint8_t& value);
  void ReadBlock(std::uint8_t* dest, std::size_t count);
  // The next decimal number, after whitespace and comments; the byte after
  // its digits is used up (a comment there with its line end), and must
  // be whitespace: the one byte that parts the header from raw data. A
  // file may end right after its last number. A number beyond 0xFFFFFFFF
  // reads as 0xFFFFFFFF.
  std::uint32_t ReadNumber();
  // The next digit of a text bitmap, which needs no space between digits.
  std::uint8_t ReadBit();
  // Passes over a comment whose "#" was just read, up to and with the CR
  // or LF that ends it.
  void SkipComment();
  // Bytes still to be read: the buffer's and the stream's.
  std::int64_t BytesLeft();

 private:
  void ResetBuffer() { index_ = count_ = kBufferSize; }
  // The next digit, used up, after whitespace and comments.
  std::uint8_t NextDigit();

  std::array<std::uint8_t, kBufferSize> buffer_{};
  std::size_t index_ = kBufferSize;  // kBufferSize: empty
  std::size_t count_ = kBufferSize;  // bytes the buffer holds
  TStream* stream_ = nullptr;
};

struct TPPMHeader {
  int Type = 0;  // 1 to 6: P1 to P6
  std::uint32_t Width = 0;
  std::uint32_t Height = 0;
  std::uint32_t MaxValue = 0;  // 1 for bitmaps

  bool Bitmap() const { return Type == 1 || Type == 4; }
  bool Colour() const { return Type == 3 || Type == 6; }
  bool Raw() const { return Type >= 4; }
  // The depth the samples need: 16 bits for a maximum above 255.
  int BitsPerSample() const { return Bitmap() ? 1 : MaxValue > 255 ? 16 : 8; }
  // Bytes a raw sample takes.
  int SampleBytes() const { return Raw() && MaxValue > 255 ? 2 : 1; }
};

// The largest maximum of a portable map.
inline constexpr std::uint32_t kPPMLargestMaximum = 65535;

// The header at the source's position: nullopt unless it starts with "P"
// and a type digit from 1 to 6, followed by whitespace or a comment, and
// the maximum lies in 1 to 65535.
std::optional<TPPMHeader> ReadPPMHeader(TPPMSource& source);

// Samples from 0 to a file's maximum as bytes from 0 to 255: v x 255 /
// maximum to the nearest, a half upwards, as netpbm scales them. A
// maximum of 65535 gives the high byte, as two-byte samples always have
// here. A sample above the maximum is a damaged file: ERangeError.
class TPPMSampleScale {
 public:
  explicit TPPMSampleScale(std::uint32_t maxValue);

  bool Identity() const { return maxValue_ == 255; }
  std::uint8_t operator()(std::uint32_t v) const {
    if (v > maxValue_) RaiseAboveMaximum();
    if (!table_.empty()) return table_[v];
    return static_cast<std::uint8_t>(maxValue_ == 255 ? v : v >> 8);
  }

 private:
  [[noreturn]] static void RaiseAboveMaximum();

  std::uint32_t maxValue_;
  std::vector<std::uint8_t> table_;  // empty for 255 and 65535
};
