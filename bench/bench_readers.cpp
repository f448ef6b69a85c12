// Decoding speed of the family's readers: a 4000 x 3000 picture in each
// format (raw and run-length coded where the format has both; PNG written
// by Pillow; TIFF uncompressed, PackBits, deflate, JPEG and Group 3 of a
// one-bit version, written by libtiff's tiffcp; JPEG baseline and
// arithmetic-coded, written by cjpeg), each file loaded by our
// reader and by ImageMagick's convert writing PPM, in the same run. Where
// the program has a second reader of the format (the PNG codec's) it is
// timed too, and where a floor is given (the bare inflating, JPEG
// decoding or copying no reader can skip) our time is set against it.
// Prints the median of the runs, our time over ImageMagick's, over
// ImageMagick's without its start-up (convert on a 1 x 1 PPM) and over
// the floor.
//
//   bench_readers [--width W] [--height H] [--runs N] [--dir D]

#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "core/jpeg.h"
#include "core/streams.h"
#include "formats/autodesk/autodesk_graphic.h"
#include "formats/cut/cut_graphic.h"
#include "formats/pcx/pcx_graphic.h"
#include "formats/pcx/pcx_writer.h"
#include "formats/png/png_image.h"
#include "formats/png_reader/png_graphic.h"
#include "formats/ppm/ppm_graphic.h"
#include "formats/psd/psd_graphic.h"
#include "formats/rla/rla_graphic.h"
#include "formats/sgi/sgi_graphic.h"
#include "formats/tiff/tiff_directory.h"
#include "formats/tiff/tiff_graphic.h"
#include "formats/tga/tga_graphic.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

int W = 4000, H = 3000, Runs = 3;

// A photograph-like picture: smooth gradients, flat areas (runs) and
// noisy patches, as R, G, B.
Bytes Picture() {
  // The picture is tiled into 97 x 61 blocks whose index (x/97 + y/61) % 4 picks the content: 0 is
  // one flat colour (long runs), 1 is noise, 2 and 3 are gradients. For example x = 100, y = 0
  // gives 1 % 4 = 1, a noise block. The result depends only on W and H, so every run and every
  // format encodes the same pixels.
  Bytes rgb(static_cast<std::size_t>(W) * H * 3);
  std::uint32_t s = 12345;
  std::size_t o = 0;
  for (int y = 0; y < H; ++y) {
    for (int x = 0; x < W; ++x, o += 3) {
      const int area = (x / 97 + y / 61) % 4;
      if (area == 0) {
        rgb[o] = 40, rgb[o + 1] = 120, rgb[o + 2] = 200;
      } else if (area == 1) {
        // A xorshift step with a fixed nonzero seed, so the noise is the same on each call of
        // Picture and the state never reaches zero.
        s ^= s << 13, s ^= s >> 17, s ^= s << 5;
        rgb[o] = static_cast<std::uint8_t>(s), rgb[o + 1] = static_cast<std::uint8_t>(s >> 8),
        rgb[o + 2] = static_cast<std::uint8_t>(s >> 16);
      } else {
        // At the default 4000 x 3000 each channel stays below 256 (x/16 and y/12 reach 249,
        // (x+y)/28 reaches 6998/28 = 249). Larger sizes wrap through the cast.
        rgb[o] = static_cast<std::uint8_t>(x / 16), rgb[o + 1] = static_cast<std::uint8_t>(y / 12),
        rgb[o + 2] = static_cast<std::uint8_t>((x + y) / 28);
      }
    }
  }
  return rgb;
}

void Put16LE(Bytes& b, unsigned v) { b.insert(b.end(), {std::uint8_t(v), std::uint8_t(v >> 8)}); }
void Put16BE(Bytes& b, unsigned v) { b.insert(b.end(), {std::uint8_t(v >> 8), std::uint8_t(v)}); }
void Put32BE(Bytes& b, std::uint32_t v) {
  b.insert(b.end(), {std::uint8_t(v >> 24), std::uint8_t(v >> 16), std::uint8_t(v >> 8), std::uint8_t(v)});
}

