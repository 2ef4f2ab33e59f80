// The converter run end to end: command line, dialogue, failures and the
// bytes of the new file, for the direct monochrome pass.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/dialogue.h"
#include "support/pcx_fixture.h"
#include "support/program_runner.h"

namespace {

namespace fs = std::filesystem;
using fixture::Bytes;
using namespace dialogue::tonarix;

// The caller passes the new size instead of having it derived here, so each expectation states its
// own rounding: 600 x 850 gives 100 x 141, because 850 / 6 leaves 4 lines that fill no cell, and 5
// x 5 gives 0 x 0.
std::string sizes(int w, int h, int nw, int nh) {
  return "\nOriginal file is " + std::to_string(w) + " x " + std::to_string(h) + "\nNew file will be " +
         std::to_string(nw) + " x " + std::to_string(nh) + "\n";
}

// Googletest builds a new fixture object for each test, so each starts in its own directory. The
// converter runs with that directory as its working directory, which is why the tests can use bare
// file names for arguments and files alike.
class TonarixDirect : public testing::Test {
 protected:
  // Answers are given in prompt order, one per line: a Y/N reply if the new file exists, then
  // gamma, then brightness. With the empty default, input has already ended at the first prompt.
  fixture::RunResult run(const std::vector<std::string>& args, const std::string& answers = "") {
    return fixture::runProgram(TONARIX_PATH, args, answers, dir.path());
  }
  void put(const std::string& name, const Bytes& bytes) { fixture::writeFile(dir / name, bytes); }
  bool exists(const std::string& name) const { return fs::exists(dir / name); }
  Bytes read(const std::string& name) const { return fixture::readFile(dir / name); }

  fixture::TempDir dir;
};

TEST_F(TonarixDirect, ConvertsAScanToItsCellLevelsWithTheGammaPalette) {
  const auto scan = fixture::noiseScan(600, 850, 1);
  const Bytes input = fixture::monoPcx(scan);
  put("scan.pcx", input);
  const auto result = run({"scan.pcx", "out"}, "1.5\n-100\n");
  // An assertion that stops the test, since the checks below need a finished out.pcx.
  ASSERT_EQ(result.status, 0) << result.output;
  EXPECT_EQ(
      result.output,
      sizes(600, 850, 100, 141) + kGammaPrompt + kBrightnessPrompt + fixture::progressLines(141) + kBanner);

  const auto out = fixture::decode8Bit(read("out.pcx"));
  ASSERT_TRUE(out.wellFormed);
  EXPECT_EQ(out.width, 100);
  EXPECT_EQ(out.height, 141);
  EXPECT_EQ(out.bytesPerLine, 100);
  // Pixels hold the plain cell levels 0 to 36 even though gamma 1.5 and brightness -100 were
  // answered: those settings act through the palette alone.
  EXPECT_EQ(out.pixels, fixture::cellLevels(scan));
  // Header: only the gray-output bytes differ from the input's.
  for (std::size_t i = 0; i < 128; ++i) {
    // Byte 65, the number of planes, is not excepted: scan and gray output both have one, so it
    // must come through unchanged.
    const bool rewritten =
        i == 1 || i == 3 || (i >= 4 && i <= 11) || i == 14 || i == 66 || i == 67 || i == 68;
    if (!rewritten) {
      EXPECT_EQ(out.header[i], input[i]) << "offset " << i;
    }
  }
  EXPECT_EQ(out.header[1], 5);
  EXPECT_EQ(out.header[3], 8);
  EXPECT_EQ(out.header[14], 224);
  EXPECT_EQ(out.header[68], 1);
  // Gamma 1.5 moved down by 100: entries 0..8 black, 9 is 1, 36 is 155.
  ASSERT_EQ(out.palette.size(), 769u);
  EXPECT_EQ(out.palette[0], 12);
  // Entries on both sides of each change: 8 is the last clamped to black, 9 the first above it, 36
  // the highest level, 37 the first unused. For entry 9, 255 * (9/36)^(1/1.5) is about 101, and
  // less 100 leaves 1; for entry 36, 255 - 100 is 155.
  const std::pair<int, int> grays[] = {{0, 0}, {8, 0}, {9, 1}, {36, 155}, {37, 0}, {255, 0}};
  // Byte 0 of the palette is the marker, so c runs from 1: the three bytes of entry 36 are at 109
  // to 111, and all must be equal to make a gray.
  for (const auto& [entry, gray] : grays)
    for (int c = 1; c <= 3; ++c)
      EXPECT_EQ(out.palette[static_cast<std::size_t>(3 * entry + c)], gray) << entry;
}

TEST_F(TonarixDirect, DecodesStandardRowsOfAnyWidth) {
  // BytesPerLine rounded up to even, widths that are not multiples of 8,
  // a window that does not start at 0, and a white-first colour map.
  struct Case {
    int width;
    fixture::MonoOptions options;
  };
  fixture::MonoOptions offset;
  offset.xmin = 100;
  fixture::MonoOptions whiteFirst;
  whiteFirst.whiteFirstMap = true;
  // Four cells of 6 pixels fill exactly 3 bytes. A row of 1712 pixels has 214 bytes, which is 71
  // such groups and one byte over, so the end of the row needs its own handling.
  const Case cases[] = {{1001, {}}, {1712, {}}, {2551, {}}, {607, offset}, {1003, whiteFirst}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.width);
    // The 40 lines make 6 rows of cells and leave 4 lines that must not reach the output.
    const auto scan = fixture::noiseScan(c.width, 40, static_cast<unsigned>(c.width), 60);
    put("scan.pcx", fixture::monoPcx(scan, c.options));
    // If the last output stayed, the next run would ask about overwriting and take the "1" meant
    // for gamma as its reply.
    fs::remove(dir / "out.pcx");
    const auto result = run({"scan", "out.pcx"}, "1\n0\n");
    ASSERT_EQ(result.status, 0) << result.output;
    const auto out = fixture::decode8Bit(read("out.pcx"));
    EXPECT_TRUE(out.wellFormed);
    EXPECT_EQ(out.pixels, fixture::cellLevels(scan));
    // The scan is read from column 0, and so is the output's window.
    EXPECT_EQ(out.header[4], 0);
  }
}

