#pragma once
// One run of the converter, from the command line to the finished file: the
// dialogue that leads to a conversion job, and the job carried out.

#include <span>
#include <string>

#include "console/console.h"

namespace converter {

// The version, as --version and the banner at the end of every run show it.
inline constexpr char kVersion[] = "1.02";

// Runs the converter with the command-line arguments that follow the program
// name; returns the exit status.
int runConverter(std::span<const std::string> args, console::Console& console);

}  // namespace converter
