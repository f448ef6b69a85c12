/*
 * Reduces a bitmap to 8 bits per pixel against a palette chosen by the reduction mode: a fixed
 * table, the 6x6x6 web cube, 256 greys, black and white, an octree quantization of the picture, or
 * a caller's palette. ReduceColors drives the work: it reads 24-bit B, G, R rows, builds the
 * palette, picks a colour lookup that turns an RGB triple into a palette index and the colour
 * actually used, and wraps that lookup in a dither engine. Each row is walked at the engine's
 * column, which every Dither call advances; NextLine then reverses the direction, so rows go back
 * and forth. The error-diffusion engines carry each pixel's quantization error onto pixels not yet
 * visited.
 */
#include "formats/gif/gif_reduce.h"

#include <algorithm>
#include <cstdlib>

#include "core/exceptions.h"
#include "core/numbers.h"

namespace {

// Narrows the ints to bytes; callers pass channel values in 0..255.
TPaletteEntry Entry(int r, int g, int b, std::uint8_t flags) {
  return TPaletteEntry{static_cast<std::uint8_t>(r), static_cast<std::uint8_t>(g), static_cast<std::uint8_t>(b), flags};
}

// A copy of the palette with the same flags on every entry.
TGIFPalette WithFlags(const std::vector<TPaletteEntry>& palette, std::uint8_t flags) {
  TGIFPalette out = palette;
  for (auto& e : out) e.Flags = flags;
  return out;
}

}  // namespace

// The 216 colours in steps of 51 (0, 51, ..., 255), blue changing fastest, so the entry for steps
// (r, g, b) sits at r*36 + g*6 + b; TNetscapeColorLookup returns indices in this order.
TGIFPalette WebPalette() {
  TGIFPalette palette;
  palette.reserve(216);
  for (int r = 0; r < 6; ++r)
    for (int g = 0; g < 6; ++g)
      for (int b = 0; b < 6; ++b) palette.push_back(Entry(r * 51, g * 51, b * 51, 0));
  return palette;
}

// ---------------------------------------------------------------------------
// Lookups

TFastColorLookup::TFastColorLookup(const TGIFPalette& palette)
    : TColorLookup(static_cast<int>(std::min<std::size_t>(palette.size(), 256))),
      palette_(palette.begin(), palette.begin() + colors_),
      cache_(32768, 0xFFFF) {
  // Seeds the cache with each palette colour's own slot so an exact colour is found without a
  // search; when two entries share a slot the first one keeps it. 0xFFFF marks a slot not yet
  // filled.
  for (int i = 0; i < colors_; ++i) {
    const auto& e = palette_[static_cast<std::size_t>(i)];
    auto& slot = cache_[static_cast<std::size_t>(Slot(e.Red, e.Green, e.Blue))];
    if (slot == 0xFFFF) slot = static_cast<std::uint16_t>(i);
  }
}

// On a cache miss, searches every entry for the smallest sum of absolute channel differences (the
// first minimum wins a tie) and stores the answer in the slot, so every later colour with the same
// Slot key gets that answer without a new search. The start distance 0x30000 is above the largest
// possible sum, 765.
int TFastColorLookup::Lookup(int red, int green, int blue, int& outRed, int& outGreen, int& outBlue) {
  auto& slot = cache_[static_cast<std::size_t>(Slot(red, green, blue))];
  if (slot == 0xFFFF) {
    int best = 0;
    int bestDistance = 0x30000;
    for (int i = 0; i < colors_; ++i) {
      const auto& e = palette_[static_cast<std::size_t>(i)];
      const int d = std::abs(e.Red - red) + std::abs(e.Green - green) + std::abs(e.Blue - blue);
      if (d < bestDistance) {
        bestDistance = d;
        best = i;
      }
    }
    slot = static_cast<std::uint16_t>(best);
  }
  const auto& e = palette_[slot];
  outRed = e.Red;
  outGreen = e.Green;
  outBlue = e.Blue;
  return slot;
}

int TNetscapeColorLookup::Lookup(int red, int green, int blue, int& outRed, int& outGreen, int& outBlue) {
  // Adding 3 before dividing moves each step's threshold: 0..47 give step 0, 48..98 step 1, and
  // 252..255 step 5 (258 / 51).
  const int r = (red + 3) / 51;
  const int g = (green + 3) / 51;
  const int b = (blue + 3) / 51;
  outRed = r * 51;
  outGreen = g * 51;
  outBlue = b * 51;
  // Index in WebPalette order; for example (255, 0, 51) gives steps 5, 0, 1 and index 181.
  return b + g * 6 + r * 36;
}

