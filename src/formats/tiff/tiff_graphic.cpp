/*
 * Reads TIFF images, and the TIFF section inside EPS files, into a bitmap. ReadTIFFHeader parses
 * one directory into the image properties and the TIFF fields in tiff_. LoadTIFF relies on those
 * values: it rejects layouts it cannot draw, sets up colour conversion and the palette, lays out
 * the strips, picks a decoder, checks that the strip data can plausibly fill the picture, and then
 * decodes strip by strip into scanlines. The EPS graphic finds its TIFF bytes through the header
 * at the start of the file and passes them to the same two routines.
 */
#include "formats/tiff/tiff_graphic.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <memory>

#include "core/jpeg.h"
#include "core/streams.h"
#include "formats/common/byte_order.h"
#include "formats/common/decoder.h"
#include "formats/common/lz77_decoder.h"
#include "formats/common/reader_steps.h"
#include "formats/common/reader_texts.h"
#include "formats/common/row_routines.h"
#include "formats/common/size_checks.h"
#include "formats/tiff/ccitt_decoder.h"
#include "formats/tiff/thunder_decoder.h"
#include "formats/tiff/tiff_jpeg_decoder.h"

namespace {

namespace t = readertext;
using Scheme = TColorScheme;
using Compression = TCompressionType;

// The tags the reader reads.
enum TTag : std::uint16_t {
  tagImageWidth = 256,
  tagImageLength = 257,
  tagBitsPerSample = 258,
  tagCompression = 259,
  tagPhotometric = 262,
  tagFillOrder = 266,
  tagStripOffsets = 273,
  tagSamplesPerPixel = 277,
  tagRowsPerStrip = 278,
  tagStripByteCounts = 279,
  tagXResolution = 282,
  tagYResolution = 283,
  tagPlanarConfig = 284,
  tagT4Options = 292,
  tagResolutionUnit = 296,
  tagPredictor = 317,
  tagColorMap = 320,
  tagTileWidth = 322,
  tagTileLength = 323,
  tagExtraSamples = 338,
  tagJPEGTables = 347,
  tagYCbCrCoefficients = 529,
  tagYCbCrSubsampling = 530,
  tagYCbCrPositioning = 531,
};

// Maps the TIFF Compression value. Both 8 and 32946 are deflate and share the LZ77 decoder. Values
// not listed become Unknown, which LoadTIFF rejects.
Compression CompressionOf(std::uint32_t value) {
  switch (value) {
    case 1: return Compression::None;
    case 2: return Compression::CCITTMH;
    case 3: return Compression::CCITTGroup3;
    case 4: return Compression::CCITTGroup4;
    case 5: return Compression::LZW;
    case 6: return Compression::OldJPEG;
    case 7: return Compression::JPEG;
    case 8:
    case 32946: return Compression::LZ77;
    case 32766: return Compression::NeXT;
    case 32771: return Compression::CCITTMHWordAligned;
    case 32773: return Compression::PackBits;
    case 32809: return Compression::ThunderScan;
    case 32895: return Compression::IT8CTPad;
    case 32896: return Compression::IT8LW;
    case 32897: return Compression::IT8MP;
    case 32898: return Compression::IT8BL;
    case 32908: return Compression::PixarFilm;
    case 32909: return Compression::PixarLog;
    case 32947: return Compression::KodakDCS;
    case 34661: return Compression::JBIG;
    default: return Compression::Unknown;
  }
}

// Photometric 0 and 1 are both grey (0 is also flagged min-is-white by the caller). RGB with four
// or more samples becomes RGBA; with three samples, photometric 2 gives RGB.
Scheme SchemeOf(std::uint32_t photometric, int samples) {
  switch (photometric) {
    case 0:
    case 1: return Scheme::Gray;
    case 2: return samples >= 4 ? Scheme::RGBA : Scheme::RGB;
    case 3: return Scheme::Indexed;
    case 5: return Scheme::CMYK;
    case 6: return Scheme::YCbCr;
    case 8: return Scheme::CIELab;
    default: return Scheme::Unknown;
  }
}

// Only the one-dimensional codings are listed; Group 4 reaches the unsupported branch in LoadTIFF.
bool IsCCITT(Compression c) {
  return c == Compression::CCITTGroup3 || c == Compression::CCITTMH || c == Compression::CCITTMHWordAligned;
}

constexpr std::uint8_t kEPSMagic[4] = {0xC5, 0xD0, 0xD3, 0xC6};

}  // namespace

