#include "formats/ppm/ppm_file.h"

#include <algorithm>
#include <cstring>

#include "core/exceptions.h"
#include "core/streams.h"
#include "formats/common/reader_graphic.h"
#include "formats/common/reader_texts.h"

namespace {

bool IsDigit(std::uint8_t c) { return c >= '0' && c <= '9'; }
// Space, tab, LF, VT, FF and CR: what parts the numbers of a header.
bool IsSpace(std::uint8_t c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

}  // namespace

void RaisePPMReadError() { RaiseInvalidGraphicFmt(readertext::StreamReadError, {"PPM"}); }

void TPPMSource::Start(TStream& stream) {
  stream_ = &stream;
  ResetBuffer();
}

std::uint8_t TPPMSource::GetByte() {
  std::uint8_t v;
  if (!PeekByte(v)) RaisePPMReadError();
  ++index_;
  return v;
}

bool TPPMSource::PeekByte(std::uint8_t& value) {
  if (index_ >= count_) {
    const std::int64_t got = stream_->Read(buffer_.data(), kBufferSize);
    if (got <= 0) {
      ResetBuffer();
      return false;
    }
    count_ = static_cast<std::size_t>(got);
    index_ = 0;
  }
  value = buffer_[index_];
  return true;
}

void TPPMSource::ReadBlock(std::uint8_t* dest, std::size_t count) {
  while (count > 0) {
    std::uint8_t first;
    if (!PeekByte(first)) RaisePPMReadError();
    const std::size_t n = std::min(count, count_ - index_);
    std::memcpy(dest, buffer_.data() + index_, n);
    index_ += n;
    dest += n;
    count -= n;
  }
}

std::int64_t TPPMSource::BytesLeft() {
  return static_cast<std::int64_t>(count_ - std::min(index_, count_)) + std::max<std::int64_t>(stream_->Remaining(), 0);
}

void TPPMSource::SkipComment() {
  std::uint8_t c;
  do {
    c = GetByte();
  } while (c != '\n' && c != '\r');
}

std::uint8_t TPPMSource::NextDigit() {
  for (;;) {
    const std::uint8_t c = GetByte();
    if (IsDigit(c)) return c;
    if (c == '#') {
      SkipComment();
    } else if (!IsSpace(c)) {
      RaiseInvalidImage(kPPMFormatName);
    }
  }
}

std::uint32_t TPPMSource::ReadNumber() {
  std::uint8_t c = NextDigit();
  std::uint64_t value = 0;
  for (;;) {
    // Numbers beyond any picture's size stop growing, so they cannot wrap.
    value = std::min<std::uint64_t>(value * 10 + (c - '0'), 0xFFFFFFFFu);
    if (!PeekByte(c)) break;
    ++index_;
    if (IsDigit(c)) continue;
    // The byte after the digits ends the number; after a header's last
    // number it is the one that comes before raw data, so it is used up
    // here and must be no sample byte.
    if (c == '#') {
      SkipComment();
    } else if (!IsSpace(c)) {
      RaiseInvalidImage(kPPMFormatName);
    }
    break;
  }
  return static_cast<std::uint32_t>(value);
}

std::uint8_t TPPMSource::ReadBit() { return static_cast<std::uint8_t>((NextDigit() - '0') & 1); }

std::optional<TPPMHeader> ReadPPMHeader(TPPMSource& source) {
  std::uint8_t p, type;
  if (!source.PeekByte(p) || p != 'P') return std::nullopt;
  source.GetByte();
  if (!source.PeekByte(type) || type < '1' || type > '6') return std::nullopt;
  source.GetByte();
  // "P6" must stand alone: what follows is a number's whitespace or a
  // comment, which the first number passes over.
  const std::uint8_t after = source.GetByte();
  if (after == '#') {
    source.SkipComment();
  } else if (!IsSpace(after)) {
    return std::nullopt;
  }
  TPPMHeader h;
  h.Type = type - '0';
  h.Width = source.ReadNumber();
  h.Height = source.ReadNumber();
  h.MaxValue = h.Bitmap() ? 1 : source.ReadNumber();
  if (h.MaxValue == 0 || h.MaxValue > kPPMLargestMaximum) return std::nullopt;
  return h;
}

TPPMSampleScale::TPPMSampleScale(std::uint32_t maxValue) : maxValue_(maxValue) {
  if (maxValue == 255 || maxValue == kPPMLargestMaximum || maxValue == 0) return;
  table_.resize(static_cast<std::size_t>(maxValue) + 1);
  for (std::uint32_t v = 0; v <= maxValue; ++v) {
    table_[v] = static_cast<std::uint8_t>((2 * v * 255 + maxValue) / (2 * maxValue));
  }
}

void TPPMSampleScale::RaiseAboveMaximum() { throw ERangeError("A sample of the portable map lies above its maximum"); }
