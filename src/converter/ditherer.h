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
#include <memory>
#include <span>
#include <vector>

#include "converter/tone_tables.h"

namespace converter {

// Columns on each side of a row of errors that take the shares falling past
// the image's edges. Column c of an error row belongs to pixel c - 2.
inline constexpr std::size_t kErrorMargin = 2;

// What the quantiser and the spread make of every tone a pixel can meet,
// worked out once for the tones, levels and mode being dithered with, so
// that a pixel costs a few table lookups instead of a quantiser and four
// divisions. A pixel's entry number is its tone's entry (entryOfTone) plus
// the error carried to it, and entry k holds the outcome of the tone
// lowest + k, clamped to 0..2550. Every error carried onto a pixel is a sum
// of a few shares of the errors in the table, which bounds it, and the
// entries reach that far beyond the tones on both sides, so that a pixel
// never needs a clamp of its own; rows that carry more than the bound (left
// by other tables, or set by hand) take the plain steps instead. All
// entries lie in this one object, so that the pixel loop reaches every
// table from one address.
struct ToneOutcomes {
  // More entries than this are never worked out: the tones or the errors
  // then lie so far out of the usual range that the plain steps serve.
  static constexpr std::size_t kMaxEntries = 16384;

  // True when the entries were worked out for these tones, levels and mode.
  bool serves(const ToneTable& forTones, const LevelTable& forLevels, GrayMode forMode) const;
  // Works the entries out; usable stays false when the plain steps must serve.
  void build(const ToneTable& forTones, const LevelTable& forLevels, GrayMode forMode);

  bool built = false;
  bool usable = false;
  GrayMode mode = GrayMode::N;
  LevelTable levels{};
  ToneTable tones{};  // the tones they were worked out for
  // How far the rows above can carry the error of a cell of the row being
  // dithered, either way (the row's own shares not counted).
  int carriedBound = 0;
  int lowest = 0;                                // the tone of entry 0
  std::array<std::uint32_t, 256> entryOfTone{};  // tones[v] - lowest, by source value
  // By entry: the palette index the quantiser picks and the error left,
  // together as error * 64 + index, so that a pixel notes both with one
  // load and one store; and the error's shares to the next two pixels of
  // the row, in 32-bit two's complement so that the pixel loop adds them
  // straight from the table. Only the entries in use are ever written or
  // read.
  static constexpr int kIndexBits = 6;
  std::array<std::int16_t, kMaxEntries> noted;
  std::array<std::uint32_t, kMaxEntries> right;   // to current[c + 1]
  std::array<std::uint32_t, kMaxEntries> second;  // to current[c + 2]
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
  // For the tones, levels and mode of the last row; on the heap, as its
  // tables are large.
  std::unique_ptr<ToneOutcomes> outcomes;
};

// Dithers the next row of the image; call once per row, top to bottom.
// source holds the row's source values and output receives its palette
// indices; both have exactly errors.width() entries. First moves the carried
// errors up one row, then dithers left to right. Allocates nothing; works
// out errors.outcomes again only when the tones, the levels or the mode
// differ from the last row's.
void ditherRow(std::span<const std::uint8_t> source, std::span<std::uint8_t> output, const ToneTable& tones,
               const LevelTable& levels, GrayMode mode, ErrorRows& errors);

// Dithers the next two rows of the image, source and then sourceBelow, into
// output and outputBelow, exactly as two calls of ditherRow would: the same
// palette indices and the same errors carried onto the rows below. Only the
// pixel columns of errors.current, which no later row reads, may differ.
// Every span has errors.width() entries. Faster: the two rows' pixels are
// worked out in one loop, the lower row two blocks of pixels behind.
void ditherRows(std::span<const std::uint8_t> source, std::span<const std::uint8_t> sourceBelow,
                std::span<std::uint8_t> output, std::span<std::uint8_t> outputBelow, const ToneTable& tones,
                const LevelTable& levels, GrayMode mode, ErrorRows& errors);

// Palette index for a tone already clamped to 0..2550. N, H and Q use closed
// forms that do not consult levels; E picks the nearest of the first 32
// levels, the lowest index winning a tie. The error left to spread is
// tone - levels[index].
int quantise(int tone, GrayMode mode, const LevelTable& levels);

}  // namespace converter
