/*
 * Implements the load that all readers share, along with helpers: error texts built from patterns,
 * a probe that puts the stream position back, header clearing, an opacity buffer kept beside the
 * bitmap, one warning per load and progress reports. LoadFromStream fixes the order of a load.
 * BeginLoad resets the picture, the stream and the per-load state, then the header is read, the
 * stream goes back to the base position, the size is checked, and the reader's LoadPixels runs.
 */
#include "formats/common/reader_graphic.h"

#include <algorithm>
#include <cstring>

#include "core/exceptions.h"
#include "core/numbers.h"
#include "core/streams.h"
#include "formats/common/byte_order.h"
#include "formats/common/reader_texts.h"
#include "formats/common/reader_warnings.h"
#include "formats/common/size_checks.h"

std::string FormatText(const char* pattern, std::initializer_list<std::string> arguments) {
  std::string text;
  auto next = arguments.begin();
  // Walks the pattern one character at a time; a two-character escape moves p one extra step.
  // Example: "%s: %% of %s" with {"A"} gives "A: % of ", because the second %s has no argument
  // left.
  for (const char* p = pattern; *p; ++p) {
    if (p[0] == '%' && p[1] == 's') {
      if (next != arguments.end()) text += *next++;
      ++p;
    } else if (p[0] == '%' && p[1] == '%') {
      text += '%';
      ++p;
    } else {
      text += *p;
    }
  }
  return text;
}

void RaiseInvalidGraphic(const std::string& message) { throw EInvalidGraphic(message); }

void RaiseInvalidImage(const std::string& formatName) { RaiseInvalidGraphicFmt(readertext::InvalidImage, {formatName}); }

void RaiseInvalidGraphicFmt(const char* pattern, std::initializer_list<std::string> arguments) {
  throw EInvalidGraphic(FormatText(pattern, arguments));
}

// ---------------------------------------------------------------------------

namespace {

// Puts a stream back where it was, whatever happens between.
class TPositionKeeper {
 public:
  // The position is taken at construction, and the destructor seeks back to it whether the code in
  // between returns or throws.
  explicit TPositionKeeper(TStream& stream) : stream_(stream), position_(stream.Position()) {}
  ~TPositionKeeper() {
    try {
      stream_.SetPosition(position_);
    } catch (...) {
      // A stream that cannot seek back to where it was a moment ago has
      // nothing more to lose.
    }
  }
  TPositionKeeper(const TPositionKeeper&) = delete;
  TPositionKeeper& operator=(const TPositionKeeper&) = delete;

 private:
  TStream& stream_;
  std::int64_t position_;
};

}  // namespace

TReaderGraphic::TReaderGraphic() = default;
TReaderGraphic::~TReaderGraphic() = default;

void TReaderGraphic::Assign(const TGraphic& source) {
  // Returns early on self-assignment, so the properties are not copied onto themselves before
  // TBitmap::Assign.
  if (&source == this) return;
  // A source that is not a reader leaves this reader's properties as they were; only the bitmap is
  // taken.
  if (const auto* reader = dynamic_cast<const TReaderGraphic*>(&source)) {
    properties_ = reader->properties_;
    AssignOwnFields(*reader);
  }
  TBitmap::Assign(source);
}

bool TReaderGraphic::CanLoadStream(TStream& stream) const {
  // The keeper is declared before the try, so the position is restored after ProbeStream whether
  // it returns or throws.
  TPositionKeeper keep(stream);
  try {
    return ProbeStream(stream);
  } catch (const Exception&) {
    // A probe that runs out of bytes or meets nonsense is not this format.
    return false;
  }
}

bool TReaderGraphic::CanLoadFile(const std::string& fileName) const {
  // The file closes when it leaves scope, after CanLoadStream has restored its position; a failure
  // to open propagates instead of answering false.
  TFileStream file(fileName, TFileMode::fmOpenRead);
  return CanLoadStream(file);
}

bool TReaderGraphic::ProbeStream(TStream& /*stream*/) const { return false; }

void TReaderGraphic::LoadFromStream(TStream& stream) {
  BeginLoad(stream);
  if (!ReadLoadHeader(stream)) RaiseInvalidImage(FormatName());
  // The seek back lets LoadPixels start at the header, whatever ReadLoadHeader consumed.
  // CheckLoadHeader runs before LoadPixels, so no pixels are set up for an empty size or one over
  // the cap.
  stream.SetPosition(basePosition_);
  CheckLoadHeader();
  LoadPixels(stream);
}

const std::string& TReaderGraphic::FormatName() const {
  // A function-local static keeps the returned reference valid; TReaderClass overrides this with
  // the reader's kFormatName.
  static const std::string none;
  return none;
}

bool TReaderGraphic::ReadLoadHeader(TStream& stream) { return ReadImageHeader(stream, 0); }

void TReaderGraphic::CheckLoadHeader() { CheckPictureSize(properties_.Width, properties_.Height, FormatName()); }

void TReaderGraphic::LoadPixels(TStream& /*stream*/) { RaiseInvalidImage(FormatName()); }

bool TReaderGraphic::ReadImageHeader(TStream& /*stream*/, int /*imageIndex*/) {
  ClearImageProperties();
  return false;
}

