/*
 * Keeps the loaded marks and their renderer, which Load sets only together and which are dropped
 * together when loading or restoring fails, so a Count of 0 means nothing is drawn. Apply copies
 * the base picture into the target and draws on that copy; if drawing fails, it copies again, so
 * the result has no marks instead of half-drawn ones.
 */
#include "windows/viewer/view_marks.h"

#include <cstring>
#include <exception>
#include <utility>

#include "imaging/mark.h"
#include "imaging/render.h"

TViewMarks::TViewMarks() = default;
TViewMarks::~TViewMarks() = default;

// Both pointers are reset first, so a failed load leaves no marks. An empty list succeeds with
// none.
bool TViewMarks::Load(const std::vector<std::string>& files) {
  marks_.reset();
  renderer_.reset();
  if (files.empty()) return true;
  try {
    auto marks = std::make_unique<TMark>();
    marks->AddMarkFiles(files);
    marks->LoadMarks();
    marks_ = std::move(marks);
    renderer_ = std::make_unique<TMarkRenderer>();
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

int TViewMarks::Count() const { return marks_ ? marks_->Count() : 0; }

std::size_t TViewMarks::WorkMemoryBytes() const { return renderer_ ? renderer_->WorkMemoryBytes() : 0; }

void TViewMarks::Apply(const TBitmap& base, TBitmap& marked) {
  CopyPictureInto(base, marked);
  if (!ApplyInPlace(marked)) CopyPictureInto(base, marked);
}

bool TViewMarks::ApplyInPlace(TBitmap& picture) {
  picture.SetPixelFormat(pf24bit);
  // Returns here also when there are no marks, which covers a null renderer_, since both pointers
  // are set together.
  if (Count() == 0 || picture.Width() <= 0 || picture.Height() <= 0) return true;
  bool drawn = true;
  try {
    renderer_->DrawMarksOn(*marks_, picture);
  } catch (const std::exception&) {
    drawn = false;
  }
  // The work picture keeps no memory between pictures.
  renderer_->Composite.Clear();
  picture.SetPixelFormat(pf24bit);
  // Rotation and effects of one picture never carry over to the next.
  try {
    marks_->RestoreMarkPictures();
  } catch (const std::exception&) {
    // After a failed restore both pointers are dropped, so Count becomes 0 and later pictures get
    // no marks.
    marks_.reset();
    renderer_.reset();
  }
  return drawn;
}

void CopyPictureInto(const TBitmap& from, TBitmap& to) {
  if (from.PixelFormat() != pf24bit) {
    to = from;
    to.SetPixelFormat(pf24bit);
    return;
  }
  to.SetSizeForDecoding(from.Width(), from.Height(), pf24bit);
  if (from.Width() > 0 && from.Height() > 0) {
    // Copies RowStride × Height bytes in one block, for example 3000 × 1000 = 3,000,000 bytes.
    std::memcpy(to.Bits(), from.Bits(),
                static_cast<std::size_t>(from.RowStride()) * static_cast<std::size_t>(from.Height()));
  }
}
