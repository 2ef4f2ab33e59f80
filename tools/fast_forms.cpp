// Prints the form each fast step runs on this processor, one line a step,
// as the programs of this build choose them: for benchmark reports, which
// say what ran.
//
//   fast_forms

#include <cstdio>

#include "converter/ditherer_levels.h"
#include "pcx/colour_lines.h"
#include "pcx/fast/luminances.h"
#include "pcx/fast/processor_forms.h"
#include "pcx/fast/row_codec_fast.h"
#include "steps/fast_paths.h"

namespace {

const char* levelName(converter::ProcessorLevel level) {
  switch (level) {
    case converter::ProcessorLevel::highest: return "highest";
    case converter::ProcessorLevel::baseline: return "baseline";
    case converter::ProcessorLevel::v3: return "x86-64-v3";
  }
  return "?";
}

}  // namespace

// A plain-only build runs the plain steps, but for the luminances, which
// have no plain form of their own.
int main() {
  const auto fastOrPlain = [](const char* form) { return pcx::kFastPaths ? form : "plain"; };
  std::printf("8-bit row decoder: %s\n", fastOrPlain(pcx::formName(pcx::fast::byteRowDecoderChosen().form)));
  std::printf("row encoder: %s\n", fastOrPlain(pcx::formName(pcx::fast::rowEncoderChosen().form)));
  std::printf("true-colour luminances: %s\n", pcx::formName(pcx::luminancesChosen().form));
  std::printf("ditherer: %s\n", fastOrPlain(levelName(converter::levelsThisProcessorRuns().back())));
  return 0;
}
