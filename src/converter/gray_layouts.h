#pragma once
// The gray layouts of the dithered passes, one row per layout: its menu
// letter, its grays and how the quantiser picks among them. A new layout is
// a new row, and a new Pick only if neither rule below suits its grays.

#include <string_view>

namespace converter {

// A layout is named by its menu letter. The names below are for code that
// means one layout; a row needs no name to be offered at the menu.
enum class GrayMode : char { N = 'N', H = 'H', Q = 'Q', E = 'E' };

// How the quantiser picks a palette index for a tone 0..2550.
enum class Pick {
  // tone * scale / step rounded to the nearest integer, an exact half
  // rounding down: a grid of step / scale tenths from black.
  grid,
  // The nearest of the layout's grays, the lowest index winning a tie: for
  // grays that are not in the order of their indices.
  nearest,
};

struct Quantiser {
  Pick pick = Pick::grid;
  int scale = 1;  // of a grid
  int step = 1;   // of a grid
};

struct GrayLayout {
  GrayMode mode;
  int levels;              // the grays are palette entries 0 .. levels - 1
  int (*gray)(int entry);  // the gray value 0..255 of entry 0 .. levels - 1
  Quantiser quantiser;
  std::string_view menuText;  // the menu line after "Enter X for "
};

// clang-format off
inline constexpr GrayLayout kGrayLayouts[] = {
    // 4 apart, one more every 16 entries, so that the last is 255.
    {GrayMode::N, 64, [](int k) { return 4 * k + k / 16; }, {Pick::grid, 2, 81},
     "64 Gray conversion       (Normal, full map)"},
    // 8 apart, one more every 4 entries. The grid is N's, not the spacing
    // of these grays: near white it now and then picks the entry above the
    // nearest gray, and the diffusion carries the difference.
    {GrayMode::H, 32, [](int k) { return 8 * k + k / 4; }, {Pick::grid, 1, 81},
     "32 Gray conversion       (Half size map)"},
    {GrayMode::Q, 16, [](int k) { return 17 * k; }, {Pick::grid, 1, 170},
     "16 Gray conversion       (Quarter size map)"},
    // Two ramps of 16 grays, the second 3 above the first, interleaved by
    // value into 32.
    {GrayMode::E, 32, [](int k) { return 17 * (k % 16) - (k % 16) / 4 + (k < 16 ? 0 : 3); }, {Pick::nearest},
     "32/16 Gray conversion    (Expermental)"},
};
// clang-format on

// Every row has a letter of its own, a capital, and grays 0..255 on at most
// the 256 entries of a palette.
constexpr bool everyRowWellFormed() {
  for (const GrayLayout& layout : kGrayLayouts) {
    const char letter = static_cast<char>(layout.mode);
    if (letter < 'A' || letter > 'Z' || layout.levels < 1 || layout.levels > 256) return false;
    for (const GrayLayout& other : kGrayLayouts)
      if (&other != &layout && other.mode == layout.mode) return false;
    for (int k = 0; k < layout.levels; ++k)
      if (layout.gray(k) < 0 || layout.gray(k) > 255) return false;
  }
  return true;
}
static_assert(everyRowWellFormed());

// The row whose menu letter this is (a capital), or nullptr.
constexpr const GrayLayout* findGrayLayout(char letter) {
  for (const GrayLayout& layout : kGrayLayouts)
    if (static_cast<char>(layout.mode) == letter) return &layout;
  return nullptr;
}

// The row of a mode; the mode must be one of the table's.
constexpr const GrayLayout& grayLayout(GrayMode mode) { return *findGrayLayout(static_cast<char>(mode)); }

// Number of palette entries the mode uses, from entry 0 on.
constexpr int levelCount(GrayMode mode) { return grayLayout(mode).levels; }

}  // namespace converter
