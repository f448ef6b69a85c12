// The mark record, mark files and the mark set's bookkeeping.

#include "imaging/mark.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>

#include "app/messages.h"
#include "app/routines.h"
#include "app/settings.h"
#include "core/bmp.h"
#include "core/byte_reader.h"
#include "core/byte_writer.h"
#include "core/files.h"
#include "core/streams.h"

namespace {

// Text pieces lie one after another as short strings of a length byte plus 100 bytes of text, so
// piece i starts 101 * i bytes past oTextPieces; piece 2, for example, starts at oTextPieces +
// 202.
constexpr std::size_t kTextPieceStride = 101;
constexpr std::size_t kTextPieceCapacity = 100;

// When the message table has no text for the number, the text falls back to "Message " plus the
// number, so the exception always carries some text.
[[noreturn]] void RaiseDamaged() {
  std::string text = GetMessageText(msg::MarkFileDamaged);
  if (text.empty()) text = "Message " + std::to_string(msg::MarkFileDamaged);
  throw EMarkFileError(text);
}

// The mark picture of a file must be usable as 24-bit rows at once.
void LoadPictureStream(std::span<const std::uint8_t> stream, TBitmap& into) {
  ReadBmp(stream, into);
  into.SetPixelFormat(pf24bit);
}

// The BMP file image of a picture, as 24 bits; none for an empty one.
std::vector<std::uint8_t> PictureStream(const TBitmap& picture) {
  // An empty picture gives no bytes, so BuildMarkFile writes 0 as its length and keeps its old
  // offset.
  if (picture.Empty()) return {};
  // The 24-bit and device formats are written as they stand; any other format is converted on a
  // copy, so the caller's bitmap keeps its format.
  if (picture.PixelFormat() == pf24bit || picture.PixelFormat() == pfDevice) return WriteBmp(picture);
  TBitmap copy(picture);
  copy.SetPixelFormat(pf24bit);
  return WriteBmp(copy);
}

// A path holding a NUL, or a ".." step that could lead out of its folder.
bool UnsafePath(std::string_view path) {
  // A NUL is refused outright, so the rest of the path cannot be cut short when it reaches a
  // C-level call.
  if (path.find('\0') != std::string_view::npos) return true;
  std::size_t start = 0;
  // Steps are split at each '/'. Because start may reach path.size(), the last step is checked
  // too, even the empty one after a trailing slash. "a/../b" gives the steps a, .. and b and is
  // unsafe; "a..b" is a single step and passes.
  while (start <= path.size()) {
    std::size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    if (path.substr(start, end - start) == "..") return true;
    start = end + 1;
  }
  return false;
}

// A mark file must not lead out of its folder, and its name part is a
// mark name.
bool IsMarkFilePath(const std::string& fileName) {
  // The folder and the extension are stripped first, so only the bare name part has to pass
  // IsPlainMarkName.
  return !UnsafePath(fileName) && IsPlainMarkName(ExtractFileNameNoExt(ExtractFileName(fileName)));
}

}  // namespace

// ---------------------------------------------------------------------------
// TMarkInfo

TMarkInfo::TMarkInfo() : head_(kHeadSize, 0) {}

// This delegates to the default constructor so the head is sized before SetBytes copies into it;
// input of the wrong length throws ERangeError.
TMarkInfo::TMarkInfo(std::span<const std::uint8_t> bytes) : TMarkInfo() { SetBytes(bytes); }

void TMarkInfo::SetBytes(std::span<const std::uint8_t> bytes) {
  if (bytes.size() != Size) throw ERangeError("A mark record has " + std::to_string(Size) + " bytes");
  // The tail is dropped first, so SetRaw allocates it again only if the new tail bytes are not all
  // zero.
  tail_.clear();
  SetRaw(0, bytes);
}

