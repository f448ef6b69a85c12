/*
 * Reads PCX pictures. The header step parses the fixed-size header into header_ and derives size,
 * depth, colour scheme and compression. LoadPixels reads the data after the header and picks a
 * palette: the trailer, the header's 16 colours, the system colours or greys. It then undoes the
 * run-length coding into a buffer of exactly height x planes x BytesPerLine bytes and turns each
 * row's plane lines into one scan line. Within a row, plane lines follow one another, each
 * BytesPerLine bytes long.
 */
#include "formats/pcx/pcx_graphic.h"

#include <array>
#include <cstring>

#include "core/exceptions.h"
#include "core/streams.h"
#include "formats/common/reader_steps.h"
#include "formats/common/reader_texts.h"
#include "formats/common/size_checks.h"

namespace {

// Bit j of a byte (from the most significant end) moved to the lowest bit
// of nibble j, counted from the most significant nibble of 32 bits: eight
// 1-bit pixels of a plane spread over eight 4-bit pixels.
constexpr std::array<std::uint32_t, 256> MakeNibbleSpread() {
  std::array<std::uint32_t, 256> t{};
  for (std::uint32_t b = 0; b < 256; ++b) {
    std::uint32_t v = 0;
    for (int j = 0; j < 8; ++j) {
      // Bit j, counted from the top, moves to bit 28 - 4j: 0x80 gives 0x10000000 and 0x01 gives
      // 0x00000001. The result read from its top therefore holds pixel 0 first.
      if (b & (0x80u >> j)) v |= 1u << (28 - 4 * j);
    }
    t[b] = v;
  }
  return t;
}
constexpr std::array<std::uint32_t, 256> kNibbleSpread = MakeNibbleSpread();

// One row of 4 planes of 1 bit as 4-bit pixels: plane 3 gives the most
// significant bit of each pixel.
void InterleavePlanes(const std::uint8_t* row, std::size_t bytesPerLine, int width, std::uint8_t* out) {
  // Two 4-bit pixels go in each output byte, rounded up, so a width of 10 gives 5 bytes.
  const std::size_t outBytes = (static_cast<std::size_t>(width) + 1) / 2;
  for (std::size_t i = 0, o = 0; o < outBytes; ++i) {
    // Planes 0..3 shift their spread bits by 0..3, so plane k supplies bit k of each pixel's
    // nibble. One input byte per plane yields eight pixels, which is four output bytes.
    const std::uint32_t v = kNibbleSpread[row[i]] | (kNibbleSpread[row[bytesPerLine + i]] << 1) |
                            (kNibbleSpread[row[2 * bytesPerLine + i]] << 2) |
                            (kNibbleSpread[row[3 * bytesPerLine + i]] << 3);
    // Bytes are taken from the top of v downward to keep pixel order. The bound on o stops inside
    // the last group, so for width 10 input byte 0 writes 4 bytes and input byte 1 writes 1.
    for (int k = 0; k < 4 && o < outBytes; ++k, ++o) out[o] = static_cast<std::uint8_t>(v >> (24 - 8 * k));
  }
}

}  // namespace

bool TPCXGraphic::ProbeStream(TStream& stream) const {
  // Needs a byte beyond the header. It accepts versions 0, 2, 3 and 5 and encoding 0 (stored) or 1
  // (run-length).
  if (stream.Remaining() < static_cast<std::int64_t>(kPCXHeaderSize) + 1) return false;
  const auto bytes = ReadStreamBytes(stream, kPCXHeaderSize, kFormatName);
  const auto h = ParsePCXHeader(bytes);
  const bool version = h->Version == 0 || h->Version == 2 || h->Version == 3 || h->Version == 5;
  return (h->Manufacturer == 0x0A || h->Manufacturer == 0x0C) && version && h->Encoding <= 1;
}