int TGrayScaleLookup::Lookup(int red, int green, int blue, int& outRed, int& outGreen, int& outBlue) {
  // The weights sum to 256, so the shift yields 0..255, and the grey level itself is the index
  // into the 256-grey palette; white gives 256 * 255 >> 8 = 255.
  const int grey = (77 * red + 150 * green + 29 * blue) >> 8;
  outRed = outGreen = outBlue = grey;
  return grey;
}

int TMonochromeLookup::Lookup(int red, int green, int blue, int& outRed, int& outGreen, int& outBlue) {
  // Grey 127 weighs 256 * 127 = 32512 and maps to black; grey 128 weighs 32768 and maps to white.
  if (77 * red + 150 * green + 29 * blue < 32513) {
    outRed = outGreen = outBlue = 0;
    return 0;
  }
  outRed = outGreen = outBlue = 255;
  return 1;
}

// ---------------------------------------------------------------------------
// Dither engines

int TDitherEngine::Dither(int red, int green, int blue, int& outRed, int& outGreen, int& outBlue) {
  // Nearest colour with no error carried on; the column still moves so the caller's row loop ends.
  const int index = lookup_.Lookup(red, green, blue, outRed, outGreen, outBlue);
  column_ += direction_;
  return index;
}

void TDitherEngine::NextLine() {
  direction_ = -direction_;
  // A row walked to the right is followed by one walked to the left, starting at its last pixel.
  column_ = direction_ == 1 ? 0 : width_ - 1;
}

// errors_ is indexed by channel, kernel row and column; row 0 is the row being walked. Guard
// entries on both ends let kernel offsets past the row edges be written without a range check.
TErrorDiffusionDitherer::TErrorDiffusionDitherer(int width, TColorLookup& lookup, int divisor, int rows,
                                                 std::span<const TDiffusionWeight> weights)
    : TDitherEngine(width, lookup),
      divisor_(divisor),
      weights_(weights),
      errors_(3, std::vector<std::vector<int>>(static_cast<std::size_t>(rows),
                                               std::vector<int>(static_cast<std::size_t>(std::max(width, 0) + 2 * Guard), 0))) {}

int TErrorDiffusionDitherer::Dither(int red, int green, int blue, int& outRed, int& outGreen, int& outBlue) {
  const int in[3] = {red, green, blue};
  int value[3];
  for (int c = 0; c < 3; ++c) {
    // The weighted error the earlier pixels left for this column, still multiplied by the kernel
    // weights.
    const int accumulated = errors_[static_cast<std::size_t>(c)][0][static_cast<std::size_t>(column_ + Guard)];
    // Division truncates toward zero, as the rounding rule wants.
    value[c] = ClampByte(in[c] + (accumulated + divisor_ / 2) / divisor_);
  }
  const int index = lookup_.Lookup(value[0], value[1], value[2], outRed, outGreen, outBlue);
  const int out[3] = {outRed, outGreen, outBlue};
  // The error is what the clamped value lost to the palette colour; it goes to the pixels ahead
  // and to the rows below.
  for (int c = 0; c < 3; ++c) Distribute(c, value[c] - out[c]);
  column_ += direction_;
  return index;
}

// Rotates the rows: the finished row 0 is zeroed and becomes the last row, so the sums left for
// the next row become row 0.
void TErrorDiffusionDitherer::NextLine() {
  for (auto& channel : errors_) {
    std::vector<int> oldest = std::move(channel.front());
    channel.erase(channel.begin());
    std::fill(oldest.begin(), oldest.end(), 0);
    channel.push_back(std::move(oldest));
  }
  TDitherEngine::NextLine();
}

