#pragma once
// How a converter run ends, and the one message of each ending. Every
// message the converter prints on a failure is written here and nowhere
// else in the program.

#include <string>

#include "console/console.h"

namespace converter {

enum class Status {
  done,
  usage,     // wrong number of arguments
  declined,  // the overwrite question was not answered Y
  cantOpenOriginal,
  sameFile,  // the new file is the original under another name
  badSwitch,
  noSettingsFile,  // switch 1 without a settings file
  badGamma,
  badBrightness,
  cantOpenNewFile,
  unknownKind,    // neither a monochrome nor a 256-colour PCX file
  tooSmall,       // the image would give an empty output
  notMonochrome,  // a switch with a 256-colour original
  noPalette,
  badLayoutLetter,
  inputEnded,        // standard input ended at a question
  truncated,         // the rows end before the last one
  cantWriteNewFile,  // a full disk
  cantReplaceNewFile,  // a write or the replacement failed otherwise, for the reason given
};

// The name a message may mention.
struct StatusNames {
  std::string newFile;
  std::string reason;  // the system's words for what failed
};

// Prints the status's message (nothing for done and declined).
void printStatus(console::Console& console, Status status, const StatusNames& names);

// The text of the usage message, also the start of the answer to --help.
void printUsage(console::Console& console);

}  // namespace converter
