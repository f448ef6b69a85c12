/*
 * Reads the Autodesk format's uncompressed 8-bit indexed pictures: a fixed-size header, a palette
 * block, then one byte per pixel, row after row. ProbeStream and ReadImageHeader both decide
 * through ParseAutodeskHeader. LoadPixels runs inside the base load with the stream back at the
 * base position, so it reads the header again before the palette and pixels.
 */
#include "formats/autodesk/autodesk_graphic.h"

#include <cstring>

#include "core/streams.h"
#include "formats/autodesk/autodesk_file.h"
#include "formats/common/reader_steps.h"
#include "formats/common/reader_texts.h"
#include "formats/common/size_checks.h"

bool TAutodeskGraphic::ProbeStream(TStream& stream) const {
  // The +1 asks for at least one byte after the header, so a stream holding only a header is not
  // taken for this format.
  if (stream.Remaining() < static_cast<std::int64_t>(kAutodeskHeaderSize) + 1) return false;
  return ParseAutodeskHeader(ReadStreamBytes(stream, kAutodeskHeaderSize, kFormatName)).has_value();
}

bool TAutodeskGraphic::ReadImageHeader(TStream& stream, int imageIndex) {
  TReaderGraphic::ReadImageHeader(stream, imageIndex);
  // Reads up to the header size: a stream shorter than that yields fewer bytes instead of an
  // error, and ParseAutodeskHeader gives the verdict.
  const auto h = ParseAutodeskHeader(ReadStreamBytesUpTo(stream, kAutodeskHeaderSize, kFormatName));
  if (!h) return false;
  TImageProperties& p = ImageProperties();
  p.Width = h->Width;
  p.Height = h->Height;
  SetImageLayout(p, TColorScheme::Indexed, 8, 1, TCompressionType::None);
  return true;
}

void TAutodeskGraphic::LoadPixels(TStream& stream) {
  const int width = static_cast<int>(ImageProperties().Width);
  const int height = static_cast<int>(ImageProperties().Height);
  ProgressStart(readertext::Transfering, width);
  const std::vector<std::uint8_t> data = ReadStreamRest(stream, kFormatName);
  TFormatReader in = FormatReader(data, kFormatName);
  in.Skip(kAutodeskHeaderSize);
  std::vector<TPaletteEntry> palette =
      ReadAutodeskPalette(in.Bytes(kAutodeskPaletteSize).first<kAutodeskPaletteSize>());
  // Compares the bytes left after the palette with width × height pixels at StoredRatio before
  // SetSizeForDecoding, so the bitmap is not sized for data the file does not hold.
  CheckPackedData(static_cast<std::int64_t>(in.Remaining()), static_cast<std::int64_t>(width) * height, StoredRatio,
                  kFormatName);
  SetSizeForDecoding(width, height, pf8bit);
  SetPalette(std::move(palette));
  // Rows are stored top first, each exactly Width bytes with no padding: in a 4×2 picture the four
  // bytes after the palette are row 0 and the next four are row 1.
  for (int y = 0; y < height; ++y) {
    const std::span<const std::uint8_t> row = in.Bytes(ImageProperties().Width);
    std::memcpy(ScanLine(y), row.data(), row.size());
    ProgressRow(y, height);
  }
  ProgressEnd();
}
