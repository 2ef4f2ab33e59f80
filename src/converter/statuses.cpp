#include "converter/statuses.h"

#include "console/status_messages.h"
#include "pcx/settings_file.h"

namespace converter {

namespace {

constexpr char kUsage[] =
    "\nThe format is Tonarix [original file] [new file] {n}"
    "\nFile extensions are not required if .PCX. "
    "\nThis program converts monochrome scans to smaller gray-level"
    "\nOr 256 Color files to 32 & 16 grays, in a 256 color PCX"
    "\nn = optional switch, use 1 for automatic operation after using"
    "Tonalog \non monochrome file(s), or 0 for all adjustments nill.";

using Message = console::StatusMessage<Status>;
using console::Named;

constexpr Message kMessages[] = {
    {Status::done, nullptr},
    {Status::usage, kUsage},
    {Status::declined, nullptr},
    {Status::cantOpenOriginal, "can't open original file."},
    {Status::sameFile, "\n The new file is the original file, sorry!"},
    {Status::badSwitch, "Only 0 or 1 are used for the switch"},
    {Status::noSettingsFile, "can't open setting file %s.", Named::settingsFile},
    {Status::badGamma, "\n Gamma must be a positive number, sorry!"},
    {Status::badBrightness, "values allowed for brightness are -100 to +100"},
    {Status::cantOpenNewFile, "can't open new file %s.", Named::runFile},
    {Status::unknownKind, "\n I don't know what type of file this is, sorry!"},
    {Status::tooSmall, "\n This image is too small to convert, sorry!"},
    {Status::notMonochrome, "\nThe original file must be PCX monochrome for this operation."},
    {Status::noPalette, "I can't find the palette in this file, sorry"},
    {Status::badLayoutLetter, "\nGee, I said N, H, Q, or E!"},
    {Status::inputEnded, console::kEndOfInputMessage},
    {Status::truncated, "\n The original file is truncated, sorry!"},
    {Status::cantWriteNewFile, "\n can't write new file %s, is the disk full?", Named::runFile},
    {Status::cantReplaceNewFile, "\n can't write new file %s (%s).", Named::runFileAndReason},
};

static_assert(console::coversInOrder(kMessages, Status::cantReplaceNewFile));

}  // namespace

void printStatus(console::Console& console, Status status, const StatusNames& names) {
  console::printStatusMessage(console, kMessages, status, {names.newFile, pcx::kSettingsFileName, names.reason});
}

void printUsage(console::Console& console) { console.print(kUsage); }

}  // namespace converter
