#pragma once
// A program started with standard input, output or error closed (as some
// job runners start them) would hand those numbers to the first files it
// opens, and its messages would then be written into its images.

namespace console {

// Opens /dev/null on each of descriptors 0, 1 and 2 that is closed. Called
// first thing in main, before any other file is opened.
void openClosedStandardDescriptors();

}  // namespace console
