#pragma once
// The gamma ramp maps each cell level 0..36 to the gray value 0..255 shown for
// it: x^(1/gamma) scaled to 0..255, then shifted by the brightness.

#include <array>
#include <cstdint>

#include "pcx/cell_level.h"
#include "pcx/pcx_header.h"

namespace converter {

using GammaRamp = std::array<std::uint8_t, pcx::kCellLevelCount>;

// Entry k is the gamma curve at cell level k (pcx::gammaCurve): 0 for
// level 0, 255 for level 36.
// The gamma must be positive and finite (the drivers refuse anything else).
GammaRamp buildGammaRamp(float gamma);

// Adds the brightness to every entry, saturating at 0 and 255.
void applyBrightness(GammaRamp& ramp, int brightness);

// The 37-gray palette of the direct pass: entry k is (ramp[k], ramp[k],
// ramp[k]) for k = 0..36, every later entry black.
pcx::PaletteBlock buildGammaPalette(const GammaRamp& ramp);

// True when buildGammaRamp accepts the value.
bool gammaUsable(double gamma);

}  // namespace converter
