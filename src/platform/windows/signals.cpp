#include "platform/signals.h"

#include <windows.h>

#include <csignal>
#include <cstring>

#include "platform/windows/cleanup.h"

namespace platform {

namespace {

// What Windows gives a console program ended by Ctrl-C, Ctrl-Break or the
// closing of its console: the exit status cmd and PowerShell show for
// such a run.
constexpr UINT kEndedByConsole = 0xC000013A;  // STATUS_CONTROL_C_EXIT

// The handler's prepared cleanup: the only mutable state shared across the
// program, since the console control handler runs on a thread of its own
// and a fault's filter may come at any moment, and both can reach nothing
// else. Written only while held (HeldSignals: the critical section, which
// the handler takes too, so that it never sees a file half recorded).
struct SignalCleanup {
  CRITICAL_SECTION guard;
  wchar_t fileToRemove[32768];  // the longest path Windows has; empty: none
  HANDLE console;               // nullptr: no key read in progress
  DWORD normalMode;
  DWORD keyMode;
  SignalCleanup() : fileToRemove{}, console(nullptr), normalMode(0), keyMode(0) {
    InitializeCriticalSection(&guard);
  }
};
SignalCleanup cleanup;

void putRight() {
  if (cleanup.fileToRemove[0] != L'\0') {
    // Opened with FILE_SHARE_DELETE: gone at once, or when the last handle
    // closes, at the process's end.
    DeleteFileW(cleanup.fileToRemove);
    cleanup.fileToRemove[0] = L'\0';
  }
  if (cleanup.console != nullptr) {
    SetConsoleMode(cleanup.console, cleanup.normalMode);
    cleanup.console = nullptr;
  }
}

// Ctrl-C, Ctrl-Break, the console window closed, the user logging off or
// the system shutting down: the run ends as Windows ends a console program
// at Ctrl-C, its temporary file removed and the console's mode put back.
BOOL WINAPI onConsoleEvent(DWORD) {
  EnterCriticalSection(&cleanup.guard);
  putRight();
  ExitProcess(kEndedByConsole);
}

// A fault of the program (a bad address, a stack overflow): the temporary
// file is removed, then Windows' own handling goes on (its report, the
// exception's code as the exit status).
LONG WINAPI onFault(EXCEPTION_POINTERS*) {
  putRight();
  return EXCEPTION_CONTINUE_SEARCH;
}

extern "C" void onAbort(int) {
  putRight();
  std::_Exit(3);  // what abort gives on Windows
}

}  // namespace

bool endsByDefault(int signal) { return signal != 0; }

void installSignalHandlers() {
  SetConsoleCtrlHandler(onConsoleEvent, TRUE);
  SetUnhandledExceptionFilter(onFault);
  // A stack overflow's filter needs room of its own to run in.
  ULONG reserve = 64 * 1024;
  SetThreadStackGuarantee(&reserve);
  std::signal(SIGABRT, onAbort);
}

HeldSignals::HeldSignals() : saved_{} { EnterCriticalSection(&cleanup.guard); }

HeldSignals::~HeldSignals() { LeaveCriticalSection(&cleanup.guard); }

bool removeOnSignal(const std::wstring& path) {
  if (path.size() >= sizeof cleanup.fileToRemove / sizeof(wchar_t)) return false;
  std::memcpy(cleanup.fileToRemove, path.c_str(), (path.size() + 1) * sizeof(wchar_t));
  return true;
}

void forgetFileToRemove() { cleanup.fileToRemove[0] = L'\0'; }

void enterKeyMode(HANDLE console, DWORD normal, DWORD key) {
  const HeldSignals held;
  cleanup.normalMode = normal;
  cleanup.keyMode = key;
  cleanup.console = console;
  SetConsoleMode(console, key);
}

void leaveKeyMode() {
  const HeldSignals held;
  if (cleanup.console != nullptr) SetConsoleMode(cleanup.console, cleanup.normalMode);
  cleanup.console = nullptr;
}

void endBySignal(int) {
  EnterCriticalSection(&cleanup.guard);
  putRight();
  ExitProcess(kEndedByConsole);
}

}  // namespace platform
