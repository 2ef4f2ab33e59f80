// Runs that are interrupted, at a person's terminal and by signals: every
// file stays as it was and the terminal gets its modes back. The programs
// run on a pseudo-terminal that is their controlling terminal, so Ctrl-C
// and Ctrl-D are typed as a person types them.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "support/dialogue.h"
#include "support/pcx_fixture.h"
#include "support/program_runner.h"
#include "support/terminal_session.h"

namespace {

namespace fs = std::filesystem;
using fixture::Bytes;
using fixture::TerminalStep;

const Bytes kOldImage = {10, 5, 1, 8, 'o', 'l', 'd'};
const Bytes kOldSettings(164, 7);

// The last line of each prompt, as the terminal shows it.
const std::string kOverwriteKey = "overwrite Y/N ?";
const std::string kGammaPrompt = "1.5 is suggested.";
const std::string kBrightnessPrompt = "brighter values.";
const std::string kMenuPrompt = "(Expermental)";
const std::string kNamePrompt = "PCX monochrome file - ";
const std::string kCombineKey = "Y/N? - ";

constexpr char kCtrlC[] = "\x03";
constexpr char kCtrlD[] = "\x04";

struct Interruption {
  const char* what;
  const char* program;
  std::vector<std::string> args;
  std::vector<TerminalStep> steps;
  int endingSignal;  // 0: the run ends by itself, with exitStatus
  int exitStatus = 0;
  std::string outputTail = "";
};

TEST(Interruption, AtATerminalEveryFileStaysAsItWas) {
  using namespace dialogue;
  const Interruption cases[] = {
      {"tonarix, Ctrl-C at the overwrite key",
       TONARIX_PATH,
       {"scan", "out"},
       {{kOverwriteKey, kCtrlC}},
       SIGINT},
      {"tonarix, SIGTERM at the overwrite key",
       TONARIX_PATH,
       {"scan", "out"},
       {{kOverwriteKey, "", SIGTERM}},
       SIGTERM},
      {"tonarix, Ctrl-C at the gamma prompt, the new file begun",
       TONARIX_PATH,
       {"scan", "out"},
       {{kOverwriteKey, "y"}, {kGammaPrompt, kCtrlC}},
       SIGINT},
      {"tonarix, Ctrl-D at the gamma prompt",
       TONARIX_PATH,
       {"scan", "out"},
       {{kOverwriteKey, "y"}, {kGammaPrompt, kCtrlD}},
       0,
       1,
       // At a terminal a new line ends the last message.
       "Input ended before an answer was given, sorry!\r\n"},
      {"tonarix, SIGHUP at the brightness prompt",
       TONARIX_PATH,
       {"scan", "out"},
       {{kOverwriteKey, "y"}, {kGammaPrompt, "1.5\n"}, {kBrightnessPrompt, "", SIGHUP}},
       SIGHUP},
      {"tonarix, Ctrl-C at the menu of a 256-colour image",
       TONARIX_PATH,
       {"colour", "out"},
       {{kOverwriteKey, "y"}, {kMenuPrompt, kCtrlC}},
       SIGINT},
      {"tonalog, Ctrl-C at the name prompt", TONALOG_PATH, {}, {{kNamePrompt, kCtrlC}}, SIGINT},
      {"tonalog, Ctrl-C at the combine key",
       TONALOG_PATH,
       {},
       {{kNamePrompt, "scan\n"}, {kCombineKey, kCtrlC}},
       SIGINT},
      {"tonalog, SIGTERM at the combine key",
       TONALOG_PATH,
       {},
       {{kNamePrompt, "scan\n"}, {kCombineKey, "", SIGTERM}},
       SIGTERM},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fixture::TempDir dir;
    fixture::writeFile(dir / "scan.pcx", fixture::monoPcx(fixture::noiseScan(60, 60, 3)));
    fixture::writeFile(dir / "colour.pcx", fixture::colourPcx(fixture::noiseIndexed(40, 30, 3)));
    fixture::writeFile(dir / "out.pcx", kOldImage);
    fixture::writeFile(dir / kSettingsName, kOldSettings);
    const auto before = fixture::stateOf(dir.path());

    const auto result = fixture::runOnTerminal(c.program, c.args, c.steps, dir.path());
    EXPECT_TRUE(result.promptsSeen) << result.output;
    EXPECT_EQ(result.endingSignal, c.endingSignal) << result.output;
    if (c.endingSignal == 0) {
      EXPECT_EQ(result.exitStatus, c.exitStatus);
      EXPECT_TRUE(result.output.ends_with(c.outputTail)) << result.output;
    }
    EXPECT_TRUE(result.modesRestored);
    EXPECT_EQ(fixture::stateOf(dir.path()), before);
    // An interrupted series is not finished: no chart, no banner.
    EXPECT_EQ(result.output.find("Tonalog version"), std::string::npos);
  }
}

TEST(Interruption, CtrlDAtTheCombineKeyFinishesTheSeries) {
  fixture::TempDir dir;
  fixture::writeFile(dir / "scan.pcx", fixture::monoPcx(fixture::noiseScan(60, 60, 3)));
  const auto result =
      fixture::runOnTerminal(TONALOG_PATH, {}, {{kNamePrompt, "scan\n"}, {kCombineKey, kCtrlD}}, dir.path());
  EXPECT_EQ(result.exitStatus, 0) << result.output;
  EXPECT_TRUE(result.modesRestored);
  EXPECT_NE(result.output.find("Tonalog version .98"), std::string::npos);
  EXPECT_EQ(fixture::readFile(dir / dialogue::kSettingsName).size(), 164u);
}

// A conversion stopped in its row pass. Its standard output is a pipe that
// nobody reads, so the program stalls on its progress lines once the pipe
// is full, with whole blocks of the image already written: the moment to
// kill it.
TEST(Interruption, KilledInTheRowPassTheOldNewFileStays) {
  for (const int signal : {SIGTERM, SIGKILL}) {
    SCOPED_TRACE(signal == SIGTERM ? "SIGTERM" : "SIGKILL");
    fixture::TempDir dir;
    fixture::writeFile(dir / "scan.pcx", fixture::monoPcx(fixture::noiseScan(60, 36000, 5)));
    fixture::writeFile(dir / "out.pcx", kOldImage);
    const auto before = fixture::stateOf(dir.path());

    int stalled[2];
    ASSERT_EQ(pipe(stalled), 0);
    const pid_t child = fork();
    if (child == 0) {
      dup2(stalled[1], 1);
      close(stalled[0]);
      close(stalled[1]);
      if (chdir(dir.path().c_str()) != 0) _exit(126);
      execl(TONARIX_PATH, TONARIX_PATH, "scan", "out", "0", static_cast<char*>(nullptr));
      _exit(127);
    }
    close(stalled[1]);
    // Wait until a whole block has reached the temporary file.
    bool blockWritten = false;
    for (int tries = 0; tries < 500 && !blockWritten; ++tries) {
      for (const auto& entry : fs::directory_iterator(dir.path()))
        if (entry.path().filename().string().starts_with(".") && fs::file_size(entry.path()) >= 16384)
          blockWritten = true;
      if (!blockWritten) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(blockWritten);
    kill(child, signal);
    int status = 0;
    waitpid(child, &status, 0);
    close(stalled[0]);
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), signal);

    auto after = fixture::stateOf(dir.path());
    EXPECT_EQ(after["out.pcx"], before.at("out.pcx"));
    // SIGKILL cannot be caught: its temporary file may stay behind, but
    // only that.
    if (signal == SIGKILL)
      std::erase_if(after, [](const auto& entry) { return entry.first.starts_with(".tonarix-"); });
    EXPECT_EQ(after, before);
  }
}

}  // namespace
