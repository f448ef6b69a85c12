// Drawing on a bitmap: pixels, fills, copies with and without stretching,
// lines and 3-D frames, all clipped to the bitmap.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "core/bitmap.h"
#include "core/pixel_access.h"

using namespace pixel_access;

TColor TCanvas::Pixel(int x, int y) const {
  const TBitmap& b = *bitmap_;
  if (x < 0 || y < 0 || x >= b.Width() || y >= b.Height()) return 0xFFFFFFFFu;
  return b.GetPixelColor(x, y);
}

void TCanvas::SetPixel(int x, int y, TColor color) {
  TBitmap& b = *bitmap_;
  if (x < 0 || y < 0 || x >= b.Width() || y >= b.Height()) return;
  SetRaw(b.ScanLine(y), x, b.PixelFormat(), EncodeColor(b.PixelFormat(), b.Palette(), ColorToRGB(color)));
}

void TCanvas::FillArea(std::int64_t left, std::int64_t top, std::int64_t right, std::int64_t bottom, TColor color) {
  TBitmap& b = *bitmap_;
  std::int64_t l = std::max<std::int64_t>(left, 0), t = std::max<std::int64_t>(top, 0);
  std::int64_t r = std::min<std::int64_t>(right, b.Width()), bo = std::min<std::int64_t>(bottom, b.Height());
  if (l >= r || t >= bo) return;
  TPixelFormat f = b.PixelFormat();
  std::uint32_t raw = EncodeColor(f, b.Palette(), ColorToRGB(color));
  int bits = BitsPerPixel(f);
  std::uint8_t* first = b.ScanLine(static_cast<int>(t));
  FillSpan(first, l, r, f, raw);
  if (bits >= 8) {
    // Every further row is a copy of the first one's span.
    std::size_t offset = static_cast<std::size_t>(l * (bits / 8));
    std::size_t length = static_cast<std::size_t>((r - l) * (bits / 8));
    for (std::int64_t y = t + 1; y < bo; ++y) {
      std::memcpy(b.ScanLine(static_cast<int>(y)) + offset, first + offset, length);
    }
  } else {
    for (std::int64_t y = t + 1; y < bo; ++y) FillSpan(b.ScanLine(static_cast<int>(y)), l, r, f, raw);
  }
}

void TCanvas::FillRect(const TRect& rect) {
  if (Brush.Style == bsClear) return;
  FillArea(rect.Left, rect.Top, rect.Right, rect.Bottom, Brush.Color);
}

void TCanvas::Draw(int x, int y, const TGraphic& graphic) {
  std::int64_t right = static_cast<std::int64_t>(x) + graphic.Width();
  std::int64_t bottom = static_cast<std::int64_t>(y) + graphic.Height();
  // A corner beyond the int range lies far right of or below any bitmap.
  if (right > std::numeric_limits<int>::max() || bottom > std::numeric_limits<int>::max()) return;
  graphic.Draw(*this, TRect{x, y, static_cast<int>(right), static_cast<int>(bottom)});
}

void TCanvas::StretchDraw(const TRect& rect, const TGraphic& graphic) {
  if (static_cast<std::int64_t>(rect.Right) - rect.Left <= 0 ||
      static_cast<std::int64_t>(rect.Bottom) - rect.Top <= 0) {
    return;
  }
  graphic.Draw(*this, rect);
}

void TCanvas::CopyRect(const TRect& dest, const TCanvas& source, const TRect& sourceRect) {
  CopyRectImpl(dest, source.Bitmap(), sourceRect, false, 0);
}

