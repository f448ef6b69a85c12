/*
 * Loads, holds, edits, saves and draws GIF images. A TGIFImage owns a header (the logical screen
 * and its global colour table) and a list of TGIFSubImage frames; each frame keeps its extensions,
 * an optional local colour table and one index byte per pixel. Loading reads the header, sets a
 * pixel budget from the bytes left, then reads frames until a trailer, the end of data or an
 * unknown block; each frame takes its pixels from that budget before it allocates and decodes them
 * through DecodeGIFImageData. Saving writes the header, then each frame's extensions, descriptor,
 * local table and LZW or RLE coded data, then the trailer. Bitmaps and palettes are built on
 * demand and cached, and any change to tables, bounds or draw options drops them through
 * FreeBitmap.
 */
#include "formats/gif/gif_image.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <numeric>

#include "core/exceptions.h"
#include "core/icon.h"
#include "core/scope_exit.h"
#include "formats/gif/gif_extensions.h"
#include "formats/gif/gif_painter.h"
#include "formats/gif/gif_streamio.h"

namespace {

// Process-wide setting behind GIFPaletteDisplay; DoDither consults it when goAutoDither is set, so
// with auto dithering, frames are dithered only while this is true.
bool paletteDisplay = false;
// When true, TGIFSubImage::LoadFromStream builds each frame's bitmap as soon as its pixels are
// decoded instead of on first use.
bool renderOnLoad = false;

// All frames of one image together may not hold more pixel bytes than
// this, so that a small damaged file cannot make us allocate gigabytes.
constexpr std::int64_t MaxImagePixels = std::int64_t{1} << 29;

// Pixels the frames of a file may hold beyond what its bytes can decode
// to: a frame cut short keeps the fill value where its data stops, but a
// file of a few hundred bytes cannot claim hundreds of megabytes that way.
constexpr std::int64_t UnbackedPixels = std::int64_t{1} << 22;

// The pixels the frames in the next bytes bytes of a file may hold.
std::int64_t PixelBudget(std::int64_t bytes) {
  // The decodable bound is clamped between 2^22 and 2^29 pixels. Whenever GIFMostDecodedPixels
  // gives less than 4194304, that floor applies; however large the file, no budget exceeds
  // 536870912.
  return std::min(MaxImagePixels, std::max(UnbackedPixels, GIFMostDecodedPixels(bytes)));
}

// A logical screen may hold this many pixels whatever its frames fill,
// and beyond that this many times the pixels of its frames. Real files
// show frames on a screen a little larger than they are; a screen of
// millions of pixels around a frame of a few is no picture, and would
// cost a full picture wherever the file is shown or converted.
constexpr std::int64_t FreeScreenPixels = UnbackedPixels;
// CheckScreenAgainstFrames refuses a screen larger than max(2^22, 4 × summed frame pixels).
// Example: one 100x100 frame gives 40000, so the limit stays 4194304 and a 3000x3000 screen
// (9000000) is refused, while a 2000x2000 one passes.
constexpr std::int64_t ScreenPerFramePixels = 4;

// Thrown by the pixel cap, the load budget and the screen check alike; LoadFromStream tells a
// cut-short file from these by comparing the message text with gifio::PrematureEnd, so these texts
// must stay distinct from it.
const char* const TooLarge = "Image exceeds the maximum size";
const char* const BadDimensions = "Invalid image dimensions";

// Every position and size is written as a 16-bit word, so only 0..65535 is accepted.
void CheckBound(int value) {
  if (value < 0 || value > 0xFFFF) throw GIFException(BadDimensions);
}

}  // namespace

bool GIFPaletteDisplay() { return paletteDisplay; }
void SetGIFPaletteDisplay(bool paletteBased) { paletteDisplay = paletteBased; }
bool GIFRenderOnLoad() { return renderOnLoad; }
void SetGIFRenderOnLoad(bool value) { renderOnLoad = value; }

// ---------------------------------------------------------------------------
// Items

void TGIFItem::Warning(TGIFSeverity severity, const std::string& message) const {
  // Items without an owning image have nowhere to report to, so their warnings are dropped.
  if (image_) image_->Warning(this, severity, message);
}

// Commit is reached only when SaveToStream returns without throwing.
void TGIFItem::SaveToFile(const std::string& fileName) {
  TAtomicFileStream stream(fileName);
  SaveToStream(stream);
  stream.Commit();
}

void TGIFItem::LoadFromFile(const std::string& fileName) {
  // The whole file is read into memory first; the loaders step back with Seek(-1) and ask how many
  // bytes are left, which this memory stream supports.
  TMemoryStream stream(ReadFileBytes(fileName));
  LoadFromStream(stream);
}

// Reads the extension blocks in front of a frame until an image descriptor or trailer, which it
// leaves unread for the caller; extensions it recognises are added to this list in file order.
void TGIFExtensionList::LoadFromStream(TStream& stream) {
  for (;;) {
    const int b = gifio::ReadByteOrEnd(stream);
    if (b < 0) return;  // a file cut short here simply has no more blocks
    // Stepping back one byte leaves the stream on the ',' or ';', which
    // TGIFSubImage::LoadFromStream peeks for and TGIFImage::LoadFromStream reads.
    if (b == ',' || b == ';') {
      stream.Seek(-1, TSeekOrigin::soCurrent);
      return;
    }
    if (b == 0) continue;  // stray padding between blocks
    // Any other byte ends the list with a warning and is pushed back; since it is not ',', the
    // frame gets no pixels and the image's loop then reports the byte as an unknown block.
    if (b != '!') {
      if (image_) image_->Warning(frame_, gsWarning, "Invalid extension introducer");
      stream.Seek(-1, TSeekOrigin::soCurrent);
      return;
    }
    const int label = gifio::ReadByteOrEnd(stream);
    // End of data right after the introducer: the list ends with what it has.
    if (label < 0) return;
    auto extension = TGIFExtension::Create(static_cast<std::uint8_t>(label), stream, frame_);
    if (!extension) {
      // An extension of a later version or of some program: its data are
      // sub-blocks like every other's, so it can be stepped over.
      if (image_) image_->Warning(frame_, gsWarning, "Unknown extension type");
      SkipGIFSubBlocks(stream);
      continue;
    }
    // Steps back over the two bytes read above, introducer and label, before the extension reads
    // its own block.
    stream.Seek(-2, TSeekOrigin::soCurrent);
    extension->LoadFromStream(stream);
    Add(std::move(extension));
  }
}

// ---------------------------------------------------------------------------
// Colour tables

int TGIFColorMap::BitsPerPixel() const {
  // The smallest bit count whose power of two holds every entry, at least 1. Examples: 0, 1 or 2
  // colours give 1; 3 gives 2; 17 gives 5; 256 gives 8.
  int bits = 1;
  while ((1 << bits) < Count()) ++bits;
  return bits;
}

void TGIFColorMap::Warning(TGIFSeverity severity, const std::string& message) const {
  if (image_) image_->Warning(nullptr, severity, message);
}

// Only grows. Up to 16 entries reserves 16, above that the next multiple of 32, at most 256; e.g.
// 17 gives 32, 40 gives 64, 300 gives 256. It reserves storage only and leaves Count unchanged.
void TGIFColorMap::SetCapacity(int count) {
  if (count < capacity_) return;
  capacity_ = count <= 16 ? 16 : std::min(256, (count + 31) / 32 * 32);
  data_.reserve(static_cast<std::size_t>(capacity_));
}

// An index outside the table warns and falls back to entry 0, so callers always get a colour
// unless the table is empty, which throws instead.
TColor TGIFColorMap::Colors(int index) const {
  if (index < 0 || index >= Count()) {
    Warning(gsWarning, "Invalid color index");
    if (data_.empty()) throw GIFException("Color table is empty");
    index = 0;
  }
  return TripleToColor(data_[static_cast<std::size_t>(index)]);
}

void TGIFColorMap::SetColor(int index, TColor color) {
  if (index < 0 || index >= Count()) throw GIFException("Invalid color index");
  data_[static_cast<std::size_t>(index)] = ColorToTriple(color);
  Changed();
}

// Unsorted tables are searched from the end, so of duplicate entries the highest index wins;
// sorted (Optimized) tables are searched from the start, giving the most used duplicate. -1 when
// the colour is absent.
int TGIFColorMap::IndexOf(TColor color) const {
  const TGIFColor t = ColorToTriple(color);
  if (!Optimized) {
    for (int i = Count() - 1; i >= 0; --i)
      if (data_[static_cast<std::size_t>(i)] == t) return i;
  } else {
    for (int i = 0; i < Count(); ++i)
      if (data_[static_cast<std::size_t>(i)] == t) return i;
  }
  return -1;
}

// At most 256 entries. The new entry goes to the end, past the order by use, so the sort flag is
// dropped.
int TGIFColorMap::Add(TColor color) {
  if (Count() >= 256) throw GIFException("Color table overflow");
  SetCapacity(Count() + 1);
  data_.push_back(ColorToTriple(color));
  Optimized = false;
  Changed();
  return Count() - 1;
}

