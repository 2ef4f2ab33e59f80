/*
 * Holds the words of the converter's dialogue and prints them. Texts that name a limit or the
 * layout letters are put together at compile time from the constants the checks use, then placed
 * in two tables: prompts, indexed by Prompt, and ending messages, one row for each Status in enum
 * order. The print functions look up a row and fill in its names. Static assertions tie the tables
 * to their enums, so a change to either enum has to be matched here.
 */
#include "converter/statuses.h"

#include "console/status_messages.h"
#include "converter/converter_run.h"
#include "converter/gray_layouts.h"
#include "converter/questions.h"
#include "pcx/dcx.h"
#include "pcx/settings_record.h"
#include "pcx/tone_scale.h"

#include <iterator>
#include <string_view>

namespace converter {

namespace {

// Shared by the usage ending and printUsage, so both show the same text. The adjacent literals
// join into one string, which is why the line breaks are spelled out.
constexpr char kUsage[] =
    "\nThe format is Tonarix [original file] [new file] {n}"
    "\nFile extensions are not required if .PCX. "
    "\nThis program converts monochrome scans to smaller gray-level"
    "\nOr 256 Color files to 32 & 16 grays, in a 256 color PCX"
    "\nn = optional switch, use 1 for automatic operation after using"
    "Tonalog \non monochrome file(s), or 0 for all adjustments nill.";

// A text put together at compile time from the system's words and the
// letters and numbers the rules give it, so that the words name what the
// checks take. Writing past its storage stops the build.
struct BuiltText {
  // Zero-filled from the start, so a text shorter than the array is already terminated and can be
  // handed on as a plain C string.
  char text[192] = {};
  std::size_t length = 0;

