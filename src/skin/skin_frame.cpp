/*
 * Works out a skinned window's frame from the skin description and a TFrameLook, with no window
 * involved. SkinFrameSizes gives the edge thicknesses, and PlaceCaption and PlaceTitleButton place
 * the caption and the title buttons. ComposeFrame uses them to paint the side and bottom edges and
 * one title strip into a TFramePicture; the strip holds the top edge, the caption back, the text
 * and the button frames. FrameRegion cuts the window's shape from that picture, PaintFramePicture
 * draws it, and HitTestFrame classifies points against the same sizes. CaptionShownWhole and
 * CaptionFitWidth repeat the caption and right-aligned button placement at trial widths, using a
 * caption measured on a one-pixel image.
 */
#include "skin/skin_frame.h"

#include <QFontMetrics>
#include <QPainter>

#include <algorithm>
#include <cmath>

#include "skin/skin_data.h"
#include "skin/skin_draw.h"

namespace {

// A rectangle from its four edges (right and bottom exclusive).
QRect Edges(int left, int top, int right, int bottom) { return QRect(left, top, right - left, bottom - top); }

// QRect::right() is left + width - 1, so this gives the exclusive right edge that the header's
// rules use.
int RightOf(const QRect& r) { return r.left() + r.width(); }

// One frame's depth. Top and bottom frames are stacked, so the height is divided; side frames lie
// side by side, so the width is. A FrameCount of 0 or less counts as 1. Example: a top picture 60
// high with FrameCount 2 is 30 thick; a null picture is 0.
int EdgeThickness(const TDataSkinBorder& e, bool stacked) {
  if (e.Bitmap.isNull()) return 0;
  const int count = std::max(1, e.FrameCount);
  return stacked ? e.Bitmap.height() / count : e.Bitmap.width() / count;
}

// Edge numbers as PaintSkinEdge takes them; any number other than 1, 2 or 3, including 4, gives
// the bottom edge.
const TDataSkinBorder& EdgeOf(const TSkinDescription& skin, int edge) {
  switch (edge) {
    case 1:
      return skin.Left;
    case 2:
      return skin.Right;
    case 3:
      return skin.Top;
    default:
      return skin.Bottom;
  }
}

// A system-menu button draws the window icon as its single frame whatever frame is asked, so a
// pressed or hot redraw repeats the icon. Other buttons draw the given frame of their own
// FrameCount-frame picture.
void DrawButtonFrame(QImage& strip, const TDataSkinSysButton& b, const QImage& icon, const QRect& bounds, int frame) {
  if (IsSystemMenuButton(b)) {
    DrawSkinFrame(strip, bounds, icon, true, 1, 1);
  } else {
    DrawSkinFrame(strip, bounds, b.Bitmap, true, b.FrameCount, frame);
  }
}

// Whether there is anything to draw: the icon for a system-menu button, the button's own picture
// otherwise.
bool ButtonHasPicture(const TDataSkinSysButton& b, const QImage& icon) {
  return IsSystemMenuButton(b) ? !icon.isNull() : !b.Bitmap.isNull();
}

// The caption's size in its font, measured as on the picture it is drawn
// on.
QSize MeasureCaption(const TFrameLook& look) {
  // A 1x1 RGB32 image is the paint device, so the metrics match the RGB32 strip ComposeFrame draws
  // on rather than the screen. The fractional advance is rounded up, so the width is never below
  // the text's advance.
  const QImage device(1, 1, QImage::Format_RGB32);
  const QFontMetricsF metrics(look.CaptionFont, &device);
  return {static_cast<int>(std::ceil(metrics.horizontalAdvance(look.Caption))),
          QFontMetrics(look.CaptionFont, &device).height()};
}

// Whether, at width w, the caption's text box holds the whole text and no
// title button placed from the right edge lies over it.
bool CaptionWholeAt(const TSkinDescription& skin, const TFrameLook& look, QSize measured, int w) {
  // Same frame sizes and caption area as ComposeFrame uses, with w as the window width.
  const TFrameSizes f = SkinFrameSizes(skin, look.FrameKind);
  const TCaptionPlace caption = PlaceCaption(skin.Title, Edges(f.Left, 0, w - f.Right, f.Top), measured);
  // A text rectangle narrower than the measured text means the right clip cut it, and ComposeFrame
  // would elide it.
  if (caption.Text.width() < measured.width()) return false;
  return std::none_of(skin.SysButtons.begin(), skin.SysButtons.end(), [&](const TDataSkinSysButton& b) {
    // Only visible buttons of Align 1 are tested; their place follows w.
    if (b.Align != 1 || !TitleButtonVisible(b, look)) return false;
    const QRect bounds = PlaceTitleButton(b, TitleButtonSize(b, look.Icon), w, caption.Box, f, 0, skin);
    // Overlap is tested across only; a zero-width button (one with no picture) never counts.
    return bounds.width() > 0 && bounds.left() < RightOf(caption.Text) && RightOf(bounds) > caption.Text.left();
  });
}

}  // namespace

