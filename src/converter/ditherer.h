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
// for bit; see spreadError in ditherer_rule.h.
//
// ditherRowPlain is the rule as it reads. ditherRowFast and ditherRowsFast
// give the same bytes faster; ditherRow and ditherRows, which the programs
// call, are the fast ones, or the plain one in a build with TONARI_PLAIN.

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

// The fast ditherer's lookup tables (in ditherer_fast.cpp).
struct ToneOutcomes;

// The errors carried onto the row being dithered and the two below it, in
// tenths. Sized once for the image width; all zero at the start of an image.
// Margin columns (0, 1, width + 2, width + 3) are written but never read.
struct ErrorRows {
  explicit ErrorRows(std::size_t width);
  ErrorRows(ErrorRows&&) noexcept;
  ErrorRows& operator=(ErrorRows&&) noexcept;
  ~ErrorRows();

  // Pixels per row.
  std::size_t width() const { return current.size() - 2 * kErrorMargin; }

  std::vector<std::int16_t> current;     // row being dithered
  std::vector<std::int16_t> next;        // row below it
  std::vector<std::int16_t> secondNext;  // row two below it
  // The fast ditherer's own state: its tables for the last row's tones,
  // levels and mode, and its count of rows sent the plain way. Made on the
  // heap by its first row, as the tables are large, and freed by what made
  // it, so that the plain ditherer never needs the fast one's code.
  std::unique_ptr<ToneOutcomes, void (*)(ToneOutcomes*)> outcomes{nullptr, nullptr};
};

// Dithers the next row of the image; call once per row, top to bottom.
// source holds the row's source values and output receives its palette
// indices; both have exactly errors.width() entries. First moves the carried
// errors up one row, then dithers left to right. Allocates nothing.
void ditherRowPlain(std::span<const std::uint8_t> source, std::span<std::uint8_t> output,
                    const ToneTable& tones, const LevelTable& levels, GrayMode mode, ErrorRows& errors);

// The same as ditherRowPlain, byte for byte, in palette indices and in the
// errors carried onto the rows below, and may be mixed with it row by row.
// Builds its tables again only when the tones, the levels or the mode differ
// from the last row's; rows whose tables do not fit (see fastTablesFit), or
// that meet errors beyond what the tables reach, go the plain way and are
// counted (rowsSentPlain). In builds with asserts on, a row of tables the
// programs build that meets only errors such tables carry and would still
// go the plain way stops at an assert.
void ditherRowFast(std::span<const std::uint8_t> source, std::span<std::uint8_t> output,
                   const ToneTable& tones, const LevelTable& levels, GrayMode mode, ErrorRows& errors);

// Dithers the next two rows of the image, source and then sourceBelow, into
// output and outputBelow, exactly as two calls of ditherRowPlain would: the
// same palette indices and the same errors carried onto the rows below. Only
// the pixel columns of errors.current, which no later row reads, may differ.
// Every span has errors.width() entries. Faster than two rows one at a time:
// both rows are dithered in one loop, the lower one a little behind.
void ditherRowsFast(std::span<const std::uint8_t> source, std::span<const std::uint8_t> sourceBelow,
                    std::span<std::uint8_t> output, std::span<std::uint8_t> outputBelow,
                    const ToneTable& tones, const LevelTable& levels, GrayMode mode, ErrorRows& errors);

// What the dithered passes call: ditherRowFast and ditherRowsFast, or in a
// build with TONARI_PLAIN ditherRowPlain for every row.
void ditherRow(std::span<const std::uint8_t> source, std::span<std::uint8_t> output, const ToneTable& tones,
               const LevelTable& levels, GrayMode mode, ErrorRows& errors);
void ditherRows(std::span<const std::uint8_t> source, std::span<const std::uint8_t> sourceBelow,
                std::span<std::uint8_t> output, std::span<std::uint8_t> outputBelow, const ToneTable& tones,
                const LevelTable& levels, GrayMode mode, ErrorRows& errors);

// How many rows ditherRowFast (and so ditherRowsFast) has sent the plain
// way with these errors: 0 for every table the programs build.
std::size_t rowsSentPlain(const ErrorRows& errors);

// True when the fast ditherer's tables can be built for these tables, so
// that rows dithered with them after rows of the same tables never go the
// plain way. Holds for every table the programs build; tones outside
// 0..2550 or the levels of a foreign palette may not fit.
bool fastTablesFit(const ToneTable& tones, const LevelTable& levels, GrayMode mode);

// Palette index for a tone already clamped to 0..2550, picked as the mode's
// row of kGrayLayouts says. The error left to spread is
// tone - levels[index].
int quantise(int tone, GrayMode mode, const LevelTable& levels);

}  // namespace converter