TEST_F(TonarixDirect, UsageUnlessTwoOrThreeArguments) {
  // The counts 0, 1 and 4 lie outside the accepted 2 and 3.
  const std::vector<std::vector<std::string>> argLists = {{}, {"a"}, {"a", "b", "1", "x"}};
  for (const auto& args : argLists) {
    const auto result = run(args);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.output, kUsage);
  }
  EXPECT_TRUE(fs::is_empty(dir.path()));
}

TEST_F(TonarixDirect, CompletesNamesAsTheUserMeantThem) {
  struct Case {
    std::string inputArg, inputFile, newArg, newFile;
  };
  // "page" exists under just that name and is opened without an ending added. OUT.GIF keeps its
  // ending, while OUT.PC gets .pcx although it has a dot. AB is shorter than the ending itself.
  const Case cases[] = {
      {"SCAN", "SCAN.pcx", "OUT", "OUT.pcx"},
      {"SCAN.pcx", "SCAN.pcx", "OUT.GIF", "OUT.GIF"},
      {"page", "page", "OUT.PC", "OUT.PC.pcx"},
      {"SCAN", "SCAN.pcx", "AB", "AB.pcx"},
  };
  const Bytes input = fixture::monoPcx(fixture::noiseScan(12, 12, 5));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.newArg);
    // A directory for each case, so that SCAN.pcx or an output of an earlier case cannot satisfy a
    // later one.
    fixture::TempDir fresh;
    fixture::writeFile(fresh / c.inputFile, input);
    const auto result = fixture::runProgram(TONARIX_PATH, {c.inputArg, c.newArg}, "1\n0\n", fresh.path());
    EXPECT_EQ(result.status, 0) << result.output;
    EXPECT_TRUE(fs::exists(fresh / c.newFile));
  }
}

TEST_F(TonarixDirect, AsksBeforeOverwriting) {
  const Bytes input = fixture::monoPcx(fixture::noiseScan(12, 12, 5));
  put("scan.pcx", input);
  const Bytes old = {1, 2, 3};
  struct Case {
    std::string answers;
    int status;
    bool overwritten;
  };
  // An empty line and the end of input both count as a refusal. An accepted overwrite still needs
  // the gamma and brightness answers after it.
  const Case cases[] = {
      {"n\n", 1, false}, {"\n", 1, false}, {"", 1, false}, {"y\n1\n0\n", 0, true}, {"Yes\n1\n0\n", 0, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.answers);
    // Put back for each case, because an accepted overwrite replaces it.
    put("out.pcx", old);
    const auto result = run({"scan", "out"}, c.answers);
    EXPECT_EQ(result.status, c.status);
    EXPECT_TRUE(result.output.starts_with("\nFile already exists, overwrite Y/N ?")) << result.output;
    EXPECT_EQ(read("out.pcx") != old, c.overwritten);
  }
  // A declined overwrite ends without a message.
  put("out.pcx", old);
  EXPECT_EQ(run({"scan", "out"}, "n\n").output, "\nFile already exists, overwrite Y/N ?");
}

TEST_F(TonarixDirect, FailuresBeforeTheNewFileExistsLeaveNoFile) {
  const Bytes scan = fixture::monoPcx(fixture::noiseScan(12, 12, 5));
  put("scan.pcx", scan);
  struct Case {
    std::vector<std::string> args;
    std::string message;
  };
  // The last two cases name an existing file yet expect no overwrite question, so the check for
  // the same file has to come first. "./scan" matches only after its name is completed and both
  // paths are found to lead to one file.
  const Case cases[] = {
      {{"missing", "out"}, "can't open original file."},
      {{"scan", "out", "2"}, "Only 0 or 1 are used for the switch"},
      {{"scan", "no/such/dir/out"}, "can't open new file no/such/dir/out.pcx."},
      {{"scan", "scan.pcx"}, "\n The new file is the original file, sorry!"},
      {{"scan.pcx", "./scan"}, "\n The new file is the original file, sorry!"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args[1]);
    const auto result = run(c.args, "1\n0\n");
    EXPECT_EQ(result.status, 1);
    // Compared whole: although answers are supplied, no sizes or prompt may appear before the
    // message.
    EXPECT_EQ(result.output, c.message);
    EXPECT_FALSE(exists("out.pcx"));
    EXPECT_EQ(read("scan.pcx"), scan);  // the original is only ever read
  }
}

