/*
 * Checks the app layer's free helpers and their rules. These cover image types and output names,
 * slash-only paths, character-whole text cuts, day-fraction time, image-pattern matching, moving
 * list rows, the overwrite question, 64-bit file sizes, temporary mark names and message boxes.
 * Compile-time checks first pin down which code types each call accepts. Most tests call the
 * functions directly. Tests built on AppTest get a program folder of their own and a recording
 * window side. The last test needs CreateProgramInfo first, because the one-argument overloads
 * read the output type and filter from ProgramInfo().
 */
#include <fcntl.h>
#include <unistd.h>

#include <regex>
#include <string>
#include <vector>

#include "app/routines.h"
#include "app/settings.h"
#include "app_fixture.h"

// The codes are types: where one is asked for, a bare number or another
// code does not compile.
template <typename T>
constexpr bool ShownAs = requires(T kind) { ShowMsg("", kind, ""); };
template <typename T>
constexpr bool StyledAs = requires(T kind) { MsgStyleOfKind(kind); };
static_assert(ShownAs<TMsgKind> && StyledAs<TMsgKind>);
// An int, an image type or an overwrite answer must each be refused where a message kind is
// wanted.
static_assert(!ShownAs<int> && !ShownAs<TImageType> && !ShownAs<TOverwriteAnswer>);
static_assert(!StyledAs<int> && !StyledAs<TImageType> && !StyledAs<TOverwriteAnswer>);
template <typename T>
constexpr bool NamedAs = requires(T type) { MakeOutputFileName("", type); };
template <typename T>
constexpr bool StoredAs = requires(T type, TProgramInfo& p) { p.OutputFileType = type; };
static_assert(NamedAs<TOutputType> && StoredAs<TOutputType> && !StoredAs<int>);
// Even a std::uint8_t is refused as an output type, as are the other code types.
static_assert(!NamedAs<int> && !NamedAs<TImageType> && !NamedAs<TOverwriteAnswer> && !NamedAs<TMsgKind> &&
              !NamedAs<std::uint8_t>);
static_assert(!StoredAs<TImageType> && !StoredAs<TOverwriteAnswer> && !StoredAs<TMsgKind>);

// Only the text after the last dot of the last path part counts, compared without case.
// "x.jpg.txt" ends in txt and "/photos.jpg/raw" has no extension in its name, so both get the
// fallback code 10, as tiff does.
TEST(ImageTypes, GoByTheLastExtensionInAnyCase) {
  EXPECT_EQ(GetImageType("/a/B.JPG"), TImageType{1});
  EXPECT_EQ(GetImageType("x.Jpeg"), TImageType{1});
  EXPECT_EQ(GetImageType("x.gif"), TImageType{2});
  EXPECT_EQ(GetImageType("x.DIB"), TImageType{3});
  EXPECT_EQ(GetImageType("x.bmp"), TImageType{3});
  EXPECT_EQ(GetImageType("x.png"), TImageType{4});
  EXPECT_EQ(GetImageType("x.pcx"), TImageType{5});
  EXPECT_EQ(GetImageType("x.tga"), TImageType{6});
  EXPECT_EQ(GetImageType("x.tiff"), TImageType{10});
  EXPECT_EQ(GetImageType("x.jpg.txt"), TImageType{10});
  EXPECT_EQ(GetImageType("noextension"), TImageType{10});
  EXPECT_EQ(GetImageType("/photos.jpg/raw"), TImageType{10});
}

