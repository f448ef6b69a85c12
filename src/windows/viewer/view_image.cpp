/*
 * A window that shows one picture, either a given bitmap or a file of a list, zoomed and panned
 * over a tiled or solid background; it steps through the list by keys, wheel and slideshow,
 * animates GIFs of two or more frames and reads the next file ahead on a prefetcher. A file is
 * read into pictureBitmap_ with marks_ drawn on it, while base_ holds the unmarked picture,
 * refilled on demand. RenderVisiblePart turns pictureBitmap_ through zoom_ into plan_ and
 * displayBitmap_, PaintView lays that over backgroundBitmap_ into backBuffer_, and PaintPreview
 * draws backBuffer_. The window's size follows the picture through AdjustWindowToPicture or
 * ApplyZoom; settingBounds_ marks the moves the code makes itself, and ready_ holds rendering back
 * until FormShow has laid out the first picture. StopLoader must run before the window goes, so
 * that no loader thread outlives it.
 */
#include "windows/viewer/view_image.h"

#include <QApplication>
#include <QCursor>
#include <QFileDialog>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QRandomGenerator>
#include <QScreen>
#include <QStyle>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QWindow>

#include <algorithm>
#include <utility>

#include "app/gui_handler.h"
#include "app/messages.h"
#include "app/routines.h"
#include "app/settings.h"
#include "core/exceptions.h"
#include "core/files.h"
#include "formats/gif/gif_image.h"
#include "imaging/bitmap_ops.h"
#include "imaging/drawing.h"
#include "imaging/process.h"
#include "imaging/source_picture.h"
#include "skin/skin_manager.h"
#include "skin/window_flags.h"
#include "windows/form_support.h"
#include "windows/gui_handler_qt.h"
#include "windows/gl_panel.h"
#include "windows/image_convert.h"
#include "windows/setup.h"
#include "windows/shared_commands.h"

namespace {

// The information overlay's brush and line height.
const QColor OverlayBrush(255, 255, 180);
// Rows of the 11-pixel overlay font are stacked 13 pixels apart: the five rows take 65 pixels.
constexpr int OverlayLineHeight = 13;

// The GIF timer's first wait and its step once a GIF animates.
constexpr int GifFirstInterval = 100;
// The first tick comes 100 ms after a GIF is loaded; from then on timGIFTimer switches to 50 ms.
constexpr int GifInterval = 50;

}  // namespace

// ---------------------------------------------------------------------------

TViewerServices& TfrmViewImage::Services() {
  // Built once on first use, so members can be replaced before a viewer is made; the constructor
  // and Navigate fall back to the defaults when a member is empty.
  static TViewerServices services = DefaultServices();
  return services;
}

