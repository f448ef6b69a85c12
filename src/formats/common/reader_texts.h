/*
 * Holds fixed text constants only: progress captions, error and warning messages, and the
 * descriptions given to format registrations. A message with "%s" is a template whose placeholders
 * are filled in the order of the arguments, so the arguments must match its count of "%s". A text
 * without one is shown as it stands.
 */
#pragma once
// The reader family's own English texts. They are part of the program,
// not of the language files; "%s" is filled with the format's name (or an
// extension) by RaiseInvalidGraphicFmt.

namespace readertext {

// Progress texts.
inline constexpr const char* Preparing = "Preparing...";
inline constexpr const char* LoadingData = "Loading data...";
inline constexpr const char* Upsampling = "Upsampling...";
// The CUT reader passes this to ProgressStart before it reads its palette and rows.
inline constexpr const char* Transfering = "Transfering...";

// Failures.
inline constexpr const char* InvalidImage = "Cannot load image. Invalid or unexpected %s image format.";
// This text and the ones down to InvalidPalette take one placeholder each, except NotSupported,
// which takes two.
inline constexpr const char* InvalidColorFormat = "Invalid color format in %s file.";
inline constexpr const char* StreamReadError = "Stream read error in %s file.";
// The first argument is a feature text ending in "is" or "are" so the sentence reads on, the
// second the format's name. TiledImages with TIFF gives "Cannot load image. Tiled images are not
// supported for TIFF files."
inline constexpr const char* NotSupported = "Cannot load image. %s not supported for %s files.";
inline constexpr const char* CRCError = "Cannot load image. CRC error found in %s file.";
inline constexpr const char* CompressionError = "Cannot load image. Compression error found in %s file.";
inline constexpr const char* ExtraCompressedData = "Cannot load image. Extra compressed data found in %s file.";
// The CUT reader fills this with the palette file's own name and gives the result to the reader of
// the palette bytes, so running out of them names the palette file, not the picture.
inline constexpr const char* InvalidPalette = "Cannot load image. Palette in %s file is invalid.";
// Takes no arguments because it names PNG itself.
inline constexpr const char* UnknownCriticalChunk = "Cannot load PNG image. Unexpected but critical chunk detected.";
// Another first argument for NotSupported; filled in, it reads "Cannot load image. The compression
// scheme is not supported for <format> files."
inline constexpr const char* CompressionScheme = "The compression scheme is";
// Ours: the first arguments of NotSupported for what the TIFF reader
// does not decode.
inline constexpr const char* TiledImages = "Tiled images are";
inline constexpr const char* SeparatePlanes = "Separate color planes are";
inline constexpr const char* SubsampledYCbCr = "Subsampled YCbCr images without JPEG compression are";
inline constexpr const char* TwoDimensionalG3 = "Two-dimensional Group 3 coding is";
// Ours: why a TIFF or EPS picture was shown with rows filled in.
inline constexpr const char* StripsEndEarly = "Cannot load image. The strips of the %s file end before its picture does.";
// One placeholder: what is being registered the second time.
inline constexpr const char* RegisterTwice = "Attempt to register %s twice.";

// Failures and warnings of the decoders (EGraphicCompression).
inline constexpr const char* LZ77Error = "LZ77 decompression error.";
// These decoder texts take no arguments.
inline constexpr const char* JPEGEndOfInput = "JPEG decompression error. Unexpected end of input.";
inline constexpr const char* JPEGStripSize = "Improper JPEG strip/tile size.";
inline constexpr const char* JPEGComponentCount = "Improper JPEG component count.";
inline constexpr const char* JPEGDataPrecision = "Improper JPEG data precision.";
inline constexpr const char* JPEGSamplingFactors = "Improper JPEG sampling factors.";
inline constexpr const char* JPEGBogusTables = "Bogus JPEG tables field.";
inline constexpr const char* JPEGFractionalScanline = "Fractional JPEG scanline unsupported.";
// Ours: Photo-CD residuals that name a plane the format does not have.
inline constexpr const char* PCDHuffmanError = "Photo-CD decompression error. Invalid plane in row header.";

// Ours: a picture beyond the pixel cap.
inline constexpr const char* ImageTooLarge = "Cannot load image. The %s image is too large (%s x %s pixels).";

// Descriptions of the registrations.
inline constexpr const char* WindowsBitmaps = "Windows bitmaps";
inline constexpr const char* RLEBitmaps = "Run length encoded Windows bitmaps";
inline constexpr const char* DIBBitmaps = "Device independant Windows bitmaps";
inline constexpr const char* EPSImages = "Encapsulated Postscript images";
inline constexpr const char* WindowsIcons = "Windows icons";
inline constexpr const char* WindowsMetafiles = "Windows metafiles";
inline constexpr const char* EnhancedMetafiles = "Windows enhanced meta files";
inline constexpr const char* JPGImages = "JPG images";
inline constexpr const char* JPEGImages = "JPEG images";
inline constexpr const char* JPEImages = "JPE images";
inline constexpr const char* JFIFImages = "JFIF images";
inline constexpr const char* TruevisionImages = "Truevision images";
inline constexpr const char* TIFFImages = "Tagged image file format images";
inline constexpr const char* MacTIFFImages = "Macintosh TIFF images";
inline constexpr const char* PCTIFImages = "PC TIF images";
inline constexpr const char* FaxImages = "GFI fax images";
inline constexpr const char* SGIImages = "SGI images";
inline constexpr const char* SGITrueColor = "SGI true color images";
inline constexpr const char* PCXImages = "ZSoft Paintbrush images";
inline constexpr const char* WordScreenCapture = "Word 5.x screen capture images";
inline constexpr const char* AliasImages = "Alias/Wavefront images";
inline constexpr const char* SGITrueColorAlpha = "SGI true color images with alpha";
inline constexpr const char* SGIBlackWhite = "SGI black/white images";
inline constexpr const char* PhotoshopImages = "Photoshop images";
// The general description, followed by one for each of the three kinds of portable map.
inline constexpr const char* PortableMaps = "Portable map images";
inline constexpr const char* PortablePixmaps = "Portable pixel map images";
inline constexpr const char* PortableGraymaps = "Portable gray map images";
inline constexpr const char* PortableBitmaps = "Portable bitmap images";
inline constexpr const char* AutodeskImages = "Autodesk images";
inline constexpr const char* PhotoCDImages = "Kodak Photo-CD images";
inline constexpr const char* HaloImages = "Dr. Halo images";
inline constexpr const char* PaintShopProImages = "Paintshop Pro images";
inline constexpr const char* PNGImages = "Portable network graphic images";

}  // namespace readertext
