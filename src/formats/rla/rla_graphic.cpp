/*
 * Probes and reads RLA pictures whose header carries the one accepted revision value. The probe
 * also accepts colour space "xyz", but ReadImageHeader only "rgb"; it copies the parsed header
 * into header_, which LoadPixels depends on. LoadPixels reads a table of one big-endian offset per
 * row, then decodes each row's channels, each stored as a 16-bit length and run-length bytes, into
 * a buffer per channel. The colour manager turns those buffers into BGR or BGRA scan lines. A
 * single matte channel becomes alpha, kept from the fourth byte at the end.
 */
#include "formats/rla/rla_graphic.h"

#include "core/streams.h"
#include "formats/common/reader_steps.h"
#include "formats/common/reader_texts.h"
#include "formats/common/size_checks.h"

bool TRLAGraphic::ProbeStream(TStream& stream) const {
  // The stream must hold more than the header; a stream of exactly kRLAHeaderSize bytes is
  // refused.
  if (stream.Remaining() <= static_cast<std::int64_t>(kRLAHeaderSize)) return false;
  const auto h = ParseRLAHeader(ReadStreamBytes(stream, kRLAHeaderSize, kFormatName));
  return h->Revision == 0xFFFE && (h->ColorSpace == "rgb" || h->ColorSpace == "xyz");
}

bool TRLAGraphic::ReadImageHeader(TStream& stream, int imageIndex) {
  TReaderGraphic::ReadImageHeader(stream, imageIndex);
  // A header cut short gives an empty result from ParseRLAHeader, and the step returns false.
  const auto h = ParseRLAHeader(ReadStreamBytesUpTo(stream, kRLAHeaderSize, kFormatName));
  if (!h || h->Revision != 0xFFFE || h->ColorSpace != "rgb") return false;
  header_ = *h;
  TImageProperties& p = ImageProperties();
  p.Options = ioBigEndian;
  // Only exactly one matte channel adds a sample: 3 colour and 1 matte channel give 4 samples, 3
  // and 2 give 3.
  const int samples = header_.ColorChannels + (header_.MatteChannels == 1 ? 1 : 0);
  // The clamps keep the byte-sized fields from wrapping; 3 samples of 8 bits give 24 bits per
  // pixel.
  p.SamplesPerPixel = static_cast<std::uint8_t>(std::min(samples, 255));
  p.BitsPerSample = static_cast<std::uint8_t>(std::min<int>(header_.ColorBits, 255));
  p.BitsPerPixel = static_cast<std::uint8_t>(std::min(p.SamplesPerPixel * p.BitsPerSample, 255));
  p.ColorScheme = header_.MatteChannels == 1 ? TColorScheme::RGBA : TColorScheme::RGB;
  p.FileGamma = header_.Gamma;
  p.Compression = TCompressionType::RLE;
  const std::int64_t width = header_.Width();
  // A width of zero or less from the header becomes 0.
  p.Width = width > 0 ? static_cast<std::uint32_t>(width) : 0;
  p.Height = static_cast<std::uint32_t>(header_.Height());
  p.BottomUp = header_.BottomUp();
  return true;
}

void TRLAGraphic::LoadPixels(TStream& stream) {
  TImageProperties& p = ImageProperties();
  const int width = static_cast<int>(p.Width);
  const int height = static_cast<int>(p.Height);
  // Three colour channels of 8 bits are what the rows can be turned into;
  // the coding of deeper channels is not known.
  if (header_.ColorChannels != 3 || header_.ColorBits != 8) RaiseInvalidImage(kFormatName);
  const bool alpha = p.ColorScheme == TColorScheme::RGBA;
  const int channels = alpha ? 4 : 3;
  ProgressStart(readertext::Transfering, width);

  TColorManager& cm = ColorManager();
  // Both sides use 8 bits and the same channel count, so the conversion only reorders RGB(A) into
  // BGR(A), plus gamma when it is set below.
  cm.SourceOptions = TConversionOptions::None;
  cm.TargetOptions = TConversionOptions::None;
  cm.SetSourceColorScheme(p.ColorScheme);
  cm.SetTargetColorScheme(alpha ? TColorScheme::BGRA : TColorScheme::BGR);
  cm.SetSourceBitsPerSample(8);
  cm.SetTargetBitsPerSample(8);
  cm.SetSourceSamplesPerPixel(channels);
  cm.SetTargetSamplesPerPixel(channels);
  // Gamma runs from the file's value to 2.2, and only when the file's value differs from 1.0;
  // ioUseGamma records that it was applied.
  if (p.FileGamma != 1.0f) {
    cm.SetGamma(p.FileGamma, 2.2f);
    cm.TargetOptions |= TConversionOptions::UseGamma;
    p.Options |= ioUseGamma;
  }

  const std::vector<std::uint8_t> data = ReadStreamRest(stream, kFormatName);
  TFormatReader in = FormatReader(data, kFormatName);
  // The buffer starts at the header, so the row offsets from the file are positions in this
  // buffer.
  in.Skip(kRLAHeaderSize);
  // Four bytes per row must be present before the offset table is read.
  in.Need(4 * static_cast<std::uint64_t>(height));
  std::vector<std::uint32_t> offsets(static_cast<std::size_t>(height));
  for (std::uint32_t& v : offsets) v = in.U32BE();
  // A run of a count and a value gives at most 128 bytes. Rows may point
  // at the same runs, but a few bytes repeated for every row of a huge
  // picture are no picture.
  CheckPackedData(static_cast<std::int64_t>(in.Remaining()),
                  CheckedBufferSize({channels, height, width}, kFormatName), RunLengthMaxRatio, kFormatName);

  SetSizeForDecoding(width, height, cm.GetPixelFormat(1));
  const std::size_t w = static_cast<std::size_t>(width);
  std::vector<std::uint8_t> planes(w * static_cast<std::size_t>(channels));
  std::span<const std::uint8_t> rows[4];
  TRLADecoder decoder;
  // Each row is read from its own offset, so rows need not be stored in order.
  for (int i = 0; i < height; ++i) {
    in.Seek(offsets[static_cast<std::size_t>(i)]);
    for (int c = 0; c < channels; ++c) {
      const std::uint16_t length = in.U16BE();
      std::span<const std::uint8_t> source = in.Bytes(length);
      std::span<std::uint8_t> dest(planes.data() + static_cast<std::size_t>(c) * w, w);
      // Decode moves dest past the bytes it writes. Any bytes left over mean the channel's runs
      // ended before width bytes.
      decoder.Decode(source, dest);
      if (!dest.empty()) RaiseInvalidImage(kFormatName);
      // The row is taken from planes, not from dest, because dest now points past its end.
      rows[c] = std::span<const std::uint8_t>(planes.data() + static_cast<std::size_t>(c) * w, w);
    }
    cm.ConvertRow(TRowPlanes(rows, static_cast<std::size_t>(channels)), ScanLineSpan(p.BottomUp ? height - 1 - i : i),
                  static_cast<std::uint32_t>(width));
    ProgressRow(i, height);
  }
  ProgressEnd();
  if (alpha) KeepFourthByteOpacity();
}
