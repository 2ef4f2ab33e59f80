/*
 * Counts one row of cells one at a time, each level indexing its counter.
 */
#include "advisor/cell_count.h"
#include "advisor/cell_histogram.h"

namespace advisor {

void addRowToHistogramPlain(std::span<const std::uint8_t> cellRow, pcx::Histogram& histogram) {
  for (const std::uint8_t level : cellRow) addTo(histogram[level], 1);
}

}  // namespace advisor