void TCanvas::CopyRectImpl(const TRect& dest, const TBitmap& sourceBitmap, const TRect& sourceRect, bool useKey,
                           TColor key) {
  using I64 = std::int64_t;
  const I64 dl = dest.Left, dt = dest.Top;
  const I64 dw = static_cast<I64>(dest.Right) - dest.Left, dh = static_cast<I64>(dest.Bottom) - dest.Top;
  const I64 sl = sourceRect.Left, st = sourceRect.Top;
  const I64 sw = static_cast<I64>(sourceRect.Right) - sourceRect.Left;
  const I64 sh = static_cast<I64>(sourceRect.Bottom) - sourceRect.Top;
  if (dw <= 0 || dh <= 0 || sw <= 0 || sh <= 0) return;
  TBitmap& target = *bitmap_;
  const I64 srcW = sourceBitmap.Width(), srcH = sourceBitmap.Height();
  I64 x0 = std::max<I64>(dl, 0), x1 = std::min<I64>(dl + dw, target.Width());
  I64 y0 = std::max<I64>(dt, 0), y1 = std::min<I64>(dt + dh, target.Height());
  if (x0 >= x1 || y0 >= y1 || srcW == 0 || srcH == 0) return;

  // The source column of every target column. The mapping never
  // decreases, so the target columns whose source lies inside the source
  // bitmap form one run; the same holds for the rows.
  // from..to: the visible target run of one axis; origin/size: the target
  // rectangle's; sourceStart/sourceSize: the source rectangle's; limit: the
  // source bitmap's extent. Fills the source index of each target index
  // whose source lies inside, and the first and one-past-last such target.
  auto mapAxis = [](I64 from, I64 to, I64 origin, I64 size, I64 sourceStart, I64 sourceSize, I64 limit,
                    std::vector<I64>& sources, I64& first, I64& last) {
    sources.reserve(static_cast<std::size_t>(to - from));
    first = last = -1;
    for (I64 t = from; t < to; ++t) {
      I64 s = sourceStart + StretchSource(t - origin, size, sourceSize);
      if (s < 0 || s >= limit) continue;
      if (first < 0) first = t;
      last = t + 1;
      sources.push_back(s);
    }
  };
  std::vector<I64> columns, rows;
  I64 vx0, vx1, vy0, vy1;
  mapAxis(x0, x1, dl, dw, sl, sw, srcW, columns, vx0, vx1);
  mapAxis(y0, y1, dt, dh, st, sh, srcH, rows, vy0, vy1);
  if (columns.empty() || rows.empty()) return;

  const TPixelFormat sf = sourceBitmap.PixelFormat(), tf = target.PixelFormat();
  const int sbits = BitsPerPixel(sf);
  // Where the source pixels are read: the bitmap itself, or, when it is
  // the target and the areas overlap, a copy of just the part read, so
  // that overlapping areas come out as if copied at once.
  const std::uint8_t* base = sourceBitmap.Bits();
  I64 stride = sourceBitmap.RowStride();
  I64 rowOffset = 0;
  std::vector<std::uint8_t> snapshot;
  const I64 sx0 = columns.front(), sx1 = columns.back() + 1;
  const I64 sy0 = rows.front(), sy1 = rows.back() + 1;
  if (&sourceBitmap == &target && sx0 < vx1 && vx0 < sx1 && sy0 < vy1 && vy0 < sy1) {
    I64 bx0 = sx0 * sbits / 8, bx1 = (sx1 * sbits + 7) / 8;
    I64 pixelOffset = bx0 * 8 / sbits;
    snapshot.resize(static_cast<std::size_t>((bx1 - bx0) * (sy1 - sy0)));
    for (I64 y = sy0; y < sy1; ++y) {
      std::memcpy(snapshot.data() + (y - sy0) * (bx1 - bx0), base + y * stride + bx0,
                  static_cast<std::size_t>(bx1 - bx0));
    }
    base = snapshot.data();
    stride = bx1 - bx0;
    rowOffset = sy0;
    for (I64& c : columns) c -= pixelOffset;
  }

  const std::size_t count = columns.size();
  const bool same24 = Is24(sf) && Is24(tf);
  const bool identity = sw == dw;  // then column d shows source column sl + d
  key &= 0xFFFFFFu;
  if (same24 && !useKey) {
    const std::uint8_t* lastRow = nullptr;
    std::uint8_t* lastTarget = nullptr;
    for (std::size_t i = 0; i < rows.size(); ++i) {
      const std::uint8_t* srow = base + (rows[i] - rowOffset) * stride;
      std::uint8_t* trow = target.ScanLine(static_cast<int>(vy0 + static_cast<I64>(i))) + vx0 * 3;
      if (srow == lastRow) {
        std::memcpy(trow, lastTarget, count * 3);  // a replicated row
        continue;
      }
      if (identity) {
        std::memcpy(trow, srow + columns.front() * 3, count * 3);
      } else {
        std::uint8_t* t = trow;
        for (std::size_t k = 0; k < count; ++k, t += 3) {
          const std::uint8_t* s = srow + columns[k] * 3;
          t[0] = s[0];
          t[1] = s[1];
          t[2] = s[2];
        }
      }
      lastRow = srow;
      lastTarget = trow;
    }
    return;
  }
  if (same24) {
    const std::uint8_t kb = static_cast<std::uint8_t>(GetBValue(key)), kg = static_cast<std::uint8_t>(GetGValue(key)),
                       kr = static_cast<std::uint8_t>(GetRValue(key));
    for (std::size_t i = 0; i < rows.size(); ++i) {
      const std::uint8_t* srow = base + (rows[i] - rowOffset) * stride;
      std::uint8_t* t = target.ScanLine(static_cast<int>(vy0 + static_cast<I64>(i))) + vx0 * 3;
      for (std::size_t k = 0; k < count; ++k, t += 3) {
        const std::uint8_t* s = srow + columns[k] * 3;
        if (s[0] == kb && s[1] == kg && s[2] == kr) continue;
        t[0] = s[0];
        t[1] = s[1];
        t[2] = s[2];
      }
    }
    return;
  }
  ColorEncoder encode(tf, target.Palette());
  const std::vector<TPaletteEntry>& sourcePalette = sourceBitmap.Palette();
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const std::uint8_t* srow = base + (rows[i] - rowOffset) * stride;
    std::uint8_t* trow = target.ScanLine(static_cast<int>(vy0 + static_cast<I64>(i)));
    for (std::size_t k = 0; k < count; ++k) {
      TColor c = RawToColor(GetRaw(srow, columns[k], sf), sf, sourcePalette);
      if (useKey && c == key) continue;
      SetRaw(trow, vx0 + static_cast<I64>(k), tf, encode(c));
    }
  }
}