int TGIFColorMap::AddUnique(TColor color) {
  const int index = IndexOf(color);
  return index >= 0 ? index : Add(color);
}

// Later entries move down by one; pixel data is not remapped here, so a caller deleting an entry
// that pixels use must remap them itself. MarkTransparentPixels deletes only the entry it appended
// and that no pixel names.
void TGIFColorMap::Delete(int index) {
  if (index < 0 || index >= Count()) throw GIFException("Invalid color index");
  data_.erase(data_.begin() + index);
  Changed();
}

// Capacity is reset too, so the next SetCapacity reserves afresh.
void TGIFColorMap::Clear() {
  data_.clear();
  capacity_ = 0;
  Optimized = false;
  Changed();
}

void TGIFColorMap::Assign(const TGIFColorMap& source) {
  data_ = source.data_;
  capacity_ = source.capacity_;
  Optimized = source.Optimized;
  Changed();
}

// Palettes longer than 256 entries are cut to the first 256; the entries' flags are not kept.
void TGIFColorMap::ImportPalette(const std::vector<TPaletteEntry>& palette) {
  data_.clear();
  const std::size_t n = std::min<std::size_t>(palette.size(), 256);
  SetCapacity(static_cast<int>(n));
  for (std::size_t i = 0; i < n; ++i) data_.push_back({palette[i].Red, palette[i].Green, palette[i].Blue});
  Optimized = false;
  Changed();
}

// Each entry is four bytes in blue, green, red, unused order, so bgrx must hold count * 4 bytes
// after clamping count to 0..256.
void TGIFColorMap::ImportColorTable(const std::uint8_t* bgrx, int count) {
  data_.clear();
  count = std::clamp(count, 0, 256);
  SetCapacity(count);
  for (int i = 0; i < count; ++i) data_.push_back({bgrx[i * 4 + 2], bgrx[i * 4 + 1], bgrx[i * 4]});
  Optimized = false;
  Changed();
}

std::vector<TPaletteEntry> TGIFColorMap::ExportPalette() const {
  std::vector<TPaletteEntry> out;
  out.reserve(data_.size());
  for (const auto& c : data_) out.push_back({c.Red, c.Green, c.Blue, PaletteNoCollapse});
  return out;
}

// Entries past the table are zero, i.e. black. Example: 4 colours and entries 10 give 10 entries,
// 4..9 black; entries below Count still give Count entries.
std::vector<TPaletteEntry> TGIFColorMap::PaddedPalette(int entries) const {
  std::vector<TPaletteEntry> out(static_cast<std::size_t>(std::max(entries, Count())));
  for (std::size_t i = 0; i < data_.size(); ++i) out[i] = {data_[i].Red, data_[i].Green, data_[i].Blue, 0};
  return out;
}

// The bytes are read before data_ is cleared, so a read that throws leaves the old table in place.
// Entries are red, green, blue triples.
void TGIFColorMap::LoadFromStream(TStream& stream, int count) {
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(count) * 3);
  gifio::ReadExact(stream, bytes.data(), static_cast<std::int64_t>(bytes.size()));
  data_.clear();
  SetCapacity(count);
  for (int i = 0; i < count; ++i)
    data_.push_back({bytes[static_cast<std::size_t>(i * 3)], bytes[static_cast<std::size_t>(i * 3 + 1)],
                     bytes[static_cast<std::size_t>(i * 3 + 2)]});
  Changed();
}

// The packed size field can only state 2^n entries, so the table is padded with zero bytes to 1 <<
// BitsPerPixel entries. Example: 5 colours write 8 entries, 24 bytes, the last 9 zero.
void TGIFColorMap::SaveToStream(TStream& stream) const {
  const int entries = 1 << BitsPerPixel();
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(entries) * 3, 0);
  for (std::size_t i = 0; i < data_.size(); ++i) {
    bytes[i * 3] = data_[i].Red;
    bytes[i * 3 + 1] = data_[i].Green;
    bytes[i * 3 + 2] = data_[i].Blue;
  }
  stream.WriteBuffer(bytes.data(), static_cast<std::int64_t>(bytes.size()));
}

// Sorts entries by how many pixels use them, most first (stable, so ties keep their order), remaps
// every pixel and index that names them, then drops the unused entries from the end. Example:
// counts [0, 5, 2] give order [1, 2, 0], so old 1→0, old 2→1, old 0→2, and the table shrinks to 2
// entries. The sort flag is set even when the order is already right; then nothing is remapped and
// unused entries stay.
void TGIFColorMap::Optimize() {
  if (Count() <= 1) return;
  Optimized = true;
  const auto histogram = BuildHistogram();
  std::vector<int> order(static_cast<std::size_t>(Count()));
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
    return histogram[static_cast<std::size_t>(a)] > histogram[static_cast<std::size_t>(b)];
  });
  bool unchanged = true;
  // Unchanged is true only when every entry is already in its sorted place.
  for (std::size_t i = 0; i < order.size(); ++i) unchanged = unchanged && order[i] == static_cast<int>(i);
  if (unchanged) return;
  std::vector<int> map(order.size());
  std::vector<TGIFColor> sorted(order.size());
  int used = 0;
  for (std::size_t newIndex = 0; newIndex < order.size(); ++newIndex) {
    const int oldIndex = order[newIndex];
    map[static_cast<std::size_t>(oldIndex)] = static_cast<int>(newIndex);
    sorted[newIndex] = data_[static_cast<std::size_t>(oldIndex)];
    // Because the order is by count descending, the entries with a count above 0 are exactly the
    // first used positions, which the resize below keeps.
    if (histogram[static_cast<std::size_t>(oldIndex)] > 0) ++used;
  }
  data_ = std::move(sorted);
  MapImages(map);
  // Runs after MapImages, so by now no pixel names a dropped entry.
  data_.resize(static_cast<std::size_t>(used));
  Changed();
}

namespace {

// Pixels at or above count name no entry of the table and are not counted.
void CountPixels(const TGIFSubImage& frame, int count, std::vector<std::int64_t>& histogram) {
  for (std::uint8_t p : frame.Data())
    if (p < count) ++histogram[p];
}

// Pixels beyond the map keep their value. The cached bitmap shows the old indices, so it is freed
// at the end.
void MapFrame(TGIFSubImage& frame, const std::vector<int>& map) {
  for (auto& p : frame.MutableData())
    if (p < map.size()) p = static_cast<std::uint8_t>(map[p]);
  // The transparent index names an entry of the same table, so it moves with its colour.
  for (const auto& ext : frame.Extensions()) {
    if (auto* gce = dynamic_cast<TGIFGraphicControlExtension*>(ext.get())) {
      if (gce->TransparentIndexValue < map.size())
        gce->TransparentIndexValue = static_cast<std::uint8_t>(map[gce->TransparentIndexValue]);
    }
  }
  frame.FreeBitmap();
}

}  // namespace

// Only frames without a local table of their own draw on the global one, so only their pixels are
// counted.
std::vector<std::int64_t> TGIFGlobalColorMap::BuildHistogram() const {
  std::vector<std::int64_t> histogram(static_cast<std::size_t>(Count()), 0);
  if (!image_) return histogram;
  for (const auto& frame : image_->Images())
    if (&frame->ActiveColorMap() == this) CountPixels(*frame, Count(), histogram);
  return histogram;
}

// Only the frames the histogram counted are remapped, matching BuildHistogram entry for entry.
void TGIFGlobalColorMap::MapImages(const std::vector<int>& map) {
  if (!image_) return;
  for (const auto& frame : image_->Images())
    if (&frame->ActiveColorMap() == this) MapFrame(*frame, map);
  // The background index names an entry of this table too.
  auto& header = image_->Header();
  if (header.BackgroundColorIndex < map.size())
    header.BackgroundColorIndex = static_cast<std::uint8_t>(map[header.BackgroundColorIndex]);
}

// Any running animation is stopped before pixels are rewritten under it. With no frames every
// count is zero and nothing would move, so the call returns early.
void TGIFGlobalColorMap::Optimize() {
  if (!image_ || image_->Images().Count() == 0) return;
  image_->StopDraw();
  TGIFColorMap::Optimize();
}

// The image's palette cache and composite bitmap are dropped; frames' own bitmaps are freed by
// MapFrame when their pixels are remapped.
void TGIFGlobalColorMap::Changed() {
  if (image_) {
    image_->palette_.clear();
    image_->FreeBitmap();
  }
}

std::vector<std::int64_t> TGIFLocalColorMap::BuildHistogram() const {
  std::vector<std::int64_t> histogram(static_cast<std::size_t>(Count()), 0);
  CountPixels(*frame_, Count(), histogram);
  return histogram;
}

