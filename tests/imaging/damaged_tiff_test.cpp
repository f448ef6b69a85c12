// TIFF, EPS and arithmetic-coded JPEG sources that claim pictures their
// bytes cannot hold fail through the loader the batch, the preview and the
// viewer share, before anything of the picture's size is allocated; and
// TIFFs cut short within their strips are failed lines in the batch while
// the preview still shows what they hold.

#include <gtest/gtest.h>

#include <filesystem>

#include "app/messages.h"
#include "core/exceptions.h"
#include "imaging/batch.h"
#include "imaging/mark.h"
#include "imaging/source_picture.h"
#include "imaging_fixture.h"
#include "support/allocation_watch.h"

namespace {

namespace fs = std::filesystem;

using testsupport::HavePillow;
using testsupport::HaveTool;

const std::string kTiffcp = "/usr/bin/tiffcp";

// A mark file of one small picture mark, for the batch.
std::string MarkFile(const std::string& dir) {
  TMark m;
  m.AddMark("");
  m.Layers[0].Record.SetPictureType(".bmp");
  m.Layers[0].Picture = PatternBitmap(5, 3);
  EXPECT_TRUE(m.SaveMarkFile(0, dir + "m.spm"));
  return dir + "m.spm";
}

}  // namespace

// The kept inputs of the fuzz targets, each a few kilobytes at most that
// claim 16384 x 16384 pixels (768 MB as the batch's 24-bit picture).
TEST_F(ImagingTest, SmallTIFFEPSAndArithmeticJPEGClaimsFailBeforeThePictureIsAllocated) {
  const std::string kept = testsupport::SourceDir() + "/fuzz/regressions/";
  const char* claims[] = {
      "fuzz_formats_tiff/large-claims/stored-grey-16384x16384-count-past-the-end.tif",
      "fuzz_formats_tiff/large-claims/stored-bilevel-16384x16384-no-count.tif",
      "fuzz_formats_tiff/large-claims/stored-rgb-16384x16384.tif",
      "fuzz_formats_tiff/large-claims/stored-rgba-16384x16384.tif",
      "fuzz_formats_tiff/large-claims/stored-cmyk-16384x16384.tif",
      "fuzz_formats_tiff/large-claims/stored-grey16-16384x16384.tif",
      "fuzz_formats_tiff/large-claims/jpeg-strip-16384x16384.tif",
      "fuzz_formats_tiff/large-claims/jpeg-arithmetic-strip-16384x16384.tif",
      "fuzz_formats_tiff/large-claims/jpeg-strip-16x16-of-16384x16384.tif",
      "fuzz_formats_eps/large-claims/stored-grey-16384x16384.eps",
      "fuzz_core_jpeg/large-claims/arithmetic-grey-16384x16384.jpg",
  };
  std::vector<std::string> sources;
  for (const char* claim : claims) {
    SCOPED_TRACE(claim);
    const std::string source = Dir() + fs::path(claim).filename().string();
    fs::copy_file(kept + claim, source);
    sources.push_back(source);
    for (TCutSource cut : {TCutSource::Show, TCutSource::Refuse}) {
      TBitmap into(4, 4, pf24bit);
      testsupport::TLargestAllocation watch;
      EXPECT_THROW(LoadSourcePicture(source, into, nullptr, cut), Exception);
      EXPECT_LT(watch.Bytes(), 16u << 20);
      EXPECT_TRUE(into.Empty());
    }
  }

  std::filesystem::create_directories(Dir() + "out");
  ProgramInfo().OutputFileType = otBmp;
  const TBatchResult r = RunBatch({MarkFile(Dir())}, {sources.front(), sources.back()}, Dir() + "out", TBatchHooks{});
  ASSERT_EQ(r.Log.Count(), 5);
  EXPECT_EQ(r.Converted, 0);
  const std::string failed = GetMessageText(msg::LogFailed) + " ";
  EXPECT_EQ(r.Log[3].rfind(failed + sources.front() + " => ", 0), 0u) << r.Log[3];
  EXPECT_EQ(r.Log[4].rfind(failed + sources.back() + " => ", 0), 0u) << r.Log[4];
  EXPECT_TRUE(testsupport::FolderEntries(Dir() + "out").empty());
}

