// Sources whose files give their pixels an opacity (an alpha channel or
// mask, a transparency table, a transparent colour) are drawn over white
// in every format, as other programs flatten them; mark pictures keep the
// colours the file holds, as they always have.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "imaging/batch.h"
#include "imaging/mark.h"
#include "imaging/source_picture.h"
#include "imaging_fixture.h"

namespace {

using testsupport::HavePillow;
using testsupport::HaveTool;
using Bytes = std::vector<std::uint8_t>;

// Writes a picture of every opacity in a format, and tells what an
// independent decoder makes of it.
const char* kAlphaFiles = R"PY(
import io, struct, subprocess, sys
from PIL import Image

# A picture of every opacity: clear, opaque and partly so, beside colours
# that differ in every channel.
w, h = 23, 11
px = []
for y in range(h):
    for x in range(w):
        a = [0, 255, 128, 1, 254, 77][(x + y) % 6] if x % 5 else (x * 11 + y * 23) % 256
        px.append(((x * 37 + y * 5) % 256, (y * 29 + x) % 256, (x * y * 7) % 256, a))
picture = Image.new('RGBA', (w, h))
picture.putdata(px)
grey = picture.convert('LA')

def magick(out, *args):
    picture.save(out + '.png')
    subprocess.run(['/usr/bin/convert', out + '.png', *args], check=True)

def planes(source, channels):
    return [bytes(source.getpixel((x, y))[c] for y in range(h) for x in range(w)) for c in channels]

def sgi(out, source, channels):
    head = bytearray(512)
    struct.pack_into('>hBBHHHH', head, 0, 474, 0, 1, 3, w, h, len(channels))
    rows = b''
    for plane in planes(source, channels):
        rows += b''.join(plane[y * w:(y + 1) * w] for y in reversed(range(h)))
    open(out, 'wb').write(bytes(head) + rows)

def psd(out, source, mode, channels, layers):
    head = b'8BPS' + struct.pack('>H6xHIIHH', 1, len(channels), h, w, 8, mode)
    sections = struct.pack('>I', 0) + struct.pack('>I', 0) + struct.pack('>IIh', 6, 2, layers)
    open(out, 'wb').write(head + sections + struct.pack('>H', 0) + b''.join(planes(source, channels)))

def rla(out):
    head = bytearray(740)
    struct.pack_into('>hhhh', head, 0, 0, w - 1, 0, h - 1)
    struct.pack_into('>hhhh', head, 8, 0, w - 1, 0, h - 1)
    struct.pack_into('>hhhh', head, 20, 3, 1, 0, -2)
    head[28:31] = b'1.0'
    head[580:583] = b'rgb'
    struct.pack_into('>h', head, 658, 8)
    rows = []
    for y in reversed(range(h)):
        row = b''
        for c in range(4):
            data = bytes(px[y * w + x][c] for x in range(w))
            row += struct.pack('>Hb', len(data) + 1, -len(data)) + data
        rows.append(row)
    offset, table = 740 + 4 * h, b''
    for r in rows:
        table += struct.pack('>I', offset)
        offset += len(r)
    open(out, 'wb').write(bytes(head) + table + b''.join(rows))

def bmp(out, fourth, masks=None):
    rows = b''.join(bytes((b, g, r, fourth(a))) for y in reversed(range(h)) for r, g, b, a in px[y * w:(y + 1) * w])
    extra = b'' if masks is None else struct.pack('<III', *masks)
    head = struct.pack('<IiiHHIIiiII', 40, w, h, 1, 32, 0 if masks is None else 3, len(rows), 2835, 2835, 0, 0) + extra
    start = 14 + len(head)
    open(out, 'wb').write(b'BM' + struct.pack('<IHHI', start + len(rows), 0, 0, start) + head + rows)

def write(kind, out):
    if kind == 'png-rgba': picture.save(out, 'PNG')
    elif kind == 'png-rgba-interlaced': magick(out, '-interlace', 'PNG', 'PNG32:' + out)
    elif kind == 'png-p-interlaced':
        magick(out, '-interlace', 'PNG', '-colors', '4', '-define', 'png:bit-depth=2', 'PNG8:' + out)
    elif kind == 'png-rgba16': magick(out, '-depth', '16', 'PNG64:' + out)
    elif kind == 'png-la': grey.save(out, 'PNG')
    elif kind == 'png-la16': magick(out, '-colorspace', 'gray', '-depth', '16', '-define', 'png:color-type=4', 'PNG:' + out)
    elif kind == 'png-p':
        picture.convert('RGB').quantize(200).save(out, 'PNG', transparency=bytes(p[3] for p in px[:200]))
    elif kind == 'png-p4':
        picture.convert('RGB').quantize(16).save(out, 'PNG', bits=4, transparency=bytes([0, 80, 160, 255, 30]))
    elif kind == 'png-l-key': picture.convert('L').save(out, 'PNG', transparency=picture.convert('L').getpixel((3, 2)))
    elif kind == 'png-rgb-key':
        picture.convert('RGB').save(out, 'PNG', transparency=picture.convert('RGB').getpixel((4, 4)))
    elif kind == 'tiff-rgba': picture.save(out, 'TIFF')
    elif kind == 'tiff-rgba-deflate': picture.save(out, 'TIFF', compression='tiff_adobe_deflate')
    elif kind == 'tiff-associated': magick(out, '-define', 'tiff:alpha=associated', 'TIFF:' + out)
    elif kind == 'tiff-la': grey.save(out, 'TIFF')
    elif kind == 'tga': picture.save(out, 'TGA')
    elif kind == 'tga-rle': picture.save(out, 'TGA', compression='tga_rle')
    elif kind == 'tga-no-alpha-bits':
        data = io.BytesIO()
        picture.save(data, 'TGA')
        b = bytearray(data.getvalue())
        b[17] &= 0xF0
        open(out, 'wb').write(bytes(b))
    elif kind == 'sgi': picture.save(out, 'SGI')
    elif kind == 'sgi-la': sgi(out, grey, (0, 1))
    elif kind == 'psd': magick(out, 'PSD:' + out)
    elif kind == 'psd-rgba': psd(out, picture, 3, (0, 1, 2, 3), -1)
    elif kind == 'psd-la': psd(out, grey, 1, (0, 1), -1)
    elif kind == 'psd-selection': psd(out, picture, 3, (0, 1, 2, 3), 0)
    elif kind == 'rla': rla(out)
    elif kind == 'bmp-v5': magick(out, 'BMP:' + out)
    elif kind == 'bmp-rgb-alpha': bmp(out, lambda a: a)
    elif kind == 'bmp-rgb-zero': bmp(out, lambda a: 0)
    elif kind == 'bmp-x': bmp(out, lambda a: a, (0xFF0000, 0xFF00, 0xFF))
    else: raise SystemExit('unknown kind ' + kind)

def over_white(image):
    image = image.convert('RGBA')
    white = Image.new('RGB', image.size, 'white')
    white.paste(image, mask=image.getchannel('A'))
    return white.tobytes()

# What the file should show: read by Pillow and flattened over white
# ('file'), the picture it was written from so flattened ('source'), the
# file's colours alone ('colours'), or ImageMagick's flattening ('magick').
def expect(oracle, kind, path):
    if oracle == 'file': return over_white(Image.open(path))
    if oracle == 'source': return over_white(grey if kind.endswith('-la') else picture)
    if oracle == 'colours': return Image.open(path).convert('RGB').tobytes()
    if oracle == 'magick':
        return subprocess.run(['/usr/bin/convert', path, '-background', 'white', '-flatten', '-depth', '8', 'rgb:-'],
                              check=True, capture_output=True).stdout
    raise SystemExit('unknown oracle ' + oracle)

if sys.argv[1] == 'write':
    write(sys.argv[2], sys.argv[3])
else:
    sys.stdout.buffer.write(expect(sys.argv[2], sys.argv[3], sys.argv[4]))
)PY";

