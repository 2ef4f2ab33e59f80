// The advisor run end to end: counting scans into the histogram, the
// suggestion shown in the chart, the settings file it leaves, its failures,
// and the converter taking the suggested settings.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "support/dialogue.h"
#include "support/full_disk.h"
#include "support/pcx_fixture.h"
#include "support/program_runner.h"

namespace {

namespace fs = std::filesystem;
using dialogue::kSettingsName;
using fixture::Bytes;
using namespace dialogue::tonalog;
using fixture::progressLines;

using Counts = std::array<std::int32_t, 37>;

// The histogram expected of scans: their cell levels, counted independently.
Counts countsOf(const std::vector<const fixture::Scan*>& scans) {
  Counts counts{};
  for (const auto* scan : scans)
    for (const std::uint8_t level : fixture::cellLevels(*scan)) ++counts[level];
  return counts;
}

Counts times(Counts counts, int factor) {
  for (auto& count : counts) count *= factor;
  return counts;
}

// The 164 bytes of the settings file: 37 counts, weight, gamma in tenths,
// brightness, contrast, each 32-bit little-endian.
Bytes settingsBytes(const Counts& counts, std::int32_t weight, std::int32_t tenths, std::int32_t brightness,
                    std::int32_t contrast) {
  Bytes bytes;
  auto put = [&](std::int32_t value) {
    const auto bits = static_cast<std::uint32_t>(value);
    for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<std::uint8_t>(bits >> (8 * i)));
  };
  for (const auto count : counts) put(count);
  for (const auto value : {weight, tenths, brightness, contrast}) put(value);
  return bytes;
}

Bytes firstBytes(const Bytes& bytes, std::size_t count) {
  return Bytes(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(std::min(count, bytes.size())));
}

std::string sizes(int w, int h) {
  return "Monochrome PCX  file is " + std::to_string(w) + " x " + std::to_string(h) +
         "\nGray - level conversion will be " + std::to_string(w / 6) + " x " + std::to_string(h / 6) + "\n";
}

// The chart as its layout is laid down, in code page 437 bytes: 15 rows of
// bars on a logarithmic scale, the settings box on rows 4 to 12.
std::string chart(const Counts& counts, const char* gamma, int brightness, int contrast) {
  constexpr char kDark = '\262', kLight = '\260';
  char brightnessLine[64], contrastLine[64];
  std::snprintf(brightnessLine, sizeof brightnessLine, "   \272    Brightness = %3d     \272", brightness);
  std::snprintf(contrastLine, sizeof contrastLine, "   \272    Contrast = %2d        \272", contrast);
  const std::string edge(25, '\315');
  const std::string inside = "   \272                         \272";
  struct Row {
    const char* opening;
    std::int32_t threshold;
    char fill;
    std::string box;
  };
  const Row rows[15] = {
      {"\n Count   \263", 470000, kDark, ""},
      {"\n 100,000 \264", 100000, kLight, ""},
      {"\n         \263", 47000, kDark, ""},
      {"\n         \263", 22000, kDark, "   \311" + edge + "\273"},
      {"\n  10,000 \264", 10000, kLight, "   \272    Sugested  Tonarix    \272"},
      {"\n         \263", 4700, kDark, "   \272         Settings:       \272"},
      {"\n         \263", 2200, kDark, inside},
      {"\n   1,000 \264", 1000, kLight, std::string("   \272    Gamma = ") + gamma + "          \272"},
      {"\n         \263", 470, kDark, brightnessLine},
      {"\n         \263", 220, kDark, contrastLine},
      {"\n     100 \264", 100, kLight, inside},
      {"\n         \263", 47, kDark, "   \310" + edge + "\274"},
      {"\n         \263", 22, kDark, ""},
      {"\n      10 \264", 10, kLight, ""},
      {"\n         \263", 5, kDark, ""},
  };
  std::string text = "\n           QUANITY OF EACH GRAY-LEVEL IN RAW SCAN(s)";
  for (const Row& row : rows) {
    text += row.opening;
    for (const auto count : counts) text += count > row.threshold ? row.fill : '\377';
    text += row.box;
  }
  return text + "\n         \300" + std::string(37, '\304') +
         "\n                    111111111122222222223333333" +
         "\n          0123456789012345678901234567890123456" +
         "\n          \300 Black     -Gray Levels-     White \331";
}

