// What a user meets first, in both programs: --help and --version, scan
// names with the upper-case extension of DOS disks, and the console
// conveniences that only a terminal gets (a final new line, a chart in the
// terminal's character set), while pipes keep every byte as before.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "support/dialogue.h"
#include "support/pcx_fixture.h"
#include "support/program_runner.h"
#include "support/terminal_session.h"

namespace {

namespace fs = std::filesystem;
using fixture::Bytes;

const std::string kSwitches =
    "\n"
    "\nAn image may also be a multi-page fax (DCX): its pages are taken in turn."
    "\n"
    "\nEach alone on the command line:"
    "\n  -h, --help   show this text"
    "\n  --version    show the program's name and version"
    "\n";

// What the terminal showed, its new lines as the program wrote them.
std::string withoutCarriageReturns(std::string text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i)
    if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) out += text[i];
  return out;
}

TEST(Everyday, HelpAndVersionAnswerAndTouchNothing) {
  struct Case {
    const char* program;
    std::vector<std::string> args;
    int status;
    std::string output;
  };
  const Case cases[] = {
      {TONARIX_PATH, {"--help"}, 0, dialogue::tonarix::kUsage + kSwitches},
      {TONARIX_PATH, {"-h"}, 0, dialogue::tonarix::kUsage + kSwitches},
      {TONARIX_PATH, {"--version"}, 0, "tonarix 1.02\n"},
      {TONALOG_PATH, {"--help"}, 0, dialogue::tonalog::kUsage + kSwitches},
      {TONALOG_PATH, {"-h"}, 0, dialogue::tonalog::kUsage + kSwitches},
      {TONALOG_PATH, {"--version"}, 0, "tonalog .98\n"},
      // Only as the one argument: with others it is a wrong command line.
      {TONARIX_PATH, {"--help", "a", "1", "x"}, 1, dialogue::tonarix::kUsage},
      {TONALOG_PATH, {"--version", "a", "1"}, 1, dialogue::tonalog::kUsage},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0] + " of " + c.program);
    fixture::TempDir dir;
    // A scan under the switch's name would be opened if it were taken as one.
    fixture::writeFile(dir / (c.args[0] + ".pcx"), fixture::monoPcx(fixture::noiseScan(12, 12, 5)));
    const auto before = fixture::stateOf(dir.path());
    const auto result = fixture::runProgram(c.program, c.args, "", dir.path());
    EXPECT_EQ(result.status, c.status);
    EXPECT_EQ(result.output, c.output);
    EXPECT_EQ(fixture::stateOf(dir.path()), before);
  }
}

// A name without extension finds the scan under ".pcx" first, else under
// ".PCX", and the run is the same as with the whole name typed.
TEST(Everyday, UpperCaseExtensionIsFound) {
  const Bytes upper = fixture::monoPcx(fixture::noiseScan(60, 48, 3));
  const Bytes lower = fixture::monoPcx(fixture::noiseScan(60, 48, 4));
  struct Case {
    const char* what;
    std::vector<std::string> files;  // present, each with its own scan
    std::string arg;
    std::string whole;  // the same scan named in full
  };
  const Case cases[] = {
      {"only SCAN.PCX", {"SCAN.PCX"}, "SCAN", "SCAN.PCX"},
      {"both spellings", {"SCAN.PCX", "SCAN.pcx"}, "SCAN", "SCAN.pcx"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const bool advisor : {false, true}) {
      Bytes results[2];
      std::string outputs[2];
      const std::string names[2] = {c.arg, c.whole};
      for (int k = 0; k < 2; ++k) {
        fixture::TempDir dir;
        for (const auto& file : c.files) fixture::writeFile(dir / file, file == "SCAN.PCX" ? upper : lower);
        const auto result = advisor
                                ? fixture::runProgram(TONALOG_PATH, {names[k], "1"}, "", dir.path())
                                : fixture::runProgram(TONARIX_PATH, {names[k], "out", "0"}, "", dir.path());
        EXPECT_EQ(result.status, 0) << result.output;
        results[k] = fixture::readFile(dir / (advisor ? dialogue::kSettingsName : "out.pcx"));
        outputs[k] = result.output;
      }
      EXPECT_FALSE(results[0].empty());
      EXPECT_EQ(results[0], results[1]) << (advisor ? "tonalog" : "tonarix");
      // The advisor names the scan it opened only in failures; the rest of
      // its output is the same.
      EXPECT_EQ(outputs[0], outputs[1]) << (advisor ? "tonalog" : "tonarix");
    }
  }
}

