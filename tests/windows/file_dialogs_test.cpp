// The program's file dialogs: none of them reads the files it lists (a
// special file would block it for good), and on a display without a
// window manager the window that opened a dialog or a message box has the
// keyboard again once it closes.

#include <fcntl.h>
#include <sys/fanotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QAbstractButton>
#include <QDir>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QMessageBox>
#include <QSignalSpy>
#include <QTimer>
#include <QWindow>

#include <functional>
#include <iostream>
#include <optional>
#include <string>

#include "app/gui_handler.h"
#include "formats/registry.h"
#include "windows/gui_handler_qt.h"
#include "windows/main_form.h"
#include "windows/setup.h"
#include "windows/shell_tree.h"
#include "windows/shared_commands.h"
#include "windows/show_info.h"
#include "windows/viewer/view_image.h"
#include "windows/windows_fixture.h"

namespace {

// Tells whether this process opened a file since it was last asked.
// fanotify names the process that opened it, so another program looking
// at the file counts for nothing; without the right to watch (it needs
// the administrator's) nothing is told.
class TOpenWatch {
 public:
  explicit TOpenWatch(const std::string& file)
      : fd_(fanotify_init(FAN_CLASS_NOTIF | FAN_NONBLOCK | FAN_CLOEXEC, O_RDONLY | O_CLOEXEC)) {
    if (fd_ >= 0 && fanotify_mark(fd_, FAN_MARK_ADD, FAN_OPEN | FAN_ACCESS, AT_FDCWD, file.c_str()) != 0) {
      ::close(fd_);
      fd_ = -1;
    }
  }
  ~TOpenWatch() {
    if (fd_ >= 0) ::close(fd_);
  }
  TOpenWatch(const TOpenWatch&) = delete;
  TOpenWatch& operator=(const TOpenWatch&) = delete;
  bool Works() const { return fd_ >= 0; }
  bool OpenedHere() {
    if (fd_ < 0) return false;
    alignas(fanotify_event_metadata) char events[4096];
    bool here = false;
    ssize_t length;
    while ((length = ::read(fd_, events, sizeof events)) > 0) {
      auto* event = reinterpret_cast<fanotify_event_metadata*>(events);
      for (; FAN_EVENT_OK(event, length); event = FAN_EVENT_NEXT(event, length)) {
        if (event->fd >= 0) ::close(event->fd);
        if (event->pid == ::getpid()) here = true;
      }
    }
    return here;
  }

 private:
  int fd_;
};

class FileDialogsTest : public WindowsTest {
 protected:
  void SetUp() override {
    WindowsTest::SetUp();
    RegisterImageFormats();
    ForceDirectories(Dir() + "listed");
    // A name that tells nothing: only its contents would say what it is.
    testsupport::WriteBytes(Folder() + "notes", {'p', 'l', 'a', 'i', 'n', '\n'});
    // Opening a pipe nobody writes to waits for ever: a dialog that looked
    // into it would never come back.
    ASSERT_EQ(::mkfifo((Folder() + "pipe").c_str(), 0644), 0);
  }
  std::string Folder() const { return Dir() + "listed/"; }
};

// Shows the file dialog that comes up next on the test's folder, waits
// until it has named the type of every file there, and closes it.
void CloseOnceListed(const std::string& folder, bool* listed) {
  WhenModal<QFileDialog>([folder, listed](QFileDialog* dialog) {
    dialog->setDirectory(QString::fromStdString(folder));
    auto* model = dialog->findChild<QFileSystemModel*>();
    // Files outside the dialog's types are listed too (greyed).
    if (model != nullptr) model->setNameFilterDisables(true);
    *listed = model != nullptr && WaitFor([&] {
      // The pipe is not listed (it is no file), but looked at all the same.
      const QModelIndex notes = model->index(QString::fromStdString(folder + "notes"));
      return notes.isValid() && !model->type(notes).isEmpty();
    });
    dialog->reject();
  });
}

}  // namespace

