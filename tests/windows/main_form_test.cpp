// The main window on the offscreen platform, in a program folder of its
// own: gathering files, marks and layers, the marked preview, the batch
// with its overwrite question, Stop and log, the hand-over file, drops,
// languages, skins and closing. Dialogs are answered by the recording
// window side and the replaced services, never by waiting on them.

#include <sys/stat.h>

#include <QAction>
#include <QActionGroup>
#include <QCloseEvent>
#include <QDir>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMimeData>
#include <QProgressBar>
#include <QScrollBar>
#include <QToolButton>
#include <QUrl>

#include <filesystem>
#include <memory>
#include <set>

#include "app/messages.h"
#include "core/jpeg.h"
#include "formats/registry.h"
#include "imaging/mark.h"
#include "imaging/render.h"
#include "skin/skin_form.h"
#include "skin/skin_manager.h"
#include "windows/main_form.h"
#include "windows/path_labels.h"
#include "windows/query_over.h"
#include "windows/shell_tree.h"
#include "windows/viewer/view_image.h"
#include "support/pictures.h"
#include "windows/windows_fixture.h"

namespace {

namespace fs = std::filesystem;
using Names = std::vector<std::string>;

using testsupport::PatternPicture;
using testsupport::SolidPicture;

// The marks are blended at transparency 0, which may leave a channel one
// step short of the mark's colour.
::testing::AssertionResult Near(TColor actual, TColor expected) {
  // Absolute difference of two channel values, whichever is larger. A channel passes within 2 of
  // the expected one, so 253 against 255 passes and 252 fails.
  const auto diff = [](int a, int b) { return a > b ? a - b : b - a; };
  if (diff(GetRValue(actual), GetRValue(expected)) <= 2 && diff(GetGValue(actual), GetGValue(expected)) <= 2 &&
      diff(GetBValue(actual), GetBValue(expected)) <= 2) {
    // All three channels are within the tolerance. Red, green and blue are checked separately, so
    // a small error in one channel cannot be made up by another.
    return ::testing::AssertionSuccess();
  }
  // The failure message prints both colours in hexadecimal. std::hex changes only this message's
  // stream, not later output.
  return ::testing::AssertionFailure() << std::hex << actual << " is not near " << expected;
}

// Each test gets a program folder with in and out subfolders and a main window made on first use.
// Every dialog and outside program the window would reach goes through TfrmMain::Services, which
// are replaced here by lambdas that record the call and answer from the fixture's fields.
class MainFormTest : public WindowsTest {
 protected:
  void SetUp() override {
    // The base fixture is set up first; everything below builds on its folder and program
    // settings.
    WindowsTest::SetUp();
    RegisterImageFormats();
    // Sources are written under in and outputs usually land in out, so both must exist before any
    // window browses there.
    fs::create_directories(Dir() + "in");
    fs::create_directories(Dir() + "out");
    TMainServices& s = TfrmMain::Services();
    // Overwrite questions are answered from answers_ in order, front first, and owNo once it runs
    // out. With answers_ = {owYes}, the first question gets Yes and any later one No. Each
    // question's text is kept in questions_.
    s.QueryOverwrite = [this](const std::string& text) {
      questions_.push_back(text);
      const TOverwriteAnswer a = answers_.empty() ? owNo : answers_.front();
      if (!answers_.empty()) answers_.erase(answers_.begin());
      return a;
    };
    // The batch log is recorded instead of shown, one TStringList per finished run.
    s.ShowLog = [this](const TStringList& lines) { logs_.push_back(lines); };
    // The folder offered is kept in offeredFolder_. An empty chosenFolder_ stands for a cancelled
    // picker and returns false. Otherwise the chosen folder is written back into the caller's
    // string.
    s.SelectFolder = [this](std::string& path) {
      offeredFolder_ = path;
      if (chosenFolder_.empty()) return false;
      path = chosenFolder_;
      return true;
    };
    // Mark import gets importFiles_ whatever the owner window; an empty vector is a picker closed
    // without a choice.
    s.ChooseMarkFiles = [this](QWidget*) { return importFiles_; };
    // A saveName_ without a value stands for a cancelled save dialog.
    s.ChoosePreviewSaveName = [this](QWidget*) { return saveName_; };
    // Every settings page asked for is recorded, and the settings window always reports that it
    // was not accepted.
    s.ExecuteSetup = [this](int page) {
      setupPages_.push_back(page);
      return false;
    };
    // Starting another program only records "program|folder" and reports success, so nothing
    // outside the test runs.
    s.StartProgram = [this](const std::string& program, const std::string& folder) {
      started_.push_back(program + "|" + folder);
      return true;
    };
    // The viewer is not opened. Its inputs are stored in a TViewing. OwnerVisible is taken at the
    // moment of the call, which shows whether the main window hid itself before opening the
    // viewer.
    s.ViewImage = [this](QWidget* owner, const TBitmap& bitmap, TViewMode mode, const std::string& file,
                         const TViewList& list, const std::vector<std::string>& marks) {
      TViewing v{owner, bitmap, mode, file, {}, -1, marks, owner->isVisible()};
      // A preview shown on its own comes without a valid list; then Files stays empty and Index
      // stays -1.
      if (list.Valid()) {
        for (int i = 0; i < list.Count(); ++i) v.Files.push_back(list.FileName(i));
        v.Index = list.ItemIndex();
        if (list.Count() > 1) list.Select(list.Count() - 1);  // as the viewer leaves it
      }
      viewings_.push_back(v);
    };
    // Each call to the mark editor is recorded as "new name" or "edit name". onEditor_ then runs
    // while the editor is still open, writing or removing mark files as a real edit would. The
    // editor's answer is editorSaves_.
    s.ExecuteMarkEditor = [this](bool editExisting, const std::string& name) {
      editorCalls_.push_back((editExisting ? "edit " : "new ") + name);
      if (onEditor_) onEditor_(editExisting, name);
      return editorSaves_;
    };
    // The window's starting folder is the test's own in folder, not one left over from the
    // machine's settings.
    ProgramInfo().CfgDefPath = Dir() + "in";
    ProgramInfo().AutoLocateOldPath = true;
  }

  // OnPump is cleared first because its lambdas capture locals of the test that just ended. The
  // window goes next, before the skin manager it may be registered with. Then the default services
  // come back, so no later code calls into this destroyed fixture.
  void TearDown() override {
    handler_.OnPump = nullptr;
    form_.reset();
    // A test that skinned the window leaves no skin manager behind.
    DestroySkinManager();
    SetSkinManagerFactory(nullptr);
    TfrmMain::Services() = TfrmMain::DefaultServices();
    WindowsTest::TearDown();
  }

  // The window is made lazily. A test can therefore set ProgramInfo fields, such as the stored
  // skin or the restored folder, before the constructor reads them.
  TfrmMain& Form() {
    if (!form_) form_ = std::make_unique<TfrmMain>();
    return *form_;
  }
  // EXPECT rather than ASSERT: a window slow to show is reported, and the test goes on with it.
  TfrmMain& ShownForm() {
    TfrmMain& form = Form();
    form.show();
    EXPECT_TRUE(WaitFor([&] { return form.isVisible(); }));
    return form;
  }

  // A mark of one colour in the top-left corner, drawn fully opaque.
  std::string WriteMark(const std::string& name, int w, int h, TColor color) {
    return WriteOneColourMark(Dir(), name, w, h, color);
  }
  // Parent folders are made first, so nested paths such as "in/sub/deeper/deep.bmp" need no extra
  // setup. The default 12x8 size is the width the preview tests check.
  std::string WriteBmp(const std::string& relative, int seed, int w = 12, int h = 8) {
    const std::string path = Dir() + relative;
    fs::create_directories(fs::path(path).parent_path());
    TBitmap b = PatternPicture(w, h, seed);
    b.SaveToFile(path);
    return path;
  }
  // A 16x10 pattern encoded at quality 90 and written as raw bytes, so the list gets a real JPEG
  // beside the bitmaps.
  std::string WriteJpeg(const std::string& relative, int seed) {
    const std::string path = Dir() + relative;
    testsupport::WriteBytes(path, EncodeJpeg(PatternPicture(16, 10, seed), 90));
    return path;
  }
  // ASSERT inside a void helper ends only the helper, not the calling test. The test then goes on
  // after a failed move, with the failure already recorded.
  void GoTo(TfrmMain& form, const std::string& folder) {
    ShellTreeGotoPath(*form.Browse.tvwPath, folder);
    ASSERT_EQ(form.ShellListFolder(), folder);
  }
  // The click goes through the viewport at the item's centre, the way a user selects and previews,
  // rather than through a direct call.
  void ClickConvItem(TfrmMain& form, int index) {
    QTreeWidgetItem* item = form.Browse.lvwConvFile->topLevelItem(index);
    ASSERT_NE(item, nullptr);
    const QRect r = form.Browse.lvwConvFile->visualItemRect(item);
    QTest::mouseClick(form.Browse.lvwConvFile->viewport(), Qt::LeftButton, {}, r.center());
  }
  // A box matches when its text begins with the message and its kind is the same. rfind(..., 0) ==
  // 0 is a prefix test, so boxes that add a path or address after the message still count.
  bool HasBox(int number, TMsgKind kind) const {
    for (const auto& box : handler_.Boxes) {
      if (box.Text.rfind(GetMessageText(number), 0) == 0 && box.Kind == kind) return true;
    }
    return false;
  }

