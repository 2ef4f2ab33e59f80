#pragma once
// What an interrupted run puts right before it ends. SIGINT, SIGTERM and
// SIGHUP may come at any moment: at a prompt, during a key read, in the
// middle of the row pass. The handler removes the temporary file that a
// conversion is writing, puts the terminal's modes back if a key read
// changed them, and then ends the process by the same signal with its
// default action, so that the shell sees 130, 143 or 129 as usual.
//
// The handler may only do async-signal-safe work, so what it needs is
// prepared beforehand in storage of its own: a file name copied into a
// fixed buffer, and the terminal's saved modes. That storage is the one
// piece of process-wide mutable state in the programs; it is written only
// while the three signals are held back (see HeldSignals).

#include <signal.h>
#include <termios.h>

namespace console {

// Installs the handler for SIGINT, SIGTERM and SIGHUP. Called once, by main.
void installInterruptHandler();

// Holds the three signals back while it lives, so that a file created or
// renamed and the handler's record of its name change together.
class HeldSignals {
 public:
  HeldSignals();
  ~HeldSignals();
  HeldSignals(const HeldSignals&) = delete;
  HeldSignals& operator=(const HeldSignals&) = delete;

 private:
  sigset_t saved_;
};

// The file to remove if the run is interrupted; nullptr forgets it. Call
// with the signals held. false when the name does not fit the handler's
// buffer (the caller then must not create the file).
bool removeOnInterrupt(const char* path);

// The terminal modes to put back if the run is interrupted, while a key
// read has changed them; forgetTerminalModes when they are back.
void restoreOnInterrupt(int fd, const termios& modes);
void forgetTerminalModes();

// Ends the run as SIGINT would: Ctrl-C typed at a single-key question,
// which arrives as a byte since the terminal delivers no signals then.
[[noreturn]] void stopAsInterrupted();

}  // namespace console
