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
// ditherRow and ditherRows, which the programs call, are the fast ditherer
// (ditherer_fast.h), or in a build with TONARI_PLAIN the plain one
// (ditherer_plain.h), the rule as it reads; both give the same bytes.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include "converter/tone_tables.h"

namespace converter {

struct CarriedErrors;  // the ditherers' own (ditherer_rule.h)

// The errors that the ditherer carries from row to row of one image, and
// the fast ditherer's state. Sized once for the image width; all zero at
// the start of an image. What it holds is the ditherers' business alone.
struct ErrorRows {
  explicit ErrorRows(std::size_t width);
  ErrorRows(ErrorRows&&) noexcept;
  ErrorRows& operator=(ErrorRows&&) noexcept;
  ~ErrorRows();

  std::unique_ptr<CarriedErrors> carried;
};

// What the dithered passes call: ditherRowFast and ditherRowsFast, or in a
// build with TONARI_PLAIN ditherRowPlain for every row.
void ditherRow(std::span<const std::uint8_t> source, std::span<std::uint8_t> output, const ToneTable& tones,
               const LevelTable& levels, GrayMode mode, ErrorRows& errors);
void ditherRows(std::span<const std::uint8_t> source, std::span<const std::uint8_t> sourceBelow,
                std::span<std::uint8_t> output, std::span<std::uint8_t> outputBelow, const ToneTable& tones,
                const LevelTable& levels, GrayMode mode, ErrorRows& errors);

}  // namespace converter
