#include "console/interrupts.h"

#include <unistd.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>

namespace console {

namespace {

constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP};

// The handler's prepared cleanup: the only mutable state shared across the
// program, since a signal handler can reach nothing else. Written with the
// signals held back, read only by the handler.
struct InterruptCleanup {
  char fileToRemove[PATH_MAX + 1];
  volatile sig_atomic_t haveFile;
  termios terminalModes;
  volatile sig_atomic_t terminalFd;  // -1: the modes need no restoring
};
InterruptCleanup cleanup{{}, 0, {}, -1};

void sigsetOfStopSignals(sigset_t& set) {
  sigemptyset(&set);
  for (const int signal : kStopSignals) sigaddset(&set, signal);
}

// Async-signal-safe: an unlink and a tcsetattr of what was prepared.
void putRight() {
  if (cleanup.haveFile) unlink(cleanup.fileToRemove);
  if (cleanup.terminalFd >= 0) tcsetattr(cleanup.terminalFd, TCSANOW, &cleanup.terminalModes);
}

extern "C" void onStopSignal(int signal) {
  const int savedErrno = errno;
  putRight();
  // The handler was installed to reset itself and not to block its own
  // signal, so this ends the process with the signal's default action.
  raise(signal);
  errno = savedErrno;
}

}  // namespace

void installInterruptHandler() {
  struct sigaction action {};
  action.sa_handler = onStopSignal;
  action.sa_flags = static_cast<int>(SA_RESETHAND | SA_NODEFER);
  sigsetOfStopSignals(action.sa_mask);
  for (const int signal : kStopSignals) {
    // A signal ignored when the program started (nohup) stays ignored.
    struct sigaction before {};
    sigaction(signal, nullptr, &before);
    if (before.sa_handler != SIG_IGN) sigaction(signal, &action, nullptr);
  }
}

HeldSignals::HeldSignals() {
  sigset_t stop;
  sigsetOfStopSignals(stop);
  sigprocmask(SIG_BLOCK, &stop, &saved_);
}

HeldSignals::~HeldSignals() { sigprocmask(SIG_SETMASK, &saved_, nullptr); }

bool removeOnInterrupt(const char* path) {
  if (path == nullptr) {
    cleanup.haveFile = 0;
    return true;
  }
  const std::size_t length = std::strlen(path);
  if (length >= sizeof cleanup.fileToRemove) return false;
  std::memcpy(cleanup.fileToRemove, path, length + 1);
  cleanup.haveFile = 1;
  return true;
}

void restoreOnInterrupt(int fd, const termios& modes) {
  const HeldSignals held;
  cleanup.terminalModes = modes;
  cleanup.terminalFd = fd;
}

void forgetTerminalModes() { cleanup.terminalFd = -1; }

void stopAsInterrupted() {
  HeldSignals held;
  putRight();
  cleanup.haveFile = 0;
  cleanup.terminalFd = -1;
  // Ctrl-C means stop even where SIGINT was ignored when the program
  // started: the key was typed at this program's own question.
  std::signal(SIGINT, SIG_DFL);
  std::raise(SIGINT);  // pending until the signals are let through
  sigset_t interrupt;
  sigemptyset(&interrupt);
  sigaddset(&interrupt, SIGINT);
  sigprocmask(SIG_UNBLOCK, &interrupt, nullptr);
  _exit(128 + SIGINT);  // not reached
}

}  // namespace console