void TCanvas::LineTo(int x, int y) {
  const std::int64_t x0 = PenPos.X, y0 = PenPos.Y;
  PenPos = {x, y};
  const std::int64_t dx = std::abs(static_cast<std::int64_t>(x) - x0);
  const std::int64_t dy = std::abs(static_cast<std::int64_t>(y) - y0);
  const std::int64_t n = std::max(dx, dy);  // pixels drawn: the start, not the end
  if (n == 0) return;
  const std::int64_t stepX = x > x0 ? 1 : (x < x0 ? -1 : 0);
  const std::int64_t stepY = y > y0 ? 1 : (y < y0 ? -1 : 0);
  TBitmap& b = *bitmap_;
  const std::int64_t W = b.Width(), H = b.Height();
  if (W == 0 || H == 0) return;
  const bool xMajor = dx >= dy;
  const std::int64_t minorDelta = xMajor ? dy : dx;
  // Only the steps whose major coordinate lies inside the bitmap matter.
  const std::int64_t majorStart = xMajor ? x0 : y0;
  const std::int64_t majorStep = xMajor ? stepX : stepY;
  const std::int64_t majorSize = xMajor ? W : H;
  std::int64_t iFrom = 0, iTo = n;  // i in [iFrom, iTo)
  if (majorStep > 0) {
    iFrom = std::max(iFrom, -majorStart);
    iTo = std::min(iTo, majorSize - majorStart);
  } else {
    iFrom = std::max(iFrom, majorStart - (majorSize - 1));
    iTo = std::min(iTo, majorStart + 1);
  }
  const TPixelFormat f = b.PixelFormat();
  const std::uint32_t raw = EncodeColor(f, b.Palette(), ColorToRGB(Pen.Color));
  for (std::int64_t i = iFrom; i < iTo; ++i) {
    // Pixel i of the line: i steps along the major axis, and the nearest
    // minor position, a half rounded toward the end point.
    std::int64_t minor = static_cast<std::int64_t>((static_cast<Wide>(2) * i * minorDelta + n) / (static_cast<Wide>(2) * n));
    std::int64_t px = xMajor ? x0 + stepX * i : x0 + stepX * minor;
    std::int64_t py = xMajor ? y0 + stepY * minor : y0 + stepY * i;
    if (px < 0 || py < 0 || px >= W || py >= H) continue;
    SetRaw(b.ScanLine(static_cast<int>(py)), px, f, raw);
  }
}

void TCanvas::Polyline(const std::vector<TPoint>& points) {
  if (points.empty()) return;
  TPoint saved = PenPos;
  MoveTo(points[0].X, points[0].Y);
  for (std::size_t i = 1; i < points.size(); ++i) LineTo(points[i].X, points[i].Y);
  PenPos = saved;
}

void TCanvas::Frame3D(TRect& rect, TColor topColor, TColor bottomColor, int width) {
  if (width <= 0) return;
  using I64 = std::int64_t;
  const I64 W = bitmap_->Width(), H = bitmap_->Height();
  // Ring i covers columns L..R and rows T..B, both ends included.
  const I64 L = rect.Left, T = rect.Top, R = static_cast<I64>(rect.Right) - 1, B = static_cast<I64>(rect.Bottom) - 1;
  // Rings that enclose the whole bitmap paint nothing visible: skip them.
  I64 first = std::max<I64>(0, std::min({-L, -T, R - (W - 1), B - (H - 1)}));
  for (I64 i = first; i < width; ++i) {
    I64 l = L + i, t = T + i, r = R - i, b = B - i;
    // An inverted ring has no pixels; a ring beside the bitmap has none
    // visible, and neither have the rings inside it.
    if (l > r || t > b || l >= W || t >= H || r < 0 || b < 0) break;
    // Left edge and top edge (without the corners the bottom colour owns).
    FillArea(l, t, l + 1, b, topColor);
    FillArea(l, t, r, t + 1, topColor);
    // Right edge and bottom edge, whole, so the top-right and bottom-left
    // corners end up in the bottom colour.
    FillArea(r, t, r + 1, b + 1, bottomColor);
    FillArea(l, b, r + 1, b + 1, bottomColor);
  }
  auto clampInt = [](I64 v) {
    return static_cast<int>(std::clamp<I64>(v, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
  };
  rect = TRect{clampInt(static_cast<I64>(rect.Left) + width), clampInt(static_cast<I64>(rect.Top) + width),
               clampInt(static_cast<I64>(rect.Right) - width), clampInt(static_cast<I64>(rect.Bottom) - width)};
}
