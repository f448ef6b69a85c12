/*
 * Carries out the skinning of a window's controls: the factory installed by InstallSkinControls
 * makes a TSkinControl subclass for each kind of the control table and calls its Init. Init serves
 * the control and some of its parts (inner line edits, scroll bars, headers, tab bars, buttons):
 * each goes into a shared registry with a role, gets an event filter, and is switched to the one
 * shared proxy style. Every drawing and geometry call of that style looks the widget up in the
 * registry and offers it to the object's hooks; a hook that returns false or nullopt leaves the
 * call to a copy of the application's style. Restore, or ControlGone when the control dies, takes
 * everything back out of the registry.
 */
#include "skin/skin_controls.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFontMetrics>
#include <QGroupBox>
#include <QHash>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QProgressBar>
#include <QProxyStyle>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSlider>
#include <QStatusBar>
#include <QStyleFactory>
#include <QStyleOption>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>

#include <algorithm>
#include <cstdint>

#include "skin/skin_data.h"
#include "skin/skin_form.h"

namespace {

// One registry entry: the object that serves a widget and the role that widget plays for it.
struct TEntry {
  TSkinControl* Object;
  TServedRole Role;
};

// Shared by every skinned window. Serve skips a widget that is already here, so each widget has at
// most one serving object.
QHash<const QWidget*, TEntry>& Registry() {
  static QHash<const QWidget*, TEntry> registry;
  return registry;
}

// Paints into a transparent picture of rect's size and draws it: for
// drawings that leave the skin's transparent colour out.
template <class Draw>
void PaintKeyed(QPainter* p, const QRect& rect, Draw draw) {
  // An empty rectangle draws nothing. The image starts fully transparent, so whatever draw leaves
  // untouched shows what is already under it.
  if (rect.width() <= 0 || rect.height() <= 0) return;
  QImage image(rect.size(), QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  draw(image);
  p->drawImage(rect.topLeft(), image);
}

// ---------------------------------------------------------------------------
// The one style of every skinned control.

class TSkinControlStyle : public QProxyStyle {
 public:
  // The proxy is handed a fresh copy of the application's style, which it owns from then on.
  TSkinControlStyle() : QProxyStyle(BaseStyle()) { setObjectName("SkinControlStyle"); }

  // A QPointer goes null once the application deletes the style as its child, so a later call
  // makes a new style instead of returning a dangling reference.
  static TSkinControlStyle& Instance() {
    static QPointer<TSkinControlStyle> style;
    if (!style) {
      style = new TSkinControlStyle;
      // Goes with the application, after every widget.
      style->setParent(qApp);
    }
    return *style;
  }

  // A registered widget needs hover events so that HoverEnter reaches BeforeMessage and the
  // options carry State_MouseOver; Unserve puts the widget's own setting back.
  void polish(QWidget* w) override {
    QProxyStyle::polish(w);
    if (Registry().contains(w)) w->setAttribute(Qt::WA_Hover, true);
  }
  using QProxyStyle::polish;

  // Only a live object is asked; a hook that returns true has drawn the element, else the
  // application's style draws it.
  void drawPrimitive(PrimitiveElement e, const QStyleOption* o, QPainter* p, const QWidget* w) const override {
    TServedRole role;
    if (TSkinControl* c = Live(w, role); c != nullptr && c->DrawPrimitive(e, o, p, w, role)) return;
    QProxyStyle::drawPrimitive(e, o, p, w);
  }
  // A served widget whose object does not draw the element (a tool-bar button, a button on a tab
  // page) still gets its dark glyphs recoloured through DrawSkinnedLabel before the base look is
  // used.
  void drawControl(ControlElement e, const QStyleOption* o, QPainter* p, const QWidget* w) const override {
    TServedRole role;
    TSkinControl* c = Live(w, role);
    if (c != nullptr && c->DrawControl(e, o, p, w, role)) return;
    if (c != nullptr && DrawSkinnedLabel(e, o, p, w, *c->Data())) return;
    QProxyStyle::drawControl(e, o, p, w);
  }
  void drawComplexControl(ComplexControl cc, const QStyleOptionComplex* o, QPainter* p,
                          const QWidget* w) const override {
    TServedRole role;
    if (TSkinControl* c = Live(w, role); c != nullptr && c->DrawComplex(cc, o, p, w, role)) return;
    QProxyStyle::drawComplexControl(cc, o, p, w);
  }
  QRect subControlRect(ComplexControl cc, const QStyleOptionComplex* o, SubControl sc,
                       const QWidget* w) const override {
    TServedRole role;
    if (TSkinControl* c = Live(w, role)) {
      if (std::optional<QRect> r = c->SubControlRect(cc, o, sc, w, role)) return *r;
    }
    return QProxyStyle::subControlRect(cc, o, sc, w);
  }
  SubControl hitTestComplexControl(ComplexControl cc, const QStyleOptionComplex* o, const QPoint& pt,
                                   const QWidget* w) const override {
    TServedRole role;
    if (TSkinControl* c = Live(w, role)) {
      if (std::optional<SubControl> s = c->HitTest(cc, o, pt, w, role)) return *s;
    }
    return QProxyStyle::hitTestComplexControl(cc, o, pt, w);
  }
  int pixelMetric(PixelMetric m, const QStyleOption* o, const QWidget* w) const override {
    TServedRole role;
    if (TSkinControl* c = Live(w, role)) {
      if (std::optional<int> v = c->PixelMetric(m, o, w, role)) return *v;
    }
    return QProxyStyle::pixelMetric(m, o, w);
  }

 private:
  // A copy of the application's style: a proxy owns its base, so it is
  // never the application's own.
  static QStyle* BaseStyle() {
    // Made by name from the application's current style; when there is no application style or the
    // name makes nothing, the fusion style is used.
    QStyle* copy = QApplication::style() != nullptr ? QStyleFactory::create(QApplication::style()->name()) : nullptr;
    return copy != nullptr ? copy : QStyleFactory::create("fusion");
  }

  // A button's label as the application's style draws it, but for a dark
  // glyph, which takes the skin's button-text colour.
  bool DrawSkinnedLabel(ControlElement e, const QStyleOption* o, QPainter* p, const QWidget* w,
                        const TSkinData& data) const {
    // A disabled label is left to the base style as it is. The device pixel ratio makes the
    // recoloured icon sharp on high-density screens.
    if (!(o->state & State_Enabled)) return false;
    const qreal ratio = p->device() != nullptr ? p->device()->devicePixelRatio() : 1.0;
    const QIcon::State state = (o->state & State_On) ? QIcon::On : QIcon::Off;
    if (e == CE_ToolButtonLabel) {
      const auto* t = qstyleoption_cast<const QStyleOptionToolButton*>(o);
      if (t == nullptr || t->icon.isNull()) return false;
      QStyleOptionToolButton label(*t);
      // Bounded by the button's rectangle, so a large iconSize on a small button does not ask for
      // a larger picture than can be shown.
      label.icon = SkinnedIcon(t->icon, t->rect.size().boundedTo(t->iconSize), ratio, state, data);
      QProxyStyle::drawControl(e, &label, p, w);
      return true;
    }
    if (e == CE_PushButtonLabel) {
      const auto* b = qstyleoption_cast<const QStyleOptionButton*>(o);
      if (b == nullptr || b->icon.isNull()) return false;
      QStyleOptionButton label(*b);
      label.icon = SkinnedIcon(b->icon, b->iconSize, ratio, state, data);
      QProxyStyle::drawControl(e, &label, p, w);
      return true;
    }
    return false;
  }

  // An object that is restored, or whose Data() is null (skin not loaded, or the window now holds
  // other data), is treated as absent and the widget gets the base look.
  static TSkinControl* Live(const QWidget* w, TServedRole& role) {
    TSkinControl* c = SkinControlOf(w, &role);
    if (c == nullptr || c->Restored() || c->Data() == nullptr) return nullptr;
    return c;
  }
};

// Dereferences Data() without a check: the style reaches the hooks only through Live, which has
// made sure it is not null.
const TSkinData& SkinOf(const TSkinControl& c) { return *c.Data(); }

// The application's look, for what the skin leaves to it.
const QStyle* Base() { return TSkinControlStyle::Instance().baseStyle(); }

// Hot comes from the object's own hover tracking rather than State_MouseOver, and only an enabled
// control is hot.
TButtonState StateOf(const QStyleOption& o, const TSkinControl& c) {
  TButtonState s;
  s.Enabled = (o.state & QStyle::State_Enabled) != 0;
  s.Focused = (o.state & QStyle::State_HasFocus) != 0;
  s.Pressed = (o.state & QStyle::State_Sunken) != 0;
  s.Down = (o.state & QStyle::State_On) != 0;
  s.Hot = c.Hot() && s.Enabled;
  return s;
}

// The property may hold a QImage or a QPixmap; anything else, or no property, gives a null image.
QImage PropertyImage(const QWidget& w, const char* name) {
  const QVariant v = w.property(name);
  if (v.canConvert<QImage>()) return v.value<QImage>();
  if (v.canConvert<QPixmap>()) return v.value<QPixmap>().toImage();
  return {};
}

// A missing property gives the fallback; one that is set but not a number gives QVariant's 0.
int IntProperty(const QWidget& w, const char* name, int fallback) {
  const QVariant v = w.property(name);
  return v.isValid() ? v.toInt() : fallback;
}

// ---------------------------------------------------------------------------
// Buttons

class TSkinButton : public TSkinControl {
 public:
  using TSkinControl::TSkinControl;

  // Only the control's own CE_PushButton is drawn; a checked (State_On) button is drawn as
  // pressed. The whole button is composed into one image; when that image is null the base style
  // draws instead.
  bool DrawControl(QStyle::ControlElement e, const QStyleOption* o, QPainter* p, const QWidget* w,
                   TServedRole role) override {
    if (e != QStyle::CE_PushButton || role != srControl) return false;
    const auto* b = qstyleoption_cast<const QStyleOptionButton*>(o);
    if (b == nullptr) return false;
    TButtonState s = StateOf(*o, *this);
    s.Pressed = s.Pressed || s.Down;
    TButtonPicture pic;
    pic.Size = o->rect.size();
    pic.Frame = ButtonFrame(s);
    pic.Caption = b->text;
    pic.Font = w->font();
    pic.TextColour = ButtonTextColour(SkinOf(*this), pic.Frame, s.Enabled);
    Glyph(*b, *w, s, pic);
    const QImage image = ComposeButton(SkinOf(*this), pic);
    if (image.isNull()) return false;
    p->drawImage(o->rect.topLeft(), image);
    return true;
  }

 protected:
  // By default the picture has no glyph; TSkinBitButton fills one in.
  virtual void Glyph(const QStyleOptionButton&, const QWidget&, const TButtonState&, TButtonPicture&) {}
};

// A push button with a picture: its glyph strip is the "Glyph" property
// (NumGlyphs images side by side) or, without one, its icon; "Layout",
// "Margin" and "Spacing" place it (glyph left, -1, 4 by default).
class TSkinBitButton : public TSkinButton {
 public:
  using TSkinButton::TSkinButton;

 protected:
  // The Glyph property wins over the icon. An icon stands as a strip of one frame and is
  // recoloured only while the button is enabled. NumGlyphs is at least 1, and Layout is clamped to
  // 0..3 before it is cast.
  void Glyph(const QStyleOptionButton& b, const QWidget& w, const TButtonState& s, TButtonPicture& pic) override {
    pic.Glyph = PropertyImage(w, "Glyph");
    pic.NumGlyphs = std::max(1, IntProperty(w, "NumGlyphs", 1));
    if (pic.Glyph.isNull() && !b.icon.isNull()) {
      pic.Glyph = b.icon.pixmap(b.iconSize, s.Enabled ? QIcon::Normal : QIcon::Disabled).toImage();
      if (s.Enabled) pic.Glyph = SkinnedIcon(pic.Glyph, SkinOf(*this));
      pic.NumGlyphs = 1;
    }
    pic.Layout = static_cast<TButtonLayout>(std::clamp(IntProperty(w, "Layout", blGlyphLeft), 0, 3));
    pic.Margin = IntProperty(w, "Margin", -1);
    pic.Spacing = IntProperty(w, "Spacing", 4);
  }
};

// A tool button: a speed button of the skin.
class TSkinSpeedButton : public TSkinControl {
 public:
  using TSkinControl::TSkinControl;

  // The whole tool button, frame, glyph and caption, is composed as one picture; a null picture
  // leaves it to the base style.
  bool DrawComplex(QStyle::ComplexControl cc, const QStyleOptionComplex* o, QPainter* p, const QWidget* w,
                   TServedRole role) override {
    if (cc != QStyle::CC_ToolButton || role != srControl) return false;
    const auto* t = qstyleoption_cast<const QStyleOptionToolButton*>(o);
    if (t == nullptr) return false;
    const TButtonState s = StateOf(*o, *this);
    TButtonPicture pic;
    pic.Size = o->rect.size();
    pic.Frame = SpeedButtonFrame(s);
    pic.Font = w->font();
    pic.TextColour = ButtonTextColour(SkinOf(*this), pic.Frame, s.Enabled);
    const bool iconShown = t->toolButtonStyle != Qt::ToolButtonTextOnly && !t->icon.isNull();
    // A button without an icon shows its text even in ToolButtonIconOnly: iconShown is then false
    // and textShown true, so it is never left empty.
    const bool textShown = t->toolButtonStyle != Qt::ToolButtonIconOnly || t->icon.isNull();
    if (textShown) pic.Caption = t->text;
    pic.Glyph = PropertyImage(*w, "Glyph");
    pic.NumGlyphs = std::max(1, IntProperty(*w, "NumGlyphs", 1));
    if (pic.Glyph.isNull() && iconShown) {
      pic.Glyph = t->icon.pixmap(t->iconSize, s.Enabled ? QIcon::Normal : QIcon::Disabled).toImage();
      if (s.Enabled) pic.Glyph = SkinnedIcon(pic.Glyph, SkinOf(*this));
      pic.NumGlyphs = 1;
    }
    pic.GlyphIndex = SpeedButtonGlyph(pic.Frame, pic.NumGlyphs);
    pic.Layout = t->toolButtonStyle == Qt::ToolButtonTextUnderIcon ? blGlyphTop : blGlyphLeft;
    // The tool button's own style gives the default layout (text under icon puts the glyph on
    // top); a Layout property overrides it.
    pic.Layout = static_cast<TButtonLayout>(std::clamp(IntProperty(*w, "Layout", pic.Layout), 0, 3));
    pic.Margin = IntProperty(*w, "Margin", -1);
    // Without a caption the spacing is 0, so no room is left beside the glyph for a text that is
    // not there.
    pic.Spacing = IntProperty(*w, "Spacing", pic.Caption.isEmpty() ? 0 : 4);
    const QImage image = ComposeButton(SkinOf(*this), pic);
    if (image.isNull()) return false;
    p->drawImage(o->rect.topLeft(), image);
    return true;
  }
};

// ---------------------------------------------------------------------------
// Check boxes and radio buttons

class TSkinCheckBox : public TSkinControl {
 public:
  // One class serves both kinds; radio_ chooses the indicator elements, the bitmap and its frame
  // count.
  TSkinCheckBox(const TSkinChildRequest& r, bool radio) : TSkinControl(r), radio_(radio) {}

  // The indicator is one cell of the skin's strip, at least 14 wide and one pixel wider than the
  // cell: a 13-pixel cell gives 14, a 16-pixel cell gives 17. Without a cell the base metric
  // stands.
  std::optional<int> PixelMetric(QStyle::PixelMetric m, const QStyleOption*, const QWidget*,
                                 TServedRole role) override {
    const QSize cell = Cell();
    if (role != srControl || cell.isEmpty()) return std::nullopt;
    const bool width = m == (radio_ ? QStyle::PM_ExclusiveIndicatorWidth : QStyle::PM_IndicatorWidth);
    const bool height = m == (radio_ ? QStyle::PM_ExclusiveIndicatorHeight : QStyle::PM_IndicatorHeight);
    if (width) return cell.width() < 15 ? 14 : cell.width() + 1;
    if (height) return cell.height();
    return std::nullopt;
  }

  bool DrawPrimitive(QStyle::PrimitiveElement e, const QStyleOption* o, QPainter* p, const QWidget* w,
                     TServedRole role) override {
    if (role != srControl || e != (radio_ ? QStyle::PE_IndicatorRadioButton : QStyle::PE_IndicatorCheckBox)) {
      return false;
    }
    const QSize cell = Cell();
    if (cell.isEmpty() || w == nullptr) return false;
    // A partly checked box (State_NoChange) is drawn with the checked frame.
    const bool checked = (o->state & (QStyle::State_On | QStyle::State_NoChange)) != 0;
    const bool enabled = (o->state & QStyle::State_Enabled) != 0;
    const TDataSkinButton& b = SkinOf(*this).Skin().Buttons;
    const int frame = radio_ ? RadioFrame(checked, enabled) : CheckFrame(checked, enabled);
    // The cell is placed within the whole control, mirrored in right-to-left layouts, not at the
    // option's rectangle.
    const QRect at = CheckCell(w->size(), cell, w->layoutDirection() == Qt::RightToLeft);
    // The face is painted under the frame so parts of the strip that do not cover the cell show
    // the skin's face.
    QImage image(cell, QImage::Format_RGB32);
    FillFace(image, image.rect(), SkinOf(*this));
    DrawStripFrame(image, image.rect(), radio_ ? b.RadioBitmap : b.CheckBitmap, frame,
                   radio_ ? b.RadioFrameCount : b.CheckFrameCount);
    p->drawImage(at.topLeft(), image);
    return true;
  }

 protected:
  // A double click repaints so the indicator follows the changed state; the base handling still
  // runs.
  bool BeforeMessage(QWidget* watched, QEvent* event, TServedRole role) override {
    if (event->type() == QEvent::MouseButtonDblClick) Repaint();
    return TSkinControl::BeforeMessage(watched, event, role);
  }

 private:
  // Cell width is the strip's width divided by its frame count (at least 1): a 64-pixel strip of 4
  // frames gives 16. No data or no bitmap gives an empty size, which makes both hooks decline.
  QSize Cell() const {
    if (Data() == nullptr) return {};
    const TDataSkinButton& b = Data()->Skin().Buttons;
    const QImage& bitmap = radio_ ? b.RadioBitmap : b.CheckBitmap;
    if (bitmap.isNull()) return {};
    return {bitmap.width() / std::max(1, radio_ ? b.RadioFrameCount : b.CheckFrameCount), bitmap.height()};
  }
  bool radio_;
};

// ---------------------------------------------------------------------------
// Boxes: the face colour only; a group box's title in the button text.

class TSkinBox : public TSkinControl {
 public:
  using TSkinControl::TSkinControl;
  // The title colour is set at Init and again at every Recolour, so a change of skin reaches it.
  void Init() override {
    TSkinControl::Init();
    ColourTitle();
  }
  void Recolour() override {
    TSkinControl::Recolour();
    ColourTitle();
  }

 private:
  // Only a QGroupBox has a title here; the Disabled colour group keeps its own title colour.
  void ColourTitle() {
    auto* box = qobject_cast<QGroupBox*>(control_.data());
    if (box == nullptr || Data() == nullptr) return;
    QPalette p = box->palette();
    p.setColor(QPalette::Active, QPalette::WindowText, Data()->Colours().ButtonText);
    p.setColor(QPalette::Inactive, QPalette::WindowText, Data()->Colours().ButtonText);
    box->setPalette(p);
  }
};

// ---------------------------------------------------------------------------
// Edits and spin boxes (an edit with its up-down buttons inside)

void DrawEditFrame(QPainter* p, const QRect& rect, const QColor& brush, const TSkinData& data, int rings) {
  // Draws rings outlines in the brush colour, from 1 pixel inside the edge inwards, then a
  // one-pixel shadow outline on the edge: with 2 rings, pixels 1 and 2 from the edge take the
  // brush. The extra -1 on right and bottom keeps each outline inside the rectangle, since a
  // one-pixel pen draws a rectangle one pixel wider and taller than its size.
  p->save();
  p->setBrush(Qt::NoBrush);
  p->setPen(brush);
  for (int i = 1; i <= rings; ++i) p->drawRect(rect.adjusted(i, i, -i - 1, -i - 1));
  p->setPen(data.Colours().ButtonShadow);
  p->drawRect(rect.adjusted(0, 0, -1, -1));
  p->restore();
}

class TSkinEdit : public TSkinControl {
 public:
  using TSkinControl::TSkinControl;

  // A spin box's own line edit is served as srInner, so it shares the skin style and its events
  // count for the spin box's hover and press.
  void Init() override {
    TSkinControl::Init();
    if (auto* spin = qobject_cast<QAbstractSpinBox*>(control_.data())) {
      if (auto* edit = spin->findChild<QLineEdit*>(QString(), Qt::FindDirectChildrenOnly)) Serve(edit, srInner);
    }
  }

  // Only a frame with a line width is drawn; a frameless edit is left to the base style.
  bool DrawPrimitive(QStyle::PrimitiveElement e, const QStyleOption* o, QPainter* p, const QWidget*,
                     TServedRole role) override {
    if (e != QStyle::PE_PanelLineEdit || role != srControl) return false;
    const auto* f = qstyleoption_cast<const QStyleOptionFrame*>(o);
    if (f == nullptr || f->lineWidth <= 0) return false;
    const QColor base = o->palette.color(QPalette::Base);
    p->fillRect(o->rect, base);
    DrawEditFrame(p, o->rect, base, SkinOf(*this), 2);
    return true;
  }

  // The frame gets one ring of base colour; with NoButtons the hook still returns true once the
  // frame is drawn, so the base style adds nothing.
  bool DrawComplex(QStyle::ComplexControl cc, const QStyleOptionComplex* o, QPainter* p, const QWidget* w,
                   TServedRole role) override {
    if (cc != QStyle::CC_SpinBox || role != srControl) return false;
    const auto* s = qstyleoption_cast<const QStyleOptionSpinBox*>(o);
    if (s == nullptr) return false;
    const QColor base = o->palette.color(QPalette::Base);
    if (s->frame) {
      p->fillRect(o->rect, base);
      DrawEditFrame(p, o->rect, base, SkinOf(*this), 1);
    }
    if (s->buttonSymbols == QAbstractSpinBox::NoButtons) return true;
    const QRect area = ButtonArea(o, w);
    const auto [first, second] = UpDownButtons(area, false);
    const bool enabled = (o->state & QStyle::State_Enabled) != 0;
    const bool sunken = (o->state & QStyle::State_Sunken) != 0;
    const bool hot = (o->state & QStyle::State_MouseOver) != 0;
    const int upState = UpDownState(enabled, (s->activeSubControls & QStyle::SC_SpinBoxUp) != 0, sunken, hot);
    const int downState = UpDownState(enabled, (s->activeSubControls & QStyle::SC_SpinBoxDown) != 0, sunken, hot);
    // The buttons are drawn into an image of the button area, so their rectangles are moved into
    // the area's own coordinates before drawing.
    QImage image(area.size(), QImage::Format_RGB32);
    FillFace(image, image.rect(), SkinOf(*this));
    DrawUpDownButton(image, first.translated(-area.topLeft()), SkinOf(*this), 0, upState);
    DrawUpDownButton(image, second.translated(-area.topLeft()), SkinOf(*this), 1, downState);
    p->drawImage(area.topLeft(), image);
    return true;
  }

  // The same ButtonArea as in drawing, so clicks land on the buttons where they are drawn. The
  // edit field starts 3 pixels in and stops short of the buttons: a rectangle from 0 with buttons
  // from 80 gives a field from 3, 76 wide, ending at 78 with pixel 79 free.
  std::optional<QRect> SubControlRect(QStyle::ComplexControl cc, const QStyleOptionComplex* o, QStyle::SubControl sc,
                                      const QWidget* w, TServedRole role) override {
    if (cc != QStyle::CC_SpinBox || role != srControl || w == nullptr) return std::nullopt;
    const auto* s = qstyleoption_cast<const QStyleOptionSpinBox*>(o);
    if (s == nullptr || s->buttonSymbols == QAbstractSpinBox::NoButtons) return std::nullopt;
    const QRect area = ButtonArea(o, w);
    const auto [first, second] = UpDownButtons(area, false);
    if (sc == QStyle::SC_SpinBoxUp) return first;
    if (sc == QStyle::SC_SpinBoxDown) return second;
    if (sc == QStyle::SC_SpinBoxEditField) return QRect(o->rect.left() + 3, o->rect.top() + 2,
                                                         area.left() - o->rect.left() - 4, o->rect.height() - 4);
    return std::nullopt;
  }

 private:
  // The up-down buttons of a spin box lie 1 pixel inside the edit's edge,
  // where the application's style puts its buttons.
  static QRect ButtonArea(const QStyleOptionComplex* o, const QWidget* w) {
    // Only the left edge of the united rectangle survives; top, bottom and right are set from the
    // edit's own rectangle below.
    const QRect up = Base()->subControlRect(QStyle::CC_SpinBox, o, QStyle::SC_SpinBoxUp, w);
    const QRect down = Base()->subControlRect(QStyle::CC_SpinBox, o, QStyle::SC_SpinBoxDown, w);
    QRect area = up.united(down);
    area.setTop(o->rect.top() + 1);
    area.setBottom(o->rect.bottom() - 1);
    area.setRight(o->rect.right() - 1);
    return area;
  }
};

// ---------------------------------------------------------------------------
// Combo boxes

class TSkinComBox : public TSkinControl {
 public:
  using TSkinControl::TSkinControl;

  // Only an editable combo box has a line edit to serve.
  void Init() override {
    TSkinControl::Init();
    if (auto* combo = qobject_cast<QComboBox*>(control_.data()); combo != nullptr && combo->lineEdit() != nullptr) {
      Serve(combo->lineEdit(), srInner);
    }
  }

  // The box is filled with its base colour first; when DrawSkinCombo fails the hook declines and
  // the base style draws the whole combo box. Focus alone also draws the hot frame.
  bool DrawComplex(QStyle::ComplexControl cc, const QStyleOptionComplex* o, QPainter* p, const QWidget*,
                   TServedRole role) override {
    if (cc != QStyle::CC_ComboBox || role != srControl) return false;
    const bool enabled = (o->state & QStyle::State_Enabled) != 0;
    const bool pressed = (o->state & (QStyle::State_Sunken | QStyle::State_On)) != 0;
    const bool hot = (hot_ && enabled) || (o->state & QStyle::State_HasFocus) != 0;
    QImage image(o->rect.size(), QImage::Format_RGB32);
    const QColor brush = o->palette.color(QPalette::Base);
    image.fill(brush);
    if (!DrawSkinCombo(image, SkinOf(*this), brush, ButtonWidth(), ComboFrame(enabled, pressed, hot))) return false;
    p->drawImage(o->rect.topLeft(), image);
    return true;
  }

  // The text lies on the box's base colour: it takes the base's text
  // colour, also where the application draws a combo box like a button.
  bool DrawControl(QStyle::ControlElement e, const QStyleOption* o, QPainter* p, const QWidget* w,
                   TServedRole role) override {
    // Only when the skin's combo pictures are drawn; otherwise the label keeps the base style's
    // colours. The Text colour of each group is copied to ButtonText and WindowText, then the base
    // style draws the label.
    if (e != QStyle::CE_ComboBoxLabel || role != srControl || !Drawn()) return false;
    const auto* c = qstyleoption_cast<const QStyleOptionComboBox*>(o);
    if (c == nullptr) return false;
    QStyleOptionComboBox label(*c);
    for (QPalette::ColorGroup g : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
      label.palette.setColor(g, QPalette::ButtonText, c->palette.color(g, QPalette::Text));
      label.palette.setColor(g, QPalette::WindowText, c->palette.color(g, QPalette::Text));
    }
    Base()->drawControl(e, &label, p, w);
    return true;
  }

  // The arrow rectangle follows the same ButtonWidth as drawing; the edit field keeps the same
  // margins as a spin box's.
  std::optional<QRect> SubControlRect(QStyle::ComplexControl cc, const QStyleOptionComplex* o, QStyle::SubControl sc,
                                      const QWidget*, TServedRole role) override {
    if (cc != QStyle::CC_ComboBox || role != srControl || !Drawn()) return std::nullopt;
    const QRect button = ComboButtonRect(o->rect.size(), ButtonWidth()).translated(o->rect.topLeft());
    if (sc == QStyle::SC_ComboBoxArrow) return button;
    if (sc == QStyle::SC_ComboBoxEditField) {
      return QRect(o->rect.left() + 3, o->rect.top() + 2, button.left() - o->rect.left() - 4, o->rect.height() - 4);
    }
    if (sc == QStyle::SC_ComboBoxFrame) return o->rect;
    return std::nullopt;
  }

 private:
  // Needs both the combo button and the sunk edge pictures; without either, DrawControl and
  // SubControlRect decline.
  bool Drawn() const {
    const TSkinData* d = Data();
    return d != nullptr && d->Skin().ComboButton && !d->Skin().ComboButton->Bitmap.isNull() && d->Skin().SunkEdge &&
           !d->Skin().SunkEdge->Bitmap.isNull();
  }
  // The base style's scroll-bar thickness plus 2: an extent of 16 gives an 18-pixel button.
  int ButtonWidth() const {
    return Base()->pixelMetric(QStyle::PM_ScrollBarExtent) + 2;
  }
};

// ---------------------------------------------------------------------------
// Scroll bars: those of a scrolling control (its frame's), and the
// scroll-bar control.

QStyle::SubControl ToSub(TScrollPart part) {
  // Every other part gives SC_None, so the point hits nothing on the bar.
  switch (part) {
    case spLineUp:
      return QStyle::SC_ScrollBarSubLine;
    case spPageUp:
      return QStyle::SC_ScrollBarSubPage;
    case spThumb:
      return QStyle::SC_ScrollBarSlider;
    case spPageDown:
      return QStyle::SC_ScrollBarAddPage;
    case spLineDown:
      return QStyle::SC_ScrollBarAddLine;
    default:
      return QStyle::SC_None;
  }
}

// Only the arrows and the thumb are shown pressed; a pressed page area gives spNone. SubLine is
// tested first, should both be set.
TScrollPart ActivePart(QStyle::SubControls active) {
  if (active & QStyle::SC_ScrollBarSubLine) return spLineUp;
  if (active & QStyle::SC_ScrollBarAddLine) return spLineDown;
  if (active & QStyle::SC_ScrollBarSlider) return spThumb;
  return spNone;
}

// The bars of a frame are not drawn by the skin beyond this length.
constexpr int LongestFrameBar = 10000;

class TSkinScrollBars : public TSkinControl {
 public:
  using TSkinControl::TSkinControl;

  // Both bars of a scrolling control are served. Only the ListView kind also serves headers, of a
  // tree or of a table, so that TSkinListView can draw them.
  void Init() override {
    TSkinControl::Init();
    if (auto* area = qobject_cast<QAbstractScrollArea*>(control_.data())) {
      Serve(area->horizontalScrollBar(), srScrollBar);
      Serve(area->verticalScrollBar(), srScrollBar);
      if (kind_ == TSkinChildKind::ListView) {
        if (auto* tree = qobject_cast<QTreeView*>(area)) Serve(tree->header(), srHeader);
        if (auto* table = qobject_cast<QTableView*>(area)) {
          Serve(table->horizontalHeader(), srHeader);
          Serve(table->verticalHeader(), srHeader);
        }
      }
    }
  }

  bool DrawPrimitive(QStyle::PrimitiveElement e, const QStyleOption* o, QPainter* p, const QWidget*,
                     TServedRole role) override {
    // The corner between the two bars takes the face colour only when the skin has scroll-bar
    // pictures.
    if (e == QStyle::PE_PanelScrollAreaCorner && role == srControl && Bars()) {
      p->fillRect(o->rect, SkinOf(*this).Colours().ButtonFace);
      return true;
    }
    return false;
  }

  bool DrawComplex(QStyle::ComplexControl cc, const QStyleOptionComplex* o, QPainter* p, const QWidget*,
                   TServedRole role) override {
    // Bar decides which widget is the bar: for a scrolling control its served bars, for
    // TSkinScControl the control itself.
    if (cc != QStyle::CC_ScrollBar || !Bar(role)) return false;
    const auto* s = qstyleoption_cast<const QStyleOptionSlider*>(o);
    if (s == nullptr || !Skinned(*s)) return false;
    const bool horizontal = s->orientation == Qt::Horizontal;
    const bool sunken = (o->state & QStyle::State_Sunken) != 0;
    // A part is shown pressed only while the bar is sunken.
    const int pressed = sunken ? PressedScrollPart(ActivePart(s->activeSubControls), horizontal) : 0;
    const QImage image = ComposeScrollBar(SkinOf(*this), o->rect.size(), horizontal, Geometry(*s), pressed);
    if (image.isNull()) return false;
    p->drawImage(o->rect.topLeft(), image);
    return true;
  }

  // Each part's rectangle is worked out in the bar's own coordinates and then moved by the
  // option's top left. The groove starts after the first arrow (g.Arrow) and runs the track's
  // length.
  std::optional<QRect> SubControlRect(QStyle::ComplexControl cc, const QStyleOptionComplex* o, QStyle::SubControl sc,
                                      const QWidget*, TServedRole role) override {
    if (cc != QStyle::CC_ScrollBar || !Bar(role)) return std::nullopt;
    const auto* s = qstyleoption_cast<const QStyleOptionSlider*>(o);
    if (s == nullptr || !Skinned(*s)) return std::nullopt;
    const bool horizontal = s->orientation == Qt::Horizontal;
    const TScrollGeometry g = Geometry(*s);
    QRect r;
    switch (sc) {
      case QStyle::SC_ScrollBarSubLine:
        r = ScrollPartRect(g, spLineUp, o->rect.size(), horizontal);
        break;
      case QStyle::SC_ScrollBarAddLine:
        r = ScrollPartRect(g, spLineDown, o->rect.size(), horizontal);
        break;
      case QStyle::SC_ScrollBarSubPage:
        r = ScrollPartRect(g, spPageUp, o->rect.size(), horizontal);
        break;
      case QStyle::SC_ScrollBarAddPage:
        r = ScrollPartRect(g, spPageDown, o->rect.size(), horizontal);
        break;
      case QStyle::SC_ScrollBarSlider:
        r = ScrollPartRect(g, spThumb, o->rect.size(), horizontal);
        break;
      case QStyle::SC_ScrollBarGroove:
        r = horizontal ? QRect(g.Arrow, 0, g.Track, o->rect.height()) : QRect(0, g.Arrow, o->rect.width(), g.Track);
        break;
      default:
        return std::nullopt;
    }
    return r.translated(o->rect.topLeft());
  }

  // A point outside the bar gives nullopt and is left to the base style; inside, only its position
  // along the bar is used.
  std::optional<QStyle::SubControl> HitTest(QStyle::ComplexControl cc, const QStyleOptionComplex* o, QPoint pt,
                                            const QWidget*, TServedRole role) override {
    if (cc != QStyle::CC_ScrollBar || !Bar(role)) return std::nullopt;
    const auto* s = qstyleoption_cast<const QStyleOptionSlider*>(o);
    if (s == nullptr || !Skinned(*s) || !o->rect.contains(pt)) return std::nullopt;
    const QPoint at = pt - o->rect.topLeft();
    return ToSub(ScrollHitTest(Geometry(*s), s->orientation == Qt::Horizontal ? at.x() : at.y()));
  }

 protected:
  // The scroll-bar control is served as the control itself; a scrolling
  // control's bars as its parts.
  virtual bool Bar(TServedRole role) const { return role == srScrollBar; }
  virtual bool IsControl() const { return false; }

  bool Bars() const {
    const TSkinData* d = Data();
    return d != nullptr && d->Skin().Scrollbar && !d->Skin().Scrollbar->Bitmap.isNull();
  }
  // A frame's bar longer than 10000 pixels is left to the base style; the scroll-bar control is
  // skinned at any length.
  bool Skinned(const QStyleOptionSlider& s) const {
    const int n = s.orientation == Qt::Horizontal ? s.rect.width() : s.rect.height();
    return Bars() && n >= 0 && (IsControl() || n <= LongestFrameBar);
  }
  // Length along the bar and thickness across it, with the range taken from the Qt slider's
  // values.
  TScrollGeometry Geometry(const QStyleOptionSlider& s) const {
    const bool horizontal = s.orientation == Qt::Horizontal;
    const int n = horizontal ? s.rect.width() : s.rect.height();
    const int a = horizontal ? s.rect.height() : s.rect.width();
    return ScrollGeometry(n, a, ScrollRangeFromQt(s.minimum, s.maximum, s.pageStep, s.sliderPosition), IsControl());
  }
};

class TSkinScControl : public TSkinScrollBars {
 public:
  using TSkinScrollBars::TSkinScrollBars;

 protected:
  // The scroll-bar control is its own bar.
  bool Bar(TServedRole role) const override { return role == srControl; }
  bool IsControl() const override { return true; }
};

// ---------------------------------------------------------------------------
// Headers (of list views)

class TSkinHeaderPart {
 public:
  // Without a header-bar picture the header keeps the base look. An empty section rectangle
  // returns true, so nothing is drawn there.
  static bool Draw(const TSkinData& data, QStyle::ControlElement e, const QStyleOption* o, QPainter* p,
                   const QWidget*) {
    const TDataSkinObject* bar = data.Skin().Headerbar.get();
    if (bar == nullptr || bar->Bitmap.isNull()) return false;
    if (e == QStyle::CE_HeaderSection || e == QStyle::CE_HeaderEmptyArea) {
      if (o->rect.isEmpty()) return true;
      QImage image(o->rect.size(), QImage::Format_RGB32);
      DrawSkinElement(image, image.rect(), bar->Bitmap, false, bar->Tile == 1, false, bar->FrameCount, 1,
                      bar->Margins());
      p->drawImage(o->rect.topLeft(), image);
      return true;
    }
    if (e == QStyle::CE_HeaderLabel) {
      const auto* h = qstyleoption_cast<const QStyleOptionHeader*>(o);
      if (h == nullptr) return false;
      // Measured in the font it is drawn in: the header may set its own on
      // the painter (a bold section, the language's font).
      const QFontMetrics fm(p->font());
      // Measured in the painter's font: the one the label is drawn in.
      const QSize text(fm.horizontalAdvance(h->text), fm.height());
      QRect at = HeaderTextRect(o->rect, text, h->textAlignment);
      // The label's rectangle is the one the plain look fits its text in:
      // a text that fits there is drawn whole, its indent given up first.
      if (at.left() + at.width() > o->rect.left() + o->rect.width()) {
        // Shifted left to end at the section's right edge, never past its left: in a section from
        // 0, 100 wide, a 90-wide text placed at 20 moves to 10; a 120-wide one moves to 0 and is
        // clipped.
        at.moveLeft(std::max(o->rect.left(), o->rect.left() + o->rect.width() - at.width()));
      }
      p->save();
      p->setPen(o->palette.color(QPalette::ButtonText));
      p->setClipRect(o->rect);
      p->drawText(at, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, h->text);
      p->restore();
      return true;
    }
    return false;
  }
};

class TSkinListView : public TSkinScrollBars {
 public:
  using TSkinScrollBars::TSkinScrollBars;

  // Only the headers are drawn here; the bars go through TSkinScrollBars's hooks.
  bool DrawControl(QStyle::ControlElement e, const QStyleOption* o, QPainter* p, const QWidget* w,
                   TServedRole role) override {
    if (role != srHeader) return false;
    return TSkinHeaderPart::Draw(SkinOf(*this), e, o, p, w);
  }
};

// ---------------------------------------------------------------------------
// Status bars: composed from their panels.

class TSkinStatusBar : public TSkinControl {
 public:
  using TSkinControl::TSkinControl;

  // Each visible direct-child label of the bar becomes a panel of the composed bar.
  void Init() override {
    TSkinControl::Init();
    for (QLabel* label : control_->findChildren<QLabel*>(QString(), Qt::FindDirectChildrenOnly)) {
      Serve(label, srPanel);
    }
  }

 protected:
  // Returning false makes eventFilter stop the event. A panel's own paint is dropped; the bar's
  // paint draws the composed bar, texts included, and the bar's own painting never runs.
  bool BeforeMessage(QWidget* watched, QEvent* event, TServedRole role) override {
    if (event->type() == QEvent::Paint && Data() != nullptr) {
      if (role == srPanel) return false;  // the bar draws its panels' texts
      if (role == srControl) {
        auto* bar = static_cast<QStatusBar*>(watched);
        const QImage image = ComposeStatusBar(*Data(), bar->size(), StatusPanelsOf(*bar), bar->font(),
                                              bar->palette().color(QPalette::WindowText));
        QPainter p(bar);
        p.drawImage(0, 0, image);
        return false;
      }
    }
    // A panel that appears changes the composed bar, so the bar repaints.
    if (role == srPanel && event->type() == QEvent::Show && control_) control_->update();
    return TSkinControl::BeforeMessage(watched, event, role);
  }
};

// ---------------------------------------------------------------------------
// Tool bars: drawn by the application's style on the skin's face; only
// their buttons' dark glyphs change (the shared style's labels).

class TSkinToolBar : public TSkinControl {
 public:
  using TSkinControl::TSkinControl;

  // Direct-child tool buttons are served only so that DrawSkinnedLabel recolours their glyphs;
  // buttons added later are caught in BeforeMessage.
  void Init() override {
    TSkinControl::Init();
    for (QToolButton* b : control_->findChildren<QToolButton*>(QString(), Qt::FindDirectChildrenOnly)) {
      Serve(b, srBarButton);
    }
  }

 protected:
  bool BeforeMessage(QWidget* watched, QEvent* event, TServedRole role) override {
    // A button put on the bar while it is skinned.
    if (role == srControl && (event->type() == QEvent::ChildAdded || event->type() == QEvent::ChildPolished)) {
      // ChildAdded can come before the child has become a QToolButton, so the cast fails then;
      // ChildPolished comes later. Serve skips a button that is already registered, so both events
      // are harmless together.
      auto* b = qobject_cast<QToolButton*>(static_cast<QChildEvent*>(event)->child());
      if (b != nullptr && b->parent() == watched) Serve(b, srBarButton);
    }
    // The application's style shows the hot and pressed buttons.
    return true;
  }
};

// ---------------------------------------------------------------------------
// Tabs: page controls and tab bars.

TTabPosition PositionOf(QTabBar::Shape shape) {
  // Rounded and triangular tabs of one side map to the same position; north tabs and any other
  // shape give tpTop.
  switch (shape) {
    case QTabBar::RoundedSouth:
    case QTabBar::TriangularSouth:
      return tpBottom;
    case QTabBar::RoundedWest:
    case QTabBar::TriangularWest:
      return tpLeft;
    case QTabBar::RoundedEast:
    case QTabBar::TriangularEast:
      return tpRight;
    default:
      return tpTop;
  }
}

class TSkinTab : public TSkinControl {
 public:
  using TSkinControl::TSkinControl;

  // For a QTabWidget its tab bar is served as srTabBar. The tab bar's direct-child tool buttons,
  // its scroll arrows, are served as srScrollButton. The page buttons are found once, here, among
  // all descendants, leaving out those on the tab bar.
  void Init() override {
    TSkinControl::Init();
    QTabBar* bar = qobject_cast<QTabBar*>(control_.data());
    if (auto* pages = qobject_cast<QTabWidget*>(control_.data())) {
      bar = pages->tabBar();
      if (bar != nullptr) Serve(bar, srTabBar);
    }
    if (bar != nullptr) {
      for (QToolButton* b : bar->findChildren<QToolButton*>(QString(), Qt::FindDirectChildrenOnly)) {
        Serve(b, srScrollButton);
      }
    }
    // The controls on the pages keep the application's look, but on the
    // skin's face: the dark glyphs of their buttons take the skin's text
    // colour like those of the skinned buttons.
    if (auto* pages = qobject_cast<QTabWidget*>(control_.data())) {
      for (QAbstractButton* b : pages->findChildren<QAbstractButton*>()) {
        if (b->parent() != bar && (qobject_cast<QToolButton*>(b) != nullptr || qobject_cast<QPushButton*>(b) != nullptr)) {
          Serve(b, srPageButton);
        }
      }
    }
  }
  // The tab pictures are prepared again for the new skin at the next draw.
  void Refresh() override {
    prepared_ = false;
    TSkinControl::Refresh();
  }

  // Declines when the skin has no tab picture, so the base style draws the pane frame.
  bool DrawPrimitive(QStyle::PrimitiveElement e, const QStyleOption* o, QPainter* p, const QWidget*,
                     TServedRole role) override {
    if (e != QStyle::PE_FrameTabWidget || role != srControl) return false;
    const TTabImages& images = Images(CurrentPosition());
    if (images.Tab.isNull()) return false;
    QImage image(o->rect.size(), QImage::Format_RGB32);
    FillFace(image, image.rect(), SkinOf(*this));
    if (!images.Border.isNull()) DrawSkinBorder(image, image.rect(), images.Border, false, 1, 1, {4, 5, 4, 4});
    p->drawImage(o->rect.topLeft(), image);
    return true;
  }

  // The arrow type picks the button picture: up 0, down 1, left 2, anything else 3. Hot comes from
  // the mouse being over the widget.
  bool DrawComplex(QStyle::ComplexControl cc, const QStyleOptionComplex* o, QPainter* p, const QWidget* w,
                   TServedRole role) override {
    if (cc != QStyle::CC_ToolButton || role != srScrollButton) return false;
    const auto* t = qstyleoption_cast<const QStyleOptionToolButton*>(o);
    if (t == nullptr) return false;
    int direction = 3;
    if (t->arrowType == Qt::LeftArrow) direction = 2;
    if (t->arrowType == Qt::UpArrow) direction = 0;
    if (t->arrowType == Qt::DownArrow) direction = 1;
    const bool enabled = (o->state & QStyle::State_Enabled) != 0;
    const bool sunken = (o->state & QStyle::State_Sunken) != 0;
    const bool hot = w != nullptr && w->underMouse();
    QImage image(o->rect.size(), QImage::Format_RGB32);
    FillFace(image, image.rect(), SkinOf(*this));
    DrawUpDownButton(image, image.rect(), SkinOf(*this), direction, UpDownState(enabled, true, sunken, hot));
    p->drawImage(o->rect.topLeft(), image);
    return true;
  }

 protected:
  // Page buttons pass every event on without hot or press tracking. A tab strip, whether the bar
  // of a tab widget or a tab bar served as the control, is painted as one composed image and its
  // paint event stopped; a null image lets the bar paint itself.
  bool BeforeMessage(QWidget* watched, QEvent* event, TServedRole role) override {
    if (role == srPageButton) return true;
    const bool strip = role == srTabBar || (role == srControl && qobject_cast<QTabBar*>(watched) != nullptr);
    if (event->type() == QEvent::Paint && strip && Data() != nullptr) {
      auto* bar = static_cast<QTabBar*>(watched);
      const TTabPosition position = PositionOf(bar->shape());
      std::vector<TTabItem> items;
      for (int i = 0; i < bar->count(); ++i) {
        items.push_back({bar->tabRect(i), bar->tabText(i), bar->tabIcon(i), i == bar->currentIndex()});
      }
      const QImage image = ComposeTabStrip(*Data(), Images(position), position, bar->size(), items, bar->font());
      if (!image.isNull()) {
        QPainter p(bar);
        p.drawImage(0, 0, image);
        return false;
      }
    }
    return TSkinControl::BeforeMessage(watched, event, role);
  }

 private:
  TTabPosition CurrentPosition() const {
    if (auto* pages = qobject_cast<QTabWidget*>(control_.data())) return PositionOf(pages->tabBar()->shape());
    if (auto* bar = qobject_cast<QTabBar*>(control_.data())) return PositionOf(bar->shape());
    return tpTop;
  }
  // Cached for one position: a change of tab position, or a Refresh that cleared prepared_, makes
  // them again. The reference stays valid only until the next call rebuilds images_.
  const TTabImages& Images(TTabPosition position) {
    if (!prepared_ || position != position_) {
      images_ = Data() != nullptr ? PrepareTabImages(*Data(), position) : TTabImages{};
      position_ = position;
      prepared_ = true;
    }
    return images_;
  }

  bool prepared_ = false;
  TTabPosition position_ = tpTop;
  TTabImages images_;
};

// ---------------------------------------------------------------------------
// Track bars. The style's own channel and ticks take their colours from
// the face, darkened: on a dark skin they vanish. The skin draws them in
// its own colours, as the system draws them in the system's.

// The value between ticks: the bar's tick interval, else its single step,
// else its page step when single steps lie closer than 3 pixels.
int TickInterval(const QStyleOptionSlider& s, int available) {
  // A tick interval set on the bar is used as it is. Otherwise single steps too close together
  // give way to the page step: range 0..100 over 200 pixels puts a single step of 1 at 2 pixels,
  // under 3, so a page step of 10 is used.
  int interval = s.tickInterval > 0 ? s.tickInterval : s.singleStep;
  if (interval <= 0) interval = 1;
  if (s.tickInterval <= 0 &&
      QStyle::sliderPositionFromValue(s.minimum, s.maximum, s.minimum + interval, available) -
              QStyle::sliderPositionFromValue(s.minimum, s.maximum, s.minimum, available) <
          3) {
    interval = std::max(1, s.pageStep);
  }
  return interval;
}

// A sunken channel: shadow lines along its top and left, light ones along
// its bottom and right, the scroll-bar colour between.
void PaintChannel(QPainter* p, const QRect& r, const TSkinColours& c) {
  // A channel narrower than 4 pixels either way is not drawn, since its two-pixel bevel would fill
  // it.
  if (r.width() < 4 || r.height() < 4) return;
  p->fillRect(r, c.Scrollbar);
  p->fillRect(QRect(r.left(), r.top(), r.width(), 1), c.ButtonShadow);
  p->fillRect(QRect(r.left(), r.top(), 1, r.height()), c.ButtonShadow);
  p->fillRect(QRect(r.left() + 1, r.top() + 1, r.width() - 2, 1), c.ButtonDkShadow);
  p->fillRect(QRect(r.left() + 1, r.top() + 1, 1, r.height() - 2), c.ButtonDkShadow);
  p->fillRect(QRect(r.left(), r.bottom(), r.width(), 1), c.ButtonHilight);
  p->fillRect(QRect(r.right(), r.top(), 1, r.height()), c.ButtonHilight);
  p->fillRect(QRect(r.left() + 1, r.bottom() - 1, r.width() - 2, 1), c.Buttonlight);
  p->fillRect(QRect(r.right() - 1, r.top() + 1, 1, r.height() - 2), c.Buttonlight);
}

class TSkinTrackBar : public TSkinControl {
 public:
  using TSkinControl::TSkinControl;

  // The channel is this thick across the bar.
  static constexpr int ChannelThickness = 4;
  // A tick is this long, this far from the thumb.
  static constexpr int TickLength = 3;
  static constexpr int TickGap = 2;

  // The base style draws everything but the handle, groove and ticks; the skin then draws its own
  // channel, ticks and thumb over it. The thumb's rectangle comes from the base style, so the
  // skinned thumb sits where the slider handles the mouse.
  bool DrawComplex(QStyle::ComplexControl cc, const QStyleOptionComplex* o, QPainter* p, const QWidget* w,
                   TServedRole role) override {
    if (cc != QStyle::CC_Slider || role != srControl) return false;
    const auto* s = qstyleoption_cast<const QStyleOptionSlider*>(o);
    if (s == nullptr) return false;
    const QStyle* base = Base();
    const TSkinData& data = SkinOf(*this);
    const TSkinColours& colours = data.Colours();
    const bool horizontal = s->orientation == Qt::Horizontal;
    QStyleOptionSlider rest(*s);
    rest.subControls &= ~(QStyle::SC_SliderHandle | QStyle::SC_SliderGroove | QStyle::SC_SliderTickmarks);
    base->drawComplexControl(cc, &rest, p, w);
    const QRect thumb = base->subControlRect(cc, s, QStyle::SC_SliderHandle, w);
    p->save();
    if (s->subControls & QStyle::SC_SliderGroove) {
      const QRect groove = base->subControlRect(cc, s, QStyle::SC_SliderGroove, w);
      const QPoint centre = groove.center();
      // Centred across the groove: a horizontal groove centred at y 10 gives a channel from y 8 to
      // 11.
      PaintChannel(p,
                   horizontal ? QRect(groove.left(), centre.y() - ChannelThickness / 2, groove.width(), ChannelThickness)
                              : QRect(centre.x() - ChannelThickness / 2, groove.top(), ChannelThickness, groove.height()),
                   colours);
    }
    if ((s->subControls & QStyle::SC_SliderTickmarks) && s->tickPosition != QSlider::NoTicks) {
      PaintTicks(*p, *s, w, thumb, colours.ButtonText);
    }
    p->restore();
    // A slider drawn without its handle is finished.
    if ((s->subControls & QStyle::SC_SliderHandle) == 0) return true;
    const QImage& buttons = data.Skin().Buttons.Bitmap;
    // Without the skin's button picture the thumb is a plain face-coloured rectangle outlined in
    // the shadow colour.
    if (!buttons.isNull()) {
      PaintKeyed(p, thumb, [&](QImage& image) { DrawStripFrame(image, image.rect(), buttons, 4, 5); });
    } else {
      p->save();
      p->setPen(colours.ButtonShadow);
      p->setBrush(colours.ButtonFace);
      p->drawRect(thumb.adjusted(0, 0, -1, -1));
      p->restore();
    }
    return true;
  }

 private:
  // A tick at the thumb's middle for every interval from the minimum, and
  // one at the maximum, beside the thumb on the sides the bar asks for.
  void PaintTicks(QPainter& p, const QStyleOptionSlider& s, const QWidget* w, const QRect& thumb,
                  const QColor& colour) const {
    const QStyle* base = Base();
    const bool horizontal = s.orientation == Qt::Horizontal;
    // 64-bit arithmetic keeps maximum minus minimum from overflowing, as does the loop that steps
    // the value.
    const int available = base->pixelMetric(QStyle::PM_SliderSpaceAvailable, &s, w);
    std::int64_t interval = TickInterval(s, available);
    // No more ticks than pixels, whatever the range.
    const std::int64_t range = static_cast<std::int64_t>(s.maximum) - s.minimum;
    // Widens the interval to about one tick per pixel: range 1000000 over 200 pixels gives
    // (1000000 + 199) / 200 = 5000.
    if (available > 0 && range / interval > available) interval = (range + available - 1) / available;
    QStyleOptionSlider at(s);
    // Asks the base style where the handle would be at each value, so every tick lies at the
    // thumb's centre for that value.
    const auto middleAt = [&](int value) {
      at.sliderPosition = value;
      at.sliderValue = value;
      const QRect r = base->subControlRect(QStyle::CC_Slider, &at, QStyle::SC_SliderHandle, w);
      return horizontal ? r.center().x() : r.center().y();
    };
    const auto tick = [&](int along) {
      const bool before = s.tickPosition & QSlider::TicksAbove;
      const bool after = s.tickPosition & QSlider::TicksBelow;
      if (horizontal) {
        if (before) p.fillRect(QRect(along, thumb.top() - TickGap - TickLength, 1, TickLength), colour);
        if (after) p.fillRect(QRect(along, thumb.bottom() + 1 + TickGap, 1, TickLength), colour);
      } else {
        if (before) p.fillRect(QRect(thumb.left() - TickGap - TickLength, along, TickLength, 1), colour);
        if (after) p.fillRect(QRect(thumb.right() + 1 + TickGap, along, TickLength, 1), colour);
      }
    };
    // The loop stops short of the maximum, and the maximum gets its own tick, so it is drawn once
    // even when the interval does not reach it exactly.
    for (std::int64_t v = s.minimum; v < s.maximum; v += interval) tick(middleAt(static_cast<int>(v)));
    tick(middleAt(s.maximum));
  }
};

// ---------------------------------------------------------------------------
// Progress bars

class TSkinProgress : public TSkinControl {
 public:
  using TSkinControl::TSkinControl;

  bool DrawControl(QStyle::ControlElement e, const QStyleOption* o, QPainter* p, const QWidget*,
                   TServedRole role) override {
    if (e != QStyle::CE_ProgressBar || role != srControl) return false;
    const auto* b = qstyleoption_cast<const QStyleOptionProgressBar*>(o);
    if (b == nullptr) return false;
    // The fill length comes from the bar's width and where the progress lies in its range; a null
    // image leaves the bar to the base style.
    const QImage image = ComposeProgress(SkinOf(*this), o->rect.size(),
                                         ProgressFill(o->rect.width(), b->minimum, b->maximum, b->progress));
    if (image.isNull()) return false;
    p->drawImage(o->rect.topLeft(), image);
    return true;
  }
};

}  // namespace

// ---------------------------------------------------------------------------
// The base

TSkinControl::TSkinControl(const TSkinChildRequest& request)
    : control_(request.Control), kind_(request.Kind), option_(request.Option), owner_(request.Owner),
      data_(request.Data) {}

// Restore gives the control its look back; the owner's hot child is cleared so it does not keep a
// pointer to a destroyed object.
TSkinControl::~TSkinControl() {
  Restore();
  if (owner_ && owner_->HotChild() == this) owner_->SetHotChild(nullptr);
}

// Null while restored, when the owner now holds other skin data, or while the skin is not loaded;
// every hook then declines and the base style draws.
const TSkinData* TSkinControl::Data() const {
  if (restored_ || data_ == nullptr) return nullptr;
  if (owner_ && owner_->Data() != data_) return nullptr;
  return data_->SkinLoaded() ? data_ : nullptr;
}

// The destroyed connection comes first, so a control that dies at any time afterwards reaches
// ControlGone.
void TSkinControl::Init() {
  QWidget* c = control_;
  if (c == nullptr) return;
  connect(c, &QObject::destroyed, this, [this] { ControlGone(); });
  // The table's option 1: the control takes the skin's face colour.
  if (option_ == 1 && kind_ != TSkinChildKind::ScrollBar && data_ != nullptr) {
    // Whether the application set the palette itself, and the palette, so Restore can give it
    // back; the ScrollBar kind never takes the face colour, since option 1 means something else
    // there.
    ownPalette_ = c->testAttribute(Qt::WA_SetPalette);
    oldPalette_ = c->palette();
    colourTaken_ = true;
    Recolour();
  }
  // The control itself is served first, so it stands first in served_ and is given back last.
  Serve(c, srControl);
  Repaint();
}

// A null widget, or one any object already serves, is skipped. The widget's style is recorded only
// when it had one of its own, with its hover attribute.
void TSkinControl::Serve(QWidget* w, TServedRole role) {
  if (w == nullptr || Registry().contains(w)) return;
  TServed s{w, role, w->testAttribute(Qt::WA_SetStyle), w->testAttribute(Qt::WA_SetStyle) ? w->style() : nullptr,
            w->testAttribute(Qt::WA_Hover)};
  Registry().insert(w, {this, role});
  if (w != control_.data()) {
    // A part that dies on its own leaves the registry and served_; the control's own death goes
    // through ControlGone.
    connect(w, &QObject::destroyed, this, [this, w] {
      Registry().remove(w);
      std::erase_if(served_, [w](const TServed& e) { return e.Widget.isNull() || e.Widget.data() == w; });
    });
  }
  w->installEventFilter(this);
  w->setStyle(&TSkinControlStyle::Instance());
  w->update();
  served_.push_back(s);
}

// A part that is gone already, whose QPointer is null, is skipped. A widget that had no style of
// its own is given nullptr as its style.
void TSkinControl::Unserve(TServed& s) {
  QWidget* w = s.Widget;
  if (w == nullptr) return;
  Registry().remove(w);
  w->removeEventFilter(this);
  w->setStyle(s.OwnStyle ? s.OldStyle.data() : nullptr);
  w->setAttribute(Qt::WA_Hover, s.Hover);
  w->update();
}

// Runs once. Parts are given back in reverse, before the control served first. A palette the
// application set is put back, otherwise an empty palette takes the set one away.
void TSkinControl::Restore() {
  if (restored_) return;
  restored_ = true;
  for (auto it = served_.rbegin(); it != served_.rend(); ++it) Unserve(*it);
  served_.clear();
  if (colourTaken_ && control_) {
    // Not while the window closes: the colour goes with it.
    if (!owner_ || owner_->State != TWinSkinForm::wsClosing) {
      control_->setPalette(ownPalette_ ? oldPalette_ : QPalette());
    }
  }
  colourTaken_ = false;
  hot_ = pressed_ = false;
}

// Only the registry entries are dropped; none of the widgets is touched, since they are being
// destroyed.
void TSkinControl::ControlGone() {
  // Nothing is given back to a control that no longer exists.
  for (const TServed& s : served_) Registry().remove(s.Widget.data());
  // Also drops entries this object still holds whose QPointers went null, which the loop above
  // cannot find by pointer.
  for (auto it = Registry().begin(); it != Registry().end();) {
    it = it->Object == this ? Registry().erase(it) : std::next(it);
  }
  served_.clear();
  // Marks the object restored so the destructor's Restore does nothing.
  restored_ = true;
  colourTaken_ = false;
  if (owner_ && owner_->HotChild() == this) owner_->SetHotChild(nullptr);
  // The window drops the object once the control's destruction is over.
  if (owner_) {
    // The owner removes the object on the next turn of the event loop, not inside the destroyed
    // signal that called here; the QPointers skip the removal when either has been deleted in
    // between.
    const QPointer<TSkinControl> self(this);
    const QPointer<TWinSkinForm> owner(owner_);
    QTimer::singleShot(0, owner_.data(), [self, owner] {
      if (!self || !owner) return;
      std::erase_if(owner->ChildObjects(), [&](const auto& child) { return child.get() == self.data(); });
    });
  }
}

// Only a control that took the face colour in Init is recoloured; Window and Button take the
// skin's face.
void TSkinControl::Recolour() {
  if (!colourTaken_ || !control_ || data_ == nullptr) return;
  QPalette p = control_->palette();
  p.setColor(QPalette::Window, data_->Colours().ButtonFace);
  p.setColor(QPalette::Button, data_->Colours().ButtonFace);
  control_->setPalette(p);
}

void TSkinControl::Refresh() {
  Recolour();
  Repaint();
}

void TSkinControl::Repaint() {
  if (restored_) return;
  for (const TServed& s : served_) {
    if (s.Widget) s.Widget->update();
  }
}

// The owner has a single hot child. The new one is set before the old one hears MouseLeave, so the
// old one's SetHot(false) finds the hot child is no longer itself and leaves the new one in place.
// Losing hot also ends a press.
void TSkinControl::SetHot(bool hot) {
  if (hot == hot_) return;
  hot_ = hot;
  if (!hot) pressed_ = false;
  if (owner_) {
    if (hot) {
      TSkinChildObject* before = owner_->HotChild();
      owner_->SetHotChild(this);
      if (before != nullptr && before != this) before->MouseLeave();
    } else if (owner_->HotChild() == this) {
      owner_->SetHotChild(nullptr);
    }
  }
  Repaint();
}

void TSkinControl::MouseLeave() { SetHot(false); }

// Only events of widgets this object serves reach BeforeMessage; its false stops the event, its
// true lets it go on.
bool TSkinControl::eventFilter(QObject* watched, QEvent* event) {
  if (restored_) return false;
  auto* w = qobject_cast<QWidget*>(watched);
  const auto it = Registry().constFind(w);
  if (w == nullptr || it == Registry().constEnd() || it->Object != this) return false;
  return !BeforeMessage(w, event, it->Role);
}

// Tracks hover and press for every served part, but only leaving the control itself ends hot, so
// moving from an inner part onto the control's frame keeps it hot. Left presses and the space key,
// without auto-repeat, set pressed; every event goes on.
bool TSkinControl::BeforeMessage(QWidget* watched, QEvent* event, TServedRole) {
  const bool enabled = control_ && control_->isEnabled();
  switch (event->type()) {
    case QEvent::Enter:
    case QEvent::HoverEnter:
    case QEvent::MouseMove:
      if (enabled && !hot_) SetHot(true);
      break;
    case QEvent::Leave:
      if (watched == control_.data()) SetHot(false);
      break;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
      if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton && enabled) {
        pressed_ = true;
        Repaint();
      }
      break;
    case QEvent::MouseButtonRelease:
      if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        pressed_ = false;
        Repaint();
      }
      break;
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
      if (static_cast<QKeyEvent*>(event)->key() == Qt::Key_Space && !static_cast<QKeyEvent*>(event)->isAutoRepeat()) {
        pressed_ = event->type() == QEvent::KeyPress;
        Repaint();
      }
      break;
    case QEvent::FocusIn:
    case QEvent::FocusOut:
    case QEvent::EnabledChange:
      Repaint();
      break;
    default:
      break;
  }
  return true;
}

