/*
 * Runs the modal editor for one mark, kept as the first layer of markSet_. Execute builds the
 * form, runs it and reports whether it saved. The constructor creates the controls, connects their
 * signals (each handler under Guarded) and shows the creation state; the first show loads the
 * mark, sets ready_ and builds the mark picture and the preview. The controls are read into a
 * TMarkOptions by FormOptions and filled from one by ShowOptions, with number fields found through
 * NumberControl and flags through FlagBox. Most handlers change a control and then call
 * RefreshPreview, while the mark picture is rebuilt only once ready_ is set.
 */
#include "windows/mark_editor/mark_editor.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QSlider>
#include <QSpinBox>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

#include "app/messages.h"
#include "app/routines.h"
#include "app/settings.h"
#include "core/exceptions.h"
#include "core/files.h"
#include "core/scope_exit.h"
#include "core/strings.h"
#include "imaging/bitmap_ops.h"
#include "imaging/process.h"
#include "imaging/source_picture.h"
#include "windows/form_support.h"
#include "windows/gui_handler_qt.h"
#include "windows/gl_panel.h"
#include "windows/image_convert.h"
#include "windows/mark_editor/mark_editor_captions.h"
#include "windows/mark_editor/mark_editor_pages.h"
#include "windows/mark_editor/mark_editor_widgets.h"
#include "windows/mark_editor/mark_text.h"
#include "windows/position.h"
#include "windows/shared_commands.h"
#include "windows/viewer/view_image.h"

namespace {

// Turns a standard string into a QString for the line edits and labels.
QString Q(const std::string& s) { return QString::fromStdString(s); }

}  // namespace

// ---------------------------------------------------------------------------

TMakeMarkServices TfrmMakeMark::DefaultServices() {
  // The default services wrap the shared picture, save-name and colour dialogs, a modal font
  // dialog, the detached program start and the image viewer.
  TMakeMarkServices s;
  s.ChoosePicture = [](QWidget* owner, const std::string& title, const std::string& folder) {
    return ChoosePictureToOpen(owner, title, folder);
  };
  s.ChooseSaveName = [](QWidget* owner, const std::string& initialName) {
    return ChoosePictureSaveName(owner, initialName);
  };
  s.ChooseColor = [](QWidget* owner, TColor initial) { return ChooseColorDialog(owner, initial); };
  // A cancelled font dialog yields nullopt, which sbFClick takes as no change.
  s.ChooseFont = [](QWidget* owner, const TMarkFont& initial) -> std::optional<TMarkFont> {
    TMarkFontDialog dialog(initial, owner);
    if (ExecAndGiveFocusBack(dialog) != QDialog::Accepted) return std::nullopt;
    return dialog.ChosenFont();
  };
  s.StartProgram = [](const std::string& program, const std::string& folder) {
    return StartProgramDetached(program, folder);
  };
  // The marked sample alone, as the viewer shows one picture.
  s.ViewPicture = [](QWidget* owner, const TBitmap& picture) { TfrmViewImage::Execute(owner, picture, vmBitmap, ""); };
  return s;
}

// Built once on the first call and shared by every editor form; a test may replace fields through
// the returned reference.
TMakeMarkServices& TfrmMakeMark::Services() {
  static TMakeMarkServices services = DefaultServices();
  return services;
}

// The dialog's own result is ignored: the answer is Saved(), and saved_ is set only in tbOKClick
// after SaveMark succeeded, so Exit, the close box or a failed save all report false.
bool TfrmMakeMark::Execute(bool editExisting, const std::string& markName) {
  TfrmMakeMark form(editExisting, markName, ModalOwner());
  ExecAndGiveFocusBack(form);
  return form.Saved();
}

TfrmMakeMark::TfrmMakeMark(bool editExisting, const std::string& markName, QWidget* owner)
    : QDialog(owner), editExisting_(editExisting), oldName_(markName) {
  setObjectName("frmMakeMark");
  // A plain dialog frame with a title, a close box and a maximize button.
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::WindowMaximizeButtonHint);
  // Both the working picture and the mark picture start as 24-bit bitmaps.
  workBitmap_.SetPixelFormat(pf24bit);
  markPicture_.SetPixelFormat(pf24bit);
  // A single-shot timer with a zero interval fires once, after control goes back to the event
  // loop; its handler runs under Guarded like the other slots.
  refreshTimer_ = new QTimer(this);
  refreshTimer_->setSingleShot(true);
  refreshTimer_->setInterval(0);
  connect(refreshTimer_, &QTimer::timeout, this, [this] { Guarded([this] { ProcessPendingRefresh(); }); });

  CreateControls();
  Connect();

  // The creation state: the controls of a new mark with no name, the
  // first position, the sample of the last time.
  Placing.lblClartiyPer->setText("0%");
  // ready_ is still false, so filling the controls does not build the mark picture yet.
  ShowOptions(CreationOptions());
  Mark.edtName->clear();
  Sample.lblVer->clear();
  Placing.PositionButtons[0]->setChecked(true);
  // Checking a button does not emit idClicked, so the handler is called directly to set position_.
  PositionButtonClick(0);
  // The sample picture of the last session; the destructor writes the box back to the settings.
  Sample.edtPreviewFile->setText(Q(ProgramInfo().MarkMakeImageFile));
  Mark.pcOptions->setCurrentIndex(0);
  // toggled fires only on a change, so both visibility handlers are run once to make the panels
  // match the boxes as created.
  PanelBoxClick();
  chkResizeSourceImageOfScaleClick();
  // Viewing the sample needs a viewer (tests may leave it out).
  ToolBar.tbBrowseImage->setEnabled(static_cast<bool>(Services().ViewPicture));
  ApplyLanguageFont(static_cast<QWidget*>(this));
  ApplyLanguage();
  resize(980, 680);
  // Last: it puts back the bounds the window had last time.
  Position = new TPosition(this);
}