// A 603 x 800 scan: 100 x 133 cells, 48 blocks of 16 x 16 cells, so a
// level needs more than 3 cells to be a black or white point. Three cells
// are all black, exactly that threshold; every level from 3 to 36 has
// about 391 cells. The spare columns and lines are white and never counted.
// Black point 3, white point 36: gamma 1.6, brightness -26, contrast 6.
fixture::Scan gradedScan() {
  fixture::Scan scan{603, 800, std::vector<std::uint8_t>(603 * 800, 1)};
  for (int cy = 0; cy < 133; ++cy)
    for (int cx = 0; cx < 100; ++cx) {
      const int i = cy * 100 + cx;
      const int level = i < 3 ? 0 : 3 + (i - 3) % 34;
      for (int p = 0; p < 36; ++p) scan.at(cx * 6 + p % 6, cy * 6 + p / 6) = p < level ? 1 : 0;
    }
  return scan;
}
constexpr std::int32_t kGradedWeight = 48;

class Tonalog : public testing::Test {
 protected:
  fixture::RunResult run(const std::vector<std::string>& args, const std::string& answers = "") {
    return fixture::runProgram(TONALOG_PATH, args, answers, dir.path());
  }
  void put(const std::string& name, const Bytes& bytes) { fixture::writeFile(dir / name, bytes); }
  bool exists(const std::string& name) const { return fs::exists(dir / name); }
  Bytes read(const std::string& name) const { return fixture::readFile(dir / name); }

  fixture::TempDir dir;
  const fixture::Scan graded = gradedScan();
};

TEST_F(Tonalog, SwitchOneCountsTheScanAndWritesTheSettingsOverTheOldFile) {
  put("scan.pcx", fixture::monoPcx(graded));
  // A longer file is written over in its first 164 bytes and keeps the rest.
  put(kSettingsName, Bytes(200, 0xAB));
  const auto result = run({"scan", "1"});
  ASSERT_EQ(result.status, 0) << result.output;
  const Counts counts = countsOf({&graded});
  EXPECT_EQ(result.output, sizes(603, 800) + progressLines(133) + chart(counts, "1.6", -26, 6) + kBanner);

  const Bytes settings = read(kSettingsName);
  ASSERT_EQ(settings.size(), 200u);
  EXPECT_EQ(firstBytes(settings, 164), settingsBytes(counts, kGradedWeight, 16, -26, 6));
  EXPECT_EQ(Bytes(settings.begin() + 164, settings.end()), Bytes(36, 0xAB));
}

TEST_F(Tonalog, SwitchTwoAddsTheScanToTheStoredHistogram) {
  put("scan.pcx", fixture::monoPcx(graded));
  ASSERT_EQ(run({"scan.pcx", "1"}).status, 0);
  // The stored settings play no part in the next suggestion.
  Bytes stored = read(kSettingsName);
  std::fill(stored.begin() + 152, stored.end(), 0x7F);
  put(kSettingsName, stored);
  ASSERT_EQ(run({"scan", "2"}).status, 0);
  const auto third = run({"scan", "2"});
  ASSERT_EQ(third.status, 0) << third.output;

  // Three times the threshold at level 0 still is no black point.
  const Counts counts = times(countsOf({&graded}), 3);
  EXPECT_EQ(third.output, sizes(603, 800) + progressLines(133) + chart(counts, "1.6", -26, 6) + kBanner);
  EXPECT_EQ(read(kSettingsName), settingsBytes(counts, 3 * kGradedWeight, 16, -26, 6));
}