// Runs the embedded script with python3 -c, so the script's own arguments start at sys.argv[1].
// "write kind path" makes a file, and "expect oracle kind path" prints raw RGB bytes to stdout. A
// nonzero exit records a test failure with the script's stderr, but whatever was printed is still
// returned, and the later byte comparison then judges it.
std::string RunPython(const std::vector<std::string>& arguments) {
  // The script travels as a single command-line argument, so no script file has to be written
  // before it runs.
  std::vector<std::string> argv{"/usr/bin/python3", "-c", kAlphaFiles};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  const testsupport::CommandResult r = testsupport::Run(argv);
  EXPECT_EQ(r.ExitCode, 0) << r.Err;
  return r.Out;
}

// The picture's R, G, B bytes, rows top first.
Bytes RgbOf(const TBitmap& b) {
  // One R, G, B triple per pixel, row by row, to match the layout of Pillow's tobytes() on an RGB
  // image. The script's oracles print that same layout.
  Bytes rgb;
  for (int y = 0; y < b.Height(); ++y) {
    for (int x = 0; x < b.Width(); ++x) {
      // TColor holds red in its low byte, then green, then blue, just as RGB(1, 2, 3) fills a TBgr
      // of {3, 2, 1} in the rendering tests. The shifts below therefore pull out R, G and B in
      // that order.
      const TColor c = b.GetPixelColor(x, y);
      rgb.insert(rgb.end(), {static_cast<std::uint8_t>(c), static_cast<std::uint8_t>(c >> 8),
                             static_cast<std::uint8_t>(c >> 16)});
    }
  }
  return rgb;
}

