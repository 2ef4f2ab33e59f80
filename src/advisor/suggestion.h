#pragma once
// The advisor's suggested converter settings: a black and a white point found
// in the histogram of cell levels, a gamma picked by their spread, and the
// brightness and contrast that stretch the two points' ramp values out to the
// full gray range.

#include <cstdint>

#include "pcx/cell_level.h"

namespace advisor {

struct Suggestion {
  std::int16_t blackPoint = 0, whitePoint = 36;
  float gamma = 1.8f;
  std::int16_t gammaTenths = 18, brightness = 0, contrast = 0;
};

// Black point: the lowest level 0..36 counting more than weight / 16 cells;
// white point: the highest such level 1..36. Gamma from their spread, then
// brightness and contrast from the two points' ramp values at that gamma.
// Without a white point (no level 1..36 above the threshold) the full-range
// settings are suggested, as for black point 0 and white point 36.
Suggestion suggestSettings(const pcx::Histogram& histogram, std::int32_t weight);

}  // namespace advisor
