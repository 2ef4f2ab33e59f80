#pragma once
// Text written to standard output or error. On Windows a console is
// written in UTF-16 (WriteConsoleW), so that the chart's characters show
// right whatever the console's code page; pipes and files, and every other
// system, get the bytes as they are.

#include <cstddef>
#include <cstdio>
#include <string_view>

namespace platform {

// Writes the text to the stream: how many of its bytes were written, errno
// saying why when fewer.
std::size_t writeText(std::FILE* stream, std::string_view text);

}  // namespace platform
