#include "skin/skin_form.h"
#include "skin/skin_form_private.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QDialog>
#include <QFontDatabase>
#include <QFontInfo>
#include <QGuiApplication>
#include <QLayout>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QStatusBar>
#include <QStyle>
#include <QWidget>
#include <QWindow>

#include <algorithm>

#include "skin/skin_data.h"
#include "skin/skin_draw.h"
#include "skin/skin_events.h"
#include "skin/skin_manager.h"
#include "skin/skin_menu_draw.h"
#include "skin/skin_style.h"
#include "skin/window_flags.h"
#include "skin/window_manager.h"

using skin_form_detail::ShownTitle;
using skin_form_detail::ShowStateOf;

// What the control table changed on a control, to be put back.
struct TWinSkinForm::TControlChange {
  QPointer<QWidget> Control;
  TChildEffect Effect = TChildEffect::None;
  bool OwnPalette = false;
  QPalette Palette;
  bool AutoFill = false;
  bool Grip = false;
};

namespace {

constexpr int HoverInterval = 250;
constexpr int MenuCaptionLimit = 80;

int CaptionButtonsOf(Qt::WindowFlags flags) {
  Qt::WindowFlags hints = flags;
  if (!(flags & Qt::CustomizeWindowHint)) {
    // Without hints of its own a window has the buttons of its kind.
    hints |= Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
    if ((flags & Qt::WindowType_Mask) == Qt::Window) hints |= Qt::WindowMinMaxButtonsHint;
  }
  int buttons = 0;
  if (hints & Qt::WindowSystemMenuHint) buttons |= cbSystemMenu;
  if (hints & Qt::WindowMinimizeButtonHint) buttons |= cbMinimize;
  if (hints & Qt::WindowMaximizeButtonHint) buttons |= cbMaximize;
  return buttons;
}

// Only a window manager minimises or maximises a window. Without one a
// minimised window would stay on screen with its frame left unpainted,
// and a maximised one would keep its size while Qt took it as maximised:
// the restore button shown, the frame no longer sizeable, and the state
// left on the window for a window manager started later to carry out.
int OfferedCaptionButtons(Qt::WindowFlags flags) {
  int buttons = CaptionButtonsOf(flags);
  if (!HasWindowManager()) buttons &= ~(cbMinimize | cbMaximize);
  return buttons;
}

int BaseFrameKindOf(Qt::WindowFlags flags) {
  if (flags & Qt::FramelessWindowHint) return fkBorderless;
  if ((flags & Qt::CustomizeWindowHint) && !(flags & Qt::WindowTitleHint)) return fkThin;
  return fkFramed;
}


// Switches the window system's frame off or on. A window on screen that
// is not a dialog is made anew (a dialog may be inside exec(), which
// hiding it would end); a window being shown, or a dialog, keeps its
// native window and has the window system told.
void SwitchFrameless(QWidget& w, bool on, std::optional<TNormalPlace> place = {}) {
  const QWindow* native = w.windowHandle();
  const bool onScreen = native != nullptr && native->isVisible();
  if (onScreen && !qobject_cast<QDialog*>(&w)) {
    RecreateWithFlag(w, Qt::FramelessWindowHint, on, place);
  } else {
    SetWindowFlagLive(w, Qt::FramelessWindowHint, on);
  }
}

bool OnScreen(const QWidget& w) {
  const QWindow* native = w.windowHandle();
  return native != nullptr && native->isVisible();
}

// A window's corner moved, when it must be, so that the window's top-left
// part (where its caption is) lies on the screen's available area.
QPoint KeptOnScreen(const QWidget& w, QPoint corner) {
  const QScreen* screen = w.screen();
  if (screen == nullptr) return corner;
  const QRect area = screen->availableVirtualGeometry();
  if (area.isEmpty()) return corner;
  return {std::max(corner.x(), area.left()), std::max(corner.y(), area.top())};
}

QSize Grown(QSize size, const QMargins& m) {
  const auto grow = [](int v, int by) { return v >= QWIDGETSIZE_MAX ? v : std::min(QWIDGETSIZE_MAX, v + by); };
  return {grow(size.width(), m.left() + m.right()), grow(size.height(), m.top() + m.bottom())};
}

QColor FaceColour(const TSkinData* data) { return data ? data->Colours().ButtonFace : QColor(); }

void SetRole(QWidget& w, QPalette::ColorRole role, const QColor& colour) {
  QPalette p = w.palette();
  p.setColor(role, colour);
  w.setPalette(p);
}

// A form's colours under a skin: the face colour for its background and
// its buttons and, so that what it draws on them stays readable, the
// skin's window and button text colours (a disabled text in the skin's
// shadow colour) and its highlight. Text boxes keep their own colours.
void SetSkinColours(QWidget& w, const TSkinData& data) {
  const TSkinColours& c = data.Colours();
  QPalette p = w.palette();
  p.setColor(QPalette::Window, c.ButtonFace);
  p.setColor(QPalette::Button, c.ButtonFace);
  p.setColor(QPalette::Highlight, c.Hilight);
  p.setColor(QPalette::HighlightedText, c.HilightText);
  // Links are drawn on the face in the skin's accent, which the skin
  // check holds to text contrast there (the system's blue is not).
  p.setColor(QPalette::Link, c.Hilight);
  p.setColor(QPalette::LinkVisited, c.Hilight);
  const QColor disabled = DisabledMenuTextColour(data);
  const std::pair<QPalette::ColorRole, QColor> texts[] = {{QPalette::WindowText, c.WindowText},
                                                          {QPalette::ButtonText, c.ButtonText}};
  for (const auto& [role, colour] : texts) {
    p.setColor(QPalette::Active, role, colour);
    p.setColor(QPalette::Inactive, role, colour);
    p.setColor(QPalette::Disabled, role, disabled);
  }
  w.setPalette(p);
}

// A view draws on its own base colour: its text keeps the system's.
void SetViewColours(QWidget& w) {
  const QPalette system = QApplication::palette(&w);
  QPalette p = w.palette();
  for (QPalette::ColorGroup g : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
    p.setColor(g, QPalette::WindowText, system.color(g, QPalette::WindowText));
  }
  w.setPalette(p);
}


void AddMenuTree(QMenu* menu, std::vector<QPointer<QMenu>>& into) {
  if (menu == nullptr) return;
  for (const QPointer<QMenu>& m : into) {
    if (m == menu) return;
  }
  into.emplace_back(menu);
  for (QAction* a : menu->actions()) AddMenuTree(a->menu(), into);
}

bool InMenuTree(const QList<QAction*>& actions, const QMenu* menu, int depth = 0) {
  if (depth > 32) return false;
  for (const QAction* a : actions) {
    const QMenu* sub = a->menu();
    if (sub == nullptr) continue;
    if (sub == menu || InMenuTree(sub->actions(), menu, depth + 1)) return true;
  }
  return false;
}

}  // namespace

