/*
 * Holds the logic behind the mark editor's controls, with no widgets involved. A record reaches
 * the controls through MarkToForm as TMarkOptions, whose number fields are kept as typed text.
 * ValidateOptions pulls that text back inside each field's bounds. FormToMark reads the text
 * through NumberValue and Fit into record fields of fixed width. ValidateBeforeSave must pass
 * before SaveMark writes the mark set. The file also holds the text-piece splitting, line-break
 * conversion, preset lists, preview geometry, pixel readout colours and offset dragging the window
 * uses.
 */
#include "windows/mark_editor/mark_editor_model.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

#include "app/routines.h"
#include "app/settings.h"
#include "core/files.h"
#include "core/numbers.h"
#include "core/strings.h"
#include "imaging/drawing.h"

namespace {

using I64 = std::int64_t;

// Numbers saturate here, far beyond every bound, so no step can overflow.
constexpr I64 kSaturated = I64{1} << 62;

// Clamps in 64 bits before narrowing, so an out-of-range value sticks at the type's limit instead
// of wrapping: Fit<std::uint8_t>(300) gives 255, and Fit<std::uint8_t>(-5) gives 0.
template <class T>
T Fit(I64 v) {
  return static_cast<T>(std::clamp<I64>(v, std::numeric_limits<T>::min(), std::numeric_limits<T>::max()));
}

// In the order ValidateOptions checks them, one per TNumberField.
constexpr TNumberRule kNumberRules[nfCount] = {
    {"edtXEX", -65537, 65537, 0, 0, nullptr},
    {"edtYEX", -65537, 65537, 0, 0, nullptr},
    {"edtEclosion", 0, 255, 0, 255, nullptr},
    {"edtRotate", 0, 65535, 0, 0, nullptr},
    {"edtMosaicX", 0, 255, 1, 255, nullptr},
    {"edtReSizeX", 1, 4096, 1, 4096, nullptr},
    {"edtReSizeY", 1, 4096, 1, 4096, nullptr},
    {"edtResizeSourceImageSizeX", 1, 65535, 0, 0, "1"},
    {"edtResizeSourceImageSizeY", 1, 65535, 0, 0, "1"},
    {"cbxResizeSourceImageOfScale", 1, 1000, 0, 0, "1"},
    {"edtSourceImageFrameX", 0, 65535, 0, 0, nullptr},
    {"edtSourceImageFrameY", 0, 65535, 0, 0, nullptr},
    {"edtSourceImageFrameBevelWidth", 0, 255, 0, 0, nullptr},
    {"edtSourceImageFrameColorContrast", 0, 255, 0, 0, nullptr},
    {"edtMosaicY", 0, 255, 1, 255, nullptr},
    {"edtMaskLeft", -65535, 65535, 0, 0, nullptr},
    {"edtMaskTop", -65535, 65535, 0, 0, nullptr},
    {"edtMaskWidth", 0, 65535, 0, 0, nullptr},
    {"edtMaskHeight", 0, 65535, 0, 0, nullptr},
};

// Pairs each effect check box with its flag. EditorFlagBits ORs these flags together, so
// MarkToForm and FormToMark drop any flag bit not listed here.
constexpr std::array<TFlagBox, 13> kFlagBoxes = {{
    {"chkTilePic", mfTilePic},
    {"chkMosaic", mfMosaic},
    {"chkExposal", mfExposal},
    {"chkReSize", mfResize},
    {"chkResizeSourceImage", mfResizeSource},
    {"chkSourceImageBackgroundImage", mfSourceBackgroundPicture},
    {"chkEnableSourceImageBackgroupColor", mfSourceBackgroundColor},
    {"chkSourceImageFrame", mfSourceFrame},
    {"chkSourceImageFrameFile", mfSourceFramePicture},
    {"chkUseMask", mfUseMask},
    {"chkMaskTurn", mfMaskTurn},
    {"chkMix", mfMix},
    {"chkResizeSourceImageOfScale", mfResizeSourceByScale},
}};

std::string Text(I64 v) { return std::to_string(v); }

// A combo's stored index: kept in the combo when not above its item count;
// the count itself leaves the combo without a choice.
void ShowComboIndex(int stored, int count, int& shown) {
  // A stored index above the count leaves shown as it was. Since FormToMark only writes a combo
  // field whose index is 0 or more, a -1 keeps the record's initial value. With count 3, stored 3
  // shows -1 and stored 5 changes nothing.
  if (stored > count) return;
  shown = stored == count ? -1 : stored;
}

}  // namespace