TViewerServices TfrmViewImage::DefaultServices() {
  TViewerServices s;
  s.ExecuteSetup = [](int page) { return TfrmSetup::Execute(page); };
  s.ChooseSaveName = [](QWidget* owner, const std::string& startName,
                        int& filterIndex) -> std::optional<std::string> {
    QFileDialog dialog(owner);
    PrepareFileDialog(dialog);
    dialog.setObjectName("spdSave");
    // The viewer asks about an existing file itself.
    dialog.setOption(QFileDialog::DontConfirmOverwrite, true);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    // JPEG appears twice, so indexOf + 1 numbers the types 1 to 5 for SaveDefaultExt: .jpg is 1
    // and .jpeg is 2.
    const QStringList filters = {"JPEG (*.jpg)", "JPEG (*.jpeg)", "GIF (*.gif)", "Bitmap (*.bmp)", "PNG (*.png)"};
    dialog.setNameFilters(filters);
    dialog.setDefaultSuffix(QString::fromStdString(SaveDefaultExt(1)));
    // A filter not in the list gives indexOf -1 and so number 0.
    QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog, [&dialog, filters](const QString& filter) {
      // spdSaveTypeChange: the default extension follows the filter.
      dialog.setDefaultSuffix(QString::fromStdString(SaveDefaultExt(static_cast<int>(filters.indexOf(filter)) + 1)));
    });
    dialog.selectFile(QString::fromStdString(startName));
    if (ExecAndGiveFocusBack(dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
    // filterIndex is given from 1, or 0 when the chosen filter is not in the list.
    filterIndex = static_cast<int>(filters.indexOf(dialog.selectedNameFilter())) + 1;
    return dialog.selectedFiles().first().toStdString();
  };
  s.LoadPicture = SourcePictureLoader();
  // bounded(count) gives a number from 0 to count - 1; Navigate reaches it only with a count above
  // zero.
  s.RandomIndex = [](int count) { return static_cast<int>(QRandomGenerator::global()->bounded(count)); };
  return s;
}

void TfrmViewImage::Execute(QWidget* owner, const TBitmap& bitmap, TViewMode mode, const std::string& fileName,
                            const TViewList& list, const std::vector<std::string>& markFiles) {
  // The viewer lives on the stack: Execute returns after the dialog closes, and the destructor
  // then runs FormDestroy.
  TfrmViewImage viewer(owner, bitmap, mode, fileName, list, markFiles);
  ExecAndGiveFocusBack(viewer);
}

TfrmViewImage::TfrmViewImage(QWidget* owner, const TBitmap& bitmap, TViewMode mode, const std::string& fileName,
                             const TViewList& list, const std::vector<std::string>& markFiles)
    : QDialog(owner),
      boxOwner_(this),
      mode_(mode == vmShellList || mode == vmConvList ? mode : vmBitmap),
      fileName_(fileName),
      given_(bitmap),
      list_(list),
      markFiles_(markFiles),
      loader_(Services().LoadPicture ? Services().LoadPicture : SourcePictureLoader()),
      prefetcher_(loader_) {
  // A list mode whose list is not valid falls back to vmBitmap as well, so later tests of mode_ !=
  // vmBitmap may rely on a usable list.
  if (mode_ != vmBitmap && !list_.Valid()) mode_ = vmBitmap;
  setObjectName("frmViewImage");
  setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint |
                 Qt::WindowCloseButtonHint);
  setSizeGripEnabled(false);
  const TProgramInfo& settings = ProgramInfo();
  zoom_.ReadFitSettings(settings);

  // given_ is made 24-bit before base_ copies it, so every bitmap of the drawing chain starts in
  // pf24bit.
  given_.SetPixelFormat(pf24bit);
  base_ = given_;
  for (TBitmap* b : {&pictureBitmap_, &cropBitmap_, &displayBitmap_, &backgroundBitmap_, &backBuffer_}) {
    b->SetPixelFormat(pf24bit);
  }

  ToolBar.cbTools = NewNamed<QWidget>(this, "cbTools");
  ToolBar.tbTools = new QToolBar(ToolBar.cbTools);
  ToolBar.tbTools->setObjectName("tbTools");
  ToolBar.tbTools->setIconSize(QSize(20, 20));
  PictureArea.opGL = new TGLPanel(this);
  PictureArea.opGL->setObjectName("opGL");
  PictureArea.opGL->setAutoFillBackground(true);
  QPalette black = PictureArea.opGL->palette();
  black.setColor(QPalette::Window, Qt::black);
  PictureArea.opGL->setPalette(black);
  PictureArea.pbPreview = NewNamed<TPaintBox>(PictureArea.opGL, "pbPreview");
  // The preview is not cleared before painting; PaintPreview covers every pixel itself, either
  // with backBuffer_ or with the solid colour.
  PictureArea.pbPreview->setAttribute(Qt::WA_OpaquePaintEvent);
  PictureArea.pbPreview->OnPaint = [this](QPainter& painter) { PaintPreview(painter, *PictureArea.pbPreview); };
  PictureArea.pbPreview->OnMouseDown = [this](Qt::MouseButton button, Qt::MouseButtons, QPoint pos) {
    PreviewMouseDown(button, pos);
  };
  PictureArea.pbPreview->OnMouseMove = [this](Qt::MouseButtons buttons, QPoint pos) { PreviewMouseMove(buttons, pos); };
  PictureArea.pbPreview->OnMouseUp = [this](Qt::MouseButton button, QPoint) { PreviewMouseUp(button); };
  PictureArea.pbPreview->OnDoubleClick = [this](Qt::MouseButton, QPoint) { close(); };
  PictureArea.pbPreview->OnContextMenu = [this](QPoint globalPos) { Popup.PopupMenu1->popup(globalPos); };
  PictureArea.pbPreview->OnWheel = [this](int delta) { PreviewWheel(delta); };

  timSlideshow = new QTimer(this);
  timSlideshow->setObjectName("timSlideshow");
  // Single shot: the slideshow timer fires once per start.
  timSlideshow->setSingleShot(true);
  connect(timSlideshow, &QTimer::timeout, this, [this] { Guarded([this] { timSlideshowTimer(); }); });
  timGIF = new QTimer(this);
  timGIF->setObjectName("timGIF");
  timGIF->setInterval(GifFirstInterval);
  connect(timGIF, &QTimer::timeout, this, [this] { Guarded([this] { timGIFTimer(); }); });

  CreateMenus();
  CreateToolBar();
  // The key table holds whatever was clicked: no control of the window
  // takes the keyboard (a focused tool button would take the arrows to
  // move its focus and Space to press itself), the window keeps it.
  for (QWidget* w : ToolBar.cbTools->findChildren<QWidget*>()) w->setFocusPolicy(Qt::NoFocus);
  for (QWidget* w : {static_cast<QWidget*>(ToolBar.cbTools), static_cast<QWidget*>(PictureArea.opGL),
                     static_cast<QWidget*>(PictureArea.pbPreview)}) {
    w->setFocusPolicy(Qt::NoFocus);
  }
  // Only the window takes focus, so the keys reach keyPressEvent and FormKeyDown.
  setFocusPolicy(Qt::StrongFocus);

  zoom_.ReadLocks(settings);
  ShowLocks();
  LoadTilePicture();
  zoom_.FullScreen = settings.ViewImageFullScreen;
  ToolBar.cbTools->setVisible(settings.ViewShowToolbar && !zoom_.FullScreen);
  UpdateCursor();
  // The minimum height keeps the tool bar plus a 10-pixel band of picture.
  setMinimumSize(120, ToolbarHeight() + 10);
  resize(640, 480);
  ApplyLanguageFont(this);
}

TfrmViewImage::~TfrmViewImage() { FormDestroy(); }

// ---- Life ----------------------------------------------------------------

void TfrmViewImage::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  Guarded([this] { FormShow(); });
}