// ---------------------------------------------------------------------------
// Frame objects

void TNCObject::MouseDown() {
  if (TNCObject* hot = owner_.HotObject(); hot != nullptr && hot != this) hot->MouseLeave();
  if (!Enabled) return;
  owner_.SetHotObject(this);
  State = 2;
  Paint();
}

void TNCObject::MouseUp() {
  if (!Enabled) return;
  State = 3;
  Paint();
}

void TNCObject::MouseEnter() {
  if (TNCObject* hot = owner_.HotObject(); hot != nullptr && hot != this) hot->MouseLeave();
  if (!Enabled) return;
  owner_.SetHotObject(this);
  State = 3;
  Paint();
}

void TNCObject::MouseLeave() {
  if (!Enabled) return;
  owner_.SetHotObject(nullptr);
  State = 1;
  Paint();
}

const TDataSkinSysButton& TWinSysButton::Element() const { return owner_.Data()->Skin().SysButtons.at(Index); }

void TWinSysButton::Paint() { owner_.InvalidateFrame(Bounds); }

TMenuBtn::TMenuBtn(TWinSkinForm& owner, int index, QAction* action) : TNCObject(owner), Index(index) {
  Command = action;
  if (action == nullptr) return;
  Caption = action->text().left(MenuCaptionLimit);
  ItemEnabled = action->isEnabled();
  SubMenu = action->menu();
}

void TMenuBtn::Paint() {
  if (TWinSkinMenu* menu = owner_.MenuBar(); menu != nullptr && menu->Bar() != nullptr && Command) {
    menu->Bar()->update(menu->Bar()->actionGeometry(Command));
  }
}

TWinSkinMenu::TWinSkinMenu(TWinSkinForm& owner, QMenuBar& bar, int height)
    : owner_(owner), bar_(&bar), height_(std::max(1, height)) {
  ownStyle_ = bar.testAttribute(Qt::WA_SetStyle);
  if (ownStyle_) oldStyle_ = bar.style();
  if (TSkinManage* m = TSkinManage::Instance()) bar.setStyle(&m->Style());
  bar.updateGeometry();
  LoadMenu();
}