TfrmMakeMark::~TfrmMakeMark() {
  // Clearing ready_ keeps BuildMarkImage and edtTextChange from doing work while the form is torn
  // down.
  ready_ = false;
  // A box that loses the focus while the window goes away ends its typing;
  // that must not call back into a form that is half destroyed.
  for (QObject* child : findChildren<QObject*>()) disconnect(child, nullptr, this, nullptr);
  // The sample file is kept only while the settings object still exists.
  if (ProgramInfoExists()) ProgramInfo().MarkMakeImageFile = Sample.edtPreviewFile->text().toStdString();
}

void TfrmMakeMark::keyPressEvent(QKeyEvent* event) {
  // A dialog takes Esc for Exit, which would throw the mark away without a
  // word (a second Esc after closing the font dialog is easily pressed).
  // The editor is left unsaved only through Exit and the close box; Esc
  // closes only what is open inside it, a dialog or a popup, which takes
  // the key before it gets here.
  if (event->key() == Qt::Key_Escape || event->matches(QKeySequence::Cancel)) {
    // Accepting the event keeps QDialog from turning Esc into reject.
    event->accept();
    return;
  }
  // Any other key keeps the usual dialog handling, such as Enter on a default button.
  QDialog::keyPressEvent(event);
}

void TfrmMakeMark::CreateControls() {
  // The mark panel is built first because its tab sheets receive the placing, effects, source and
  // mask pages.
  QWidget* toolbar = BuildMarkToolBar(this, ToolBar);
  QWidget* markSide = BuildMarkPanel(this, Mark);
  BuildPlacingPage(Mark.TabSheet1, Placing);
  BuildEffectsPage(Mark.TabSheet2, Effects);
  BuildSourcePage(Mark.TabSheet3, Source);
  BuildMaskPage(Mark.TabSheet4, Mask);
  QWidget* sampleSide = BuildSamplePanel(this, Sample);

  auto* body = new QHBoxLayout;
  body->addWidget(markSide);
  // Stretch 1 gives the sample side all the width left over by the mark side.
  body->addWidget(sampleSide, 1);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(6, 6, 6, 6);
  layout->addWidget(toolbar);
  layout->addLayout(body, 1);
  // The window is never smaller than its controls need, so none of them
  // is squeezed over another, and never narrower than 300 or lower than
  // 200 pixels.
  layout->setSizeConstraint(QLayout::SetMinimumSize);
  // The outer layout gets a 300-pixel strut and the horizontal body a 200-pixel one, which sets
  // the minimum width and height.
  layout->addStrut(300);
  body->addStrut(200);

  // The form's event filter sees events of the sample panel and of the mark scroll area's
  // viewport.
  Sample.pnlPreview->installEventFilter(this);
  Mark.ScrollBox1->viewport()->installEventFilter(this);

  // The view bitmap is drawn unscaled at the origin; LayoutMarkView already stretched it to the
  // paint box's size.
  Mark.pbView->OnPaint = [this](QPainter& painter) {
    if (!viewBitmap_.Empty()) painter.drawImage(0, 0, WrapBitmap(viewBitmap_));
  };
  // A click on the mark view picks a colour there, and a move shows the pixel under the mouse.
  Mark.pbView->OnMouseDown = [this](Qt::MouseButton button, Qt::MouseButtons, QPoint pos) {
    PickColorAt(Mark.pbView, button, pos.x(), pos.y());
  };
  Mark.pbView->OnMouseMove = [this](Qt::MouseButtons, QPoint pos) { ShowPixelInfo(Mark.pbView, pos.x(), pos.y()); };
  // The sample paint box shows workBitmap_ as it is, and hands its mouse events to the panning
  // handlers.
  Sample.pbPreview->OnPaint = [this](QPainter& painter) {
    if (!workBitmap_.Empty()) painter.drawImage(0, 0, WrapBitmap(workBitmap_));
  };
  Sample.pbPreview->OnMouseDown = [this](Qt::MouseButton button, Qt::MouseButtons, QPoint pos) {
    pbPreviewMouseDown(button, pos);
  };
  Sample.pbPreview->OnMouseMove = [this](Qt::MouseButtons buttons, QPoint pos) { pbPreviewMouseMove(buttons, pos); };
  Sample.pbPreview->OnMouseUp = [this](Qt::MouseButton button, QPoint) { pbPreviewMouseUp(button); };

  // Last, as they always were: the Tab key reaches them after the rest.
  positionGroup_ = BuildPositionButtons(this, Placing);
}