// The first byte that differs by more than tolerance, as text; "" when
// none does.
std::string Difference(const std::string& expected, const Bytes& actual, int tolerance) {
  // The sizes are checked first so that the loop below can index both sides. A wrong width or
  // height, or an oracle that printed nothing, shows up here as a size message.
  if (expected.size() != actual.size()) {
    return "size " + std::to_string(actual.size()) + " instead of " + std::to_string(expected.size());
  }
  for (std::size_t i = 0; i < actual.size(); ++i) {
    // The expected bytes sit in a std::string whose chars may be signed. The cast brings bytes
    // above 127 back to 0..255 before the subtraction.
    const int e = static_cast<std::uint8_t>(expected[i]);
    if (std::abs(e - actual[i]) > tolerance) {
      // There are three bytes per pixel, so i / 3 is the pixel and i % 3 the channel (0 red, 1
      // green, 2 blue). For example, i = 70 on a 23-wide picture gives pixel 23, the first pixel
      // of the second row, channel 1.
      return "pixel " + std::to_string(i / 3) + " channel " + std::to_string(i % 3) + ": " + std::to_string(actual[i]) +
             " instead of " + std::to_string(e);
    }
  }
  // An empty string means every byte was within the tolerance, and each test compares the result
  // against "".
  return "";
}

// Each case names the script's writer kind and the file extension the loader sees. The file is
// named Kind.Extension, so the extension alone picks the reader for the same pixels.
struct TAlphaCase {
  const char* Name;
  const char* Kind;       // what the script writes
  const char* Extension;  // the reader it goes to
  const char* Oracle;     // what the script expects of it
  int Tolerance;          // ImageMagick rounds its own way; Pillow reads 16-bit samples by their high byte
};

// Pillow runs every script call. Several writer kinds and the 'magick' oracle also shell out to
// ImageMagick's convert, so a case can only run when both are present.
bool HaveOracles() { return HavePillow() && HaveTool(testsupport::kConvert); }

// Writes the case's file into dir: its name, and what its oracle expects
// of it.
std::pair<std::string, std::string> WriteCase(const TAlphaCase& c, const std::string& dir) {
  // Named after the kind, each case writes its own file in dir. The oracle is then run on the
  // written file itself, not on the script's in-memory picture, except with the 'source' oracle.
  const std::string file = dir + c.Kind + "." + c.Extension;
  RunPython({"write", c.Kind, file});
  // The expected bytes are binary, so they are kept in a std::string only as a byte container.
  return {file, RunPython({"expect", c.Oracle, c.Kind, file})};
}

}  // namespace

