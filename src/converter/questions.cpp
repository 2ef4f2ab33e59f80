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
  console.print("\nFile already exists, overwrite Y/N ?");
  const auto key = console.readKey(false);
  if (!key) return Status::inputEnded;
  return *key == 'Y' || *key == 'y' ? Status::done : Status::declined;
}

Status askGamma(Console& console, float& gamma) {
  for (;;) {
    console.print("\nEnter gamma factor, 1.0 = no effect,");
    console.print("\n                    2.0 is theoreticaly correct for VGA display,");
    console.print("\n                    1.5 is suggested.\n");
    const auto answer = console.readFloat();
    if (answer.status == AnswerStatus::endOfInput) return Status::inputEnded;
    if (answer.status == AnswerStatus::ok) {
      gamma = answer.value;
      return gammaUsable(answer.value) ? Status::done : Status::badGamma;
    }
  }
}

Status askBrightness(Console& console, int& brightness) {
  for (;;) {
    console.print("\nEnter brightness factor, 0 = no effect,");
    console.print("\nminimum = - 100,  maximum = + 100.");
    console.print("\nPositive numbers will move all colors to brighter values.\n");
    const auto answer = console.readInteger();
    if (answer.status == AnswerStatus::endOfInput) return Status::inputEnded;
    if (answer.status == AnswerStatus::ok) {
      if (answer.value > 100 || answer.value < -100) return Status::badBrightness;
      brightness = static_cast<int>(answer.value);
      return Status::done;
    }
  }
}

Status askGrayLayout(Console& console, GrayMode& layout) {
  console.print("\n This PCX file is in 256 color format.");
  console.print("\n");
  for (const GrayLayout& row : kGrayLayouts) {
    console.print("\n Enter ");
    const char letter = static_cast<char>(row.mode);
    console.print(std::string_view(&letter, 1));
    console.print(" for ");
    console.print(row.menuText);
  }
  console.print("\n\n ? ");
  const auto answer = console.readChar();
  if (!answer) return Status::inputEnded;
  char letter = *answer;
  if (static_cast<unsigned char>(letter) > 0x60) letter = static_cast<char>(letter - 0x20);
  const GrayLayout* row = findGrayLayout(letter);
  if (row == nullptr) return Status::badLayoutLetter;
  layout = row->mode;
  return Status::done;
}

Status askContrast(Console& console, int& contrast) {
  for (;;) {
    console.print("\n \n Enter contrast increasing factor, 0 to 32.");
    console.print("\n 0 = none,  32 = maximum,  8 is suggested.");
    console.print("\n\n ? ");
    const auto answer = console.readInteger();
    if (answer.status == AnswerStatus::endOfInput) return Status::inputEnded;
    if (answer.status == AnswerStatus::ok && answer.value >= 0 && answer.value <= pcx::kMaxContrast) {
      contrast = static_cast<int>(answer.value);
      return Status::done;
    }
  }
}

}  // namespace converter
