/*
 * Decodes JPEG-compressed TIFF strips with libjpeg, keeping one decompressor in a TState that the
 * libjpeg callbacks reach through client_data. DecodeInit sets up the error and source managers,
 * creates the decompressor and loads the file's JPEG tables once. Each strip goes through
 * ReadStripHeader, which checks its header against the image, then gets a colour space and is
 * decoded by GuardedDecodeRows straight into the destination rows. Finish ends every strip: it
 * resets libjpeg for the next header, hands over at most one noted warning and raises a given
 * error. CheckStrip runs the same header checks without decoding, and FewestBlocks sizes the
 * smallest component.
 */
#include "formats/tiff/tiff_jpeg_decoder.h"

// clang-format off
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <jpeglib.h>
#include <jerror.h>
// clang-format on

#include "core/exceptions.h"
#include "formats/common/reader_texts.h"

// libjpeg reports errors through a callback that must not return: it
// longjmps back into the small "Guarded..." functions below, written like
// C, with no object that has a destructor alive between their setjmp and
// the libjpeg calls. Warnings are only noted while libjpeg runs and handed
// to the hook once it has returned, so no C++ exception ever passes
// through libjpeg's frames.

namespace t = readertext;

// DecodeInit zeroes this whole struct with memset, so it must stay plain data.
struct TTIFFJPEGDecoder::TState {
  // pub must stay first, because OnErrorExit casts cinfo->err back to the whole TErrors.
  struct TErrors {
    jpeg_error_mgr pub;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
  };
  struct TSource {
    jpeg_source_mgr pub;
    TState* state;
  };
  jpeg_decompress_struct cinfo;
  TErrors errors;
  TSource source;
  // Tells DecodeEnd whether jpeg_create_decompress succeeded and jpeg_destroy_decompress is due.
  bool created;
  bool warned;  // a warning waits for the hook
  bool endedEarly;  // the strip's data ended before its rows did
  // Holds only the first warning of a strip; NoteWarning ignores later ones until Finish clears
  // warned.
  char warning[JMSG_LENGTH_MAX];
};

