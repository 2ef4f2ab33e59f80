#pragma once
// The converter's questions. Each prints its prompt, reads the answer into
// the value it settles, and returns done, or the status that ends the run
// (inputEnded when standard input ends first). A question asked again
// reads at most console::kAnswersAskedAgain bytes in all after its first
// ask; past that it ends as the end of input does.

#include "console/console.h"
#include "converter/statuses.h"
#include "converter/tone_tables.h"

namespace converter {

// "File already exists, overwrite Y/N ?": done for Y or y, declined for
// any other key.
Status confirmOverwrite(console::Console& console);

// A positive gamma; unreadable answers bring the question again.
Status askGamma(console::Console& console, float& gamma);

// The most brightness the question takes either way: its check, its
// prompt and its refusal all come from this one number.
inline constexpr int kMostBrightness = 100;

// A brightness in -kMostBrightness..+kMostBrightness (badBrightness past
// them); unreadable answers bring the question again.
Status askBrightness(console::Console& console, int& brightness);

// The gray layout of a colour image, by its menu letter in either case.
Status askGrayLayout(console::Console& console, GrayMode& layout);

// A contrast in 0..pcx::kMaxContrast; out-of-range and unreadable answers bring the
// question again.
Status askContrast(console::Console& console, int& contrast);

}  // namespace converter