// A batch of pages counted at once: every run that adds its scan holds the
// settings file from its read to its write, so none of the counts is lost;
// and runs that make the file at once never fail for another's making it.
TEST_F(Tonalog, RunsAtOnceAddEveryScan) {
  put("scan.pcx", fixture::monoPcx(graded));
  const std::string tonalog = fixture::shellQuoted(TONALOG_PATH);
  const auto fresh =
      fixture::runShell("for i in $(seq 12); do " + tonalog + " scan 1 > /dev/null & done; wait; " + tonalog +
                            " scan 1 > /dev/null",
                        dir.path());
  ASSERT_EQ(fresh.status, 0);
  ASSERT_EQ(read(kSettingsName), settingsBytes(countsOf({&graded}), kGradedWeight, 16, -26, 6));
  const auto batch = fixture::runShell("failed=0; for i in $(seq 20); do " + tonalog +
                                           " scan 2 > /dev/null & pids+=($!); done; "
                                           "for p in ${pids[@]}; do wait $p || failed=1; done; exit $failed",
                                       dir.path());
  EXPECT_EQ(batch.status, 0);
  // The counts and the weight: 21 scans.
  EXPECT_EQ(firstBytes(read(kSettingsName), 152),
            firstBytes(settingsBytes(times(countsOf({&graded}), 21), 21 * kGradedWeight, 0, 0, 0), 152));
  // Runs that each make the missing file: one makes it, the others write over it.
  fs::remove(dir / kSettingsName);
  const auto makers = fixture::runShell("failed=0; for i in $(seq 12); do " + tonalog +
                                            " scan 1 > /dev/null & pids+=($!); done; "
                                            "for p in ${pids[@]}; do wait $p || failed=1; done; exit $failed",
                                        dir.path());
  EXPECT_EQ(makers.status, 0);
  EXPECT_EQ(read(kSettingsName), settingsBytes(countsOf({&graded}), kGradedWeight, 16, -26, 6));
}

// The settings file is locked only for its update, after the scan is
// counted: a run whose scan blocks (a FIFO nobody writes yet) keeps no
// other run waiting, and still adds its scan to what the file holds when
// its turn comes. A run that does wait says so on standard error, once,
// and its standard output is the same; a file put in place of the one
// waited for gets the scan instead.
TEST_F(Tonalog, TheSettingsLockIsHeldOnlyForTheUpdate) {
  put("scan.pcx", fixture::monoPcx(graded));
  ASSERT_EQ(run({"scan", "1"}).status, 0);
  const std::string tonalog = fixture::shellQuoted(TONALOG_PATH);
  const std::string tonarix = fixture::shellQuoted(TONARIX_PATH);
  ASSERT_EQ(mkfifo((dir / "slow.pcx").c_str(), 0600), 0);
  const auto slow = fixture::runShell(tonalog +
                                          " slow 2 > slow.out & slow=$!; sleep 0.5; "
                                          "timeout 5 " +
                                          tonalog +
                                          " scan 1 > /dev/null || exit 3; "
                                          "timeout 5 " +
                                          tonarix +
                                          " scan out 1 > /dev/null || exit 4; "
                                          "cat scan.pcx > slow.pcx; wait $slow",
                                      dir.path());
  EXPECT_EQ(slow.status, 0) << slow.errors;
  EXPECT_EQ(slow.errors, "");
  const Counts twice = times(countsOf({&graded}), 2);
  EXPECT_EQ(read(kSettingsName), settingsBytes(twice, 2 * kGradedWeight, 16, -26, 6));

  const std::string expected = run({"scan", "1"}).output;
  // The other run holds the lock for longer than the second of trying
  // without waiting, however late this one starts on a busy machine.
  const auto waited = fixture::runShell(
      "flock TONASTAT.\\$\\$\\$ sh -c 'touch held; sleep 3' & "
      "while [ ! -e held ]; do sleep 0.01; done; " +
          tonalog + " scan 1; status=$?; rm held; exit $status",
      dir.path());
  EXPECT_EQ(waited.status, 0);
  EXPECT_EQ(waited.output, expected);
  EXPECT_EQ(waited.errors, "Waiting for another run to finish with TONASTAT.$$$ ...\n");

  // Renamed over while the run waits for the old file's lock.
  const Bytes replacement = settingsBytes(times(countsOf({&graded}), 5), 5 * kGradedWeight, 0, 0, 0);
  put("replacement", replacement);
  const auto replaced = fixture::runShell("exec 3< TONASTAT.\\$\\$\\$; flock 3; " + tonalog +
                                              " scan 2 3<&- > /dev/null 2>&1 & sleep 0.3; "
                                              "mv replacement TONASTAT.\\$\\$\\$; exec 3<&-; wait $!",
                                          dir.path());
  EXPECT_EQ(replaced.status, 0);
  EXPECT_EQ(read(kSettingsName), settingsBytes(times(countsOf({&graded}), 6), 6 * kGradedWeight, 16, -26, 6));
}

