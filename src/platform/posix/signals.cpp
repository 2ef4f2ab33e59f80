#include "platform/signals.h"

#include "platform/posix/signal_cleanup.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>

namespace platform {

namespace {

// Signals whose default action leaves the process running: ignored
// (SIGCHLD, SIGURG, SIGWINCH), stopped or continued. The system tells no
// signal's default action, so the list is written by hand; every other
// signal ends the process by default, the real-time ones included.
constexpr int kNotEndingSignals[] = {SIGCHLD, SIGURG, SIGWINCH, SIGSTOP, SIGTSTP, SIGTTIN, SIGTTOU, SIGCONT};
// Signals that a fault of the program raises. They are never held back: a
// fault while held would end the process without the cleanup. The
// instruction that raised one of these runs again when the handler
// returns, and so raises it again.
constexpr int kRecurringFaults[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL};
// The faults that come once: abort (and so an uncaught exception), a
// breakpoint's trap and a system call that a filter refuses.
constexpr int kOneTimeFaults[] = {SIGABRT, SIGTRAP, SIGSYS};
// Signals of job control, which stop the process by default.
constexpr int kStopSignals[] = {SIGTSTP, SIGTTIN, SIGTTOU};

template <std::size_t N>
bool listed(const int (&signals)[N], int signal) {
  for (const int member : signals)
    if (signal == member) return true;
  return false;
}

bool isFault(int signal) { return listed(kRecurringFaults, signal) || listed(kOneTimeFaults, signal); }

// The last signal number to look at: SIGRTMAX, which the C library gives
// only at run time.
int lastSignal() { return SIGRTMAX < NSIG - 1 ? SIGRTMAX : NSIG - 1; }

// The handlers' prepared cleanup: the only mutable state shared across the
// program, since a signal handler can reach nothing else. Written with the
// signals held back (the handlers before ours: once, at installation),
// read by the handlers.
struct SignalCleanup {
  volatile sig_atomic_t folderFd;  // -1: no file to remove
  char fileToRemove[NAME_MAX + 1];
  volatile sig_atomic_t terminalFd;  // -1: no key read in progress
  termios normalModes;
  termios keyModes;
  struct sigaction before[NSIG];  // the handler in place before ours
  void* handlerStack;             // see giveHandlersAStack
};
SignalCleanup cleanup{-1, {}, -1, {}, {}, {}, nullptr};

// The handlers run on a stack of their own, so that a run that overflows
// its stack still has its temporary file removed. Large enough for a
// sanitizer's report, which the fault handler from before then writes.
// Mapped apart from the program's data, its pages take memory only once a
// handler runs; a page below it that may not be touched stops an overflow
// of the handler itself, and keeps the mapping from merging with the
// memory handed out beside it.
constexpr std::size_t kHandlerStackSize = 256 * 1024;
constexpr std::size_t kGuardSize = 4096;

void giveHandlersAStack() {
  void* pages = mmap(
      nullptr, kGuardSize + kHandlerStackSize, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (pages == MAP_FAILED) return;
  cleanup.handlerStack = pages;
  void* stackPages = static_cast<char*>(pages) + kGuardSize;
  if (mprotect(stackPages, kHandlerStackSize, PROT_READ | PROT_WRITE) != 0) return;
  stack_t stack{};
  stack.ss_sp = stackPages;
  stack.ss_size = kHandlerStackSize;
  sigaltstack(&stack, nullptr);
}

// The signals that HeldSignals holds back and the handlers block while
// they run.
sigset_t heldSet() {
  sigset_t set;
  sigemptyset(&set);
  // The ending signals that may arrive at any moment. sigaddset refuses the
  // numbers that the C library keeps for itself, between the classic
  // signals and SIGRTMIN.
  for (int signal = 1; signal <= lastSignal(); ++signal)
    if (endsByDefault(signal) && signal != SIGKILL && !isFault(signal)) sigaddset(&set, signal);
  for (const int signal : kStopSignals) sigaddset(&set, signal);
  return set;
}

bool inForeground(int fd) { return tcgetpgrp(fd) == getpgrp(); }

// Async-signal-safe: an unlink and a tcsetattr of what was prepared.
void putRight() {
  if (cleanup.folderFd >= 0) unlinkat(cleanup.folderFd, cleanup.fileToRemove, 0);
  if (cleanup.terminalFd >= 0) tcsetattr(cleanup.terminalFd, TCSANOW, &cleanup.normalModes);
}

extern "C" void onEndingSignal(int signal, siginfo_t* info, void*) {
  putRight();
  sigaction(signal, &cleanup.before[signal], nullptr);
  // A fault of the program (a bad address, say) comes again when the
  // handler returns, now to the handler from before, with its own address
  // for a sanitizer's report. Any other signal, a fault sent by kill too,
  // is raised again: blocked while this handler runs, it arrives as the
  // handler returns.
  const bool comesAgain = listed(kRecurringFaults, signal) && info != nullptr && info->si_code > 0;
  if (!comesAgain) raise(signal);
}

extern "C" void onStopSignal(int signal) {
  const int savedErrno = errno;
  const int fd = cleanup.terminalFd;
  if (fd >= 0 && inForeground(fd)) tcsetattr(fd, TCSANOW, &cleanup.normalModes);
  // Stop now, as the default action does; the handler goes on from here
  // when the process is continued.
  struct sigaction ours {};
  struct sigaction stop {};
  stop.sa_handler = SIG_DFL;
  sigaction(signal, &stop, &ours);
  sigset_t just;
  sigemptyset(&just);
  sigaddset(&just, signal);
  sigprocmask(SIG_UNBLOCK, &just, nullptr);
  raise(signal);
  sigprocmask(SIG_BLOCK, &just, nullptr);
  sigaction(signal, &ours, nullptr);
  // Continued: a key read that is still waiting gets its key mode back,
  // once the process has the terminal again (in the background the read
  // stops it once more, until it is brought to the foreground).
  if (fd >= 0 && inForeground(fd)) tcsetattr(fd, TCSANOW, &cleanup.keyModes);
  errno = savedErrno;
}

// Continued after a stop that no handler saw (SIGSTOP): a key read still
// waiting gets its key mode back, if the process has the terminal.
extern "C" void onContinue(int) {
  const int savedErrno = errno;
  const int fd = cleanup.terminalFd;
  if (fd >= 0 && inForeground(fd)) tcsetattr(fd, TCSANOW, &cleanup.keyModes);
  errno = savedErrno;
}

bool ignoredAtStart(int signal) {
  struct sigaction before {};
  sigaction(signal, nullptr, &before);
  return before.sa_handler == SIG_IGN;
}

}  // namespace

bool endsByDefault(int signal) { return !listed(kNotEndingSignals, signal); }

void installSignalHandlers() {
  giveHandlersAStack();
  const sigset_t blocked = heldSet();
  struct sigaction ending {};
  ending.sa_sigaction = onEndingSignal;
  ending.sa_flags = SA_SIGINFO | SA_ONSTACK;
  ending.sa_mask = blocked;
  for (int signal = 1; signal <= lastSignal(); ++signal) {
    if (!endsByDefault(signal) || signal == SIGKILL) continue;
    // The C library refuses the numbers it keeps for itself.
    if (sigaction(signal, nullptr, &cleanup.before[signal]) != 0) continue;
    // A signal ignored when the program started (nohup) stays ignored.
    if (cleanup.before[signal].sa_handler != SIG_IGN) sigaction(signal, &ending, nullptr);
  }
  struct sigaction stop {};
  stop.sa_handler = onStopSignal;
  // A read or terminal call that the stop interrupted goes on afterwards.
  stop.sa_flags = SA_RESTART | SA_ONSTACK;
  stop.sa_mask = blocked;
  for (const int signal : kStopSignals)
    if (!ignoredAtStart(signal)) sigaction(signal, &stop, nullptr);
  struct sigaction continued {};
  continued.sa_handler = onContinue;
  continued.sa_flags = SA_RESTART | SA_ONSTACK;
  continued.sa_mask = blocked;
  sigaction(SIGCONT, &continued, nullptr);
}

HeldSignals::HeldSignals() {
  static_assert(sizeof(sigset_t) <= sizeof saved_ && alignof(sigset_t) <= 8,
                "the saved signal mask must fit HeldSignals' storage");
  const sigset_t held = heldSet();
  sigprocmask(SIG_BLOCK, &held, reinterpret_cast<sigset_t*>(saved_));
}

HeldSignals::~HeldSignals() { sigprocmask(SIG_SETMASK, reinterpret_cast<const sigset_t*>(saved_), nullptr); }

bool removeOnSignal(int folderFd, const char* name) {
  const std::size_t length = std::strlen(name);
  if (length >= sizeof cleanup.fileToRemove) return false;
  std::memcpy(cleanup.fileToRemove, name, length + 1);
  cleanup.folderFd = folderFd;
  return true;
}

void forgetFileToRemove() { cleanup.folderFd = -1; }

void enterKeyMode(int fd, const termios& normal, const termios& key) {
  {
    const HeldSignals held;
    cleanup.normalModes = normal;
    cleanup.keyModes = key;
    cleanup.terminalFd = fd;
  }
  // Not held: from the background this call stops the process (SIGTTOU)
  // until it has the terminal, and the stop handler then applies the key
  // modes itself.
  tcsetattr(fd, TCSANOW, &key);
}

void leaveKeyMode() {
  const HeldSignals held;
  const int fd = cleanup.terminalFd;
  cleanup.terminalFd = -1;
  if (fd >= 0 && inForeground(fd)) tcsetattr(fd, TCSANOW, &cleanup.normalModes);
}

void endBySignal(int signal) {
  const HeldSignals held;
  putRight();
  cleanup.folderFd = -1;
  cleanup.terminalFd = -1;
  // The key was typed at this program's own question, so it ends the run
  // even where the signal was ignored when the program started.
  struct sigaction action = cleanup.before[signal];
  if (action.sa_handler == SIG_IGN) {
    action = {};
    action.sa_handler = SIG_DFL;
  }
  sigaction(signal, &action, nullptr);
  raise(signal);  // pending until the signals are let through
  sigset_t just;
  sigemptyset(&just);
  sigaddset(&just, signal);
  sigprocmask(SIG_UNBLOCK, &just, nullptr);
  _exit(128 + signal);  // not reached
}

}  // namespace platform
