// The mark record's layout and defaults, and mark files: round trips,
// placement of the embedded pictures, damaged and crafted files.

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "app/messages.h"
#include "app/routines.h"
#include "core/bmp.h"
#include "core/streams.h"
#include "imaging/mark.h"
#include "imaging_fixture.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Turns a saved mark file's compressed bytes back into its payload, the record followed by the BMP
// streams; the EXPECT makes a failed decompression a test failure instead of a silent empty
// result.
Bytes Unpack(const Bytes& packed) {
  TMemoryStream source(packed);
  TMemoryStream dest;
  EXPECT_TRUE(DecompressStream(source, dest));
  return dest.Bytes();
}

// Compresses a payload the same way a saved file is compressed, so a payload edited in memory can
// go to LoadMarkData as if it had been read from disk.
Bytes Pack(const Bytes& payload) {
  TMemoryStream source(payload);
  TMemoryStream dest;
  EXPECT_TRUE(CompressStream(zcDefault, source, dest));
  return dest.Bytes();
}

// Writes v little-endian: byte i takes bits 8i to 8i+7, so 0x44332211 at offset 10 gives 11, 22,
// 33, 44 at offsets 10 to 13. There is no bounds check, so at + 3 must lie inside b.
void Put32(Bytes& b, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (8 * i));
}

// Reads four bytes little-endian, the inverse of Put32; each byte is widened before shifting so
// the top byte is not shifted as a signed int.
std::uint32_t Get32(const Bytes& b, std::size_t at) {
  return static_cast<std::uint32_t>(b[at]) | (static_cast<std::uint32_t>(b[at + 1]) << 8) |
         (static_cast<std::uint32_t>(b[at + 2]) << 16) | (static_cast<std::uint32_t>(b[at + 3]) << 24);
}

// The defaults written out byte by byte from the record's table.
Bytes ExpectedDefaults() {
  // Starts from a record of all zero bytes, so every offset not written below must read back as
  // zero.
  Bytes b(TMarkInfo::Size, 0);
  // Writes a length-prefixed string: the length byte at at, then the characters. For example,
  // "V3.09" puts 5 at offset 0 and the five characters at offsets 1 to 5.
  auto text = [&](std::size_t at, const char* s) {
    b[at] = static_cast<std::uint8_t>(std::strlen(s));
    std::memcpy(b.data() + at + 1, s, std::strlen(s));
  };
  // Copies raw byte values in order from at onward; multi-byte fields are given byte by byte, as
  // they lie in the record.
  auto bytes = [&](std::size_t at, std::initializer_list<int> v) {
    for (int x : v) b[at++] = static_cast<std::uint8_t>(x);
  };
  text(0, "V3.09");
  text(32, "mark1");
  text(5471, "Arial");
  bytes(5576, {0xFF, 0xFF, 0xFF, 0x00});
  bytes(5580, {9, 0, 0, 0});
  bytes(5598, {0xFF, 0xFF, 0xFF, 0x00});
  bytes(5637, {0xFF, 0xFF, 0xFF});
  bytes(5642, {100, 0, 100, 0, 100, 0, 100, 0});
  bytes(5650, {0xFF, 0xFF, 0xFF, 0x00});
  bytes(5662, {5, 0, 5, 0, 0xFF, 0xFF, 0xFF, 0x00});
  bytes(5670, {0, 50, 0, 2, 1});
  bytes(5707, {0x00, 0x00, 0xC8, 0x42});
  return b;
}

// Shares ImagingTest's program folder, so Dir() is also where GetMarkFileName makes its spm
// folder.
class MarkFileTest : public ImagingTest {
 protected:
  // A mark with a picture and the three companions as asked.
  void MakeMark(TMark& m, int width, bool background, bool frame, bool mask) {
    m.AddMark("");
    m.Layers[0].Record.SetPictureType(".bmp");
    m.Layers[0].Record.SetStoredPictureType(".bmp");
    m.Layers[0].Picture = PatternBitmap(width, 3, 1);
    // Each companion gets its own size and seed (for width 3: background 4 x 2, frame 5 x 4, mask
    // 3 x 5), so streams that were swapped or misplaced would not compare equal.
    if (background) m.Layers[0].Background = PatternBitmap(width + 1, 2, 2);
    if (frame) m.Layers[0].Frame = PatternBitmap(width + 2, 4, 3);
    if (mask) m.Layers[0].Mask = PatternBitmap(width, 5, 4);
  }
};

}  // namespace

