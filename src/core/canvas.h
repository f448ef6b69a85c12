#pragma once
// Drawing on a bitmap with a brush and a pen. Reached through
// TBitmap::Canvas(); bitmap.h brings it in.

#include <cstdint>
#include <vector>

#include "core/types.h"

class TBitmap;
class TGraphic;

enum TBrushStyle { bsSolid, bsClear };

struct TBrush {
  TColor Color = clWhite;
  TBrushStyle Style = bsSolid;
};

struct TPen {
  TColor Color = clBlack;
  int Width = 1;
};

// Drawing on a bitmap. Every operation clips to the bitmap; none of them
// reads or writes outside it.
class TCanvas {
 public:
  explicit TCanvas(TBitmap& bitmap) : bitmap_(&bitmap) {}

  TBrush Brush;
  TPen Pen;
  TPoint PenPos;

  TBitmap& Bitmap() const { return *bitmap_; }

  // The colour at (x, y); outside the bitmap 0xFFFFFFFF ("invalid
  // colour", which reads as 255 in every channel).
  TColor Pixel(int x, int y) const;
  // Sets (x, y); outside the bitmap nothing happens. On a paletted bitmap
  // the nearest palette entry is used.
  void SetPixel(int x, int y, TColor color);

  // Fills columns Left..Right-1 and rows Top..Bottom-1 with the brush
  // colour (bsClear fills nothing); clipped; an empty or inverted
  // rectangle paints nothing.
  void FillRect(const TRect& rect);
  // Draws the graphic unscaled with its top-left corner at (x, y).
  // A transparent bitmap leaves the pixels of its transparent colour out.
  void Draw(int x, int y, const TGraphic& graphic);
  // Stretches the graphic onto rect (StretchSource). Clipped to the
  // bitmap; a rectangle with a negative or zero width or height draws
  // nothing.
  void StretchDraw(const TRect& rect, const TGraphic& graphic);
  // Copies source rectangle of another canvas onto dest, stretching with
  // the rule of StretchDraw when the sizes differ; clipped against both
  // bitmaps (source pixels outside the source are left out). A copy
  // within one canvas reads the source as it was before the copy, so
  // overlapping areas come out as if copied at once. Empty or inverted
  // rectangles copy nothing.
  void CopyRect(const TRect& dest, const TCanvas& source, const TRect& sourceRect);

  void MoveTo(int x, int y) { PenPos = {x, y}; }
  // A one-pixel line in the pen colour from PenPos to (x, y); the end
  // pixel is not drawn. Pixel i (0 <= i < n, n = the larger of |dx| and
  // |dy|) lies i steps along the longer axis, and on the shorter axis at
  // the nearest position, a half rounded toward the end point:
  // floor((2 * i * shorter + n) / (2 * n)) steps. The pen's width is not
  // used. PenPos moves to (x, y).
  void LineTo(int x, int y);
  // Draws the lines through the points in order, each without its end
  // pixel (so only the very last point stays unpainted).
  void Polyline(const std::vector<TPoint>& points);

  // A 3-D frame of width rings. The rectangle's right and bottom edges are
  // first moved in by one; each ring paints its left and top edges in
  // topColor and then its right and bottom edges in bottomColor (so the
  // top-right and bottom-left corners take bottomColor), and the next ring
  // lies one pixel further in. A ring one pixel wide or high takes the
  // bottom colour wholly; once the rings would turn inside out painting
  // stops. On return rect is inset by width on every side. A width of 0
  // or less paints nothing and leaves rect unchanged.
  void Frame3D(TRect& rect, TColor topColor, TColor bottomColor, int width);

 private:
  friend class TBitmap;
  // Fills columns left..right-1 and rows top..bottom-1 with a colour,
  // clipped; whole rows at a time.
  void FillArea(std::int64_t left, std::int64_t top, std::int64_t right, std::int64_t bottom, TColor color);
  // Copies sourceRect of a bitmap onto dest with the stretch rule above;
  // with useKey, source pixels of colour key are left out.
  void CopyRectImpl(const TRect& dest, const TBitmap& source, const TRect& sourceRect, bool useKey, TColor key);
  TBitmap* bitmap_;
};
