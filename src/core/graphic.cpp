/*
 * Implements the default file and conversion behaviour shared by picture classes, plus the
 * process-wide registry that maps a file extension to a picture class. TPicture::LoadFromFile
 * takes the extension, looks it up newest-first under the registry mutex, creates a fresh graphic
 * and passes on the progress handler and the opacity request. It then loads the file and only
 * afterwards replaces the graphic it holds. RegisterCoreGraphics fills the registry with the core
 * classes once per process.
 */
#include "core/graphic.h"

#include "core/bitmap.h"
#include "core/exceptions.h"
#include "core/icon.h"
#include "core/jpeg.h"
#include "core/streams.h"
#include "core/strings.h"

namespace {

// Every registry function below holds Mutex for its whole body.
struct Registry {
  std::mutex Mutex;
  std::vector<TFileFormatInfo> Entries;
};

// Built on first use, so registrations can happen from any point in the program, including other
// static initialisers.
Registry& TheRegistry() {
  static Registry registry;
  return registry;
}

}  // namespace

void TGraphic::LoadFromFile(const std::string& fileName) {
  TMemoryStream stream(ReadFileBytes(fileName));
  LoadFromStream(stream);
}

void TGraphic::SaveToFile(const std::string& fileName) {
  TAtomicFileStream stream(fileName);
  SaveToStream(stream);
  // Reached only if SaveToStream returned; an exception skips Commit, so fileName is not replaced.
  stream.Commit();
}

void TGraphic::AssignError(const TGraphic* source, const char* destName) const {
  // A null source is named "nil", giving for example "Cannot assign a nil to a TBitmap".
  std::string from = source ? source->ClassType().Name : "nil";
  throw EConvertError("Cannot assign a " + from + " to a " + destName);
}

void TGraphic::Assign(const TGraphic& source) { AssignError(&source, ClassType().Name); }

void TGraphic::AssignTo(TBitmap& /*dest*/) const { AssignError(this, TBitmap::StaticClass().Name); }

void TGraphic::Draw(TCanvas& canvas, const TRect& rect) const {
  // This default works only where AssignTo is overridden; otherwise AssignTo raises EConvertError
  // before anything is painted.
  TBitmap picture;
  AssignTo(picture);
  canvas.StretchDraw(rect, picture);
}

void TGraphic::Progress(TProgressStage stage, int percentDone, const std::string& message) {
  if (OnProgress) OnProgress(*this, stage, percentDone, message);
}

// ---------------------------------------------------------------------------

void TPicture::RegisterFileFormat(const std::string& extension, const std::string& description,
                                  const TGraphicClass& graphicClass) {
  Registry& r = TheRegistry();
  std::lock_guard<std::mutex> lock(r.Mutex);
  // Duplicates are kept: the backward search in FindFileFormat makes the newest win, and
  // UnregisterGraphicClass drops them all.
  r.Entries.push_back({LowerCase(extension), description, &graphicClass});
}

void TPicture::UnregisterGraphicClass(const TGraphicClass& graphicClass) {
  Registry& r = TheRegistry();
  std::lock_guard<std::mutex> lock(r.Mutex);
  std::erase_if(r.Entries, [&](const TFileFormatInfo& e) { return e.GraphicClass == &graphicClass; });
}

const TGraphicClass* TPicture::FindFileFormat(const std::string& extension) {
  Registry& r = TheRegistry();
  std::lock_guard<std::mutex> lock(r.Mutex);
  std::string ext = LowerCase(extension);
  // Newest first: "jpg" registered by TJPEGImage and later by another class resolves to the later
  // class.
  for (auto it = r.Entries.rbegin(); it != r.Entries.rend(); ++it) {
    if (it->Extension == ext) return it->GraphicClass;
  }
  return nullptr;
}

std::vector<TFileFormatInfo> TPicture::FileFormats() {
  Registry& r = TheRegistry();
  std::lock_guard<std::mutex> lock(r.Mutex);
  // Returns a copy made under the lock, so callers can walk it while others register.
  return r.Entries;
}

void TPicture::LoadFromFile(const std::string& fileName) {
  // Only '/' separates directories. For "dir.v2/image" the dot lies before the slash, so ext stays
  // empty and the load raises "Unknown picture file extension (.)"; "a/B.JPG" gives "jpg".
  std::string::size_type slash = fileName.rfind('/');
  std::string::size_type dot = fileName.rfind('.');
  std::string ext;
  if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) {
    ext = LowerCase(fileName.substr(dot + 1));
  }
  const TGraphicClass* cls = ext.empty() ? nullptr : FindFileFormat(ext);
  if (!cls) throw EInvalidGraphic("Unknown picture file extension (." + ext + ")");
  std::unique_ptr<TGraphic> graphic = cls->Create();
  // Copied before the load so that the new graphic's Progress calls reach this picture's handler.
  if (OnProgress) graphic->OnProgress = OnProgress;
  if (auto* opacity = dynamic_cast<TOpacitySource*>(graphic.get()); opacity != nullptr && KeepOpacity) {
    opacity->KeepOpacity(true);
  }
  graphic->LoadFromFile(fileName);
  // Set only after a load that did not throw; on an exception the old graphic stays.
  graphic_ = std::move(graphic);
}

int TPicture::Width() const { return graphic_ ? graphic_->Width() : 0; }
int TPicture::Height() const { return graphic_ ? graphic_->Height() : 0; }

void RegisterCoreGraphics() {
  // call_once means repeated or concurrent calls add each extension only once.
  static std::once_flag once;
  std::call_once(once, [] {
    TPicture::RegisterFileFormat("bmp", "Bitmaps", TBitmap::StaticClass());
    TPicture::RegisterFileFormat("dib", "Device independant Windows bitmaps", TBitmap::StaticClass());
    TPicture::RegisterFileFormat("rle", "Run length encoded Windows bitmaps", TBitmap::StaticClass());
    TPicture::RegisterFileFormat("ico", "Icons", TIcon::StaticClass());
    TPicture::RegisterFileFormat("emf", "Enhanced Metafiles", TMetafile::StaticClass());
    TPicture::RegisterFileFormat("wmf", "Metafiles", TMetafile::StaticClass());
    TPicture::RegisterFileFormat("jpg", "JPEG Image File", TJPEGImage::StaticClass());
    TPicture::RegisterFileFormat("jpeg", "JPEG Image File", TJPEGImage::StaticClass());
    TPicture::RegisterFileFormat("jpe", "JPEG Image File", TJPEGImage::StaticClass());
    TPicture::RegisterFileFormat("jfif", "JPEG Image File", TJPEGImage::StaticClass());
  });
}
