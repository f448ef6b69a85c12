// The batch run without its window: log and summary lines, the overwrite
// rule with a scripted query, Stop, the elapsed time and damaged marks.

#include <gtest/gtest.h>

#include <algorithm>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "app/messages.h"
#include "app/routines.h"
#include "core/jpeg.h"
#include "imaging/batch.h"
#include "imaging/mark.h"
#include "imaging/process.h"
#include "imaging_fixture.h"

namespace {

// Scripts every hook of the batch: overwrite answers come from a queue, Stop follows a count of
// progress reports, and each pump and progress call is recorded for the tests to check.
class BatchTest : public ImagingTest {
 protected:
  void SetUp() override {
    ImagingTest::SetUp();
    std::filesystem::create_directories(Dir() + "in");
    std::filesystem::create_directories(Dir() + "out");
    // Each question is recorded and answered from the front of answers_, one answer used per
    // question; once the queue is empty every further question gets owNo, so a test that scripts
    // too few answers skips files rather than overwriting them.
    hooks_.QueryOverwrite = [this](const std::string& q) {
      questions_.push_back(q);
      const TOverwriteAnswer a = answers_.empty() ? owNo : answers_.front();
      if (!answers_.empty()) answers_.erase(answers_.begin());
      return a;
    };
    // A stopAfter_ of -1 never stops; otherwise Stop is reported from the moment progress_ holds
    // that many entries, e.g. 2 turns it on once the second file has reported.
    hooks_.StopRequested = [this] { return stopAfter_ >= 0 && static_cast<int>(progress_.size()) >= stopAfter_; };
    hooks_.ProcessMessages = [this] {
      ++pumps_;
      // Records how many files had reported at this pump, which is what PumpsAfter counts.
      pumpedAfter_.push_back(progress_.size());
    };
    hooks_.Progress = [this](int position, const std::string& name) { progress_.emplace_back(position, name); };
  }

  std::string Source(const std::string& name, int seed = 0) {
    const std::string path = Dir() + "in/" + name;
    // A 12 x 8 pattern at quality 90, which is why the log lines expect "jpg <quality text>:90%";
    // the seed only varies the pattern.
    testsupport::WriteBytes(path, EncodeJpeg(PatternBitmap(12, 8, seed), 90));
    return path;
  }
  // One layer holding a 3 x 2 white bitmap stored as bmp; EXPECT is used because gtest's ASSERT
  // cannot be used in a function that returns a value.
  std::string Mark() {
    TMark m;
    m.AddMark("");
    m.Layers[0].Record.SetPictureType(".bmp");
    m.Layers[0].Picture = SolidBitmap(3, 2, clWhite);
    const std::string path = Dir() + "m.spm";
    EXPECT_TRUE(m.SaveMarkFile(0, path));
    return path;
  }
  // Expectations are built from the message table, so they follow its wording rather than fixed
  // words.
  std::string Line(int n) const { return GetMessageText(n); }

  TBatchHooks hooks_;
  std::vector<TOverwriteAnswer> answers_;
  std::vector<std::string> questions_;
  std::vector<std::pair<int, std::string>> progress_;
  int pumps_ = 0;
  // The files done at each pump: events go through after every processed
  // file, and also while a file in work is waited for.
  std::vector<std::size_t> pumpedAfter_;
  int stopAfter_ = -1;
  // Counts the pumps that happened while exactly done files had reported progress.
  std::size_t PumpsAfter(std::size_t done) const {
    return static_cast<std::size_t>(std::count(pumpedAfter_.begin(), pumpedAfter_.end(), done));
  }
};

}  // namespace