TEST_F(ImagingTest, EverySourceWithOpacityIsDrawnOverWhite) {
  // Every case depends on the outside oracles. Without them the test is skipped rather than
  // failed.
  if (!HaveOracles()) GTEST_SKIP() << "Pillow or ImageMagick missing";
  const TAlphaCase cases[] = {
      {"RGBA PNG", "png-rgba", "png", "file", 0},
      {"interlaced RGBA PNG", "png-rgba-interlaced", "png", "file", 0},
      {"interlaced palette PNG of 2 bits", "png-p-interlaced", "png", "file", 0},
      {"16-bit RGBA PNG", "png-rgba16", "png", "file", 1},
      {"grey and alpha PNG", "png-la", "png", "file", 0},
      {"16-bit grey and alpha PNG", "png-la16", "png", "file", 1},
      {"palette PNG with a transparency table", "png-p", "png", "file", 0},
      {"4-bit palette PNG with a short table", "png-p4", "png", "file", 0},
      {"grey PNG with a transparent level", "png-l-key", "png", "file", 0},
      {"RGB PNG with a transparent colour", "png-rgb-key", "png", "file", 0},
      {"RGBA TIFF", "tiff-rgba", "tif", "file", 0},
      {"deflated RGBA TIFF", "tiff-rgba-deflate", "tif", "file", 0},
      {"premultiplied RGBA TIFF", "tiff-associated", "tif", "magick", 1},
      {"grey and alpha TIFF", "tiff-la", "tif", "file", 0},
      {"32-bit Targa", "tga", "tga", "file", 0},
      {"run-length 32-bit Targa", "tga-rle", "tga", "file", 0},
      {"32-bit Targa without alpha bits", "tga-no-alpha-bits", "tga", "colours", 0},
      {"RGBA SGI", "sgi", "sgi", "file", 0},
      {"grey and alpha SGI", "sgi-la", "sgi", "source", 0},
      {"RGBA Photoshop", "psd", "psd", "file", 0},
      {"RGBA Photoshop made by hand", "psd-rgba", "psd", "source", 0},
      {"grey and alpha Photoshop", "psd-la", "psd", "source", 0},
      {"Photoshop with a saved selection", "psd-selection", "psd", "colours", 0},
      {"RLA with a matte", "rla", "rla", "source", 0},
      {"BMP with an alpha mask", "bmp-v5", "bmp", "file", 0},
      {"BMP of BI_RGB with alpha bytes", "bmp-rgb-alpha", "bmp", "magick", 1},
      {"BMP of BI_RGB whose fourth bytes are 0", "bmp-rgb-zero", "bmp", "file", 0},
      {"BMP of bit fields without an alpha mask", "bmp-x", "bmp", "file", 0},
  };
  for (const TAlphaCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // Each case writes a fresh file, then asks the named oracle what it should look like flattened
    // or read.
    const auto [file, expected] = WriteCase(c, Dir());
    // The target starts at 7 x 7 so that the width check below shows the loader took the file's
    // own size.
    TBitmap into(7, 7, pf24bit);
    LoadSourcePicture(file, into);
    // Whatever the file's depth or channel layout, the loaded source comes out as 24-bit with no
    // alpha left.
    EXPECT_EQ(into.PixelFormat(), pf24bit);
    EXPECT_EQ(into.Width(), 23);
    // Tolerance is 1 only for cases whose oracle rounds differently or reads 16-bit samples by
    // their high byte. All others must match exactly.
    EXPECT_EQ(Difference(expected, RgbOf(into), c.Tolerance), "");
  }
}