// role is written only when the widget is found.
TSkinControl* SkinControlOf(const QWidget* widget, TServedRole* role) {
  const auto it = Registry().constFind(widget);
  if (it == Registry().constEnd()) return nullptr;
  if (role != nullptr) *role = it->Role;
  return it->Object;
}

// The bar is simple while it shows a message or has the SimplePanel property. Only visible
// direct-child labels become panels; a missing Bevel gives pbLowered, any value is clamped to
// 1..3, and right alignment wins over centre. Panels are sorted left to right.
TStatusPanels StatusPanelsOf(const QStatusBar& bar) {
  TStatusPanels panels;
  panels.SimpleText = bar.currentMessage();
  panels.Simple = !panels.SimpleText.isEmpty() || bar.property("SimplePanel").toBool();
  for (const QLabel* label : bar.findChildren<QLabel*>(QString(), Qt::FindDirectChildrenOnly)) {
    if (!label->isVisible()) continue;
    TStatusPanel p;
    p.Rect = label->geometry();
    p.Text = label->text();
    const int bevel = label->property("Bevel").isValid() ? label->property("Bevel").toInt() : pbLowered;
    p.Bevel = static_cast<TPanelBevel>(std::clamp(bevel, 1, 3));
    const Qt::Alignment h = label->alignment() & Qt::AlignHorizontal_Mask;
    p.Alignment = (h & Qt::AlignRight) ? Qt::AlignRight : (h & Qt::AlignHCenter) ? Qt::AlignHCenter : Qt::AlignLeft;
    panels.Panels.push_back(p);
  }
  std::sort(panels.Panels.begin(), panels.Panels.end(),
            [](const TStatusPanel& a, const TStatusPanel& b) { return a.Rect.left() < b.Rect.left(); });
  return panels;
}

