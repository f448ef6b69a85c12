#pragma once
// Changing a window's flags without the traps of QWidget::setWindowFlags,
// which hides a window that is on screen and makes its native window
// anew: a dialog inside exec() would leave it, and an OpenGL view would
// lose its context.

#include <QPoint>
#include <QSize>
#include <Qt>

#include <optional>

class QWidget;

// Sets or clears one flag. A window without a native window just takes the
// flag. One with a native window keeps it, on screen or not (Qt makes the
// native window before it polishes a window it shows, and making it anew
// half-way through showing leaves the widget believing it has none): the
// widget's flags change and the window system is told of the new ones.
void SetWindowFlagLive(QWidget& window, Qt::WindowType flag, bool on);

// Where a window stands in the normal state, also while it is maximised:
// the visible corner (its frame's, whichever frame it has) and the size
// of the window itself (Qt's geometry, without a window manager's frame).
struct TNormalPlace {
  QPoint Corner;
  QSize Size;
};

// The normal place of a window as it is now. A maximised window's is the
// one it was last seen at in the normal state (Qt's normal geometry is not
// to be trusted: maximised by the window manager, the window may already
// have its new size when Qt learns of the new state).
TNormalPlace NormalPlaceOf(const QWidget& window);

// Takes the place a window in the normal state has now as its normal
// place at once (the program itself has just put it there).
void KeepNormalPlace(QWidget& window);

// Follows a top-level window's place in the normal state: called for its
// moves and resizes, as the skin manager sees them.
void FollowNormalPlace(QWidget& window);

// Switches a window on screen to or from the borderless look by making its
// native window anew, as only a main window may be: the window is shown
// again with the state (maximised, full screen) and the activation it had,
// and stands at place in the normal state (where it is now when none is
// given), now or when it is restored: its visible corner stays, whichever
// frame it has before and after. A window not on screen just takes the
// flag.
void RecreateWithFlag(QWidget& window, Qt::WindowType flag, bool on, std::optional<TNormalPlace> place = {});