// The mark editor's pictures, and the pictures of a mark file made from
// them, keep the colours the file holds under its transparency: the
// mark's own colour key decides what of it shows.
TEST_F(ImagingTest, AMarkPictureWithOpacityKeepsItsColours) {
  if (!HaveOracles()) GTEST_SKIP() << "Pillow or ImageMagick missing";
  // Every case uses the 'colours' oracle, which is Pillow's convert('RGB'). It drops the opacity
  // and keeps the stored colours, unlike the over-white flattening of sources.
  const TAlphaCase cases[] = {
      {"RGBA PNG", "png-rgba", "png", "colours", 0},
      {"grey and alpha PNG", "png-la", "png", "colours", 0},
      {"palette PNG with a transparency table", "png-p", "png", "colours", 0},
      {"RGBA TIFF", "tiff-rgba", "tif", "colours", 0},
      {"32-bit Targa", "tga", "tga", "colours", 0},
      {"RGBA Photoshop", "psd", "psd", "colours", 0},
      {"BMP with an alpha mask", "bmp-v5", "bmp", "colours", 0},
  };
  for (const TAlphaCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const auto [file, expected] = WriteCase(c, Dir());
    // The mark loader, unlike LoadSourcePicture, must hand back the colours under the alpha, byte
    // for byte.
    const TBitmap picture = LoadMarkPicture(file);
    EXPECT_EQ(Difference(expected, RgbOf(picture), 0), "");

    // The picture is then round-tripped through a mark file stored as ".bmp". This checks that
    // saving and reloading also keep those colours exactly.
    TMark m;
    m.AddMark("");
    m.Layers[0].Record.SetPictureType(".bmp");
    m.Layers[0].Picture = picture;
    // SaveMarkFile reports failure by returning false. ASSERT stops here so that loading a missing
    // file is not attempted.
    ASSERT_TRUE(m.SaveMarkFile(0, Dir() + "m.spm"));
    TMark loaded;
    // AddMark with a path only queues the file. LoadMarks reads it, giving one layer for the one
    // saved mark.
    loaded.AddMark(Dir() + "m.spm");
    loaded.LoadMarks();
    ASSERT_EQ(loaded.Layers.size(), 1u);
    // Tolerance 0 again, since the layer's picture must equal what the file held before saving.
    EXPECT_EQ(Difference(expected, RgbOf(loaded.Layers[0].Picture), 0), "");
  }
}

// The batch converts a transparent source as it is shown: over white.
TEST_F(ImagingTest, TheBatchConvertsATransparentSourceOverWhite) {
  if (!HaveOracles()) GTEST_SKIP() << "Pillow or ImageMagick missing";
  const std::string source = Dir() + "logo.png";
  // The source is the script's RGBA PNG, and the expected bytes are Pillow's reading of it
  // flattened over white.
  RunPython({"write", "png-rgba", source});
  const std::string expected = RunPython({"expect", "file", "png-rgba", source});
  // A mark of one white pixel in the top-left corner, drawn opaque.
  TMark m;
  m.AddMark("");
  m.Layers[0].Record.SetPictureType(".bmp");
  m.Layers[0].Picture = SolidBitmap(1, 1, clWhite);
  ASSERT_TRUE(m.SaveMarkFile(0, Dir() + "m.spm"));
  // The batch writes into this folder, which is created first.
  std::filesystem::create_directories(Dir() + "out");
  // Setting the output type to BMP makes the result out/logo.bmp, which TBitmap can read back
  // directly.
  ProgramInfo().OutputFileType = otBmp;
  // There is one mark file and one source, with default hooks. Converted counts the files the
  // batch wrote.
  const TBatchResult r = RunBatch({Dir() + "m.spm"}, {source}, Dir() + "out", TBatchHooks{});
  ASSERT_EQ(r.Converted, 1);
  TBitmap written;
  written.LoadFromFile(Dir() + "out/logo.bmp");
  Bytes rgb = RgbOf(written);
  // A differing size would mean the batch changed the picture's dimensions, and then the per-byte
  // checks below would be meaningless.
  ASSERT_EQ(rgb.size(), expected.size());
  // The corner under the mark: 255 x 255 shr 8.
  EXPECT_EQ(rgb[0], 254);
  // The corner pixel's three bytes are replaced with the expected ones. This way the exact
  // comparison judges only the source's flattening outside the mark.
  for (int i = 0; i < 3; ++i) rgb[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(expected[static_cast<std::size_t>(i)]);
  EXPECT_EQ(Difference(expected, rgb, 0), "");
}
