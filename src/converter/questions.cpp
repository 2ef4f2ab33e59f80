#include "converter/questions.h"

#include "converter/gamma_ramp.h"

namespace converter {

namespace {

using console::AnswerStatus;
using console::Console;

constexpr int kMaxContrast = 32;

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
  console.print("\n\n Enter N for 64 Gray conversion       (Normal, full map)");
  console.print("\n Enter H for 32 Gray conversion       (Half size map)");
  console.print("\n Enter Q for 16 Gray conversion       (Quarter size map)");
  console.print("\n Enter E for 32/16 Gray conversion    (Expermental)");
  console.print("\n\n ? ");
  const auto answer = console.readChar();
  if (!answer) return Status::inputEnded;
  char letter = *answer;
  if (static_cast<unsigned char>(letter) > 0x60) letter = static_cast<char>(letter - 0x20);
  switch (letter) {
    case 'N': layout = GrayMode::N; return Status::done;
    case 'H': layout = GrayMode::H; return Status::done;
    case 'Q': layout = GrayMode::Q; return Status::done;
    case 'E': layout = GrayMode::E; return Status::done;
    default: return Status::badLayoutLetter;
  }
}

Status askContrast(Console& console, int& contrast) {
  for (;;) {
    console.print("\n \n Enter contrast increasing factor, 0 to 32.");
    console.print("\n 0 = none,  32 = maximum,  8 is suggested.");
    console.print("\n\n ? ");
    const auto answer = console.readInteger();
    if (answer.status == AnswerStatus::endOfInput) return Status::inputEnded;
    if (answer.status == AnswerStatus::ok && answer.value >= 0 && answer.value <= kMaxContrast) {
      contrast = static_cast<int>(answer.value);
      return Status::done;
    }
  }
}

}  // namespace converter
