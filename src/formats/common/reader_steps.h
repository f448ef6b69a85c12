#pragma once
// Steps the readers share beyond the base class: checked reads over bytes
// that raise a format's invalid-image error, reads of a stream's bytes
// bounded before anything is allocated for them, and the layout fields of
// the properties. The size checks they keep are in size_checks.h.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "core/byte_reader.h"
#include "core/exceptions.h"

class TStream;
struct TImageProperties;
enum class TColorScheme : std::uint8_t;
enum class TCompressionType : std::uint8_t;

// Reads over file bytes; running out raises "Cannot load image. Invalid or
// unexpected <format> image format.".
using TFormatReader = TByteReader<EInvalidGraphic>;
TFormatReader FormatReader(std::span<const std::uint8_t> data, const std::string& formatName);

// Reads count bytes from the stream's position into a new buffer. A count
// that is negative, beyond MaxDecodeBytes or beyond what the stream has
// left raises the format's invalid-image error before anything is
// allocated; so does a short read.
std::vector<std::uint8_t> ReadStreamBytes(TStream& stream, std::int64_t count, const std::string& formatName);

// Like ReadStreamBytes, but reads at most count bytes: a stream that ends
// first gives a shorter buffer (for readers that take "the rest of the
// data" and tolerate a cut file).
std::vector<std::uint8_t> ReadStreamBytesUpTo(TStream& stream, std::int64_t count, const std::string& formatName);

// Everything from the stream's position to its end (at most
// MaxDecodeBytes), read at once.
std::vector<std::uint8_t> ReadStreamRest(TStream& stream, const std::string& formatName);

// The bytes of the stream from its position to its end, without moving
// it: the memory of a memory stream (the whole file, as LoadFromFile
// gives it), or else a copy read into `copy` (at most MaxDecodeBytes).
// The view lives as long as the stream's memory or the copy.
std::span<const std::uint8_t> StreamBytes(TStream& stream, std::vector<std::uint8_t>& copy,
                                          const std::string& formatName);

// Fills the layout fields of the properties: scheme, bits per sample,
// samples per pixel, their product as bits per pixel, and the compression.
void SetImageLayout(TImageProperties& properties, TColorScheme scheme, int bitsPerSample, int samplesPerPixel,
                    TCompressionType compression);
