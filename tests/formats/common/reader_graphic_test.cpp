/*
 * Tests the shared reader base through two made-up formats. TFakeReader writes its own
 * LoadFromStream: BeginLoad, its header, a seek back past the header from the base position, then
 * rows through the colour manager with progress events; the tests use it for probing, header
 * resets, progress and Assign. TSkeletonReader and TPickyReader come from TReaderClass and supply
 * only a header, a pixel step and an extra check. Their tests show the order the shared load
 * keeps: header, the reader's own checks, the size cap, then the pixel step at the base position.
 */
#include "formats/common/reader_graphic.h"

#include <gtest/gtest.h>

#include "core/exceptions.h"
#include "core/streams.h"
#include "formats/common/reader_texts.h"
#include "support/test_support.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// A reader of a made-up format: "FK", width, height (one byte each), then
// grey pixels, one byte each, rows top first. Its header also gives strips
// of its own, beside the shared properties.
class TFakeReader : public TReaderGraphic {
 public:
  // The header sets this to {1, 2, 3}. It stands for an array field of the reader's own: the base
  // header step must empty it and Assign must copy it, both through the hooks below.
  std::vector<std::uint32_t> Strips;

  static const TGraphicClass& StaticClass() {
    // A function-local static, so every call returns the same class object; its factory makes a
    // fresh reader each time.
    static const TGraphicClass cls{"TFakeReader", [] { return std::unique_ptr<TGraphic>(new TFakeReader); }};
    return cls;
  }
  // A reader made by StaticClass().Create() reports that same class object.
  const TGraphicClass& ClassType() const override { return StaticClass(); }

  bool ReadImageHeader(TStream& stream, int imageIndex) override {
    // The base step runs first so the properties and Strips start cleared. Its own result is false
    // (see BaseHeaderClearsTheProperties), so it is ignored here.
    TReaderGraphic::ReadImageHeader(stream, imageIndex);
    std::uint8_t h[4];
    // ReadBuffer raises when fewer than four bytes remain; it never returns short.
    stream.ReadBuffer(h, 4);
    // On a wrong signature the stream is already four bytes further on; LoadFromStream turns the
    // false into a format error.
    if (h[0] != 'F' || h[1] != 'K') return false;
    TImageProperties& p = ImageProperties();
    p.Width = h[2];
    p.Height = h[3];
    p.ColorScheme = TColorScheme::Gray;
    p.BitsPerSample = 8;
    p.SamplesPerPixel = 1;
    Strips = {1, 2, 3};
    return true;
  }

  void LoadFromStream(TStream& stream) override {
    // Releases the old picture first, so a later failure leaves the reader empty, and sets the
    // base position used below.
    BeginLoad(stream);
    if (!ReadImageHeader(stream, 0)) RaiseInvalidImage("FAKE");
    // Seeks from the base position rather than relying on where the header read stopped, so a
    // stream that starts mid-buffer still finds its pixels.
    stream.SetPosition(BasePosition() + 4);
    const TImageProperties& p = ImageProperties();
    // The progress events recorded by the test show this width as the progress rectangle's right
    // edge.
    ProgressStart(readertext::Transfering, static_cast<int>(p.Width));
    TColorManager& cm = ColorManager();
    cm.SetSourceColorScheme(TColorScheme::Gray);
    cm.SetTargetColorScheme(TColorScheme::Gray);
    cm.SetSourceSamplesPerPixel(1);
    cm.SetTargetSamplesPerPixel(1);
    // A grey palette of 256 entries, as the test checks.
    SetPalette(cm.CreateGrayscalePalette(false));
    SetSizeForDecoding(static_cast<int>(p.Width), static_cast<int>(p.Height), cm.GetPixelFormat(1));
    Bytes row(p.Width);
    for (int y = 0; y < static_cast<int>(p.Height); ++y) {
      stream.ReadBuffer(row.data(), static_cast<std::int64_t>(row.size()));
      cm.ConvertRow(row, ScanLineSpan(y), p.Width);
      // Percent is row times 100 over the height, rounded. With 3 rows that gives 0, 33 (33.3) and
      // 67 (66.7), and the rectangle covers rows y to y + 1.
      ProgressRow(y, static_cast<int>(p.Height));
    }
    // The test sees this as a last event of stage 2 with an empty message, its rectangle one row
    // past the last.
    ProgressEnd();
  }