void TfrmMakeMark::Connect() {
  // Wraps a member function pointer into a slot that calls it on this form under Guarded.
  auto on = [this](auto member) { return [this, member] { Guarded([this, member] { (this->*member)(); }); }; };
  auto refresh = [this] { Guarded([this] { RefreshPreview(); }); };
  connect(ToolBar.tbOK, &QToolButton::clicked, this, on(&TfrmMakeMark::tbOKClick));
  connect(ToolBar.tbSave, &QToolButton::clicked, this, on(&TfrmMakeMark::tbSaveClick));
  connect(ToolBar.tbHelp, &QToolButton::clicked, this, on(&TfrmMakeMark::tbHelpClick));
  // Exit rejects at once without any check or save.
  connect(ToolBar.tbExit, &QToolButton::clicked, this, &QDialog::reject);
  connect(ToolBar.tbVeilpaint, &QToolButton::clicked, this, on(&TfrmMakeMark::tbVeilpaintClick));
  connect(ToolBar.tbBrowseImage, &QToolButton::clicked, this, on(&TfrmMakeMark::tbBrowseImageClick));
  connect(Sample.lblSaveAs, &QLabel::linkActivated, this, on(&TfrmMakeMark::lblSaveAsClick));
  connect(Mark.SpeedButton1, &QToolButton::clicked, this, on(&TfrmMakeMark::SpeedButton1Click));
  connect(Sample.SpeedButton3, &QToolButton::clicked, this, on(&TfrmMakeMark::SpeedButton3Click));
  connect(Sample.sbClear, &QToolButton::clicked, this, on(&TfrmMakeMark::sbClearClick));
  connect(Sample.edtPreviewFile, &QLineEdit::textChanged, this, on(&TfrmMakeMark::edtPreviewFileChange));
  // toggled fires for the button turned off as well, so only the one turned on runs its handler
  // and a switch acts once.
  connect(Mark.rbImage, &QRadioButton::toggled, this, [this](bool on) {
    if (on) Guarded([this] { rbImageClick(); });
  });
  connect(Mark.rbText, &QRadioButton::toggled, this, [this](bool on) {
    if (on) Guarded([this] { rbTextClick(); });
  });
  connect(Mark.sbF, &QToolButton::clicked, this, on(&TfrmMakeMark::sbFClick));
  connect(Mark.sbB, &QToolButton::clicked, this, on(&TfrmMakeMark::sbBClick));
  connect(Mark.edtText, &QPlainTextEdit::textChanged, this, on(&TfrmMakeMark::edtTextChange));
  connect(Placing.chkAuto, &QCheckBox::toggled, this, on(&TfrmMakeMark::chkAutoClick));
  connect(Placing.chkFlag, &QCheckBox::toggled, this, on(&TfrmMakeMark::chkFlagClick));
  connect(Placing.tbClarity, &QSlider::valueChanged, this, on(&TfrmMakeMark::tbClarityChange));
  connect(Placing.chkTilePic, &QCheckBox::toggled, this, on(&TfrmMakeMark::chkTilePicClick));
  // These boxes show or hide a panel, so they go through PanelBoxClick, which also refreshes the
  // preview.
  for (QCheckBox* box : {Effects.chkMosaic, Effects.chkReSize, Source.chkResizeSourceImage, Source.chkSourceImageFrame,
                         Source.chkEnableSourceImageBackgroupColor, Mask.chkUseMask,
                         Source.chkSourceImageBackgroundImage, Source.chkSourceImageFrameFile}) {
    connect(box, &QCheckBox::toggled, this, on(&TfrmMakeMark::PanelBoxClick));
  }
  // These boxes only change what is drawn, so they just refresh.
  for (QCheckBox* box : {Effects.chkExposal, Effects.chkMix, Mask.chkMaskTurn})
    connect(box, &QCheckBox::toggled, this, refresh);
  connect(Source.chkResizeSourceImageOfScale, &QCheckBox::toggled, this,
          on(&TfrmMakeMark::chkResizeSourceImageOfScaleClick));
  // activated fires only for a choice made by the user, not when the index is set in code.
  connect(Source.cbxDefaultSize, &QComboBox::activated, this,
          [this](int index) { Guarded([this, index] { cbxDefaultSizeChange(index); }); });
  // editTextChanged fires at each key typed in the scale box, so the preview follows the typing.
  connect(Source.cbxResizeSourceImageOfScale, &QComboBox::editTextChanged, this, refresh);
  // The number edits show their nearest bound themselves once typing ends;
  // the scale box is checked then.
  connect(Source.cbxResizeSourceImageOfScale->lineEdit(), &QLineEdit::editingFinished, this,
          [this] { Guarded([this] { ValidateOptions(); }); });
  for (QComboBox* combo :
       {Source.cbxSourceImageFrameBevelInner, Source.cbxSourceImageFrameBevelOuter, Source.cbxSourceImageFrameStyle}) {
    connect(combo, &QComboBox::currentIndexChanged, this, refresh);
  }
  // Only spin boxes are connected here; the one combo field, the scale, is connected above.
  for (int f = 0; f < nfCount; ++f) {
    if (auto* spin = qobject_cast<QSpinBox*>(NumberControl(static_cast<TNumberField>(f)))) {
      connect(spin, &QSpinBox::valueChanged, this, refresh);
    }
  }
  connect(positionGroup_, &QButtonGroup::idClicked, this,
          [this](int id) { Guarded([this, id] { PositionButtonClick(id); }); });
  connect(Placing.pnlColor, &TColorSwatch::clicked, this,
          [this] { Guarded([this] { SwatchClick(Placing.pnlColor, true); }); });
  connect(Placing.pnlRotateBackColor, &TColorSwatch::clicked, this,
          [this] { Guarded([this] { SwatchClick(Placing.pnlRotateBackColor, true); }); });
  connect(Source.pnlSourceImageBackgroupColor, &TColorSwatch::clicked, this,
          [this] { Guarded([this] { SwatchClick(Source.pnlSourceImageBackgroupColor, false); }); });
  connect(Source.pnlSourceImageFrameColor, &TColorSwatch::clicked, this,
          [this] { Guarded([this] { SwatchClick(Source.pnlSourceImageFrameColor, false); }); });
  // The background picture, the frame picture and the mask are held in the first layer; only the
  // mask chooser also copies its size into the mask fields.
  connect(Source.btnSourceImageBackgroundImage, &QToolButton::clicked, this, [this] {
    Guarded([this] {
      ChooseCompanionPicture(markSet_.Layers[0].Background, ProgramInfo().DefaultSourceBackgroundPath, false);
    });
  });
  connect(Source.btnSourceImageFrameFile, &QToolButton::clicked, this, [this] {
    Guarded([this] { ChooseCompanionPicture(markSet_.Layers[0].Frame, ProgramInfo().DefaultSourceFramePath, false); });
  });
  connect(Mask.btnSelectMaskFile, &QToolButton::clicked, this, [this] {
    Guarded([this] { ChooseCompanionPicture(markSet_.Layers[0].Mask, ProgramInfo().DefaultMaskPath, true); });
  });
  connect(Mask.btnMaskFitOrigi, &QToolButton::clicked, this, on(&TfrmMakeMark::btnMaskFitOrigiClick));
  connect(Mask.btnMaskFitBackground, &QToolButton::clicked, this, on(&TfrmMakeMark::btnMaskFitBackgroundClick));
  connect(Mask.btnMaskBlur, &QToolButton::clicked, this, on(&TfrmMakeMark::btnMaskBlurClick));
  connect(Effects.sbFitToCurrBackground, &QToolButton::clicked, this, on(&TfrmMakeMark::sbFitToCurrBackgroundClick));
  connect(Sample.chkDrag, &QCheckBox::toggled, this, on(&TfrmMakeMark::chkDragClick));
}

// ---------------------------------------------------------------------------
// Language

