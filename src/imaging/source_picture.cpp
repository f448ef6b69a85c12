#include "imaging/source_picture.h"

#include <cstdint>
#include <vector>

#include "app/routines.h"
#include "core/bmp.h"
#include "core/exceptions.h"
#include "core/graphic.h"
#include "core/jpeg.h"
#include "core/streams.h"
#include "formats/gif/gif_image.h"

namespace {

int FirstFrameWithPixels(const TGIFImage& gif) {
  const TGIFImageList& frames = gif.Images();
  int first = 0;
  while (first < frames.Count() && frames[first]->Empty()) ++first;
  if (first == frames.Count()) throw GIFException("Image is empty");
  return first;
}

}  // namespace

TPoint GifSourceSize(const TGIFImage& gif) {
  const TGIFSubImage& frame = *gif.Images()[FirstFrameWithPixels(gif)];
  return TPoint{gif.Width() > 0 ? gif.Width() : frame.Left() + frame.Width(),
                gif.Height() > 0 ? gif.Height() : frame.Top() + frame.Height()};
}

void PaintFirstGifFrame(const TGIFImage& gif, TBitmap& into) {
  const int first = FirstFrameWithPixels(gif);
  const TPoint size = GifSourceSize(gif);
  into.SetPixelFormat(pf24bit);
  into.SetSize(size.X, size.Y);
  gif.PaintFrame(into, TRect{0, 0, size.X, size.Y}, first, (gif.DrawOptions() & goTransparent) != 0, false);
}

namespace {

// The opacity a loaded source gives its pixels: what a reader asked for it
// kept, or the fourth bytes of a 32-bit BMP. False when every pixel is
// opaque.
bool SourceOpacity(const TBitmap& picture, std::vector<std::uint8_t>& opacity) {
  if (const auto* source = dynamic_cast<const TOpacitySource*>(&picture)) return source->GetOpacity(opacity);
  if (&picture.ClassType() == &TBitmap::StaticClass()) return BmpOpacity(picture, opacity);
  return false;
}

// Draws a picture whose pixels have an opacity over the white into holds:
// each channel becomes (a x c + (255 - a) x 255) / 255 to the nearest (no
// half can occur: 255 is odd). The colours are the picture's own, whatever
// colour it names transparent.
void BlendOverWhite(const TBitmap& picture, const std::vector<std::uint8_t>& opacity, TBitmap& into) {
  const int width = picture.Width(), height = picture.Height();
  into.SetSize(width, height);
  into.Canvas().CopyRect(TRect{0, 0, width, height}, picture.Canvas(), TRect{0, 0, width, height});
  const std::uint8_t* alpha = opacity.data();
  for (int y = 0; y < height; ++y) {
    std::uint8_t* row = into.ScanLine(y);
    for (int x = 0; x < width; ++x, ++alpha, row += 3) {
      const unsigned a = *alpha;
      for (int c = 0; c < 3; ++c) row[c] = static_cast<std::uint8_t>(255 - (a * (255u - row[c]) + 127) / 255);
    }
  }
}

// How a picture's transparency is taken: a source is drawn over white,
// blending what the file says of every pixel's opacity; a mark picture
// keeps the colours the file holds, its transparency being the mark's own
// colour key.
enum class TTransparency { OverWhite, MarkPicture };

void LoadPicture(const std::string& fileName, TBitmap& into, int* jpegQuality, TCutSource cut,
                 TTransparency transparency) {
  try {
    if (GetImageType(fileName) == itJpeg) {
      const std::vector<std::uint8_t> bytes = ReadFileBytes(fileName);
      TJpegDecodeInfo info;
      DecodeJpeg(bytes.data(), bytes.size(), into, info);
      if (cut == TCutSource::Refuse && !info.EndedEarly.empty()) throw EJPEG(info.EndedEarly);
      if (jpegQuality != nullptr) *jpegQuality = info.Quality;
      return;
    }
    // The picture goes, its memory stays for the one drawn next.
    into.SetSize(0, 0);
    into.SetPixelFormat(pf24bit);
    TPicture holder;
    holder.KeepOpacity = transparency == TTransparency::OverWhite;
    holder.LoadFromFile(fileName);
    // A picture whose data end early is shown with what could be read,
    // but never written as converted. The other JPEG extensions come
    // through the registry too.
    if (const TGraphic* graphic = holder.Graphic();
        graphic != nullptr && cut == TCutSource::Refuse && !graphic->EndedEarly().empty()) {
      if (dynamic_cast<const TJPEGImage*>(graphic) != nullptr) throw EJPEG(graphic->EndedEarly());
      throw EInvalidGraphic(graphic->EndedEarly());
    }
    // A transparent source is drawn over white, never over what the
    // picture held before.
    into.Canvas().Brush.Color = clWhite;
    into.Canvas().Brush.Style = bsSolid;
    const TGraphic* graphic = holder.Graphic();
    if (const auto* gif = dynamic_cast<const TGIFImage*>(graphic)) {
      // Painted here: drawing an animation would start its painter and
      // show whichever frame it had reached.
      PaintFirstGifFrame(*gif, into);
    } else if (graphic != nullptr) {
      std::vector<std::uint8_t> opacity;
      const auto* bitmap = dynamic_cast<const TBitmap*>(graphic);
      if (bitmap != nullptr && transparency == TTransparency::OverWhite && SourceOpacity(*bitmap, opacity) &&
          opacity.size() == static_cast<std::size_t>(bitmap->Width()) * static_cast<std::size_t>(bitmap->Height())) {
        BlendOverWhite(*bitmap, opacity, into);
      } else {
        into.SetSize(holder.Width(), holder.Height());
        into.Canvas().Draw(0, 0, *graphic);
      }
    }
  } catch (...) {
    into.Clear();
    throw;
  }
}

}  // namespace

void LoadSourcePicture(const std::string& fileName, TBitmap& into, int* jpegQuality, TCutSource cut) {
  LoadPicture(fileName, into, jpegQuality, cut, TTransparency::OverWhite);
}

TBitmap LoadSourcePicture(const std::string& fileName) {
  TBitmap picture;
  LoadSourcePicture(fileName, picture);
  return picture;
}

TBitmap LoadMarkPicture(const std::string& fileName) {
  TBitmap picture;
  LoadPicture(fileName, picture, nullptr, TCutSource::Show, TTransparency::MarkPicture);
  return picture;
}
