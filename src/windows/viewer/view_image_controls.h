#pragma once
// The viewer's controls, part by part, named as the language table and
// the tests know them. TfrmViewImage holds one struct a part; it makes the
// tool bar's band and the picture area itself, and the popup menu and the
// tool bar's buttons in view_image_controls.cpp.

class QAction;
class QMenu;
class QToolBar;
class QToolButton;
class QWidget;
class TGLPanel;
class TPaintBox;

// The tool bar, in its band (the cool bar).
struct TViewerToolBar {
  QWidget* cbTools = nullptr;
  QToolBar* tbTools = nullptr;
  QToolButton* tbNext = nullptr;
  QToolButton* tbPrevious = nullptr;
  QToolButton* tbSlideshow = nullptr;
  QToolButton* tbZoomIn = nullptr;
  QToolButton* tbZoomOut = nullptr;
  QToolButton* tbZoomActual = nullptr;
  QToolButton* tbZoomBest = nullptr;
  QToolButton* tbZoomLock = nullptr;
  QToolButton* tbReload = nullptr;
  QToolButton* tbOptions = nullptr;
  QToolButton* tbExit = nullptr;
};

// The picture: the GL panel and the paint box on it.
struct TViewerPictureArea {
  TGLPanel* opGL = nullptr;
  TPaintBox* pbPreview = nullptr;
};

// The popup menu with its Edit, Rotate, Effect and System submenus; each
// command is an action of the window, so that its shortcut works while
// the menu is closed.
struct TViewerPopupMenu {
  QMenu* PopupMenu1 = nullptr;
  QAction* mnuNext = nullptr;
  QAction* mnuPrevious = nullptr;
  QAction* mnuSlideshow = nullptr;
  QAction* mnuZoomIn = nullptr;
  QAction* mnuZoomOut = nullptr;
  QAction* mnuZoomActual = nullptr;
  QAction* mnuZoomBest = nullptr;
  QAction* mnuZoomLock = nullptr;
  QAction* mnuLocationLock = nullptr;
  QAction* mnuReload = nullptr;
  QAction* mnuFullScreen = nullptr;
  QMenu* mnuEdit = nullptr;
  QAction* mnuCopy = nullptr;
  QAction* mnuCopyToClip = nullptr;
  QAction* mnuCopyFileTo = nullptr;
  QAction* mnuSave = nullptr;
  QAction* mnuSaveAs = nullptr;
  QAction* mnuDelete = nullptr;
  QMenu* mnuRotate = nullptr;
  QAction* mnuRotate90 = nullptr;
  QAction* mnuRotate180 = nullptr;
  QAction* mnuRotate270 = nullptr;
  QAction* mnuFilpHorizontal = nullptr;
  QAction* mnuFilpVertical = nullptr;
  QMenu* mnuEffect = nullptr;
  QAction* mnuBlur = nullptr;
  QAction* mnuSharpen = nullptr;
  QAction* mnuGrayscale = nullptr;
  QAction* mnuIncreaseBrightness = nullptr;
  QAction* mnuDiminishBrightness = nullptr;
  QAction* mnuIncreasecontrast = nullptr;
  QAction* mnuDiminishcontrast = nullptr;
  QAction* mnuOptions = nullptr;
  QMenu* System1 = nullptr;
  QAction* mnuDisplaypertain = nullptr;
  QAction* mnuExit = nullptr;
};
