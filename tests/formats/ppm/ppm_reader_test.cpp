/*
 * Tests the reader of portable maps (P1 to P6) in four ways: hand-made byte strings against
 * expected pixels, broken files against their exact error texts, probing and header reading, and
 * files from netpbm, ImageMagick, Pillow and small Python writers against what netpbm or Pillow
 * read from them. Every load goes through the readertest helpers (ExpectPicture, LoadError, Load,
 * Pixels, Difference), so one picture type, RgbImage with three bytes a pixel, serves all
 * comparisons. Tests that need outside tools skip themselves, or their Pillow part, when the tools
 * are absent.
 */
#include "formats/ppm/ppm_graphic.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "core/streams.h"
#include "formats/common/reader_test_util.h"

using namespace readertest;
using testsupport::HaveTool;
using testsupport::HavePillow;

namespace {

// Copies the string's bytes, so embedded zero bytes survive only if the std::string was built with
// an explicit length, as the P6 cases are.
Bytes Text(const std::string& s) { return Bytes(s.begin(), s.end()); }

// The picture netpbm reads from a portable map, its samples scaled to 255
// (pamdepth leaves bitmaps alone: ppmtoppm makes pixmaps of them).
RgbImage ByNetpbm(const Bytes& file) {
  // The second byte is the type digit: '1' and '4' are the plain and raw bitmaps; a file of one
  // byte or none counts as no bitmap.
  const bool bitmap = file.size() > 1 && (file[1] == '1' || file[1] == '4');
  const std::vector<std::string> argv =
      bitmap ? std::vector<std::string>{"/usr/bin/ppmtoppm"} : std::vector<std::string>{"/usr/bin/pamdepth", "255"};
  // The file goes to the tool on standard input, and its output, a map with a maximum of 255, is
  // parsed into the same RgbImage form the reader's pixels are compared in.
  const Bytes out = Tool(argv, std::string(file.begin(), file.end()));
  return testsupport::ParsePnm(std::string(out.begin(), out.end()));
}

// Each level becomes one pixel of three equal bytes, so levels should hold w * h values; nothing
// checks the count. Grey(2, 1, {0, 200}) gives {0, 0, 0, 200, 200, 200}.
RgbImage Grey(int w, int h, std::initializer_list<int> levels) {
  RgbImage img{w, h, {}};
  for (int v : levels) img.Rgb.insert(img.Rgb.end(), 3, static_cast<std::uint8_t>(v));
  return img;
}

// Worked scalings in the table below: maximum 15, sample 7 gives 7 x 255 / 15 = 119; maximum 2,
// sample 1 gives 127.5, up to 128; maximum 300, sample 299 gives 254.15, so 254; 65535 with 511
// (0x01FF) keeps the high byte 1.
TEST(PPMReader, CraftedFiles) {
  struct Case {
    const char* name;
    std::string file;
    // Bitmaps load as pf1bit, grey maps as pf8bit and pixmaps as pf24bit, whatever their maximum.
    TPixelFormat format;
    // In the P4 case each row starts on a fresh byte: 0x80 0x40 give the first row's ten bits
    // 1000000001 and the rest of 0x40 is padding; 0xFF 0xC0 make the second row all black. In the
    // two-byte P6 case 0x03E8 is 1000 and gives 255, 0x0005 gives 1.275, so 1, and 0x0200 (512)
    // gives 130.56, so 131.
    RgbImage expected;
  } cases[] = {
      // 1 is black.
      {"P1", "P1\n3 1\n1 0 1\n", pf1bit, Grey(3, 1, {0, 255, 0})},
      {"P1 digits without spaces", "P1\n3 2\n101\n011", pf1bit, Grey(3, 2, {0, 255, 0, 255, 0, 0})},
      {"P1 wider than a byte", "P1 # a comment\n9 1\n000000001\n", pf1bit, Grey(9, 1, {255, 255, 255, 255, 255, 255, 255, 255, 0})},
      {"P2 with comments and CR LF", "P2\r\n# made by hand\r\n2 1 # size\r\n255\r\n0 200\r\n", pf8bit, Grey(2, 1, {0, 200})},
      // Samples are scaled from the maximum to 255, a half upwards, as
      // netpbm's pamdepth 255 gives them (Pillow rounds halves to even,
      // ImageMagick down).
      {"P2 of a maximum of 15", "P2\n2 1\n15\n15 7\n", pf8bit, Grey(2, 1, {255, 119})},
      {"P2 of a maximum of 2", "P2\n3 1\n2\n0 1 2\n", pf8bit, Grey(3, 1, {0, 128, 255})},
      {"P2 of a maximum of 6", "P2\n7 1\n6\n0 1 2 3 4 5 6\n", pf8bit, Grey(7, 1, {0, 43, 85, 128, 170, 213, 255})},
      {"P5 of a maximum of 10", "P5\n6 1\n10\n\x01\x03\x05\x07\x09\x0A", pf8bit, Grey(6, 1, {26, 77, 128, 179, 230, 255})},
      {"P3 of a maximum of 1", "P3\n2 1\n1\n1 0 1 0 1 0\n", pf24bit, RgbImage{2, 1, {255, 0, 255, 0, 255, 0}}},
      {"P3 of a maximum above 255", "P3\n2 1\n300\n300 0 0 150 1 299\n", pf24bit, RgbImage{2, 1, {255, 0, 0, 128, 1, 254}}},
      {"P2 of a maximum of 65535 keeps the high byte", "P2\n2 1\n65535\n511 65535\n", pf8bit, Grey(2, 1, {1, 255})},
      {"P3", "P3\n2 1\n255\n1 2 3 4 5 6", pf24bit, RgbImage{2, 1, {1, 2, 3, 4, 5, 6}}},
      {"P4", "P4\n10 2\n\x80\x40\xFF\xC0", pf1bit, Grey(10, 2, {0, 255, 255, 255, 255, 255, 255, 255, 255, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0})},
      {"P5", "P5\n3 1\n255\n\x01\x80\xFF", pf8bit, Grey(3, 1, {1, 128, 255})},
      {"P6", std::string("P6\n1 2\n255\n\x0A\x14\x1E\x00\x01\x02", 17), pf24bit, RgbImage{1, 2, {10, 20, 30, 0, 1, 2}}},
      {"CR alone ends a line", "P5\r2 1\r255\r\x07\x08", pf8bit, Grey(2, 1, {7, 8})},
      // The numbers stand wherever they stand; one whitespace byte after
      // the maximum, and the data follow.
      {"P6 numbers on the first line", "P6 1 1 255\n5 5 255\n", pf24bit, RgbImage{1, 1, {'5', ' ', '5'}}},
      {"P5 data starting with whitespace", "P5 3 1 255\n\n\t ", pf8bit, Grey(3, 1, {'\n', '\t', ' '})},
      {"P5 comment after the maximum", "P5 2 1 255#made by hand\r\x07\x08", pf8bit, Grey(2, 1, {7, 8})},
      {"P4 numbers on the first line", "P4 9 1\n\x80\x80", pf1bit, Grey(9, 1, {0, 255, 255, 255, 255, 255, 255, 255, 0})},
      // Two bytes a sample, most significant first: a maximum of 65535
      // gives the high byte, any other is scaled.
      {"P5 of two-byte samples", "P5\n2 1\n65535\n\x01\x02\xFE\xFF", pf8bit, Grey(2, 1, {1, 254})},
      {"P6 of a maximum of 1000", std::string("P6\n1 1\n1000\n\x03\xE8\x00\x05\x02\x00", 18), pf24bit,
       RgbImage{1, 1, {255, 1, 131}}},
  };
  // SCOPED_TRACE tags every failure inside the loop with the case's name, since ExpectPicture
  // reports against the format and the pixels, not the case.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ExpectPicture(TPPMGraphic::StaticClass(), Text(c.file), c.format, c.expected);
  }
}

