#include "platform/terminal.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <string>

#include "platform/windows/cleanup.h"
#include "platform/windows/system.h"

namespace platform {

namespace {

constexpr wchar_t kControlC = 0x03;
// The end-of-file key of a Windows console.
constexpr wchar_t kControlZ = 0x1A;

bool isConsole(HANDLE handle, DWORD& mode) {
  return GetFileType(handle) == FILE_TYPE_CHAR && GetConsoleMode(handle, &mode) != 0;
}

bool isConsole(int descriptor) {
  DWORD mode = 0;
  return isConsole(handleOf(descriptor), mode);
}

// Puts the console input into single-key mode for as long as it lives: no
// line editing, no echo by the console, and Ctrl-C as a key.
class SingleKeyMode {
 public:
  explicit SingleKeyMode(HANDLE console) {
    active_ = GetConsoleMode(console, &saved_) != 0;
    if (!active_) return;
    const DWORD key =
        saved_ & ~static_cast<DWORD>(ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT | ENABLE_PROCESSED_INPUT);
    enterKeyMode(console, saved_, key);
  }
  ~SingleKeyMode() {
    if (active_) leaveKeyMode();
  }
  SingleKeyMode(const SingleKeyMode&) = delete;
  SingleKeyMode& operator=(const SingleKeyMode&) = delete;

 private:
  DWORD saved_ = 0;
  bool active_ = false;
};

// The key's echo, on the console the answer is typed at.
void echoKey(wchar_t key) {
  const HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
  DWORD mode = 0;
  if (!isConsole(output, mode)) return;
  const std::wstring shown = key == L'\r' ? std::wstring(L"\r\n") : std::wstring(1, key);
  DWORD written = 0;
  WriteConsoleW(output, shown.data(), static_cast<DWORD>(shown.size()), &written, nullptr);
}

}  // namespace

void openClosedStandardDescriptors() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (_get_osfhandle(fd) != -1 || errno != EBADF) continue;
    const int opened = _open("NUL", _O_RDWR | _O_BINARY);
    if (opened != fd) std::_Exit(1);
  }
  // Answers, and an original read from standard input, are bytes; the
  // messages on standard output and error are text, their line ends CRLF.
  _setmode(kStandardInput, _O_BINARY);
  _setmode(kStandardOutput, _O_TEXT);
  _setmode(kStandardError, _O_TEXT);
}

bool isTerminal(int descriptor) { return isConsole(descriptor); }

std::ptrdiff_t readSome(int descriptor, std::span<char> bytes) {
  DWORD mode = 0;
  const HANDLE handle = handleOf(descriptor);
  if (!isConsole(handle, mode)) {
    const int got =
        _read(descriptor, bytes.data(), static_cast<unsigned>(std::min<std::size_t>(bytes.size(), 1u << 30)));
    return got;
  }
  // A line typed at the console, as UTF-8, its CRLF a new line, Ctrl-Z at
  // a line's start its end.
  wchar_t wide[1024];
  DWORD got = 0;
  const DWORD room = static_cast<DWORD>(std::min<std::size_t>(bytes.size() / 4, 1024));
  if (!ReadConsoleW(handle, wide, room, &got, nullptr)) return -1;
  std::wstring line(wide, got);
  if (!line.empty() && line[0] == kControlZ) return 0;
  std::string text;
  for (const char c : narrow(line))
    if (c != '\r') text += c;
  std::copy(text.begin(), text.end(), bytes.begin());
  return static_cast<std::ptrdiff_t>(text.size());
}

std::optional<char> readOneKey(int descriptor, bool echo) {
  const HANDLE console = handleOf(descriptor);
  const SingleKeyMode mode(console);
  for (;;) {
    wchar_t key = 0;
    DWORD got = 0;
    if (!ReadConsoleW(console, &key, 1, &got, nullptr)) return std::nullopt;
    if (got == 0) continue;
    if (key == kControlC) endBySignal(SIGINT);
    if (key == kControlZ) return std::nullopt;
    if (echo) echoKey(key);
    // A key beyond ASCII answers no question: it stands as its first byte.
    return key < 0x80 ? static_cast<char>(key) : narrow(std::wstring_view(&key, 1)).front();
  }
}

// A console is written in UTF-16 (platform/text_output.h), which shows the
// chart's characters whatever the code page.
const char* localeCharacterSet() { return "UTF-8"; }

}  // namespace platform