void InstallSkinControls() {
  // Check boxes and radio buttons share TSkinCheckBox; every kind of the table has a class here.
  SetSkinChildFactory([](const TSkinChildRequest& r) -> std::unique_ptr<TSkinChildObject> {
    std::unique_ptr<TSkinControl> c;
    switch (r.Kind) {
      case TSkinChildKind::Button:
        c = std::make_unique<TSkinButton>(r);
        break;
      case TSkinChildKind::BitButton:
        c = std::make_unique<TSkinBitButton>(r);
        break;
      case TSkinChildKind::SpeedButton:
        c = std::make_unique<TSkinSpeedButton>(r);
        break;
      case TSkinChildKind::CheckBox:
        c = std::make_unique<TSkinCheckBox>(r, false);
        break;
      case TSkinChildKind::RadioButton:
        c = std::make_unique<TSkinCheckBox>(r, true);
        break;
      case TSkinChildKind::Box:
        c = std::make_unique<TSkinBox>(r);
        break;
      case TSkinChildKind::Edit:
        c = std::make_unique<TSkinEdit>(r);
        break;
      case TSkinChildKind::ComBox:
        c = std::make_unique<TSkinComBox>(r);
        break;
      case TSkinChildKind::ScrollBar:
        c = std::make_unique<TSkinScrollBars>(r);
        break;
      case TSkinChildKind::ListView:
        c = std::make_unique<TSkinListView>(r);
        break;
      case TSkinChildKind::ScControl:
        c = std::make_unique<TSkinScControl>(r);
        break;
      case TSkinChildKind::StatusBar:
        c = std::make_unique<TSkinStatusBar>(r);
        break;
      case TSkinChildKind::Tab:
        c = std::make_unique<TSkinTab>(r);
        break;
      case TSkinChildKind::TrackBar:
        c = std::make_unique<TSkinTrackBar>(r);
        break;
      case TSkinChildKind::Progress:
        c = std::make_unique<TSkinProgress>(r);
        break;
      case TSkinChildKind::ToolBar:
        c = std::make_unique<TSkinToolBar>(r);
        break;
    }
    // Without a control the object is dropped before Init, and the factory gives nullptr.
    if (c == nullptr || r.Control == nullptr) return nullptr;
    // Init is called after construction, where the subclasses' overrides of Init and Recolour take
    // effect.
    c->Init();
    return c;
  });
}