// Failures with a completed name: a scan found under neither spelling is
// reported with ".pcx", as always; an original found under ".PCX" is known
// as that file, so it cannot be written over as the new file.
TEST(Everyday, CompletedNamesInFailures) {
  struct Case {
    const char* program;
    std::vector<std::string> args;
    std::string output;
  };
  const Case cases[] = {
      {TONALOG_PATH, {"NOPE", "1"}, "can't open starting file NOPE.pcx."},
      {TONARIX_PATH, {"NOPE", "out", "0"}, "can't open original file."},
      {TONARIX_PATH, {"SCAN", "SCAN.PCX", "0"}, "\n The new file is the original file, sorry!"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.output);
    fixture::TempDir dir;
    fixture::writeFile(dir / "SCAN.PCX", fixture::monoPcx(fixture::noiseScan(60, 48, 3)));
    const auto before = fixture::stateOf(dir.path());
    const auto result = fixture::runProgram(c.program, c.args, "", dir.path());
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.output, c.output);
    EXPECT_EQ(fixture::stateOf(dir.path()), before);
  }
}

// A run ends its last line at a terminal, whatever its outcome; on a pipe
// the output ends as the program's words end.
TEST(Everyday, FinalNewLineAtATerminalOnly) {
  struct Case {
    const char* what;
    const char* program;
    std::vector<std::string> args;
    int status;
    std::string tail;  // how the piped output ends
    bool endsLine;     // whether that already ends with a new line
  };
  const Case cases[] = {
      {"tonarix usage", TONARIX_PATH, {"scan"}, 1, dialogue::tonarix::kUsage, false},
      {"tonarix done", TONARIX_PATH, {"scan", "out", "0"}, 0, dialogue::tonarix::kBanner, false},
      {"tonarix failed", TONARIX_PATH, {"none", "out", "0"}, 1, "can't open original file.", false},
      {"tonalog done", TONALOG_PATH, {"scan", "1"}, 0, dialogue::tonalog::kBanner, true},
      {"tonalog failed", TONALOG_PATH, {"scan", "3"}, 1, "Only 1 or 2 are used for the switch", false},
      {"tonalog version", TONALOG_PATH, {"--version"}, 0, "tonalog .98\n", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fixture::TempDir dir;
    fixture::writeFile(dir / "scan.pcx", fixture::monoPcx(fixture::noiseScan(60, 60, 3)));
    const auto piped = fixture::runProgram(c.program, c.args, "", dir.path());
    EXPECT_EQ(piped.status, c.status);
    EXPECT_TRUE(piped.output.ends_with(c.tail)) << piped.output;

    const auto shown = fixture::runOnTerminal(c.program, c.args, {}, dir.path(), {"LC_ALL=C"});
    EXPECT_EQ(shown.exitStatus, c.status);
    const std::string lines = withoutCarriageReturns(shown.output);
    EXPECT_TRUE(lines.ends_with(c.endsLine ? c.tail : c.tail + "\n")) << lines;
    EXPECT_FALSE(lines.ends_with(c.tail + "\n\n")) << lines;
  }
}

// The chart at a terminal is drawn in the terminal's character set; a pipe
// gets the code page 437 bytes.
TEST(Everyday, ChartInTheTerminalsCharacterSet) {
  fixture::TempDir dir;
  fixture::writeFile(dir / "scan.pcx", fixture::monoPcx(fixture::noiseScan(60, 60, 3)));
  const std::string kBoxTop437 = "\311" + std::string(25, '\315') + "\273";
  const std::string kBoxCornerUtf8 = "\u2554\u2550";
  const std::string kBoxTopAscii = "+" + std::string(25, '=') + "+";

  const auto piped = fixture::runProgram(TONALOG_PATH, {"scan", "1"}, "", dir.path());
  EXPECT_NE(piped.output.find(kBoxTop437), std::string::npos);

  const auto ascii =
      fixture::runOnTerminal(TONALOG_PATH, {"scan", "1"}, {}, dir.path(), {"LANG=C", "LC_ALL=C"});
  EXPECT_EQ(ascii.exitStatus, 0);
  EXPECT_NE(ascii.output.find(kBoxTopAscii), std::string::npos) << ascii.output;
  EXPECT_TRUE(std::all_of(ascii.output.begin(), ascii.output.end(), [](char c) {
    return static_cast<unsigned char>(c) < 128;
  })) << ascii.output;

  const auto utf8 = fixture::runOnTerminal(TONALOG_PATH, {"scan", "1"}, {}, dir.path(), {"LC_ALL=C.UTF-8"});
  EXPECT_EQ(utf8.exitStatus, 0);
  EXPECT_NE(utf8.output.find(kBoxCornerUtf8), std::string::npos) << utf8.output;
  EXPECT_EQ(utf8.output.find(kBoxTop437), std::string::npos);
}

}  // namespace

