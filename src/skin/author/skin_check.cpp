/*
 * Runs a fixed series of checks over a skin's INI text and its pictures and returns one message
 * per problem found. CheckSkin builds a TChecker, which parses source.Ini once into ini_ and keeps
 * a reference to the source for picture lookups. Run then calls each check in turn; every check
 * only appends to problems_, so the checks are independent of one another. Image checks work from
 * the ImageRules table, which says how each named picture splits into equal frames. The contrast
 * checks cut pixels out of those frames and compare them with colours read from the INI.
 */
#include "skin/author/skin_check.h"

#include <algorithm>
#include <optional>

#include "core/inifile.h"
#include "core/strings.h"

namespace {

// One row of ImageRules: which INI key names a picture and how that picture splits into frames.
// Frames wins when above 0; otherwise the count is read from FrameKey. Stacked frames are cut top
// to bottom, others left to right. HasMargins makes CheckImage test the section's four margin keys
// against one frame.
struct TImageRule {
  const char* Section;
  const char* Key;
  int Frames;              // fixed count, or 0: read from FrameKey
  const char* FrameKey;    // in the same section
  bool Stacked;
  bool HasMargins;         // LeftWidth, TopHeight, RightWidth, BottomHeight
};

// Every image of a complete skin, with how it divides into frames.
const TImageRule ImageRules[] = {
    {"Personality", "Left", 0, "LeftFrame", false, false},
    {"Personality", "Right", 0, "RightFrame", false, false},
    {"Personality", "Top", 0, "TopFrame", true, false},
    {"Personality", "Bottom", 0, "BottomFrame", true, false},
    {"Personality", "TextBack", 2, nullptr, true, false},
    {"Personality", "menuBar", 2, nullptr, true, false},
    {"Buttons", "Bitmap", 5, nullptr, false, true},
    {"Buttons", "CheckButton", 0, "CheckButtonFrame", false, false},
    {"Buttons", "RadioButton", 0, "RadioButtonFrame", false, false},
    {"Progress", "Bitmap", 2, nullptr, false, true},
    {"Tabs", "Image", 5, nullptr, false, true},
    {"Tabs", "Border", 1, nullptr, false, false},
    {"StatusBarEdges", "Image", 3, nullptr, false, true},
    {"ComboButton", "Image", 4, nullptr, false, false},
    {"SunkEdge", "Image", 4, nullptr, false, true},
    {"ExtraImages", "Image", 5, nullptr, false, false},
    {"Headerbar", "Image", 5, nullptr, false, true},
    {"MenuItem", "Image", 5, nullptr, false, true},
    {"MenuBackground", "Image", 1, nullptr, false, true},
    {"Scrollbar", "Image", 23, nullptr, false, false},
    {"HorzScroll", "Image", 4, nullptr, false, true},
    {"VertScroll", "Image", 4, nullptr, false, true},
    {"HorzScrollThumb", "Image", 0, "FrameCount", false, true},
    {"VertScrollThumb", "Image", 0, "FrameCount", false, true},
    {"UpDown.Horz", "Image", 8, nullptr, false, false},
    {"UpDown.Horz", "GlyphImage", 8, nullptr, false, false},
    {"UpDown.Vert", "Image", 8, nullptr, false, false},
    {"UpDown.Vert", "GlyphImage", 8, nullptr, false, false},
};

// Keys a complete skin gives besides its images.
const std::vector<std::pair<std::string, std::vector<std::string>>>& RequiredKeys() {
  // Built on first use by the lambda and kept for the program's life; the static initialisation
  // runs once even if the first calls are concurrent.
  static const std::vector<std::pair<std::string, std::vector<std::string>>> keys = [] {
    std::vector<std::pair<std::string, std::vector<std::string>>> k = {
        {"TitlebarSkin", {"SkinName"}},
        {"Personality",
         {"TextShift", "TextShiftVert", "TextRightClip", "TextAlignment", "TXTBackleft", "TXTBackRight", "TileMenu",
          "TileLeftMenu", "TileRightMenu", "ActiveTextR", "ActiveTextG", "ActiveTextB", "InActiveTextR",
          "InActiveTextG", "InActiveTextB"}},
        {"Fonts", {"FontHeight"}},
        {"Colours",
         {"WindowText", "ButtonFace", "Scrollbar", "HilightText", "Hilight", "Menubar", "Menu", "MenuText",
          "ButtonText", "ButtonHilight", "Buttonlight", "ButtonShadow", "ButtonDkShadow", "MenuBarText",
          "TitleTextActive"}},
        {"Buttons", {"Trans", "NormalColour2", "MouseOverColour2", "PressedColour2"}},
        {"Progress", {"Trans", "Tile"}},
    };
    // Adds 20 keys to Personality, one per edge and part; for example "Left" with "TopHeight"
    // gives LeftTopHeight.
    for (const char* edge : {"Left", "Right", "Top", "Bottom"}) {
      for (const char* part : {"TopHeight", "BotHeight", "Frame", "Stretch", "Trans"}) {
        // k[1] is Personality only because it is the second entry above, so inserting a section
        // before it would put these keys in the wrong section.
        k[1].second.push_back(std::string(edge) + part);
      }
    }
    return k;
  }();
  return keys;
}

// A rectangle in picture pixels with Right and Bottom exclusive, as the loops that walk it use x <
// Right and y < Bottom.
struct TRegion {
  int Left = 0;
  int Top = 0;
  int Right = 0;
  int Bottom = 0;
};

class TChecker {
 public:
  // source_ is only a reference, so the checker must not outlive the source; CheckSkin uses it as
  // a temporary within one call.
  explicit TChecker(const TSkinSource& source) : source_(source), ini_(TIniFile::FromText(source.Ini)) {}

