#include "core/bitmap.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <string>

#include "core/exceptions.h"
#include "core/pixel_access.h"

// ---------------------------------------------------------------------------
// Formats and palettes

int BitsPerPixel(TPixelFormat format) {
  switch (format) {
    case pf1bit: return 1;
    case pf4bit: return 4;
    case pf8bit: return 8;
    case pf15bit:
    case pf16bit: return 16;
    case pfDevice:
    case pf24bit: return 24;
    case pf32bit: return 32;
    case pfCustom: return 0;
  }
  return 0;
}

std::int64_t BytesPerScanLine(std::int64_t width, int bitsPerPixel) {
  return ((width * bitsPerPixel + 31) / 32) * 4;
}

bool WithinPixelCap(std::int64_t width, std::int64_t height) {
  return width >= 0 && height >= 0 && width <= MaxDimension && height <= MaxDimension &&
         width * height <= MaxPixels;
}

namespace {

TPaletteEntry Entry(int r, int g, int b) {
  return TPaletteEntry{static_cast<std::uint8_t>(r), static_cast<std::uint8_t>(g), static_cast<std::uint8_t>(b), 0};
}

const std::vector<TPaletteEntry>& DefaultPalette(TPixelFormat f) {
  switch (f) {
    case pf1bit: return BlackWhitePalette();
    case pf4bit: return SystemPalette16();
    default: return HalftonePalette();
  }
}

}  // namespace

const std::vector<TPaletteEntry>& BlackWhitePalette() {
  static const std::vector<TPaletteEntry> palette{Entry(0, 0, 0), Entry(255, 255, 255)};
  return palette;
}

const std::vector<TPaletteEntry>& SystemPalette16() {
  static const std::vector<TPaletteEntry> palette{
      Entry(0, 0, 0),       Entry(128, 0, 0),   Entry(0, 128, 0),   Entry(128, 128, 0),
      Entry(0, 0, 128),     Entry(128, 0, 128), Entry(0, 128, 128), Entry(192, 192, 192),
      Entry(128, 128, 128), Entry(255, 0, 0),   Entry(0, 255, 0),   Entry(255, 255, 0),
      Entry(0, 0, 255),     Entry(255, 0, 255), Entry(0, 255, 255), Entry(255, 255, 255)};
  return palette;
}

const std::vector<TPaletteEntry>& SystemPalette20() {
  static const std::vector<TPaletteEntry> palette{
      Entry(0, 0, 0),       Entry(128, 0, 0),     Entry(0, 128, 0),     Entry(128, 128, 0),
      Entry(0, 0, 128),     Entry(128, 0, 128),   Entry(0, 128, 128),   Entry(192, 192, 192),
      Entry(192, 220, 192), Entry(166, 202, 240), Entry(255, 251, 240), Entry(160, 160, 164),
      Entry(128, 128, 128), Entry(255, 0, 0),     Entry(0, 255, 0),     Entry(255, 255, 0),
      Entry(0, 0, 255),     Entry(255, 0, 255),   Entry(0, 255, 255),   Entry(255, 255, 255)};
  return palette;
}

const std::vector<TPaletteEntry>& HalftonePalette() {
  static const std::vector<TPaletteEntry> palette = [] {
    std::vector<TPaletteEntry> p;
    const auto& sys = SystemPalette20();
    for (int i = 0; i < 10; ++i) p.push_back(sys[static_cast<std::size_t>(i)]);
    for (int r = 0; r < 6; ++r)
      for (int g = 0; g < 6; ++g)
        for (int b = 0; b < 6; ++b) p.push_back(Entry(r * 51, g * 51, b * 51));
    for (int i = 1; i <= 20; ++i) {
      int v = (i * 255 * 2 + 21) / 42;  // round(i * 255 / 21), halves up (none occur)
      p.push_back(Entry(v, v, v));
    }
    for (int i = 10; i < 20; ++i) p.push_back(sys[static_cast<std::size_t>(i)]);
    return p;
  }();
  return palette;
}

// ---------------------------------------------------------------------------
// Raw pixel access by format: core/pixel_access.h

using namespace pixel_access;

