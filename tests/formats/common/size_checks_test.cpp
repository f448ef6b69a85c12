// The size door of the readers: data that cannot give a picture at their
// coding's largest expansion are refused, and what real encoders write
// (zlib, and Pillow's PackBits, PCX and Targa coders) passes, the
// run-length bounds being as tight as those encoders get.

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "core/exceptions.h"
#include "formats/common/reader_test_util.h"
#include "formats/common/size_checks.h"
#include "support/test_support.h"

namespace {

constexpr std::int64_t kMost = std::numeric_limits<std::int64_t>::max();

bool Refused(auto check) {
  try {
    check();
    return false;
  } catch (const EInvalidGraphic& e) {
    EXPECT_STREQ(e.what(), "Cannot load image. Invalid or unexpected Fmt image format.");
    return true;
  }
}

TEST(SizeChecks, DataMustHoldThePictureAtTheCodingsLargestExpansion) {
  const struct {
    const char* Name;
    std::int64_t Packed, Unpacked, Ratio;
    bool Refused;
  } packed[] = {
      {"stored bytes give themselves", 100, 100, StoredRatio, false},
      {"one stored byte short", 99, 100, StoredRatio, true},
      {"a run of two bytes gives 128", 2, 128, RunLengthMaxRatio, false},
      {"but not 129", 2, 129, RunLengthMaxRatio, true},
      {"a PCX run of two bytes gives 63", 2, 63, PCXRunMaxRatio, false},
      {"no data give nothing", 0, 0, DeflateMaxRatio, false},
      {"no data give no pixel", 0, 1, DeflateMaxRatio, true},
      {"a negative count of data", -1, 0, StoredRatio, true},
      {"a negative picture", 10, -1, StoredRatio, true},
      {"a claim beyond any buffer", kMost, MaxDecodeBytes * 4 + 1, DeflateMaxRatio, true},
      {"more data than any picture needs", kMost, 100, DeflateMaxRatio, false},
  };
  for (const auto& c : packed) {
    EXPECT_EQ(Refused([&] { CheckPackedData(c.Packed, c.Unpacked, c.Ratio, "Fmt"); }), c.Refused) << c.Name;
  }

  const struct {
    const char* Name;
    std::int64_t Packed, Units, Bits;
    bool Refused;
  } coded[] = {
      {"two Group 3 rows in three bytes", 3, 2, Group3FaxRowBits, false},
      {"three Group 3 rows need more", 3, 3, Group3FaxRowBits, true},
      {"a plain fax row a byte", 4, 4, PlainFaxRowBits, false},
      {"five plain rows need five bytes", 4, 5, PlainFaxRowBits, true},
      {"no rows from no data", -5, 0, PlainFaxRowBits, false},
      {"a unit of no bits", 10, 1, 0, true},
      {"rows beyond any picture", kMost, kMost, 1, true},
  };
  for (const auto& c : coded) {
    EXPECT_EQ(Refused([&] { CheckCodedUnits(c.Packed, c.Units, c.Bits, "Fmt"); }), c.Refused) << c.Name;
  }

  // "1 2 3" is the shortest text of three samples.
  const struct {
    std::int64_t Bytes, Samples;
    bool Holds;
  } text[] = {{5, 3, true}, {4, 3, false}, {6, 3, true}, {1, 1, true}, {0, 1, false}, {0, 0, true},
              {kMost, kMost / 2 + 1, true}, {kMost, kMost, false}};
  for (const auto& c : text) {
    EXPECT_EQ(TextCanHoldSamples(c.Bytes, c.Samples), c.Holds) << c.Bytes << " bytes, " << c.Samples << " samples";
  }
}

TEST(SizeChecks, WhatRealEncodersWritePasses) {
  // zlib's densest output, a picture of one value: within deflate's bound,
  // and near enough to it that a tenth less would refuse it.
  const std::vector<std::uint8_t> raw(std::size_t{4} << 20, 0);
  uLongf size = compressBound(static_cast<uLong>(raw.size()));
  std::vector<std::uint8_t> packed(size);
  ASSERT_EQ(compress2(packed.data(), &size, raw.data(), static_cast<uLong>(raw.size()), 9), Z_OK);
  const auto unpacked = static_cast<std::int64_t>(raw.size());
  EXPECT_NO_THROW(CheckPackedData(static_cast<std::int64_t>(size), unpacked, DeflateMaxRatio, "Fmt"));
  EXPECT_THROW(CheckPackedData(static_cast<std::int64_t>(size), unpacked, DeflateMaxRatio * 9 / 10, "Fmt"),
               EInvalidGraphic);

  if (!testsupport::HaveTool("/usr/bin/python3")) GTEST_SKIP() << testsupport::SkipReason("/usr/bin/python3");
  // The data bytes Pillow writes for a black grey picture of 4096 x 64
  // in each run-length coding, and the picture's bytes.
  const std::string script = R"(
import io
from PIL import Image
def saved(mode, *args, **kw):
    b = io.BytesIO(); Image.new(mode, (4096, 64)).save(b, *args, **kw); return b.getvalue()
t = Image.open(io.BytesIO(saved('L', 'TIFF', compression='packbits')))
print('packbits', sum(t.tag_v2[279]), 4096 * 64)
print('pcx', len(saved('L', 'PCX')) - 128 - 769, 4096 * 64)
print('targa', len(saved('RGB', 'TGA', compression='tga_rle')) - 18 - 26, 4096 * 64 * 3)
)";
  const readertest::Bytes out = readertest::Python(script);
  std::istringstream lines(std::string(out.begin(), out.end()));
  const struct {
    const char* Name;
    std::int64_t Ratio;
    bool Tight;
  } codings[] = {{"packbits", RunLengthMaxRatio, true}, {"pcx", PCXRunMaxRatio, true}, {"targa", TargaRunMaxRatio, false}};
  for (const auto& c : codings) {
    std::string name;
    std::int64_t data = 0, picture = 0;
    ASSERT_TRUE(lines >> name >> data >> picture) << c.Name;
    ASSERT_EQ(name, c.Name);
    EXPECT_NO_THROW(CheckPackedData(data, picture, c.Ratio, "Fmt")) << c.Name;
    if (c.Tight) {
      EXPECT_THROW(CheckPackedData(data, picture, c.Ratio - 1, "Fmt"), EInvalidGraphic) << c.Name;
    }
  }
}

}  // namespace