void TGIFLocalColorMap::MapImages(const std::vector<int>& map) { MapFrame(*frame_, map); }

// A local table changes only its own frame's picture.
void TGIFLocalColorMap::Changed() { frame_->FreeBitmap(); }

// ---------------------------------------------------------------------------
// Header and trailer

int TGIFHeader::GetVersion() const { return (colorMap_.Optimized || AspectRatio != 0) ? gv89a : gv87a; }

// Goes through Colors, so a background index outside the table warns and yields entry 0, and an
// empty table throws.
TColor TGIFHeader::BackgroundColor() const { return colorMap_.Colors(BackgroundColorIndex); }

void TGIFHeader::Assign(const TGIFHeader& source) {
  Width = source.Width;
  Height = source.Height;
  Packed = source.Packed;
  BackgroundColorIndex = source.BackgroundColorIndex;
  AspectRatio = source.AspectRatio;
  colorMap_.Assign(source.colorMap_);
}

// Builds the logical screen descriptor's packed byte: bit 7 a global table follows, bits 4..6 the
// colour resolution, bit 3 the sort flag, bits 0..2 table bits minus 1. Example: 16 unsorted
// colours at resolution r give 0x80 | r << 4 | 3. Without a global table the size bits come from
// the image's BitsPerPixel (1 without an image).
void TGIFHeader::Prepare() {
  std::uint8_t packed = 0;
  const int resolution = image_ ? image_->ColorResolution() : colorMap_.ColorResolution();
  packed |= static_cast<std::uint8_t>((resolution & 7) << 4);
  if (colorMap_.Count() > 0) {
    packed |= 0x80;
    if (colorMap_.Optimized) packed |= 0x08;
    packed |= static_cast<std::uint8_t>((colorMap_.BitsPerPixel() - 1) & 7);
  } else {
    const int bits = image_ ? image_->BitsPerPixel() : 1;
    packed |= static_cast<std::uint8_t>((bits - 1) & 7);
  }
  Packed = packed;
}

// The version is settled first, since an image without frames reports gvUnknown and cannot be
// written. Prepare runs before Packed is written so the flags match the table written after it.
void TGIFHeader::SaveToStream(TStream& stream) {
  const int version = image_ ? image_->GetVersion() : GetVersion();
  if (version == gvUnknown) throw GIFException("Unsupported GIF version");
  stream.WriteBuffer(version == gv89a ? "GIF89a" : "GIF87a", 6);
  Prepare();
  stream.WriteWord(Width);
  stream.WriteWord(Height);
  stream.WriteByte(Packed);
  stream.WriteByte(BackgroundColorIndex);
  stream.WriteByte(AspectRatio);
  if (Packed & 0x80) colorMap_.SaveToStream(stream);
}

// The signature is checked case-insensitively on its first three bytes only; the version bytes are
// not checked.
void TGIFHeader::LoadFromStream(TStream& stream) {
  const std::int64_t start = stream.Position();
  char signature[6];
  gifio::ReadExact(stream, signature, 6);
  // A lambda, because the test is made twice: at the start and, failing that, four bytes further
  // on.
  auto isGif = [&] { return UpperCase(std::string_view(signature, 3)) == "GIF"; };
  if (!isGif()) {
    // Some files carry a few bytes in front of the signature.
    stream.SetPosition(start + 4);
    if (stream.Read(signature, 6) != 6 || !isGif()) throw GIFException("Invalid GIF signature");
  }
  Width = gifio::ReadU16(stream);
  Height = gifio::ReadU16(stream);
  Packed = gifio::ReadU8(stream);
  BackgroundColorIndex = gifio::ReadU8(stream);
  AspectRatio = gifio::ReadU8(stream);
  if (Packed & 0x80) {
    // Sizes 0..7 give 2..256 entries, e.g. 7 gives 256 and 0 gives 2.
    const int count = 2 << (Packed & 7);
    if (count < 2 || count > 256) throw GIFException("Invalid number of colors specified in Screen Descriptor");
    colorMap_.LoadFromStream(stream, count);
  } else {
    colorMap_.Clear();
  }
}

// A file without a trailer is accepted silently; another byte in its place only warns.
void TGIFTrailer::LoadFromStream(TStream& stream) {
  const int b = gifio::ReadByteOrEnd(stream);
  if (b >= 0 && b != ';') Warning(gsWarning, "Invalid Image trailer");
}

// ---------------------------------------------------------------------------
// Frames

TGIFSubImage::TGIFSubImage(TGIFImage* image)
    : TGIFItem(image), colorMap_(image, this), extensions_(image, this) {}

TGIFSubImage::~TGIFSubImage() {
  // The extensions look at the frame while they go.
  extensions_.Clear();
}

// Index 1..4 selects left, top, width, height, the same numbering SetBoundsValue uses.
int TGIFSubImage::GetBoundsValue(int index) const {
  switch (index) {
    case 1: return left_;
    case 2: return top_;
    case 3: return width_;
    case 4: return height_;
    default: throw GIFException("Invalid bounds index");
  }
}

// Pixels start as index 0.
void TGIFSubImage::Allocate() {
  if (!WithinPixelCap(width_, height_)) throw GIFException(TooLarge);
  data_.assign(static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_), 0);
}

// The new bounds are built in locals and checked in full before any is stored, so a throw leaves
// the frame unchanged.
void TGIFSubImage::SetBoundsValue(int index, int value) {
  CheckBound(value);
  // Example: left 60000 with width 6000 reaches 66000, above 65535, and throws though each value
  // fits alone.
  int left = left_, top = top_, width = width_, height = height_;
  switch (index) {
    case 1: left = value; break;
    case 2: top = value; break;
    case 3: width = value; break;
    case 4: height = value; break;
    default: throw GIFException("Invalid bounds index");
  }
  // The logical screen is stored in 16 bits too.
  if (left + width > 0xFFFF || top + height > 0xFFFF) throw GIFException(BadDimensions);
  if (!WithinPixelCap(width, height)) throw GIFException(TooLarge);
  const bool resized = width != width_ || height != height_;
  left_ = left;
  top_ = top;
  width_ = width;
  height_ = height;
  // A new size drops the old pixels and allocates zeroed ones; a move keeps them.
  if (resized) {
    FreeBitmap();
    Allocate();
  }
  if (!image_) return;
  auto& header = image_->Header();
  bool warned = false;
  // The screen grows to hold the frame; a screen of size 0 is taken as unset and grown without a
  // warning. Example: screen width 100, left 50, width 80 give a screen 130 wide and both
  // warnings.
  if (left_ + width_ > header.Width) {
    if (header.Width != 0) {
      Warning(gsWarning, "Image width too small for contained frames");
      warned = true;
    }
    header.Width = static_cast<std::uint16_t>(left_ + width_);
  }
  if (top_ + height_ > header.Height) {
    if (header.Height != 0) {
      Warning(gsWarning, "Image height too small for contained frames");
      warned = true;
    }
    header.Height = static_cast<std::uint16_t>(top_ + height_);
  }
  if (warned) Warning(gsWarning, "Image exceeds Logical Screen size");
  image_->FreeBitmap();
}

// Bit 6 of the descriptor's packed byte is the interlace flag.
void TGIFSubImage::SetInterlaced(bool value) {
  packed_ = static_cast<std::uint8_t>(value ? (packed_ | 0x40) : (packed_ & ~0x40));
}

std::vector<std::uint8_t>& TGIFSubImage::MutableData() {
  FreeBitmap();
  return data_;
}

// Pixels are stored row by row, so (x, y) sits at y * width + x; they are allocated on first
// access.
int TGIFSubImage::GetPixel(int x, int y) {
  if (x < 0 || x >= width_ || y < 0 || y >= height_) throw GIFException("Invalid pixel coordinates");
  if (data_.empty()) Allocate();
  if (data_.empty()) throw GIFException("Image is empty");
  return data_[static_cast<std::size_t>(y) * static_cast<std::size_t>(width_) + static_cast<std::size_t>(x)];
}

// The local table when it has entries, else the global one when it has entries, else the empty
// local table; a frame without an image always gets its local table.
TGIFColorMap& TGIFSubImage::ActiveColorMap() {
  if (colorMap_.Count() > 0 || !image_) return colorMap_;
  if (image_->Header().ColorMap().Count() > 0) return image_->Header().ColorMap();
  return colorMap_;
}

const TGIFColorMap& TGIFSubImage::ActiveColorMap() const {
  return const_cast<TGIFSubImage*>(this)->ActiveColorMap();
}

// 0 when the frame has no graphic control extension.
int TGIFSubImage::TransparentIndex() const { return gce_ ? gce_->TransparentColorIndex() : 0; }

void TGIFSubImage::FreeBitmap() {
  bitmap_.reset();
  mask_.reset();
  // A new bitmap needs its mask again.
  needMask_ = true;
}

void TGIFSubImage::SetPalette(std::vector<TPaletteEntry> palette) {
  palette_ = std::move(palette);
  bitmap_.reset();
  mask_.reset();
  needMask_ = true;
}