namespace {

// Clears the bits of a row beyond the last pixel, so padding is always 0.
void ClearRowPadding(std::uint8_t* row, std::int64_t width, int bits, std::int64_t stride) {
  std::int64_t usedBits = width * bits;
  std::int64_t fullBytes = usedBits / 8;
  int rest = static_cast<int>(usedBits % 8);
  if (rest) {
    row[fullBytes] &= static_cast<std::uint8_t>(0xFF00u >> rest);
    ++fullBytes;
  }
  if (fullBytes < stride) std::memset(row + fullBytes, 0, static_cast<std::size_t>(stride - fullBytes));
}

// The palette a bitmap gets when it becomes paletted: the palette it has
// when that fits the new format, otherwise the format's default.
std::vector<TPaletteEntry> PaletteFor(TPixelFormat format, const std::vector<TPaletteEntry>& current) {
  std::size_t capacity = std::size_t{1} << BitsPerPixel(format);
  if (!current.empty() && current.size() <= capacity) return current;
  return DefaultPalette(format);
}

// Undefined bytes unless zeroed is set; callers write every byte.
TPixelBuffer AllocatePixels(std::int64_t bytes, bool zeroed) {
  try {
    TPixelBuffer pixels(static_cast<std::size_t>(bytes));
    if (zeroed && bytes > 0) std::memset(pixels.data(), 0, static_cast<std::size_t>(bytes));
    return pixels;
  } catch (const std::bad_alloc&) {
    throw EOutOfResources("Out of memory for a bitmap of " + std::to_string(bytes) + " bytes");
  }
}

}  // namespace

std::int64_t StretchSource(std::int64_t d, std::int64_t n, std::int64_t s) {
  // 128-bit: the rectangles may be as large as the int range allows.
  return static_cast<std::int64_t>((static_cast<Wide>(2 * d + 1) * s) / (static_cast<Wide>(2) * n));
}

// ---------------------------------------------------------------------------
// TBitmap

const TGraphicClass& TBitmap::StaticClass() {
  static const TGraphicClass cls{"TBitmap", &TBitmap::CreateInstance};
  return cls;
}

std::unique_ptr<TGraphic> TBitmap::CreateInstance() { return std::make_unique<TBitmap>(); }

TBitmap::TBitmap() : canvas_(std::make_unique<TCanvas>(*this)) {}

TBitmap::TBitmap(int width, int height, TPixelFormat format) : TBitmap() {
  SetPixelFormat(format);
  SetSize(width, height);
}

TBitmap::TBitmap(const TBitmap& other)
    : TGraphic(other),
      width_(other.width_),
      height_(other.height_),
      stride_(other.stride_),
      format_(other.format_),
      pixels_(other.pixels_),
      palette_(other.palette_),
      transparentMode_(other.transparentMode_),
      transparentColor_(other.transparentColor_),
      canvas_(std::make_unique<TCanvas>(*this)) {
  canvas_->Brush = other.canvas_->Brush;
  canvas_->Pen = other.canvas_->Pen;
  canvas_->PenPos = other.canvas_->PenPos;
}

TBitmap::TBitmap(TBitmap&& other) noexcept
    : TGraphic(std::move(other)),
      width_(other.width_),
      height_(other.height_),
      stride_(other.stride_),
      format_(other.format_),
      pixels_(std::move(other.pixels_)),
      palette_(std::move(other.palette_)),
      transparentMode_(other.transparentMode_),
      transparentColor_(other.transparentColor_),
      canvas_(std::move(other.canvas_)) {
  canvas_->bitmap_ = this;
  other.canvas_ = std::make_unique<TCanvas>(other);
  other.ResetAfterMove();
}

TBitmap& TBitmap::operator=(const TBitmap& other) {
  if (this == &other) return *this;
  if (other.pixels_.empty() || !pixels_.Reusable(other.pixels_.size(), memoryHint_)) {
    TBitmap copy(other);
    *this = std::move(copy);
    return *this;
  }
  // The copy goes into the memory this bitmap has; what may fail is
  // copied first, so a failure leaves the bitmap as it was.
  std::vector<TPaletteEntry> palette = other.palette_;
  TProgressEvent progress = other.OnProgress;
  AdmitPictureMemory(other.pixels_.size(), 0);
  pixels_.resize(other.pixels_.size());
  std::memcpy(pixels_.data(), other.pixels_.data(), other.pixels_.size());
  palette_ = std::move(palette);
  OnProgress = std::move(progress);
  transparent_ = other.transparent_;
  width_ = other.width_;
  height_ = other.height_;
  stride_ = other.stride_;
  format_ = other.format_;
  transparentMode_ = other.transparentMode_;
  transparentColor_ = other.transparentColor_;
  canvas_->Brush = other.canvas_->Brush;
  canvas_->Pen = other.canvas_->Pen;
  canvas_->PenPos = other.canvas_->PenPos;
  return *this;
}

