#pragma once
// GIF files the tests of several layers make from a picture. Header only:
// the test support library does not link the formats.

#include <cstdint>
#include <string>
#include <vector>

#include "core/bitmap.h"
#include "core/streams.h"
#include "formats/gif/gif_image.h"
#include "support/test_support.h"

namespace testsupport {

// A one-frame GIF of the picture (made 8-bit first) whose logical screen
// has no size (0 x 0), so that a reader must take the frame's extent.
inline std::vector<std::uint8_t> UnsizedGifBytes(TBitmap frame) {
  frame.SetPixelFormat(pf8bit);
  TGIFImage gif;
  gif.Add(frame);
  TMemoryStream stream;
  gif.SaveToStream(stream);
  std::vector<std::uint8_t> bytes(stream.Memory(), stream.Memory() + stream.Size());
  std::fill(bytes.begin() + 6, bytes.begin() + 10, 0);  // logical screen 0 x 0
  return bytes;
}

}  // namespace testsupport
