#pragma once
// The main window's controls, part by part. Each struct holds the widgets
// of one part of the window, named as the language table and the tests
// know them; TfrmMain holds one struct a part and builds each in its own
// member of main_form_controls.cpp, in the window's order (the order
// widgets are made in is the order the Tab key walks them).

class QAction;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QProgressBar;
class QStatusBar;
class QToolBar;
class QToolButton;
class QTreeView;
class QWidget;
class TConvFileList;
class TElidedLabel;
class TFileFinder;
class TLayerListView;
class TPreviewPanel;
class TShellTreeView;

// The menu bar. Each command is one action; every control that stands for
// it follows it (on, off, triggering).
struct TMainMenus {
  QMenu* mnuFile = nullptr;
  QAction* mnuVeilpaint = nullptr;
  QAction* mnuInportMark = nullptr;
  QAction* mnuExportMark = nullptr;
  QAction* mnuExit = nullptr;
  QMenu* mnuMakemark = nullptr;
  QAction* mnuCreate = nullptr;
  QAction* mnuCreateToNewFolder = nullptr;
  QAction* mnuStopTran = nullptr;
  QMenu* mnuS0 = nullptr;
  QAction* mnuNewmark = nullptr;
  QAction* mnuEditmark = nullptr;
  QAction* mnuDelmark = nullptr;
  QMenu* mnuView = nullptr;
  QAction* mnuBrowse = nullptr;
  QAction* mnuRefresh = nullptr;
  QAction* mnuAutoFitWindow = nullptr;
  QMenu* mnuSkin = nullptr;
  QAction* mnuSkinDefault = nullptr;
  QAction* mnuSkin1 = nullptr;
  QAction* mnuSkin2 = nullptr;
  QAction* mnuSkin3 = nullptr;
  QAction* mnuSkin4 = nullptr;
  QMenu* mnuLanguagePack = nullptr;
  QMenu* mnuTools = nullptr;
  QAction* mnuSetup = nullptr;
  QMenu* mnuH0 = nullptr;
  QAction* mnuHelp = nullptr;
  QAction* mnuMainPage = nullptr;
  QAction* actViewPreview = nullptr;
};

// The popup menus of the mark list (its items follow the menu commands of
// the same name) and of the preview.
struct TMainPopupMenus {
  QMenu* PopupMenu1 = nullptr;
  QAction* miAddMark = nullptr;
  QAction* miEditMark = nullptr;
  QAction* miDelMark = nullptr;
  QAction* miInportMark = nullptr;
  QAction* miExportMark = nullptr;
  QAction* mnuRefreshMark = nullptr;
  QMenu* PopupMenu2 = nullptr;
  QAction* mnuSaveAs = nullptr;
};

// The tool bar. Each button but tbTutorial has its menu command as default
// action.
struct TMainToolBar {
  QToolBar* tbrMain = nullptr;
  QToolButton* tbMakeCurrently = nullptr;
  QToolButton* tbCreateToNewFolder = nullptr;
  QToolButton* tbStopTran = nullptr;
  QToolButton* tbNewmark = nullptr;
  QToolButton* tbEditmark = nullptr;
  QToolButton* tbDelmark = nullptr;
  QToolButton* tbSetup = nullptr;
  QToolButton* tbBrowse = nullptr;
  QToolButton* tbAutoFitWindow = nullptr;
  QToolButton* tbTutorial = nullptr;
  QToolButton* tbExit = nullptr;
  QLabel* imgWebPage = nullptr;
};

// The folder edit with its up and go buttons.
struct TMainAddressBar {
  QWidget* pnlAddress = nullptr;
  QLabel* lblAddress = nullptr;
  QLineEdit* edtAddress = nullptr;
  QToolButton* sbUP = nullptr;
  QToolButton* sbGo = nullptr;
};

// Left: the folder tree, the file list, the conversion list with its
// buttons, and the folder search.
struct TMainBrowsePane {
  TShellTreeView* tvwPath = nullptr;
  QTreeView* lvwFile = nullptr;
  QLabel* pnlSelectFile = nullptr;
  TConvFileList* lvwConvFile = nullptr;
  QToolButton* tbAddFile = nullptr;
  QToolButton* tbAddAll = nullptr;
  QToolButton* tbDelFile = nullptr;
  QToolButton* tbDelAllFile = nullptr;
  QToolButton* tbAddFolder = nullptr;
  QToolButton* tbStop = nullptr;
  TFileFinder* ffFind = nullptr;
};

// Right: the panel switches, the mark list, the layer list and the
// preview, whose parts (the view, its scroll bars, the GL panel and the
// paint box) are its own.
struct TMainMarkPane {
  QToolButton* SpeedButton3 = nullptr;
  QToolButton* SpeedButton4 = nullptr;
  QWidget* pnlmark = nullptr;
  QLabel* pnlmarkList = nullptr;
  QListWidget* chkMark = nullptr;
  QWidget* pnlSelectModel = nullptr;
  QLabel* pnlSelectmark = nullptr;
  TLayerListView* lvwSelectMark = nullptr;
  QToolButton* btnUp = nullptr;
  QToolButton* btnDown = nullptr;
  QToolButton* btnClear = nullptr;
  QToolButton* btnClearAll = nullptr;
  TPreviewPanel* pnlPreview = nullptr;
};

// Panel 0 the batch, panel 1 the preview and the search (both elide their
// texts to the room they get), and the progress bar.
struct TMainStatusBar {
  QStatusBar* sbBar = nullptr;
  TElidedLabel* Panels[2] = {};
  QWidget* pnlPosition = nullptr;
  QProgressBar* pbPosition = nullptr;
};