// The texts are compared whole, so any change in the reader's wording breaks these cases.
TEST(PPMReader, MalformedFiles) {
  const std::string invalid = "Cannot load image. Invalid or unexpected PBM, PGM or PPM image format.";
  const std::string readError = "Stream read error in PPM file.";
  // A sample over the maximum raises this text, not the general one, whether the sample is written
  // as text, one byte or two.
  const std::string aboveMaximum = "A sample of the portable map lies above its maximum";
  struct Case {
    const char* name;
    std::string file;
    std::string error;
  } cases[] = {
      {"no P", "Q6\n1 1\n255\n...", invalid},
      {"type 7", "P7\n1 1\n255\n...", invalid},
      {"empty picture", "P5\n0 3\n255\n", invalid},
      {"short raw data", "P6\n2 2\n255\n0123456789", invalid},  // fewer bytes than samples: refused at once
      {"header cut short", "P2\n4", readError},
      {"text sample above 255", "P2\n2 1\n255\n1 256\n", aboveMaximum},
      {"text sample above the maximum", "P3\n1 1\n1023\n1 1024 0\n", aboveMaximum},
      {"raw sample above the maximum", "P5\n2 1\n15\n\x0F\x10", aboveMaximum},
      {"two-byte sample above the maximum", "P5\n1 1\n256\n\x01\x01", aboveMaximum},
      {"maximum 0", "P5\n1 1\n0\n\x00", invalid},
      {"a text maximum above two bytes", "P2\n1 1\n65536\n1\n", invalid},
      {"no whitespace after the type", "P61 1 255\n...", invalid},
      {"a letter among the numbers", "P6\n1 x 1 255\n...", invalid},
      {"no whitespace after the maximum", "P5\n1 1\n255x", invalid},
      {"a letter among text samples", "P2\n2 1\n255\n1 a\n", invalid},
      {"a maximum above two bytes", "P5\n1 1\n65536\n\x01\x02\x03", invalid},
      {"short raw data of two-byte samples", "P6\n2 1\n65535\n012345", invalid},
      {"too few text samples", "P3\n2 1\n255\n1 2 3 4 5\n", readError},
      {"too large", "P5\n100000 100000\n255\n", "Cannot load image. The PBM, PGM or PPM image is too large (100000 x 100000 pixels)."},
  };
  // A header that ends mid-number and text samples that run out while reading give the read error;
  // raw data shorter than its samples is refused as invalid before any is read.
  for (const Case& c : cases) EXPECT_EQ(LoadError(TPPMGraphic::StaticClass(), Text(c.file)), c.error) << c.name;
}

