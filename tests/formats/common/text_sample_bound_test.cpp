// A portable map written as text holds each sample as digits and a
// separator, so it needs two bytes a sample (the last may end the file):
// a file with fewer is refused as the reading would end, before its
// picture is allocated; one with exactly enough loads.

#include <gtest/gtest.h>

#include "core/exceptions.h"
#include "core/streams.h"
#include "formats/common/reader_test_util.h"
#include "formats/ppm/ppm_graphic.h"
#include "support/allocation_watch.h"
#include "support/test_support.h"

using namespace readertest;

TEST(TextSampleBound, APlainMapNeedsTwoBytesASampleBeforeItsPictureIsAllocated) {
  const std::string readError = "Stream read error in PPM file.";
  const struct {
    const char* Name;
    std::string File;
    std::string Error;
  } cases[] = {
      {"three samples, the last ending the file", "P2\n3 1\n255\n1 2 3", ""},
      {"three digits run together", "P2\n3 1\n255\n123", readError},
      {"colour: six samples in ten bytes", "P3\n2 1\n255\n1 2 3 4 5\n", readError},
      {"16384 x 16384 in a few hundred bytes", "P2\n16384 16384\n255\n" + std::string(400, '7'), "Cannot load image. Invalid or unexpected PBM, PGM or PPM image format."},
      {"4096 x 4096 of one digit each, no separators", "P2\n4096 4096\n255\n" + std::string(4096 * 4096, '7'), readError},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    // Read from a file, through the reader's small buffer: nothing of the
    // file's size is allocated, only the picture would be.
    testsupport::TempDir dir;
    testsupport::WriteBytes(dir.File("map.pgm"), Bytes(c.File.begin(), c.File.end()));
    TFileStream file(dir.File("map.pgm"), TFileMode::fmOpenRead);
    TPPMGraphic map;
    std::string error;
    testsupport::TLargestAllocation watch;
    try {
      map.LoadFromStream(file);
    } catch (const Exception& e) {
      error = e.what();
    }
    EXPECT_EQ(error, c.Error);
    EXPECT_LT(watch.Bytes(), std::size_t{1} << 20);
  }
}