// Splits a line into runs of equal bytes (at least minRun long, at most
// maxRun) and literal stretches (at most maxLiteral), handing each to
// the format's packet writer.
void Pack(const std::uint8_t* p, std::size_t n, std::size_t maxRun, std::size_t maxLiteral,
          const std::function<void(std::uint8_t, std::size_t)>& run,
          const std::function<void(const std::uint8_t*, std::size_t)>& literal) {
  // A run is taken only when at least three equal bytes start at i. Shorter repeats go into a
  // literal, which stops before the next triple of equal bytes or at maxLiteral. For A A B B B: r
  // is 2 at A, so the literal scan stops at the first B, where B B B begins, giving literal(A A)
  // and then run(B, 3).
  std::size_t i = 0;
  while (i < n) {
    std::size_t r = 1;
    while (i + r < n && p[i + r] == p[i] && r < maxRun) ++r;
    if (r >= 3) {
      run(p[i], r);
      i += r;
      continue;
    }
    std::size_t j = i;
    while (j < n && j - i < maxLiteral && !(j + 2 < n && p[j] == p[j + 1] && p[j] == p[j + 2])) ++j;
    literal(p + i, j - i);
    i = j;
  }
}

// One channel c of row y, as W bytes, for the formats that store a row plane by plane.
Bytes Plane(const Bytes& rgb, int c, int y) {
  Bytes line(static_cast<std::size_t>(W));
  for (int x = 0; x < W; ++x) line[static_cast<std::size_t>(x)] = rgb[(static_cast<std::size_t>(y) * W + x) * 3 + c];
  return line;
}

void Save(const std::string& name, const Bytes& bytes) {
  TMemoryStream s(bytes);
  s.SaveToFile(name);
}

// A file to be timed. Class is the reader under test and Peer an optional second reader. An empty
// Floor means no floor column, and ImageMagick says whether convert is run on the file.
struct TFile {
  std::string Label;
  std::string Name;
  const TGraphicClass* Class;
  bool ImageMagick;  // convert reads the format
  const TGraphicClass* Peer = nullptr;  // another reader of the program's
  std::string FloorName = "-";
  std::function<void()> Floor = {};
};

// True only when the command exits with status 0. Its output and errors are discarded.
bool Run(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()) == 0; }

Bytes ReadAll(const std::string& name) {
  TMemoryStream s;
  s.LoadFromFile(name);
  return s.Bytes();
}

// The packed pieces are moved into the closure, so a timed call does not copy them. The output
// buffer is allocated inside the call, so that allocation is part of the floor's time, and every
// piece inflates from the start of the same buffer.
std::function<void()> InflateFloor(std::vector<Bytes> packed, std::size_t unpacked) {
  return [packed = std::move(packed), unpacked] {
    Bytes out(unpacked);
    for (const Bytes& p : packed) {
      uLongf n = static_cast<uLongf>(out.size());
      uncompress(out.data(), &n, p.data(), static_cast<uLong>(p.size()));
    }
  };
}

// Both buffers are allocated and filled inside the timed call, then copied once, the least any
// reader of uncompressed data has to do.
std::function<void()> CopyFloor(std::size_t bytes) {
  return [bytes] {
    Bytes from(bytes, 1), to(bytes);
    std::memcpy(to.data(), from.data(), bytes);
  };
}