void TfrmViewImage::FormShow() {
  // Everything below runs on the first show only; later shows, after a minimize for instance, do
  // nothing here.
  if (!firstShow_) return;
  firstShow_ = false;
  // The native window's events go to eventFilter, which notices when a window manager's frame
  // appears.
  if (QWindow* native = windowHandle()) native->installEventFilter(this);
  imageType_ = GetImageType(fileName_);
  ApplyLanguage();
  // One mark set for the viewer's life: the files are read once, not for
  // every picture or every GIF frame.
  if (mode_ != vmBitmap) marks_.Load(markFiles_);
  // In bitmap mode MarkPicture only copies the given picture into pictureBitmap_; a file is read
  // through ReadPicture, without the picture read ahead.
  std::string failure;
  if (mode_ != vmBitmap) {
    failure = ReadPicture(false);
  } else {
    MarkPicture();
  }
  zoom_.CenterX = zoom_.CenterY = 0;
  // While ready_ is false, resizeEvent only lays out and PaintPreview fills the solid colour, so
  // the window's sizing below shows no half-laid-out picture.
  ready_ = false;
  if (zoom_.FullScreen) {
    SetFullScreen(true);
  } else {
    AdjustWindowToPicture();
  }
  // The window is sized first, so the view's size is known before the initial zoom is computed
  // from it.
  LayoutView();
  ComputeInitialZoom();
  RenderVisiblePart();
  PaintView();
  ready_ = true;
  ApplyOptions();
  // Started for every picture; timGIFTimer returns at once unless an animated GIF is shown.
  timGIF->start();
  if (mode_ != vmBitmap) {
    // The picture after this one is read while this one is looked at:
    // opening travels forward, as Page Down does.
    const int count = list_.Count();
    ReadAhead(TNavigateKey::PageDown, list_.ItemIndex(), count);
  }
  if (!failure.empty()) {
    // The viewer stays on the file that did not load, so that stepping
    // goes on from it; why it did not load is shown once it is on screen.
    QMetaObject::invokeMethod(
        this, [failure] { Guarded([&] { ShowMsg(failure, mkError, SystemMessageCaption); }); }, Qt::QueuedConnection);
  }
}

// Runs on close, on done and on destruction, whichever comes first.
void TfrmViewImage::StopLoader() {
  timSlideshow->stop();
  timGIF->stop();
  slideRunning_ = false;
  // Every loader thread must be done before the viewer goes.
  prefetcher_.Wait();
}

void TfrmViewImage::closeEvent(QCloseEvent* event) {
  Guarded([this] { StopLoader(); });
  QDialog::closeEvent(event);
}

// An ending through accept or reject goes through done, a close of the window through closeEvent;
// both stop the loader.
void TfrmViewImage::done(int result) {
  Guarded([this] { StopLoader(); });
  QDialog::done(result);
}

void TfrmViewImage::FormDestroy() {
  // destroyed_ makes the work below happen once.
  if (destroyed_) return;
  destroyed_ = true;
  try {
    StopLoader();
    if (gif_) gif_->StopDraw();
    unsetCursor();
    TProgramInfo& settings = ProgramInfo();
    settings.ViewImageFullScreen = zoom_.FullScreen;
    zoom_.WriteLocks(settings);
  } catch (...) {
    // Going away must not throw; the settings keep their values.
  }
}

// ---- Language and options --------------------------------------------------

void TfrmViewImage::ApplyOptions() {
  // Reads the settings again, as after the setup dialog, and brings the window, menus and buttons
  // in line with them; it also runs after every new picture.
  const TProgramInfo& settings = ProgramInfo();
  zoom_.ReadFitSettings(settings);
  // isVisibleTo(this) reads the tool bar's own visibility flag, so this works before the window is
  // shown; in full screen the bar stays hidden and nothing changes here.
  const bool toolbarChanges = !zoom_.FullScreen && ToolBar.cbTools->isVisibleTo(this) != settings.ViewShowToolbar;
  if (toolbarChanges) ToolBar.cbTools->setVisible(settings.ViewShowToolbar);
  timSlideshow->setInterval(SlideInterval(settings.SlideDelay));
  // The window keeps its native window (and so stays in exec(), keeping
  // every other flag, the skin's borderless one too).
  SetWindowFlagLive(*this, Qt::WindowStaysOnTopHint, settings.ViewAlwaysTop);
  // SetFullScreen writes the setting too, so the next ApplyOptions finds no difference and toggles
  // nothing.
  if (settings.ViewImageFullScreen != zoom_.FullScreen) SetFullScreen(settings.ViewImageFullScreen);
  Popup.mnuFullScreen->setChecked(zoom_.FullScreen);
  Popup.mnuSlideshow->setChecked(slideRunning_);
  ToolBar.tbSlideshow->setChecked(slideRunning_);
  const bool hasFile = mode_ != vmBitmap;
  if (!hasFile) {
    Popup.mnuNext->setEnabled(false);
    Popup.mnuPrevious->setEnabled(false);
  } else {
    const int count = list_.Count();
    const TStepStart start = StepStart();
    // With 5 files and no gap, Next is off at place 4; after deleting the last one, count 4 with
    // the gap at 4 keeps Next off too (4 < 4 fails), while a gap at 2 leaves it on.
    Popup.mnuPrevious->setEnabled(count > 0 && start.Place > 0);
    Popup.mnuNext->setEnabled(count > 0 && start.Place < (start.Gap ? count : count - 1));
  }
  ToolBar.tbNext->setEnabled(Popup.mnuNext->isEnabled());
  ToolBar.tbPrevious->setEnabled(Popup.mnuPrevious->isEnabled());
  Popup.mnuSlideshow->setEnabled(hasFile);
  ToolBar.tbSlideshow->setEnabled(hasFile);
  // Commands on the file need a file.
  for (QAction* a : {Popup.mnuCopy, Popup.mnuCopyFileTo, Popup.mnuDelete}) a->setEnabled(hasFile && !fileName_.empty());
  // Save is enabled only where CanSaveInPlace allows it for this mode and file name.
  Popup.mnuSave->setEnabled(CanSaveInPlace(mode_, fileName_));
  UpdateCursor();
  if (toolbarChanges && ready_) {
    // The picture takes the tool bar's band, or gives it back, at once.
    LayoutView();
    RenderVisiblePart();
    PaintView();
  }
}