// Tries in turn the cached bitmap's palette, one set by SetPalette, the web palette when
// dithering, the local table, then the image's palette, which may come back here for the first
// frame.
std::vector<TPaletteEntry> TGIFSubImage::GetPalette() {
  if (bitmap_ && !bitmap_->Palette().empty()) return bitmap_->Palette();
  if (!palette_.empty()) return palette_;
  if (image_ && image_->DoDither()) return WebPalette();
  if (colorMap_.Count() > 0) return colorMap_.ExportPalette();
  if (image_) return image_->GetPalette();
  return {};
}

// Builds the frame's 8-bit bitmap from its index bytes and caches it until FreeBitmap. Without
// dithering the rows are copied as they are; with dithering each pixel's colour is dithered onto
// the web palette. A 1-bit mask of transparent pixels is built alongside when the frame is
// transparent and its mask is out of date.
TBitmap& TGIFSubImage::GetBitmap() {
  if (bitmap_) return *bitmap_;
  auto bitmap = std::make_unique<TBitmap>();
  bitmap->SetPixelFormat(pf8bit);
  const bool dither = image_ && image_->DoDither();
  int highest = 0;
  for (std::uint8_t p : data_) highest = std::max<int>(highest, p);
  // Indices beyond the table render black rather than reading past it.
  std::vector<TPaletteEntry> palette =
      !palette_.empty() ? palette_ : ActiveColorMap().PaddedPalette(std::max(ActiveColorMap().Count(), highest + 1));
  // A palette set from outside is padded the same way, so it too covers the highest index.
  // Example: 4 entries and a pixel of 9 give 10 entries, 4..9 black.
  if (!palette_.empty() && static_cast<int>(palette.size()) <= highest) palette.resize(static_cast<std::size_t>(highest) + 1);
  // A frame without pixel data gets a bitmap of its size with no pixels copied.
  if (Empty()) {
    bitmap->SetSize(width_, height_);
    bitmap->SetPalette(palette);
    bitmap_ = std::move(bitmap);
    return *bitmap_;
  }
  bitmap->SetPalette(dither ? WebPalette() : palette);
  bitmap->SetSize(width_, height_);
  const int transparentIndex = TransparentIndex();
  // needMask_ is cleared after building, so a later GetBitmap reuses the mask until FreeBitmap or
  // SetPalette sets it again.
  const bool buildMask = transparent_ && needMask_;
  std::unique_ptr<TBitmap> mask;
  bool anyMasked = false;
  if (buildMask) {
    mask = std::make_unique<TBitmap>();
    mask->SetPixelFormat(pf1bit);
    mask->SetSize(width_, height_);
    // Rows of the mask start all clear, i.e. opaque.
    std::fill(mask->Bits(), mask->Bits() + static_cast<std::ptrdiff_t>(mask->RowStride()) * height_, 0);
  }
  std::unique_ptr<TNetscapeColorLookup> lookup;
  std::unique_ptr<TFloydSteinbergDitherer> ditherer;
  if (dither) {
    lookup = std::make_unique<TNetscapeColorLookup>();
    ditherer = std::make_unique<TFloydSteinbergDitherer>(width_, *lookup);
  }
  for (int y = 0; y < height_; ++y) {
    if (y % 32 == 0 && image_) image_->DoProgress(TProgressStage::psRunning, y * 100 / height_, "Rendering...");
    const std::uint8_t* src = data_.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(width_);
    std::uint8_t* dst = bitmap->ScanLine(y);
    if (!dither) {
      std::memcpy(dst, src, static_cast<std::size_t>(width_));
    } else {
      int r, g, b;
      // The ditherer decides the order of columns and reports a column outside 0..width-1 once the
      // row is done.
      for (int x = ditherer->Column(); x >= 0 && x < width_; x = ditherer->Column()) {
        if (transparent_ && src[x] == transparentIndex) {
          dst[x] = 0;  // hidden by the mask
          ditherer->Skip();
          continue;
        }
        const auto& e = palette[src[x]];
        dst[x] = static_cast<std::uint8_t>(ditherer->Dither(e.Red, e.Green, e.Blue, r, g, b));
      }
      ditherer->NextLine();
    }
    if (mask) {
      std::uint8_t* m = mask->ScanLine(y);
      for (int x = 0; x < width_; ++x)
        if (src[x] == transparentIndex) {
          // Bits run from the most significant bit of each byte. Example: x = 10 sets 0x20 in byte
          // 1.
          m[x >> 3] = static_cast<std::uint8_t>(m[x >> 3] | (0x80 >> (x & 7)));
          anyMasked = true;
        }
    }
  }
  // The mask is kept only when some pixel was transparent, so Mask returns null for a frame that
  // has none.
  if (buildMask) {
    if (anyMasked) mask_ = std::move(mask);
    needMask_ = false;
  }
  bitmap_ = std::move(bitmap);
  return *bitmap_;
}

const TBitmap* TGIFSubImage::Mask() {
  GetBitmap();
  return mask_.get();
}

// A sorted local table is an 89a field; otherwise the highest version any extension asks for.
int TGIFSubImage::GetVersion() const {
  int version = colorMap_.Optimized ? gv89a : gv87a;
  for (const auto& ext : extensions_) version = std::max(version, ext->GetVersion());
  return version;
}

void TGIFSubImage::Clear() {
  extensions_.Clear();
  colorMap_.Clear();
  data_.clear();
  left_ = top_ = width_ = height_ = 0;
  packed_ = 0;
  transparent_ = false;
  gce_ = nullptr;
  palette_.clear();
  FreeBitmap();
}

// Unreached pixels get the transparent index when the frame is transparent, so they show through
// instead of painting colour 0.
void TGIFSubImage::Decode(TStream& stream) {
  TGIFDecodeFrame frame;
  frame.Width = width_;
  frame.Height = height_;
  frame.Interlaced = Interlaced();
  frame.FillValue = static_cast<std::uint8_t>(transparent_ ? TransparentIndex() : 0);
  const bool whole = DecodeGIFImageData(
      stream, frame, data_, [this](TGIFSeverity severity, const std::string& message) { Warning(severity, message); });
  // The frame is shown with its fill where the data gave out; the image
  // tells that it is not what the file meant.
  if (!whole && image_) image_->NoteEndedEarly(gifio::PrematureEnd);
}

// The code size is the local table's bit count, else the image's global code size (8 without an
// image). With the global table, colours is 2^codeSize, so any index that fits the code size is
// accepted.
void TGIFSubImage::Encode(TStream& stream) {
  int codeSize, colors;
  if (colorMap_.Count() > 0) {
    codeSize = colorMap_.BitsPerPixel();
    colors = colorMap_.Count();
  } else {
    codeSize = image_ ? image_->GlobalCodeSize() : 8;
    colors = 1 << codeSize;
  }
  std::unique_ptr<TGIFEncoder> encoder;
  // Compression 1 selects the run-length encoder; every other value selects LZW.
  if (image_ && image_->Compression == 1)
    encoder = std::make_unique<TRLEEncoder>();
  else
    encoder = std::make_unique<TLZWEncoder>();
  encoder->Warning = [this](TGIFSeverity severity, const std::string& message) { Warning(severity, message); };
  encoder->Encode(stream, codeSize, colors, data_, Interlaced(), height_, width_);
}

// Extensions go out even for a frame without pixels; a frame without pixels writes no descriptor
// or data.
void TGIFSubImage::SaveToStream(TStream& stream) {
  extensions_.SaveToStream(stream);
  if (Empty()) return;
  // With a local table the packed byte is rebuilt: bit 7 table present, bit 5 sort flag, bits 0..2
  // table bits minus 1.
  if (colorMap_.Count() > 0) {
    packed_ = static_cast<std::uint8_t>(0x80 | (colorMap_.Optimized ? 0x20 : 0) | ((colorMap_.BitsPerPixel() - 1) & 7));
  } else {
    // Without a local table the table, sort and size bits are cleared, and bits 0x40, 0x10 and
    // 0x08 keep their values.
    packed_ = static_cast<std::uint8_t>(packed_ & (0x40 | 0x10 | 0x08));
  }
  stream.WriteByte(separator_);
  stream.WriteWord(static_cast<std::uint16_t>(left_));
  stream.WriteWord(static_cast<std::uint16_t>(top_));
  stream.WriteWord(static_cast<std::uint16_t>(width_));
  stream.WriteWord(static_cast<std::uint16_t>(height_));
  stream.WriteByte(packed_);
  if (colorMap_.Count() > 0) colorMap_.SaveToStream(stream);
  Encode(stream);
}

