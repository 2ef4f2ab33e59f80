#pragma once
// What a run puts right when a signal ends it, and how a single-key read
// lets job control through.
//
// Every signal whose default action ends the process may come at any
// moment: at a prompt, during a key read, in the middle of the row pass.
// Every one that a handler can see is handled: each classic signal but
// SIGKILL and the few that are ignored, stop or continue by default, and
// SIGRTMIN..SIGRTMAX as the C library gives them (it keeps the numbers
// just below SIGRTMIN for itself). The handler removes the temporary
// file that a run is writing, puts the terminal's modes back if a key read
// changed them, and then raises the signal again with the handler that was
// in place before ours (the default action, or a sanitizer's report), so
// that the run ends by that signal and the shell sees 130, 141, 143 and so
// on as usual. Signals that the parent set to be ignored stay ignored.
//
// The signals of a fault (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT,
// SIGTRAP, SIGSYS) are handled the same way but never held back: a fault
// while they were held would end the process without the cleanup.
//
// SIGTSTP, SIGTTIN and SIGTTOU stop the process as they always do; while a
// key read has the terminal in its key mode, the normal modes are put back
// first, and the key mode comes back when the process is continued in the
// foreground, after SIGSTOP too (which no handler sees).
//
// A handler may only do async-signal-safe work, so what it needs is
// prepared beforehand in storage of its own: the temporary file's folder
// and name, the terminal's saved and key modes, and the handlers that were
// there before ours. That storage is the one piece of process-wide mutable
// state in the programs; it is written only while the signals are held
// back (see HeldSignals).

#include <cstddef>

namespace platform {

// Whether the signal's default action ends the process: that of every
// signal but those it ignores, stops or continues the process with.
bool endsByDefault(int signal);

// Installs the handlers, on a stack of their own. Called once, by main,
// before any file is opened.
void installSignalHandlers();

// Holds the signals that end or stop the process back while it lives, so
// that a file created or renamed and the signal handlers' cleanup state
// change together. A program fault still ends the process.
class HeldSignals {
 public:
  HeldSignals();
  ~HeldSignals();
  HeldSignals(const HeldSignals&) = delete;
  HeldSignals& operator=(const HeldSignals&) = delete;

 private:
  // The signal mask from before, in storage the platform's own type fits
  // (checked where it is used), so that this header names no system type.
  alignas(8) std::byte saved_[128];
};

// Ends the run as the signal would, whatever its disposition was when the
// program started: Ctrl-C or Ctrl-\ typed at a single-key question, which
// arrives as a byte since the terminal delivers no signals then.
[[noreturn]] void endBySignal(int signal);

}  // namespace platform
