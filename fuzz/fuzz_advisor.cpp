// A whole advisor run on an arbitrary scan, with or without a stored
// settings file of arbitrary bytes. The outcome is predicted from the plain
// codec of pcx_oracle.h: a monochrome scan whose rows are all there must be
// counted exactly, cell by cell, into the stored histogram; anything else
// must end in status 1 with one message and the settings file untouched.
//
// Input layout:
//   0          run: 0 switch 1; 1 switch 2; 2 interactive, the scan counted
//              twice; 3 interactive, input ending after the first scan
//   1          length L of the stored settings file, 255: no such file
//   2..2+L-1   the settings file
//   2+L..      the scan (a PCX file, or a DCX of them)

#include <algorithm>
#include <string>
#include <string_view>

#include "advisor/advisor_run.h"
#include "console/console.h"
#include "fuzz_support.h"
#include "pcx_oracle.h"
#include "platform/settings_store.h"

namespace {

constexpr char kScanName[] = "scan.pcx";
constexpr char kSettingsName[] = "TONASTAT.$$$";
constexpr std::uint8_t kNoSettingsFile = 255;

struct Run {
  std::vector<std::string> args;
  std::string answers;
  bool combine;  // starts from the stored histogram
  int scans;     // times the scan is counted
};

const Run kRuns[] = {
    {{kScanName, "1"}, "", false, 1},
    {{kScanName, "2"}, "", true, 1},
    {{}, "scan.pcx\ny\nscan\nn\n", false, 2},
    {{}, "scan.pcx\n", false, 1},
};

constexpr std::string_view kFailures[] = {
    "can't open settingd file TONASTAT.$$$.",
    " is truncated, sorry!",
    " is not a monochrome PCX file, sorry!",
    " is damaged, sorry!",
    " lists more than 1024 pages, sorry!",
};
// A fax's page that is not a scan is named with its kind: "... is not a
// monochrome PCX file: page 3 is in true colour, sorry!".
constexpr std::string_view kPageRefusal = " is not a monochrome PCX file: page ";

std::uint32_t wrapped(std::uint64_t value) { return static_cast<std::uint32_t>(value); }

// What counting the scan once must add: the histogram of its cell levels,
// or nothing when the scan must be refused.
struct Expected {
  bool refused = false;
  pcx::Histogram counts{};
  std::uint32_t blocks = 0;
};

Expected predictScan(std::span<const std::uint8_t> scan) {
  Expected expected;
  const auto levels =
      fuzz::byteAt(scan, 65) == 1 && fuzz::byteAt(scan, 3) == 1 ? fuzz::scanCellLevels(scan) : std::nullopt;
  if (!levels) {
    expected.refused = true;
    return expected;
  }
  for (const std::uint8_t level : *levels) ++expected.counts[level];
  const std::size_t width = (fuzz::wordAt(scan, 8) + 1) & 0xFFFFu;
  const std::size_t height = (fuzz::wordAt(scan, 10) + 1) & 0xFFFFu;
  expected.blocks = wrapped(std::uint64_t{width / 6 / 16} * (height / 6 / 16));
  return expected;
}

// A DCX adds what each of its pages adds, and is refused whole when its
// table is damaged or any page must be refused.
Expected predict(std::span<const std::uint8_t> scan) {
  if (!fuzz::isDcx(scan)) return predictScan(scan);
  Expected sum;
  const auto pages = fuzz::dcxPages(scan);
  if (!pages) sum.refused = true;
  for (const auto page : pages.value_or(std::vector<std::span<const std::uint8_t>>{})) {
    const Expected one = predictScan(page);
    sum.refused = sum.refused || one.refused;
    for (std::size_t level = 0; level < sum.counts.size(); ++level)
      sum.counts[level] = static_cast<std::int32_t>(wrapped(static_cast<std::uint32_t>(sum.counts[level]) +
                                                            static_cast<std::uint32_t>(one.counts[level])));
    sum.blocks = wrapped(std::uint64_t{sum.blocks} + one.blocks);
  }
  return sum;
}

// What a scan's header, or a DCX's page headers in all, claim of rows.
std::size_t claimedBytes(std::span<const std::uint8_t> scan) {
  const auto claim = [](std::span<const std::uint8_t> page) {
    const std::size_t width = (fuzz::wordAt(page, 8) + 1) & 0xFFFFu;
    const std::size_t height = (fuzz::wordAt(page, 10) + 1) & 0xFFFFu;
    return std::max<std::size_t>(fuzz::wordAt(page, 66), width / 8) * height;
  };
  if (!fuzz::isDcx(scan)) return claim(scan);
  std::size_t claimed = 0;
  if (const auto pages = fuzz::dcxPages(scan))
    for (const auto page : *pages) claimed += claim(page);
  return claimed;
}

void checkStoredRecord(const fuzz::Bytes& before, bool existed, const Run& run, const Expected& expected) {
  fuzz::Bytes after;
  FUZZ_EXPECT(fuzz::readFile(kSettingsName, after));
  FUZZ_EXPECT(after.size() == std::max<std::size_t>(before.size(), 164));
  // Written over from its start, never shortened.
  FUZZ_EXPECT(std::equal(
      after.begin() + 164, after.end(), before.begin() + std::min<std::ptrdiff_t>(164, std::ssize(before))));
  const pcx::SettingsRecord base =
      run.combine && existed ? pcx::decodeSettingsRecord(before) : pcx::SettingsRecord{};
  const pcx::SettingsRecord stored = pcx::decodeSettingsRecord(after);
  const auto scans = static_cast<std::uint64_t>(run.scans);
  for (std::size_t level = 0; level < stored.histogram.size(); ++level)
    FUZZ_EXPECT(static_cast<std::uint32_t>(stored.histogram[level]) ==
                wrapped(static_cast<std::uint32_t>(base.histogram[level]) +
                        scans * static_cast<std::uint32_t>(expected.counts[level])));
  FUZZ_EXPECT(static_cast<std::uint32_t>(stored.weight) ==
              wrapped(static_cast<std::uint32_t>(base.weight) + scans * expected.blocks));
  FUZZ_EXPECT(stored.gammaTenths == 12 || stored.gammaTenths == 14 || stored.gammaTenths == 16 ||
              stored.gammaTenths == 18);
  FUZZ_EXPECT(stored.brightness >= -127 && stored.brightness <= 127);
  FUZZ_EXPECT(stored.contrast >= 0 && stored.contrast <= 32);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::enterPrivateDirectory();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> all(data, size);
  const Run& run = kRuns[fuzz::byteAt(all, 0) % std::size(kRuns)];
  const std::uint8_t settingsLength = fuzz::byteAt(all, 1);
  const bool existed = settingsLength != kNoSettingsFile;
  const std::size_t scanAt = 2 + (existed ? settingsLength : 0);
  const std::span<const std::uint8_t> scan = fuzz::from(all, scanAt);
  if (claimedBytes(scan) > fuzz::kClaimedBytesLimit) return 0;

  fuzz::removeFile(kSettingsName);
  fuzz::Bytes before;
  if (existed) {
    const auto stored =
        fuzz::from(all, 2).first(std::min<std::size_t>(settingsLength, fuzz::from(all, 2).size()));
    before.assign(stored.begin(), stored.end());
    fuzz::writeFile(kSettingsName, before);
  }
  fuzz::writeFile(kScanName, scan);

  console::Console console = console::Console::scripted(run.answers);
  const int status = advisor::runAdvisor(run.args, console);
  const std::string& output = console.output();
  const Expected expected = predict(scan);
  const bool mustFail = expected.refused || (run.combine && !existed);

  FUZZ_EXPECT(status == (mustFail ? 1 : 0));
  if (status == 0) {
    FUZZ_EXPECT(output.ends_with("\n\n\nTonalog version .98\n"));
    checkStoredRecord(before, existed, run, expected);
  } else {
    FUZZ_EXPECT(std::any_of(std::begin(kFailures),
                            std::end(kFailures),
                            [&](std::string_view message) { return output.ends_with(message); }) ||
                (output.find(kPageRefusal) != std::string::npos && output.ends_with(", sorry!")));
    fuzz::Bytes after;
    FUZZ_EXPECT(fuzz::readFile(kSettingsName, after) == existed && after == before);
  }
  const std::vector<std::string> allowed = {kSettingsName, kScanName};
  const std::vector<std::string> listing = fuzz::directoryListing();
  FUZZ_EXPECT(std::includes(allowed.begin(), allowed.end(), listing.begin(), listing.end()));
  return 0;
}