// Bands of eight cells (48 pixels) white, black, then noise, each row of
// cells starting a band later: stretches of one level that end and change
// to another, and stretches broken in the middle.
fixture::Scan bandedScan() {
  fixture::Scan scan = fixture::noiseScan(1000, 100, 8);
  for (int y = 0; y < scan.height; ++y)
    for (int x = 0; x < scan.width; ++x) {
      const int band = (x / 48 + y / 6) % 3;
      if (band < 2) scan.at(x, y) = band == 0 ? 1 : 0;
    }
  return scan;
}

TEST_F(Tonalog, CountsTheCellLevelsOfAnyMonochromeScan) {
  fixture::MonoOptions whiteFirst;
  whiteFirst.whiteFirstMap = true;
  struct Case {
    const char* what;
    fixture::Scan scan;
    fixture::MonoOptions options;
    std::int32_t weight;
  };
  const Case cases[] = {
      {"1166 cells a row", fixture::noiseScan(7000, 100, 1, 30), {}, 72},
      {"line length not a multiple of 3 bytes", fixture::noiseScan(1712, 30, 2), {}, 0},
      {"96 x 96: one block", fixture::noiseScan(96, 96, 3, 70), {}, 1},
      {"95 wide: no whole block", fixture::noiseScan(95, 200, 4), {}, 0},
      {"white-first colour map", fixture::noiseScan(300, 100, 5, 20), whiteFirst, 3},
      {"5 wide: no cells", fixture::noiseScan(5, 60, 6), {}, 0},
      {"5 high: no cells", fixture::noiseScan(60, 5, 7), {}, 0},
      {"bands of one level", bandedScan(), {}, 10},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove(dir / kSettingsName);
    put("scan.pcx", fixture::monoPcx(c.scan, c.options));
    const auto result = run({"scan", "1"});
    ASSERT_EQ(result.status, 0) << result.output;
    const std::string counting = sizes(c.scan.width, c.scan.height) + progressLines(c.scan.height / 6);
    EXPECT_TRUE(result.output.starts_with(counting + "\n           QUANITY"));
    const Bytes counts = settingsBytes(countsOf({&c.scan}), c.weight, 0, 0, 0);
    EXPECT_EQ(firstBytes(read(kSettingsName), 152), firstBytes(counts, 152));
  }
}

TEST_F(Tonalog, AddsTheWeightOfTheLargestScansWithoutWrapping) {
  // 65535 x 9312 pixels, all black: 10922 x 1552 cells, 682 x 97 = 66154
  // blocks, more than 16 bits hold.
  Bytes file(128, 0);
  auto putWord = [&](std::size_t at, int value) {
    file[at] = static_cast<std::uint8_t>(value & 0xFF);
    file[at + 1] = static_cast<std::uint8_t>(value >> 8);
  };
  file[0] = 10;
  file[2] = 1;
  file[3] = 1;
  putWord(8, 65534);
  putWord(10, 9311);
  file[65] = 1;
  putWord(66, 8192);
  for (int line = 0; line < 9312; ++line) {
    for (int k = 0; k < 130; ++k) file.insert(file.end(), {255, 0});  // 130 runs of 63 bytes
    file.insert(file.end(), {194, 0});                                // and one of 2
  }
  put("huge.pcx", file);
  const auto result = run({"huge", "1"});
  ASSERT_EQ(result.status, 0) << result.output.substr(0, 200);
  Counts counts{};
  counts[0] = 10922 * 1552;
  // Nothing above level 0: the full-range settings.
  EXPECT_EQ(read(kSettingsName), settingsBytes(counts, 66154, 18, 0, 0));
}

