/*
 * Sizes and carries out the count of one scan. planScan fills a ScanPlan from the header, and
 * countCells then reads that many rows of cells, one at a time through a reused buffer, adding
 * each to the histogram.
 */
#include "advisor/cell_count.h"

#include <vector>

#include "advisor/cell_histogram.h"
#include "steps/fast_paths.h"
#include "steps/row_steps.h"

namespace advisor {

namespace {

// Partial blocks are dropped: 100 x 50 cells weigh 6 x 3 = 18 blocks, and a side under 16 cells
// gives 0.
constexpr unsigned kBlockCells = 16;  // the weight counts blocks of 16 x 16 cells

void addRowToHistogram(std::span<const std::uint8_t> cellRow, pcx::Histogram& histogram) {
  if constexpr (pcx::kFastPaths)
    fast::addRowToHistogram(cellRow, histogram);
  else
    addRowToHistogramPlain(cellRow, histogram);
}

}  // namespace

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
    // Tested before the row is added, so a row cut short counts nothing; the rows before it stay
    // in the histogram.
    if (source.overrun) return Status::truncated;
    progress(rows - r);
    addRowToHistogram(cellRow, histogram);
  }
  return Status::done;
}

}  // namespace advisor
