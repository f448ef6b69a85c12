/*
 * Reads and writes Truevision Targa pictures. ReadImageHeader parses the 18-byte header into
 * header_ and picks the image layout from the bits per pixel. LoadPixels skips the image ID, turns
 * a colour map into a palette (or uses a grey palette), and copies or run-length decodes each row
 * into its scan line, top row first or last as the descriptor says. SaveTarga writes a header, a
 * 256-entry palette for 8-bit pictures and then each row, packed through TTargaRLEDecoder::Encode
 * when compressed is true; SaveToStream always packs. Rows of 16-bit 5-6-5 pixels are turned into
 * Targa's 5-5-5 before writing.
 */
#include "formats/tga/tga_graphic.h"

#include <algorithm>
#include <cstring>

#include "core/exceptions.h"
#include "core/streams.h"
#include "formats/common/byte_order.h"
#include "formats/common/reader_steps.h"
#include "formats/common/reader_texts.h"
#include "formats/common/size_checks.h"

namespace {

// A 16-bit 5-6-5 pixel as Targa's 5-5-5.
inline std::uint16_t To555(std::uint16_t v) {
  // Red moves from bits 11-15 to 10-14 and green from bits 5-10 to 4-9. The mask 0x7FE0 drops
  // green's lowest bit, and blue stays in bits 0-4: pure red 0xF800 becomes 0x7C00.
  return static_cast<std::uint16_t>(((v >> 1) & 0x7FE0u) | (v & 0x1Fu));
}

}  // namespace

bool TTargaGraphic::ProbeStream(TStream& stream) const {
  // At least one byte must follow the header.
  if (stream.Remaining() < static_cast<std::int64_t>(kTargaHeaderSize) + 1) return false;
  const auto bytes = ReadStreamBytes(stream, kTargaHeaderSize, kFormatName);
  const auto header = ParseTargaHeader(bytes);
  return header && IsTargaHeader(*header);
}

bool TTargaGraphic::ReadImageHeader(TStream& stream, int imageIndex) {
  TReaderGraphic::ReadImageHeader(stream, imageIndex);
  const auto bytes = ReadStreamBytesUpTo(stream, kTargaHeaderSize, kFormatName);
  const auto header = ParseTargaHeader(bytes);
  if (!header) return false;
  header_ = *header;
  // Image type 0 passes here; only ReadLoadHeader refuses it. PixelBytes is 0 for a depth the
  // reader cannot store, and that header is refused too.
  const bool type = header_.ImageType <= 3 || (header_.ImageType >= 9 && header_.ImageType <= 11);
  if (!type || header_.PixelBytes() == 0) return false;

  TImageProperties& p = ImageProperties();
  p.Width = header_.Width;
  p.Height = header_.Height;
  const TCompressionType compression = header_.RunLength() ? TCompressionType::RLE : TCompressionType::None;
  // The default case takes every other depth that PixelBytes accepts, laid out as RGBA with four
  // 8-bit samples.
  switch (header_.BitsPerPixel) {
    case 8:
      SetImageLayout(p, header_.Gray() ? TColorScheme::Gray : TColorScheme::Indexed, 8, 1, compression);
      break;
    case 15:
    case 16: SetImageLayout(p, TColorScheme::RGB, 5, 3, compression); break;
    case 24: SetImageLayout(p, TColorScheme::RGB, 8, 3, compression); break;
    default: SetImageLayout(p, TColorScheme::RGBA, 8, 4, compression); break;
  }
  return true;
}

bool TTargaGraphic::ReadLoadHeader(TStream& stream) { return ReadImageHeader(stream, 0) && header_.ImageType != 0; }

