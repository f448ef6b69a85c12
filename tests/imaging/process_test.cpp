// One file through a mark set, and image output by type, checked with
// Debian's own readers where they exist.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "app/messages.h"
#include "app/routines.h"
#include "core/jpeg.h"
#include "core/streams.h"
#include "formats/gif/gif_image.h"
#include "imaging/mark.h"
#include "imaging/render.h"
#include "imaging/process.h"
#include "imaging_fixture.h"
#include "support/gif_pictures.h"

namespace {

using testsupport::HaveTool;
using testsupport::ParsePnm;
using testsupport::SkipReason;

// Every test works on the fixture's global ProgramInfo settings, and CurrentOutputOptions is read
// at each call, so a setting changed between two ProcessFile or SaveImageFile calls applies to the
// second one only.
class ProcessTest : public ImagingTest {
 protected:
  // The default quality of 95 is the one the failure test later expects to see in the renderer's
  // log as ":95%".
  std::string WriteJpeg(const std::string& name, const TBitmap& picture, int quality = 95) {
    const std::string path = Dir() + name;
    testsupport::WriteBytes(path, EncodeJpeg(picture, quality));
    return path;
  }
  // Picture and Pristine start as the same bitmap, so a test can check that a run, failed or not,
  // leaves Picture equal to Pristine.
  static void AddMark(TMark& m, const TBitmap& picture) {
    m.AddMark("");
    m.Layers.back().Picture = picture;
    m.Layers.back().Pristine = picture;
  }
  // Reads a file with a netpbm tool into RGB rows.
  static testsupport::RgbImage ReadWith(const std::string& tool, const std::string& file) {
    // The exit code is checked but stdout is parsed either way, so a failing tool usually also
    // shows up as a size mismatch in ExpectPixels.
    auto r = testsupport::Run({tool, file});
    EXPECT_EQ(r.ExitCode, 0) << tool << ": " << r.Err;
    return ParsePnm(r.Out);
  }
  // The tool's rows are RGB and the bitmap's pixels are BGR, so the channels are swapped before
  // comparing. For example, at x 2, y 1 in a 13-pixel-wide picture, i is (1 * 13 + 2) * 3 = 45,
  // and red is read from Rgb[45]. ASSERT stops at the first wrong pixel and reports its
  // coordinates.
  static void ExpectPixels(const testsupport::RgbImage& image, const TBitmap& b) {
    ASSERT_EQ(image.Width, b.Width());
    ASSERT_EQ(image.Height, b.Height());
    for (int y = 0; y < b.Height(); ++y) {
      for (int x = 0; x < b.Width(); ++x) {
        const std::size_t i = (static_cast<std::size_t>(y) * b.Width() + x) * 3;
        const TBgr p = PixelAt(b, x, y);
        ASSERT_EQ((TBgr{image.Rgb[i + 2], image.Rgb[i + 1], image.Rgb[i]}), p) << x << "," << y;
      }
    }
  }
  // identify's %Q output has no line end, so it compares directly with strings like "40".
  static std::string JpegQualityOf(const std::string& file) {
    return testsupport::Run({"/usr/bin/identify", "-format", "%Q", file}).Out;
  }
};

}  // namespace

