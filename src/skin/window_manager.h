#pragma once
// Whether a window manager looks after the program's windows. Without one
// (a bare X server) nothing frames, iconifies or moves a window: the skin
// then offers no command that only a window manager can carry out.

#include <QMargins>
#include <QObject>
#include <QPoint>

#include <memory>
#include <optional>
#include <string>

class QAbstractNativeEventFilter;
class QWindow;

// The decision from what the desktop tells: the platform's name and, on
// X11, whether the root window names the check window that a running
// window manager keeps there (nothing when it could not be asked).
bool WindowManagerPresent(const std::string& platform, std::optional<bool> x11ManagerCheck);

// The answer kept, found on the first call.
bool HasWindowManager();

// A window manager can be started, or end, while the program runs: asks
// the window system again (not while tests give the answer themselves)
// and keeps the new answer. When it differs from the one kept,
// TWindowManagerWatch says so. Asking is a round trip to the X server:
// done when a window is activated or its system menu opened, and when
// the check window changes, never while painting.
void FindWindowManagerAgain();

// Tests give the answer themselves; nothing finds it again on the next
// call, and nobody is told (nothing: it is found again on the next call).
void SetWindowManagerAnswer(std::optional<bool> present);

// Tells when the answer found again differs from the one kept. On X it
// also watches the root window for the check window a window manager
// names there when it starts, and finds the answer again then.
class TWindowManagerWatch : public QObject {
  Q_OBJECT

 public:
  static TWindowManagerWatch& Instance();
  ~TWindowManagerWatch() override;

 signals:
  void AnswerChanged(bool present);

 private:
  TWindowManagerWatch();
  std::unique_ptr<QAbstractNativeEventFilter> checkWindow_;
};

// Where the window system shows a window's top-left corner, asked of the
// X server at the time of the call. Qt keeps the place last reported, and
// a window manager that frames a window without a border (every skinned
// window) can report it at the new frame's corner, 0,0, before it moves
// the frame to where the window asked to be, and then report nothing
// more. Nothing where it cannot be asked (other platforms, a window
// without its native window).
std::optional<QPoint> WindowOriginOnScreen(const QWindow& window);

// Asks the window system to put a window's corner at origin and nothing
// more: a request with the size Qt knows would undo a resize the window
// manager has not carried out yet. The window manager answers with the
// window's place and size, which Qt then keeps. False where it cannot be
// asked (other platforms, and while tests give the answer themselves).
bool AskToPlaceWindow(const QWindow& window, QPoint origin);

// The frame the window manager puts round a window that is not on screen
// when it is shown with the flags it has now, asked of the window manager
// and waited for a moment. Nothing where it cannot be asked (other
// platforms, no window manager, one that does not answer, and while tests
// give the window's place themselves).
std::optional<QMargins> AskFrameExtents(const QWindow& window);

// Whether the window system shows a window maximised or full screen now,
// which Qt may learn only after it has seen the window's new size.
// Nothing where it cannot be asked.
std::optional<bool> ShownMaximised(const QWindow& window);

// Whether the window system gives a window the keyboard now. Nothing
// where it cannot be asked.
std::optional<bool> HoldsInputFocus(const QWindow& window);

// Tests give the answer themselves (nothing: ask the window system).
void SetWindowOriginAnswer(std::optional<QPoint> origin);

// Qt minimising a window itself also marks it, in the hints the window
// manager reads whenever the window is mapped, to be shown minimised;
// when the window manager restores it (from a task bar), Qt leaves that
// mark, so the next time the window is hidden and shown again (a skin
// switch, the main window coming back after the viewer) it is minimised
// once more. Takes the mark away; true when there was one to take.
bool ForgetIconicStart(const QWindow& window);