// The kernels: row 0 is the pixel's own row, columns count in the
// direction of travel.
namespace {

// Each divisor given below equals its kernel's weight sum (Stucki 42, Sierra 32, JaJuNi 48, Steve
// Arche 200, Burkes 32), so the whole error is passed on. Each row count is the largest Row plus
// one.
const TDiffusionWeight kStuckiWeights[] = {
    {0, 1, 8}, {0, 2, 4},
    {1, -2, 2}, {1, -1, 4}, {1, 0, 8}, {1, 1, 4}, {1, 2, 2},
    {2, -2, 1}, {2, -1, 2}, {2, 0, 4}, {2, 1, 2}, {2, 2, 1},
};

const TDiffusionWeight kSierraWeights[] = {
    {0, 1, 5}, {0, 2, 3},
    {1, -2, 2}, {1, -1, 4}, {1, 0, 5}, {1, 1, 4}, {1, 2, 2},
    {2, -1, 2}, {2, 0, 3}, {2, 1, 2},
};

const TDiffusionWeight kJaJuNiWeights[] = {
    {0, 1, 7}, {0, 2, 5},
    {1, -2, 3}, {1, -1, 5}, {1, 0, 7}, {1, 1, 5}, {1, 2, 3},
    {2, -2, 1}, {2, -1, 3}, {2, 0, 5}, {2, 1, 3}, {2, 2, 1},
};

const TDiffusionWeight kSteveArcheWeights[] = {
    {0, 2, 32},
    {1, -3, 12}, {1, -1, 26}, {1, 1, 30}, {1, 3, 16},
    {2, -2, 12}, {2, 0, 26}, {2, 2, 12},
    {3, -3, 5}, {3, -1, 12}, {3, 1, 12}, {3, 3, 5},
};

const TDiffusionWeight kBurkesWeights[] = {
    {0, 1, 8}, {0, 2, 4},
    {1, -2, 2}, {1, -1, 4}, {1, 0, 8}, {1, 1, 4}, {1, 2, 2},
};

}  // namespace

// Dx is mirrored by the direction, so "ahead" follows the way the row is walked.
void TErrorDiffusionDitherer::Distribute(int c, int e) {
  for (const TDiffusionWeight& w : weights_) {
    errors_[static_cast<std::size_t>(c)][static_cast<std::size_t>(w.Row)]
           [static_cast<std::size_t>(column_ + w.Dx * direction_ + Guard)] += w.Weight * e;
  }
}

TStuckiDitherer::TStuckiDitherer(int width, TColorLookup& lookup)
    : TErrorDiffusionDitherer(width, lookup, 42, 3, kStuckiWeights) {}
TSierraDitherer::TSierraDitherer(int width, TColorLookup& lookup)
    : TErrorDiffusionDitherer(width, lookup, 32, 3, kSierraWeights) {}
TJaJuNiDitherer::TJaJuNiDitherer(int width, TColorLookup& lookup)
    : TErrorDiffusionDitherer(width, lookup, 48, 3, kJaJuNiWeights) {}
TSteveArcheDitherer::TSteveArcheDitherer(int width, TColorLookup& lookup)
    : TErrorDiffusionDitherer(width, lookup, 200, 4, kSteveArcheWeights) {}
TBurkesDitherer::TBurkesDitherer(int width, TColorLookup& lookup)
    : TErrorDiffusionDitherer(width, lookup, 32, 2, kBurkesWeights) {}

// row_ holds one entry per pixel column, offset by 1, for each channel.
TFloydSteinbergDitherer::TFloydSteinbergDitherer(int width, TColorLookup& lookup) : TDitherEngine(width, lookup) {
  // One guard entry on each side: the entry behind the first pixel of a
  // row and the one ahead of its last.
  for (auto& row : row_) row.assign(static_cast<std::size_t>(std::max(width, 0) + 2), 0);
}

// Floyd-Steinberg weights of 7, 3, 5 and 1 sixteenths, kept in one row buffer per channel. The
// entry behind the current pixel has already been read for this row, so it can take the next row's
// total; pendingNear collects the sum for below the current pixel (1 from the pixel before, 5 from
// this one), pendingFar the 1 for below the next pixel, and carried the 7 for the next pixel.
void TFloydSteinbergDitherer::Spread(int c, int e) {
  // The entry behind the current pixel is complete now: what the previous
  // pixels left for it plus 3/16 of this error.
  row_[c][static_cast<std::size_t>(column_ - direction_ + 1)] = pendingNear_[c] + 3 * e;
  pendingNear_[c] = pendingFar_[c] + 5 * e;
  pendingFar_[c] = e;
  carried_[c] = 7 * e;
}

int TFloydSteinbergDitherer::Dither(int red, int green, int blue, int& outRed, int& outGreen, int& outBlue) {
  const int in[3] = {red, green, blue};
  int value[3];
  for (int c = 0; c < 3; ++c) {
    const int fromAbove = row_[c][static_cast<std::size_t>(column_ + 1)];
    // Adding 8 rounds the sixteenths before the division.
    value[c] = ClampByte(in[c] + (carried_[c] + fromAbove + 8) / 16);
  }
  const int index = lookup_.Lookup(value[0], value[1], value[2], outRed, outGreen, outBlue);
  const int out[3] = {outRed, outGreen, outBlue};
  for (int c = 0; c < 3; ++c) Spread(c, value[c] - out[c]);
  column_ += direction_;
  return index;
}