// The source is written at quality 40, so a kept quality can be told apart from every setting in
// the table.
TEST_F(ProcessTest, JpegOutputQualityFollowsTheSettings) {
  if (!HaveTool("/usr/bin/identify")) GTEST_SKIP() << SkipReason("/usr/bin/identify");
  const std::string src = WriteJpeg("photo.jpg", PatternBitmap(64, 48), 40);
  TMark m;
  TMarkRenderer renderer;
  AddMark(m, PatternBitmap(8, 8, 3));
  const struct {
    bool keep;
    int setting;
    const char* quality;
  } cases[] = {{true, 30, "40"}, {false, 75, "75"}, {false, 0, "1"}, {false, 255, "100"}};
  for (const auto& c : cases) {
    ProgramInfo().KeepJpgCompress = c.keep;
    ProgramInfo().JpgCompress = static_cast<std::uint8_t>(c.setting);
    const std::string dest = Dir() + "out.jpeg";
    // The same destination is overwritten in each case, so each identify call sees only that
    // case's file.
    ASSERT_TRUE(renderer.ProcessFile(m, src, dest, CurrentOutputOptions()));
    EXPECT_EQ(JpegQualityOf(dest), c.quality) << c.setting;
    // The log shows the source's own quality, the one kept.
    EXPECT_EQ(renderer.Info, "jpg " + GetMessageText(msg::JpegQuality) + ":40%");
  }
  // The written bytes are those of the JPEG image object.
  ProgramInfo().KeepJpgCompress = true;
  // With keep on, the file must equal, byte for byte, a fresh encode of the renderer's Composite
  // at the source's 40.
  ASSERT_TRUE(renderer.ProcessFile(m, src, Dir() + "out.jpeg", CurrentOutputOptions()));
  EXPECT_EQ(testsupport::ReadBytes(Dir() + "out.jpeg"), BitmapToJpeg(&renderer.Composite, 40)->Data());
  // A source of another type has no quality to keep: the default one.
  PatternBitmap(64, 48).SaveToFile(Dir() + "photo.bmp");
  // A BMP source gives quality 90 and an empty Info, even though keep is still on.
  ASSERT_TRUE(renderer.ProcessFile(m, Dir() + "photo.bmp", Dir() + "out.jpeg", CurrentOutputOptions()));
  EXPECT_EQ(JpegQualityOf(Dir() + "out.jpeg"), "90");
  EXPECT_EQ(renderer.Info, "");
  // BitmapToJpeg itself rejects quality 0 by throwing. The setting 0 above still produced a file
  // of quality 1.
  EXPECT_EQ(BitmapToJpeg(nullptr, 90), nullptr);
  EXPECT_THROW(BitmapToJpeg(&renderer.Composite, 0), ERangeError);

  // Saving a picture as JPEG asks for quality 100.
  SaveImageFile(PatternBitmap(16, 16), Dir() + "saved.jpg", CurrentOutputOptions());
  // JpgCompress is still 255 and keep is on from above, yet the saved file has quality 100. This
  // shows SaveImageFile does not take either setting for JPEG.
  EXPECT_EQ(JpegQualityOf(Dir() + "saved.jpg"), "100");
}

// A JPEG source is decoded straight into the work image instead of being
// loaded into a JPEG image and drawn from there; the picture must be the
// same to the byte, for colour, grey and CMYK files alike.
TEST_F(ProcessTest, JpegSourceIsThePictureTheJpegImageDraws) {
  // convert makes the grey and CMYK copies of the colour source.
  if (!HaveTool("/usr/bin/convert")) GTEST_SKIP() << SkipReason("/usr/bin/convert");
  const std::string colour = WriteJpeg("colour.jpg", PatternBitmap(23, 17), 85);
  std::vector<std::string> sources = {colour};
  for (const char* space : {"Gray", "CMYK"}) {
    const std::string path = Dir() + space + ".jpg";
    auto r = testsupport::Run({"/usr/bin/convert", colour, "-colorspace", space, path});
    ASSERT_EQ(r.ExitCode, 0) << r.Err;
    sources.push_back(path);
  }
  for (const std::string& src : sources) {
    SCOPED_TRACE(src);
    // The mark set is empty, so Composite is the decoded source alone.
    TMark m;
    TMarkRenderer renderer;
    ASSERT_TRUE(renderer.ProcessFile(m, src, Dir() + "out.bmp", CurrentOutputOptions()));
    // The reference is the same file loaded into a JPEG image and drawn onto a 24-bit canvas of
    // its size.
    TJPEGImage jpeg;
    jpeg.LoadFromFile(src);
    TBitmap drawn(jpeg.Width(), jpeg.Height(), pf24bit);
    drawn.Canvas().Draw(0, 0, jpeg);
    EXPECT_TRUE(SamePixels(renderer.Composite, drawn));
  }
}

// With no marks, a BMP round trip must give back the picture unchanged. The log stays empty
// because only JPEG sources report a quality.
TEST_F(ProcessTest, NonJpegSourceHasNoDescription) {
  const TBitmap picture = PatternBitmap(9, 7);
  SaveImageFile(picture, Dir() + "in.bmp", CurrentOutputOptions());
  TMark m;
  TMarkRenderer renderer;
  ASSERT_TRUE(renderer.ProcessFile(m, Dir() + "in.bmp", Dir() + "out.bmp", CurrentOutputOptions()));
  EXPECT_EQ(renderer.Info, "");
  TBitmap back;
  back.LoadFromFile(Dir() + "out.bmp");
  EXPECT_TRUE(SamePixels(back, picture));
}