bool TPCXGraphic::ReadImageHeader(TStream& stream, int imageIndex) {
  TReaderGraphic::ReadImageHeader(stream, imageIndex);
  headerBytes_ = ReadStreamBytesUpTo(stream, kPCXHeaderSize, kFormatName);
  const auto h = ParsePCXHeader(headerBytes_);
  if (!h || (h->Manufacturer != 0x0A && h->Manufacturer != 0xCD)) return false;
  header_ = *h;
  // The window bounds are inclusive, so XMin 0 and XMax 639 give 640. XMax one below XMin gives 0,
  // which passes the check below.
  const std::int32_t width = header_.XMax - header_.XMin + 1;
  const std::int32_t height = header_.YMax - header_.YMin + 1;
  if (width < 0 || height < 0) throw ERangeError("The PCX picture's window is inverted");

  TImageProperties& p = ImageProperties();
  p.Width = static_cast<std::uint32_t>(width);
  p.Height = static_cast<std::uint32_t>(height);
  p.SamplesPerPixel = header_.Planes;
  p.BitsPerSample = header_.BitsPerPlane;
  p.BitsPerPixel = static_cast<std::uint8_t>(header_.Planes * header_.BitsPerPlane);
  const int bitsPerPixel = header_.Planes * header_.BitsPerPlane;
  // More than 8 bits per pixel can only be three 8-bit planes, which is RGB; anything less is
  // indexed.
  p.ColorScheme = bitsPerPixel > 8 ? TColorScheme::RGB : TColorScheme::Indexed;
  p.Compression = header_.Encoding == 1 ? TCompressionType::RLE : TCompressionType::None;
  p.XResolution = header_.XResolution;
  p.YResolution = header_.YResolution;
  return true;
}