void TfrmMakeMark::ApplyLanguage() {
  // Each caption and hint is looked up by object name; a name that is not found gives a null
  // object.
  setWindowTitle(MessageText(msg::MarkEditorCaption));
  const TNamedObjects controls = NamedObjectsOf(*this);
  for (const TControlCaption& caption : MarkEditorCaptions()) {
    const QString text = MessageText(caption.Number);
    SetControlCaption(controls.value(caption.Name), Mark.pcOptions, text);
  }
  for (const TControlCaption& hint : MarkEditorHints()) {
    if (auto* w = qobject_cast<QWidget*>(controls.value(hint.Name))) w->setToolTip(MessageText(hint.Number));
  }
  // A swatch with a caption is as wide as its caption.
  for (TColorSwatch* swatch :
       {Placing.pnlRotateBackColor, Source.pnlSourceImageBackgroupColor, Source.pnlSourceImageFrameColor}) {
    // The minimum width is the caption's advance plus 16 pixels: a caption 60 pixels wide gives
    // 76.
    swatch->setMinimumWidth(swatch->fontMetrics().horizontalAdvance(swatch->text()) + 16);
  }
  // The link is named "save", and activating it reaches lblSaveAsClick through linkActivated.
  Sample.lblSaveAs->SetLink("save", MessageText(2531));
  // The outer bevel shows the inner one's items.
  for (int i = 0; i < BevelItemCount; ++i) {
    // Item i takes message BevelLowered + i, and the outer list copies the inner item text so both
    // read the same.
    Source.cbxSourceImageFrameBevelInner->setItemText(i, MessageText(msg::BevelLowered + i));
    Source.cbxSourceImageFrameBevelOuter->setItemText(i, Source.cbxSourceImageFrameBevelInner->itemText(i));
  }
  for (int i = 0; i < FrameStyleItemCount; ++i) {
    // Frame style item i takes message FrameStyleFirst + i.
    Source.cbxSourceImageFrameStyle->setItemText(i, MessageText(msg::FrameStyleFirst + i));
  }
}

// ---------------------------------------------------------------------------
// Showing, loading and the record

void TfrmMakeMark::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // shown_ makes FormShow run on the first show only, not when the window is shown again.
  if (!shown_) {
    shown_ = true;
    Guarded([this] { FormShow(); });
  }
}

// ready_ is set only after LoadMark filled the controls, so the mark picture is built once
// afterwards rather than at each control set.
void TfrmMakeMark::FormShow() {
  ApplyLanguage();
  LoadMark();
  ready_ = true;
  BuildMarkImage();
  RefreshPreview();
  Mark.pcOptions->setCurrentIndex(0);
}

// Layer 0 of markSet_ exists after this on every path, which the handlers that use Layers[0] rely
// on.
void TfrmMakeMark::LoadMark() {
  const std::string file = GetMarkFileName(oldName_);
  if (editExisting_) {
    bool loaded = false;
    try {
      // A mark whose file has gone cannot be edited either.
      if (file.empty() || !FileExists(file)) throw EFOpenError("No mark file for " + oldName_);
      markSet_.AddMark(file);
      markSet_.LoadMarks();
      markPicture_ = markSet_.Layers[0].Picture;
      markPicture_.SetPixelFormat(pf24bit);
      loaded = true;
    } catch (const std::exception&) {
      // After a failed read the controls keep the creation state; only the name box is set below.
      ShowMsg(FormatText(GetMessageText(msg::MarkNotRead), {"\n", "\n", "\n"}), mkInformation, SystemMessageCaption);
    }
    // Keeps one layer even if the read failed before AddMark ran.
    if (markSet_.Count() == 0) markSet_.AddMark(file);
    if (loaded) {
      // For a text mark the picture is rendered from the text, so only a picture mark becomes
      // loadedPicture_, which rbImageClick restores.
      if (!markSet_.Layers[0].Record.TextMark()) loadedPicture_ = markPicture_;
      MarkToForm(markSet_.Layers[0].Record);
    }
    // The name is the file's: a mark imported or renamed outside keeps
    // its file on saving.
    Mark.edtName->setText(Q(oldName_));
  } else {
    markSet_.AddMark("");
    MarkToForm(markSet_.Layers[0].Record);
  }
  // Brings the scale and size controls' visibility in line with the loaded check box.
  chkResizeSourceImageOfScaleClick();
}

void TfrmMakeMark::MarkToForm(const TMarkInfo& record) {
  // The options start from what the controls show now, and ::MarkToForm writes the record on top
  // of them.
  TMarkOptions options = FormOptions();
  ::MarkToForm(record, options);
  Sample.lblVer->setText(Q(VersionCaption(GetMessageText(msg::MarkVersionLabel), record.Version())));
  ShowOptions(options);
}

void TfrmMakeMark::ShowOptions(const TMarkOptions& o) {
  Mark.edtName->setText(Q(o.Name));
  if (o.TextMark) {
    Mark.rbText->setChecked(true);
    {
      // The text is the record's; it is drawn once the window is ready.
      const QSignalBlocker blocker(Mark.edtText);
      Mark.edtText->setPlainText(Q(MemoLineBreaks(o.Text)));
    }
    font_ = o.Font;
    textBackColor_ = o.TextBackColor;
  } else {
    Mark.rbImage->setChecked(true);
    Mark.edtImageFile->setText(Q(o.PictureFile));
  }
  // Runs on both paths, so the memo's colours always match font_ and textBackColor_.
  ApplyFontToMemo();
  ShowNumbers(o);
  Placing.chkFlag->setChecked(o.ColorKeyOn);
  Placing.pnlColor->SetColor(o.KeyColor);
  Placing.tbClarity->setValue(o.Transparency);
  Placing.chkAuto->setChecked(o.AutoFit);
  Placing.pnlRotateBackColor->SetColor(o.RotateBackColor);
  Placing.pnlRotateBackColor->SetFontColor(ContrastColor(o.RotateBackColor));
  // The position is clamped to the nine buttons: 12 becomes 8 and -1 becomes 0.
  Placing.PositionButtons[std::clamp(o.Position, 0, 8)]->setChecked(true);
  PositionButtonClick(std::clamp(o.Position, 0, 8));
  Source.pnlSourceImageBackgroupColor->SetColor(o.SourceBackColor);
  Source.pnlSourceImageFrameColor->SetColor(o.FrameColor);
  Source.cbxSourceImageFrameBevelInner->setCurrentIndex(o.BevelInner);
  Source.cbxSourceImageFrameBevelOuter->setCurrentIndex(o.BevelOuter);
  Source.cbxSourceImageFrameStyle->setCurrentIndex(o.FrameStyle);
  // The check boxes last: the mixing box after the key and the
  // transparency, which would uncheck it.
  for (const TFlagBox& box : FlagBoxes()) FlagBox(box.Flag)->setChecked(o.Has(box.Flag));
  // The position the tiling box leaves is the record's.
  Placing.PositionButtons[std::clamp(o.Position, 0, 8)]->setChecked(true);
  position_ = std::clamp(o.Position, 0, 8);
}