void TfrmViewImage::LoadTilePicture() {
  const TProgramInfo& settings = ProgramInfo();
  // Reset first, so a disabled or missing tile file leaves no tile from before.
  tilePicture_ = TBitmap();
  if (!settings.ViewEnableTiledImage || !FileExists(settings.ViewTiledImage)) return;
  try {
    tilePicture_ = LoadSourcePicture(settings.ViewTiledImage);
  } catch (const std::exception&) {
    tilePicture_ = TBitmap();  // an unreadable tile gives the solid colour
  }
}

void TfrmViewImage::UpdateCursor() {
  const bool hide = zoom_.FullScreen && ProgramInfo().ViewHideMouse;
  if (hide) {
    // The preview gets the blank cursor too, since a child's own cursor would show over the
    // window's.
    setCursor(Qt::BlankCursor);
    PictureArea.pbPreview->setCursor(Qt::BlankCursor);
  } else {
    unsetCursor();
    PictureArea.pbPreview->unsetCursor();
  }
}

void TfrmViewImage::SetFullScreen(bool on) {
  zoom_.FullScreen = on;
  // Writing the setting here keeps ApplyOptions from switching back.
  ProgramInfo().ViewImageFullScreen = on;
  // Flagged, so resizeEvent only lays out and eventFilter posts no refit for this change.
  settingBounds_ = true;
  if (on) {
    ToolBar.cbTools->hide();
    setWindowState(windowState() | Qt::WindowFullScreen);
    if (QScreen* s = screen()) setGeometry(s->geometry());
  } else {
    setWindowState(windowState() & ~Qt::WindowFullScreen);
    // Leaving full screen shows the tool bar whatever the setting; the ApplyOptions that Ctrl+F
    // runs afterwards hides it again when the setting is off.
    ToolBar.cbTools->setVisible(true);
  }
  settingBounds_ = false;
  Popup.mnuFullScreen->setChecked(on);
  UpdateCursor();
}

// ---- Pictures --------------------------------------------------------------

std::string TfrmViewImage::ReadPicture(bool useAhead) {
  // Returns the text of the failure, or an empty string when the picture was read.
  imageType_ = GetImageType(fileName_);
  // A running GIF stops drawing before it is dropped.
  if (gif_) gif_->StopDraw();
  gif_.reset();
  // What was loaded ahead is used when it is this file. Otherwise it is
  // dropped, its memory kept for the next load ahead.
  std::optional<TBitmap> ahead;
  if (useAhead && prefetcher_.Pending() == fileName_) {
    ahead = prefetcher_.Take(fileName_);
  } else {
    // KeepSpare keeps the dropped picture's memory only while spare_ is empty.
    KeepSpare(prefetcher_.Drop());
  }
  // The picture without marks is the file's until an effect changes it:
  // read again from the file when one asks for it.
  KeepSpare(std::move(base_));
  // The moved-from base_ is reset explicitly, so its emptiness tells EnsureBase to read the file
  // again.
  base_ = TBitmap();
  std::string failure;
  try {
    // A GIF is always read from the file, never from ahead: its first frame goes to base_, and
    // only a GIF of two or more frames keeps gif_ and a canvas of the same size.
    if (imageType_ == itGif) {
      auto gif = std::make_unique<TGIFImage>();
      gif->LoadFromFile(fileName_);
      PaintFirstGifFrame(*gif, base_);
      ++directLoads_;
      if (gif->Images().Count() >= 2) {
        gifCanvas_ = TBitmap(base_.Width(), base_.Height(), pf24bit);
        gif_ = std::move(gif);
        timGIF->setInterval(GifFirstInterval);
      }
      MarkPicture();
      // MarkPicture has already drawn the marks from base_ into pictureBitmap_, so the in-place
      // marking below is skipped.
      return failure;
    }
    if (ahead) {
      // The picture shown before is kept for the next load ahead.
      KeepSpare(std::move(pictureBitmap_));
      pictureBitmap_ = std::move(*ahead);
      ++prefetchHits_;
    } else {
      // Read into the memory of the picture shown before.
      loader_(fileName_, pictureBitmap_);
      ++directLoads_;
    }
  } catch (const std::exception& e) {
    // After a failure all three are empty; the marking below then finds nothing to draw on.
    base_.Clear();
    pictureBitmap_.Clear();  // a picture that does not load shows as none
    gif_.reset();
    failure = e.what();
  }
  pictureBitmap_.SetPixelFormat(pf24bit);
  // The marks are drawn on the picture read, where it lies: a step copies
  // no picture. Should drawing fail half-way, the file's picture is shown
  // without marks.
  if (!marks_.ApplyInPlace(pictureBitmap_)) {
    try {
      loader_(fileName_, pictureBitmap_);
    } catch (const std::exception&) {
      pictureBitmap_.Clear();
    }
    pictureBitmap_.SetPixelFormat(pf24bit);
  }
  // Whatever a picture was read into is the shown picture's now, so no
  // step faults in fresh memory for it.
  return failure;
}

int TfrmViewImage::PicturesHeld() const {
  // Counts the pictures holding memory: the prefetcher's retired ones, one for a pending load, and
  // each of base_, spare_ and pictureBitmap_ that is not empty, so a pending load with spare and
  // picture held and base_ empty counts 0 + 1 + 2 = 3.
  int held = static_cast<int>(prefetcher_.Retired()) + (prefetcher_.Pending().empty() ? 0 : 1);
  for (const TBitmap* b : {&base_, &spare_, &pictureBitmap_}) {
    if (b->Width() > 0 && b->Height() > 0) ++held;
  }
  return held;
}

