/*
 * Counts a row one cell at a time through addTo, which the fast loop also uses for its totals.
 */
#include "advisor/cell_count.h"
#include "advisor/cell_histogram.h"

namespace advisor {

void addTo(std::int32_t& counter, std::uint32_t amount) {
  // Unsigned addition wraps: 2147483647 plus 1 becomes -2147483648.
  counter = static_cast<std::int32_t>(static_cast<std::uint32_t>(counter) + amount);
}

void addRowToHistogramPlain(std::span<const std::uint8_t> cellRow, pcx::Histogram& histogram) {
  for (const std::uint8_t level : cellRow) addTo(histogram[level], 1);
}

}  // namespace advisor