// PNG by Pillow, and TIFF codings by tiffcp, of the picture (and of a
// one-bit version for fax coding); left out when the tools are missing.
void AddPngAndTiff(const std::string& dir, const Bytes& rgb, const TBitmap& picture, std::vector<TFile>& files) {
  // picture.ppm also serves as cjpeg's input in AddJpegs and is removed at the end of main.
  const std::string ppm = dir + "/picture.ppm";
  std::string head = "P6\n" + std::to_string(W) + " " + std::to_string(H) + "\n255\n";
  Bytes b(head.begin(), head.end());
  b.insert(b.end(), rgb.begin(), rgb.end());
  Save(ppm, b);
  const std::size_t pixels = static_cast<std::size_t>(W) * H;
  // The Python command is left open. Each use appends the rest of the script, the closing quote
  // and the file arguments.
  const std::string python = "/usr/bin/python3 -c \"import sys; from PIL import Image; ";
  if (Run(python + "Image.open(sys.argv[1]).save(sys.argv[2])\" " + ppm + " " + dir + "/pillow.png")) {
    TFile f{"PNG (Pillow)", dir + "/pillow.png", &TPNGGraphic::StaticClass(), true, &TPNGImage::StaticClass()};
    // The image data, inflated at once.
    const Bytes file = ReadAll(f.Name);
    // PNG chunks follow the 8-byte signature, each a 4-byte big-endian length, a 4-byte type, the
    // data and a 4-byte CRC, hence the step of 12 + n. The IDAT payloads are joined into the one
    // zlib stream they form.
    Bytes data;
    for (std::size_t pos = 8; pos + 12 <= file.size();) {
      const std::uint32_t n = (std::uint32_t{file[pos]} << 24) | (file[pos + 1] << 16) | (file[pos + 2] << 8) | file[pos + 3];
      if (std::memcmp(&file[pos + 4], "IDAT", 4) == 0) data.insert(data.end(), &file[pos + 8], &file[pos + 8 + n]);
      pos += 12 + n;
    }
    f.FloorName = "inflate";
    // Each row of 8-bit RGB carries one filter byte in front, so the inflated size is pixels * 3 +
    // H, for example 36,000,000 + 3,000 bytes at 4000 x 3000.
    f.Floor = InflateFloor({data}, (pixels * 3) + H);
    files.push_back(std::move(f));
  }
  // Without tiffcp, or if Pillow cannot write plain.tif and the one-bit bilevel.tif (grey
  // thresholded at 120), no TIFF entries are added. The PNG entry above stays.
  if (access("/usr/bin/tiffcp", X_OK) != 0 ||
      !Run(python + "im = Image.open(sys.argv[1]); im.save(sys.argv[2]); "
                    "im.convert('L').point(lambda v: 255 if v > 120 else 0, '1').save(sys.argv[3])\" " +
           ppm + " " + dir + "/plain.tif " + dir + "/bilevel.tif")) {
    return;
  }
  const struct {
    const char* Label;
    const char* Source;
    const char* Options;
    const char* Name;
  } tiffs[] = {{"TIFF none", "plain", "-c none", "none"},
               {"TIFF PackBits", "plain", "-c packbits", "packbits"},
               {"TIFF deflate", "plain", "-c zip", "deflate"},
               {"TIFF JPEG q75", "plain", "-c jpeg:75 -r 16", "jpeg"},
               {"TIFF Group 3", "bilevel", "-c g3", "g3"}};
  // A coding that tiffcp fails to write is skipped, not reported.
  for (const auto& t : tiffs) {
    const std::string name = dir + "/" + t.Name + ".tif";
    if (!Run(std::string("/usr/bin/tiffcp ") + t.Options + " " + dir + "/" + t.Source + ".tif " + name)) continue;
    TFile f{t.Label, name, &TTIFFGraphic::StaticClass(), true};
    const Bytes file = ReadAll(name);
    // Tags 273 and 279 are the TIFF StripOffsets and StripByteCounts. Each strip's compressed
    // bytes are copied out for the floor.
    TTIFFDirectory d(file);
    std::vector<Bytes> strips;
    if (d.ReadHeader() && d.ReadDirectory(0)) {
      const auto offsets = d.IntegerArray(273), counts = d.IntegerArray(279);
      for (std::size_t i = 0; i < offsets.size() && i < counts.size(); ++i) {
        strips.emplace_back(file.begin() + offsets[i], file.begin() + offsets[i] + counts[i]);
      }
    }
    // Every deflate strip inflates into one buffer sized for the whole decoded picture.
    if (std::string(t.Name) == "deflate") {
      f.FloorName = "inflate";
      f.Floor = InflateFloor(strips, pixels * 3);
    } else if (std::string(t.Name) == "jpeg") {
      // libjpeg-turbo decoding the same picture as one JPEG file.
      f.FloorName = "libjpeg";
      // The JPEG is encoded once when the closure is built, so the floor times only
      // libjpeg-turbo's decoding.
      f.Floor = [jpeg = EncodeJpeg(picture, 75)] {
        TBitmap out;
        DecodeJpeg(jpeg.data(), jpeg.size(), out);
      };
    } else {
      f.FloorName = "copy";
      // The copy floor matches the decoded size. For Group 3 that is one bit per pixel with rows
      // padded to whole bytes, (4000 + 7) / 8 * 3000 = 1,500,000 bytes; for the others it is
      // pixels * 3.
      f.Floor = CopyFloor(std::string(t.Name) == "g3" ? (static_cast<std::size_t>(W) + 7) / 8 * H : pixels * 3);
    }
    files.push_back(std::move(f));
  }
}