namespace {

// Originals that cannot be read by offset, as a pipeline or a shell hands
// them over: a pipe as /dev/stdin, process substitution, a FIFO. Every
// pass gives the bytes it gives from the file itself.
TEST(Everyday, PipesAndFifosAsOriginals) {
  fixture::TempDir dir;
  fixture::writeFile(dir / "scan.pcx", fixture::monoPcx(fixture::noiseScan(606, 300, 3)));
  fixture::writeFile(dir / "colour.pcx", fixture::colourPcx(fixture::noiseIndexed(333, 17, 3)));
  const std::string tonarix = fixture::shellQuoted(TONARIX_PATH);
  const std::string tonalog = fixture::shellQuoted(TONALOG_PATH);
  const struct {
    const char* what;
    std::string fromFile;    // writes "out.pcx" (or the settings file)
    std::string fromStream;  // the same, from a stream
  } cases[] = {
      {"direct pass",
       "printf '1.5\\n20\\n' | " + tonarix + " scan out",
       "printf '1.5\\n20\\n' | " + tonarix + " <(cat scan.pcx) out"},
      {"switch 0", tonarix + " scan out 0", "cat scan.pcx | " + tonarix + " /dev/stdin out 0"},
      {"switch 1",
       tonalog + " scan 1 > /dev/null; " + tonarix + " scan out 1",
       tonalog + " scan 1 > /dev/null; cat scan.pcx | " + tonarix + " /dev/stdin out 1"},
      {"N",
       "printf 'N\\n8\\n' | " + tonarix + " colour out",
       "printf 'N\\n8\\n' | " + tonarix + " <(cat colour.pcx) out"},
      {"H",
       "printf 'H\\n0\\n' | " + tonarix + " colour out",
       "printf 'H\\n0\\n' | " + tonarix + " <(cat colour.pcx) out"},
      {"Q",
       "printf 'Q\\n32\\n' | " + tonarix + " colour out",
       "mkfifo fifo; cat colour.pcx > fifo & printf 'Q\\n32\\n' | " + tonarix + " fifo out; rm fifo"},
      {"E",
       "printf 'E\\n8\\n' | " + tonarix + " colour out",
       "printf 'E\\n8\\n' | " + tonarix + " <(cat colour.pcx) out"},
      {"tonalog 1", tonalog + " scan 1", "cat scan.pcx | " + tonalog + " /dev/stdin 1"},
      {"tonalog 2",
       tonalog + " scan 1 > /dev/null; " + tonalog + " scan 2",
       tonalog + " scan 1 > /dev/null; " + tonalog + " <(cat scan.pcx) 2"},
      // The original is standard input: the questions meet its end.
      {"a question with the original on standard input",
       "printf '' | " + tonarix + " scan out",
       "cat scan.pcx | " + tonarix + " /dev/stdin out"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto clear = [&] {
      fs::remove(dir / "out.pcx");
      fs::remove(dir / dialogue::kSettingsName);
    };
    clear();
    const auto expected = fixture::runShell(c.fromFile, dir.path());
    const Bytes image = fs::exists(dir / "out.pcx") ? fixture::readFile(dir / "out.pcx") : Bytes{};
    const Bytes settings = fixture::readFile(dir / dialogue::kSettingsName);
    clear();
    const auto streamed = fixture::runShell(c.fromStream, dir.path());
    EXPECT_EQ(streamed.status, expected.status);
    EXPECT_EQ(streamed.output, expected.output);
    EXPECT_EQ(fs::exists(dir / "out.pcx") ? fixture::readFile(dir / "out.pcx") : Bytes{}, image);
    EXPECT_EQ(fixture::readFile(dir / dialogue::kSettingsName), settings);
    EXPECT_EQ(streamed.errors, "");
  }
}

}  // namespace
