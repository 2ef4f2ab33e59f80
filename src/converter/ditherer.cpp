#include "converter/ditherer.h"

#include <algorithm>
#include <cassert>
#include <cstdlib>
#include <utility>

namespace converter {
namespace {

// Round to nearest on a grid of 40.5 tenths: 64 steps over 0..2550.
inline int quantiseN(int tone) {
  const int doubled = 2 * tone;
  return doubled / 81 + (doubled % 81 > 40 ? 1 : 0);
}

// The same 81-tenth grid as N, not the 32-gray spacing: near white it now
// and then picks the entry above the nearest gray, and the diffusion carries
// the difference.
inline int quantiseH(int tone) { return tone / 81 + (tone % 81 > 40 ? 1 : 0); }

inline int quantiseQ(int tone) { return tone / 170 + (tone % 170 > 85 ? 1 : 0); }

// The two-ramp palette is not sorted by index, so only a search finds the
// nearest gray. Strictly-less keeps the lowest index on a tie.
inline int quantiseE(int tone, const LevelTable& levels) {
  int best = 8000;
  int index = 0;
  for (int k = 0; k < levelCount(GrayMode::E); ++k) {
    const int distance = std::abs(tone - levels[static_cast<std::size_t>(k)]);
    if (distance < best) {
      best = distance;
      index = k;
    }
  }
  return index;
}

inline void add(std::int16_t& cell, int share) { cell = static_cast<std::int16_t>(cell + share); }

// Each step takes its share of what the earlier steps left, every division
// truncating toward zero, so the ten shares add up to the error exactly and
// -error spreads as the mirror image of error. Small errors land on the
// nearest cells; an odd remainder gives the larger half to the right-hand
// neighbour.
inline void spreadError(int error, std::int16_t* current, std::int16_t* next,
                        std::int16_t* secondNext, std::size_t c) {
  int share = error / 16;
  add(secondNext[c - 1], share);
  add(secondNext[c + 1], share);
  add(next[c - 2], share);
  add(next[c + 2], share);
  error -= 4 * share;

  share = error / 8;
  add(secondNext[c], share);
  add(current[c + 2], share);
  error -= 2 * share;

  share = (2 * error) / 9;
  add(next[c - 1], share);
  add(next[c + 1], share);
  error -= 2 * share;

  share = error / 2;
  add(next[c], share);
  add(current[c + 1], error - share);
}

// The ten shares of an error, by the steps of spreadError, filed under the
// outcome entry k.
void fileSpread(int error, ToneOutcomes& outcomes, std::size_t k) {
  std::int16_t current[5] = {}, next[5] = {}, secondNext[5] = {};
  spreadError(error, current, next, secondNext, 2);
  outcomes.right[k] = current[3];
  outcomes.spread[k] = Spread{next[0], current[4], next[1], next[2]};
}

// Tones of the source values lie well inside the 16-bit range in every real
// table (0..2550 and a little beyond). Then the carried error that a tone
// meets lies in the 16-bit range whenever the sum lands in the table, and
// the running sums below need no 16-bit wrap-around of their own.
constexpr int kSaneTone = 8192;

bool tonesAreSane(const ToneTable& tones) {
  const auto [low, high] = std::minmax_element(tones.begin(), tones.end());
  return *low >= -kSaneTone && *high <= kSaneTone;
}

// One row's walk from pixel to pixel through the tone outcomes: all one
// pixel must wait for is the share the pixel before carried to its right,
// one table lookup and one addition (the walk keeps the entry number itself,
// so the addition is the last step); the shares for the rows below are only
// noted, in the row's shares, for sums taken afterwards. With
// Carried::dropped the error each pixel met is not written back into the
// row's errors: only a caller that reads them again needs it.
enum class Carried { kept, dropped };

template <Carried kCarried>
class PixelWalk {
 public:
  // current holds the errors carried onto the row, margins included; shares
  // receives the row's shares. Reads current[0 .. 3 + kErrorMargin] at once.
  PixelWalk(const std::uint8_t* source, std::uint8_t* output, std::size_t width, const ToneOutcomes& outcomes,
            std::int16_t* current, Spread* shares)
      : source_(source),
        output_(output),
        width_(width),
        outcomes_(outcomes),
        current_(current),
        shares_(shares + kErrorMargin),
        tone_(outcomes.tones[source[0]]),
        carriedRight_(current[kErrorMargin + 1]),
        k_(kMargin + tone_ + current[kErrorMargin]) {}

