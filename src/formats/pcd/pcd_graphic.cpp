/*
 * Reads a Photo-CD pack. The probe and header steps check the pack's signatures in its first 6144
 * bytes and derive the size, version and orientation, keeping the orientation and the overview
 * flag in pack_ for the load. LoadPixels then reads the stored base image (or the overview image)
 * and splits it into a luma plane and two chroma planes. It doubles the chroma planes, converts
 * each row from PhotoYCC to BGR, and writes the row either straight into the bitmap or, for a
 * quarter turn, as a column of it.
 */
#include "formats/pcd/pcd_graphic.h"

#include <algorithm>
#include <cstring>

#include "core/streams.h"
#include "formats/common/reader_steps.h"
#include "formats/common/reader_texts.h"
#include "formats/common/row_routines.h"
#include "formats/common/untraced.h"

namespace {

namespace t = readertext;

constexpr std::int64_t kSector = 2048;
// The header spans three sectors of 2048 bytes. The overview signature lies in the first sector,
// and the image pack's signature and the orientation byte (3586) lie in the second.
constexpr std::int64_t kHeaderBytes = 6144;

// The pixels of a converted row into one column of the rows they turn
// to: pixel x goes to column `column` of targets[x].
SW_UNTRACED void PlaceAsColumn(const std::uint8_t* row, std::uint8_t* const* targets, std::size_t column,
                               std::uint32_t count) {
  // Each call gives each target row one BGR triple. Once every stored row has been placed, every
  // column of every target row has been written exactly once.
  for (std::uint32_t x = 0; x < count; ++x) {
    std::uint8_t* t = targets[x] + 3 * column;
    t[0] = row[3 * std::size_t{x}];
    t[1] = row[3 * std::size_t{x} + 1];
    t[2] = row[3 * std::size_t{x} + 2];
  }
}

}  // namespace

bool TPCDGraphic::ProbeStream(TStream& stream) const {
  // Demands one byte past the whole header but reads only the first 2051 bytes, which is enough to
  // see both signatures: "PCD_OPA" at 0 and "PCD" at 2048..2050.
  if (stream.Remaining() < kHeaderBytes + 1) return false;
  std::uint8_t head[2051];
  stream.ReadBuffer(head, sizeof head);
  return std::memcmp(head, "PCD_OPA", 7) == 0 || std::memcmp(head + 2048, "PCD", 3) == 0;
}

bool TPCDGraphic::ReadImageHeader(TStream& stream, int imageIndex) {
  TReaderGraphic::ReadImageHeader(stream, imageIndex);
  TImageProperties& p = ImageProperties();
  if (stream.Remaining() < kHeaderBytes) return false;
  std::vector<std::uint8_t> head(kHeaderBytes);
  stream.ReadBuffer(head.data(), kHeaderBytes);
  pack_.Overview = std::memcmp(head.data(), "PCD_OPA", 7) == 0;
  if (!pack_.Overview && std::memcmp(&head[2048], "PCD", 3) != 0) return false;
  pack_.Orientation = head[3586] & 3;
  // An overview pack has only resolution 0; otherwise the index is clamped, so 7 gives 5 and -1
  // gives 0. Each step doubles both sides, so 2 gives 768 x 512 and 5 gives 6144 x 4096.
  const int resolution = pack_.Overview ? 0 : std::clamp(imageIndex, 0, 5);
  p.Width = 192u << resolution;
  p.Height = 128u << resolution;
  // Orientations 1 and 3 turn the picture a quarter, so the reported size is the stored one
  // transposed: 768 x 512 becomes 512 x 768.
  if (pack_.Orientation == 1 || pack_.Orientation == 3) std::swap(p.Width, p.Height);
  p.ColorScheme = TColorScheme::PhotoYCC;
  p.BitsPerSample = 8;
  p.SamplesPerPixel = 3;
  p.BitsPerPixel = 24;
  // Resolutions up to 2 are reported as stored plainly, and larger ones as Huffman-coded.
  p.Compression = resolution <= 2 ? TCompressionType::None : TCompressionType::PCDHuffmann;
  p.Version = static_cast<std::uint32_t>((head[10] << 8) | head[11]);
  return true;
}

void TPCDGraphic::AssignOwnFields(const TReaderGraphic& source) {
  const auto* pcd = dynamic_cast<const TPCDGraphic*>(&source);
  // Copies the pack fields only from another PCD reader; any other source resets them to the
  // defaults.
  pack_ = pcd != nullptr ? pcd->pack_ : TPCDProperties();
}

bool TPCDGraphic::ReadLoadHeader(TStream& stream) { return ReadImageHeader(stream, kLoadedResolution); }