TEST_F(Tonalog, InteractiveModeCombinesTheScansNamedAtThePrompt) {
  const auto noise = fixture::noiseScan(100, 60, 9);
  put("graded.pcx", fixture::monoPcx(graded));
  put("noise.pcx", fixture::monoPcx(noise));
  // y, Enter and a digit each ask for another scan; N ends the series.
  const auto result = run({}, "graded\ny\nnoise.pcx\n\ngraded.pcx\n7\nnoise\nN\n");
  ASSERT_EQ(result.status, 0) << result.output;
  const std::string gradedRun = kNamePrompt + sizes(603, 800) + progressLines(133) + kCombineQuestion;
  const std::string noiseRun = kNamePrompt + sizes(100, 60) + progressLines(10) + kCombineQuestion;
  const Counts counts = times(countsOf({&graded, &noise}), 2);
  EXPECT_EQ(result.output,
            gradedRun + noiseRun + gradedRun + noiseRun + chart(counts, "1.6", -26, 6) + kBanner);
  EXPECT_EQ(read(kSettingsName), settingsBytes(counts, 2 * kGradedWeight, 16, -26, 6));

  // Lower-case n ends it too.
  const auto once = run({}, "graded\nn\ngraded\n");
  EXPECT_EQ(once.output, gradedRun + chart(countsOf({&graded}), "1.6", -26, 6) + kBanner);
}

TEST_F(Tonalog, EndOfInputFinishesWithTheScansCounted) {
  put("graded.pcx", fixture::monoPcx(graded));
  const Counts counts = countsOf({&graded});
  const std::string counted = kNamePrompt + sizes(603, 800) + progressLines(133) + kCombineQuestion;
  struct Case {
    const char* what;
    std::string answers, output;
  };
  const Case cases[] = {
      {"at the combine question", "graded\n", counted + chart(counts, "1.6", -26, 6) + kBanner},
      {"at the name prompt", "graded\ny\n", counted + kNamePrompt + chart(counts, "1.6", -26, 6) + kBanner},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove(dir / kSettingsName);
    const auto result = run({}, c.answers);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.output, c.output);
    EXPECT_EQ(read(kSettingsName), settingsBytes(counts, kGradedWeight, 16, -26, 6));
  }
}

TEST_F(Tonalog, SwitchIsTheLowByteOfTheLeadingNumber) {
  put("scan.pcx", fixture::monoPcx(graded));
  const auto single = run({"scan", "1"});
  const Bytes settings = read(kSettingsName);
  for (const char* value : {"257", "1x"}) {
    SCOPED_TRACE(value);
    fs::remove(dir / kSettingsName);
    const auto result = run({"scan", value});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.output, single.output);
    EXPECT_EQ(read(kSettingsName), settings);
  }
}

