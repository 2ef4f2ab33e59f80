#include "converter/ditherer.h"

#include "converter/ditherer_fast.h"
#include "converter/ditherer_lookup.h"
#include "converter/ditherer_plain.h"
#include "pcx/fast_paths.h"

namespace converter {

namespace {

// The tone table of a ditherer for rows of tones: source values from black
// to white, so that the fast ditherer's tables reach the whole tone scale.
constexpr ToneTable wholeToneScale() {
  ToneTable tones{};
  for (std::size_t v = 0; v < tones.size(); ++v)
    tones[v] = static_cast<std::int16_t>(pcx::tenths(static_cast<int>(v)));
  return tones;
}
constexpr ToneTable kWholeToneScale = wholeToneScale();
static_assert(kWholeToneScale.front() == kBlackTenths && kWholeToneScale.back() == kWhiteTenths,
              "the tables of rows of tones must reach from black to white");

}  // namespace

Ditherer::Ditherer(std::size_t width, const ToneTable& forTones, const LevelTable& forLevels,
                   GrayMode forMode)
    : tones(forTones), levels(forLevels), mode(forMode), errors(width) {}
Ditherer::Ditherer(std::size_t width, const LevelTable& forLevels, GrayMode forMode)
    : Ditherer(width, kWholeToneScale, forLevels, forMode) {
  forToneRows = true;
}
Ditherer::Ditherer(Ditherer&&) noexcept = default;
Ditherer& Ditherer::operator=(Ditherer&&) noexcept = default;
Ditherer::~Ditherer() = default;

void Ditherer::row(std::span<const std::uint8_t> source, std::span<std::uint8_t> output) {
  if constexpr (pcx::kFastPaths) {
    ditherRowFast(*this, source, output);
  } else {
    ditherRowPlain(*this, source, output);
  }
}

void Ditherer::rows(std::span<const std::uint8_t> source, std::span<const std::uint8_t> sourceBelow,
                    std::span<std::uint8_t> output, std::span<std::uint8_t> outputBelow) {
  if constexpr (pcx::kFastPaths) {
    ditherRowsFast(*this, source, sourceBelow, output, outputBelow);
  } else {
    ditherRowPlain(*this, source, output);
    ditherRowPlain(*this, sourceBelow, outputBelow);
  }
}

void Ditherer::row(std::span<const std::int16_t> toneRow, std::span<std::uint8_t> output) {
  if constexpr (pcx::kFastPaths) {
    ditherToneRowFast(*this, toneRow, output);
  } else {
    ditherToneRowPlain(*this, toneRow, output);
  }
}

void Ditherer::rows(std::span<const std::int16_t> toneRow, std::span<const std::int16_t> toneRowBelow,
                    std::span<std::uint8_t> output, std::span<std::uint8_t> outputBelow) {
  if constexpr (pcx::kFastPaths) {
    ditherToneRowsFast(*this, toneRow, toneRowBelow, output, outputBelow);
  } else {
    ditherToneRowPlain(*this, toneRow, output);
    ditherToneRowPlain(*this, toneRowBelow, outputBelow);
  }
}

}  // namespace converter