// Reads the extensions, then the image descriptor, optional local table and image data of one
// frame. The pixel budget is charged before anything is allocated, and a zero width or height
// falls back to the logical screen's size.
void TGIFSubImage::LoadFromStream(TStream& stream) {
  extensions_.LoadFromStream(stream);
  // Only "," starts an image descriptor; anything else leaves the frame
  // without pixels for the frame loop to look at.
  if (gifio::PeekByte(stream) != ',') return;
  separator_ = gifio::ReadU8(stream);
  left_ = gifio::ReadU16(stream);
  top_ = gifio::ReadU16(stream);
  width_ = gifio::ReadU16(stream);
  height_ = gifio::ReadU16(stream);
  packed_ = gifio::ReadU8(stream);
  // Example: a descriptor of 0x120 on a 320x200 screen becomes 320x200, with a warning.
  if ((width_ == 0 || height_ == 0) && image_) {
    width_ = image_->Header().Width;
    height_ = image_->Header().Height;
    Warning(gsWarning, "Image exceeds Logical Screen size");
  }
  if (!WithinPixelCap(width_, height_)) throw GIFException(TooLarge);
  // Checked before any pixel is allocated: against what is left of the
  // image's budget while it loads, else against what the stream holds.
  std::int64_t ownBudget = -1;
  // A reference, so the subtraction below reaches the image's shared budget while it loads, and a
  // local one otherwise.
  std::int64_t& budget = image_ && image_->loadBudget_ >= 0 ? image_->loadBudget_ : ownBudget;
  // Outside a load the budget is derived from what this stream still holds.
  if (budget < 0) budget = PixelBudget(gifio::Left(stream));
  const std::int64_t pixels = static_cast<std::int64_t>(width_) * height_;
  if (pixels > budget) throw GIFException(TooLarge);
  // Example: a budget of 4194304 lets a 2000x2000 frame through and leaves 194304, so a following
  // 500x500 frame (250000) throws.
  budget -= pixels;
  if (packed_ & 0x80) {
    const int count = 2 << (packed_ & 7);
    if (count < 2 || count > 256) throw GIFException("Invalid number of colors specified in Image Descriptor");
    colorMap_.LoadFromStream(stream, count);
  }
  // New pixels invalidate any cached bitmap; with render on load it is rebuilt at once.
  Decode(stream);
  FreeBitmap();
  if (GIFRenderOnLoad()) GetBitmap();
}

// Clear runs first, so this frame's own extensions, bitmap and graphic control link are gone
// before the copy.
void TGIFSubImage::Assign(const TGIFSubImage& source) {
  if (&source == this) return;
  Clear();
  separator_ = source.separator_;
  left_ = source.left_;
  top_ = source.top_;
  width_ = source.width_;
  height_ = source.height_;
  packed_ = source.packed_;
  colorMap_.Assign(source.colorMap_);
  data_ = source.data_;
  palette_ = source.palette_;
  // Each extension is cloned for this frame, so the copy does not share extensions with its
  // source.
  for (const auto& ext : source.extensions_) extensions_.Add(ext->Clone(this));
  transparent_ = source.transparent_;
}

namespace {

// The pixels of a transparent bitmap that have its transparent colour.
std::vector<bool> ColorKeyMask(const TBitmap& bitmap) {
  // One flag per pixel, row by row, in the same order as the frame's data; only the 24 colour bits
  // are compared.
  const TColor key = ColorToRGB(bitmap.TransparentColor()) & 0xFFFFFF;
  std::vector<bool> mask(static_cast<std::size_t>(bitmap.Width()) * static_cast<std::size_t>(bitmap.Height()));
  std::size_t i = 0;
  for (int y = 0; y < bitmap.Height(); ++y)
    for (int x = 0; x < bitmap.Width(); ++x) mask[i++] = (bitmap.GetPixelColor(x, y) & 0xFFFFFF) == key;
  return mask;
}

}  // namespace

// Takes a picture from another graphic: bitmaps directly, 32-bit icons through their alpha,
// anything else rendered to a bitmap first. Transparency becomes a mask for MarkTransparentPixels.
void TGIFSubImage::Assign(const TGraphic& source) {
  if (const auto* bitmap = dynamic_cast<const TBitmap*>(&source)) {
    if (bitmap->Transparent() && !bitmap->Empty()) {
      const auto mask = ColorKeyMask(*bitmap);
      AssignFromBitmap(*bitmap, &mask);
    } else {
      AssignFromBitmap(*bitmap, nullptr);
    }
    return;
  }
  const auto* icon = dynamic_cast<const TIcon*>(&source);
  // Only fully transparent pixels (alpha 0) are masked; partly transparent ones keep their colour
  // as opaque pixels.
  if (icon && icon->Image().PixelFormat() == pf32bit) {
    // The icon's colours go in as 24 bits; its fully transparent pixels
    // are its mask.
    const TBitmap& image = icon->Image();
    TBitmap colors(image.Width(), image.Height(), pf24bit);
    std::vector<bool> mask(static_cast<std::size_t>(image.Width()) * static_cast<std::size_t>(image.Height()));
    std::size_t i = 0;
    for (int y = 0; y < image.Height(); ++y) {
      const std::uint8_t* in = image.ScanLine(y);
      std::uint8_t* out = colors.ScanLine(y);
      for (int x = 0; x < image.Width(); ++x, in += 4, out += 3) {
        out[0] = in[0];
        out[1] = in[1];
        out[2] = in[2];
        // The three colour bytes are copied in stored order and the fourth is alpha.
        mask[i++] = in[3] == 0;
      }
    }
    AssignFromBitmap(colors, &mask);
    return;
  }
  // Other graphics draw themselves into a bitmap; their transparent colour gives the mask.
  TBitmap rendered;
  source.AssignTo(rendered);
  if (source.Transparent() && !rendered.Empty()) {
    const auto mask = ColorKeyMask(rendered);
    AssignFromBitmap(rendered, &mask);
  } else {
    AssignFromBitmap(rendered, nullptr);
  }
}

void TGIFSubImage::AssignTo(TBitmap& dest) { dest.Assign(GetBitmap()); }

// Replaces the frame with the pixels of a bitmap, reducing its colours to at most 256 when it is
// not paletted. Setting the size through SetBoundsValue allocates the pixels and grows the screen
// of the image.
void TGIFSubImage::AssignFromBitmap(const TBitmap& source, const std::vector<bool>* mask) {
  Clear();
  // Checked here as well, before the frame is sized.
  if (source.Width() > 0xFFFF || source.Height() > 0xFFFF) throw GIFException(BadDimensions);
  SetBoundsValue(3, source.Width());
  SetBoundsValue(4, source.Height());
  if (source.Width() == 0 || source.Height() == 0) return;

  std::unique_ptr<TBitmap> work;
  const TPixelFormat format = source.PixelFormat();
  // Paletted bitmaps keep their own palette; others are reduced with the image's settings, or the
  // defaults without an image.
  if (format == pf1bit || format == pf4bit || format == pf8bit) {
    work = std::make_unique<TBitmap>(source);
  } else {
    const std::uint8_t reduction = image_ ? image_->ColorReduction : GIFDefaultColorReduction;
    const std::uint8_t dither = image_ ? image_->DitherMode : GIFDefaultDitherMode;
    const int bits = image_ ? image_->ReductionBits : GIFDefaultReductionBits;
    work = ReduceColors(source, reduction, dither, nullptr, bits);
  }
  // A reduction code or dither mode without an engine gives no picture;
  // taking its rows would read outside it.
  if (!work || work->Width() != width_ || work->Height() != height_) throw GIFException("Color reduction failed");

  if (image_) image_->DoProgress(TProgressStage::psStarting, 0, "Converting...");
  StorePixelsFrom(*work);
  if (mask) MarkTransparentPixels(*mask);
  if (image_) image_->DoProgress(TProgressStage::psEnding, 100, "Converting...");
  FreeBitmap();
}