// Controls whose text already matches are skipped, so no valueChanged and no refresh is raised for
// them.
void TfrmMakeMark::ShowNumbers(const TMarkOptions& o) {
  for (int f = 0; f < nfCount; ++f) {
    const auto field = static_cast<TNumberField>(f);
    const std::string& text = o.Number(field);
    QWidget* control = NumberControl(field);
    if (auto* spin = qobject_cast<QSpinBox*>(control)) {
      if (spin->cleanText().toStdString() == text) continue;
      // Text that does not parse falls back to the minimum, and any value is clamped: "abc" gives
      // the minimum, and a number past the maximum gives the maximum.
      const std::optional<std::int64_t> value = ParseInteger(text);
      spin->setValue(static_cast<int>(std::clamp<std::int64_t>(value.value_or(spin->minimum()), spin->minimum(),
                                                               spin->maximum())));
    } else if (auto* combo = qobject_cast<QComboBox*>(control)) {
      // The editable combo gets the text as it stands, without parsing.
      if (combo->currentText().toStdString() != text) combo->setEditText(Q(text));
    }
  }
}

// Every number field is a spin box except nfScale, the scale combo; nfCount, and any value outside
// the list, give null.
QWidget* TfrmMakeMark::NumberControl(TNumberField field) const {
  switch (field) {
    case nfXOffset:
      return Placing.edtXEX;
    case nfYOffset:
      return Placing.edtYEX;
    case nfTolerance:
      return Placing.edtEclosion;
    case nfAngle:
      return Placing.edtRotate;
    case nfMosaicX:
      return Effects.edtMosaicX;
    case nfMosaicY:
      return Effects.edtMosaicY;
    case nfResizeX:
      return Effects.edtReSizeX;
    case nfResizeY:
      return Effects.edtReSizeY;
    case nfSourceWidth:
      return Source.edtResizeSourceImageSizeX;
    case nfSourceHeight:
      return Source.edtResizeSourceImageSizeY;
    case nfScale:
      return Source.cbxResizeSourceImageOfScale;
    case nfFrameX:
      return Source.edtSourceImageFrameX;
    case nfFrameY:
      return Source.edtSourceImageFrameY;
    case nfBevelWidth:
      return Source.edtSourceImageFrameBevelWidth;
    case nfContrast:
      return Source.edtSourceImageFrameColorContrast;
    case nfMaskLeft:
      return Mask.edtMaskLeft;
    case nfMaskTop:
      return Mask.edtMaskTop;
    case nfMaskWidth:
      return Mask.edtMaskWidth;
    case nfMaskHeight:
      return Mask.edtMaskHeight;
    case nfCount:
      break;
  }
  return nullptr;
}

// A flag without a box of its own gives null.
QCheckBox* TfrmMakeMark::FlagBox(std::uint32_t flag) const {
  switch (flag) {
    case mfTilePic:
      return Placing.chkTilePic;
    case mfMosaic:
      return Effects.chkMosaic;
    case mfExposal:
      return Effects.chkExposal;
    case mfResize:
      return Effects.chkReSize;
    case mfMix:
      return Effects.chkMix;
    case mfResizeSource:
      return Source.chkResizeSourceImage;
    case mfResizeSourceByScale:
      return Source.chkResizeSourceImageOfScale;
    case mfSourceBackgroundColor:
      return Source.chkEnableSourceImageBackgroupColor;
    case mfSourceBackgroundPicture:
      return Source.chkSourceImageBackgroundImage;
    case mfSourceFrame:
      return Source.chkSourceImageFrame;
    case mfSourceFramePicture:
      return Source.chkSourceImageFrameFile;
    case mfUseMask:
      return Mask.chkUseMask;
    case mfMaskTurn:
      return Mask.chkMaskTurn;
    default:
      return nullptr;
  }
}

// Only spin box fields are set, clamped to their range; the scale combo and null controls are left
// alone.
void TfrmMakeMark::SetNumber(TNumberField field, long long value) {
  if (auto* spin = qobject_cast<QSpinBox*>(NumberControl(field))) {
    spin->setValue(static_cast<int>(std::clamp<long long>(value, spin->minimum(), spin->maximum())));
  }
}

// Every number field is kept as text, the spin box's cleanText or the combo's current text, so the
// validators see it as typed.
TMarkOptions TfrmMakeMark::FormOptions() const {
  TMarkOptions o;
  o.Name = Mark.edtName->text().toStdString();
  o.TextMark = Mark.rbText->isChecked();
  o.PictureFile = Mark.edtImageFile->text().toStdString();
  o.Text = StoredLineBreaks(Mark.edtText->toPlainText().toStdString());
  o.Font = font_;
  o.TextBackColor = textBackColor_;
  o.Position = position_;
  o.ColorKeyOn = Placing.chkFlag->isChecked();
  o.KeyColor = Placing.pnlColor->Color();
  o.RotateBackColor = Placing.pnlRotateBackColor->Color();
  o.Transparency = Placing.tbClarity->value();
  o.AutoFit = Placing.chkAuto->isChecked();
  // Flags start at 0 and are set from each box, so no flag from an earlier state survives.
  o.Flags = 0;
  for (const TFlagBox& box : FlagBoxes()) o.Set(box.Flag, FlagBox(box.Flag)->isChecked());
  o.SourceBackColor = Source.pnlSourceImageBackgroupColor->Color();
  o.FrameColor = Source.pnlSourceImageFrameColor->Color();
  o.BevelInner = Source.cbxSourceImageFrameBevelInner->currentIndex();
  o.BevelOuter = Source.cbxSourceImageFrameBevelOuter->currentIndex();
  o.FrameStyle = Source.cbxSourceImageFrameStyle->currentIndex();
  for (int f = 0; f < nfCount; ++f) {
    const auto field = static_cast<TNumberField>(f);
    QWidget* control = NumberControl(field);
    if (auto* spin = qobject_cast<QSpinBox*>(control)) {
      o.Number(field) = spin->cleanText().toStdString();
    } else if (auto* combo = qobject_cast<QComboBox*>(control)) {
      o.Number(field) = combo->currentText().toStdString();
    }
  }
  return o;
}