  // Made on first use by Form(), and destroyed in TearDown before the services are reset.
  std::unique_ptr<TfrmMain> form_;
  // The queue of overwrite answers, used front first by QueryOverwrite.
  std::vector<TOverwriteAnswer> answers_;
  std::vector<std::string> questions_;
  std::vector<TStringList> logs_;
  std::string offeredFolder_;
  std::string chosenFolder_;
  std::vector<std::string> importFiles_;
  // No value means the save dialog was cancelled.
  std::optional<std::string> saveName_;
  std::vector<int> setupPages_;
  std::vector<std::string> started_;
  // What the viewer was opened with.
  struct TViewing {
    QWidget* Owner;
    TBitmap Bitmap;
    TViewMode Mode;
    std::string File;
    std::vector<std::string> Files;
    // The viewer list's selected entry at the call, or -1 when no list was passed.
    int Index;
    std::vector<std::string> Marks;
    // Whether the main window was still on screen when the viewer was asked for.
    bool OwnerVisible;
  };
  std::vector<TViewing> viewings_;
  // The mark editor's calls, what it does meanwhile and its answer.
  std::vector<std::string> editorCalls_;
  // Runs inside the editor call, before its answer is returned.
  std::function<void(bool, const std::string&)> onEditor_;
  bool editorSaves_ = false;
};

// ---- The form and its texts --------------------------------------------------------

TEST_F(MainFormTest, EveryControlOfTheLanguageTableIsOnTheForm) {
  TfrmMain& form = Form();
  // Each name must be found among the window's descendants by findChild, whatever kind of object
  // it is: action, menu, widget or popup.
  for (const char* name :
       {"mnuFile", "mnuExit", "tbExit", "mnuVeilpaint", "mnuMakemark", "mnuCreate", "tbMakeCurrently",
        "mnuCreateToNewFolder", "tbCreateToNewFolder", "mnuStopTran", "tbStopTran", "mnuS0", "mnuNewmark",
        "miAddMark", "mnuEditmark", "miEditMark", "mnuDelmark", "miDelMark", "mnuInportMark", "miInportMark",
        "mnuExportMark", "miExportMark", "mnuView", "mnuBrowse", "mnuRefresh", "mnuRefreshMark", "mnuAutoFitWindow",
        "mnuLanguagePack", "mnuSkin", "mnuSkinDefault", "mnuSkin1", "mnuSkin2", "mnuSkin3", "mnuSkin4", "mnuTools",
        "mnuSetup", "tbSetup", "mnuH0", "mnuHelp", "mnuMainPage", "mnuSaveAs", "tbNewmark", "tbEditmark",
        "tbDelmark", "tbAutoFitWindow", "tbTutorial", "tbBrowse", "lblAddress", "sbGo", "pnlSelectFile",
        "lvwConvFile", "tbAddFile", "tbAddAll", "tbDelFile", "tbDelAllFile", "tbAddFolder", "tbStop", "pnlmarkList",
        "pnlSelectmark", "lvwSelectMark", "btnClear", "btnClearAll",
        // The rest of the window's named parts.
        "tvwPath", "lvwFile", "pnlAddress", "edtAddress", "sbUP", "ffFind", "chkMark", "pnlmark", "PopupMenu1",
        "pnlSelectModel", "btnUp", "btnDown", "SpeedButton3", "SpeedButton4", "pnlPreview", "pnlView", "sbWidth",
        "sbHeight", "opGL", "pbPreview", "PopupMenu2", "sbBar", "pnlPosition", "pbPosition", "imgWebPage"}) {
    EXPECT_NE(form.findChild<QObject*>(name), nullptr) << name;
  }
  EXPECT_EQ(form.objectName(), "frmMain");
  // The title is message 99 followed by the fixed version suffix.
  EXPECT_EQ(form.windowTitle().toStdString(), GetMessageText(99) + " V3.09");
  EXPECT_EQ(form.Menus.mnuFile->title().toStdString(), GetMessageText(210));
  EXPECT_EQ(form.ToolBar.tbMakeCurrently->text().toStdString(), GetMessageText(221));
  EXPECT_EQ(form.ToolBar.tbMakeCurrently->toolTip().toStdString(), GetMessageText(330));
  // The skin items share one text and differ only in their number, which is also the keyboard
  // accelerator.
  EXPECT_EQ(form.Menus.mnuSkin3->text().toStdString(), GetMessageText(246) + " &3");
  EXPECT_EQ(form.Marks.btnClearAll->toolTip().toStdString(), GetMessageText(308));
  EXPECT_EQ(form.Marks.lvwSelectMark->headerItem()->text(0).toStdString(), GetMessageText(322));
  EXPECT_EQ(form.Browse.lvwConvFile->headerItem()->text(0).toStdString(), GetMessageText(304));
  // Each of these message numbers must have a text that is not blank once trimmed, so no caption
  // built from them comes out empty.
  for (int n : {105, 210, 212, 220, 221, 222, 223, 230, 231, 232, 233, 234, 235, 240, 241, 242, 243, 244, 245, 246,
                250, 251, 260, 261, 262, 300, 301, 302, 303, 305, 306, 307, 308, 309, 310, 320, 321, 322, 330, 334,
                335, 336, 340, 341, 342, 343, 345, 355}) {
    EXPECT_FALSE(Trim(GetMessageText(n)).empty()) << n;
  }
  // Every command is there and on: the viewer, the mark editor and the
  // stored skins too.
  EXPECT_TRUE(form.ToolBar.tbBrowse->isEnabled());
  for (QToolButton* on : {form.ToolBar.tbNewmark, form.ToolBar.tbEditmark}) {
    EXPECT_TRUE(on->isEnabled()) << on->objectName().toStdString();
  }
  for (QAction* on : {form.Menus.mnuNewmark, form.Menus.mnuEditmark, form.Popups.miAddMark, form.Popups.miEditMark,
                      form.Menus.mnuDelmark, form.Popups.miDelMark, form.Menus.mnuInportMark, form.Menus.mnuExportMark,
                      form.Menus.mnuSetup, form.Menus.mnuSkinDefault, form.Menus.mnuSkin1, form.Menus.mnuSkin2,
                      form.Menus.mnuSkin3, form.Menus.mnuSkin4, form.Menus.mnuHelp, form.Menus.mnuMainPage,
                      form.Menus.mnuVeilpaint, form.Menus.mnuBrowse, form.Menus.actViewPreview}) {
    EXPECT_TRUE(on->isEnabled()) << on->objectName().toStdString();
  }
  // Stop is off while no batch runs, and Create is off while the conversion list is empty.
  EXPECT_FALSE(form.Menus.mnuStopTran->isEnabled());
  EXPECT_FALSE(form.Menus.mnuCreate->isEnabled());
}

// A command waiting for its window is one action: switched on and connected,
// its tool button, its popup item and the list gestures that stand for it
// follow.
TEST_F(MainFormTest, PendingCommandsAreOneActionEachThatTheirControlsFollow) {
  WriteMark("A", 2, 2, clRed);
  const std::string a = WriteBmp("in/a.bmp", 1);
  TfrmMain& form = ShownForm();
  // A file in the list, and the mark written above in the mark list, give the commands something
  // to act on and the mark list a row to double-click.
  form.WMDropFiles({a});
  struct TCommand {
    QAction* Action;
    QToolButton* Button;
    QAction* Popup;
    // A double click that stands for the command (nullptr: none).
    QAbstractItemView* List;
  };
  const std::vector<TCommand> commands = {
      {form.Menus.mnuNewmark, form.ToolBar.tbNewmark, form.Popups.miAddMark, nullptr},
      {form.Menus.mnuEditmark, form.ToolBar.tbEditmark, form.Popups.miEditMark, form.Marks.chkMark},
  };
  for (const TCommand& c : commands) {
    const std::string name = c.Action->objectName().toStdString();
    int fired = 0;
    // Counts every time the action fires, whichever control set it off.
    QObject::connect(c.Action, &QAction::triggered, &form, [&fired] { ++fired; });
    // Switched on or not yet, each command is tried off first.
    c.Action->setEnabled(false);
    // Tool button, popup item and list double-click are tried in turn. The ASSERT returns only
    // from this lambda.
    const auto gestures = [&] {
      if (c.Button != nullptr) QTest::mouseClick(c.Button, Qt::LeftButton);
      if (c.Popup != nullptr) c.Popup->trigger();
      if (c.List != nullptr) {
        const QModelIndex first = c.List->model()->index(0, 0);
        ASSERT_TRUE(first.isValid()) << name;
        QTest::mouseDClick(c.List->viewport(), Qt::LeftButton, {}, c.List->visualRect(first).center());
      }
    };
    gestures();
    EXPECT_EQ(fired, 0) << name << " is off";
    c.Action->setEnabled(true);
    EXPECT_TRUE(c.Button == nullptr || c.Button->isEnabled()) << name;
    EXPECT_TRUE(c.Popup == nullptr || c.Popup->isEnabled()) << name;
    gestures();
    // Once switched on, each gesture must fire exactly once: the new-mark command has two
    // gestures, so fired is 2; the edit command has three, so fired is 3.
    EXPECT_EQ(fired, (c.Button != nullptr) + (c.Popup != nullptr) + (c.List != nullptr)) << name;
    // Switching the action off again must take the button and popup item with it.
    c.Action->setEnabled(false);
    EXPECT_TRUE(c.Button == nullptr || !c.Button->isEnabled()) << name;
    EXPECT_TRUE(c.Popup == nullptr || !c.Popup->isEnabled()) << name;
  }
}

// The View command, Enter or a double click in a list, and a double click
// on the preview open the viewer; the main window hides meanwhile while
// ViewImageViewMain is on.
TEST_F(MainFormTest, ViewCommandsOpenTheViewerOnTheFocusedListOrThePreview) {
  const std::string markA = WriteMark("A", 2, 2, clRed);
  const std::string a = WriteBmp("in/a.bmp", 1);
  const std::string b = WriteBmp("in/b.bmp", 2);
  TfrmMain& form = ShownForm();
  // The mark is checked before anything is previewed, so the viewer receives it among its marks.
  form.SetMarkChecked("A", true);
  // With nothing previewed yet the View button has no file to show, and no viewer call is
  // recorded.
  QTest::mouseClick(form.ToolBar.tbBrowse, Qt::LeftButton);
  EXPECT_TRUE(viewings_.empty());  // nothing previewed yet
  form.WMDropFiles({a, b});
  ClickConvItem(form, 0);
  ASSERT_EQ(form.PreviewFile(), a);

  // The viewer opens on the focused conversion list at its selected entry, a, with both files and
  // the checked mark. OwnerVisible is false because the main window hid itself first. It is
  // visible again once the viewer returns.
  QTest::mouseClick(form.ToolBar.tbBrowse, Qt::LeftButton);
  ASSERT_EQ(viewings_.size(), 1u);
  EXPECT_EQ(viewings_[0].Owner, &form);
  EXPECT_EQ(viewings_[0].Mode, vmConvList);
  EXPECT_EQ(viewings_[0].File, a);
  EXPECT_EQ(viewings_[0].Files, (Names{a, b}));
  EXPECT_EQ(viewings_[0].Index, 0);
  EXPECT_EQ(viewings_[0].Marks, (Names{markA}));
  EXPECT_FALSE(viewings_[0].OwnerVisible);
  EXPECT_TRUE(form.isVisible());
  // The preview follows the picture the viewer ended on.
  EXPECT_EQ(form.PreviewFile(), b);

  // With hiding switched off, the main window stays on screen while the viewer opens.
  ProgramInfo().ViewImageViewMain = false;
  const QModelIndex first = form.Browse.lvwConvFile->model()->index(0, 0);
  QTest::mouseDClick(form.Browse.lvwConvFile->viewport(), Qt::LeftButton, {},
                     form.Browse.lvwConvFile->visualRect(first).center());
  ASSERT_EQ(viewings_.size(), 2u);
  EXPECT_TRUE(viewings_[1].OwnerVisible);
  EXPECT_EQ(viewings_[1].Mode, vmConvList);

  // The preview alone: its marked picture, mode 2.
  QTest::mouseDClick(form.Marks.pnlPreview->pbPreview, Qt::LeftButton);
  ASSERT_EQ(viewings_.size(), 3u);
  EXPECT_EQ(viewings_[2].Mode, vmBitmap);
  EXPECT_EQ(viewings_[2].File, form.PreviewFile());
  EXPECT_EQ(viewings_[2].Bitmap.Width(), form.PreviewBitmap().Width());
  EXPECT_TRUE(Near(viewings_[2].Bitmap.Canvas().Pixel(0, 0), clRed));
}

// Only closing the main window ends the program: while it is hidden (the
// viewer hides it), another window closing as the last one on screen, as a
// message box without a parent does, leaves the program running.
TEST_F(MainFormTest, OnlyClosingTheMainWindowEndsTheProgram) {
  TfrmMain& form = ShownForm();
  // The application is set to quit only when the main window closes, which the expectations below
  // check.
  QuitWithMainWindow(form);
  std::vector<std::string> seen;
  // The whole scenario runs from inside the event loop started below, so the quit decisions really
  // happen.
  QTimer::singleShot(0, qApp, [&] {
    form.hide();
    // A window closing as the last one on screen: with quit-on-last-window on, this would end
    // exec() here.
    QWidget alone;
    alone.show();
    alone.close();
    // 50 ms later the program must still be running. Closing the main window is then the only
    // thing that should end the loop.
    QTimer::singleShot(50, qApp, [&] {
      seen.push_back("still running");
      form.show();
      form.close();
    });
  });
  // A ten-second guard ends a loop that never quits, leaving a marker the final expectation
  // rejects.
  QTimer guard;
  guard.setSingleShot(true);
  QObject::connect(&guard, &QTimer::timeout, qApp, [&] {
    seen.push_back("main window still open");
    QCoreApplication::quit();
  });
  guard.start(10000);
  QCoreApplication::exec();
  // The quit-on-last-window setting is put back for the tests that follow.
  QApplication::setQuitOnLastWindowClosed(true);
  // Only "still running" shows that the loop survived the other window's close and ended at the
  // main window's close. An early quit leaves seen empty; a hang adds the guard's marker.
  EXPECT_EQ(seen, (std::vector<std::string>{"still running"}));
  EXPECT_FALSE(form.isVisible());
}

// A file of the list that does not load is still the one chosen: the
// preview keeps the picture before, but the viewer opens on that file and
// steps on from its place in the list.
TEST_F(MainFormTest, TheViewerOpensOnTheChosenFileEvenWhenItDoesNotLoad) {
  const std::string b = WriteBmp("in/b.bmp", 2);
  const std::string damaged = Dir() + "in/damaged.jpg";
  // A few bytes under a .jpg name that cannot load as a picture, placed between two good files.
  testsupport::WriteBytes(damaged, {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x10, 'J', 'F'});
  const std::string c = WriteBmp("in/c.bmp", 3);
  TfrmMain& form = ShownForm();
  form.WMDropFiles({b, damaged, c});
  ClickConvItem(form, 0);
  ASSERT_EQ(form.PreviewFile(), b);
  // The width of the picture already shown, so the next click can show that the failed load keeps
  // it.
  const int shownWidth = form.PreviewBitmap().Width();
  ClickConvItem(form, 1);
  EXPECT_EQ(form.PreviewFile(), damaged);
  EXPECT_EQ(form.PreviewBitmap().Width(), shownWidth);  // the picture before stays
  // Return on the list opens the viewer on the chosen file. Its index, 1, lets the viewer step on
  // to c from there.
  QTest::keyClick(form.Browse.lvwConvFile, Qt::Key_Return);
  ASSERT_EQ(viewings_.size(), 1u);
  EXPECT_EQ(viewings_[0].File, damaged);
  EXPECT_EQ(viewings_[0].Mode, vmConvList);
  EXPECT_EQ(viewings_[0].Index, 1);
}

// ---- Gathering, marks, preview and the batch --------------------------------------------

TEST_F(MainFormTest, GatherCheckPreviewAndConvertLikeProcessFileAlone) {
  const std::string a = WriteBmp("in/a.bmp", 1);
  const std::string b = WriteBmp("in/b.bmp", 2);
  const std::string c = WriteJpeg("in/c.jpg", 3);
  // A file that is not a picture, which Add All must skip, leaving the three pictures in folder
  // order.
  testsupport::WriteBytes(Dir() + "in/notes.txt", {'x'});
  const std::string markA = WriteMark("A", 4, 3, clRed);
  const std::string markB = WriteMark("B", 2, 1, clBlue);

  TfrmMain& form = ShownForm();
  GoTo(form, Dir() + "in");
  EXPECT_EQ(form.Address.edtAddress->text().toStdString(), Dir() + "in");
  QTest::mouseClick(form.Browse.tbAddAll, Qt::LeftButton);
  EXPECT_EQ(form.ConvFiles(), (Names{a, b, c}));
  // The header shows the count and total size of the three files.
  EXPECT_EQ(form.Browse.lvwConvFile->headerItem()->text(0).toStdString(),
            ConversionListCaption(GetMessageText(304), 3, TotalFileSize({a, b, c})));
  EXPECT_TRUE(form.Menus.mnuCreate->isEnabled());
  EXPECT_TRUE(form.ToolBar.tbCreateToNewFolder->isEnabled());

  ASSERT_EQ(form.Marks.chkMark->count(), 2);
  form.SetMarkChecked("A", true);
  form.SetMarkChecked("B", true);
  // The last mark checked becomes the top layer, so checking A then B gives B over A.
  EXPECT_EQ(form.Layers().Names(), (Names{"B", "A"}));

  ClickConvItem(form, 0);
  EXPECT_EQ(form.PreviewFile(), a);
  EXPECT_EQ(form.PreviewSource(), vmConvList);
  EXPECT_TRUE(form.HasMarks());
  const TBitmap& preview = form.PreviewBitmap();
  ASSERT_EQ(preview.Width(), 12);
  // A is drawn first, B (the top layer) over it.
  EXPECT_TRUE(Near(preview.Canvas().Pixel(0, 0), clBlue));
  EXPECT_TRUE(Near(preview.Canvas().Pixel(3, 2), clRed));
  const TBitmap source = PatternPicture(12, 8, 1);
  EXPECT_EQ(preview.Canvas().Pixel(8, 6), source.Canvas().Pixel(8, 6));
  EXPECT_FALSE(form.StatusPanel(1)->text().isEmpty());

  // b.bmp is there already; the question is answered Yes.
  const std::string out = Dir() + "out/";
  // An existing b.bmp of three bytes raises the one overwrite question of the run.
  testsupport::WriteBytes(out + "b.bmp", {'o', 'l', 'd'});
  answers_ = {owYes};
  chosenFolder_ = out;
  // The stored export folder is offered in the picker. The folder chosen there is stored in its
  // place for next time.
  ProgramInfo().ExportPath = Dir();
  QTest::mouseClick(form.ToolBar.tbCreateToNewFolder, Qt::LeftButton);
  EXPECT_EQ(offeredFolder_, Dir());
  EXPECT_EQ(ProgramInfo().ExportPath, out);
  // Only b.bmp already existed, so exactly one question was asked: the output path followed by the
  // overwrite question's text.
  EXPECT_EQ(questions_, (Names{out + "b.bmp" + GetMessageText(msg::OverwriteQuestion)}));
  ASSERT_EQ(logs_.size(), 1u);
  const TStringList& log = logs_[0];
  // Six lines: three come before the entries, then one per file, so the first file's entry is at
  // index 3 and the count line reads 3/3.
  ASSERT_EQ(log.Count(), 6);
  EXPECT_EQ(log[0], GetMessageText(9024));
  EXPECT_EQ(log[1], GetMessageText(9025) + "3/3");
  EXPECT_EQ(log[3], "1. " + a + " => " + out + "a.bmp");

  // Each output is what processing the file alone with the same marks,
  // bottom layer first, writes.
  fs::create_directories(Dir() + "ref");
  TMark marks;
  TMarkRenderer renderer;
  marks.AddMarkFiles(std::vector<std::string>{markA, markB});
  marks.LoadMarks();
  for (const std::string name : {"a.bmp", "b.bmp", "c.jpg"}) {
    ASSERT_TRUE(renderer.ProcessFile(marks, Dir() + "in/" + name, Dir() + "ref/" + name, CurrentOutputOptions()))
        << name;
    // Outputs must match byte for byte, including b.bmp written over the old file after the Yes.
    EXPECT_EQ(testsupport::ReadBytes(out + name), testsupport::ReadBytes(Dir() + "ref/" + name)) << name;
  }

  // After the run the progress panel is hidden and the window is back to Ready. The progress bar
  // stays on value 2, where the three-file run left it.
  EXPECT_FALSE(form.Status.pnlPosition->isVisible());
  EXPECT_EQ(form.StatusPanel(0)->text(), "Ready");
  EXPECT_TRUE(form.Menus.mnuCreate->isEnabled());
  EXPECT_FALSE(form.Menus.mnuStopTran->isEnabled());
  EXPECT_FALSE(form.BatchRunning());
  EXPECT_EQ(form.Status.pbPosition->value(), 2);
}

TEST_F(MainFormTest, StopDuringTheSecondOfFiveFilesAndNoSecondRunInside) {
  Names sources;
  // Five files f0 to f4 with seeds 0 to 4. The extra file lies outside the list and is dropped in
  // mid-run.
  for (int i = 0; i < 5; ++i) sources.push_back(WriteBmp("in/f" + std::to_string(i) + ".bmp", i));
  const std::string extra = WriteBmp("more/extra.bmp", 9);
  WriteMark("A", 2, 2, clRed);
  TfrmMain& form = ShownForm();
  // mnuCreate writes into the folder the browser shows, here out.
  GoTo(form, Dir() + "out");
  form.WMDropFiles(sources);
  ASSERT_EQ(form.ConvFiles(), sources);
  form.SetMarkChecked("A", true);

  bool checkedDuringRun = false;
  bool stopPressed = false;
  // Pump counts are taken relative to the run's start, so pump 1 is the first one inside the
  // batch.
  const int start = handler_.Pumps;
  handler_.OnPump = [&](int pump) {
    if (pump - start == 1) {
      checkedDuringRun = true;
      EXPECT_TRUE(form.BatchRunning());
      EXPECT_TRUE(form.Status.pnlPosition->isVisible());
      EXPECT_TRUE(form.ToolBar.tbStopTran->isEnabled());
      EXPECT_FALSE(form.Menus.mnuSetup->isEnabled());
      // A change of the list does not bring the convert commands back.
      form.WMDropFiles({extra});
      EXPECT_FALSE(form.Menus.mnuCreate->isEnabled());
      EXPECT_FALSE(form.ToolBar.tbMakeCurrently->isEnabled());
      form.Menus.mnuCreate->trigger();
      form.Menus.mnuSetup->trigger();
    }
    // Events also go through while a file in work is waited for: Stop is
    // pressed at the first pump after the second file's output stands.
    if (!stopPressed && FileExists(Dir() + "out/f1.bmp")) {
      stopPressed = true;
      QTest::mouseClick(form.ToolBar.tbStopTran, Qt::LeftButton);
    }
  };
  form.Menus.mnuCreate->trigger();
  handler_.OnPump = nullptr;

  EXPECT_TRUE(checkedDuringRun);
  EXPECT_TRUE(setupPages_.empty());
  ASSERT_EQ(logs_.size(), 1u);
  const TStringList& log = logs_[0];
  // Two files were done out of five.
  EXPECT_EQ(log[1], GetMessageText(9025) + "2/5");
  EXPECT_EQ(log[log.Count() - 1], "Stop Convert");
  // Three heading lines, two file entries and the stop line.
  EXPECT_EQ(log.Count(), 3 + 2 + 1);
  EXPECT_TRUE(FileExists(Dir() + "out/f1.bmp"));
  EXPECT_FALSE(FileExists(Dir() + "out/f2.bmp"));
  // The stop request is cleared after the run, so the next batch is not stopped before it starts.
  EXPECT_FALSE(form.StopRequested());
  EXPECT_TRUE(form.Menus.mnuCreate->isEnabled());
  EXPECT_FALSE(form.ToolBar.tbStopTran->isEnabled());
  EXPECT_TRUE(form.Menus.mnuSetup->isEnabled());
}

TEST_F(MainFormTest, ClosingDuringABatchStopsItThenCloses) {
  for (int i = 0; i < 3; ++i) WriteBmp("in/f" + std::to_string(i) + ".bmp", i);
  TfrmMain& form = ShownForm();
  GoTo(form, Dir() + "in");
  // All three pictures of the shown folder go into the list.
  form.tbAddAllClick();
  const int start = handler_.Pumps;
  bool refused = false;
  handler_.OnPump = [&](int pump) {
    // Closing on the first pump inside the batch is refused at first. The window stops the batch
    // and closes afterwards.
    if (pump - start == 1) refused = !form.close();
  };
  // No mark is checked, so the no-mark question comes first and is answered Yes.
  handler_.Answer = idYes;  // convert without a mark
  chosenFolder_ = Dir() + "out/";
  form.mnuCreateToNewFolderClick();
  handler_.OnPump = nullptr;
  EXPECT_TRUE(refused);
  // A batch cut short by closing shows no log. Only f0 was written before the stop took effect.
  EXPECT_TRUE(logs_.empty());
  EXPECT_TRUE(FileExists(Dir() + "out/f0.bmp"));
  EXPECT_FALSE(FileExists(Dir() + "out/f1.bmp"));
  EXPECT_TRUE(WaitFor([&] { return !form.isVisible(); }));
}

// A batch into the folder the file list shows: the list does not follow
// the outputs as they land (each would have it read and sort the folder
// again), and shows them all, in its order, once the batch has ended.
TEST_F(MainFormTest, BatchIntoTheShownFolderRefreshesTheFileListOnceAtTheEnd) {
  // Dropped as c, a, b, so the list's final name order differs from the order the outputs land in.
  const std::vector<std::string> sources = {WriteBmp("in/c.bmp", 1), WriteBmp("in/a.bmp", 2),
                                            WriteBmp("in/b.bmp", 3)};
  // The output folder already holds one file, so the list starts at one row.
  WriteBmp("out/old.bmp", 4);
  TfrmMain& form = ShownForm();
  GoTo(form, Dir() + "out");
  const QAbstractItemModel& list = *form.Browse.lvwFile->model();
  auto rows = [&] { return list.rowCount(form.Browse.lvwFile->rootIndex()); };
  ASSERT_TRUE(WaitFor([&] { return rows() == 1; }));
  form.WMDropFiles(sources);

  // Each file is given time to show in the list before the next one.
  int mostDuring = 0;
  // Each pump waits 300 ms, long enough for the folder model to show a new file, and records the
  // most rows seen.
  handler_.OnPump = [&](int) {
    QTest::qWait(300);
    mostDuring = std::max(mostDuring, rows());
  };
  handler_.Answer = idYes;  // convert without a mark
  form.ConvertFiles(Dir() + "out/");
  handler_.OnPump = nullptr;
  ASSERT_EQ(logs_.size(), 1u);
  // The list never grew during the run. It still showed only old.bmp while files were written.
  EXPECT_EQ(mostDuring, 1);
  ASSERT_TRUE(WaitFor([&] { return rows() == 4; })) << rows();
  std::vector<std::string> shown;
  for (int i = 0; i < rows(); ++i)
    shown.push_back(list.index(i, 0, form.Browse.lvwFile->rootIndex()).data().toString().toStdString());
  // At the end all four show, sorted by name, not in drop order.
  EXPECT_EQ(shown, (Names{"a.bmp", "b.bmp", "c.bmp", "old.bmp"}));

  // The list follows the folder again after the batch.
  WriteBmp("out/new.bmp", 5);
  // A file written after the batch shows up again, so watching resumed.
  EXPECT_TRUE(WaitFor([&] { return rows() == 5; })) << rows();
}

TEST_F(MainFormTest, NoMarkIsAskedAboutAndEmptyListsAndMissingFoldersAreReported) {
  const std::string a = WriteBmp("in/a.bmp", 4);
  TfrmMain& form = ShownForm();
  GoTo(form, Dir() + "out");
  // Converting an empty list only informs.
  form.ConvertFiles(Dir() + "out/");
  EXPECT_TRUE(HasBox(402, mkInformation));

  form.WMDropFiles({a});
  // No mark is checked. Answering No to the question writes nothing and shows no log; answering
  // Yes writes the picture unchanged.
  handler_.Answer = idNo;
  form.mnuCreateClick();
  EXPECT_TRUE(HasBox(403, mkQuestion));
  EXPECT_TRUE(logs_.empty());
  EXPECT_FALSE(FileExists(Dir() + "out/a.bmp"));

  handler_.Answer = idYes;
  form.mnuCreateClick();
  ASSERT_EQ(logs_.size(), 1u);
  // No mark: the picture is written as it came.
  TBitmap written;
  written.LoadFromFile(Dir() + "out/a.bmp");
  EXPECT_EQ(written.Canvas().Pixel(5, 5), PatternPicture(12, 8, 4).Canvas().Pixel(5, 5));

  // The folder is shown and then removed behind the window's back. Creating then reports it and
  // writes no new log.
  fs::create_directories(Dir() + "gone");
  GoTo(form, Dir() + "gone");
  fs::remove(Dir() + "gone");
  handler_.Boxes.clear();
  form.mnuCreateClick();
  EXPECT_TRUE(HasBox(401, mkInformation));
  EXPECT_EQ(logs_.size(), 1u);
}

// The tree notices a deleted output folder after a while; it keeps that
// folder rather than moving to a neighbour, so the batch reports it and
// writes nothing anywhere.
TEST_F(MainFormTest, ADeletedOutputFolderIsReportedAndNothingIsWritten) {
  const std::string a = WriteBmp("in/a.bmp", 4);
  // Neighbouring folders a and z exist, so a tree that moved off the deleted folder would have
  // somewhere else to write.
  for (const char* name : {"out/a", "out/gone", "out/z"}) fs::create_directories(Dir() + name);
  TfrmMain& form = ShownForm();
  form.WMDropFiles({a});
  GoTo(form, Dir() + "out/gone");
  ASSERT_TRUE(form.Browse.tvwPath->currentIndex().isValid());
  fs::remove(Dir() + "out/gone");
  // The current index turns invalid once the model drops the deleted row. The path and address
  // must still name the missing folder.
  ASSERT_TRUE(WaitFor([&] { return !form.Browse.tvwPath->currentIndex().isValid(); }))
      << "the tree went to " << form.Browse.tvwPath->Path();
  EXPECT_EQ(form.Browse.tvwPath->Path(), Dir() + "out/gone");
  EXPECT_EQ(form.Address.edtAddress->text().toStdString(), Dir() + "out/gone");
  handler_.Answer = idYes;  // convert without a mark, if it came to that
  form.Menus.mnuCreate->trigger();
  EXPECT_TRUE(HasBox(msg::OutputFolderMissing, mkInformation));
  EXPECT_TRUE(logs_.empty());
  // Nothing in either neighbour, nor in the parent folder.
  for (const char* name : {"out/a/a.bmp", "out/z/a.bmp", "out/a.bmp"}) EXPECT_FALSE(FileExists(Dir() + name)) << name;

  // Choosing a folder again ends it.
  GoTo(form, Dir() + "out/z");
  form.Menus.mnuCreate->trigger();
  EXPECT_TRUE(FileExists(Dir() + "out/z/a.bmp"));
}

TEST_F(MainFormTest, DamagedMarkEndsTheRunBeforeAnyFileWithoutALog) {
  const std::string a = WriteBmp("in/a.bmp", 4);
  fs::create_directories(Dir() + "spm");
  // A .spm file of a few bytes that does not read as a valid mark, still listed and checkable.
  testsupport::WriteBytes(Dir() + "spm/bad.spm", {1, 2, 3, 4, 5, 6, 7, 8});
  TfrmMain& form = ShownForm();
  GoTo(form, Dir() + "out");
  form.WMDropFiles({a});
  form.SetMarkChecked("bad", true);
  ASSERT_EQ(form.Layers().Names(), (Names{"bad"}));
  // The mark is read before any file is touched. The error box ends the run with no output and no
  // log, and the window returns to its idle state.
  QTest::mouseClick(form.ToolBar.tbMakeCurrently, Qt::LeftButton);
  EXPECT_TRUE(HasBox(msg::MarkFileDamaged, mkError));
  EXPECT_TRUE(logs_.empty());
  EXPECT_FALSE(FileExists(Dir() + "out/a.bmp"));
  EXPECT_FALSE(form.BatchRunning());
  EXPECT_FALSE(form.Status.pnlPosition->isVisible());
  EXPECT_TRUE(form.Menus.mnuCreate->isEnabled());
  EXPECT_FALSE(form.Menus.mnuStopTran->isEnabled());
}

// ---- Marks and layers ----------------------------------------------------------------------

TEST_F(MainFormTest, DeletingAMarkAsksAndDropsItsLayer) {
  // A name with a dot must be kept whole, not cut at the dot, so it stays apart from "logo".
  const std::string dotted = WriteMark("logo.v2", 2, 2, clRed);
  WriteMark("logo", 2, 2, clBlue);
  TfrmMain& form = ShownForm();
  std::vector<std::string> names;
  for (const TMarkEntry& m : form.MarkEntries()) names.push_back(m.Name);
  EXPECT_EQ(names, (Names{"logo", "logo.v2"}));
  form.SetMarkChecked("logo", true);
  form.SetMarkChecked("logo.v2", true);
  // Checking logo, then logo.v2, puts logo.v2 on top.
  EXPECT_EQ(form.Layers().Names(), (Names{"logo.v2", "logo"}));

  // Row 1 is logo.v2 in the sorted list.
  form.Marks.chkMark->setCurrentRow(1);
  handler_.Answer = idNo;
  // A No to the delete question keeps the file.
  form.miDelMarkClick();
  EXPECT_TRUE(HasBox(400, mkQuestion));
  EXPECT_TRUE(FileExists(dotted));

  handler_.Answer = idYes;
  form.miDelMarkClick();
  // Only logo.v2's file goes. logo.spm stays, with its layer and its check.
  EXPECT_FALSE(FileExists(dotted));
  EXPECT_TRUE(FileExists(Dir() + "spm/logo.spm"));
  EXPECT_EQ(form.Layers().Names(), (Names{"logo"}));
  ASSERT_EQ(form.Marks.chkMark->count(), 1);
  EXPECT_EQ(form.Marks.chkMark->item(0)->checkState(), Qt::Checked);

  // A mark file removed behind the window's back loses its layer at the
  // next refresh.
  fs::remove(Dir() + "spm/logo.spm");
  // A refresh reads the folder again and drops both the missing mark and its layer.
  form.Popups.mnuRefreshMark->trigger();
  EXPECT_EQ(form.Marks.chkMark->count(), 0);
  EXPECT_EQ(form.Layers().Count(), 0);
}

TEST_F(MainFormTest, MarkEditorCommandsOpenItAndTheListFollowsWhatItSaved) {
  WriteMark("A", 2, 2, clRed);
  const std::string a = WriteBmp("in/a.bmp", 1);
  TfrmMain& form = ShownForm();
  form.WMDropFiles({a});
  form.SetMarkChecked("A", true);
  ClickConvItem(form, 0);
  ASSERT_TRUE(Near(form.PreviewBitmap().Canvas().Pixel(0, 0), clRed));

  // Cancelled: asked, nothing changes.
  QTest::mouseClick(form.ToolBar.tbNewmark, Qt::LeftButton);
  EXPECT_EQ(editorCalls_, (Names{"new "}));
  EXPECT_EQ(form.Marks.chkMark->count(), 1);

  // Saved: the new mark is listed, the checks are kept.
  editorSaves_ = true;
  // The editor writes mark B while open and reports a save. The list is read again, and A keeps
  // its check.
  onEditor_ = [this](bool, const std::string&) { WriteMark("B", 1, 1, clBlue); };
  form.Popups.miAddMark->trigger();
  ASSERT_EQ(form.Marks.chkMark->count(), 2);
  EXPECT_EQ(form.Marks.chkMark->item(0)->checkState(), Qt::Checked);

  // Every way of editing asks for the current mark.
  editorCalls_.clear();
  onEditor_ = nullptr;
  editorSaves_ = false;
  form.Marks.chkMark->setCurrentRow(0);
  QTest::mouseClick(form.ToolBar.tbEditmark, Qt::LeftButton);
  form.Popups.miEditMark->trigger();
  // A double click is a click and a second press on the same item.
  const QPoint item = form.Marks.chkMark->visualItemRect(form.Marks.chkMark->item(0)).center();
  QTest::mouseClick(form.Marks.chkMark->viewport(), Qt::LeftButton, {}, item);
  QTest::mouseDClick(form.Marks.chkMark->viewport(), Qt::LeftButton, {}, item);
  form.Marks.chkMark->setFocus();
  QTest::keyClick(form.Marks.chkMark, Qt::Key_Return);
  // Toolbar, popup, double click and Return each ask to edit A, the current mark: four calls.
  EXPECT_EQ(editorCalls_, (Names{"edit A", "edit A", "edit A", "edit A"}));

  // An edit that saves redraws the preview with the changed mark.
  editorSaves_ = true;
  // The saved edit rewrites A in lime. The preview is redrawn, so (0,0) turns lime.
  onEditor_ = [this](bool, const std::string&) { WriteMark("A", 2, 2, clLime); };
  form.Menus.mnuEditmark->trigger();
  EXPECT_TRUE(Near(form.PreviewBitmap().Canvas().Pixel(0, 0), clLime));

  // A rename takes the old name's layer away.
  onEditor_ = [this](bool, const std::string&) {
    WriteMark("A2", 2, 2, clLime);
    fs::remove(Dir() + "spm/A.spm");
  };
  form.Marks.chkMark->setCurrentRow(0);
  form.Menus.mnuEditmark->trigger();
  EXPECT_EQ(form.Marks.chkMark->item(0)->text(), "A2");
  EXPECT_EQ(form.Layers().Count(), 0);

  // Without marks there is nothing to edit.
  fs::remove(Dir() + "spm/A2.spm");
  fs::remove(Dir() + "spm/B.spm");
  form.Popups.mnuRefreshMark->trigger();
  editorCalls_.clear();
  form.Menus.mnuEditmark->trigger();
  EXPECT_TRUE(editorCalls_.empty());
}

TEST_F(MainFormTest, AMarkNamedWithDotsInARowIsListedLayeredConvertedAndDeleted) {
  // Two dots in a row inside the name must survive listing, layering, output, export and deletion
  // alike.
  const std::string file = WriteMark("v1..2", 3, 2, clRed);
  const std::string a = WriteBmp("in/a.bmp", 1);
  TfrmMain& form = ShownForm();
  ASSERT_EQ(form.Marks.chkMark->count(), 1);
  EXPECT_EQ(form.Marks.chkMark->item(0)->text(), "v1..2");
  form.SetMarkChecked("v1..2", true);
  EXPECT_EQ(form.Layers().Names(), (Names{"v1..2"}));
  form.WMDropFiles({a});
  ClickConvItem(form, 0);
  EXPECT_TRUE(form.HasMarks());
  // (2,1) lies inside the 3x2 mark. (3,2) lies outside it in the output.
  EXPECT_TRUE(Near(form.PreviewBitmap().Canvas().Pixel(2, 1), clRed));

  chosenFolder_ = Dir() + "out/";
  QTest::mouseClick(form.ToolBar.tbCreateToNewFolder, Qt::LeftButton);
  TBitmap out;
  out.LoadFromFile(Dir() + "out/a.bmp");
  EXPECT_TRUE(Near(out.Canvas().Pixel(2, 1), clRed));
  EXPECT_FALSE(Near(out.Canvas().Pixel(3, 2), clRed));

  chosenFolder_ = Dir() + "export/";
  fs::create_directories(chosenFolder_);
  form.Marks.chkMark->setCurrentRow(0);
  form.Popups.miExportMark->trigger();
  // The exported copy keeps the full name, dots included.
  EXPECT_TRUE(FileExists(chosenFolder_ + "v1..2.spm"));
  handler_.Answer = idYes;
  form.miDelMarkClick();
  EXPECT_FALSE(FileExists(file));
  EXPECT_EQ(form.Marks.chkMark->count(), 0);
}

TEST_F(MainFormTest, ClearUpAndDownKeepChecksAndPreviewInStep) {
  WriteBmp("in/a.bmp", 5);
  WriteMark("A", 3, 3, clRed);
  WriteMark("B", 2, 2, clBlue);
  // Marks of 3x3, 2x2 and 1x1 overlap at (0,0), so the top layer decides that pixel.
  WriteMark("C", 1, 1, clLime);
  TfrmMain& form = ShownForm();
  form.WMDropFiles({Dir() + "in/a.bmp"});
  ClickConvItem(form, 0);
  for (const char* name : {"A", "B", "C"}) form.SetMarkChecked(name, true);
  // Checked in order A, B, C, the layers read C, B, A with C on top, giving lime at (0,0).
  EXPECT_EQ(form.Layers().Names(), (Names{"C", "B", "A"}));
  EXPECT_TRUE(Near(form.PreviewBitmap().Canvas().Pixel(0, 0), clLime));

  // C to the bottom: B is on top at (0, 0) now.
  form.Marks.lvwSelectMark->topLevelItem(0)->setSelected(true);
  // Three presses on Down move C two places, from C,B,A to B,C,A to B,A,C. The third press at the
  // bottom changes nothing.
  QTest::mouseClick(form.Marks.btnDown, Qt::LeftButton);
  QTest::mouseClick(form.Marks.btnDown, Qt::LeftButton);
  QTest::mouseClick(form.Marks.btnDown, Qt::LeftButton);
  EXPECT_EQ(form.Layers().Names(), (Names{"B", "A", "C"}));
  // B is now on top at (0,0). (2,2) lies only under A, giving red.
  EXPECT_TRUE(Near(form.PreviewBitmap().Canvas().Pixel(0, 0), clBlue));
  EXPECT_TRUE(Near(form.PreviewBitmap().Canvas().Pixel(2, 2), clRed));

  // Dropping C (selected) on the top layer takes it to the top again.
  const QRect top = form.Marks.lvwSelectMark->visualItemRect(form.Marks.lvwSelectMark->topLevelItem(0));
  // A drop at the top row's centre moves the selected layer, C, back to the top.
  form.lvwSelectMarkDragDrop(top.center());
  EXPECT_EQ(form.Layers().Names(), (Names{"C", "B", "A"}));
  EXPECT_TRUE(Near(form.PreviewBitmap().Canvas().Pixel(0, 0), clLime));
  // A drop outside any row leaves the order unchanged.
  form.lvwSelectMarkDragDrop(QPoint(-50, -50));
  EXPECT_EQ(form.Layers().Names(), (Names{"C", "B", "A"}));

  // Clear removes the selected layer, C, and unchecks its mark. The mark list is in name order, so
  // C is entry 2.
  QTest::mouseClick(form.Marks.btnClear, Qt::LeftButton);
  EXPECT_EQ(form.Layers().Names(), (Names{"B", "A"}));
  const std::vector<TMarkEntry> marks = form.MarkEntries();
  EXPECT_TRUE(marks[0].Checked);
  EXPECT_TRUE(marks[1].Checked);
  EXPECT_FALSE(marks[2].Checked);

  QTest::mouseClick(form.Marks.btnClearAll, Qt::LeftButton);
  EXPECT_EQ(form.Layers().Count(), 0);
  for (const TMarkEntry& m : form.MarkEntries()) EXPECT_FALSE(m.Checked);
  EXPECT_FALSE(form.HasMarks());
  // With every layer gone, the preview pixel equals the unmarked source.
  EXPECT_EQ(form.PreviewBitmap().Canvas().Pixel(0, 0), PatternPicture(12, 8, 5).Canvas().Pixel(0, 0));
}

TEST_F(MainFormTest, ImportAndExportCopyMarkFiles) {
  fs::create_directories(Dir() + "elsewhere");
  TMark m;
  // A one-layer mark of a 2x2 red bitmap, saved outside the program's mark folder, for import to
  // copy in.
  m.AddMark("");
  m.Layers[0].Picture = SolidPicture(2, 2, clRed);
  m.Layers[0].Record.SetPictureType(".bmp");
  ASSERT_TRUE(m.SaveMarkFile(0, Dir() + "elsewhere/new.spm"));
  TfrmMain& form = ShownForm();
  EXPECT_EQ(form.Marks.chkMark->count(), 0);
  importFiles_ = {Dir() + "elsewhere/new.spm"};
  // Import copies the file into the mark folder and lists it under its name without extension.
  form.Popups.miInportMark->trigger();
  ASSERT_EQ(form.Marks.chkMark->count(), 1);
  EXPECT_EQ(form.Marks.chkMark->item(0)->text(), "new");

  chosenFolder_ = Dir() + "out/";
  // Export offers an empty starting folder and writes a byte-for-byte copy of the stored mark
  // file.
  form.Menus.mnuExportMark->trigger();
  EXPECT_EQ(offeredFolder_, "");
  EXPECT_EQ(testsupport::ReadBytes(Dir() + "out/new.spm"), testsupport::ReadBytes(Dir() + "spm/new.spm"));
}

// ---- Files ---------------------------------------------------------------------------------

TEST_F(MainFormTest, DroppedFilesAreAddedOnceAndOnlyPictures) {
  const std::string a = WriteBmp("in/a.bmp", 1);
  testsupport::WriteBytes(Dir() + "in/readme.txt", {'x'});
  TfrmMain& form = ShownForm();
  // An enter event, then a drop at the same point, both carrying the same data. The events are
  // sent directly, so the data can be deleted once both return.
  const auto drop = [&](const Names& files) {
    auto* data = new QMimeData;
    QList<QUrl> urls;
    for (const std::string& f : files) urls << QUrl::fromLocalFile(QString::fromStdString(f));
    data->setUrls(urls);
    // A drop goes to the widget that took the drag's entry.
    QDragEnterEvent enter(QPoint(20, 20), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&form, &enter);
    QDropEvent event(QPointF(20, 20), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&form, &event);
    delete data;
  };
  drop({a});
  EXPECT_EQ(form.ConvFiles(), (Names{a}));
  // Dropping a file already in the list adds nothing, and the text file is skipped.
  drop({a, Dir() + "in/readme.txt"});
  EXPECT_EQ(form.ConvFiles(), (Names{a}));
  EXPECT_TRUE(form.Menus.mnuCreate->isEnabled());

  // The entry is selected and previewed before it is deleted, so the removal must clear the
  // preview too.
  form.Browse.lvwConvFile->topLevelItem(0)->setSelected(true);
  ClickConvItem(form, 0);
  EXPECT_EQ(form.PreviewFile(), a);
  QTest::mouseClick(form.Browse.tbDelFile, Qt::LeftButton);
  EXPECT_TRUE(form.ConvFiles().empty());
  EXPECT_FALSE(form.Menus.mnuCreate->isEnabled());
  // The entry is gone, and its preview with it.
  EXPECT_EQ(form.PreviewBitmap().Width(), 0);
  // An empty list shows the plain header, without a count or size.
  EXPECT_EQ(form.Browse.lvwConvFile->headerItem()->text(0).toStdString(), GetMessageText(304));
}

TEST_F(MainFormTest, HandOverFileIsTakenOnFirstShow) {
  const std::string one = WriteBmp("shots/one.bmp", 1);
  const std::string two = WriteBmp("shots/two.bmp", 2);
  const std::string x = WriteBmp("more/x.bmp", 3);
  const std::string y = WriteBmp("more/y.bmp", 4);
  const std::string text = Dir() + "shots/" + "a.txt";
  testsupport::WriteBytes(text, {'x'});
  // The hand-over file names a folder, then files. The folder adds its pictures, one.bmp and
  // two.bmp, but not a.txt. Then x and y are added, and one.bmp, already in the list, is not added
  // twice: one, two, x, y.
  const std::string lines = Dir() + "shots\n" + x + "\n" + y + "\n" + one + "\n";
  testsupport::WriteBytes(Dir() + "~righ.dat", std::vector<std::uint8_t>(lines.begin(), lines.end()));

  TfrmMain& form = ShownForm();
  // The file is deleted once read, so it is taken only on the first show.
  EXPECT_FALSE(FileExists(Dir() + "~righ.dat"));
  EXPECT_EQ(form.ConvFiles(), (Names{one, two, x, y}));
  EXPECT_EQ(form.ShellListFolder(), Dir() + "shots");
  EXPECT_EQ(form.PreviewFile(), one);
  EXPECT_TRUE(form.Menus.mnuCreate->isEnabled());
}

TEST_F(MainFormTest, FolderSearchAddsPicturesOfSubfoldersAndHoldsTheBatchBack) {
  const std::string top = WriteBmp("in/top.bmp", 1);
  const std::string deep = WriteBmp("in/sub/deeper/deep.bmp", 2);
  testsupport::WriteBytes(Dir() + "in/sub/notes.txt", {'x'});
  // A folder named like a picture must not be added as a file.
  fs::create_directories(Dir() + "in/sub/folder.bmp");
  TfrmMain& form = ShownForm();
  GoTo(form, Dir() + "in");
  form.WMDropFiles({top});
  bool checked = false;
  // Checked once, while the search runs: adding another folder is off, Stop is on, and the batch
  // commands are held back.
  handler_.OnPump = [&](int) {
    if (!form.Searching() || checked) return;
    checked = true;
    EXPECT_FALSE(form.Browse.tbAddFolder->isEnabled());
    EXPECT_TRUE(form.Browse.tbStop->isEnabled());
    EXPECT_FALSE(form.Menus.mnuCreate->isEnabled());
  };
  QTest::mouseClick(form.Browse.tbAddFolder, Qt::LeftButton);
  handler_.OnPump = nullptr;
  EXPECT_TRUE(checked);
  // top.bmp is not added twice, and deep.bmp is found two levels down.
  EXPECT_EQ(form.ConvFiles(), (Names{top, deep}));
  EXPECT_TRUE(form.Browse.tbAddFolder->isEnabled());
  EXPECT_FALSE(form.Browse.tbStop->isEnabled());
  EXPECT_TRUE(form.Menus.mnuCreate->isEnabled());
  EXPECT_TRUE(form.StatusPanel(1)->text().isEmpty());
}

TEST_F(MainFormTest, LongPathsInTheStatusPanelsNeverWidenTheWindow) {
  // A picture 1,200 characters deep, with a file name of 205.
  std::string folder = "in";
  // "in" plus four "/"-and-250-character segments gives 1006 characters. The file name, "long-"
  // plus 200 characters plus ".bmp", is 209. With its slash that makes 1216 before Dir().
  for (const char c : {'p', 'q', 'r', 's'}) folder += "/" + std::string(250, c);
  const std::string name = "long-" + std::string(200, 'n') + ".bmp";
  const std::string deep = WriteBmp(folder + "/" + name, 1);
  ASSERT_GT(deep.size(), 1200u);
  WriteMark("M", 2, 2, clRed);

  TfrmMain& form = ShownForm();
  // A fixed window size that every later look must keep.
  form.resize(1000, 680);
  QCoreApplication::processEvents();
  const QSize size = form.size();
  // The least width without and with the batch's progress bar.
  const int least = form.minimumSizeHint().width();
  form.Status.pnlPosition->show();
  QCoreApplication::processEvents();
  const int leastInBatch = form.minimumSizeHint().width();
  form.Status.pnlPosition->hide();
  GoTo(form, Dir() + "in");
  // The window as the user sees it while a panel shows a long path.
  int widest = 0, widestLeast = 0;
  bool elided = false;
  // Keeps the widest window and least width seen. A panel holding more than 200 characters must
  // show a shortened text, carry the full text as its tooltip and stay within the window.
  const auto look = [&](TElidedLabel* panel) {
    QCoreApplication::processEvents();
    widest = std::max(widest, form.width());
    widestLeast = std::max(widestLeast, std::max(form.minimumSizeHint().width(), form.minimumWidth()));
    if (panel->FullText().size() > 200) {
      elided = true;
      EXPECT_LT(panel->text().size(), panel->FullText().size());
      EXPECT_EQ(panel->toolTip(), panel->FullText());
      EXPECT_LE(panel->width(), form.width());
    }
  };
  handler_.OnPump = [&](int) {
    // Looked at only while the search shows the deep file's full path in panel 1.
    if (form.Searching() && form.StatusPanel(1)->FullText().toStdString() == deep) look(form.StatusPanel(1));
  };
  QTest::mouseClick(form.Browse.tbAddFolder, Qt::LeftButton);
  EXPECT_TRUE(elided);
  EXPECT_EQ(form.ConvFiles(), (Names{deep}));
  EXPECT_LE(widestLeast, least);

  // The batch names each output in panel 0.
  elided = false;
  widestLeast = 0;
  handler_.OnPump = [&](int) {
    // During the batch, panel 0 shows the 209-character file name, which also exceeds 200 and must
    // be shortened.
    if (form.BatchRunning() && form.StatusPanel(0)->FullText().toStdString() == name) look(form.StatusPanel(0));
  };
  form.SetMarkChecked("M", true);
  chosenFolder_ = Dir() + "out";
  QTest::mouseClick(form.ToolBar.tbCreateToNewFolder, Qt::LeftButton);
  handler_.OnPump = nullptr;
  EXPECT_TRUE(elided);
  EXPECT_TRUE(FileExists(Dir() + "out/" + name));

  QCoreApplication::processEvents();
  // The least width during the batch is compared with the one measured with the progress panel
  // shown.
  EXPECT_LE(widestLeast, leastInBatch);
  // The window never changed width and ends at the size it was given.
  EXPECT_EQ(widest, size.width());
  EXPECT_EQ(form.size(), size);
}

TEST_F(MainFormTest, ClosingDuringASearchStopsItThenCloses) {
  // Twenty folders with one small picture each, so a search cut short finds fewer than twenty.
  for (int i = 0; i < 20; ++i) WriteBmp("in/d" + std::to_string(i) + "/p.bmp", i, 2, 2);
  TfrmMain& form = ShownForm();
  GoTo(form, Dir() + "in");
  bool refused = false;
  int pumpsAfterClose = -1;
  // Close is tried on the first pump that finds the search running. The pumps after it are counted
  // to show how soon the search ends.
  handler_.OnPump = [&](int) {
    if (pumpsAfterClose >= 0) ++pumpsAfterClose;
    if (form.Searching() && pumpsAfterClose < 0) {
      refused = !form.close();
      pumpsAfterClose = 0;
    }
  };
  form.tbAddFolderClick();
  handler_.OnPump = nullptr;
  EXPECT_TRUE(refused);
  // The search ends at its next entry, not after the whole tree.
  EXPECT_LE(pumpsAfterClose, 1);
  EXPECT_LT(form.ConvFiles().size(), 20u);
  EXPECT_FALSE(form.Searching());
  EXPECT_TRUE(WaitFor([&] { return !form.isVisible(); }));
}

TEST_F(MainFormTest, ShellListSortsByTheClickedColumnFlippingEachTime) {
  const std::string big = Dir() + "in/a.bmp";
  // a is 40x40, b 4x4 and C 10x10, so their file sizes grow in the order b, C, a.
  WriteBmp("in/a.bmp", 1, 40, 40);
  WriteBmp("in/b.bmp", 2, 4, 4);
  WriteBmp("in/C.bmp", 3, 10, 10);
  TfrmMain& form = ShownForm();
  GoTo(form, Dir() + "in");
  // The starting order is by name regardless of case: a, b, C.
  EXPECT_EQ(form.ShellListFiles(), (Names{big, Dir() + "in/b.bmp", Dir() + "in/C.bmp"}));
  // The first click on column 1 sorts descending, largest file first; a second click on it flips
  // to ascending.
  form.SortShellList(1);
  EXPECT_TRUE(form.SortDescending());
  EXPECT_EQ(form.ShellListFiles(), (Names{big, Dir() + "in/C.bmp", Dir() + "in/b.bmp"}));
  form.SortShellList(1);
  EXPECT_FALSE(form.SortDescending());
  EXPECT_EQ(form.ShellListFiles(), (Names{Dir() + "in/b.bmp", Dir() + "in/C.bmp", big}));

  // The list shows the same order once the folder is read.
  ASSERT_TRUE(WaitFor([&] {
    const QModelIndex root = form.Browse.lvwFile->rootIndex();
    return form.Browse.lvwFile->model()->rowCount(root) == 3;
  }));
  const QModelIndex root = form.Browse.lvwFile->rootIndex();
  EXPECT_EQ(form.Browse.lvwFile->model()->index(0, 0, root).data().toString(), "b.bmp");
  // Once the folder has been read, the view shows the same order: b first, a last.
  EXPECT_EQ(form.Browse.lvwFile->model()->index(2, 0, root).data().toString(), "a.bmp");
}

// ---- Preview ----------------------------------------------------------------------------------

TEST_F(MainFormTest, AutoFitMirrorsAndOneToOneScrollsAndPans) {
  WriteBmp("in/wide.bmp", 1, 2000, 60);
  TfrmMain& form = ShownForm();
  form.WMDropFiles({Dir() + "in/wide.bmp"});
  ClickConvItem(form, 0);
  ASSERT_TRUE(form.Menus.mnuAutoFitWindow->isChecked());
  EXPECT_TRUE(form.ToolBar.tbAutoFitWindow->isChecked());
  EXPECT_FALSE(form.Marks.pnlPreview->sbWidth->isVisible());
  // Fitted, the 2000-pixel picture is shrunk to within the panel, leaving 4 pixels of margin, and
  // no scroll bar shows.
  EXPECT_LT(form.DisplayBitmap().Width(), 2000);
  EXPECT_LE(form.DisplayBitmap().Width(), form.Marks.pnlPreview->width() - 4);

  QTest::mouseClick(form.ToolBar.tbAutoFitWindow, Qt::LeftButton);
  EXPECT_FALSE(form.Menus.mnuAutoFitWindow->isChecked());
  EXPECT_TRUE(form.Marks.pnlPreview->sbWidth->isVisible());
  EXPECT_EQ(form.DisplayBitmap().Width(), 2000);
  // At one to one the horizontal bar's range is picture width minus view width. A page is one view
  // width and a step a tenth of it: a 500-pixel view gives maximum 1500, page 500, step 50.
  EXPECT_EQ(form.Marks.pnlPreview->sbWidth->maximum(), 2000 - form.Marks.pnlPreview->pnlView->width());
  EXPECT_EQ(form.Marks.pnlPreview->sbWidth->pageStep(), form.Marks.pnlPreview->pnlView->width());
  EXPECT_EQ(form.Marks.pnlPreview->sbWidth->singleStep(), form.Marks.pnlPreview->pnlView->width() / 10);
  // The view and the vertical bar together fill the panel's width.
  EXPECT_EQ(form.Marks.pnlPreview->pnlView->width() + form.Marks.pnlPreview->sbHeight->width(),
            form.Marks.pnlPreview->width());

  // Dragging from x=100 to x=40 moves the picture with the mouse, scrolling 60 pixels right.
  form.PreviewMouseDown(Qt::LeftButton, QPoint(100, 10));
  form.PreviewMouseMove(Qt::LeftButton, QPoint(40, 10));
  EXPECT_EQ(form.Marks.pnlPreview->sbWidth->value(), 60);
  // After the button is released, moving no longer pans.
  form.PreviewMouseUp(Qt::LeftButton);
  form.PreviewMouseMove(Qt::LeftButton, QPoint(0, 10));
  EXPECT_EQ(form.Marks.pnlPreview->sbWidth->value(), 60);

  // Switching fit back on resets the scroll to 0 and hides the bar.
  form.Menus.mnuAutoFitWindow->trigger();
  EXPECT_TRUE(form.ToolBar.tbAutoFitWindow->isChecked());
  EXPECT_EQ(form.Marks.pnlPreview->sbWidth->value(), 0);
  EXPECT_FALSE(form.Marks.pnlPreview->sbWidth->isVisible());
  // The preview never gets too small to resize the window again.
  EXPECT_GE(form.Marks.pnlPreview->minimumWidth(), 101);
  EXPECT_GE(form.Marks.pnlPreview->minimumHeight(), 101);
}

TEST_F(MainFormTest, SavingThePreviewAsBmpLeavesThePreviewAlone) {
  WriteBmp("in/a.bmp", 6);
  WriteMark("A", 3, 3, clRed);
  // Saving reduces colours to 1 bit unless colours are kept.
  ProgramInfo().BmpKeepColor = false;
  ProgramInfo().BmpColorSetup = 5;  // 1 bit
  TfrmMain& form = ShownForm();
  form.WMDropFiles({Dir() + "in/a.bmp"});
  ClickConvItem(form, 0);
  form.SetMarkChecked("A", true);
  const TBitmap before = form.PreviewBitmap();

  saveName_ = Dir() + "out/sample.bmp";
  form.Popups.mnuSaveAs->trigger();
  ASSERT_TRUE(FileExists(*saveName_));
  EXPECT_EQ(form.PreviewBitmap().PixelFormat(), pf24bit);
  // At 1 bit a 12-pixel row packs into 2 bytes, padded to 4, so 8 rows take 32 bytes. With 54
  // bytes of headers and an 8-byte two-colour palette, the file is 94 bytes; at 24 bits it would
  // be 54 + 8 × 36 = 342.
  EXPECT_EQ(testsupport::ReadBytes(*saveName_).size() < 200u, true);
  // Every pixel of the preview must be unchanged by the reduced save.
  for (int y = 0; y < before.Height(); ++y) {
    for (int x = 0; x < before.Width(); ++x) {
      ASSERT_EQ(form.PreviewBitmap().Canvas().Pixel(x, y), before.Canvas().Pixel(x, y)) << x << "," << y;
    }
  }

  // Over an existing file only after a Yes.
  const auto saved = testsupport::ReadBytes(*saveName_);
  // Colours are now kept, so a save that goes ahead writes different bytes.
  ProgramInfo().BmpKeepColor = true;
  // A No to the overwrite question leaves the saved file as it was. A Yes replaces it.
  handler_.Answer = idNo;
  form.Popups.mnuSaveAs->trigger();
  EXPECT_TRUE(HasBox(1551, mkQuestion));
  EXPECT_EQ(testsupport::ReadBytes(*saveName_), saved);
  handler_.Answer = idYes;
  form.Popups.mnuSaveAs->trigger();
  EXPECT_NE(testsupport::ReadBytes(*saveName_), saved);
}

// ---- Settings, languages, skins, help ------------------------------------------------------------

TEST_F(MainFormTest, ClosingStoresTheFolderAndTheFitSwitch) {
  TfrmMain& form = ShownForm();
  GoTo(form, Dir() + "out");
  // Switches fit-to-window off, so the stored value differs from the default.
  form.Menus.mnuAutoFitWindow->trigger();
  form.close();
  form_.reset();
  // Program info is freed and made again, so the values below come from what closing stored, not
  // from memory.
  FreeProgramInfo();
  CreateProgramInfo();
  EXPECT_EQ(ProgramInfo().CfgDefPath, Dir() + "out");
  EXPECT_FALSE(ProgramInfo().CfgAutoResize);

  // The next window starts there.
  TfrmMain& again = Form();
  EXPECT_EQ(again.ShellListFolder(), Dir() + "out");
  EXPECT_FALSE(again.ToolBar.tbAutoFitWindow->isChecked());
}

TEST_F(MainFormTest, TheTreeShowsTheRestoredFolderOnceItsParentsAreRead) {
  // Deep enough that the folder lies below the first screenful of the
  // tree once the folders above it have been read and sorted.
  fs::create_directories(Dir() + "a/b/c/d/e");
  ProgramInfo().CfgDefPath = Dir() + "a/b/c/d/e";
  // Every folder from the root down to the restored one is read in the
  // background; the reading has settled once each has been loaded.
  TfrmMain& unshown = Form();
  // Every folder from d up to the root must report loaded before the tree has settled.
  std::set<std::string> waiting;
  for (fs::path p = Dir() + "a/b/c/d"; !p.empty(); p = p.parent_path()) {
    waiting.insert(p.string());
    // A root path is its own parent, so the walk stops there.
    if (p == p.root_path()) break;
  }
  // Connected before the window is shown, so loads that start while it shows are caught. cleanPath
  // puts the model's paths in the form the set holds.
  QObject::connect(unshown.Browse.tvwPath->Model(), &QFileSystemModel::directoryLoaded, &unshown,
                   [&waiting](const QString& path) { waiting.erase(QDir::cleanPath(path).toStdString()); });
  TfrmMain& form = ShownForm();
  ASSERT_EQ(form.Browse.tvwPath->Path(), Dir() + "a/b/c/d/e");
  QTreeView& tree = *form.Browse.tvwPath;
  // The current row's rectangle lies wholly inside the viewport.
  const auto shown = [&] { return tree.viewport()->rect().contains(tree.visualRect(tree.currentIndex())); };
  ASSERT_TRUE(WaitFor([&] { return waiting.empty(); })) << "still reading " << *waiting.begin();
  // The folder is in view once the rows the reading brought are placed.
  EXPECT_TRUE(WaitFor(shown));
  EXPECT_EQ(form.Browse.tvwPath->Path(), Dir() + "a/b/c/d/e");
}

TEST_F(MainFormTest, LanguageMenuListsTheFolderAndSwitchesTexts) {
  // A one-line language file giving text 210, the File menu's title, a new value.
  testsupport::WriteBytes(Dir() + "language/deutsch", {'2', '1', '0', '=', '&', 'D', 'a', 't', 'e', 'i', '\n'});
  TfrmMain& form = Form();
  const QList<QAction*> items = form.Menus.mnuLanguagePack->actions();
  // The file found in the language folder is listed first, unchecked. The second item is the one
  // checked at start.
  ASSERT_EQ(items.size(), 2);
  EXPECT_EQ(items[0]->text(), "deutsch");
  EXPECT_FALSE(items[0]->isChecked());
  EXPECT_TRUE(items[1]->isChecked());
  items[0]->trigger();
  EXPECT_EQ(ProgramInfo().LanguagePackNow, "deutsch");
  EXPECT_EQ(form.Menus.mnuFile->title(), "&Datei");
  EXPECT_TRUE(items[0]->isChecked());
  EXPECT_FALSE(items[1]->isChecked());
  // Switching language stores the choice in config.inf.
  EXPECT_TRUE(FileExists(Dir() + "config.inf"));
}

TEST_F(MainFormTest, TheSkinMenuLoadsAStoredSkinOrSwitchesSkinningOff) {
  // Set before the window is made, so the constructor finds skin 3 stored.
  ProgramInfo().CfgSkin = 3;
  TfrmMain& form = Form();
  // The stored choice is put back at start.
  EXPECT_TRUE(form.Menus.mnuSkin3->isChecked());
  EXPECT_TRUE(form.sdSkin->Active());
  EXPECT_EQ(form.sdSkin->SkinName(), "Meadow");
  // Four stored skins, one for each numbered item.
  EXPECT_EQ(form.ssStore->Store().Count(), 4);

  struct Step {
    QAction* Item;
    int Skin;
    const char* Name;  // the loaded skin; nullptr while skinning is off
  };
  // Each step gives the item, the number stored in CfgSkin and the skin expected loaded.
  const Step steps[] = {{form.Menus.mnuSkin1, 1, "Slate"},
                        {form.Menus.mnuSkinDefault, 0, nullptr},
                        {form.Menus.mnuSkin4, 4, "Rosewood"},
                        {form.Menus.mnuSkin2, 2, "Graphite"}};
  for (const Step& s : steps) {
    s.Item->trigger();
    EXPECT_EQ(ProgramInfo().CfgSkin, s.Skin);
    EXPECT_TRUE(s.Item->isChecked());
    EXPECT_EQ(form.sdSkin->Active(), s.Name != nullptr);
    if (s.Name) {
      EXPECT_EQ(form.sdSkin->SkinName(), s.Name);
    }
  }
  // After the last step only mnuSkin2 is checked; the items exclude one another.
  for (QAction* other : {form.Menus.mnuSkinDefault, form.Menus.mnuSkin1, form.Menus.mnuSkin3, form.Menus.mnuSkin4}) {
    EXPECT_FALSE(other->isChecked());
  }
}

TEST_F(MainFormTest, TheStoredSkinsDrawTheWindowAndSwitchWhileItIsShown) {
  // With the manager installed, a skin really frames the window rather than only being loaded.
  InstallSkinManager();
  ProgramInfo().CfgSkin = 1;
  TfrmMain& form = ShownForm();
  QTest::qWait(20);
  QCoreApplication::processEvents();
  // Client size under the first skin. Every frame tried later must leave this size unchanged.
  const QSize client = form.size() - QSize(form.contentsMargins().left() + form.contentsMargins().right(),
                                           form.contentsMargins().top() + form.contentsMargins().bottom());
  struct Step {
    QAction* Item;
    bool Skinned;
  };
  // The first step, with no item, checks the state the window started in.
  const Step steps[] = {
      {nullptr, true}, {form.Menus.mnuSkinDefault, false}, {form.Menus.mnuSkin3, true}, {form.Menus.mnuSkin2, true}};
  for (const Step& s : steps) {
    if (s.Item != nullptr) {
      s.Item->trigger();
      // The action runs from the manager's 250 ms timer, which a loaded
      // machine may fire late.
      TSkinManage* waiting = TSkinManage::Instance();
      ASSERT_NE(waiting, nullptr);
      // Switching runs from the manager's timer; up to 5 s is allowed before the state is checked.
      EXPECT_TRUE(QTest::qWaitFor([&] { return !waiting->ActionTimerActive(); }, 5000));
      QCoreApplication::processEvents();
    }
    TSkinManage* manager = TSkinManage::Instance();
    ASSERT_NE(manager, nullptr);
    TWinSkinForm* skinned = manager->SkinnedWindow(&form);
    EXPECT_EQ(skinned != nullptr, s.Skinned);
    // A skinned window draws its own frame, so the system frame is switched off.
    EXPECT_EQ((form.windowFlags() & Qt::FramelessWindowHint) != 0, s.Skinned);
    EXPECT_TRUE(form.isVisible());
    if (skinned != nullptr) {
      const TFrameSizes f = SkinFrameSizes(form.sdSkin->Skin(), fkFramed);
      EXPECT_GT(f.Top, 0);
      // The margins equal the skin's frame sizes, which keeps the contents clear of the drawn
      // frame.
      EXPECT_EQ(form.contentsMargins(), f.Margins());
      // Shaped unless no edge has a transparent colour (Graphite).
      const TSkinDescription& skin = form.sdSkin->Skin();
      // A window is shaped when any edge has a transparent colour.
      const bool shaped = skin.Left.Trans || skin.Right.Trans || skin.Top.Trans || skin.Bottom.Trans;
      EXPECT_EQ(!form.mask().isEmpty(), shaped) << form.sdSkin->SkinName();
    } else {
      // Unskinned, there are no margins.
      EXPECT_EQ(form.contentsMargins(), QMargins());
    }
    // The client area keeps its size whatever frame it has.
    EXPECT_EQ(form.contentsRect().size(), client);
  }
}

TEST_F(MainFormTest, HelpMaskEditorHomePageAndSettings) {
  TfrmMain& form = Form();
  // With no mask editor beside the program, the user is told and nothing starts.
  form.Menus.mnuVeilpaint->trigger();
  EXPECT_TRUE(HasBox(msg::MaskEditorMissing, mkInformation));
  EXPECT_TRUE(started_.empty());

  const std::string editor = Dir() + "Veilpaint";
  testsupport::WriteBytes(editor, {'#', '!'});
  ::chmod(editor.c_str(), 0755);
  form.Menus.mnuVeilpaint->trigger();
  // The editor starts in the program folder.
  EXPECT_EQ(started_, (Names{editor + "|" + Dir()}));

  handler_.Boxes.clear();
  // Without the help folder, Help only informs and opens nothing.
  form.Menus.mnuHelp->trigger();
  EXPECT_TRUE(HasBox(msg::HelpFileMissing, mkInformation));
  EXPECT_TRUE(handler_.Opened.empty());
  // With the help beside the program, Help opens its contents and
  // Tutorial the tutorial, in the desktop's browser.
  fs::copy(testsupport::SourceDir() + "/help", Dir() + "help");
  handler_.Boxes.clear();
  form.Menus.mnuHelp->trigger();
  QTest::mouseClick(form.ToolBar.tbTutorial, Qt::LeftButton);
  EXPECT_TRUE(handler_.Boxes.empty());
  EXPECT_EQ(handler_.Opened, (Names{Dir() + "help/index.html", Dir() + "help/tutorial.html"}));
  form.Menus.mnuMainPage->trigger();
  EXPECT_EQ(handler_.Opened.back(), HomePageAddress);
  EXPECT_TRUE(handler_.Boxes.empty());
  // Without a browser the user is told which address to open, from the
  // menu and from the picture alike.
  handler_.DesktopOpens = false;
  for (const auto& open :
       std::vector<std::function<void()>>{[&form] { form.Menus.mnuMainPage->trigger(); },
                                          [&form] { QTest::mouseClick(form.ToolBar.imgWebPage, Qt::LeftButton); }}) {
    handler_.Boxes.clear();
    open();
    ASSERT_EQ(handler_.Boxes.size(), 1u);
    EXPECT_EQ(handler_.Boxes[0].Text, GetMessageText(msg::HomePageNotShown) + "\n" + HomePageAddress);
    EXPECT_EQ(handler_.Boxes[0].Kind, mkInformation);
  }
  // Opening is allowed again for what follows.
  handler_.DesktopOpens = true;

  // The settings button asks for page 0.
  form.ToolBar.tbSetup->click();
  EXPECT_EQ(setupPages_, (std::vector<int>{0}));
}

}  // namespace