// ---------------------------------------------------------------------------
// TIFF

bool TTIFFGraphic::ProbeStream(TStream& stream) const {
  const std::int64_t left = stream.Remaining();
  // Needs the 8-byte header plus at least one more byte.
  if (left < 9) return false;
  std::uint8_t header[8];
  stream.ReadBuffer(header, 8);
  const bool little = header[0] == 'I' && header[1] == 'I';
  const bool big = header[0] == 'M' && header[1] == 'M';
  if (!little && !big) return false;
  const std::uint16_t version = big ? GetU16BE(header + 2) : GetU16LE(header + 2);
  const std::uint32_t first = big ? GetU32BE(header + 4) : GetU32LE(header + 4);
  // The version must be 42, and the first directory offset must point inside what remains of the
  // stream.
  return version == 42 && first < left;
}

std::span<const std::uint8_t> TTIFFGraphic::StreamData(TStream& stream) { return StreamBytes(stream, copy_, kFormatName); }

void TTIFFGraphic::AssignOwnFields(const TReaderGraphic& source) {
  const auto* tiff = dynamic_cast<const TTIFFGraphic*>(&source);
  // A source that is not a TIFF graphic resets the TIFF fields to their defaults.
  tiff_ = tiff != nullptr ? tiff->tiff_ : TTIFFProperties();
}

bool TTIFFGraphic::ReadImageHeader(TStream& stream, int imageIndex) {
  return ReadTIFFHeader(StreamData(stream), imageIndex);
}

