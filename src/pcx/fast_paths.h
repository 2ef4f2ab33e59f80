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

// A fast function marked so is compiled twice with GCC on x86-64: for the
// baseline processor and for the newer ones with AVX2, BMI and POPCNT
// (x86-64-v3), the one to run chosen once at start-up from what the
// processor says it has (an ifunc, resolved in static programs too). The
// programs still run on any x86-64 processor. Only where a benchmark showed
// the newer instructions pay: see bench/README.md.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
#define PCX_ALSO_FOR_NEWER_PROCESSORS __attribute__((target_clones("arch=x86-64-v3", "default")))
#else
#define PCX_ALSO_FOR_NEWER_PROCESSORS
#endif
