// Each fast step runs the highest of its forms that the processor has the
// features for. The features are read here from the processor itself, with
// cpuid and xgetbv, apart from the code's own reading, so that a form
// switched off (or chosen where it cannot run) fails, not skips, on every
// processor that tells them apart.

#include <gtest/gtest.h>

#include <cstdint>
#include <iostream>
#include <span>
#include <string>
#include <vector>

#include "pcx/colour_lines.h"
#include "pcx/fast/luminances.h"
#include "pcx/fast/processor_forms.h"
#include "pcx/fast/row_codec_fast.h"
#include "pcx/tone_scale.h"

#if defined(__x86_64__) && defined(__GNUC__)
#include <cpuid.h>
#define FORMS_TEST_READS_X86 1
#else
#define FORMS_TEST_READS_X86 0
#endif

namespace {

using pcx::Form;

// What this processor has, as the forms need it.
struct Features {
  bool x86_64_v3 = false;
  bool vbmi2 = false;  // with AVX-512 F and BW and BMI2
};

bool bit(unsigned word, unsigned n) { return ((word >> n) & 1u) != 0; }

Features readFeatures() {
  Features has;
#if FORMS_TEST_READS_X86
  unsigned a = 0, b = 0, c = 0, d = 0;
  if (__get_cpuid(1, &a, &b, &c, &d) == 0) return has;
  const unsigned c1 = c;
  // SSE3, SSSE3, FMA, CMPXCHG16B, SSE4.1, SSE4.2, MOVBE, POPCNT, OSXSAVE,
  // AVX, F16C.
  const bool v3Leaf1 = bit(c1, 0) && bit(c1, 9) && bit(c1, 12) && bit(c1, 13) && bit(c1, 19) && bit(c1, 20) &&
                       bit(c1, 22) && bit(c1, 23) && bit(c1, 27) && bit(c1, 28) && bit(c1, 29);
  if (!bit(c1, 27) || __get_cpuid_count(7, 0, &a, &b, &c, &d) == 0) return has;
  const unsigned b7 = b, c7 = c;
  // The registers the system saves: SSE and AVX state, and AVX-512's.
  unsigned low = 0, high = 0;
  __asm__("xgetbv" : "=a"(low), "=d"(high) : "c"(0));
  const bool savesYmm = (low & 0x6u) == 0x6u, savesZmm = (low & 0xE6u) == 0xE6u;
  const bool extended =
      __get_cpuid(0x80000001, &a, &b, &c, &d) != 0 && bit(c, 0) /* LAHF */ && bit(c, 5) /* LZCNT */;
  // BMI1, AVX2, BMI2.
  has.x86_64_v3 = v3Leaf1 && savesYmm && extended && bit(b7, 3) && bit(b7, 5) && bit(b7, 8);
  // AVX-512 F and BW, BMI2, VBMI2.
  has.vbmi2 = savesZmm && bit(b7, 16) && bit(b7, 30) && bit(b7, 8) && bit(c7, 6);
#endif
  return has;
}

template <typename Entry>
std::vector<Form> formsOf(std::span<const pcx::FormOf<Entry>> forms) {
  std::vector<Form> listed;
  for (const auto& form : forms) listed.push_back(form.form);
  return listed;
}

TEST(FastForms, EachStepRunsTheFormItsProcessorsFeaturesCallFor) {
  const Features has = readFeatures();
  const Form v3OrBaseline = has.x86_64_v3 ? Form::x86_64_v3 : Form::baseline;
  struct Step {
    const char* name;
    Form chosen;
    Form expected;
    std::string why;
  };
  const std::string lacksVbmi2 = "the processor lacks VBMI2 (AVX-512's byte compress)";
  const std::string v3Why = has.x86_64_v3 ? "the processor has x86-64-v3" : "the processor lacks x86-64-v3";
  const Step steps[] = {
      {"8-bit row decoder",
       pcx::fast::byteRowDecoderChosen().form,
       has.vbmi2 ? Form::vectorRuns : v3OrBaseline,
       has.vbmi2 ? "the processor has VBMI2"
                 : lacksVbmi2 + " and " + (has.x86_64_v3 ? "has" : "lacks") +
                       " x86-64-v3: checked the word-wise form"},
      {"row encoder",
       pcx::fast::rowEncoderChosen().form,
       has.vbmi2 ? Form::vectorRuns : Form::baseline,
       has.vbmi2 ? "the processor has VBMI2" : lacksVbmi2 + ": checked the word-wise form"},
      {"true-colour luminances", pcx::luminancesChosen().form, v3OrBaseline, v3Why},
  };
  for (const Step& step : steps) {
    const std::string line = std::string(step.name) + ": " + step.why + "; expected the " +
                             pcx::formName(step.expected) + " form, chosen the " + pcx::formName(step.chosen);
    std::cout << line << "\n";
    RecordProperty(step.name, line);
    EXPECT_EQ(pcx::formName(step.chosen), std::string(pcx::formName(step.expected))) << line;
    EXPECT_TRUE(pcx::processorRuns(step.chosen)) << line;
  }
}

// Where the compiler can build them, every step holds every form (from the
// baseline up), whatever this processor runs: a machine that has them all
// then runs each.
TEST(FastForms, EveryFormIsBuilt) {
  const std::vector<Form> baseline{Form::baseline};
#if FORMS_TEST_READS_X86
  const std::vector<Form> all{Form::baseline, Form::x86_64_v3, Form::vectorRuns};
  const std::vector<Form> encoder{Form::baseline, Form::vectorRuns},
      luminances{Form::baseline, Form::x86_64_v3};
#else
  const std::vector<Form> all = baseline, encoder = baseline, luminances = baseline;
#endif
  EXPECT_EQ(formsOf(pcx::fast::byteRowDecoderForms()), all);
  EXPECT_EQ(formsOf(pcx::fast::rowEncoderForms()), encoder);
  EXPECT_EQ(formsOf(pcx::luminancesForms()), luminances);
}

// Every form of the luminances this processor runs gives 3 R + 6 G + B of
// each pixel, on widths around the vector loops' steps and tails.
TEST(FastForms, EveryFormOfTheLuminancesGivesEachPixelsOwn) {
  constexpr std::size_t kWidths[] = {1, 15, 16, 17, 31, 32, 33, 63, 64, 65, 100, 4000};
  for (const auto& form : pcx::luminancesForms()) {
    if (!pcx::processorRuns(form.form)) continue;
    for (const std::size_t width : kWidths) {
      std::vector<std::uint8_t> red(width), green(width), blue(width);
      for (std::size_t x = 0; x < width; ++x) {
        // Extremes among the rest: black, white, each primary at full.
        red[x] = static_cast<std::uint8_t>(x % 5 == 0 ? 255 : x * 37);
        green[x] = static_cast<std::uint8_t>(x % 7 == 0 ? 255 : x * 101 + 3);
        blue[x] = static_cast<std::uint8_t>(x % 3 == 0 ? 255 : x * 13 + 200);
      }
      // One tone more than the width, which must be left as it is.
      std::vector<std::int16_t> tones(width + 1, -1);
      form.entry({red, green, blue}, tones);
      for (std::size_t x = 0; x < width; ++x)
        ASSERT_EQ(tones[x], pcx::luminanceTenths({red[x], green[x], blue[x]}))
            << pcx::formName(form.form) << ", width " << width << ", pixel " << x;
      EXPECT_EQ(tones[width], -1) << pcx::formName(form.form) << ", width " << width;
    }
  }
}

}  // namespace
