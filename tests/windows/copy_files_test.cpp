/*
 * Tests CopyFilesTo and CopyFileOver: a batch copy from a "from" folder into a "to" folder that
 * asks before overwriting, where owYes, owNo, owAllYes and owAllNo steer the rest of the batch.
 * Further tests cover copying a file onto itself, also through a symlinked folder, keeping mode
 * and modification time, keeping the old target when reading the source fails, and answering
 * through the real overwrite window. The fixture writes four source files whose contents name
 * them, and the answers lambda records each question text. The static_assert pins that a query
 * returns TOverwriteAnswer, not an int.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QLabel>

#include <string>
#include <type_traits>
#include <vector>

#include "app/messages.h"
#include "windows/copy_files.h"
#include "windows/query_over.h"
#include "windows/windows_fixture.h"

// A query answers with an overwrite answer, not with a number.
static_assert(std::is_convertible_v<TOverwriteAnswer (*)(const std::string&), TOverwriteQuery> &&
              !std::is_convertible_v<int (*)(const std::string&), TOverwriteQuery>);

namespace {

std::string ReadText(const std::string& path) {
  const auto bytes = testsupport::ReadBytes(path);
  return std::string(bytes.begin(), bytes.end());
}

void WriteText(const std::string& path, const std::string& text) {
  testsupport::WriteBytes(path, std::vector<std::uint8_t>(text.begin(), text.end()));
}

class CopyFilesTest : public WindowsTest {
 protected:
  // The four sources each hold "new <name>" and are listed in files_ in order 1 to 4, the order in
  // which the questions are expected.
  void SetUp() override {
    WindowsTest::SetUp();
    ForceDirectories(Dir() + "from");
    ForceDirectories(Dir() + "to");
    for (const char* name : {"1.spm", "2.spm", "3.spm", "4.spm"}) {
      WriteText(Dir() + "from/" + name, std::string("new ") + name);
      files_.Add(Dir() + "from/" + name);
    }
  }
  // Targets hold "old <name>", so each check tells whether that file was overwritten.
  void MakeTargets() {
    for (const char* name : {"1.spm", "2.spm", "3.spm", "4.spm"}) WriteText(To(name), std::string("old ") + name);
  }
  std::string To(const std::string& name) const { return Dir() + "to/" + name; }
  // Answers the questions in turn and records them.
  TOverwriteQuery Answers(std::vector<TOverwriteAnswer> answers) {
    // The lambda holds its own copy of answers and picks the one at the index of the current
    // question; at() throws on a question beyond the list instead of reading past it.
    return [this, answers](const std::string& text) {
      questions_.push_back(text);
      return answers.at(questions_.size() - 1);
    };
  }

  TStringList files_;
  std::vector<std::string> questions_;
};

// Expected trace: 1.spm is asked and answered yes, so it is copied; 2.spm gets all-no, so it and
// every later existing target are kept without further questions. Each question is the target path
// followed by the message text.
TEST_F(CopyFilesTest, AllNoOnTheSecondSkipsTheRestWithoutAsking) {
  MakeTargets();
  CopyFilesTo(files_, Dir() + "to/", Answers({owYes, owAllNo}));
  ASSERT_EQ(questions_.size(), 2u);
  EXPECT_EQ(questions_[0], To("1.spm") + GetMessageText(msg::OverwriteQuestion));
  EXPECT_EQ(questions_[1], To("2.spm") + GetMessageText(msg::OverwriteQuestion));
  EXPECT_EQ(ReadText(To("1.spm")), "new 1.spm");
  for (const char* name : {"2.spm", "3.spm", "4.spm"}) EXPECT_EQ(ReadText(To(name)), std::string("old ") + name);
}

TEST_F(CopyFilesTest, AllYesCopiesTheRestWithoutAsking) {
  MakeTargets();
  CopyFilesTo(files_, Dir() + "to", Answers({owNo, owAllYes}));  // the final "/" is supplied
  EXPECT_EQ(questions_.size(), 2u);
  EXPECT_EQ(ReadText(To("1.spm")), "old 1.spm");
  for (const char* name : {"2.spm", "3.spm", "4.spm"}) EXPECT_EQ(ReadText(To(name)), std::string("new ") + name);
}

// Only existing targets are asked about: 1.spm gets all-no and is kept, 3.spm is then kept
// silently, and the missing 2.spm and 4.spm are copied.
TEST_F(CopyFilesTest, MissingTargetsAreCopiedEvenAfterAllNo) {
  WriteText(To("1.spm"), "old");
  WriteText(To("3.spm"), "old");
  CopyFilesTo(files_, Dir() + "to/", Answers({owAllNo}));
  EXPECT_EQ(questions_.size(), 1u);
  EXPECT_EQ(ReadText(To("1.spm")), "old");
  EXPECT_EQ(ReadText(To("2.spm")), "new 2.spm");
  EXPECT_EQ(ReadText(To("3.spm")), "old");
  EXPECT_EQ(ReadText(To("4.spm")), "new 4.spm");
}

TEST_F(CopyFilesTest, CopyingAFileOntoItselfLeavesItWhole) {
  TStringList same;
  same.Add(Dir() + "from/1.spm");
  // Source and target are the same file, so no question is asked even though an answer is ready,
  // and the contents survive.
  CopyFilesTo(same, Dir() + "from/", Answers({owAllYes}));
  EXPECT_TRUE(questions_.empty());
  EXPECT_EQ(ReadText(Dir() + "from/1.spm"), "new 1.spm");
  // Also when reached through a link to the folder.
  ASSERT_EQ(::symlink((Dir() + "from").c_str(), (Dir() + "alias").c_str()), 0);
  // Through the symlink the two paths differ as strings but name one file; CopyFileOver returns
  // false and the contents stay.
  EXPECT_FALSE(CopyFileOver(Dir() + "from/1.spm", Dir() + "alias/1.spm"));
  EXPECT_EQ(ReadText(Dir() + "from/1.spm"), "new 1.spm");
}

TEST_F(CopyFilesTest, CopyKeepsModeAndTime) {
  const std::string source = Dir() + "from/1.spm";
  ASSERT_EQ(::chmod(source.c_str(), 0640), 0);
  // Access and modification time are both set to 1000000000 seconds; only the modification seconds
  // are compared.
  const struct timespec times[2] = {{1000000000, 0}, {1000000000, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, source.c_str(), times, 0), 0);
  ASSERT_TRUE(CopyFileOver(source, To("1.spm")));
  struct stat st {};
  ASSERT_EQ(::stat(To("1.spm").c_str(), &st), 0);
  // The 07777 mask keeps the permission and special bits and drops the file type.
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_EQ(st.st_mtim.tv_sec, 1000000000);

  // Not a file, or missing: nothing happens.
  EXPECT_FALSE(CopyFileOver(Dir() + "from", To("x")));
  EXPECT_FALSE(CopyFileOver(Dir() + "from/none", To("x")));
  EXPECT_FALSE(FileExists(To("x")));
}

TEST_F(CopyFilesTest, AFailedCopyKeepsTheOldTarget) {
  // A file whose reading fails part-way: the process's own memory file
  // cannot be read at offset 0.
  const std::string failing = "/proc/self/mem";
  if (!FileExists(failing)) GTEST_SKIP() << failing << " is not available";
  WriteText(To("2.spm"), "old");
  // The failed copy leaves the old contents, and the ls -A listing below, hidden names included,
  // must show only 2.spm.
  EXPECT_FALSE(CopyFileOver(failing, To("2.spm")));
  EXPECT_EQ(ReadText(To("2.spm")), "old");
  // No temporary file is left behind.
  EXPECT_EQ(testsupport::Run({"/usr/bin/ls", "-A", Dir() + "to"}).Out, "2.spm\n");
}

TEST_F(CopyFilesTest, AsksThroughTheOverwriteWindow) {
  MakeTargets();
  // WhenModal handles the next modal TfrmQueryOver: its title must name 1.spm, and clicking All
  // yes must let all four files be copied.
  WhenModal<TfrmQueryOver>([](TfrmQueryOver* form) {
    EXPECT_NE(form->Controls.lblTitle->text().indexOf("1.spm"), -1);
    ClickChild(form, "btnAllYes");
  });
  // No query is passed here, so CopyFilesTo asks through the overwrite window.
  CopyFilesTo(files_, Dir() + "to/");
  for (const char* name : {"1.spm", "2.spm", "3.spm", "4.spm"}) EXPECT_EQ(ReadText(To(name)), std::string("new ") + name);
}

}  // namespace
