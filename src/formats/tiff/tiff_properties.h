#pragma once
// What a TIFF's directory says beyond the record every reader of the
// family fills (TImageProperties): the strips' layout, the coding's
// parameters and the YCbCr description. The TIFF reader and its JPEG
// strip decoder read them.

#include <array>
#include <cstdint>
#include <vector>

using TCardinalArray = std::vector<std::uint32_t>;
using TByteArray = std::vector<std::uint8_t>;

struct TTIFFProperties {
  std::uint32_t FirstIFD = 0;  // where the first directory stands
  bool Tiled = false;          // stored in tiles
  bool Reversed = false;       // bits of a byte stored least significant first
  std::uint16_t Predictor = 0;
  std::uint16_t PlanarConfig = 0;
  std::uint32_t T4Options = 0;
  std::uint32_t JPEGColorMode = 0;
  std::uint32_t JPEGTablesMode = 0;
  std::uint16_t YCbCrPositioning = 0;
  TCardinalArray RowsPerStrip;
  TByteArray JPEGTables;
  TByteArray YCbCrSubsampling;
  std::array<float, 3> YCbCrCoefficients{0.299f, 0.587f, 0.114f};  // luma weights of R, G, B
};