// The head comes first, then the tail. An absent tail adds kTailSize zeros through Pieces, so an
// empty tail_ never shortens the result.
std::vector<std::uint8_t> TMarkInfo::Bytes() const {
  std::vector<std::uint8_t> out;
  out.reserve(Size);
  for (std::span<const std::uint8_t> piece : Pieces()) out.insert(out.end(), piece.begin(), piece.end());
  return out;
}

// The reserved tail's worth of zero bytes.
const std::uint8_t* TMarkInfo::Zeros() {
  static const std::array<std::uint8_t, kTailSize> zeros{};
  return zeros.data();
}

// Whether bytes (at most a tail long) are all zero; one comparison of
// memory, as the tail is nearly the whole record.
bool TMarkInfo::AllZero(std::span<const std::uint8_t> bytes) {
  // The size of bytes must not exceed kTailSize, or memcmp reads past the zero array. An empty
  // span counts as all zero, which makes an absent tail zero.
  return bytes.empty() || std::memcmp(bytes.data(), Zeros(), bytes.size()) == 0;
}

// Writers can send these two spans on as they are, so a record whose tail is absent never has to
// build a zero tail.
std::array<std::span<const std::uint8_t>, 2> TMarkInfo::Pieces() const {
  return {std::span<const std::uint8_t>(head_),
          tail_.empty() ? std::span<const std::uint8_t>(Zeros(), kTailSize) : std::span<const std::uint8_t>(tail_)};
}

// A write that crosses the border is split between the head and the tail. With kHeadSize - 2 as
// the offset and 4 bytes, 2 bytes go to the end of the head and 2 to tail offset 0.
void TMarkInfo::SetRaw(std::size_t offset, std::span<const std::uint8_t> bytes) {
  Check(offset, bytes.size());
  if (offset < kHeadSize) {
    const std::size_t n = std::min(bytes.size(), kHeadSize - offset);
    std::memcpy(head_.data() + offset, bytes.data(), n);
    bytes = bytes.subspan(n);
    offset = kHeadSize;
  }
  if (bytes.empty()) return;
  if (tail_.empty()) {
    // Zeros written into an absent tail are dropped, because they match the zeros it already
    // implies; storage is made only when a nonzero byte arrives.
    if (AllZero(bytes)) return;
    tail_.assign(kTailSize, 0);
  }
  std::memcpy(tail_.data() + (offset - kHeadSize), bytes.data(), bytes.size());
}

// Reads mirror SetRaw: the head part is copied, and an absent tail reads as zeros.
void TMarkInfo::Get(std::size_t offset, std::size_t size, std::uint8_t* to) const {
  Check(offset, size);
  if (offset < kHeadSize) {
    const std::size_t n = std::min(size, kHeadSize - offset);
    std::memcpy(to, head_.data() + offset, n);
    to += n;
    size -= n;
    offset = kHeadSize;
  }
  if (size == 0) return;
  if (tail_.empty()) {
    std::memset(to, 0, size);
  } else {
    std::memcpy(to, tail_.data() + (offset - kHeadSize), size);
  }
}

bool TMarkInfo::TailIsZero() const {
  // This is true both for an absent tail and for an allocated one whose bytes have all been set
  // back to zero.
  return AllZero(tail_);
}

bool operator==(const TMarkInfo& a, const TMarkInfo& b) {
  if (a.head_ != b.head_) return false;
  // An absent tail equals a tail of all zeros, so a record whose tail was allocated and then
  // cleared still equals a fresh one.
  if (a.tail_.empty() || b.tail_.empty()) return a.TailIsZero() && b.TailIsZero();
  return a.tail_ == b.tail_;
}

void TMarkInfo::Check(std::size_t offset, std::size_t size) const {
  // The offset is checked first, and then size against Size - offset, so offset + size is never
  // computed and cannot wrap.
  if (offset > Size || size > Size - offset) throw ERangeError("Mark record offset out of range");
}

std::uint8_t TMarkInfo::U8(std::size_t offset) const {
  std::uint8_t b;
  Get(offset, 1, &b);
  return b;
}