// Turns a bitmap into index bytes. Paletted formats unpack indices and import the palette; other
// formats are read as 24-bit and each colour gets a table entry of its own, so a picture with more
// than 256 colours throws from Add.
void TGIFSubImage::StorePixelsFrom(const TBitmap& reduced) {
  const TPixelFormat format = reduced.PixelFormat();
  const bool paletted = format == pf1bit || format == pf4bit || format == pf8bit;
  TBitmap converted;
  const TBitmap* work = &reduced;
  // Formats other than paletted, 24-bit and device are converted to a 24-bit copy first; the
  // device format is read as three bytes per pixel.
  if (!paletted && format != pf24bit && format != pfDevice) {
    converted = reduced;
    converted.SetPixelFormat(pf24bit);
    work = &converted;
  }
  // The imported palette keeps the bitmap's index numbering, so indices can be copied unchanged.
  if (paletted) colorMap_.ImportPalette(reduced.Palette());
  std::array<TColor, 8> ring{};
  std::array<int, 8> ringIndex{};
  int ringUsed = 0, ringNext = 0, lastHit = 0;
  int highest = 0;
  for (int y = 0; y < height_; ++y) {
    if (y % 32 == 0 && image_) image_->DoProgress(TProgressStage::psRunning, y * 100 / height_, "Converting...");
    const std::uint8_t* row = work->ScanLine(y);
    std::uint8_t* out = data_.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(width_);
    switch (format) {
      // 8-bit rows are index bytes already.
      case pf8bit: std::memcpy(out, row, static_cast<std::size_t>(width_)); break;
      // High nibble first. Example: byte 0x3A gives 3 at even x and 10 at odd x.
      case pf4bit:
        for (int x = 0; x < width_; ++x)
          out[x] = static_cast<std::uint8_t>((x & 1) ? (row[x >> 1] & 0x0F) : (row[x >> 1] >> 4));
        break;
      // Most significant bit first, so x = 0 takes bit 7 of byte 0.
      case pf1bit:
        for (int x = 0; x < width_; ++x) out[x] = static_cast<std::uint8_t>((row[x >> 3] >> (7 - (x & 7))) & 1);
        break;
      default:
        for (int x = 0; x < width_; ++x) {
          const std::uint8_t* p = row + x * 3;
          const TColor color = RGB(p[2], p[1], p[0]);
          int index = -1;
          // The most recently used colours first, backwards from the last hit.
          for (int k = 0; k < ringUsed; ++k) {
            // Walks the ring backwards from the last hit. Example: lastHit 0 tries slots 0, 7, 6,
            // ... ; the + 8 keeps the remainder from going negative.
            const int slot = (lastHit - k + 8) % 8;
            if (ring[static_cast<std::size_t>(slot)] == color) {
              index = ringIndex[static_cast<std::size_t>(slot)];
              lastHit = slot;
              break;
            }
          }
          // A miss searches the whole table through AddUnique, then takes the oldest ring slot.
          if (index < 0) {
            index = colorMap_.AddUnique(color);
            ring[static_cast<std::size_t>(ringNext)] = color;
            ringIndex[static_cast<std::size_t>(ringNext)] = index;
            lastHit = ringNext;
            ringNext = (ringNext + 1) % 8;
            ringUsed = std::min(ringUsed + 1, 8);
          }
          out[x] = static_cast<std::uint8_t>(index);
        }
        break;
    }
    // Only paletted indices can exceed the table; 24-bit indices come from the table itself.
    if (paletted)
      for (int x = 0; x < width_; ++x) highest = std::max<int>(highest, out[x]);
  }
  // A bitmap whose pixels name entries beyond its palette: those entries
  // become black, so the table covers every pixel written.
  while (paletted && colorMap_.Count() <= highest && colorMap_.Count() < 256) colorMap_.Add(clBlack);
}

// Optimizing first drops unused entries, making room for one more. A black entry is appended as
// the transparent colour and every masked pixel is set to it, so their colours are lost.
void TGIFSubImage::MarkTransparentPixels(const std::vector<bool>& mask) {
  // Nothing is added when the table is empty or already holds 256 entries, so such a frame stays
  // opaque.
  colorMap_.Optimize();
  // Checked after optimizing, since that may shrink the table below 256.
  if (colorMap_.Count() == 0 || colorMap_.Count() >= 256) return;
  const int index = colorMap_.Add(clBlack);
  std::int64_t marked = 0;
  for (std::size_t i = 0; i < data_.size() && i < mask.size(); ++i)
    if (mask[i]) {
      data_[i] = static_cast<std::uint8_t>(index);
      ++marked;
    }
  // No masked pixel: the appended entry names nothing and is removed again, with no extension
  // added.
  if (marked == 0) {
    colorMap_.Delete(index);
    return;
  }
  auto gce = std::make_unique<TGIFGraphicControlExtension>(this);
  gce->SetTransparent(true);
  gce->SetTransparentColorIndex(index);
  extensions_.Add(std::move(gce));
}

// ---------------------------------------------------------------------------
// The image

namespace {
// Registers the class name with its factory, so the picture registry can create GIF images by
// class.
const TGraphicClass gifClass{"TGIFImage", &TGIFImage::CreateInstance};
}

const TGraphicClass& TGIFImage::StaticClass() { return gifClass; }
std::unique_ptr<TGraphic> TGIFImage::CreateInstance() { return std::make_unique<TGIFImage>(); }

TGIFImage::TGIFImage() : images_(this), header_(this) {}

// Stops any animation before the frames go.
TGIFImage::~TGIFImage() {
  try {
    StopDraw();
    images_.Clear();
  } catch (...) {
    // Nothing may leave a destructor; what is left is freed below.
  }
}

void TGIFImage::Warning(const TGIFItem* sender, TGIFSeverity severity, const std::string& message) const {
  if (OnWarning) OnWarning(sender, severity, message);
}

void TGIFImage::Changed() {}

// Dithering needs goDither; with goAutoDither too, it also needs the palette display setting on.
bool TGIFImage::DoDither() const {
  return (drawOptions_ & goDither) && (!(drawOptions_ & goAutoDither) || GIFPaletteDisplay());
}

// A width that would cut off any frame's right edge is refused before the range check; the
// composite is freed only when the width changes.
void TGIFImage::SetWidth(int value) {
  for (const auto& frame : images_)
    if (frame->Left() + frame->Width() > value) throw GIFException("Image width too small for contained frames");
  CheckBound(value);
  if (value != header_.Width) {
    header_.Width = static_cast<std::uint16_t>(value);
    FreeBitmap();
    Changed();
  }
}

void TGIFImage::SetHeight(int value) {
  for (const auto& frame : images_)
    if (frame->Top() + frame->Height() > value) throw GIFException("Image height too small for contained frames");
  CheckBound(value);
  if (value != header_.Height) {
    header_.Height = static_cast<std::uint16_t>(value);
    FreeBitmap();
    Changed();
  }
}

// Any change stops drawing and drops every cached bitmap and palette, since options decide how
// pixels are rendered.
void TGIFImage::SetDrawOptions(std::uint16_t value) {
  if (value == drawOptions_) return;
  StopDraw();
  drawOptions_ = value;
  FreeBitmap();
  palette_.clear();
  for (const auto& frame : images_) {
    frame->FreeBitmap();
    frame->palette_.clear();
  }
  // A single frame with only a local table has it moved to the global table.
  if (header_.ColorMap().Count() == 0 && images_.Count() == 1) {
    auto& local = images_[0]->ColorMap();
    header_.ColorMap().Assign(local);
    local.Clear();
  }
  Changed();
}

void TGIFImage::SetAnimate(bool value) {
  SetDrawOptions(static_cast<std::uint16_t>(value ? (drawOptions_ | goAnimate) : (drawOptions_ & ~goAnimate)));
}

// Clamped to 0..1000 and passed to a running painter at once.
void TGIFImage::SetAnimationSpeed(int value) {
  value = std::clamp(value, 0, 1000);
  animationSpeed_ = value;
  if (painter_) painter_->SetAnimationSpeed(value);
}

// A frame belonging to another image, or none, is copied into a new frame owned by this one, so
// every listed frame reports to this image. Returns the new frame's index.
int TGIFImage::Add(std::unique_ptr<TGIFSubImage> frame) {
  if (!frame) throw GIFException("Object type not supported for operation");
  // Frames of this image are taken over without a copy.
  if (frame->Image() != this) {
    auto copy = std::make_unique<TGIFSubImage>(this);
    copy->Assign(*frame);
    frame = std::move(copy);
  }
  const int index = images_.Add(std::move(frame));
  FreeBitmap();
  Changed();
  return index;
}

int TGIFImage::Add(const TGIFSubImage& frame) {
  auto copy = std::make_unique<TGIFSubImage>(this);
  copy->Assign(frame);
  return Add(std::move(copy));
}

// An empty GIF image gives no frame and is refused.
int TGIFImage::Add(const TGraphic& source) {
  if (const auto* gif = dynamic_cast<const TGIFImage*>(&source)) {
    if (gif->Empty()) throw GIFException("Object type not supported for operation");
  }
  auto frame = std::make_unique<TGIFSubImage>(this);
  frame->Assign(source);
  return Add(std::move(frame));
}

// Prepare recomputes the packed byte for the now empty table.
void TGIFImage::Clear() {
  StopDraw();
  FreeBitmap();
  images_.Clear();
  header_.ColorMap().Clear();
  header_.Width = 0;
  header_.Height = 0;
  header_.Prepare();
  palette_.clear();
}

// gvUnknown without frames, which makes saving an empty image throw in the header. The loop stops
// once 89a is reached, as nothing is higher.
int TGIFImage::GetVersion() const {
  if (images_.Count() == 0) return gvUnknown;
  // The sort flag and the aspect ratio of the screen are 89a fields too.
  int version = header_.GetVersion();
  for (const auto& frame : images_) {
    if (version >= gv89a) break;
    version = std::max(version, frame->GetVersion());
  }
  return version;
}