TWinSkinMenu::~TWinSkinMenu() = default;

void TWinSkinMenu::LoadMenu() {
  items_.clear();
  if (!bar_) return;
  QWidget* window = owner_.Handle();
  const QList<QAction*> actions = bar_->actions();
  for (int i = 0; i < actions.size(); ++i) {
    auto item = std::make_unique<TMenuBtn>(owner_, i, actions[i]);
    QRect r = bar_->actionGeometry(actions[i]);
    if (window != nullptr) r.translate(bar_->mapTo(window, QPoint(0, 0)));
    item->Bounds = r;
    item->Enabled = item->ItemEnabled;
    items_.push_back(std::move(item));
  }
}

const QImage& TWinSkinMenu::Background() {
  const QSize size = bar_ ? bar_->size() : QSize();
  const bool active = owner_.Active();
  if (owner_.Data() == nullptr) {
    background_ = QImage();
  } else if (background_.size() != size || active != backgroundActive_) {
    background_ = MakeMenuBarImage(*owner_.Data(), size, active);
    backgroundActive_ = active;
  }
  return background_;
}

void TWinSkinMenu::Invalidate() {
  background_ = QImage();
  if (bar_) bar_->update();
}

void TWinSkinMenu::Restore() {
  if (!bar_) return;
  bar_->setStyle(ownStyle_ ? oldStyle_.data() : nullptr);
  bar_->updateGeometry();
  bar_->update();
}

// ---------------------------------------------------------------------------
// Set-up and giving back

TWinSkinForm::TWinSkinForm(TSkinManage& manager) : manager_(manager) {
  hover_.setInterval(HoverInterval);
  connect(&hover_, &QTimer::timeout, this, [this] { HoverTick(); });
  connect(&TWindowManagerWatch::Instance(), &TWindowManagerWatch::AnswerChanged, this,
          [this] { FollowWindowManager(); });
}

TWinSkinForm::~TWinSkinForm() {
  hover_.stop();
  if (systemMenu_) delete systemMenu_.data();
}

void TWinSkinForm::InitFromForm(TSkinData& data, QWidget& form) {
  window_ = &form;
  data_ = &data;
  ownPalette_ = form.testAttribute(Qt::WA_SetPalette);
  if (ownPalette_) oldPalette_ = form.palette();
  InitFromHandle(data);
  SetSkinColours(form, data);
  CollectPopupMenus();
}

void TWinSkinForm::InitFromHandle(TSkinData& data) {
  data_ = &data;
  QWidget& w = *window_;
  w.installEventFilter(this);
  active_ = w.isActiveWindow();
  if (!data.SkinControls.Contains(xcMainMenu)) {
    // The window keeps the window system's frame; only its controls are
    // skinned.
    frameTaken_ = false;
    FrameMetrics();
    SkinChildControls(w);
    return;
  }
  if (frameTaken_) return;
  captionFont_ = QFontDatabase::systemFont(QFontDatabase::TitleFont);
  // Sized in pixels: the caption is drawn on a picture, not on the screen.
  captionFont_.setPixelSize(QFontInfo(captionFont_).pixelSize());
  flags_ = w.windowFlags();
  caption_ = ShownTitle(w);
  captionButtons_ = OfferedCaptionButtons(flags_);
  showState_ = ShowStateOf(w);
  baseFrameKind_ = BaseFrameKindOf(flags_);
  appliedKind_ = FrameKind();
  MakeIconBitmap();
  QMenuBar* bar = nullptr;
  if (auto* main = qobject_cast<QMainWindow*>(&w)) {
    bar = qobject_cast<QMenuBar*>(main->menuWidget());
  } else if (w.layout() != nullptr) {
    bar = qobject_cast<QMenuBar*>(w.layout()->menuBar());
  }
  if (bar != nullptr) {
    const int height = bar->sizeHint().height();
    menu_ = std::make_unique<TWinSkinMenu>(*this, *bar, height);
    bar->installEventFilter(this);
  }
  oldMargins_ = w.contentsMargins();
  oldMin_ = w.minimumSize();
  oldMax_ = w.maximumSize();
  oldTracking_ = w.hasMouseTracking();
  frameTaken_ = true;
  FrameMetrics();
  TakeFrame();
  SkinChildControls(w);
  InvalidateFrame(w.rect());
}