// The probe reads the first bytes only: a capital P and a digit from 1 to 6, so "P" alone, "p5"
// and "P7" fail.
TEST(PPMReader, ProbeAndHeader) {
  TPPMGraphic g;
  for (const auto& [text, probe] : std::vector<std::pair<std::string, bool>>{{"P1", true}, {"P6\n", true}, {"P7", false}, {"P", false}, {"p5", false}}) {
    TMemoryStream s(Text(text));
    EXPECT_EQ(g.CanLoadStream(s), probe) << text;
    // Probing must give the stream back at position 0, since loading later reads it again from the
    // start.
    EXPECT_EQ(s.Position(), 0);
  }
  TMemoryStream s(Text("P3\n# c\n640 480\n255\n"));
  // The header alone, skipping the comment line, yields the size and, for P3, an RGB scheme of 24
  // bits a pixel.
  ASSERT_TRUE(g.ReadImageHeader(s, 0));
  EXPECT_EQ(g.ImageProperties().Width, 640u);
  EXPECT_EQ(g.ImageProperties().Height, 480u);
  EXPECT_EQ(g.ImageProperties().ColorScheme, TColorScheme::RGB);
  EXPECT_EQ(g.ImageProperties().BitsPerPixel, 24);
}

// The same picture as raw and plain files of netpbm, and as files of
// Pillow and ImageMagick.
TEST(PPMReader, FilesOfOtherTools) {
  // Only pnmtoplainpnm and convert are checked; the other netpbm tools in the table are taken to
  // come with pnmtoplainpnm.
  if (!HaveTool("/usr/bin/pnmtoplainpnm") || !HaveTool(testsupport::kConvert)) GTEST_SKIP() << "netpbm or ImageMagick missing";
  const RgbImage colour = Picture(37, 13);
  const RgbImage grey = Picture(29, 7, 0, true);
  const RgbImage mono = Picture(43, 5, 2, true);
  struct Case {
    const char* name;
    RgbImage picture;
    std::vector<std::string> argv;
  } cases[] = {
      {"P6", colour, {"/bin/cat"}},
      {"P3 by pnmtoplainpnm", colour, {"/usr/bin/pnmtoplainpnm"}},
      {"P5 by ppmtopgm", grey, {"/usr/bin/ppmtopgm"}},
      {"P2 by pnmtoplainpnm", grey, {"/bin/sh", "-c", "/usr/bin/ppmtopgm | /usr/bin/pnmtoplainpnm"}},
      {"P4 by pgmtopbm", mono, {"/bin/sh", "-c", "/usr/bin/ppmtopgm | /usr/bin/pgmtopbm -threshold"}},
      {"P1 by pnmtoplainpnm", mono, {"/bin/sh", "-c", "/usr/bin/ppmtopgm | /usr/bin/pgmtopbm -threshold | /usr/bin/pnmtoplainpnm"}},
      {"P3 by convert", colour, {testsupport::kConvert, "ppm:-", "-compress", "None", "ppm:-"}},
      {"P6 of 16 bits by convert", colour, {testsupport::kConvert, "ppm:-", "-depth", "16", "ppm:-"}},
      {"P5 of 16 bits by convert", grey, {testsupport::kConvert, "ppm:-", "-depth", "16", "pgm:-"}},
      {"P6 of 16 bits by pamdepth", colour, {"/usr/bin/pamdepth", "65535"}},
      {"P5 of 16 bits by pamdepth", grey, {"/bin/sh", "-c", "/usr/bin/ppmtopgm | /usr/bin/pamdepth 65535"}},
      {"P1 by convert", mono, {testsupport::kConvert, "ppm:-", "-compress", "None", "pbm:-"}},
  };
  for (const Case& c : cases) {
    // Each tool reads the picture as a raw P6 file; /bin/cat hands it on unchanged, so that case
    // loads that file itself.
    const Bytes file = Tool(c.argv, Ppm(c.picture));
    // An empty Difference means the loaded pixels equal the source picture exactly.
    EXPECT_EQ(Difference(c.picture, Pixels(*Load(TPPMGraphic::StaticClass(), file))), "") << c.name;
  }
  // The netpbm and ImageMagick cases above run even without Pillow; only the Pillow part returns
  // early.
  if (!HavePillow()) return;
  const char* script = R"PY(
import sys, io
from PIL import Image
im = Image.open(sys.stdin.buffer).convert(sys.argv[1])
out = io.BytesIO()
im.save(out, 'PPM')
sys.stdout.buffer.write(out.getvalue())
)PY";
  for (const char* mode : {"RGB", "L", "1"}) {
    // Each Pillow mode gets the picture of matching kind: "RGB" the colour one, "L" the grey one,
    // "1" the two-level one.
    const RgbImage& picture = std::string(mode) == "RGB" ? colour : std::string(mode) == "L" ? grey : mono;
    EXPECT_EQ(Difference(picture, Pixels(*Load(TPPMGraphic::StaticClass(), Python(script, {mode}, Ppm(picture))))), "")
        << "Pillow " << mode;
  }
}

