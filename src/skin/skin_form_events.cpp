// The skinned window's events: what it watches on its window (showing,
// activation, titles, states, the skin manager's messages) and hands on.

#include <QContextMenuEvent>
#include <QEvent>
#include <QMouseEvent>
#include <QWindow>

#include "skin/skin_events.h"
#include "skin/skin_form.h"
#include "skin/skin_form_private.h"
#include "skin/window_manager.h"

using skin_form_detail::ShownTitle;
using skin_form_detail::ShowStateOf;

bool TWinSkinForm::eventFilter(QObject* watched, QEvent* event) {
  if (window_ == nullptr) return false;
  if (menu_ && watched == menu_->Bar()) {
    switch (event->type()) {
      case QEvent::ActionAdded:
      case QEvent::ActionChanged:
      case QEvent::ActionRemoved:
        QTimer::singleShot(0, this, [this] {
          if (menu_) menu_->LoadMenu();
        });
        break;
      case QEvent::Resize:
        menu_->LoadMenu();
        break;
      default:
        break;
    }
    return false;
  }
  if (placeCheck_ && event->type() == QEvent::Expose && watched == window_->windowHandle() &&
      window_->windowHandle()->isExposed()) {
    placeCheck_ = false;
    QTimer::singleShot(0, this, [this] { KeepPlaceShown(); });
    return false;
  }
  if (watched != window_) return false;
  QWidget& w = *window_;
  switch (event->type()) {
    case QEvent::Show:
      // A window manager that frames a borderless window may have told Qt
      // a place the window never took: once the window is exposed, the
      // window system says where it is.
      if (frameTaken_ && (w.windowFlags() & Qt::FramelessWindowHint) && HasWindowManager() &&
          w.windowHandle() != nullptr) {
        placeCheck_ = true;
        w.windowHandle()->installEventFilter(this);
      }
      break;
    case QEvent::Paint:
      if (FramePainted()) {
        // The window paints first; the frame goes over its margins.
        static_cast<QObject&>(w).event(event);
        PaintNonClient();
        return true;
      }
      break;
    case QEvent::Resize:
      pictureDirty_ = true;
      SyncFrameKind();
      if ((State == wsRunning || State == wsReloading) && showState_ != ssMinimized) UpdateRegion();
      break;
    case QEvent::WindowActivate:
    case QEvent::WindowDeactivate:
      active_ = event->type() == QEvent::WindowActivate;
      if (active_) {
        // A window manager started since (or ended) activates the window
        // as it takes it over, or the user comes back to it.
        FindWindowManagerAgain();
        FollowWindowManager();
      }
      if (active_ && State == wsRunning && data_ != nullptr) {
        hover_.start();
      } else {
        hover_.stop();
      }
      RepaintFrame();
      break;
    case QEvent::WindowTitleChange:
      caption_ = ShownTitle(w);
      RepaintFrame();
      break;
    case QEvent::ModifiedChange:
      caption_ = ShownTitle(w);
      RepaintFrame();
      break;
    case QEvent::WindowIconChange:
      MakeIconBitmap();
      RepaintFrame();
      break;
    case QEvent::WindowStateChange:
      showState_ = ShowStateOf(w);
      // Minimised by the skin's button or menu and restored from the
      // window manager's side, the window would be shown minimised the
      // next time it is mapped.
      if (showState_ != ssMinimized && w.windowHandle() != nullptr) ForgetIconicStart(*w.windowHandle());
      SyncFrameKind();
      UpdateRegion(true);
      RepaintFrame();
      break;
    case QEvent::MouseMove:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
      if (FramePainted() || drag_ != dgNone) return HandleMouse(static_cast<QMouseEvent*>(event));
      break;
    case QEvent::ContextMenu: {
      // A right click on the frame has shown the system menu: the window's
      // own context menu must not open over it.
      const auto* menuEvent = static_cast<QContextMenuEvent*>(event);
      if (FramePainted() && menuEvent->reason() == QContextMenuEvent::Mouse &&
          !w.rect().marginsRemoved(applied_).contains(menuEvent->pos())) {
        return true;
      }
      break;
    }
    default:
      switch (SkinMessageOf(event)) {
        case smFinishSetup:
          FinishSetup();
          return true;
        case smRepaintFrame:
          if (FramePainted()) RepaintFrame();
          return true;
        case smRecolour:
          Recolour();
          return true;
        default:
          break;
      }
      break;
  }
  return false;
}
