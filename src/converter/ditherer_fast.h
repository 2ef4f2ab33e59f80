#pragma once
// The fast ditherer: the plain ditherer's bytes (ditherer_plain.h) from
// lookup tables built once per image, two rows at a time. The programs
// reach it through ditherRow and ditherRows; tests, fuzz harnesses and
// benchmarks call it by name.

#include <cstddef>
#include <cstdint>
#include <span>

#include "converter/ditherer.h"

namespace converter {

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
// the errors of the first row, which no later row reads, may differ. Every
// span has one entry for each pixel of the image's width. Faster than two
// rows one at a time: both rows are dithered in one loop, the lower one a
// little behind.
void ditherRowsFast(std::span<const std::uint8_t> source, std::span<const std::uint8_t> sourceBelow,
                    std::span<std::uint8_t> output, std::span<std::uint8_t> outputBelow,
                    const ToneTable& tones, const LevelTable& levels, GrayMode mode, ErrorRows& errors);

// How many rows ditherRowFast (and so ditherRowsFast) has sent the plain
// way with these errors: 0 for every table the programs build.
std::size_t rowsSentPlain(const ErrorRows& errors);

// True when the fast ditherer's tables can be built for these tables, so
// that rows dithered with them after rows of the same tables never go the
// plain way. Holds for every table the programs build; tones outside
// 0..2550 or the levels of a foreign palette may not fit.
bool fastTablesFit(const ToneTable& tones, const LevelTable& levels, GrayMode mode);

}  // namespace converter