  // Each check appends to problems_ and reads nothing another writes, so this order only decides
  // the order of the returned lines.
  std::vector<std::string> Run() {
    Keys();
    Images();
    Buttons();
    Pixels();
    Contrasts();
    ControlParts();
    return problems_;
  }

 private:
  void Problem(const std::string& text) { problems_.push_back(text); }

  // An absent key and an empty value both give "", which callers treat as naming no image.
  std::string Image(const std::string& section, const std::string& key) const {
    return ini_.ReadString(section, key, "");
  }
  // Null both when the key names nothing and when the source has no picture under the lower-cased
  // name, the same lookup CheckImage makes.
  const TSkinPicture* Picture(const std::string& section, const std::string& key) const {
    const std::string name = Image(section, key);
    return name.empty() ? nullptr : source_.Picture(LowerCase(name));
  }

  // Reports each required key that ValueExists does not find, one line per key, across every
  // section of RequiredKeys.
  void Keys() {
    for (const auto& [section, keys] : RequiredKeys()) {
      for (const std::string& key : keys) {
        if (!ini_.ValueExists(section, key)) Problem("[" + section + "] " + key + " is missing");
      }
    }
  }

  // A fixed Frames above 0 wins; otherwise FrameKey is read, and a missing key gives 0, which
  // Frame rejects.
  int FrameCount(const TImageRule& rule, const std::string& section) const {
    return rule.Frames > 0 ? rule.Frames : ini_.ReadInteger(section, rule.FrameKey, 0);
  }

  // The frame of a picture, or nothing when the picture does not divide.
  static std::optional<TRegion> Frame(const TSkinPicture& p, int count, int index, bool stacked) {
    // Frames are 1-based and of equal size, and a side that does not split evenly yields nothing.
    // Example: a picture 100 wide with 5 side-by-side frames gives w = 20, so frame 2 is {20, 0,
    // 40, height}; a width of 101 fails.
    if (count < 1) return std::nullopt;
    if (stacked) {
      if (p.Height() % count != 0) return std::nullopt;
      const int h = p.Height() / count;
      return TRegion{0, (index - 1) * h, p.Width(), index * h};
    }
    if (p.Width() % count != 0) return std::nullopt;
    const int w = p.Width() / count;
    return TRegion{(index - 1) * w, 0, index * w, p.Height()};
  }