TEST_F(MarkFileTest, DefaultsLieAtTheirByteOffsets) {
  TMarkInfo r;
  InitMarkInfo(r);
  const Bytes expected = ExpectedDefaults();
  const Bytes bytes = r.Bytes();
  ASSERT_EQ(bytes.size(), expected.size());
  // Comparing byte by byte makes a failure name the first offset that differs.
  for (std::size_t i = 0; i < expected.size(); ++i) {
    ASSERT_EQ(bytes[i], expected[i]) << "byte " << i;
  }
  EXPECT_EQ(r.SourceScale(), 100.0f);
  EXPECT_EQ(r.MaskRect(), (TRect{0, 0, 0, 0}));
  EXPECT_EQ(r.BevelOuter(), 2);
  // Defaults replace whatever a record held.
  r.SetU8(TMarkInfo::oReservedTail + 5, 7);
  // InitMarkInfo must overwrite every byte, the reserved tail included, not only the named fields.
  InitMarkInfo(r);
  EXPECT_EQ(r.U8(TMarkInfo::oReservedTail + 5), 0);
}

TEST_F(MarkFileTest, TheReservedTailReadsAndComparesAsBytes) {
  // A record whose tail was written (and zeroed again) equals one whose
  // tail never was; a single byte anywhere in it tells them apart, and
  // reads across the end of the fields see the bytes as stored.
  const std::size_t last = TMarkInfo::Size - 1;
  // Tries the first byte of the reserved tail, a byte deep inside it, and the record's last byte.
  for (std::size_t at : {std::size_t{TMarkInfo::oReservedTail}, std::size_t{TMarkInfo::oReservedTail + 1000}, last}) {
    SCOPED_TRACE(at);
    TMarkInfo plain;
    TMarkInfo written;
    written.SetU8(at, 0x5A);
    EXPECT_FALSE(plain == written);
    EXPECT_EQ(written.Bytes()[at], 0x5A);
    // Rebuilding a record from its bytes keeps the tail byte, so equality covers the whole record.
    EXPECT_EQ(TMarkInfo(written.Bytes()), written);
    // Pieces splits the record in two. The index at minus the first piece's size is only valid
    // because the split lies at or before oReservedTail.
    const auto pieces = written.Pieces();
    EXPECT_EQ(pieces[0].size() + pieces[1].size(), TMarkInfo::Size);
    EXPECT_EQ(pieces[1][at - pieces[0].size()], 0x5A);
    written.SetU8(at, 0);
    EXPECT_EQ(plain, written);
  }
  TMarkInfo r;
  // Stored little-endian from oReservedTail - 2: bytes 0x11 and 0x22 fall before the tail and 0x33
  // and 0x44 inside it, so the 16-bit read one byte earlier gives 0x3322.
  r.SetU32(TMarkInfo::oReservedTail - 2, 0x44332211u);  // two bytes on either side
  EXPECT_EQ(r.U8(TMarkInfo::oReservedTail), 0x33);
  EXPECT_EQ(r.U16(TMarkInfo::oReservedTail - 1), 0x3322);
  EXPECT_EQ(r.U32(TMarkInfo::oReservedTail - 2), 0x44332211u);
  // A 16-bit write at the last byte would run one past the record, so it throws; so does building
  // a record from Size - 1 bytes.
  EXPECT_THROW(r.SetU16(last, 1), ERangeError);
  EXPECT_THROW(TMarkInfo(std::vector<std::uint8_t>(TMarkInfo::Size - 1)), ERangeError);
}

