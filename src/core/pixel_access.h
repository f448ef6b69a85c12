#pragma once
// Reading and writing one pixel of a row in any pixel format, and the
// colour conversions around it: what the bitmap and its canvas share.
// Not for use outside the core.

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "core/bitmap.h"

namespace pixel_access {

inline bool IsPaletted(TPixelFormat f) { return f == pf1bit || f == pf4bit || f == pf8bit; }

using Wide = __int128;

inline std::uint32_t GetRaw(const std::uint8_t* row, std::int64_t x, TPixelFormat f) {
  switch (f) {
    case pf1bit: return (row[x >> 3] >> (7 - (x & 7))) & 1u;
    case pf4bit: return (x & 1) ? (row[x >> 1] & 0x0Fu) : (row[x >> 1] >> 4);
    case pf8bit: return row[x];
    case pf15bit:
    case pf16bit: return static_cast<std::uint32_t>(row[x * 2] | (row[x * 2 + 1] << 8));
    case pfDevice:
    case pf24bit: {
      const std::uint8_t* p = row + x * 3;
      return static_cast<std::uint32_t>(p[2] | (p[1] << 8) | (p[0] << 16));  // as TColor
    }
    case pf32bit: {
      const std::uint8_t* p = row + x * 4;
      return static_cast<std::uint32_t>(p[2] | (p[1] << 8) | (p[0] << 16));
    }
    case pfCustom: break;
  }
  return 0;
}

inline void SetRaw(std::uint8_t* row, std::int64_t x, TPixelFormat f, std::uint32_t v) {
  switch (f) {
    case pf1bit: {
      std::uint8_t mask = static_cast<std::uint8_t>(0x80u >> (x & 7));
      if (v & 1) row[x >> 3] |= mask; else row[x >> 3] &= static_cast<std::uint8_t>(~mask);
      break;
    }
    case pf4bit:
      if (x & 1) row[x >> 1] = static_cast<std::uint8_t>((row[x >> 1] & 0xF0) | (v & 0x0F));
      else row[x >> 1] = static_cast<std::uint8_t>((row[x >> 1] & 0x0F) | ((v & 0x0F) << 4));
      break;
    case pf8bit: row[x] = static_cast<std::uint8_t>(v); break;
    case pf15bit:
    case pf16bit:
      row[x * 2] = static_cast<std::uint8_t>(v);
      row[x * 2 + 1] = static_cast<std::uint8_t>(v >> 8);
      break;
    case pfDevice:
    case pf24bit: {
      std::uint8_t* p = row + x * 3;
      p[0] = static_cast<std::uint8_t>(v >> 16);
      p[1] = static_cast<std::uint8_t>(v >> 8);
      p[2] = static_cast<std::uint8_t>(v);
      break;
    }
    case pf32bit: {
      std::uint8_t* p = row + x * 4;
      p[0] = static_cast<std::uint8_t>(v >> 16);
      p[1] = static_cast<std::uint8_t>(v >> 8);
      p[2] = static_cast<std::uint8_t>(v);
      p[3] = 0;
      break;
    }
    case pfCustom: break;
  }
}

inline bool Is24(TPixelFormat f) { return f == pf24bit || f == pfDevice; }

// Fills pixels from..to-1 of a row with one raw value. Byte-aligned
// formats fill by doubling copies of the first pixel; 1- and 4-bit rows
// set the odd pixels at either end one by one and the whole bytes between
// at once.
inline void FillSpan(std::uint8_t* row, std::int64_t from, std::int64_t to, TPixelFormat f, std::uint32_t raw) {
  if (from >= to) return;
  int bits = BitsPerPixel(f);
  if (bits < 8) {
    int perByte = 8 / bits;
    while (from < to && from % perByte != 0) SetRaw(row, from++, f, raw);
    while (to > from && to % perByte != 0) SetRaw(row, --to, f, raw);
    if (from < to) {
      std::uint8_t value = bits == 1 ? ((raw & 1) ? 0xFF : 0x00) : static_cast<std::uint8_t>(((raw & 15) << 4) | (raw & 15));
      std::memset(row + from / perByte, value, static_cast<std::size_t>((to - from) / perByte));
    }
    return;
  }
  int bpp = bits / 8;
  std::uint8_t* p = row + from * bpp;
  std::size_t total = static_cast<std::size_t>(to - from) * static_cast<std::size_t>(bpp);
  if (bpp == 1) {
    std::memset(p, static_cast<int>(raw & 0xFF), total);
    return;
  }
  SetRaw(p, 0, f, raw);
  std::size_t filled = static_cast<std::size_t>(bpp);
  while (filled < total) {
    std::size_t n = std::min(filled, total - filled);
    std::memcpy(p + filled, p, n);
    filled += n;
  }
}

inline int Expand5(int v) { return (v << 3) | (v >> 2); }
inline int Expand6(int v) { return (v << 2) | (v >> 4); }

// The colour a raw value stands for. A palette index beyond the palette
// reads as black.
inline TColor RawToColor(std::uint32_t raw, TPixelFormat f, const std::vector<TPaletteEntry>& palette) {
  switch (f) {
    case pf1bit:
    case pf4bit:
    case pf8bit:
      if (raw < palette.size()) {
        const TPaletteEntry& e = palette[raw];
        return RGB(e.Red, e.Green, e.Blue);
      }
      return clBlack;
    case pf15bit:
      return RGB(Expand5((raw >> 10) & 31), Expand5((raw >> 5) & 31), Expand5(raw & 31));
    case pf16bit:
      return RGB(Expand5((raw >> 11) & 31), Expand6((raw >> 5) & 63), Expand5(raw & 31));
    default:
      return raw;
  }
}

inline int NearestIndex(const std::vector<TPaletteEntry>& palette, TColor c) {
  int r = GetRValue(c), g = GetGValue(c), b = GetBValue(c);
  int best = 0;
  int bestDist = 1 << 30;
  for (std::size_t i = 0; i < palette.size(); ++i) {
    int dr = palette[i].Red - r, dg = palette[i].Green - g, db = palette[i].Blue - b;
    int d = dr * dr + dg * dg + db * db;
    if (d < bestDist) {
      bestDist = d;
      best = static_cast<int>(i);
      if (d == 0) break;
    }
  }
  return best;
}

// The raw value of a plain RGB colour (high byte already cleared) in a
// format; paletted formats take the nearest entry, the first on a tie.
inline std::uint32_t EncodeColor(TPixelFormat f, const std::vector<TPaletteEntry>& palette, TColor c) {
  c &= 0xFFFFFFu;
  switch (f) {
    case pf1bit:
    case pf4bit:
    case pf8bit: return static_cast<std::uint32_t>(NearestIndex(palette, c));
    case pf15bit:
      return static_cast<std::uint32_t>(((GetRValue(c) >> 3) << 10) | ((GetGValue(c) >> 3) << 5) |
                                        (GetBValue(c) >> 3));
    case pf16bit:
      return static_cast<std::uint32_t>(((GetRValue(c) >> 3) << 11) | ((GetGValue(c) >> 2) << 5) |
                                        (GetBValue(c) >> 3));
    default: return c;
  }
}

// EncodeColor for many pixels: paletted targets remember recent answers,
// since the nearest-entry search is the slow part.
class ColorEncoder {
 public:
  ColorEncoder(TPixelFormat f, const std::vector<TPaletteEntry>& palette) : f_(f), palette_(palette) {
    if (IsPaletted(f_)) {
      cache_ = std::make_unique<Cache>();
      cache_->Keys.fill(0xFFFFFFFFu);
    }
  }
  std::uint32_t operator()(TColor c) {
    c &= 0xFFFFFFu;
    if (!cache_) return EncodeColor(f_, palette_, c);
    std::size_t slot = ((c * 2654435761u) >> 20) & (kSlots - 1);
    if (cache_->Keys[slot] != c) {
      cache_->Keys[slot] = c;
      cache_->Values[slot] = EncodeColor(f_, palette_, c);
    }
    return cache_->Values[slot];
  }

 private:
  static constexpr std::size_t kSlots = 4096;
  struct Cache {
    std::array<std::uint32_t, kSlots> Keys;
    std::array<std::uint32_t, kSlots> Values{};
  };
  TPixelFormat f_;
  const std::vector<TPaletteEntry>& palette_;
  std::unique_ptr<Cache> cache_;
};

}  // namespace pixel_access
