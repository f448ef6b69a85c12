// The skin author's checks: the four stored designs pass them, and each
// kind of fault they look for is caught when it is put into a skin.

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>

#include "core/bitmap.h"
#include "core/bmp.h"
#include "core/inifile.h"
#include "skin/author/skin_builder.h"
#include "skin/author/skin_check.h"

namespace {

// True when any problem text contains part anywhere in it, so each case's expected text can be
// just a fragment of the full message. An empty problem list gives false.
bool Mentions(const std::vector<std::string>& problems, const std::string& part) {
  return std::any_of(problems.begin(), problems.end(),
                     [&](const std::string& p) { return p.find(part) != std::string::npos; });
}

// Puts one problem per line for the failure message; an empty list gives an empty string, which is
// what a passing skin shows.
std::string Joined(const std::vector<std::string>& problems) {
  std::string all;
  for (const std::string& p : problems) all += p + "\n";
  return all;
}

// Gives a reference into s.Pictures, so callers change the picture inside the skin source itself.
// The first entry with that name wins. An unknown name throws, and gtest reports the uncaught
// exception as a failure of the running test.
TSkinPicture& PictureOf(TSkinSource& s, const std::string& name) {
  for (auto& [entry, picture] : s.Pictures) {
    if (entry == name) return picture;
  }
  throw std::runtime_error("no picture " + name);
}

// Reads the skin's description text into a TIniFile, writes the one key and stores the text back
// in s.Ini. Only the text form is kept, so every change has to go back through s.Ini.
void SetKey(TSkinSource& s, const std::string& section, const std::string& key, const std::string& value) {
  TIniFile ini = TIniFile::FromText(s.Ini);
  ini.WriteString(section, key, value);
  s.Ini = ini.Text();
}

// Paints the opaque pixels of one frame (of frames side by side), inset
// pixels in from its edges, in colour.
void Repaint(TSkinPicture& p, int frame, int frames, TRgb colour, int inset = 0) {
  // Frames lie side by side, so frame n (counted from 1) spans columns (n-1)*w to n*w-1. For a
  // width of 92 and 4 frames, w is 23 and frame 2 covers columns 23 to 45. Integer division leaves
  // any extra right-hand columns out of every frame.
  const int w = p.Width() / frames;
  for (int y = inset; y < p.Height() - inset; ++y) {
    for (int x = (frame - 1) * w + inset; x < frame * w - inset; ++x) {
      // Only opaque pixels change, so the transparent areas, and with them the shape of the frame,
      // stay as they were.
      if (p.Opaque(x, y)) p.Set(x, y, colour);
    }
  }
}

// Every stored design must build into a skin that CheckSkin finds no problem in.
TEST(SkinAuthor, TheFourStoredSkinsPassEveryCheck) {
  std::set<std::string> names;
  for (const TSkinDesign& design : StoredSkinDesigns()) {
    SCOPED_TRACE(design.SkinName);
    const TSkinSource source = BuildSkin(design);
    const auto problems = CheckSkin(source);
    EXPECT_TRUE(problems.empty()) << Joined(problems);
    names.insert(design.SkinName);
    // Every picture is written as a 24-bit BMP our reader takes back
    // pixel for pixel, transparent pixels as magenta.
    for (const auto& [name, picture] : source.Pictures) {
      // The round trip goes through ToBmp and ReadBmp, so both the writer and the reader are
      // tested together.
      TBitmap bitmap;
      ReadBmp(picture.ToBmp(), bitmap);
      ASSERT_EQ(bitmap.Width(), picture.Width()) << name;
      ASSERT_EQ(bitmap.Height(), picture.Height()) << name;
      // Every third pixel in each direction is sampled, which keeps the test quick on large
      // pictures. The first mismatch stops the loop.
      for (int y = 0; y < picture.Height(); y += 3) {
        for (int x = 0; x < picture.Width(); x += 3) {
          // A transparent pixel must come back as the key colour SkinKey, whatever colour the
          // picture stores there.
          const TRgb want = picture.Opaque(x, y) ? picture.At(x, y) : SkinKey;
          ASSERT_EQ(bitmap.GetPixelColor(x, y), RGB(want.R, want.G, want.B)) << name << " at " << x << "," << y;
        }
      }
    }
  }
  // The set holds each name once, so two designs with the same name would leave fewer than 4.
  EXPECT_EQ(names.size(), 4u);
}

TEST(SkinAuthor, TheChecksCatchEachKindOfFault) {
  struct Case {
    const char* Name;
    void (*Break)(TSkinSource&);
    const char* Expected;
  };
  // Each case breaks one thing in a copy of the first stored skin and names a fragment of the
  // message CheckSkin must give for it.
  const Case cases[] = {
      {"an image the description names is missing",
       [](TSkinSource& s) {
         // Erase-remove drops every entry named tabs.bmp, while the description still refers to
         // it.
         s.Pictures.erase(std::remove_if(s.Pictures.begin(), s.Pictures.end(),
                                         [](const auto& p) { return p.first == "tabs.bmp"; }),
                          s.Pictures.end());
       },
       "[Tabs] Image \"tabs.bmp\" is not in the skin"},
      {"a width that does not divide into its frames",
       [](TSkinSource& s) {
         TSkinPicture& p = PictureOf(s, "scrollbar.bmp");
         // Taking one column off makes the width no longer a whole multiple of the 23 frames.
         p = p.Crop(0, 0, p.Width() - 1, p.Height());
       },
       "does not divide into 23 frames"},
      {"a stacked edge whose height does not divide",
       [](TSkinSource& s) {
         TSkinPicture& p = PictureOf(s, "top.bmp");
         // The top edge's frames are stacked rather than side by side, so taking one row off
         // breaks the 2-frame split of the height.
         p = p.Crop(0, 0, p.Width(), p.Height() - 1);
       },
       "[Personality] Top \"top.bmp\" does not divide into 2 frames"},
      {"an opaque pixel of the transparent magenta",
       [](TSkinSource& s) { PictureOf(s, "button.bmp").Set(10, 10, SkinKey); },
       "button.bmp: the opaque pixel (10, 10)"},
      {"an opaque pixel the window shape would cut out",
       [](TSkinSource& s) { PictureOf(s, "left.bmp").Set(1, 40, SkinKeyNear); },
       "left.bmp: the opaque pixel (1, 40)"},
      {"menu text the colour of the menu",
       [](TSkinSource& s) { SetKey(s, "Colours", "MenuText", "250,251,252"); },
       "menu text: contrast"},
      {"links in the system's blue on a dark face",
       [](TSkinSource& s) {
         SetKey(s, "Colours", "ButtonFace", "47,50,55");
         SetKey(s, "Colours", "Hilight", "0,0,255");
       },
       "link text: contrast"},
      {"dark button pictures under light captions but the light skin's dark glyphs",
       [](TSkinSource& s) {
         TSkinPicture& p = PictureOf(s, "button.bmp");
         // The whole button picture goes dark and its captions turn light, while the glyph colours
         // stay those of the light skin. The check must therefore flag the dark glyphs against the
         // dark face.
         p.Fill(0, 0, p.Width(), p.Height(), Rgb(47, 50, 55));
         for (const char* key : {"NormalColour2", "MouseOverColour2", "PressedColour2"}) {
           SetKey(s, "Buttons", key, "237,237,237");
         }
       },
       "glyphs on the normal button: contrast"},
      {"glyphs the colour of the face",
       [](TSkinSource& s) { SetKey(s, "Colours", "ButtonText", "200,205,212"); },
       "glyphs on the bars: contrast"},
      {"a caption lost in its title",
       [](TSkinSource& s) {
         SetKey(s, "Personality", "ActiveTextR", "60");
         SetKey(s, "Personality", "ActiveTextG", "90");
         SetKey(s, "Personality", "ActiveTextB", "140");
       },
       "active caption: contrast"},
      {"an inactive caption that passes only for large text",
       [](TSkinSource& s) {
         SetKey(s, "Personality", "InActiveTextR", "200");
         SetKey(s, "Personality", "InActiveTextG", "205");
         SetKey(s, "Personality", "InActiveTextB", "212");
       },
       "inactive caption: contrast"},
      {"a radio button ringed in the face's colour",
       [](TSkinSource& s) { Repaint(PictureOf(s, "radio.bmp"), 1, 4, Rgb(225, 230, 236)); },
       "unchecked radio button: contrast"},
      {"a check mark lost in its box",
       [](TSkinSource& s) { Repaint(PictureOf(s, "check.bmp"), 2, 3, Rgb(48, 94, 154), 2); },
       "check mark: contrast"},
      {"faint scroll arrows",
       [](TSkinSource& s) {
         TSkinPicture& p = PictureOf(s, "scrollbar.bmp");
         // Frames 1 to 16 of the 23 are each repainted, 4 pixels in from their edges, with the
         // colour found at column (frame-1)*16+8, row 3. Frame 1 samples (8, 3) and frame 2
         // samples (24, 3), so each arrow takes on a colour from the picture around it.
         for (int frame = 1; frame <= 16; ++frame) Repaint(p, frame, 23, p.At((frame - 1) * 16 + 8, 3), 4);
       },
       "normal scroll arrow left: contrast"},
      {"a scroll thumb the colour of its track",
       [](TSkinSource& s) { Repaint(PictureOf(s, "vthumb.bmp"), 1, 3, Rgb(221, 227, 234)); },
       "Vert scroll thumb 1: contrast"},
      {"a track bar thumb lost on the face",
       [](TSkinSource& s) { Repaint(PictureOf(s, "button.bmp"), 4, 5, Rgb(233, 237, 242)); },
       "track bar thumb: contrast"},
      {"a channel drawn in shades of the face",
       [](TSkinSource& s) {
         for (const char* key : {"ButtonShadow", "ButtonDkShadow", "ButtonHilight", "Buttonlight", "Scrollbar"}) {
           SetKey(s, "Colours", key, "215,220,226");
         }
       },
       "track bar channel: contrast"},
      {"ticks the colour of the face",
       [](TSkinSource& s) { SetKey(s, "Colours", "ButtonText", "220,224,230"); },
       "track bar ticks: contrast"},
      {"up-down arrows the colour of their buttons",
       [](TSkinSource& s) { Repaint(PictureOf(s, "updownvglyph.bmp"), 1, 8, PictureOf(s, "updownv.bmp").At(8, 8)); },
       "normal UpDown.Vert first arrow: contrast"},
      {"a combo arrow the colour of its button",
       [](TSkinSource& s) { Repaint(PictureOf(s, "comboarrow.bmp"), 4, 5, PictureOf(s, "combobutton.bmp").At(50, 10)); },
       "hot combo arrow: contrast"},
      {"a progress bar the colour of its trough",
       [](TSkinSource& s) {
         TSkinPicture& p = PictureOf(s, "progress.bmp");
         // The second of two side-by-side halves takes the colour found in the middle of the first
         // half, at a quarter of the width and half the height.
         Repaint(p, 2, 2, p.At(p.Width() / 4, p.Height() / 2));
       },
       "progress bar: contrast"},
      {"margins wider than a frame",
       [](TSkinSource& s) { SetKey(s, "Buttons", "LeftWidth", "40"); },
       "[Buttons] Bitmap: its margins leave no middle"},
      {"a key the skinned windows read is left out",
       [](TSkinSource& s) {
         TIniFile ini = TIniFile::FromText(s.Ini);
         ini.DeleteKey("Colours", "Hilight");
         s.Ini = ini.Text();
       },
       "[Colours] Hilight is missing"},
      {"a title button's frame count left to guessing",
       [](TSkinSource& s) {
         TIniFile ini = TIniFile::FromText(s.Ini);
         ini.DeleteKey("BUTTON1", "frame");
         s.Ini = ini.Text();
       },
       "[BUTTON1] frame is missing"},
      {"no close button",
       [](TSkinSource& s) { SetKey(s, "BUTTON1", "Action", "40"); },
       "no title button has the action 0"},
      {"an image name in capitals",
       [](TSkinSource& s) { SetKey(s, "Progress", "Bitmap", "Progress.BMP"); },
       "is not a lower-case .bmp name"},
  };
  // The sound skin is built once. Each case breaks its own copy, so one case's fault never reaches
  // the next.
  const TSkinSource sound = BuildSkin(StoredSkinDesigns()[0]);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    TSkinSource broken = sound;
    c.Break(broken);
    const auto problems = CheckSkin(broken);
    // Other problems may be reported as well; the case passes as long as its own message is among
    // them.
    EXPECT_TRUE(Mentions(problems, c.Expected)) << Joined(problems);
  }
}

// Contrast runs from 1 for two equal colours up to 21 for black on white. The grey 118 against
// white lands just above 4.5.
TEST(SkinAuthor, ContrastRatiosFollowLuminance) {
  EXPECT_NEAR(ContrastRatio(Rgb(0, 0, 0), Rgb(255, 255, 255)), 21.0, 1e-9);
  EXPECT_NEAR(ContrastRatio(Rgb(118, 118, 118), Rgb(255, 255, 255)), 4.54, 0.01);
  EXPECT_DOUBLE_EQ(ContrastRatio(Rgb(10, 200, 30), Rgb(10, 200, 30)), 1.0);
}

}  // namespace
