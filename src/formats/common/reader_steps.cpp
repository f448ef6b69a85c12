/*
 * Helpers that readers share to take bytes from a stream: exact reads or shorter ones, bounded by
 * MaxDecodeBytes, the rest of a stream, and a view that avoids a copy for memory streams. Also
 * fills the layout fields of the properties record. Errors are raised as the format's
 * invalid-image error.
 */
#include "formats/common/reader_steps.h"

#include <algorithm>

#include "core/streams.h"
#include "formats/common/reader_graphic.h"
#include "formats/common/reader_texts.h"
#include "formats/common/size_checks.h"

TFormatReader FormatReader(std::span<const std::uint8_t> data, const std::string& formatName) {
  // The TFormatReader carries the format's invalid-image text, filled in from the pattern here.
  return TFormatReader(data, FormatText(readertext::InvalidImage, {formatName}));
}

namespace {

std::vector<std::uint8_t> ReadBytes(TStream& stream, std::int64_t count, bool exact, const std::string& formatName) {
  // Negative counts and counts above MaxDecodeBytes are refused before anything is allocated.
  if (count < 0 || count > MaxDecodeBytes) RaiseInvalidImage(formatName);
  const std::int64_t left = stream.Remaining();
  // An exact read fails at once when too few bytes remain. A read of up to count shrinks count to
  // what is left, or to zero when the position is past the end.
  if (count > left) {
    if (exact) RaiseInvalidImage(formatName);
    count = left > 0 ? left : 0;
  }
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(count));
  std::int64_t done = 0;
  // Read may return fewer bytes than asked, so this loops until count is reached or a read returns
  // nothing.
  while (done < count) {
    const std::int64_t got = stream.Read(bytes.data() + done, count - done);
    if (got <= 0) break;
    done += got;
  }
  // A stream can deliver less than Remaining promised; an exact read then raises, and the other
  // kind trims the vector to the bytes actually read.
  if (done < count) {
    if (exact) RaiseInvalidImage(formatName);
    bytes.resize(static_cast<std::size_t>(done));
  }
  return bytes;
}

}  // namespace

std::vector<std::uint8_t> ReadStreamBytes(TStream& stream, std::int64_t count, const std::string& formatName) {
  return ReadBytes(stream, count, true, formatName);
}

std::vector<std::uint8_t> ReadStreamBytesUpTo(TStream& stream, std::int64_t count, const std::string& formatName) {
  return ReadBytes(stream, count, false, formatName);
}

std::vector<std::uint8_t> ReadStreamRest(TStream& stream, const std::string& formatName) {
  // Clamped so that a position past the end asks for zero bytes and a larger rest is capped at
  // MaxDecodeBytes.
  const std::int64_t left = std::clamp<std::int64_t>(stream.Remaining(), 0, MaxDecodeBytes);
  return ReadStreamBytesUpTo(stream, left, formatName);
}

std::span<const std::uint8_t> StreamBytes(TStream& stream, std::vector<std::uint8_t>& copy,
                                          const std::string& formatName) {
  const std::int64_t position = stream.Position();
  const std::int64_t size = stream.Size();
  // A memory stream is viewed in place, without a copy and without moving its position. The span
  // lasts only while that stream's buffer is unchanged.
  if (auto* memory = dynamic_cast<TMemoryStream*>(&stream); memory && position <= size) {
    return std::span<const std::uint8_t>(memory->Memory() + position, static_cast<std::size_t>(size - position));
  }
  copy = ReadStreamBytesUpTo(stream, std::min(stream.Remaining(), MaxDecodeBytes), formatName);
  // Other streams are read into copy and then sought back, so both paths leave the position where
  // it was.
  stream.SetPosition(position);
  return copy;
}

void SetImageLayout(TImageProperties& p, TColorScheme scheme, int bitsPerSample, int samplesPerPixel,
                    TCompressionType compression) {
  p.ColorScheme = scheme;
  p.BitsPerSample = static_cast<std::uint8_t>(bitsPerSample);
  p.SamplesPerPixel = static_cast<std::uint8_t>(samplesPerPixel);
  // BitsPerPixel is the product of the two: 8 × 1 = 8 for an indexed picture, and 16 × 3 = 48 for
  // three 16-bit samples.
  p.BitsPerPixel = static_cast<std::uint8_t>(bitsPerSample * samplesPerPixel);
  p.Compression = compression;
}
