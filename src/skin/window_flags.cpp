#include "skin/window_flags.h"

#include <QApplication>
#include <QPointer>
#include <QTimer>
#include <QVariant>
#include <QWidget>
#include <QWindow>

#include "skin/window_manager.h"

namespace {

// What is kept on a window of its place in the normal state, and the
// window manager's frame round it.
constexpr const char* NormalNowProperty = "stampwiseNormalPlace";
constexpr const char* NormalFrameProperty = "stampwiseNormalFrame";
constexpr int NormalPlaceSettles = 120;  // ms

bool Borderless(const QWidget& window) { return (window.windowFlags() & Qt::FramelessWindowHint) != 0; }

bool MaximisedOrFull(const QWidget& window) {
  return (window.windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen)) != 0;
}

QMargins FrameAround(const QWidget& window) {
  const QRect frame = window.frameGeometry();
  const QRect inner = window.geometry();
  return {inner.left() - frame.left(), inner.top() - frame.top(), frame.right() - inner.right(),
          frame.bottom() - inner.bottom()};
}

// The corner of what is seen of the window. Qt keeps the frame it knew
// round a window made borderless until the window system says otherwise.
QPoint VisibleCorner(const QWidget& window) {
  return Borderless(window) ? window.geometry().topLeft() : window.frameGeometry().topLeft();
}

QRect PlaceShown(const QWidget& window) { return {VisibleCorner(window), window.size()}; }

QRect Kept(const QWidget& window, const char* name) { return window.property(name).toRect(); }

void Keep(QWidget& window, const QRect& place) {
  window.setProperty(NormalNowProperty, place);
  if (!Borderless(window)) {
    const QMargins frame = FrameAround(window);
    if (!frame.isNull()) window.setProperty(NormalFrameProperty, QVariant::fromValue(frame));
  }
}

std::optional<QMargins> NotedNormalFrame(const QWidget& window) {
  const QVariant v = window.property(NormalFrameProperty);
  if (!v.isValid()) return std::nullopt;
  return v.value<QMargins>();
}

// The frame the window manager will put round the window when it is next
// shown with the flags it has now; the window is not on screen.
std::optional<QMargins> ComingFrame(QWidget& window) {
  if (!HasWindowManager() || Borderless(window)) return QMargins();
  if (QWindow* native = window.windowHandle()) {
    // Qt hands a hidden window's new flags to the window system only when
    // it shows it: the window manager answers from the hints it finds.
    native->setFlags(window.windowFlags());
    if (std::optional<QMargins> asked = AskFrameExtents(*native)) return asked;
  }
  return NotedNormalFrame(window);
}

// A window made anew and shown again is given the keyboard by the window
// manager while Qt still takes it for the window it was: Qt then misses
// the activation and draws the window inactive, and as the window manager
// sees nothing to change, a click does not mend it. Once the window
// system gives the window the keyboard, Qt is told.
void KeepActive(QWidget& window) {
  const QPointer<QWidget> guard(&window);
  for (const int after : {60, 200, 500}) {
    QTimer::singleShot(after, &window, [guard] {
      QWidget* w = guard;
      if (w == nullptr || !w->isVisible() || w->isActiveWindow() || w->windowHandle() == nullptr) return;
      if (HoldsInputFocus(*w->windowHandle()).value_or(false)) QApplication::setActiveWindow(w);
    });
  }
}

}  // namespace

void SetWindowFlagLive(QWidget& window, Qt::WindowType flag, bool on) {
  const Qt::WindowFlags wanted = on ? (window.windowFlags() | flag) : (window.windowFlags() & ~flag);
  if (wanted == window.windowFlags()) return;
  QWindow* native = window.windowHandle();
  if (native == nullptr) {
    window.setWindowFlag(flag, on);
    return;
  }
  window.overrideWindowFlags(wanted);
  native->setFlags(wanted);
}

TNormalPlace NormalPlaceOf(const QWidget& window) {
  if (!MaximisedOrFull(window)) return {VisibleCorner(window), window.size()};
  if (const QRect kept = Kept(window, NormalNowProperty); kept.isValid()) return {kept.topLeft(), kept.size()};
  const QRect normal = window.normalGeometry();
  if (!normal.isValid()) return {VisibleCorner(window), window.size()};
  QMargins frame;
  if (!Borderless(window)) frame = NotedNormalFrame(window).value_or(FrameAround(window));
  return {normal.topLeft() - QPoint(frame.left(), frame.top()), normal.size()};
}

void KeepNormalPlace(QWidget& window) {
  if (window.windowState() == Qt::WindowNoState) Keep(window, PlaceShown(window));
}

void FollowNormalPlace(QWidget& window) {
  if (!window.isVisible() || window.windowState() != Qt::WindowNoState) return;
  const QRect place = PlaceShown(window);
  if (place == Kept(window, NormalNowProperty)) return;
  // Maximised by the window manager, the window has its new size a moment
  // before Qt (and at times the window system) tells of the new state: a
  // place is kept only once it has stood for a while as a normal one.
  const QPointer<QWidget> guard(&window);
  QTimer::singleShot(NormalPlaceSettles, &window, [guard, place] {
    QWidget* w = guard;
    if (w == nullptr || !w->isVisible() || w->windowState() != Qt::WindowNoState || PlaceShown(*w) != place) return;
    if (const QWindow* native = w->windowHandle(); native != nullptr && HasWindowManager()) {
      if (ShownMaximised(*native).value_or(false)) return;
    }
    Keep(*w, place);
  });
}

void RecreateWithFlag(QWidget& window, Qt::WindowType flag, bool on, std::optional<TNormalPlace> place) {
  if (((window.windowFlags() & flag) != 0) == on) return;
  if (!window.isVisible()) {
    window.setWindowFlag(flag, on);
    return;
  }
  const Qt::WindowStates state = window.windowState();
  const bool normalState = !(state & (Qt::WindowMaximized | Qt::WindowFullScreen));
  const TNormalPlace wanted = place.value_or(NormalPlaceOf(window));
  const bool active = window.isActiveWindow();
  window.setWindowFlag(flag, on);
  // The window is off the screen now. Placed by its own corner (not its
  // frame's), the window manager builds the frame round it where it is;
  // a place by the frame's corner is one Qt corrects as soon as the frame
  // is known, and a window manager that reports the new frame at 0,0
  // before moving it there makes Qt put the window in the screen's corner.
  const std::optional<QMargins> frame = ComingFrame(window);
  // Shown in the normal state first and only then maximised (or made full
  // screen), the window is where the window manager restores it to, and Qt
  // and the window system agree on its state (one mapped maximised at
  // once is one Qt then never asks to restore).
  window.setWindowState(state & ~(Qt::WindowMaximized | Qt::WindowFullScreen));
  if (frame) {
    window.setGeometry(QRect(wanted.Corner + QPoint(frame->left(), frame->top()), wanted.Size));
  } else {
    // Nothing tells the frame: a move before the window is shown places
    // the frame's corner, which a window manager adds only later.
    window.resize(wanted.Size);
    window.move(wanted.Corner);
  }
  window.show();
  // The window stands at its normal place now, before the window manager
  // has had a word.
  window.setProperty(NormalNowProperty, QRect(wanted.Corner, wanted.Size));
  if (!normalState) window.setWindowState(state);
  if (active) {
    window.activateWindow();
    KeepActive(window);
  }
}