std::uint16_t TMarkInfo::U16(std::size_t offset) const {
  std::uint8_t b[2];
  Get(offset, 2, b);
  // The two copied bytes are read as little-endian.
  return TByteReader<ERangeError>(b, "").U16LE();
}

std::uint32_t TMarkInfo::U32(std::size_t offset) const {
  std::uint8_t b[4];
  Get(offset, 4, b);
  return TByteReader<ERangeError>(b, "").U32LE();
}

// The bits of the little-endian 32-bit value are reinterpreted as a float, not converted.
float TMarkInfo::F32(std::size_t offset) const { return std::bit_cast<float>(U32(offset)); }

// The field is a length byte followed by capacity bytes of text. The whole field is checked, even
// when the text is shorter.
std::string TMarkInfo::ShortString(std::size_t offset, std::size_t capacity) const {
  Check(offset, capacity + 1);
  std::string text(capacity + 1, '\0');
  Get(offset, capacity + 1, reinterpret_cast<std::uint8_t*>(text.data()));
  // A damaged length byte is clamped: a length of 255 in a 100-byte field returns 100 characters.
  const std::size_t length = std::min<std::size_t>(static_cast<std::uint8_t>(text[0]), capacity);
  return text.substr(1, length);
}

void TMarkInfo::SetU8(std::size_t offset, std::uint8_t v) { SetRaw(offset, {&v, 1}); }

void TMarkInfo::SetU16(std::size_t offset, std::uint16_t v) {
  std::uint8_t b[2];
  TByteWriter(b).U16LE(v);
  SetRaw(offset, b);
}

void TMarkInfo::SetU32(std::size_t offset, std::uint32_t v) {
  std::uint8_t b[4];
  TByteWriter(b).U32LE(v);
  SetRaw(offset, b);
}

void TMarkInfo::SetF32(std::size_t offset, float v) { SetU32(offset, std::bit_cast<std::uint32_t>(v)); }

void TMarkInfo::SetShortString(std::size_t offset, std::size_t capacity, std::string_view text) {
  Check(offset, capacity + 1);
  // At most capacity bytes are kept. Bytes past the new length keep whatever was there before,
  // because only cut.size() bytes are written.
  const std::string cut = Utf8Prefix(text, capacity);
  SetU8(offset, static_cast<std::uint8_t>(cut.size()));
  SetRaw(offset + 1, {reinterpret_cast<const std::uint8_t*>(cut.data()), cut.size()});
}

std::string TMarkInfo::TextPiece(int index) const {
  if (index < 0 || index >= TextPieces) throw ERangeError("Text piece index out of range");
  return ShortString(oTextPieces + kTextPieceStride * static_cast<std::size_t>(index), kTextPieceCapacity);
}

void TMarkInfo::SetTextPiece(int index, std::string_view s) {
  if (index < 0 || index >= TextPieces) throw ERangeError("Text piece index out of range");
  SetShortString(oTextPieces + kTextPieceStride * static_cast<std::size_t>(index), kTextPieceCapacity, s);
}

void TMarkInfo::SetRotateBackColor(TColor c) {
  // The colour is stored as three separate bytes, red, green and blue, each at its own offset.
  SetU8(oRotateBackRed, static_cast<std::uint8_t>(GetRValue(c)));
  SetU8(oRotateBackGreen, static_cast<std::uint8_t>(GetGValue(c)));
  SetU8(oRotateBackBlue, static_cast<std::uint8_t>(GetBValue(c)));
}

TRect TMarkInfo::MaskRect() const {
  // The four consecutive 4-byte fields hold Left, Top, Right and Bottom.
  return TRect{I32(oMaskRect), I32(oMaskRect + 4), I32(oMaskRect + 8), I32(oMaskRect + 12)};
}

void TMarkInfo::SetMaskRect(const TRect& r) {
  SetI32(oMaskRect, r.Left);
  SetI32(oMaskRect + 4, r.Top);
  SetI32(oMaskRect + 8, r.Right);
  SetI32(oMaskRect + 12, r.Bottom);
}

