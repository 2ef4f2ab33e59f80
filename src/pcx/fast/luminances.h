#pragma once
// The forms of the true-colour luminances step (pcx/colour_lines.h): the
// same loop compiled for the baseline processor and, on x86-64, for
// x86-64-v3; and the one the programs run, the highest this processor
// runs, chosen at the first call.

#include <span>

#include "pcx/colour_lines.h"
#include "pcx/fast/processor_forms.h"

namespace pcx {

// From the baseline up.
std::span<const FormOf<Luminances>> luminancesForms();
const FormOf<Luminances>& luminancesChosen();

}  // namespace pcx
