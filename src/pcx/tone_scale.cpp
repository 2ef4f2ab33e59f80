/*
 * Maps a cell level to an intensity along a power curve.
 */
#include "pcx/tone_scale.h"

#include <cmath>

#include "pcx/cell_level.h"

namespace pcx {

int gammaCurve(int level, double gamma) {
  if (level == 0) return 0;
  const double x = static_cast<double>(level) / kMaxCellLevel;
  // Level 9 at gamma 2: x is 0.25, its root 0.5, and 127.5 floors to 127.
  return static_cast<int>(std::floor(255.0 * std::pow(x, 1.0 / gamma)));
}

}  // namespace pcx