  // The section is passed apart from the rule so title-button sections can reuse a rule with an
  // empty Section. A badly formed name does not stop the check, and the picture is still looked up
  // lower-cased. Only frame 1 is measured, since Frame makes every frame the same size.
  void CheckImage(const TImageRule& rule, const std::string& section) {
    const std::string where = "[" + section + "] " + rule.Key;
    const std::string name = Image(section, rule.Key);
    if (name.empty()) {
      Problem(where + " names no image");
      return;
    }
    if (name != LowerCase(name) || name.size() < 5 || name.substr(name.size() - 4) != ".bmp") {
      Problem(where + " \"" + name + "\" is not a lower-case .bmp name");
    }
    const TSkinPicture* p = source_.Picture(LowerCase(name));
    if (!p) {
      Problem(where + " \"" + name + "\" is not in the skin");
      return;
    }
    const int count = FrameCount(rule, section);
    // A missing frame key is reported here and also yields a count of 0, so the divide check below
    // adds a second line, "does not divide into 0 frames".
    if (rule.FrameKey && !ini_.ValueExists(section, rule.FrameKey)) Problem(where + ": its frame count is not written");
    const auto frame = Frame(*p, count, 1, rule.Stacked);
    if (!frame) {
      Problem(where + " \"" + name + "\" does not divide into " + std::to_string(count) + " frames");
      return;
    }
    if (rule.HasMargins) {
      const int l = ini_.ReadInteger(section, "LeftWidth", 0);
      const int t = ini_.ReadInteger(section, "TopHeight", 0);
      const int r = ini_.ReadInteger(section, "RightWidth", 0);
      const int b = ini_.ReadInteger(section, "BottomHeight", 0);
      // The margins must leave at least one pixel each way. With a 20-pixel-wide frame, LeftWidth
      // 8 and RightWidth 12 sum to 20 and fail, while 8 and 11 pass. Any negative margin also
      // fails.
      if (l < 0 || t < 0 || r < 0 || b < 0 || l + r >= frame->Right - frame->Left || t + b >= frame->Bottom - frame->Top) {
        Problem(where + ": its margins leave no middle in a frame");
      }
    }
  }

  void Images() {
    for (const TImageRule& rule : ImageRules) CheckImage(rule, rule.Section);
  }

  // Treats every section whose name starts with BUTTON, in any case, as a title button, except the
  // three shared sections named below. Each one must carry the layout keys. Its Action is
  // collected, or -1 when absent, so that actions 0 to 3 can be required once the loop ends.
  void Buttons() {
    std::vector<int> actions;
    for (const std::string& section : ini_.ReadSections()) {
      const std::string upper = UpperCase(section);
      if (upper.rfind("BUTTON", 0) != 0 || upper == "BUTTONS" || upper == "BUTTON.RADIO" || upper == "BUTTON.CHECKBOX") {
        continue;
      }
      for (const char* key : {"Action", "Align", "Xcoord", "Ycoord", "Visibility", "Visibility1", "CombineOp", "frame"}) {
        if (!ini_.ValueExists(section, key)) Problem("[" + section + "] " + key + " is missing");
      }
      actions.push_back(ini_.ReadInteger(section, "Action", -1));
      // A button with its own picture is checked like a table rule whose count comes from the
      // section's frame key; one without a picture must declare exactly one frame.
      if (!Image(section, "ButtonImage").empty()) {
        CheckImage(TImageRule{"", "ButtonImage", 0, "frame", false, false}, section);
      } else if (ini_.ReadInteger(section, "frame", 0) != 1) {
        Problem("[" + section + "] without an image shows the window icon: its frame count must be 1");
      }
    }
    // Each of 0, 1, 2 and 3 must appear at least once; duplicates and other values are not
    // reported.
    for (int action : {0, 1, 2, 3}) {
      if (std::find(actions.begin(), actions.end(), action) == actions.end()) {
        Problem("no title button has the action " + std::to_string(action));
      }
    }
  }

  // Scans every pixel of every picture and ends the whole scan at the first opaque pixel equal to
  // SkinKey or SkinKeyNear. At most one such line is reported, even when several pictures have
  // these pixels.
  void Pixels() {
    for (const auto& [name, p] : source_.Pictures) {
      for (int y = 0; y < p.Height(); ++y) {
        for (int x = 0; x < p.Width(); ++x) {
          if (p.Opaque(x, y) && (p.At(x, y) == SkinKey || p.At(x, y) == SkinKeyNear)) {
            Problem(name + ": the opaque pixel (" + std::to_string(x) + ", " + std::to_string(y) +
                    ") would be transparent");
            return;
          }
        }
      }
    }
  }

