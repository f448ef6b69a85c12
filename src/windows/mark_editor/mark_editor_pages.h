#pragma once
// The mark editor's controls, part by part. Each struct holds the widgets
// of one part of the window and its builder makes them (each named as the
// language table and the tests know it) and lays them out; the form
// holds one struct a part, so it reads as the window looks and keeps
// nothing but wiring and handlers.
//
// The builders run in the order the window is put together (tool bar,
// the mark, the four option pages, the sample, the position buttons): the
// order widgets are made in is the order the Tab key walks them.

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QRadioButton;
class QScrollArea;
class QSlider;
class QSpinBox;
class QTabWidget;
class QToolButton;
class QWidget;
class TColorSwatch;
class TGLPanel;
class TLinkLabel;
class TPaintBox;

// OK, Save, Help, Close, the mask editor and the viewer of the sample.
struct TMarkToolBar {
  QToolButton* tbOK = nullptr;
  QToolButton* tbSave = nullptr;
  QToolButton* tbHelp = nullptr;
  QToolButton* tbExit = nullptr;
  QToolButton* tbVeilpaint = nullptr;
  QToolButton* tbBrowseImage = nullptr;
};

// The mark itself: its name and kind, the picture file or the text, the
// view of the mark picture, and the page control the options go on.
struct TMarkPanel {
  QLabel* lblmarkName = nullptr;
  QLineEdit* edtName = nullptr;
  QRadioButton* rbImage = nullptr;
  QRadioButton* rbText = nullptr;
  QWidget* pnlImage = nullptr;
  QLabel* lblPicFile = nullptr;
  QLineEdit* edtImageFile = nullptr;
  QToolButton* SpeedButton1 = nullptr;
  QWidget* pnlText = nullptr;
  QLabel* lblText1 = nullptr;
  QPlainTextEdit* edtText = nullptr;
  QToolButton* sbF = nullptr;
  QToolButton* sbB = nullptr;
  QFrame* pnlFrame = nullptr;
  QScrollArea* ScrollBox1 = nullptr;
  TPaintBox* pbView = nullptr;

  QTabWidget* pcOptions = nullptr;
  QWidget* TabSheet1 = nullptr;
  QWidget* TabSheet2 = nullptr;
  QWidget* TabSheet3 = nullptr;
  QWidget* TabSheet4 = nullptr;
};

// Page 1: where the mark goes and how it blends.
struct TPlacingPage {
  QGroupBox* gbLocate = nullptr;
  QToolButton* PositionButtons[9] = {};
  QLabel* lblExcursionX = nullptr;
  QSpinBox* edtXEX = nullptr;
  QLabel* lblExcursionY = nullptr;
  QSpinBox* edtYEX = nullptr;
  QCheckBox* chkFlag = nullptr;
  TColorSwatch* pnlColor = nullptr;
  QLabel* lblEclosion = nullptr;
  QSpinBox* edtEclosion = nullptr;
  QLabel* lblRotate = nullptr;
  QSpinBox* edtRotate = nullptr;
  TColorSwatch* pnlRotateBackColor = nullptr;
  QLabel* lblClarity = nullptr;
  QSlider* tbClarity = nullptr;
  QLabel* lblClartiyPer = nullptr;
  QCheckBox* chkAuto = nullptr;
  QCheckBox* chkTilePic = nullptr;
};

// Page 2: the effects on the mark.
struct TEffectsPage {
  QCheckBox* chkMosaic = nullptr;
  QWidget* pnlMosaic = nullptr;
  QLabel* lblMosaicX = nullptr;
  QSpinBox* edtMosaicX = nullptr;
  QLabel* lblMosaicY = nullptr;
  QSpinBox* edtMosaicY = nullptr;
  QCheckBox* chkExposal = nullptr;
  QCheckBox* chkReSize = nullptr;
  QWidget* pnlReSize = nullptr;
  QLabel* lblReSizeX = nullptr;
  QSpinBox* edtReSizeX = nullptr;
  QLabel* lblReSizeY = nullptr;
  QSpinBox* edtReSizeY = nullptr;
  QToolButton* sbFitToCurrBackground = nullptr;
  QCheckBox* chkMix = nullptr;
};

