// The fast histogram loop, beside the plain one in histogram_plain.cpp.

#include <array>
#include <cstring>

#include "advisor/cell_count.h"
#include "advisor/cell_histogram.h"
#include "pcx/words.h"

namespace advisor::fast {

// Neighbouring cells mostly share a level, so counting straight into one
// table would make every increment wait for the one before it. Eight cells
// of one level (most of a page's margins) are counted at once, in a register
// while the level stays the same; other cells go to four tables in turn, all
// added up at the end of the row.
void addRowToHistogram(std::span<const std::uint8_t> cellRow, pcx::Histogram& histogram) {
  constexpr std::size_t kTables = 4;
  constexpr std::size_t kWord = 8;
  std::array<std::array<std::uint32_t, pcx::kCellLevelCount>, kTables> counts{};
  const std::size_t cells = cellRow.size();
  const std::uint8_t* level = cellRow.data();
  std::size_t sameLevel = 0;
  std::uint32_t sameCount = 0;
  std::size_t c = 0;
  for (; c + kWord <= cells; c += kWord) {
    std::uint64_t word;
    std::memcpy(&word, level + c, sizeof word);
    if (word == level[c] * pcx::kEveryByte) {
      if (level[c] != sameLevel) {
        counts[0][sameLevel] += sameCount;
        sameLevel = level[c];
        sameCount = 0;
      }
      sameCount += kWord;
      continue;
    }
    for (std::size_t t = 0; t < kWord; ++t) ++counts[t % kTables][level[c + t]];
  }
  counts[0][sameLevel] += sameCount;
  for (; c < cells; ++c) ++counts[0][level[c]];
  for (std::size_t k = 0; k < histogram.size(); ++k)
    addTo(histogram[k], counts[0][k] + counts[1][k] + counts[2][k] + counts[3][k]);
}

}  // namespace advisor::fast
