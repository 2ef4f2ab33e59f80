#include "advisor/advisor_run.h"

#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

#include "advisor/cell_count.h"
#include "advisor/chart.h"
#include "advisor/statuses.h"
#include "advisor/suggestion.h"
#include "console/cp437.h"
#include "pcx/dcx.h"
#include "platform/file_streams.h"
#include "platform/image_files.h"
#include "platform/page_plans.h"
#include "platform/settings_store.h"

namespace advisor {

namespace {

using console::Console;

// How the scans of a run are chosen and where the histogram starts.
enum class AdvisorMode : std::uint8_t {
  interactive = 0,  // no arguments: scans named at the prompt, from zero
  singleScan = 1,   // one scan from the command line, from zero
  combine = 2,      // one scan added to the histogram stored by earlier runs
};

// One page of a fax as its check found it: where its bytes lie and the plan
// of its header, read once; a few hundred bytes, whatever the page.
struct PagePlan {
  pcx::PageRange range;
  ScanPlan plan;
};

// The state of one run. The histogram and weight accumulate over every scan
// counted in this run; combining adds them to the stored ones at the end.
struct AdvisorRun {
  AdvisorMode mode = AdvisorMode::interactive;
  std::string scanName;  // the scan being counted, as last tried
  pcx::Histogram histogram{};
  std::int32_t weight = 0;    // whole 16 x 16-cell blocks in all scans counted
  int scansCounted = 0;       // in this run
  pcx::SettingsRecord total;  // what the run writes: its counts, with the stored ones when combining
  Suggestion suggestion;
  platform::SettingsFile settings;  // open from the start when combining
  std::vector<PagePlan> pages;      // of the scan being counted, when it is a DCX
  std::string failureReason;        // the system's words for what failed
  platform::InputStream in;
};

Status readArguments(AdvisorRun& run, std::span<const std::string> args) {
  if (args.empty()) return Status::done;
  if (args.size() != 2) return Status::usage;
  const std::uint8_t switchValue = console::switchArgument(args[1]);
  if (switchValue != 1 && switchValue != 2) return Status::badSwitch;
  run.mode = static_cast<AdvisorMode>(switchValue);
  run.scanName = args[0];
  return Status::done;
}

// Combining starts from what earlier runs stored: the file is opened and
// checked before any scan, but read and locked only once the scans are
// counted, so that no other run waits on this one's scan.
Status openStoredHistogram(AdvisorRun& run) {
  if (!platform::openSettingsFile(run.settings, pcx::kSettingsFileName, platform::SettingsUse::update))
    return Status::noStoredHistogram;
  return Status::done;
}

// Counts one scan, or one page of a DCX, whose header is plan's and whose
// rows the stream reads.
Status countScan(AdvisorRun& run, const ScanPlan& plan, Console& console) {
  addTo(run.weight, plan.blocks);
  printSizes(console, plan.size, plan.cells);
  const auto progress = [&console](int rowsLeft) { console::printProgress(console, rowsLeft); };
  return countCells(plan, run.in, run.histogram, progress);
}

// Every page of a DCX, counted in order as a series of its pages would be
// counted; the table and every page's kind are checked first, so that a
// damaged fax adds nothing, and the pages are counted by the plans of that
// check: no header is read twice, and a page whose bytes changed since is
// counted by its plan, or ends the run as truncated when it was cut short.
// A stream is first copied to a file that can be read by offset.
Status countPages(AdvisorRun& run, platform::File& input, const pcx::FirstBytes& first, Console& console) {
  run.pages.clear();
  const auto planPage = [&run](std::size_t k, pcx::PageRange range, const pcx::PcxHeader& header) {
    PagePlan& page = run.pages.emplace_back();
    page.range = range;
    if (planScan(header, page.plan) == Status::done) return Status::done;
    run.failureReason = describePage(k + 1, pcx::classifyPcx(header));
    return Status::pageNotMonochrome;
  };
  int copyError = 0;
  if (const Status status = platform::planPages(input, first, copyError, planPage); status != Status::done) {
    if (copyError != 0) run.failureReason = std::strerror(copyError);
    return status;
  }
  for (const PagePlan& page : run.pages) {
    run.in.reset(input.get(), page.range.end, page.range.start);
    if (const Status status = countScan(run, page.plan, console); status != Status::done) return status;
  }
  return Status::done;
}

// Opens the scan as named, or else with ".pcx", ".PCX", ".dcx" or ".DCX"
// appended, and counts it (every page of a DCX); run.scanName is left as
// the name last tried.
Status countFile(AdvisorRun& run, std::string name, Console& console) {
  platform::File input = platform::openImageFile(name);
  run.scanName = std::move(name);
  if (!input) return Status::cantOpenScan;
  // The run ends by writing the settings file, which would put the record
  // over the scan, whatever name or link led to it.
  if (platform::nameLeadsTo(pcx::kSettingsFileName, input.get())) return Status::scanIsSettingsFile;
  // A scan read from standard input leaves no answers there.
  if (platform::isStandardInput(input.get())) console.endInput();
  const pcx::FirstBytes first = platform::readFirstBytes(input.get());
  if (pcx::isDcx(first)) {
    if (const Status status = countPages(run, input, first, console); status != Status::done) return status;
    ++run.scansCounted;
    return Status::done;
  }
  ScanPlan plan;
  if (const Status status = planScan(first.header, plan); status != Status::done) return status;
  run.in.reset(input.get());
  if (const Status status = countScan(run, plan, console); status != Status::done) return status;
  ++run.scansCounted;
  return Status::done;
}

// Scans named at the prompt until the combine question is answered "n". When
// the input ends, the scans counted so far are the run's, if there are any.
Status countPromptedFiles(AdvisorRun& run, Console& console) {
  for (;;) {
    printPrompt(console, Prompt::scanName);
    const auto name = console.readWord();
    if (!name && console.answerWasTooLong()) return Status::answerTooLong;
    if (!name) return run.scansCounted == 0 ? Status::nothingCounted : Status::done;
    if (const Status status = countFile(run, *name, console); status != Status::done) return status;
    printPrompt(console, Prompt::combine);
    const auto key = console.readKey(true);
    if (!key && console.answerWasTooLong()) return Status::answerTooLong;
    if (!key || *key == 'n' || *key == 'N') return Status::done;
  }
}

// A terminal shows the code page 437 box lines and shades only in its own
// character set; pipes and files get the bytes as they are.
void printChart(const AdvisorRun& run, Console& console) {
  console.print(
      console::cp437ForOutput(renderChart(run.total.histogram, run.suggestion), console.outputIsTerminal()));
}

// The record of this run's counts, added to the stored ones when
// combining (the stored settings play no part: the suggestion is made
// afresh from the sum), with its suggestion.
pcx::SettingsRecord composeRecord(AdvisorRun& run, const pcx::SettingsBytes& stored) {
  pcx::SettingsRecord record;
  record.histogram = run.histogram;
  record.weight = run.weight;
  if (run.mode == AdvisorMode::combine) {
    const pcx::SettingsRecord earlier = pcx::decodeSettingsRecord(stored);
    for (std::size_t level = 0; level < record.histogram.size(); ++level)
      addTo(record.histogram[level], static_cast<std::uint32_t>(earlier.histogram[level]));
    addTo(record.weight, static_cast<std::uint32_t>(earlier.weight));
  }
  run.suggestion = suggestSettings(record.histogram, record.weight);
  record.gammaTenths = run.suggestion.gammaTenths;
  record.brightness = run.suggestion.brightness;
  record.contrast = run.suggestion.contrast;
  run.total = record;
  return record;
}

// The update of the settings file, done before the chart is printed, so
// that a blocked standard output holds no lock; its failure is said after
// the chart. Combining, a file that could not be read gives no chart.
Status storeSettings(AdvisorRun& run) {
  const bool adding = run.mode == AdvisorMode::combine;
  bool composed = false;
  if (!adding) {
    run.settings.name = pcx::kSettingsFileName;
    composeRecord(run, {});
    composed = true;
  }
  const auto compose = [&run, &composed](const pcx::SettingsBytes& stored) {
    composed = true;
    return composeRecord(run, stored);
  };
  const platform::SettingsWrite written = platform::storeSettings(run.settings, adding, compose);
  if (!composed) return Status::noStoredHistogram;
  switch (written) {
    case platform::SettingsWrite::written: return Status::done;
    case platform::SettingsWrite::notOpened: return Status::cantOpenSettings;
    case platform::SettingsWrite::notRead: return Status::noStoredHistogram;
    case platform::SettingsWrite::cutShort: return Status::cantWriteSettings;
  }
  return Status::cantWriteSettings;
}

Status advise(AdvisorRun& run, std::span<const std::string> args, Console& console) {
  if (const Status status = readArguments(run, args); status != Status::done) return status;
  if (run.mode == AdvisorMode::combine) {
    if (const Status status = openStoredHistogram(run); status != Status::done) return status;
  }
  const Status counted = run.mode == AdvisorMode::interactive ? countPromptedFiles(run, console)
                                                              : countFile(run, run.scanName, console);
  if (counted != Status::done) return counted;
  // The settings are written only once the dialogue that led to them has
  // reached standard output.
  if (const int error = console.flushedOutputError(); error != 0) {
    run.failureReason = std::strerror(error);
    return Status::outputFailed;
  }
  const Status stored = storeSettings(run);
  if (stored == Status::noStoredHistogram) return stored;
  printChart(run, console);
  if (stored != Status::done) return stored;
  printBanner(console);
  return Status::done;
}

}  // namespace

int runAdvisor(std::span<const std::string> args, Console& console) {
  const auto run = std::make_unique<AdvisorRun>();
  Status status = advise(*run, args, console);
  printStatus(console, status, {run->scanName, run->failureReason});
  // What follows the settings file's writing (the chart, the banner) can
  // still fail; a run that failed otherwise says that standard output
  // failed too.
  if (const int error = console.flushedOutputError(); error != 0 && status != Status::outputFailed) {
    if (status != Status::done) {
      console::reportOutputFailure(error);
      return 1;
    }
    status = Status::outputFailedLate;
    printStatus(console, status, {run->scanName, std::strerror(error)});
  }
  return status == Status::done ? 0 : 1;
}

}  // namespace advisor
