#pragma once
// The two questions both programs answer instead of running: which switches
// they take, and which version they are. Each is asked by the only argument
// on the command line, so that no file name can be mistaken for one, and
// answering opens no file.

#include <span>
#include <string>

#include "console/console.h"

namespace console {

enum class InfoRequest { none, help, version };

// "--help" or "-h" asks for help, "--version" for the version, each only as
// the one argument; anything else is a run.
InfoRequest infoRequest(std::span<const std::string> args);

// Answers --help with the program's usage text (as a wrong number of
// arguments shows it) followed by the list of these switches, and --version
// with "PROGRAM VERSION" on one line. Tells whether the arguments asked
// either; the run then ends with exit status 0.
bool answerInfoRequest(std::span<const std::string> args, Console& console, const char* program,
                       const char* version, void (*printUsage)(Console&));

}  // namespace console
