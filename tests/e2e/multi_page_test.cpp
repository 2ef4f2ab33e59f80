// Multi-page faxes (DCX) through the built programs: each page of the
// converter's DCX is byte for byte the page converted alone, and the
// advisor's settings file is that of the series of the pages, counted one
// after another; names, pipes and new files that cannot take a DCX; page
// tables longer than a DCX may have; pages rewritten after their check.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "support/dialogue.h"
#include "support/pcx_fixture.h"
#include "support/program_runner.h"

namespace {

namespace fs = std::filesystem;
using fixture::Bytes;
using namespace dialogue::tonarix;

std::string without(std::string text, const std::string& part) {
  for (auto at = text.find(part); at != std::string::npos; at = text.find(part)) text.erase(at, part.size());
  return text;
}

const std::vector<Bytes>& scanPages() {
  static const std::vector<Bytes> pages = [] {
    fixture::MonoOptions whiteFirst;
    whiteFirst.whiteFirstMap = true;
    return std::vector<Bytes>{fixture::monoPcx(fixture::noiseScan(96, 60, 1, 30)),
                              fixture::monoPcx(fixture::noiseScan(40, 90, 2, 70), whiteFirst),
                              fixture::monoPcx(fixture::noiseScan(200, 12, 3))};
  }();
  return pages;
}

// Colour pages of every kind the converter takes, mixed in one fax, and a
// second 256-colour page of another palette.
const std::vector<Bytes>& colourPages() {
  static const std::vector<Bytes> pages = [] {
    const fixture::Indexed image = fixture::noiseIndexed(30, 20, 7);
    return std::vector<Bytes>{
        fixture::colourPcx(fixture::noiseIndexed(40, 30, 9)),
        fixture::layoutPcx(image, fixture::ColourLayout::rgb),
        fixture::layoutPcx(fixture::withColours(image, 16), fixture::ColourLayout::planes16),
        fixture::layoutPcx(fixture::withColours(image, 4), fixture::ColourLayout::packed4),
        fixture::colourPcx(fixture::noiseIndexed(36, 24, 13)),
    };
  }();
  return pages;
}

// A settings file for switch 1: gamma 1.8, brightness 12, contrast 9.
Bytes settingsForSwitch1() {
  Bytes bytes(164, 0);
  const auto put = [&](std::size_t at, std::uint32_t value) {
    for (std::size_t i = 0; i < 4; ++i) bytes[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
  };
  put(152, 18);
  put(156, 12);
  put(160, 9);
  return bytes;
}

struct PassCase {
  const char* what;
  const std::vector<Bytes>* pages;
  std::vector<std::string> switchArg;  // empty: the questions
  std::string answers;
  std::vector<std::string> questions;  // asked once, for the first page
};

// Every pass: the DCX written holds each page converted alone, in order,
// and standard output is each page's own, the questions asked once.
TEST(MultiPage, EveryPageAsConvertedAlone) {
  const PassCase cases[] = {
      {"scans, direct", &scanPages(), {}, "1.5\n10\n", {kGammaPrompt, kBrightnessPrompt}},
      {"scans, switch 0", &scanPages(), {"0"}, "", {}},
      {"scans, switch 1", &scanPages(), {"1"}, "", {}},
      {"colour, N", &colourPages(), {}, "N\n8\n", {kMenu, kContrastPrompt}},
      {"colour, H", &colourPages(), {}, "H\n0\n", {kMenu, kContrastPrompt}},
      {"colour, Q", &colourPages(), {}, "Q\n32\n", {kMenu, kContrastPrompt}},
      {"colour, E", &colourPages(), {}, "E\n4\n", {kMenu, kContrastPrompt}},
  };
  for (const PassCase& c : cases) {
    SCOPED_TRACE(c.what);
    fixture::TempDir dir;
    fixture::writeFile(dir / dialogue::kSettingsName, settingsForSwitch1());
    std::vector<Bytes> alone;
    std::string expected;
    for (std::size_t k = 0; k < c.pages->size(); ++k) {
      const std::string name = std::string("p").append(std::to_string(k));
      fixture::writeFile(dir / (name + ".pcx"), (*c.pages)[k]);
      std::vector<std::string> args = {name, name + "-new"};
      args.insert(args.end(), c.switchArg.begin(), c.switchArg.end());
      const auto result = fixture::runProgram(TONARIX_PATH, args, c.answers, dir.path());
      ASSERT_EQ(result.status, 0) << result.output;
      alone.push_back(fixture::readFile(dir / (name + "-new.pcx")));
      std::string output = without(result.output, kBanner);
      if (k > 0)
        for (const std::string& question : c.questions) output = without(output, question);
      expected += output;
    }
    fixture::writeFile(dir / "fax.dcx", fixture::dcxFile(*c.pages));
    std::vector<std::string> args = {"fax", "new"};
    args.insert(args.end(), c.switchArg.begin(), c.switchArg.end());
    const auto result = fixture::runProgram(TONARIX_PATH, args, c.answers, dir.path());
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.output, expected + kBanner);
    EXPECT_EQ(result.errors, "");
    EXPECT_EQ(fixture::readFile(dir / "new.dcx"), fixture::dcxFile(alone));
  }
}

// The settings file after the fax is the one the series of its pages
// leaves, with switch 1, with switch 2 on a stored histogram, and named at
// the prompt; each page's size lines are printed in order.
TEST(MultiPage, AdvisorCountsAsTheSeriesOfPages) {
  const std::vector<Bytes>& pages = scanPages();
  const struct {
    const char* what;
    bool combine;
    bool prompted;
  } cases[] = {{"switch 1", false, false}, {"switch 2", true, false}, {"named at the prompt", false, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fixture::TempDir series;
    fixture::TempDir fax;
    if (c.combine) {
      // Something stored by an earlier run to add to.
      fixture::writeFile(series / "earlier.pcx", fixture::monoPcx(fixture::noiseScan(66, 66, 9)));
      ASSERT_EQ(fixture::runProgram(TONALOG_PATH, {"earlier", "1"}, "", series.path()).status, 0);
      fs::copy_file(series / dialogue::kSettingsName, fax / dialogue::kSettingsName);
    }
    std::string sizeLines;
    for (std::size_t k = 0; k < pages.size(); ++k) {
      const std::string name = std::string("p").append(std::to_string(k));
      fixture::writeFile(series / (name + ".pcx"), pages[k]);
      const bool first = k == 0 && !c.combine;
      const auto result = fixture::runProgram(TONALOG_PATH, {name, first ? "1" : "2"}, "", series.path());
      ASSERT_EQ(result.status, 0) << result.output;
      sizeLines += result.output.substr(0, result.output.find("\r") + 1);
    }
    fixture::writeFile(fax / "fax.dcx", fixture::dcxFile(pages));
    const auto result =
        c.prompted ? fixture::runProgram(TONALOG_PATH, {}, "fax\nn", fax.path())
                   : fixture::runProgram(TONALOG_PATH, {"fax", c.combine ? "2" : "1"}, "", fax.path());
    EXPECT_EQ(result.status, 0) << result.output;
    EXPECT_EQ(result.errors, "");
    EXPECT_EQ(fixture::readFile(fax / dialogue::kSettingsName),
              fixture::readFile(series / dialogue::kSettingsName));
    std::string pageLines;
    for (std::size_t at = result.output.find("Monochrome"); at != std::string::npos;
         at = result.output.find("Monochrome", at + 1))
      pageLines += result.output.substr(at, result.output.find("\r", at) + 1 - at);
    EXPECT_EQ(pageLines, sizeLines);
  }
}

// A fax is found under .dcx or .DCX when .pcx and .PCX fail, a new name
// without an extension gets .dcx, and a DCX is known by its bytes under any
// name; a piped fax is read as one in a file.
TEST(MultiPage, NamesAndPipes) {
  const Bytes fax = fixture::dcxFile(scanPages());
  fixture::TempDir reference;
  fixture::writeFile(reference / "fax.dcx", fax);
  ASSERT_EQ(fixture::runProgram(TONARIX_PATH, {"fax.dcx", "new.dcx", "0"}, "", reference.path()).status, 0);
  ASSERT_EQ(fixture::runProgram(TONALOG_PATH, {"fax.dcx", "1"}, "", reference.path()).status, 0);
  const Bytes converted = fixture::readFile(reference / "new.dcx");
  const Bytes settings = fixture::readFile(reference / dialogue::kSettingsName);

  const std::string tonarix = fixture::shellQuoted(TONARIX_PATH);
  const std::string tonalog = fixture::shellQuoted(TONALOG_PATH);
  const struct {
    const char* what;
    std::string file;  // where the fax is put
    std::string command;
    std::string newFile;  // what the converter writes; empty for the advisor
  } cases[] = {
      {"found as .dcx", "fax.dcx", tonarix + " fax new 0", "new.dcx"},
      {"found as .DCX", "FAX.DCX", tonarix + " FAX new 0", "new.dcx"},
      {"a DCX named .pcx", "fax.pcx", tonarix + " fax new.pcx 0", "new.pcx"},
      {"piped to the converter", "fax.dcx", "cat fax.dcx | " + tonarix + " /dev/stdin new 0", "new.dcx"},
      {"process substitution", "fax.dcx", tonarix + " <(cat fax.dcx) new 0", "new.dcx"},
      {"advisor finds .DCX", "FAX.DCX", tonalog + " FAX 1", ""},
      {"piped to the advisor", "fax.dcx", "cat fax.dcx | " + tonalog + " /dev/stdin 1", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fixture::TempDir dir;
    fixture::writeFile(dir / c.file, fax);
    const auto result = fixture::runShell(c.command, dir.path());
    EXPECT_EQ(result.status, 0) << result.output;
    EXPECT_EQ(result.errors, "");
    if (c.newFile.empty()) {
      EXPECT_EQ(fixture::readFile(dir / dialogue::kSettingsName), settings);
    } else {
      EXPECT_EQ(fixture::readFile(dir / c.newFile), converted);
    }
  }
}

// A DCX has its page table written last, at its start: a device or FIFO
// as the new file is refused before anything is written, and never waited on.
TEST(MultiPage, NewFileMustBeARegularFile) {
  const struct {
    const char* what;
    std::string newName;
    bool fifo;
  } cases[] = {{"the null device", "/dev/null", false}, {"a FIFO", "pipe", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fixture::TempDir dir;
    fixture::writeFile(dir / "fax.dcx", fixture::dcxFile(scanPages()));
    if (c.fifo) {
      ASSERT_EQ(mkfifo((dir / c.newName).c_str(), 0666), 0);
    }
    const auto before = fixture::stateOf(dir.path());
    const auto result = fixture::runProgram(TONARIX_PATH, {"fax", c.newName, "0"}, "", dir.path());
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.output, "can't open new file " + c.newName + ".");
    EXPECT_EQ(fixture::stateOf(dir.path()), before);
  }
}

void putLong(Bytes& bytes, std::size_t at, std::uint32_t value) {
  for (std::size_t i = 0; i < 4; ++i) bytes[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

// A DCX whose table has one entry for each page, however many, then a
// closing 0, and the pages right after it: as another writer might make
// it, where this system writes 1024 entries (fixture::dcxFile).
Bytes faxOfEveryPage(const std::vector<Bytes>& pages) {
  Bytes file(4 + 4 * (pages.size() + 1), 0);
  putLong(file, 0, 987654321);
  for (std::size_t k = 0; k < pages.size(); ++k) {
    putLong(file, 4 + 4 * k, static_cast<std::uint32_t>(file.size()));
    file.insert(file.end(), pages[k].begin(), pages[k].end());
  }
  return file;
}

// The weight a settings file holds: whole blocks of 16 x 16 cells counted.
std::uint32_t storedWeight(const Bytes& settings) {
  std::uint32_t weight = 0;
  for (std::size_t i = 0; i < 4; ++i) weight |= static_cast<std::uint32_t>(settings.at(148 + i)) << (8 * i);
  return weight;
}

// A table whose 1024 entries all name pages is whole when the first page
// follows it at byte 4100, or a closing 0 follows it; one that goes on is
// refused by both programs before anything is written, never cut to 1024.
TEST(MultiPage, NoMorePagesThanTheTableHolds) {
  const Bytes page = fixture::monoPcx(fixture::noiseScan(96, 96, 5));  // one block of cells
  const std::vector<Bytes> most(1024, page);
  const struct {
    const char* what;
    Bytes fax;
    bool taken;
  } cases[] = {
      {"1024 pages as written here", fixture::dcxFile(most), true},
      {"1024 pages and a closing 0", faxOfEveryPage(most), true},
      {"1025 pages", faxOfEveryPage(std::vector<Bytes>(1025, page)), false},
      {"1100 pages", faxOfEveryPage(std::vector<Bytes>(1100, page)), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fixture::TempDir dir;
    fixture::writeFile(dir / "fax.dcx", c.fax);
    const auto before = fixture::stateOf(dir.path());
    const auto converted = fixture::runProgram(TONARIX_PATH, {"fax", "new", "0"}, "", dir.path());
    const auto counted = fixture::runProgram(TONALOG_PATH, {"fax", "1"}, "", dir.path());
    if (c.taken) {
      EXPECT_EQ(converted.status, 0);
      EXPECT_EQ(fixture::dcxPages(fixture::readFile(dir / "new.dcx")).size(), 1024u);
      EXPECT_EQ(counted.status, 0);
      EXPECT_EQ(storedWeight(fixture::readFile(dir / dialogue::kSettingsName)), 1024u);
    } else {
      EXPECT_EQ(converted.status, 1);
      EXPECT_EQ(converted.output, kTooManyPages);
      EXPECT_EQ(counted.status, 1);
      EXPECT_EQ(counted.output, "\n The page table of fax.dcx lists more than 1024 pages, sorry!");
      EXPECT_EQ(fixture::stateOf(dir.path()), before);
    }
  }
}

// The converter's own DCX of 1024 pages is taken again whole.
TEST(MultiPage, OwnFaxOfTheMostPagesTakenAgain) {
  fixture::TempDir dir;
  fixture::writeFile(dir / "fax.dcx", fixture::dcxFile(std::vector<Bytes>(1024, scanPages()[0])));
  ASSERT_EQ(fixture::runProgram(TONARIX_PATH, {"fax", "gray", "0"}, "", dir.path()).status, 0);
  const auto again = fixture::runProgram(TONARIX_PATH, {"gray", "again"}, "Q\n0\n", dir.path());
  EXPECT_EQ(again.status, 0);
  EXPECT_EQ(fixture::dcxPages(fixture::readFile(dir / "again.dcx")).size(), 1024u);
}

// Where page k of fixture::dcxFile(pages) starts.
std::size_t pageStart(const std::vector<Bytes>& pages, std::size_t k) {
  std::size_t at = 4100;
  for (std::size_t j = 0; j < k; ++j) at += pages[j].size();
  return at;
}

// A rewrite of the fax on disk while a program waits after its check.
using Rewrite = std::function<void(const fs::path& fax, const std::vector<Bytes>& pages)>;

// Bytes of page k's header set: (offset in the header, value).
Rewrite header(std::size_t k, std::vector<std::pair<std::size_t, std::uint8_t>> bytes) {
  return [=](const fs::path& fax, const std::vector<Bytes>& pages) {
    std::fstream file(fax, std::ios::in | std::ios::out | std::ios::binary);
    for (const auto& [field, value] : bytes) {
      file.seekp(static_cast<std::streamoff>(pageStart(pages, k) + field));
      file.put(static_cast<char>(value));
    }
  };
}

// Page k made 3 x 3 pixels (Xmax and Ymax 2): a scan of no cells.
Rewrite threeByThree(std::size_t k) { return header(k, {{8, 2}, {9, 0}, {10, 2}, {11, 0}}); }

// The fax loses its last bytes.
Rewrite cutBy(std::size_t bytes) {
  return [=](const fs::path& fax, const std::vector<Bytes>&) {
    fs::resize_file(fax, fs::file_size(fax) - bytes);
  };
}

// The names a folder holds, sorted.
std::vector<std::string> namesIn(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

struct RewriteCase {
  const char* what;
  std::vector<Bytes> pages;
  Rewrite rewrite;
  bool cut;  // the run ends as truncated; else as if nothing was rewritten
};

// A page is converted or counted by the plan its check made, however its
// header reads when its turn comes: a later page made 3 x 3, 8-bit or
// true colour gives the DCX the fax gave before (never a page of width 0),
// and a fax cut short since ends the run as truncated, leaving no file.
// The converter waits at its first question, the advisor on its output
// while it counts a first page of many rows.
TEST(MultiPage, PagesRewrittenAfterTheirCheck) {
  const std::vector<Bytes>& scans = scanPages();
  const std::vector<Bytes> colour = {colourPages()[1], colourPages()[3], colourPages()[0]};
  const RewriteCase converterCases[] = {
      {"a later scan made 3 x 3", scans, threeByThree(2), false},
      {"a later scan made 8-bit", scans, header(1, {{3, 8}}), false},
      {"a later 4-colour page made 256 colours", colour, header(1, {{3, 8}}), false},
      {"a 256-colour page made true colour", colour, header(2, {{65, 3}}), false},
      {"a scan fax cut inside its last page", scans, cutBy(scans.back().size() / 2), true},
      {"a colour fax cut inside its last palette", colour, cutBy(100), true},
  };
  for (const RewriteCase& c : converterCases) {
    SCOPED_TRACE(c.what);
    const bool scan = c.pages[0] == scans[0];
    const std::string answers = scan ? "1.5\n10\n" : "N\n8\n";
    const std::string pausedAt = scan ? kGammaPrompt : kMenu;
    fixture::TempDir unchanged;
    fixture::writeFile(unchanged / "fax.dcx", fixture::dcxFile(c.pages));
    const auto expected = fixture::runProgram(TONARIX_PATH, {"fax", "new"}, answers, unchanged.path());
    ASSERT_EQ(expected.status, 0);
    fixture::TempDir dir;
    fixture::writeFile(dir / "fax.dcx", fixture::dcxFile(c.pages));
    const auto result = fixture::runPausing(
        TONARIX_PATH,
        {"fax", "new"},
        dir.path(),
        pausedAt,
        [&] { c.rewrite(dir / "fax.dcx", c.pages); },
        answers);
    if (c.cut) {
      EXPECT_EQ(result.status, 1);
      EXPECT_TRUE(result.output.ends_with(kTruncated)) << result.output;
      EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"fax.dcx"});
    } else {
      EXPECT_EQ(result.status, 0);
      EXPECT_EQ(result.output, expected.output);
      EXPECT_EQ(fixture::readFile(dir / "new.dcx"), fixture::readFile(unchanged / "new.dcx"));
    }
  }

  // The advisor's output fills its pipe long before the first page's last
  // row: it waits there, every header read already, while the fax changes.
  const std::vector<Bytes> counted = {fixture::monoPcx(fixture::noiseScan(48, 36000, 4)), scans[1], scans[2]};
  const RewriteCase advisorCases[] = {
      {"a later scan made 3 x 3", counted, threeByThree(1), false},
      {"a later scan made 8-bit", counted, header(2, {{3, 8}}), false},
      {"a later scan made true colour", counted, header(1, {{3, 8}, {65, 3}}), false},
      {"the fax cut inside its last page", counted, cutBy(scans[2].size() / 2), true},
  };
  for (const RewriteCase& c : advisorCases) {
    SCOPED_TRACE(std::string("advisor: ") + c.what);
    fixture::TempDir unchanged;
    fixture::writeFile(unchanged / "fax.dcx", fixture::dcxFile(c.pages));
    const auto expected = fixture::runProgram(TONALOG_PATH, {"fax.dcx", "1"}, "", unchanged.path());
    ASSERT_EQ(expected.status, 0);
    fixture::TempDir dir;
    fixture::writeFile(dir / "fax.dcx", fixture::dcxFile(c.pages));
    const auto result = fixture::runPausing(
        TONALOG_PATH,
        {"fax.dcx", "1"},
        dir.path(),
        "Monochrome PCX  file is",
        [&] { c.rewrite(dir / "fax.dcx", c.pages); },
        "");
    if (c.cut) {
      EXPECT_EQ(result.status, 1);
      EXPECT_TRUE(result.output.ends_with("\n The scan fax.dcx is truncated, sorry!"));
      EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"fax.dcx"});
    } else {
      EXPECT_EQ(result.status, 0);
      EXPECT_EQ(result.output, expected.output);
      EXPECT_EQ(fixture::readFile(dir / dialogue::kSettingsName),
                fixture::readFile(unchanged / dialogue::kSettingsName));
    }
  }
}

}  // namespace
