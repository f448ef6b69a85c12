/*
 * Keeps the single skin manager, which skins an application's top-level windows and popup menus.
 * An application-wide event filter watches Polish, Show, Hide and WindowActivate. Each skinned
 * window is wrapped in a TWinSkinForm held in windows_; each watched menu gets the manager's style
 * and, while shown, a TWinSkinPopMenu in popups_. Skin components register as TSkinData, and
 * ChooseSkinData picks one per window by its kind. The bulk actions (skin all, unskin all, skin
 * changed) wait in pendingAction_ for a single-shot timer, which can start only once a window has
 * been activated. Free functions give other code a skinned window's frame margins and caption
 * width.
 */
#include "skin/skin_manager.h"
#include "skin/window_flags.h"

#include <QApplication>
#include <QEvent>
#include <QMenu>
#include <QWidget>

#include <algorithm>
#include <cctype>

#include "skin/skin_events.h"
#include "skin/skin_form.h"
#include "skin/skin_menu_draw.h"
#include "skin/skin_popup.h"
#include "skin/skin_style.h"

namespace {

// Milliseconds before a requested bulk action runs; requests made while it waits do not restart
// it.
constexpr int ActionInterval = 250;

// Holds the one instance. The constructor sets it, and the destructor clears it only if it still
// points at that manager.
TSkinManage*& InstancePointer() {
  static TSkinManage* instance = nullptr;
  return instance;
}

// Each char goes through unsigned char, so bytes above 127 do not reach tolower as negative
// values.
std::string Lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

// Message boxes and the standard dialogs, which a dialog-kind skin
// component serves.
bool IsSystemDialogClass(const std::string& lowerName) {
  // Exact matches on lowercase class names, so subclasses with other names do not count as
  // dialogs.
  static const char* const names[] = {"qmessagebox", "qfiledialog",     "qcolordialog",  "qfontdialog",
                                      "qinputdialog", "qprogressdialog", "qerrormessage", "qprintdialog"};
  return std::any_of(std::begin(names), std::end(names), [&](const char* n) { return lowerName == n; });
}

// Qt's own windows that are never skinned: popups (menus have skins of
// their own), tool tips, splash screens and the like.
bool IsQtOwnWindow(const QWidget& w) {
  // Window kinds not listed here are still left alone when they bypass the window manager.
  switch (w.windowType()) {
    case Qt::Popup:
    case Qt::ToolTip:
    case Qt::SplashScreen:
    case Qt::Desktop:
    case Qt::ForeignWindow:
    case Qt::SubWindow:
      return true;
    default:
      return (w.windowFlags() & Qt::BypassWindowManagerHint) != 0;
  }
}

}  // namespace

// Reads the dynamic "Tag" property; a missing or non-integer value gives 0.
int TagOf(const QObject* object) {
  if (object == nullptr) return 0;
  bool ok = false;
  const int tag = object->property("Tag").toInt(&ok);
  return ok ? tag : 0;
}

// Empty margins when there is no manager, no window, or the window is not skinned.
QMargins SkinFrameMarginsOf(const QWidget* window) {
  TSkinManage* manager = TSkinManage::Instance();
  if (manager == nullptr || window == nullptr) return {};
  TWinSkinForm* form = manager->SkinnedWindow(window);
  return form != nullptr ? form->AppliedFrame() : QMargins();
}

int SkinCaptionClientWidth(const QWidget* window) {
  TSkinManage* manager = TSkinManage::Instance();
  if (manager == nullptr || window == nullptr) return 0;
  const TWinSkinForm* form = manager->SkinnedWindow(window);
  return form != nullptr ? form->CaptionClientWidth() : 0;
}

// The instance pointer is set before the filter is installed, so events filtered from then on find
// the manager through Instance().
TSkinManage::TSkinManage() : style_(std::make_unique<TSkinStyle>(*this)) {
  InstancePointer() = this;
  timer_.setInterval(ActionInterval);
  timer_.setSingleShot(true);
  connect(&timer_, &QTimer::timeout, this, [this] { DoTimer(); });
  InstallHook();
}

// The timer stops first so DoTimer cannot run during teardown. Windows are unskinned last to
// first, each marked as closing.
TSkinManage::~TSkinManage() {
  timer_.stop();
  if (QCoreApplication* app = QCoreApplication::instance()) app->removeEventFilter(this);
  for (std::size_t i = windows_.size(); i-- > 0;) {
    windows_[i]->State = TWinSkinForm::wsClosing;
    windows_[i]->Unskin();
  }
  windows_.clear();
  popups_.clear();
  // Menus keep the application's style once the skin has gone.
  for (const QPointer<QMenu>& m : watchedMenus_) {
    if (m && m->style() == style_.get()) m->setStyle(nullptr);
  }
  watchedMenus_.clear();
  if (InstancePointer() == this) InstancePointer() = nullptr;
}