// Replaces each "%s" with the next argument in order; a "%s" beyond the last argument is dropped
// and any other '%' is copied. Example: "a%sb%s" with {"X"} gives "aXb".
std::string FormatText(std::string_view format, std::initializer_list<std::string_view> args) {
  std::string out;
  auto next = args.begin();
  for (std::size_t i = 0; i < format.size(); ++i) {
    if (format[i] == '%' && i + 1 < format.size() && format[i + 1] == 's') {
      if (next != args.end()) out += *next++;
      ++i;
    } else {
      out += format[i];
    }
  }
  return out;
}

// The field indexes the table directly, so it must lie below nfCount.
const TNumberRule& NumberRule(TNumberField field) { return kNumberRules[static_cast<std::size_t>(field)]; }

const std::array<TFlagBox, 13>& FlagBoxes() { return kFlagBoxes; }

std::uint32_t EditorFlagBits() {
  std::uint32_t bits = 0;
  for (const TFlagBox& box : kFlagBoxes) bits |= box.Flag;
  return bits;
}

bool SourceBackgroundShown(std::uint32_t flags) {
  return (flags & (mfSourceBackgroundColor | mfResizeSource)) != 0;
}

// ---------------------------------------------------------------------------
// Numbers

std::optional<I64> ParseInteger(std::string_view text) {
  // Accepts only an optional leading '-' followed by digits, so "", "-", "+5" and " 5" all fail. A
  // value that would pass kSaturated is held there: 25 nines read as 2^62, and the negation cannot
  // overflow.
  std::size_t i = 0;
  const bool negative = !text.empty() && text[0] == '-';
  if (negative) ++i;
  if (i >= text.size()) return std::nullopt;
  I64 value = 0;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    if (c < '0' || c > '9') return std::nullopt;
    // The test against kSaturated / 10 comes before the multiply, so value * 10 + 9 stays far
    // below the int64 limit.
    value = value > kSaturated / 10 ? kSaturated : std::min(kSaturated, value * 10 + (c - '0'));
  }
  return negative ? -value : value;
}

// Accepts at most one '.', and at least one digit is required: ".5" and "5." parse, while "." and
// "-" do not. A second point falls to the non-digit branch and fails. The whole part is capped at
// 1e30.
std::optional<long double> ParseDecimal(std::string_view text) {
  std::size_t i = 0;
  const bool negative = !text.empty() && text[0] == '-';
  if (negative) ++i;
  long double value = 0;
  long double scale = 1;
  bool digit = false;
  bool point = false;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '.' && !point) {
      point = true;
    } else if (c >= '0' && c <= '9') {
      digit = true;
      if (point) {
        scale /= 10;
        value += (c - '0') * scale;
      } else {
        value = std::min<long double>(1e30L, value * 10 + (c - '0'));
      }
    } else {
      return std::nullopt;
    }
  }
  if (!digit) return std::nullopt;
  return negative ? -value : value;
}

std::string FloatText(float value) {
  char buffer[64];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  return std::string(buffer, result.ptr);
}

