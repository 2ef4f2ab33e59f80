#pragma once
// What the POSIX platform's files tell the signal handlers to put right: a
// file being made, and the terminal's modes while a key is read. Call with
// the signals held (HeldSignals), but for the key modes.

#include <signal.h>
#include <termios.h>

#include "platform/signals.h"

namespace platform {

// The file to remove if a signal ends the run: name, a single path
// component, in the folder open as folderFd. Call with the signals held.
// false when the name does not fit the handlers' storage (the caller then
// must not create the file).
bool removeOnSignal(int folderFd, const char* name);
// Forgets that file; call with the signals held.
void forgetFileToRemove();

// A key read begins on the terminal fd: normal are the modes to put back,
// key the modes the read needs. Applies the key modes.
void enterKeyMode(int fd, const termios& normal, const termios& key);
// The key read is over: the normal modes are put back.
void leaveKeyMode();

}  // namespace platform