void TPCDGraphic::LoadPixels(TStream& stream) {
  const TImageProperties& p = ImageProperties();
  TColorManager& cm = ColorManager();
  cm.SourceOptions = TConversionOptions::None;
  cm.TargetOptions = TConversionOptions::None;
  cm.SetSourceColorScheme(TColorScheme::PhotoYCC);
  cm.SetSourceBitsPerSample(8);
  cm.SetSourceSamplesPerPixel(3);
  cm.SetTargetColorScheme(TColorScheme::BGR);
  cm.SetTargetBitsPerSample(8);
  cm.SetTargetSamplesPerPixel(3);
  const float luma[3] = {0.2125f, 0.7154f, 0.0721f};
  cm.SetYCbCrParameters(luma, 1, 1);

  // The stored image: the base (or the overview pack's only) image.
  const int r = pack_.Overview ? 0 : std::min(kLoadedResolution, 2);
  // kLoadedResolution is 2, so r is 2 unless the pack is an overview. The image then starts at
  // sector 96, which is 196608 bytes past BasePosition().
  const std::int64_t sector = pack_.Overview ? 5 : r == 0 ? 4 : r == 1 ? 23 : 96;
  const std::uint32_t width = 192u << r, height = 128u << r;
  stream.SetPosition(BasePosition() + sector * kSector);
  // Each pair of rows takes 3 x width bytes: two luma rows plus half a row of each chroma plane.
  // For 768 x 512 that is 256 pairs of 2304 bytes, 589824 bytes in all.
  const std::vector<std::uint8_t> stored =
      ReadStreamBytes(stream, std::int64_t{width} * height * 3 / 2, kFormatName);

  // The planes: luma at full size; the chroma planes read at half size
  // into buffers that hold them doubled.
  const std::uint32_t half = width / 2, halfHeight = height / 2;
  std::vector<std::uint8_t> lumaPlane(std::size_t{width} * height);
  std::vector<std::uint8_t> chroma[2] = {std::vector<std::uint8_t>(lumaPlane.size()),
                                         std::vector<std::uint8_t>(lumaPlane.size())};
  const std::uint8_t* in = stored.data();
  for (std::uint32_t pair = 0; pair < halfHeight; ++pair) {
    std::memcpy(&lumaPlane[std::size_t{2 * pair} * width], in, 2 * std::size_t{width});
    in += 2 * std::size_t{width};
    for (auto& plane : chroma) {
      // The half-width chroma row of pair p goes to the start of row p of a full-size buffer. The
      // half-size plane therefore sits with row stride width, the stride passed to UpsamplePlane.
      std::memcpy(&plane[std::size_t{pair} * width], in, half);
      in += half;
    }
  }
  ProgressStart(t::Upsampling, static_cast<int>(p.Width));
  // After upsampling, row y of each chroma buffer lines up with luma row y, which the per-row
  // plane spans below rely on.
  for (auto& plane : chroma) UpsamplePlane(half, halfHeight, width, plane);
  ProgressEnd();

  SetPixelFormat(pf24bit);
  SetSizeForDecoding(static_cast<int>(p.Width), static_cast<int>(p.Height), pf24bit);
  ProgressStart(t::Transfering, static_cast<int>(p.Width));
  std::vector<std::uint8_t> row(std::size_t{width} * 3);
  // A quarter turn: stored row y becomes column y (orientation 1, from the
  // bottom up) or column height - 1 - y (orientation 3, from the top down).
  const bool turned = pack_.Orientation == 1 || pack_.Orientation == 3;
  std::vector<std::uint8_t*> turnedRows;
  if (turned) {
    turnedRows.resize(width);
    for (std::uint32_t x = 0; x < width; ++x) {
      turnedRows[x] = ScanLine(static_cast<int>(pack_.Orientation == 1 ? width - 1 - x : x));
    }
  }
  for (std::uint32_t y = 0; y < height; ++y) {
    const std::size_t at = std::size_t{y} * width;
    const std::span<const std::uint8_t> planes[3] = {{&lumaPlane[at], width}, {&chroma[0][at], width},
                                                      {&chroma[1][at], width}};
    if (turned) {
      cm.ConvertRow(TRowPlanes(planes, 3), row, width);
      PlaceAsColumn(row.data(), turnedRows.data(), pack_.Orientation == 1 ? y : height - 1 - y, width);
    } else {
      // Without a quarter turn, row y converts straight into scan line y, so orientations 0 and 2
      // are placed the same way.
      cm.ConvertRow(TRowPlanes(planes, 3), ScanLineSpan(static_cast<int>(y)), width);
    }
    ProgressRow(static_cast<int>(y + 1), static_cast<int>(height));
  }
  ProgressEnd();
}