void TfrmMakeMark::FormToMark(TMarkInfo& record) const { ::FormToMark(FormOptions(), record); }

// The validator may change the options, and ShowNumbers puts any changed numbers back into the
// controls.
bool TfrmMakeMark::ValidateOptions() {
  TMarkOptions options = FormOptions();
  const bool valid = ::ValidateOptions(options);
  ShowNumbers(options);
  return valid;
}

bool TfrmMakeMark::ValidateBeforeSave() {
  TMarkOptions options = FormOptions();
  // The check is told whether the mark picture is empty and whether the last text was too large to
  // draw.
  const TSaveCheck check = ::ValidateBeforeSave(options, markPicture_.Empty(), textTooLarge_);
  ShowNumbers(options);
  if (check.Ok) return true;
  // A message number of 0 means the check fails without a message.
  if (check.Message != 0) ShowMsg(GetMessageText(check.Message), mkInformation, SystemMessageCaption);
  if (check.Focus == sfName) Mark.edtName->setFocus();
  if (check.Focus == sfText) Mark.edtText->setFocus();
  return false;
}

bool TfrmMakeMark::SaveMark() {
  const bool wasReady = ready_;
  // ready_ is forced true while saving and put back by the scope guard, whatever way the block is
  // left.
  ready_ = true;
  // A failed save leaves the preview as it was.
  const TScopeExit restore([this, wasReady] { ready_ = wasReady; });
  try {
    FormToMark(markSet_.Layers[0].Record);
    // The target holds the edit mode, the name the editor was opened with and the name now typed.
    return ::SaveMark(markSet_, TSaveTarget{editExisting_, oldName_, MarkNameOf(Mark.edtName->text().toStdString())});
  } catch (const std::exception&) {
    // Any error while writing the record or saving counts as a failed save, and the form stays
    // open.
    return false;
  }
}

void TfrmMakeMark::InterpretNumbers() {
  // Each box shows the number it stands for; a half-typed one goes back
  // to the value it had.
  for (int f = 0; f < nfCount; ++f) {
    // interpretText makes each spin box take the value of its typed text.
    if (auto* spin = qobject_cast<QSpinBox*>(NumberControl(static_cast<TNumberField>(f)))) spin->interpretText();
  }
}

void TfrmMakeMark::tbOKClick() {
  // The checks of OK see the numbers as they were typed: a tolerance typed
  // below 0 is set to 0 there, and a second OK saves.
  if (!ValidateBeforeSave()) return;
  // OK ends the typing: the boxes show the numbers that are saved.
  InterpretNumbers();
  ValidateOptions();
  // The saved picture is the current mark picture, the rendered text for a text mark.
  markSet_.Layers[0].Picture = markPicture_;
  if (SaveMark()) {
    saved_ = true;
    // accept is reached only after a successful save, so the form then reports Saved().
    accept();
  }
}

// ---------------------------------------------------------------------------
// The mark picture

void TfrmMakeMark::ApplyFontToMemo() {
  // The memo shows the text in the mark font's colour on the chosen text background.
  QPalette p = Mark.edtText->palette();
  p.setColor(QPalette::Text, ToQColor(font_.Color));
  p.setColor(QPalette::Base, ToQColor(textBackColor_));
  Mark.edtText->setPalette(p);
}

void TfrmMakeMark::BuildMarkImage() {
  // Before the first show, and while the form is destroyed, nothing is built.
  if (!ready_) return;
  markImagePending_ = false;
  // Only a text mark is drawn here; a picture mark keeps markPicture_ as it was loaded.
  if (!Mark.rbImage->isChecked()) {
    const std::string text = Mark.edtText->toPlainText().toStdString();
    try {
      markPicture_ = RenderMarkText(SplitLines(text), font_, textBackColor_);
      textTooLarge_ = false;
    } catch (const EOutOfResources&) {
      // The last text that could be drawn stays the mark: the mark view,
      // the preview and OK keep agreeing (OK refuses until the text fits
      // again). Said once, not at every key typed while it is too large.
      const bool news = !textTooLarge_;
      textTooLarge_ = true;
      if (news) ShowMsg(GetMessageText(msg::TextMarkTooLarge), mkInformation, SystemMessageCaption);
    }
  }
  // The view is laid out on every path, so it follows markPicture_ even when that did not change.
  LayoutMarkView();
}

// With auto-fit the host fills the viewport and needs no scrolling; otherwise it takes the view
// rectangle's size, at least 1 by 1, and the scroll area scrolls it.
void TfrmMakeMark::LayoutMarkView() {
  QWidget* host = Mark.ScrollBox1->widget();
  const QSize area = Mark.ScrollBox1->viewport()->size();
  const TPoint picture{markPicture_.Width(), markPicture_.Height()};
  const TRect r = MarkViewRect(Placing.chkAuto->isChecked(), TPoint{area.width(), area.height()}, picture);
  if (Placing.chkAuto->isChecked()) {
    host->resize(area);
  } else {
    host->resize(std::max(r.Width(), 1), std::max(r.Height(), 1));
  }
  Mark.pbView->setGeometry(r.Left, r.Top, r.Width(), r.Height());
  // A fresh bitmap on every layout, so with no area or no picture the view paints nothing.
  viewBitmap_ = TBitmap();
  viewBitmap_.SetPixelFormat(pf24bit);
  if (r.Width() > 0 && r.Height() > 0 && !markPicture_.Empty()) {
    viewBitmap_.SetSize(r.Width(), r.Height());
    // The mark picture is stretched into a bitmap of exactly the view's size, which the paint
    // handler draws unscaled.
    viewBitmap_.Canvas().StretchDraw(TRect{0, 0, r.Width(), r.Height()}, markPicture_);
  }
  Mark.pbView->update();
}

