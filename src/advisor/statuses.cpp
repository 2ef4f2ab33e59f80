#include "advisor/statuses.h"

#include "console/status_messages.h"
#include "pcx/settings_file.h"

#include <iterator>
#include <string_view>

namespace advisor {

namespace {

constexpr char kUsage[] =
    "\nThe format is Tonalog {mono PCX file Switch}"
    "\nFile extensions are not required if .PCX. "
    "\nIf filename is included, Switch MUST be included"
    "\nSwitchs = 1 Inital or single file, 2 = Combine data with previous";

constexpr std::string_view kPrompts[] = {
    "\nEnter the filename for the PCX monochrome file - ",
    "\nCombine this Histogram with one for another file?"
    "\n(Suggested for scans that are to Pasted together.)"
    "\nY/N? - ",
};
static_assert(std::size(kPrompts) == static_cast<std::size_t>(Prompt::combine) + 1);

using Message = console::StatusMessage<Status>;
using console::Named;

constexpr Message kMessages[] = {
    {Status::done, nullptr},
    {Status::usage, kUsage},
    {Status::badSwitch, "Only 1 or 2 are used for the switch"},
    {Status::noStoredHistogram, "can't open settingd file %s.", Named::settingsFile},
    {Status::cantOpenScan, "can't open starting file %s.", Named::runFile},
    {Status::notMonochrome, "\n The scan %s is not a monochrome PCX file, sorry!", Named::runFile},
    {Status::truncated, "\n The scan %s is truncated, sorry!", Named::runFile},
    {Status::nothingCounted, "\n Input ended before any scan was counted, sorry!"},
    {Status::cantOpenSettings, "can't open file %s.", Named::settingsFile},
    {Status::cantWriteSettings, "\n can't write file %s, is the disk full?", Named::settingsFile},
    {Status::answerTooLong, console::kEndOfInputMessage},
    {Status::damagedPageTable, "\n The page table of %s is damaged, sorry!", Named::runFile},
    {Status::cantCopyScan, "\n The scan %s could not be copied to a temporary file, sorry!", Named::runFile},
};

static_assert(console::coversInOrder(kMessages, Status::cantCopyScan));

}  // namespace

void printStatus(console::Console& console, Status status, const StatusNames& names) {
  console::printStatusMessage(console, kMessages, status, {names.scan, pcx::kSettingsFileName});
}

void printPrompt(console::Console& console, Prompt prompt) {
  console.print(kPrompts[static_cast<std::size_t>(prompt)]);
}

void printUsage(console::Console& console) { console.print(kUsage); }

}  // namespace advisor
