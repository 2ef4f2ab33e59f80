#include "advisor/suggestion.h"

#include <cstddef>

#include "pcx/tone_scale.h"

namespace advisor {
namespace {

struct GammaChoice {
  int minSpread;  // the narrowest spread that still takes this gamma
  float gamma;
  std::int16_t tenths;
};

// Wider spreads need less lift in the midtones; the tenths are what the
// settings file stores and are kept here, not derived from the float.
inline constexpr GammaChoice kGammaBySpread[] = {
    {36, 1.8f, 18},
    {33, 1.6f, 16},
    {30, 1.4f, 14},
    {0, 1.2f, 12},
};

GammaChoice gammaForSpread(int spread) {
  for (const GammaChoice& choice : kGammaBySpread) {
    if (spread >= choice.minSpread) return choice;
  }
  return kGammaBySpread[std::size(kGammaBySpread) - 1];
}

int count(const pcx::Histogram& histogram, int level) { return histogram[static_cast<std::size_t>(level)]; }

// Extra stretch about the middle gray 127.5 that carries whiteAfterShift to
// 255, in 32nds, damped above 10 and capped at the converter's maximum. A
// white point at or below the middle (both points on one dark level) would
// need an unbounded stretch: it gets the maximum like any narrow histogram.
std::int16_t contrastFor(std::int32_t whiteAfterShift) {
  const std::int32_t divisor = pcx::tenths(whiteAfterShift) - pcx::kMiddleTenths;
  if (divisor < 0) return pcx::kMaxContrast;
  const std::int32_t c0 = (pcx::kMaxContrast * (pcx::kWhiteTenths - pcx::tenths(whiteAfterShift))) / divisor;
  const std::int32_t c1 = (4 * c0) / 5;
  const std::int32_t c2 = c1 > 10 ? c1 - (c1 - 10) / 2 : c1;
  return static_cast<std::int16_t>(c2 > pcx::kMaxContrast ? pcx::kMaxContrast : c2);
}

}  // namespace

Suggestion suggestSettings(const pcx::Histogram& histogram, std::int32_t weight) {
  const std::int32_t threshold = weight / 16;

  int black = 0;
  while (black <= pcx::kMaxCellLevel && count(histogram, black) <= threshold) ++black;
  int white = pcx::kMaxCellLevel;
  while (white >= 1 && count(histogram, white) <= threshold) --white;
  if (white < 1) return Suggestion{};  // also covers "no black point"

  const GammaChoice choice = gammaForSpread(white - black);
  const double gamma = static_cast<double>(choice.gamma);
  const int rw = pcx::gammaCurve(white, gamma);
  const int rb = pcx::gammaCurve(black, gamma);
  const int brightness = (255 - rw - rb) / 2;

  Suggestion suggestion;
  suggestion.blackPoint = static_cast<std::int16_t>(black);
  suggestion.whitePoint = static_cast<std::int16_t>(white);
  suggestion.gamma = choice.gamma;
  suggestion.gammaTenths = choice.tenths;
  suggestion.brightness = static_cast<std::int16_t>(brightness);
  suggestion.contrast = contrastFor(brightness + rw);
  return suggestion;
}

}  // namespace advisor