// The picture is white with one black pixel, so even the 1-bit file can hold it exactly.
TEST_F(ProcessTest, BmpDepthAppliesToACopyOnly) {
  if (!HaveTool("/usr/bin/bmptopnm")) GTEST_SKIP() << SkipReason("/usr/bin/bmptopnm");
  TBitmap picture = SolidBitmap(5, 3, clWhite);
  SetPixelAt(picture, 1, 1, {0, 0, 0});
  const TBitmap before = picture;
  ProgramInfo().BmpKeepColor = false;
  const struct {
    int setup, bits;
  } cases[] = {{5, 1}, {4, 4}, {3, 8}, {2, 16}, {1, 24}, {0, 32}, {9, 24}};
  for (const auto& c : cases) {
    ProgramInfo().BmpColorSetup = static_cast<std::uint8_t>(c.setup);
    const std::string file = Dir() + "d" + std::to_string(c.setup) + ".bmp";
    SaveImageFile(picture, file, CurrentOutputOptions());
    const auto bytes = testsupport::ReadBytes(file);
    // Bytes 28 and 29 are the little-endian bit count in the BMP info header.
    EXPECT_EQ(bytes[28] | bytes[29] << 8, c.bits) << c.setup;
    ExpectPixels(ReadWith("/usr/bin/bmptopnm", file), before);
    // After each save the caller's bitmap must still be 24-bit and unchanged, so the depth change
    // happens on a copy.
    EXPECT_EQ(picture.PixelFormat(), pf24bit);
    EXPECT_TRUE(SamePixels(picture, before));
  }
  ProgramInfo().BmpKeepColor = true;
  ProgramInfo().BmpColorSetup = 5;
  // With BmpKeepColor on, setup 5 is ignored and the 24-bit picture is written at 24 bits.
  SaveImageFile(picture, Dir() + "kept.bmp", CurrentOutputOptions());
  const auto bytes = testsupport::ReadBytes(Dir() + "kept.bmp");
  EXPECT_EQ(bytes[28], 24);
}

TEST_F(ProcessTest, PngPcxTargaAndOtherOutputsReadBack) {
  for (const char* tool : {"/usr/bin/pngtopam", "/usr/bin/pcxtoppm", "/usr/bin/tgatoppm", "/usr/bin/bmptopnm"}) {
    if (!HaveTool(tool)) GTEST_SKIP() << SkipReason(tool);
  }
  const TBitmap picture = PatternBitmap(13, 6, 2);
  const struct {
    const char* name;
    const char* tool;
  } outputs[] = {{"o.png", "/usr/bin/pngtopam"},
                 {"o.pcx", "/usr/bin/pcxtoppm"},
                 {"o.tga", "/usr/bin/tgatoppm"},
                 {"o.tif", "/usr/bin/bmptopnm"}};
  for (const auto& o : outputs) {
    SCOPED_TRACE(o.name);
    SaveImageFile(picture, Dir() + o.name, CurrentOutputOptions());
    ExpectPixels(ReadWith(o.tool, Dir() + o.name), picture);
  }
  // The .tif output is read by bmptopnm and its first byte is 'B', so it is written in BMP layout.
  EXPECT_EQ(testsupport::ReadBytes(Dir() + "o.tif")[0], 'B');
}

// The batch and SaveImageFile name one writer for each type: the batch's
// marked picture, saved, is the file the batch wrote, to the byte (the
// batch lends its picture to the PNG writer and encodes JPEG before it
// opens the file, and neither may show in the bytes).
TEST_F(ProcessTest, TheBatchAndSaveImageFileWriteEveryTypeAlike) {
  // JPEG quality 60 and 8-bit BMP are set, so the settings-dependent writers are exercised too.
  PatternBitmap(21, 13, 4).SaveToFile(Dir() + "src.bmp");
  TMark m;
  TMarkRenderer renderer;
  AddMark(m, PatternBitmap(5, 4, 1));
  ProgramInfo().KeepJpgCompress = false;
  ProgramInfo().JpgCompress = 60;
  ProgramInfo().BmpKeepColor = false;
  ProgramInfo().BmpColorSetup = 3;
  for (const char* ext : {".jpeg", ".gif", ".bmp", ".png", ".pcx", ".tga", ".tif"}) {
    SCOPED_TRACE(ext);
    const std::string batch = Dir() + "batch" + ext;
    const std::string saved = Dir() + "saved" + ext;
    // Composite from this run is the picture saved next. Both files must match to the byte for
    // each extension.
    ASSERT_TRUE(renderer.ProcessFile(m, Dir() + "src.bmp", batch, CurrentOutputOptions()));
    SaveImageFile(renderer.Composite, saved, CurrentOutputOptions());
    EXPECT_EQ(testsupport::ReadBytes(batch), testsupport::ReadBytes(saved));
  }
}