TEST_F(MarkFileTest, ShortStringsClampOnReadingAndCutOnCharacters) {
  TMarkInfo r;
  // The length byte of 200 exceeds the field's ten bytes; reading clamps to ten, so Version
  // returns exactly ABCDEFGHIJ and does not run into the next field.
  r.SetU8(TMarkInfo::oVersion, 200);  // longer than its ten bytes
  r.SetRaw(1, Bytes{'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H', 'I', 'J'});
  EXPECT_EQ(r.Version(), "ABCDEFGHIJ");
  EXPECT_EQ(r.U8(TMarkInfo::oName), 0);  // the next field is untouched

  // 29 bytes of ASCII and a two-byte character do not fit in 30 bytes.
  r.SetName(std::string(29, 'x') + "\xC3\xA9");
  // The two-byte character would need 31 bytes, so it is dropped whole rather than split, leaving
  // 29 bytes.
  EXPECT_EQ(r.Name(), std::string(29, 'x'));
  // A text piece holds 100 bytes: 99 ASCII bytes and a three-byte character would need 102, so the
  // character is dropped.
  r.SetTextPiece(50, std::string(99, 'a') + "\xE4\xB8\xAD");  // a three-byte character
  EXPECT_EQ(r.TextPiece(50), std::string(99, 'a'));
  // Piece n's length byte sits at 320 + 101 * n (a length byte plus 100 bytes); for n = 50 that is
  // offset 5370, which holds 99.
  EXPECT_EQ(r.U8(320 + 101 * 50), 99);
  r.SetTextPiece(0, "\xE4\xB8\xAD\xE6\x96\x87");
  EXPECT_EQ(r.TextPiece(0), "\xE4\xB8\xAD\xE6\x96\x87");
  // Piece 51 is out of range, and a U32 at Size - 3 would need a fourth byte past the record.
  EXPECT_THROW(r.TextPiece(51), ERangeError);
  EXPECT_THROW(r.U32(TMarkInfo::Size - 3), ERangeError);
}

TEST_F(MarkFileTest, SaveLoadSaveGivesIdenticalBytesForOddRowPadding) {
  // 24-bit BMP rows pad to four bytes, so widths 1, 2 and 3 (rows of 3, 6 and 9 bytes) need 1, 2
  // and 3 padding bytes; the wider companions vary the padding further.
  for (int width : {1, 2, 3}) {
    SCOPED_TRACE(width);
    TMark first;
    MakeMark(first, width, true, true, true);
    first.Layers[0].Record.SetTransparency(37);
    first.Layers[0].Record.SetMaskRect({1, 2, 30, 40});
    const std::string a = Dir() + "a.spm";
    ASSERT_TRUE(first.SaveMarkFile(0, a));

    TMark second;
    second.AddMarkFiles(std::vector<std::string>{a});
    second.LoadMarks();
    EXPECT_TRUE(SamePixels(second.Layers[0].Picture, first.Layers[0].Picture));
    // Loading also fills Pristine with the loaded picture.
    EXPECT_TRUE(SamePixels(second.Layers[0].Pristine, first.Layers[0].Picture));
    EXPECT_TRUE(SamePixels(second.Layers[0].Background, first.Layers[0].Background));
    EXPECT_TRUE(SamePixels(second.Layers[0].Frame, first.Layers[0].Frame));
    EXPECT_TRUE(SamePixels(second.Layers[0].Mask, first.Layers[0].Mask));
    EXPECT_EQ(second.Layers[0].Record, first.Layers[0].Record);
    // PixelAt reads three bytes per pixel, so the pixel comparisons above rely on this format.
    EXPECT_EQ(second.Layers[0].Picture.PixelFormat(), pf24bit);

    const std::string b = Dir() + "b.spm";
    ASSERT_TRUE(second.SaveMarkFile(0, b));
    // Saving the loaded mark must reproduce the first file byte for byte, so no field or padding
    // byte may change in a round trip.
    EXPECT_EQ(testsupport::ReadBytes(a), testsupport::ReadBytes(b));
  }
}

TEST_F(MarkFileTest, PicturesFollowTheRecordInOrder) {
  TMark m;
  MakeMark(m, 3, true, true, true);
  ASSERT_TRUE(m.SaveMarkFile(0, Dir() + "m.spm"));
  // The payload is the record, then the picture, background, frame and mask BMP streams, back to
  // back in that order.
  const Bytes payload = Unpack(testsupport::ReadBytes(Dir() + "m.spm"));
  const TMarkInfo& r = m.Layers[0].Record;
  const std::uint64_t pic = WriteBmp(m.Layers[0].Picture).size();
  EXPECT_EQ(r.PictureLength(), pic);
  // With a picture length p, the background starts at Size + p; each later stream starts where the
  // previous one ends, and the payload ends with the mask.
  EXPECT_EQ(r.BackgroundOffset(), TMarkInfo::Size + pic);
  EXPECT_EQ(r.FrameOffset(), r.BackgroundOffset() + r.BackgroundLength());
  EXPECT_EQ(r.MaskOffset(), r.FrameOffset() + r.FrameLength());
  EXPECT_EQ(payload.size(), r.MaskOffset() + r.MaskLength());
  EXPECT_EQ(Bytes(payload.begin(), payload.begin() + TMarkInfo::Size), r.Bytes());
  // Each stream is a BMP file image starting "BM".
  for (std::uint32_t at : {std::uint32_t{TMarkInfo::Size}, r.BackgroundOffset(), r.FrameOffset(), r.MaskOffset()}) {
    EXPECT_EQ(payload[at], 'B');
    EXPECT_EQ(payload[at + 1], 'M');
  }
}

