#pragma once
// The plain ditherer: the rule as it reads, one pixel after another (see
// ditherer.h for the rule, ditherer_rule.h for its steps). The programs
// reach it through Ditherer::row in a build with TONARI_PLAIN; the fast
// ditherer hands it the rows its tables do not fit; tests and fuzz harnesses
// call it by name.

#include <cstdint>
#include <span>

#include "converter/ditherer.h"

namespace converter {

// Dithers the next row of the image with the ditherer's tables; call once
// per row, top to bottom. source holds the row's source values and output
// receives its palette indices. First moves the carried errors up one row,
// then dithers left to right. Allocates nothing.
void ditherRowPlain(Ditherer& ditherer, std::span<const std::uint8_t> source, std::span<std::uint8_t> output);

// As ditherRowPlain for a row of tones (ditherer.h): pixel x's tone is
// the ditherer's toneCurve[tones[x]]. Every tone must lie on the scale
// 0..2550 (checked in builds with asserts on).
void ditherToneRowPlain(Ditherer& ditherer, std::span<const std::int16_t> tones,
                        std::span<std::uint8_t> output);

// Palette index for a tone already clamped to 0..2550, picked as the mode's
// row of kGrayLayouts says. The error left to spread is
// tone - levels[index].
int quantise(int tone, GrayMode mode, const LevelTable& levels);

}  // namespace converter