TEST_F(ProcessTest, GifOutputUsesThePaletteSetting) {
  if (!HaveTool("/usr/bin/giftopnm")) GTEST_SKIP() << SkipReason("/usr/bin/giftopnm");
  // These are mapping results checked as numbers only. An index of 8 has no mapping, which is why
  // palette 8 below leaves the image's reduction as it was.
  EXPECT_EQ(GifColorReductionOf(0), 7);
  EXPECT_EQ(GifColorReductionOf(1), 8);
  EXPECT_EQ(GifColorReductionOf(2), 1);
  EXPECT_EQ(GifColorReductionOf(7), 6);
  EXPECT_EQ(GifColorReductionOf(8), std::nullopt);

  ProgramInfo().GifEnablePalette = true;
  ProgramInfo().GifPalette = 5;  // black and white
  ProgramInfo().GifEnableDither = true;
  ProgramInfo().GifDither = 0;
  ProgramInfo().GifCompress = 1;
  TGIFImage gif;
  // Palette 5, dither 0 and compression 1 with both enables on give monochrome, nearest and 1.
  ApplyGifOptions(gif);
  EXPECT_EQ(gif.ColorReduction, rmMonochrome);
  EXPECT_EQ(gif.DitherMode, dmNearest);
  EXPECT_EQ(gif.Compression, 1);
  // Palette 8, dither 7 and compression 2 are out of range. Reduction keeps its preset grey scale,
  // while dither and compression take the GIF defaults.
  ProgramInfo().GifPalette = 8;
  ProgramInfo().GifDither = 7;
  ProgramInfo().GifCompress = 2;
  TGIFImage untouched;
  untouched.ColorReduction = rmGrayScale;
  ApplyGifOptions(untouched);
  EXPECT_EQ(untouched.ColorReduction, rmGrayScale);
  EXPECT_EQ(untouched.DitherMode, GIFDefaultDitherMode);
  EXPECT_EQ(untouched.Compression, GIFDefaultCompression);

  ProgramInfo().GifPalette = 5;
  ProgramInfo().GifCompress = 0;
  // A black picture with one white pixel survives monochrome reduction exactly, so giftopnm must
  // read it back unchanged.
  TBitmap picture = SolidBitmap(6, 4, clBlack);
  SetPixelAt(picture, 2, 1, {255, 255, 255});
  SaveImageFile(picture, Dir() + "o.gif", CurrentOutputOptions());
  ExpectPixels(ReadWith("/usr/bin/giftopnm", Dir() + "o.gif"), picture);
}

TEST_F(ProcessTest, FailedFileLeavesTheNextOneAsAFreshRunMakesIt) {
  const std::string src = WriteJpeg("p.jpg", PatternBitmap(50, 40));
  auto makeMarks = [&](TMark& m) {
    AddMark(m, PatternBitmap(12, 7, 4));
    // Angle, mosaic and exposal each change the layer picture during a run, which is what Pristine
    // must undo.
    m.Layers[0].Record.SetAngle(45);
    m.Layers[0].Record.SetEffectFlags(mfMosaic | mfExposal);
    m.Layers[0].Record.SetMosaicWidth(3);
    m.Layers[0].Record.SetMosaicHeight(2);
    m.Layers[0].Record.SetAnchor(4);
  };
  TMark used;
  TMarkRenderer usedRenderer;
  makeMarks(used);
  // The output folder does not exist, so the run fails after rendering. Info is cleared and the
  // layer picture is back to its pristine state.
  EXPECT_FALSE(usedRenderer.ProcessFile(used, src, Dir() + "missing/folder/out.bmp", CurrentOutputOptions()));
  EXPECT_EQ(usedRenderer.Info, "");
  EXPECT_TRUE(SamePixels(used.Layers[0].Picture, used.Layers[0].Pristine));
  // A second run on the same objects must give the same bytes as a fresh mark set and renderer, so
  // nothing from the failed run may carry over.
  ASSERT_TRUE(usedRenderer.ProcessFile(used, src, Dir() + "second.bmp", CurrentOutputOptions()));
  EXPECT_EQ(usedRenderer.Info, "jpg " + GetMessageText(msg::JpegQuality) + ":95%");

  TMark fresh;
  TMarkRenderer freshRenderer;
  makeMarks(fresh);
  ASSERT_TRUE(freshRenderer.ProcessFile(fresh, src, Dir() + "fresh.bmp", CurrentOutputOptions()));
  EXPECT_EQ(testsupport::ReadBytes(Dir() + "second.bmp"), testsupport::ReadBytes(Dir() + "fresh.bmp"));
}

