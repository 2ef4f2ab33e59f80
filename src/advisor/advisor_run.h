#pragma once
// One run of the advisor: from the command line through the counting of one
// scan or a prompted series of scans, to the chart and the settings file
// that the converter's automatic mode reads.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "advisor/suggestion.h"
#include "console/console.h"
#include "pcx/byte_streams.h"
#include "pcx/cell_level.h"
#include "pcx/file.h"
#include "pcx/pcx_header.h"
#include "pcx/row_codec.h"

namespace advisor {

// How the scans of a run are chosen and where the histogram starts.
enum class AdvisorMode : std::uint8_t {
  interactive = 0,  // no arguments: scans named at the prompt, from zero
  singleScan = 1,   // one scan from the command line, from zero
  combine = 2,      // one scan added to the histogram stored by earlier runs
};

// The state of one run. The histogram and weight accumulate over every scan
// counted; the per-scan buffers are sized once for each scan from its header.
struct AdvisorRun {
  AdvisorMode mode = AdvisorMode::interactive;
  std::string scanName;
  pcx::Histogram histogram{};
  std::int32_t weight = 0;  // whole 16 x 16-cell blocks in all scans counted
  int scansCounted = 0;     // in this run
  Suggestion suggestion;
  pcx::PcxHeader header;
  pcx::ImageSize size;
  pcx::ImageSize cells;  // cells across and down: one per whole 6 x 6 block
  pcx::ScanLines scan;
  pcx::CellRowScratch cellScratch;
  std::vector<std::uint8_t> cellRow;
  pcx::File input;
  pcx::InputStream in;
};

// Runs the advisor with the command-line arguments that follow the program
// name; returns the exit status. The chart is shown in UTF-8 when the output
// is a terminal and the process's locale (set up by the caller) uses UTF-8.
int runAdvisor(std::span<const std::string> args, console::Console& console);

}  // namespace advisor
