/*
 * Edits the program's settings on general, JPEG, GIF, BMP, viewer and slide-show pages and writes
 * them back on OK. The constructor builds the pages, connects each control to a handler run
 * through Guarded, and shows the designed state. The stored settings are loaded into the controls
 * only on the first show, followed by the captions and the start page. OK runs ValidateSettings,
 * copies every control into ProgramInfo, registers or unregisters Shellnook, saves the
 * configuration and marks the dialog accepted. The color picker, the image picker and Shellnook
 * registration come from a static TSetupServices that callers can replace. The delay slider and
 * the delay spin box keep each other in step.
 */
#include "windows/setup.h"

#include <QAbstractButton>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QCursor>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>

#include "app/routines.h"
#include "app/settings.h"
#include "app/text_routines.h"
#include "windows/form_support.h"
#include "windows/gui_handler_qt.h"
#include "windows/image_convert.h"
#include "windows/position.h"
#include "windows/setup_logic.h"
#include "windows/shared_commands.h"

namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }

// Checks the button of value in the group, or none when the group has no
// such button (the stored value is then kept on saving).
void SetChoice(QButtonGroup* group, int value) {
  if (QAbstractButton* button = group->button(value)) {
    button->setChecked(true);
    return;
  }
  // An exclusive group will not let every button be unchecked, so exclusivity is lifted while the
  // buttons are cleared and then put back.
  group->setExclusive(false);
  for (QAbstractButton* b : group->buttons()) b->setChecked(false);
  group->setExclusive(true);
}

// The file-dialog filter of the image patterns the program accepts.
QString ImageDialogFilter() {
  QStringList patterns;
  // Blank patterns are dropped and the rest trimmed; *.jpg and *.png give "Images (*.jpg
  // *.png);;All files (*)".
  for (const std::string& p : ProgramInfo().ImageFilter) {
    if (!Trim(p).empty()) patterns << Q(Trim(p));
  }
  QString filter;
  if (!patterns.isEmpty()) filter = "Images (" + patterns.join(' ') + ");;";
  // With no patterns, only the all-files filter is offered.
  return filter + "All files (*)";
}

}  // namespace

// ---------------------------------------------------------------------------

TDelaySpinEdit::TDelaySpinEdit(QWidget* parent) : QSpinBox(parent) {
  // The range ends at MaxSlideDelay; the arrows step by 100 and speed up while held.
  setRange(0, MaxSlideDelay);
  setSingleStep(100);
  setAccelerated(true);
}

QValidator::State TDelaySpinEdit::validate(QString& input, int& /*pos*/) const {
  // Any key is taken: a refused "." made "0.5" a 5 without a word. What is
  // not yet a number stays as typed until the typing ends, when fixup
  // gives it the number rule.
  for (qsizetype i = 0; i < input.size(); ++i) {
    const QChar c = input[i];
    if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) continue;
    // A minus sign counts as part of the number only in the first position, so "-5" is Acceptable
    // and is passed to valueFromText.
    if (c == QLatin1Char('-') && i == 0) continue;
    // Any other character leaves the text Intermediate, for example "0.5", so the box keeps it as
    // typed until fixup runs.
    return QValidator::Intermediate;
  }
  return QValidator::Acceptable;
}

// Reading and fixup both go through DelayFromText, so the text that is finally shown is the number
// that was read.
int TDelaySpinEdit::valueFromText(const QString& text) const { return DelayFromText(text.toStdString()); }

void TDelaySpinEdit::fixup(QString& input) const { input = QString::number(DelayFromText(input.toStdString())); }

// ---------------------------------------------------------------------------