// Side thicknesses divide the picture width and top and bottom divide the height, as EdgeThickness
// does. A borderless window gets all zeros.
TFrameSizes SkinFrameSizes(const TSkinDescription& skin, int frameKind) {
  if (frameKind == fkBorderless) return {};
  return {EdgeThickness(skin.Left, false), EdgeThickness(skin.Top, true), EdgeThickness(skin.Right, false),
          EdgeThickness(skin.Bottom, true)};
}

// value is a Visibility or Visibility1 code, and visibility is true when it comes from Visibility.
// Codes 0, 6 and 8 are stricter there: 0 refuses a thin frame and needs an action or a system
// menu; 6 and 8 also need the system menu. Example: with cbMaximize set but no cbSystemMenu,
// Visibility 6 refuses and Visibility1 6 allows. Codes 5 and 100 always refuse, 200 to 2000 always
// allow, and other unlisted codes refuse.
bool VisibilityAllows(int value, bool visibility, int action, const TFrameLook& look) {
  const bool maximised = look.ShowState == ssMaximized;
  const bool systemMenu = (look.CaptionButtons & cbSystemMenu) != 0;
  const bool maxBox = (look.CaptionButtons & cbMaximize) != 0;
  const bool minBox = (look.CaptionButtons & cbMinimize) != 0;
  switch (value) {
    case 0:
      if (!visibility) return true;
      return look.FrameKind != fkThin && (action != 0 || systemMenu);
    case 1:
      return maximised;
    case 2:
      return !maximised;
    case 3:
      return look.Active;
    case 4:
      return !look.Active;
    case 5:
      return false;
    case 6:
      return maxBox && (!visibility || systemMenu);
    case 7:
      return !maxBox;
    case 8:
      return minBox && (!visibility || systemMenu);
    case 9:
      return !minBox;
    case 100:
      return false;
    default:
      return value >= 200 && value <= 2000;
  }
}

// Both codes must pass, and Actions 1 and 2 also need the window's maximise or minimise box,
// whatever the codes say.
bool TitleButtonVisible(const TDataSkinSysButton& b, const TFrameLook& look) {
  if (!VisibilityAllows(b.Visibility, true, b.Action, look)) return false;
  if (!VisibilityAllows(b.Visibility1, false, b.Action, look)) return false;
  if (b.Action == 1 && (look.CaptionButtons & cbMaximize) == 0) return false;
  if (b.Action == 2 && (look.CaptionButtons & cbMinimize) == 0) return false;
  return true;
}

// A system-menu button without a picture takes the icon's size (0x0 for a null icon). With a
// picture, a system-menu button uses the whole width as one frame. Any other button uses width /
// FrameCount: a 54x18 picture with 3 frames gives 18x18.
QSize TitleButtonSize(const TDataSkinSysButton& b, const QImage& icon) {
  if (IsSystemMenuButton(b) && b.Bitmap.isNull()) return icon.size();
  if (b.Bitmap.isNull()) return {0, 0};
  const int count = IsSystemMenuButton(b) ? 1 : std::max(1, b.FrameCount);
  return {b.Bitmap.width() / count, b.Bitmap.height()};
}

// menuHeight and skin are read only for Align 100; the callers here pass 0 for menuHeight.
QRect PlaceTitleButton(const TDataSkinSysButton& b, QSize size, int windowWidth, const QRect& captionText,
                       const TFrameSizes& frame, int menuHeight, const TSkinDescription& skin) {
  QPoint at(0, 0);
  switch (b.Align) {
    case 0:
      at = {b.Xcoord, b.Ycoord};
      break;
    case 1:
      // Xcoord counts from the window's right edge to the button's left: width 800 and Xcoord 60
      // give x 740.
      at = {windowWidth - b.Xcoord, b.Ycoord};
      break;
    case 2:
    case 8:
      // The button's right edge lands Xcoord pixels left of the caption box passed in.
      at = {captionText.left() - b.Xcoord - size.width(), b.Ycoord};
      break;
    case 3:
    case 9:
      at = {RightOf(captionText) + b.Xcoord, b.Ycoord};
      break;
    case 100: {
      int x = windowWidth - b.Xcoord - frame.Right;
      // A skin with a menu bar moves the button further left by the bar's LeftWidth.
      if (skin.MenuBar) x -= skin.MenuBar->LeftWidth;
      at = {x, frame.Top + (menuHeight - size.height()) / 2};
      break;
    }
    default:
      break;
  }
  return {at, size};
}

