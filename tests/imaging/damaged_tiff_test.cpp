// TIFF, EPS and arithmetic-coded JPEG sources that claim pictures their
// bytes cannot hold fail through the loader the batch, the preview and the
// viewer share, before anything of the picture's size is allocated.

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

// A mark file of one small picture mark, for the batch.
std::string MarkFile(const std::string& dir) {
  TMark m;
  m.AddMark("");
  m.Records[0].SetPictureType(".bmp");
  m.MarkPictures[0] = PatternBitmap(5, 3);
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