 protected:
  // CanLoadStream calls this; it puts the stream back where it was, and a raise counts as "not
  // this format".
  bool ProbeStream(TStream& stream) const override {
    std::uint8_t h[2];
    stream.ReadBuffer(h, 2);  // raises at the end of the stream
    return h[0] == 'F' && h[1] == 'K';
  }
  void ClearOwnFields() override { Strips.clear(); }
  void AssignOwnFields(const TReaderGraphic& source) override {
    // A source that is not a TFakeReader, such as a plain TReaderGraphic, leaves Strips empty
    // rather than keeping the old values.
    const auto* fake = dynamic_cast<const TFakeReader*>(&source);
    Strips = fake != nullptr ? fake->Strips : std::vector<std::uint32_t>{};
  }
};

TEST(ReaderGraphic, ProbeNeverMovesTheStream) {
  struct Case {
    Bytes Data;
    std::int64_t Start;
    bool Answer;
  };
  // The second case starts at 1, so the probe must read from the current position, not from the
  // stream's start. The empty case shows a raise on the very first read also answers false.
  const Case cases[] = {{{'F', 'K', 1, 1, 0}, 0, true},
                        {{'x', 'F', 'K'}, 1, true},
                        {{'F', 'X'}, 0, false},
                        {{'F'}, 0, false},  // the probe raises: not this format
                        {{}, 0, false}};
  TFakeReader reader;
  for (const Case& c : cases) {
    TMemoryStream stream(c.Data);
    stream.SetPosition(c.Start);
    EXPECT_EQ(reader.CanLoadStream(stream), c.Answer) << c.Data.size();
    // Whatever the answer, and even after a raise, the position must be back at the start.
    EXPECT_EQ(stream.Position(), c.Start);
  }
  TReaderGraphic base;
  TMemoryStream any(Bytes{'F', 'K'});
  // The base reader knows no format, so it refuses even bytes the fake reader would take.
  EXPECT_FALSE(base.CanLoadStream(any));
}

TEST(ReaderGraphic, CanLoadFileOpensAndAsks) {
  testsupport::TempDir dir;
  testsupport::WriteBytes(dir.File("yes.fk"), {'F', 'K', 0, 0});
  testsupport::WriteBytes(dir.File("no.fk"), {'N', 'O'});
  TFakeReader reader;
  EXPECT_TRUE(reader.CanLoadFile(dir.File("yes.fk")));
  EXPECT_FALSE(reader.CanLoadFile(dir.File("no.fk")));
  // A missing file raises the open error instead of answering false.
  EXPECT_THROW(reader.CanLoadFile(dir.File("missing.fk")), EFOpenError);
}

TEST(ReaderGraphic, BaseHeaderClearsTheProperties) {
  TFakeReader reader;
  TMemoryStream stream(Bytes{'F', 'K', 3, 2});
  ASSERT_TRUE(reader.ReadImageHeader(stream, 0));
  EXPECT_EQ(stream.Position(), 4) << "left after the bytes read";
  EXPECT_EQ(reader.ImageProperties().Width, 3u);
  // Non-zero values, so the reset below can be seen.
  reader.ImageProperties().XResolution = 72;
  reader.ImageProperties().Options = ioBigEndian;
  TReaderGraphic& base = reader;
  // The qualified call skips virtual dispatch and runs only the base step. It returns false, reads
  // no bytes (the position stays 4) and resets the properties.
  EXPECT_FALSE(base.TReaderGraphic::ReadImageHeader(stream, 0));
  const TImageProperties& p = reader.ImageProperties();
  // The reset gives a file gamma of 1, not 0.
  EXPECT_EQ(p.FileGamma, 1.0f);
  EXPECT_EQ(p.Width, 0u);
  EXPECT_EQ(p.Options, 0);
  EXPECT_EQ(p.XResolution, 0.0f);
  EXPECT_TRUE(reader.Strips.empty());
  EXPECT_EQ(p.ColorScheme, TColorScheme::Unknown);
  EXPECT_EQ(stream.Position(), 4);
}