// The box is the measured text plus the back caps. Alignment 0 shifts it by TextShift, 1 centres
// it, and 2 right-aligns it against area.width + TextRightClip; then the right is clipped.
// Example: area x 4, width 200 and height 22, text 80x14, caps 10 and 10, alignment 1: box width
// 100, dx 50, dy 4. That gives a Box from 54 to 154 and Text from 64 to 144, both at y 4.
TCaptionPlace PlaceCaption(const TDataSkinTitle& title, const QRect& area, QSize measured) {
  int left = area.left();
  int top = area.top();
  int right = left + measured.width() + title.TextBackLeft + title.TextBackRight;
  int bottom = top + measured.height();
  const int boxWidth = right - left;
  int dx = 0;
  switch (title.TextAlignment) {
    case 0:
      dx = title.TextShift;
      break;
    case 1:
      dx = (area.width() - boxWidth) / 2;
      break;
    case 2:
      dx = area.width() + title.TextRightClip - boxWidth;
      break;
    default:
      break;
  }
  // Centred vertically in the area, plus half of TextShiftVert, with integer division.
  const int dy = (area.height() - (bottom - top)) / 2 + title.TextShiftVert / 2;
  left += dx;
  right += dx;
  top += dy;
  bottom += dy;
  // Only the right side is clipped. A long caption loses its right part, and Text can then become
  // narrower than the measured text or of no width, which callers test.
  right = std::min(right, RightOf(area) - title.TextRightClip);
  return {Edges(left, top, right, bottom),
          Edges(left + title.TextBackLeft, top, right - title.TextBackRight, bottom)};
}

// Top and bottom pictures are stacked frames. An inactive edge uses frame 2 only when the edge has
// more than one frame.
QImage PaintSkinEdge(const TSkinDescription& skin, int edge, QSize size, bool active) {
  const TDataSkinBorder& e = EdgeOf(skin, edge);
  const bool stacked = edge == 3 || edge == 4;
  const int frame = (active || e.FrameCount <= 1) ? 1 : 2;
  return MakeNinePartImage(size, e.Bitmap, e.Margins(), stacked, e.TileMiddle(), e.FrameCount, frame);
}

