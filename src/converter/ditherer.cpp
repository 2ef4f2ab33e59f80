#include "converter/ditherer.h"

#include <algorithm>
#include <cassert>

#include "converter/ditherer_lookup.h"
#include "converter/ditherer_state.h"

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

Ditherer::Ditherer(std::size_t width, const ToneTable& tones, const LevelTable& levels, GrayMode mode)
    : state_(std::make_unique<DitherState>(width, tones, levels, mode, kStraightCurve)) {}
Ditherer::Ditherer(std::size_t width, const LevelTable& levels, GrayMode mode)
    : Ditherer(width, kStraightCurve, levels, mode) {}
Ditherer::Ditherer(std::size_t width, const LuminanceTones& curve, const LevelTable& levels, GrayMode mode)
    : state_(std::make_unique<DitherState>(width, kWholeToneScale, levels, mode, curve)) {
  assert(onTheToneScale(curve));
  state_->forToneRows = true;
}
Ditherer::Ditherer(Ditherer&&) noexcept = default;
Ditherer& Ditherer::operator=(Ditherer&&) noexcept = default;
Ditherer::~Ditherer() = default;

DitherState& stateOf(Ditherer& ditherer) { return *ditherer.state_; }
const DitherState& stateOf(const Ditherer& ditherer) { return *ditherer.state_; }

std::size_t Ditherer::width() const { return state_->errors.width(); }
bool Ditherer::forToneRows() const { return state_->forToneRows; }
std::size_t Ditherer::rowsSentPlain() const { return state_->rowsSentPlain; }
ProcessorLevel Ditherer::level() const { return state_->level; }
const CarriedErrors& Ditherer::carriedErrors() const { return state_->errors; }
const DitherLookupTable* Ditherer::fastTables() const { return state_->lookup.get(); }

void Ditherer::carry(const CarriedErrors& errors) {
  assert(errors.width() == width());
  state_->errors = errors;
}

void reuseTables(Ditherer& ditherer, const DitherReuse& reuse) {
  DitherState& state = stateOf(ditherer);
  if (state.level == ProcessorLevel::highest) state.level = reuse.level;
  const bool alike = reuse.tones == state.tones && reuse.levels == state.levels && reuse.mode == state.mode &&
                     reuse.forToneRows == state.forToneRows && reuse.toneCurve == state.toneCurve;
  if (!state.lookup && reuse.lookup && alike) state.lookup = reuse.lookup;
}

void keepTables(const Ditherer& ditherer, DitherReuse& reuse) {
  const DitherState& state = stateOf(ditherer);
  if (state.level != ProcessorLevel::highest) reuse.level = state.level;
  if (!state.lookup || state.lookup == reuse.lookup) return;
  reuse.lookup = state.lookup;
  reuse.tones = state.tones;
  reuse.levels = state.levels;
  reuse.mode = state.mode;
  reuse.forToneRows = state.forToneRows;
  reuse.toneCurve = state.toneCurve;
}

}  // namespace converter