// The core's JPEG reader on cjpeg's baseline and arithmetic-coded files of
// the picture (written by AddPngAndTiff as picture.ppm): the bound on an
// arithmetic file's data costs no pass of its own, so both decode alike.
void AddJpegs(const std::string& dir, std::vector<TFile>& files) {
  // cjpeg reads picture.ppm, so this must run after AddPngAndTiff has written it. A missing or
  // failing cjpeg drops the entry.
  for (const auto& [label, options, name] : {std::tuple{"JPEG baseline (cjpeg)", "", "baseline.jpg"},
                                             std::tuple{"JPEG arithmetic", "-arithmetic", "arithmetic.jpg"}}) {
    const std::string file = dir + "/" + name;
    if (!Run(std::string("/usr/bin/cjpeg ") + options + " -outfile " + file + " " + dir + "/picture.ppm")) continue;
    files.push_back({label, file, &TJPEGImage::StaticClass(), true});
  }
}

std::vector<TFile> MakeFiles(const std::string& dir) {
  const Bytes rgb = Picture();
  std::vector<TFile> files;
  // Targa, by the class's own writer.
  TTargaGraphic tga;
  // tga is filled in the reader's blue, green, red order and then serves three uses: the source of
  // both Targa files, the input of SavePCX, and the picture the TIFF JPEG floor encodes.
  tga.SetSizeForDecoding(W, H, pf24bit);
  for (int y = 0; y < H; ++y) {
    std::uint8_t* row = tga.ScanLine(y);
    for (int x = 0; x < W; ++x) {
      const std::uint8_t* p = &rgb[(static_cast<std::size_t>(y) * W + x) * 3];
      row[3 * x] = p[2], row[3 * x + 1] = p[1], row[3 * x + 2] = p[0];
    }
  }
  for (bool rle : {false, true}) {
    TMemoryStream s;
    tga.SaveTarga(s, rle);
    const std::string name = dir + (rle ? "/rle.tga" : "/raw.tga");
    s.SaveToFile(name);
    files.push_back({rle ? "Targa RLE" : "Targa raw", name, &TTargaGraphic::StaticClass(), true});
  }
  // PCX: the program's writer (run-length), and raw planes by hand.
  SavePCX(dir + "/rle.pcx", tga, pcxTrueColour);
  files.push_back({"PCX RLE", dir + "/rle.pcx", &TPCXGraphic::StaticClass(), true});
  {
    TMemoryStream s;
    s.LoadFromFile(dir + "/rle.pcx");
    // The raw PCX reuses the 128-byte header of the run-length file with byte 2, the PCX encoding
    // field, cleared, followed by the R, G and B planes of each row.
    Bytes b(s.Bytes().begin(), s.Bytes().begin() + 128);
    b[2] = 0;
    for (int y = 0; y < H; ++y) {
      for (int c = 0; c < 3; ++c) {
        const Bytes line = Plane(rgb, c, y);
        b.insert(b.end(), line.begin(), line.end());
      }
    }
    Save(dir + "/raw.pcx", b);
    files.push_back({"PCX raw", dir + "/raw.pcx", &TPCXGraphic::StaticClass(), true});
  }
  // SGI verbatim and run-length.
  for (bool rle : {false, true}) {
    Bytes b;
    // SGI header fields: magic 474, the storage byte (1 for run-length), one byte per channel,
    // three dimensions, width, height and three channels, padded to 512 bytes. Rows are stored
    // bottom first, one whole channel after another.
    Put16BE(b, 474);
    b.push_back(rle ? 1 : 0);
    b.push_back(1);
    Put16BE(b, 3);
    Put16BE(b, static_cast<unsigned>(W));
    Put16BE(b, static_cast<unsigned>(H));
    Put16BE(b, 3);
    b.resize(512, 0);
    std::vector<Bytes> rows;
    for (int c = 0; c < 3; ++c) {
      for (int y = H - 1; y >= 0; --y) {
        const Bytes line = Plane(rgb, c, y);
        if (!rle) {
          rows.push_back(line);
          continue;
        }
        Bytes p;
        // An SGI packet's count byte holds the length in its low seven bits. The 0x80 bit marks a
        // literal, and a clear bit is a run followed by its one value. A zero byte ends each row.
        Pack(line.data(), line.size(), 127, 127, [&](std::uint8_t v, std::size_t n) { p.insert(p.end(), {std::uint8_t(n), v}); },
             [&](const std::uint8_t* q, std::size_t n) {
               p.push_back(static_cast<std::uint8_t>(0x80 | n));
               p.insert(p.end(), q, q + n);
             });
        p.push_back(0);
        rows.push_back(p);
      }
    }
    if (rle) {
      // The offset table and then the length table each hold one 4-byte entry per row of every
      // channel, 3H rows, so the first row starts at 512 + 8 * 3H, for example 72,512 at H = 3000.
      std::uint32_t at = static_cast<std::uint32_t>(512 + 8 * rows.size());
      for (const Bytes& r : rows) Put32BE(b, at), at += static_cast<std::uint32_t>(r.size());
      for (const Bytes& r : rows) Put32BE(b, static_cast<std::uint32_t>(r.size()));
    }
    for (const Bytes& r : rows) b.insert(b.end(), r.begin(), r.end());
    const std::string name = dir + (rle ? "/rle.sgi" : "/raw.sgi");
    Save(name, b);
    files.push_back({rle ? "SGI RLE" : "SGI verbatim", name, &TSGIGraphic::StaticClass(), true});
  }
  // Portable pixmaps, raw and text.
  {
    std::string head = "P6\n" + std::to_string(W) + " " + std::to_string(H) + "\n255\n";
    Bytes b(head.begin(), head.end());
    b.insert(b.end(), rgb.begin(), rgb.end());
    Save(dir + "/raw.ppm", b);
    files.push_back({"PPM raw (P6)", dir + "/raw.ppm", &TPPMGraphic::StaticClass(), true});
    std::string text = "P3\n" + std::to_string(W) + " " + std::to_string(H) + "\n255\n";
    // Fifteen values go on each text line.
    for (std::size_t i = 0; i < rgb.size(); ++i) text += std::to_string(rgb[i]) + ((i % 15 == 14) ? "\n" : " ");
    Save(dir + "/text.ppm", Bytes(text.begin(), text.end()));
    files.push_back({"PPM text (P3)", dir + "/text.ppm", &TPPMGraphic::StaticClass(), true});
  }
  // Indexed pictures: Autodesk (raw) and CUT (run-length).
  Bytes index(static_cast<std::size_t>(W) * H);
  // The index is R/4 + G/2, at most 63 + 127 = 190, so it always fits a byte.
  for (std::size_t i = 0; i < index.size(); ++i) index[i] = static_cast<std::uint8_t>(rgb[3 * i] / 4 + rgb[3 * i + 1] / 2);
  {
    Bytes b;
    Put16LE(b, 0x9119), Put16LE(b, static_cast<unsigned>(W)), Put16LE(b, static_cast<unsigned>(H));
    b.resize(10, 0);
    Put16LE(b, 8);
    b.resize(32, 0);
    // The 768 palette bytes cycle through 0 to 63. convert is not run on this file, as its
    // ImageMagick flag is false.
    for (int i = 0; i < 768; ++i) b.push_back(static_cast<std::uint8_t>(i % 64));
    b.insert(b.end(), index.begin(), index.end());
    Save(dir + "/raw.cel", b);
    files.push_back({"Autodesk raw", dir + "/raw.cel", &TAutodeskGraphic::StaticClass(), false});
  }
  {
    Bytes b;
    // Each CUT row is a 16-bit little-endian byte count, then packets: a run is 0x80 | n and the
    // value, a literal is n and its bytes. The count includes the closing zero.
    Put16LE(b, static_cast<unsigned>(W)), Put16LE(b, static_cast<unsigned>(H)), Put16LE(b, 0);
    for (int y = 0; y < H; ++y) {
      Bytes p;
      Pack(&index[static_cast<std::size_t>(y) * W], static_cast<std::size_t>(W), 127, 127,
           [&](std::uint8_t v, std::size_t n) { p.insert(p.end(), {std::uint8_t(0x80 | n), v}); },
           [&](const std::uint8_t* q, std::size_t n) {
             p.push_back(static_cast<std::uint8_t>(n));
             p.insert(p.end(), q, q + n);
           });
      p.push_back(0);
      Put16LE(b, static_cast<unsigned>(p.size()));
      b.insert(b.end(), p.begin(), p.end());
    }
    Save(dir + "/rle.cut", b);
    files.push_back({"CUT RLE", dir + "/rle.cut", &TCUTGraphic::StaticClass(), true});
  }
  // RLA (run-length only), rows bottom first.
  {
    Bytes b(740, 0);
    // The RLA header fields are big-endian 16-bit values written at fixed offsets into the 740
    // zero bytes.
    auto set16 = [&](std::size_t at, unsigned v) { b[at] = std::uint8_t(v >> 8), b[at + 1] = std::uint8_t(v); };
    set16(2, static_cast<unsigned>(W - 1)), set16(6, static_cast<unsigned>(H - 1));
    set16(10, static_cast<unsigned>(W - 1)), set16(14, static_cast<unsigned>(H - 1));
    set16(20, 3), set16(26, 0xFFFE), set16(658, 8);
    std::memcpy(&b[28], "1.0", 3);
    std::memcpy(&b[580], "rgb", 3);
    std::vector<Bytes> rows;
    for (int i = 0; i < H; ++i) {
      Bytes r;
      for (int c = 0; c < 3; ++c) {
        const Bytes line = Plane(rgb, c, H - 1 - i);
        Bytes p;
        // RLA packets store a run as n - 1 and the value, and a literal as its negated length (a
        // literal of 5 gives the byte 251) and its bytes. Each channel's packets are preceded by
        // their 16-bit length.
        Pack(line.data(), line.size(), 128, 128, [&](std::uint8_t v, std::size_t n) { p.insert(p.end(), {std::uint8_t(n - 1), v}); },
             [&](const std::uint8_t* q, std::size_t n) {
               p.push_back(static_cast<std::uint8_t>(-static_cast<int>(n)));
               p.insert(p.end(), q, q + n);
             });
        Put16BE(r, static_cast<unsigned>(p.size()));
        r.insert(r.end(), p.begin(), p.end());
      }
      rows.push_back(r);
    }
    // One 4-byte offset per row follows the header, so the row data starts at 740 + 4H. Row i
    // holds picture row H - 1 - i, bottom first.
    std::uint32_t at = static_cast<std::uint32_t>(740 + 4 * H);
    for (const Bytes& r : rows) Put32BE(b, at), at += static_cast<std::uint32_t>(r.size());
    for (const Bytes& r : rows) b.insert(b.end(), r.begin(), r.end());
    Save(dir + "/rle.rla", b);
    files.push_back({"RLA RLE", dir + "/rle.rla", &TRLAGraphic::StaticClass(), true});
  }
  // Photoshop raw and PackBits.
  for (bool rle : {false, true}) {
    Bytes b{'8', 'B', 'P', 'S'};
    Put16BE(b, 1);
    b.resize(12, 0);
    // PSD header: signature, version 1, six zero bytes, then channels 3, height, width, depth 8
    // and colour mode 3. The three zero lengths that follow are the empty colour-mode, resource
    // and layer sections, then the compression word, 0 raw or 1 PackBits.
    Put16BE(b, 3), Put32BE(b, static_cast<std::uint32_t>(H)), Put32BE(b, static_cast<std::uint32_t>(W)), Put16BE(b, 8),
        Put16BE(b, 3);
    Put32BE(b, 0), Put32BE(b, 0), Put32BE(b, 0), Put16BE(b, rle ? 1 : 0);
    std::vector<Bytes> rows;
    for (int c = 0; c < 3; ++c) {
      for (int y = 0; y < H; ++y) {
        const Bytes line = Plane(rgb, c, y);
        if (!rle) {
          rows.push_back(line);
          continue;
        }
        Bytes p;
        // PackBits stores a run as 257 - n (a run of 128 gives 129) and a literal as n - 1, so the
        // maxima of 128 fit one byte.
        Pack(line.data(), line.size(), 128, 128, [&](std::uint8_t v, std::size_t n) { p.insert(p.end(), {std::uint8_t(257 - n), v}); },
             [&](const std::uint8_t* q, std::size_t n) {
               p.push_back(static_cast<std::uint8_t>(n - 1));
               p.insert(p.end(), q, q + n);
             });
        rows.push_back(p);
      }
    }
    if (rle) {
      // The byte counts of all 3H rows come before any row data.
      for (const Bytes& r : rows) Put16BE(b, static_cast<unsigned>(r.size()));
    }
    for (const Bytes& r : rows) b.insert(b.end(), r.begin(), r.end());
    const std::string name = dir + (rle ? "/rle.psd" : "/raw.psd");
    Save(name, b);
    files.push_back({rle ? "Photoshop PackBits" : "Photoshop raw", name, &TPSDGraphic::StaticClass(), true});
  }
  AddPngAndTiff(dir, rgb, tga, files);
  AddJpegs(dir, files);
  return files;
}

