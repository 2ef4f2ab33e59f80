#pragma once
// Counting the cell levels of one scan into the histogram, apart from the
// dialogue: nothing here prints or reads the console.

#include <cstdint>
#include <functional>

#include "advisor/status.h"
#include "pcx/byte_io.h"
#include "pcx/cell_level.h"
#include "pcx/pcx_header.h"

namespace advisor {

// What one scan adds: its cells, and its weight in whole blocks of 16 x 16
// cells.
struct ScanPlan {
  pcx::PcxHeader header;
  pcx::ImageSize size;
  pcx::ImageSize cells;  // cells across and down: one per whole 6 x 6 block
  std::uint32_t blocks = 0;
};

// Sizes the count from the scan's header; notMonochrome for any other kind,
// whose rows, taken as scan lines, would give a meaningless suggestion and
// spoil a stored histogram.
Status planScan(const pcx::PcxHeader& header, ScanPlan& plan);

// Counters wrap as 32-bit two's-complement values: a foreign settings file
// may hold anything, and its sum with a new scan must not be undefined.
void addTo(std::int32_t& counter, std::uint32_t amount);

// Called after every row of cells with the rows still to come, counting
// down to 1.
using RowProgress = std::function<void(int rowsLeft)>;

// Adds one to the counter of every cell's level, row by row, reading from
// source, which stands at the scan's first line. The lines below the last
// whole row of cells are never read. truncated when the lines end first.
Status countCells(const ScanPlan& plan, pcx::ByteSource& source, pcx::Histogram& histogram,
                  const RowProgress& progress);

}  // namespace advisor
