#pragma once
// The TIFF reader ("tif", "tiff", "fax") and the EPS reader that loads
// the TIFF preview of an EPS file.
//
// A TIFF is read from the bytes of its stream (a memory stream is used in
// place): the directory of the first image, its strips one after the
// other, each decoded (none, PackBits, CCITT modified Huffman and Group 3
// one-dimensional, deflate, JPEG, ThunderScan), the predictor undone and
// the rows turned into the bitmap by the colour manager. Tiles, separate
// colour planes, subsampled YCbCr without JPEG, two-dimensional Group 3
// and the other compressions raise "not supported".

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "formats/common/decoder.h"
#include "formats/common/reader_graphic.h"
#include "formats/tiff/tiff_directory.h"
#include "formats/tiff/tiff_properties.h"

class TTIFFGraphic : public TReaderClass<TTIFFGraphic> {
 public:
  static constexpr const char* kClassName = "TTIFFGraphic";
  static constexpr const char* kFormatName = "TIF/TIFF";

  // Reads the header of image imageIndex of the TIFF that starts at the
  // stream's position.
  bool ReadImageHeader(TStream& stream, int imageIndex) override;

  // The entries of the directory the last header came from, sorted by tag.
  const std::vector<TTIFFEntry>& Entries() const { return entries_; }
  // What the last header said beyond the shared properties.
  const TTIFFProperties& TIFFProperties() const { return tiff_; }

 protected:
  bool ProbeStream(TStream& stream) const override;
  void ClearOwnFields() override { tiff_ = TTIFFProperties(); }
  void AssignOwnFields(const TReaderGraphic& source) override;
  // What is not supported is said before the size is checked: LoadTIFF
  // checks both.
  void CheckLoadHeader() override {}
  void LoadPixels(TStream& stream) override;

  // Reads the header of image imageIndex of the TIFF in data (from its
  // 8-byte header on) into the properties.
  bool ReadTIFFHeader(std::span<const std::uint8_t> data, int imageIndex);
  // Loads image 0 of the TIFF in data, whose header has been read.
  void LoadTIFF(std::span<const std::uint8_t> data);
  // The bytes of the stream from its position to its end: the memory of
  // a memory stream, or a copy kept in the object.
  std::span<const std::uint8_t> StreamData(TStream& stream);

 private:
  // A strip as the directory lays it out: its rows and the bytes the file
  // holds for them (stored rows as they stand, coded ones their count);
  // none when it starts beyond the file.
  struct TStrip {
    std::uint32_t Rows = 0;
    std::span<const std::uint8_t> Bytes;
  };
  struct TStripLayout {
    std::vector<TStrip> Strips;
    // Rows beyond the last strip the directory names.
    std::uint32_t MissingRows = 0;
  };

  void SetUpColors(const TTIFFDirectory& directory);
  TStripLayout LayOutStrips(const TTIFFDirectory& directory, std::span<const std::uint8_t> data) const;
  // The decoder of the compression; none for stored rows.
  std::unique_ptr<TDecoder> MakeDecoder();
  // Raises the invalid-image error unless the strips' bytes can give the
  // whole picture at their coding's largest expansion (stored rows must
  // all be in the file), before the picture is allocated: a few bytes
  // must not cost a picture of the pixel cap. JPEG strips are checked
  // against the strips they stand for first (the decoder's texts).
  void CheckStripData(const TStripLayout& layout, TDecoder* decoder, std::size_t fileSize);
  // Rows that coded strips do not give, or strips the file lacks, leave
  // white rows and are noted as an early end.
  void LoadStrips(const TStripLayout& layout, TDecoder* decoder);
  // For a load that keeps opacity: the alpha sample of a row of grey or
  // palette pixels, which the colour manager drops (a premultiplied grey
  // divided back), into bitmap row y.
  void KeepGreyOpacity(std::span<const std::uint8_t> raw, int y);

  // What the first extra sample of the image is: 1 premultiplied alpha,
  // 2 straight alpha, 0 none (or something else).
  std::uint32_t alphaKind_ = 0;
  TTIFFProperties tiff_;
  std::vector<TTIFFEntry> entries_;
  std::vector<std::uint8_t> copy_;
};

// An EPS file with a TIFF preview: a 30-byte header gives where the TIFF
// stands; the preview is the picture.
class TEPSGraphic : public TReaderClass<TEPSGraphic, TTIFFGraphic> {
 public:
  static constexpr const char* kClassName = "TEPSGraphic";
  static constexpr const char* kFormatName = "EPS";

  // Reads the EPS header at the stream's position, then the header of
  // the TIFF it points to.
  bool ReadImageHeader(TStream& stream, int imageIndex) override;

 protected:
  bool ProbeStream(TStream& stream) const override;
  // A file without a TIFF inside is the EPS error; a TIFF inside that is
  // none is the TIFF error.
  bool ReadLoadHeader(TStream& stream) override;
  void LoadPixels(TStream& stream) override;

 private:
  // The TIFF within data (from the EPS header on); empty when the header
  // is not an EPS header with a TIFF inside the data.
  static std::span<const std::uint8_t> TIFFPart(std::span<const std::uint8_t> data);
};