void TWinSkinForm::TakeFrame() {
  QWidget& w = *window_;
  // The window's visible corner, the window system's frame included: the
  // skinned frame takes its place.
  const QPoint corner = w.pos();
  if (baseFrameKind_ != fkBorderless) {
    if (QGuiApplication::platformName().startsWith(QLatin1String("wayland")) &&
        !w.testAttribute(Qt::WA_WState_Created)) {
      // There the shape only takes the input: what lies outside it is
      // painted fully transparent instead.
      translucent_ = !w.testAttribute(Qt::WA_TranslucentBackground);
      if (translucent_) w.setAttribute(Qt::WA_TranslucentBackground);
    }
    // A maximised window is restored later: its normal place keeps the
    // visible corner and grows by the skin's frame now, as a window in the
    // normal state does below.
    std::optional<TNormalPlace> place;
    if (w.windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen)) {
      place = NormalPlaceOf(w);
      place->Size = place->Size.grownBy(NormalFrameMargins());
    }
    SwitchFrameless(w, true, place);
    addedFrameless_ = true;
  }
  w.setMouseTracking(true);
  if (auto* dialog = qobject_cast<QDialog*>(&w)) {
    dialogGrip_ = dialog->isSizeGripEnabled();
    dialog->setSizeGripEnabled(false);
  }
  ApplyMargins(frame_.Margins(), true, corner);
}

void TWinSkinForm::KeepPlaceShown() {
  QWidget* w = window_;
  if (w == nullptr || !frameTaken_ || !w->isVisible() || w->windowState() != Qt::WindowNoState) return;
  const QWindow* native = w->windowHandle();
  if (native == nullptr) return;
  const std::optional<QPoint> shown = WindowOriginOnScreen(*native);
  if (!shown || *shown == w->geometry().topLeft()) return;
  // Asked to go where it is, the window manager answers with the place.
  if (!AskToPlaceWindow(*native, *shown)) w->move(*shown);
}

void TWinSkinForm::GiveFrameBack() {
  QWidget& w = *window_;
  placeCheck_ = false;
  // The window system's frame takes the place the skinned window is shown
  // at, which Qt may not know: a window manager can report a borderless
  // window at its new frame's corner (0,0) after the check made when the
  // window was first exposed. Qt is told at once, since the place is read
  // below (asking the window manager would answer only later).
  if (w.isVisible() && w.windowState() == Qt::WindowNoState && w.windowHandle() != nullptr) {
    const std::optional<QPoint> shown = WindowOriginOnScreen(*w.windowHandle());
    if (shown && *shown != w.pos()) w.move(*shown);
  }
  // Giving the frame back resizes the window, and showing it made anew
  // sends its resize at once, while this filter still watches it: the
  // frame is no longer ours from here on, or a shape would be cut again
  // and stay on the plain window, hiding whatever grows beyond it (the
  // frame of a skin without cut-outs, a larger window).
  frameTaken_ = false;
  if (QWindow* native = w.windowHandle()) native->removeEventFilter(this);
  const QRect client = ClientGeometry();
  const bool keepPlace = !(w.windowState() & (Qt::WindowMaximized | Qt::WindowMinimized | Qt::WindowFullScreen)) &&
                         w.testAttribute(Qt::WA_Resized);
  // Where the plain window stands in the normal state: where the skinned
  // one stands, or would stand once restored, without the skin's frame.
  std::optional<TNormalPlace> place;
  if (keepPlace) {
    place = TNormalPlace{w.pos(), client.size()};
  } else if (w.windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen)) {
    place = NormalPlaceOf(w);
    place->Size = place->Size.shrunkBy(NormalFrameMargins());
  }
  if (maskSet_) w.clearMask();
  maskSet_ = false;
  regionSize_ = QSize();
  applied_ = QMargins();
  w.setContentsMargins(oldMargins_);
  if (limitsGrown_) {
    w.setMinimumSize(oldMin_);
    w.setMaximumSize(oldMax_);
    limitsGrown_ = false;
  }
  const bool onScreen = OnScreen(w);
  const bool recreated = onScreen && addedFrameless_ && !qobject_cast<QDialog*>(&w);
  // The window system's frame takes the corner the skinned one had.
  const QPoint corner = w.pos();
  if (addedFrameless_) SwitchFrameless(w, false, place);
  addedFrameless_ = false;
  if (keepPlace && !recreated) {
    w.resize(client.size());
    if (onScreen || w.testAttribute(Qt::WA_Moved)) w.move(corner);
  }
  w.setMouseTracking(oldTracking_);
  if (auto* dialog = qobject_cast<QDialog*>(&w)) dialog->setSizeGripEnabled(dialogGrip_);
  if (translucent_) w.setAttribute(Qt::WA_TranslucentBackground, false);
  translucent_ = false;
  frameTaken_ = false;
}