TSkinManage* TSkinManage::Instance() { return InstancePointer(); }

void TSkinManage::InstallHook() {
  if (QCoreApplication* app = QCoreApplication::instance()) app->installEventFilter(this);
}

// ---------------------------------------------------------------------------
// The skin components

void TSkinManage::AddSkinData(TSkinData& data) {
  // A component added twice is kept once.
  if (std::find(skinData_.begin(), skinData_.end(), &data) == skinData_.end()) skinData_.push_back(&data);
}

// Every window and popup using the component is told to drop it, and current_ forgets it too.
void TSkinManage::RemoveSkinData(TSkinData& data) {
  skinData_.erase(std::remove(skinData_.begin(), skinData_.end(), &data), skinData_.end());
  if (current_ == &data) current_ = nullptr;
  for (const auto& w : windows_) {
    if (w->Data() == &data) w->ClearSkinData();
  }
  for (const auto& p : popups_) {
    if (p->Data() == &data) p->ClearSkinData();
  }
}

// Before the first activation, SkinAll and UnskinAll only set enabled_. Any action, SkinChanged
// included, also stays in pendingAction_, and the first WindowActivate starts the timer to run it.
void TSkinManage::SetAction(int action) {
  pendingAction_ = action;
  if (activationCount_ > 0) {
    // A newer action replaces one that waits; the wait is not prolonged.
    if (!timer_.isActive()) timer_.start();
    return;
  }
  // The program is still starting: windows are skinned as they come.
  if (action == TSkinManagerLink::SkinAll) enabled_ = true;
  if (action == TSkinManagerLink::UnskinAll) enabled_ = false;
}

void TSkinManage::SetCurrentSkinData(TSkinData* data) { current_ = data; }

// Reloads every skinned window's skin at once, with no repaint.
void TSkinManage::ReloadAll() {
  for (std::size_t i = 0; i < windows_.size(); ++i) windows_[i]->ReloadSkin();
}

// The action is taken and cleared before it runs, so a SetAction made during it waits anew.
// SkinChanged reloads every window before repainting any, then calls DoSkinChanged on current_
// once and forgets it.
void TSkinManage::DoTimer() {
  timer_.stop();
  const int action = pendingAction_;
  pendingAction_ = 0;
  switch (action) {
    case TSkinManagerLink::SkinAll: {
      enabled_ = true;
      bulk_ = true;
      const QWidgetList forms = QApplication::topLevelWidgets();
      for (qsizetype i = forms.size(); i-- > 0;) SkinWindow(forms[i]);
      bulk_ = false;
      break;
    }
    case TSkinManagerLink::UnskinAll:
      enabled_ = false;
      UnskinAllWindows();
      break;
    case TSkinManagerLink::SkinChanged: {
      for (std::size_t i = 0; i < windows_.size(); ++i) windows_[i]->ReloadSkin();
      for (std::size_t i = 0; i < windows_.size(); ++i) {
        windows_[i]->RepaintFrame();
        if (QWidget* w = windows_[i]->Handle()) w->update();
      }
      if (TSkinData* data = current_) {
        data->DoSkinChanged();
        current_ = nullptr;
      }
      break;
    }
    default:
      break;
  }
}

// Walks from the last form so that removing one by index does not shift those still to visit.
void TSkinManage::UnskinAllWindows() {
  for (std::size_t i = windows_.size(); i-- > 0;) {
    windows_[i]->Unskin();
    RemoveWindowObject(i);
  }
}

// Only the first sfMainform component decides; CanSkinForm may turn doSkin off. Without such a
// component every class may be skinned.
bool TSkinManage::CanSkin(const std::string& className) {
  bool doSkin = true;
  for (TSkinData* data : skinData_) {
    if (data->SkinFormtype == sfMainform) {
      data->CanSkinForm(className, doSkin);
      return doSkin;
    }
  }
  return doSkin;
}

