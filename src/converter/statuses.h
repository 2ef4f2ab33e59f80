#pragma once
// The converter's words: how a run ends, with the one message of each
// ending, the prompts of its questions, a scan's sizes and the closing
// banner. Every text the converter prints is written here and nowhere else
// in the program, but for the progress count and the answers to --help and
// --version, which both programs share (console.h, info_request.h).

#include <string>
#include <string_view>

#include "console/console.h"
#include "converter/status.h"
#include "pcx/pcx_header.h"

namespace converter {

// The name a message may mention.
struct StatusNames {
  std::string newFile;
  std::string reason;  // the system's words for what failed
  std::string folder;  // where a piped original was to be copied
};

// The prompts, in the order the questions may come.
enum class Prompt {
  overwrite,
  gamma,
  brightness,
  menuHeading,  // before the menu's lines
  menuEntry,    // a menu line, "%s" for the layout's letter, "%s" for its text
  menuEnd,      // after them, where the letter is typed
  contrast,
};

// Prints the prompt; a menu line names a layout's letter and text.
void printPrompt(console::Console& console, Prompt prompt, std::string_view letter = {},
                 std::string_view text = {});

// Prints the status's message (nothing for done and declined); that of a
// failed standard output goes to standard error.
void printStatus(console::Console& console, Status status, const StatusNames& names);

// The sizes of a scan and of its reduction.
void printSizes(console::Console& console, pcx::ImageSize original, pcx::ImageSize reduced);

// The banner that ends a run whose new file was made: the program and its
// version.
void printBanner(console::Console& console);

// The text of the usage message, also the start of the answer to --help.
void printUsage(console::Console& console);

}  // namespace converter
