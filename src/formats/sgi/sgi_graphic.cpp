/*
 * Probes and reads SGI pictures with one to four planes of 8- or 16-bit big-endian samples, stored
 * plane after plane, either raw or run-length coded. ReadImageHeader keeps the parsed header in
 * header_. For run-length data, LoadPixels first fills rowStart_ and rowLength_ with one start and
 * one length per plane row, and creates decoder_; ReadPlaneRow needs both. ReadPlaneRow finds
 * plane k, row r at index k * height + r, either through those tables or directly after the
 * header. File row r goes to scan line height - 1 - r, so the first stored row ends up at the
 * bottom.
 */
#include "formats/sgi/sgi_graphic.h"

#include <cstring>

#include "core/streams.h"
#include "formats/common/reader_steps.h"
#include "formats/common/reader_texts.h"
#include "formats/common/size_checks.h"

bool TSGIGraphic::ProbeStream(TStream& stream) const {
  if (stream.Remaining() < static_cast<std::int64_t>(kSGIHeaderSize) + 1) return false;
  return ParseSGIHeader(ReadStreamBytes(stream, kSGIHeaderSize, kFormatName)).has_value();
}

bool TSGIGraphic::ReadImageHeader(TStream& stream, int imageIndex) {
  TReaderGraphic::ReadImageHeader(stream, imageIndex);
  const auto header = ParseSGIHeader(ReadStreamBytesUpTo(stream, kSGIHeaderSize, kFormatName));
  if (!header) return false;
  header_ = *header;
  TImageProperties& p = ImageProperties();
  p.Options = ioBigEndian;
  p.Width = header_.Width;
  p.Height = header_.Height;
  // One byte per sample gives 8 bits, two give 16.
  p.BitsPerSample = static_cast<std::uint8_t>(8 * header_.BytesPerSample);
  p.SamplesPerPixel = static_cast<std::uint8_t>(std::min<int>(header_.Planes, 255));
  p.BitsPerPixel = static_cast<std::uint8_t>(p.BitsPerSample * p.SamplesPerPixel);
  // Three planes are RGB and four RGBA. One or two planes are read as grey through an indexed grey
  // palette.
  p.ColorScheme = header_.Planes == 3   ? TColorScheme::RGB
                  : header_.Planes == 4 ? TColorScheme::RGBA
                                        : TColorScheme::Indexed;
  p.Compression = header_.RunLength() ? TCompressionType::RLE : TCompressionType::None;
  return true;
}

void TSGIGraphic::ReadPlaneRow(std::span<const std::uint8_t> data, int plane, int row, std::span<std::uint8_t> dest) {
  // Plane 2, row 5 of a 100-row picture has index 205.
  const std::size_t index = static_cast<std::size_t>(plane) * header_.Height + static_cast<std::size_t>(row);
  if (header_.RunLength()) {
    const std::uint64_t start = rowStart_[index];
    const std::uint64_t length = rowLength_[index];
    // Start is checked before the subtraction, so start plus length cannot wrap. Offsets count
    // from the start of data, which begins at the header.
    if (start > data.size() || length > data.size() - start) RaiseInvalidImage(kFormatName);
    std::span<const std::uint8_t> source = data.subspan(static_cast<std::size_t>(start), static_cast<std::size_t>(length));
    decoder_->Decode(source, dest);
    if (!dest.empty()) RaiseInvalidImage(kFormatName);
  } else {
    // Raw planes follow the header one after another, each height rows of dest.size() bytes. With
    // height 50 and width 100 at one byte, plane 1, row 0 starts 5000 bytes after the header.
    const std::size_t offset = kSGIHeaderSize + index * dest.size();
    std::memcpy(dest.data(), data.data() + offset, dest.size());
  }
}