namespace {

using TState = TTIFFJPEGDecoder::TState;

// Handed to libjpeg in place of data that are missing, so the image ends cleanly instead of
// failing.
constexpr JOCTET kEndOfImage[2] = {0xFF, JPEG_EOI};

TState* StateOf(j_common_ptr cinfo) { return static_cast<TState*>(cinfo->client_data); }
TState* StateOf(j_decompress_ptr cinfo) { return static_cast<TState*>(cinfo->client_data); }

void NoteWarning(TState* s, const char* text) {
  if (s->warned) return;
  std::snprintf(s->warning, sizeof s->warning, "%s", text);
  s->warned = true;
}

// error_exit must not return: the text is formatted into errors->message for the caller of the
// Guarded function, then control jumps back to its setjmp.
void OnErrorExit(j_common_ptr cinfo) {
  auto* errors = reinterpret_cast<TState::TErrors*>(cinfo->err);
  (*cinfo->err->format_message)(cinfo, errors->message);
  std::longjmp(errors->jump, 1);
}

void OnOutputMessage(j_common_ptr cinfo) {
  char text[JMSG_LENGTH_MAX];
  (*cinfo->err->format_message)(cinfo, text);
  NoteWarning(StateOf(cinfo), text);
}

// Warnings (level -1) are noted; trace messages are not.
// A Huffman scan whose data meet a marker early has ended early too.
void OnEmitMessage(j_common_ptr cinfo, int level) {
  // Trace messages (level 0 and up) are dropped.
  if (level >= 0) return;
  ++cinfo->err->num_warnings;
  if (cinfo->err->msg_code == JWRN_HIT_MARKER) StateOf(cinfo)->endedEarly = true;
  OnOutputMessage(cinfo);
}

void InitSource(j_decompress_ptr) {}
void TermSource(j_decompress_ptr) {}

// Asked for more than the data hold: the image ends here.
boolean FillInputBuffer(j_decompress_ptr cinfo) {
  // SetSource hands libjpeg the whole strip at once, so any request for more means the data ran
  // out. Each call points at the same two bytes again, so repeated calls keep working.
  NoteWarning(StateOf(cinfo), t::JPEGEndOfInput);
  StateOf(cinfo)->endedEarly = true;
  cinfo->src->next_input_byte = kEndOfImage;
  cinfo->src->bytes_in_buffer = sizeof kEndOfImage;
  return TRUE;
}

void SkipInputData(j_decompress_ptr cinfo, long count) {
  if (count <= 0) return;
  jpeg_source_mgr* src = cinfo->src;
  // A skip past the data left is treated as the end of the data.
  if (static_cast<unsigned long>(count) > src->bytes_in_buffer) {
    FillInputBuffer(cinfo);
    return;
  }
  src->next_input_byte += count;
  src->bytes_in_buffer -= static_cast<std::size_t>(count);
}

// libjpeg reads the caller's bytes in place, so the span must stay valid until reading ends.
void SetSource(TState* s, const std::uint8_t* data, std::size_t size) {
  s->source.pub.next_input_byte = data;
  s->source.pub.bytes_in_buffer = size;
  s->cinfo.src = &s->source.pub;
}

bool GuardedCreate(TState* s) {
  // setjmp returns nonzero only when OnErrorExit jumps back here.
  if (setjmp(s->errors.jump)) return false;
  jpeg_create_decompress(&s->cinfo);
  s->cinfo.client_data = s;
  s->created = true;
  return true;
}

bool GuardedReadTables(TState* s, const std::uint8_t* data, std::size_t size) {
  if (setjmp(s->errors.jump)) return false;
  SetSource(s, data, size);
  // With image not required, a tables-only stream yields JPEG_HEADER_TABLES_ONLY; any other
  // outcome means the tables field is not usable.
  return jpeg_read_header(&s->cinfo, FALSE) == JPEG_HEADER_TABLES_ONLY;
}

bool GuardedReadHeader(TState* s, const std::uint8_t* data, std::size_t size) {
  if (setjmp(s->errors.jump)) return false;
  SetSource(s, data, size);
  if (jpeg_read_header(&s->cinfo, TRUE) != JPEG_HEADER_OK) {
    std::snprintf(s->errors.message, sizeof s->errors.message, "%s", t::JPEGEndOfInput);
    return false;
  }
  return true;
}

bool GuardedDecodeRows(TState* s, std::uint8_t* dest, std::size_t rowBytes) {
  if (setjmp(s->errors.jump)) return false;
  j_decompress_ptr c = &s->cinfo;
  jpeg_start_decompress(c);
  // rowBytes is Width times OutputComponents (width 100 RGB gives 300); libjpeg must produce
  // exactly that per row, or the rows would overrun dest.
  if (static_cast<std::size_t>(c->output_width) * static_cast<std::size_t>(c->output_components) != rowBytes) {
    std::snprintf(s->errors.message, sizeof s->errors.message, "%s", t::JPEGComponentCount);
    return false;
  }
  while (c->output_scanline < c->output_height) {
    // The row address comes from output_scanline, so each row lands at its own place in dest; a
    // call giving no row ends the loop.
    JSAMPROW row = dest + static_cast<std::size_t>(c->output_scanline) * rowBytes;
    if (jpeg_read_scanlines(c, &row, 1) != 1) break;
  }
  return true;
}

}  // namespace

TTIFFJPEGDecoder::TTIFFJPEGDecoder(const TImageProperties& properties, const TTIFFProperties& tiff,
                                   TWarningHook warning)
    : properties_(properties), tiff_(tiff), warning_(std::move(warning)) {}

TTIFFJPEGDecoder::~TTIFFJPEGDecoder() { DecodeEnd(); }

