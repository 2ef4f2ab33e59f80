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
  outcomes.second[k] = current[4];
  outcomes.outer[k] = next[0];
  outcomes.diagonal[k] = next[1];
  outcomes.below[k] = next[2];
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

// Dithers a row with the tone outcomes, in two passes. The first goes from
// pixel to pixel: all one pixel must wait for is the share the pixel before
// carried to its right, one table lookup and one addition (the loop keeps
// the entry number itself, so the addition is the last step); the other
// shares are only noted. The second adds the noted shares onto the rows
// below, column by column, which the compiler does for many columns at once.
void ditherWithOutcomes(const std::uint8_t* source, std::uint8_t* output, std::size_t width,
                        const ToneOutcomes& outcomes, ErrorRows& errors) {
  constexpr std::ptrdiff_t kMargin = ToneOutcomes::kToneMargin;
  constexpr auto kLast = static_cast<std::ptrdiff_t>(ToneOutcomes::kEntries) - 1;
  constexpr std::size_t m = kErrorMargin;
  std::int16_t* current = errors.current.data();
  ErrorRows::RowShares& shares = errors.shares;
  std::int16_t* outer = shares.outer.data() + m;
  std::int16_t* second = shares.second.data() + m;
  std::int16_t* diagonal = shares.diagonal.data() + m;
  std::int16_t* below = shares.below.data() + m;

  // For pixel x: tone, the error carried to it (current[x + 2] when done)
  // and their sum as an entry number k; carriedRight is current[x + 3] so
  // far.
  std::ptrdiff_t tone = outcomes.tones[source[0]];
  std::ptrdiff_t carried = current[m];
  std::ptrdiff_t carriedRight = current[m + 1];
  std::ptrdiff_t k = kMargin + tone + carried;
  for (std::size_t x = 0; x < width; ++x) {
    const std::size_t c = x + m;
    current[c] = static_cast<std::int16_t>(carried);
    if (k < 0 || k > kLast) [[unlikely]]
      k = kMargin + std::clamp<std::ptrdiff_t>(tone + static_cast<std::int16_t>(carried), kBlackTenths, kWhiteTenths);
    const auto entry = static_cast<std::size_t>(k);
    output[x] = outcomes.index[entry];
    outer[c] = outcomes.outer[entry];
    second[c] = outcomes.second[entry];
    diagonal[c] = outcomes.diagonal[entry];
    below[c] = outcomes.below[entry];
    const std::ptrdiff_t toneAfter = outcomes.tones[source[x + 1 < width ? x + 1 : x]];
    const std::ptrdiff_t base = kMargin + toneAfter + carriedRight;
    carriedRight = std::ptrdiff_t{current[c + 2]} + outcomes.second[entry];
    k = base + outcomes.right[entry];
    carried = k - kMargin - toneAfter;
    tone = toneAfter;
  }
  current[width + m] = static_cast<std::int16_t>(carried);
  current[width + m + 1] = static_cast<std::int16_t>(carriedRight);

  // Every column of the rows below, margins included, takes its shares from
  // the pixels up to two columns away; share columns without a pixel hold 0.
  // Sums are taken modulo 2^16, as the 16-bit cells would take them one by
  // one.
  std::int16_t* next = errors.next.data();
  std::int16_t* secondNext = errors.secondNext.data();
  // Signed, as the sums reach two columns to the left of column 0.
  const auto columns = static_cast<std::ptrdiff_t>(width + 2 * m);
  for (std::ptrdiff_t c = 0; c < columns; ++c) {
    next[c] = static_cast<std::int16_t>(next[c] + outer[c - 2] + diagonal[c - 1] + below[c] + diagonal[c + 1] +
                                        outer[c + 2]);
    secondNext[c] = static_cast<std::int16_t>(outer[c - 1] + second[c] + outer[c + 1]);
  }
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
      shares(width) {}

// Room for the columns of the error rows and two more on each side, which
// the sums of the margin columns reach.
ErrorRows::RowShares::RowShares(std::size_t width)
    : outer(width + 4 * kErrorMargin),
      second(width + 4 * kErrorMargin),
      diagonal(width + 4 * kErrorMargin),
      below(width + 4 * kErrorMargin) {}

void ditherRow(std::span<const std::uint8_t> source, std::span<std::uint8_t> output,
               const ToneTable& tones, const LevelTable& levels, GrayMode mode, ErrorRows& errors) {
  const std::size_t width = errors.width();
  assert(source.size() == width && output.size() == width);

  // Move the carried errors up one row by rotating the buffers; the row two
  // below starts empty. Margins take part in the rotation but are never read,
  // so only the pixel columns matter.
  std::swap(errors.current, errors.next);
  std::swap(errors.next, errors.secondNext);
  std::fill(errors.secondNext.begin(), errors.secondNext.end(), std::int16_t{0});

  const std::uint8_t* in = source.data();
  std::uint8_t* out = output.data();
  ToneOutcomes& outcomes = errors.outcomes;
  if (outcomes.tones != tones) {
    outcomes.tones = tones;
    outcomes.tonesSane = tonesAreSane(tones);
  }
  if (outcomes.tonesSane) {
    if (!outcomes.serves(levels, mode)) outcomes.build(levels, mode);
    ditherWithOutcomes(in, out, width, outcomes, errors);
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