// Moves one pixel on with zero error, so the pending sums still shift along with the column.
void TFloydSteinbergDitherer::Skip() {
  for (int c = 0; c < 3; ++c) Spread(c, 0);
  column_ += direction_;
}

// The last pixel sits one step behind column_; its pending below sum is stored, while the share
// meant for beyond the row's end is dropped. The right-hand sums and the carried error start at
// zero on each row.
void TFloydSteinbergDitherer::NextLine() {
  // The last pixel's own below-row sum is still pending.
  const std::size_t last = static_cast<std::size_t>(column_ - direction_ + 1);
  for (int c = 0; c < 3; ++c) {
    if (last < row_[c].size()) row_[c][last] = pendingNear_[c];
    carried_[c] = pendingNear_[c] = pendingFar_[c] = 0;
  }
  TDitherEngine::NextLine();
}

std::unique_ptr<TDitherEngine> CreateDitherEngine(int ditherMode, int width, TColorLookup& lookup) {
  switch (ditherMode) {
    case dmNearest: return std::make_unique<TDitherEngine>(width, lookup);
    case dmFloydSteinberg: return std::make_unique<TFloydSteinbergDitherer>(width, lookup);
    case dmStucki: return std::make_unique<TStuckiDitherer>(width, lookup);
    case dmSierra: return std::make_unique<TSierraDitherer>(width, lookup);
    case dmJaJuNI: return std::make_unique<TJaJuNiDitherer>(width, lookup);
    case dmSteveArche: return std::make_unique<TSteveArcheDitherer>(width, lookup);
    case dmBurkes: return std::make_unique<TBurkesDitherer>(width, lookup);
    // An unknown mode gives no engine, and ReduceColors then returns an empty bitmap.
    default: return nullptr;
  }
}

// ---------------------------------------------------------------------------
// Octree quantizer

struct TColorQuantizer::TOctreeNode {
  bool IsLeaf = false;
  // The pixel count and channel sums of the colours that ended in this node, or were merged into
  // it.
  std::int64_t PixelCount = 0;
  std::int64_t RedSum = 0;
  std::int64_t GreenSum = 0;
  std::int64_t BlueSum = 0;
  int Next = -1;  // the node pushed before this one on its level's reducible list
  int Child[8] = {-1, -1, -1, -1, -1, -1, -1, -1};
};

// At least one colour; colorBits, clamped to 1..8, is the depth at which nodes become leaves.
TColorQuantizer::TColorQuantizer(int maxColors, int colorBits)
    : maxColors_(std::max(maxColors, 1)), colorBits_(std::clamp(colorBits, 1, 8)) {
  std::fill(std::begin(reducible_), std::end(reducible_), -1);
}

TColorQuantizer::~TColorQuantizer() = default;

// Reuses a released index before growing the vector. A leaf is counted in leafCount_; every other
// node is pushed onto the front of its level's reducible list.
int TColorQuantizer::NewNode(int level) {
  int index;
  if (!freeNodes_.empty()) {
    index = freeNodes_.back();
    freeNodes_.pop_back();
    nodes_[static_cast<std::size_t>(index)] = TOctreeNode{};
  } else {
    index = static_cast<int>(nodes_.size());
    nodes_.emplace_back();
  }
  auto& node = nodes_[static_cast<std::size_t>(index)];
  if (level == colorBits_) {
    node.IsLeaf = true;
    ++leafCount_;
  } else {
    node.Next = reducible_[level];
    reducible_[level] = index;
  }
  return index;
}

void TColorQuantizer::ReleaseNode(int node) { freeNodes_.push_back(node); }