bool TTIFFGraphic::ReadTIFFHeader(std::span<const std::uint8_t> data, int imageIndex) {
  // Clears earlier properties and entries first, so a failed read leaves none from a previous
  // image.
  ClearImageProperties();
  TImageProperties& p = ImageProperties();
  entries_.clear();
  TTIFFDirectory d(data);
  if (!d.ReadHeader()) return false;
  if (d.BigEndian()) p.Options |= ioBigEndian;
  p.Version = d.Version();
  tiff_.FirstIFD = d.FirstIFD();
  if (p.Version != 42) return false;
  if (!d.ReadDirectory(imageIndex)) return false;
  entries_ = d.Entries();

  p.Width = d.Integer(tagImageWidth, 0);
  p.Height = d.Integer(tagImageLength, 0);
  if (p.Width == 0 || p.Height == 0) return false;
  tiff_.RowsPerStrip = d.IntegerArray(tagRowsPerStrip);
  // An absent RowsPerStrip, or the all-ones value, means one strip holding every row.
  if (tiff_.RowsPerStrip.empty() || tiff_.RowsPerStrip[0] == 0xFFFFFFFFu) tiff_.RowsPerStrip = {p.Height};
  const std::uint32_t samples = d.Integer(tagSamplesPerPixel, 1);
  const std::uint32_t bits = d.Integer(tagBitsPerSample, 1);
  // Each count is checked to be at most 255 before the product is formed, so the product cannot
  // overflow. The product must also fit the 8-bit BitsPerPixel: for example, 3 samples of 16 bits
  // give 48.
  if (samples == 0 || samples > 255 || bits == 0 || bits > 255 || samples * bits > 255) return false;
  p.SamplesPerPixel = static_cast<std::uint8_t>(samples);
  p.BitsPerSample = static_cast<std::uint8_t>(bits);
  p.BitsPerPixel = static_cast<std::uint8_t>(samples * bits);
  // The image counts as tiled only when both tile dimensions are positive; LoadTIFF then refuses
  // it.
  tiff_.Tiled = d.Integer(tagTileWidth, 0) > 0 && d.Integer(tagTileLength, 0) > 0;
  if (const TTIFFEntry* extra = d.Find(tagExtraSamples)) {
    const std::vector<std::uint32_t> kinds = d.Integers(*extra);
    // Here any kind up to 2 counts, including 0; LoadTIFF's alphaKind_ accepts only 1 and 2.
    p.HasAlpha = !kinds.empty() && std::all_of(kinds.begin(), kinds.end(), [](std::uint32_t k) { return k <= 2; });
  }
  // An image without the compression tag is stored as it is.
  p.Compression = CompressionOf(d.Integer(tagCompression, 1));
  tiff_.PlanarConfig = static_cast<std::uint16_t>(d.Integer(tagPlanarConfig, 1));
  // Unit 3 is centimetres, and multiplying by 2.54 gives a per-inch value: 118 per centimetre
  // becomes about 299.7. Any other unit is kept as it stands.
  const double unit = d.Integer(tagResolutionUnit, 2) == 3 ? 2.54 : 1.0;
  p.XResolution = static_cast<float>(d.Number(tagXResolution, 0) * unit);
  p.YResolution = static_cast<float>(d.Number(tagYResolution, 0) * unit);
  tiff_.Predictor = static_cast<std::uint16_t>(d.Integer(tagPredictor, 0));
  // FillOrder 2 means least significant bit first; this reaches the CCITT decoders as swapBits.
  tiff_.Reversed = d.Integer(tagFillOrder, 1) == 2;
  tiff_.T4Options = d.Integer(tagT4Options, 0);

  const std::uint32_t photometric = d.Integer(tagPhotometric, 0);
  p.ColorScheme = SchemeOf(photometric, p.SamplesPerPixel);
  // With no Photometric tag the value defaults to 0, so such an image is also read as min-is-white
  // grey.
  if (photometric == 0) p.Options |= ioMinIsWhite;
  if (p.ColorScheme == Scheme::YCbCr) {
    const std::vector<std::uint32_t> sub = d.IntegerArray(tagYCbCrSubsampling);
    // Defaults to 2 by 2 when the tag is missing or shorter than two values. Values are clamped to
    // 255 to fit a byte.
    tiff_.YCbCrSubsampling = {2, 2};
    if (sub.size() >= 2) {
      tiff_.YCbCrSubsampling = {static_cast<std::uint8_t>(std::min<std::uint32_t>(sub[0], 255)),
                            static_cast<std::uint8_t>(std::min<std::uint32_t>(sub[1], 255))};
    }
    tiff_.YCbCrPositioning = static_cast<std::uint16_t>(d.Integer(tagYCbCrPositioning, 1));
    const std::vector<double> weights = d.Numbers(tagYCbCrCoefficients, 3);
    // The coefficients are kept only when all three are present; otherwise the earlier values
    // stay.
    if (weights.size() == 3) {
      for (std::size_t i = 0; i < 3; ++i) tiff_.YCbCrCoefficients[i] = static_cast<float>(weights[i]);
    }
  }
  if (const TTIFFEntry* tables = d.Find(tagJPEGTables)) {
    const std::span<const std::uint8_t> bytes = d.ValueBytes(*tables);
    tiff_.JPEGTables.assign(bytes.begin(), bytes.end());
  }
  tiff_.JPEGColorMode = 0;
  tiff_.JPEGTablesMode = 3;
  return true;
}

void TTIFFGraphic::LoadPixels(TStream& stream) { LoadTIFF(StreamData(stream)); }