// Two-byte samples of every value, as a Python writer lays them out from
// the format, in a file larger than the reader's buffer: a maximum of
// 65535 gives the high byte of each, as such files always loaded; any
// other maximum gives what netpbm's pamdepth 255 makes of the file.
TEST(PPMReader, TwoByteSamplesOfEveryValue) {
  if (!HaveTool("/usr/bin/python3") || !HaveTool("/usr/bin/pamdepth")) GTEST_SKIP() << "Python or netpbm missing";
  for (const char* maximum : {"65535", "4095", "256"}) {
    SCOPED_TRACE(maximum);
    const Bytes file = Python(R"PY(
import random, struct, sys
rnd = random.Random(3)
top = int(sys.argv[1])
w, h = 150, 41
samples = [rnd.randrange(top + 1) for _ in range(w * h * 3)]
sys.stdout.buffer.write(b'P6\n%d %d\n%d\n' % (w, h, top) + struct.pack('>%dH' % len(samples), *samples))
)PY", {maximum});
    RgbImage expected{150, 41, {}};
    if (std::string(maximum) == "65535") {
      // The data start one byte after the maximum's text: for "P6\n150 41\n65535\n" the maximum
      // stands at 10, so 10 + 5 + 1 = 16.
      const std::size_t header = std::string(file.begin(), file.begin() + 20).find(maximum) + std::strlen(maximum) + 1;
      // Samples are big-endian pairs, so every other byte from the data's start is a sample's high
      // byte, which is all a maximum of 65535 keeps.
      for (std::size_t i = header; i + 1 < file.size(); i += 2) expected.Rgb.push_back(file[i]);
    } else {
      // Other maxima are scaled, so netpbm's reading is the reference.
      expected = ByNetpbm(file);
    }
    auto b = Load(TPPMGraphic::StaticClass(), file);
    // Two-byte samples still load into 24 bits a pixel.
    EXPECT_EQ(b->PixelFormat(), pf24bit);
    EXPECT_EQ(Difference(expected, Pixels(*b)), "");
  }
}

