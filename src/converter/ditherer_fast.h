#pragma once
// The fast ditherer: the plain ditherer's bytes (ditherer_plain.h) from
// lookup tables built once per image, two rows at a time. The programs
// reach it through Ditherer::row and Ditherer::rows; tests, fuzz harnesses
// and benchmarks call it by name.

#include <cstddef>
#include <cstdint>
#include <span>

#include "converter/ditherer.h"

namespace converter {

// The same as ditherRowPlain, byte for byte, in palette indices and in the
// errors carried onto the rows below, and may be mixed with it row by row.
// Builds the ditherer's tables with its first row; when they do not fit
// (see fastTablesFit), or the row meets errors beyond what they reach (set
// by hand, Ditherer::carry), the row goes the plain way and is counted
// (Ditherer::rowsSentPlain). In
// builds with asserts on, a row of tables the programs build that meets
// only errors such tables carry and would still go the plain way stops at
// an assert.
void ditherRowFast(Ditherer& ditherer, std::span<const std::uint8_t> source, std::span<std::uint8_t> output);

// Dithers the next two rows of the image, source and then sourceBelow, into
// output and outputBelow, exactly as two calls of ditherRowPlain would: the
// same palette indices and the same errors carried onto the rows below. Only
// the errors of the first row, which no later row reads, may differ. Faster
// than two rows one at a time: both rows are dithered in one loop, the
// lower one a little behind.
void ditherRowsFast(Ditherer& ditherer, std::span<const std::uint8_t> source,
                    std::span<const std::uint8_t> sourceBelow, std::span<std::uint8_t> output,
                    std::span<std::uint8_t> outputBelow);

// As ditherRowFast and ditherRowsFast for rows of tones (ditherer.h), the
// same bytes as ditherToneRowPlain. Every tone must lie on the scale
// 0..2550 (checked in builds with asserts on), and the ditherer be one for
// rows of tones, whose tables reach that far; the rows of any other go the
// plain way, counted.
void ditherToneRowFast(Ditherer& ditherer, std::span<const std::int16_t> tones,
                       std::span<std::uint8_t> output);
void ditherToneRowsFast(Ditherer& ditherer, std::span<const std::int16_t> tones,
                        std::span<const std::int16_t> tonesBelow, std::span<std::uint8_t> output,
                        std::span<std::uint8_t> outputBelow);

// True when the fast ditherer's tables can be built for these tables, so
// that rows dithered with them never go the plain way but for errors set by
// hand. Holds for every table the programs build; tones outside 0..2550 or
// the levels of a foreign palette may not fit.
bool fastTablesFit(const ToneTable& tones, const LevelTable& levels, GrayMode mode);

}  // namespace converter