TEST_F(FileDialogsTest, NoFileDialogLooksIntoTheFilesItLists) {
  TOpenWatch watch(Folder() + "notes");
  if (!watch.Works()) std::cerr << "Not allowed to watch the files: only that no dialog blocks is checked\n";
  QWidget owner;
  owner.show();
  const std::string start = Folder() + "start";
  struct Case {
    const char* What;
    std::function<void()> Open;
  };
  const Case cases[] = {
      {"a picture to open", [&] { ChoosePictureToOpen(&owner, "Choose", Folder()); }},
      {"a picture to save", [&] { ChoosePictureSaveName(&owner, start); }},
      {"the viewer's save",
       [&] {
         int filter = 1;
         TfrmViewImage::DefaultServices().ChooseSaveName(&owner, start, filter);
       }},
      {"the tiled background", [&] { TfrmSetup::DefaultServices().ChooseTiledImage(&owner, start); }},
      {"marks to import", [&] { TfrmMain::DefaultServices().ChooseMarkFiles(&owner); }},
      {"the log to save",
       [&] {
         TfrmShowInfo log(&owner);
         log.show();
         ClickChild(&log, "tbSave");
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    bool listed = false;
    CloseOnceListed(Folder(), &listed);
    c.Open();
    EXPECT_TRUE(listed);
    EXPECT_FALSE(watch.OpenedHere());
  }
}

// Without a window manager nothing gives the keyboard back once a dialog
// closes: the window that opened it takes it again itself. Runs on a
// virtual display without one (windows_nowm_xvfb).
TEST_F(FileDialogsTest, WithoutAWindowManagerTheOpenerHasTheKeyboardBack) {
  if (QGuiApplication::platformName() != "xcb") GTEST_SKIP() << "needs an X display";
  SetGuiHandler(&InstallGuiHandler());
  QWidget opener;
  opener.resize(300, 200);
  opener.show();
  opener.activateWindow();
  ASSERT_TRUE(WaitFor([&] { return QGuiApplication::focusWindow() == opener.windowHandle(); }));
  struct Case {
    const char* What;
    std::function<void()> Open;
  };
  const Case cases[] = {
      {"a message box",
       [] {
         WhenModal<QMessageBox>([](QMessageBox* box) { box->accept(); });
         ShowMsg("A message", mkInformation, SystemMessageCaption);
       }},
      {"a question",
       [] {
         WhenModal<QMessageBox>([](QMessageBox* box) { QTest::mouseClick(box->button(QMessageBox::No), Qt::LeftButton); });
         ShowMsg("A question?", mkQuestion, SystemMessageCaption);
       }},
      {"a file dialog",
       [&] {
         WhenModal<QFileDialog>([](QFileDialog* dialog) { dialog->reject(); });
         ChoosePictureSaveName(&opener, Folder() + "x");
       }},
      {"the colour dialog",
       [&] {
         WhenModal<QDialog>([](QDialog* dialog) { dialog->reject(); });
         ChooseColorDialog(&opener, clRed);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    c.Open();
    EXPECT_TRUE(WaitFor([&] { return QGuiApplication::focusWindow() == opener.windowHandle(); }, 3000));
    EXPECT_EQ(QApplication::activeWindow(), &opener);
  }
}

// The main window's folder tree and file list look at every entry of the
// folder shown, files of no picture type too: by name alone.
TEST_F(FileDialogsTest, TheMainWindowsListsNameFilesWithoutLookingIntoThem) {
  TOpenWatch watch(Folder() + "notes");
  TfrmMain form;
  form.show();
  auto* files = form.findChild<QFileSystemModel*>("lvwFileModel");
  ASSERT_NE(files, nullptr);
  QSignalSpy loaded(files, &QFileSystemModel::directoryLoaded);
  ShellTreeGotoPath(*form.Browse.tvwPath, Folder());
  const QString folder = QDir(QString::fromStdString(Folder())).absolutePath();
  EXPECT_TRUE(WaitFor([&] {
    for (const QList<QVariant>& args : loaded) {
      if (QDir(args.at(0).toString()).absolutePath() == folder) return true;
    }
    return false;
  }));
  EXPECT_FALSE(watch.OpenedHere());
  const QList<QFileSystemModel*> models = form.findChildren<QFileSystemModel*>();
  EXPECT_GE(models.size(), 2);
  for (QFileSystemModel* model : models) EXPECT_EQ(model->iconProvider(), NameOnlyIconProvider());
}