TEST_F(MarkFileTest, AbsentPicturesTakeNoBytes) {
  TMark m;
  MakeMark(m, 2, false, false, false);
  // An earlier load may have left lengths; a removed picture writes 0.
  m.Layers[0].Record.SetMaskLength(999);
  m.Layers[0].Record.SetMaskOffset(1234);
  ASSERT_TRUE(m.SaveMarkFile(0, Dir() + "m.spm"));
  const Bytes payload = Unpack(testsupport::ReadBytes(Dir() + "m.spm"));
  const TMarkInfo& r = m.Layers[0].Record;
  EXPECT_EQ(r.BackgroundLength(), 0u);
  EXPECT_EQ(r.FrameLength(), 0u);
  EXPECT_EQ(r.MaskLength(), 0u);
  EXPECT_EQ(r.MaskOffset(), 1234u);  // the offset of an absent picture keeps its value
  // With no companions, the payload is just the record and the picture.
  EXPECT_EQ(payload.size(), TMarkInfo::Size + r.PictureLength());

  TMark onlyMask;
  MakeMark(onlyMask, 1, false, false, true);
  ASSERT_TRUE(onlyMask.SaveMarkFile(0, Dir() + "k.spm"));
  // With only a mask, it starts right after the picture, because the background and frame take
  // zero bytes.
  EXPECT_EQ(onlyMask.Layers[0].Record.MaskOffset(), TMarkInfo::Size + onlyMask.Layers[0].Record.PictureLength());
  TMark back;
  back.AddMark(Dir() + "k.spm");
  back.LoadMarks();
  EXPECT_TRUE(SamePixels(back.Layers[0].Mask, onlyMask.Layers[0].Mask));
  EXPECT_TRUE(back.Layers[0].Background.Empty());
  EXPECT_TRUE(back.Layers[0].Frame.Empty());
}

TEST_F(MarkFileTest, ReservedBytesSurviveLoadAndSave) {
  TMark m;
  MakeMark(m, 3, false, false, false);
  m.Layers[0].Record.SetShortString(TMarkInfo::oReserved, 20, "kept");
  m.Layers[0].Record.SetU8(TMarkInfo::oReservedTail, 0xAB);
  m.Layers[0].Record.SetU8(TMarkInfo::Size - 1, 0xCD);
  m.Layers[0].Record.SetU8(TMarkInfo::oEditorSwitch, 3);
  ASSERT_TRUE(m.SaveMarkFile(0, Dir() + "r.spm"));
  TMark back;
  back.AddMark(Dir() + "r.spm");
  back.LoadMarks();
  EXPECT_EQ(back.Layers[0].Record.ShortString(TMarkInfo::oReserved, 20), "kept");
  EXPECT_EQ(back.Layers[0].Record.U8(TMarkInfo::oReservedTail), 0xAB);
  EXPECT_EQ(back.Layers[0].Record.U8(TMarkInfo::Size - 1), 0xCD);
  EXPECT_EQ(back.Layers[0].Record.EditorSwitch(), 3);
}

TEST_F(MarkFileTest, EmptyPictureTypeLoadsTheRecordOnly) {
  TMark m;
  MakeMark(m, 3, true, false, true);
  m.Layers[0].Record.SetPictureType("");
  ASSERT_TRUE(m.SaveMarkFile(0, Dir() + "t.spm"));
  // An empty picture type still saves the picture stream, but loading such a file restores only
  // the record and leaves every bitmap empty.
  EXPECT_GT(m.Layers[0].Record.PictureLength(), 0u);
  TMark back;
  back.AddMark(Dir() + "t.spm");
  back.LoadMarks();
  EXPECT_EQ(back.Layers[0].Record, m.Layers[0].Record);
  EXPECT_TRUE(back.Layers[0].Picture.Empty());
  EXPECT_TRUE(back.Layers[0].Background.Empty());
  EXPECT_TRUE(back.Layers[0].Mask.Empty());
}

