#pragma once
// The advisor's text chart of the cell-level histogram: one column per level
// 0..36, bars on a logarithmic scale of counts in 15 rows, a box with the
// suggested settings to the right of the bars, and a labelled axis below.
// Everything is code page 437 bytes, as a DOS console shows them.

#include <array>
#include <cstdint>
#include <string>

#include "advisor/suggestion.h"
#include "pcx/cell_level.h"

namespace advisor {

inline constexpr int kChartRows = 15;

// Row 0 is the top of the chart; column L stands for cell level L.
using ChartGrid = std::array<std::array<std::uint8_t, pcx::kCellLevelCount>, kChartRows>;

// A cell holds its row's shade when the level's count exceeds the row's
// threshold (470000 at the top down to 5 at the bottom), else byte 255, a
// blank. Light shade on the power-of-ten rows, dark shade on the others.
ChartGrid fillChartGrid(const pcx::Histogram& histogram);

// Appends the 37 cells of one grid row, level 0 first, byte for byte.
void printChartRow(std::string& out, const std::array<std::uint8_t, pcx::kCellLevelCount>& row);

// The whole chart as printed: title, 15 labelled rows with the settings box
// (gamma, brightness, contrast) on rows 4 to 12, the axis and its digits.
// Every line starts with a new line; there is no final one.
std::string renderChart(const pcx::Histogram& histogram, const Suggestion& suggestion);

}  // namespace advisor