// Page 3: the picture the mark is made of, its size, background and
// frame.
struct TSourcePage {
  QCheckBox* chkResizeSourceImage = nullptr;
  QWidget* pnlResizeSourceImage = nullptr;
  QCheckBox* chkResizeSourceImageOfScale = nullptr;
  QComboBox* cbxResizeSourceImageOfScale = nullptr;
  QWidget* pnlCustomSourceSize = nullptr;
  QLabel* lblResizeSourceImageSizeX = nullptr;
  QSpinBox* edtResizeSourceImageSizeX = nullptr;
  QLabel* lblResizeSourceImageSizeY = nullptr;
  QSpinBox* edtResizeSourceImageSizeY = nullptr;
  QComboBox* cbxDefaultSize = nullptr;
  QCheckBox* chkEnableSourceImageBackgroupColor = nullptr;
  QWidget* pnlEnableSourceImageBackgroupColor = nullptr;
  TColorSwatch* pnlSourceImageBackgroupColor = nullptr;
  QCheckBox* chkSourceImageBackgroundImage = nullptr;
  QToolButton* btnSourceImageBackgroundImage = nullptr;
  QCheckBox* chkSourceImageFrame = nullptr;
  QWidget* pnlSourceImageFrame = nullptr;
  QLabel* lblSourceImageFrameX = nullptr;
  QSpinBox* edtSourceImageFrameX = nullptr;
  QLabel* lblSourceImageFrameY = nullptr;
  QSpinBox* edtSourceImageFrameY = nullptr;
  TColorSwatch* pnlSourceImageFrameColor = nullptr;
  QCheckBox* chkSourceImageFrameFile = nullptr;
  QToolButton* btnSourceImageFrameFile = nullptr;
  QLabel* lblSourceImageFrameBevelInner = nullptr;
  QComboBox* cbxSourceImageFrameBevelInner = nullptr;
  QLabel* lblSourceImageFrameBevelOuter = nullptr;
  QComboBox* cbxSourceImageFrameBevelOuter = nullptr;
  QLabel* lblSourceImageFrameBevelWidth = nullptr;
  QSpinBox* edtSourceImageFrameBevelWidth = nullptr;
  QLabel* lblSourceImageFrameStyle = nullptr;
  QComboBox* cbxSourceImageFrameStyle = nullptr;
  QLabel* lblSourceImageFrameColorContrast = nullptr;
  QSpinBox* edtSourceImageFrameColorContrast = nullptr;
};

// Page 4: the mask the mark is blended through.
struct TMaskPage {
  QCheckBox* chkUseMask = nullptr;
  QWidget* pnlUseMask = nullptr;
  QToolButton* btnSelectMaskFile = nullptr;
  QLabel* lblMaskLeft = nullptr;
  QSpinBox* edtMaskLeft = nullptr;
  QLabel* lblMaskTop = nullptr;
  QSpinBox* edtMaskTop = nullptr;
  QLabel* lblMaskWidth = nullptr;
  QSpinBox* edtMaskWidth = nullptr;
  QLabel* lblMaskHeight = nullptr;
  QSpinBox* edtMaskHeight = nullptr;
  QToolButton* btnMaskFitOrigi = nullptr;
  QToolButton* btnMaskFitBackground = nullptr;
  QToolButton* btnMaskBlur = nullptr;
  QCheckBox* chkMaskTurn = nullptr;
};

// The marked sample, its file and the read-outs under it.
struct TSamplePanel {
  QWidget* pnlPreview = nullptr;
  TGLPanel* opGL = nullptr;
  TPaintBox* pbPreview = nullptr;
  QLabel* lblPreviewMessage = nullptr;
  QLabel* lblPreviewFile = nullptr;
  QLineEdit* edtPreviewFile = nullptr;
  QToolButton* SpeedButton3 = nullptr;
  QToolButton* sbClear = nullptr;
  QCheckBox* chkDrag = nullptr;
  TLinkLabel* lblSaveAs = nullptr;
  QLabel* lblColor = nullptr;
  QLabel* lblLocate = nullptr;
  QLabel* lblVer = nullptr;
};

// Each gives the widget that holds its part; the pages are filled in
// place.
QWidget* BuildMarkToolBar(QWidget* form, TMarkToolBar& c);
QWidget* BuildMarkPanel(QWidget* form, TMarkPanel& c);
void BuildPlacingPage(QWidget* page, TPlacingPage& c);
void BuildEffectsPage(QWidget* page, TEffectsPage& c);
void BuildSourcePage(QWidget* page, TSourcePage& c);
void BuildMaskPage(QWidget* page, TMaskPage& c);
QWidget* BuildSamplePanel(QWidget* form, TSamplePanel& c);
// The nine position buttons in the place box, in one exclusive group
// owned by groupOwner; a button's id is its anchor.
QButtonGroup* BuildPositionButtons(QWidget* groupOwner, TPlacingPage& c);
