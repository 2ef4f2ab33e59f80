#include "converter/gamma_ramp.h"

#include <algorithm>
#include <cmath>

namespace converter {

bool gammaUsable(double gamma) { return std::isfinite(gamma) && gamma > 0.0; }

GammaRamp buildGammaRamp(float gamma) {
  GammaRamp ramp{};
  const double exponent = 1.0 / static_cast<double>(gamma);
  ramp[0] = 0;
  ramp[pcx::kMaxCellLevel] = 255;
  for (int k = 1; k < pcx::kMaxCellLevel; ++k) {
    const double x = static_cast<double>(k) / pcx::kMaxCellLevel;
    const double value = std::pow(x, exponent) * 255.0;
    ramp[static_cast<std::size_t>(k)] = static_cast<std::uint8_t>(std::floor(value));
  }
  return ramp;
}

void applyBrightness(GammaRamp& ramp, int brightness) {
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