void TTIFFGraphic::LoadTIFF(std::span<const std::uint8_t> data) {
  const TImageProperties& p = ImageProperties();
  auto unsupported = [](const char* what) { RaiseInvalidGraphicFmt(t::NotSupported, {what, kFormatName}); };
  // tiff_.Tiled, PlanarConfig and the coding all come from ReadTIFFHeader, which must have run on
  // the same data.
  if (tiff_.Tiled) unsupported(t::TiledImages);
  if (tiff_.PlanarConfig == 2 && p.SamplesPerPixel > 1) unsupported(t::SeparatePlanes);
  switch (p.Compression) {
    case Compression::None:
    case Compression::PackBits:
    case Compression::CCITTGroup3:
    case Compression::CCITTMH:
    case Compression::CCITTMHWordAligned:
    case Compression::LZ77:
    case Compression::JPEG:
    case Compression::ThunderScan:
      break;
    default:
      unsupported(t::CompressionScheme);
  }
  // Bit 0 of T4Options marks two-dimensional coding, which the CCITT decoders do not handle.
  if (p.Compression == Compression::CCITTGroup3 && (tiff_.T4Options & 1) != 0) unsupported(t::TwoDimensionalG3);
  // Subsampled YCbCr is accepted only through JPEG; any other coding must have 1 by 1 subsampling.
  if (p.ColorScheme == Scheme::YCbCr && p.Compression != Compression::JPEG &&
      (tiff_.YCbCrSubsampling[0] != 1 || tiff_.YCbCrSubsampling[1] != 1)) {
    unsupported(t::SubsampledYCbCr);
  }
  // The codings of one-bit and four-bit rows carry nothing else.
  if ((IsCCITT(p.Compression) && p.BitsPerPixel != 1) ||
      (p.Compression == Compression::ThunderScan && p.BitsPerPixel != 4)) {
    RaiseInvalidImage(kFormatName);
  }

  TTIFFDirectory d(data);
  d.ReadHeader();
  d.ReadDirectory(0);
  // Colours and the palette are set before any strip is read, because LoadStrips converts each row
  // through the colour manager.
  SetUpColors(d);
  CheckImageSize(p.Width, p.Height, kFormatName);
  const TStripLayout layout = LayOutStrips(d, data);
  // The decoder is made before the size check because, for JPEG, CheckStripData inspects the
  // strips through it.
  std::unique_ptr<TDecoder> decoder = MakeDecoder();
  CheckStripData(layout, decoder.get(), data.size());
  // Only an extra sample that says it is alpha is taken as one; one of
  // unspecified meaning is not.
  const TTIFFEntry* extra = d.Find(tagExtraSamples);
  const std::vector<std::uint32_t> kinds = extra ? d.Integers(*extra, 1) : std::vector<std::uint32_t>{};
  // 1 is premultiplied alpha and 2 is straight alpha; any other kind gives 0, and no opacity is
  // kept.
  alphaKind_ = !kinds.empty() && (kinds[0] == 1 || kinds[0] == 2) ? kinds[0] : 0;
  LoadStrips(layout, decoder.get());
  // The fourth byte of an RGBA row is taken as opacity only after all rows are drawn; the flag
  // tells whether that alpha is premultiplied.
  if (alphaKind_ != 0 && p.ColorScheme == Scheme::RGBA) KeepFourthByteOpacity(alphaKind_ == 1);
}

void TTIFFGraphic::KeepGreyOpacity(std::span<const std::uint8_t> raw, int y) {
  const TImageProperties& p = ImageProperties();
  // Records the raw row's alpha before the grey level is adjusted below.
  KeepRowOpacity(raw, y, Width(), p.SamplesPerPixel, 1, p.BitsPerSample);
  // A premultiplied grey level is divided back; indices are not levels.
  if (alphaKind_ != 1 || p.ColorScheme != Scheme::Gray || p.Has(ioMinIsWhite)) return;
  std::uint8_t* row = ScanLine(y);
  const std::uint8_t* alpha = OpacityRow(y);
  for (int x = 0; x < Width(); ++x) {
    // Divides with rounding and clamps at 255. For example, grey 64 with alpha 128 gives (16320 +
    // 64) / 128 = 128.
    if (alpha[x] != 0) row[x] = static_cast<std::uint8_t>(std::min((row[x] * 255 + alpha[x] / 2) / alpha[x], 255));
  }
}

TTIFFGraphic::TStripLayout TTIFFGraphic::LayOutStrips(const TTIFFDirectory& d, std::span<const std::uint8_t> data) const {
  const TImageProperties& p = ImageProperties();
  const std::int64_t rowBytes = PackedRowBytes(p.Width, p.BitsPerPixel, kFormatName);
  const std::vector<std::uint32_t> offsets = d.IntegerArray(tagStripOffsets);
  // Counts whose values lie outside the file count as absent.
  const std::vector<std::uint32_t> counts = d.IntegerArray(tagStripByteCounts);
  TStripLayout layout;
  std::uint32_t done = 0;
  // Stops at the full height or when the offsets run out; the rows left over become MissingRows.
  for (std::size_t i = 0; done < p.Height && i < offsets.size(); ++i) {
    // When there are fewer RowsPerStrip values than strips, the last value is reused; 0 means the
    // whole height.
    std::uint32_t perStrip = tiff_.RowsPerStrip[std::min(i, tiff_.RowsPerStrip.size() - 1)];
    if (perStrip == 0) perStrip = p.Height;
    TStrip strip;
    // The last strip is clipped: a height of 100 with 30 rows a strip gives strips of 30, 30, 30
    // and 10 rows.
    strip.Rows = std::min(perStrip, p.Height - done);
    const std::uint64_t offset = offsets[i];
    // An offset past the end of the file leaves Bytes empty, but the strip's rows still count
    // toward done.
    if (offset < data.size()) {
      const std::uint64_t left = data.size() - offset;
      // Stored rows are read as they stand, whatever the count says; coded
      // ones are the count's bytes, or the rest of the file without one.
      const std::uint64_t wanted = p.Compression == Compression::None ? std::uint64_t{strip.Rows} * rowBytes
                                   : i < counts.size()                ? counts[i]
                                                                      : left;
      // The bytes are cut at the end of the file, so a stored strip can come out short here.
      strip.Bytes = data.subspan(static_cast<std::size_t>(offset), static_cast<std::size_t>(std::min(wanted, left)));
    }
    layout.Strips.push_back(strip);
    done += strip.Rows;
  }
  // The rows no strip covers.
  layout.MissingRows = p.Height - done;
  return layout;
}

