// Sources cut short: files of every format the readers of this slice read,
// made by Debian's tools (or a small Python writer where no tool writes
// the format), cut at places inside their pixel data or their palette.
// The batch writes none of them as converted: each is a failed line. The
// loader refuses them when asked to (the batch's way) and otherwise shows
// what the readers that can show part of a picture read, at the whole
// file's size.

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "app/messages.h"
#include "core/exceptions.h"
#include "imaging/batch.h"
#include "imaging/mark.h"
#include "imaging/source_picture.h"
#include "imaging_fixture.h"

namespace {

namespace fs = std::filesystem;

// A picture of noise as a binary portable pixmap: the pixel data of any
// coding of it is most of its file.
std::string NoisePpm(int width, int height) {
  std::string ppm = "P6\n" + std::to_string(width) + " " + std::to_string(height) + "\n255\n";
  std::uint32_t state = 12345;
  for (int i = 0; i < width * height * 3; ++i) {
    state = state * 1103515245u + 12345u;
    ppm.push_back(static_cast<char>(state >> 23));
  }
  return ppm;
}

// An RGB PNG of the pixmap IN written to OUT, its image data in chunks of
// 256 bytes (the first one takes what is left over) and an IEND chunk:
// cutting 12 + 268 n bytes off its end leaves whole chunks.
constexpr const char* kChunkedPng = R"PY(
import sys, struct, zlib
data = open(sys.argv[1], 'rb').read()
header, pixels = data.split(b'\n255\n', 1)
width, height = map(int, header.split()[1:3])
rows = b''.join(b'\0' + pixels[y * width * 3:(y + 1) * width * 3] for y in range(height))
packed = zlib.compress(rows, 9)
def chunk(kind, body):
    return struct.pack('>I', len(body)) + kind + body + struct.pack('>I', zlib.crc32(kind + body))
first = len(packed) % 256 or 256
pieces = [packed[:first]] + [packed[i:i + 256] for i in range(first, len(packed), 256)]
out = b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', width, height, 8, 2, 0, 0, 0))
out += b''.join(chunk(b'IDAT', p) for p in pieces) + chunk(b'IEND', b'')
open(sys.argv[2], 'wb').write(out)
)PY";

struct TCutCase {
  const char* Name;
  const char* Ext;
  // The command that writes the file: "IN" stands for the noise pixmap,
  // "OUT" at the end of an argument for the file.
  std::vector<std::string> Make;
  // Where copies are cut: a fraction of the file's size, or, at 1 and
  // above, that many bytes off its end.
  std::vector<double> Cuts;
  bool ShowsPart;  // the loader shows a cut copy (without refusing it)
};

std::vector<TCutCase> Cases() {
  const std::string python = "/usr/bin/python3";
  const std::string psp = testsupport::SourceDir() + "/tests/formats/psp/psp_writer.py";
  return {
      {"BMP", "bmp", {testsupport::kConvert, "IN", "BMP3:OUT"}, {0.4, 0.9}, false},
      {"GIF", "gif", {testsupport::kConvert, "IN", "OUT"}, {0.4, 0.7, 0.95}, true},
      {"interlaced GIF", "gif", {testsupport::kConvert, "IN", "-interlace", "GIF", "OUT"}, {0.5}, true},
      // A chunk cut short is refused whole; chunks that end between them
      // show what they hold.
      {"PNG, cut inside its chunk", "png", {testsupport::kConvert, "IN", "OUT"}, {0.4, 0.7}, false},
      {"interlaced PNG, cut inside its chunk", "png", {testsupport::kConvert, "IN", "-interlace", "PNG", "OUT"},
       {0.3, 0.8}, false},
      {"PNG in chunks of 256 bytes, cut between them", "png", {python, "-c", kChunkedPng, "IN", "OUT"},
       {12 + 268 * 10, 12 + 268 * 20}, true},
      {"PCX of 256 colours, pixels cut", "pcx", {testsupport::kConvert, "IN", "-colors", "256", "OUT"}, {0.4}, false},
      {"PCX of 256 colours, palette cut", "pcx", {testsupport::kConvert, "IN", "-colors", "256", "OUT"}, {1, 300},
       true},
      {"true-colour PCX", "pcx", {testsupport::kConvert, "IN", "OUT"}, {0.5, 1}, false},
      {"run-length Targa", "tga", {testsupport::kConvert, "IN", "-compress", "RLE", "OUT"}, {0.5, 1}, false},
      {"SGI", "sgi", {testsupport::kConvert, "IN", "OUT"}, {0.5, 1}, false},
      {"Photoshop", "psd", {testsupport::kConvert, "IN", "OUT"}, {0.5, 1}, false},
      {"binary pixmap", "ppm", {testsupport::kConvert, "IN", "OUT"}, {0.5, 1}, false},
      {"plain greymap", "pgm", {testsupport::kConvert, "IN", "-compress", "none", "OUT"}, {0.5, 0.8}, false},
      {"icon", "ico", {testsupport::kConvert, "IN", "OUT"}, {0.5, 1}, false},
      {"grey Paint Shop Pro, run-length", "psp", {python, psp, "OUT", "OUT.rgb", "5", "8", "1", "1", "64", "48", "none"},
       {0.5, 0.9}, true},
      {"Paint Shop Pro, deflate", "psp", {python, psp, "OUT", "OUT.rgb", "5", "24", "0", "2", "64", "48", "none"},
       {0.95}, true},
  };
}