int TTIFFJPEGDecoder::OutputComponents() const {
  switch (properties_.ColorScheme) {
    case TColorScheme::RGB:
    case TColorScheme::YCbCr: return 3;
    default: return properties_.SamplesPerPixel;
  }
}

void TTIFFJPEGDecoder::DecodeInit() {
  DecodeEnd();
  state_ = std::make_unique<TState>();
  TState* s = state_.get();
  // Clearing first gives created, warned and endedEarly a false start. err is set before
  // jpeg_create_decompress, because errors during creation already go through error_exit.
  std::memset(s, 0, sizeof *s);
  s->cinfo.err = jpeg_std_error(&s->errors.pub);
  s->cinfo.client_data = s;
  s->errors.pub.error_exit = OnErrorExit;
  s->errors.pub.emit_message = OnEmitMessage;
  s->errors.pub.output_message = OnOutputMessage;
  s->source.state = s;
  s->source.pub.init_source = InitSource;
  s->source.pub.fill_input_buffer = FillInputBuffer;
  s->source.pub.skip_input_data = SkipInputData;
  s->source.pub.resync_to_restart = jpeg_resync_to_restart;
  s->source.pub.term_source = TermSource;
  if (!GuardedCreate(s)) RaiseCompressionError(s->errors.message);
  const TByteArray& tables = tiff_.JPEGTables;
  if (!tables.empty()) {
    const bool read = GuardedReadTables(s, tables.data(), tables.size());
    // Warnings raised while reading the tables are not passed to the hook; a failure becomes the
    // bogus-tables error.
    s->warned = false;  // the tables' own complaints are the error below
    if (!read) RaiseCompressionError(t::JPEGBogusTables);
  }
}

void TTIFFJPEGDecoder::DecodeEnd() {
  // Without a successful create there is nothing to destroy.
  if (state_ && state_->created) jpeg_destroy_decompress(&state_->cinfo);
  state_.reset();
}

void TTIFFJPEGDecoder::Finish(const char* error) {
  TState* s = state_.get();
  // Returns libjpeg to idle, so the same decompressor can read the next strip's header.
  jpeg_abort_decompress(&s->cinfo);
  if (s->warned && warning_) {
    s->warned = false;
    warning_(s->warning);
  }
  s->warned = false;
  if (error) RaiseCompressionError(error);
}

bool TTIFFJPEGDecoder::ReadStripHeader(std::span<const std::uint8_t> strip, std::size_t rows) {
  if (!state_) DecodeInit();
  TState* s = state_.get();
  s->endedEarly = false;
  if (!GuardedReadHeader(s, strip.data(), strip.size())) {
    // Data cut within the headers give no rows; other failures are errors.
    if (s->endedEarly) return false;
    Finish(s->errors.message);
  }
  const jpeg_decompress_struct& c = s->cinfo;
  if (c.image_width != properties_.Width || c.image_height != rows) Finish(t::JPEGStripSize);
  if (c.num_components != properties_.SamplesPerPixel) Finish(t::JPEGComponentCount);
  if (c.data_precision != properties_.BitsPerSample) Finish(t::JPEGDataPrecision);
  const bool ycbcr = properties_.ColorScheme == TColorScheme::YCbCr;
  const TByteArray& sub = tiff_.YCbCrSubsampling;
  // Only YCbCr images with both subsampling values take them; the first component must carry those
  // factors and all others 1 x 1. Subsampling 2,2 wants 2x2 luma.
  const int wantH = ycbcr && sub.size() >= 2 ? sub[0] : 1;
  const int wantV = ycbcr && sub.size() >= 2 ? sub[1] : 1;
  for (int i = 0; i < c.num_components; ++i) {
    const int h = i == 0 ? wantH : 1, v = i == 0 ? wantV : 1;
    if (c.comp_info[i].h_samp_factor != h || c.comp_info[i].v_samp_factor != v) Finish(t::JPEGSamplingFactors);
  }
  return true;
}