  // Returns the object itself so that calls chain; length is the next free position, and pieces
  // land one after another.
  constexpr BuiltText& add(std::string_view piece) {
    for (const char c : piece) text[length++] = c;
    return *this;
  }
  constexpr BuiltText& add(char c) {
    text[length++] = c;
    return *this;
  }
  // A number 0 or more in decimal.
  constexpr BuiltText& addNumber(int number) {
    // Digits come out lowest first and are then added in reverse: 100 is stored as 0, 0, 1 and
    // read back as "100". Twelve places are more than the ten digits of a 32-bit int.
    char digits[12] = {};
    std::size_t count = 0;
    // The body runs once before the test, so 0 gives "0" and not an empty text.
    do {
      digits[count++] = static_cast<char>('0' + number % 10);
      number /= 10;
    } while (number > 0);
    while (count > 0) add(digits[--count]);
    return *this;
  }
  constexpr std::string_view view() const { return {text, length}; }
};

// "\nGee, I said N, H, Q, or E!", the letters those of the layouts, so
// that the message names every layout the menu offers.
constexpr BuiltText wrongLetterMessage() {
  BuiltText message;
  message.add("\nGee, I said ");
  const std::size_t count = std::size(kGrayLayouts);
  for (std::size_t k = 0; k < count; ++k) {
    // The separator goes before every letter but the first, and the last one gets ", or ". With
    // four layouts this gives "N, H, Q, or E".
    if (k > 0) message.add(k + 1 == count ? ", or " : ", ");
    // A layout's enum value is its menu letter, so the cast yields the character to show.
    message.add(static_cast<char>(kGrayLayouts[k].mode));
  }
  return message.add("!");
}

// The brightness question's bounds, as its prompt and its refusal name them.
constexpr BuiltText brightnessPrompt() {
  // The chain works on a temporary and yields a reference to it; returning by value copies the
  // text out before the temporary ends.
  return BuiltText{}
      .add("\nEnter brightness factor, 0 = no effect,\nminimum = - ")
      .addNumber(kMostBrightness)
      .add(",  maximum = + ")
      .addNumber(kMostBrightness)
      .add(".\nPositive numbers will move all colors to brighter values.\n");
}
constexpr BuiltText badBrightnessMessage() {
  return BuiltText{}
      .add("values allowed for brightness are -")
      .addNumber(kMostBrightness)
      .add(" to +")
      .addNumber(kMostBrightness);
}

// The contrast question's range, as its prompt names it.
constexpr BuiltText contrastPrompt() {
  return BuiltText{}
      .add("\n \n Enter contrast increasing factor, 0 to ")
      .addNumber(pcx::kMaxContrast)
      .add(".\n 0 = none,  ")
      .addNumber(pcx::kMaxContrast)
      .add(" = maximum,  8 is suggested.\n\n ? ");
}

// These four must stay at namespace scope: the tables below keep views and pointers into their
// text, not copies.
constexpr BuiltText kWrongLetter = wrongLetterMessage();
constexpr BuiltText kBrightnessPrompt = brightnessPrompt();
constexpr BuiltText kBadBrightness = badBrightnessMessage();
constexpr BuiltText kContrastPrompt = contrastPrompt();
// Each ends in the zero that ends a message's text.
static_assert(kWrongLetter.length < sizeof kWrongLetter.text &&
              kBadBrightness.length < sizeof kBadBrightness.text);

// The position in this list is the prompt's number, so the order must follow the Prompt enum. The
// menu entry is the one text with %s places, for the letter and the layout's description.
constexpr std::string_view kPrompts[] = {
    "\nFile already exists, overwrite Y/N ?",
    "\nEnter gamma factor, 1.0 = no effect,"
    "\n                    2.0 is theoreticaly correct for VGA display,"
    "\n                    1.5 is suggested.\n",
    kBrightnessPrompt.view(),
    "\n This PCX file is in 256 color format.\n",
    "\n Enter %s for %s",
    "\n\n ? ",
    kContrastPrompt.view(),
};
// Compares the count alone: contrast has to remain the last Prompt, and two swapped entries would
// still build.
static_assert(std::size(kPrompts) == static_cast<std::size_t>(Prompt::contrast) + 1);

using Message = console::StatusMessage<Status>;
using console::Named;

// A null text marks an ending that has no words of its own. The optional third field says which
// names fill the %s places, so it must agree with their number and order in the text.
constexpr Message kMessages[] = {
    {Status::done, nullptr},
    {Status::usage, kUsage},
    {Status::declined, nullptr},
    {Status::cantOpenOriginal, "can't open original file."},
    {Status::sameFile, "\n The new file is the original file, sorry!"},
    {Status::badSwitch, "Only 0 or 1 are used for the switch"},
    {Status::noSettingsFile, "can't open setting file %s.", Named::settingsFile},
    {Status::badGamma, "\n Gamma must be a positive number, sorry!"},
    {Status::badBrightness, kBadBrightness.text},
    {Status::cantOpenNewFile, "can't open new file %s.", Named::runFile},
    {Status::unknownKind, "\n I don't know what type of file this is, sorry!"},
    {Status::tooSmall, "\n This image is too small to convert, sorry!"},
    {Status::notMonochrome, "\nThe original file must be PCX monochrome for this operation."},
    {Status::noPalette, "I can't find the palette in this file, sorry"},
    {Status::badLayoutLetter, kWrongLetter.text},
    {Status::inputEnded, console::kEndOfInputMessage},
    {Status::truncated, "\n The original file is truncated, sorry!"},
    {Status::cantWriteNewFile, "\n can't write new file %s, is the disk full?", Named::runFile},
    {Status::cantReplaceNewFile, "\n can't write new file %s (%s).", Named::runFileAndReason},
    {Status::cantCopyPipedImage, console::kPipedCopyMessage, Named::folderAndReason},
    {Status::damagedPageTable, "\n The page table of the original file is damaged, sorry!"},
    {Status::mixedPages, "\n The original file has both monochrome and colour pages, sorry!"},
    {Status::tooManyPages, "\n The page table of the original file lists more than 1024 pages, sorry!"},
    {Status::outputFailed,
     "can't write new file %s: standard output failed (%s).\n",
     Named::runFileAndReason},
    {Status::outputFailedLate,
     "new file %s written, but standard output failed (%s).\n",
     Named::runFileAndReason},
};

// Names the last Status, so one added after it calls for a new row above and a change here.
static_assert(console::coversInOrder(kMessages, Status::outputFailedLate));
// The number is typed out in the tooManyPages text, so a different limit stops the build until the
// words are changed too.
static_assert(pcx::kDcxMostPages == 1024, "the refusal of a long page table names the most pages");

}  // namespace

void printStatus(console::Console& console, Status status, const StatusNames& names) {
  // The settings file's name is a constant; the other names come from the caller, who must fill in
  // those that the status's message mentions.
  const console::MessageNames named{names.newFile, pcx::kSettingsFileName, names.reason, names.folder};
  console::Console errors = console::Console::standardError();
  // Only the two output failures go to standard error; all other endings use the caller's console.
  console::printStatusMessage(isOutputFailure(status) ? errors : console, kMessages, status, named);
}

void printPrompt(console::Console& console, Prompt prompt, std::string_view letter, std::string_view text) {
  const std::string_view words = kPrompts[static_cast<std::size_t>(prompt)];
  // Other prompts are printed as they stand, and letter and text are then ignored.
  if (prompt != Prompt::menuEntry) {
    console.print(words);
    return;
  }
  console::printNamed(console, words, letter, text);
}

void printSizes(console::Console& console, pcx::ImageSize original, pcx::ImageSize reduced) {
  // The braces give %u the unsigned type it expects and refuse a narrowing conversion, so a wider
  // size type would stop the build.
  console.say("\nOriginal file is %u x %u\n", unsigned{original.width}, unsigned{original.height});
  console.say("New file will be %u x %u\n", unsigned{reduced.width}, unsigned{reduced.height});
}

void printBanner(console::Console& console) {
  console.print("\n\nTonarix ver. ");
  console.print(kVersion);
}

void printUsage(console::Console& console) { console.print(kUsage); }

}  // namespace converter