TEST_F(BatchTest, ConvertsEveryFileAndLogsIt) {
  // Same as source keeps the jpg type, so the outputs are a.jpg, b.jpg and c.jpg.
  ProgramInfo().OutputFileType = otSameAsSource;
  const std::vector<std::string> sources = {Source("a.jpg"), Source("b.jpg", 1), Source("c.jpg", 2)};
  const TBatchResult r = RunBatch({Mark()}, sources, Dir() + "out", hooks_);
  EXPECT_EQ(r.Converted, 3);
  EXPECT_FALSE(r.Stopped);
  // Three summary lines (head, converted count, elapsed seconds) and then one line per file: 3 + 3
  // = 6.
  ASSERT_EQ(r.Log.Count(), 6);
  EXPECT_EQ(r.Log[0], Line(msg::LogHead));
  EXPECT_EQ(r.Log[1], Line(msg::LogConvertedCount) + "3/3");
  EXPECT_EQ(r.Log[2], Line(msg::LogElapsedSeconds) + "0");
  const std::string info = "jpg " + Line(msg::JpegQuality) + ":90%";
  EXPECT_EQ(r.Log[3], "1." + info + " " + sources[0] + " => " + Dir() + "out/a.jpg");
  EXPECT_EQ(r.Log[5], "3." + info + " " + sources[2] + " => " + Dir() + "out/c.jpg");
  ASSERT_EQ(progress_.size(), 3u);
  // Positions are zero-based, so the third file reports 2, with the output's file name.
  EXPECT_EQ(progress_.back(), (std::pair<int, std::string>{2, "c.jpg"}));
  EXPECT_GE(pumps_, 3);
  EXPECT_GE(PumpsAfter(1), 1u);
  EXPECT_GE(PumpsAfter(2), 1u);
  EXPECT_EQ(PumpsAfter(3), 1u);  // nothing is waited for after the last
  EXPECT_TRUE(questions_.empty());
  // The mark is on the output: its top-left corner is the blended white.
  TJPEGImage out;
  out.LoadFromFile(Dir() + "out/a.jpg");
  // A red above 200 at the corner shows the white mark was blended over the pattern.
  EXPECT_GT(PixelAt(out.Bitmap(), 0, 0).R, 200);
}

TEST_F(BatchTest, FailedFilesAreLoggedAndTheRunGoesOn) {
  ProgramInfo().OutputFileType = otBmp;
  // Three bytes are no JPEG, so this source fails while the second converts.
  testsupport::WriteBytes(Dir() + "in/bad.jpg", {1, 2, 3});
  const std::vector<std::string> sources = {Dir() + "in/bad.jpg", Source("good.png.jpg")};
  const TBatchResult r = RunBatch({}, sources, Dir() + "out/", hooks_);
  EXPECT_EQ(r.Converted, 1);
  EXPECT_EQ(r.Log[1], Line(msg::LogConvertedCount) + "1/2");
  // The failed line carries no number, and the trailing slash on the output folder still gives a
  // single slash before the name.
  EXPECT_EQ(r.Log[3], Line(msg::LogFailed) + " " + sources[0] + " => " + Dir() + "out/bad.bmp");
  // Numbering counts converted files, so the second source is "1."; only the last extension is
  // replaced, giving good.png.bmp.
  EXPECT_EQ(r.Log[4], "1.jpg " + Line(msg::JpegQuality) + ":90% " + sources[1] + " => " + Dir() + "out/good.png.bmp");
  EXPECT_EQ(progress_.size(), 2u);
}

TEST_F(BatchTest, AllNoSkipsEveryExistingOutputWithoutAsking) {
  ProgramInfo().OutputFileType = otJpeg;
  std::vector<std::string> sources;
  for (const char* n : {"a", "b", "c", "d"}) sources.push_back(Source(std::string(n) + ".jpg"));
  // The JPEG output type writes .jpeg names, so a, c and d already exist and b does not.
  for (const char* n : {"a", "c", "d"}) testsupport::WriteBytes(Dir() + "out/" + n + ".jpeg", {7});
  answers_ = {owAllNo};
  const TBatchResult r = RunBatch({}, sources, Dir() + "out", hooks_);
  // owAllNo on a's question answers c and d too: one question, only b converted, and the log is
  // three summary lines plus b.
  ASSERT_EQ(questions_.size(), 1u);
  EXPECT_EQ(questions_[0], Dir() + "out/a.jpeg" + Line(msg::OverwriteQuestion));
  EXPECT_EQ(r.Converted, 1);
  EXPECT_EQ(r.Log.Count(), 4);  // three summary lines and b
  EXPECT_EQ(progress_.size(), 1u);
  // The skipped files after b let no events through.
  EXPECT_EQ(PumpsAfter(1), 1u);
  for (const char* n : {"a", "c", "d"}) {
    EXPECT_EQ(testsupport::ReadBytes(Dir() + "out/" + n + ".jpeg"), std::vector<std::uint8_t>{7});
  }
}