  // A colour given as "r,g,b".
  std::optional<TRgb> TextColour(const std::string& section, const std::string& key) const {
    // Each run of digits is one number and any other character separates, so "12, 300;7" gives
    // (12, 255, 7). Each number is clamped to 255 as it grows, which also keeps it from
    // overflowing. A minus sign is skipped as a separator, and a fourth number or fewer than three
    // numbers gives nothing.
    const std::string text = ini_.ReadString(section, key, "");
    int values[3] = {0, 0, 0};
    int n = 0;
    bool inNumber = false;
    for (char c : text) {
      if (c >= '0' && c <= '9') {
        if (!inNumber && n == 3) return std::nullopt;
        if (!inNumber) ++n;
        inNumber = true;
        values[n - 1] = std::min(255, values[n - 1] * 10 + (c - '0'));
      } else {
        inNumber = false;
      }
    }
    if (n != 3) return std::nullopt;
    return Rgb(values[0], values[1], values[2]);
  }
  // Reads three integer keys built from the stem, e.g. ActiveText gives ActiveTextR, ActiveTextG
  // and ActiveTextB. If any is missing (read as -1) or outside 0 to 255, the result is nothing.
  std::optional<TRgb> KeyColour(const std::string& section, const std::string& key) const {
    const int r = ini_.ReadInteger(section, key + "R", -1);
    const int g = ini_.ReadInteger(section, key + "G", -1);
    const int b = ini_.ReadInteger(section, key + "B", -1);
    if (r < 0 || g < 0 || b < 0 || r > 255 || g > 255 || b > 255) return std::nullopt;
    return Rgb(r, g, b);
  }

  // The opaque pixels of a frame's middle (inside its margins), or of
  // given rows of it.
  std::vector<TRgb> Middle(const std::string& section, const std::string& key, int frames, int index, bool stacked,
                           bool margins) const {
    // Returns empty when the picture is missing or does not divide, which Contrast reports as
    // nothing to compare. Margins come from the section's keys only when margins is set. Example:
    // frame 2 of 20-wide frames starts at x 20, and with LeftWidth 3 and RightWidth 4 columns 23
    // to 35 are read.
    std::vector<TRgb> colours;
    const TSkinPicture* p = Picture(section, key);
    if (!p) return colours;
    const auto frame = Frame(*p, frames, index, stacked);
    if (!frame) return colours;
    const int l = margins ? ini_.ReadInteger(section, "LeftWidth", 0) : 0;
    const int t = margins ? ini_.ReadInteger(section, "TopHeight", 0) : 0;
    const int r = margins ? ini_.ReadInteger(section, "RightWidth", 0) : 0;
    const int b = margins ? ini_.ReadInteger(section, "BottomHeight", 0) : 0;
    for (int y = frame->Top + t; y < frame->Bottom - b; ++y) {
      for (int x = frame->Left + l; x < frame->Right - r; ++x) {
        if (p->Opaque(x, y)) colours.push_back(p->At(x, y));
      }
    }
    return colours;
  }

  // What a caption stands on: the caption's back strip where it is
  // opaque, the title elsewhere, over the rows the text takes.
  std::vector<TRgb> CaptionBack(int frame) const {
    // Top and TextBack are each split into two stacked halves, frame 1 for the active title and 2
    // for the inactive one, so both heights must be even or nothing is returned. It samples 12
    // rows centred on the title half: with Top 56 high, th is 28 and rows 8 to 19 are used. Where
    // a row lies inside the back half and the back pixel there is opaque, that pixel counts.
    // Otherwise the title picture's middle column at the same row of the same frame stands in.
    std::vector<TRgb> colours;
    const TSkinPicture* top = Picture("Personality", "Top");
    const TSkinPicture* back = Picture("Personality", "TextBack");
    if (!top || !back || top->Height() % 2 != 0 || back->Height() % 2 != 0) return colours;
    const int th = top->Height() / 2;
    const int bh = back->Height() / 2;
    const int capLeft = ini_.ReadInteger("Personality", "TXTBackleft", 0);
    const int capRight = ini_.ReadInteger("Personality", "TXTBackRight", 0);
    const int titleColumn = top->Width() / 2;
    for (int y = th / 2 - 6; y < th / 2 + 6; ++y) {
      for (int x = capLeft; x < back->Width() - capRight; ++x) {
        // Row y of the chosen back half; for example, frame 2 with bh 10 and y 8 gives row 18.
        const int by = (frame - 1) * bh + y;
        if (y < bh && back->Opaque(x, by)) {
          colours.push_back(back->At(x, by));
        } else {
          colours.push_back(top->At(titleColumn, (frame - 1) * th + y));
        }
      }
    }
    return colours;
  }