// For the mosaic rule (own range 1 to 255), "abc" reads as 1 and "300" reads as 255. Rules whose
// own minimum equals their own maximum get no clamp here, so the caller's Fit is their only limit.
std::int64_t NumberValue(const TMarkOptions& options, TNumberField field) {
  const TNumberRule& rule = NumberRule(field);
  const std::optional<I64> parsed = ParseInteger(options.Number(field));
  // A spin edit whose text is no number reads as its minimum, and reads
  // inside its own range.
  I64 v = parsed.value_or(rule.OwnMin);
  if (rule.OwnMin != rule.OwnMax) v = std::clamp(v, rule.OwnMin, rule.OwnMax);
  return v;
}

// Checks fields in table order and stops at the first text that is no number, so the fields after
// it are left unchecked. A number outside the rule's bounds is rewritten to the nearer bound, and
// the walk goes on.
bool ValidateOptions(TMarkOptions& options) {
  for (int f = 0; f < nfCount; ++f) {
    const auto field = static_cast<TNumberField>(f);
    const TNumberRule& rule = NumberRule(field);
    std::string& text = options.Number(field);
    // The scale field alone is decimal. It is compared with Low and High as a real number, so
    // "0.5" becomes the Low text while "12.5" inside the bounds stays as typed.
    if (field == nfScale) {
      const std::optional<long double> scale = ParseDecimal(text);
      if (!scale) {
        text = rule.Reset;
        return false;
      }
      if (*scale < rule.Low) text = Text(rule.Low);
      if (*scale > rule.High) text = Text(rule.High);
      continue;
    }
    const std::optional<I64> value = ParseInteger(text);
    if (!value) {
      if (rule.Reset != nullptr) text = rule.Reset;
      return false;
    }
    const I64 kept = std::clamp(*value, rule.Min(), rule.Max());
    // Text is rewritten only when clamping changed the value, so an in-range "007" keeps its
    // leading zeros.
    if (kept != *value) text = Text(kept);
  }
  return true;
}

// ---------------------------------------------------------------------------
// Record and controls

TMarkOptions CreationOptions() {
  // Starts from the defaults of InitMarkInfo as the form shows them. It then clears the name and
  // sets both mosaic sizes to 10, whatever the initial record holds.
  TMarkOptions options;
  TMarkInfo record;
  InitMarkInfo(record);
  MarkToForm(record, options);
  options.Name.clear();
  options.Number(nfMosaicX) = "10";
  options.Number(nfMosaicY) = "10";
  return options;
}

// Fills only the fields of the record's kind, text or picture; the other kind's fields in o keep
// their earlier values.
void MarkToForm(const TMarkInfo& r, TMarkOptions& o) {
  o.Name = r.Name();
  o.TextMark = r.TextMark();
  if (o.TextMark) {
    o.Text = JoinMarkText(r);
    o.Font = TMarkFont{r.FontName(), r.FontSize(), r.FontStyle(), r.FontColor()};
    o.TextBackColor = r.TextBackColor();
  } else {
    o.PictureFile = r.PictureFile();
  }
  o.Number(nfXOffset) = Text(r.XOffset());
  o.Number(nfYOffset) = Text(r.YOffset());
  o.ColorKeyOn = r.ColorKeyOn();
  o.KeyColor = r.KeyColor();
  o.Transparency = std::min<int>(r.Transparency(), 100);
  o.AutoFit = r.EditorSwitch() == 0;
  o.Number(nfTolerance) = Text(r.KeyTolerance());
  o.Number(nfAngle) = Text(r.Angle());
  o.RotateBackColor = r.RotateBackColor();
  o.Number(nfMosaicX) = Text(r.MosaicWidth());
  o.Number(nfMosaicY) = Text(r.MosaicHeight());
  // A stored resize of 0 is shown as 100.
  o.Number(nfResizeX) = Text(r.ResizeX() == 0 ? 100 : r.ResizeX());
  o.Number(nfResizeY) = Text(r.ResizeY() == 0 ? 100 : r.ResizeY());
  // An anchor above 8 is shown as position 0; transparency above 100 is shown as 100.
  o.Position = r.Anchor() <= 8 ? r.Anchor() : 0;
  o.Number(nfScale) = FloatText(r.SourceScale());
  o.Number(nfSourceWidth) = Text(r.SourceWidth());
  o.Number(nfSourceHeight) = Text(r.SourceHeight());
  o.SourceBackColor = r.SourceBackColor();
  o.Number(nfFrameX) = Text(r.FrameWidthX());
  o.Number(nfFrameY) = Text(r.FrameWidthY());
  o.FrameColor = r.FrameColor();
  ShowComboIndex(r.BevelInner(), BevelItemCount, o.BevelInner);
  ShowComboIndex(r.BevelOuter(), BevelItemCount, o.BevelOuter);
  ShowComboIndex(r.FrameStyle(), FrameStyleItemCount, o.FrameStyle);
  o.Number(nfBevelWidth) = Text(r.BevelWidth());
  o.Number(nfContrast) = Text(r.ColorContrast());
  const TRect mask = r.MaskRect();
  o.Number(nfMaskLeft) = Text(mask.Left);
  o.Number(nfMaskTop) = Text(mask.Top);
  // Width and height are taken in 64 bits, so Left -65535 with Right 65535 gives 131070 without
  // overflow.
  o.Number(nfMaskWidth) = Text(I64{mask.Right} - mask.Left);
  o.Number(nfMaskHeight) = Text(I64{mask.Bottom} - mask.Top);
  o.Flags = r.EffectFlags() & EditorFlagBits();
}

