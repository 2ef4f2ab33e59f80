#pragma once
// One run of the advisor: from the command line through the counting of one
// scan or a prompted series of scans, to the chart and the settings file
// that the converter's automatic mode reads.

#include <span>
#include <string>

#include "console/console.h"

namespace advisor {

// The version, as --version and the banner at the end of every run show it.
inline constexpr char kVersion[] = ".98";

// Runs the advisor with the command-line arguments that follow the program
// name; returns the exit status. At a terminal the chart is shown in the
// character set of the process's locale (set up by the caller).
int runAdvisor(std::span<const std::string> args, console::Console& console);

}  // namespace advisor
