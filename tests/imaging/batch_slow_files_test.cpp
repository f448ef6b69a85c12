// The batch with a file that takes long: Stop returns while that file is
// still in work (it is abandoned, nothing of it is written), the window's
// events go through and Stop is seen while the calling thread waits for
// it, and the memory rule counts a file from its first picture, before
// the picture is there, so that no more files hold pictures at once than
// half of the memory allows.
//
// A slow source is a BMP file named ".slow", loaded by a picture class of
// these tests that holds on after its picture is allocated: until the test
// lets it go, until its work is abandoned, or, for the memory tests, for a
// while or until a second load holds beside it.

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <thread>

#include "app/messages.h"
#include "app/routines.h"
#include "core/bmp.h"
#include "core/jpeg.h"
#include "core/picture_work.h"
#include "imaging/batch.h"
#include "imaging/mark.h"
#include "imaging_fixture.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

struct TSlowLoads {
  std::mutex Mutex;
  std::condition_variable Changed;
  bool Released = false;
  // For the memory tests: a load holds at most this long, and stops
  // holding as soon as another load holds beside it. Zero: until released
  // or abandoned.
  std::chrono::milliseconds CompanyWait{0};
  int Entered = 0;      // loads that reached their hold
  int Holding = 0;      // loads holding now
  int MostHolding = 0;  // the most at once
  int Abandoned = 0;    // loads ended by their work being abandoned
};

TSlowLoads& Slow() {
  static TSlowLoads loads;
  return loads;
}

class TSlowGraphic : public TBitmap {
 public:
  static const TGraphicClass& StaticClass() {
    static const TGraphicClass cls{"TSlowGraphic", [] { return std::unique_ptr<TGraphic>(new TSlowGraphic); }};
    return cls;
  }
  const TGraphicClass& ClassType() const override { return StaticClass(); }

  void LoadFromStream(TStream& stream) override {
    TBitmap::LoadFromStream(stream);
    TSlowLoads& s = Slow();
    std::unique_lock<std::mutex> lock(s.Mutex);
    ++s.Entered;
    ++s.Holding;
    s.MostHolding = std::max(s.MostHolding, s.Holding);
    s.Changed.notify_all();
    const auto until = std::chrono::steady_clock::now() + s.CompanyWait;
    // Abandoning is a flag, not an event: it is looked at every few
    // milliseconds, as a decoder looks between bands.
    while (!s.Released && !WorkCancelled()) {
      if (s.CompanyWait > 0ms && (s.Holding >= 2 || std::chrono::steady_clock::now() >= until)) break;
      s.Changed.wait_for(lock, 2ms);
    }
    --s.Holding;
    s.Changed.notify_all();
    if (WorkCancelled()) {
      ++s.Abandoned;
      throw EWorkCancelled();
    }
  }
};

class BatchSlowFilesTest : public ImagingTest {
 protected:
  void SetUp() override {
    ImagingTest::SetUp();
    fs::create_directories(Dir() + "in");
    fs::create_directories(Dir() + "out");
    TPicture::RegisterFileFormat("slow", "Slow test pictures", TSlowGraphic::StaticClass());
    TSlowLoads& s = Slow();
    std::lock_guard<std::mutex> lock(s.Mutex);
    s.Released = false;
    s.CompanyWait = 0ms;
    s.Entered = s.Holding = s.MostHolding = s.Abandoned = 0;
    ProgramInfo().OutputFileType = otPng;
    hooks_.Progress = [this](int, const std::string& name) { progress_.push_back(name); };
    // A fault that makes the run wait for a held load forever lets it go
    // after a long while instead of hanging the test run; the test then
    // fails on Released. The bound is generous; it measures nothing.
    watchdog_ = std::thread([this] {
      std::unique_lock<std::mutex> lock(Slow().Mutex);
      if (!Slow().Changed.wait_for(lock, 120s, [this] { return finished_; })) Slow().Released = true;
      Slow().Changed.notify_all();
    });
  }
  void TearDown() override {
    {
      std::lock_guard<std::mutex> lock(Slow().Mutex);
      finished_ = true;
    }
    Slow().Changed.notify_all();
    watchdog_.join();
    TPicture::UnregisterGraphicClass(TSlowGraphic::StaticClass());
    ImagingTest::TearDown();
  }

  std::string Jpeg(const std::string& name, int seed) {
    const std::string path = Dir() + "in/" + name;
    testsupport::WriteBytes(path, EncodeJpeg(PatternBitmap(60, 40, seed), 90));
    return path;
  }
  std::string SlowSource(const std::string& name, int w, int h, int seed) {
    const std::string path = Dir() + "in/" + name;
    testsupport::WriteBytes(path, WriteBmp(PatternBitmap(w, h, seed)));
    return path;
  }
  std::string Mark() { return WriteSmallMark(Dir() + "m.spm", 0, 30); }
  // Whether a load holds now (read under the loads' lock).
  static int Holding() {
    std::lock_guard<std::mutex> lock(Slow().Mutex);
    return Slow().Holding;
  }
  static void Release() {
    {
      std::lock_guard<std::mutex> lock(Slow().Mutex);
      Slow().Released = true;
    }
    Slow().Changed.notify_all();
  }

  TBatchHooks hooks_;
  std::vector<std::string> progress_;
  bool finished_ = false;
  std::thread watchdog_;
};

}  // namespace

