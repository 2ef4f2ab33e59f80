// The plain ditherer: the rule as it reads, one pixel after another.

#include "converter/ditherer_plain.h"

#include <algorithm>
#include <cassert>

#include "converter/ditherer_rule.h"

namespace converter {

void ditherRowPlain(std::span<const std::uint8_t> source, std::span<std::uint8_t> output,
                    const ToneTable& tones, const LevelTable& levels, GrayMode mode, ErrorRows& rows) {
  CarriedErrors& errors = *rows.carried;
  const std::size_t width = errors.width();
  assert(source.size() == width && output.size() == width);
  moveErrorsUp(errors);
  const GrayLayout& layout = grayLayout(mode);
  std::int16_t* current = errors.current.data();
  std::int16_t* next = errors.next.data();
  std::int16_t* secondNext = errors.secondNext.data();
  // Each pixel: its tone plus the error carried to it, clamped to the tone
  // scale; the palette entry the layout picks for that; and what the
  // entry's gray misses by, spread by the kernel.
  for (std::size_t x = 0; x < width; ++x) {
    const std::size_t c = x + kErrorMargin;
    const int tone = std::clamp(tones[source[x]] + current[c], kBlackTenths, kWhiteTenths);
    const int index = quantiseTone(tone, layout, levels);
    output[x] = static_cast<std::uint8_t>(index);
    spreadError(tone - levels[static_cast<std::size_t>(index)], current, next, secondNext, c);
  }
}

int quantise(int tone, GrayMode mode, const LevelTable& levels) {
  return quantiseTone(tone, grayLayout(mode), levels);
}

}  // namespace converter
