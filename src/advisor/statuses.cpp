#include "advisor/statuses.h"

#include <iterator>

#include "pcx/settings_file.h"

namespace advisor {

namespace {

// What a message names besides its fixed words: it is written with "%s"
// where the name goes.
enum class Names { none, scan, settingsFile };

struct StatusMessage {
  Status status;
  const char* text;  // nullptr: the run ends without a word
  Names names = Names::none;
};

constexpr char kUsage[] =
    "\nThe format is Tonalog {mono PCX file Switch}"
    "\nFile extensions are not required if .PCX. "
    "\nIf filename is included, Switch MUST be included"
    "\nSwitchs = 1 Inital or single file, 2 = Combine data with previous";

constexpr StatusMessage kMessages[] = {
    {Status::done, nullptr},
    {Status::usage, kUsage},
    {Status::badSwitch, "Only 1 or 2 are used for the switch"},
    {Status::noStoredHistogram, "can't open settingd file %s.", Names::settingsFile},
    {Status::cantOpenScan, "can't open starting file %s.", Names::scan},
    {Status::notMonochrome, "\n The scan %s is not a monochrome PCX file, sorry!", Names::scan},
    {Status::truncated, "\n The scan %s is truncated, sorry!", Names::scan},
    {Status::nothingCounted, "\n Input ended before any scan was counted, sorry!"},
    {Status::cantOpenSettings, "can't open file %s.", Names::settingsFile},
    {Status::cantWriteSettings, "\n can't write file %s, is the disk full?", Names::settingsFile},
};

constexpr bool everyStatusInItsRow() {
  for (std::size_t k = 0; k < std::size(kMessages); ++k)
    if (static_cast<std::size_t>(kMessages[k].status) != k) return false;
  return true;
}
static_assert(everyStatusInItsRow() &&
                  std::size(kMessages) == static_cast<std::size_t>(Status::cantWriteSettings) + 1,
              "every Status has its row, in the order of the enumeration");

}  // namespace

void printStatus(console::Console& console, Status status, const StatusNames& names) {
  const StatusMessage& message = kMessages[static_cast<std::size_t>(status)];
  if (message.text == nullptr) return;
  switch (message.names) {
    case Names::none: console.print(message.text); return;
    case Names::scan: console::printNamed(console, message.text, names.scan); return;
    case Names::settingsFile: console::printNamed(console, message.text, pcx::kSettingsFileName); return;
  }
}

void printUsage(console::Console& console) { console.print(kUsage); }

}  // namespace advisor