TEST_F(ProcessTest, FailedFilesNeverTouchAnExistingOutput) {
  const std::string src = WriteJpeg("p.jpg", PatternBitmap(20, 10));
  // A placeholder output of three bytes must survive all four failures below.
  testsupport::WriteBytes(Dir() + "out.jpeg", {1, 2, 3});
  TMark m;
  TMarkRenderer renderer;
  AddMark(m, PatternBitmap(3, 3));
  // Transparency 101 is out of range and makes the run fail.
  m.Layers[0].Record.SetTransparency(101);
  EXPECT_FALSE(renderer.ProcessFile(m, src, Dir() + "out.jpeg", CurrentOutputOptions()));
  // The file holds only the first JPEG markers, so it cannot be decoded.
  testsupport::WriteBytes(Dir() + "broken.jpg", {0xFF, 0xD8, 0xFF, 0xE0, 0, 1});
  m.Layers[0].Record.SetTransparency(0);
  EXPECT_FALSE(renderer.ProcessFile(m, Dir() + "broken.jpg", Dir() + "out.jpeg", CurrentOutputOptions()));
  EXPECT_FALSE(renderer.ProcessFile(m, Dir() + "nothing.png", Dir() + "out.jpeg", CurrentOutputOptions()));
  EXPECT_FALSE(renderer.ProcessFile(m, Dir() + "p.unknownext", Dir() + "out.jpeg", CurrentOutputOptions()));
  EXPECT_EQ(testsupport::ReadBytes(Dir() + "out.jpeg"), (std::vector<std::uint8_t>{1, 2, 3}));
  int files = 0;
  // Counting regular files shows no temporary file is left behind by the failed runs.
  for (const auto& e : std::filesystem::directory_iterator(Dir())) files += e.is_regular_file();
  EXPECT_EQ(files, 3);  // p.jpg, broken.jpg, out.jpeg: no temporary file left
  // The mark set stays usable.
  EXPECT_TRUE(renderer.ProcessFile(m, src, Dir() + "out.jpeg", CurrentOutputOptions()));
}

// A transparent source must not show what the work image held before.
TEST_F(ProcessTest, TransparentSourceIsDrawnOverWhite) {
  TMark m;
  TMarkRenderer renderer;
  // The first run leaves a black work image. The transparent GIF below must show white there, not
  // this black.
  ASSERT_TRUE(renderer.ProcessFile(m, WriteJpeg("black.jpg", SolidBitmap(8, 8, clBlack)), Dir() + "first.bmp",
                                   CurrentOutputOptions()));
  // A GIF whose index 0 is transparent, made by our own writer.
  TGIFImage gif;
  TBitmap frame = SolidBitmap(8, 8, clRed);
  SetPixelAt(frame, 3, 3, {255, 0, 0});
  frame.SetPixelFormat(pf8bit);
  gif.Add(frame);
  auto control = std::make_unique<TGIFGraphicControlExtension>(gif.Images()[0]);
  control->SetTransparent(true);
  // The transparent index is the one at (0, 0), the red colour. Every red pixel becomes
  // transparent and (3, 3) stays opaque.
  control->SetTransparentColorIndex(gif.Images()[0]->GetPixel(0, 0));
  gif.Images()[0]->Extensions().Add(std::move(control));
  gif.SaveToFile(Dir() + "t.gif");
  ASSERT_TRUE(renderer.ProcessFile(m, Dir() + "t.gif", Dir() + "t.bmp", CurrentOutputOptions()));
  TBitmap out;
  out.LoadFromFile(Dir() + "t.bmp");
  // The transparent pixel is white, and the opaque (3, 3) keeps its own colour.
  EXPECT_EQ(PixelAt(out, 0, 0), (TBgr{255, 255, 255}));
  EXPECT_EQ(PixelAt(out, 3, 3), (TBgr{255, 0, 0}));
}

