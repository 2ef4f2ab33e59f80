#pragma once
// The terminal and the standard descriptors: whether each is a terminal,
// reading standard input, one-key reads in the terminal's key mode, and
// the terminal's character set.
//
// A program started with standard input, output or error closed (as some
// job runners start them) would hand those numbers to the first files it
// opens, and its messages would then be written into its images.

#include <cstddef>
#include <optional>
#include <span>

namespace platform {

// Opens /dev/null on each of descriptors 0, 1 and 2 that is closed. Called
// first thing in main, before any other file is opened.
void openClosedStandardDescriptors();

// The standard descriptors, by the numbers every platform gives them.
inline constexpr int kStandardInput = 0;
inline constexpr int kStandardOutput = 1;
inline constexpr int kStandardError = 2;

// Whether the descriptor is a terminal.
bool isTerminal(int descriptor);

// Reads what one read of the descriptor gives, into bytes: how many, 0 at
// its end, -1 when the read fails. Interrupted reads go on.
std::ptrdiff_t readSome(int descriptor, std::span<char> bytes);

// One key from the terminal open as descriptor, in its key mode (no line
// editing, no signals from keys, echoed or not) for just that read:
// std::nullopt at the end of input or when the read fails. The terminal's
// interrupt and quit keys end the run as their signals would (endBySignal),
// its suspend key stops it as at a line prompt, and its end-of-file key
// ends the input.
std::optional<char> readOneKey(int descriptor, bool echo);

// The name of the character set of the locale set up by setlocale ("UTF-8",
// "ANSI_X3.4-1968"); empty when the system tells none.
const char* localeCharacterSet();

}  // namespace platform