void TPCXGraphic::LoadPixels(TStream& stream) {
  const TImageProperties& p = ImageProperties();
  const int width = static_cast<int>(p.Width);
  const int height = static_cast<int>(p.Height);

  const int planes = header_.Planes;
  const int bits = header_.BitsPerPlane;
  const int bitsPerPixel = planes * bits;
  const bool fourPlanes = planes == 4 && bits == 1;
  const bool onePlane = planes == 1 && (bits == 1 || bits == 2 || bits == 4 || bits == 8);
  // Accepts only one plane of 1, 2, 4 or 8 bits, four planes of 1 bit, or three planes of 8 bits;
  // any other layout raises an invalid colour format.
  if (!onePlane && !fourPlanes && !(planes == 3 && bits == 8)) {
    RaiseInvalidGraphicFmt(readertext::InvalidColorFormat, {"PCX"});
  }
  // Each plane line must hold the row's pixels.
  const std::size_t bytesPerLine = header_.BytesPerLine;
  // Each plane's bytes for one row must cover width pixels at bits bits each, or the picture is
  // rejected.
  if (static_cast<std::int64_t>(bytesPerLine) < PackedRowBytes(width, bits, kFormatName)) RaiseInvalidImage(kFormatName);

  ProgressStart(readertext::Preparing, width);
  TColorManager& cm = ColorManager();
  cm.SourceOptions = TConversionOptions::None;
  cm.SetSourceColorScheme(p.ColorScheme);
  cm.SetSourceBitsPerSample(bits);
  cm.SetSourceSamplesPerPixel(planes);
  cm.SetTargetColorScheme(p.ColorScheme == TColorScheme::Indexed ? TColorScheme::Indexed : TColorScheme::BGR);
  // A 2-bit picture is widened to 4 bits per pixel in the target. The four-plane layout yields
  // pfCustom, which is mapped to pf4bit below.
  cm.SetTargetBitsPerSample(bitsPerPixel == 2 ? 4 : bits);
  cm.SetTargetSamplesPerPixel(planes);
  TPixelFormat format = cm.GetPixelFormat(1);
  if (format == pfCustom) format = pf4bit;  // 4 planes of 1 bit

  const std::vector<std::uint8_t> data = ReadStreamRest(stream, kFormatName);
  // The pixels start kPCXHeaderSize bytes into the data read.
  std::span<const std::uint8_t> pixels = std::span<const std::uint8_t>(data).subspan(kPCXHeaderSize);

  std::vector<TPaletteEntry> palette;
  // Version 3 files of 2 to 7 bits per pixel use the 16 system colours whatever their header
  // holds. For other 2- and 4-bit files, PaletteType 2 selects greys.
  if (header_.Version == 3 && bitsPerPixel > 1 && bitsPerPixel < 8) {
    palette = SystemPalette16();
  } else if (bitsPerPixel == 1) {
    palette = cm.CreateGrayscalePalette(false);
  } else if (bitsPerPixel == 2 || bitsPerPixel == 4) {
    palette = header_.PaletteType == 2 ? cm.CreateGrayscalePalette(false)
                                       : cm.CreateColorPalette({header_.Palette16}, 0, 16, false);
  } else if (bitsPerPixel == 8) {
    // The palette trailer, where the file is long enough to hold one
    // after its header.
    if (pixels.size() >= kPCXPaletteTrailerSize && pixels[pixels.size() - kPCXPaletteTrailerSize] == 12) {
      // The trailer's first byte is the marker 12 and is left out of the 256 colours. The trailer
      // is then cut off so that its bytes are never decoded as pixels.
      palette = cm.CreateColorPalette({pixels.last(kPCXPaletteTrailerSize - 1)}, 0, 256, false);
      pixels = pixels.first(pixels.size() - kPCXPaletteTrailerSize);
    } else if (header_.Version == 3) {
      palette = SystemPalette16();
    } else {
      palette = cm.CreateGrayscalePalette(false);
      // A version 5 file keeps its 256 colours after the pixels; without
      // them the picture shows its indices as grey levels.
      if (header_.Version == 5) NoteEndedEarly(FormatText(readertext::InvalidPalette, {kFormatName}));
    }
  }

  const std::size_t lineBytes = static_cast<std::size_t>(planes) * bytesPerLine;
  // total is the decoded size, height x planes x BytesPerLine; for example 480 x 1 x 640 gives
  // 307200.
  const auto total = static_cast<std::size_t>(CheckedBufferSize({height, planes, header_.BytesPerLine}, kFormatName));
  CheckPackedData(static_cast<std::int64_t>(pixels.size()), static_cast<std::int64_t>(total),
                  header_.Encoding == 1 ? PCXRunMaxRatio : StoredRatio, kFormatName);
  std::vector<std::uint8_t> decoded;
  if (header_.Encoding == 1) {
    decoded.resize(total);
    std::span<const std::uint8_t> source = pixels;
    std::span<std::uint8_t> dest = decoded;
    TPCXRLEDecoder().Decode(source, dest);
    // The decoder shrinks dest as it writes. Any space left means the runs ended before the buffer
    // was full, and that is rejected.
    if (!dest.empty()) RaiseInvalidImage(kFormatName);
    pixels = decoded;
  } else if (pixels.size() < total) {
    // Stored data may be longer than needed; only the first total bytes are used.
    RaiseInvalidImage(kFormatName);
  }
  ProgressEnd();

  SetSizeForDecoding(width, height, format);
  // A 24-bit picture gets no palette, so the list stays empty and SetPalette is skipped.
  if (!palette.empty()) SetPalette(std::move(palette));

  ProgressStart(readertext::Transfering, width);
  const std::size_t copyBytes = static_cast<std::size_t>(PackedRowBytes(width, bits, kFormatName));
  for (int y = 0; y < height; ++y) {
    // Row y starts at y x planes x BytesPerLine, with plane k at k x BytesPerLine inside it.
    const std::uint8_t* line = pixels.data() + static_cast<std::size_t>(y) * lineBytes;
    const std::span<std::uint8_t> row = ScanLineSpan(y);
    if (fourPlanes) {
      InterleavePlanes(line, bytesPerLine, width, row.data());
    } else if (planes == 3) {
      cm.ConvertRow({std::span<const std::uint8_t>(line, bytesPerLine),
                     std::span<const std::uint8_t>(line + bytesPerLine, bytesPerLine),
                     std::span<const std::uint8_t>(line + 2 * bytesPerLine, bytesPerLine)},
                    row, static_cast<std::uint32_t>(width));
    } else if (bits == 8) {
      // 8-bit indices need no conversion. Only the row's packed width is copied, which drops any
      // padding at the end of the plane line.
      std::memcpy(row.data(), line, copyBytes);
    } else {
      // The remaining single-plane depths (1, 2 and 4 bits) go through the colour manager, which
      // widens 2-bit pixels to 4 bits.
      cm.ConvertRow(std::span<const std::uint8_t>(line, bytesPerLine), row, static_cast<std::uint32_t>(width));
    }
    ProgressRow(y, height);
  }
  ProgressEnd();
}
