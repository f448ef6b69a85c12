// The mouse on the skinned window's frame: title buttons, moving and
// sizing by hand or through the window manager, the hover timer, and the
// title actions with the system menu.

#include <QApplication>
#include <QCoreApplication>
#include <QMdiSubWindow>
#include <QMouseEvent>
#include <QWindow>

#include <algorithm>

#include "skin/skin_events.h"
#include "skin/skin_form.h"
#include "skin/window_manager.h"

namespace {

// Maps a frame hit code to its sizing cursor, opposite corners sharing one diagonal shape
// (top-left with bottom-right). Every other code, the caption included, gives the arrow, which
// SetFrameCursor takes as a request to give the window its own cursor back.
Qt::CursorShape CursorOf(int hit) {
  switch (hit) {
    case fhLeft:
    case fhRight:
      return Qt::SizeHorCursor;
    case fhTop:
    case fhBottom:
      return Qt::SizeVerCursor;
    case fhTopLeft:
    case fhBottomRight:
      return Qt::SizeFDiagCursor;
    case fhTopRight:
    case fhBottomLeft:
      return Qt::SizeBDiagCursor;
    default:
      return Qt::ArrowCursor;
  }
}

// The edges a hit code moves, for startSystemResize and for DragTo; a corner is two edges, and any
// code that is not an edge or corner gives no edges.
Qt::Edges EdgesOf(int hit) {
  switch (hit) {
    case fhLeft:
      return Qt::LeftEdge;
    case fhRight:
      return Qt::RightEdge;
    case fhTop:
      return Qt::TopEdge;
    case fhBottom:
      return Qt::BottomEdge;
    case fhTopLeft:
      return Qt::TopEdge | Qt::LeftEdge;
    case fhTopRight:
      return Qt::TopEdge | Qt::RightEdge;
    case fhBottomLeft:
      return Qt::BottomEdge | Qt::LeftEdge;
    case fhBottomRight:
      return Qt::BottomEdge | Qt::RightEdge;
    default:
      return {};
  }
}
}  // namespace

