#pragma once
// Steps that every row pass of the converter shares.

#include "console/console.h"
#include "converter/converter_run.h"

namespace converter {

inline constexpr char kBadGammaMessage[] = "\n Gamma must be a positive number, sorry!";

// The input stream starts afresh at the file's position (the first image
// row) and ends at imageEnd (-1: the file's end); the output stream's first
// byte lands right after the header.
inline void startRowStreams(ConverterRun& run, long imageEnd = -1) {
  run.in.reset(run.input.get(), imageEnd);
  run.out.reset(run.output.file.get());
}

// Ends the run if the last row needed bytes past the image data.
inline void checkRowRead(const ConverterRun& run, console::Console& console) {
  if (run.in.overrun) console::fail(console, "\n The original file is truncated, sorry!");
}

}  // namespace converter
