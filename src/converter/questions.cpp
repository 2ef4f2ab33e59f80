/*
 * Puts the converter's questions to the console and turns the answers into a Status plus a value
 * in the caller's variable. Gamma, brightness and contrast share one loop that repeats the prompt
 * until a callback returns a status. The overwrite and layout questions read a single key or
 * character and accept it as final.
 */
#include "converter/questions.h"

#include <optional>
#include <string_view>

#include "converter/gamma_ramp.h"
#include "converter/gray_layouts.h"
#include "pcx/tone_scale.h"

namespace converter {

namespace {

using console::AnswerStatus;
using console::Console;

// Asks until an answer settles the question: settle reads it and gives the
// status that ends the question, or none to ask again. The later asks read
// only so much in all, so that an endless stream of unusable answers ends.
template <typename Settle>
Status askUntilSettled(Console& console, Prompt prompt, Settle settle) {
  for (bool again = false;; again = true) {
    // Skipped on the first round, so the first ask stays outside the limit on repeated reading.
    if (again) console.askAgain();
    printPrompt(console, prompt);
    if (const std::optional<Status> status = settle()) {
      console.endQuestion();
      return *status;
    }
  }
}

}  // namespace

Status confirmOverwrite(Console& console) {
  printPrompt(console, Prompt::overwrite);
  const auto key = console.readKey(false);
  if (!key) return Status::inputEnded;
  return *key == 'Y' || *key == 'y' ? Status::done : Status::declined;
}

Status askGamma(Console& console, float& gamma) {
  return askUntilSettled(console, Prompt::gamma, [&]() -> std::optional<Status> {
    const auto answer = console.readFloat();
    if (answer.status == AnswerStatus::endOfInput) return Status::inputEnded;
    if (answer.status != AnswerStatus::ok) return std::nullopt;
    // Stored before the check, so after badGamma the caller's variable holds the refused number.
    gamma = answer.value;
    return gammaUsable(answer.value) ? Status::done : Status::badGamma;
  });
}

Status askBrightness(Console& console, int& brightness) {
  return askUntilSettled(console, Prompt::brightness, [&]() -> std::optional<Status> {
    const auto answer = console.readInteger();
    if (answer.status == AnswerStatus::endOfInput) return Status::inputEnded;
    if (answer.status != AnswerStatus::ok) return std::nullopt;
    // The bounds are tested before the cast to int, so brightness changes only for a number in
    // range: 101 ends the run, -100 passes.
    if (answer.value > kMostBrightness || answer.value < -kMostBrightness) return Status::badBrightness;
    brightness = static_cast<int>(answer.value);
    return Status::done;
  });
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
  // Folds lower case to upper: 'n' (0x6E) becomes 'N' (0x4E). The unsigned cast keeps bytes from
  // 0x80 up from comparing as negative.
  if (static_cast<unsigned char>(letter) > 0x60) letter = static_cast<char>(letter - 0x20);
  const GrayLayout* row = findGrayLayout(letter);
  if (row == nullptr) return Status::badLayoutLetter;
  layout = row->mode;
  return Status::done;
}

Status askContrast(Console& console, int& contrast) {
  return askUntilSettled(console, Prompt::contrast, [&]() -> std::optional<Status> {
    const auto answer = console.readInteger();
    if (answer.status == AnswerStatus::endOfInput) return Status::inputEnded;
    // Out-of-range numbers join the unreadable ones here, so contrast has no refusal status of its
    // own.
    if (answer.status != AnswerStatus::ok || answer.value < 0 || answer.value > pcx::kMaxContrast)
      return std::nullopt;
    contrast = static_cast<int>(answer.value);
    return Status::done;
  });
}

}  // namespace converter
