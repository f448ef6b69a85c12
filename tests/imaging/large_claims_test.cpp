// The small files kept for the fuzz targets that claim pictures of up to
// the pixel cap their bytes cannot hold: the loader that the batch, the
// preview and the viewer share refuses each of them before it allocates
// anything of the picture's size, whether it is asked to show a cut
// picture or to refuse it.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>

#include "core/exceptions.h"
#include "core/graphic.h"
#include "imaging/source_picture.h"
#include "imaging_fixture.h"
#include "support/allocation_watch.h"

namespace {

namespace fs = std::filesystem;

// The kept claims in files the program reads by their extension.
std::vector<std::string> ReadableClaims() {
  std::vector<std::string> claims;
  for (const auto& target : fs::directory_iterator(testsupport::SourceDir() + "/fuzz/regressions")) {
    const fs::path folder = target.path() / "large-claims";
    if (!fs::is_directory(folder)) continue;
    for (const auto& file : fs::directory_iterator(folder)) {
      const std::string ext = file.path().extension().string();
      if (ext.size() > 1 && TPicture::FindFileFormat(ext.substr(1)) != nullptr) claims.push_back(file.path().string());
    }
  }
  std::sort(claims.begin(), claims.end());
  return claims;
}

}  // namespace

TEST_F(ImagingTest, EveryKeptLargeClaimIsRefusedBeforeItsPictureIsAllocated) {
  const std::vector<std::string> claims = ReadableClaims();
  std::set<std::string> kinds;
  for (const std::string& claim : claims) kinds.insert(fs::path(claim).extension().string());
  for (const char* kind : {".gif", ".sgi", ".rla", ".png", ".bmp"}) EXPECT_TRUE(kinds.count(kind)) << kind;

  for (const std::string& claim : claims) {
    for (const TCutSource cut : {TCutSource::Show, TCutSource::Refuse}) {
      SCOPED_TRACE(claim + (cut == TCutSource::Show ? ", shown" : ", refused"));
      TBitmap into;
      testsupport::TLargestAllocation watch;
      EXPECT_THROW(LoadSourcePicture(claim, into, nullptr, cut), Exception);
      EXPECT_LT(watch.Bytes(), std::size_t{16} << 20);
      EXPECT_TRUE(into.Empty());
    }
  }
}

// Real files whose logical screen is larger than their frame, as gifsicle
// places a frame on one, load at the size Pillow reads them at, as before.
TEST_F(ImagingTest, AGifOnAScreenLargerThanItsFrameLoadsAtTheScreensSize) {
  for (const char* tool : {testsupport::kConvert.c_str(), "/usr/bin/gifsicle"}) {
    if (!testsupport::HaveTool(tool)) GTEST_SKIP() << testsupport::SkipReason(tool);
  }
  if (!testsupport::HavePillow()) GTEST_SKIP() << "Pillow (python3-pil) is not installed";
  const std::string frame = Dir() + "frame.gif";
  const testsupport::CommandResult made =
      testsupport::Run({testsupport::kConvert, "-size", "40x30", "gradient:red-blue", frame});
  ASSERT_EQ(made.ExitCode, 0) << made.Err;
  const struct {
    const char* Name;
    std::vector<std::string> Options;
  } cases[] = {
      {"screen larger than the frame", {"--logical-screen", "300x200", "--position", "250,150"}},
      {"a frame in the corner of 4 M pixels", {"--logical-screen", "2000x2000", "--position", "1900,1900"}},
      {"the frame at the origin of 2048 x 2048", {"--logical-screen", "2048x2048"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::string out = Dir() + "placed.gif";
    std::vector<std::string> argv = {"/usr/bin/gifsicle"};
    argv.insert(argv.end(), c.Options.begin(), c.Options.end());
    argv.insert(argv.end(), {frame, "-o", out});
    const testsupport::CommandResult placed = testsupport::Run(argv);
    ASSERT_EQ(placed.ExitCode, 0) << placed.Err;
    const testsupport::CommandResult size = testsupport::Run(
        {"/usr/bin/python3", "-c", "import sys\nfrom PIL import Image\nprint('%d %d' % Image.open(sys.argv[1]).size)", out});
    ASSERT_EQ(size.ExitCode, 0) << size.Err;
    TBitmap picture;
    ASSERT_NO_THROW(LoadSourcePicture(out, picture, nullptr, TCutSource::Refuse));
    EXPECT_EQ(std::to_string(picture.Width()) + " " + std::to_string(picture.Height()) + "\n", size.Out);
  }
}