  // Dithers pixel x, the one after the last; reads current[x + 2 + kErrorMargin].
  // kInside: x is not the row's last pixel, so the next one needs no check.
  template <bool kInside = false>
  void step(std::size_t x) {
    const std::size_t c = x + kErrorMargin;
    // The error carried to the pixel, kept as part of the entry number.
    const std::ptrdiff_t carried = k_ - kMargin - tone_;
    if constexpr (kCarried == Carried::kept) current_[c] = static_cast<std::int16_t>(carried);
    if (k_ < 0 || k_ > kLast) [[unlikely]]
      k_ = kMargin + std::clamp<std::ptrdiff_t>(tone_ + static_cast<std::int16_t>(carried), kBlackTenths,
                                                kWhiteTenths);
    const auto entry = static_cast<std::size_t>(k_);
    output_[x] = outcomes_.index[entry];
    const Spread spread = outcomes_.spread[entry];
    shares_[c] = spread;
    const std::ptrdiff_t toneAfter = outcomes_.tones[source_[kInside || x + 1 < width_ ? x + 1 : x]];
    const std::ptrdiff_t base = kMargin + toneAfter + carriedRight_;
    carriedRight_ = std::ptrdiff_t{current_[c + 2]} + spread.second;
    k_ = base + outcomes_.right[entry];
    tone_ = toneAfter;
  }

  // After the last pixel: what was carried past the row's end.
  void finish() {
    current_[width_ + kErrorMargin] = static_cast<std::int16_t>(k_ - kMargin - tone_);
    current_[width_ + kErrorMargin + 1] = static_cast<std::int16_t>(carriedRight_);
  }

 private:
  static constexpr std::ptrdiff_t kMargin = ToneOutcomes::kToneMargin;
  static constexpr auto kLast = static_cast<std::ptrdiff_t>(ToneOutcomes::kEntries) - 1;