TBitmap& TBitmap::operator=(TBitmap&& other) noexcept {
  if (this != &other) {
    TGraphic::operator=(std::move(other));
    width_ = other.width_;
    height_ = other.height_;
    stride_ = other.stride_;
    format_ = other.format_;
    pixels_ = std::move(other.pixels_);
    palette_ = std::move(other.palette_);
    transparentMode_ = other.transparentMode_;
    transparentColor_ = other.transparentColor_;
    canvas_->Brush = other.canvas_->Brush;
    canvas_->Pen = other.canvas_->Pen;
    canvas_->PenPos = other.canvas_->PenPos;
    other.ResetAfterMove();
  }
  return *this;
}

TBitmap::~TBitmap() = default;

// A moved-from bitmap is an empty one of its old format, with a palette
// that format can use.
void TBitmap::ResetAfterMove() noexcept {
  width_ = height_ = stride_ = 0;
  pixels_.clear();
  palette_.clear();
  if (IsPaletted(format_)) {
    try {
      palette_ = DefaultPalette(format_);
    } catch (...) {
      format_ = pfDevice;  // no memory for a palette: fall back to true colour
    }
  }
}

void TBitmap::SetWidth(int width) { SetSize(width, height_); }
void TBitmap::SetHeight(int height) { SetSize(width_, height); }

void TBitmap::SetSize(int width, int height) {
  width = std::max(width, 0);
  height = std::max(height, 0);
  if (width == width_ && height == height_) return;
  if (!WithinPixelCap(width, height)) {
    throw EOutOfResources("Bitmap of " + std::to_string(width) + " x " + std::to_string(height) +
                          " pixels is too large");
  }
  Reallocate(width, height);
}

void TBitmap::SetSizeForDecoding(int width, int height, TPixelFormat format) {
  if (format == pfCustom) throw EInvalidGraphicOperation("Invalid pixel format");
  width = std::max(width, 0);
  height = std::max(height, 0);
  if (!WithinPixelCap(width, height)) {
    throw EOutOfResources("Bitmap of " + std::to_string(width) + " x " + std::to_string(height) +
                          " pixels is too large");
  }
  int bits = BitsPerPixel(format);
  std::int64_t stride = BytesPerScanLine(width, bits);
  std::vector<TPaletteEntry> palette = IsPaletted(format) ? PaletteFor(format, palette_) : std::vector<TPaletteEntry>();
  // Memory the bitmap already has is written again rather than given back
  // and faulted in anew: a batch decodes picture after picture into it.
  // An empty picture keeps it for the next one, which decides.
  const auto bytes = static_cast<std::size_t>(stride * height);
  if (bytes == 0 || pixels_.Reusable(bytes, memoryHint_)) {
    // Kept memory is no new memory, but the picture still passes the
    // gate: a batch counts a file's need from its first picture.
    AdmitPictureMemory(bytes, 0);
    pixels_.resize(bytes);
  } else {
    // Too small, or too large to keep. An empty bitmap gives its memory
    // back before the new memory is taken, so the two are not held at
    // once; one with a picture keeps it until the new memory is there.
    if (width_ == 0 || height_ == 0) TPixelBuffer().swap(pixels_);
    pixels_ = AllocatePixels(stride * height, false);
  }
  std::int64_t used = (static_cast<std::int64_t>(width) * bits + 7) / 8;
  if (used < stride) {
    for (int y = 0; y < height; ++y) {
      std::memset(pixels_.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(stride) + used, 0,
                  static_cast<std::size_t>(stride - used));
    }
  }
  palette_ = std::move(palette);
  format_ = format;
  width_ = width;
  height_ = height;
  stride_ = static_cast<int>(stride);
}

