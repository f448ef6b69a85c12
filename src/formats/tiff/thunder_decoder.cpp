/*
 * Decodes ThunderScan 4-bit data row by row. The top two bits of each source byte choose one of
 * four things: a run of the last pixel, three 2-bit steps, two 3-bit steps, or a literal pixel. A
 * local lambda writes nibbles left to right and remembers the last pixel for the next code. dest
 * is cleared first, so pixels the data never reach stay 0. On return, source is advanced past the
 * bytes read and dest past the rows completed.
 */
#include "formats/tiff/thunder_decoder.h"

#include <algorithm>
#include <cstring>

namespace {

// The steps of the two delta codes; kSkip writes no pixel.
constexpr int kSkip = 100;
// Indexed by a 2-bit field. Field 2 is kSkip, so that field writes no pixel and leaves last
// unchanged.
constexpr int kTwoBitSteps[4] = {0, 1, kSkip, -1};
// Fields 0 to 3 add 0 to 3, field 4 skips, and fields 5 to 7 subtract 3, 2 and 1.
constexpr int kThreeBitSteps[8] = {0, 1, 2, 3, kSkip, -3, -2, -1};

}  // namespace

void TThunderDecoder::Decode(std::span<const std::uint8_t>& source, std::span<std::uint8_t>& dest) {
  if (width_ == 0) return;
  // Two pixels a byte, rounded up: a width of 5 needs 3 bytes.
  const std::size_t rowBytes = (static_cast<std::size_t>(width_) + 1) / 2;
  // Any tail of dest shorter than one row is cleared but never decoded.
  const std::size_t rows = dest.size() / rowBytes;
  if (!dest.empty()) std::memset(dest.data(), 0, dest.size());
  std::size_t used = 0;
  std::size_t full = 0;  // rows the codes filled
  for (std::size_t r = 0; r < rows && used < source.size(); ++r) {
    std::uint8_t* row = dest.data() + r * rowBytes;
    std::uint32_t x = 0;
    // Each row's deltas start again from pixel 0, whatever the previous row ended with.
    int last = 0;
    auto put = [&](int pixel) {
      // Masking to 4 bits makes the steps wrap: last 15 plus 1 gives 0, and last 0 minus 1 gives
      // 15.
      last = pixel & 0x0F;
      // An even x goes to the high nibble and an odd x to the low one; OR is enough because the
      // row was cleared.
      row[x >> 1] |= static_cast<std::uint8_t>((x & 1) ? last : last << 4);
      ++x;
    };
    while (x < width_ && used < source.size()) {
      const std::uint8_t code = source[used++];
      switch (code >> 6) {
        case 0: {  // a run of the last pixel
          // The run length is 0 to 63, clipped at the row's end; a length of 0 writes nothing.
          const std::uint32_t n = std::min<std::uint32_t>(code & 0x3F, width_ - x);
          for (std::uint32_t i = 0; i < n; ++i) put(last);
          break;
        }
        case 1:  // three 2-bit steps, from the high bits down
          // Shifts 4, 2 and 0 read bits 5-4, 3-2 and 1-0. For example, 0x45 gives fields 0, 1 and
          // 1, so from last 0 it writes 0, 1 and 2. Steps past the row's end are dropped, not
          // carried to the next row.
          for (int shift = 4; shift >= 0 && x < width_; shift -= 2) {
            const int step = kTwoBitSteps[(code >> shift) & 3];
            if (step != kSkip) put(last + step);
          }
          break;
        case 2:  // two 3-bit steps
          // Shifts 3 and 0 read bits 5-3 and then bits 2-0.
          for (int shift = 3; shift >= 0 && x < width_; shift -= 3) {
            const int step = kThreeBitSteps[(code >> shift) & 7];
            if (step != kSkip) put(last + step);
          }
          break;
        // Top bits 11: the low nibble is the pixel, and bits 5-4 are ignored.
        default:  // a new pixel
          put(code & 0x0F);
          break;
      }
    }
    // A row is left short only when the source runs out, which also ends the outer loop.
    if (x == width_) full = r + 1;
  }
  source = source.subspan(used);
  dest = dest.subspan(full * rowBytes);
}