void TfrmViewImage::KeepSpare(TBitmap picture) {
  // Only an empty spare is filled; a picture offered while spare_ holds one is freed when the
  // parameter goes.
  if (spare_.Width() <= 0 || spare_.Height() <= 0) spare_ = std::move(picture);
}

const TBitmap& TfrmViewImage::BasePicture() {
  EnsureBase();
  return base_;
}

void TfrmViewImage::EnsureBase() {
  if (base_.Width() > 0 && base_.Height() > 0) return;
  // In bitmap mode base_ is a copy of given_; in file mode the file is read again only while a
  // picture is shown, and base_ otherwise stays empty.
  if (mode_ == vmBitmap) {
    base_ = given_;
  } else if (pictureBitmap_.Width() > 0 && pictureBitmap_.Height() > 0) {
    // Read again into the spare picture's memory, if there is one.
    base_ = std::move(spare_);
    spare_ = TBitmap();
    loader_(fileName_, base_);
  }
  base_.SetPixelFormat(pf24bit);
}

void TfrmViewImage::MarkPicture() {
  if (mode_ == vmBitmap) {
    // A given bitmap gets no marks: the unmarked picture is copied as it is.
    CopyPictureInto(base_, pictureBitmap_);
    return;
  }
  marks_.Apply(base_, pictureBitmap_);
}

// The index is not used: the caller has already set fileName_ to the file to read.
void TfrmViewImage::LoadPicture(int) {
  ReadPicture(true);
  ShowNewPicture();
}

void TfrmViewImage::ShowNewPicture() {
  zoom_.ResetForNewPicture();
  AdjustWindowToPicture();
  LayoutView();
  ComputeInitialZoom();
  RenderVisiblePart();
  PaintView();
  ApplyOptions();
}

// ---- Geometry --------------------------------------------------------------

int TfrmViewImage::ToolbarHeight() const {
  // At least 1 while shown, so a tool bar whose size hint is 0 still counts as visible; 0 when
  // hidden.
  return ToolBar.cbTools->isVisibleTo(this) ? std::max(ToolBar.tbTools->sizeHint().height(), 1) : 0;
}

int TfrmViewImage::ToolbarMinWidth() const {
  return ToolBar.cbTools->isVisibleTo(this) ? ToolBar.tbTools->sizeHint().width() + 5 : 0;
}

// Zero margins until the native window exists and is visible, before the window manager has framed
// it.
QMargins TfrmViewImage::WindowManagerFrame() const {
  const QWindow* native = windowHandle();
  return native != nullptr && isVisible() ? native->frameMargins() : QMargins();
}

QRect TfrmViewImage::RoomForClient() {
  // The whole window, frame and title bar included, must fit the screen.
  // A skin's frame lies inside the window; a window manager's lies
  // outside it and is known only once it has framed the window.
  fittedFrame_ = WindowManagerFrame();
  // With 1920x1040 available, skin margins of 4 on every side and a frame of 1, 30, 1 and 1 (left,
  // top, right, bottom), the room is 1910 by 1001; fittedFrame_ remembers the frame this fit used.
  return screen()->availableGeometry().marginsRemoved(SkinFrameMarginsOf(this) + fittedFrame_);
}

void TfrmViewImage::PlaceClient(const QRect& room, const TRect& client, int toolbar) {
  settingBounds_ = true;
  // The client rectangle lies relative to the room and grows by the tool bar's height; the skin's
  // margins are added back, since a skin's frame lies inside the window's geometry.
  setGeometry(QRect(room.left() + client.Left, room.top() + client.Top, client.Right - client.Left,
                    client.Bottom - client.Top + toolbar)
                  .marginsAdded(SkinFrameMarginsOf(this)));
  settingBounds_ = false;
}

void TfrmViewImage::AdjustWindowToPicture() {
  if (zoom_.FullScreen) {
    if (QScreen* s = screen()) {
      settingBounds_ = true;
      setGeometry(s->geometry());
      settingBounds_ = false;
    }
    return;
  }
  // A maximized window keeps its size; fittedToZoom_ = false makes a later refit go through this
  // method again.
  if (screen() == nullptr || (windowState() & Qt::WindowMaximized)) return;
  fittedToZoom_ = false;
  const QRect room = RoomForClient();
  const TPoint picture{pictureBitmap_.Width(), pictureBitmap_.Height()};
  zoom_.Picture = picture;
  const TPoint wanted = zoom_.WindowPictureSize();
  const int toolbar = ToolbarHeight();
  // The picture gets the room's height less the tool bar's.
  const TRect r = WindowRectForPicture(TPoint{room.width(), room.height() - toolbar}, wanted, zoom_.SettingZoomFit,
                                       zoom_.SettingShrinkFit, ToolbarMinWidth());
  PlaceClient(room, r, toolbar);
}

void TfrmViewImage::ApplyZoom() {
  // The window is sized for the picture shown now: a reload after a turn
  // brings the file's own size back.
  zoom_.Picture = TPoint{pictureBitmap_.Width(), pictureBitmap_.Height()};
  if (!zoom_.FullScreen && !(windowState() & Qt::WindowMaximized) && screen() != nullptr) {
    fittedToZoom_ = true;
    const QRect room = RoomForClient();
    const int toolbar = ToolbarHeight();
    // Once a step has set FitOverride, the viewer's own FitEnlarge decides whether the window may
    // grow, not the setting.
    const bool mayEnlarge = zoom_.FitOverride ? zoom_.FitEnlarge : zoom_.SettingZoomFit;
    const TRect r = WindowRectForZoom(TPoint{room.width(), room.height() - toolbar}, zoom_.ZoomedSize(), mayEnlarge,
                                      ToolbarMinWidth());
    PlaceClient(room, r, toolbar);
  }
  // Layout and drawing run even in full screen or when maximized, where the window keeps its size.
  LayoutView();
  RenderVisiblePart();
  PaintView();
  UpdateTitle();
}

