#pragma once
// Each program keeps a table of the ways a run can end, one row per status
// with the message printed for it, so that every message is written once.
// The table lists the statuses in the order of their enumeration, which a
// static_assert of coversInOrder checks, and a status finds its row by its
// number.

#include <cstddef>
#include <string_view>

#include "console/console.h"

namespace console {

// What a message names besides its fixed words; it is written with "%s"
// where the name goes (runFileAndReason: the file's name, then the
// system's reason for the failure; settingsFileAndReason and
// folderAndReason the same with the settings file or a folder;
// runFileAndSettingsFile both files' names, in that order).
enum class Named {
  nothing,
  runFile,
  settingsFile,
  runFileAndReason,
  settingsFileAndReason,
  folderAndReason,
  runFileAndSettingsFile
};

template <typename Status>
struct StatusMessage {
  Status status;
  const char* text;  // nullptr: the run ends without a word
  Named named = Named::nothing;
};

// True when row k holds the message of status k, for every status up to
// and including last.
template <typename Status, std::size_t N>
constexpr bool coversInOrder(const StatusMessage<Status> (&table)[N], Status last) {
  if (N != static_cast<std::size_t>(last) + 1) return false;
  for (std::size_t k = 0; k < N; ++k)
    if (static_cast<std::size_t>(table[k].status) != k) return false;
  return true;
}

// The names that messages may mention: the file the run works on (the new
// file, the scan) and the settings file.
struct MessageNames {
  std::string_view runFile;
  std::string_view settingsFile;
  std::string_view reason = {};  // what the system said of a failure
  std::string_view folder = {};  // where a temporary copy was to go
};

// Prints the message of the status, if it has one.
template <typename Status, std::size_t N>
void printStatusMessage(Console& console, const StatusMessage<Status> (&table)[N], Status status,
                        const MessageNames& names) {
  const StatusMessage<Status>& row = table[static_cast<std::size_t>(status)];
  if (row.text == nullptr) return;
  const std::string_view text = row.text;
  switch (row.named) {
    case Named::nothing: console.print(text); return;
    case Named::runFile: printNamed(console, text, names.runFile); return;
    case Named::settingsFile: printNamed(console, text, names.settingsFile); return;
    case Named::runFileAndReason: printNamed(console, text, names.runFile, names.reason); return;
    case Named::settingsFileAndReason: printNamed(console, text, names.settingsFile, names.reason); return;
    case Named::folderAndReason: printNamed(console, text, names.folder, names.reason); return;
    case Named::runFileAndSettingsFile: printNamed(console, text, names.runFile, names.settingsFile); return;
  }
}

}  // namespace console