TEST_F(TonarixDirect, FailuresOnceTheNewFileIsStartedLeaveNoFile) {
  const Bytes good = fixture::monoPcx(fixture::noiseScan(60, 60, 3));
  Bytes twoPlanes = good;  // 2 planes of 8 bits: no kind the converter takes
  twoPlanes[65] = 2;
  twoPlanes[3] = 8;
  Bytes tooSmall = fixture::monoPcx(fixture::noiseScan(5, 5, 3));
  Bytes truncated(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(good.size() - 40));
  struct Case {
    const char* what;
    Bytes input;
    std::string answers, outputTail;
  };
  // With no answers, a run that reached a prompt would end with the "Input ended" message, so the
  // first two cases also show that the scan is refused before any question. 65586 is 65536 + 50
  // and would pass as 50 if cut to 16 bits. The tails that begin with a prompt show that an
  // out-of-range number ends the run and is not asked for again.
  const Case cases[] = {
      {"2 planes of 8 bits", twoPlanes, "", "\n I don't know what type of file this is, sorry!"},
      {"5 x 5 scan", tooSmall, "", sizes(5, 5, 0, 0) + "\n This image is too small to convert, sorry!"},
      {"brightness 101",
       good,
       "1.5\n101\n",
       kBrightnessPrompt + "values allowed for brightness are -100 to +100"},
      {"brightness -101",
       good,
       "1.5\n-101\n",
       kBrightnessPrompt + "values allowed for brightness are -100 to +100"},
      {"brightness past 16 bits",
       good,
       "1.5\n65586\n",
       kBrightnessPrompt + "values allowed for brightness are -100 to +100"},
      {"gamma 0", good, "0\n", kGammaPrompt + "\n Gamma must be a positive number, sorry!"},
      {"gamma -1.5", good, "-1.5\n", kGammaPrompt + "\n Gamma must be a positive number, sorry!"},
      {"no gamma", good, "", kGammaPrompt + "\n Input ended before an answer was given, sorry!"},
      {"no brightness",
       good,
       "1.5\n",
       kBrightnessPrompt + "\n Input ended before an answer was given, sorry!"},
      {"truncated rows", truncated, "1\n0\n", "\n The original file is truncated, sorry!"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove(dir / "out.pcx");
    put("scan.pcx", c.input);
    // Taken after the scan is written and the old output removed, so an equal state afterwards
    // means that no new file is left and the scan is untouched.
    const auto before = fixture::stateOf(dir.path());
    const auto result = run({"scan", "out"}, c.answers);
    EXPECT_EQ(result.status, 1);
    EXPECT_TRUE(result.output.ends_with(c.outputTail)) << result.output;
    EXPECT_EQ(fixture::stateOf(dir.path()), before);
  }
}

TEST_F(TonarixDirect, AcceptsTheBrightnessBoundsAndAsksAgainAfterNonsense) {
  put("scan.pcx", fixture::monoPcx(fixture::noiseScan(60, 60, 3)));
  // The last set has a word before each number: a word repeats the prompt, whereas a number out of
  // range ends the run. "+100" checks that an explicit sign is read.
  for (const char* answers : {"1.5\n100\n", "1.5\n-100\n", "abc\n1.5\nten\n+100\n"}) {
    SCOPED_TRACE(answers);
    fs::remove(dir / "out.pcx");
    const auto result = run({"scan", "out"}, answers);
    EXPECT_EQ(result.status, 0) << result.output;
    // Only the end is compared, since the number of prompts differs between the answer sets.
    EXPECT_TRUE(result.output.ends_with(fixture::progressLines(10) + kBanner));
  }
  // A new name, because out.pcx from the loop would bring up the overwrite question.
  const auto twice = run({"scan", "out2"}, "abc\n1.5\nten\n0\n");
  EXPECT_EQ(twice.output,
            sizes(60, 60, 10, 10) + kGammaPrompt + kGammaPrompt + kBrightnessPrompt + kBrightnessPrompt +
                fixture::progressLines(10) + kBanner);
}

TEST_F(TonarixDirect, ReportsANewFileThatCannotBeWritten) {
  if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  put("scan.pcx", fixture::monoPcx(fixture::noiseScan(600, 600, 3)));
  // /dev/full can be opened but fails each write as a full disk does. Through the link the new
  // file already exists, so the answers have to begin with "y".
  fs::create_symlink("/dev/full", dir / "out.pcx");
  const auto result = run({"scan", "out"}, "y\n1\n0\n");
  EXPECT_EQ(result.status, 1);
  EXPECT_TRUE(result.output.ends_with("\n can't write new file out.pcx, is the disk full?")) << result.output;
}

}  // namespace