bool TfrmViewImage::eventFilter(QObject* watched, QEvent* event) {
  // refitPosted_ keeps one refit queued at a time however many Expose, Resize or Move events come.
  if (watched == windowHandle() && !refitPosted_ &&
      (event->type() == QEvent::Expose || event->type() == QEvent::Resize || event->type() == QEvent::Move)) {
    // A window manager frames the window after it was first fitted: once
    // its frame is known, the window is fitted again with it.
    if (ready_ && !settingBounds_ && WindowManagerFrame() != fittedFrame_) {
      refitPosted_ = true;
      // Queued, so the refit runs after the native event is handled, not inside it.
      QMetaObject::invokeMethod(this, [this] { Guarded([this] { RefitToFrame(); }); }, Qt::QueuedConnection);
    }
  }
  // The event is passed on: the filter only watches.
  return QDialog::eventFilter(watched, event);
}

void TfrmViewImage::RefitToFrame() {
  refitPosted_ = false;
  // The state is checked again, since the window may have gone full screen, been maximized or been
  // framed as fitted between posting and running.
  if (!ready_ || zoom_.FullScreen || (windowState() & Qt::WindowMaximized) || WindowManagerFrame() == fittedFrame_) {
    return;
  }
  // The refit uses the path that last sized the window: the zoom's, or the picture's.
  if (fittedToZoom_) {
    ApplyZoom();
    return;
  }
  AdjustWindowToPicture();
  LayoutView();
  ComputeInitialZoom();
  RenderVisiblePart();
  PaintView();
}

void TfrmViewImage::ComputeInitialZoom() {
  // Picture and view sizes are refreshed first, since zoom_ computes from them.
  zoom_.Picture = TPoint{pictureBitmap_.Width(), pictureBitmap_.Height()};
  zoom_.View = TPoint{PictureArea.pbPreview->width(), PictureArea.pbPreview->height()};
  zoom_.ComputeInitialZoom();
}

void TfrmViewImage::LayoutView() {
  const int toolbar = ToolbarHeight();
  // Inside the margins, where a skin draws its frame.
  const QRect inner = contentsRect();
  ToolBar.cbTools->setGeometry(inner.left(), inner.top(), inner.width(), toolbar);
  ToolBar.tbTools->setGeometry(0, 0, inner.width(), toolbar);
  // Negative sizes are clamped to 0 for a window smaller than its tool bar.
  PictureArea.opGL->setGeometry(inner.left(), inner.top() + toolbar, inner.width(),
                                std::max(0, inner.height() - toolbar));
  PictureArea.pbPreview->setGeometry(0, 0, PictureArea.opGL->width(), PictureArea.opGL->height());
  zoom_.View = TPoint{PictureArea.pbPreview->width(), PictureArea.pbPreview->height()};
  // The background is resized and repainted only when the view's size changed.
  if (backgroundBitmap_.Width() != zoom_.View.X || backgroundBitmap_.Height() != zoom_.View.Y) {
    backgroundBitmap_.SetSize(std::max(zoom_.View.X, 0), std::max(zoom_.View.Y, 0));
    PaintBackground();
  }
}

void TfrmViewImage::resizeEvent(QResizeEvent* event) {
  QDialog::resizeEvent(event);
  Guarded([this] {
    // Nothing happens before the first show, which does its own layout.
    if (!isVisible() || firstShow_) return;
    // While the program itself moves or sizes the window, its caller
    // renders once it is done.
    if (!ready_ || settingBounds_) {
      LayoutView();
      return;
    }
    // A window with no height runs the reload command instead of rendering.
    if (height() <= 0) {
      mnuReloadClick();
      return;
    }
    LayoutView();
    RenderVisiblePart();
    PaintView();
  });
}

// ---- Painting --------------------------------------------------------------

void TfrmViewImage::RenderVisiblePart() {
  zoom_.Picture = TPoint{pictureBitmap_.Width(), pictureBitmap_.Height()};
  zoom_.View = TPoint{PictureArea.pbPreview->width(), PictureArea.pbPreview->height()};
  plan_ = zoom_.RenderVisiblePart();
  // Fills cropBitmap_ and displayBitmap_ from pictureBitmap_ as plan_ says.
  RenderPlanInto(pictureBitmap_, plan_, cropBitmap_, displayBitmap_);
}

void TfrmViewImage::PaintBackground() {
  const TProgramInfo& settings = ProgramInfo();
  backgroundBitmap_.SetPixelFormat(pf24bit);
  if (backgroundBitmap_.Width() <= 0 || backgroundBitmap_.Height() <= 0) {
    backBuffer_ = backgroundBitmap_;
    return;
  }
  // The tile is used only when enabled and actually loaded; otherwise the solid colour fills the
  // whole bitmap.
  if (settings.ViewEnableTiledImage && tilePicture_.Width() > 0 && tilePicture_.Height() > 0) {
    TileBitmap(tilePicture_, backgroundBitmap_, 1);
  } else {
    backgroundBitmap_.Canvas().Brush.Color = settings.ViewSolidColor;
    backgroundBitmap_.Canvas().Brush.Style = bsSolid;
    backgroundBitmap_.Canvas().FillRect(TRect{0, 0, backgroundBitmap_.Width(), backgroundBitmap_.Height()});
  }
  backBuffer_ = backgroundBitmap_;
}

