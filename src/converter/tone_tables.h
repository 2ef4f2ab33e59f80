#pragma once
// Lookup tables of the dithered passes. Tones and levels are held in tenths
// of a palette intensity (see pcx/tone_scale.h).

#include <array>
#include <cstdint>
#include <span>

#include "converter/gamma_ramp.h"
#include "converter/gray_layouts.h"
#include "pcx/pcx_header.h"
#include "pcx/tone_scale.h"

namespace converter {

using pcx::kBlackTenths;
using pcx::kMiddleTenths;
using pcx::kWhiteTenths;

// Indexed by source value (cell level or input palette index): target tone.
using ToneTable = std::array<std::int16_t, 256>;
// Indexed by output palette index: 10 x the gray of that entry.
using LevelTable = std::array<std::int16_t, 256>;

// Entries 0..36 are 10 x the ramp entry of the same cell level; the rest
// stay 0, since cell levels never exceed 36.
ToneTable buildCellTones(const GammaRamp& ramp);

// Every entry is the luminance 0.3 R + 0.6 G + 0.1 B of the input palette
// colour of the same index, in tenths: 3 R + 6 G + B.
ToneTable buildLuminanceTones(const pcx::PaletteBlock& input);

// Indexed by a luminance in tenths, 0..2550 (pcx::luminanceTenths of a
// true-colour pixel): the pixel's tone.
using LuminanceTones = std::array<std::int16_t, kWhiteTenths - kBlackTenths + 1>;

// Every entry is its own luminance, then stretched with the contrast, so
// that a true-colour pixel takes the tone that a palette entry of its colour
// takes in buildLuminanceTones and stretchContrast.
LuminanceTones buildTrueColourTones(int contrast);

// Stretches every tone's distance from the middle 1275 by contrast / 32
// (the added share truncated toward zero), then clamps to 0..2550. A
// negative contrast pulls tones toward the middle; 0 changes nothing.
void stretchContrast(std::span<std::int16_t> tones, int contrast);

// Marker 12, then the mode's grays as (v, v, v) from entry 0 on; every entry
// past the mode's level count is black.
pcx::PaletteBlock buildGrayPalette(GrayMode mode);

// Entry k is 10 x the red component of output palette entry k, all 256.
LevelTable buildLevelTable(const pcx::PaletteBlock& output);

}  // namespace converter