void InitMarkInfo(TMarkInfo& record) {
  // A new record starts from zero bytes: every text empty, the reserved
  // areas (the short string at offset 11 included) zero.
  record = TMarkInfo();
  record.SetVersion("V3.09");
  record.SetName("mark1");
  record.SetFontName("Arial");
  record.SetFontColor(0);
  record.SetTextBackColor(clWhite);
  record.SetFontSize(9);
  record.SetKeyColor(clWhite);
  record.SetRotateBackColor(clWhite);
  record.SetResizeX(100);
  record.SetResizeY(100);
  record.SetSourceWidth(100);
  record.SetSourceHeight(100);
  record.SetSourceBackColor(clWhite);
  record.SetFrameWidthX(5);
  record.SetFrameWidthY(5);
  record.SetFrameColor(clWhite);
  record.SetColorContrast(50);
  record.SetBevelInner(0);
  record.SetBevelOuter(2);
  record.SetBevelWidth(1);
  record.SetSourceScale(100.0f);
}

bool IsPlainMarkName(std::string_view name) {
  // Empty names, ".", "..", and any name with '/' or NUL are refused, so the name can be joined
  // into a path as one step.
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
         name.find('\0') == std::string_view::npos;
}

std::string GetMarkFileName(const std::string& name) {
  // The result is an empty string when the name is unusable or the spm folder cannot be created,
  // so callers must check for it.
  if (!IsPlainMarkName(name)) return "";
  const std::string folder = ProgramDir() + "spm";
  if (!DirectoryExists(folder) && !ForceDirectories(folder)) return "";
  return folder + "/" + name + ".spm";
}

// ---------------------------------------------------------------------------
// TMark

TMarkLayer& TMark::CheckedLayer(int index) {
  // The exception's message includes the bad index.
  if (index < 0 || index >= Count()) throw ERangeError("Mark index out of range (" + std::to_string(index) + ")");
  return Layers[static_cast<std::size_t>(index)];
}

void TMark::AddMark(const std::string& fileName) {
  // A new layer has the default record, and all five of its bitmaps are set to 24 bits. Nothing is
  // read from the file until LoadMarks.
  TMarkLayer layer;
  layer.FileName = fileName;
  InitMarkInfo(layer.Record);
  for (TBitmap* b : {&layer.Picture, &layer.Pristine, &layer.Background, &layer.Frame, &layer.Mask}) {
    b->SetPixelFormat(pf24bit);
  }
  Layers.push_back(std::move(layer));
}

void TMark::AddMarkFiles(const std::vector<std::string>& files) {
  for (const std::string& f : files) AddMark(f);
}

void TMark::AddMarkFiles(const TStringList& files) {
  for (const std::string& f : files) AddMark(f);
}

// A missing file leaves its layer at the defaults. A damaged file throws and stops the loop, and
// the layers before it stay loaded.
void TMark::LoadMarks() {
  for (TMarkLayer& layer : Layers) {
    LoadMarkFile(layer.FileName, layer.Record, &layer.Mask, &layer.Frame, &layer.Background, &layer.Picture);
    // Pristine keeps the picture as loaded, so RestoreMarkPictures can undo later edits to
    // Picture.
    layer.Pristine = layer.Picture;
  }
}

void TMark::RestoreMarkPictures() {
  for (TMarkLayer& layer : Layers) layer.Picture = layer.Pristine;
}

void TMark::LoadMarkFile(const std::string& fileName, TMarkInfo& record, TBitmap* mask, TBitmap* frame,
                         TBitmap* background, TBitmap* picture) {
  // An unnamed or missing file returns at once and leaves the record and the pictures as they
  // were.
  if (fileName.empty() || !FileExists(fileName)) return;
  const std::vector<std::uint8_t> bytes = ReadFileBytes(fileName);
  LoadMarkData(bytes, record, mask, frame, background, picture);
}