// The new extension replaces only what follows the last dot of the name, and a name without one
// gets it appended: the dot in "/out.d" belongs to the folder and does not count.
TEST(OutputNames, FollowTheOutputType) {
  EXPECT_EQ(MakeOutputFileName("/out/Holiday.BMP", TOutputType{1}), "/out/Holiday.jpeg");
  EXPECT_EQ(MakeOutputFileName("/out/a.b.c.png", TOutputType{2}), "/out/a.b.c.gif");
  EXPECT_EQ(MakeOutputFileName("/out/a.jpg", TOutputType{3}), "/out/a.bmp");
  EXPECT_EQ(MakeOutputFileName("/out/a.jpg", TOutputType{4}), "/out/a.png");
  EXPECT_EQ(MakeOutputFileName("/out/a.jpg", TOutputType{5}), "/out/a.pcx");
  EXPECT_EQ(MakeOutputFileName("/out/a.jpg", TOutputType{6}), "/out/a.tga");
  EXPECT_EQ(MakeOutputFileName("/out.d/noext", TOutputType{1}), "/out.d/noext.jpeg");
  // Type 0 keeps a writable source's name.
  EXPECT_EQ(MakeOutputFileName("/out/Mixed.Case.PNG", TOutputType{0}), "/out/Mixed.Case.PNG");
  // A kept extension keeps its case as well.
  EXPECT_EQ(MakeOutputFileName("/out/a.JPG", TOutputType{0}), "/out/a.JPG");
  // A source that is written as BMP data is named so.
  EXPECT_EQ(MakeOutputFileName("/out/scan.page1.TIF", TOutputType{0}), "/out/scan.page1.bmp");
  // A name with no extension is not kept by type 0 either, so it gets .bmp appended.
  EXPECT_EQ(MakeOutputFileName("/out.x/raw", TOutputType{0}), "/out.x/raw.bmp");
  // Unknown types act as "same as the source".
  EXPECT_EQ(MakeOutputFileName("/out/a.gif", TOutputType{7}), "/out/a.gif");
  // Type 200, like 7, falls back to type 0's rule, which turns a tif source into a bmp name.
  EXPECT_EQ(MakeOutputFileName("/out/a.tif", TOutputType{200}), "/out/a.bmp");
}

// Only '/' separates folders, so a colon is part of a name, a bare file name gives "/" as its
// folder, and a dot inside a folder name is not taken as an extension.
TEST(PathHelpers, UseSlashesOnly) {
  EXPECT_EQ(ExtractFilePathSlash("/a/b/c.jpg"), "/a/b/");
  EXPECT_EQ(ExtractFilePathSlash("/a/b/"), "/a/b/");
  EXPECT_EQ(ExtractFilePathSlash("/a:b/c:d.jpg"), "/a:b/");
  EXPECT_EQ(ExtractFilePathSlash("c.jpg"), "/");
  EXPECT_EQ(ExtractFileNameNoExt("name"), "name");
  EXPECT_EQ(ExtractFileNameNoExt("a.b.c"), "a.b");
  EXPECT_EQ(ExtractFileNameNoExt("/x.y/name"), "/x.y/name");
  EXPECT_EQ(ExtractFileName("/a/b.c"), "b.c");
  EXPECT_EQ(ExtractFileExt("/a.b/c"), "");
}

TEST(TextHelpers, ClampAndKeepCharactersWhole) {
  EXPECT_EQ(LeftStr("abcdef", 3), "abc");
  EXPECT_EQ(LeftStr("abc", 10), "abc");
  EXPECT_EQ(LeftStr("abc", -1), "");
  // The count is in bytes, but a character is never cut: "aü" takes three bytes, so two bytes from
  // the left leave only "a", and two from the right of "üa" likewise only "a".
  EXPECT_EQ(LeftStr("aü", 2), "a");
  EXPECT_EQ(RightStr("abcdef", 2), "ef");
  EXPECT_EQ(RightStr("abc", 10), "abc");
  EXPECT_EQ(RightStr("üa", 2), "a");

  const std::string text = "a/b/c";
  // The result is the 1-based position of the last match at or before position length−n+1, or 0
  // when there is none. For "a/b/c" (slashes at 2 and 4), n=3 searches positions 1 to 3 and finds
  // 2, n=5 leaves only "a" and finds none, and any n of 1 or less searches the whole text.
  EXPECT_EQ(LastCharPos('/', text, 0), 4);  // never reads past the end
  EXPECT_EQ(LastCharPos('/', text, 1), 4);
  EXPECT_EQ(LastCharPos('/', text, 2), 4);
  EXPECT_EQ(LastCharPos('/', text, 3), 2);
  EXPECT_EQ(LastCharPos('/', text, 5), 0);
  EXPECT_EQ(LastCharPos('/', text, 100), 0);
  EXPECT_EQ(LastCharPos('/', text, -100), 4);
  EXPECT_EQ(LastCharPos('/', "", 0), 0);

  // Fields are numbered from 1; 0 or a number past the last field gives an empty string, and ";x;"
  // has three fields, the first and third empty.
  EXPECT_EQ(GetField("one;two", ';', 1), "one");
  EXPECT_EQ(GetField("one;two", ';', 2), "two");
  EXPECT_EQ(GetField("one;two", ';', 3), "");
  EXPECT_EQ(GetField("one;two", ';', 0), "");
  EXPECT_EQ(GetField(";x;", ';', 3), "");
  EXPECT_EQ(GetField(";x;", ';', 2), "x");
}