TEST_F(BatchSlowFilesTest, StopReturnsWhileALaterFileIsStillLoadingAndWritesNothingOfIt) {
  const std::vector<std::string> sources = {Jpeg("a.jpg", 1), SlowSource("s.slow", 50, 30, 2), Jpeg("c.jpg", 3),
                                            Jpeg("d.jpg", 4)};
  hooks_.Workers = 4;
  // Stop comes after the first file, once the slow one holds in a worker.
  hooks_.StopRequested = [this] {
    if (progress_.empty()) return false;
    std::unique_lock<std::mutex> lock(Slow().Mutex);
    Slow().Changed.wait(lock, [] { return Slow().Entered > 0 || Slow().Released; });
    return true;
  };
  const TBatchResult r = RunBatch({Mark()}, sources, Dir() + "out", hooks_);

  EXPECT_TRUE(r.Stopped);
  EXPECT_EQ(r.Converted, 1);
  ASSERT_EQ(r.Log.Count(), 3 + 1 + 1);
  EXPECT_EQ(r.Log[4], "Stop Convert");
  std::lock_guard<std::mutex> lock(Slow().Mutex);
  EXPECT_FALSE(Slow().Released) << "Stop waited for the file in work";
  EXPECT_EQ(Slow().Abandoned, 1);
  EXPECT_EQ(Slow().Holding, 0);
  EXPECT_EQ(testsupport::FolderEntries(Dir() + "out"), std::vector<std::string>{"a.png"});
}

TEST_F(BatchSlowFilesTest, WhileAFileIsInWorkTheWindowsEventsGoThroughAndStopIsSeen) {
  struct {
    const char* Name;
    bool Stop;  // pressed while the slow file is in work, or the file let go
  } const cases[] = {{"stopped", true}, {"let go", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    fs::remove_all(Dir() + "out");
    fs::create_directories(Dir() + "out");
    progress_.clear();
    {
      std::lock_guard<std::mutex> lock(Slow().Mutex);
      Slow().Released = false;
      Slow().Abandoned = 0;
    }
    const std::vector<std::string> sources = {SlowSource("s.slow", 40, 30, 5), Jpeg("b.jpg", 6), Jpeg("c.jpg", 7)};
    int pumpsWhileHolding = 0;
    bool stopSeenWhileHolding = false;
    hooks_.Workers = 2;
    hooks_.ProcessMessages = [&] {
      if (Holding() > 0) ++pumpsWhileHolding;
      if (!c.Stop && pumpsWhileHolding == 3) Release();
    };
    hooks_.StopRequested = [&] {
      if (!c.Stop || pumpsWhileHolding < 3) return false;
      stopSeenWhileHolding = stopSeenWhileHolding || Holding() > 0;
      return true;
    };
    const TBatchResult r = RunBatch({Mark()}, sources, Dir() + "out", hooks_);

    EXPECT_GE(pumpsWhileHolding, 3);
    if (c.Stop) {
      EXPECT_TRUE(stopSeenWhileHolding);
      EXPECT_TRUE(r.Stopped);
      EXPECT_EQ(r.Converted, 0);
      // The file waited for is abandoned: no line of its own.
      ASSERT_EQ(r.Log.Count(), 4);
      EXPECT_EQ(r.Log[3], "Stop Convert");
      EXPECT_TRUE(progress_.empty());
      EXPECT_TRUE(testsupport::FolderEntries(Dir() + "out").empty());
      std::lock_guard<std::mutex> lock(Slow().Mutex);
      EXPECT_FALSE(Slow().Released);
      EXPECT_EQ(Slow().Abandoned, 1);
    } else {
      EXPECT_FALSE(r.Stopped);
      EXPECT_EQ(r.Converted, 3);
      ASSERT_EQ(r.Log.Count(), 6);
      EXPECT_EQ(r.Log[3], "1. " + sources[0] + " => " + Dir() + "out/s.png");
      EXPECT_EQ(progress_, (std::vector<std::string>{"s.png", "b.png", "c.png"}));
    }
  }
}

TEST_F(BatchSlowFilesTest, NoMoreFilesHoldPicturesAtOnceThanHalfTheMemoryAllows) {
  // 100 x 100 pictures: 30,000 bytes, a need of 120,000 while worked on.
  // Each load holds its picture until a second one holds beside it (or a
  // while has passed), so files let in together are seen together.
  {
    std::lock_guard<std::mutex> lock(Slow().Mutex);
    Slow().CompanyWait = 150ms;
  }
  std::vector<std::string> sources;
  for (int i = 0; i < 6; ++i) sources.push_back(SlowSource("s" + std::to_string(i) + ".slow", 100, 100, i));
  const std::string mark = Mark();
  struct {
    std::uint64_t Memory;
    int Most;
  } const cases[] = {
      {100, 1},             // one file alone needs more than half: one at a time
      {2 * 120000, 1},      // half holds one file
      {2 * 240000 + 1000, 2},  // half holds two
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Memory);
    fs::remove_all(Dir() + "out");
    fs::create_directories(Dir() + "out");
    {
      std::lock_guard<std::mutex> lock(Slow().Mutex);
      Slow().MostHolding = 0;
    }
    hooks_.Workers = 4;
    hooks_.Memory = c.Memory;
    const TBatchResult r = RunBatch({mark}, sources, Dir() + "out", hooks_);
    EXPECT_EQ(r.Converted, 6);
    std::lock_guard<std::mutex> lock(Slow().Mutex);
    EXPECT_GE(Slow().MostHolding, 1);
    EXPECT_LE(Slow().MostHolding, c.Most);
    // What the run counts is at least what was seen, and within the rule.
    EXPECT_GE(r.MostFilesAtOnce, Slow().MostHolding);
    EXPECT_LE(r.MostFilesAtOnce, c.Most);
  }
}
