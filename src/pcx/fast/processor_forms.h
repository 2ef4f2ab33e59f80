#pragma once
// The forms a fast step is compiled in, each for the processors that have
// what it uses, and the choice among them: each step runs the highest of
// its forms that this processor runs, chosen once, at its first use, from
// the processor's own features, and held as long as the program runs.
// Tests and benchmarks see the choice by its form's name.

#include <array>
#include <cstddef>

// A fast step that pays on the newer processors with AVX2, BMI and POPCNT
// (x86-64-v3) has its body written once, as an inline function, and
// compiled into two entries: one for the baseline processor and one marked
// PCX_FOR_X86_64_V3, flattened so that the whole body is compiled for those
// processors. The one to run is chosen once from the processor's own
// features (processor_forms.h), so the programs still run on any x86-64
// processor, with any compiler, and need no help from the loader. Only
// where a benchmark showed the newer instructions pay: see bench/HISTORY.md.
#if defined(__x86_64__) && defined(__GNUC__)
#define PCX_X86_64_V3_FORMS 1
#define PCX_FOR_X86_64_V3 __attribute__((target("arch=x86-64-v3"), flatten))
#else
#define PCX_X86_64_V3_FORMS 0
#endif

namespace pcx {

enum class Form {
  baseline,   // any x86-64 processor, or any other
  x86_64_v3,  // AVX2, BMI1/2, FMA, LZCNT, MOVBE, F16C and what they build on
  vectorRuns  // AVX-512 F and BW with VBMI2's byte compress and expand, and BMI2
};

// "baseline", "x86-64-v3", "AVX-512 VBMI2".
const char* formName(Form form);

// Whether this processor (and its system, which must save the wide
// registers) runs code compiled for the form.
bool processorRuns(Form form);

// One form of a step: the form and its entry.
template <typename Entry>
struct FormOf {
  Form form;
  Entry entry;
};

// The last of a step's forms (listed from the baseline up) that this
// processor runs; the first, the baseline, runs everywhere.
template <typename Entry, std::size_t kForms>
const FormOf<Entry>& highestFormRun(const std::array<FormOf<Entry>, kForms>& forms) {
  static_assert(kForms > 0);
  for (std::size_t k = kForms - 1; k > 0; --k)
    if (processorRuns(forms[k].form)) return forms[k];
  return forms[0];
}

}  // namespace pcx
