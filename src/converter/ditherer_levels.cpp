// The fast ditherer's entries: each runs the build of the Ditherer's
// processor level, which the first fast row of a Ditherer left at highest
// sets to the highest level this processor runs. The choice is held in the
// Ditherer, and passed on to the run's next one (reuseTables): a fax's pages
// ask the processor once.

#include <algorithm>
#include <cassert>

#include "converter/ditherer_fast.h"
#include "converter/ditherer_levels.h"
#include "converter/ditherer_lookup.h"
#include "converter/ditherer_state.h"
#include "pcx/fast/processor_forms.h"

namespace converter {

namespace {

// The build that dithers the Ditherer's rows; sets its level the first time.
const FastDitherBuild& buildFor(DitherState& state) {
  if (state.level == ProcessorLevel::highest) state.level = levelsThisProcessorRuns().back();
  switch (state.level) {
    case ProcessorLevel::highest:
    case ProcessorLevel::baseline: break;
#if TONARI_DITHER_NEWER_LEVELS
    case ProcessorLevel::v3: return v3::kFastDitherBuild;
#else
    case ProcessorLevel::v3: break;
#endif
  }
  // Only a level this processor runs is ever set (Ditherer::ditherAt).
  assert(state.level == ProcessorLevel::baseline);
  return baseline::kFastDitherBuild;
}

}  // namespace

std::vector<ProcessorLevel> levelsThisProcessorRuns() {
  std::vector<ProcessorLevel> levels{ProcessorLevel::baseline};
#if TONARI_DITHER_NEWER_LEVELS
  if (pcx::processorRuns(pcx::Form::x86_64_v3)) levels.push_back(ProcessorLevel::v3);
#endif
  return levels;
}

// With the fast ditherer's builds, as the level means nothing to the plain
// one: a build with TONARI_PLAIN has no use for it.
bool Ditherer::ditherAt(ProcessorLevel level) {
  if (level != ProcessorLevel::highest) {
    const std::vector<ProcessorLevel> runs = levelsThisProcessorRuns();
    if (std::find(runs.begin(), runs.end(), level) == runs.end()) return false;
  }
  stateOf(*this).level = level;
  return true;
}

void ditherRowFast(Ditherer& ditherer, std::span<const std::uint8_t> source, std::span<std::uint8_t> output) {
  DitherState& state = stateOf(ditherer);
  buildFor(state).row(state, source, output);
}

void ditherRowsFast(Ditherer& ditherer, std::span<const std::uint8_t> source,
                    std::span<const std::uint8_t> sourceBelow, std::span<std::uint8_t> output,
                    std::span<std::uint8_t> outputBelow) {
  DitherState& state = stateOf(ditherer);
  buildFor(state).rows(state, source, sourceBelow, output, outputBelow);
}

void ditherToneRowFast(Ditherer& ditherer, std::span<const std::int16_t> tones,
                       std::span<std::uint8_t> output) {
  DitherState& state = stateOf(ditherer);
  buildFor(state).toneRow(state, tones, output);
}

void ditherToneRowsFast(Ditherer& ditherer, std::span<const std::int16_t> tones,
                        std::span<const std::int16_t> tonesBelow, std::span<std::uint8_t> output,
                        std::span<std::uint8_t> outputBelow) {
  DitherState& state = stateOf(ditherer);
  buildFor(state).toneRows(state, tones, tonesBelow, output, outputBelow);
}

bool fastTablesFit(const ToneTable& tones, const LevelTable& levels, GrayMode mode) {
  return makeDitherLookupTable(tones, levels, mode)->usable;
}

}  // namespace converter