// A drag already under way is served first, wherever the mouse is; only after that is the point
// hit-tested against the frame. Returning true keeps the event from the window; false hands it on,
// as for any point in the client area.
bool TWinSkinForm::HandleMouse(QMouseEvent* e) {
  QWidget& w = *window_;
  const QPoint p = e->position().toPoint();
  const QPoint g = e->globalPosition().toPoint();
  if (drag_ != dgNone) {
    const bool held = (e->buttons() & Qt::LeftButton) != 0;
    if (e->type() == QEvent::MouseMove && (held || dragByMenu_)) {
      // A pending move starts only once the mouse has gone the application's drag distance
      // (Manhattan length), so a plain click on the caption moves nothing: with a distance of 10,
      // going from (100,100) to (106,105) is 11 and starts it. The window system's own move is
      // tried first, and if it takes over, the skin's drag ends here.
      if (drag_ == dgPending && (g - dragStart_).manhattanLength() >= QApplication::startDragDistance()) {
        if (w.windowHandle() != nullptr && w.windowHandle()->startSystemMove()) {
          drag_ = dgNone;
          return true;
        }
        // No native window, or the window system refused: the skin moves the window itself, from
        // the geometry saved at the press.
        drag_ = dgMove;
      }
      if (drag_ == dgMove || drag_ == dgResize) DragTo(g);
      return true;
    }
    // Any other button event, or a move with the left button up while not moving by the menu, ends
    // the drag.
    if (e->type() == QEvent::MouseButtonRelease || e->type() == QEvent::MouseButtonPress ||
        e->type() == QEvent::MouseMove) {
      // The button came up (or, moving by the menu, a click ends it).
      if (dragByMenu_) w.releaseMouse();
      // A pending move ended by a move with the button up is not used up: it falls through so that
      // the hover state and cursor follow the mouse.
      const bool consumed = drag_ != dgPending || e->type() != QEvent::MouseMove;
      drag_ = dgNone;
      dragByMenu_ = false;
      if (consumed) return true;
    }
  }
  if (!FramePainted()) return false;
  // Sizing edges count only for a sizeable window in the normal state, so a maximised window's
  // border offers no sizing.
  const int hit = HitTestFrame(p, w.size(), frame_, Sizeable() && showState_ == ssNormal);
  if (hit == fhClient) {
    // Going from the frame into the client area gives back the window's cursor and makes the hot
    // title button normal.
    if (e->type() == QEvent::MouseMove) {
      RestoreCursor();
      if (hot_ != nullptr && active_) hot_->MouseLeave();
    }
    return false;
  }
  TNCObject* object = ObjectAt(p);
  switch (e->type()) {
    case QEvent::MouseMove:
      // Moves over an inactive window's frame are let go.
      if (!active_) return true;
      if (object != nullptr) {
        // MouseEnter is called only when the object under the mouse changes, not on every move
        // over the same button.
        if (object != hot_) object->MouseEnter();
      } else if (hot_ != nullptr) {
        hot_->MouseLeave();
      }
      // Over a title button the arrow is shown (the caption's cursor); elsewhere the edge's sizing
      // cursor.
      SetFrameCursor(object != nullptr ? fhCaption : hit);
      return true;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
      // Only a right press on the caption opens the system menu; other right clicks on the frame
      // are swallowed.
      if (e->button() == Qt::RightButton) {
        if (hit == fhCaption && e->type() == QEvent::MouseButtonPress) ShowSystemMenu(g);
        return true;
      }
      if (e->button() != Qt::LeftButton) return true;
      // The pressed button is remembered so that the release acts only on the button the press
      // began on.
      if (object != nullptr) {
        if (!active_) w.activateWindow();
        object->MouseDown();
        pressed_ = object;
        return true;
      }
      if (e->type() == QEvent::MouseButtonDblClick) {
        // Only the caption maximises and restores.
        if (hit == fhCaption) {
          if (showState_ != ssNormal) {
            w.showNormal();
          } else if (captionButtons_ & cbMaximize) {
            w.showMaximized();
          }
        }
        return true;
      }
      if (!active_) w.activateWindow();
      if (hit == fhCaption) {
        // A maximised window stays where it is.
        if (showState_ != ssMaximized) BeginMove(g);
      } else if (hit >= fhLeft) {
        BeginResize(hit, g);
      }
      return true;
    case QEvent::MouseButtonRelease:
      // The action runs only if the left button comes up over the button that was pressed and that
      // is still hot; moving off it before releasing cancels the click.
      if (e->button() == Qt::LeftButton && object != nullptr && object == hot_ && object == pressed_) {
        object->MouseUp();
        if (auto* button = dynamic_cast<TWinSysButton*>(object)) PerformTitleAction(*button, g);
      }
      if (e->button() == Qt::LeftButton) pressed_ = nullptr;
      return true;
    default:
      return true;
  }
}

// The window's cursor, and whether it had one set, are saved only at the first sizing cursor, so
// RestoreCursor brings back exactly that (or unsets it) however many shapes follow.
void TWinSkinForm::SetFrameCursor(int hit) {
  QWidget& w = *window_;
  const Qt::CursorShape shape = CursorOf(hit);
  if (shape == Qt::ArrowCursor) {
    RestoreCursor();
    return;
  }
  if (!cursorSet_) {
    hadCursor_ = w.testAttribute(Qt::WA_SetCursor);
    oldCursor_ = w.cursor();
    cursorSet_ = true;
  }
  w.setCursor(shape);
}

void TWinSkinForm::RestoreCursor() {
  if (!cursorSet_ || !window_) return;
  if (hadCursor_) {
    window_->setCursor(oldCursor_);
  } else {
    window_->unsetCursor();
  }
  cursorSet_ = false;
}

// Only arms the move; HandleMouse starts it once the mouse has gone the drag distance.
void TWinSkinForm::BeginMove(QPoint globalPoint) {
  drag_ = dgPending;
  dragStart_ = globalPoint;
  dragGeometry_ = window_->geometry();
}