std::string CutName(const std::string& base, double cut) {
  const std::string at = cut >= 1 ? "end-" + std::to_string(static_cast<int>(cut)) : std::to_string(static_cast<int>(cut * 100));
  return base + "-cut-" + at;
}

}  // namespace

TEST_F(ImagingTest, ACutSourceIsAFailedLineAndShownOnlyWhereItsReaderCanShowPart) {
  for (const char* tool : {testsupport::kConvert.c_str(), "/usr/bin/python3"}) {
    if (!testsupport::HaveTool(tool)) GTEST_SKIP() << testsupport::SkipReason(tool);
  }
  fs::create_directories(Dir() + "in");
  fs::create_directories(Dir() + "out");
  const std::string noise = Dir() + "noise.ppm";
  const std::string ppm = NoisePpm(64, 48);
  testsupport::WriteBytes(noise, std::vector<std::uint8_t>(ppm.begin(), ppm.end()));

  struct TSource {
    const TCutCase* Case;
    bool Whole;
    int WholeWidth, WholeHeight;
  };
  std::map<std::string, TSource> sources;  // by file name
  const std::vector<TCutCase> cases = Cases();
  for (std::size_t n = 0; n < cases.size(); ++n) {
    const TCutCase& c = cases[n];
    SCOPED_TRACE(c.Name);
    const std::string base = "f" + std::to_string(n);
    const std::string whole = Dir() + "in/" + base + "." + c.Ext;
    std::vector<std::string> argv;
    for (const std::string& a : c.Make) {
      const bool out = a.size() >= 3 && a.compare(a.size() - 3, 3, "OUT") == 0;
      argv.push_back(a == "IN" ? noise : out ? a.substr(0, a.size() - 3) + whole : a == "OUT.rgb" ? Dir() + base + ".rgb" : a);
    }
    const testsupport::CommandResult made = testsupport::Run(argv);
    ASSERT_EQ(made.ExitCode, 0) << made.Err;
    TBitmap picture;
    ASSERT_NO_THROW(LoadSourcePicture(whole, picture, nullptr, TCutSource::Refuse));
    sources[fs::path(whole).filename().string()] = {&c, true, picture.Width(), picture.Height()};

    const std::vector<std::uint8_t> bytes = testsupport::ReadBytes(whole);
    for (double cut : c.Cuts) {
      const std::size_t keep =
          cut >= 1 ? bytes.size() - static_cast<std::size_t>(cut) : static_cast<std::size_t>(bytes.size() * cut);
      const std::string name = CutName(base, cut) + "." + c.Ext;
      testsupport::WriteBytes(Dir() + "in/" + name, std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + keep));
      sources[name] = {&c, false, picture.Width(), picture.Height()};
    }
  }

  // Each cut copy alone: refused as the batch loads, and shown as the
  // preview and the viewer load where its reader shows part of a picture.
  for (const auto& [name, source] : sources) {
    if (source.Whole) continue;
    SCOPED_TRACE(std::string(source.Case->Name) + ": " + name);
    const std::string path = Dir() + "in/" + name;
    TBitmap refused;
    EXPECT_THROW(LoadSourcePicture(path, refused, nullptr, TCutSource::Refuse), Exception);
    EXPECT_TRUE(refused.Empty());
    TBitmap shown;
    if (source.Case->ShowsPart) {
      ASSERT_NO_THROW(LoadSourcePicture(path, shown, nullptr, TCutSource::Show));
      EXPECT_EQ(shown.Width(), source.WholeWidth);
      EXPECT_EQ(shown.Height(), source.WholeHeight);
    } else {
      EXPECT_THROW(LoadSourcePicture(path, shown, nullptr, TCutSource::Show), Exception);
    }
  }

  // All of them in one batch: the whole files convert, every cut copy is
  // a failed line and leaves no output.
  TMark m;
  m.AddMark("");
  m.Records[0].SetPictureType(".bmp");
  m.MarkPictures[0] = PatternBitmap(5, 3);
  ASSERT_TRUE(m.SaveMarkFile(0, Dir() + "m.spm"));
  ProgramInfo().OutputFileType = otBmp;
  std::vector<std::string> paths;
  for (const auto& entry : sources) paths.push_back(Dir() + "in/" + entry.first);
  const TBatchResult r = RunBatch({Dir() + "m.spm"}, paths, Dir() + "out", TBatchHooks{});
  ASSERT_EQ(r.Log.Count(), 3 + static_cast<int>(paths.size()));
  const std::string failed = GetMessageText(msg::LogFailed) + " ";
  int wholeCount = 0;
  for (std::size_t i = 0; i < paths.size(); ++i) {
    const std::string name = fs::path(paths[i]).filename().string();
    const TSource& source = sources.at(name);
    const std::string line = r.Log[static_cast<int>(i) + 3];
    SCOPED_TRACE(line);
    ASSERT_NE(line.find(" " + paths[i] + " => "), std::string::npos);
    EXPECT_EQ(line.rfind(failed, 0) != 0, source.Whole);
    EXPECT_EQ(fs::exists(Dir() + "out/" + fs::path(name).stem().string() + ".bmp"), source.Whole);
    wholeCount += source.Whole ? 1 : 0;
  }
  EXPECT_EQ(r.Converted, wholeCount);
}