void TSGIGraphic::LoadPixels(TStream& stream) {
  const TImageProperties& p = ImageProperties();
  const int width = header_.Width;
  const int height = header_.Height;
  // Grey, grey with alpha (shown as grey), RGB and RGB with alpha.
  const int planes = header_.Planes;
  if (planes < 1 || planes > 4) RaiseInvalidImage(kFormatName);
  // With two planes only plane 0 goes through the colour manager; plane 1 is read separately as
  // alpha.
  const int used = planes == 2 ? 1 : planes;

  ProgressStart(readertext::Preparing, width);
  const std::vector<std::uint8_t> data = ReadStreamRest(stream, kFormatName);
  // A 640-pixel row of 16-bit samples has 1280 bytes.
  const std::size_t rowBytes = static_cast<std::size_t>(width) * header_.BytesPerSample;
  if (header_.RunLength()) {
    // One table entry per row of every plane.
    const std::size_t count = static_cast<std::size_t>(CheckedBufferSize({height, planes}, kFormatName));
    TFormatReader in = FormatReader(data, kFormatName);
    in.Skip(kSGIHeaderSize);
    // Two tables of 32-bit values, all starts and then all lengths, so 8 bytes per entry.
    in.Need(8 * static_cast<std::uint64_t>(count));
    rowStart_.resize(count);
    rowLength_.resize(count);
    for (std::uint32_t& v : rowStart_) v = in.U32BE();
    for (std::uint32_t& v : rowLength_) v = in.U32BE();
    // A packet of two bytes (four for 16-bit samples) gives at most 127
    // samples. Rows may share their packets, but a few bytes repeated for
    // every row of a huge picture are no picture.
    CheckPackedData(static_cast<std::int64_t>(in.Remaining()),
                    CheckedBufferSize({planes, height, static_cast<std::int64_t>(rowBytes)}, kFormatName),
                    RunLengthMaxRatio, kFormatName);
    // The decoder is made with the sample depth in bits and released at the end of the load.
    decoder_ = std::make_unique<TSGIRLEDecoder>(p.BitsPerSample);
  } else {
    CheckPackedData(static_cast<std::int64_t>(data.size()) - static_cast<std::int64_t>(kSGIHeaderSize),
                    CheckedBufferSize({planes, height, static_cast<std::int64_t>(rowBytes)}, kFormatName), StoredRatio,
                    kFormatName);
  }

  TColorManager& cm = ColorManager();
  // Samples are big-endian, so 16-bit ones need their bytes swapped.
  cm.SourceOptions = TConversionOptions::SwapBytes;
  const TColorScheme scheme = used == 3 ? TColorScheme::RGB : used == 4 ? TColorScheme::RGBA : TColorScheme::Indexed;
  cm.SetSourceColorScheme(scheme);
  cm.SetSourceBitsPerSample(p.BitsPerSample);
  cm.SetSourceSamplesPerPixel(used);
  cm.SetTargetColorScheme(used == 3 ? TColorScheme::BGR : used == 4 ? TColorScheme::BGRA : TColorScheme::Indexed);
  cm.SetTargetBitsPerSample(8);
  cm.SetTargetSamplesPerPixel(used);
  ProgressEnd();

  SetSizeForDecoding(width, height, cm.GetPixelFormat(1));
  // A single used plane is shown through a grey palette on the indexed format.
  if (used == 1) SetPalette(cm.CreateGrayscalePalette(false));

  ProgressStart(readertext::Transfering, width);
  // One plane of bytes goes straight into the bitmap; anything else
  // through a buffer per plane and the colour manager.
  const bool direct = used == 1 && header_.BytesPerSample == 1;
  // In the direct case no buffer is needed.
  std::vector<std::uint8_t> buffer(direct ? 0 : rowBytes * static_cast<std::size_t>(used));
  std::span<const std::uint8_t> planeRows[4];
  // The second plane of a grey picture is its alpha, for a load that
  // keeps it.
  std::vector<std::uint8_t> alpha(planes == 2 && KeepsOpacity() ? rowBytes : 0);
  for (int r = 0; r < height; ++r) {
    const std::span<std::uint8_t> target = ScanLineSpan(height - 1 - r);
    if (direct) {
      // The plane's bytes fill the first width bytes of the 8-bit scan line.
      ReadPlaneRow(data, 0, r, target.first(rowBytes));
    } else {
      for (int k = 0; k < used; ++k) {
        const std::span<std::uint8_t> plane(buffer.data() + static_cast<std::size_t>(k) * rowBytes, rowBytes);
        ReadPlaneRow(data, k, r, plane);
        planeRows[k] = plane;
      }
      cm.ConvertRow(TRowPlanes(planeRows, static_cast<std::size_t>(used)), target, static_cast<std::uint32_t>(width));
    }
    if (!alpha.empty()) {
      ReadPlaneRow(data, 1, r, alpha);
      // The alpha row goes to the same scan line as the grey values it belongs to.
      KeepRowOpacity(alpha, height - 1 - r, width, 1, 0, p.BitsPerSample);
    }
    ProgressRow(r, height);
  }
  ProgressEnd();
  // The decoder is dropped once all rows are read.
  decoder_.reset();
  // Four planes end up as BGRA, with alpha in the fourth byte.
  if (used == 4) KeepFourthByteOpacity();
}
