#include "pcx/fast/processor_forms.h"

#if defined(__x86_64__) && defined(__GNUC__)
#include <cpuid.h>
#define PCX_READS_X86_FEATURES 1
#else
#define PCX_READS_X86_FEATURES 0
#endif

namespace pcx {

namespace {

#if PCX_READS_X86_FEATURES
// True when the processor has the feature in bit `bit` of register ecx of
// cpuid leaf `leaf`, for the few features that some compilers'
// __builtin_cpu_supports does not name.
bool cpuidEcxHas(unsigned leaf, unsigned bit) {
  unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
  return __get_cpuid(leaf, &eax, &ebx, &ecx, &edx) != 0 && ((ecx >> bit) & 1u) != 0;
}

// x86-64-v3's features one by one (some compilers do not take the level's
// own name). __builtin_cpu_supports also says whether the system saves the
// wide registers.
bool runsX86_64V3() {
  __builtin_cpu_init();
  constexpr unsigned kFeatures = 1, kExtendedFeatures = 0x80000001;
  return __builtin_cpu_supports("sse4.2") && __builtin_cpu_supports("popcnt") &&
         __builtin_cpu_supports("avx") && __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi") &&
         __builtin_cpu_supports("bmi2") && __builtin_cpu_supports("fma") &&
         cpuidEcxHas(kFeatures, 29) /* F16C */ && cpuidEcxHas(kFeatures, 22) /* MOVBE */ &&
         cpuidEcxHas(kExtendedFeatures, 5) /* LZCNT */;
}

bool runsVectorRuns() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
         __builtin_cpu_supports("avx512vbmi2") && __builtin_cpu_supports("bmi2");
}
#endif

}  // namespace

const char* formName(Form form) {
  switch (form) {
    case Form::baseline: return "baseline";
    case Form::x86_64_v3: return "x86-64-v3";
    case Form::vectorRuns: return "AVX-512 VBMI2";
  }
  return "?";
}

bool processorRuns(Form form) {
  switch (form) {
    case Form::baseline: return true;
#if PCX_READS_X86_FEATURES
    case Form::x86_64_v3: return runsX86_64V3();
    case Form::vectorRuns: return runsVectorRuns();
#else
    case Form::x86_64_v3:
    case Form::vectorRuns: return false;
#endif
  }
  return false;
}

}  // namespace pcx
