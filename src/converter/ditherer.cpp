#include "converter/ditherer.h"

#include <algorithm>
#include <cassert>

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

// The tone curve that leaves every tone as it is.
constexpr LuminanceTones straightCurve() {
  LuminanceTones curve{};
  for (std::size_t t = 0; t < curve.size(); ++t)
    curve[t] = static_cast<std::int16_t>(kBlackTenths + static_cast<int>(t));
  return curve;
}
constexpr LuminanceTones kStraightCurve = straightCurve();

// True when every tone of the curve lies on the tone scale, which the
// tables of a ditherer for rows of tones reach (checked in builds with
// asserts on).
[[maybe_unused]] bool onTheToneScale(const LuminanceTones& curve) {
  return std::all_of(curve.begin(), curve.end(), [](std::int16_t tone) {
    return tone >= kBlackTenths && tone <= kWhiteTenths;
  });
}

}  // namespace

Ditherer::Ditherer(std::size_t width, const ToneTable& forTones, const LevelTable& forLevels,
                   GrayMode forMode)
    : tones(forTones), levels(forLevels), mode(forMode), toneCurve(kStraightCurve), errors(width) {}
Ditherer::Ditherer(std::size_t width, const LevelTable& forLevels, GrayMode forMode)
    : Ditherer(width, kStraightCurve, forLevels, forMode) {}
Ditherer::Ditherer(std::size_t width, const LuminanceTones& curve, const LevelTable& forLevels,
                   GrayMode forMode)
    : Ditherer(width, kWholeToneScale, forLevels, forMode) {
  assert(onTheToneScale(curve));
  forToneRows = true;
  toneCurve = curve;
}
Ditherer::Ditherer(Ditherer&&) noexcept = default;
Ditherer& Ditherer::operator=(Ditherer&&) noexcept = default;
Ditherer::~Ditherer() = default;

void reuseTables(Ditherer& ditherer, const DitherReuse& reuse) {
  if (ditherer.level == ProcessorLevel::highest) ditherer.level = reuse.level;
  const bool alike = reuse.tones == ditherer.tones && reuse.levels == ditherer.levels &&
                     reuse.mode == ditherer.mode && reuse.forToneRows == ditherer.forToneRows &&
                     reuse.toneCurve == ditherer.toneCurve;
  if (!ditherer.lookup && reuse.lookup && alike) ditherer.lookup = reuse.lookup;
}

void keepTables(const Ditherer& ditherer, DitherReuse& reuse) {
  if (ditherer.level != ProcessorLevel::highest) reuse.level = ditherer.level;
  if (!ditherer.lookup || ditherer.lookup == reuse.lookup) return;
  reuse.lookup = ditherer.lookup;
  reuse.tones = ditherer.tones;
  reuse.levels = ditherer.levels;
  reuse.mode = ditherer.mode;
  reuse.forToneRows = ditherer.forToneRows;
  reuse.toneCurve = ditherer.toneCurve;
}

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
