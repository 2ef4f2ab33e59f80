#include "advisor/cell_count.h"

#include <array>
#include <cstring>
#include <vector>

#include "pcx/row_codec.h"
#include "pcx/words.h"

namespace advisor {

namespace {

constexpr unsigned kBlockCells = 16;  // the weight counts blocks of 16 x 16 cells

// Neighbouring cells mostly share a level, so counting straight into one
// table would make every increment wait for the one before it. Eight cells
// of one level (most of a page's margins) are counted at once, in a register
// while the level stays the same; other cells go to four tables in turn, all
// added up at the end of the row.
void addRowToHistogram(const std::vector<std::uint8_t>& cellRow, pcx::Histogram& histogram) {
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

}  // namespace

void addTo(std::int32_t& counter, std::uint32_t amount) {
  counter = static_cast<std::int32_t>(static_cast<std::uint32_t>(counter) + amount);
}

Status planScan(const pcx::PcxHeader& header, ScanPlan& plan) {
  plan.header = header;
  if (pcx::classifyPcx(header) != pcx::PcxKind::monochrome) return Status::notMonochrome;
  plan.size = pcx::pcxImageSize(header);
  plan.cells = pcx::reducedSize(plan.size);
  // Formed at 32 bits: the largest scans have more than 65535 blocks.
  plan.blocks = (plan.cells.width / kBlockCells) * (plan.cells.height / kBlockCells);
  return Status::done;
}

Status countCells(const ScanPlan& plan, pcx::ByteSource& source, pcx::Histogram& histogram,
                  const RowProgress& progress) {
  const pcx::ScanLines scan = pcx::makeScanLines(plan.header);
  pcx::CellRowScratch scratch = pcx::makeCellRowScratch(scan);
  std::vector<std::uint8_t> cellRow(plan.cells.width);
  const int rows = plan.cells.height;
  for (int r = 0; r < rows; ++r) {
    pcx::readCellRow(source, scan, scratch, cellRow);
    if (source.overrun) return Status::truncated;
    progress(rows - r);
    addRowToHistogram(cellRow, histogram);
  }
  return Status::done;
}

}  // namespace advisor