TEST_F(Tonalog, FailuresLeaveTheSettingsFileAsItWas) {
  const Bytes scan = fixture::monoPcx(graded);
  put("graded.pcx", scan);
  put("colour.pcx", fixture::colourPcx(fixture::noiseIndexed(64, 48, 7)));
  put("cut.pcx", Bytes(scan.begin(), scan.begin() + static_cast<std::ptrdiff_t>(scan.size() / 2)));
  const Bytes old(164, 0x5A);
  struct Case {
    std::vector<std::string> args;
    std::string answers;
    bool settingsExist;
    std::string output;
    bool afterProgress = false;  // the output ends so, after the sizes and progress
  };
  const Case cases[] = {
      {{"graded"}, "", true, kUsage},
      {{"graded", "1", "x"}, "", true, kUsage},
      {{"graded", "0"}, "", true, "Only 1 or 2 are used for the switch"},
      {{"graded", "3"}, "", true, "Only 1 or 2 are used for the switch"},
      // Before any scan is opened, so a missing scan goes unnoticed.
      {{"missing", "2"}, "", false, "can't open settingd file TONASTAT.$$$."},
      {{"missing", "1"}, "", true, "can't open starting file missing.pcx."},
      {{"SCAN.BMP", "2"}, "", true, "can't open starting file SCAN.BMP.pcx."},
      {{},
       "graded\ny\nmissing\n",
       true,
       kNamePrompt + sizes(603, 800) + progressLines(133) + kCombineQuestion + kNamePrompt +
           "can't open starting file missing.pcx."},
      {{"colour", "1"}, "", true, "\n The scan colour.pcx is not a monochrome PCX file, sorry!"},
      {{"colour.pcx", "2"}, "", true, "\n The scan colour.pcx is not a monochrome PCX file, sorry!"},
      {{"cut", "1"}, "", true, "\n The scan cut.pcx is truncated, sorry!", true},
      {{}, "", false, kNamePrompt + "\n Input ended before any scan was counted, sorry!"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.output);
    fs::remove(dir / kSettingsName);
    if (c.settingsExist) put(kSettingsName, old);
    const auto result = run(c.args, c.answers);
    EXPECT_EQ(result.status, 1);
    if (c.afterProgress)
      EXPECT_TRUE(result.output.starts_with(sizes(603, 800) + "Lines remaining = 133.\r") &&
                  result.output.ends_with(c.output))
          << result.output;
    else
      EXPECT_EQ(result.output, c.output);
    if (c.settingsExist)
      EXPECT_EQ(read(kSettingsName), old);
    else
      EXPECT_FALSE(exists(kSettingsName));
  }
}

// The run ends by writing the settings file: a scan that is that file, by
// whatever name or link, is refused before it is counted, in every mode and
// at each name of a series, and nothing is written.
TEST_F(Tonalog, RefusesAScanThatIsTheSettingsFile) {
  const Bytes scan = fixture::monoPcx(graded);
  const std::string counted = kNamePrompt + sizes(603, 800) + progressLines(133) + kCombineQuestion;
  // How other.pcx and the settings file are one file.
  enum class Link { none, hard, symbolic, settingsLinkedToScan };
  struct Case {
    const char* what;
    std::vector<std::string> args;
    std::string answers;
    std::string named;   // the name the scan is refused under
    std::string before;  // what the output holds before the refusal
    Link link = Link::none;
  };
  const std::string settings = kSettingsName;
  const std::string fullPath = (dir / settings).string();
  const Case cases[] = {
      {"by its name", {settings, "1"}, "", settings, ""},
      {"by another spelling, combining", {"./" + settings, "2"}, "", "./" + settings, ""},
      {"by its full path", {fullPath, "1"}, "", fullPath, ""},
      {"a hard link to it", {"other", "1"}, "", "other.pcx", "", Link::hard},
      {"a symbolic link to it, combining", {"other.pcx", "2"}, "", "other.pcx", "", Link::symbolic},
      {"the settings name a link to the scan",
       {"other", "1"},
       "",
       "other.pcx",
       "",
       Link::settingsLinkedToScan},
      {"named at the prompt", {}, settings + "\n", settings, kNamePrompt},
      {"second at the prompt", {}, "graded\ny\nother\n", "other.pcx", counted + kNamePrompt, Link::hard},
  };
  put("graded.pcx", scan);
  const fs::path other = dir / "other.pcx";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove(dir / kSettingsName);
    fs::remove(other);
    put(kSettingsName, scan);
    switch (c.link) {
      case Link::none: break;
      case Link::hard: fs::create_hard_link(dir / kSettingsName, other); break;
      case Link::symbolic: fs::create_symlink(kSettingsName, other); break;
      case Link::settingsLinkedToScan:
        fs::rename(dir / kSettingsName, other);
        fs::create_symlink("other.pcx", dir / kSettingsName);
        break;
    }
    const auto before = fixture::stateOf(dir.path());
    const auto result = run(c.args, c.answers);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.output,
              c.before + "\n The scan " + c.named + " is the settings file TONASTAT.$$$, sorry!");
    EXPECT_EQ(result.errors, "");
    EXPECT_EQ(fixture::stateOf(dir.path()), before);
  }
  // Read through standard input, the scan is still the file it is.
  const auto before = fixture::stateOf(dir.path());
  const auto piped =
      fixture::runShell(fixture::shellQuoted(TONALOG_PATH) + " /dev/stdin 1 < 'TONASTAT.$$$'", dir.path());
  EXPECT_EQ(piped.status, 1);
  EXPECT_EQ(piped.output, "\n The scan /dev/stdin is the settings file TONASTAT.$$$, sorry!");
  EXPECT_EQ(fixture::stateOf(dir.path()), before);
}