void TTargaGraphic::LoadPixels(TStream& stream) {
  const TImageProperties& p = ImageProperties();
  const int width = static_cast<int>(p.Width);
  const int height = static_cast<int>(p.Height);

  ProgressStart(readertext::Preparing, width);
  const std::vector<std::uint8_t> data = ReadStreamRest(stream, kFormatName);
  TFormatReader in = FormatReader(data, kFormatName);
  // The image ID sits between the header and the colour map.
  in.Skip(kTargaHeaderSize + header_.IDLength);

  TColorManager& cm = ColorManager();
  cm.SourceOptions = TConversionOptions::None;
  cm.SetSourceBitsPerSample(p.BitsPerSample);
  cm.SetTargetBitsPerSample(p.BitsPerSample);
  cm.SetSourceSamplesPerPixel(p.SamplesPerPixel);
  cm.SetTargetSamplesPerPixel(p.SamplesPerPixel);
  cm.SetSourceColorScheme(p.ColorScheme);
  // The colour manager here only supplies the pixel format and palettes; rows are copied into the
  // scan lines unchanged.
  cm.SetTargetColorScheme(p.BitsPerPixel == 8 ? p.ColorScheme : TColorScheme::BGR);
  const TPixelFormat format = cm.GetPixelFormat(1);

  std::vector<TPaletteEntry> palette;
  const std::size_t mapBytes = header_.ColorMapBytes();
  if (p.ColorScheme == TColorScheme::Gray) {
    palette = cm.CreateGrayscalePalette(false);
    // Grey pixels do not use a colour map even when the file has one, so its bytes are passed
    // over.
    in.Skip(mapBytes);
  } else if (p.ColorScheme == TColorScheme::Indexed) {
    if (header_.ColorMapLength > 256) throw ERangeError("The Targa colour map has more than 256 entries");
    // in.Bytes reads the whole map, so a map cut short fails there.
    const auto map = in.Bytes(mapBytes);
    const std::uint8_t entry = header_.ColorMapEntrySize;
    if (mapBytes == 0) {
      // Indices without a map: shown as grey levels rather than all black.
      palette = cm.CreateGrayscalePalette(false);
    } else if (entry == 24 || entry == 32) {
      palette = cm.CreateColorPalette({map}, entry == 24 ? 0 : 1, header_.ColorMapLength, true);
    } else if (entry == 15 || entry == 16) {
      // A 15- or 16-bit entry has 5 bits each of red, green and blue at bits 10, 5 and 0. Each is
      // multiplied by 8, so 31 becomes 248; the top bit is ignored.
      for (std::size_t i = 0; i < header_.ColorMapLength; ++i) {
        const std::uint16_t v = GetU16LE(&map[2 * i]);
        palette.push_back({static_cast<std::uint8_t>(((v >> 10) & 31) * 8),
                           static_cast<std::uint8_t>(((v >> 5) & 31) * 8), static_cast<std::uint8_t>((v & 31) * 8),
                           0});
      }
    } else {
      RaiseInvalidImage(kFormatName);
    }
  } else {
    // A true-colour file may carry a colour map; its pixels do not use it.
    in.Skip(mapBytes);
  }
  ProgressEnd();

  // A 640-pixel row of 24-bit pixels has 1920 bytes.
  const std::size_t rowBytes = static_cast<std::size_t>(width) * header_.PixelBytes();
  // The ratio chosen depends on whether the pixels are run-length coded or stored.
  const std::int64_t packedRatio = header_.RunLength() ? TargaRunMaxRatio : StoredRatio;
  CheckPackedData(static_cast<std::int64_t>(in.Remaining()), static_cast<std::int64_t>(rowBytes) * height,
                  packedRatio, kFormatName);
  SetSizeForDecoding(width, height, format);
  if (!palette.empty()) SetPalette(std::move(palette));

  ProgressStart(readertext::Transfering, width);
  TTargaRLEDecoder decoder(header_.BitsPerPixel);
  for (int r = 0; r < height; ++r) {
    // Without the top-down bit, the first stored row is the bottom one.
    std::uint8_t* row = ScanLine(header_.TopDown() ? r : height - 1 - r);
    if (header_.RunLength()) {
      // At most twice the row's bytes hold its packets; the next row
      // starts after the packets this one used.
      const std::size_t window = static_cast<std::size_t>(std::min<std::uint64_t>(2 * rowBytes, in.Remaining()));
      std::span<const std::uint8_t> source = data;
      source = source.subspan(static_cast<std::size_t>(in.Position()), window);
      std::span<std::uint8_t> dest(row, rowBytes);
      decoder.Decode(source, dest);
      // Decode moves dest past what it fills; a remainder means the packets ran out before the row
      // was full.
      if (!dest.empty()) RaiseInvalidImage(kFormatName);
      in.Skip(window - source.size());
    } else {
      // Stored rows are copied byte for byte; in.Bytes fails on a row cut short.
      const std::span<const std::uint8_t> raw = in.Bytes(rowBytes);
      std::memcpy(row, raw.data(), raw.size());
    }
    ProgressRow(r, height);
  }
  ProgressEnd();
  // A 32-bit picture whose descriptor counts alpha bits has its alpha in
  // the fourth byte; one that counts none has another use for it.
  if (header_.BitsPerPixel == 32 && header_.AlphaBits() > 0) KeepFourthByteOpacity();
}