TEST_F(MarkFileTest, MarkSetLoadsEveryFileInLayerOrder) {
  std::vector<std::string> files;
  for (int i = 0; i < 3; ++i) {
    TMark m;
    MakeMark(m, i + 1, false, false, false);
    m.Layers[0].Record.SetAnchor(static_cast<std::uint8_t>(i));
    files.push_back(Dir() + "layer" + std::to_string(i) + ".spm");
    ASSERT_TRUE(m.SaveMarkFile(0, files.back()));
  }
  // A path that does not exist still counts as a mark, making four.
  files.push_back(Dir() + "missing.spm");
  TMark set;
  set.AddMarkFiles(files);
  ASSERT_EQ(set.Count(), 4);
  // The missing file does not make LoadMarks throw; its layer keeps the defaults and no picture.
  set.LoadMarks();
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(set.Layers[static_cast<std::size_t>(i)].Record.Anchor(), i);
    EXPECT_EQ(set.Layers[static_cast<std::size_t>(i)].Picture.Width(), i + 1);
    EXPECT_EQ(set.Layers[static_cast<std::size_t>(i)].FileName, files[static_cast<std::size_t>(i)]);
  }
  // A missing file leaves its mark with the defaults and no picture.
  TMarkInfo defaults;
  InitMarkInfo(defaults);
  EXPECT_EQ(set.Layers[3].Record, defaults);
  EXPECT_TRUE(set.Layers[3].Picture.Empty());
  EXPECT_EQ(set.Layers.size(), 4u);
}

TEST_F(MarkFileTest, GetMarkFileNameMakesTheFolderAndRefusesEscapes) {
  // The first call creates the spm folder as a side effect.
  EXPECT_FALSE(DirectoryExists(Dir() + "spm"));
  EXPECT_EQ(GetMarkFileName("logo"), Dir() + "spm/logo.spm");
  EXPECT_TRUE(DirectoryExists(Dir() + "spm"));
  // Every plain file name is a mark name, dots and backslashes included.
  for (const char* good : {"Überschrift 2", "v1..2", "Sale...", "...", "a\\b", ".hidden", "x.spm"}) {
    EXPECT_EQ(GetMarkFileName(good), Dir() + "spm/" + good + ".spm") << good;
  }
  // Refused names give an empty string: empty, ".", "..", any name with a slash, and one with an
  // embedded NUL (built with an explicit length of 3 so the NUL is kept).
  for (const std::string& bad : {std::string(""), std::string("../x"), std::string("a/b"), std::string("."),
                                 std::string(".."), std::string("/"), std::string("a\0b", 3)}) {
    EXPECT_EQ(GetMarkFileName(bad), "") << bad;
  }
}

