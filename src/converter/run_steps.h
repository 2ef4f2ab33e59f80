#pragma once
// Steps that every row pass of the converter shares.

#include <cstddef>
#include <string_view>

#include "console/console.h"
#include "converter/converter_run.h"

namespace converter {

inline constexpr char kBadGammaMessage[] = "\n Gamma must be a positive number, sorry!";

// The input stream starts afresh at the file's position (the first image
// row) and ends at imageEnd (-1: the file's end); the output stream's first
// byte lands right after the header.
inline void startRowStreams(ConverterRun& run, long imageEnd = -1) {
  run.in.reset(run.input.get(), imageEnd);
  run.out.reset(run.output.get());
}

// Ends the run if the last row needed bytes past the image data.
inline void checkRowRead(const ConverterRun& run, console::Console& console) {
  if (run.in.overrun) console::fail(console, "\n The original file is truncated, sorry!");
}

// Prints "Lines remaining = %3d.\r". It is printed once per row, so the
// number is formatted here rather than through printf.
inline void reportProgress(console::Console& console, int rowsLeft) {
  constexpr std::string_view kPrefix = "Lines remaining = ";
  constexpr std::size_t kWidth = 3;
  char digits[16];  // the number backwards
  std::size_t count = 0;
  long long value = rowsLeft;
  const bool negative = value < 0;
  if (negative) value = -value;
  do {
    digits[count++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  if (negative) digits[count++] = '-';
  char text[kPrefix.size() + sizeof digits + kWidth + 2];
  std::size_t length = kPrefix.copy(text, kPrefix.size());
  for (std::size_t pad = count; pad < kWidth; ++pad) text[length++] = ' ';
  while (count > 0) text[length++] = digits[--count];
  text[length++] = '.';
  text[length++] = '\r';
  console.print(std::string_view(text, length));
}

}  // namespace converter