int TGIFImage::ColorResolution() const {
  int result = header_.ColorMap().ColorResolution();
  for (const auto& frame : images_) result = std::max(result, frame->ColorMap().ColorResolution());
  return result;
}

int TGIFImage::BitsPerPixel() const {
  int result = header_.ColorMap().BitsPerPixel();
  for (const auto& frame : images_) result = std::max(result, frame->ColorMap().BitsPerPixel());
  return result;
}

// The first frame's GetPalette calls back here when it has no local table; the flag turns that
// second entry into an exception rather than endless recursion. Trace: no global table, first
// frame without local table, palette or dithering → frame asks the image → flag set → throws.
std::vector<TPaletteEntry> TGIFImage::GetPalette() {
  // Example: an image with neither a global nor a local table ends here.
  if (inGetPalette_) throw GIFException("No global or local color table defined");
  inGetPalette_ = true;
  const TScopeExit leaving([this] { inGetPalette_ = false; });
  if (bitmap_ && !bitmap_->Palette().empty()) return bitmap_->Palette();
  if (!palette_.empty()) return palette_;
  if (DoDither()) {
    palette_ = WebPalette();
    return palette_;
  }
  if (header_.ColorMap().Count() > 0) {
    palette_ = header_.ColorMap().ExportPalette();
    return palette_;
  }
  // Not cached, since it is the frame's palette, not the image's.
  if (images_.Count() > 0) return images_[0]->GetPalette();
  return {};
}

// The composite is freed only when its palette differs from the new one.
void TGIFImage::SetPalette(std::vector<TPaletteEntry> palette) {
  if (palette == palette_) return;
  palette_ = std::move(palette);
  if (!bitmap_ || bitmap_->Palette() != palette_) {
    FreeBitmap();
    paletteModified_ = true;
    Changed();
  }
}

void TGIFImage::FreeBitmap() { bitmap_.reset(); }

// The composite shows the first frame only. A frame covering the screen exactly is copied;
// otherwise a 24-bit screen is made and the frame painted at its offset.
TBitmap* TGIFImage::GetBitmap() {
  if (Empty()) return nullptr;
  if (bitmap_) return bitmap_.get();
  auto bitmap = std::make_unique<TBitmap>();
  TGIFSubImage& first = *images_[0];
  if (first.Width() == header_.Width && first.Height() == header_.Height) {
    bitmap->Assign(first.GetBitmap());
  } else {
    bitmap->SetPixelFormat(pf24bit);
    bitmap->SetSize(header_.Width, header_.Height);
    PaintFrame(*bitmap, Rect(0, 0, header_.Width, header_.Height), 0, (drawOptions_ & goTransparent) != 0, false);
  }
  bitmap_ = std::move(bitmap);
  return bitmap_.get();
}

void TGIFImage::OptimizeColorMap() { header_.ColorMap().Optimize(); }

// Another GIF image is copied field by field with its frames; any other graphic becomes this
// image's single frame.
void TGIFImage::Assign(const TGraphic& source) {
  if (&source == this) return;
  if (const auto* gif = dynamic_cast<const TGIFImage*>(&source)) {
    Clear();
    // The source's progress handler reports the copy; the own handler is restored afterwards, also
    // when copying throws.
    const TProgressEvent saved = OnProgress;
    OnProgress = gif->OnProgress;
    try {
      Progress(TProgressStage::psStarting, 0, "Copying...");
      header_.Assign(gif->header_);
      ThreadPriority = gif->ThreadPriority;
      DrawBackgroundColor = gif->DrawBackgroundColor;
      drawOptions_ = gif->drawOptions_;
      ColorReduction = gif->ColorReduction;
      DitherMode = gif->DitherMode;
      OnWarning = gif->OnWarning;
      OnStartPaint = gif->OnStartPaint;
      OnPaint = gif->OnPaint;
      OnAfterPaint = gif->OnAfterPaint;
      OnLoop = gif->OnLoop;
      OnEndPaint = gif->OnEndPaint;
      const int count = gif->images_.Count();
      for (int i = 0; i < count; ++i) {
        Add(*gif->images_[i]);
        Progress(TProgressStage::psRunning, (i + 1) * 100 / count, "Copying...");
      }
      Progress(TProgressStage::psEnding, 100, "Copying...");
    } catch (...) {
      OnProgress = saved;
      throw;
    }
    OnProgress = saved;
    return;
  }
  Clear();
  Add(source);
}

// An empty image yields an empty bitmap.
void TGIFImage::AssignTo(TBitmap& dest) const {
  TBitmap* composite = const_cast<TGIFImage*>(this)->GetBitmap();
  if (composite) {
    dest.Assign(*composite);
  } else {
    dest.SetSize(0, 0);
  }
}

// Reads the header, then frames until a trailer, the end of data or an unknown block, then the
// trailer and the screen check. Progress ends at 0 on a throw and at 100 on success.
void TGIFImage::LoadFromStream(TStream& stream) {
  Progress(TProgressStage::psStarting, 0, "Loading...");
  // Whatever way the load ends, the budget is unset, so frames loaded on their own later use their
  // own.
  const TScopeExit unbudgeted([this] { loadBudget_ = -1; });
  try {
    Clear();
    ClearEndedEarly();
    header_.LoadFromStream(stream);
    // Every frame's pixels are taken from one budget for the whole file.
    loadBudget_ = PixelBudget(gifio::Left(stream));
    // Each pass reads one block introducer; zero bytes between blocks are skipped.
    for (;;) {
      const int b = gifio::ReadByteOrEnd(stream);
      if (b < 0) break;  // no trailer: the frames read so far are the picture
      // Stray padding between blocks.
      if (b == 0) continue;
      if (b == ';') {
        stream.Seek(-1, TSeekOrigin::soCurrent);
        break;
      }
      if (b != '!' && b != ',') {
        Warning(nullptr, gsWarning, "Unknown GIF block type");
        stream.Seek(-1, TSeekOrigin::soCurrent);
        break;
      }
      // The introducer is pushed back so the frame reads its blocks from their first byte.
      stream.Seek(-1, TSeekOrigin::soCurrent);
      auto frame = std::make_unique<TGIFSubImage>(this);
      try {
        frame->LoadFromStream(stream);
      } catch (const GIFException& e) {
        // A file cut short inside a block: keep the frames before it.
        if (gifio::AtEnd(stream) && std::strcmp(e.what(), gifio::PrematureEnd) == 0) {
          NoteEndedEarly(gifio::PrematureEnd);
          break;
        }
        throw;
      }
      images_.Add(std::move(frame));
      // Percent of the stream read; a stream of size 0 shows 100.
      const std::int64_t size = stream.Size();
      Progress(TProgressStage::psRunning, size > 0 ? static_cast<int>(stream.Position() * 100 / size) : 100,
               "Loading...");
    }
    // The trailer may be missing; it only warns about a wrong byte.
    TGIFTrailer trailer(this);
    trailer.LoadFromStream(stream);
    CheckScreenAgainstFrames();
  } catch (...) {
    Progress(TProgressStage::psEnding, 0, "Loading...");
    throw;
  }
  Progress(TProgressStage::psEnding, 100, "Loading...");
}

// Refuses a screen out of proportion to the frames on it. Only frames with pixels count; without
// any, the check is skipped.
void TGIFImage::CheckScreenAgainstFrames() {
  const TGIFSubImage* first = nullptr;
  std::int64_t filled = 0;
  for (int i = 0; i < images_.Count(); ++i) {
    const TGIFSubImage& frame = *images_[i];
    if (frame.Empty()) continue;
    if (!first) first = &frame;
    filled += static_cast<std::int64_t>(frame.Width()) * frame.Height();
  }
  if (!first) return;
  // The picture the frames are shown on: an unsized side reaches as far
  // as the first frame does.
  const std::int64_t width = header_.Width > 0 ? header_.Width : first->Left() + first->Width();
  const std::int64_t height = header_.Height > 0 ? header_.Height : first->Top() + first->Height();
  // Clear runs first, so no part of the refused file stays behind.
  if (width * height > std::max(FreeScreenPixels, ScreenPerFramePixels * filled)) {
    // Nothing of such a file is left to be drawn at its screen's size.
    Clear();
    throw GIFException(TooLarge);
  }
}

// Writes header, frames and trailer; savingCodeSize_ holds BitsPerPixel while frames are written
// and is zeroed on every exit.
void TGIFImage::SaveToStream(TStream& stream) {
  Progress(TProgressStage::psStarting, 0, "Saving...");
  // The guard also runs when a write throws.
  const TScopeExit saved([this] { savingCodeSize_ = 0; });
  try {
    savingCodeSize_ = BitsPerPixel();
    header_.SaveToStream(stream);
    const int count = images_.Count();
    for (int i = 0; i < count; ++i) {
      images_[i]->SaveToStream(stream);
      Progress(TProgressStage::psRunning, (i + 1) * 100 / count, "Saving...");
    }
    TGIFTrailer(this).SaveToStream(stream);
  } catch (...) {
    Progress(TProgressStage::psEnding, 0, "Saving...");
    throw;
  }
  Progress(TProgressStage::psEnding, 100, "Saving...");
}