// Starts from InitMarkInfo, so any field not set below keeps its initial value. Each number passes
// through NumberValue and then Fit for the width of its record field.
void FormToMark(const TMarkOptions& o, TMarkInfo& r) {
  InitMarkInfo(r);
  auto number = [&o](TNumberField field) { return NumberValue(o, field); };
  r.SetName(MarkNameOf(o.Name));
  r.SetTextMark(o.TextMark);
  if (o.TextMark) {
    SplitMarkText(o.Text, r);
    r.SetFontName(o.Font.Name);
    r.SetFontColor(o.Font.Color);
    r.SetFontSize(o.Font.Size);
    r.SetFontStyle(o.Font.Style);
    r.SetTextBackColor(o.TextBackColor);
  } else {
    r.SetPictureFile(o.PictureFile);
  }
  r.SetAnchor(static_cast<std::uint8_t>(std::clamp(o.Position, 0, 8)));
  r.SetXOffset(Fit<std::int32_t>(number(nfXOffset)));
  r.SetYOffset(Fit<std::int32_t>(number(nfYOffset)));
  r.SetColorKeyOn(o.ColorKeyOn);
  r.SetKeyColor(o.KeyColor);
  r.SetKeyTolerance(Fit<std::uint8_t>(number(nfTolerance)));
  r.SetAngle(Fit<std::uint16_t>(number(nfAngle)));
  r.SetRotateBackColor(o.RotateBackColor);
  r.SetTransparency(static_cast<std::uint8_t>(std::clamp(o.Transparency, 0, 100)));
  r.SetEditorSwitch(o.AutoFit ? 0 : 1);
  r.SetMosaicWidth(Fit<std::uint8_t>(number(nfMosaicX)));
  r.SetMosaicHeight(Fit<std::uint8_t>(number(nfMosaicY)));
  r.SetResizeX(Fit<std::uint16_t>(number(nfResizeX)));
  r.SetResizeY(Fit<std::uint16_t>(number(nfResizeY)));
  r.SetSourceWidth(Fit<std::uint16_t>(number(nfSourceWidth)));
  r.SetSourceHeight(Fit<std::uint16_t>(number(nfSourceHeight)));
  // A scale text that does not parse leaves the initial scale in place, because the setter is then
  // skipped.
  if (const std::optional<long double> scale = ParseDecimal(o.Number(nfScale))) {
    r.SetSourceScale(static_cast<float>(std::clamp<long double>(*scale, -1e30L, 1e30L)));
  }
  r.SetSourceBackColor(o.SourceBackColor);
  r.SetFrameWidthX(Fit<std::uint16_t>(number(nfFrameX)));
  r.SetFrameWidthY(Fit<std::uint16_t>(number(nfFrameY)));
  r.SetFrameColor(o.FrameColor);
  if (o.BevelInner >= 0) r.SetBevelInner(Fit<std::uint8_t>(o.BevelInner));
  if (o.BevelOuter >= 0) r.SetBevelOuter(Fit<std::uint8_t>(o.BevelOuter));
  r.SetBevelWidth(Fit<std::uint8_t>(number(nfBevelWidth)));
  if (o.FrameStyle >= 0) r.SetFrameStyle(Fit<std::uint8_t>(o.FrameStyle));
  r.SetColorContrast(Fit<std::uint8_t>(number(nfContrast)));
  // The right and bottom edges are offset plus size, summed in 64 bits before Fit: a left of 10
  // and a width of 50 store Right 60.
  const I64 left = number(nfMaskLeft), top = number(nfMaskTop);
  r.SetMaskRect(TRect{Fit<std::int32_t>(left), Fit<std::int32_t>(top),
                      Fit<std::int32_t>(left + number(nfMaskWidth)), Fit<std::int32_t>(top + number(nfMaskHeight))});
  // The editor always stores the mark picture as a bitmap.
  r.SetStoredPictureType(".bmp");
  r.SetPictureType(".bmp");
  r.SetEffectFlags(o.Flags & EditorFlagBits());
}

