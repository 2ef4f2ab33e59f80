// Runs that are interrupted, at a person's terminal and by signals: every
// file stays as it was and the terminal gets its modes back. The programs
// run on a pseudo-terminal that is their controlling terminal, so Ctrl-C
// and Ctrl-D are typed as a person types them.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/ptrace.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform/file_streams.h"
#include "platform/signals.h"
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
constexpr char kCtrlBackslash[] = "\x1c";

// How a child left at a signal's default action fares when the signal
// comes: ended by it, stopped, or running on (ignored, or continued).
enum class DefaultAction { ends, stops, runsOn };

DefaultAction defaultActionOf(int signal) {
  const pid_t child = fork();
  if (child == 0) {
    ::signal(signal, SIG_DFL);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    // Sent as another process sends it: raise refuses the numbers that the
    // C library keeps for itself.
    kill(getpid(), signal);
    _exit(0);
  }
  int status = 0;
  waitpid(child, &status, WUNTRACED);
  if (WIFSTOPPED(status)) {
    kill(child, SIGKILL);
    waitpid(child, &status, 0);
    return DefaultAction::stops;
  }
  if (WIFSIGNALED(status) && WTERMSIG(status) == signal) return DefaultAction::ends;
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << strsignal(signal);
  return DefaultAction::runsOn;
}

// Whether a handler can be given to the signal: not to SIGKILL or SIGSTOP,
// nor to the numbers that the C library keeps for itself.
bool catchable(int signal) {
  struct sigaction now {};
  return signal != SIGKILL && signal != SIGSTOP && sigaction(signal, nullptr, &now) == 0;
}

// Every signal number the system has, 1..SIGRTMAX.
std::vector<int> everySignal() {
  std::vector<int> signals;
  for (int signal = 1; signal <= SIGRTMAX; ++signal) signals.push_back(signal);
  return signals;
}

// Every signal that ends a process left at its default action and that a
// handler can see, and SIGKILL, which none sees.
std::vector<int> endingSignals() {
  std::vector<int> signals;
  for (const int signal : everySignal())
    if (defaultActionOf(signal) == DefaultAction::ends && (catchable(signal) || signal == SIGKILL))
      signals.push_back(signal);
  return signals;
}

std::string nameOf(int signal) { return std::to_string(signal) + " " + strsignal(signal); }

// In a child about to start a program: every signal at its default and
// none blocked, as a shell starts it.
void atTheDefaults() {
  for (const int signal : everySignal()) ::signal(signal, SIG_DFL);
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
}

// The run ended by the signal, as the wait status says; a fault that a
// sanitizer reports ends it with the sanitizer's own status, since the
// report comes from the handler that was there before ours. The report,
// the run's standard error, is taken from the file errors.
bool sanitizersReport(int signal) {
  return signal == SIGSEGV || signal == SIGBUS || signal == SIGFPE || signal == SIGILL;
}

void expectEndedBy(int status, int signal, const fs::path& errors) {
  const Bytes report = fixture::readFile(errors);
  fs::remove(errors);
  if (sanitizersReport(signal) && WIFEXITED(status) &&
      std::string(report.begin(), report.end()).find("Sanitizer") != std::string::npos)
    return;
  ASSERT_TRUE(WIFSIGNALED(status)) << "exit status " << WEXITSTATUS(status);
  EXPECT_EQ(WTERMSIG(status), signal);
}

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
      {"tonarix, Ctrl-\\ at the overwrite key",
       TONARIX_PATH,
       {"scan", "out"},
       {{kOverwriteKey, kCtrlBackslash}},
       SIGQUIT},
      {"tonarix, SIGQUIT at the overwrite key",
       TONARIX_PATH,
       {"scan", "out"},
       {{kOverwriteKey, "", SIGQUIT}},
       SIGQUIT},
      {"tonalog, Ctrl-C at the name prompt", TONALOG_PATH, {}, {{kNamePrompt, kCtrlC}}, SIGINT},
      {"tonalog, Ctrl-\\ at the combine key",
       TONALOG_PATH,
       {},
       {{kNamePrompt, "scan\n"}, {kCombineKey, kCtrlBackslash}},
       SIGQUIT},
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