  // The text colour must reach least against every background, and the worst ratio decides. A
  // missing colour or an empty background list is reported in place of a ratio.
  void Contrast(const std::string& what, std::optional<TRgb> text, const std::vector<TRgb>& backs, double least) {
    if (!text) {
      Problem(what + ": no colour given");
      return;
    }
    if (backs.empty()) {
      Problem(what + ": nothing to compare it with");
      return;
    }
    double worst = 21;
    for (TRgb b : backs) worst = std::min(worst, ContrastRatio(*text, b));
    if (worst < least) {
      // Ratios are cut to four characters and the threshold to three, so 3.456 shows as 3.45 and
      // 4.5 as 4.5.
      Problem(what + ": contrast " + std::to_string(worst).substr(0, 4) + " is below " + std::to_string(least).substr(0, 3));
    }
  }

  // The pixels of a frame, opaque ones only, inset pixels in from its
  // edges.
  std::vector<TRgb> FramePixels(const std::string& section, const std::string& key, int frames, int index,
                                int inset = 0) const {
    // Always cuts side-by-side frames. inset trims that many pixels from each edge, so a 16 by 16
    // frame with inset 2 reads 12 by 12 pixels; transparent pixels are dropped.
    std::vector<TRgb> colours;
    const TSkinPicture* p = Picture(section, key);
    if (!p) return colours;
    const auto frame = Frame(*p, frames, index, false);
    if (!frame) return colours;
    for (int y = frame->Top + inset; y < frame->Bottom - inset; ++y) {
      for (int x = frame->Left + inset; x < frame->Right - inset; ++x) {
        if (p->Opaque(x, y)) colours.push_back(p->At(x, y));
      }
    }
    return colours;
  }
  // The shorter side of one frame.
  int FrameSide(const std::string& section, const std::string& key, int frames) const {
    // For a 23-frame picture 368 by 16, each frame is 16 by 16 and this gives 16; a missing
    // picture or a count of 0 gives 0.
    const TSkinPicture* p = Picture(section, key);
    return p && frames > 0 ? std::min(p->Width() / frames, p->Height()) : 0;
  }
  // Each colour once, with how many pixels have it.
  static std::vector<std::pair<TRgb, int>> Counted(std::vector<TRgb> colours) {
    // Packs the channels into one int so that equal colours sort next to each other, and each run
    // then becomes one counted entry.
    const auto key = [](TRgb c) { return (c.R << 16) | (c.G << 8) | c.B; };
    std::sort(colours.begin(), colours.end(), [&](TRgb a, TRgb b) { return key(a) < key(b); });
    std::vector<std::pair<TRgb, int>> counted;
    for (TRgb c : colours) {
      if (counted.empty() || !(counted.back().first == c)) counted.emplace_back(c, 0);
      ++counted.back().second;
    }
    return counted;
  }
  // A one-element list holding the colour with the most pixels, or empty for no pixels. On a tie,
  // max_element keeps the first, which is the lowest packed value.
  static std::vector<TRgb> MostCommon(const std::vector<TRgb>& colours) {
    const auto counted = Counted(colours);
    if (counted.empty()) return {};
    return {std::max_element(counted.begin(), counted.end(), [](const auto& a, const auto& b) {
              return a.second < b.second;
            })->first};
  }