// ---------------------------------------------------------------------------
// Saving

std::string MarkNameOf(std::string_view typed) { return Trim(typed); }

// Checks run in a fixed order, and the first failure returns its message and the field to focus,
// so a missing picture is reported before a missing name. The text length is checked even for
// picture marks.
TSaveCheck ValidateBeforeSave(TMarkOptions& options, bool pictureEmpty, bool textTooLarge) {
  if (!MarkTextFits(options.Text)) return {false, msg::MarkTextTooLong, sfNone};
  // The picture shown is that of an earlier text: saving it under this
  // text would give a mark that is not what its record says.
  if (options.TextMark && textTooLarge) return {false, msg::TextMarkTooLarge, sfText};
  if (pictureEmpty) return {false, msg::MarkPictureMissing, sfNone};
  const std::string name = MarkNameOf(options.Name);
  if (name.empty()) return {false, msg::MarkNameMissing, sfName};
  if (!IsPlainMarkName(name)) return {false, msg::MarkNameNotPlain, sfName};
  if (name.size() > MarkNameBytes) return {false, msg::MarkNameTooLong, sfName};
  if (options.TextMark && options.Text.empty()) return {false, msg::MarkTextMissing, sfText};
  // A negative tolerance is rewritten to "0", and the check fails with message 0 and no field to
  // focus.
  const std::optional<I64> tolerance = ParseInteger(options.Number(nfTolerance));
  if (tolerance && *tolerance < 0) {
    options.Number(nfTolerance) = "0";
    return {false, 0, sfNone};
  }
  return {};
}

// Writing onto the mark's own file needs no question. That is when editing with the name
// unchanged, or when the new file name is the same file as the old one. Any other existing file is
// replaced only on a Yes.
bool SaveMark(TMark& set, const TSaveTarget& target) {
  const std::string file = GetMarkFileName(target.Name);
  const bool editing = target.EditExisting;
  const std::string oldFile = editing ? GetMarkFileName(target.OldName) : std::string();
  const bool ownFile = editing && (target.Name == target.OldName || (!oldFile.empty() && SameFile(oldFile, file)));
  if (!file.empty() && !ownFile && FileExists(file) &&
      ShowMsg(GetMessageText(msg::AskReplaceExisting), mkQuestion, SystemMessageCaption) != idYes) {
    return false;
  }
  try {
    // An empty file name is thrown into the same handler as a failed write, so both show the
    // not-written message and return false.
    if (file.empty()) throw EFCreateError("No mark file for " + target.Name);
    set.WriteMarkFile(0, file);
  } catch (const std::exception&) {
    ShowMsg(GetMessageText(msg::MarkFileNotWritten), mkInformation, SystemMessageCaption);
    return false;
  }
  // A rename: the old file goes, unless it is the one just written.
  if (editing && target.Name != target.OldName && !oldFile.empty() && FileExists(oldFile) &&
      !SameFile(oldFile, file)) {
    DeleteFile(oldFile);
  }
  return true;
}