// The vector is copied and sorted. For an even count this takes the upper of the two middle
// values.
double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// steady_clock is used, so clock adjustments do not disturb a timing.
double Seconds(const std::function<void()>& work) {
  const auto start = std::chrono::steady_clock::now();
  work();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
  std::string dir;
  // Flags are read in pairs. An unknown flag is skipped together with its value, and a last flag
  // without a value is ignored. Runs is raised to at least 1, while width and height are used as
  // given.
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string a = argv[i];
    if (a == "--width") W = std::atoi(argv[i + 1]);
    else if (a == "--height") H = std::atoi(argv[i + 1]);
    else if (a == "--runs") Runs = std::max(1, std::atoi(argv[i + 1]));
    else if (a == "--dir") dir = argv[i + 1];
  }
  // mkdtemp fills in the XXXXXX in place, which is why the template is a writable array. own marks
  // the folder for removal at the end.
  char scratch[] = "/tmp/bench_readers_XXXXXX";
  const bool own = dir.empty();
  if (own) dir = mkdtemp(scratch);
  const bool haveConvert = access("/usr/bin/convert", X_OK) == 0;
  auto convert = [](const std::string& name) {
    // convert is held to one thread, like our readers, and writes PPM to /dev/null, so its time is
    // decoding plus writing PPM.
    return "MAGICK_THREAD_LIMIT=1 OMP_NUM_THREADS=1 /usr/bin/convert '" + name + "' ppm:/dev/null 2>/dev/null";
  };
  // ImageMagick's start-up: convert on a 1 x 1 picture.
  double startup = 0;
  if (haveConvert) {
    const std::string tiny = dir + "/tiny.ppm";
    // A minimal binary PPM: header P6 1 1 255, then the three bytes of its single pixel.
    Save(tiny, Bytes{'P', '6', ' ', '1', ' ', '1', ' ', '2', '5', '5', '\n', 1, 2, 3});
    std::vector<double> t;
    for (int r = 0; r < Runs; ++r) t.push_back(Seconds([&] { std::system(convert(tiny).c_str()); }));
    startup = Median(t) * 1000;
    std::remove(tiny.c_str());
  }
  std::printf("%d x %d pixels, median of %d runs; ImageMagick: convert FILE ppm:/dev/null, one thread, start-up %.1f ms\n",
              W, H, Runs, startup);
  std::printf("%-20s %8s %9s %9s %9s %8s %10s %8s %9s\n", "format", "file MB", "ours ms", "peer ms", "IM ms", "ours/IM",
              "ours/IMnet", "floor", "ours/flr");
  // MakeFiles writes every file before the first timing. Each file is removed right after its row
  // is printed.
  for (const TFile& f : MakeFiles(dir)) {
    struct stat st {};
    stat(f.Name.c_str(), &st);
    std::vector<double> ours, peer, floor, theirs;
    bool convertFailed = false;
    // Our time covers creating the reader object, reading the file, decoding and destroying the
    // object.
    auto load = [&](const TGraphicClass& cls) {
      return Seconds([&] {
        std::unique_ptr<TGraphic> g = cls.Create();
        g->LoadFromFile(f.Name);
      });
    };
    // Ours, peer, floor and convert alternate within each run, so all of them meet the same load
    // of the machine.
    for (int r = 0; r < Runs; ++r) {
      ours.push_back(load(*f.Class));
      if (f.Peer) peer.push_back(load(*f.Peer));
      if (f.Floor) floor.push_back(Seconds(f.Floor));
      if (haveConvert && f.ImageMagick) {
        theirs.push_back(Seconds([&] {
          if (std::system(convert(f.Name).c_str()) != 0) convertFailed = true;
        }));
      }
    }
    const double o = Median(ours) * 1000;
    char peerText[16] = "-", imText[16] = "n/a", ratio[16] = "n/a", net[16] = "n/a", floorRatio[16] = "-";
    if (!peer.empty()) std::snprintf(peerText, sizeof peerText, "%.1f", Median(peer) * 1000);
    if (!floor.empty()) std::snprintf(floorRatio, sizeof floorRatio, "%.2f", o / (Median(floor) * 1000));
    // convert cannot read the format (or refused this file): n/a.
    if (!theirs.empty() && !convertFailed) {
      const double t = Median(theirs) * 1000;
      std::snprintf(imText, sizeof imText, "%.1f", t);
      std::snprintf(ratio, sizeof ratio, "%.2f", o / t);
      // The net ratio is printed only when convert took longer than its start-up, so the divisor
      // stays positive.
      if (t > startup) std::snprintf(net, sizeof net, "%.2f", o / (t - startup));
    }
    std::printf("%-20s %8.1f %9.1f %9s %9s %8s %10s %8s %9s\n", f.Label.c_str(), st.st_size / 1e6, o, peerText, imText,
                ratio, net, f.FloorName.c_str(), floorRatio);
    std::remove(f.Name.c_str());
  }
  // These inputs of the tools are not in the timed list, so they are removed here. rmdir then
  // succeeds only if nothing else is left in the folder.
  for (const char* leftover : {"/picture.ppm", "/plain.tif", "/bilevel.tif"}) std::remove((dir + leftover).c_str());
  if (own) rmdir(dir.c_str());
  return 0;
}
