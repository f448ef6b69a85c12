#pragma once
// The renderer: draws the layers of a mark set onto its work picture, and
// takes one source file through a mark set into an output file. It owns
// every picture it scratches in (the work picture, the treated source,
// what the mask blends with, the rotated or resized mark), so that two
// renderers never share one; the settings object's scratch bitmap is never
// used. The output settings a file is written with are handed to each
// call that writes, so a batch worker never reads the settings object.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "core/bitmap.h"
#include "core/streams.h"
#include "core/types.h"
#include "imaging/mark.h"
#include "imaging/output_options.h"

class TMarkRenderer {
 public:
  TMarkRenderer();
  // Composite starts as a copy of the picture.
  explicit TMarkRenderer(const TBitmap& picture);
  TMarkRenderer(const TMarkRenderer&) = delete;
  TMarkRenderer& operator=(const TMarkRenderer&) = delete;

  TBitmap Composite;  // the work picture, 24 bits per pixel
  std::string Info;   // description of the last written output

  // ---- Rendering (render.cpp) ----
  // Renders every mark of the set onto Composite; w and h are the size of
  // the source picture the caller loaded into it. The set's working mark
  // pictures keep the rotation and the effects until they are restored
  // (TMark::RestoreMarkPictures).
  void DrawMarks(TMark& marks, int w, int h);
  // The source treatment of one mark (new size, frame band, background,
  // bevels, mask) on Composite, the first step DrawMarks takes for it.
  void PrepareSource(const TMarkLayer& layer, int w, int h);
  // Draws the marks onto picture where it lies, which becomes 24-bit: its
  // pixels are the work picture's while the marks are drawn and come back
  // however the drawing ends (partly drawn when it fails).
  void DrawMarksOn(TMark& marks, TBitmap& picture);

  // ---- File processing (process.cpp) ----
  // Loads src into Composite, renders the marks and writes dest in the
  // type its extension names, with the given output settings. False, with
  // nothing shown, when the file could not be read, rendered or written;
  // the working mark pictures are restored from their pristine copies in
  // every case. When times is given, it receives how long each stage took
  // (for outputs other than JPEG, encoding and writing are one step,
  // counted as encoding).
  struct TStageTimes {
    double DecodeMs = 0;
    double RenderMs = 0;
    double EncodeMs = 0;
    double WriteMs = 0;
  };
  bool ProcessFile(TMark& marks, const std::string& src, const std::string& dest, const TOutputOptions& options,
                   TStageTimes* times = nullptr);

  // ProcessFile in two steps, for a batch that works on several files at
  // once but writes them in list order. PrepareFile does everything but
  // putting the output in place: the output is written and flushed under
  // a temporary name (or none) beside dest, and the working mark pictures
  // are restored. It touches nothing outside this renderer and the mark
  // set, so a thread with a renderer and a mark set of its own may prepare
  // files beside other threads. CommitPreparedFile (below) then puts the
  // output in place. On a thread whose work is abandoned (picture_work.h)
  // the file stops at the next band or stage and fails, leaving nothing on
  // the disk.
  struct TPreparedFile {
    bool Converted = false;  // false: the file failed and has no output
    // The file failed because the disk or the quota was full while its
    // output was written or put in place.
    bool OutOfSpace = false;
    int JpegQuality = -1;    // a JPEG source's quality, -1 for other sources
    std::int64_t PictureBytes = 0;  // the memory of the loaded source picture
    std::unique_ptr<TAtomicFileStream> Output;
  };
  TPreparedFile PrepareFile(TMark& marks, const std::string& src, const std::string& dest,
                            const TOutputOptions& options, TStageTimes* times = nullptr);

  // Pixel memory held by the work picture and the scratch pictures that
  // are kept from file to file.
  std::size_t WorkMemoryBytes() const;
  // Gives that memory back (the work picture is emptied): a batch short
  // of memory keeps none between files.
  void ReleaseWorkMemory();

 private:
  void RotateMarks(TMark& marks);
  void DrawSourceFrame(const TRect& fitted, const TMarkInfo& record);
  void ApplyMaskStep(const TMarkLayer& layer);
  // The work picture and the scratch pictures of the source treatment keep
  // their memory for the next file only while the keep rule
  // (TPixelBuffer::Reusable) allows it for need, the most one of them
  // needed for this file.
  void KeepWorkMemory(std::size_t need);
  static std::size_t PictureBytes(const TBitmap& b);

  // Lent to the rotating and resizing of marks.
  TBitmap scratch_;
  // Scratch pictures of the source treatment, kept from file to file so
  // that their memory is not taken (and faulted in) anew for every
  // picture: the treated source is built in treated_ and then swapped with
  // Composite; maskBack_ is what the mask blends the source with.
  TBitmap treated_;
  TBitmap maskBack_;
};

// Puts a prepared output in place (the atomic writer's commit). True when
// the file was converted and its output now stands under its name; false
// for a failed file or a failed rename, which leaves the old file (and
// sets OutOfSpace when the disk was full).
bool CommitPreparedFile(TMarkRenderer::TPreparedFile& file);
// The output description of the batch log: for a JPEG source (quality 0
// and up) "jpg " + message 9001 + ":" + quality + "%", else empty.
std::string OutputDescription(int jpegQuality);

// Draws src onto dest with its top-left corner at (x, y), blended by the
// record's transparency and leaving out the pixels of its colour key.
// Raises ERangeError for a transparency above 100.
void BlendDraw(TBitmap& src, TBitmap& dest, const TMarkInfo& record, int x, int y);
// Draws a mark picture onto dest at (x, y) as the record's effects ask:
// tiled (mfTilePic: as if src were first grown to dest's size and filled
// with copies of itself), then through a checkerboard (mfMix) or blended.
// src itself is not changed (a copy is converted when it is not 24-bit).
void DrawMarkPicture(const TBitmap& src, TBitmap& dest, const TMarkInfo& record, TPoint at);