// ---------------------------------------------------------------------------
// Mark text

TMarkTextPieces SplitMarkText(std::string_view text) {
  // Fills the fixed pieces in order, each with up to MarkTextPieceBytes cut at a UTF-8 character
  // boundary. Text left after the last piece is dropped, which MarkTextFits detects.
  TMarkTextPieces pieces;
  for (std::string& piece : pieces) {
    if (text.empty()) break;
    piece = Utf8Prefix(text, MarkTextPieceBytes);
    // Bytes that start no character cannot be cut inside one.
    if (piece.empty()) piece = std::string(text.substr(0, MarkTextPieceBytes));
    text.remove_prefix(piece.size());
  }
  return pieces;
}

void SplitMarkText(std::string_view text, TMarkInfo& record) {
  const TMarkTextPieces pieces = SplitMarkText(text);
  for (int i = 0; i < TMarkInfo::TextPieces; ++i) record.SetTextPiece(i, pieces[static_cast<std::size_t>(i)]);
}

std::string JoinMarkText(const TMarkTextPieces& pieces) {
  std::string text;
  for (const std::string& piece : pieces) text += piece;
  return text;
}

std::string JoinMarkText(const TMarkInfo& record) {
  std::string text;
  for (int i = 0; i < TMarkInfo::TextPieces; ++i) text += record.TextPiece(i);
  return text;
}

// The joined pieces are as long as the text only when SplitMarkText dropped nothing.
bool MarkTextFits(std::string_view text) { return JoinMarkText(SplitMarkText(text)).size() == text.size(); }

// Each "\r\n", lone "\r" or lone "\n" becomes "\r\n", so "a\nb\r\nc" gives "a\r\nb\r\nc".
std::string StoredLineBreaks(std::string_view memoText) {
  std::string out;
  for (std::size_t i = 0; i < memoText.size(); ++i) {
    const char c = memoText[i];
    if (c == '\r' || c == '\n') {
      out += "\r\n";
      if (c == '\r' && i + 1 < memoText.size() && memoText[i + 1] == '\n') ++i;
    } else {
      out += c;
    }
  }
  return out;
}

// Each "\r\n" or lone "\r" becomes "\n", and a lone "\n" is kept as it is. A text passed through
// StoredLineBreaks therefore comes back with one "\n" per break.
std::string MemoLineBreaks(std::string_view storedText) {
  std::string out;
  for (std::size_t i = 0; i < storedText.size(); ++i) {
    const char c = storedText[i];
    if (c == '\r') {
      out += '\n';
      if (i + 1 < storedText.size() && storedText[i + 1] == '\n') ++i;
    } else {
      out += c;
    }
  }
  return out;
}

// ---------------------------------------------------------------------------
// Lists and small rules

const std::vector<std::string>& DefaultSizeItems() {
  // Each item is width, 'x', height, with an optional parenthesised note that ParseSizePreset
  // ignores.
  static const std::vector<std::string> items = {
      "100x100",          "16x16",           "32x32",           "48x48",
      "96x96",            "128x128",         "192x192",         "88x31",
      "150x100",          "200x200",         "300x300",         "640x480",
      "800x600",          "1024x768",        "1600x1200",       "2000x1600",
      "250x360(4x5 inch)", "286x430(4x6 inch)", "360x504(5x7 inch)", "428x576(6x8 inch)",
      "576x720(8x10 inch)", "864x1080(12x15 inch)", "360x250(5x4 inch)", "430x286(6x4 inch)",
      "504x360(7x5 inch)", "576x428(8x6 inch)", "720x576(10x8 inch)", "1080x864(15x12 inch)"};
  return items;
}

