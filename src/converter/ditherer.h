#pragma once
// Error diffusion of one row of source values onto the gray palette of a
// GrayMode. Each pixel's tone plus the error carried to it is clamped,
// quantised to a palette index, and what the chosen gray misses by is spread
// over ten neighbours in this row and the next two, in Sierra's three-row
// proportions (in 32nds):
//
//                 X   5   3
//         2   4   5   4   2
//             2   3   2
//
// The integer steps of the spread are fixed, so output is reproducible bit
// for bit; see spreadError in ditherer.cpp.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "converter/tone_tables.h"

namespace converter {

// Columns on each side of a row of errors that take the shares falling past
// the image's edges. Column c of an error row belongs to pixel c - 2.
inline constexpr std::size_t kErrorMargin = 2;

// The errors carried onto the row being dithered and the two below it, in
// tenths. Sized once for the image width; all zero at the start of an image.
// Margin columns (0, 1, width + 2, width + 3) are written but never read.
struct ErrorRows {
  explicit ErrorRows(std::size_t width);

  // Pixels per row that these rows serve.
  std::size_t width() const { return current.size() - 2 * kErrorMargin; }

  std::vector<std::int16_t> current;     // row being dithered
  std::vector<std::int16_t> next;        // row below it
  std::vector<std::int16_t> secondNext;  // row two below it
};

// Dithers the next row of the image; call once per row, top to bottom.
// source holds the row's source values and output receives its palette
// indices; both have exactly errors.width() entries. First moves the carried
// errors up one row, then dithers left to right. Allocates nothing.
void ditherRow(std::span<const std::uint8_t> source, std::span<std::uint8_t> output,
               const ToneTable& tones, const LevelTable& levels, GrayMode mode, ErrorRows& errors);

// Palette index for a tone already clamped to 0..2550. N, H and Q use closed
// forms that do not consult levels; E picks the nearest of the first 32
// levels, the lowest index winning a tie. The error left to spread is
// tone - levels[index].
int quantise(int tone, GrayMode mode, const LevelTable& levels);

}  // namespace converter