void TMark::LoadMarkData(std::span<const std::uint8_t> fileBytes, TMarkInfo& record, TBitmap* mask,
                         TBitmap* frame, TBitmap* background, TBitmap* picture) {
  // The record is filled as the unpacked data arrive; what follows it (the
  // pictures) is kept. Everything is read into locals first and handed
  // over at the end, so a damaged file leaves the caller's mark as it was.
  TMarkInfo loaded;
  std::vector<std::uint8_t> rest;
  std::uint64_t size = 0;
  // The first TMarkInfo::Size unpacked bytes fill the record, and the rest are appended to rest.
  // rest lines up with the offsets only if the pieces arrive in order. size ends as the end of the
  // last piece.
  const bool unpacked = UnpackBytes(fileBytes, [&](std::uint64_t offset, std::span<const std::uint8_t> piece) {
    size = offset + piece.size();
    if (offset < TMarkInfo::Size) {
      const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(piece.size(), TMarkInfo::Size - offset));
      loaded.SetRaw(static_cast<std::size_t>(offset), piece.first(n));
      piece = piece.subspan(n);
    }
    rest.insert(rest.end(), piece.begin(), piece.end());
  });
  // An unpack failure, or data shorter than one record, counts as a damaged file.
  if (!unpacked || size < TMarkInfo::Size) RaiseDamaged();
  // The bytes of the unpacked data from offset on; a picture that starts
  // inside the record is read from a copy of both.
  std::vector<std::uint8_t> joined;
  // Offsets at or past the record index straight into rest. An earlier offset builds joined once
  // (record bytes plus rest) and then reuses it.
  auto bytesAt = [&](std::uint64_t offset, std::uint64_t length) -> std::span<const std::uint8_t> {
    if (offset >= TMarkInfo::Size) {
      return std::span<const std::uint8_t>(rest).subspan(static_cast<std::size_t>(offset - TMarkInfo::Size),
                                                         static_cast<std::size_t>(length));
    }
    if (joined.empty()) {
      joined = loaded.Bytes();
      joined.insert(joined.end(), rest.begin(), rest.end());
    }
    return std::span<const std::uint8_t>(joined).subspan(static_cast<std::size_t>(offset),
                                                         static_cast<std::size_t>(length));
  };
  struct TPart {
    TBitmap* target;
    std::uint64_t offset;
    std::uint64_t length;
    TBitmap result;
  };
  std::vector<TPart> parts;
  // With an empty picture type no picture is read, but the record is still replaced below.
  if (!loaded.PictureType().empty()) {
    // The main picture always starts right after the record; the other three take their offsets
    // from record fields.
    parts.push_back({picture, TMarkInfo::Size, loaded.PictureLength(), {}});
    parts.push_back({background, loaded.BackgroundOffset(), loaded.BackgroundLength(), {}});
    parts.push_back({frame, loaded.FrameOffset(), loaded.FrameLength(), {}});
    parts.push_back({mask, loaded.MaskOffset(), loaded.MaskLength(), {}});
  }
  for (TPart& part : parts) {
    // A null target skips that picture, so a caller can ask for the record alone. A zero length
    // means the picture is absent.
    if (part.target == nullptr || part.length == 0) continue;
    // 64-bit: offset + length of two 32-bit fields cannot wrap.
    if (part.offset > size || part.length > size - part.offset) RaiseDamaged();
    // A damaged BMP throws here, before anything reaches the caller.
    LoadPictureStream(bytesAt(part.offset, part.length), part.result);
  }
  // The record and the pictures are handed over only after every part has decoded.
  record = std::move(loaded);
  for (TPart& part : parts) {
    if (part.target != nullptr && part.length != 0) part.target->Assign(part.result);
  }
}