void TWinSkinForm::ApplyMargins(const QMargins& frame, bool keepClient, std::optional<QPoint> keptCorner) {
  QWidget& w = *window_;
  if (frame == applied_) return;
  const QRect client = ClientGeometry();
  const bool keepPlace = keepClient &&
                         !(w.windowState() & (Qt::WindowMaximized | Qt::WindowMinimized | Qt::WindowFullScreen)) &&
                         w.testAttribute(Qt::WA_Resized);
  // The visible window keeps its top-left corner, on screen or not: a
  // window placed by its stored position (its frame's) opens there.
  const QPoint corner = keptCorner.value_or(w.pos());
  applied_ = frame;
  // Limits the window sets itself grow by the frame; a layout's limits
  // take the margins in by themselves.
  const bool layoutFixes = w.layout() != nullptr && w.layout()->sizeConstraint() == QLayout::SetFixedSize;
  if (!layoutFixes && (w.layout() == nullptr || oldMin_ == oldMax_)) {
    limitsGrown_ = true;
    w.setMinimumSize(Grown(oldMin_, frame));
    w.setMaximumSize(Grown(oldMax_, frame));
  }
  w.setContentsMargins(oldMargins_ + frame);
  if (!keepPlace) return;
  const QSize outer = client.size().grownBy(frame);
  if (OnScreen(w) || w.testAttribute(Qt::WA_Moved)) {
    w.setGeometry(QRect(KeptOnScreen(w, corner), outer));
  } else {
    w.resize(outer);
  }
  if (OnScreen(w)) KeepNormalPlace(w);
}

QMargins TWinSkinForm::NormalFrameMargins() const {
  if (data_ == nullptr || !data_->SkinLoaded()) return applied_;
  return SkinFrameSizes(data_->Skin(), baseFrameKind_).Margins();
}

QRect TWinSkinForm::ClientGeometry() const {
  if (!window_) return {};
  return window_->geometry().marginsRemoved(applied_);
}

void TWinSkinForm::Unskin() {
  hover_.stop();
  drag_ = dgNone;
  for (auto it = children_.rbegin(); it != children_.rend(); ++it) (*it)->Restore();
  children_.clear();
  hotChild_ = nullptr;
  hot_ = pressed_ = nullptr;
  popupMenus_.clear();
  QWidget* w = window_;
  if (w != nullptr) {
    RestoreCursor();
    RestoreControls();
    if (menu_) menu_->Restore();
    if (frameTaken_) GiveFrameBack();
    if (ownPalette_) {
      w->setPalette(oldPalette_);
    } else {
      w->setPalette(QPalette());
    }
    w->removeEventFilter(this);
    if (menu_ && menu_->Bar() != nullptr) menu_->Bar()->removeEventFilter(this);
    w->update();
  }
  menu_.reset();
  icon_ = QImage();
  frameTaken_ = false;
  if (systemMenu_) delete systemMenu_.data();
}

void TWinSkinForm::Forget() {
  window_ = nullptr;
  if (menu_) menu_->Forget();
  changes_.clear();
}

void TWinSkinForm::ClearSkinData() {
  data_ = nullptr;
  hover_.stop();
  pictureDirty_ = true;
}

void TWinSkinForm::FinishSetup() {
  if (State == wsStarting && showState_ != ssMinimized && FrameKind() != fkBorderless) {
    State = wsSizing;
    ReSizeToFrame();
    State = wsRunning;
    UpdateRegion();
  }
  State = wsRunning;
  if (active_) hover_.start();
  // Until now the window painted itself without the frame (a window on
  // screen may have been painted whole already): the frame is drawn now.
  RepaintFrame();
}

void TWinSkinForm::ReSizeToFrame() {
  if (!window_ || !frameTaken_) return;
  ApplyMargins(frame_.Margins());
  QWidget& w = *window_;
  if ((w.windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen)) || !w.testAttribute(Qt::WA_Resized)) return;
  const QSize wanted = ClientGeometry().size().grownBy(applied_);
  if (w.size() != wanted) w.resize(wanted);
}

void TWinSkinForm::FrameMetrics() {
  if (data_ == nullptr || !data_->SkinLoaded()) return;
  frame_ = frameTaken_ ? SkinFrameSizes(data_->Skin(), FrameKind()) : TFrameSizes{};
  buttons_.clear();
  hot_ = pressed_ = nullptr;
  for (std::size_t i = 0; i < data_->Skin().SysButtons.size(); ++i) {
    buttons_.push_back(std::make_unique<TWinSysButton>(*this, i));
  }
  pictureDirty_ = true;
}