// The programs' list of the signals that leave a process running, written
// by hand, against a child left at the default action of each signal.
TEST(Interruption, TheSignalsThatEndByDefaultAreThoseOfTheSystem) {
  for (const int signal : everySignal()) {
    SCOPED_TRACE(nameOf(signal));
    EXPECT_EQ(platform::endsByDefault(signal), defaultActionOf(signal) == DefaultAction::ends);
  }
}

// A conversion ended in its row pass, by every kind of fatal signal. Its
// standard output is a pipe that nobody reads, so the program stalls on its
// progress lines once the pipe is full, with whole blocks of the image
// already written: the moment to end it. The ending comes by a signal sent,
// by the pipe's reader going away (SIGPIPE), or by the file size limit
// (SIGXFSZ).
TEST(Interruption, EndedInTheRowPassTheOldNewFileStays) {
  enum class How { sent, readerGone, sizeLimit };
  struct Case {
    int signal;
    How how;
  };
  std::vector<Case> cases;
  for (const int signal : endingSignals()) cases.push_back({signal, How::sent});
  cases.push_back({SIGPIPE, How::readerGone});
  cases.push_back({SIGXFSZ, How::sizeLimit});
  for (const auto& c : cases) {
    SCOPED_TRACE(nameOf(c.signal));
    fixture::TempDir dir;
    // Rows wide enough that whole blocks are written before the progress
    // lines fill the pipe.
    fixture::writeFile(dir / "scan.pcx", fixture::monoPcx(fixture::noiseScan(600, 36000, 5)));
    fixture::writeFile(dir / "out.pcx", kOldImage);
    const auto before = fixture::stateOf(dir.path());
    const fs::path errors = dir.path().string() + ".err";

    int stalled[2];
    ASSERT_EQ(pipe(stalled), 0);
    const pid_t child = fork();
    if (child == 0) {
      dup2(stalled[1], 1);
      close(stalled[0]);
      close(stalled[1]);
      const int err = open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      if (err >= 0) dup2(err, 2);
      atTheDefaults();
      if (c.how == How::sizeLimit) {
        // Past what is written by the time the progress lines stall (the
        // file goes, with the run, if the limit comes first), short of the
        // whole new file.
        constexpr rlim_t kLimit = 256 * 1024 + 4096;
        const rlimit limit{kLimit, kLimit};
        setrlimit(RLIMIT_FSIZE, &limit);
      }
      if (chdir(dir.path().c_str()) != 0) _exit(126);
      execl(TONARIX_PATH, TONARIX_PATH, "scan", "out", "0", static_cast<char*>(nullptr));
      _exit(127);
    }
    close(stalled[1]);
    // Wait until a whole block has reached the temporary file.
    bool blockWritten = false;
    for (int tries = 0; tries < 500 && !blockWritten; ++tries) {
      for (const auto& entry : fs::directory_iterator(dir.path()))
        if (entry.path().filename().string().starts_with(".") &&
            fs::file_size(entry.path()) >= platform::kStreamBlockSize)
          blockWritten = true;
      if (!blockWritten) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(blockWritten);
    if (c.how == How::sent) kill(child, c.signal);
    // The limit is met once the stalled output flows again.
    if (c.how == How::sizeLimit) {
      char drain[65536];
      while (read(stalled[0], drain, sizeof drain) > 0) {
      }
    }
    // Closed only now when the signal was sent: its ending must not meet
    // a SIGPIPE on the way.
    if (c.how != How::sent) close(stalled[0]);
    int status = 0;
    waitpid(child, &status, 0);
    if (c.how == How::sent) close(stalled[0]);
    expectEndedBy(status, c.signal, errors);

    auto after = fixture::stateOf(dir.path());
    EXPECT_EQ(after["out.pcx"], before.at("out.pcx"));
    // SIGKILL cannot be caught: its temporary file may stay behind, but
    // only that.
    if (c.signal == SIGKILL)
      std::erase_if(after, [](const auto& entry) { return entry.first.starts_with(".tonarix-"); });
    EXPECT_EQ(after, before);
  }
}

// The advisor ended as it writes its new settings file under a temporary
// name, by every signal that ends a process by default. The run is traced,
// and the signal sent as its first write to that file begins: the write is
// quick, so only a tracer finds the moment. A signal ignored when the run
// started (nohup) stays ignored, and the run makes its file; a sanitizer
// takes the faults it reports, ignored or not.
TEST(Interruption, EndedWhileMakingTheSettingsFileNoTemporaryFileStays) {
  struct Case {
    int signal;
    bool ignored;
  };
  std::vector<Case> cases;
  for (const int signal : endingSignals()) {
    cases.push_back({signal, false});
    if (signal != SIGKILL && !sanitizersReport(signal)) cases.push_back({signal, true});
  }
  for (const auto [signal, ignored] : cases) {
    SCOPED_TRACE(nameOf(signal) + (ignored ? ", ignored" : ""));
    fixture::TempDir dir;
    fixture::writeFile(dir / "scan.pcx", fixture::monoPcx(fixture::noiseScan(60, 60, 3)));
    const auto before = fixture::stateOf(dir.path());
    const fs::path errors = dir.path().string() + ".err";
    const auto temporaryFileMade = [&] {
      for (const auto& entry : fs::directory_iterator(dir.path()))
        if (entry.path().filename().string().starts_with(".tonalog-")) return true;
      return false;
    };

    const pid_t child = fork();
    if (child == 0) {
      const int null = open("/dev/null", O_RDWR);
      dup2(null, 0);
      dup2(null, 1);
      const int err = open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      if (err >= 0) dup2(err, 2);
      atTheDefaults();
      if (ignored) ::signal(signal, SIG_IGN);
      if (chdir(dir.path().c_str()) != 0) _exit(126);
      ptrace(PTRACE_TRACEME, 0, nullptr, nullptr);
      execl(TONALOG_PATH, TONALOG_PATH, "scan", "1", static_cast<char*>(nullptr));
      _exit(127);
    }
    int status = 0;
    waitpid(child, &status, 0);  // stopped at its start
    ptrace(PTRACE_SETOPTIONS, child, nullptr, PTRACE_O_TRACESYSGOOD | PTRACE_O_TRACEEXEC | PTRACE_O_EXITKILL);
    bool sent = false;
    int passedOn = 0;
    while (!sent && ptrace(PTRACE_SYSCALL, child, nullptr, passedOn) == 0 &&
           waitpid(child, &status, 0) == child && WIFSTOPPED(status)) {
      passedOn = 0;
      if (WSTOPSIG(status) != (SIGTRAP | 0x80)) {
        // A signal of the run's own goes on to it; the stop at an exec
        // is the tracer's.
        if (WSTOPSIG(status) != SIGTRAP) passedOn = WSTOPSIG(status);
        continue;
      }
      __ptrace_syscall_info call{};
      ptrace(PTRACE_GET_SYSCALL_INFO, child, sizeof call, &call);
      if (call.op == PTRACE_SYSCALL_INFO_ENTRY && call.entry.nr == SYS_pwrite64 && temporaryFileMade()) {
        kill(child, signal);
        ptrace(PTRACE_DETACH, child, nullptr, 0);
        sent = true;
      }
    }
    EXPECT_TRUE(sent) << "status " << status;
    if (sent) {
      waitpid(child, &status, 0);
      if (ignored) {
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
      } else {
        expectEndedBy(status, signal, errors);
      }
    }
    fs::remove(errors);
    auto after = fixture::stateOf(dir.path());
    if (ignored) {
      EXPECT_EQ(after.erase(dialogue::kSettingsName), 1u);
    }
    // SIGKILL cannot be caught: its temporary file may stay behind, but
    // only that.
    if (signal == SIGKILL)
      std::erase_if(after, [](const auto& entry) { return entry.first.starts_with(".tonalog-"); });
    EXPECT_EQ(after, before);
  }
}

// A run that overflows a small stack (ulimit -s) dies by SIGSEGV, but its
// handler runs on a stack of its own and still removes the temporary file;
// with a 60 KiB stack the piped 256-colour original is copied and
// converted whole.
TEST(Interruption, AStackOverflowLeavesNoTemporaryFile) {
  fixture::TempDir dir;
  fixture::writeFile(dir / "c256.pcx", fixture::colourPcx(fixture::noiseIndexed(300, 200, 4)));
  for (const int kib : {60, 16, 12}) {
    SCOPED_TRACE(kib);
    fs::remove(dir / "p.pcx");
    const auto result = fixture::runShell("ulimit -s " + std::to_string(kib) + "; printf 'N\\n8\\n' | " +
                                              fixture::shellQuoted(TONARIX_PATH) + " <(cat c256.pcx) p",
                                          dir.path());
    // Under the sanitizers the report of an overflow ends the run instead.
    if (kib == 60 && result.status == 0) {
      EXPECT_TRUE(fs::exists(dir / "p.pcx"));
    }
    if (result.status != 0) {
      EXPECT_FALSE(fs::exists(dir / "p.pcx"));
    }
    for (const auto& entry : fs::directory_iterator(dir.path()))
      EXPECT_FALSE(entry.path().filename().string().starts_with(".tonarix-")) << result.status;
  }
}

// Job control at a single-key question, under an interactive shell: Ctrl-Z
// stops the program with the terminal's modes put back, and after fg the
// same question takes its key without Enter; so it does after a SIGSTOP,
// which the program never sees, the shell having put its own modes back.
TEST(Interruption, CtrlZAndFgAtAKeyQuestion) {
  if (system("command -v bash > /dev/null") != 0) GTEST_SKIP() << "no bash";
  const std::string tonarix = std::string(TONARIX_PATH) + " scan out";
  const std::string tonalog = TONALOG_PATH;
  const struct {
    const char* what;
    std::string command;
    std::string question;
    std::vector<TerminalStep> after;  // the key, and what follows it
    std::string left;                 // the file the finished run wrote
    std::string stop = "\x1a";        // typed at the question; empty: it is stopped otherwise
  } cases[] = {
      {"the converter's overwrite question",
       tonarix,
       kOverwriteKey,
       {{"scan out\r\n", "y"}, {kGammaPrompt, "1.5\n"}, {kBrightnessPrompt, "0\n"}},
       "out.pcx"},
      {"the advisor's combine question",
       tonalog,
       kCombineKey,
       {{tonalog + "\r\n", "n"}},
       dialogue::kSettingsName},
      {"the overwrite question stopped by SIGSTOP",
       "(until [ -s pid ]; do sleep 0.05; done; sleep 1; kill -STOP $(cat pid)) & "
       "sh -c 'echo $$ > pid; exec " +
           tonarix + "'",
       kOverwriteKey,
       {{"out'\r\n", "y"}, {kGammaPrompt, "1.5\n"}, {kBrightnessPrompt, "0\n"}},
       "out.pcx",
       ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fixture::TempDir dir;
    fixture::writeFile(dir / "scan.pcx", fixture::monoPcx(fixture::noiseScan(60, 60, 3)));
    fixture::writeFile(dir / "out.pcx", kOldImage);
    std::vector<TerminalStep> steps = {{"READY> ", c.command + "\n"}};
    if (c.command == tonalog) steps.push_back({kNamePrompt, "scan\n"});
    steps.push_back({c.question, c.stop});
    steps.push_back({"Stopped", "fg\n"});
    steps.push_back({"fg", ""});
    steps.insert(steps.end(), c.after.begin(), c.after.end());
    steps.push_back({"READY> ", "exit\n"});
    const auto result = fixture::runOnTerminal(
        "/bin/bash", {"--norc", "--noprofile", "-i"}, steps, dir.path(), {"PS1=READY> ", "TERM=dumb"});
    EXPECT_TRUE(result.promptsSeen) << result.output;
    EXPECT_EQ(result.exitStatus, 0) << result.output;
    EXPECT_NE(fixture::readFile(dir / c.left), kOldImage);
  }
}

}  // namespace
