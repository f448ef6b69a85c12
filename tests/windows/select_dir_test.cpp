/*
 * Tests the folder picker and the shell tree it wraps: folder path checks, the modal OK and Exit
 * flow, captions, creating folders, and walking the tree to a path. SetUp builds a small photos
 * folder under the fixture's Dir(). Each test registers a WhenModal callback before Execute or
 * show, and that callback drives the form. The tests then check the returned path, the message
 * boxes recorded in handler_, and the tree's selection. CurrentDir swaps the working folder so
 * that typed relative paths resolve against a known place.
 */
#include <unistd.h>

#include <QDir>
#include <QFileSystemModel>
#include <QInputDialog>
#include <QLineEdit>
#include <QPushButton>

#include <cstdlib>

#include "app/messages.h"
#include "app/routines.h"
#include "windows/form_support.h"
#include "core/inifile.h"
#include "windows/position.h"
#include "windows/select_dir.h"
#include "windows/shell_tree.h"
#include "windows/windows_fixture.h"

namespace {

class SelectDirTest : public WindowsTest {
 protected:
  void SetUp() override {
    WindowsTest::SetUp();
    // Later tests rely on this layout: "Best" has a capital letter for the letter-case check,
    // ".cache" is hidden, and file.jpg is a file rather than a folder.
    for (const char* dir : {"photos/2023/summer", "photos/Best", "photos/.cache"}) ForceDirectories(Dir() + dir);
    testsupport::WriteBytes(Dir() + "photos/file.jpg", {'x'});
  }
  // Opens the picker at start, types text and presses OK (then Exit when OK
  // refuses). Returns Execute's result.
  bool PickTyped(std::string& path, const std::string& text) {
    // The callback runs while Execute's dialog is modal, so Execute only returns once this
    // callback has closed the form.
    WhenModal<TfrmSelectDir>([text](TfrmSelectDir* form) {
      form->Controls.edtPath->setText(QString::fromStdString(text));
      ClickChild(form, "btnOK");
      // When OK refuses the text, for example for a missing folder, the form stays open, and Exit
      // is what ends Execute.
      if (form->isVisible()) ClickChild(form, "btnExit");
    });
    return TfrmSelectDir::Execute(path);
  }
};

// Changes the current folder for one test.
class CurrentDir {
 public:
  explicit CurrentDir(const std::string& dir) {
    // Passing nullptr makes getcwd allocate a buffer with malloc, so the text is copied into old_
    // and then released with free.
    char* old = ::getcwd(nullptr, 0);
    old_ = old;
    std::free(old);
    EXPECT_EQ(::chdir(dir.c_str()), 0);
  }
  // The previous folder comes back when the object leaves scope, and the chdir result is ignored.
  ~CurrentDir() { (void)::chdir(old_.c_str()); }

