#pragma once
// Adding one row of cell levels to the histogram: one to the counter of
// each cell's level, every counter wrapping as addTo wraps it. The plain
// form is the rule as it reads; the fast one gives the same counts and is
// what the programs run unless the build is plain-only. Tests, fuzz
// harnesses and benchmarks call both by name.

#include <cstdint>
#include <span>

#include "pcx/cell_level.h"

namespace advisor {

// Every level must be at most pcx::kMaxCellLevel.
void addRowToHistogramPlain(std::span<const std::uint8_t> cellRow, pcx::Histogram& histogram);

namespace fast {
void addRowToHistogram(std::span<const std::uint8_t> cellRow, pcx::Histogram& histogram);
}  // namespace fast

}  // namespace advisor
