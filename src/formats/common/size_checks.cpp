#include "formats/common/size_checks.h"

#include <algorithm>

#include "formats/common/reader_graphic.h"
#include "formats/common/reader_texts.h"

void CheckImageSize(std::int64_t width, std::int64_t height, const std::string& formatName) {
  if (width <= 0 || height <= 0 || !WithinPixelCap(width, height)) {
    RaiseInvalidGraphicFmt(readertext::ImageTooLarge, {formatName, std::to_string(width), std::to_string(height)});
  }
}

void CheckPictureSize(std::int64_t width, std::int64_t height, const std::string& formatName) {
  if (width <= 0 || height <= 0) RaiseInvalidImage(formatName);
  CheckImageSize(width, height, formatName);
}

std::int64_t PackedRowBytes(std::int64_t width, std::int64_t bitsPerPixel, const std::string& formatName) {
  // Both factors are capped first, so the product cannot overflow.
  if (width < 0 || bitsPerPixel < 0 || width > MaxDecodeBytes || bitsPerPixel > 1024) RaiseInvalidImage(formatName);
  const std::int64_t bytes = (width * bitsPerPixel + 7) / 8;
  if (bytes > MaxDecodeBytes) RaiseInvalidImage(formatName);
  return bytes;
}

std::int64_t CheckedBufferSize(std::initializer_list<std::int64_t> factors, const std::string& formatName) {
  std::int64_t product = 1;
  bool zero = false;
  for (std::int64_t f : factors) {
    if (f < 0) RaiseInvalidImage(formatName);
    if (f == 0) zero = true;
  }
  if (zero) return 0;
  for (std::int64_t f : factors) {
    // product x f > MaxDecodeBytes without computing the product.
    if (f > MaxDecodeBytes / product) RaiseInvalidImage(formatName);
    product *= f;
  }
  return product;
}

void CheckPackedData(std::int64_t packedBytes, std::int64_t unpackedBytes, std::int64_t maxRatio,
                     const std::string& formatName) {
  // Both sides stay far below 2^63: the data are capped where they hold
  // any picture that passes the cap, so the product cannot overflow.
  if (packedBytes < 0 || unpackedBytes < 0 || unpackedBytes > MaxDecodeBytes * 4 ||
      unpackedBytes > std::min(packedBytes, MaxDecodeBytes * 4) * maxRatio) {
    RaiseInvalidImage(formatName);
  }
}

void CheckCodedUnits(std::int64_t packedBytes, std::int64_t units, std::int64_t bitsPerUnit,
                     const std::string& formatName) {
  // Units and bits are capped before they are multiplied.
  const std::int64_t bits = std::clamp<std::int64_t>(packedBytes, 0, MaxDecodeBytes) * 8;
  if (units < 0 || bitsPerUnit < 1 || bitsPerUnit > 64 || units > MaxDecodeBytes * 8 || units * bitsPerUnit > bits) {
    RaiseInvalidImage(formatName);
  }
}

bool TextCanHoldSamples(std::int64_t bytes, std::int64_t samples) {
  if (samples <= 0) return true;
  if (bytes < 0) return false;
  // The last sample needs no separator. Divided in unsigned 64-bit rather
  // than multiplied, so no count can overflow.
  return static_cast<std::uint64_t>(samples) <= (static_cast<std::uint64_t>(bytes) + 1) / TextSampleMinBytes;
}
