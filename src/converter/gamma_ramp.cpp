/*
 * Builds the table that turns a cell level into a gray: the curve fills it, the brightness then
 * shifts it in place, and the palette is written from the result.
 */
#include "converter/gamma_ramp.h"

#include <algorithm>
#include <cmath>

#include "pcx/tone_scale.h"

namespace converter {

bool gammaUsable(double gamma) { return std::isfinite(gamma) && gamma > 0.0; }

GammaRamp buildGammaRamp(float gamma) {
  GammaRamp ramp{};
  for (int k = 0; k <= pcx::kMaxCellLevel; ++k)
    ramp[static_cast<std::size_t>(k)] =
        static_cast<std::uint8_t>(pcx::gammaCurve(k, static_cast<double>(gamma)));
  return ramp;
}

void applyBrightness(GammaRamp& ramp, int brightness) {
  // The sum is an int, so 200 + 100 reaches the clamp as 300 and becomes 255 instead of wrapping.
  for (auto& entry : ramp) entry = static_cast<std::uint8_t>(std::clamp(entry + brightness, 0, 255));
}

pcx::PaletteBlock buildGammaPalette(const GammaRamp& ramp) {
  pcx::PaletteBlock palette;
  palette.bytes[0] = pcx::kPaletteMarker;
  for (int k = 0; k < pcx::kCellLevelCount; ++k) {
    const std::uint8_t gray = ramp[static_cast<std::size_t>(k)];
    palette.setEntry(k, {gray, gray, gray});
  }
  return palette;
}

}  // namespace converter
