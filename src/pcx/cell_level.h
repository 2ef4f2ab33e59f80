#pragma once
// A cell level is the number of white pixels in one 6 x 6 cell of a
// monochrome scan: 0 for an all-black cell, 36 for an all-white one.

#include <array>
#include <cstdint>

namespace pcx {

inline constexpr int kCellSide = 6;
inline constexpr int kMaxCellLevel = kCellSide * kCellSide;  // 36
inline constexpr int kCellLevelCount = kMaxCellLevel + 1;    // 37

// Number of cells counted at each cell level, level 0 first.
using Histogram = std::array<std::int32_t, kCellLevelCount>;

}  // namespace pcx