std::vector<std::uint8_t> TMark::BuildMarkFile(int index) {
  // A bad index throws ERangeError before any stream is built.
  TMarkLayer& layer = CheckedLayer(index);
  TMarkInfo& record = layer.Record;
  const std::vector<std::uint8_t> pictureStream = PictureStream(layer.Picture);
  const std::vector<std::uint8_t> backgroundStream = PictureStream(layer.Background);
  const std::vector<std::uint8_t> frameStream = PictureStream(layer.Frame);
  const std::vector<std::uint8_t> maskStream = PictureStream(layer.Mask);

  const std::uint64_t total = std::uint64_t{TMarkInfo::Size} + pictureStream.size() + backgroundStream.size() +
                              frameStream.size() + maskStream.size();
  // Offsets are 32-bit fields, and a reader takes no more than this.
  if (total > MaxUnpackedLength) throw ERangeError("The mark's pictures are too large for a mark file");

  // The changes go into a copy, and the layer's record takes that copy only after packing
  // succeeds, so a failure leaves the record as it was.
  TMarkInfo updated = record;
  updated.SetPictureLength(static_cast<std::uint32_t>(pictureStream.size()));
  // Pictures follow the record in the order main picture, background, frame, mask. With a
  // 1000-byte picture, an empty background and a 500-byte frame, the background gets length 0 and
  // keeps its old offset, the frame offset becomes Size + 1000, and the mask offset becomes Size +
  // 1500.
  std::uint64_t running = TMarkInfo::Size + pictureStream.size();
  // An absent picture has length 0 and keeps its old offset.
  auto place = [&](const std::vector<std::uint8_t>& stream, std::size_t lengthField, std::size_t offsetField) {
    updated.SetU32(lengthField, static_cast<std::uint32_t>(stream.size()));
    if (!stream.empty()) updated.SetU32(offsetField, static_cast<std::uint32_t>(running));
    running += stream.size();
  };
  place(backgroundStream, TMarkInfo::oBackgroundLength, TMarkInfo::oBackgroundOffset);
  place(frameStream, TMarkInfo::oFrameLength, TMarkInfo::oFrameOffset);
  place(maskStream, TMarkInfo::oMaskLength, TMarkInfo::oMaskOffset);

  const auto fields = updated.Pieces();
  // The record's head and tail (zeros when the tail is absent) go first, then the four streams,
  // all packed in one pass.
  const std::span<const std::uint8_t> payload[] = {fields[0],        fields[1],   pictureStream,
                                                   backgroundStream, frameStream, maskStream};
  std::vector<std::uint8_t> packed;
  try {
    packed = PackBytes(zcDefault, payload);
  } catch (const Exception&) {
    // Every packing failure comes out with this one message.
    throw Exception("The mark file could not be packed");
  }
  record = std::move(updated);
  return packed;
}

void TMark::WriteMarkFile(int index, const std::string& fileName) {
  // An unsafe path throws before the file is built or written.
  if (!IsMarkFilePath(fileName)) throw EFCreateError("Not a mark file name: " + fileName);
  WriteFileAtomic(fileName, BuildMarkFile(index));
}

bool TMark::SaveMarkFile(int index, const std::string& fileName) {
  // Packing failures are told by the result alone, writing failures by a
  // message too.
  const bool safeName = IsMarkFilePath(fileName);
  std::vector<std::uint8_t> bytes;
  // With an unsafe name, building is skipped, and the throw below takes the message branch.
  if (safeName) {
    try {
      bytes = BuildMarkFile(index);
    } catch (const std::exception&) {
      // Build failures, a bad index among them, return false with no message.
      return false;
    }
  }
  try {
    if (!safeName) throw EFCreateError("Not a mark file name: " + fileName);
    WriteFileAtomic(fileName, bytes);
    return true;
  } catch (const std::exception&) {
    // Both unsafe names and failed writes end here, with a message and a false result.
    ShowMsg(GetMessageText(msg::MarkFileNotWritten), mkInformation, SystemMessageCaption);
    return false;
  }
}