const std::vector<std::string>& ScaleItems() {
  static const std::vector<std::string> items = {"500", "400", "300", "200", "75", "50", "25", "12.5"};
  return items;
}

// Splits at the first 'x' and cuts the height at '(': "250x360(4x5 inch)" gives width "250" and
// height "360". Because of this the 'x' inside the note is never reached. An item with no 'x', or
// a non-numeric part, gives nothing.
std::optional<TPoint> ParseSizePreset(std::string_view item) {
  const std::size_t x = item.find('x');
  if (x == std::string_view::npos) return std::nullopt;
  std::string_view rest = item.substr(x + 1);
  rest = rest.substr(0, rest.find('('));
  const std::optional<I64> w = ParseInteger(item.substr(0, x));
  const std::optional<I64> h = ParseInteger(rest);
  if (!w || !h) return std::nullopt;
  return TPoint{ClampToInt(*w), ClampToInt(*h)};
}

std::string VersionCaption(const std::string& label, const std::string& version) { return label + ":" + version; }

// Gives the resize percentages that make the mark as large as the composite. A composite of
// 800x600 and a mark of 200x300 give (400, 200). The results are kept within 1 to 4096, and a mark
// side of 0 or less gives nothing instead of dividing by zero.
std::optional<TPoint> FitToBackgroundPercent(TPoint composite, TPoint mark) {
  if (mark.X <= 0 || mark.Y <= 0) return std::nullopt;
  auto percent = [](int whole, int part) {
    return static_cast<int>(std::clamp<I64>(Round(static_cast<long double>(whole) / part * 100), 1, 4096));
  };
  return TPoint{percent(composite.X, mark.X), percent(composite.Y, mark.Y)};
}

// ---------------------------------------------------------------------------
// The mark view and the preview

TRect MarkViewRect(bool autoFit, TPoint frame, TPoint picture) {
  // Without auto fit, the picture sits at the origin at its own size, with negative sides shown as
  // 0.
  if (autoFit) return FitRect(frame, picture, false, true, 5, 5);
  return TRect{0, 0, std::max(picture.X, 0), std::max(picture.Y, 0)};
}

TRect PreviewRect(TPoint panel, TPoint composite) {
  // The composite width passed on is at least 1.
  return FitRect(panel, TPoint{std::max(composite.X, 1), composite.Y}, false, true, 1, 1);
}

// The sample's size wins when there is one; otherwise the source size is used when the source is
// resized, and else the panel. Only the latter two are raised to at least 1 per side. Fits records
// whether that size is within the pixel cap.
TCompositePlan PlanComposite(bool resizeSource, TPoint sourceSize, bool haveSample, TPoint sampleSize,
                             TPoint panelSize) {
  TCompositePlan plan;
  plan.UseSample = haveSample;
  if (haveSample) {
    plan.Size = sampleSize;
  } else if (resizeSource) {
    plan.Size = TPoint{std::max(sourceSize.X, 1), std::max(sourceSize.Y, 1)};
  } else {
    plan.Size = TPoint{std::max(panelSize.X, 1), std::max(panelSize.Y, 1)};
  }
  plan.Base = plan.Size;
  plan.Fits = WithinPixelCap(plan.Size.X, plan.Size.Y);
  return plan;
}

