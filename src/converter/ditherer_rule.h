#pragma once
// The rule of the error diffusion, step by step, for both ditherers: how
// the quantiser picks a palette index for a tone, and how the kernel
// spreads what the chosen gray misses by. The plain ditherer applies these
// steps pixel by pixel; the fast one builds its tables from them, and its
// compile-time checks run them, so both follow this one statement of the
// rule. Internal to the ditherer.

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "converter/ditherer.h"
#include "converter/gray_layouts.h"
#include "converter/tone_tables.h"

namespace converter {

constexpr int toneDistance(int a, int b) { return a > b ? a - b : b - a; }

// Palette index for a tone already clamped to 0..2550; levels[k] is the
// tone of palette entry k.
constexpr int quantiseTone(int tone, const GrayLayout& layout, const LevelTable& levels) {
  const Quantiser& q = layout.quantiser;
  switch (q.pick) {
    case Pick::grid: {
      const int scaled = q.scale * tone;
      return scaled / q.step + (scaled % q.step > q.step / 2 ? 1 : 0);
    }
    case Pick::nearest: {
      // Strictly less keeps the lowest index on a tie; 8000 is farther than
      // any gray of a palette.
      int best = 8000;
      int index = 0;
      for (int k = 0; k < layout.levels; ++k) {
        const int d = toneDistance(tone, levels[static_cast<std::size_t>(k)]);
        if (d < best) {
          best = d;
          index = k;
        }
      }
      return index;
    }
  }
  return 0;
}

constexpr void addShare(std::int16_t& cell, int share) { cell = static_cast<std::int16_t>(cell + share); }

// The kernel's divisions, in the order they are taken: a sixteenth of the
// error to each of the four outer cells, an eighth of the rest to the
// second cell right and the one two rows down, two ninths of the rest to
// the diagonals below, and half of the rest straight below.
inline constexpr int kOuterDivisor = 16;
inline constexpr int kSecondDivisor = 8;
inline constexpr int kDiagonalTimes = 2;
inline constexpr int kDiagonalDivisor = 9;
inline constexpr int kBelowDivisor = 2;

// The kernel: spreads the error of the pixel in column c. Each step takes
// its share of what the earlier steps left, every division truncating toward
// zero, so the ten shares add up to the error exactly and -error spreads as
// the mirror image of error. Small errors land on the nearest cells; an odd
// remainder gives the larger half to the right-hand neighbour.
constexpr void spreadError(int error, std::int16_t* current, std::int16_t* next, std::int16_t* secondNext,
                           std::size_t c) {
  int share = error / kOuterDivisor;
  addShare(secondNext[c - 1], share);
  addShare(secondNext[c + 1], share);
  addShare(next[c - 2], share);
  addShare(next[c + 2], share);
  error -= 4 * share;

  share = error / kSecondDivisor;
  addShare(secondNext[c], share);
  addShare(current[c + 2], share);
  error -= 2 * share;

  share = (kDiagonalTimes * error) / kDiagonalDivisor;
  addShare(next[c - 1], share);
  addShare(next[c + 1], share);
  error -= 2 * share;

  share = error / kBelowDivisor;
  addShare(next[c], share);
  addShare(current[c + 1], error - share);
}

// The kernel reaches kErrorMargin columns on each side of its pixel, and its
// ten shares add up to the error: spread into rows only that wide (a share
// past them would be no constant expression), the whole error lands.
constexpr bool kernelKeepsToTheMargin(int error) {
  constexpr std::size_t kKernelWidth = 2 * kErrorMargin + 1;
  std::int16_t current[kKernelWidth] = {}, next[kKernelWidth] = {}, secondNext[kKernelWidth] = {};
  spreadError(error, current, next, secondNext, kErrorMargin);
  int total = 0;
  for (std::size_t c = 0; c < kKernelWidth; ++c) total += current[c] + next[c] + secondNext[c];
  return total == error;
}
static_assert(kernelKeepsToTheMargin(511) && kernelKeepsToTheMargin(-371),
              "the kernel must keep to the error rows' margins and spread the whole error");

// Moves the carried errors up one row by rotating the buffers; the row two
// below starts empty.
inline void moveErrorsUp(CarriedErrors& errors) {
  std::swap(errors.current, errors.next);
  std::swap(errors.next, errors.secondNext);
  std::fill(errors.secondNext.begin(), errors.secondNext.end(), std::int16_t{0});
}

}  // namespace converter
