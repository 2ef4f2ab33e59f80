#include "converter/statuses.h"

#include <iterator>

#include "pcx/settings_file.h"

namespace converter {

namespace {

// What a message names besides its fixed words: it is written with "%s"
// where the name goes.
enum class Names { none, newFile, settingsFile };

struct StatusMessage {
  Status status;
  const char* text;  // nullptr: the run ends without a word
  Names names = Names::none;
};

constexpr char kUsage[] =
    "\nThe format is Tonarix [original file] [new file] {n}"
    "\nFile extensions are not required if .PCX. "
    "\nThis program converts monochrome scans to smaller gray-level"
    "\nOr 256 Color files to 32 & 16 grays, in a 256 color PCX"
    "\nn = optional switch, use 1 for automatic operation after using"
    "Tonalog \non monochrome file(s), or 0 for all adjustments nill.";

constexpr StatusMessage kMessages[] = {
    {Status::done, nullptr},
    {Status::usage, kUsage},
    {Status::declined, nullptr},
    {Status::cantOpenOriginal, "can't open original file."},
    {Status::sameFile, "\n The new file is the original file, sorry!"},
    {Status::badSwitch, "Only 0 or 1 are used for the switch"},
    {Status::noSettingsFile, "can't open setting file %s.", Names::settingsFile},
    {Status::badGamma, "\n Gamma must be a positive number, sorry!"},
    {Status::badBrightness, "values allowed for brightness are -100 to +100"},
    {Status::cantOpenNewFile, "can't open new file %s.", Names::newFile},
    {Status::unknownKind, "\n I don't know what type of file this is, sorry!"},
    {Status::tooSmall, "\n This image is too small to convert, sorry!"},
    {Status::notMonochrome, "\nThe original file must be PCX monochrome for this operation."},
    {Status::noPalette, "I can't find the palette in this file, sorry"},
    {Status::badLayoutLetter, "\nGee, I said N, H, Q, or E!"},
    {Status::inputEnded, console::kEndOfInputMessage},
    {Status::truncated, "\n The original file is truncated, sorry!"},
    {Status::cantWriteNewFile, "\n can't write new file %s, is the disk full?", Names::newFile},
};

constexpr bool everyStatusInItsRow() {
  for (std::size_t k = 0; k < std::size(kMessages); ++k)
    if (static_cast<std::size_t>(kMessages[k].status) != k) return false;
  return true;
}
static_assert(everyStatusInItsRow() &&
                  std::size(kMessages) == static_cast<std::size_t>(Status::cantWriteNewFile) + 1,
              "every Status has its row, in the order of the enumeration");

}  // namespace

void printStatus(console::Console& console, Status status, const StatusNames& names) {
  const StatusMessage& message = kMessages[static_cast<std::size_t>(status)];
  if (message.text == nullptr) return;
  switch (message.names) {
    case Names::none: console.print(message.text); return;
    case Names::newFile: console::printNamed(console, message.text, names.newFile); return;
    case Names::settingsFile: console::printNamed(console, message.text, pcx::kSettingsFileName); return;
  }
}

void printUsage(console::Console& console) { console.print(kUsage); }

}  // namespace converter
