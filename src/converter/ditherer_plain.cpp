// The plain ditherer: the rule as it reads, one pixel after another.

#include "converter/ditherer_plain.h"

#include <algorithm>
#include <cassert>

#include "converter/ditherer_rule.h"

namespace converter {

namespace {

// The rule for one row whose pixel x has the tone toneOf(x).
template <typename ToneOf>
void ditherPlainly(ToneOf toneOf, std::span<std::uint8_t> output, Ditherer& ditherer) {
  CarriedErrors& errors = ditherer.errors;
  const std::size_t width = errors.width();
  assert(output.size() == width);
  moveErrorsUp(errors);
  const GrayLayout& layout = grayLayout(ditherer.mode);
  const LevelTable& levels = ditherer.levels;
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

void ditherRowPlain(Ditherer& ditherer, std::span<const std::uint8_t> source,
                    std::span<std::uint8_t> output) {
  assert(source.size() == output.size());
  const ToneTable& tones = ditherer.tones;
  ditherPlainly([&](std::size_t x) { return int{tones[source[x]]}; }, output, ditherer);
}

void ditherToneRowPlain(Ditherer& ditherer, std::span<const std::int16_t> tones,
                        std::span<std::uint8_t> output) {
  assert(tones.size() == output.size());
  ditherPlainly(
      [&](std::size_t x) {
        assert(tones[x] >= kBlackTenths && tones[x] <= kWhiteTenths);
        return int{ditherer.toneCurve[static_cast<std::size_t>(tones[x] - kBlackTenths)]};
      },
      output,
      ditherer);
}

int quantise(int tone, GrayMode mode, const LevelTable& levels) {
  return quantiseTone(tone, grayLayout(mode), levels);
}

}  // namespace converter
