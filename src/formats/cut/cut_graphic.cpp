/*
 * Loads a Dr. Halo CUT picture as 8-bit indexed pixels. LoadFromFile records the palette file's
 * path before the base loader runs, and LoadPixels reads that path. LoadPixels takes the palette,
 * or a grey ramp when no palette file opens, then checks the packed data against the picture size
 * before allocating, and decodes one row per scan line.
 */
#include "formats/cut/cut_graphic.h"

#include <algorithm>
#include <filesystem>
#include <memory>

#include "core/exceptions.h"
#include "core/streams.h"
#include "formats/common/byte_order.h"
#include "formats/common/reader_steps.h"
#include "formats/common/reader_texts.h"
#include "formats/common/size_checks.h"
#include "formats/cut/cut_file.h"

namespace {

// Far more than the 4 blocks 256 entries take.
constexpr std::int64_t kMaxPaletteFile = 64 * 1024;

// Lowers only ASCII A to Z, so file names compare the same under any locale.
std::string Lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) {
    return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  });
  return s;
}

}  // namespace

// Tries the exact ".pal" name first, then scans its folder for a name equal to it when ASCII case
// is ignored; "PIC.CUT" finds "Pic.PAL". File system errors end the scan without throwing. With no
// match, the wanted path is still returned.
std::string FindCUTPaletteFile(const std::string& cutFileName) {
  namespace fs = std::filesystem;
  const fs::path wanted = fs::path(cutFileName).replace_extension(".pal");
  std::error_code ec;
  if (fs::is_regular_file(wanted, ec)) return wanted.string();
  const fs::path folder = wanted.has_parent_path() ? wanted.parent_path() : fs::path(".");
  const std::string name = Lower(wanted.filename().string());
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    if (Lower(it->path().filename().string()) == name && it->is_regular_file(ec)) return it->path().string();
  }
  return wanted.string();
}

void TCUTGraphic::LoadFromFile(const std::string& fileName) {
  paletteFile_ = FindCUTPaletteFile(fileName);
  TReaderGraphic::LoadFromFile(fileName);
}

bool TCUTGraphic::ReadImageHeader(TStream& stream, int imageIndex) {
  TReaderGraphic::ReadImageHeader(stream, imageIndex);
  // Up to six bytes: a file shorter than the header gives false instead of raising.
  const std::vector<std::uint8_t> b = ReadStreamBytesUpTo(stream, kCUTHeaderSize, kFormatName);
  if (b.size() < kCUTHeaderSize) return false;
  TImageProperties& p = ImageProperties();
  p.Width = GetU16LE(&b[0]);
  p.Height = GetU16LE(&b[2]);
  SetImageLayout(p, TColorScheme::Indexed, 8, 1, TCompressionType::RLE);
  return true;
}

void TCUTGraphic::LoadPixels(TStream& stream) {
  const int width = static_cast<int>(ImageProperties().Width);
  const int height = static_cast<int>(ImageProperties().Height);
  ProgressStart(readertext::Transfering, width, 0);

  std::vector<TPaletteEntry> palette;
  std::unique_ptr<TFileStream> paletteStream;
  if (!paletteFile_.empty()) {
    try {
      paletteStream = std::make_unique<TFileStream>(paletteFile_, TFileMode::fmOpenRead);
    } catch (const EFOpenError&) {
      // No palette file: the grey ramp below.
    }
  }
  if (paletteStream) {
    palette = ReadCUTPalette(ReadStreamBytesUpTo(*paletteStream, kMaxPaletteFile, kFormatName),
                             std::filesystem::path(paletteFile_).filename().string());
  } else {
    for (int i = 0; i < 256; ++i) {
      palette.push_back({static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(i), 0});
    }
  }

  const std::vector<std::uint8_t> data = ReadStreamRest(stream, kFormatName);
  std::span<const std::uint8_t> source = data;
  // The min keeps a buffer shorter than the header from taking subspan out of range.
  source = source.subspan(std::min(data.size(), kCUTHeaderSize));
  // A packed byte gives at most 64 pixels, so 1,000 bytes can hold at most 64,000. A larger
  // picture fails here, before SetSizeForDecoding allocates it.
  CheckPackedData(static_cast<std::int64_t>(source.size()), static_cast<std::int64_t>(width) * height, RunLengthMaxRatio,
                  kFormatName);
  SetSizeForDecoding(width, height, pf8bit);
  SetPalette(std::move(palette));
  TCUTRLEDecoder decoder;
  for (int y = 0; y < height; ++y) {
    std::span<std::uint8_t> dest(ScanLine(y), static_cast<std::size_t>(width));
    decoder.Decode(source, dest);
    // Packets that end before the row is full leave dest non-empty, which makes the file invalid.
    if (!dest.empty()) RaiseInvalidImage(kFormatName);
    ProgressRow(y, height);
  }
  ProgressEnd();
}
