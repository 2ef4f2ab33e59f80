// The plain ditherer: the rule as it reads, one pixel after another.

#include "converter/ditherer_plain.h"

#include <algorithm>
#include <cassert>

#include "converter/ditherer_rule.h"
#include "converter/ditherer_state.h"

namespace converter {

namespace {

// The rule for one row whose pixel x has the tone toneOf(x).
template <typename ToneOf>
void ditherPlainly(ToneOf toneOf, std::span<std::uint8_t> output, DitherState& state) {
  CarriedErrors& errors = state.errors;
  const std::size_t width = errors.width();
  assert(output.size() == width);
  moveErrorsUp(errors);
  const GrayLayout& layout = grayLayout(state.mode);
  const LevelTable& levels = state.levels;
  std::int16_t* current = errors.current.data();
  std::int16_t* next = errors.next.data();
  std::int16_t* secondNext = errors.secondNext.data();
  // Each pixel: its tone plus the error carried to it, clamped to the tone
  // scale; the palette entry the layout picks for that; and what the
  // entry's gray misses by, spread by the kernel.
  for (std::size_t x = 0; x < width; ++x) {
    const std::size_t c = x + kErrorMargin;
    const int tone = std::clamp(toneOf(x) + current[c], kBlackTenths, kWhiteTenths);
    const int index = quantiseTone(tone, layout, levels);
    output[x] = static_cast<std::uint8_t>(index);
    spreadError(tone - levels[static_cast<std::size_t>(index)], current, next, secondNext, c);
  }
}

}  // namespace

void ditherRowPlain(DitherState& state, std::span<const std::uint8_t> source,
                    std::span<std::uint8_t> output) {
  assert(source.size() == output.size());
  const ToneTable& tones = state.tones;
  ditherPlainly([&](std::size_t x) { return int{tones[source[x]]}; }, output, state);
}

void ditherToneRowPlain(DitherState& state, std::span<const std::int16_t> tones,
                        std::span<std::uint8_t> output) {
  assert(tones.size() == output.size());
  ditherPlainly(
      [&](std::size_t x) {
        assert(tones[x] >= kBlackTenths && tones[x] <= kWhiteTenths);
        return int{state.toneCurve[static_cast<std::size_t>(tones[x] - kBlackTenths)]};
      },
      output,
      state);
}

void ditherRowPlain(Ditherer& ditherer, std::span<const std::uint8_t> source,
                    std::span<std::uint8_t> output) {
  ditherRowPlain(stateOf(ditherer), source, output);
}

void ditherToneRowPlain(Ditherer& ditherer, std::span<const std::int16_t> tones,
                        std::span<std::uint8_t> output) {
  ditherToneRowPlain(stateOf(ditherer), tones, output);
}

int quantise(int tone, GrayMode mode, const LevelTable& levels) {
  return quantiseTone(tone, grayLayout(mode), levels);
}

}  // namespace converter