TEST_F(MarkFileTest, DamagedFilesFailCleanlyAndChangeNothing) {
  TMark good;
  MakeMark(good, 3, true, true, true);
  ASSERT_TRUE(good.SaveMarkFile(0, Dir() + "g.spm"));
  const Bytes packed = testsupport::ReadBytes(Dir() + "g.spm");
  const Bytes payload = Unpack(packed);
  const std::string damagedText = GetMessageText(msg::MarkFileDamaged);
  ASSERT_FALSE(damagedText.empty());

  TMarkInfo before;
  InitMarkInfo(before);
  before.SetAnchor(7);
  // Each damaged case must throw EMarkFileError with the damaged-file text and leave the record
  // and the passed bitmaps as they were, so a failed load changes nothing.
  auto expectDamaged = [&](const Bytes& file, const char* what) {
    SCOPED_TRACE(what);
    TMarkInfo record = before;
    TBitmap picture = PatternBitmap(2, 2), mask = PatternBitmap(1, 1), frame, background;
    try {
      TMark::LoadMarkData(file, record, &mask, &frame, &background, &picture);
      ADD_FAILURE() << "no error";
    } catch (const EMarkFileError& e) {
      EXPECT_EQ(std::string(e.what()), damagedText);
    }
    EXPECT_EQ(record, before);
    EXPECT_TRUE(SamePixels(picture, PatternBitmap(2, 2)));
    EXPECT_TRUE(SamePixels(mask, PatternBitmap(1, 1)));
  };

  // Flipping two bytes in the middle of the compressed stream damages the zlib data itself.
  Bytes broken = packed;
  broken[broken.size() / 2] ^= 0x5A;
  broken[broken.size() / 2 + 1] ^= 0xA5;
  expectDamaged(broken, "damaged zlib");
  // The first 40 bytes alone, an empty file, and a 1000-byte payload shorter than the record cover
  // truncation at each stage.
  expectDamaged(Bytes(packed.begin(), packed.begin() + 40), "cut short");
  expectDamaged(Bytes{}, "empty");
  expectDamaged(Pack(Bytes(payload.begin(), payload.begin() + 1000)), "payload shorter than the record");

  Bytes crafted = payload;
  // 0xFFFFFFF0 + 0x20 is 0x100000010, which wraps to 0x10 in 32 bits and would pass an end check
  // done in 32-bit arithmetic.
  Put32(crafted, TMarkInfo::oBackgroundOffset, 0xFFFFFFF0u);
  Put32(crafted, TMarkInfo::oBackgroundLength, 0x20u);
  expectDamaged(Pack(crafted), "offset + length wraps in 32 bits");
  crafted = payload;
  // The mask is the last stream, so one byte more than its length puts its end one byte past the
  // payload.
  Put32(crafted, TMarkInfo::oMaskLength, Get32(payload, TMarkInfo::oMaskLength) + 1);
  expectDamaged(Pack(crafted), "mask one byte beyond the data");
  crafted = payload;
  Put32(crafted, TMarkInfo::oPictureLength, 0xFFFFFFFFu);
  expectDamaged(Pack(crafted), "picture length beyond the data");

  // A picture stream that is no BMP is the BMP reader's error.
  crafted = payload;
  // Replacing the picture stream's leading 'B' makes the BMP reader raise its own error, not a
  // mark file error; the record is still unchanged.
  crafted[TMarkInfo::Size] = 'X';
  TMarkInfo record = before;
  TBitmap picture;
  EXPECT_THROW(TMark::LoadMarkData(Pack(crafted), record, nullptr, nullptr, nullptr, &picture), EInvalidGraphic);
  EXPECT_EQ(record, before);

  // A length whose bitmap pointer is absent is not read at all.
  crafted = payload;
  // The frame offset points far beyond the data, but no frame pointer is passed, so it is never
  // checked and the picture still loads.
  Put32(crafted, TMarkInfo::oFrameOffset, 0xFFFFFFF0u);
  TMarkInfo r2;
  EXPECT_NO_THROW(TMark::LoadMarkData(Pack(crafted), r2, nullptr, nullptr, nullptr, &picture));
  EXPECT_TRUE(SamePixels(picture, good.Layers[0].Picture));
}

TEST_F(MarkFileTest, LoadMarksStopsAtADamagedFile) {
  // Eight arbitrary bytes are no mark file: unlike a missing file, a damaged one makes LoadMarks
  // throw.
  testsupport::WriteBytes(Dir() + "bad.spm", {1, 2, 3, 4, 5, 6, 7, 8});
  TMark set;
  set.AddMark(Dir() + "bad.spm");
  EXPECT_THROW(set.LoadMarks(), EMarkFileError);
}