void TWinSkinForm::MakeIconBitmap() {
  const int size = QApplication::style()->pixelMetric(QStyle::PM_SmallIconSize);
  QImage icon(size, size, QImage::Format_RGB32);
  icon.fill(SkinTransparent);
  const QIcon own = window_ ? window_->windowIcon() : QIcon();
  if (!own.isNull()) {
    // Half-transparent edges would show the transparent colour: each pixel
    // is either the icon's own colour or left out.
    const QImage picture = own.pixmap(QSize(size, size), 1.0).toImage().convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < std::min(size, picture.height()); ++y) {
      for (int x = 0; x < std::min(size, picture.width()); ++x) {
        const QRgb c = picture.pixel(x, y);
        if (qAlpha(c) >= 128) icon.setPixel(x, y, 0xFF000000 | (c & 0xFFFFFF));
      }
    }
    icon_ = icon;
    return;
  }
  if (data_ != nullptr && !data_->Bitmap.isNull()) {
    icon_ = data_->Bitmap;
    return;
  }
  const std::vector<TSkinData*>& list = manager_.SkinDataList();
  for (auto it = list.rbegin(); it != list.rend(); ++it) {
    if ((*it)->SkinFormtype == sfMainform && !(*it)->Bitmap.isNull()) {
      icon_ = (*it)->Bitmap;
      return;
    }
  }
  icon_ = icon;
}

void TWinSkinForm::CollectPopupMenus() {
  popupMenus_.clear();
  if (!window_ || data_ == nullptr || !data_->SkinControls.Contains(xcPopupMenu)) return;
  const QList<QAction*> barActions = (menu_ && menu_->Bar() != nullptr) ? menu_->Bar()->actions() : QList<QAction*>();
  for (QMenu* m : window_->findChildren<QMenu*>()) {
    if (m == systemMenu_) continue;
    // Submenus come with the menu that opens them.
    QWidget* parent = m->parentWidget();
    if (qobject_cast<QMenu*>(parent) != nullptr || qobject_cast<QMenuBar*>(parent) != nullptr) continue;
    if (InMenuTree(barActions, m)) continue;
    if (TagOf(m) % 100 == data_->DisableTag) continue;
    AddMenuTree(m, popupMenus_);
  }
}

int TWinSkinForm::MenuRoad(const QMenu* menu) const {
  if (menu == nullptr || data_ == nullptr) return mrSystem;
  for (const QPointer<QMenu>& m : popupMenus_) {
    if (m == menu) return mrFormPopup;
  }
  // The caption's menu is the window's too: it looks like its other
  // popup menus, not like a stranger's.
  if (menu == systemMenu_ && data_->SkinControls.Contains(xcPopupMenu)) return mrFormPopup;
  if (menu_ && menu_->Bar() != nullptr && data_->SkinControls.Contains(xcMainMenu) &&
      InMenuTree(menu_->Bar()->actions(), menu)) {
    return mrWindowMenu;
  }
  return mrSystem;
}

// ---------------------------------------------------------------------------
// The controls

void TWinSkinForm::AddControlChange(QWidget& control, TChildEffect effect) {
  TControlChange c;
  c.Control = &control;
  c.Effect = effect;
  c.OwnPalette = control.testAttribute(Qt::WA_SetPalette);
  if (c.OwnPalette) c.Palette = control.palette();
  c.AutoFill = control.autoFillBackground();
  if (auto* bar = qobject_cast<QStatusBar*>(&control)) c.Grip = bar->isSizeGripEnabled();
  changes_.push_back(c);
}

void TWinSkinForm::ApplyColour() {
  if (data_ == nullptr) return;
  const QColor face = FaceColour(data_);
  if (window_) SetSkinColours(*window_, *data_);
  for (TControlChange& c : changes_) {
    if (!c.Control) continue;
    switch (c.Effect) {
      case TChildEffect::ToolBarColour:
      case TChildEffect::FormColour:
        SetSkinColours(*c.Control, *data_);
        break;
      case TChildEffect::GridColour:
        SetRole(*c.Control, QPalette::Base, face);
        break;
      default:
        break;
    }
  }
}

