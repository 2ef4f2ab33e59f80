#pragma once
// The advisor's words: how a run ends, with the one message of each ending,
// and the prompts of its questions. Every message and prompt the advisor
// prints is written here and nowhere else in the program.

#include <string>

#include "advisor/status.h"
#include "console/console.h"

namespace advisor {


// The name a message may mention: the scan's, as last tried.
struct StatusNames {
  std::string scan;
};

enum class Prompt {
  scanName,  // the name of the next scan
  combine,   // whether another scan is to be combined
};

void printPrompt(console::Console& console, Prompt prompt);

// Prints the status's message (nothing for done).
void printStatus(console::Console& console, Status status, const StatusNames& names);

// The text of the usage message, also the start of the answer to --help.
void printUsage(console::Console& console);

}  // namespace advisor