TEST_F(MarkFileTest, UnsafeOrUnwritableNamesAreNotSaved) {
  TMark m;
  MakeMark(m, 2, false, false, false);
  std::filesystem::create_directories(Dir() + "spm");
  testsupport::WriteBytes(Dir() + "spm/old.spm", {1, 2, 3});
  // Refused paths: one through "..", names whose part before ".spm" is empty or "..", an embedded
  // NUL, and a folder that does not exist.
  for (const std::string& bad : {Dir() + "spm/../old.spm", Dir() + "spm/.spm", Dir() + "spm/...spm",
                                 Dir() + "spm/a" + std::string(1, '\0') + "b.spm", Dir() + "no/such/folder/m.spm"}) {
    handler_.Boxes.clear();
    EXPECT_FALSE(m.SaveMarkFile(0, bad)) << bad;
    // Each refusal shows exactly one information box with the not-written text, and old.spm keeps
    // its three bytes.
    ASSERT_EQ(handler_.Boxes.size(), 1u) << bad;
    EXPECT_EQ(handler_.Boxes[0].Text, GetMessageText(msg::MarkFileNotWritten));
    EXPECT_EQ(handler_.Boxes[0].Kind, mkInformation);
    EXPECT_EQ(handler_.Boxes[0].Caption, "System message");
  }
  EXPECT_EQ(testsupport::ReadBytes(Dir() + "spm/old.spm"), (Bytes{1, 2, 3}));
  // Mark index 5 does not exist, so nothing is written.
  EXPECT_FALSE(m.SaveMarkFile(5, Dir() + "spm/old.spm"));  // no such mark
  EXPECT_EQ(testsupport::ReadBytes(Dir() + "spm/old.spm"), (Bytes{1, 2, 3}));
  // WriteMarkFile refuses the same paths by raising, without a message.
  handler_.Boxes.clear();
  // WriteMarkFile is the raising form: the ".." path gives EFCreateError, the missing folder some
  // Exception, and no box appears.
  EXPECT_THROW(m.WriteMarkFile(0, Dir() + "spm/../old.spm"), EFCreateError);
  EXPECT_THROW(m.WriteMarkFile(0, Dir() + "no/such/folder/m.spm"), Exception);
  EXPECT_TRUE(handler_.Boxes.empty());
  // Saving over an existing mark file replaces it and leaves no temporary file.
  EXPECT_TRUE(m.SaveMarkFile(0, Dir() + "spm/old.spm"));
  // Only old.spm may remain after it is replaced, which shows no temporary file is left behind.
  int files = 0;
  for (const auto& e : std::filesystem::directory_iterator(Dir() + "spm")) files += e.is_regular_file();
  EXPECT_EQ(files, 1);
  // Names with dots in a row, and folders holding a backslash, are plain.
  std::filesystem::create_directories(Dir() + "back\\slash");
  // Dots in a row and backslashes are plain name characters here; each path saves without a box
  // and loads back the same picture.
  for (const std::string& good : {Dir() + "spm/x..y.spm", Dir() + "spm/Sale....spm", Dir() + "spm/a\\b.spm",
                                  Dir() + "back\\slash/m.spm"}) {
    handler_.Boxes.clear();
    EXPECT_TRUE(m.SaveMarkFile(0, good)) << good;
    EXPECT_TRUE(handler_.Boxes.empty()) << good;
    TMarkInfo record;
    TBitmap picture;
    TMark::LoadMarkFile(good, record, nullptr, nullptr, nullptr, &picture);
    EXPECT_TRUE(SamePixels(picture, m.Layers[0].Picture)) << good;
  }
}

// Python's zlib and Pillow read what we write, apart from our code.
TEST_F(MarkFileTest, FileLayoutReadByAnIndependentReader) {
  if (!testsupport::HavePillow()) GTEST_SKIP() << "Pillow for /usr/bin/python3 is not installed";
  TMark m;
  MakeMark(m, 3, false, true, false);
  m.Layers[0].Record.SetXOffset(-12);
  ASSERT_TRUE(m.SaveMarkFile(0, Dir() + "p.spm"));
  // The file is the payload length as four little-endian bytes, then a zlib stream. The script
  // reads the picture length at 5626, the frame length and offset at 5675, and the signed x offset
  // at 5589, then opens the picture at 134214 and the frame at its offset.
  const char* script = R"(
import sys, zlib, struct, io
from PIL import Image
data = open(sys.argv[1], 'rb').read()
n = struct.unpack('<I', data[:4])[0]
p = zlib.decompress(data[4:])
assert len(p) == n
pl, = struct.unpack_from('<I', p, 5626)
fl, fo = struct.unpack_from('<II', p, 5675)
xo, = struct.unpack_from('<i', p, 5589)
pic = Image.open(io.BytesIO(p[134214:134214 + pl]))
frm = Image.open(io.BytesIO(p[fo:fo + fl]))
print(p[0:6].decode('latin-1'), xo, pic.mode, pic.size, pic.getpixel((2, 1)), frm.size, fo == 134214 + pl)
)";
  auto r = testsupport::Run({"/usr/bin/python3", "-c", script, Dir() + "p.spm"});
  ASSERT_EQ(r.ExitCode, 0) << r.Err;
  // Pillow reports R, G, B, while PixelAt gives B, G, R, so the expected text reorders them. The
  // leading \x05 is the version's length byte, which p[0:6] includes, and True shows the frame
  // directly follows the picture.
  const TBgr px = PixelAt(m.Layers[0].Picture, 2, 1);
  const std::string expected = "\x05V3.09 -12 RGB (3, 3) (" + std::to_string(px.R) + ", " + std::to_string(px.G) +
                               ", " + std::to_string(px.B) + ") (5, 4) True\n";
  EXPECT_EQ(r.Out, expected);
}