void TBitmap::Reallocate(int width, int height) {
  std::vector<TPaletteEntry> palette = palette_;
  if (IsPaletted(format_) && palette.empty()) palette = DefaultPalette(format_);
  int bits = BitsPerPixel(format_);
  std::int64_t stride = BytesPerScanLine(width, bits);
  int keepW = std::min(width, width_);
  int keepH = std::min(height, height_);
  std::size_t keepBytes = static_cast<std::size_t>((static_cast<std::int64_t>(keepW) * bits + 7) / 8);
  std::uint32_t raw = EncodeColor(format_, palette, ColorToRGB(canvas_->Brush.Color));
  // The memory the bitmap has is used again when the keep rule lets the
  // new picture have it and the kept rows stay where they are (nothing
  // kept, or the same row length): a bitmap sized picture after picture
  // is not faulted in anew each time. An empty picture keeps the memory
  // for the next one, which decides; Clear gives it back.
  const auto bytes = static_cast<std::size_t>(stride * height);
  const bool inPlace =
      (bytes == 0 || pixels_.Reusable(bytes, memoryHint_)) && (keepW == 0 || keepH == 0 || stride == stride_);
  TPixelBuffer fresh;
  if (inPlace) {
    AdmitPictureMemory(bytes, 0);
    pixels_.resize(bytes);
  } else {
    // An empty bitmap has nothing to keep: its memory goes first.
    if (width_ == 0 || height_ == 0) TPixelBuffer().swap(pixels_);
    fresh = AllocatePixels(stride * height, false);
  }
  TPixelBuffer& pixels = inPlace ? pixels_ : fresh;
  // New pixels take the brush colour: the columns right of the old
  // picture, then the rows below it.
  for (int y = 0; stride > 0 && y < height; ++y) {
    std::uint8_t* dst = pixels.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(stride);
    if (y < keepH) {
      if (keepBytes && !inPlace) {
        std::memcpy(dst, pixels_.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(stride_), keepBytes);
      }
      ClearRowPadding(dst, keepW, bits, stride);
      FillSpan(dst, keepW, width, format_, raw);
    } else if (y > keepH) {
      std::memcpy(dst, dst - stride, static_cast<std::size_t>(stride));  // the row above is wholly new too
    } else {
      ClearRowPadding(dst, 0, bits, stride);
      FillSpan(dst, 0, width, format_, raw);
    }
  }
  if (!inPlace) pixels_ = std::move(fresh);
  palette_ = std::move(palette);
  width_ = width;
  height_ = height;
  stride_ = static_cast<int>(stride);
}

void TBitmap::SetPixelFormat(TPixelFormat format) {
  if (format == format_) return;
  if (format == pfCustom) throw EInvalidGraphicOperation("Invalid pixel format");
  if (Is24(format) && Is24(format_)) {  // same storage
    format_ = format;
    return;
  }
  if (width_ == 0 || height_ == 0) {
    std::vector<TPaletteEntry> palette;
    if (IsPaletted(format)) palette = PaletteFor(format, palette_);
    std::int64_t stride = BytesPerScanLine(width_, BitsPerPixel(format));
    pixels_.clear();
    palette_ = std::move(palette);
    format_ = format;
    stride_ = static_cast<int>(stride);
    return;
  }
  ConvertTo(format);
}

void TBitmap::ConvertTo(TPixelFormat format) {
  // Going to a paletted format keeps the palette when it fits (and, from
  // a paletted format, the indices); otherwise the format's default
  // palette is used and every pixel takes its nearest entry.
  std::vector<TPaletteEntry> newPalette;
  bool keepIndices = false;
  if (IsPaletted(format)) {
    newPalette = PaletteFor(format, palette_);
    keepIndices = IsPaletted(format_) && newPalette.size() == palette_.size() && newPalette == palette_;
  }
  int bits = BitsPerPixel(format);
  std::int64_t stride = BytesPerScanLine(width_, bits);
  TPixelBuffer pixels = AllocatePixels(stride * height_, true);
  ColorEncoder encode(format, newPalette);
  const std::size_t w = static_cast<std::size_t>(width_);
  for (int y = 0; y < height_; ++y) {
    const std::uint8_t* src = pixels_.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(stride_);
    std::uint8_t* dst = pixels.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(stride);
    if (Is24(format_) && format == pf32bit) {
      for (std::size_t x = 0; x < w; ++x, src += 3, dst += 4) {
        dst[0] = src[0];
        dst[1] = src[1];
        dst[2] = src[2];
      }
      continue;
    }
    if (format_ == pf32bit && Is24(format)) {
      for (std::size_t x = 0; x < w; ++x, src += 4, dst += 3) {
        dst[0] = src[0];
        dst[1] = src[1];
        dst[2] = src[2];
      }
      continue;
    }
    for (std::int64_t x = 0; x < width_; ++x) {
      std::uint32_t raw = GetRaw(src, x, format_);
      if (keepIndices && raw < newPalette.size()) {
        SetRaw(dst, x, format, raw);
      } else {
        SetRaw(dst, x, format, encode(RawToColor(raw, format_, palette_)));
      }
    }
  }
  pixels_ = std::move(pixels);
  stride_ = static_cast<int>(stride);
  format_ = format;
  palette_ = std::move(newPalette);
}