void TTargaGraphic::SaveToStream(TStream& stream) { SaveTarga(stream, true); }

void TTargaGraphic::SaveTarga(TStream& stream, bool compressed) {
  // An empty picture writes nothing at all.
  if (Empty()) return;
  if (Width() > 65535 || Height() > 65535) throw ERangeError("A Targa picture is at most 65535 pixels on a side");
  // 1- and 4-bit pictures are written from an 8-bit copy.
  const TBitmap* source = this;
  TBitmap widened;
  if (PixelFormat() == pf1bit || PixelFormat() == pf4bit) {
    // The copy is widened, so this picture keeps its own format.
    widened = *this;
    widened.SetPixelFormat(pf8bit);
    source = &widened;
  }
  std::size_t pixelBytes = 3;
  switch (source->PixelFormat()) {
    case pf8bit: pixelBytes = 1; break;
    case pf15bit:
    case pf16bit: pixelBytes = 2; break;
    case pf32bit: pixelBytes = 4; break;
    // Only 8-, 15-, 16- and 32-bit rows get their own byte count; every other format is written
    // with 3 bytes per pixel.
    default: pixelBytes = 3; break;  // 24-bit, device and custom rows are stored as 24-bit
  }
  const int width = Width();
  const int height = Height();

  ProgressStart(readertext::Preparing, width);
  TTargaHeader h;
  // Only 8-bit pictures get a colour map. The image type is 1 or 2, plus 8 when packed: 1, 2, 9 or
  // 10.
  h.ColorMapType = pixelBytes == 1 ? 1 : 0;
  h.ImageType = static_cast<std::uint8_t>((pixelBytes == 1 ? 1 : 2) + (compressed ? 8 : 0));
  // Length and entry size are set even without a map. An entry size of 24 meets what IsTargaHeader
  // asks, and ColorMapBytes is 0 without a map, so a reader skips no map bytes.
  h.ColorMapLength = 256;
  h.ColorMapEntrySize = 24;
  h.Width = static_cast<std::uint16_t>(width);
  h.Height = static_cast<std::uint16_t>(height);
  h.BitsPerPixel = static_cast<std::uint8_t>(8 * pixelBytes);
  // Only bit 5 (top row first) is set, so rows are written from y = 0 and no alpha bits are
  // counted. Reading the file back therefore does not treat a fourth byte as alpha.
  h.Descriptor = 0x20;
  std::vector<std::uint8_t> out = TargaHeaderBytes(h);
  if (pixelBytes == 1) {
    const std::vector<TPaletteEntry>& pal = source->Palette();
    for (std::size_t i = 0; i < 256; ++i) {
      const TPaletteEntry e = i < pal.size() ? pal[i] : TPaletteEntry{0, 0, 0, 0};
      // Entries are stored blue, green, red; entries past the end of the palette are written
      // black.
      out.insert(out.end(), {e.Blue, e.Green, e.Red});
    }
  }
  stream.WriteBuffer(out);
  ProgressEnd();

  ProgressStart(readertext::Transfering, width);
  TTargaRLEDecoder encoder(static_cast<int>(8 * pixelBytes));
  const std::size_t rowBytes = static_cast<std::size_t>(width) * pixelBytes;
  std::vector<std::uint8_t> row(rowBytes);
  for (int y = 0; y < height; ++y) {
    const std::uint8_t* line = source->ScanLine(y);
    // Only 5-6-5 rows need converting; 15-bit rows are already 5-5-5 and are written as they are.
    if (source->PixelFormat() == pf16bit) {
      for (std::size_t x = 0; x < static_cast<std::size_t>(width); ++x) {
        const std::uint16_t v = To555(GetU16LE(line + 2 * x));
        row[2 * x] = static_cast<std::uint8_t>(v);
        row[2 * x + 1] = static_cast<std::uint8_t>(v >> 8);
      }
      line = row.data();
    }
    if (compressed) {
      // Encode appends to out, so the buffer that held the header is emptied before each row.
      out.clear();
      encoder.Encode(std::span<const std::uint8_t>(line, rowBytes), static_cast<std::size_t>(width), out);
      stream.WriteBuffer(out);
    } else {
      stream.WriteBuffer(line, static_cast<std::int64_t>(rowBytes));
    }
    ProgressRow(y, height);
  }
  ProgressEnd();
}