// Into another type a GIF gives its first frame with pixels: a file of
// blocks without an image has no picture and fails instead of coming out
// blank, and a logical screen without a size takes the frame's extent.
TEST_F(ProcessTest, GifIntoAnotherTypeGivesItsFirstPicture) {
  TMark m;
  TMarkRenderer renderer;
  // These bytes hold blocks but no image, so ProcessFile fails and writes no output.
  testsupport::WriteBytes(Dir() + "none.gif", {'G', 'I', 'F', '8', '9', 'a', 4, 0, 4, 0, 0, 0, 0, 0x21, 0xF9, 4, 0, 5,
                                               0, 0, 0, 0x3B});
  EXPECT_FALSE(renderer.ProcessFile(m, Dir() + "none.gif", Dir() + "none.bmp", CurrentOutputOptions()));
  EXPECT_FALSE(std::filesystem::exists(Dir() + "none.bmp"));

  TBitmap frame = SolidBitmap(6, 5, clBlue);
  SetPixelAt(frame, 5, 4, {0, 255, 0});
  {
    // The 8-bit copy is made in a scope of its own. The 24-bit frame stays the reference for both
    // sources.
    TBitmap frame8 = frame;
    frame8.SetPixelFormat(pf8bit);
    TGIFImage gif;
    gif.Add(frame8);
    gif.SaveToFile(Dir() + "sized.gif");
  }
  // This file has a logical screen with no size. The frame's extent gives the picture size
  // instead.
  testsupport::WriteBytes(Dir() + "unsized.gif", testsupport::UnsizedGifBytes(frame));
  for (const char* name : {"sized", "unsized"}) {
    SCOPED_TRACE(name);
    ASSERT_TRUE(renderer.ProcessFile(m, Dir() + name + ".gif", Dir() + name + ".bmp", CurrentOutputOptions()));
    TBitmap out;
    out.LoadFromFile(Dir() + name + ".bmp");
    EXPECT_TRUE(SamePixels(out, frame));
  }
  // GIF to GIF as well: one frame of that picture, not an empty file.
  EXPECT_FALSE(renderer.ProcessFile(m, Dir() + "none.gif", Dir() + "none-out.gif", CurrentOutputOptions()));
  // GIF to GIF, the unsized source gives exactly one frame equal to the reference.
  ASSERT_TRUE(renderer.ProcessFile(m, Dir() + "unsized.gif", Dir() + "unsized-out.gif", CurrentOutputOptions()));
  TGIFImage back;
  back.LoadFromFile(Dir() + "unsized-out.gif");
  ASSERT_EQ(back.Images().Count(), 1);
  TBitmap written;
  back.AssignTo(written);
  written.SetPixelFormat(pf24bit);
  EXPECT_TRUE(SamePixels(written, frame));
}

