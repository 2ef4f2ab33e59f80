#include "platform/command_line.h"

#include <windows.h>
// After windows.h, which it builds on.
#include <shellapi.h>

#include "platform/windows/system.h"

namespace platform {

// The wide command line, split as the C library splits argv; argv itself
// holds the names in the ANSI code page, where a character it lacks is
// lost.
std::vector<std::string> commandLineArguments(int argc, char** argv) {
  int count = 0;
  wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
  if (wide == nullptr) return {argv + 1, argv + argc};
  std::vector<std::string> arguments;
  for (int k = 1; k < count; ++k) arguments.push_back(narrow(wide[k]));
  LocalFree(wide);
  return arguments;
}

}  // namespace platform