void TfrmMakeMark::rbImageClick() {
  Mark.pnlText->hide();
  Mark.pnlImage->show();
  // The loaded picture comes back, as text rendering replaced markPicture_.
  markPicture_ = loadedPicture_;
  markPicture_.SetPixelFormat(pf24bit);
  BuildMarkImage();
  RefreshPreview();
}

void TfrmMakeMark::rbTextClick() {
  Mark.pnlImage->hide();
  Mark.pnlText->show();
  BuildMarkImage();
  RefreshPreview();
}

void TfrmMakeMark::edtTextChange() {
  if (!ready_) return;
  // The text is not rendered here; markImagePending_ only records that the mark picture must be
  // built again.
  markImagePending_ = true;
  RefreshPreview();
}

void TfrmMakeMark::sbFClick() {
  const TMakeMarkServices& services = Services();
  // Without a font service the button does nothing.
  if (!services.ChooseFont) return;
  const std::optional<TMarkFont> font = services.ChooseFont(this, font_);
  if (!font) return;
  font_ = *font;
  ApplyFontToMemo();
  BuildMarkImage();
  RefreshPreview();
}

// Returns true only when a colour was chosen; otherwise color keeps its old value.
bool TfrmMakeMark::ChooseColor(TColor& color) {
  const TMakeMarkServices& services = Services();
  if (!services.ChooseColor) return false;
  const std::optional<TColor> chosen = services.ChooseColor(this, color);
  if (chosen) color = *chosen;
  return chosen.has_value();
}

void TfrmMakeMark::sbBClick() {
  if (!ChooseColor(textBackColor_)) return;
  ApplyFontToMemo();
  BuildMarkImage();
  RefreshPreview();
}

void TfrmMakeMark::SwatchClick(TColorSwatch* swatch, bool rebuildMark) {
  TColor color = swatch->Color();
  if (!ChooseColor(color)) return;
  swatch->SetColor(color);
  // Only the rotation background swatch shows its caption in a colour contrasting with its fill.
  if (swatch == Placing.pnlRotateBackColor) swatch->SetFontColor(ContrastColor(color));
  // rebuildMark is set for the placing swatches; the source swatches only refresh the preview.
  if (rebuildMark) BuildMarkImage();
  RefreshPreview();
}

TBitmap TfrmMakeMark::LoadPicture(const std::string& fileName, bool quiet, bool asSource) {
  try {
    // asSource picks the loader for background and frame pictures rather than the one for marks.
    return asSource ? LoadSourcePicture(fileName) : LoadMarkPicture(fileName);
  } catch (const std::exception& e) {
    if (!quiet) {
      ShowMsg(GetMessageText(msg::PictureNotRead) + "\n" + fileName + "\n" + e.what(), mkInformation, SystemMessageCaption);
    }
  }
  // A failed load gives an empty 24-bit bitmap, which callers take as no picture.
  TBitmap none;
  none.SetPixelFormat(pf24bit);
  return none;
}

void TfrmMakeMark::SpeedButton1Click() {
  const TMakeMarkServices& services = Services();
  if (!services.ChoosePicture) return;
  TProgramInfo& settings = ProgramInfo();
  const std::optional<std::string> file =
      services.ChoosePicture(this, GetMessageText(msg::ChoosePicture), settings.DefaultMarkPath);
  if (!file) return;
  // The folder of the chosen file becomes the start folder of the next choice.
  settings.DefaultMarkPath = ExtractFilePathSlash(*file);
  // The record keeps 255 bytes of the name; say so rather than cut it
  // silently.
  if (file->size() > PictureFileBytes) ShowMsg(GetMessageText(msg::PicturePathCut), mkInformation, SystemMessageCaption);
  Mark.edtImageFile->setText(Q(*file));
  // Kept separately so that switching back from text to picture restores it.
  loadedPicture_ = LoadPicture(*file, false);
  markPicture_ = loadedPicture_;
  BuildMarkImage();
  RefreshPreview();
}

void TfrmMakeMark::chkAutoClick() {
  // Switching auto-fit changes the mark view's size and scrolling, so it is laid out again.
  LayoutMarkView();
  RefreshPreview();
}

// ---------------------------------------------------------------------------
// Options

void TfrmMakeMark::PositionButtonClick(int tag) {
  // Ids outside 0 to 8 are clamped into the range of the nine buttons.
  position_ = std::clamp(tag, 0, 8);
  RefreshPreview();
}

void TfrmMakeMark::chkTilePicClick() {
  // Tiling uses position 0, so the first position button is checked; unchecking keeps the
  // position.
  if (Placing.chkTilePic->isChecked()) {
    Placing.PositionButtons[0]->setChecked(true);
    position_ = 0;
  }
  RefreshPreview();
}

void TfrmMakeMark::chkFlagClick() {
  {
    // The blocker keeps chkMix's own toggled refresh from running, so the preview refreshes only
    // once below.
    const QSignalBlocker detached(Effects.chkMix);
    Effects.chkMix->setChecked(false);
  }
  RefreshPreview();
}

void TfrmMakeMark::tbClarityChange() {
  Placing.lblClartiyPer->setText(QString::number(Placing.tbClarity->value()) + "%");
  // Any transparency other than 0 unchecks mixing: 40 shows "40%" and clears the mix box, while 0
  // leaves it as it is.
  if (Placing.tbClarity->value() != 0) {
    const QSignalBlocker detached(Effects.chkMix);
    Effects.chkMix->setChecked(false);
  }
  RefreshPreview();
}

