#pragma once
// What the Windows platform's files tell the console control handler to
// put right: a file being made, and the console's input mode while a key
// is read. Call with the handler held back (HeldSignals), but for the key
// modes.

#include <windows.h>

#include <string>

#include "platform/signals.h"

namespace platform {

// The file to remove if the run is ended: its full path. false when the
// path does not fit the handler's storage (the caller then must not create
// the file).
bool removeOnSignal(const std::wstring& path);
// Forgets that file.
void forgetFileToRemove();

// A key read begins on the console input: normal is the mode to put back,
// key the mode the read needs. Applies the key mode.
void enterKeyMode(HANDLE console, DWORD normal, DWORD key);
// The key read is over: the normal mode is put back.
void leaveKeyMode();

}  // namespace platform