void TReaderGraphic::ClearImageProperties() {
  properties_.Clear();
  // FileGamma is set to 1.0 rather than Clear's 0, so a header that gives no gamma leaves 1.0.
  properties_.FileGamma = 1.0f;
  ClearOwnFields();
}

void TReaderGraphic::BeginLoad(TStream& stream) {
  // Releases the previous picture and palette first, so a load that fails after this point does
  // not keep the old picture.
  SetSize(0, 0);
  SetPalette({});
  stream_ = &stream;
  basePosition_ = stream.Position();
  warned_ = false;
  ClearEndedEarly();
  // Drops the opacity buffer, so OpacityRow builds a new one at the size of the new picture.
  opacity_.clear();
}

bool TReaderGraphic::GetOpacity(std::vector<std::uint8_t>& opacity) const {
  // An empty buffer counts as all opaque, because all_of is true on an empty range. Either way the
  // answer is false and the argument is left untouched.
  if (std::all_of(opacity_.begin(), opacity_.end(), [](std::uint8_t a) { return a == 255; })) return false;
  opacity = opacity_;
  return true;
}

std::uint8_t* TReaderGraphic::OpacityRow(int y) {
  const std::size_t width = static_cast<std::size_t>(Width());
  // Built on the first call as Width × Height bytes of 255. It is sized only here, so the first
  // call must come after the bitmap has its final size.
  if (opacity_.empty()) opacity_.assign(width * static_cast<std::size_t>(Height()), 255);
  return opacity_.data() + static_cast<std::size_t>(y) * width;
}

void TReaderGraphic::KeepFourthByteOpacity(bool premultiplied) {
  // Only 32-bit bitmaps have a fourth byte to take alpha from.
  if (!keepOpacity_ || PixelFormat() != pf32bit) return;
  for (int y = 0; y < Height(); ++y) {
    std::uint8_t* row = ScanLine(y);
    std::uint8_t* alpha = OpacityRow(y);
    for (int x = 0; x < Width(); ++x, row += 4) {
      const std::uint8_t a = row[3];
      alpha[x] = a;
      // Skipping a == 0 avoids a division by zero, and a == 255 would change nothing.
      if (!premultiplied || a == 0 || a == 255) continue;
      // Rounds to the nearest and clamps: colour 100 at alpha 128 gives (25500 + 64) / 128 = 199,
      // and colour 200 at alpha 100 gives 510, clamped to 255.
      for (int c = 0; c < 3; ++c) row[c] = static_cast<std::uint8_t>(std::min((row[c] * 255 + a / 2) / a, 255));
    }
  }
}

void TReaderGraphic::KeepRowOpacity(std::span<const std::uint8_t> raw, int y, int count, int samples, int alphaIndex,
                                    int bits, int firstColumn, int columnStep) {
  if (!keepOpacity_) return;
  // Any bits value other than 16 is read as one byte per sample.
  const std::size_t sampleBytes = bits == 16 ? 2 : 1;
  const std::size_t pixelBytes = sampleBytes * static_cast<std::size_t>(samples);
  const bool swap = Contains(colorManager_.SourceOptions, TConversionOptions::SwapBytes);
  std::uint8_t* alpha = OpacityRow(y);
  // A negative count becomes zero, and the pixel count is capped at what raw holds, so the loop
  // never reads past the raw row.
  const std::size_t pixels = std::min(static_cast<std::size_t>(std::max(count, 0)), raw.size() / pixelBytes);
  const std::uint8_t* at = raw.data() + sampleBytes * static_cast<std::size_t>(alphaIndex);
  for (std::size_t i = 0; i < pixels; ++i, at += pixelBytes) {
    // Column of the i-th pixel: with firstColumn 1 and columnStep 2, pixels land at columns 1, 3,
    // 5 and so on. The 64-bit product keeps i × columnStep from overflowing int.
    const std::int64_t x = firstColumn + static_cast<std::int64_t>(i) * columnStep;
    if (x >= Width()) break;
    std::uint8_t a = *at;
    if (sampleBytes == 2) {
      std::uint16_t v = LoadU16(at);
      if (swap) v = static_cast<std::uint16_t>(v << 8 | v >> 8);
      // Scales 0..65535 down to 0..255, truncating: 32768 gives 8355840 / 65535 = 127.
      a = static_cast<std::uint8_t>(v * 255u / 65535u);
    }
    alpha[x] = a;
  }
}

void TReaderGraphic::Warning(const std::string& text) {
  // Only the first warning of a load is posted, because BeginLoad resets warned_.
  if (warned_) return;
  warned_ = true;
  PostReaderWarning(text);
}

void TReaderGraphic::ProgressStart(const std::string& message, int width, int firstBandHeight) {
  // The band starts at the top row, firstBandHeight rows tall; each ProgressRow moves it one row
  // down.
  progressRect_ = Rect(0, 0, width, firstBandHeight);
  progressMessage_ = message;
  Progress(TProgressStage::psStarting, 0, message);
}

void TReaderGraphic::ProgressRow(int row, int height) {
  // A zero or negative height reports 100 instead of dividing by it; row 50 of 200 reports 25.
  const int percent = height > 0 ? MulDiv(row, 100, height) : 100;
  Progress(TProgressStage::psRunning, percent, progressMessage_);
  progressRect_.Top += 1;
  progressRect_.Bottom += 1;
}

void TReaderGraphic::ProgressEnd() { Progress(TProgressStage::psEnding, 0, std::string()); }