void TWinSkinForm::SkinChildControls(QWidget& parent) {
  if (data_ == nullptr) return;
  const QColor face = FaceColour(data_);
  const auto served = [this](const QWidget* w) {
    return std::any_of(children_.begin(), children_.end(), [&](const auto& child) { return child->Control() == w; });
  };
  for (QObject* object : parent.children()) {
    auto* control = qobject_cast<QWidget*>(object);
    if (control == nullptr || control->isWindow()) continue;
    if (TagOf(control) % 100 == data_->DisableTag) continue;
    if (served(control)) continue;
    const TChildDecision d = DecideChildControl(*control, *data_);
    if (d.Rule == 0) continue;
    if (d.Effect != TChildEffect::None) {
      AddControlChange(*control, d.Effect);
      switch (d.Effect) {
        case TChildEffect::ToolBarColour:
          SetSkinColours(*control, *data_);
          control->setAutoFillBackground(false);
          break;
        case TChildEffect::StatusBarGrip:
          static_cast<QStatusBar*>(control)->setSizeGripEnabled(false);
          break;
        case TChildEffect::GridColour:
          SetRole(*control, QPalette::Base, face);
          SetViewColours(*control);
          break;
        case TChildEffect::ViewText:
          SetViewColours(*control);
          break;
        case TChildEffect::FormColour:
          SetSkinColours(*control, *data_);
          break;
        default:
          break;
      }
    }
    const TSkinChildFactory& factory = SkinChildFactory();
    const auto attach = [&](TSkinChildKind kind, QWidget& w, int option) {
      if (!factory) return;
      if (std::unique_ptr<TSkinChildObject> child = factory({kind, &w, data_, option, this})) {
        children_.push_back(std::move(child));
      }
    };
    if (d.Kind) attach(*d.Kind, *control, d.Option);
    if (d.RadioButtons) {
      for (QObject* o : control->children()) {
        auto* radio = qobject_cast<QWidget*>(o);
        if (radio != nullptr && radio->inherits("QRadioButton") && TagOf(radio) % 100 != data_->DisableTag) {
          attach(TSkinChildKind::RadioButton, *radio, 1);
        }
      }
    }
    if (d.PageTrackBars) {
      for (QWidget* bar : control->findChildren<QWidget*>()) {
        if (bar->inherits("QSlider") && !served(bar) && TagOf(bar) % 100 != data_->DisableTag) {
          attach(TSkinChildKind::TrackBar, *bar, 0);
        }
      }
    }
    if (d.Recurse) SkinChildControls(*control);
  }
}

void TWinSkinForm::RestoreControls() {
  for (auto it = changes_.rbegin(); it != changes_.rend(); ++it) {
    QWidget* c = it->Control;
    if (c == nullptr) continue;
    c->setPalette(it->OwnPalette ? it->Palette : QPalette());
    c->setAutoFillBackground(it->AutoFill);
    if (auto* bar = qobject_cast<QStatusBar*>(c)) bar->setSizeGripEnabled(it->Grip);
  }
  changes_.clear();
}

void TWinSkinForm::Recolour() {
  ApplyColour();
  for (const auto& child : children_) child->Recolour();
  const int state = State;
  State = wsReloading;
  CollectPopupMenus();
  ReSizeToFrame();
  State = state == wsStarting ? wsStarting : wsRunning;
  RepaintFrame();
}

void TWinSkinForm::ReloadSkin() {
  if (!window_ || data_ == nullptr || !data_->SkinLoaded()) return;
  const int state = State;
  State = wsReloading;
  FrameMetrics();
  MakeIconBitmap();
  if (menu_) menu_->Invalidate();
  ApplyColour();
  for (const auto& child : children_) child->Refresh();
  CollectPopupMenus();
  ReSizeToFrame();
  State = state;
  if (State != wsStarting) UpdateRegion(true);
  RepaintFrame();
}

// ---------------------------------------------------------------------------
// The look of the frame

int TWinSkinForm::FrameKind() const {
  if (!window_) return baseFrameKind_;
  // Full screen as the widget has it or as the window system does (without
  // a window manager the two can differ).
  const QWindow* native = window_->windowHandle();
  if ((window_->windowState() & Qt::WindowFullScreen) ||
      (native != nullptr && (native->windowStates() & Qt::WindowFullScreen))) {
    return fkBorderless;
  }
  return baseFrameKind_;
}

void TWinSkinForm::SyncFrameKind() {
  if (!frameTaken_ || !window_) return;
  const int kind = FrameKind();
  if (kind == appliedKind_) return;
  appliedKind_ = kind;
  // Full screen has no frame; the window system sizes the window, so only
  // the margins follow.
  FrameMetrics();
  ApplyMargins(frame_.Margins(), false);
  UpdateRegion(true);
  RepaintFrame();
}

