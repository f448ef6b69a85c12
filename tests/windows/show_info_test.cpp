/*
 * Tests the saved-log file filter helpers and the log window that shows a run's lines. The filter
 * string is split into text and pattern pairs; those pairs give the file dialog its names and the
 * default extension for each type, numbered from 1. The log tests open the window modally and,
 * from inside it, answer the nested save dialog before its Save button is clicked. The memo must
 * ignore every edit yet still copy, and saving may ask before replacing a file and reports a
 * failed write in an error box.
 */
#include <QClipboard>
#include <QComboBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QToolButton>

#include "app/messages.h"
#include "windows/form_support.h"
#include "windows/show_info.h"
#include "windows/windows_fixture.h"

namespace {

// The exact bytes are compared, so the line endings written by the save are checked too.
std::string ReadText(const std::string& path) {
  const auto bytes = testsupport::ReadBytes(path);
  return std::string(bytes.begin(), bytes.end());
}

TEST(LogSaveDialog, FilterAndDefaultExtensions) {
  // The filter alternates texts and patterns, so three pairs come back; a string without "|" gives
  // none.
  const auto pairs = ParseDialogFilter(LogSaveFilter);
  ASSERT_EQ(pairs.size(), 3u);
  EXPECT_EQ(pairs[0], (std::pair<std::string, std::string>{"Text File(*.txt)", "*.txt"}));
  EXPECT_EQ(pairs[1], (std::pair<std::string, std::string>{"Log File(*.log)", "*.log"}));
  EXPECT_EQ(pairs[2], (std::pair<std::string, std::string>{"All File(*.*)", "*.*"}));
  // The type index counts from 1 as the dialog reports it; 0 and the "*.*" type give no extension.
  EXPECT_EQ(LogDefaultExt(1), "txt");
  EXPECT_EQ(LogDefaultExt(2), "log");
  EXPECT_EQ(LogDefaultExt(3), "");
  EXPECT_EQ(LogDefaultExt(0), "");
  EXPECT_TRUE(ParseDialogFilter("lonely").empty());
}

// A dialog shows each filter's text once, with its patterns in brackets.
TEST(DialogNameFilters, EachTextOnceWithItsPatterns) {
  using Names = std::vector<std::string>;
  const struct {
    const char* Filter;
    Names Expected;
  } cases[] = {
      {"Mark file(*.spm)|*.spm", {"Mark file(*.spm)"}},
      {"Pictures|*.jpg;*.png|All (*.*)|*.*", {"Pictures (*.jpg;*.png)", "All (*.*)"}},
      // Brackets that are not its patterns are part of the text.
      {"Old (*.spm)|*.sp2", {"Old (*.spm) (*.sp2)"}},
      {LogSaveFilter, {"Text File(*.txt)", "Log File(*.log)", "All File(*.*)"}},
      {"lonely", {}},
  };
  // Patterns already in the text in brackets are not added again; other brackets stay as text, and
  // the patterns are appended after them.
  for (const auto& c : cases) EXPECT_EQ(DialogNameFilters(c.Filter), c.Expected) << c.Filter;
}

class ShowInfoTest : public WindowsTest {
 protected:
  void SetUp() override {
    WindowsTest::SetUp();
    // Three lines make up the log each test shows; the expected texts below repeat them joined by
    // newlines.
    lines_.Add("Conversion finished.");
    lines_.Add("Converted files: 1/2");
    lines_.Add("Failed: /in/b.gif");
  }
  // Opens the log, presses Save, picks the file type (counted from 1) and
  // types name in the save dialog, then closes the log.
  void SaveAs(int fileType, const std::string& name) {
    // The save dialog handler is registered before Save is clicked, so it is waiting when the file
    // dialog opens as a modal.
    WhenModal<TfrmShowInfo>([fileType, name](TfrmShowInfo* form) {
      WhenModal<QFileDialog>([fileType, name](QFileDialog* dialog) {
        EXPECT_EQ(dialog->objectName(), "sdSave");
        auto* types = dialog->findChild<QComboBox*>("fileTypeCombo");
        ASSERT_NE(types, nullptr);
        // The dialog opens on the first type, Text File, whose suffix is "txt".
        EXPECT_EQ(dialog->defaultSuffix(), "txt");
        // The user steps through the list of file types.
        for (int i = 1; i < fileType; ++i) QTest::keyClick(types, Qt::Key_Down);
        EXPECT_EQ(types->currentIndex(), fileType - 1);
        auto* edit = dialog->findChild<QLineEdit*>("fileNameEdit");
        ASSERT_NE(edit, nullptr);
        edit->setText(QString::fromStdString(name));
        static_cast<QDialog*>(dialog)->accept();
      });
      ClickChild(form, "tbSave");
      ClickChild(form, "tbExit");
    });
    TfrmShowInfo::Execute(lines_);
  }

