#pragma once
// The settings window's controls, page by page. Each struct holds the
// widgets of one page (and the radio groups whose ids are the stored
// values) and its builder makes them, named as the language table and the
// tests know them, and lays them out; the form holds one struct a page
// and keeps the wiring, loading and saving.
//
// The builders run in the order of the pages: the order widgets are made
// in is the order the Tab key walks them. Radio groups belong to the
// form (groupOwner), so that they live as long as it does.

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QObject;
class QPushButton;
class QRadioButton;
class QSlider;
class QTabWidget;
class QWidget;
class TDelaySpinEdit;

// The pages and the window's two buttons.
struct TSetupFrame {
  QTabWidget* pcMain = nullptr;
  QWidget* tsGeneral = nullptr;
  QWidget* tsJPG = nullptr;
  QWidget* tsGIF = nullptr;
  QWidget* tsBMP = nullptr;
  QWidget* tsViewer = nullptr;
  QWidget* tsSlideShow = nullptr;
  QPushButton* btnOK = nullptr;
  QPushButton* btnExit = nullptr;
};

struct TSetupGeneralPage {
  QGroupBox* rgOutFileFormat = nullptr;
  QRadioButton* rbOutputDefault = nullptr;
  QRadioButton* rbOutputJpg = nullptr;
  QRadioButton* rbOutputGif = nullptr;
  QRadioButton* rbOutputBmp = nullptr;
  QRadioButton* rbOutputPng = nullptr;
  QRadioButton* rbOutputPcx = nullptr;
  QRadioButton* rbOutputTga = nullptr;
  QLabel* lblFileFilter = nullptr;
  QComboBox* edtFilter = nullptr;
  QLabel* lblExt1 = nullptr;
  QLabel* lblExt2 = nullptr;
  QLabel* lblExt3 = nullptr;
  QCheckBox* chkAutoLocateOldPath = nullptr;
  QCheckBox* chkEnabledShellnook = nullptr;
  QPushButton* btnShowMouse = nullptr;
  // Id = the stored output type.
  QButtonGroup* OutputGroup = nullptr;
};

struct TSetupJpgPage {
  QCheckBox* chkKeepJpgCompress = nullptr;
  QSlider* tbJpgCompress = nullptr;
  QLabel* lblJpgCompress = nullptr;
};

struct TSetupGifPage {
  QCheckBox* chkDither = nullptr;
  QGroupBox* gbDither = nullptr;
  QRadioButton* rbDither[7] = {};
  QCheckBox* chkPalette = nullptr;
  QGroupBox* gbPalette = nullptr;
  QRadioButton* rbPalette[8] = {};
  QGroupBox* gbCompress = nullptr;
  QRadioButton* rbLZW = nullptr;
  QRadioButton* rbRLE = nullptr;
  QCheckBox* chkOnlyAddFirst = nullptr;
  QCheckBox* chkDisableAnimate = nullptr;
  // Ids = the stored dither, palette and compression codes.
  QButtonGroup* DitherGroup = nullptr;
  QButtonGroup* PaletteGroup = nullptr;
  QButtonGroup* CompressGroup = nullptr;
};

struct TSetupBmpPage {
  QCheckBox* chkKeepSourceFileColor = nullptr;
  QGroupBox* gbBmpColorSetup = nullptr;
  QComboBox* cbxBmpColorSetup = nullptr;
};

struct TSetupViewerPage {
  QCheckBox* chkHideMainAtViewImage = nullptr;
  QGroupBox* gbAutoSize = nullptr;
  QCheckBox* chkShrinkFit = nullptr;
  QCheckBox* chkZoomFit = nullptr;
  QGroupBox* gbWindowAttributes = nullptr;
  QCheckBox* chkAlwaysTop = nullptr;
  QCheckBox* chkFullScreen = nullptr;
  QCheckBox* chkHideMouse = nullptr;
  QGroupBox* gbBackground = nullptr;
  QRadioButton* rbSolidColor = nullptr;
  QRadioButton* rbTiledImage = nullptr;
  QLabel* pnlSolidColor = nullptr;
  QPushButton* btnSolidColor = nullptr;
  QLineEdit* edtTiledImage = nullptr;
  QPushButton* btnTiledImage = nullptr;
  QGroupBox* gbShowHide = nullptr;
  QCheckBox* chkShowToolbar = nullptr;
  QCheckBox* chkShowFullPath = nullptr;
  // Id 0 solid colour, 1 tiled picture.
  QButtonGroup* BackgroundGroup = nullptr;
};

struct TSetupSlideShowPage {
  QGroupBox* gbSequence = nullptr;
  QRadioButton* rbForward = nullptr;
  QRadioButton* rbReverse = nullptr;
  QRadioButton* rbRandom = nullptr;
  QGroupBox* gbDelay = nullptr;
  QSlider* tbDelay = nullptr;
  QLabel* lblDelay = nullptr;
  TDelaySpinEdit* edtDelay = nullptr;
  QLabel* lblMilliseconds = nullptr;
  // Id = the stored slideshow order.
  QButtonGroup* SequenceGroup = nullptr;
};

// The page control with its six empty pages, OK and Exit.
void BuildSetupFrame(QWidget* form, TSetupFrame& c);
void BuildGeneralPage(QWidget* page, QObject* groupOwner, TSetupGeneralPage& c);
void BuildJpgPage(QWidget* page, TSetupJpgPage& c);
void BuildGifPage(QWidget* page, QObject* groupOwner, TSetupGifPage& c);
void BuildBmpPage(QWidget* page, TSetupBmpPage& c);
void BuildViewerPage(QWidget* page, QObject* groupOwner, TSetupViewerPage& c);
void BuildSlideShowPage(QWidget* page, QObject* groupOwner, TSetupSlideShowPage& c);