std::unique_ptr<TDecoder> TTIFFGraphic::MakeDecoder() {
  const TImageProperties& p = ImageProperties();
  // FillOrder reaches the CCITT decoders only; the other decoders ignore it.
  const bool reversed = tiff_.Reversed;
  switch (p.Compression) {
    case Compression::PackBits: return std::make_unique<TPackbitsRLEDecoder>();
    case Compression::CCITTGroup3: return std::make_unique<TCCITTFax3Decoder>(tiff_.T4Options, reversed, false, p.Width);
    case Compression::CCITTMH: return std::make_unique<TCCITTMHDecoder>(tiff_.T4Options, reversed, false, p.Width);
    case Compression::CCITTMHWordAligned: return std::make_unique<TCCITTMHDecoder>(tiff_.T4Options, reversed, true, p.Width);
    case Compression::LZ77: return std::make_unique<TLZ77Decoder>(Z_PARTIAL_FLUSH, true);
    case Compression::JPEG:
      return std::make_unique<TTIFFJPEGDecoder>(p, tiff_, [this](const std::string& text) { Warning(text); });
    case Compression::ThunderScan: return std::make_unique<TThunderDecoder>(p.Width);
    // No compression gives no decoder, and LoadStrips then reads rows straight from the strip
    // bytes.
    default: return nullptr;
  }
}

void TTIFFGraphic::CheckStripData(const TStripLayout& layout, TDecoder* decoder, std::size_t fileSize) {
  const TImageProperties& p = ImageProperties();
  // Also checks that the unpacked picture's size fits before any strip is inspected.
  const std::int64_t picture = CheckedBufferSize({p.Height, PackedRowBytes(p.Width, p.BitsPerPixel, kFormatName)}, kFormatName);
  // Strips may share their bytes; the file cannot give more than it has.
  std::int64_t packed = 0;
  for (const TStrip& strip : layout.Strips) packed += static_cast<std::int64_t>(strip.Bytes.size());
  packed = std::min(packed, static_cast<std::int64_t>(fileSize));
  switch (p.Compression) {
    case Compression::None: {
      // Every row must be in the file: nothing is made up for a stored
      // picture that the file does not hold.
      const std::int64_t rowBytes = PackedRowBytes(p.Width, p.BitsPerPixel, kFormatName);
      // A stored strip must hold exactly its rows' bytes. Since LayOutStrips cut strips at the end
      // of the file, a strip the file truncates fails here, as does a missing strip.
      const bool whole = layout.MissingRows == 0 && std::all_of(layout.Strips.begin(), layout.Strips.end(), [&](const TStrip& s) {
        return static_cast<std::int64_t>(s.Bytes.size()) == std::int64_t{s.Rows} * rowBytes;
      });
      if (!whole) RaiseInvalidImage(kFormatName);
      CheckPackedData(packed, picture, StoredRatio, kFormatName);
      break;
    }
    case Compression::PackBits: CheckPackedData(packed, picture, RunLengthMaxRatio, kFormatName); break;
    case Compression::LZ77: CheckPackedData(packed, picture, DeflateMaxRatio, kFormatName); break;
    case Compression::ThunderScan: CheckPackedData(packed, picture, ThunderScanMaxRatio, kFormatName); break;
    case Compression::CCITTGroup3: CheckCodedUnits(packed, p.Height, Group3FaxRowBits, kFormatName); break;
    case Compression::CCITTMH:
    case Compression::CCITTMHWordAligned: CheckCodedUnits(packed, p.Height, PlainFaxRowBits, kFormatName); break;
    case Compression::JPEG: {
      // Each strip's frame must be the strip the directory names, and the
      // strips' data must be able to code every block of the picture,
      // missing strips giving none.
      auto& jpeg = static_cast<TTIFFJPEGDecoder&>(*decoder);
      // The decoder must be initialised before CheckStrip can parse the strips' frames.
      jpeg.DecodeInit();
      bool arithmetic = false;
      std::int64_t blocks = jpeg.FewestBlocks(layout.MissingRows);
      for (const TStrip& strip : layout.Strips) {
        if (!strip.Bytes.empty()) {
          // Once any strip is arithmetic coded, the flag stays set for the whole picture.
          arithmetic = jpeg.CheckStrip(strip.Bytes, strip.Rows) == TTIFFJPEGDecoder::TStripCoding::Arithmetic || arithmetic;
        }
        blocks += jpeg.FewestBlocks(strip.Rows);
      }
      if (!JpegDataCanHold(packed, blocks, std::int64_t{p.Width} * p.Height, arithmetic)) RaiseInvalidImage(kFormatName);
      break;
    }
    default: break;
  }
}

