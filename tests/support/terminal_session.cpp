/*
 * Drives a program through a pseudo-terminal pair: the child takes the slave as its terminal and
 * becomes the program, while the parent reads and types on the master. Output gathers in one
 * string, which each step searches for its prompt from where the previous match ended. The
 * terminal modes are saved before the fork and compared after the child has ended, which is why
 * the parent holds the slave open throughout.
 */
#include "support/terminal_session.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>

namespace fixture {

namespace {

using Clock = std::chrono::steady_clock;
// Covers the whole session, all steps and the wait for the end together.
constexpr auto kPatience = std::chrono::seconds(10);

bool sameModes(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
         a.c_lflag == b.c_lflag && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

// Reads what the program wrote within the time left; false once nothing
// more can come (the program closed its terminal).
bool readSome(int master, std::string& output, int milliseconds) {
  pollfd wait{master, POLLIN, 0};
  // A timeout also returns true, so callers have to watch the clock themselves.
  if (poll(&wait, 1, milliseconds) <= 0) return true;
  char block[4096];
  const ssize_t got = read(master, block, sizeof block);
  if (got <= 0) return false;
  output.append(block, static_cast<std::size_t>(got));
  return true;
}

// Runs in the forked child and leaves only through execv or _exit, so the test runner's exit
// handlers and buffered output are not run a second time there.
[[noreturn]] void startProgram(int slave, const std::filesystem::path& program,
                               const std::vector<std::string>& args, const std::filesystem::path& directory,
                               const std::vector<std::string>& environment) {
  // Only a session leader without a controlling terminal can acquire one, so this must come before
  // the ioctl.
  setsid();
  ioctl(slave, TIOCSCTTY, 0);
  dup2(slave, 0);
  dup2(slave, 1);
  dup2(slave, 2);
  if (slave > 2) close(slave);
  if (chdir(directory.c_str()) != 0) _exit(126);
  // putenv stores the pointer, not a copy; the strings stay alive until execv replaces the
  // process.
  for (const auto& setting : environment) putenv(const_cast<char*>(setting.c_str()));
  // The test runner may ignore or block signals; the program starts as a
  // shell would start it.
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  for (const int s : {SIGINT, SIGTERM, SIGHUP}) signal(s, SIG_DFL);
  std::vector<char*> argv;
  std::string path = program.string();
  argv.push_back(path.data());
  // execv wants writable char pointers. The copies are complete before any pointer is taken, so
  // none is left dangling by a reallocation.
  std::vector<std::string> copies = args;
  for (auto& arg : copies) argv.push_back(arg.data());
  argv.push_back(nullptr);
  execv(path.c_str(), argv.data());
  _exit(127);
}

}  // namespace

TerminalResult runOnTerminal(const std::filesystem::path& program, const std::vector<std::string>& args,
                             const std::vector<TerminalStep>& steps, const std::filesystem::path& directory,
                             const std::vector<std::string>& environment) {
  TerminalResult result;
  int master = -1;
  int slave = -1;
  if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) return result;
  termios before{};
  tcgetattr(slave, &before);
  const pid_t child = fork();
  if (child == 0) {
    close(master);
    startProgram(slave, program, args, directory, environment);
  }
  // The test keeps the terminal open, to read its modes after the run.
  const auto deadline = Clock::now() + kPatience;
  auto left = [&] {
    // Never negative, since poll would take a negative timeout as waiting for ever.
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return static_cast<int>(ms > 0 ? ms : 0);
  };
  result.promptsSeen = true;
  std::size_t seenUpTo = 0;
  for (const auto& step : steps) {
    std::size_t at = std::string::npos;
    // The whole unmatched text is searched again after each read, so a prompt split between two
    // reads is still found.
    while ((at = result.output.find(step.prompt, seenUpTo)) == std::string::npos && left() > 0)
      if (!readSome(master, result.output, std::min(left(), 50))) break;
    if (at == std::string::npos) {
      result.promptsSeen = false;
      break;
    }
    seenUpTo = at + step.prompt.size();
    // A prompt is printed before the program reads the answer: give it a
    // moment to reach the read, as a person would.
    usleep(100 * 1000);
    if (step.signal != 0)
      kill(child, step.signal);
    else if (write(master, step.keys.data(), step.keys.size()) < 0)
      result.promptsSeen = false;
  }
  int status = 0;
  // Zero means still running. The loop keeps reading because a program whose terminal buffer is
  // full would block on its output and never end.
  pid_t ended = 0;
  while ((ended = waitpid(child, &status, WNOHANG)) == 0 && left() > 0) readSome(master, result.output, 20);
  // Out of time: the program is killed, and endingSignal then reports SIGKILL.
  if (ended == 0) {
    kill(child, SIGKILL);
    waitpid(child, &status, 0);
  } else {
    // The slave held open here keeps the master from reporting an end, so the drain stops once
    // poll finds nothing waiting.
    while (readSome(master, result.output, 0) && left() > 0) {
      pollfd wait{master, POLLIN, 0};
      if (poll(&wait, 1, 0) <= 0) break;
    }
  }
  if (WIFEXITED(status)) result.exitStatus = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) result.endingSignal = WTERMSIG(status);
  termios after{};
  tcgetattr(slave, &after);
  result.modesRestored = sameModes(before, after);
  close(master);
  close(slave);
  return result;
}

}  // namespace fixture