TEST(ReaderGraphic, LoadsThroughTheColourManagerWithProgress) {
  TFakeReader reader;
  std::vector<std::string> events;
  reader.OnProgress = [&](TGraphic& sender, TProgressStage stage, int percent, const std::string& message) {
    // The sender is the reader itself, so the cast reaches its progress rectangle.
    const auto& r = static_cast<TReaderGraphic&>(sender).ProgressRect();
    events.push_back(std::to_string(static_cast<int>(stage)) + " " + std::to_string(percent) + " " + message + " " +
                     std::to_string(r.Top) + "-" + std::to_string(r.Bottom) + "/" + std::to_string(r.Right));
  };
  // A 2 x 3 picture: rows {1, 2}, {3, 4}, {5, 6}, so ScanLine(2)[1] below is 6.
  TMemoryStream stream(Bytes{'F', 'K', 2, 3, 1, 2, 3, 4, 5, 6});
  reader.LoadFromStream(stream);
  ASSERT_EQ(reader.Width(), 2);
  ASSERT_EQ(reader.Height(), 3);
  EXPECT_EQ(reader.PixelFormat(), pf8bit);
  EXPECT_EQ(reader.ScanLine(2)[1], 6);
  EXPECT_EQ(reader.Palette().size(), 256u);
  EXPECT_EQ(events, (std::vector<std::string>{"0 0 Transfering... 0-1/2", "1 0 Transfering... 0-1/2",
                                              "1 33 Transfering... 1-2/2", "1 67 Transfering... 2-3/2", "2 0  3-4/2"}));

  // Loading releases the old picture first; a bad header leaves it empty.
  TMemoryStream bad(Bytes{'N', 'O', 1, 1});
  try {
    // "NO" fails the signature; the format name "FAKE" goes into the standard invalid-format text.
    reader.LoadFromStream(bad);
    FAIL();
  } catch (const EInvalidGraphic& e) {
    EXPECT_STREQ(e.what(), "Cannot load image. Invalid or unexpected FAKE image format.");
  }
  EXPECT_TRUE(reader.Empty());
  EXPECT_TRUE(reader.Palette().empty());
}

TEST(ReaderGraphic, AssignCopiesThePropertiesWithTheirArrays) {
  TFakeReader a;
  TMemoryStream stream(Bytes{'F', 'K', 1, 1, 9});
  a.LoadFromStream(stream);
  TFakeReader b;
  // Copies the picture, the properties and Strips.
  b.Assign(a);
  ASSERT_EQ(b.Strips, (std::vector<std::uint32_t>{1, 2, 3}));
  EXPECT_EQ(b.ImageProperties().Width, 1u);
  EXPECT_EQ(b.Width(), 1);
  EXPECT_EQ(b.ScanLine(0)[0], 9);
  // Changing the source afterwards must not reach b, so Strips is copied, not shared.
  a.Strips[0] = 7;
  EXPECT_EQ(b.Strips[0], 1u) << "an own copy";
  // From a plain bitmap only the picture comes over.
  TBitmap plain(4, 2);
  // A plain bitmap brings only the picture: b's properties and Strips stay as they were.
  b.Assign(plain);
  EXPECT_EQ(b.Width(), 4);
  EXPECT_EQ(b.ImageProperties().Width, 1u);
  EXPECT_EQ(b.Strips.size(), 3u);
  // Another reader has none of the fields only this one keeps.
  TReaderGraphic other;
  // Another reader copies its reset properties, and AssignOwnFields finds no TFakeReader there, so
  // Strips is emptied.
  b.Assign(other);
  EXPECT_EQ(b.ImageProperties().Width, 0u);
  EXPECT_TRUE(b.Strips.empty());
}

TEST(ReaderGraphic, ErrorTexts) {
  // Each %s takes the next argument in order.
  EXPECT_EQ(FormatText("Cannot load image. %s not supported for %s files.", {"The compression scheme is", "PNG"}),
            "Cannot load image. The compression scheme is not supported for PNG files.");
  // "%%" gives a single "%", and a %s with no argument left becomes empty.
  EXPECT_EQ(FormatText("100%% of %s and %s", {"a"}), "100% of a and ");
  try {
    // The format variant fills the text first, then raises EInvalidGraphic.
    RaiseInvalidGraphicFmt(readertext::RegisterTwice, {"tga"});
    FAIL();
  } catch (const EInvalidGraphic& e) {
    EXPECT_STREQ(e.what(), "Attempt to register tga twice.");
  }
  EXPECT_THROW(RaiseInvalidGraphic("x"), EInvalidGraphic);
}

// A reader of the family's shape: "SK", width and height (16 bits, little
// end first), a depth byte, then grey pixels. It notes how its pixel step
// was entered.
class TSkeletonReader : public TReaderClass<TSkeletonReader> {
 public:
  // Becomes the name of the class TReaderClass makes, as the class test checks.
  static constexpr const char* kClassName = "TSkeletonReader";
  // Goes into the shared load's error texts in place of %s.
  static constexpr const char* kFormatName = "SKELETON";

