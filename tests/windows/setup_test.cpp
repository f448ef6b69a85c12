// The settings window: controls against keys, the dependencies between
// them, the delay coupling, and what OK and Exit leave behind.

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QCursor>
#include <QFocusEvent>
#include <QGroupBox>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTabWidget>

#include <algorithm>
#include <functional>
#include <memory>

#include "app/routines.h"
#include "app/settings.h"
#include "windows/form_support.h"
#include "windows/setup.h"
#include "windows/setup_logic.h"
#include "windows/windows_fixture.h"

namespace {

// Copies the file's bytes into a string unchanged, so a comparison sees the exact line endings and
// every byte the window wrote.
std::string ReadText(const std::string& path) {
  const auto bytes = testsupport::ReadBytes(path);
  return std::string(bytes.begin(), bytes.end());
}

// Each test starts from the base fixture's fresh settings. The window's outside services are
// replaced by counters and canned answers, so registering and the choosers never reach the real
// system or open a dialog.
class SetupTest : public WindowsTest {
 protected:
  void SetUp() override {
    WindowsTest::SetUp();
    TSetupServices& services = TfrmSetup::Services();
    // Registering and unregistering only count calls and report success, so the OK test can check
    // which one each confirmation triggered.
    services.RegisterShellnook = [this] {
      ++registered_;
      return true;
    };
    services.UnregisterShellnook = [this] {
      ++unregistered_;
      return true;
    };
    // Records the color the window offers and answers with chosenColor_; an empty optional plays
    // the user cancelling the chooser.
    services.ChooseColor = [this](QWidget*, TColor initial) {
      offeredColor_ = initial;
      return chosenColor_;
    };
    // Same for the tiled image: the offered path is kept and chosenFile_ is returned, empty
    // meaning cancelled.
    services.ChooseTiledImage = [this](QWidget*, const std::string& initial) {
      offeredFile_ = initial;
      return chosenFile_;
    };
  }
  void TearDown() override {
    // The services are process-wide, so the defaults go back before the base fixture tears down;
    // otherwise the next test would call lambdas that capture this destroyed fixture.
    TfrmSetup::Services() = TfrmSetup::DefaultServices();
    WindowsTest::TearDown();
  }

  // A window with the settings loaded, as showing it does.
  std::unique_ptr<TfrmSetup> LoadedForm() {
    // LoadSettings must follow construction; a bare TfrmSetup shows only its designed state, which
    // GroupsShowAsTheirSwitchesSay checks on its own.
    auto form = std::make_unique<TfrmSetup>();
    form->LoadSettings();
    return form;
  }

  // Puts a stored value into the settings as if "config.inf" held it.
  void Store(const char* key, const std::string& value) {
    // ReadSettings runs after the line is set so the parsed fields match the file lines; the radio
    // groups only follow keys found there.
    ProgramInfo().ConfigLines.SetValue(key, value);
    ProgramInfo().ReadSettings();
  }