void TColorQuantizer::AddColor(int red, int green, int blue) {
  if (root_ < 0) root_ = NewNode(0);
  int node = root_;
  for (int level = 0;; ++level) {
    auto* n = &nodes_[static_cast<std::size_t>(node)];
    if (n->IsLeaf) {
      ++n->PixelCount;
      n->RedSum += red;
      n->GreenSum += green;
      n->BlueSum += blue;
      break;
    }
    // Level 0 tests the top bit of each channel; red gives 4, green 2 and blue 1 of the child
    // index.
    const int mask = 0x80 >> level;
    const int child = ((red & mask) ? 4 : 0) | ((green & mask) ? 2 : 0) | ((blue & mask) ? 1 : 0);
    if (n->Child[child] < 0) {
      const int created = NewNode(level + 1);
      n = &nodes_[static_cast<std::size_t>(node)];  // the vector may have moved
      n->Child[child] = created;
    }
    node = n->Child[child];
  }
  // Merges nodes until the leaves fit maxColors_, or until nothing is left to merge.
  while (leafCount_ > maxColors_ && Reduce()) {
  }
}

bool TColorQuantizer::Reduce() {
  // Takes the deepest level that still has a node to merge, the most recently pushed one first.
  // Its children are leaves, since an interior node one level deeper would still be on that
  // level's list.
  int level = colorBits_ - 1;
  while (level > 0 && reducible_[level] < 0) --level;
  const int index = reducible_[level];
  if (index < 0) return false;
  auto& node = nodes_[static_cast<std::size_t>(index)];
  reducible_[level] = node.Next;
  int children = 0;
  for (int& child : node.Child) {
    if (child < 0) continue;
    const auto& c = nodes_[static_cast<std::size_t>(child)];
    node.PixelCount += c.PixelCount;
    node.RedSum += c.RedSum;
    node.GreenSum += c.GreenSum;
    node.BlueSum += c.BlueSum;
    ReleaseNode(child);
    child = -1;
    ++children;
  }
  node.IsLeaf = true;
  // The children are replaced by one leaf, e.g. three children lower the count by 2.
  leafCount_ -= children - 1;
  return true;
}

void TColorQuantizer::ProcessBitmap(const TBitmap& bitmap24) {
  for (int y = 0; y < bitmap24.Height(); ++y) {
    const std::uint8_t* p = bitmap24.ScanLine(y);
    // Scanlines store B, G, R, so the bytes are passed in reverse.
    for (int x = 0; x < bitmap24.Width(); ++x, p += 3) AddColor(p[2], p[1], p[0]);
  }
}

// Depth first in child order; each leaf gives the average of its pixels, and a leaf with no pixels
// gives black.
void TColorQuantizer::CollectColors(int node, std::vector<TPaletteEntry>& out) const {
  const auto& n = nodes_[static_cast<std::size_t>(node)];
  if (n.IsLeaf) {
    if (n.PixelCount > 0) {
      out.push_back(Entry(static_cast<int>(n.RedSum / n.PixelCount), static_cast<int>(n.GreenSum / n.PixelCount),
                          static_cast<int>(n.BlueSum / n.PixelCount), 0));
    } else {
      out.push_back(Entry(0, 0, 0, 0));
    }
    return;
  }
  for (int child : n.Child)
    if (child >= 0) CollectColors(child, out);
}

std::vector<TPaletteEntry> TColorQuantizer::Colors() const {
  std::vector<TPaletteEntry> out;
  if (root_ >= 0) CollectColors(root_, out);
  return out;
}

TGIFPalette OctreePalette(const TBitmap& bitmap24, int colors, int colorBits, bool withSystemColors) {
  TGIFPalette palette;
  int first = 0;
  // With system colours the palette has 256 entries: the first ten and last ten system colours
  // fixed at both ends, and 236 quantized colours from index 10.
  if (withSystemColors) {
    colors = 236;
    palette.assign(256, Entry(0, 0, 0, 0));
    const auto& system = SystemPalette20();
    for (int i = 0; i < 10; ++i) {
      palette[static_cast<std::size_t>(i)] = system[static_cast<std::size_t>(i)];
      palette[static_cast<std::size_t>(i)].Flags = PaletteNoCollapse;
      palette[static_cast<std::size_t>(246 + i)] = system[static_cast<std::size_t>(10 + i)];
      palette[static_cast<std::size_t>(246 + i)].Flags = PaletteNoCollapse;
    }
    first = 10;
  } else {
    colors = std::clamp(colors, 1, 256);
    palette.assign(static_cast<std::size_t>(colors), Entry(0, 0, 0, 0));
  }
  TColorQuantizer quantizer(colors, colorBits);
  quantizer.ProcessBitmap(bitmap24);
  const auto leaves = quantizer.Colors();
  // A picture with fewer distinct leaves than colours leaves the remaining entries black.
  for (std::size_t i = 0; i < leaves.size() && i < static_cast<std::size_t>(colors); ++i)
    palette[static_cast<std::size_t>(first) + i] = leaves[i];
  return palette;
}