  bool ReadImageHeader(TStream& stream, int imageIndex) override {
    TReaderGraphic::ReadImageHeader(stream, imageIndex);
    Bytes h(7);
    // Read returns the count it got, so a short header yields false, which the load reports as an
    // invalid format, rather than raising a read error.
    if (stream.Read(h.data(), 7) != 7 || h[0] != 'S' || h[1] != 'K') return false;
    // Little end first: bytes 0x34, 0x12 give 0x1234.
    ImageProperties().Width = h[2] | (h[3] << 8);
    ImageProperties().Height = h[4] | (h[5] << 8);
    ImageProperties().BitsPerSample = h[6];
    // Records which image the load asked for: 0 from the default load step, 2 from TPickyReader.
    headerIndex = imageIndex;
    return true;
  }

  int headerIndex = -1;
  int pixelSteps = 0;
  // Where the stream stood when the pixel step began; the test expects the load's starting
  // position.
  std::int64_t positionAtPixels = -1;

 protected:
  void LoadPixels(TStream& stream) override {
    ++pixelSteps;
    positionAtPixels = stream.Position();
    const TImageProperties& p = ImageProperties();
    SetSizeForDecoding(static_cast<int>(p.Width), static_cast<int>(p.Height), pf8bit);
    // Pixels start seven header bytes past the base position, wherever the header read left the
    // stream.
    stream.SetPosition(BasePosition() + 7);
    // ReadBuffer raises if the pixels run short.
    for (int y = 0; y < Height(); ++y) stream.ReadBuffer(ScanLine(y), Width());
  }
};

// The same format, loading image 2 and refusing a depth other than 8
// before the size.
class TPickyReader : public TReaderClass<TPickyReader, TSkeletonReader> {
 public:
  static constexpr const char* kClassName = "TPickyReader";
  static constexpr const char* kFormatName = "PICKY";

 protected:
  // Asks for image 2 so the test can see that this step chooses the index.
  bool ReadLoadHeader(TStream& stream) override { return ReadImageHeader(stream, 2); }
  void CheckLoadHeader() override {
    // The depth check runs before the inherited checks, so a wrong depth is reported even when the
    // size is also too large.
    if (ImageProperties().BitsPerSample != 8) RaiseInvalidGraphic("depth");
    TSkeletonReader::CheckLoadHeader();
  }
};

// Skeleton(2, 1, 8, {5, 6}) gives {'S', 'K', 2, 0, 1, 0, 8, 5, 6}. Width and height keep only
// their low 16 bits, and any bytes in "before" come first.
Bytes Skeleton(int width, int height, int depth, const Bytes& pixels = {}, const Bytes& before = {}) {
  Bytes b = before;
  b.insert(b.end(), {'S', 'K', static_cast<std::uint8_t>(width), static_cast<std::uint8_t>(width >> 8),
                     static_cast<std::uint8_t>(height), static_cast<std::uint8_t>(height >> 8),
                     static_cast<std::uint8_t>(depth)});
  b.insert(b.end(), pixels.begin(), pixels.end());
  return b;
}

// What loading the bytes from the position raises; "" when they load.
std::string LoadError(TGraphic& reader, const Bytes& data, std::int64_t start = 0) {
  TMemoryStream stream(data);
  stream.SetPosition(start);
  try {
    // Only EInvalidGraphic is caught; any other exception leaves the test.
    reader.LoadFromStream(stream);
  } catch (const EInvalidGraphic& e) {
    return e.what();
  }
  return "";
}

// The bitmap's pixels, rows top first.
Bytes Grey(const TBitmap& b) {
  Bytes out;
  // Takes Width() bytes from each row, so any padding at a row's end is left out.
  for (int y = 0; y < b.Height(); ++y) out.insert(out.end(), b.ScanLine(y), b.ScanLine(y) + b.Width());
  return out;
}