void TWinSkinForm::BeginResize(int hit, QPoint globalPoint) {
  QWidget& w = *window_;
  // The window system's resize is tried first; the skin sizes by hand only when it refuses.
  if (w.windowHandle() != nullptr && w.windowHandle()->startSystemResize(EdgesOf(hit))) return;
  drag_ = dgResize;
  dragHit_ = hit;
  dragStart_ = globalPoint;
  dragGeometry_ = w.geometry();
}

// Each step is measured from the geometry saved at the start, not from the last position. Moving
// the left or top edge shifts the origin by what the size changed, so the opposite edge stays put:
// width 400, minimum 300, left edge dragged 150 to the right gives wanted 300, left grows by 100,
// and the right edge does not move.
void TWinSkinForm::DragTo(QPoint globalPoint) {
  QWidget& w = *window_;
  const QPoint d = globalPoint - dragStart_;
  if (drag_ == dgMove) {
    w.move(dragGeometry_.topLeft() + d);
    return;
  }
  const Qt::Edges edges = EdgesOf(dragHit_);
  const QSize lo = w.minimumSize();
  const QSize hi = w.maximumSize();
  int left = dragGeometry_.left();
  int top = dragGeometry_.top();
  int width = dragGeometry_.width();
  int height = dragGeometry_.height();
  if (edges & Qt::RightEdge) width = std::clamp(width + d.x(), lo.width(), hi.width());
  if (edges & Qt::BottomEdge) height = std::clamp(height + d.y(), lo.height(), hi.height());
  if (edges & Qt::LeftEdge) {
    const int wanted = std::clamp(width - d.x(), lo.width(), hi.width());
    left += width - wanted;
    width = wanted;
  }
  if (edges & Qt::TopEdge) {
    const int wanted = std::clamp(height - d.y(), lo.height(), hi.height());
    top += height - wanted;
    height = wanted;
  }
  w.setGeometry(left, top, width, height);
}

// Run on each hover timer tick: a hot title button or hot child control that the cursor has left,
// or a control that is gone, is told the mouse left.
void TWinSkinForm::HoverTick() {
  if (!window_) return;
  const QPoint cursor = window_->mapFromGlobal(QCursor::pos());
  if (hot_ != nullptr && !hot_->Bounds.contains(cursor)) hot_->MouseLeave();
  if (hotChild_ != nullptr) {
    QWidget* control = hotChild_->Control();
    if (control == nullptr || !control->rect().contains(control->mapFromGlobal(QCursor::pos()))) {
      // hotChild_ is cleared before MouseLeave, so a hot child named from inside that call is
      // kept.
      TSkinChildObject* child = hotChild_;
      hotChild_ = nullptr;
      child->MouseLeave();
    }
  }
}

// ---------------------------------------------------------------------------
// Title actions and the system menu

void TWinSkinForm::PerformTitleAction(const TWinSysButton& button, QPoint globalPoint) {
  QWidget& w = *window_;
  const QPointer<QWidget> target(&w);
  // Window changes are queued with a zero-delay timer, so they run after this mouse event returns,
  // and the QPointer skips them if the window is gone by then. showState_ is set at once, ahead of
  // the window's own state change.
  const auto later = [&](auto&& call) { QTimer::singleShot(0, &w, [target, call] { if (target) call(*target); }); };
  switch (button.Element().Action) {
    case 0:
      hover_.stop();
      later([](QWidget& x) { x.close(); });
      break;
    // Without the box the button of action 1 or 2 is hidden; one of action
    // 22 or 23 is shown all the same and does nothing then.
    case 1:
    case 22:
      if (showState_ == ssMaximized) {
        showState_ = ssNormal;
        later([](QWidget& x) { x.showNormal(); });
      } else if (captionButtons_ & cbMaximize) {
        showState_ = ssMaximized;
        hot_ = nullptr;
        later([](QWidget& x) { x.showMaximized(); });
      }
      break;
    case 2:
    case 23:
      if (showState_ != ssMinimized) {
        // Minimising needs the minimise box; restoring a minimised window does not.
        if (!(captionButtons_ & cbMinimize)) break;
        showState_ = ssMinimized;
        later([](QWidget& x) { x.showMinimized(); });
      } else {
        later([](QWidget& x) { x.showNormal(); });
      }
      break;
    case 3:
    case 11:
    case 12:
      ShowSystemMenu(globalPoint);
      break;
    case 7:
    case 60:
    case 8:
    case 61:
    case 9:
    case 62:
      // The buttons of a multiple-document child: no such windows here.
      break;
    default:
      // Every other action is posted to the window as smTitleAction, carrying the action number.
      PostSkinMessage(&w, smTitleAction, button.Element().Action);
      break;
  }
}