TFramePicture ComposeFrame(const TSkinData& data, const TFrameLook& look, const std::vector<int>& buttonStates) {
  const TSkinDescription& skin = data.Skin();
  TFramePicture pic;
  pic.Size = look.Size;
  pic.Active = look.Active;
  pic.Sizes = SkinFrameSizes(skin, look.FrameKind);
  // Buttons matches the skin's button count even on the early return below, so callers can index
  // it by button. An empty size, an unloaded skin or a borderless kind returns the sizes without
  // pictures.
  pic.Buttons.resize(skin.SysButtons.size());
  if (look.Size.isEmpty() || !data.SkinLoaded() || look.FrameKind == fkBorderless) return pic;

  const int w = look.Size.width();
  const int h = look.Size.height();
  const TFrameSizes& f = pic.Sizes;
  // Sides run the full height. The bottom edge fits between them and is skipped when the sides
  // leave no width.
  if (f.Left > 0) pic.Left = PaintSkinEdge(skin, 1, {f.Left, h}, look.Active);
  if (f.Right > 0) pic.Right = PaintSkinEdge(skin, 2, {f.Right, h}, look.Active);
  if (f.Bottom > 0 && w - f.Left - f.Right > 0) {
    pic.Bottom = PaintSkinEdge(skin, 4, {w - f.Left - f.Right, f.Bottom}, look.Active);
  }
  const QRect area = Edges(f.Left, 0, w - f.Right, f.Top);
  // At least 1x1, so the metrics and the painter always have a device. The strip is kept only when
  // the top frame has depth.
  QImage strip(std::max(w, 1), std::max(f.Top, 1), QImage::Format_RGB32);
  const QFontMetrics metrics(look.CaptionFont, &strip);
  const TCaptionPlace caption = PlaceCaption(skin.Title, area, MeasureCaption(look));
  pic.CaptionText = caption.Box;

  if (f.Top > 0) {
    // The strip starts with what lies there already: the side edges' tops.
    strip.fill(data.Colours().ButtonFace);
    // The strip's corners copy the top f.Top rows of the composed side edges, unscaled.
    if (!pic.Left.isNull()) StretchSkinBitmap(strip, {0, 0, f.Left, f.Top}, pic.Left, {0, 0, f.Left, f.Top});
    if (!pic.Right.isNull()) {
      StretchSkinBitmap(strip, {w - f.Right, 0, f.Right, f.Top}, pic.Right, {0, 0, f.Right, f.Top});
    }
    if (area.width() > 0) {
      // The top edge spans only the area between the side edges.
      const QImage top = PaintSkinEdge(skin, 3, area.size(), look.Active);
      StretchSkinBitmap(strip, area, top, top.rect());
    }
    const TDataSkinTitle& title = skin.Title;
    if (!title.Bitmap.isNull()) {
      // The title picture is stretched across the caption box at the full strip height: frame 1
      // while active, 2 while inactive, with TextBackLeft and TextBackRight passed as its side
      // margins.
      DrawSkinStrip(strip, Edges(caption.Box.left(), 0, RightOf(caption.Box), f.Top), title.Bitmap, true, true,
                    title.FrameCount, look.Active ? 1 : 2, {title.TextBackLeft, 0, title.TextBackRight, 0});
    }
    if (caption.Text.width() > 0 && !look.Caption.isEmpty()) {
      QPainter p(&strip);
      p.setFont(look.CaptionFont);
      p.setPen(data.CaptionTextColour(look.Active));
      // Elided at the right to the clipped text width, so a caption cut by TextRightClip ends with
      // an ellipsis.
      p.drawText(caption.Text, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine,
                 metrics.elidedText(look.Caption, Qt::ElideRight, caption.Text.width()));
    }
    // Without a top frame, Strip stays null and the loop below draws no buttons.
    pic.Strip = std::move(strip);
  }

  for (std::size_t i = 0; i < skin.SysButtons.size(); ++i) {
    const TDataSkinSysButton& b = skin.SysButtons[i];
    TTitleButtonPlace& place = pic.Buttons[i];
    place.Shown = TitleButtonVisible(b, look);
    // Bounds are kept for every button, shown or not.
    place.Bounds = PlaceTitleButton(b, TitleButtonSize(b, look.Icon), w, caption.Box, f, 0, skin);
    // Visibility 100 buttons and those without a picture are placed but never drawn here.
    if (!place.Shown || b.Visibility == 100 || pic.Strip.isNull() || !ButtonHasPicture(b, look.Icon)) continue;
    // Idle frame 1, or frame 4 while inactive when the button has at least 4 frames.
    const int idle = (look.Active || b.FrameCount < 4) ? 1 : 4;
    DrawButtonFrame(pic.Strip, b, look.Icon, place.Bounds, idle);
    // A missing state counts as normal. A pressed (2) or hot (3) button is drawn again over its
    // idle frame, using the state as the frame number.
    const int state = i < buttonStates.size() ? buttonStates[i] : 1;
    if (state == 2 || state == 3) DrawButtonFrame(pic.Strip, b, look.Icon, place.Bounds, state);
  }
  return pic;
}

// With no skin loaded or no skinned frame, there is nothing to elide, so the caption counts as
// whole.
bool CaptionShownWhole(const TSkinData& data, const TFrameLook& look) {
  if (!data.SkinLoaded() || look.FrameKind == fkBorderless) return true;
  return CaptionWholeAt(data.Skin(), look, MeasureCaption(look), look.Size.width());
}

// This is a binary search. fits always holds a width that passes, and tooNarrow holds 0 or a width
// that failed; they close until adjacent, which takes about 14 probes from 16384. If
// CaptionFitLimit itself fails, it is returned.
int CaptionFitWidth(const TSkinData& data, const TFrameLook& look) {
  if (!data.SkinLoaded() || look.FrameKind == fkBorderless || look.Caption.isEmpty()) return 0;
  const TSkinDescription& skin = data.Skin();
  const QSize measured = MeasureCaption(look);
  // Widening only moves the right-hand buttons away from the caption and
  // lets its box grow: the first width that fits is found by halving.
  int fits = CaptionFitLimit;
  if (!CaptionWholeAt(skin, look, measured, fits)) return fits;
  int tooNarrow = 0;
  while (fits - tooNarrow > 1) {
    const int mid = tooNarrow + (fits - tooNarrow) / 2;
    if (CaptionWholeAt(skin, look, measured, mid)) {
      fits = mid;
    } else {
      tooNarrow = mid;
    }
  }
  return fits;
}

