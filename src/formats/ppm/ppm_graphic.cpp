/*
 * Reads portable maps into the reader's picture. The probe checks only "P" and a type digit.
 * ReadImageHeader parses the numbers through source_ into header_ and sets the image layout.
 * LoadPixels reads the header again to reach the pixels and fills each scan line. Text samples
 * come through ReadNumber or ReadBit and raw ones through ReadBlock; every sample but a bitmap's
 * is scaled to a byte by TPPMSampleScale. source_ holds the buffered stream from the header to the
 * last row and lets it go at the end of LoadPixels.
 */
#include "formats/ppm/ppm_graphic.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "core/streams.h"
#include "formats/common/reader_steps.h"
#include "formats/common/reader_texts.h"
#include "formats/common/size_checks.h"

// Two bytes are enough to accept; the byte after the type digit and the numbers are checked only
// when the header is read.
bool TPPMGraphic::ProbeStream(TStream& stream) const {
  std::uint8_t magic[2];
  if (stream.Read(magic, 2) != 2) return false;
  return magic[0] == 'P' && magic[1] >= '1' && magic[1] <= '6';
}

bool TPPMGraphic::ReadImageHeader(TStream& stream, int imageIndex) {
  TReaderGraphic::ReadImageHeader(stream, imageIndex);
  source_.Start(stream);
  const std::optional<TPPMHeader> header = ReadPPMHeader(source_);
  // A header that ReadPPMHeader rejects gives false, but a stream that ends or holds a stray byte
  // among the numbers raises from the source instead.
  if (!header) return false;
  header_ = *header;
  TImageProperties& p = ImageProperties();
  p.Width = header_.Width;
  p.Height = header_.Height;
  const bool colour = header_.Colour();
  // Bitmaps and grey maps are laid out as one indexed sample, pixmaps as three RGB samples;
  // BitsPerSample gives 1, 8 or 16.
  SetImageLayout(p, colour ? TColorScheme::RGB : TColorScheme::Indexed, header_.BitsPerSample(), colour ? 3 : 1,
                 TCompressionType::None);
  return true;
}

void TPPMGraphic::LoadPixels(TStream& stream) {
  const TImageProperties& p = ImageProperties();
  // Sizes above the int range are held to 0x7FFFFFFF, so the casts to int stay positive.
  const int width = static_cast<int>(std::min<std::uint32_t>(p.Width, 0x7FFFFFFF));
  const int height = static_cast<int>(std::min<std::uint32_t>(p.Height, 0x7FFFFFFF));
  const std::int64_t sampleBytes = header_.SampleBytes();

  ProgressStart(readertext::Transfering, width);
  // The header once more, from the base position, to reach the pixels.
  ReadImageHeader(stream, 0);
  const std::int64_t samples = static_cast<std::int64_t>(width) * p.SamplesPerPixel;
  // A raw bitmap packs eight pixels a byte, so width 10 gives 2 bytes a row. The others take one
  // byte a sample before the two-byte factor. The check below counts width bytes a row for a text
  // bitmap instead, one per digit.
  const std::int64_t rowBytes = header_.Bitmap() ? (width + 7) / 8 : samples;
  // Every pixel or sample takes at least one byte of the file.
  CheckPackedData(source_.BytesLeft(),
                  (header_.Type == 1 ? width : rowBytes * sampleBytes) * static_cast<std::int64_t>(height), StoredRatio,
                  kFormatName);
  // Numbers written as text: reading too few bytes would run out after the
  // picture was allocated.
  if ((header_.Type == 2 || header_.Type == 3) && !TextCanHoldSamples(source_.BytesLeft(), samples * height)) {
    RaisePPMReadError();
  }

  TColorManager& cm = ColorManager();
  cm.SetSourceBitsPerSample(p.BitsPerSample);
  // 16-bit samples are narrowed to bytes by the scale below, so their target depth is 8; other
  // depths stay as they are.
  cm.SetTargetBitsPerSample(p.BitsPerSample == 16 ? 8 : p.BitsPerSample);
  cm.SetSourceSamplesPerPixel(p.SamplesPerPixel);
  cm.SetTargetSamplesPerPixel(p.SamplesPerPixel);
  const TPixelFormat format = header_.Bitmap() ? pf1bit : header_.Colour() ? pf24bit : pf8bit;
  SetSizeForDecoding(width, height, format);
  if (format != pf24bit) SetPalette(cm.CreateGrayscalePalette(format == pf1bit));

  // Samples of any maximum become bytes of 0 to 255.
  const TPPMSampleScale scale(header_.MaxValue);
  // Two-byte raw samples are read a row at a time into this buffer and then narrowed into the row.
  // For one-byte samples it stays empty, which the default case tests.
  std::vector<std::uint8_t> wide(sampleBytes == 2 ? static_cast<std::size_t>(samples) * 2 : 0);
  for (int y = 0; y < height; ++y) {
    std::uint8_t* row = ScanLine(y);
    switch (header_.Type) {
      case 1: {
        // The row is cleared first because the bits are ORed in; x = 10 sets bit 7 - 2 = 5 of byte
        // 1.
        std::memset(row, 0, static_cast<std::size_t>(rowBytes));
        for (int x = 0; x < width; ++x) row[x / 8] |= static_cast<std::uint8_t>(source_.ReadBit() << (7 - x % 8));
        break;
      }
      case 2:
      case 3:
        // Each text sample is a decimal number scaled to a byte; a value above the maximum raises
        // ERangeError through the scale.
        for (std::int64_t i = 0; i < samples; ++i) row[i] = scale(source_.ReadNumber());
        break;
      // Raw bitmap rows go into the scan line as stored, eight pixels a byte.
      case 4: source_.ReadBlock(row, static_cast<std::size_t>(rowBytes)); break;
      default:
        // Types 5 and 6 with a maximum up to 255: the bytes land in the row and are scaled in
        // place unless the maximum is 255.
        if (wide.empty()) {
          source_.ReadBlock(row, static_cast<std::size_t>(rowBytes));
          if (!scale.Identity()) {
            for (std::int64_t i = 0; i < samples; ++i) row[i] = scale(row[i]);
          }
        } else {
          source_.ReadBlock(wide.data(), wide.size());
          for (std::int64_t i = 0; i < samples; ++i) {
            // Most significant byte first: 0x12 0x34 gives 0x1234, whose high byte 0x12 is kept
            // for a maximum of 65535; other maximums go through the table.
            row[i] = scale(static_cast<std::uint32_t>(wide[static_cast<std::size_t>(2 * i)] << 8 |
                                                      wide[static_cast<std::size_t>(2 * i + 1)]));
          }
        }
        break;
    }
    if (header_.Colour()) {
      // Pixmaps store red first; swapping the first and third byte of each pixel puts blue first
      // for the 24-bit scan line.
      for (std::int64_t x = 0; x < samples; x += 3) std::swap(row[x], row[x + 2]);
    }
    ProgressRow(y, height);
  }
  ProgressEnd();
  // Lets go of the stream; the next header read starts the source again.
  source_.Stop();
}