  int registered_ = 0;
  int unregistered_ = 0;
  std::optional<TColor> chosenColor_;
  std::optional<std::string> chosenFile_;
  TColor offeredColor_ = 0;
  std::string offeredFile_;
};

// ---- Delay coupling ----------------------------------------------------------

TEST_F(SetupTest, TypingADelayMovesTheTrackBarAndKeepsTheExactValue) {
  // The window is shown and the box focused so that keyClicks arrive as real typing, the path the
  // delay coupling listens on.
  auto form = LoadedForm();
  form->show();
  form->SlideShow.edtDelay->setFocus();
  form->SlideShow.edtDelay->selectAll();
  QTest::keyClicks(form->SlideShow.edtDelay, "2500");
  EXPECT_EQ(form->SlideShow.edtDelay->value(), 2500);
  // The box keeps the exact 2500 while the track bar moves to position 6, whose label reads three
  // seconds; saving then stores 2500, not that position's delay.
  EXPECT_EQ(form->SlideShow.tbDelay->value(), 6);
  EXPECT_EQ(form->SlideShow.lblDelay->text(), "(3 second)");
  form->SaveSettings();
  EXPECT_EQ(ProgramInfo().SlideDelay, 2500);
}

TEST_F(SetupTest, MovingTheTrackBarSetsTheRowsDelay) {
  auto form = LoadedForm();
  // Each position sets the box to its table delay: position 1 is 30 ms with an empty label, 36 is
  // the longest at 864000000 ms (ten days), and 0 means no delay.
  form->SlideShow.tbDelay->setValue(1);
  EXPECT_EQ(form->SlideShow.edtDelay->value(), 30);
  EXPECT_EQ(form->SlideShow.lblDelay->text(), "()");
  form->SlideShow.tbDelay->setValue(36);
  EXPECT_EQ(form->SlideShow.edtDelay->value(), 864000000);
  EXPECT_EQ(form->SlideShow.lblDelay->text(), "(10 day)");
  form->SlideShow.tbDelay->setValue(0);
  EXPECT_EQ(form->SlideShow.edtDelay->value(), 0);
  EXPECT_EQ(form->SlideShow.lblDelay->text(), "(No delay)");
  form->SaveSettings();
  EXPECT_EQ(ProgramInfo().SlideDelay, 0);
}

TEST_F(SetupTest, DelaysBeyondTheTableOrNoNumberAreClamped) {
  auto form = LoadedForm();
  form->show();
  form->SlideShow.edtDelay->setFocus();

  form->SlideShow.edtDelay->selectAll();
  // A number past the end of the table is brought down to the longest delay, 864000000, and the
  // track bar goes to its last position, 36.
  QTest::keyClicks(form->SlideShow.edtDelay, "99999999999");
  EXPECT_EQ(form->SlideShow.edtDelay->value(), 864000000);
  EXPECT_EQ(form->SlideShow.tbDelay->value(), 36);

  // A negative or unfinished number stands for no delay.
  form->SlideShow.edtDelay->selectAll();
  QTest::keyClicks(form->SlideShow.edtDelay, "-7");
  EXPECT_EQ(form->SlideShow.edtDelay->value(), 0);
  EXPECT_EQ(form->SlideShow.tbDelay->value(), 0);
  EXPECT_EQ(form->SlideShow.lblDelay->text(), "(No delay)");

  // Letters and fractions stay as typed until the typing ends (Enter, or
  // the focus leaving the box), and are no number then: no delay.
  const std::pair<const char*, std::function<void()>> endings[] = {
      {"Enter", [&] { QTest::keyClick(form->SlideShow.edtDelay, Qt::Key_Return); }},
      {"the focus leaving",
       [&] {
         QFocusEvent leave(QEvent::FocusOut, Qt::TabFocusReason);
         QApplication::sendEvent(form->SlideShow.edtDelay, &leave);
       }},
  };
  for (const auto& [ending, end] : endings) {
    for (const char* typed : {"1.5s", "0.5"}) {
      SCOPED_TRACE(std::string(typed) + ", then " + ending);
      // Each case starts from a valid 2000 so the later checks can only pass if ending the typing
      // really reset the box to zero.
      form->SlideShow.edtDelay->setValue(2000);
      form->SlideShow.edtDelay->selectAll();
      QTest::keyClicks(form->SlideShow.edtDelay, typed);
      EXPECT_EQ(form->SlideShow.edtDelay->text().toStdString(), typed);
      // Meanwhile the number typed before the "." counts.
      EXPECT_EQ(form->SlideShow.tbDelay->value(), typed[0] == '1' ? 1 : 0);
      // end() is either Enter or a synthetic FocusOut; both must turn the unfinished text into 0
      // in the box, the track bar and the label.
      end();
      EXPECT_EQ(form->SlideShow.edtDelay->text(), "0");
      EXPECT_EQ(form->SlideShow.edtDelay->value(), 0);
      EXPECT_EQ(form->SlideShow.tbDelay->value(), 0);
      EXPECT_EQ(form->SlideShow.lblDelay->text(), "(No delay)");
    }
  }
  // OK ends the typing too: the fraction is saved as no delay, not as 25.
  form->SlideShow.edtDelay->setValue(2000);
  form->SlideShow.edtDelay->selectAll();
  QTest::keyClicks(form->SlideShow.edtDelay, "2.5");
  form->SaveSettings();
  EXPECT_EQ(ProgramInfo().SlideDelay, 0);
  EXPECT_EQ(form->SlideShow.edtDelay->text(), "0");

  // A stored delay above the table is shown and saved as the longest one.
  ProgramInfo().SlideDelay = 2000000000;
  form->LoadSettings();
  EXPECT_EQ(form->SlideShow.tbDelay->value(), 36);
  form->SaveSettings();
  EXPECT_EQ(ProgramInfo().SlideDelay, 864000000);
}

TEST_F(SetupTest, LoadingADelayMovesTheTrackBarEvenWhenTheValueIsUnchanged) {
  // Zero is loaded first so the second load starts from a track bar at rest at position 0.
  ProgramInfo().SlideDelay = 0;
  auto form = LoadedForm();
  EXPECT_EQ(form->SlideShow.tbDelay->value(), 0);
  EXPECT_EQ(form->SlideShow.lblDelay->text(), "(No delay)");
  ProgramInfo().SlideDelay = 45000;
  form->LoadSettings();
  // 45000 ms sits at position 17, and the label shows the exact 45 seconds.
  EXPECT_EQ(form->SlideShow.tbDelay->value(), 17);
  EXPECT_EQ(form->SlideShow.lblDelay->text(), "(45 second)");
}

// ---- Keys and controls -------------------------------------------------------

// Every Boolean key, flipped alone, comes back through the window while
// every other one keeps its default: a check box wired to the wrong key
// shows up as two keys changed.
TEST_F(SetupTest, EachSwitchRoundTripsThroughItsOwnControl) {
  using Flag = bool TProgramInfo::*;
  // Member pointers let one loop flip any single flag; the names are only for the trace output.
  const std::vector<std::pair<const char*, Flag>> flags = {
      {"AutoLocateOldPath", &TProgramInfo::AutoLocateOldPath},
      {"EnableShellnook", &TProgramInfo::EnableShellnook},
      {"KeepJpgCompress", &TProgramInfo::KeepJpgCompress},
      {"GifEnableDither", &TProgramInfo::GifEnableDither},
      {"GifEnablePalette", &TProgramInfo::GifEnablePalette},
      {"GifMarkFirst", &TProgramInfo::GifMarkFirst},
      {"GifDisableAnimate", &TProgramInfo::GifDisableAnimate},
      {"BmpKeepColor", &TProgramInfo::BmpKeepColor},
      {"ViewImageViewMain", &TProgramInfo::ViewImageViewMain},
      {"ViewShrinkFit", &TProgramInfo::ViewShrinkFit},
      {"ViewZoomFit", &TProgramInfo::ViewZoomFit},
      {"ViewAlwaysTop", &TProgramInfo::ViewAlwaysTop},
      {"ViewImageFullScreen", &TProgramInfo::ViewImageFullScreen},
      {"ViewHideMouse", &TProgramInfo::ViewHideMouse},
      {"ViewEnableTiledImage", &TProgramInfo::ViewEnableTiledImage},
      {"ViewShowToolbar", &TProgramInfo::ViewShowToolbar},
      {"ViewShowFullPath", &TProgramInfo::ViewShowFullPath},
  };
  TProgramInfo& p = ProgramInfo();
  // The defaults are read once through the same member pointers, so the test keeps working if a
  // default changes.
  p.SetDefaults();
  std::vector<bool> defaults;
  for (const auto& f : flags) defaults.push_back(p.*f.second);

  for (std::size_t i = 0; i < flags.size(); ++i) {
    SCOPED_TRACE(flags[i].first);
    p.SetDefaults();
    // Only flag i is inverted before loading, so the window shows the defaults everywhere else.
    p.*flags[i].second = !defaults[i];
    auto form = LoadedForm();
    // Resetting the fields before SaveSettings means any value that now differs from its default
    // can only have come from the window's controls.
    p.SetDefaults();
    form->SaveSettings();
    for (std::size_t k = 0; k < flags.size(); ++k) {
      // For example, a check box wired to GifMarkFirst but saved into GifDisableAnimate would
      // leave GifMarkFirst at its default and flip GifDisableAnimate, failing twice.
      EXPECT_EQ(p.*flags[k].second, k == i ? !defaults[k] : defaults[k]) << flags[k].first;
    }
  }
}

TEST_F(SetupTest, EveryValueRoundTripsThroughTheWindow) {
  TProgramInfo& p = ProgramInfo();
  // Each value is off its default, so a control that ignores its key fails the comparison after
  // saving.
  p.OutputFileType = otPcx;
  p.ImageFilter.Clear();
  p.ImageFilter.Add("*.abc");
  p.ImageFilter.Add("*.jpg");
  p.JpgCompress = 37;
  p.GifDither = 4;
  p.GifPalette = 6;
  p.GifCompress = 1;
  p.BmpColorSetup = 4;
  p.ViewSolidColor = 0x00123456;
  // The path holds a space and a non-ASCII letter to show the text passes through the line edit
  // unchanged.
  p.ViewTiledImage = "/pictures/tile ü.png";
  p.SlideSequence = 2;
  p.SlideDelay = 2500;
  // The radio groups follow only keys that "config.inf" holds.
  ASSERT_TRUE(p.SaveConfig());

  auto form = LoadedForm();
  EXPECT_TRUE(form->General.rbOutputPcx->isChecked());
  EXPECT_TRUE(form->Gif.rbDither[4]->isChecked());
  EXPECT_TRUE(form->Gif.rbPalette[6]->isChecked());
  EXPECT_TRUE(form->Gif.rbRLE->isChecked());
  // The BMP combo shows the stored 4 as its text "4bit(16 Color)".
  EXPECT_EQ(form->Bmp.cbxBmpColorSetup->currentText(), "4bit(16 Color)");
  EXPECT_TRUE(form->SlideShow.rbRandom->isChecked());
  EXPECT_EQ(form->General.edtFilter->currentText(), "*.abc;*.jpg");
  EXPECT_EQ(form->Jpg.lblJpgCompress->text(), "37%");
  // The 2500 ms delay puts the track bar at position 6, as in the first delay test.
  EXPECT_EQ(form->SlideShow.tbDelay->value(), 6);

  // Defaults go back before saving, so each checked value below must come from the controls.
  p.SetDefaults();
  form->SaveSettings();
  EXPECT_EQ(p.OutputFileType, otPcx);
  EXPECT_EQ(JoinStrings(p.ImageFilter, ';'), "*.abc;*.jpg");
  EXPECT_EQ(p.JpgCompress, 37);
  EXPECT_EQ(p.GifDither, 4);
  EXPECT_EQ(p.GifPalette, 6);
  EXPECT_EQ(p.GifCompress, 1);
  EXPECT_EQ(p.BmpColorSetup, 4);
  EXPECT_EQ(p.ViewSolidColor, 0x00123456u);
  EXPECT_EQ(p.ViewTiledImage, "/pictures/tile ü.png");
  EXPECT_EQ(p.SlideSequence, 2);
  EXPECT_EQ(p.SlideDelay, 2500);
}

TEST_F(SetupTest, RadioGroupsFollowOnlyStoredNumbers) {
  // No key in the file: the designed choice stays, whatever the field says.
  ProgramInfo().OutputFileType = otBmp;
  // The fields are set directly but never written to the file, so the radio groups keep their
  // designed first choice.
  ProgramInfo().GifDither = 2;
  ProgramInfo().GifPalette = 5;
  auto form = LoadedForm();
  EXPECT_TRUE(form->General.rbOutputDefault->isChecked());
  EXPECT_TRUE(form->Gif.rbDither[0]->isChecked());
  EXPECT_TRUE(form->Gif.rbPalette[0]->isChecked());

  // Once the file holds the keys, the same numbers check the matching buttons: 3 checks
  // rbOutputBmp, and 2 and 5 pick those indexes in the GIF arrays.
  Store("OutputFileType", "3");
  Store("GifDither", "2");
  Store("GifPalette", "5");
  // Assigning a new window destroys the old one before the next checks.
  form = LoadedForm();
  EXPECT_TRUE(form->General.rbOutputBmp->isChecked());
  EXPECT_TRUE(form->Gif.rbDither[2]->isChecked());
  EXPECT_TRUE(form->Gif.rbPalette[5]->isChecked());
}

// Each output button stands for the number its type is stored as, both
// ways: the stored type checks its button, and the checked button is what
// is stored.
TEST_F(SetupTest, EachOutputButtonStandsForItsStoredType) {
  const struct {
    const char* Button;
    TOutputType Type;
  } buttons[] = {{"rbOutputDefault", otSameAsSource}, {"rbOutputJpg", otJpeg}, {"rbOutputGif", otGif},
                 {"rbOutputBmp", otBmp},              {"rbOutputPng", otPng},  {"rbOutputPcx", otPcx},
                 {"rbOutputTga", otTarga}};
  for (const auto& b : buttons) {
    SCOPED_TRACE(b.Button);
    // The enum's integer value is what the file holds, so the stored number and its button are
    // compared through the cast.
    Store("OutputFileType", std::to_string(static_cast<int>(b.Type)));
    auto form = LoadedForm();
    auto* button = form->findChild<QRadioButton*>(b.Button);
    ASSERT_NE(button, nullptr);
    EXPECT_TRUE(button->isChecked());

    // 9 matches no button, so the window opens with none checked and the saved type can only come
    // from the button the test checks next.
    Store("OutputFileType", "9");
    form = LoadedForm();
    form->findChild<QRadioButton*>(b.Button)->setChecked(true);
    form->SaveSettings();
    EXPECT_EQ(ProgramInfo().OutputFileType, b.Type);
  }
}

TEST_F(SetupTest, StoredValuesOutsideTheirGroupSurviveSaving) {
  // Every number stored here lies outside its control's choices: no output button, dither or
  // palette index, BMP combo item or slide order matches it.
  Store("OutputFileType", "9");
  Store("GifDither", "7");
  Store("GifPalette", "8");
  Store("BmpColorSetup", "6");
  Store("SlideSequence", "3");
  auto form = LoadedForm();
  // Only the buttons of these groups are checked; the viewer's background buttons follow other
  // keys.
  for (QRadioButton* b : form->findChildren<QRadioButton*>()) {
    const QString name = b->objectName();
    if (name.startsWith("rbOutput") || name.startsWith("rbDither") || name.startsWith("rbPalette") ||
        name == "rbForward" || name == "rbReverse" || name == "rbRandom") {
      EXPECT_FALSE(b->isChecked()) << name.toStdString();
    }
  }
  // An index of -1 means the combo shows no item for the stored 6.
  EXPECT_EQ(form->Bmp.cbxBmpColorSetup->currentIndex(), -1);

  // With nothing chosen, saving keeps each stored number as it was rather than writing a default.
  form->SaveSettings();
  const TProgramInfo& p = ProgramInfo();
  EXPECT_EQ(p.OutputFileType, TOutputType{9});
  EXPECT_EQ(p.GifDither, 7);
  EXPECT_EQ(p.GifPalette, 8);
  EXPECT_EQ(p.BmpColorSetup, 6);
  EXPECT_EQ(p.SlideSequence, 3);

  // Choosing one afterwards works as ever.
  form->General.rbOutputGif->setChecked(true);
  form->Bmp.cbxBmpColorSetup->setCurrentIndex(0);
  form->SaveSettings();
  EXPECT_EQ(p.OutputFileType, otGif);
  EXPECT_EQ(p.BmpColorSetup, 0);
}

TEST_F(SetupTest, TheFilterIsTrimmedAndAnEmptyOneRestoresTheDefaults) {
  auto form = LoadedForm();
  EXPECT_EQ(form->General.edtFilter->currentText().toStdString(), DefaultImageFilter);
  // The space after ";" is trimmed: the list gets two entries, so .png files count as images and
  // .gif files, outside the list, do not.
  form->General.edtFilter->setEditText("*.jpg; *.png");
  form->SaveSettings();
  ASSERT_EQ(ProgramInfo().ImageFilter.Count(), 2);
  EXPECT_TRUE(IsImageFile("photo.png"));
  EXPECT_FALSE(IsImageFile("photo.gif"));
  // A filter of blanks only restores the whole default filter rather than leaving an empty list.
  form->General.edtFilter->setEditText("  ");
  form->SaveSettings();
  EXPECT_EQ(JoinStrings(ProgramInfo().ImageFilter, ';'), DefaultImageFilter);
}

// What is typed is stored, never the list's default filter it begins like.
TEST_F(SetupTest, TheFilterStoresExactlyWhatWasTyped) {
  auto form = LoadedForm();
  form->show();
  form->activateWindow();
  // The window has to be active for the line edit to receive the focus and key events the test
  // sends.
  ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
  QLineEdit* edit = form->General.edtFilter->lineEdit();
  ASSERT_NE(edit, nullptr);
  // "*.j" is a prefix that the combo's list could complete; the stored filter must still be
  // exactly the typed text.
  for (const char* typed : {"*.jpg", "*.png", "*.j"}) {
    edit->setFocus();
    edit->selectAll();
    // Delete clears the selected old text, so each typed filter starts from an empty box.
    QTest::keyClick(edit, Qt::Key_Delete);
    QTest::keyClicks(edit, typed);
    EXPECT_EQ(form->General.edtFilter->currentText().toStdString(), typed);
    // Tab moves the focus away and ends the editing before the save, as a user leaving the box
    // would.
    QTest::keyClick(edit, Qt::Key_Tab);
    form->SaveSettings();
    EXPECT_EQ(JoinStrings(ProgramInfo().ImageFilter, ';'), typed);
  }
}

// ---- Dependencies ------------------------------------------------------------

TEST_F(SetupTest, KeptJpegQualityHidesTheSliderButStoresItsValue) {
  // With the source quality kept, the slider and its label are hidden but still loaded with 55,
  // and that value is saved too.
  ProgramInfo().KeepJpgCompress = true;
  ProgramInfo().JpgCompress = 55;
  auto form = LoadedForm();
  EXPECT_TRUE(form->Jpg.tbJpgCompress->isHidden());
  EXPECT_TRUE(form->Jpg.lblJpgCompress->isHidden());
  EXPECT_EQ(form->Jpg.lblJpgCompress->text(), "55%");
  form->SaveSettings();
  EXPECT_EQ(ProgramInfo().JpgCompress, 55);
  EXPECT_TRUE(ProgramInfo().KeepJpgCompress);

  // Clearing the switch shows both again, and moving the slider updates its percent label.
  form->Jpg.chkKeepJpgCompress->setChecked(false);
  EXPECT_FALSE(form->Jpg.tbJpgCompress->isHidden());
  EXPECT_FALSE(form->Jpg.lblJpgCompress->isHidden());
  form->Jpg.tbJpgCompress->setValue(80);
  EXPECT_EQ(form->Jpg.lblJpgCompress->text(), "80%");
}

TEST_F(SetupTest, JpegQualityZeroBecomesOne) {
  ProgramInfo().JpgCompress = 0;
  auto form = LoadedForm();
  // The slider runs from 1 to 100, so a stored 0 is raised to 1 both on screen and when saved.
  EXPECT_EQ(form->Jpg.tbJpgCompress->minimum(), 1);
  EXPECT_EQ(form->Jpg.tbJpgCompress->maximum(), 100);
  EXPECT_EQ(form->Jpg.tbJpgCompress->value(), 1);
  EXPECT_EQ(form->Jpg.lblJpgCompress->text(), "1%");
  form->SaveSettings();
  EXPECT_EQ(ProgramInfo().JpgCompress, 1);
}

TEST_F(SetupTest, GroupsShowAsTheirSwitchesSay) {
  // A window that was never loaded shows the designed state: quality kept, palette on, dither off,
  // and the BMP color group visible.
  TfrmSetup designed;
  EXPECT_TRUE(designed.Jpg.chkKeepJpgCompress->isChecked());
  EXPECT_TRUE(designed.Gif.chkPalette->isChecked());
  EXPECT_TRUE(designed.Jpg.tbJpgCompress->isHidden());
  EXPECT_TRUE(designed.Gif.gbDither->isHidden());
  EXPECT_FALSE(designed.Gif.gbPalette->isHidden());
  EXPECT_FALSE(designed.Bmp.gbBmpColorSetup->isHidden());
  EXPECT_EQ(designed.Jpg.lblJpgCompress->text(), "100%");

  // The loaded switches set which groups are visible, and toggling each check box afterwards shows
  // or hides its group straight away.
  ProgramInfo().GifEnableDither = true;
  ProgramInfo().GifEnablePalette = false;
  ProgramInfo().BmpKeepColor = true;
  auto form = LoadedForm();
  EXPECT_FALSE(form->Gif.gbDither->isHidden());
  EXPECT_TRUE(form->Gif.gbPalette->isHidden());
  EXPECT_TRUE(form->Bmp.gbBmpColorSetup->isHidden());
  form->Gif.chkDither->setChecked(false);
  form->Gif.chkPalette->setChecked(true);
  form->Bmp.chkKeepSourceFileColor->setChecked(false);
  EXPECT_TRUE(form->Gif.gbDither->isHidden());
  EXPECT_FALSE(form->Gif.gbPalette->isHidden());
  EXPECT_FALSE(form->Bmp.gbBmpColorSetup->isHidden());
}

TEST_F(SetupTest, BackgroundChoosersPickTheirRadioAndTakeTheChoice) {
  ProgramInfo().ViewEnableTiledImage = true;
  ProgramInfo().ViewTiledImage = "/old/tile.png";
  auto form = LoadedForm();
  // A stored tiled image selects its radio on loading.
  EXPECT_TRUE(form->Viewer.rbTiledImage->isChecked());

  // No color chosen means the chooser was cancelled: the solid color button still selects its
  // radio, and the color stays the one that was offered.
  chosenColor_.reset();
  ClickChild(form.get(), "btnSolidColor");
  EXPECT_TRUE(form->Viewer.rbSolidColor->isChecked());
  EXPECT_EQ(offeredColor_, 9855488u);
  EXPECT_EQ(form->SolidColor(), 9855488u);

  // A chosen color becomes the form's solid color and also paints the preview panel's window
  // color.
  chosenColor_ = RGB(10, 20, 30);
  ClickChild(form.get(), "btnSolidColor");
  EXPECT_EQ(form->SolidColor(), RGB(10, 20, 30));
  EXPECT_EQ(form->Viewer.pnlSolidColor->palette().color(QPalette::Window), QColor(10, 20, 30));

  // Cancelling the image chooser also selects its radio and keeps the loaded path in the box.
  chosenFile_.reset();
  ClickChild(form.get(), "btnTiledImage");
  EXPECT_TRUE(form->Viewer.rbTiledImage->isChecked());
  EXPECT_EQ(offeredFile_, "/old/tile.png");
  EXPECT_EQ(form->Viewer.edtTiledImage->text(), "/old/tile.png");
  chosenFile_ = "/new/stone.jpg";
  ClickChild(form.get(), "btnTiledImage");
  EXPECT_EQ(form->Viewer.edtTiledImage->text(), "/new/stone.jpg");

  form->SaveSettings();
  EXPECT_TRUE(ProgramInfo().ViewEnableTiledImage);
  EXPECT_EQ(ProgramInfo().ViewSolidColor, RGB(10, 20, 30));
  EXPECT_EQ(ProgramInfo().ViewTiledImage, "/new/stone.jpg");
  // No message box was shown at any step.
  EXPECT_TRUE(handler_.Boxes.empty());
}

TEST_F(SetupTest, ShowMouseTakesBackEveryHiddenPointer) {
  // Hidden pointers are set up both ways: a blank cursor on a widget and two blank entries on the
  // override stack above a wait cursor.
  QWidget viewer;
  viewer.setCursor(Qt::BlankCursor);
  QGuiApplication::setOverrideCursor(Qt::WaitCursor);
  QGuiApplication::setOverrideCursor(Qt::BlankCursor);
  QGuiApplication::setOverrideCursor(Qt::BlankCursor);
  auto form = LoadedForm();
  // The button removes both blank overrides and the widget's blank cursor, and stops at the wait
  // cursor.
  ClickChild(form.get(), "btnShowMouse");
  ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
  // The program's own busy pointer is not the viewer's to take back.
  EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
  // Popping the wait cursor empties the stack, which proves exactly one entry was left.
  QGuiApplication::restoreOverrideCursor();
  EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
  EXPECT_NE(viewer.cursor().shape(), Qt::BlankCursor);
}

TEST_F(SetupTest, CaptionsComeFromTheLanguageAndTableTextsStayEnglish) {
  // Two texts are replaced before the window is built, so its captions must be read from the
  // language texts at construction.
  SetText(715, "Betrachter");
  SetText(1165, "Millisekunden");
  TfrmSetup form;
  // Every caption entry except the one for the form itself must name an existing child, so a
  // renamed control cannot silently keep its default caption.
  for (const TSetupCaption& caption : SetupCaptions()) {
    if (std::string(caption.Name) == "frmSetup") continue;
    EXPECT_NE(form.findChild<QObject*>(caption.Name), nullptr) << caption.Name;
  }
  EXPECT_EQ(form.windowTitle(), MessageText(710));
  EXPECT_EQ(form.Frame.pcMain->tabText(4), "Betrachter");
  EXPECT_EQ(form.SlideShow.lblMilliseconds->text(), "Millisekunden");
  EXPECT_EQ(form.Gif.rbDither[6]->text(), MessageText(768));
  EXPECT_EQ(form.Bmp.gbBmpColorSetup->title(), MessageText(791));
  EXPECT_EQ(form.Frame.btnOK->text(), MessageText(101));
  // Combo items and delay labels are built from fixed English texts and do not follow the
  // language.
  EXPECT_EQ(form.Bmp.cbxBmpColorSetup->itemText(2), "16bit(65536 Color)");
  form.SlideShow.tbDelay->setValue(31);
  EXPECT_EQ(form.SlideShow.lblDelay->text(), "(1 hour)");
  const char* pages[] = {"tsGeneral", "tsJPG", "tsGIF", "tsBMP", "tsViewer", "tsSlideShow"};
  // The page order by object name is what the page numbers passed to Execute rely on.
  for (int i = 0; i < 6; ++i) EXPECT_EQ(form.Frame.pcMain->widget(i)->objectName(), pages[i]);
}

// The labels under the filter show an example of the pattern syntax, once.
TEST_F(SetupTest, TheFilterExampleIsShownOnce) {
  TfrmSetup form;
  // The first label holds message 741, which must contain an example pattern list; the other two
  // labels are kept hidden so it appears only once.
  const std::string example = form.General.lblExt1->text().toStdString();
  EXPECT_EQ(example, GetMessageText(741));
  EXPECT_NE(example.find("*.jpg;*.png"), std::string::npos) << example;
  EXPECT_TRUE(form.General.lblExt1->isVisibleTo(&form));
  EXPECT_FALSE(form.General.lblExt2->isVisibleTo(&form));
  EXPECT_FALSE(form.General.lblExt3->isVisibleTo(&form));
}

TEST_F(SetupTest, EachPageIsAsTallAsItNeeds) {
  // The GIF page at its tallest, with both groups shown.
  ProgramInfo().GifEnableDither = true;
  ProgramInfo().GifEnablePalette = true;
  TfrmSetup form;
  form.show();
  // The window is only laid out once shown, so the test waits for that before measuring.
  ASSERT_TRUE(WaitFor([&] { return form.isVisible(); }));
  // The room below the lowest control of the page shown.
  const auto band = [&form] {
    // Pending events are processed first so that layout changes from switching pages or toggling a
    // group are applied before measuring.
    QCoreApplication::processEvents();
    QWidget* page = form.Frame.pcMain->currentWidget();
    int bottom = 0;
    for (QWidget* w : page->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
      // QRect::bottom is inclusive, so one is added to get the first free row under the child.
      if (w->isVisible()) bottom = std::max(bottom, w->geometry().bottom() + 1);
    }
    return page->height() - bottom - page->layout()->contentsMargins().bottom();
  };
  const int gif = TfrmSetup::pgGIF;
  // GIF comes first, between the others and last, so a page must shrink again after a taller one
  // was shown; each page may leave at most 12 pixels spare.
  for (const int page : {gif, 1, gif, 3, 0, 4, 5, gif}) {
    SCOPED_TRACE(page);
    form.Frame.pcMain->setCurrentIndex(page);
    EXPECT_LE(band(), 12);
  }
  const int tallest = form.height();
  // A group switched off takes its room with it.
  form.Gif.chkDither->setChecked(false);
  EXPECT_LE(band(), 12);
  EXPECT_LT(form.height(), tallest);
}

// ---- Execute, OK and Exit ----------------------------------------------------

TEST_F(SetupTest, ExecuteOpensOnTheAskedPage) {
  // Pages 9 and -1 are outside the six tabs and open on General; Exit makes Execute return false.
  for (const auto& [page, expected] : std::vector<std::pair<int, const char*>>{
           {4, "tsViewer"}, {0, "tsGeneral"}, {5, "tsSlideShow"}, {9, "tsGeneral"}, {-1, "tsGeneral"}}) {
    QString shown;
    // The handler runs once the dialog is modal, records the page shown, then closes with Exit.
    WhenModal<TfrmSetup>([&shown](TfrmSetup* form) {
      shown = form->Frame.pcMain->currentWidget()->objectName();
      ClickChild(form, "btnExit");
    });
    EXPECT_FALSE(TfrmSetup::Execute(page));
    EXPECT_EQ(shown.toStdString(), expected) << page;
  }
}

TEST_F(SetupTest, OkStoresTheFileAndRegistersOnEveryConfirmation) {
  // Unchanged and off: the action is taken away once more.
  WhenModal<TfrmSetup>([](TfrmSetup* form) { ClickChild(form, "btnOK"); });
  EXPECT_TRUE(TfrmSetup::Execute(TfrmSetup::pgGeneral));
  EXPECT_EQ(registered_, 0);
  EXPECT_EQ(unregistered_, 1);
  ASSERT_TRUE(FileExists(Dir() + "config.inf"));

  // Switched on, with other changes on the way.
  WhenModal<TfrmSetup>([](TfrmSetup* form) {
    form->General.chkEnabledShellnook->setChecked(true);
    form->General.rbOutputPng->setChecked(true);
    // Track bar position 8 stands for 5000 ms, which the new start reads back below.
    form->SlideShow.tbDelay->setValue(8);
    ClickChild(form, "btnOK");
  });
  EXPECT_TRUE(TfrmSetup::Execute(TfrmSetup::pgGeneral));
  EXPECT_EQ(registered_, 1);
  EXPECT_EQ(unregistered_, 1);

  // Unchanged and on: registered again.
  WhenModal<TfrmSetup>([](TfrmSetup* form) { ClickChild(form, "btnOK"); });
  EXPECT_TRUE(TfrmSetup::Execute(TfrmSetup::pgGeneral));
  EXPECT_EQ(registered_, 2);
  EXPECT_EQ(unregistered_, 1);

  // Switched off.
  WhenModal<TfrmSetup>([](TfrmSetup* form) {
    form->General.chkEnabledShellnook->setChecked(false);
    ClickChild(form, "btnOK");
  });
  EXPECT_TRUE(TfrmSetup::Execute(TfrmSetup::pgGeneral));
  EXPECT_EQ(registered_, 2);
  EXPECT_EQ(unregistered_, 2);

  // What the next start reads.
  FreeProgramInfo();
  CreateProgramInfo();
  EXPECT_FALSE(ProgramInfo().EnableShellnook);
  EXPECT_EQ(ProgramInfo().OutputFileType, otPng);
  EXPECT_EQ(ProgramInfo().SlideDelay, 5000);
  EXPECT_TRUE(handler_.Boxes.empty());
}

TEST_F(SetupTest, ExitLeavesSettingsAndFileUntouched) {
  ProgramInfo().SlideDelay = 7000;
  ASSERT_TRUE(ProgramInfo().SaveConfig());
  // The file text is taken first so that Exit can be shown to leave it byte for byte.
  const std::string before = ReadText(Dir() + "config.inf");

  // Every kind of control is changed before Exit, and none of the changes may reach the settings
  // or the file.
  WhenModal<TfrmSetup>([](TfrmSetup* form) {
    form->General.chkEnabledShellnook->setChecked(true);
    form->General.rbOutputGif->setChecked(true);
    form->SlideShow.tbDelay->setValue(2);
    form->General.edtFilter->setEditText("*.xyz");
    ClickChild(form, "btnExit");
  });
  EXPECT_FALSE(TfrmSetup::Execute(TfrmSetup::pgGeneral));
  EXPECT_EQ(ReadText(Dir() + "config.inf"), before);
  EXPECT_FALSE(ProgramInfo().EnableShellnook);
  EXPECT_EQ(ProgramInfo().OutputFileType, otSameAsSource);
  EXPECT_EQ(ProgramInfo().SlideDelay, 7000);
  // The filter still holds its loaded entries, not the single typed "*.xyz".
  EXPECT_EQ(ProgramInfo().ImageFilter.Count(), 40);
  EXPECT_EQ(registered_ + unregistered_, 0);
}

TEST_F(SetupTest, ExitWithoutAFileWritesNone) {
  // Rejecting the dialog, as Escape or closing does, must not create a config file where none
  // existed.
  WhenModal<TfrmSetup>([](TfrmSetup* form) { form->reject(); });
  EXPECT_FALSE(TfrmSetup::Execute(TfrmSetup::pgViewer));
  EXPECT_FALSE(FileExists(Dir() + "config.inf"));
}

}  // namespace
