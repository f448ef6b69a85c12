#pragma once
// JPEG-compressed TIFF strips on libjpeg-turbo, through source managers of
// our own: one over the file's JPEG tables (tag 347), which abbreviated
// strips take their tables from, and one over each strip's bytes.
//
// Each strip is checked against the image before it is decoded: its size
// (the image width and the strip's rows), component count, precision and
// sampling factors. Rows come out interleaved, 8 bits a sample: blue,
// green, red for RGB and YCbCr images (libjpeg turns YCbCr into colour
// itself), grey, or the components as stored for other schemes.
//
// Data that end before the JPEG does are no error: the missing part is
// given an end-of-image marker and the warning "JPEG decompression
// error. Unexpected end of input." goes to the warning hook, as do the
// library's own warnings; StripEndedEarly tells the reader. Errors raise
// EGraphicCompression.

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>

#include "formats/common/decoder.h"
#include "formats/common/reader_graphic.h"
#include "formats/tiff/tiff_properties.h"

class TTIFFJPEGDecoder : public TDecoder {
 public:
  using TWarningHook = std::function<void(const std::string&)>;

  // The properties (size, samples, depth, scheme) and the TIFF's own
  // (subsampling, tables) must outlive the decoder.
  TTIFFJPEGDecoder(const TImageProperties& properties, const TTIFFProperties& tiff, TWarningHook warning);
  ~TTIFFJPEGDecoder() override;
  TTIFFJPEGDecoder(const TTIFFJPEGDecoder&) = delete;
  TTIFFJPEGDecoder& operator=(const TTIFFJPEGDecoder&) = delete;

  // Creates the decompressor and reads the JPEG tables, if the file has
  // them ("Bogus JPEG tables field." when libjpeg cannot).
  void DecodeInit() override;
  void DecodeEnd() override;
  // Decodes one strip: source is its bytes, dest its rows.
  void Decode(std::span<const std::uint8_t>& source, std::span<std::uint8_t>& dest) override;
  // Whether the data of the strip decoded last ended before its rows did
  // (their rest is what libjpeg makes of no data).
  bool StripEndedEarly() const { return endedEarly_; }

  // Reads a strip's headers and makes the checks Decode makes, without
  // decoding: so a reader can refuse strips that do not give the picture
  // before it allocates it. Tells how the strip is coded, or that its data
  // end within its headers (Decode then gives no rows).
  enum class TStripCoding { Huffman, Arithmetic, Cut };
  TStripCoding CheckStrip(std::span<const std::uint8_t> strip, std::uint32_t rows);
  // The blocks of the component with the fewest in a strip of `rows`
  // rows that passes the checks.
  std::int64_t FewestBlocks(std::uint32_t rows) const;

  // The components a decoded pixel has (3 for RGB and YCbCr images).
  int OutputComponents() const;

  struct TState;

 private:
  // Reads the strip's headers and checks them against the image and the
  // strip's rows, raising the decoder's texts; false when the data end
  // within the headers.
  bool ReadStripHeader(std::span<const std::uint8_t> strip, std::size_t rows);
  // Ends the strip: libjpeg's state dropped, a noted warning handed to the
  // hook; then raises error when given.
  void Finish(const char* error);

  const TImageProperties& properties_;
  const TTIFFProperties& tiff_;
  TWarningHook warning_;
  std::unique_ptr<TState> state_;
  bool endedEarly_ = false;
};