void TfrmViewImage::PaintView() {
  // The picture's old place may be larger than its new one.
  backBuffer_ = backgroundBitmap_;
  // An empty plan or display leaves the bare background.
  if (!plan_.Empty && displayBitmap_.Width() > 0) {
    backBuffer_.Canvas().Draw(plan_.Dest.Left, plan_.Dest.Top, displayBitmap_);
  }
  UpdateTitle();
  // Only schedules a repaint: PaintPreview draws backBuffer_ when the preview's paint event comes.
  PictureArea.pbPreview->update();
}

void TfrmViewImage::PaintPreview(QPainter& painter, const QWidget& box) {
  if (!ready_ || settingBounds_ || backBuffer_.Width() <= 0) {
    painter.fillRect(box.rect(), ToQColor(ProgramInfo().ViewSolidColor));
    return;
  }
  painter.drawImage(0, 0, WrapBitmap(backBuffer_));
  // The overlay of zoom, centre, size, bytes and name is drawn only while its menu item is
  // checked.
  if (!Popup.mnuDisplaypertain->isChecked()) return;
  const TProgramInfo& settings = ProgramInfo();
  const QString name = QString::fromStdString(settings.ViewShowFullPath ? fileName_ : ExtractFileName(fileName_));
  const QStringList lines = {
      QString(" Scale:%1 ").arg(static_cast<double>(zoom_.Zoom) / 10.0, 0, 'f', 2),
      QString(" Center:%1:%2 ").arg(zoom_.CenterX).arg(zoom_.CenterY),
      QString(" Size:%1x%2 ").arg(pictureBitmap_.Width()).arg(pictureBitmap_.Height()),
      QString(" Byte::%1 ").arg(fileName_.empty() ? 0 : std::max<std::int64_t>(GetFileSizeByName(fileName_), 0)),
      QString(" %1 ").arg(name),
  };
  QFont font = painter.font();
  font.setPixelSize(11);
  painter.setFont(font);
  const QFontMetrics metrics(font);
  for (int i = 0; i < lines.size(); ++i) {
    // Each row's box is as wide as its own text, so the rows form a ragged block at the top left.
    const QRect r(0, i * OverlayLineHeight, metrics.horizontalAdvance(lines[i]), OverlayLineHeight);
    painter.fillRect(r, OverlayBrush);
    painter.setPen(Qt::black);
    painter.drawText(r, Qt::AlignLeft | Qt::AlignVCenter, lines[i]);
  }
}

void TfrmViewImage::UpdateTitle() {
  const TProgramInfo& settings = ProgramInfo();
  const std::string name = settings.ViewShowFullPath ? fileName_ : ExtractFileName(fileName_);
  // The zoom is rounded to whole percent: 1234 gives (1239) / 10 = 123, 1235 gives 124.
  QString title =
      QString("%1% - %2x%3").arg((zoom_.Zoom + 5) / 10).arg(pictureBitmap_.Width()).arg(pictureBitmap_.Height());
  // A picture without a file (the mark editor's sample) has no name to
  // show, and no empty place for one between two dashes.
  if (!name.empty()) title += " - " + QString::fromStdString(name);
  setWindowTitle(title + " - " + titleText_);
}

// ---- Keyboard --------------------------------------------------------------

void TfrmViewImage::keyPressEvent(QKeyEvent* event) {
  bool handled = false;
  // If FormKeyDown throws, Guarded catches it, handled stays false and the key goes on to QWidget.
  Guarded([&] { handled = FormKeyDown(event->key(), event->modifiers()); });
  if (handled) {
    event->accept();
  } else {
    QWidget::keyPressEvent(event);  // not QDialog's: Enter and Esc are ours
  }
}

// Returns true for each key it consumes; any other key goes back to keyPressEvent.
bool TfrmViewImage::FormKeyDown(int key, Qt::KeyboardModifiers modifiers) {
  const auto renderExplicit = [this] {
    RenderVisiblePart();
    PaintView();
  };
  switch (key) {
    // Arrows move within the picture and render again; the window keeps its size.
    case Qt::Key_Left: zoom_.Move(-1, 0); renderExplicit(); return true;
    case Qt::Key_Right: zoom_.Move(1, 0); renderExplicit(); return true;
    case Qt::Key_Up: zoom_.Move(0, -1); renderExplicit(); return true;
    case Qt::Key_Down: zoom_.Move(0, 1); renderExplicit(); return true;
    case Qt::Key_Plus:
      // ZoomIn and ZoomOut tell whether the zoom changed; only then is the window fitted again
      // through ApplyZoom.
      if (zoom_.ZoomIn()) ApplyZoom();
      return true;
    case Qt::Key_Minus:
      if (zoom_.ZoomOut()) ApplyZoom();
      return true;
    case Qt::Key_Slash:
      zoom_.ZoomActual();
      ApplyZoom();
      return true;
    case Qt::Key_Asterisk:
      // The view's size is taken first, since ZoomBest fits into it; the window keeps its size.
      zoom_.View = TPoint{PictureArea.pbPreview->width(), PictureArea.pbPreview->height()};
      zoom_.ZoomBest();
      renderExplicit();
      return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Escape:
      // During a slideshow the first Enter or Esc only stops it; the next one closes the window.
      if (slideRunning_) {
        StopSlideshow();
        ApplyOptions();
      } else {
        close();
      }
      return true;
    case Qt::Key_F:
      // Plain F is not consumed and goes on to QWidget.
      if (!(modifiers & Qt::ControlModifier)) return false;
      SetFullScreen(!zoom_.FullScreen);
      ApplyOptions();
      ApplyZoom();
      return true;
    // Space, PageUp, PageDown, Home and End all step through Navigate, which does nothing for a
    // given bitmap.
    case Qt::Key_Space: Navigate(TNavigateKey::Space); return true;
    case Qt::Key_PageUp: Navigate(TNavigateKey::PageUp); return true;
    case Qt::Key_PageDown: Navigate(TNavigateKey::PageDown); return true;
    case Qt::Key_Home: Navigate(TNavigateKey::Home); return true;
    case Qt::Key_End: Navigate(TNavigateKey::End); return true;
    case Qt::Key_Delete: mnuDeleteClick(); return true;
    case Qt::Key_Pause: mnuSlideshowClick(); return true;
    default: return false;
  }
}

