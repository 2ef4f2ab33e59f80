#pragma once
// The fast ditherer's builds, one for each processor level: the pixel loop
// and all it inlines (ditherer_fast.cpp) compiled for the baseline and, on
// x86-64, for x86-64-v3, each in a namespace of its own. Its entries
// (ditherer_fast.h) run the build a Ditherer's level names.
//
// Not for x86-64-v4: its AVX-512 gave the pixel loop nothing over v3, with
// 256-bit vectors or 512-bit ones (bench/HISTORY.md).

#include <cstdint>
#include <span>
#include <vector>

#include "converter/ditherer.h"

namespace converter {

// One build's forms of the fast ditherer's entries, as ditherer_fast.h
// describes them, over the ditherer's state (ditherer_state.h).
struct FastDitherBuild {
  void (*row)(DitherState&, std::span<const std::uint8_t>, std::span<std::uint8_t>);
  void (*rows)(DitherState&, std::span<const std::uint8_t>, std::span<const std::uint8_t>,
               std::span<std::uint8_t>, std::span<std::uint8_t>);
  void (*toneRow)(DitherState&, std::span<const std::int16_t>, std::span<std::uint8_t>);
  void (*toneRows)(DitherState&, std::span<const std::int16_t>, std::span<const std::int16_t>,
                   std::span<std::uint8_t>, std::span<std::uint8_t>);
};

// Each build's entries, defined in its own compilation of ditherer_fast.cpp.
namespace baseline {
extern const FastDitherBuild kFastDitherBuild;
}
namespace v3 {
extern const FastDitherBuild kFastDitherBuild;
}

// The levels this processor runs whose builds the programs hold, baseline
// first; the highest last.
std::vector<ProcessorLevel> levelsThisProcessorRuns();

}  // namespace converter