// ---------------------------------------------------------------------------
// ReduceColors

std::unique_ptr<TBitmap> ReduceColors(const TBitmap& source, int colorReduction, int ditherMode,
                                      const TGIFPalette* customPalette, int reductionBits) {
  auto result = std::make_unique<TBitmap>();
  // No reduction: a 24-bit copy of the source.
  if (colorReduction == rmNone) {
    result->Assign(source);
    result->SetPixelFormat(pf24bit);
    return result;
  }
  // A mode out of range gives an empty bitmap instead of an error.
  if (colorReduction > rmPalette || ditherMode > dmBurkes || colorReduction < 0 || ditherMode < 0) return result;
  if (source.Width() <= 0 || source.Height() <= 0) throw GIFException("Invalid image dimensions");

  // Every code below works on 24-bit pixels (B, G, R); a 24-bit source is
  // read as it stands, any other through a converted copy.
  TBitmap converted;
  if (BitsPerPixel(source.PixelFormat()) != 24) {
    converted = source;
    converted.SetPixelFormat(pf24bit);
  }
  const TBitmap& work = BitsPerPixel(source.PixelFormat()) != 24 ? converted : source;

  // Keeps 1 << reductionBits in 2..256 for the quantizer.
  reductionBits = std::clamp(reductionBits, 1, 8);
  TGIFPalette palette;
  switch (colorReduction) {
    case rmWindows20: palette = WithFlags(SystemPalette20(), PaletteNoCollapse); break;
    case rmWindowsHalftone: palette = WithFlags(HalftonePalette(), PaletteNoCollapse); break;
    case rmWindowsGray:
      palette = {Entry(0, 0, 0, PaletteNoCollapse), Entry(0x80, 0x80, 0x80, PaletteNoCollapse),
                 Entry(0xC0, 0xC0, 0xC0, PaletteNoCollapse), Entry(0xFF, 0xFF, 0xFF, PaletteNoCollapse)};
      break;
    case rmMonochrome: palette = {Entry(0, 0, 0, PaletteNoCollapse), Entry(255, 255, 255, PaletteNoCollapse)}; break;
    case rmGrayScale:
      for (int i = 0; i < 256; ++i) palette.push_back(Entry(i, i, i, PaletteNoCollapse));
      break;
    case rmNetscape: palette = WebPalette(); break;
    case rmQuantize: palette = OctreePalette(work, 1 << reductionBits, 8, false); break;
    case rmQuantizeWindows: palette = OctreePalette(work, 236, 8, true); break;
    // Without a custom palette the table stays empty, and the lookup's zero colours make the
    // empty-bitmap return below.
    case rmPalette:
      if (customPalette) palette.assign(customPalette->begin(), customPalette->begin() +
                                        static_cast<std::ptrdiff_t>(std::min<std::size_t>(customPalette->size(), 256)));
      break;
    default: break;
  }

  std::unique_ptr<TColorLookup> lookup;
  switch (colorReduction) {
    case rmMonochrome: lookup = std::make_unique<TMonochromeLookup>(); break;
    case rmGrayScale: lookup = std::make_unique<TGrayScaleLookup>(); break;
    case rmNetscape: lookup = std::make_unique<TNetscapeColorLookup>(); break;
    // Every other table is searched by nearest colour; the monochrome, grey and web lookups above
    // compute their index directly, in the order of their palettes.
    default: lookup = std::make_unique<TFastColorLookup>(palette); break;
  }
  if (lookup->Colors() <= 0) return result;

  const int width = work.Width();
  const int height = work.Height();
  auto engine = CreateDitherEngine(ditherMode, width, *lookup);
  if (!engine) return result;

  result->SetPixelFormat(pf8bit);
  result->SetSize(width, height);
  result->SetPalette(palette);
  int outR, outG, outB;
  for (int y = 0; y < height; ++y) {
    const std::uint8_t* in = work.ScanLine(y);
    std::uint8_t* out = result->ScanLine(y);
    // Follows the engine's column, which each Dither call moves one step; the row ends when the
    // column leaves 0..width-1 in either direction.
    for (int x = engine->Column(); x >= 0 && x < width; x = engine->Column()) {
      const std::uint8_t* p = in + x * 3;
      out[x] = static_cast<std::uint8_t>(engine->Dither(p[2], p[1], p[0], outR, outG, outB));
    }
    engine->NextLine();
  }
  return result;
}