// Fills white, then paints grey 8-pixel squares wherever column plus row is odd. The loops run up
// to size / 8 inclusive, so a partial last square is painted too: a width of 20 gives columns 0 to
// 2, covering up to 24. The caller's brush is restored at the end.
void DrawCheckerboard(TBitmap& bitmap) {
  bitmap.SetPixelFormat(pf24bit);
  TCanvas& canvas = bitmap.Canvas();
  const TBrush brush = canvas.Brush;
  canvas.Brush.Style = bsSolid;
  canvas.Brush.Color = clWhite;
  canvas.FillRect(TRect{0, 0, bitmap.Width(), bitmap.Height()});
  canvas.Brush.Color = RGB(206, 206, 206);
  for (int r = 0; r <= bitmap.Height() / 8; ++r) {
    for (int c = 0; c <= bitmap.Width() / 8; ++c) {
      if ((c + r) % 2 == 1) canvas.FillRect(TRect{8 * c, 8 * r, 8 * c + 8, 8 * r + 8});
    }
  }
  canvas.Brush = brush;
}

// A point outside the picture gives nothing, so a pointer over the frame margins shows no readout.
std::optional<TPixelReadout> ReadPixel(const TBitmap& picture, int x, int y) {
  if (x < 0 || y < 0 || x >= picture.Width() || y >= picture.Height()) return std::nullopt;
  TPixelReadout readout;
  readout.Color = picture.Canvas().Pixel(x, y);
  const int r = GetRValue(readout.Color), g = GetGValue(readout.Color), b = GetBValue(readout.Color);
  readout.ColorText = " RGB:" + std::to_string(r) + "," + std::to_string(g) + "," + std::to_string(b);
  readout.FontColor = ReadoutFontColor(readout.Color);
  readout.LocateText = "X:Y " + std::to_string(x) + ":" + std::to_string(y);
  return readout;
}

// If any channel lies from 101 to 149, where the inverse would be close to the colour, the text is
// black; otherwise it is the inverse colour. (120, 0, 0) gives black, and (10, 200, 255) gives
// (245, 55, 0).
TColor ReadoutFontColor(TColor c) {
  const int channels[] = {GetRValue(c), GetGValue(c), GetBValue(c)};
  for (int v : channels) {
    if (v >= 101 && v <= 149) return clBlack;
  }
  return RGB(255 - channels[0], 255 - channels[1], 255 - channels[2]);
}

// Each channel is inverted, and it is set to 0 when the inverse lies within 50 of 127. A value of
// 100 inverts to 155 and becomes 0, while 10 gives 245.
TColor ContrastColor(TColor c) {
  auto channel = [](int v) {
    const int inverted = 255 - v;
    return std::abs(inverted - 127) < 50 ? 0 : inverted;
  };
  return RGB(channel(GetRValue(c)), channel(GetGValue(c)), channel(GetBValue(c)));
}

// Black is used only when it contrasts strictly more than white; a tie gives white.
TColor CaptionColorOn(TColor back) {
  return ContrastRatio(clBlack, back) > ContrastRatio(clWhite, back) ? clBlack : clWhite;
}

// The right button with an angle set picks the rotation background and comes first. The left
// button picks the key colour only while keying is on, and every other case picks nothing.
TPickTarget PickTarget(bool leftButton, bool rightButton, bool angleSet, bool keyOn) {
  if (rightButton && angleSet) return ptRotateBack;
  if (leftButton && keyOn) return ptKeyColor;
  return ptNone;
}

void TOffsetDrag::Begin(TPoint pointer, TPoint offsets) {
  active_ = true;
  start_ = pointer;
  startOffsets_ = offsets;
}

// The offsets move by the pointer's distance from where the drag began, summed in 64 bits and
// clamped to int. Starting offsets (10, 5) with the pointer moved from (100, 100) to (130, 90)
// give (40, -5).
TPoint TOffsetDrag::OffsetsAt(TPoint pointer) const {
  return TPoint{ClampToInt(I64{startOffsets_.X} + pointer.X - start_.X),
                ClampToInt(I64{startOffsets_.Y} + pointer.Y - start_.Y)};
}