std::uint8_t* TBitmap::ScanLine(int y) {
  if (y < 0 || y >= height_) throw ERangeError("Scan line index out of range");
  return pixels_.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(stride_);
}

const std::uint8_t* TBitmap::ScanLine(int y) const {
  if (y < 0 || y >= height_) throw ERangeError("Scan line index out of range");
  return pixels_.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(stride_);
}

void TBitmap::SetPalette(std::vector<TPaletteEntry> palette) {
  if (palette.size() > 256) palette.resize(256);
  palette_ = std::move(palette);
}

TColor TBitmap::GetPixelColor(int x, int y) const {
  if (x < 0 || x >= width_) throw ERangeError("Pixel index out of range");
  return RawToColor(GetRaw(ScanLine(y), x, format_), format_, palette_);
}

int TBitmap::NearestPaletteIndex(TColor color) const {
  if (palette_.empty()) return 0;
  return NearestIndex(palette_, ColorToRGB(color));
}

TColor TBitmap::TransparentColor() const {
  if (transparentMode_ == tmFixed) return transparentColor_;
  if (width_ == 0 || height_ == 0) return clDefault;
  return GetPixelColor(0, height_ - 1);
}

void TBitmap::SetTransparentColor(TColor color) {
  transparentMode_ = color == clDefault ? tmAuto : tmFixed;
  transparentColor_ = color;
}

void TBitmap::Assign(const TGraphic& source) {
  if (&source == this) return;
  if (const auto* bmp = dynamic_cast<const TBitmap*>(&source)) {
    // The picture and its transparency change hands.
    ReplacePicture(TBitmap(*bmp), true);
    return;
  }
  source.AssignTo(*this);
}

void TBitmap::TakePicture(TBitmap&& picture) { ReplacePicture(std::move(picture), false); }

void TBitmap::Clear() {
  SetSize(0, 0);
  TPixelBuffer().swap(pixels_);
}

void TBitmap::FitMemory() {
  if (pixels_.Reusable(pixels_.size(), memoryHint_)) return;
  if (pixels_.empty()) {
    TPixelBuffer().swap(pixels_);
    return;
  }
  TPixelBuffer fitted(pixels_);  // a copy has memory of its own size
  pixels_.swap(fitted);
}

void TBitmap::KeepMemoryFor(const TBitmap& like) {
  const std::int64_t bytes = BytesPerScanLine(like.width_, BitsPerPixel(like.format_)) * like.height_;
  if (bytes > 0 && pixels_.Reusable(static_cast<std::size_t>(bytes), memoryHint_)) return;
  Clear();
}

void TBitmap::SwapPicture(TBitmap& other) noexcept {
  std::swap(width_, other.width_);
  std::swap(height_, other.height_);
  std::swap(stride_, other.stride_);
  std::swap(format_, other.format_);
  pixels_.swap(other.pixels_);
  palette_.swap(other.palette_);
}

void TBitmap::ReplacePicture(TBitmap&& picture, bool takeTransparency) {
  const TBrush brush = canvas_->Brush;
  const TPen pen = canvas_->Pen;
  const TPoint penPos = canvas_->PenPos;
  TProgressEvent progress = OnProgress;
  const bool transparent = Transparent();
  const TTransparentMode mode = transparentMode_;
  const TColor key = transparentColor_;
  *this = std::move(picture);
  canvas_->Brush = brush;
  canvas_->Pen = pen;
  canvas_->PenPos = penPos;
  OnProgress = std::move(progress);
  if (!takeTransparency) {
    SetTransparent(transparent);
    transparentMode_ = mode;
    transparentColor_ = key;
  }
}

void TBitmap::AssignTo(TBitmap& dest) const { dest.Assign(*this); }

// Draws (stretching when needed) onto rect of the canvas; see
// TCanvas::StretchDraw for the sampling rule.
void TBitmap::Draw(TCanvas& canvas, const TRect& rect) const {
  TRect source{0, 0, width_, height_};
  if (Transparent()) {
    TColor key = ColorToRGB(TransparentColor());
    canvas.CopyRectImpl(rect, *this, source, true, key);
  } else {
    canvas.CopyRectImpl(rect, *this, source, false, 0);
  }
}