void TfrmViewImage::Navigate(TNavigateKey key) {
  if (mode_ == vmBitmap) return;
  const int count = list_.Count();
  if (count <= 0) return;
  // The global random index stands in when the services hold none.
  const TRandomIndex random = Services().RandomIndex ? Services().RandomIndex : DefaultServices().RandomIndex;
  const TStepStart start = StepStart();
  const int sequence = ProgramInfo().SlideSequence;
  // Right after a deletion the step starts from the deleted file's place, which may now hold the
  // following file.
  const int index = start.Gap ? NavigateFromGap(key, start.Place, count, sequence, random)
                              : NavigateIndex(key, start.Place, count, sequence, random);
  // A negative index leaves file, list and picture as they are.
  if (index < 0) return;
  // The deletion is forgotten, so StepStart goes back to the list's own ItemIndex.
  deletedFile_.clear();
  deletedPlace_ = -1;
  list_.Select(index);
  fileName_ = list_.FileName(index);
  zoom_.FitOverride = true;
  LoadPicture(index);
  // The next read ahead goes on in the direction of this step.
  ReadAhead(key, index, count);
}

TfrmViewImage::TStepStart TfrmViewImage::StepStart() const {
  // Only while fileName_ still names the deleted file: with a, b, c and b deleted at 2, the list
  // a, c has no place 2, so the start is {2, gap}; a list still holding b at 2 gives {2, no gap}.
  if (deletedPlace_ < 0 || fileName_ != deletedFile_) return {list_.ItemIndex(), false};
  const bool held = deletedPlace_ < list_.Count() && list_.FileName(deletedPlace_) == deletedFile_;
  return {deletedPlace_, !held};
}

void TfrmViewImage::ReadAhead(TNavigateKey key, int index, int count) {
  const int target = PrefetchIndex(key, index, count, ProgramInfo().SlideSequence);
  const std::string next = target >= 0 ? list_.FileName(target) : std::string();
  // No target, a file not to be read ahead or a missing file drops the load ahead and frees the
  // spare memory.
  if (!ReadsAhead(fileName_, next) || !FileExists(next)) {
    prefetcher_.Discard();
    spare_ = TBitmap();
    return;
  }
  // The same file pending is left to finish; otherwise loading starts in the spare's memory, which
  // leaves spare_ empty.
  if (prefetcher_.Pending() == next) return;  // on its way already
  prefetcher_.Start(next, std::move(spare_));
  spare_ = TBitmap();
}

// ---- Mouse -----------------------------------------------------------------

void TfrmViewImage::PreviewMouseDown(Qt::MouseButton button, const QPoint& pos) {
  if (button != Qt::LeftButton) return;
  panning_ = true;
  panStart_ = pos;
  // The centre at the press is kept, so each move pans from it by the whole distance since the
  // press, not step by step.
  panCenter_ = TPoint{zoom_.CenterX, zoom_.CenterY};
}

void TfrmViewImage::PreviewMouseMove(Qt::MouseButtons buttons, const QPoint& pos) {
  // The pan follows only while the left button alone is held; with another button down too, moves
  // are ignored.
  if (!panning_ || buttons != Qt::LeftButton) return;
  zoom_.Pan(panCenter_, pos.x() - panStart_.x(), pos.y() - panStart_.y());
  RenderVisiblePart();
  PaintView();
}

void TfrmViewImage::PreviewMouseUp(Qt::MouseButton button) {
  if (button == Qt::LeftButton) panning_ = false;
}

// A downward or zero delta steps as Page Down, an upward one as Page Up.
void TfrmViewImage::PreviewWheel(int delta) { FormKeyDown(delta < 1 ? Qt::Key_PageDown : Qt::Key_PageUp, Qt::NoModifier); }

// ---- GIF refresh -----------------------------------------------------------

void TfrmViewImage::timGIFTimer() {
  // The timer keeps running for every picture; only an animated GIF is redrawn.
  if (imageType_ != itGif || !gif_ || gif_->Images().Count() < 2) return;
  // From the first tick on the 100 ms first wait becomes the 50 ms step.
  timGIF->setInterval(GifInterval);
  // The GIF image's painter steps the frames; this samples the frame it
  // shows and marks it.
  gifCanvas_.Canvas().Brush.Color = clWhite;
  // The canvas is white under the frame; the frame is copied into base_ and marked from there into
  // pictureBitmap_.
  gif_->Draw(gifCanvas_.Canvas(), TRect{0, 0, gifCanvas_.Width(), gifCanvas_.Height()});
  CopyPictureInto(gifCanvas_, base_);
  MarkPicture();
  ++gifRedraws_;
  zoom_.OverrideFit();
  RenderVisiblePart();
  PaintView();
}
