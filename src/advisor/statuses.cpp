/*
 * Turns the advisor's statuses, prompts, page kinds and sizes into text on a console. The words
 * sit in tables kept in the order of their enums, and compile-time checks stop the build when a
 * table and its enum drift apart. The print functions look up an entry and pass it on, while
 * printStatus first gathers the names that a message may mention.
 */
#include "advisor/statuses.h"

#include "advisor/advisor_run.h"
#include "console/status_messages.h"
#include "pcx/dcx.h"
#include "pcx/settings_record.h"
#include "platform/image_files.h"

#include <iterator>
#include <string_view>

namespace advisor {

namespace {

// Shared by the usage status and printUsage, so a wrong command line and a request for help show
// the same text.
constexpr char kUsage[] =
    "\nThe format is Tonalog {mono PCX file Switch}"
    "\nFile extensions are not required if .PCX. "
    "\nIf filename is included, Switch MUST be included"
    "\nSwitchs = 1 Inital or single file, 2 = Combine data with previous";

// Indexed by Prompt's value. The last three literals have no comma between them and so form one
// prompt.
constexpr std::string_view kPrompts[] = {
    "\nEnter the filename for the PCX monochrome file - ",
    "\nCombine this Histogram with one for another file?"
    "\n(Suggested for scans that are to Pasted together.)"
    "\nY/N? - ",
};
// Checks the length only, not the order. A prompt added after combine must take its place here as
// the last value.
static_assert(std::size(kPrompts) == static_cast<std::size_t>(Prompt::combine) + 1);

using Message = console::StatusMessage<Status>;
using console::Named;

// Named tells which names fill the %s gaps of a text, in their order, so a change to one needs a
// change to the other.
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
    {Status::cantCopyPipedImage, console::kPipedCopyMessage, Named::folderAndReason},
    {Status::tooManyPages, "\n The page table of %s lists more than 1024 pages, sorry!", Named::runFile},
    {Status::pageNotMonochrome,
     "\n The scan %s is not a monochrome PCX file: %s, sorry!",
     Named::runFileAndReason},
    {Status::scanIsSettingsFile,
     "\n The scan %s is the settings file %s, sorry!",
     Named::runFileAndSettingsFile},
    {Status::outputFailed,
     "can't write file %s: standard output failed (%s).\n",
     Named::settingsFileAndReason},
    {Status::outputFailedLate,
     "file %s written, but standard output failed (%s).\n",
     Named::settingsFileAndReason},
};

// Names the last Status; a status added after it needs a row above and must replace it here.
static_assert(console::coversInOrder(kMessages, Status::outputFailedLate));
static_assert(pcx::kDcxMostPages == 1024, "the refusal of a long page table names the most pages");

// What a page of each kind is, in the order of PcxKind, unrecognised last.
struct KindWords {
  // Read only by the compile-time check below; describePage finds the words by position.
  pcx::PcxKind kind;
  std::string_view words;
};
// Each text follows "page N " in describePage, so it has to start with the verb.
constexpr KindWords kKindWords[] = {
    {pcx::PcxKind::monochrome, "is monochrome"},
    {pcx::PcxKind::colour256, "is in 256 colours"},
    {pcx::PcxKind::trueColour, "is in true colour"},
    {pcx::PcxKind::colour16Planes, "is in 16 colours"},
    {pcx::PcxKind::colour16Packed, "is in 16 colours"},
    {pcx::PcxKind::colour8Planes, "is in 8 colours"},
    {pcx::PcxKind::colour4Planes, "is in 4 colours"},
    {pcx::PcxKind::colour4, "is in 4 colours"},
    {pcx::PcxKind::unrecognised, "is of a kind I don't know"},
};
// Entry k must belong to the kind of value k. The extra one in the length is unrecognised, which
// stands after the counted kinds.
constexpr bool everyKindWorded() {
  if (std::size(kKindWords) != pcx::kKindCount + 1) return false;
  for (std::size_t k = 0; k < std::size(kKindWords); ++k)
    if (kKindWords[k].kind != static_cast<pcx::PcxKind>(k)) return false;
  return true;
}
static_assert(everyKindWorded(), "every kind needs its words, in order");

}  // namespace

// All names are gathered whatever the status, and the message's own row decides which of them
// appear.
void printStatus(console::Console& console, Status status, const StatusNames& names) {
  const std::string folder = platform::temporaryFolder();
  const console::MessageNames named{names.scan, pcx::kSettingsFileName, names.failureReason, folder};
  console::Console errors = console::Console::standardError();
  console::printStatusMessage(isOutputFailure(status) ? errors : console, kMessages, status, named);
}

// The kind is used as an index without a check, so it must be one of PcxKind's listed values:
// trueColour, the third, picks entry 2.
std::string describePage(std::size_t number, pcx::PcxKind kind) {
  return "page " + std::to_string(number) + " " +
         std::string(kKindWords[static_cast<std::size_t>(kind)].words);
}

void printPrompt(console::Console& console, Prompt prompt) {
  console.print(kPrompts[static_cast<std::size_t>(prompt)]);
}

void printSizes(console::Console& console, pcx::ImageSize scan, pcx::ImageSize cells) {
  // The braces give %u the unsigned int it expects, and would not compile if a side could lose
  // bits on the way.
  console.say("Monochrome PCX  file is %u x %u\n", unsigned{scan.width}, unsigned{scan.height});
  console.say("Gray - level conversion will be %u x %u\n", unsigned{cells.width}, unsigned{cells.height});
}

void printBanner(console::Console& console) {
  console.print("\n\n\nTonalog version ");
  console.print(kVersion);
  console.print("\n");
}

void printUsage(console::Console& console) { console.print(kUsage); }

}  // namespace advisor