 private:
  std::string old_;
};

// Absolute paths come back with exactly one trailing slash, with or without one typed, and "/"
// stays "/". A file, a missing folder or an empty string give a false result.
TEST_F(SelectDirTest, AcceptedPathsEndInOneSlash) {
  EXPECT_EQ(AcceptedFolderPath(Dir() + "photos"), Dir() + "photos/");
  EXPECT_EQ(AcceptedFolderPath(Dir() + "photos/"), Dir() + "photos/");
  EXPECT_EQ(AcceptedFolderPath("/"), "/");
  EXPECT_FALSE(AcceptedFolderPath(Dir() + "photos/file.jpg"));
  EXPECT_FALSE(AcceptedFolderPath(Dir() + "nothing"));
  EXPECT_FALSE(AcceptedFolderPath(""));
  // From here until the test ends, relative paths resolve against Dir().
  CurrentDir cwd(Dir());
  EXPECT_EQ(AcceptedFolderPath("photos/Best"), Dir() + "photos/Best/");
  // AbsoluteFolderPath only makes the path absolute: "a b" need not exist, keeps its space and
  // gets no trailing slash.
  EXPECT_EQ(AbsoluteFolderPath("a b"), Dir() + "a b");
}

TEST_F(SelectDirTest, OkHandsBackTheFolderWithASlash) {
  std::string path = Dir() + "photos/2023";
  EXPECT_TRUE(PickTyped(path, Dir() + "photos/Best"));
  EXPECT_EQ(path, Dir() + "photos/Best/");

  path = Dir();
  EXPECT_TRUE(PickTyped(path, "/"));
  EXPECT_EQ(path, "/");

  // With the working folder at photos, typing "2023/summer" gives Dir()+"photos/2023/summer/". The
  // old value of path ("/") is replaced.
  CurrentDir cwd(Dir() + "photos");
  EXPECT_TRUE(PickTyped(path, "2023/summer"));
  EXPECT_EQ(path, Dir() + "photos/2023/summer/");
  // Accepted paths show no message box.
  EXPECT_TRUE(handler_.Boxes.empty());
}

TEST_F(SelectDirTest, MissingFolderIsRefusedAndExitKeepsThePath) {
  std::string path = Dir() + "photos";
  // A refused folder leaves path exactly as it was passed in, with no slash added.
  EXPECT_FALSE(PickTyped(path, Dir() + "nothing"));
  EXPECT_EQ(path, Dir() + "photos");
  ASSERT_EQ(handler_.Boxes.size(), 1u);
  EXPECT_EQ(handler_.Boxes[0].Kind, mkInformation);
  EXPECT_EQ(handler_.Boxes[0].Caption, "System message");
  // The box text is the typed path in double quotes, followed directly by the message text.
  EXPECT_EQ(handler_.Boxes[0].Text, "\"" + Dir() + "nothing\"" + GetMessageText(msg::FolderDoesNotExist));

  // Closing the window any other way also returns false.
  WhenModal<TfrmSelectDir>([](TfrmSelectDir* form) { form->close(); });
  EXPECT_FALSE(TfrmSelectDir::Execute(path));
  EXPECT_EQ(path, Dir() + "photos");
}

TEST_F(SelectDirTest, ShowingGoesToThePathAndSetsTheCaptions) {
  std::string path = Dir() + "photos/2023/summer";
  WhenModal<TfrmSelectDir>([this](TfrmSelectDir* form) {
    EXPECT_EQ(form->windowTitle(), MessageText(msg::SelectFolderCaption));
    EXPECT_EQ(form->Controls.btnCreateDir->text(), MessageText(msg::NewFolderCaption));
    EXPECT_EQ(form->Controls.btnOK->text(), MessageText(msg::ButtonOK));
    EXPECT_EQ(form->Controls.btnExit->text(), MessageText(msg::ButtonClose));
    EXPECT_TRUE(form->Controls.btnOK->isDefault());
    EXPECT_EQ(form->Controls.edtPath->text().toStdString(), Dir() + "photos/2023/summer");
    EXPECT_EQ(form->Controls.dirPath->Path(), Dir() + "photos/2023/summer");
    // The tree's moves leave the typed text alone until the tree is clicked.
    ShellTreeGotoPath(*form->Controls.dirPath, Dir() + "photos/Best");
    EXPECT_EQ(form->Controls.edtPath->text().toStdString(), Dir() + "photos/2023/summer");
    const QRect row = form->Controls.dirPath->visualRect(form->Controls.dirPath->currentIndex());
    QTest::mouseClick(form->Controls.dirPath->viewport(), Qt::LeftButton, {}, row.center());
    EXPECT_EQ(form->Controls.edtPath->text().toStdString(), Dir() + "photos/Best");
    // Once the tree has been clicked, its later moves also update the typed text.
    ShellTreeGotoPath(*form->Controls.dirPath, Dir() + "photos/2023");
    EXPECT_EQ(form->Controls.edtPath->text().toStdString(), Dir() + "photos/2023");
    ClickChild(form, "btnExit");
  });
  // Exit returns false, and the form's bounds are saved to the position file as it closes.
  EXPECT_FALSE(TfrmSelectDir::Execute(path));
  // Its bounds went into the position file.
  EXPECT_TRUE(TIniFile(PositionFileName()).SectionExists("frmSelectDir Position"));
}

TEST_F(SelectDirTest, CreatesAFolderInTheTreesFolder) {
  std::string path = Dir() + "photos";
  WhenModal<TfrmSelectDir>([this](TfrmSelectDir* form) {
    WhenModal<QInputDialog>([this](QInputDialog* input) {
      EXPECT_EQ(input->windowTitle(), MessageText(msg::NewFolderCaption));
      EXPECT_EQ(input->labelText().toStdString(),
                GetMessageText(msg::NewFolderPrompt) + Dir() + "photos       ");
      EXPECT_TRUE(input->textValue().isEmpty());
      input->setTextValue("fresh");
      input->accept();
    });
    ClickChild(form, "btnCreateDir");
    EXPECT_TRUE(DirectoryExists(Dir() + "photos/fresh"));
    // The new folder shows up as a child of the tree's selected node.
    EXPECT_TRUE(FindChildNode(*form->Controls.dirPath, form->Controls.dirPath->SelectedNode(), "fresh").Exists);
    ClickChild(form, "btnExit");
  });
  TfrmSelectDir::Execute(path);
  EXPECT_TRUE(handler_.Boxes.empty());
}

TEST_F(SelectDirTest, NewFolderNeedsAnExistingTreeFolder) {
  TfrmSelectDir form;
  form.show();
  ShellTreeGotoPath(*form.Controls.dirPath, Dir() + "photos/Best");
  ASSERT_EQ(form.Controls.dirPath->Path(), Dir() + "photos/Best");
  // The folder is removed from disk while the tree still selects it. rmdir succeeds because Best
  // is empty.
  ASSERT_EQ(::rmdir((Dir() + "photos/Best").c_str()), 0);
  ClickChild(&form, "btnCreateDir");
  ASSERT_EQ(handler_.Boxes.size(), 1u);
  EXPECT_EQ(handler_.Boxes[0].Kind, mkInformation);
  // Here the box holds only the message, with no quoted path before it.
  EXPECT_EQ(handler_.Boxes[0].Text, GetMessageText(msg::FolderDoesNotExist));
}

TEST_F(SelectDirTest, GoToPathWalksTheTreeOnePartAtATime) {
  TShellTreeView tree;
  // A new tree starts at the home folder.
  EXPECT_EQ(tree.Path(), QDir::homePath().toStdString());
  tree.resize(300, 400);
  tree.show();
  int announced = 0;
  QString last;
  QObject::connect(&tree, &TShellTreeView::FolderChanged, [&](const QString& p) {
    ++announced;
    last = p;
  });
  ShellTreeGotoPath(tree, Dir() + "photos/2023/summer");
  EXPECT_EQ(tree.Path(), Dir() + "photos/2023/summer");
  EXPECT_EQ(announced, 1);  // once, at the end
  EXPECT_EQ(last.toStdString(), Dir() + "photos/2023/summer");
  // Every folder on the way is open, so the target is visible.
  for (TShellNode n = tree.ParentNode(tree.SelectedNode()); n.Exists && !n.IsComputer(); n = tree.ParentNode(n)) {
    EXPECT_TRUE(tree.isExpanded(n.Index)) << tree.NodePath(n);
  }
  EXPECT_TRUE(tree.visualRect(tree.currentIndex()).isValid());
  // The folders arriving from the background later keep the selection.
  const TShellNode photos = tree.ParentNode(tree.ParentNode(tree.SelectedNode()));
  // Rows load in the background, so the test waits until at least two rows exist under photos
  // before checking that the selection held.
  EXPECT_TRUE(WaitFor([&] { return tree.Model()->rowCount(photos.Index) >= 2; }));
  EXPECT_EQ(tree.Path(), Dir() + "photos/2023/summer");

  // The root, and a trailing slash.
  ShellTreeGotoPath(tree, "/");
  EXPECT_EQ(tree.Path(), "/");
  ShellTreeGotoPath(tree, Dir() + "photos/Best/");
  EXPECT_EQ(tree.Path(), Dir() + "photos/Best");

  // A part that is not there (or a file, a hidden folder, other letter
  // case) selects nothing new.
  for (const std::string& bad : {Dir() + "photos/nothing/2023", Dir() + "photos/best", Dir() + "photos/file.jpg",
                                 Dir() + "photos/.cache",
                                 std::string("relative/path"), Dir() + "photos/../photos/Best"}) {
    // Resetting the tree to photos/2023 before each bad path shows whether that path moved the
    // selection.
    ShellTreeGotoPath(tree, Dir() + "photos/2023");
    ShellTreeGotoPath(tree, bad);
    EXPECT_EQ(tree.Path(), Dir() + "photos/2023") << bad;
  }
  // The file never became a node of the folder tree.
  for (int row = 0; row < tree.Model()->rowCount(photos.Index); ++row) {
    EXPECT_NE(tree.Model()->index(row, 0, photos.Index).data().toString(), "file.jpg");
  }

  const TShellNode computer = TShellNode::Computer();
  EXPECT_EQ(tree.NodeText(computer), GetMyComputerName());
  // "/" is found only under the Computer node, not under an empty node, and "tmp" is not a direct
  // child of Computer.
  EXPECT_FALSE(FindChildNode(tree, TShellNode::None(), "/").Exists);
  EXPECT_TRUE(FindChildNode(tree, computer, "/").Exists);
  EXPECT_FALSE(FindChildNode(tree, computer, "tmp").Exists);
}

}  // namespace
