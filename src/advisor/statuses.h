#pragma once
// The advisor's words: how a run ends, with the one message of each ending,
// the prompts of its questions, a scan's sizes and the closing banner. Every
// text the advisor prints is written here and nowhere else in the program,
// but for the progress count and the answers to --help and --version, which
// both programs share (console.h, info_request.h), and the chart (chart.h).

#include <cstddef>
#include <string>

#include "advisor/status.h"
#include "console/console.h"
#include "pcx/pcx_header.h"

namespace advisor {

// The name a message may mention: the scan's, as last tried.
struct StatusNames {
  std::string scan;
  // The system's words for what failed (a copy of a piped scan, standard output), or the page that
  // a refusal names (describePage).
  std::string failureReason;
};

// A fax's page that is not a scan, by its number (from 1) and its kind, as
// the refusal names it: "page 3 is in true colour".
std::string describePage(std::size_t number, pcx::PcxKind kind);

enum class Prompt {
  scanName,  // the name of the next scan
  combine,   // whether another scan is to be combined
};

void printPrompt(console::Console& console, Prompt prompt);

// Prints the status's message (nothing for done); that of a failed
// standard output goes to standard error.
void printStatus(console::Console& console, Status status, const StatusNames& names);

// The sizes of a scan and of the gray image its cells make.
void printSizes(console::Console& console, pcx::ImageSize scan, pcx::ImageSize cells);

// The banner that ends a run whose settings were written: the program and
// its version.
void printBanner(console::Console& console);

// The text of the usage message, also the start of the answer to --help.
void printUsage(console::Console& console);

}  // namespace advisor