  TStringList lines_;
};

TEST_F(ShowInfoTest, ShowsTheLinesWithTheLanguageCaptions) {
  WhenModal<TfrmShowInfo>([this](TfrmShowInfo* form) {
    EXPECT_EQ(form->windowTitle(), MessageText(msg::LogWindowCaption));
    EXPECT_EQ(form->Controls.tbSave->text(), MessageText(msg::ButtonSave));
    EXPECT_EQ(form->Controls.tbExit->text(), MessageText(msg::ButtonClose));
    EXPECT_EQ(form->Controls.edtInfo->toPlainText(), "Conversion finished.\nConverted files: 1/2\nFailed: /in/b.gif");
    EXPECT_EQ(form->Lines().Lines(), lines_.Lines());
    ClickChild(form, "tbExit");
  });
  TfrmShowInfo::Execute(lines_);
}

TEST_F(ShowInfoTest, TheChosenFileTypeGivesTheExtension) {
  // Type 2 is the log file type, so "run" is written as "run.log"; type 1 gives ".txt" and type 3,
  // all files, adds nothing.
  SaveAs(2, Dir() + "run");
  // Lines end with LF, as text files do on this platform.
  EXPECT_EQ(ReadText(Dir() + "run.log"), "Conversion finished.\nConverted files: 1/2\nFailed: /in/b.gif\n");
  SaveAs(1, Dir() + "run");
  EXPECT_TRUE(FileExists(Dir() + "run.txt"));
  SaveAs(3, Dir() + "run");
  EXPECT_TRUE(FileExists(Dir() + "run"));
  SaveAs(1, Dir() + "named.csv");  // a name with an extension keeps it
  EXPECT_TRUE(FileExists(Dir() + "named.csv"));
  EXPECT_TRUE(handler_.Boxes.empty());
}

// Every way of typing leaves the log as the run wrote it, so a saved log
// holds what happened; selecting and copying still work.
TEST_F(ShowInfoTest, TheLogCannotBeTypedIntoButCanBeCopied) {
  const std::string shown = "Conversion finished.\nConverted files: 1/2\nFailed: /in/b.gif";
  WhenModal<TfrmShowInfo>([&](TfrmShowInfo* form) {
    QPlainTextEdit* memo = form->Controls.edtInfo;
    memo->setFocus();
    QApplication::clipboard()->setText("pasted");
    // Typing, Return, Backspace, Delete, paste, cut and undo are all tried; none may change the
    // text or the lines kept by the form.
    QTest::keyClick(memo, Qt::Key_End, Qt::ControlModifier);
    QTest::keyClicks(memo, "typed");
    QTest::keyClick(memo, Qt::Key_Return);
    QTest::keyClick(memo, Qt::Key_Backspace);
    QTest::keyClick(memo, Qt::Key_Home, Qt::ControlModifier);
    QTest::keyClick(memo, Qt::Key_Delete);
    QTest::keyClick(memo, Qt::Key_V, Qt::ControlModifier);
    QTest::keyClick(memo, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(memo, Qt::Key_X, Qt::ControlModifier);
    QTest::keyClick(memo, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(memo->toPlainText().toStdString(), shown);
    EXPECT_EQ(form->Lines().Lines(), lines_.Lines());
    // Cutting after select-all would have replaced the clipboard, so "pasted" still being there
    // shows the cut did nothing.
    EXPECT_EQ(QApplication::clipboard()->text().toStdString(), "pasted");

    // Copying the whole text and then one line shows that selecting and copying still work.
    QTest::keyClick(memo, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(memo, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text().toStdString(), shown);
    QTest::keyClick(memo, Qt::Key_Home, Qt::ControlModifier);
    QTest::keyClick(memo, Qt::Key_End, Qt::ShiftModifier);
    QTest::keyClick(memo, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text().toStdString(), "Conversion finished.");

    WhenModal<QFileDialog>([this](QFileDialog* dialog) {
      dialog->findChild<QLineEdit*>("fileNameEdit")->setText(QString::fromStdString(Dir() + "typed.txt"));
      static_cast<QDialog*>(dialog)->accept();
    });
    ClickChild(form, "tbSave");
    ClickChild(form, "tbExit");
  });
  TfrmShowInfo::Execute(lines_);
  // The saved file holds the original lines with a final newline, not the attempted edits.
  EXPECT_EQ(ReadText(Dir() + "typed.txt"), shown + "\n");
}

TEST_F(ShowInfoTest, ReplacingAFileNeedsYes) {
  testsupport::WriteBytes(Dir() + "old.txt", {'o', 'l', 'd'});
  // Answering No to the replace question keeps the old three bytes; only one question box appears.
  handler_.Answer = idNo;
  SaveAs(1, Dir() + "old.txt");
  ASSERT_EQ(handler_.Boxes.size(), 1u);
  EXPECT_EQ(handler_.Boxes[0].Kind, mkQuestion);
  EXPECT_EQ(handler_.Boxes[0].Text, GetMessageText(msg::AskReplaceFile));
  EXPECT_EQ(ReadText(Dir() + "old.txt"), "old");

  handler_.Answer = idYes;
  // With Yes the file is overwritten and begins with the first log line.
  SaveAs(1, Dir() + "old.txt");
  EXPECT_EQ(ReadText(Dir() + "old.txt").substr(0, 10), "Conversion");
}

TEST_F(ShowInfoTest, AFailedSaveIsShownAsAnError) {
  ForceDirectories(Dir() + "gone");
  WhenModal<TfrmShowInfo>([this](TfrmShowInfo* form) {
    WhenModal<QFileDialog>([this](QFileDialog* dialog) {
      dialog->findChild<QLineEdit*>("fileNameEdit")->setText(QString::fromStdString(Dir() + "gone/run.txt"));
      // The folder disappears before the file is written.
      ::rmdir((Dir() + "gone").c_str());
      static_cast<QDialog*>(dialog)->accept();
    });
    ClickChild(form, "tbSave");
    ClickChild(form, "tbExit");
  });
  TfrmShowInfo::Execute(lines_);
  ASSERT_EQ(handler_.Boxes.size(), 1u);
  EXPECT_EQ(handler_.Boxes[0].Kind, mkError);
  EXPECT_EQ(handler_.Boxes[0].Caption, "System message");
  EXPECT_FALSE(handler_.Boxes[0].Text.empty());
}

}  // namespace
