#pragma once
// Every hot step has a plain reference version, the readable statement of
// its rule, and a fast version that must give the same bytes. The programs
// run the fast ones unless built with TONARI_PLAIN=ON; tests and fuzz
// harnesses call both by name and compare them.

#ifndef TONARI_PLAIN
#define TONARI_PLAIN 0
#endif

namespace pcx {

inline constexpr bool kFastPaths = TONARI_PLAIN == 0;

}  // namespace pcx

// A fast step that pays on the newer processors with AVX2, BMI and POPCNT
// (x86-64-v3) has its body written once, as an inline function, and
// compiled into two entries: one for the baseline processor and one marked
// PCX_FOR_X86_64_V3, flattened so that the whole body is compiled for those
// processors. The one to run is chosen once from the processor's own
// features (processor_forms.h), so the programs still run on any x86-64
// processor, with any compiler, and need no help from the loader. Only
// where a benchmark showed the newer instructions pay: see bench/README.md.
#if defined(__x86_64__) && defined(__GNUC__)
#define PCX_X86_64_V3_FORMS 1
#define PCX_FOR_X86_64_V3 __attribute__((target("arch=x86-64-v3"), flatten))
#else
#define PCX_X86_64_V3_FORMS 0
#endif