QMenu* TWinSkinForm::SystemMenu() {
  if (!window_) return nullptr;
  // The menu is built once, as a child of the window; each command's slot checks that the window
  // still exists. Every call checks for a window manager again and enables the items for the
  // present state.
  if (!systemMenu_) {
    systemMenu_ = new QMenu(window_);
    systemMenu_->setObjectName("SystemMenu");
    const auto add = [this](const char* name, const char* text, auto&& call) {
      // The texts go through the QMdiSubWindow translation context, so they share Qt's
      // translations of those words.
      QAction* a = systemMenu_->addAction(QCoreApplication::translate("QMdiSubWindow", text));
      a->setObjectName(name);
      connect(a, &QAction::triggered, this, [this, call] {
        if (window_) call(*window_);
      });
      return a;
    };
    TSystemMenuItems& c = systemItems_;
    c.scRestore = add("scRestore", "&Restore", [](QWidget& w) { w.showNormal(); });
    c.scMove = add("scMove", "&Move", [this](QWidget&) { StartMoveByMenu(); });
    c.scSize = add("scSize", "&Size", [this](QWidget&) { StartSizeByMenu(); });
    c.scMinimize = add("scMinimize", "Mi&nimize", [](QWidget& w) { w.showMinimized(); });
    c.scMaximize = add("scMaximize", "Ma&ximize", [](QWidget& w) { w.showMaximized(); });
    systemMenu_->addSeparator();
    c.scClose = add("scClose", "&Close", [](QWidget& w) { w.close(); });
    // Alt+F4 is only shown after a tab; no shortcut is bound to it.
    c.scClose->setText(c.scClose->text() + QStringLiteral("\tAlt+F4"));
  }
  // A window manager may have started or ended since the window was set
  // up.
  FindWindowManagerAgain();
  FollowWindowManager();
  EnableSystemMenuItems();
  return systemMenu_;
}

// Needs the items that SystemMenu makes; it reads them without checking.
void TWinSkinForm::EnableSystemMenuItems() {
  const bool normal = showState_ == ssNormal;
  systemItems_.scRestore->setEnabled(!normal);
  systemItems_.scMove->setEnabled(normal);
  systemItems_.scSize->setEnabled(normal && Sizeable());
  systemItems_.scMinimize->setEnabled((captionButtons_ & cbMinimize) != 0 && showState_ != ssMinimized);
  systemItems_.scMaximize->setEnabled((captionButtons_ & cbMaximize) != 0 && showState_ != ssMaximized);
}

void TWinSkinForm::ShowSystemMenu(QPoint globalPoint) {
  if (QMenu* menu = SystemMenu()) menu->popup(globalPoint);
}

void TWinSkinForm::StartMoveByMenu() {
  QWidget& w = *window_;
  // When the window system refuses, the mouse is grabbed and HandleMouse moves the window on every
  // move (dragByMenu_ holds with no button down) until the next click, which ends the drag and
  // releases the grab.
  if (w.windowHandle() != nullptr && w.windowHandle()->startSystemMove()) return;
  // Without a window manager the window follows the mouse until a click.
  drag_ = dgMove;
  dragByMenu_ = true;
  dragStart_ = QCursor::pos();
  dragGeometry_ = w.geometry();
  w.grabMouse();
}

void TWinSkinForm::StartSizeByMenu() {
  QWidget& w = *window_;
  // Sizing by the menu always moves the bottom-right corner.
  if (w.windowHandle() != nullptr && w.windowHandle()->startSystemResize(Qt::RightEdge | Qt::BottomEdge)) return;
  drag_ = dgResize;
  dragByMenu_ = true;
  dragHit_ = fhBottomRight;
  dragStart_ = QCursor::pos();
  dragGeometry_ = w.geometry();
  w.grabMouse();
}