void TTIFFGraphic::SetUpColors(const TTIFFDirectory& d) {
  const TImageProperties& p = ImageProperties();
  TColorManager& cm = ColorManager();
  // Samples are in the file's byte order, so big-endian data needs its bytes swapped.
  cm.SourceOptions = p.Has(ioBigEndian) ? TConversionOptions::SwapBytes : TConversionOptions::None;
  cm.TargetOptions = TConversionOptions::None;

  Scheme source = p.ColorScheme;
  int sourceSamples = p.SamplesPerPixel;
  // libjpeg gives RGB and YCbCr strips as blue, green, red.
  if (p.Compression == Compression::JPEG && (source == Scheme::RGB || source == Scheme::YCbCr)) source = Scheme::BGR;
  // Grey or palette indices with an alpha sample: the alpha is dropped.
  const bool withAlpha = (source == Scheme::Gray || source == Scheme::Indexed) && sourceSamples >= 2;
  Scheme target;
  int targetSamples = 3;
  switch (source) {
    case Scheme::Indexed:
    case Scheme::Gray: target = source; targetSamples = 1; break;
    case Scheme::RGB:
    case Scheme::BGR:
    case Scheme::CMYK:
    case Scheme::CIELab:
    case Scheme::YCbCr: target = Scheme::BGR; break;
    case Scheme::RGBA: target = Scheme::BGRA; targetSamples = 4; break;
    default: RaiseInvalidGraphicFmt(t::InvalidColorFormat, {kFormatName});
  }
  // The source becomes GrayAlpha only after target is chosen, so the target stays one-sample grey
  // or indexed.
  if (withAlpha) source = Scheme::GrayAlpha;
  const int bits = p.BitsPerSample;
  cm.SetSourceColorScheme(source);
  cm.SetSourceBitsPerSample(bits);
  cm.SetSourceSamplesPerPixel(sourceSamples);
  cm.SetTargetColorScheme(target);
  // 16-bit samples are drawn at 8 bits and 2-bit samples at 4; other depths are kept.
  cm.SetTargetBitsPerSample(bits == 16 ? 8 : bits == 2 ? 4 : bits);
  cm.SetTargetSamplesPerPixel(targetSamples);
  if (source == Scheme::CIELab) cm.SourceOptions |= TConversionOptions::LabScaledL;
  if (source == Scheme::YCbCr) {
    cm.SetYCbCrParameters(tiff_.YCbCrCoefficients, tiff_.YCbCrSubsampling[0], tiff_.YCbCrSubsampling[1]);
  }
  cm.PrepareConversion();
  if (!cm.HasConverter()) RaiseInvalidGraphicFmt(t::InvalidColorFormat, {kFormatName});

  std::vector<TPaletteEntry> palette;
  if (target == Scheme::Indexed) {
    // The colour map: all reds, then all greens, then all blues, 16 bits
    // each, handed over in the file's byte order as SwapBytes expects.
    const TTIFFEntry* map = d.Find(tagColorMap);
    const std::vector<std::uint32_t> values = map ? d.Integers(*map) : std::vector<std::uint32_t>{};
    // The values come as three equal planes; any values left over after dividing by three are
    // ignored.
    const std::size_t colours = values.size() / 3;
    // A colour map the file does not hold (cut before it) leaves indices
    // without colours: grey ones would be a wrong picture, not a part of
    // the right one.
    if (map != nullptr && colours == 0) RaiseInvalidGraphicFmt(t::InvalidPalette, {kFormatName});
    // With no colour map at all, the indices are drawn as grey levels.
    if (colours == 0) {
      palette = cm.CreateGrayscalePalette(false);
    } else {
      std::vector<std::uint8_t> planes[3];
      for (std::size_t c = 0; c < 3; ++c) {
        planes[c].resize(colours * 2);
        for (std::size_t i = 0; i < colours; ++i) {
          // Entry i of plane c is at c * colours + i: with 256 colours, the greens start at index
          // 256.
          const std::uint16_t v = static_cast<std::uint16_t>(values[c * colours + i]);
          if (p.Has(ioBigEndian)) {
            planes[c][2 * i] = static_cast<std::uint8_t>(v >> 8), planes[c][2 * i + 1] = static_cast<std::uint8_t>(v);
          } else {
            planes[c][2 * i] = static_cast<std::uint8_t>(v), planes[c][2 * i + 1] = static_cast<std::uint8_t>(v >> 8);
          }
        }
      }
      palette = cm.CreateColorPalette({planes[0], planes[1], planes[2]}, 6, static_cast<std::uint32_t>(colours), false);
    }
  } else if (target == Scheme::Gray) {
    // A min-is-white image gets the grey ramp inverted.
    palette = cm.CreateGrayscalePalette(p.Has(ioMinIsWhite));
  }
  // GrayAlpha is always drawn as 8-bit, whatever format the converter reports.
  SetPixelFormat(source == Scheme::GrayAlpha ? pf8bit : cm.GetPixelFormat(1));
  SetPalette(std::move(palette));
}

