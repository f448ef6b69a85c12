// The batch on a disk that fills up: outputs written ahead by the workers
// must not take the space of an earlier file, so the files that fail are
// the ones one file at a time fails. The output folder is a small tmpfs
// mounted in a child process's own mount namespace (the test is skipped
// where mounting is not allowed).

#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "app/messages.h"
#include "app/routines.h"
#include "core/jpeg.h"
#include "imaging/batch.h"
#include "imaging/mark.h"
#include "imaging_fixture.h"

namespace {

namespace fs = std::filesystem;

constexpr int kNoMount = 77;

class BatchFullDiskTest : public ImagingTest {
 protected:
  std::string Source(const std::string& name, int w, int h, int seed) {
    fs::create_directories(Dir() + "in");
    const std::string path = Dir() + "in/" + name;
    testsupport::WriteBytes(path, EncodeJpeg(PatternBitmap(w, h, seed), 90));
    return path;
  }


  // Runs the batch into a fresh tmpfs of the given size in a child; the
  // file lines of its log and then the names in the folder, or nothing
  // when the child cannot mount.
  std::vector<std::string> RunOnSmallDisk(const std::vector<std::string>& sources, std::size_t bytes, int workers) {
    const std::string folder = Dir() + "small";
    const std::string report = Dir() + "report.txt";
    fs::create_directories(folder);
    fs::remove(report);
    const std::string mark = WriteSmallMark(Dir() + "m.spm");
    const testsupport::ChildEnd end = testsupport::RunInChild(
        [&] {
          if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
              ::mount("tmpfs", folder.c_str(), "tmpfs", 0, ("size=" + std::to_string(bytes)).c_str()) != 0) {
            return kNoMount;
          }
          TBatchHooks hooks;
          hooks.Workers = workers;
          const TBatchResult r = RunBatch({mark}, sources, folder, hooks);
          std::ofstream out(report);
          for (int i = 3; i < r.Log.Count(); ++i) out << r.Log[i] << "\n";
          for (const std::string& name : testsupport::FolderEntries(folder)) out << name << "\n";
          return 0;
        },
        120);
    EXPECT_FALSE(end.TimedOut);
    EXPECT_FALSE(end.Signalled);
    if (end.Code == kNoMount) return {};
    std::vector<std::string> lines;
    std::ifstream in(report);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }
};

}  // namespace

TEST_F(BatchFullDiskTest, FilesFailAsOneFileAtATimeWouldWhenLaterOutputsWereWrittenAhead) {
  ProgramInfo().OutputFileType = otBmp;
  // A large first file, which its worker finishes last, and small ones the
  // other workers write ahead meanwhile. The BMP outputs take 2,100,054
  // and 90,054 bytes (513 and 22 pages): the disk holds the large one and
  // three small ones, but not the large one after all the small ones.
  std::vector<std::string> sources = {Source("big.jpg", 1000, 700, 1)};
  for (int i = 1; i < 8; ++i) sources.push_back(Source("s" + std::to_string(i) + ".jpg", 200, 150, i));
  const std::size_t disk = 590 * 4096;

  const std::vector<std::string> alone = RunOnSmallDisk(sources, disk, 1);
  if (alone.empty()) GTEST_SKIP() << "no tmpfs can be mounted here";
  const std::string failed = GetMessageText(msg::LogFailed) + " ";
  const std::string info = "jpg " + GetMessageText(msg::JpegQuality) + ":90% ";
  std::vector<std::string> expected;
  for (std::size_t i = 0; i < sources.size(); ++i) {
    const std::string out = Dir() + "small/" + ExtractFileNameNoExt(ExtractFileName(sources[i])) + ".bmp";
    expected.push_back(i < 4 ? std::to_string(i + 1) + "." + info + sources[i] + " => " + out
                             : failed + sources[i] + " => " + out);
  }
  for (const char* name : {"big.bmp", "s1.bmp", "s2.bmp", "s3.bmp"}) expected.push_back(name);
  EXPECT_EQ(alone, expected);
  for (int workers : {4, 8}) {
    SCOPED_TRACE(workers);
    EXPECT_EQ(RunOnSmallDisk(sources, disk, workers), expected);
  }
}
