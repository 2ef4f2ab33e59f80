#include "advisor/advisor_run.h"

#include <array>
#include <cstring>

#include <langinfo.h>

#include <cstdio>
#include <memory>
#include <string_view>

#include "advisor/chart.h"
#include "console/cp437.h"
#include "pcx/settings_file.h"
#include "pcx/words.h"

namespace advisor {

namespace {

using console::Console;
using console::fail;

constexpr char kBanner[] = "\n\n\nTonalog version .98\n";
constexpr char kNamePrompt[] = "\nEnter the filename for the PCX monochrome file - ";
constexpr char kNothingCountedMessage[] = "\n Input ended before any scan was counted, sorry!";
constexpr unsigned kBlockCells = 16;  // the weight counts blocks of 16 x 16 cells

void printUsage(Console& console) {
  console.print("\nThe format is Tonalog {mono PCX file Switch}");
  console.print("\nFile extensions are not required if .PCX. ");
  console.print("\nIf filename is included, Switch MUST be included");
  console.print("\nSwitchs = 1 Inital or single file, 2 = Combine data with previous");
}

// Counters wrap as 32-bit two's-complement values: a foreign settings file
// may hold anything, and its sum with a new scan must not be undefined.
void addTo(std::int32_t& counter, std::uint32_t amount) {
  counter = static_cast<std::int32_t>(static_cast<std::uint32_t>(counter) + amount);
}

void readArguments(AdvisorRun& run, std::span<const std::string> args, Console& console) {
  if (args.empty()) return;
  if (args.size() != 2) {
    printUsage(console);
    console::failSilently(console);
  }
  const std::uint8_t switchValue = console::switchArgument(args[1]);
  if (switchValue != 1 && switchValue != 2) fail(console, "Only 1 or 2 are used for the switch");
  run.mode = static_cast<AdvisorMode>(switchValue);
  run.scanName = args[0];
}

// Combining starts from what earlier runs stored; the stored settings are
// not needed, the suggestion being made afresh from the combined counts.
void takeBackHistogram(AdvisorRun& run, Console& console) {
  const auto bytes = pcx::readSettingsFile(pcx::kSettingsFileName);
  if (!bytes) fail(console, std::string("can't open settingd file ") + pcx::kSettingsFileName + ".");
  const pcx::SettingsRecord stored = pcx::decodeSettingsRecord(*bytes);
  run.histogram = stored.histogram;
  run.weight = stored.weight;
}

// Opens the scan as named, or else with ".pcx" appended; run.scanName is
// left as the name that was opened.
void openScan(AdvisorRun& run, std::string name, Console& console) {
  run.input = pcx::openImageFile(name);
  if (!run.input) fail(console, "can't open starting file " + name + ".");
  run.scanName = std::move(name);
}

// Reads the header and sizes this scan's buffers. Only a monochrome scan is
// counted: the rows of any other kind, taken as scan lines, would give a
// meaningless suggestion and spoil a stored histogram.
void prepareScan(AdvisorRun& run, Console& console) {
  run.header = pcx::readPcxHeader(run.input.get());
  if (pcx::classifyPcx(run.header) != pcx::PcxKind::monochrome)
    fail(console, "\n The scan " + run.scanName + " is not a monochrome PCX file, sorry!");
  run.size = pcx::pcxImageSize(run.header);
  run.cells = pcx::reducedSize(run.size);
  // Formed at 32 bits: the largest scans have more than 65535 blocks.
  const std::uint32_t blocks = (run.cells.width / kBlockCells) * (run.cells.height / kBlockCells);
  addTo(run.weight, blocks);
  console.say("Monochrome PCX  file is %u x %u\n", unsigned{run.size.width}, unsigned{run.size.height});
  console.say(
      "Gray - level conversion will be %u x %u\n", unsigned{run.cells.width}, unsigned{run.cells.height});
  run.scan = pcx::makeScanLines(run.header);
  run.cellScratch = pcx::makeCellRowScratch(run.scan);
  run.cellRow.assign(run.cells.width, 0);
}

// Neighbouring cells mostly share a level, so counting straight into one
// table would make every increment wait for the one before it. Eight cells
// of one level (most of a page's margins) are counted at once, in a register
// while the level stays the same; other cells go to four tables in turn, all
// added up at the end of the row.
void addRowToHistogram(const std::vector<std::uint8_t>& cellRow, pcx::Histogram& histogram) {
  constexpr std::size_t kTables = 4;
  constexpr std::size_t kWord = 8;
  std::array<std::array<std::uint32_t, pcx::kCellLevelCount>, kTables> counts{};
  const std::size_t cells = cellRow.size();
  const std::uint8_t* level = cellRow.data();
  std::size_t sameLevel = 0;
  std::uint32_t sameCount = 0;
  std::size_t c = 0;
  for (; c + kWord <= cells; c += kWord) {
    std::uint64_t word;
    std::memcpy(&word, level + c, sizeof word);
    if (word == level[c] * pcx::kEveryByte) {
      if (level[c] != sameLevel) {
        counts[0][sameLevel] += sameCount;
        sameLevel = level[c];
        sameCount = 0;
      }
      sameCount += kWord;
      continue;
    }
    for (std::size_t t = 0; t < kWord; ++t) ++counts[t % kTables][level[c + t]];
  }
  counts[0][sameLevel] += sameCount;
  for (; c < cells; ++c) ++counts[0][level[c]];
  for (std::size_t k = 0; k < histogram.size(); ++k)
    addTo(histogram[k], counts[0][k] + counts[1][k] + counts[2][k] + counts[3][k]);
}

// Adds one to the counter of every cell's level, row by row. The lines below
// the last whole row of cells are never read.
void countCells(AdvisorRun& run, Console& console) {
  run.in.reset(run.input.get());
  const int rows = run.cells.height;
  for (int r = 0; r < rows; ++r) {
    pcx::readCellRow(run.in, run.scan, run.cellScratch, run.cellRow);
    if (run.in.overrun) fail(console, "\n The scan " + run.scanName + " is truncated, sorry!");
    console::printProgress(console, rows - r);
    addRowToHistogram(run.cellRow, run.histogram);
  }
}

void countFile(AdvisorRun& run, const std::string& name, Console& console) {
  openScan(run, name, console);
  prepareScan(run, console);
  countCells(run, console);
  run.input.reset();
  ++run.scansCounted;
}

// Scans named at the prompt until the combine question is answered "n". When
// the input ends, the scans counted so far are the run's, if there are any.
void countPromptedFiles(AdvisorRun& run, Console& console) {
  for (;;) {
    console.print(kNamePrompt);
    const auto name = console.readWord();
    if (!name) {
      if (run.scansCounted == 0) fail(console, kNothingCountedMessage);
      return;
    }
    countFile(run, *name, console);
    console.print("\nCombine this Histogram with one for another file?");
    console.print("\n(Suggested for scans that are to Pasted together.)");
    console.print("\nY/N? - ");
    const auto key = console.readKey(true);
    if (!key || *key == 'n' || *key == 'N') return;
  }
}

// A terminal that expects UTF-8 would show the code page 437 box lines and
// shades as stray bytes; everywhere else the chart goes out as it is.
bool terminalTakesUtf8(const Console& console) {
  if (!console.outputIsTerminal()) return false;
  const char* codeset = nl_langinfo(CODESET);
  return codeset != nullptr && std::string_view(codeset) == "UTF-8";
}

void printChart(const AdvisorRun& run, Console& console) {
  const std::string chart = renderChart(run.histogram, run.suggestion);
  if (terminalTakesUtf8(console))
    console.print(console::cp437ToUtf8(chart));
  else
    console.print(chart);
}

void writeSettings(const AdvisorRun& run, Console& console) {
  pcx::SettingsRecord record;
  record.histogram = run.histogram;
  record.weight = run.weight;
  record.gammaTenths = run.suggestion.gammaTenths;
  record.brightness = run.suggestion.brightness;
  record.contrast = run.suggestion.contrast;
  switch (pcx::writeSettingsFile(pcx::kSettingsFileName, record)) {
    case pcx::SettingsWrite::written: return;
    case pcx::SettingsWrite::notOpened:
      fail(console, std::string("can't open file ") + pcx::kSettingsFileName + ".");
    case pcx::SettingsWrite::cutShort:
      fail(console, std::string("\n can't write file ") + pcx::kSettingsFileName + ", is the disk full?");
  }
}

void advise(AdvisorRun& run, std::span<const std::string> args, Console& console) {
  readArguments(run, args, console);
  if (run.mode == AdvisorMode::combine) takeBackHistogram(run, console);
  if (run.mode == AdvisorMode::interactive)
    countPromptedFiles(run, console);
  else
    countFile(run, run.scanName, console);
  run.suggestion = suggestSettings(run.histogram, run.weight);
  printChart(run, console);
  writeSettings(run, console);
  console.print(kBanner);
}

}  // namespace

int runAdvisor(std::span<const std::string> args, Console& console) {
  const auto run = std::make_unique<AdvisorRun>();
  try {
    advise(*run, args, console);
  } catch (const console::Stopped& stopped) {
    return stopped.status;
  }
  console.flush();
  return 0;
}

}  // namespace advisor
