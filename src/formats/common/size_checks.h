#pragma once
// Every size a reader of the family takes from a file passes through
// here before anything is allocated for it.
//
// The rule every reader keeps: before a picture or a decode buffer is
// allocated, the bytes left in the file must be able to hold it at the
// coding's largest expansion. So a header of a few bytes that claims a
// picture of the pixel cap fails with the format's error, having cost
// nothing. Sizes are worked out in 64-bit, each factor checked before it
// is multiplied; a size a file cannot have raises EInvalidGraphic naming
// the format, never an allocation of what a header claims.
//
// The pixel cap itself (MaxPixels, WithinPixelCap) is the core's, since
// the core's own readers (BMP, icons, JPEG with JpegDataCanHold) keep the
// same rule without this family.

#include <cstdint>
#include <initializer_list>
#include <string>

#include "core/bitmap.h"

// The largest buffer a reader allocates for one image's data, packed or
// unpacked: 8 bytes for each pixel the pixel cap allows (four 16-bit
// samples), 2 GiB.
constexpr std::int64_t MaxDecodeBytes = MaxPixels * 8;

// Raises "Cannot load image. The %s image is too large (W x H pixels)."
// unless width and height are positive and within the pixel cap.
void CheckImageSize(std::int64_t width, std::int64_t height, const std::string& formatName);

// A picture of width x height pixels: a side of 0 or less is an empty
// picture (the format's invalid-image error), a picture beyond the pixel
// cap raises CheckImageSize's error.
void CheckPictureSize(std::int64_t width, std::int64_t height, const std::string& formatName);

// Bytes of a packed row of width pixels of bitsPerPixel bits:
// (width x bitsPerPixel + 7) div 8. Raises the format's invalid-image
// error for negative arguments or a row beyond MaxDecodeBytes.
std::int64_t PackedRowBytes(std::int64_t width, std::int64_t bitsPerPixel, const std::string& formatName);

// The product of the factors (rows, planes, bytes per row, ...). Raises
// the format's invalid-image error when a factor is negative or the
// product passes MaxDecodeBytes.
std::int64_t CheckedBufferSize(std::initializer_list<std::int64_t> factors, const std::string& formatName);

// Raises the format's invalid-image error unless packedBytes of data can
// hold unpackedBytes of pixels, a coding giving at most maxRatio bytes per
// byte (one of the ratios below).
void CheckPackedData(std::int64_t packedBytes, std::int64_t unpackedBytes, std::int64_t maxRatio,
                     const std::string& formatName);

// The same rule for codings whose smallest unit is a row rather than a
// byte (the fax codes): raises the format's invalid-image error unless
// packedBytes can give `units` units, each taking at least bitsPerUnit
// bits.
void CheckCodedUnits(std::int64_t packedBytes, std::int64_t units, std::int64_t bitsPerUnit,
                     const std::string& formatName);

// Whether `bytes` of text can give `samples` samples written as numbers,
// each taking at least TextSampleMinBytes. The reader raises its own read
// error when not, the one its reading would end with.
bool TextCanHoldSamples(std::int64_t bytes, std::int64_t samples);

// The largest expansions of the codings, in bytes of pixels a byte of data
// (or, for fax rows, the least bits a row takes).
//
// Stored pixels: the bytes themselves.
inline constexpr std::int64_t StoredRatio = 1;
// Deflate: 258 bytes for a match coded in two bits.
inline constexpr std::int64_t DeflateMaxRatio = 1032;
// A run of two bytes, a count and a value, gives at most 128 bytes:
// PackBits and the SGI, RLA, CUT and Paint Shop Pro run-length codings.
inline constexpr std::int64_t RunLengthMaxRatio = 64;
// Targa: a packet of a header byte and one pixel gives at most 128 pixels.
inline constexpr std::int64_t TargaRunMaxRatio = 128;
// PCX: a count byte and a value give at most 63 bytes.
inline constexpr std::int64_t PCXRunMaxRatio = 32;
// ThunderScan: one code byte repeats the last pixel up to 63 times, 32
// bytes of 4-bit pixels.
inline constexpr std::int64_t ThunderScanMaxRatio = 32;
// Fax rows: in Group 3 a row takes at least its end-of-line code (or the
// one that ended the row before), in the plain forms the byte each row
// starts on.
inline constexpr std::int64_t Group3FaxRowBits = 12;
inline constexpr std::int64_t PlainFaxRowBits = 8;
// A sample written as text: its digits and a separator (the last may end
// the file).
inline constexpr std::int64_t TextSampleMinBytes = 2;