// Accepts GIF data or a bitmap; any other format throws.
void TGIFImage::LoadFromClipboardFormat(const std::string& format, const std::vector<std::uint8_t>& data) {
  if (format == GIFClipboardFormatName) {
    TMemoryStream stream(data);
    LoadFromStream(stream);
    return;
  }
  if (format == GIFClipboardBitmapFormat) {
    TBitmap bitmap;
    TMemoryStream stream(data);
    bitmap.LoadFromStream(stream);
    Assign(bitmap);
    return;
  }
  throw GIFException("Unsupported clipboard format");
}

// Both outputs start empty and are filled only after both streams were written, so a throw leaves
// them empty.
void TGIFImage::SaveToClipboardFormat(std::vector<std::uint8_t>& gifData, std::vector<std::uint8_t>& bitmapData) {
  gifData.clear();
  bitmapData.clear();
  if (Empty()) return;
  TMemoryStream bitmapStream;
  TBitmap composite;
  AssignTo(composite);
  composite.SaveToStream(bitmapStream);
  TMemoryStream gifStream;
  SaveToStream(gifStream);
  // The bitmap is saved first, but both outputs are assigned only here.
  bitmapData = bitmapStream.TakeBytes();
  gifData = gifStream.TakeBytes();
}

// ---------------------------------------------------------------------------
// Drawing

namespace {

// 24-bit and device targets are written directly as blue, green, red bytes; other formats go
// through the canvas.
void PutPixel(TBitmap& target, int x, int y, const TPaletteEntry& e) {
  const TPixelFormat f = target.PixelFormat();
  if (f == pf24bit || f == pfDevice) {
    std::uint8_t* p = target.ScanLine(y) + static_cast<std::ptrdiff_t>(x) * 3;
    p[0] = e.Blue;
    p[1] = e.Green;
    p[2] = e.Red;
  } else {
    target.Canvas().SetPixel(x, y, RGB(e.Red, e.Green, e.Blue));
  }
}

// Copies a frame onto dest of the target, stretched by the canvas rule
// (target pixel d of n takes source pixel (2d + 1) * s / 2n), leaving out
// transparent pixels when transparentIndex is not negative.
void BlitFrame(TBitmap& target, const TRect& dest, TGIFSubImage& frame, int transparentIndex) {
  // Sizes are computed in 64 bits so rectangles near the int limits do not overflow.
  const std::int64_t dw = static_cast<std::int64_t>(dest.Right) - dest.Left;
  const std::int64_t dh = static_cast<std::int64_t>(dest.Bottom) - dest.Top;
  if (dw <= 0 || dh <= 0 || frame.Empty()) return;
  TBitmap& bitmap = frame.GetBitmap();
  const auto& palette = bitmap.Palette();
  const std::int64_t sw = frame.Width(), sh = frame.Height();
  // Only the part of dest inside the target is visited, so frames drawn partly off the target are
  // clipped.
  const std::int64_t y0 = std::max<std::int64_t>(dest.Top, 0), y1 = std::min<std::int64_t>(dest.Bottom, target.Height());
  const std::int64_t x0 = std::max<std::int64_t>(dest.Left, 0), x1 = std::min<std::int64_t>(dest.Right, target.Width());
  const TPaletteEntry black{};
  for (std::int64_t y = y0; y < y1; ++y) {
    const std::int64_t sy = StretchSource(y - dest.Top, dh, sh);
    const std::uint8_t* indices = frame.Data().data() + sy * sw;
    const std::uint8_t* shown = bitmap.ScanLine(static_cast<int>(sy));
    for (std::int64_t x = x0; x < x1; ++x) {
      const std::int64_t sx = StretchSource(x - dest.Left, dw, sw);
      // Transparency is tested on the frame's own indices, while the colour comes from its
      // rendered bitmap, which may be dithered.
      if (transparentIndex >= 0 && indices[sx] == transparentIndex) continue;
      const std::uint8_t i = shown[sx];
      PutPixel(target, static_cast<int>(x), static_cast<int>(y), i < palette.size() ? palette[i] : black);
    }
  }
}

}  // namespace

// Draws one frame into rect, which stands for the whole logical screen. Without tiling the frame's
// offset and size are scaled from screen to rect; with tiling the frame is repeated at its size
// every screen width and height.
void TGIFImage::PaintFrame(TBitmap& target, const TRect& rect, int index, bool transparent, bool tile) const {
  if (index < 0 || index >= images_.Count()) return;
  TGIFSubImage& frame = *images_[index];
  if (frame.Empty()) return;
  // -1 tells BlitFrame to draw every pixel.
  const int transparentIndex = (transparent && frame.Transparent()) ? frame.TransparentIndex() : -1;
  // A screen side of 0 is taken to end at the frame's far edge, which keeps the divisions below
  // off zero for a frame with pixels.
  const std::int64_t iw = header_.Width > 0 ? header_.Width : frame.Left() + frame.Width();
  const std::int64_t ih = header_.Height > 0 ? header_.Height : frame.Top() + frame.Height();
  // Copies start at the rect's corner plus the frame offset and step by the screen size until the
  // rect's far edge.
  if (tile) {
    for (std::int64_t y = static_cast<std::int64_t>(rect.Top) + frame.Top(); y < rect.Bottom; y += ih)
      for (std::int64_t x = static_cast<std::int64_t>(rect.Left) + frame.Left(); x < rect.Right; x += iw) {
        // Copies lying wholly above or left of the target are skipped.
        if (x + frame.Width() <= 0 || y + frame.Height() <= 0) continue;
        BlitFrame(target,
                  TRect{static_cast<int>(x), static_cast<int>(y), static_cast<int>(x + frame.Width()),
                        static_cast<int>(y + frame.Height())},
                  frame, transparentIndex);
      }
    return;
  }
  const std::int64_t rw = static_cast<std::int64_t>(rect.Right) - rect.Left;
  const std::int64_t rh = static_cast<std::int64_t>(rect.Bottom) - rect.Top;
  // Example: a 200x100 screen drawn into a rect 400 wide, frame left 50 width 100, lands at x
  // 100..300.
  const TRect dest{static_cast<int>(rect.Left + frame.Left() * rw / iw), static_cast<int>(rect.Top + frame.Top() * rh / ih),
                   static_cast<int>(rect.Left + (frame.Left() + frame.Width()) * rw / iw),
                   static_cast<int>(rect.Top + (frame.Top() + frame.Height()) * rh / ih)};
  BlitFrame(target, dest, frame, transparentIndex);
}

// Const, yet it drops the painter and the cached composite, both held outside the image's logical
// state.
void TGIFImage::StopDraw() const {
  if (painter_) painter_->Stop();
  painter_.reset();
  bitmap_.reset();
}

// Draws animated images through a painter and still ones by painting the first frame into the
// canvas's bitmap.
void TGIFImage::Draw(TCanvas& canvas, const TRect& rect) const {
  // A draw that starts while one is under way is skipped.
  if (Empty() || drawing_) return;
  drawing_ = true;
  const TScopeExit drawn([this] { drawing_ = false; });
  TBitmap& target = canvas.Bitmap();
  // Animation needs the animate option and more than one frame; otherwise the first frame is
  // drawn.
  if (GetAnimate() && images_.Count() > 1) {
    const auto id = reinterpret_cast<std::uintptr_t>(&canvas);
    // An error the painter recorded is rethrown here, after the painter is stopped.
    if (painter_ && painter_->Error()) {
      const std::exception_ptr error = painter_->Error();
      StopDraw();
      std::rethrow_exception(error);
    }
    // The painter is reused only for the same canvas (by address), the same rect and while it
    // runs; any other case restarts it.
    if (!(painter_ && painter_->Target() == id && painter_->Rect() == rect && !painter_->Stopped())) {
      StopDraw();
      if (rect.Left >= rect.Right || rect.Top >= rect.Bottom) return;
      // What lies under the picture is the background of its
      // transparent frames.
      TBitmap under(rect.Right - rect.Left, rect.Bottom - rect.Top, pf24bit);
      under.Canvas().CopyRect(Rect(0, 0, under.Width(), under.Height()), canvas, rect);
      painter_ = std::make_unique<TGIFPainter>(*this, drawOptions_, rect, &under, id);
      painter_->Start();
    }
    canvas.Draw(rect.Left, rect.Top, painter_->Picture());
    return;
  }
  // Static drawing honours the transparent and tile options.
  PaintFrame(target, rect, 0, (drawOptions_ & goTransparent) != 0, (drawOptions_ & goTile) != 0);
}

// ---------------------------------------------------------------------------

void RegisterGIFImage() { TPicture::RegisterFileFormat("gif", "GIF Image", TGIFImage::StaticClass()); }