TTIFFJPEGDecoder::TStripCoding TTIFFJPEGDecoder::CheckStrip(std::span<const std::uint8_t> strip, std::uint32_t rows) {
  const bool whole = ReadStripHeader(strip, rows);
  // Read before Finish resets libjpeg's state.
  const bool arithmetic = whole && state_->cinfo.arith_code != FALSE;
  // The warning of a cut header comes with the strip's decoding.
  state_->warned = false;
  Finish(nullptr);
  return !whole ? TStripCoding::Cut : arithmetic ? TStripCoding::Arithmetic : TStripCoding::Huffman;
}

std::int64_t TTIFFJPEGDecoder::FewestBlocks(std::uint32_t rows) const {
  // Every other component is sampled 1 x 1, so the one with the fewest
  // blocks has the picture's size divided by the first one's factors.
  const bool ycbcr = properties_.ColorScheme == TColorScheme::YCbCr;
  const TByteArray& sub = tiff_.YCbCrSubsampling;
  const std::int64_t h = ycbcr && sub.size() >= 2 && sub[0] > 0 ? sub[0] : 1;
  const std::int64_t v = ycbcr && sub.size() >= 2 && sub[1] > 0 ? sub[1] : 1;
  // Width 100, subsampling 2,1, 16 rows: (100+15)/16 = 7 blocks across, (16+7)/8 = 2 down, 14 in
  // all.
  auto blocks = [](std::int64_t pixels, std::int64_t factor) { return (pixels + 8 * factor - 1) / (8 * factor); };
  return blocks(properties_.Width, h) * blocks(rows, v);
}

void TTIFFJPEGDecoder::Decode(std::span<const std::uint8_t>& source, std::span<std::uint8_t>& dest) {
  if (!state_) DecodeInit();
  TState* s = state_.get();
  const std::size_t rowBytes = static_cast<std::size_t>(properties_.Width) * static_cast<std::size_t>(OutputComponents());
  // The rows come from dest's size: width 100 RGB makes 300 bytes a row, so 4800 bytes are 16
  // rows.
  if (rowBytes == 0 || dest.size() % rowBytes != 0) RaiseCompressionError(t::JPEGFractionalScanline);
  const std::size_t rows = dest.size() / rowBytes;

  if (!ReadStripHeader(source, rows)) {
    // Data cut within the headers: no rows are written and dest is not advanced, but the strip
    // counts as used up.
    endedEarly_ = true;
    Finish(nullptr);
    source = source.subspan(source.size());
    return;
  }
  switch (properties_.ColorScheme) {
    case TColorScheme::YCbCr:
      s->cinfo.jpeg_color_space = JCS_YCbCr;
      // libjpeg turns YCbCr into colour itself, written blue, green, red.
      s->cinfo.out_color_space = JCS_EXT_BGR;
      break;
    case TColorScheme::RGB:
      s->cinfo.jpeg_color_space = JCS_RGB;
      s->cinfo.out_color_space = JCS_EXT_BGR;
      break;
    case TColorScheme::Gray:
      s->cinfo.jpeg_color_space = JCS_GRAYSCALE;
      s->cinfo.out_color_space = JCS_GRAYSCALE;
      break;
    case TColorScheme::CMYK:
      s->cinfo.jpeg_color_space = JCS_CMYK;
      s->cinfo.out_color_space = JCS_CMYK;
      break;
    default:
      // Unknown spaces on both sides pass the components through as stored.
      s->cinfo.jpeg_color_space = JCS_UNKNOWN;
      s->cinfo.out_color_space = JCS_UNKNOWN;
      break;
  }
  if (!GuardedDecodeRows(s, dest.data(), rowBytes)) Finish(s->errors.message);
  // Copied before Finish so the reader can query StripEndedEarly afterwards.
  endedEarly_ = s->endedEarly;
  Finish(nullptr);
  // The whole strip counts as read, however many bytes libjpeg took.
  source = source.subspan(source.size());
  dest = dest.subspan(rows * rowBytes);
}