// Order of choice: an sfOnlyThisForm component owned by this window, then an sfDialog one for a
// standard dialog class, then an sfMainform one, and within each kind the last registered wins. If
// none fits, the first registered is used. Example: with a main-form and a dialog component, a
// QMessageBox gets the dialog one and every other window the main-form one.
TSkinData* TSkinManage::ChooseSkinData(const QWidget* window) const {
  TSkinData* chosen = nullptr;
  for (TSkinData* data : skinData_) {
    if (data->SkinFormtype == sfOnlyThisForm && window != nullptr && data->OwnerForm == window) chosen = data;
  }
  if (chosen != nullptr) return chosen;
  if (window != nullptr && IsSystemDialogClass(Lower(window->metaObject()->className()))) {
    for (TSkinData* data : skinData_) {
      if (data->SkinFormtype == sfDialog) chosen = data;
    }
    if (chosen != nullptr) return chosen;
  }
  for (TSkinData* data : skinData_) {
    if (data->SkinFormtype == sfMainform) chosen = data;
  }
  if (chosen != nullptr) return chosen;
  return skinData_.empty() ? nullptr : skinData_.front();
}

// ---------------------------------------------------------------------------
// Windows

bool TSkinManage::SkinWindow(QWidget* window) {
  // Each refusal returns false, as does a window that is already skinned; only a newly made form
  // returns true.
  if (!enabled_ || window == nullptr) return false;
  if (SkinnedWindow(window) != nullptr) return false;
  if (!bulk_ && !window->isWindow()) return false;
  if (!window->isWindow()) return false;
  if (window->width() <= 0 || window->height() <= 0) return false;
  if (TagOf(window) == NeverSkinTag) return false;
  if (IsQtOwnWindow(*window)) return false;
  if (!CanSkin(window->metaObject()->className())) return false;
  TSkinData* data = ChooseSkinData(window);
  if (data == nullptr || !data->SkinLoaded()) return false;

  auto form = std::make_unique<TWinSkinForm>(*this);
  TWinSkinForm* raw = form.get();
  windows_.push_back(std::move(form));
  // This lets WindowDestroyed drop the form; RemoveWindowObject disconnects it again.
  connect(window, &QObject::destroyed, this, [this](QObject* gone) { WindowDestroyed(gone); });
  raw->InitFromForm(*data, *window);
  // Setup is completed later, through smFinishSetup posted to the window.
  PostSkinMessage(window, smFinishSetup, 0, 1000);
  return true;
}

// Returns false for a window that is not skinned.
bool TSkinManage::UnskinWindow(QWidget* window) {
  for (std::size_t i = 0; i < windows_.size(); ++i) {
    if (windows_[i]->Handle() == window) {
      windows_[i]->State = TWinSkinForm::wsClosing;
      windows_[i]->Unskin();
      RemoveWindowObject(i);
      return true;
    }
  }
  return false;
}

// The form is moved out before the erase, so it lives until its window's destroyed connection is
// cut. The null slot removes every connection from that signal to this manager.
void TSkinManage::RemoveWindowObject(std::size_t index) {
  std::unique_ptr<TWinSkinForm> form = std::move(windows_[index]);
  windows_.erase(windows_.begin() + static_cast<std::ptrdiff_t>(index));
  if (QWidget* w = form->Handle()) disconnect(w, &QObject::destroyed, this, nullptr);
}

// The first form whose window this is, or whose handle is already null, is forgotten, unskinned
// and erased.
void TSkinManage::WindowDestroyed(QObject* window) {
  // The window is half gone: its object is let go without touching it.
  for (std::size_t i = 0; i < windows_.size(); ++i) {
    TWinSkinForm& form = *windows_[i];
    if (form.Handle() == nullptr || form.Handle() == window) {
      form.State = TWinSkinForm::wsClosing;
      form.Forget();
      form.Unskin();
      windows_.erase(windows_.begin() + static_cast<std::ptrdiff_t>(i));
      return;
    }
  }
}

// A null window never matches, even against a form whose handle is null.
TWinSkinForm* TSkinManage::SkinnedWindow(const QWidget* window) const {
  for (const auto& w : windows_) {
    if (w->Handle() == window && window != nullptr) return w.get();
  }
  return nullptr;
}

TWinSkinForm* TSkinManage::WindowOfMenuBar(const QWidget* bar) const {
  if (bar == nullptr) return nullptr;
  for (const auto& w : windows_) {
    if (w->MenuBar() != nullptr && w->MenuBar()->Bar() == bar) return w.get();
  }
  return nullptr;
}

// ---------------------------------------------------------------------------
// Popup menus

