#pragma once
// What a Ditherer's forms share: its tables and layout, the errors carried
// from row to row, and what the fast form finds or makes. Internal to the
// ditherer: the plain form (ditherer_plain.cpp), the fast form's entries
// and builds (ditherer_levels.cpp, ditherer_fast.cpp), its tables
// (ditherer_lookup.cpp) and the reuse of one image's tables for the next
// (ditherer.cpp) include this; the rest of the programs go through the
// Ditherer's own members.
//
// The Ditherer's members hand the fast form the state itself, so that each
// processor level's build works on the state alone and holds none of the
// Ditherer's code.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include "converter/ditherer.h"

namespace converter {

struct DitherState {
  DitherState(std::size_t width, const ToneTable& forTones, const LevelTable& forLevels, GrayMode forMode,
              const LuminanceTones& curve)
      : tones(forTones), levels(forLevels), mode(forMode), toneCurve(curve), errors(width) {}

  ToneTable tones;
  LevelTable levels;
  GrayMode mode;
  bool forToneRows = false;  // built for rows of tones: tones run black to white
  // For rows of tones: the tone each tone of a row stands for; straight
  // but in a ditherer built with a curve.
  LuminanceTones toneCurve;
  CarriedErrors errors;
  // The fast ditherer's tables for tones, levels and mode, made by its
  // first row unless taken from an earlier image's (reuseTables; the plain
  // one needs none), and its count of rows sent the plain way.
  std::shared_ptr<const DitherLookupTable> lookup;
  std::size_t rowsSentPlain = 0;
  // The fast ditherer's build that dithers the rows: highest until the
  // first fast row sets the one this processor runs.
  ProcessorLevel level = ProcessorLevel::highest;
};

// The state of a ditherer, for its forms.
DitherState& stateOf(Ditherer& ditherer);
const DitherState& stateOf(const Ditherer& ditherer);

// The plain form over the state (ditherer_plain.h), which the fast form's
// builds hand the rows their tables do not fit.
void ditherRowPlain(DitherState& state, std::span<const std::uint8_t> source, std::span<std::uint8_t> output);
void ditherToneRowPlain(DitherState& state, std::span<const std::int16_t> tones,
                        std::span<std::uint8_t> output);

}  // namespace converter