// a is answered yes and overwritten, b no and kept, c all yes, so d and e are overwritten without
// asking: three questions, four converted.
TEST_F(BatchTest, YesAsksAgainAndAllYesStopsAsking) {
  ProgramInfo().OutputFileType = otJpeg;
  std::vector<std::string> sources;
  for (const char* n : {"a", "b", "c", "d", "e"}) {
    sources.push_back(Source(std::string(n) + ".jpg"));
    testsupport::WriteBytes(Dir() + "out/" + n + ".jpeg", {7});
  }
  answers_ = {owYes, owNo, owAllYes};
  const TBatchResult r = RunBatch({}, sources, Dir() + "out", hooks_);
  EXPECT_EQ(questions_.size(), 3u);
  EXPECT_EQ(r.Converted, 4);
  EXPECT_EQ(testsupport::ReadBytes(Dir() + "out/b.jpeg"), std::vector<std::uint8_t>{7});
  EXPECT_NE(testsupport::ReadBytes(Dir() + "out/e.jpeg"), std::vector<std::uint8_t>{7});
}

// Both sources map to out/x.jpg, so the second meets the first's output, is asked about and, with
// owNo, skipped.
TEST_F(BatchTest, SameNameFromTwoFoldersMeetsTheOverwriteRule) {
  ProgramInfo().OutputFileType = otSameAsSource;
  std::filesystem::create_directories(Dir() + "in/sub");
  const std::string first = Source("x.jpg");
  const std::string second = Dir() + "in/sub/x.jpg";
  std::filesystem::copy_file(first, second);
  answers_ = {owNo};
  const TBatchResult r = RunBatch({}, {first, second}, Dir() + "out", hooks_);
  EXPECT_EQ(questions_.size(), 1u);
  EXPECT_EQ(r.Converted, 1);
}

// Two progress reports turn Stop on, so s0 and s1 are written and s2 is never started; the log is
// three summary lines, two file lines and "Stop Convert".
TEST_F(BatchTest, StopEndsTheRunBeforeTheNextFile) {
  ProgramInfo().OutputFileType = otJpeg;
  std::vector<std::string> sources;
  for (int i = 0; i < 5; ++i) sources.push_back(Source("s" + std::to_string(i) + ".jpg"));
  stopAfter_ = 2;  // pressed while the second file was in work
  const TBatchResult r = RunBatch({Mark()}, sources, Dir() + "out", hooks_);
  EXPECT_TRUE(r.Stopped);
  EXPECT_EQ(r.Converted, 2);
  EXPECT_EQ(r.Log[1], Line(msg::LogConvertedCount) + "2/5");
  EXPECT_EQ(r.Log[r.Log.Count() - 1], "Stop Convert");
  EXPECT_EQ(r.Log.Count(), 6);
  EXPECT_FALSE(std::filesystem::exists(Dir() + "out/s2.jpeg"));
}

// Each call moves the clock on by 1,862.5 seconds from 23:59, so the span crosses the 24-hour
// mark; the expected 1862 is one such step with its half second dropped.
TEST_F(BatchTest, ElapsedSecondsComeFromTheMonotonicClock) {
  // A run that crosses midnight or a clock change still counts the
  // seconds that passed.
  auto t = std::chrono::steady_clock::time_point{} + std::chrono::hours(23) + std::chrono::minutes(59);
  hooks_.Clock = [&t] {
    const auto now = t;
    t += std::chrono::milliseconds(1862500);
    return now;
  };
  const TBatchResult r = RunBatch({}, {Source("a.jpg")}, Dir() + "out", hooks_);
  EXPECT_EQ(r.ElapsedSeconds, 1862);
  EXPECT_EQ(r.Log[2], Line(msg::LogElapsedSeconds) + "1862");
}