void TTIFFGraphic::LoadStrips(const TStripLayout& layout, TDecoder* decoder) {
  const TImageProperties& p = ImageProperties();
  TColorManager& cm = ColorManager();
  const std::uint32_t width = p.Width, height = p.Height;
  // Rows the strips do not give stay white.
  Canvas().Brush.Color = clWhite;
  Canvas().Brush.Style = bsSolid;
  // The brush is set before SetSize, so the new bitmap's rows start white.
  SetSize(static_cast<int>(width), static_cast<int>(height));

  auto* jpeg = dynamic_cast<TTIFFJPEGDecoder*>(decoder);
  // A JPEG decoder returns whole bytes per component; every other path uses packed rows of the
  // file's bit depth.
  const std::size_t rowBytes = jpeg ? static_cast<std::size_t>(width) * static_cast<std::size_t>(jpeg->OutputComponents())
                                    : static_cast<std::size_t>(PackedRowBytes(width, p.BitsPerPixel, kFormatName));
  if (decoder) decoder->DecodeInit();
  // The horizontal predictor is undone only for decoded non-JPEG strips, since it works on the
  // buffer.
  const bool predictor = decoder && tiff_.Predictor == 2 && !jpeg;
  const bool greyAlpha = KeepsOpacity() && alphaKind_ != 0 && cm.SourceColorScheme() == Scheme::GrayAlpha &&
                         (p.BitsPerSample == 8 || p.BitsPerSample == 16);

  bool endedEarly = layout.MissingRows > 0;
  std::vector<std::uint8_t> buffer;
  ProgressStart(t::Transfering, static_cast<int>(width));
  std::uint32_t done = 0;
  for (const TStrip& strip : layout.Strips) {
    std::span<const std::uint8_t> pixels = strip.Bytes;
    std::uint32_t usable = strip.Rows;
    // A strip with no bytes gives no rows, and its area stays white.
    if (decoder && strip.Bytes.empty()) {
      usable = 0;
    } else if (decoder) {
      // The buffer is cleared for every strip, so rows a decoder does not reach hold zeros.
      buffer.assign(static_cast<std::size_t>(CheckedBufferSize({strip.Rows, static_cast<std::int64_t>(rowBytes)}, kFormatName)), 0);
      std::span<const std::uint8_t> packed = strip.Bytes;
      std::span<std::uint8_t> target(buffer);
      decoder->Decode(packed, target);
      // Only rows the data gave in full are drawn.
      usable = static_cast<std::uint32_t>((buffer.size() - target.size()) / rowBytes);
      if (jpeg && jpeg->StripEndedEarly()) endedEarly = true;
      pixels = buffer;
    }
    if (usable < strip.Rows) endedEarly = true;
    for (std::uint32_t r = 0; r < usable; ++r) {
      const std::size_t at = r * rowBytes;
      if (predictor) {
        // The predictor is undone in the buffer before conversion, row by row, because each row's
        // differences start afresh.
        UndoDifferencing(std::span<std::uint8_t>(buffer.data() + at, rowBytes), width, p.SamplesPerPixel,
                         p.BitsPerSample, p.Has(ioBigEndian));
      }
      cm.ConvertRow(pixels.subspan(at, rowBytes), ScanLineSpan(static_cast<int>(done + r)), width);
      if (greyAlpha) KeepGreyOpacity(pixels.subspan(at, rowBytes), static_cast<int>(done + r));
      ProgressRow(static_cast<int>(done + r + 1), static_cast<int>(height));
    }
    // done advances by the strip's full row count even when fewer rows were usable, so the next
    // strip starts at its own rows.
    done += strip.Rows;
  }
  if (decoder) decoder->DecodeEnd();
  ProgressEnd();
  // The note is given once, after every strip and the decoder's end.
  if (endedEarly) NoteEndedEarly(FormatText(t::StripsEndEarly, {kFormatName}));
}

