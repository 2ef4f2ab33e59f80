/*
 * Writes UTF-8 text to a stream, through the C library unless the stream leads to a console, which
 * gets it as UTF-16 directly.
 */
#include "platform/text_output.h"

#include <windows.h>

#include <cerrno>

#include "platform/windows/system.h"

namespace platform {

namespace {

bool isConsole(HANDLE handle) {
  DWORD mode = 0;
  return GetFileType(handle) == FILE_TYPE_CHAR && GetConsoleMode(handle, &mode) != 0;
}

}  // namespace

std::size_t writeText(std::FILE* stream, std::string_view text) {
  const HANDLE handle = handleOf(stream);
  if (!isConsole(handle)) return std::fwrite(text.data(), 1, text.size(), stream);
  // What the stream holds goes first, in order.
  if (std::fflush(stream) != 0) return 0;
  const std::wstring wide = widen(text);
  std::size_t put = 0;
  while (put < wide.size()) {
    DWORD written = 0;
    if (!WriteConsoleW(handle, wide.data() + put, static_cast<DWORD>(wide.size() - put), &written, nullptr) ||
        written == 0) {
      // Called to leave the system's error in errno; its result is not needed.
      lastErrorNumber();
      return 0;
    }
    put += written;
  }
  // Counted in UTF-8 bytes, as fwrite counts them, while put counts UTF-16 units.
  return text.size();
}

}  // namespace platform