// The damaged mark is second in the list, yet the run throws before writing or reporting any file.
TEST_F(BatchTest, DamagedMarkFileEndsTheRunBeforeAnyFile) {
  testsupport::WriteBytes(Dir() + "bad.spm", {9, 9, 9, 9, 9});
  const std::string src = Source("a.jpg");
  EXPECT_THROW(RunBatch({Mark(), Dir() + "bad.spm"}, {src}, Dir() + "out", hooks_), EMarkFileError);
  EXPECT_TRUE(std::filesystem::is_empty(Dir() + "out"));
  EXPECT_TRUE(progress_.empty());
}

namespace {

// The names in a folder with their bytes (a folder's as "<folder>").
std::vector<std::pair<std::string, std::vector<std::uint8_t>>> Snapshot(const std::string& folder) {
  // A folder gets the bytes "<>" so that replacing a file with a folder, or the reverse, shows as
  // a change.
  std::vector<std::pair<std::string, std::vector<std::uint8_t>>> entries;
  for (const std::string& name : testsupport::FolderEntries(folder)) {
    const std::string path = folder + "/" + name;
    entries.emplace_back(name, std::filesystem::is_regular_file(path) ? testsupport::ReadBytes(path)
                                                                      : std::vector<std::uint8_t>{'<', '>'});
  }
  return entries;
}

}  // namespace

// A symbolic link at an output name is a file there: the batch asks about
// it, and replacing it replaces the link itself with the output. Whether
// the link dangles or points at a file, whatever the answer and the
// output type (the GIF-to-GIF road too), nothing outside the output
// folder is created or changed.
TEST_F(BatchTest, ALinkAtTheOutputNameIsAskedAboutAndNeverWrittenThrough) {
  std::filesystem::create_directories(Dir() + "in");
  // Source for the GIF-to-GIF row, whose output name equals its source name.
  SaveImageFile(PatternBitmap(12, 8, 3), Dir() + "in/anim.gif", CurrentOutputOptions());
  struct TOutput {
    int Type;
    const char* Source;
    const char* Output;
  };
  // Type is cast to TOutputType; each row gives the output name expected for its source under that
  // type.
  const TOutput outputs[] = {{1, "photo.jpg", "photo.jpeg"}, {2, "photo.jpg", "photo.gif"},
                             {3, "photo.jpg", "photo.bmp"},  {4, "photo.jpg", "photo.png"},
                             {5, "photo.jpg", "photo.pcx"},  {6, "photo.jpg", "photo.tga"},
                             {0, "anim.gif", "anim.gif"}};
  struct TCase {
    bool TargetExists;
    TOverwriteAnswer Answer;
  };
  // Every answer against both a dangling link and a link to a file: seven outputs by eight cases
  // makes 56 runs.
  const TCase cases[] = {{false, owNo}, {false, owYes}, {false, owAllYes}, {false, owAllNo},
                         {true, owNo},  {true, owYes},  {true, owAllYes},  {true, owAllNo}};
  const std::string mark = Mark();
  const std::string photo = Source("photo.jpg");
  int run = 0;
  for (const TOutput& o : outputs) {
    ProgramInfo().OutputFileType = static_cast<TOutputType>(o.Type);
    const std::string source = std::string(o.Source) == "photo.jpg" ? photo : Dir() + "in/anim.gif";
    for (const TCase& c : cases) {
      SCOPED_TRACE(testing::Message() << o.Output << (c.TargetExists ? ", link to a file" : ", dangling link")
                                      << ", answer " << static_cast<int>(c.Answer));
      // Fresh out and outside folders per run, numbered by run, so no run sees another's files or
      // links.
      const std::string out = Dir() + "out" + std::to_string(run) + "/";
      const std::string outside = Dir() + "outside" + std::to_string(run);
      ++run;
      std::filesystem::create_directories(out);
      std::filesystem::create_directories(outside);
      if (c.TargetExists) testsupport::WriteBytes(outside + "/pwned", {'o', 'l', 'd'});
      // A relative link from out<n>/ to outside<n>/pwned; with TargetExists the target holds
      // "old", otherwise the link dangles.
      const std::string link = "../outside" + std::to_string(run - 1) + "/pwned";
      ASSERT_EQ(::symlink(link.c_str(), (out + o.Output).c_str()), 0);
      const auto before = Snapshot(outside);
      questions_.clear();
      answers_ = {c.Answer};

      const TBatchResult r = RunBatch({mark}, {source}, out, hooks_);

      // Exactly one question in every case: even a dangling link counts as an existing output.
      EXPECT_EQ(questions_, (std::vector<std::string>{out + o.Output + Line(msg::OverwriteQuestion)}));
      EXPECT_EQ(Snapshot(outside), before) << "a file outside the output folder was created or changed";
      const bool replaced = c.Answer == owYes || c.Answer == owAllYes;
      EXPECT_EQ(r.Converted, replaced ? 1 : 0);
      struct stat st {};
      ASSERT_EQ(::lstat((out + o.Output).c_str(), &st), 0);
      if (replaced) {
        // A regular file of more than 16 bytes shows the link itself was replaced by a written
        // picture.
        EXPECT_TRUE(S_ISREG(st.st_mode)) << "the link was not replaced";
        EXPECT_GT(st.st_size, 16);
      } else {
        ASSERT_TRUE(S_ISLNK(st.st_mode));
        EXPECT_EQ(std::filesystem::read_symlink(out + o.Output).string(), link);
      }
      // Only the output name remains in the folder: no other file is left there.
      EXPECT_EQ(testsupport::FolderEntries(out), (std::vector<std::string>{o.Output}));
    }
  }
}