// The argument is a count of days with the time of day as a fraction. Each whole day gives 86400
// seconds, and the fraction is rounded to milliseconds before being cut to whole seconds. So
// 2.9994 s becomes 2999 ms and counts as 2, while 0.9999999999 of a day is 86399.99999 s, which
// rounds to 86400000 ms and carries into a full day.
TEST(TimeToSeconds, CountsWholeSecondsOfASpan) {
  EXPECT_EQ(TimeToSeconds(1 + 10.0 / 86400), 86410);
  EXPECT_EQ(TimeToSeconds(0.5), 43200);
  EXPECT_EQ(TimeToSeconds(2.9994 / 86400), 2);  // 2999 ms
  // A fraction that rounds up to a full day carries into the days.
  EXPECT_EQ(TimeToSeconds(0.9999999999), 86400);
  // 45000 days times 86400 is 3888000000, beyond a signed 32-bit int, so the result must be a
  // 64-bit count.
  EXPECT_EQ(TimeToSeconds(45000 + 3723.0 / 86400), 45000LL * 86400 + 3723);
}

TEST(TimeToSeconds, NowAgreesWithTheSystemClock) {
  // The script counts from the same starting day, so agreeing within five seconds shows Now()
  // counts days from it on the same local clock.
  if (!testsupport::HaveTool("/usr/bin/python3")) GTEST_SKIP() << testsupport::SkipReason("/usr/bin/python3");
  auto r = testsupport::Run({"/usr/bin/python3", "-c",
                             "import datetime\n"
                             "d = datetime.datetime.now() - datetime.datetime(1899, 12, 30)\n"
                             "print(repr(d.total_seconds()))"});
  ASSERT_EQ(r.ExitCode, 0) << r.Err;
  const double theirs = std::stod(r.Out);
  const double ours = static_cast<double>(TimeToSeconds(Now()));
  EXPECT_NEAR(ours, theirs, 5.0);
}

// Patterns are matched against the end of the name without case, so "picture.gif.txt" and a bare
// "gif" fail. In this build an empty pattern and a lone "*" match nothing: "q.txt" and "" are not
// images although "*" is listed.
TEST(ImageFiles, MatchThePatternsAtTheEnd) {
  TStringList patterns;
  SplitString(DefaultImageFilter, patterns, ';');
  EXPECT_TRUE(IsImageFile("/a/PICTURE.GIF", patterns));
  EXPECT_TRUE(IsImageFile("x.jpeg", patterns));
  EXPECT_FALSE(IsImageFile("/a/picture.gif.txt", patterns));
  EXPECT_FALSE(IsImageFile("gif", patterns));
  TStringList withEmpty;
  SplitString("*.abc;;*", withEmpty, ';');
  EXPECT_TRUE(IsImageFile("q.ABC", withEmpty));
  EXPECT_FALSE(IsImageFile("q.txt", withEmpty));
  EXPECT_FALSE(IsImageFile("", withEmpty));
}

namespace {

// A vector-backed list that records the row last passed to Select, so the tests can see what
// MoveListItem changed; Insert always adds an unchecked row.
class TVectorItems : public TListItems {
 public:
  struct TItem {
    std::string Caption;
    std::vector<std::string> Sub;
    bool Checked = false;
  };
  std::vector<TItem> Items;
  int Selected = -1;
  int Count() const override { return static_cast<int>(Items.size()); }
  std::string Caption(int i) const override { return Items.at(static_cast<std::size_t>(i)).Caption; }
  std::vector<std::string> SubItems(int i) const override { return Items.at(static_cast<std::size_t>(i)).Sub; }
  void Delete(int i) override { Items.erase(Items.begin() + i); }
  void Insert(int i, const std::string& caption, const std::vector<std::string>& sub) override {
    Items.insert(Items.begin() + i, TItem{caption, sub, false});
  }
  void Select(int i) override { Selected = i; }
  std::string Captions() const {
    std::string s;
    for (const auto& it : Items) s += it.Caption;
    return s;
  }
};

}  // namespace