TEST_F(Tonalog, ReportsASettingsFileThatCannotBeWritten) {
  put("scan.pcx", fixture::monoPcx(graded));
  const std::string counted =
      sizes(603, 800) + progressLines(133) + chart(countsOf({&graded}), "1.6", -26, 6);
  fs::create_directory(dir / kSettingsName);
  const auto blocked = run({"scan", "1"});
  EXPECT_EQ(blocked.status, 1);
  EXPECT_EQ(blocked.output, counted + "can't open file TONASTAT.$$$.");

  // A full disk: the file this run made is removed again, so that the
  // converter does not take an empty file for settings.
  // No inode left for the file is a full disk too.
  fs::remove(dir / kSettingsName);
  for (const auto exhausted : {fixture::Exhausted::blocks, fixture::Exhausted::inodes}) {
    SCOPED_TRACE(exhausted == fixture::Exhausted::blocks ? "blocks" : "inodes");
    const fs::path folder = dir / (exhausted == fixture::Exhausted::blocks ? "full" : "no-inodes");
    fs::create_directory(folder);
    const fixture::FullDisk disk(folder, exhausted);
    if (!disk.mounted()) GTEST_SKIP() << "cannot mount a file system here (no mount namespace)";
    const auto full = fixture::runProgram(TONALOG_PATH, {"../scan", "1"}, "", folder);
    EXPECT_EQ(full.status, 1);
    EXPECT_EQ(full.output, counted + "\n can't write file TONASTAT.$$$, is the disk full?");
    EXPECT_FALSE(fs::exists(folder / kSettingsName));
    const auto converter = fixture::runProgram(TONARIX_PATH, {"../scan", "/dev/null", "1"}, "", folder);
    EXPECT_EQ(converter.output, "can't open setting file TONASTAT.$$$.");
  }
}

TEST_F(Tonalog, ConverterTakesTheSuggestedSettings) {
  put("scan.pcx", fixture::monoPcx(graded));
  ASSERT_EQ(run({"scan", "1"}).status, 0);
  const auto suggested = fixture::runProgram(TONARIX_PATH, {"scan", "out", "1"}, "", dir.path());
  ASSERT_EQ(suggested.status, 0) << suggested.output;
  const auto out = fixture::decode8Bit(read("out.pcx"));
  ASSERT_TRUE(out.wellFormed);
  EXPECT_EQ(out.width, 100);
  EXPECT_EQ(out.height, 133);

  // The same as with a settings file holding gamma 1.6, brightness -26 and
  // contrast 6 written by hand; not the same as the neutral settings.
  fixture::TempDir other;
  fixture::writeFile(other / "scan.pcx", fixture::monoPcx(graded));
  fixture::writeFile(other / kSettingsName, settingsBytes({}, 0, 16, -26, 6));
  ASSERT_EQ(fixture::runProgram(TONARIX_PATH, {"scan", "byhand", "1"}, "", other.path()).status, 0);
  ASSERT_EQ(fixture::runProgram(TONARIX_PATH, {"scan", "neutral", "0"}, "", other.path()).status, 0);
  EXPECT_EQ(read("out.pcx"), fixture::readFile(other / "byhand.pcx"));
  EXPECT_NE(read("out.pcx"), fixture::readFile(other / "neutral.pcx"));
}

}  // namespace
