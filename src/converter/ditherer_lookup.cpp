// The building of the fast ditherer's tables, once per image (or once for
// the pages of a fax that share them).

#include "converter/ditherer_lookup.h"

#include <cassert>

#include "converter/ditherer_state.h"

namespace converter {

std::unique_ptr<DitherLookupTable> makeDitherLookupTable(const ToneTable& tones, const LevelTable& levels,
                                                         GrayMode mode) {
  auto made = std::make_unique_for_overwrite<DitherLookupTable>();
  DitherLookupTable& lookup = *made;
  // A layout's own levels with tones in 0..2550, as the programs build
  // them, always fit (ditherer_proofs.cpp): only other tables are refused.
  const GrayLayout& layout = grayLayout(mode);
  const auto [lowTone, highTone] = std::minmax_element(tones.begin(), tones.end());
  lookup.programsTables = levels == levelsOf(layout) && *lowTone >= kBlackTenths && *highTone <= kWhiteTenths;
  std::array<std::int16_t, kToneCount> byTone{};
  ShareBounds largest;
  for (std::size_t at = 0; at < byTone.size(); ++at) {
    const int tone = kBlackTenths + static_cast<int>(at);
    const int index = quantiseTone(tone, layout, levels);
    const int error = tone - levels[static_cast<std::size_t>(index)];
    if (!fitsTheTables(index, error)) {
      assert(!lookup.programsTables);
      return made;
    }
    byTone[at] = static_cast<std::int16_t>(error * (1 << DitherLookupTable::kIndexBits) + index);
    largest.include(sharesByTheKernel(error));
  }
  lookup.carriedBound = largest.carried();
  // Entries for every tone a pixel can meet: its own, plus the most that
  // the rows above and its own row's pixels before it can carry to it.
  const int reach = largest.reach();
  const int count = *highTone - *lowTone + 2 * reach + 1;
  if (count > static_cast<int>(DitherLookupTable::kMaxEntries)) {
    assert(!lookup.programsTables);
    return made;
  }
  lookup.lowest = *lowTone - reach;
  lookup.entries = static_cast<std::size_t>(count);
  for (std::size_t v = 0; v < tones.size(); ++v) lookup.entryOfTone[v] = wrapped(tones[v] - lookup.lowest);
  for (std::size_t k = 0; k < lookup.entries; ++k) {
    const int tone = std::clamp(lookup.lowest + static_cast<int>(k), kBlackTenths, kWhiteTenths);
    const std::int16_t held = byTone[static_cast<std::size_t>(tone - kBlackTenths)];
    const ErrorShares shares =
        sharesIn16Bits(static_cast<std::int16_t>(held >> DitherLookupTable::kIndexBits));
    lookup.indexAndError[k] = held;
    lookup.right[k] = wrapped(shares.right);
    lookup.second[k] = wrapped(shares.second);
  }
  lookup.usable = true;
  return made;
}

void addToneCurve(DitherLookupTable& lookup, const LuminanceTones& curve) {
  for (std::size_t t = 0; t < curve.size(); ++t) {
    const std::uint32_t entry = wrapped(curve[t] - lookup.lowest);
    assert(entry < lookup.entries);
    lookup.entryOfCurvedTone[t] = entry;
  }
}

const DitherLookupTable& tablesOf(DitherState& state) {
  if (!state.lookup) {
    std::unique_ptr<DitherLookupTable> made = makeDitherLookupTable(state.tones, state.levels, state.mode);
    if (state.forToneRows && made->usable) addToneCurve(*made, state.toneCurve);
    state.lookup = std::move(made);
  }
  return *state.lookup;
}

}  // namespace converter
