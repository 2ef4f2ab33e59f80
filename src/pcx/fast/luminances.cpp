/*
 * Compiles the shared luminancesOf loop into one entry for each processor form and keeps the
 * choice made at first use.
 */
#include "pcx/fast/luminances.h"

#include <array>

namespace pcx {

namespace {

void luminancesForBaseline(const TrueColourPlanes& planes, std::span<std::int16_t> tones) {
  luminancesOf(planes, tones);
}

#if PCX_X86_64_V3_FORMS
PCX_FOR_X86_64_V3 void luminancesForV3(const TrueColourPlanes& planes, std::span<std::int16_t> tones) {
  luminancesOf(planes, tones);
}
#endif

// Must stay in ascending order with the baseline first: highestFormRun searches from the end and
// returns the first entry without testing the processor.
constexpr std::array kLuminancesForms {
  FormOf<Luminances>{Form::baseline, luminancesForBaseline},
#if PCX_X86_64_V3_FORMS
      FormOf<Luminances>{Form::x86_64_v3, luminancesForV3},
#endif
};

}  // namespace

std::span<const FormOf<Luminances>> luminancesForms() { return kLuminancesForms; }

const FormOf<Luminances>& luminancesChosen() {
  static const FormOf<Luminances>& chosen = highestFormRun(kLuminancesForms);
  return chosen;
}

}  // namespace pcx
