/*
 * Puts the questions of a run to the user and turns what comes back into a Status, with the
 * accepted value left in the caller's variable. The numeric questions loop until an answer can be
 * read, but end of input leaves the loop at once, so a closed input does not repeat the prompt.
 */
#include "converter/questions.h"

#include <string_view>

#include "converter/gamma_ramp.h"
#include "converter/gray_layouts.h"
#include "pcx/tone_scale.h"

namespace converter {

namespace {

using console::AnswerStatus;
using console::Console;

}  // namespace

Status confirmOverwrite(Console& console) {
  printPrompt(console, Prompt::overwrite);
  const auto key = console.readKey(false);
  if (!key) return Status::inputEnded;
  return *key == 'Y' || *key == 'y' ? Status::done : Status::declined;
}

Status askGamma(Console& console, float& gamma) {
  for (;;) {
    printPrompt(console, Prompt::gamma);
    const auto answer = console.readFloat();
    if (answer.status == AnswerStatus::endOfInput) return Status::inputEnded;
    if (answer.status == AnswerStatus::ok) {
      gamma = answer.value;
      // The value is stored before it is tested, so after badGamma the caller's variable holds the
      // refused number.
      return gammaUsable(answer.value) ? Status::done : Status::badGamma;
    }
  }
}

Status askBrightness(Console& console, int& brightness) {
  for (;;) {
    printPrompt(console, Prompt::brightness);
    const auto answer = console.readInteger();
    if (answer.status == AnswerStatus::endOfInput) return Status::inputEnded;
    if (answer.status == AnswerStatus::ok) {
      // Tested before the narrowing cast. A readable 101 gives badBrightness and leaves brightness
      // untouched; it does not bring the question again.
      if (answer.value > 100 || answer.value < -100) return Status::badBrightness;
      brightness = static_cast<int>(answer.value);
      return Status::done;
    }
  }
}

Status askGrayLayout(Console& console, GrayMode& layout) {
  printPrompt(console, Prompt::menuHeading);
  for (const GrayLayout& row : kGrayLayouts) {
    const char letter = static_cast<char>(row.mode);
    printPrompt(console, Prompt::menuEntry, std::string_view(&letter, 1), row.menuText);
  }
  printPrompt(console, Prompt::menuEnd);
  const auto answer = console.readChar();
  if (!answer) return Status::inputEnded;
  char letter = *answer;
  // Lower case letters start at 0x61, so 'h' (0x68) becomes 'H' (0x48). The unsigned cast makes
  // bytes from 0x80 up compare as large, not negative; anything above 'z' lands above 'Z' and
  // matches no row.
  if (static_cast<unsigned char>(letter) > 0x60) letter = static_cast<char>(letter - 0x20);
  const GrayLayout* row = findGrayLayout(letter);
  if (row == nullptr) return Status::badLayoutLetter;
  layout = row->mode;
  return Status::done;
}

Status askContrast(Console& console, int& contrast) {
  for (;;) {
    printPrompt(console, Prompt::contrast);
    const auto answer = console.readInteger();
    if (answer.status == AnswerStatus::endOfInput) return Status::inputEnded;
    // A readable 33 fails this test and goes round the loop like an unreadable answer.
    if (answer.status == AnswerStatus::ok && answer.value >= 0 && answer.value <= pcx::kMaxContrast) {
      contrast = static_cast<int>(answer.value);
      return Status::done;
    }
  }
}

}  // namespace converter