// A picture written by Pillow, coded by tiffcp, laid out with its
// directory first and cut 30%, 70% and 90% of the way into its strips.
// Coded strips that end early show in the preview, white below what they
// give, and are refused by the batch; stored strips that the file does not
// hold fail everywhere, as a claim the file cannot back.
TEST_F(ImagingTest, TIFFsCutWithinTheirStripsAreFailedLinesThatThePreviewStillShows) {
  if (!HaveTool(kTiffcp) || !HavePillow()) GTEST_SKIP() << "tiffcp or Pillow is missing";
  const testsupport::CommandResult made = testsupport::Run({"/usr/bin/python3", "-c", R"PY(
import sys
from PIL import Image
im = Image.new('RGB', (96, 64))
im.putdata([(x * 2, y * 3, (x * y) % 256) for y in range(64) for x in range(96)])
im.save(sys.argv[1] + 'rgb.tif')
im.convert('1').save(sys.argv[1] + 'bilevel.tif')
)PY", Dir()});
  ASSERT_EQ(made.ExitCode, 0) << made.Err;
  const struct {
    const char* Name;
    const char* Source;
    std::vector<std::string> Options;
    bool Shown;  // cut copies still load for the preview
  } codings[] = {
      {"none", "rgb.tif", {"-c", "none", "-r", "16"}, false},
      {"packbits", "rgb.tif", {"-c", "packbits", "-r", "16"}, true},
      {"deflate", "rgb.tif", {"-c", "zip", "-r", "16"}, true},
      {"deflate-predictor", "rgb.tif", {"-c", "zip:2", "-r", "64"}, true},
      {"jpeg", "rgb.tif", {"-c", "jpeg", "-r", "16"}, true},
      {"group3", "bilevel.tif", {"-c", "g3", "-r", "64"}, true},
  };
  std::vector<std::string> coded;
  for (const auto& c : codings) {
    std::vector<std::string> argv{kTiffcp};
    argv.insert(argv.end(), c.Options.begin(), c.Options.end());
    argv.push_back(Dir() + c.Source);
    argv.push_back(Dir() + c.Name + ".tif");
    const testsupport::CommandResult r = testsupport::Run(argv);
    ASSERT_EQ(r.ExitCode, 0) << c.Name << ": " << r.Err;
    coded.push_back(Dir() + c.Name + ".tif");
  }
  std::vector<std::string> args{"/usr/bin/python3", testsupport::SourceDir() + "/tests/imaging/tiff_cuts.py",
                                Dir() + "in", "0.3,0.7,0.9"};
  args.insert(args.end(), coded.begin(), coded.end());
  const testsupport::CommandResult cut = testsupport::Run(args);
  ASSERT_EQ(cut.ExitCode, 0) << cut.Err;

  std::vector<std::string> sources;
  for (const auto& c : codings) {
    SCOPED_TRACE(c.Name);
    const std::string whole = Dir() + "in/" + c.Name + "-whole.tif";
    const TBitmap full = LoadSourcePicture(whole);
    ASSERT_EQ(full.Width(), 96);
    sources.push_back(whole);
    for (const char* at : {"30", "70", "90"}) {
      SCOPED_TRACE(at);
      const std::string source = Dir() + "in/" + c.Name + "-cut" + at + ".tif";
      sources.push_back(source);
      TBitmap refused(3, 3, pf24bit);
      EXPECT_THROW(LoadSourcePicture(source, refused, nullptr, TCutSource::Refuse), EInvalidGraphic);
      EXPECT_TRUE(refused.Empty());
      if (!c.Shown) {
        EXPECT_THROW(LoadSourcePicture(source), EInvalidGraphic);
        continue;
      }
      TBitmap shown;
      ASSERT_NO_THROW(LoadSourcePicture(source, shown, nullptr, TCutSource::Show));
      ASSERT_EQ(shown.Width(), 96);
      ASSERT_EQ(shown.Height(), 64);
      // The top rows are the whole file's; the bottom row is past every
      // cut but the last (a JPEG strip's missing part is libjpeg's).
      EXPECT_EQ(PixelAt(shown, 50, 0), PixelAt(full, 50, 0));
      if (std::string(at) != "90" && std::string(c.Name) != "jpeg") {
        EXPECT_EQ(PixelAt(shown, 95, 63), (TBgr{255, 255, 255}));
      }
    }
  }

  // In the batch every cut copy is a failed line and writes nothing; the
  // whole files convert.
  std::filesystem::create_directories(Dir() + "out");
  ProgramInfo().OutputFileType = otBmp;
  const TBatchResult r = RunBatch({MarkFile(Dir())}, sources, Dir() + "out", TBatchHooks{});
  ASSERT_EQ(r.Log.Count(), 3 + static_cast<int>(sources.size()));
  EXPECT_EQ(r.Converted, static_cast<int>(std::size(codings)));
  const std::string failed = GetMessageText(msg::LogFailed) + " ";
  for (std::size_t i = 0; i < sources.size(); ++i) {
    const bool cutCopy = sources[i].find("-cut") != std::string::npos;
    EXPECT_EQ(r.Log[static_cast<int>(i) + 3].rfind(failed, 0) == 0, cutCopy) << r.Log[static_cast<int>(i) + 3];
  }
  EXPECT_EQ(testsupport::FolderEntries(Dir() + "out").size(), std::size(codings));
}
