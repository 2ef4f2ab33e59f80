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

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "converter/tone_tables.h"

namespace converter {

// Columns on each side of a row of errors that take the shares falling past
// the image's edges. Column c of an error row belongs to pixel c - 2.
inline constexpr std::size_t kErrorMargin = 2;

// The shares one pixel spreads onto the rows below, together, so that a
// pixel notes them with one 8-byte store.
struct alignas(8) Spread {
  std::int16_t outer = 0;     // to next[c - 2], next[c + 2], secondNext[c - 1], secondNext[c + 1]
  std::int16_t second = 0;    // to current[c + 2] and secondNext[c]
  std::int16_t diagonal = 0;  // to next[c - 1] and next[c + 1]
  std::int16_t below = 0;     // to next[c]
};

// What the quantiser and the spread make of every tone, worked out once for
// the levels and mode being dithered with, so that a pixel costs a few table
// lookups instead of a quantiser and four divisions. Entry k is for the
// tone k - kToneMargin: a tone plus its carried error that lands a little
// outside 0..2550 finds the outcome of the clamped tone. All lie in this one
// object, so that the pixel loop reaches every entry from one address.
struct ToneOutcomes {
  static constexpr int kToneMargin = 256;
  static constexpr std::size_t kEntries = kWhiteTenths - kBlackTenths + 1 + 2 * kToneMargin;

  // True when the entries were worked out for these levels and this mode.
  bool serves(const LevelTable& forLevels, GrayMode forMode) const;
  void build(const LevelTable& forLevels, GrayMode forMode);

  bool built = false;
  GrayMode mode = GrayMode::N;
  LevelTable levels{};
  ToneTable tones{};       // the row's tones, copied here for the pixel loop
  bool tonesSane = true;   // every one of them within +-8192
  std::array<std::uint8_t, kEntries> index{};  // palette index the quantiser picks
  std::array<std::int16_t, kEntries> right{};  // share to current[c + 1]
  std::array<Spread, kEntries> spread{};       // the other shares
};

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
  ToneOutcomes outcomes;                 // for the levels and mode of the last row

  // The shares each pixel of the row spreads onto the two rows below, kept
  // until the row is done. Column c's lie at [c + kErrorMargin]; the columns
  // around the pixels stay zero. Room for the error rows' columns and two
  // more on each side, which the sums of the margin columns reach.
  std::vector<Spread> shares;
  std::vector<Spread> sharesBelow;  // the lower row's, when two rows are dithered at once
};

// Dithers the next row of the image; call once per row, top to bottom.
// source holds the row's source values and output receives its palette
// indices; both have exactly errors.width() entries. First moves the carried
// errors up one row, then dithers left to right. Allocates nothing; works out
// errors.outcomes again only when the levels or the mode differ from the
// last row's.
void ditherRow(std::span<const std::uint8_t> source, std::span<std::uint8_t> output,
               const ToneTable& tones, const LevelTable& levels, GrayMode mode, ErrorRows& errors);

// Dithers the next two rows of the image, source and then sourceBelow, into
// output and outputBelow, exactly as two calls of ditherRow would: the same
// palette indices and the same errors carried onto the rows below. Only the
// pixel columns of errors.current, which no later row reads, may differ.
// Every span has errors.width() entries. Faster: the two rows' pixels are
// worked out in one loop, the lower row a few pixels behind.
void ditherRows(std::span<const std::uint8_t> source, std::span<const std::uint8_t> sourceBelow,
                std::span<std::uint8_t> output, std::span<std::uint8_t> outputBelow, const ToneTable& tones,
                const LevelTable& levels, GrayMode mode, ErrorRows& errors);

// Palette index for a tone already clamped to 0..2550. N, H and Q use closed
// forms that do not consult levels; E picks the nearest of the first 32
// levels, the lowest index winning a tie. The error left to spread is
// tone - levels[index].
int quantise(int tone, GrayMode mode, const LevelTable& levels);

}  // namespace converter