// Maps of every type whose samples run through each value from 0 to their
// maximum: every sample comes out as netpbm scales it to 255. Pillow,
// which rounds halves to even, agrees but for the exact halves.
TEST(PPMReader, MaximaScaledAsNetpbmDoes) {
  if (!HaveTool("/usr/bin/python3") || !HaveTool("/usr/bin/pamdepth")) GTEST_SKIP() << "Python or netpbm missing";
  struct Case {
    int type;
    int maximum;
  } cases[] = {{5, 1},    {6, 2},    {2, 3},    {3, 15},   {5, 100},  {6, 254},  {2, 256},   {5, 300},
               {6, 1023}, {3, 1023}, {5, 4095}, {2, 4095}, {6, 9999}, {5, 65534}, {3, 65534}, {6, 255}};
  for (const Case& c : cases) {
    SCOPED_TRACE("P" + std::to_string(c.type) + " of a maximum of " + std::to_string(c.maximum));
    // The script makes the height ceil((maximum + 1) / (160 x channels)), at least 2, so every
    // value from 0 to the maximum appears once; for P5 of 65534 that is 410 rows. Text samples
    // break the line after every seventeenth.
    const Bytes file = Python(R"PY(
import struct, sys
kind, top = int(sys.argv[1]), int(sys.argv[2])
channels = 3 if kind in (3, 6) else 1
w = 160
h = max(2, (top + 1 + w * channels - 1) // (w * channels))
samples = [i % (top + 1) for i in range(w * h * channels)]
out = b'P%d\n%d %d\n%d\n' % (kind, w, h, top)
if kind in (2, 3):
    out += b''.join(b'%d%s' % (v, b'\n' if i % 17 == 16 else b' ') for i, v in enumerate(samples))
elif top > 255:
    out += struct.pack('>%dH' % len(samples), *samples)
else:
    out += bytes(samples)
sys.stdout.buffer.write(out)
)PY", {std::to_string(c.type), std::to_string(c.maximum)});
    const RgbImage ours = Pixels(*Load(TPPMGraphic::StaticClass(), file));
    EXPECT_EQ(Difference(ByNetpbm(file), ours), "");
    // Pillow is compared only for maxima up to 255.
    if (c.maximum > 255 || !HavePillow()) continue;
    const Bytes pillow = Python(R"PY(
import sys
from PIL import Image
sys.stdout.buffer.write(Image.open(sys.stdin.buffer).convert('RGB').tobytes())
)PY", {}, std::string(file.begin(), file.end()));
    ASSERT_EQ(pillow.size(), ours.Rgb.size());
    const int channels = c.type == 3 || c.type == 6 ? 3 : 1;
    for (std::size_t i = 0; i < ours.Rgb.size(); ++i) {
      // ours holds three bytes a pixel: for a pixmap byte i is file sample i, for a grey map it is
      // sample i / 3; the script cycled the values, hence the remainder.
      const int v = static_cast<int>(i / (channels == 3 ? 1 : 3)) % (c.maximum + 1);
      // v x 255 / maximum ends in exactly a half when twice the product leaves the maximum as
      // remainder of twice the maximum: maximum 2, v 1 gives 510 mod 4 = 2. There Pillow's
      // rounding to even may lie one below ours.
      const bool half = 2 * v * 255 % (2 * c.maximum) == c.maximum;
      if (!half) ASSERT_EQ(ours.Rgb[i], pillow[i]) << "sample " << v;
      else ASSERT_LE(std::abs(ours.Rgb[i] - pillow[i]), 1) << "sample " << v;
    }
  }
}

// The header's numbers wherever they stand, apart by any whitespace and
// comments, and exactly one whitespace byte before the data: netpbm reads
// each file as the same picture we do. The data start with bytes that are
// whitespace themselves.
TEST(PPMReader, HeaderLayoutsAsNetpbmReadsThem) {
  if (!HaveTool("/usr/bin/ppmtoppm") || !HaveTool("/usr/bin/pamdepth")) GTEST_SKIP() << "netpbm missing";
  // Lengths are given because of the zero byte. The colour data are 3 x 2 pixels of three bytes,
  // the grey data 3 x 2 bytes; both begin with whitespace and '#', which must be read as samples,
  // not as more header.
  const std::string colour("\n \t\x0B\x0C\r#12P6\xFF\x00\x80\x7F\x01\x02\x03\x04\x05", 18);
  const std::string grey("\n \t#5\xFF", 6);
  struct Case {
    const char* name;
    std::string file;
  } cases[] = {
      {"all on the first line", "P6 3 2 255\n" + colour},
      {"tabs", "P6\t3\t2\t255\t" + colour},
      {"CR LF between the numbers", "P6\r\n3 2\r\n255\n" + colour},
      {"vertical tab, form feed, CR", "P6\t3\x0B" "2\x0C" "255\r" + colour},
      {"comments everywhere", "P6# made by hand\n3 # width\n# no number here\n 2\n255# after the maximum\n" + colour},
      {"comment right after the type", "P6#\n3 2 255 " + colour},
      {"grey map on one line", "P5 3 2 255 " + grey},
      {"two-byte grey map on one line", "P5 3 1 1000 " + std::string("\x00\x0A\x01\xF4\x03\xE8", 6)},
      {"plain pixmap on one line", "P3 2 1 255 1 2 3 4 5 6\n"},
      {"plain grey map with comments", "P2 #c\n2 #c\n1 15 #c\n 3 #c\n 12\n"},
      {"bitmap on one line", std::string("P4 9 2\n\x80\x00\x41\x80", 11)},
      {"plain bitmap on one line", "P1 3 1 1 0 1\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes file(c.file.begin(), c.file.end());
    // The file must load without error before its pixels are compared with netpbm's.
    ASSERT_EQ(LoadError(TPPMGraphic::StaticClass(), file), "");
    EXPECT_EQ(Difference(ByNetpbm(file), Pixels(*Load(TPPMGraphic::StaticClass(), file))), "");
  }
}

}  // namespace