// Any nonzero Trans value makes a region, but only Trans 1 cuts pixels; other values keep the
// edge's whole rectangle. The client rectangle is always in the region, and an empty picture
// yields just that.
std::optional<QRegion> FrameRegion(const TSkinDescription& skin, const TFramePicture& picture) {
  if (skin.Left.Trans == 0 && skin.Right.Trans == 0 && skin.Top.Trans == 0 && skin.Bottom.Trans == 0) {
    return std::nullopt;
  }
  const int w = picture.Size.width();
  const int h = picture.Size.height();
  const TFrameSizes& f = picture.Sizes;
  QRegion region(Edges(f.Left, f.Top, w - f.Right, h - f.Bottom));
  if (picture.Empty()) return region;
  const auto shaped = [](const QImage& image, int x, int y) { return RegionFromBitmap(image, x, y, 1, 1, 1); };

  // For the side edges the thinness test is on the window height, not on the edge's thickness.
  const QRegion left = (skin.Left.Trans == 1 && h >= 2 && !picture.Left.isNull())
                           ? shaped(picture.Left, 0, 0)
                           : QRegion(Edges(0, 0, f.Left, h));
  const QRegion right = (skin.Right.Trans == 1 && h >= 2 && !picture.Right.isNull())
                            ? shaped(picture.Right, w - f.Right, 0)
                            : QRegion(Edges(w - f.Right, 0, w, h));
  const QRegion bottom = (skin.Bottom.Trans == 1 && f.Bottom >= 2 && !picture.Bottom.isNull())
                             ? shaped(picture.Bottom, f.Left, h - f.Bottom)
                             : QRegion(Edges(f.Left, h - f.Bottom, w - f.Right, h));
  const QRect topArea = Edges(f.Left, 0, w - f.Right, f.Top);
  QRegion top(topArea);
  if (skin.Top.Trans == 1 && f.Top >= 2 && !topArea.isEmpty()) {
    // The top is cut from the composed strip between the side edges, so the caption back and the
    // buttons shape it too. Without a strip, a fresh top edge is painted instead.
    const QImage strip = picture.Strip.isNull() ? PaintSkinEdge(skin, 3, topArea.size(), picture.Active)
                                                : picture.Strip.copy(topArea);
    top = shaped(strip, f.Left, 0);
  }
  return region.united(left.united(right)).united(top.united(bottom));
}

// The strip is drawn last, over the tops of the side edges it already contains.
void PaintFramePicture(QPainter& painter, const TFramePicture& picture) {
  const TFrameSizes& f = picture.Sizes;
  const int w = picture.Size.width();
  const int h = picture.Size.height();
  if (!picture.Left.isNull()) painter.drawImage(QPoint(0, 0), picture.Left);
  if (!picture.Right.isNull()) painter.drawImage(QPoint(w - f.Right, 0), picture.Right);
  if (!picture.Bottom.isNull()) painter.drawImage(QPoint(f.Left, h - f.Bottom), picture.Bottom);
  if (!picture.Strip.isNull()) painter.drawImage(QPoint(0, 0), picture.Strip);
}

// Points outside the window are border, and client points are client. For a sizeable frame,
// corners are tested before sides: with w 400, f.Left 4 and f.Top 24, (2,10) is fhTopLeft, (100,2)
// is fhTop and (100,10) is fhCaption. A frame that cannot be sized gives caption for the whole top
// frame and border elsewhere.
TFrameHit HitTestFrame(QPoint p, QSize size, const TFrameSizes& f, bool sizeable) {
  const int w = size.width();
  const int h = size.height();
  if (p.x() < 0 || p.y() < 0 || p.x() >= w || p.y() >= h) return fhBorder;
  if (Edges(f.Left, f.Top, w - f.Right, h - f.Bottom).contains(p)) return fhClient;
  if (sizeable) {
    const int band = std::min(f.Top, FrameSizingBand);
    const bool left = p.x() < f.Left;
    const bool right = p.x() >= w - f.Right;
    const bool top = p.y() < band;
    const bool bottom = p.y() >= h - f.Bottom;
    const bool nearTop = p.y() < FrameCornerLength;
    const bool nearBottom = p.y() >= h - FrameCornerLength;
    const bool nearLeft = p.x() < FrameCornerLength;
    const bool nearRight = p.x() >= w - FrameCornerLength;
    if ((left && nearTop) || (top && nearLeft)) return fhTopLeft;
    if ((right && nearTop) || (top && nearRight)) return fhTopRight;
    if ((left && nearBottom) || (bottom && nearLeft)) return fhBottomLeft;
    if ((right && nearBottom) || (bottom && nearRight)) return fhBottomRight;
    if (left) return fhLeft;
    if (right) return fhRight;
    if (top) return fhTop;
    if (bottom) return fhBottom;
  }
  return p.y() < f.Top ? fhCaption : fhBorder;
}