void TSkinManage::WatchMenu(QMenu* menu) {
  // Each menu is watched once, and dead pointers are pruned before a new one is added. A menu that
  // has a style of its own keeps it.
  for (const QPointer<QMenu>& m : watchedMenus_) {
    if (m == menu) return;
  }
  watchedMenus_.erase(std::remove_if(watchedMenus_.begin(), watchedMenus_.end(),
                                     [](const QPointer<QMenu>& m) { return m.isNull(); }),
                      watchedMenus_.end());
  watchedMenus_.emplace_back(menu);
  if (!menu->testAttribute(Qt::WA_SetStyle)) menu->setStyle(style_.get());
  // Before it sizes itself, so that the skin measures its items.
  connect(menu, &QMenu::aboutToShow, this, [this, menu] { SkinPopupMenu(menu); });
  connect(menu, &QMenu::aboutToHide, this, [this, menu] { DetachPopup(menu); });
  connect(menu, &QObject::destroyed, this, [this, menu] { DetachPopup(menu, true); });
}

// The already-attached test makes aboutToShow and the Show event attach a menu only once. The
// first window that claims the menu sets its road, which otherwise stays mrSystem.
void TSkinManage::SkinPopupMenu(QMenu* menu) {
  if (!enabled_ || menu == nullptr || PopupSkin(menu) != nullptr) return;
  TSkinData* data = ChooseSkinData(menu);
  if (data == nullptr || !data->SkinLoaded()) return;
  if (!menu->testAttribute(Qt::WA_SetStyle)) menu->setStyle(style_.get());
  int road = mrSystem;
  for (const auto& w : windows_) {
    road = w->MenuRoad(menu);
    if (road != mrSystem) break;
  }
  auto popup = std::make_unique<TWinSkinPopMenu>();
  popup->Attach(menu, data, road);
  popups_.push_back(std::move(popup));
  popupOpen_ = true;
}

// Detaches the first popup for this menu or with an already null menu; gone lets it forget the
// menu first. popupOpen_ clears once no popup remains.
void TSkinManage::DetachPopup(const QMenu* menu, bool gone) {
  for (std::size_t i = 0; i < popups_.size(); ++i) {
    if (popups_[i]->Menu() == menu || popups_[i]->Menu() == nullptr) {
      if (gone) popups_[i]->Forget();
      popups_[i]->Detach();
      popups_.erase(popups_.begin() + static_cast<std::ptrdiff_t>(i));
      break;
    }
  }
  if (popups_.empty()) popupOpen_ = false;
}

TWinSkinPopMenu* TSkinManage::PopupSkin(const QMenu* menu) const {
  for (const auto& p : popups_) {
    if (p->Menu() == menu && menu != nullptr) return p.get();
  }
  return nullptr;
}

// ---------------------------------------------------------------------------
// The hook

bool TSkinManage::eventFilter(QObject* watched, QEvent* event) {
  // Every event passes on; the filter never consumes one.
  const QEvent::Type type = event->type();
  if (type == QEvent::Move || type == QEvent::Resize) {
    // Only windows a window manager frames and restores have a normal
    // place: menus and tips come and go where they are put.
    if (watched->isWidgetType()) {
      auto* window = static_cast<QWidget*>(watched);
      const Qt::WindowType kind = window->windowType();
      if (kind == Qt::Window || kind == Qt::Dialog) FollowNormalPlace(*window);
    }
    return false;
  }
  if (type != QEvent::Polish && type != QEvent::Show && type != QEvent::Hide && type != QEvent::WindowActivate) {
    return false;
  }
  // Menus are handled first, because a QMenu is a window too and would otherwise reach the window
  // cases.
  if (auto* menu = qobject_cast<QMenu*>(watched)) {
    switch (type) {
      case QEvent::Polish:
        WatchMenu(menu);
        break;
      case QEvent::Show:
        WatchMenu(menu);
        SkinPopupMenu(menu);
        break;
      case QEvent::Hide:
        DetachPopup(menu);
        break;
      default:
        break;
    }
    return false;
  }
  auto* window = qobject_cast<QWidget*>(watched);
  if (window == nullptr || !window->isWindow()) return false;
  switch (type) {
    case QEvent::Polish:
      // Before the first showing: the window's frame goes before its native
      // window is on screen.
      if (!window->isVisible()) SkinWindow(window);
      break;
    case QEvent::Show:
      SkinWindow(window);
      break;
    case QEvent::WindowActivate:
      // Only the first activation counts; it starts the timer when an action is waiting, and later
      // activations only try to skin.
      if (activationCount_ == 0) {
        activationCount_ = 1;
        if (pendingAction_ != 0) timer_.start();
      }
      SkinWindow(window);
      break;
    default:
      break;
  }
  return false;
}

// Registers a factory that makes a TSkinManage.
void InstallSkinManager() {
  SetSkinManagerFactory([] { return std::make_unique<TSkinManage>(); });
}