TEST(MoveListItem, MovesInsideTheListOnly) {
  TVectorItems list;
  // Every row starts checked, so the test can see that a move does not carry the check mark.
  list.Items = {{"a", {"1"}, true}, {"b", {"2"}, true}, {"c", {"3", "x"}, true}};
  // A move that would leave the list, stay in place or reach far past the end is refused without
  // touching the rows or the selection.
  EXPECT_FALSE(MoveListItem(list, 0, -1));
  EXPECT_FALSE(MoveListItem(list, 2, 1));
  EXPECT_FALSE(MoveListItem(list, 1, 0));
  EXPECT_FALSE(MoveListItem(list, 0, 2147483647));
  EXPECT_EQ(list.Captions(), "abc");
  EXPECT_EQ(list.Selected, -1);

  // Moving row 2 up by two puts it first and selects its new index 0; the moved row's sub-item
  // texts go with it.
  EXPECT_TRUE(MoveListItem(list, 2, -2));
  EXPECT_EQ(list.Captions(), "cab");
  EXPECT_EQ(list.Selected, 0);
  EXPECT_EQ(list.Items[0].Sub, (std::vector<std::string>{"3", "x"}));
  EXPECT_FALSE(list.Items[0].Checked);  // only the texts travel
}

// Five existing targets in a row, answered in turn: which are replaced
// (Y) or kept (N), and how many questions were asked.
TEST(OverwriteRule, AllYesAndAllNoHoldForTheRestAndEveryOtherAnswerForOneFile) {
  // Each case lists exactly as many answers as the rule must ask for, since an all-yes or all-no
  // answer stops the questions for every later target.
  const struct {
    const char* Name;
    std::vector<TOverwriteAnswer> Answers;
    const char* Replaced;
  } cases[] = {
      {"yes, no, all yes", {owYes, owNo, owAllYes}, "YNYYY"},
      {"no, all no", {owNo, owAllNo}, "NNNNN"},
      {"all yes", {owAllYes}, "YYYYY"},
      {"all no", {owAllNo}, "NNNNN"},
      {"yes, all no", {owYes, owAllNo}, "YNNNN"},
      // An answer that is none of the four keeps its file and holds for
      // nothing after it.
      {"none of the four", {TOverwriteAnswer{7}, owYes, TOverwriteAnswer{-1}, owNo, owAllYes}, "NYNNY"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TOverwriteRule rule;
    std::size_t asked = 0;
    std::string replaced;
    for (int target = 0; target < 5; ++target) {
      // The lambda is the question, called only while the rule holds no standing answer; at()
      // throws if the rule asks more often than the case allows.
      replaced += rule.Replace([&] { return c.Answers.at(asked++); }) ? 'Y' : 'N';
    }
    EXPECT_EQ(replaced, c.Replaced);
    // Equal counts also prove that no needed question was skipped.
    EXPECT_EQ(asked, c.Answers.size());
    // ReplacesAll reports only a standing all-yes, never a standing all-no.
    EXPECT_EQ(rule.ReplacesAll(), c.Answers.back() == owAllYes);
  }
  // Nobody to ask is a No, for this target alone.
  TOverwriteRule unasked;
  EXPECT_FALSE(unasked.Replace(nullptr));
  // A null question is not kept as a standing answer: the next call asks again and gets Yes.
  EXPECT_TRUE(unasked.Replace([] { return owYes; }));
}

TEST_F(AppTest, FileSizesAreSixtyFourBit) {
  const std::string big = Dir() + "big.bin";
  int fd = ::open(big.c_str(), O_CREAT | O_WRONLY, 0644);
  ASSERT_GE(fd, 0);
  // 5 GiB is past 32 bits. ftruncate makes a sparse file of that size without writing data, and
  // the size check is skipped where the file system refuses.
  const bool sparse = ::ftruncate(fd, 5LL * 1024 * 1024 * 1024) == 0;
  ::close(fd);
  if (sparse) {
    EXPECT_EQ(GetFileSizeByName(big), 5LL * 1024 * 1024 * 1024);
  }
  // A missing file and a folder both report 0.
  EXPECT_EQ(GetFileSizeByName(Dir() + "missing"), 0);
  EXPECT_EQ(GetFileSizeByName(Dir()), 0);
}

TEST_F(AppTest, TempMarkNamesLieInTheMarkFolder) {
  // Dir() is escaped so that dots and other regex signs in the folder path match literally; the
  // name must be the mark folder, then ~temp, a number and the extension asked for.
  const std::regex form(std::regex_replace(Dir(), std::regex(R"([.^$|()\[\]{}*+?\\])"), R"(\$&)") +
                        R"(spm/~temp(\d+)\.bmp)");
  for (int i = 0; i < 50; ++i) {
    std::smatch m;
    const std::string name = GetTempMarkFileName(".bmp");
    ASSERT_TRUE(std::regex_match(name, m, form)) << name;
    // The number must stay below 10100000 in each of the fifty draws.
    EXPECT_LT(std::stol(m[1]), 10100000);
  }
  // Making a name does not create the spm folder.
  EXPECT_FALSE(DirectoryExists(Dir() + "spm"));
}

TEST_F(AppTest, MessageBoxesGoThroughTheWindowSide) {
  // With the recording handler in place, ShowMsg returns the handler's set answer and records one
  // box with the caption passed in.
  handler_.Answer = idYes;
  EXPECT_EQ(ShowMsg("Go on?", TMsgKind{5}, SystemMessageCaption), idYes);
  ASSERT_EQ(handler_.Boxes.size(), 1u);
  EXPECT_EQ(handler_.Boxes[0].Caption, "System message");
  // Each ProcessMessages call is passed on to the handler once.
  ProcessMessages();
  EXPECT_EQ(handler_.Pumps, 1);

  // With no handler, ShowMsg writes "caption: text" to stderr and answers by kind: Cancel for 4,
  // No for 5 and OK for the rest, including an unknown 42.
  SetGuiHandler(nullptr);
  testing::internal::CaptureStderr();
  EXPECT_EQ(ShowMsg("x", TMsgKind{0}, "c"), idOK);
  EXPECT_EQ(ShowMsg("x", TMsgKind{2}, "c"), idOK);
  EXPECT_EQ(ShowMsg("x", TMsgKind{4}, "c"), idCancel);
  EXPECT_EQ(ShowMsg("x", TMsgKind{5}, "c"), idNo);
  EXPECT_EQ(ShowMsg("x", TMsgKind{42}, "c"), idOK);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("c: x"), std::string::npos);
  // Without a handler, ProcessMessages must simply return.
  ProcessMessages();

  EXPECT_EQ(MsgStyleOfKind(TMsgKind{3}).Flags, 16u);
  EXPECT_EQ(MsgStyleOfKind(TMsgKind{1}).Flags, 64u);
  EXPECT_EQ(MsgStyleOfKind(TMsgKind{2}).Flags, 48u);
  EXPECT_EQ(MsgStyleOfKind(TMsgKind{4}).Flags, 65u);
  EXPECT_EQ(MsgStyleOfKind(TMsgKind{5}).Flags, 36u);
  // Kind −1, which is no known kind, gets the same flags as kind 1.
  EXPECT_EQ(MsgStyleOfKind(TMsgKind{-1}).Flags, 64u);
}

// The one-argument overloads take the output type and the filter from ProgramInfo(), so
// CreateProgramInfo must come first; an emptied filter makes every name a non-image.
TEST_F(AppTest, OutputNamesAndImageTestsUseTheSettings) {
  CreateProgramInfo();
  ProgramInfo().OutputFileType = otJpeg;
  EXPECT_EQ(MakeOutputFileName("/o/a.png"), "/o/a.jpeg");
  EXPECT_TRUE(IsImageFile("/o/a.TGA"));
  ProgramInfo().ImageFilter.Clear();
  EXPECT_FALSE(IsImageFile("/o/a.TGA"));
}
