// The per-thread watch over work on pictures: a bitmap passes the gate
// with its picture's size before it takes or reuses memory, a gate that
// refuses leaves the bitmap as it was, other threads are never gated, and
// JPEG decoding and encoding stop between bands when the work is
// abandoned.

#include "core/picture_work.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

#include "core/bitmap.h"
#include "core/jpeg.h"
#include "support/pictures.h"

namespace {

struct TCall {
  std::size_t Bytes, NewBytes;
  friend bool operator==(const TCall&, const TCall&) = default;
};

class TRecordingGate : public TPictureMemoryGate {
 public:
  void Admit(std::size_t bytes, std::size_t newBytes) override {
    Calls.push_back({bytes, newBytes});
    if (Refuse) throw EWorkCancelled();
  }
  std::vector<TCall> Calls;
  bool Refuse = false;
};

}  // namespace

TEST(PictureWork, EveryPictureOfABitmapPassesTheGateBeforeItsMemoryIsTaken) {
  // 10 x 10 at 24 bits: rows of 32 bytes, 320 bytes a picture.
  struct {
    const char* Name;
    void (*Step)(TBitmap& b, const TBitmap& other);
    std::vector<TCall> Expected;
  } const cases[] = {
      {"a decoder's new picture", [](TBitmap& b, const TBitmap&) { b.SetSizeForDecoding(10, 10, pf24bit); },
       {{320, 320}}},
      {"a sized picture", [](TBitmap& b, const TBitmap&) { b.SetSize(10, 10); }, {{320, 320}}},
      {"a copy", [](TBitmap& b, const TBitmap& other) { b = other; }, {{320, 320}}},
      {"a decoder reusing kept memory",
       [](TBitmap& b, const TBitmap&) {
         b.SetSizeForDecoding(10, 10, pf24bit);
         b.SetSize(0, 0);
         b.SetSizeForDecoding(10, 10, pf24bit);
       },
       {{320, 320}, {320, 0}}},
      {"a copy into kept memory",
       [](TBitmap& b, const TBitmap& other) {
         b.SetSize(10, 10);
         b = other;
       },
       {{320, 320}, {320, 0}}},
      {"a resize in place",
       [](TBitmap& b, const TBitmap&) {
         b.SetSize(10, 10);
         b.SetSize(10, 8);
       },
       {{320, 320}, {256, 0}}},
  };
  const TBitmap other = testsupport::PatternPicture(10, 10, 1);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TRecordingGate gate;
    TBitmap b;
    b.SetPixelFormat(pf24bit);
    {
      const TPictureWorkScope scope(&gate, nullptr);
      c.Step(b, other);
    }
    EXPECT_EQ(gate.Calls, c.Expected);
    // Out of the scope nothing is gated.
    TBitmap after(40, 40);
    EXPECT_EQ(gate.Calls.size(), c.Expected.size());
  }
}

TEST(PictureWork, ARefusedPictureLeavesTheBitmapAsItWas) {
  TRecordingGate gate;
  gate.Refuse = true;
  TBitmap b = testsupport::PatternPicture(6, 4, 2);
  const TBitmap before = b;
  const TBitmap larger = testsupport::PatternPicture(60, 60, 3);
  const TPictureWorkScope scope(&gate, nullptr);
  EXPECT_THROW(b.SetSizeForDecoding(50, 50, pf24bit), EWorkCancelled);
  EXPECT_THROW(b.SetSize(50, 50), EWorkCancelled);
  EXPECT_THROW(b = larger, EWorkCancelled);
  EXPECT_EQ(gate.Calls.size(), 3u);
  ASSERT_EQ(b.Width(), 6);
  ASSERT_EQ(b.Height(), 4);
  for (int y = 0; y < 4; ++y) EXPECT_EQ(std::memcmp(b.ScanLine(y), before.ScanLine(y), 18), 0) << y;
}

TEST(PictureWork, ScopesNestAndBelongToTheirThread) {
  TRecordingGate outer, inner;
  std::atomic<bool> cancelled{true};
  {
    const TPictureWorkScope a(&outer, nullptr);
    EXPECT_FALSE(WorkCancelled());
    {
      const TPictureWorkScope b(&inner, &cancelled);
      EXPECT_TRUE(WorkCancelled());
      EXPECT_THROW(CheckWorkCancelled(), EWorkCancelled);
      TBitmap(3, 3);
      // Another thread has no scope of its own.
      std::thread([] {
        EXPECT_FALSE(WorkCancelled());
        TBitmap(5, 5);
      }).join();
    }
    EXPECT_FALSE(WorkCancelled());
    TBitmap(2, 2);
  }
  // Rows padded to whole words: 3 rows of 12 bytes, 2 rows of 8.
  EXPECT_EQ(inner.Calls, (std::vector<TCall>{{36, 36}}));
  EXPECT_EQ(outer.Calls, (std::vector<TCall>{{16, 16}}));
  EXPECT_NO_THROW(CheckWorkCancelled());
}

TEST(PictureWork, JpegCodingStopsWhenTheWorkIsAbandoned) {
  const TBitmap picture = testsupport::PatternPicture(64, 48, 4);
  const std::vector<std::uint8_t> bytes = EncodeJpeg(picture, 90);
  std::atomic<bool> cancelled{false};
  const TPictureWorkScope scope(nullptr, &cancelled);
  // Not abandoned: the flag alone changes nothing.
  TBitmap decoded;
  DecodeJpeg(bytes.data(), bytes.size(), decoded);
  EXPECT_EQ(decoded.Width(), 64);
  EXPECT_EQ(EncodeJpeg(picture, 90), bytes);

  cancelled = true;
  EXPECT_THROW(DecodeJpeg(bytes.data(), bytes.size(), decoded), EWorkCancelled);
  EXPECT_TRUE(decoded.Empty());
  EXPECT_THROW(EncodeJpeg(picture, 90), EWorkCancelled);
}