TEST_F(ProcessTest, AnimatedGifKeepsItsFramesAndPlacesMarksOnTheWholeAnimation) {
  if (!HaveTool("/usr/bin/gifsicle")) GTEST_SKIP() << SkipReason("/usr/bin/gifsicle");
  // Three frames of 40 x 30 (the second at (10, 20) and 20 x 10), made
  // by our writer and put together by gifsicle.
  const TColor colours[] = {clBlack, clBlue, clLime};
  for (int i = 0; i < 3; ++i) {
    // Frame 1 is the smaller one. It is 20 × 10 and placed at (10, 20).
    TBitmap f = SolidBitmap(i == 1 ? 20 : 40, i == 1 ? 10 : 30, colours[i]);
    f.SetPixelFormat(pf8bit);
    TGIFImage g;
    g.Add(f);
    g.SaveToFile(Dir() + "f" + std::to_string(i) + ".gif");
  }
  auto made = testsupport::Run({"/usr/bin/gifsicle", "--loopcount=forever", "--delay", "7", Dir() + "f0.gif", "--position",
                   "10,20", Dir() + "f1.gif", "--position", "0,0", Dir() + "f2.gif", "-o", Dir() + "anim.gif"});
  ASSERT_EQ(made.ExitCode, 0) << made.Err;

  // The mark is 4 × 3 at (15, 25). It covers x 15 to 18 and y 25 to 27, which lies inside frame
  // 1's area of x 10 to 29 and y 20 to 29.
  for (bool firstOnly : {false, true}) {
    SCOPED_TRACE(firstOnly);
    TMark m;
    TMarkRenderer renderer;
    m.GifMarkFirst = firstOnly;
    AddMark(m, SolidBitmap(4, 3, clWhite));
    m.Layers[0].Record.SetXOffset(15);
    m.Layers[0].Record.SetYOffset(25);
    m.Layers[0].Record.SetAngle(45);  // not applied on this path
    ASSERT_TRUE(renderer.ProcessFile(m, Dir() + "anim.gif", Dir() + "out.gif", CurrentOutputOptions()));
    TGIFImage out;
    out.LoadFromFile(Dir() + "out.gif");
    ASSERT_EQ(out.Images().Count(), 3);
    TGIFSubImage& second = *out.Images()[1];
    EXPECT_EQ(second.Left(), 10);
    EXPECT_EQ(second.Top(), 20);
    TBitmap f0, f1;
    f0.Assign(out.Images()[0]->GetBitmap());
    f1.Assign(second.GetBitmap());
    f0.SetPixelFormat(pf24bit);
    f1.SetPixelFormat(pf24bit);
    // Frames are reduced to the web palette, where 254 becomes 255.
    const TBgr white{255, 255, 255};
    EXPECT_EQ(PixelAt(f0, 15, 25), white);
    // (19, 25) is one pixel past the mark's width and stays black. This shows the 45° angle was
    // not applied.
    EXPECT_EQ(PixelAt(f0, 19, 25), (TBgr{0, 0, 0}));  // unrotated: 4 pixels wide
    // Frame 1 carries it at (15, 25) - (10, 20) = (5, 5) unless only the first is marked.
    EXPECT_EQ(PixelAt(f1, 5, 5), firstOnly ? (TBgr{255, 0, 0}) : white);
    // (4, 5) in frame 1 is (14, 25) on the screen, just left of the mark, so it stays blue.
    EXPECT_EQ(PixelAt(f1, 4, 5), (TBgr{255, 0, 0}));

    // gifsicle's report shows the frame count, the endless loop and the 7/100 s delay are all kept
    // from the source.
    auto info = testsupport::Run({"/usr/bin/gifsicle", "--info", Dir() + "out.gif"});
    ASSERT_EQ(info.ExitCode, 0) << info.Err;
    EXPECT_NE(info.Out.find("3 images"), std::string::npos) << info.Out;
    EXPECT_NE(info.Out.find("loop forever"), std::string::npos) << info.Out;
    EXPECT_NE(info.Out.find("delay 0.07s"), std::string::npos) << info.Out;
  }

  TMark single;
  TMarkRenderer singleRenderer;
  single.GifDisableAnimate = true;
  AddMark(single, SolidBitmap(4, 3, clWhite));
  // With animation disabled, the three-frame source is written as a single frame.
  ASSERT_TRUE(singleRenderer.ProcessFile(single, Dir() + "anim.gif", Dir() + "one.gif", CurrentOutputOptions()));
  TGIFImage one;
  one.LoadFromFile(Dir() + "one.gif");
  EXPECT_EQ(one.Images().Count(), 1);

  // Into another type an animation gives its first frame, every time.
  TMark plain;
  // The same renderer is run three times. Each run must still give the 40-pixel first frame.
  TMarkRenderer plainRenderer;
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(plainRenderer.ProcessFile(plain, Dir() + "anim.gif", Dir() + "first.bmp", CurrentOutputOptions()));
    TBitmap first;
    first.LoadFromFile(Dir() + "first.bmp");
    ASSERT_EQ(first.Width(), 40);
    // Frame 1, which is blue, covers (12, 22) on the screen. Black there shows that only frame 0
    // was used.
    EXPECT_EQ(PixelAt(first, 12, 22), (TBgr{0, 0, 0}));
  }
}