TSetupServices TfrmSetup::DefaultServices() {
  TSetupServices services;
  // Each default service wraps a routine of the program; the entries can be replaced through the
  // reference that Services returns.
  services.ChooseColor = [](QWidget* owner, TColor initial) { return ChooseColorDialog(owner, initial); };
  services.ChooseTiledImage = [](QWidget* owner, const std::string& initial) -> std::optional<std::string> {
    QFileDialog dialog(owner);
    PrepareFileDialog(dialog);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setNameFilter(ImageDialogFilter());
    // The dialog opens in the folder of the current tiled image when one is set.
    if (!initial.empty()) dialog.setDirectory(QFileInfo(Q(initial)).absolutePath());
    // Cancel or an empty selection gives nullopt, and the caller then leaves the edit unchanged.
    if (ExecAndGiveFocusBack(dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
    return dialog.selectedFiles().front().toStdString();
  };
  services.RegisterShellnook = [] { return ::RegisterShellnook(); };
  services.UnregisterShellnook = [] { return ::UnregisterShellnook(); };
  return services;
}

TSetupServices& TfrmSetup::Services() {
  // Built once, on the first call; the same object is then used and can be changed for the rest of
  // the run.
  static TSetupServices services = DefaultServices();
  return services;
}

bool TfrmSetup::Execute(int startPage) {
  TfrmSetup form(ModalOwner());
  form.SetStartPage(startPage);
  ExecAndGiveFocusBack(form);
  // True only when OK passed validation and the settings were saved and written out.
  return form.Accepted();
}

TfrmSetup::TfrmSetup(QWidget* owner) : QDialog(owner) {
  setObjectName("frmSetup");
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);

  BuildSetupFrame(this, Frame);
  BuildGeneralPage(Frame.tsGeneral, this, General);
  BuildJpgPage(Frame.tsJPG, Jpg);
  BuildGifPage(Frame.tsGIF, this, Gif);
  BuildBmpPage(Frame.tsBMP, Bmp);
  BuildViewerPage(Frame.tsViewer, this, Viewer);
  BuildSlideShowPage(Frame.tsSlideShow, this, SlideShow);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(Frame.btnOK);
  buttons->addWidget(Frame.btnExit);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(8, 8, 8, 8);
  layout->addWidget(Frame.pcMain, 1);
  layout->addLayout(buttons);

  // on turns a member-function pointer into a slot that runs the member inside Guarded; signal
  // arguments are dropped, so each handler reads its controls itself.
  auto on = [this](auto member) { return [this, member] { Guarded([this, member] { (this->*member)(); }); }; };
  connect(Jpg.chkKeepJpgCompress, &QCheckBox::toggled, this, on(&TfrmSetup::chkKeepJpgCompressClick));
  connect(Jpg.tbJpgCompress, &QSlider::valueChanged, this, on(&TfrmSetup::tbJpgCompressChange));
  connect(Gif.chkDither, &QCheckBox::toggled, this, on(&TfrmSetup::chkDitherClick));
  connect(Gif.chkPalette, &QCheckBox::toggled, this, on(&TfrmSetup::chkPaletteClick));
  connect(Bmp.chkKeepSourceFileColor, &QCheckBox::toggled, this, on(&TfrmSetup::chkKeepSourceFileColorClick));
  connect(General.btnShowMouse, &QPushButton::clicked, this, on(&TfrmSetup::btnShowMouseClick));
  connect(Viewer.btnSolidColor, &QPushButton::clicked, this, on(&TfrmSetup::btnSolidColorClick));
  connect(Viewer.btnTiledImage, &QPushButton::clicked, this, on(&TfrmSetup::btnTiledImageClick));
  connect(SlideShow.tbDelay, &QSlider::valueChanged, this, on(&TfrmSetup::tbDelayChange));
  connect(SlideShow.edtDelay, &QSpinBox::valueChanged, this, on(&TfrmSetup::edtDelayChange));
  connect(Frame.btnOK, &QPushButton::clicked, this, on(&TfrmSetup::btnOKClick));
  // Switching to another page fits the window height to that page.
  connect(Frame.pcMain, &QTabWidget::currentChanged, this, on(&TfrmSetup::FitHeightToPage));
  connect(Frame.btnExit, &QPushButton::clicked, this, &QDialog::reject);

  // The designed state: the labels filled and the groups shown to match
  // the designed switches.
  SetSolidColor(RGB(0, 98, 150));
  tbJpgCompressChange();
  Jpg.chkKeepJpgCompress->setChecked(true);
  Gif.chkPalette->setChecked(true);
  // setChecked emits toggled only when the state changes, so the handlers are also called here
  // directly to match switches that were already in their designed state.
  chkKeepJpgCompressClick();
  chkDitherClick();
  chkPaletteClick();
  chkKeepSourceFileColorClick();
  // Sets the slider and the delay label from the spin box's starting value.
  edtDelayChange();
  ApplyLanguageFont(static_cast<QWidget*>(this));
  ApplyLanguage();
  resize(470, 430);
  // Last: it puts back the bounds the window had last time.
  Position = new TPosition(this);
}

void TfrmSetup::SetSolidColor(TColor color) {
  // SaveSettings stores solidColor_; the panel only displays it through its window color.
  solidColor_ = color;
  QPalette palette = Viewer.pnlSolidColor->palette();
  palette.setColor(QPalette::Window, ToQColor(color));
  Viewer.pnlSolidColor->setPalette(palette);
}

void TfrmSetup::LoadSettings() {
  const TProgramInfo& p = ProgramInfo();
  // A missing or unreadable key leaves the designed choice.
  if (IsNumeric(GetConfigValue("OutputFileType"))) SetChoice(General.OutputGroup, static_cast<int>(p.OutputFileType));  // the ids are the stored numbers
  General.edtFilter->setEditText(Q(ImageFilterText(p.ImageFilter)));
  General.chkAutoLocateOldPath->setChecked(p.AutoLocateOldPath);
  General.chkEnabledShellnook->setChecked(p.EnableShellnook);

  Jpg.chkKeepJpgCompress->setChecked(p.KeepJpgCompress);
  Jpg.tbJpgCompress->setValue(JpgSliderPosition(p.JpgCompress));

  Gif.chkDither->setChecked(p.GifEnableDither);
  if (IsNumeric(GetConfigValue("GifDither"))) SetChoice(Gif.DitherGroup, p.GifDither);
  Gif.chkPalette->setChecked(p.GifEnablePalette);
  if (IsNumeric(GetConfigValue("GifPalette"))) SetChoice(Gif.PaletteGroup, p.GifPalette);
  (p.GifCompress == 1 ? Gif.rbRLE : Gif.rbLZW)->setChecked(true);
  Gif.chkOnlyAddFirst->setChecked(p.GifMarkFirst);
  Gif.chkDisableAnimate->setChecked(p.GifDisableAnimate);

  Bmp.chkKeepSourceFileColor->setChecked(p.BmpKeepColor);
  // A value past the last item clears the selection (-1), and saving then hands ChosenOrKept that
  // -1 along with the stored value.
  Bmp.cbxBmpColorSetup->setCurrentIndex(p.BmpColorSetup < Bmp.cbxBmpColorSetup->count() ? p.BmpColorSetup : -1);

  Viewer.chkHideMainAtViewImage->setChecked(p.ViewImageViewMain);
  Viewer.chkShrinkFit->setChecked(p.ViewShrinkFit);
  Viewer.chkZoomFit->setChecked(p.ViewZoomFit);
  Viewer.chkAlwaysTop->setChecked(p.ViewAlwaysTop);
  Viewer.chkFullScreen->setChecked(p.ViewImageFullScreen);
  Viewer.chkHideMouse->setChecked(p.ViewHideMouse);
  (p.ViewEnableTiledImage ? Viewer.rbTiledImage : Viewer.rbSolidColor)->setChecked(true);
  SetSolidColor(p.ViewSolidColor);
  Viewer.edtTiledImage->setText(Q(p.ViewTiledImage));
  Viewer.chkShowToolbar->setChecked(p.ViewShowToolbar);
  Viewer.chkShowFullPath->setChecked(p.ViewShowFullPath);

  // Unlike the GIF groups, the sequence is set without checking the stored key; a value that has
  // no button clears the group.
  SetChoice(SlideShow.SequenceGroup, p.SlideSequence);
  // A stored delay outside the box's range shows as its nearest end; a negative value, for
  // example, shows as 0.
  SlideShow.edtDelay->setValue(std::clamp<std::int32_t>(p.SlideDelay, 0, MaxSlideDelay));
  // The track bar follows even when the value did not change.
  edtDelayChange();
}

void TfrmSetup::SaveSettings() {
  // The typing in the delay box ends here: what it shows is what is saved.
  SlideShow.edtDelay->interpretText();
  TProgramInfo& p = ProgramInfo();
  p.OutputFileType = ChosenOrKept(General.OutputGroup->checkedId(), p.OutputFileType);
  p.ImageFilter = ImageFilterFromText(General.edtFilter->currentText().toStdString());
  p.AutoLocateOldPath = General.chkAutoLocateOldPath->isChecked();
  p.EnableShellnook = General.chkEnabledShellnook->isChecked();

  p.KeepJpgCompress = Jpg.chkKeepJpgCompress->isChecked();
  p.JpgCompress = static_cast<std::uint8_t>(JpgSliderPosition(Jpg.tbJpgCompress->value()));

  p.GifEnableDither = Gif.chkDither->isChecked();
  p.GifDither = ChosenOrKept(Gif.DitherGroup->checkedId(), p.GifDither);
  p.GifEnablePalette = Gif.chkPalette->isChecked();
  p.GifPalette = ChosenOrKept(Gif.PaletteGroup->checkedId(), p.GifPalette);
  p.GifCompress = Gif.rbLZW->isChecked() ? 0 : 1;
  p.GifMarkFirst = Gif.chkOnlyAddFirst->isChecked();
  p.GifDisableAnimate = Gif.chkDisableAnimate->isChecked();

  p.BmpKeepColor = Bmp.chkKeepSourceFileColor->isChecked();
  p.BmpColorSetup = ChosenOrKept(Bmp.cbxBmpColorSetup->currentIndex(), p.BmpColorSetup);

  p.ViewImageViewMain = Viewer.chkHideMainAtViewImage->isChecked();
  p.ViewShrinkFit = Viewer.chkShrinkFit->isChecked();
  p.ViewZoomFit = Viewer.chkZoomFit->isChecked();
  p.ViewAlwaysTop = Viewer.chkAlwaysTop->isChecked();
  p.ViewImageFullScreen = Viewer.chkFullScreen->isChecked();
  p.ViewHideMouse = Viewer.chkHideMouse->isChecked();
  p.ViewEnableTiledImage = Viewer.rbTiledImage->isChecked();
  p.ViewSolidColor = solidColor_;
  p.ViewTiledImage = Viewer.edtTiledImage->text().toStdString();
  p.ViewShowToolbar = Viewer.chkShowToolbar->isChecked();
  p.ViewShowFullPath = Viewer.chkShowFullPath->isChecked();

  p.SlideSequence = ChosenOrKept(SlideShow.SequenceGroup->checkedId(), p.SlideSequence);
  p.SlideDelay = std::clamp<std::int32_t>(SlideShow.edtDelay->value(), 0, MaxSlideDelay);

  // On every OK, changed or not, so that a lost registration is mended by
  // confirming the settings once more.
  const TSetupServices& services = Services();
  if (p.EnableShellnook) {
    // When the matching service is not set, this step is skipped and the remaining settings are
    // saved as usual.
    if (services.RegisterShellnook) services.RegisterShellnook();
  } else {
    if (services.UnregisterShellnook) services.UnregisterShellnook();
  }
}

void TfrmSetup::ApplyLanguage() {
  // Captions are looked up by object name: each SetupCaptions entry names either the dialog
  // itself, which gets the window title, or a control found in controls.
  const TNamedObjects controls = NamedObjectsOf(*this);
  for (const TSetupCaption& caption : SetupCaptions()) {
    const QString text = MessageText(caption.Number);
    if (objectName() == caption.Name) {
      setWindowTitle(text);
      continue;
    }
    SetControlCaption(controls.value(caption.Name), Frame.pcMain, text);
  }
  // The three example labels share one text: it is shown once.
  General.lblExt2->setVisible(General.lblExt2->text() != General.lblExt1->text());
  General.lblExt3->setVisible(General.lblExt3->text() != General.lblExt2->text());
}

void TfrmSetup::showEvent(QShowEvent* event) {
  // Settings are loaded before the base handler runs and only on the first show, so the window
  // appears with the stored values and not the designed ones.
  if (!shown_) {
    shown_ = true;
    Guarded([this] { FormShow(); });
  }
  QDialog::showEvent(event);
}

void TfrmSetup::FormShow() {
  LoadSettings();
  ApplyLanguage();
  // A StartPage outside the tab range falls back to the general page.
  Frame.pcMain->setCurrentIndex(StartPage >= 0 && StartPage < Frame.pcMain->count() ? StartPage : pgGeneral);
  // Fitted after the page is chosen, so the height matches the page that is shown.
  FitHeightToPage();
}

void TfrmSetup::FitHeightToPage() {
  // A page of pages is as tall as its tallest page; the pages not shown
  // ask for no height, and the window takes what the page shown needs, so
  // a short page leaves no empty band below its controls.
  QWidget* shown = Frame.pcMain->currentWidget();
  for (int i = 0; i < Frame.pcMain->count(); ++i) {
    QWidget* page = Frame.pcMain->widget(i);
    page->setSizePolicy(QSizePolicy::Preferred, page == shown ? QSizePolicy::Preferred : QSizePolicy::Ignored);
  }
  Frame.pcMain->updateGeometry();
  layout()->activate();
  // Before the window is visible, only the size policies change; the resize needs real geometry.
  if (shown == nullptr || !isVisible()) return;
  const int need = std::max(shown->sizeHint().height(), shown->minimumSizeHint().height());
  // The height changes by what the page needs minus what it has: a page 200 high that needs 150
  // takes a window 430 high down to 380, never below the minimum height.
  resize(width(), std::max(minimumHeight(), height() + need - shown->height()));
}

void TfrmSetup::chkKeepJpgCompressClick() {
  const bool keep = Jpg.chkKeepJpgCompress->isChecked();
  // Keeping the file's own compression hides the slider and its label, so the page height is
  // fitted again.
  Jpg.tbJpgCompress->setHidden(keep);
  Jpg.lblJpgCompress->setHidden(keep);
  FitHeightToPage();
}

void TfrmSetup::tbJpgCompressChange() {
  Jpg.lblJpgCompress->setText(Q(JpgCompressCaption(Jpg.tbJpgCompress->value())));
}

void TfrmSetup::chkDitherClick() {
  Gif.gbDither->setVisible(Gif.chkDither->isChecked());
  FitHeightToPage();
}

void TfrmSetup::chkPaletteClick() {
  Gif.gbPalette->setVisible(Gif.chkPalette->isChecked());
  FitHeightToPage();
}

void TfrmSetup::chkKeepSourceFileColorClick() {
  Bmp.gbBmpColorSetup->setHidden(Bmp.chkKeepSourceFileColor->isChecked());
  FitHeightToPage();
}

void TfrmSetup::btnShowMouseClick() {
  // The viewer hides the pointer with a blank cursor, on the application
  // or on one of its widgets; take every such hiding back.
  while (const QCursor* cursor = QGuiApplication::overrideCursor()) {
    if (cursor->shape() != Qt::BlankCursor) break;
    QGuiApplication::restoreOverrideCursor();
  }
  for (QWidget* widget : QApplication::allWidgets()) {
    // Only a widget whose blank cursor was set on the widget itself is reset; a cursor it merely
    // inherits is left alone.
    if (widget->testAttribute(Qt::WA_SetCursor) && widget->cursor().shape() == Qt::BlankCursor) widget->unsetCursor();
  }
}

void TfrmSetup::btnSolidColorClick() {
  // The background choice switches to solid color even if the color dialog is then cancelled.
  Viewer.rbSolidColor->setChecked(true);
  const TSetupServices& services = Services();
  if (!services.ChooseColor) return;
  // A cancelled dialog gives nullopt, so the current color stays.
  if (const std::optional<TColor> color = services.ChooseColor(this, solidColor_)) SetSolidColor(*color);
}

void TfrmSetup::btnTiledImageClick() {
  // The background choice switches to tiled image before the picker opens, whatever its outcome.
  Viewer.rbTiledImage->setChecked(true);
  const TSetupServices& services = Services();
  if (!services.ChooseTiledImage) return;
  if (const std::optional<std::string> file =
          services.ChooseTiledImage(this, Viewer.edtTiledImage->text().toStdString())) {
    Viewer.edtTiledImage->setText(Q(*file));
  }
}

void TfrmSetup::tbDelayChange() {
  const int row = SlideShow.tbDelay->value();
  {
    // The spin box's signals are blocked while it is set, so edtDelayChange does not run and set
    // the slider in turn.
    const QSignalBlocker detached(SlideShow.edtDelay);
    SlideShow.edtDelay->setValue(DelayMilliseconds(row));
  }
  // The label takes the caption of the slider row.
  SlideShow.lblDelay->setText(Q(DelayCaption(row)));
}

void TfrmSetup::edtDelayChange() {
  // The spin box can hold any value in range, so the slider takes whatever row DelayRowOf picks
  // for it, and the label shows that row's caption.
  const int row = DelayRowOf(SlideShow.edtDelay->value());
  {
    const QSignalBlocker detached(SlideShow.tbDelay);
    SlideShow.tbDelay->setValue(row);
  }
  SlideShow.lblDelay->setText(Q(DelayCaption(row)));
}

void TfrmSetup::btnOKClick() {
  // Failed validation leaves the dialog open with nothing saved.
  if (!ValidateSettings()) return;
  SaveSettings();
  // The controls go into ProgramInfo first, and then the whole configuration is written.
  ProgramInfo().SaveConfig();
  accepted_ = true;
  accept();
}