void TWinSkinForm::FollowWindowManager() {
  if (!window_ || !frameTaken_) return;
  const int buttons = OfferedCaptionButtons(flags_);
  if (buttons == captionButtons_) return;
  captionButtons_ = buttons;
  if (systemMenu_) EnableSystemMenuItems();
  // Other title buttons are shown now, and the caption's shape is cut
  // round them.
  FrameMetrics();
  UpdateRegion(true);
  RepaintFrame();
}

bool TWinSkinForm::Sizeable() const {
  if (!window_) return false;
  return window_->minimumSize() != window_->maximumSize() && !(flags_ & Qt::MSWindowsFixedSizeDialogHint);
}

bool TWinSkinForm::FramePainted() const {
  return window_ && frameTaken_ && data_ != nullptr && data_->SkinLoaded() && State != wsStarting &&
         State != wsClosing && showState_ != ssMinimized && FrameKind() != fkBorderless;
}

const TFramePicture& TWinSkinForm::Picture() {
  const QSize size = window_ ? window_->size() : QSize();
  if (data_ == nullptr) {
    picture_ = TFramePicture();
    return picture_;
  }
  if (pictureDirty_ || picture_.Size != size || picture_.Active != active_) {
    std::vector<int> states;
    states.reserve(buttons_.size());
    for (const auto& b : buttons_) states.push_back(b->State);
    picture_ = ComposeFrame(*data_, Look(), states);
    for (std::size_t i = 0; i < buttons_.size() && i < picture_.Buttons.size(); ++i) {
      buttons_[i]->Bounds = picture_.Buttons[i].Bounds;
    }
    pictureDirty_ = false;
  }
  return picture_;
}

TFrameLook TWinSkinForm::Look() const {
  TFrameLook look;
  look.Size = window_ ? window_->size() : QSize();
  look.Active = active_;
  look.ShowState = showState_;
  look.FrameKind = FrameKind();
  look.CaptionButtons = captionButtons_;
  look.Caption = caption_;
  look.CaptionFont = captionFont_;
  look.Icon = icon_;
  return look;
}

int TWinSkinForm::CaptionClientWidth() const {
  if (!window_ || !frameTaken_ || data_ == nullptr) return 0;
  const int outer = CaptionFitWidth(*data_, Look());
  return outer > 0 ? std::max(0, outer - applied_.left() - applied_.right()) : 0;
}

TNCObject* TWinSkinForm::ObjectAt(QPoint point) {
  if (data_ == nullptr) return nullptr;
  const TFramePicture& picture = Picture();
  for (std::size_t i = 0; i < buttons_.size() && i < picture.Buttons.size(); ++i) {
    const TWinSysButton& b = *buttons_[i];
    if (picture.Buttons[i].Shown && b.Element().Action >= 0 && picture.Buttons[i].Bounds.contains(point)) {
      return buttons_[i].get();
    }
  }
  return nullptr;
}

void TWinSkinForm::InvalidateFrame(const QRect& area) {
  pictureDirty_ = true;
  if (window_ && frameTaken_) window_->update(area);
}

void TWinSkinForm::RepaintFrame() {
  for (const auto& b : buttons_) b->State = 1;
  hot_ = nullptr;
  pictureDirty_ = true;
  if (!window_ || !frameTaken_) return;
  window_->update(QRegion(window_->rect()).subtracted(window_->contentsRect()));
  if (menu_) menu_->Invalidate();
}

void TWinSkinForm::UpdateRegion(bool force) {
  if (!window_ || !frameTaken_) return;
  QWidget& w = *window_;
  const QSize size = w.size();
  if (size.isEmpty()) return;
  if (!FramePainted()) {
    if (maskSet_) w.clearMask();
    maskSet_ = false;
    regionSize_ = QSize();
    return;
  }
  if (!force && size == regionSize_) return;
  // The strip is composed at the new size first, so the top edge's shape
  // is the one of this size.
  pictureDirty_ = true;
  const std::optional<QRegion> region = FrameRegion(data_->Skin(), Picture());
  if (!region) {
    if (maskSet_) w.clearMask();
    maskSet_ = false;
    regionSize_ = QSize();
    return;
  }
  regionSize_ = size;
  region_ = *region;
  w.setMask(*region);
  maskSet_ = true;
}

void TWinSkinForm::PaintNonClient() {
  QWidget& w = *window_;
  QPainter painter(&w);
  if (translucent_ && maskSet_) {
    painter.save();
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.setClipRegion(QRegion(w.rect()).subtracted(region_));
    painter.fillRect(w.rect(), Qt::transparent);
    painter.restore();
  }
  PaintFramePicture(painter, Picture());
}