// The load every reader runs: the header or the format's error, an empty
// or too large picture refused before the reader's pixel step, which
// starts at the base position with the header read.
TEST(ReaderGraphic, TheLoadRunsThePixelStepOnlyAfterTheHeaderAndItsChecks) {
  const std::string invalid = "Cannot load image. Invalid or unexpected %s image format.";
  const struct {
    const char* Name;
    Bytes Data;
    std::int64_t Start;  // where the stream is when the load starts
    std::string Error;   // "%s" stands for the format's name; "" for a picture
    Bytes Pixels;
  } cases[] = {
      {"a picture", Skeleton(2, 1, 8, {5, 6}), 0, "", {5, 6}},
      {"a picture further on in the stream", Skeleton(1, 2, 8, {7, 8}, {1, 2, 3}), 3, "", {7, 8}},
      {"another format", Bytes{'N', 'O', 1, 0, 1, 0, 8, 0}, 0, invalid, {}},
      {"a header cut short", Bytes{'S', 'K', 1}, 0, invalid, {}},
      {"no columns", Skeleton(0, 3, 8), 0, invalid, {}},
      {"no rows", Skeleton(3, 0, 8), 0, invalid, {}},
      {"beyond the pixel cap", Skeleton(65535, 65535, 8), 0,
       "Cannot load image. The %s image is too large (65535 x 65535 pixels).", {}},
  };
  for (const auto& c : cases) {
    // Each case runs once on each reader; both must behave alike, with only the name in the texts
    // changing.
    for (const bool picky : {false, true}) {
      // Made through the class factory, so the test also covers Create for both classes.
      std::unique_ptr<TGraphic> made = (picky ? TPickyReader::StaticClass() : TSkeletonReader::StaticClass()).Create();
      auto& reader = dynamic_cast<TSkeletonReader&>(*made);
      const std::string format = picky ? "PICKY" : "SKELETON";
      const std::string name = std::string(c.Name) + " (" + format + ")";
      // A good load first, so each reader holds a picture and pixelSteps is 1 before the case
      // runs.
      ASSERT_EQ(LoadError(reader, Skeleton(1, 1, 8, {9})), "") << name;
      std::string expected = c.Error;
      // Only the first "%s" is replaced; the size text's numbers are already written out.
      if (const std::size_t at = expected.find("%s"); at != std::string::npos) expected.replace(at, 2, format);
      EXPECT_EQ(LoadError(reader, c.Data, c.Start), expected) << name;
      // A refused case must not reach the pixel step, so the count stays at 1; a picture makes it
      // 2.
      EXPECT_EQ(reader.pixelSteps, c.Error.empty() ? 2 : 1) << name;
      if (c.Error.empty()) {
        // For the case that starts at 3, the pixel step must also begin at 3.
        EXPECT_EQ(reader.positionAtPixels, c.Start) << name;
        EXPECT_EQ(reader.headerIndex, picky ? 2 : 0) << name;
        EXPECT_EQ(Grey(reader), c.Pixels) << name;
      } else {
        // The old picture was released before the failure, so nothing of the earlier good load
        // remains.
        EXPECT_TRUE(reader.Empty()) << name << ": the old picture is released first";
      }
    }
  }
}

TEST(ReaderGraphic, ReadersOrderTheirOwnChecksAndNameTheirClass) {
  // The picky reader's own check comes before the size.
  TPickyReader picky;
  // Depth 16 with 65535 x 65535 gives "depth", not the size error, so the reader's own check comes
  // first.
  EXPECT_EQ(LoadError(picky, Skeleton(65535, 65535, 16)), "depth");
  EXPECT_EQ(LoadError(picky, Skeleton(1, 1, 16, {1})), "depth");
  // Neither refused load reached the pixel step.
  EXPECT_EQ(picky.pixelSteps, 0);
  TSkeletonReader plain;
  // The plain reader has no depth check, so the same bytes load.
  EXPECT_EQ(LoadError(plain, Skeleton(1, 1, 16, {1})), "");

  // The class helper: one class each, named, making its own reader.
  const TGraphicClass& skeleton = TSkeletonReader::StaticClass();
  const TGraphicClass& pickyClass = TPickyReader::StaticClass();
  EXPECT_STREQ(skeleton.Name, "TSkeletonReader");
  EXPECT_STREQ(pickyClass.Name, "TPickyReader");
  EXPECT_NE(&skeleton, &pickyClass);
  EXPECT_EQ(&skeleton.Create()->ClassType(), &skeleton);
  EXPECT_EQ(&pickyClass.Create()->ClassType(), &pickyClass);
  // The factory makes the derived class itself, not only something with its class pointer.
  EXPECT_NE(dynamic_cast<TPickyReader*>(pickyClass.Create().get()), nullptr);

  // The base reader reads no format.
  TReaderGraphic base;
  // The base reader's load raises an invalid-graphic error for any data, and its picture stays
  // empty.
  EXPECT_NE(LoadError(base, Skeleton(1, 1, 8, {1})), "");
  EXPECT_TRUE(base.Empty());
}

}  // namespace