  const std::uint8_t* source_;
  std::uint8_t* output_;
  std::size_t width_;
  const ToneOutcomes& outcomes_;
  std::int16_t* current_;
  Spread* shares_;
  // For the next pixel x: its tone, and the error carried to it plus that
  // tone as an entry number; carriedRight_ is current[x + 3] so far.
  std::ptrdiff_t tone_;
  std::ptrdiff_t carriedRight_;
  std::ptrdiff_t k_;
};

// What a row's shares add to column c of the row below it, and to column c
// of the row two below; shares points at column 0. Both reach two columns
// either side, margins included; share columns without a pixel hold 0.
inline int shareBelow(const Spread* shares, std::ptrdiff_t c) {
  return shares[c - 2].outer + shares[c - 1].diagonal + shares[c].below + shares[c + 1].diagonal +
         shares[c + 2].outer;
}
inline int shareTwoBelow(const Spread* shares, std::ptrdiff_t c) {
  return shares[c - 1].outer + shares[c].second + shares[c + 1].outer;
}

// Columns of an error row, margins included; signed, as the sums reach two
// columns to the left of column 0.
inline std::ptrdiff_t errorColumns(std::size_t width) { return static_cast<std::ptrdiff_t>(width + 2 * kErrorMargin); }

// Dithers a row with the tone outcomes, in two passes: the walk from pixel
// to pixel, then the noted shares added onto the rows below, column by
// column. Sums are taken modulo 2^16, as the 16-bit cells would take them
// one by one.
void ditherWithOutcomes(const std::uint8_t* source, std::uint8_t* output, std::size_t width,
                        const ToneOutcomes& outcomes, ErrorRows& errors) {
  PixelWalk<Carried::kept> walk(source, output, width, outcomes, errors.current.data(), errors.shares.data());
  for (std::size_t x = 0; x < width; ++x) walk.step(x);
  walk.finish();

  const Spread* shares = errors.shares.data() + kErrorMargin;
  std::int16_t* next = errors.next.data();
  std::int16_t* secondNext = errors.secondNext.data();
  const std::ptrdiff_t columns = errorColumns(width);
  for (std::ptrdiff_t c = 0; c < columns; ++c) {
    next[c] = static_cast<std::int16_t>(next[c] + shareBelow(shares, c));
    secondNext[c] = static_cast<std::int16_t>(shareTwoBelow(shares, c));
  }
}

// How many pixels the walk along the lower of two rows stays behind the
// upper one. A pixel of the lower row reads the errors carried onto it up to
// two columns to its right, and each of those is complete once the upper
// row's pixel two columns further on is done: the lag must be at least 4.
// A little more keeps the lower walk clear of the upper one's latest
// stores.
constexpr std::size_t kRowLag = 8;

// Dithers two rows with the tone outcomes, as two calls of
// ditherWithOutcomes would. Each pixel's wait on its left neighbour is the
// whole cost of a row, and the two rows' walks do not wait on each other, so
// they go in one loop, the lower row kRowLag pixels behind, and the
// processor works on both at once. The errors carried onto the lower row are
// completed column by column just ahead of its walk. Needs width > kRowLag.
void ditherTwoWithOutcomes(const std::uint8_t* source, const std::uint8_t* sourceBelow, std::uint8_t* output,
                           std::uint8_t* outputBelow, std::size_t width, const ToneOutcomes& outcomes,
                           ErrorRows& errors) {
  std::int16_t* next = errors.next.data();
  const Spread* upperShares = errors.shares.data() + kErrorMargin;
  // Neither row's own errors are read again: the upper row's are overwritten
  // below, the lower row's are moved out of use by the next rows. Leaving
  // out the write back saves a store a pixel.
  PixelWalk<Carried::dropped> upper(source, output, width, outcomes, errors.current.data(), errors.shares.data());
  // Column x of the lower row is complete once the upper pixel x is done.
  const auto completeBelow = [&](std::size_t x) {
    const auto c = static_cast<std::ptrdiff_t>(x);
    next[c] = static_cast<std::int16_t>(next[c] + shareBelow(upperShares, c));
  };
  std::size_t x = 0;
  for (; x < kRowLag; ++x) {
    upper.step<true>(x);
    completeBelow(x);
  }
  PixelWalk<Carried::dropped> lower(sourceBelow, outputBelow, width, outcomes, next, errors.sharesBelow.data());
  for (; x + 1 < width; ++x) {
    upper.step<true>(x);
    completeBelow(x);
    lower.step<true>(x - kRowLag);
  }
  upper.step(x);
  completeBelow(x);
  lower.step<true>(x - kRowLag);
  upper.finish();
  const auto columns = static_cast<std::size_t>(errorColumns(width));
  for (++x; x < columns; ++x) completeBelow(x);
  for (std::size_t y = width - kRowLag; y < width; ++y) lower.step(y);
  lower.finish();

  // The row two below the upper one takes shares from both rows, the row
  // three below from the lower one alone; it goes into the upper row's
  // errors, which are done with, and the rows move up past both.
  const Spread* lowerShares = errors.sharesBelow.data() + kErrorMargin;
  std::int16_t* secondNext = errors.secondNext.data();
  std::int16_t* thirdNext = errors.current.data();
  for (std::ptrdiff_t c = 0; c < errorColumns(width); ++c) {
    secondNext[c] = static_cast<std::int16_t>(shareTwoBelow(upperShares, c) + shareBelow(lowerShares, c));
    thirdNext[c] = static_cast<std::int16_t>(shareTwoBelow(lowerShares, c));
  }
  std::swap(errors.current, errors.next);
  std::swap(errors.next, errors.secondNext);
}

// The steps as they read, for tone tables outside the sane range: the mode
// is fixed for a whole row, so the choice of quantiser is made once per row;
// each mode's lambda is its own type, which gives every mode its own loop
// with the quantiser inlined.
template <typename Quantiser>
void ditherPixels(const std::uint8_t* source, std::uint8_t* output, std::size_t width,
                  const ToneTable& tones, const LevelTable& levels, ErrorRows& errors,
                  Quantiser quantiseTone) {
  std::int16_t* current = errors.current.data();
  std::int16_t* next = errors.next.data();
  std::int16_t* secondNext = errors.secondNext.data();
  for (std::size_t x = 0; x < width; ++x) {
    const std::size_t c = x + kErrorMargin;
    const int tone = std::clamp(tones[source[x]] + current[c], kBlackTenths, kWhiteTenths);
    const int index = quantiseTone(tone);
    output[x] = static_cast<std::uint8_t>(index);
    spreadError(tone - levels[static_cast<std::size_t>(index)], current, next, secondNext, c);
  }
}

}  // namespace

bool ToneOutcomes::serves(const LevelTable& forLevels, GrayMode forMode) const {
  return built && mode == forMode && levels == forLevels;
}

void ToneOutcomes::build(const LevelTable& forLevels, GrayMode forMode) {
  levels = forLevels;
  mode = forMode;
  for (std::size_t k = 0; k < kEntries; ++k) {
    const int tone = std::clamp(static_cast<int>(k) - kToneMargin, kBlackTenths, kWhiteTenths);
    const int picked = quantise(tone, mode, levels);
    index[k] = static_cast<std::uint8_t>(picked);
    fileSpread(tone - levels[static_cast<std::size_t>(picked)], *this, k);
  }
  built = true;
}

ErrorRows::ErrorRows(std::size_t width)
    : current(width + 2 * kErrorMargin),
      next(width + 2 * kErrorMargin),
      secondNext(width + 2 * kErrorMargin),
      shares(width + 4 * kErrorMargin),
      sharesBelow(width + 4 * kErrorMargin) {}

namespace {

// Moves the carried errors up one row by rotating the buffers; the row two
// below starts empty. Margins take part in the rotation but are never read,
// so only the pixel columns matter.
void moveErrorsUp(ErrorRows& errors) {
  std::swap(errors.current, errors.next);
  std::swap(errors.next, errors.secondNext);
  std::fill(errors.secondNext.begin(), errors.secondNext.end(), std::int16_t{0});
}

// Readies the outcomes for these tones, levels and mode; false when the
// tones lie outside the sane range and the plain steps must be taken.
bool outcomesFor(const ToneTable& tones, const LevelTable& levels, GrayMode mode, ToneOutcomes& outcomes) {
  if (outcomes.tones != tones) {
    outcomes.tones = tones;
    outcomes.tonesSane = tonesAreSane(tones);
  }
  if (!outcomes.tonesSane) return false;
  if (!outcomes.serves(levels, mode)) outcomes.build(levels, mode);
  return true;
}

}  // namespace

void ditherRow(std::span<const std::uint8_t> source, std::span<std::uint8_t> output,
               const ToneTable& tones, const LevelTable& levels, GrayMode mode, ErrorRows& errors) {
  const std::size_t width = errors.width();
  assert(source.size() == width && output.size() == width);

  moveErrorsUp(errors);
  const std::uint8_t* in = source.data();
  std::uint8_t* out = output.data();
  if (outcomesFor(tones, levels, mode, errors.outcomes)) {
    ditherWithOutcomes(in, out, width, errors.outcomes, errors);
    return;
  }
  switch (mode) {
    case GrayMode::N:
      ditherPixels(in, out, width, tones, levels, errors, [](int tone) { return quantiseN(tone); });
      break;
    case GrayMode::H:
      ditherPixels(in, out, width, tones, levels, errors, [](int tone) { return quantiseH(tone); });
      break;
    case GrayMode::Q:
      ditherPixels(in, out, width, tones, levels, errors, [](int tone) { return quantiseQ(tone); });
      break;
    case GrayMode::E:
      ditherPixels(in, out, width, tones, levels, errors,
                   [&levels](int tone) { return quantiseE(tone, levels); });
      break;
  }
}

void ditherRows(std::span<const std::uint8_t> source, std::span<const std::uint8_t> sourceBelow,
                std::span<std::uint8_t> output, std::span<std::uint8_t> outputBelow, const ToneTable& tones,
                const LevelTable& levels, GrayMode mode, ErrorRows& errors) {
  const std::size_t width = errors.width();
  assert(source.size() == width && output.size() == width);
  assert(sourceBelow.size() == width && outputBelow.size() == width);
  // A row no wider than the lag has no stretch where both walks run, and
  // tones outside the sane range take the plain steps: one row at a time.
  if (width <= kRowLag || !outcomesFor(tones, levels, mode, errors.outcomes)) {
    ditherRow(source, output, tones, levels, mode, errors);
    ditherRow(sourceBelow, outputBelow, tones, levels, mode, errors);
    return;
  }
  moveErrorsUp(errors);
  ditherTwoWithOutcomes(source.data(), sourceBelow.data(), output.data(), outputBelow.data(), width,
                        errors.outcomes, errors);
}

int quantise(int tone, GrayMode mode, const LevelTable& levels) {
  switch (mode) {
    case GrayMode::N:
      return quantiseN(tone);
    case GrayMode::H:
      return quantiseH(tone);
    case GrayMode::Q:
      return quantiseQ(tone);
    case GrayMode::E:
      return quantiseE(tone, levels);
  }
  return 0;
}

}  // namespace converter