// A listed source that is no regular file (a named pipe, as a listed file
// replaced by one before the run; a folder; a device behind a link) is a
// failed line and the run goes on; reading never waits on it. The batch
// runs in a child with a watchdog, so a blocking read fails the test
// instead of hanging it.
TEST_F(BatchTest, ASourceThatIsNoRegularFileIsAFailedLineAndNothingWaits) {
  ProgramInfo().OutputFileType = otSameAsSource;
  const std::string first = Source("first.jpg");
  const std::string last = Source("last.jpg", 1);
  std::vector<std::string> sources = {first};
  for (const char* name : {"pipe.jpg", "pipe.png", "pipe.gif", "pipe.bmp"}) {
    // Four named pipes with picture extensions; with no writer, a blocking read of one would wait
    // forever.
    ASSERT_EQ(::mkfifo((Dir() + "in/" + name).c_str(), 0600), 0) << name;
    sources.push_back(Dir() + "in/" + name);
  }
  std::filesystem::create_directories(Dir() + "in/folder.jpg");
  sources.push_back(Dir() + "in/folder.jpg");
  // A link to a device that never ends.
  ASSERT_EQ(::symlink("/dev/zero", (Dir() + "in/zero.png").c_str()), 0);
  sources.push_back(Dir() + "in/zero.png");
  sources.push_back(last);
  const std::string logFile = Dir() + "log.txt";
  const std::string mark = Mark();

  // The result exists only in the child, so its log is saved to a file and read back here; the
  // child is given 120 seconds.
  const testsupport::ChildEnd end = testsupport::RunInChild(
      [&] {
        const TBatchResult r = RunBatch({mark}, sources, Dir() + "out", hooks_);
        r.Log.SaveToFile(logFile);
        return 0;
      },
      120);

  ASSERT_FALSE(end.TimedOut) << "the batch waited on a source";
  ASSERT_FALSE(end.Signalled);
  TStringList log;
  log.LoadFromFile(logFile);
  // Three summary lines and one line per source, failed ones included.
  ASSERT_EQ(log.Count(), 3 + static_cast<int>(sources.size()));
  EXPECT_EQ(log[1], Line(msg::LogConvertedCount) + "2/" + std::to_string(sources.size()));
  // Every source between first and last must be a failed line, with its name kept since the output
  // type is the same as the source.
  for (std::size_t i = 1; i + 1 < sources.size(); ++i) {
    EXPECT_EQ(log[3 + static_cast<int>(i)],
              Line(msg::LogFailed) + " " + sources[i] + " => " + Dir() + "out/" + ExtractFileName(sources[i]));
  }
  EXPECT_EQ(testsupport::FolderEntries(Dir() + "out"), (std::vector<std::string>{"first.jpg", "last.jpg"}));
  struct stat st {};
  // The pipe is still a pipe after the run: reading it did not replace or remove it.
  ASSERT_EQ(::lstat((Dir() + "in/pipe.jpg").c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
}