void TfrmMakeMark::PanelBoxClick() {
  Effects.pnlMosaic->setVisible(Effects.chkMosaic->isChecked());
  Effects.pnlReSize->setVisible(Effects.chkReSize->isChecked());
  Source.pnlResizeSourceImage->setVisible(Source.chkResizeSourceImage->isChecked());
  Source.pnlSourceImageFrame->setVisible(Source.chkSourceImageFrame->isChecked());
  // The background's colour and picture act on a source given a new size
  // whether or not its filling is ticked: they are never hidden while they
  // change what is drawn.
  Source.pnlEnableSourceImageBackgroupColor->setVisible(SourceBackgroundShown(FormOptions().Flags));
  Mask.pnlUseMask->setVisible(Mask.chkUseMask->isChecked());
  // The picture choosers are usable only while their boxes are ticked.
  Source.btnSourceImageBackgroundImage->setEnabled(Source.chkSourceImageBackgroundImage->isChecked());
  Source.btnSourceImageFrameFile->setEnabled(Source.chkSourceImageFrameFile->isChecked());
  RefreshPreview();
}

void TfrmMakeMark::chkResizeSourceImageOfScaleClick() {
  const bool byScale = Source.chkResizeSourceImageOfScale->isChecked();
  // Either the preset and custom sizes or the scale box is shown, never both.
  Source.cbxDefaultSize->setVisible(!byScale);
  Source.pnlCustomSourceSize->setVisible(!byScale);
  Source.cbxResizeSourceImageOfScale->setVisible(byScale);
  RefreshPreview();
}

void TfrmMakeMark::cbxDefaultSizeChange(int index) {
  // An index below 0 or a preset that does not parse leaves the sizes as they are.
  if (index < 0) return;
  const std::optional<TPoint> size = ParseSizePreset(Source.cbxDefaultSize->itemText(index).toStdString());
  if (!size) return;
  {
    // With both boxes blocked, setting width and height makes one refresh instead of two.
    const QSignalBlocker detachedX(Source.edtResizeSourceImageSizeX);
    const QSignalBlocker detachedY(Source.edtResizeSourceImageSizeY);
    SetNumber(nfSourceWidth, size->X);
    SetNumber(nfSourceHeight, size->Y);
  }
  RefreshPreview();
}

void TfrmMakeMark::sbFitToCurrBackgroundClick() {
  const TBitmap& composite = renderer_.Composite;
  // The percentages fit the mark picture to the last composite; nullopt leaves everything as it
  // is.
  const std::optional<TPoint> percent =
      FitToBackgroundPercent(TPoint{composite.Width(), composite.Height()},
                             TPoint{markPicture_.Width(), markPicture_.Height()});
  if (!percent) return;
  {
    const QSignalBlocker detachedX(Effects.edtReSizeX);
    const QSignalBlocker detachedY(Effects.edtReSizeY);
    SetNumber(nfResizeX, percent->X);
    SetNumber(nfResizeY, percent->Y);
  }
  // The fit goes with the first position, so that button is checked and position_ set.
  Placing.PositionButtons[0]->setChecked(true);
  position_ = 0;
  RefreshPreview();
}

void TfrmMakeMark::ChooseCompanionPicture(TBitmap& picture, std::string& folder, bool mask) {
  const TMakeMarkServices& services = Services();
  if (!services.ChoosePicture) return;
  const std::optional<std::string> file = services.ChoosePicture(this, GetMessageText(msg::ChoosePicture), folder);
  if (!file) return;
  folder = ExtractFilePathSlash(*file);
  // A chosen path that does not exist empties the picture instead of loading.
  if (!FileExists(*file)) {
    picture = TBitmap();
    picture.SetPixelFormat(pf24bit);
  } else {
    picture = LoadPicture(*file, false);
    if (mask) {
      // The width without its handler: the preview follows once, from
      // the height.
      const QSignalBlocker detached(Mask.edtMaskWidth);
      SetNumber(nfMaskWidth, picture.Width());
    }
    // The mask's size goes into the mask fields; a fresh non-mask picture leaves the numbers
    // alone.
    if (mask) SetNumber(nfMaskHeight, picture.Height());
  }
  RefreshPreview();
}

void TfrmMakeMark::btnMaskFitOrigiClick() {
  const TBitmap& mask = markSet_.Layers[0].Mask;
  // Without a mask there is no size to take.
  if (mask.Empty()) return;
  {
    const QSignalBlocker detached(Mask.edtMaskWidth);
    SetNumber(nfMaskWidth, mask.Width());
  }
  SetNumber(nfMaskHeight, mask.Height());
  RefreshPreview();
}

void TfrmMakeMark::btnMaskFitBackgroundClick() {
  // The mask fields take the size of the last composite.
  const TBitmap& composite = renderer_.Composite;
  {
    const QSignalBlocker detached(Mask.edtMaskWidth);
    SetNumber(nfMaskWidth, composite.Width());
  }
  SetNumber(nfMaskHeight, composite.Height());
  RefreshPreview();
}

void TfrmMakeMark::btnMaskBlurClick() {
  // The mask is blurred in place by a 3 by 3 filter, so each click blurs it further.
  Filter3x3(markSet_.Layers[0].Mask);
  RefreshPreview();
}

// ---------------------------------------------------------------------------
// Secondary commands

void TfrmMakeMark::tbSaveClick() {
  // With no mark picture there is nothing to save.
  if (markPicture_.Empty()) return;
  const TMakeMarkServices& services = Services();
  if (!services.ChooseSaveName) return;
  const std::optional<std::string> file = services.ChooseSaveName(this, MarkNameOf(Mark.edtName->text().toStdString()));
  if (!file) return;
  // An existing file is replaced only after a yes.
  if (FileExists(*file) &&
      ShowMsg(GetMessageText(msg::AskReplaceExisting), mkQuestion, SystemMessageCaption) != idYes) {
    return;
  }
  // The copy is made 24-bit, so the mark picture itself stays as it is.
  TBitmap picture(markPicture_);
  picture.SetPixelFormat(pf24bit);
  SaveImageFile(picture, *file, CurrentOutputOptions());
}

void TfrmMakeMark::tbHelpClick() { HtmlHelp(HelpMakingAMarkPage); }

// The mask editor is started through the start-program service, which tests may replace.
void TfrmMakeMark::tbVeilpaintClick() { StartMaskEditor(Services().StartProgram); }
