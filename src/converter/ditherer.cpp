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

// The mode is fixed for a whole row, so the choice of quantiser is made once
// per row; each mode's lambda is its own type, which gives every mode its own
// loop with the quantiser inlined.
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

ErrorRows::ErrorRows(std::size_t width)
    : current(width + 2 * kErrorMargin),
      next(width + 2 * kErrorMargin),
      secondNext(width + 2 * kErrorMargin) {}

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