  // A part of a control stands out when a stroke of its pixels, stroke
  // long, stands least to 1 from every colour it is drawn on: the
  // stroke-th best of its pixels counts, so smoothed edges and a speck of
  // colour do not.
  void Stands(const std::string& what, const std::vector<TRgb>& part, const std::vector<TRgb>& backs, int stroke,
              double least = 3.0) {
    // A stroke of 0 comes from FrameSide giving 0, as for a missing picture, and is reported along
    // with the empty cases.
    if (part.empty() || backs.empty() || stroke < 1) {
      Problem(what + ": nothing to compare");
      return;
    }
    const auto grounds = Counted(backs);
    std::vector<std::pair<double, int>> ratios;
    // Each distinct part colour gets its lowest ratio against every distinct ground colour, paired
    // with how many pixels have it.
    for (const auto& [colour, count] : Counted(part)) {
      double worst = 21;
      for (const auto& ground : grounds) worst = std::min(worst, ContrastRatio(colour, ground.first));
      ratios.emplace_back(worst, count);
    }
    // Best ratios come first. Pixel counts are then added until stroke pixels are taken, and the
    // ratio of the colour that completes the count is the result. Example with stroke 6: 3 pixels
    // at 7.0, 5 at 4.0 and 20 at 1.2 reach 6 inside the 4.0 group, which passes 3.0. With fewer
    // than stroke pixels in all, the lowest ratio stands.
    std::sort(ratios.begin(), ratios.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    int taken = 0;
    double reached = ratios.back().first;
    for (const auto& [ratio, count] : ratios) {
      taken += count;
      if (taken >= stroke) {
        reached = ratio;
        break;
      }
    }
    if (reached < least) {
      Problem(what + ": contrast " + std::to_string(reached).substr(0, 4) + " is below " +
              std::to_string(least).substr(0, 3));
    }
  }
  // A glyph or mark drawn inside its own frame, against the colour that
  // fills the frame round it.
  void MarkStands(const std::string& what, const std::string& section, const std::string& key, int frames, int index,
                  int inset) {
    // The ground is the most common colour inside the inset frame, taken as the fill around the
    // mark. The mark needs half the frame's shorter side in pixels that reach 3:1 against that
    // fill, which itself scores 1:1.
    const std::vector<TRgb> inside = FramePixels(section, key, frames, index, inset);
    Stands(what, inside, MostCommon(inside), FrameSide(section, key, frames) / 2);
  }

  // Every part a skinned control draws stands out from what it is drawn
  // on (3:1, as for glyphs), in every state a user acts on.
  void ControlParts() {
    // ButtonFace as a one-colour list, or empty when unreadable, which makes every comparison
    // against it report nothing to compare.
    const std::vector<TRgb> face = [&] {
      const auto c = TextColour("Colours", "ButtonFace");
      return c ? std::vector<TRgb>{*c} : std::vector<TRgb>{};
    }();
    const int checkFrames = ini_.ReadInteger("Buttons", "CheckButtonFrame", 0);
    const int radioFrames = ini_.ReadInteger("Buttons", "RadioButtonFrame", 0);
    // Frame counts come from the Buttons keys; a missing key gives 0, so the side is 0 and so is
    // the stroke.
    const int checkSide = FrameSide("Buttons", "CheckButton", checkFrames);
    const int radioSide = FrameSide("Buttons", "RadioButton", radioFrames);
    // Frame 1 is the unchecked box and 2 the checked one. Each whole box must offer a full side's
    // worth of pixels at 3:1 against the face.
    const std::pair<int, const char*> boxes[] = {{1, "unchecked"}, {2, "checked"}};
    for (const auto& [frame, state] : boxes) {
      Stands(std::string(state) + " check box", FramePixels("Buttons", "CheckButton", checkFrames, frame), face,
             checkSide);
      Stands(std::string(state) + " radio button", FramePixels("Buttons", "RadioButton", radioFrames, frame), face,
             radioSide);
    }
    MarkStands("check mark", "Buttons", "CheckButton", checkFrames, 2, 2);
    MarkStands("radio mark", "Buttons", "RadioButton", radioFrames, 2, 2);
    // Frame 4 of the radio picture is the one tested as the disabled mark.
    MarkStands("disabled radio mark", "Buttons", "RadioButton", radioFrames, 4, 2);

    // A track bar: the thumb is the hot button picture, on the face and on
    // the channel; the channel is a sunken edge in the skin's shadow and
    // highlight colours, the ticks are in the button-text colour.
    std::vector<TRgb> channel;
    // Every readable edge colour joins the channel. Stands with a stroke of 1 passes when the best
    // of these colours reaches 3:1 on the face.
    for (const char* key : {"ButtonShadow", "ButtonDkShadow", "ButtonHilight", "Buttonlight", "Scrollbar"}) {
      if (const auto c = TextColour("Colours", key)) channel.push_back(*c);
    }
    std::vector<TRgb> thumbGround = face;
    if (const auto c = TextColour("Colours", "Scrollbar")) thumbGround.push_back(*c);
    // Frame 4 of the five button frames is the thumb. Its grounds are both the face and the
    // Scrollbar colour, so its stroke-th best pixel must clear both.
    Stands("track bar thumb", FramePixels("Buttons", "Bitmap", 5, 4), thumbGround, FrameSide("Buttons", "Bitmap", 5));
    Stands("track bar channel", channel, face, 1);
    Contrast("track bar ticks", TextColour("Colours", "ButtonText"), face, 3.0);

    // Scroll bars: each arrow on its button, the thumb on the track.
    const char* directions[] = {"left", "right", "up", "down"};
    // Scrollbar frames come in groups of four per direction, and the first three of each group are
    // tested. Direction d with state offset o gives frame 4d + o, so hot up (d 2, o 3) is frame
    // 11. The inset is a fifth of the frame side.
    const int scrollSide = FrameSide("Scrollbar", "Image", 23);
    for (int d = 0; d < 4; ++d) {
      for (const auto& [offset, state] : {std::pair{1, "normal"}, std::pair{2, "pressed"}, std::pair{3, "hot"}}) {
        MarkStands(std::string(state) + " scroll arrow " + directions[d], "Scrollbar", "Image", 23, 4 * d + offset,
                   scrollSide / 5);
      }
    }
    for (const char* bar : {"Horz", "Vert"}) {
      const std::string thumb = std::string(bar) + "ScrollThumb";
      // A thumb section with no FrameCount gives 0 and skips its thumbs without writing a problem
      // line.
      const int frames = ini_.ReadInteger(thumb, "FrameCount", 0);
      // The track is the inner part of frame 1 of the bar's four-frame picture, inside the bar
      // section's margins.
      const std::vector<TRgb> track = Middle(std::string(bar) + "Scroll", "Image", 4, 1, false, true);
      for (int frame = 1; frame <= frames; ++frame) {
        Stands(std::string(bar) + " scroll thumb " + std::to_string(frame), FramePixels(thumb, "Image", frames, frame),
               track, FrameSide(thumb, "Image", frames));
      }
    }

    // Glyphs drawn over a button of their own: up-down arrows and the
    // combo box's arrow, normal, pressed and hot.
    const auto glyphs = [&](const std::string& what, const std::string& glyphSection, const std::string& glyphKey,
                            const std::string& buttonSection, int frames, int first) {
      // Frames are counted from first: normal is first, pressed first + 1 and hot first + 3, so
      // the second arrow (first 5) uses frames 5, 6 and 8. The glyph must stand against the most
      // common colour of the matching button frame, inset 2.
      for (const auto& [frame, state] : {std::pair{1, "normal"}, std::pair{2, "pressed"}, std::pair{4, "hot"}}) {
        Stands(std::string(state) + " " + what, FramePixels(glyphSection, glyphKey, frames, first + frame - 1),
               MostCommon(FramePixels(buttonSection, "Image", frames, first + frame - 1, 2)),
               FrameSide(glyphSection, glyphKey, frames) / 2);
      }
    };
    for (const char* updown : {"UpDown.Vert", "UpDown.Horz"}) {
      // Up-down pictures have 8 frames: the first arrow uses frames 1 to 4 and the second uses 5
      // to 8.
      glyphs(std::string(updown) + " first arrow", updown, "GlyphImage", updown, 8, 1);
      glyphs(std::string(updown) + " second arrow", updown, "GlyphImage", updown, 8, 5);
    }
    for (const auto& [frame, state] : {std::pair{1, "normal"}, std::pair{2, "pressed"}, std::pair{4, "hot"}}) {
      // The combo arrow picture has five frames and the combo button four, but both are read at
      // the same indices 1, 2 and 4.
      Stands(std::string(state) + " combo arrow", FramePixels("ExtraImages", "Image", 5, frame),
             MostCommon(FramePixels("ComboButton", "Image", 4, frame, 2)), FrameSide("ExtraImages", "Image", 5) / 2);
    }

    // A progress bar: its trough on the face, its bar in the trough.
    Stands("progress trough", FramePixels("Progress", "Bitmap", 2, 1), face, FrameSide("Progress", "Bitmap", 2));
    // The bar's ground is the trough's most common colour, taken 2 pixels in from the trough
    // frame's edges.
    Stands("progress bar", FramePixels("Progress", "Bitmap", 2, 2), MostCommon(FramePixels("Progress", "Bitmap", 2, 1, 2)),
           FrameSide("Progress", "Bitmap", 2));
  }

  // Text pairs use 4.5, glyph pairs 3.0, and disabled text and the hot menu-bar outline 2.0.
  // Captions are tested on both title frames through CaptionBack. Picture backgrounds come from
  // Middle, flat ones from a single Colours value.
  void Contrasts() {
    const auto colour = [&](const char* key) { return TextColour("Colours", key); };
    const auto one = [](std::optional<TRgb> c) { return c ? std::vector<TRgb>{*c} : std::vector<TRgb>{}; };
    const double text = 4.5;
    Contrast("active caption", KeyColour("Personality", "ActiveText"), CaptionBack(1), text);
    Contrast("inactive caption", KeyColour("Personality", "InActiveText"), CaptionBack(2), text);
    Contrast("TitleTextActive", colour("TitleTextActive"), CaptionBack(1), text);
    for (int frame : {1, 2}) {
      // The text must clear both stacked halves of the menu-bar picture.
      Contrast("menu bar text", colour("MenuBarText"), Middle("Personality", "menuBar", 2, frame, true, false), text);
    }
    Contrast("menu bar text on the plain bar", colour("MenuBarText"), one(colour("Menubar")), text);
    Contrast("hot menu-bar item outline", colour("ButtonHilight"), Middle("Personality", "menuBar", 2, 1, true, false),
             2.0);
    Contrast("menu text", colour("MenuText"), one(colour("Menu")), text);
    Contrast("menu text on the menu frame", colour("MenuText"), Middle("MenuBackground", "Image", 1, 1, false, true), text);
    Contrast("selected menu text", colour("HilightText"), one(colour("Hilight")), text);
    // Frame 4 of the five menu-item frames is the one paired with MouseOverColour2.
    Contrast("selected menu item text", TextColour("MenuItem", "MouseOverColour2"), Middle("MenuItem", "Image", 5, 4, false, true),
             text);
    Contrast("window text", colour("WindowText"), one(colour("ButtonFace")), text);
    // Skinned windows draw their links in the highlight colour.
    Contrast("link text", colour("Hilight"), one(colour("ButtonFace")), text);
    Contrast("button text", colour("ButtonText"), one(colour("ButtonFace")), text);
    Contrast("disabled text", colour("ButtonShadow"), one(colour("ButtonFace")), 2.0);
    Contrast("disabled menu text", colour("ButtonShadow"), one(colour("Menu")), 2.0);
    // Button frames pair with the Colour2 keys as 1 normal, 4 hot and 2 pressed; tabs use 1 and 2
    // below.
    Contrast("button caption", TextColour("Buttons", "NormalColour2"), Middle("Buttons", "Bitmap", 5, 1, false, true), text);
    Contrast("hot button caption", TextColour("Buttons", "MouseOverColour2"), Middle("Buttons", "Bitmap", 5, 4, false, true),
             text);
    Contrast("pressed button caption", TextColour("Buttons", "PressedColour2"),
             Middle("Buttons", "Bitmap", 5, 2, false, true), text);
    Contrast("tab text", TextColour("Tabs", "NormalColour2"), Middle("Tabs", "Image", 5, 1, false, true), text);
    Contrast("selected tab text", TextColour("Tabs", "MouseOverColour2"), Middle("Tabs", "Image", 5, 2, false, true), text);
    // Status-bar text must clear all three frames of its picture.
    for (int frame : {1, 2, 3}) {
      Contrast("status bar text", TextColour("StatusBarEdges", "NormalColour2"),
               Middle("StatusBarEdges", "Image", 3, frame, false, true), text);
    }
    Contrast("header text", TextColour("Headerbar", "NormalColour2"), Middle("Headerbar", "Image", 5, 1, false, true), text);
    // Single-colour glyphs on the tool bars and buttons of a skinned
    // window are drawn in the button-text colour: non-text contrast on the
    // face the bars show and on the button pictures a glyph sits on.
    const double glyph = 3.0;
    Contrast("glyphs on the bars", colour("ButtonText"), one(colour("ButtonFace")), glyph);
    const std::pair<int, const char*> pictures[] = {{1, "normal"}, {2, "pressed"}, {4, "hot"}};
    for (const auto& [frame, state] : pictures) {
      Contrast(std::string("glyphs on the ") + state + " button", colour("ButtonText"),
               Middle("Buttons", "Bitmap", 5, frame, false, true), glyph);
    }
  }

  const TSkinSource& source_;
  // Parsed once in the constructor; every check reads from it.
  TIniFile ini_;
  std::vector<std::string> problems_;
};

}  // namespace

// A fresh checker per call, so no problems carry over from one call to the next.
std::vector<std::string> CheckSkin(const TSkinSource& source) { return TChecker(source).Run(); }