// ---------------------------------------------------------------------------
// EPS

std::span<const std::uint8_t> TEPSGraphic::TIFFPart(std::span<const std::uint8_t> data) {
  // The header needs at least 30 bytes and the four magic bytes; the offset and length are
  // little-endian at bytes 20 and 24.
  if (data.size() < 30 || std::memcmp(data.data(), kEPSMagic, 4) != 0) return {};
  const std::uint64_t offset = GetU32LE(&data[20]);
  const std::uint64_t length = GetU32LE(&data[24]);
  // Subtracting offset from the size only after checking offset against the size keeps the length
  // test from wrapping.
  if (offset < 30 || length == 0 || offset > data.size() || length > data.size() - offset) return {};
  return data.subspan(static_cast<std::size_t>(offset), static_cast<std::size_t>(length));
}

bool TEPSGraphic::ProbeStream(TStream& stream) const {
  const std::int64_t left = stream.Remaining();
  // Needs the 30-byte header plus at least one more byte.
  if (left < 31) return false;
  std::uint8_t header[30];
  stream.ReadBuffer(header, 30);
  if (std::memcmp(header, kEPSMagic, 4) != 0) return false;
  const std::int64_t offset = GetU32LE(header + 20), length = GetU32LE(header + 24);
  // Both values come from 32-bit fields, so their 64-bit sum cannot overflow.
  return offset >= 30 && length > 0 && offset + length <= left;
}

bool TEPSGraphic::ReadImageHeader(TStream& stream, int imageIndex) {
  const std::span<const std::uint8_t> tiff = TIFFPart(StreamData(stream));
  if (tiff.empty()) {
    // Without a TIFF section, the base reader still reads its header, but false is returned.
    TReaderGraphic::ReadImageHeader(stream, imageIndex);
    return false;
  }
  return ReadTIFFHeader(tiff, imageIndex);
}

bool TEPSGraphic::ReadLoadHeader(TStream& stream) {
  const std::span<const std::uint8_t> tiff = TIFFPart(StreamData(stream));
  if (tiff.empty()) return false;
  // Here a TIFF section that fails to parse is raised as an invalid image, where ReadImageHeader
  // would only return false.
  if (!ReadTIFFHeader(tiff, 0)) RaiseInvalidImage(TTIFFGraphic::kFormatName);
  return true;
}

void TEPSGraphic::LoadPixels(TStream& stream) { LoadTIFF(TIFFPart(StreamData(stream))); }
