#pragma once
// The fast ditherer's tables, and the 16-bit steps of the kernel they are
// built with, shared by the table builder (ditherer_lookup.cpp), the
// compile-time proofs that every layout fits them (ditherer_proofs.cpp) and
// the pixel loop (ditherer_fast.cpp). Internal to the ditherer.
//
// What makes the fast ditherer equal to the plain one: entry k of its
// tables holds exactly what the plain steps make of the tone lowest + k
// (clamped to 0..2550), that is the palette index, the error and its
// shares; a pixel's lookup index is its tone plus the error carried to it,
// which the tables reach on both sides, so no clamp is needed. Shares are
// added modulo 2^16, as the 16-bit cells take them, so adding them a block
// at a time gives the same sums as adding them pixel by pixel.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "converter/ditherer.h"
#include "converter/ditherer_rule.h"
#include "converter/gray_layouts.h"
#include "converter/tone_tables.h"

namespace converter {

// What the pixel loop finds for every tone a pixel can meet, built once for
// an image's tones, levels and mode: a pixel costs a few lookups instead of
// a quantiser and four divisions. All entries lie in this one object, so
// that the loop reaches every table from one address.
struct DitherLookupTable {
  // The index and the error are held together as error * 64 + index.
  static constexpr int kIndexBits = 6;
  static constexpr int kLargestError = (1 << (15 - kIndexBits)) - 1;
  static constexpr std::size_t kMaxEntries = 16384;

  // False for tables whose errors or tones the entries cannot hold: every
  // row then goes the plain way.
  bool usable = false;
  // Built for a layout's own levels and tones in 0..2550, as the programs
  // build them: such tables always fit, and reach every error that rows of
  // such tables carry.
  bool programsTables = false;
  // The most error a row may meet carried onto a cell, either way, for the
  // entries to reach: the most the rows above can carry onto a cell.
  int carriedBound = 0;
  int lowest = 0;                                // the tone of entry 0
  std::size_t entries = 0;                       // entries built: lookup indices 0 .. entries - 1
  std::array<std::uint32_t, 256> entryOfTone{};  // tones[v] - lowest, by source value
  // For rows of tones: curve[t] - lowest, by tone t (see addToneCurve).
  std::array<std::uint32_t, std::tuple_size_v<LuminanceTones>> entryOfCurvedTone{};
  // By entry: the palette index and the error, as error * 64 + index, so
  // that a pixel keeps both with one load and one store; and the error's
  // shares to the next two pixels of the row, in 32-bit two's complement so
  // that the pixel loop adds them straight from the table. Only the entries
  // in use are ever written or read.
  std::array<std::int16_t, kMaxEntries> indexAndError;
  std::array<std::uint32_t, kMaxEntries> right;   // to current[c + 1]
  std::array<std::uint32_t, kMaxEntries> second;  // to current[c + 2]
};

// The tables for these tones, levels and mode; not usable for tables they
// cannot hold (tones outside 0..2550 or the levels of a foreign palette may
// not fit; every table the programs build does).
std::unique_ptr<DitherLookupTable> makeDitherLookupTable(const ToneTable& tones, const LevelTable& levels,
                                                         GrayMode mode);

// Sets the tables' entries for rows of tones through this curve. The
// tables must reach every tone of the curve: those of a ditherer for rows
// of tones, whose curves keep to 0..2550, do.
void addToneCurve(DitherLookupTable& lookup, const LuminanceTones& curve);

// The ditherer's tables, made now when it has none yet. Out of line, so
// that the builds of each processor level (ditherer_levels.h) hold none of
// the code of the tables' shared ownership.
const DitherLookupTable& tablesOf(DitherState& state);

// By layout, the most error that rows of the programs' tables carry onto a
// cell, worked out at compile time apart from the tables
// (ditherer_proofs.cpp): what a row of them may meet.
int carriedByTheProgramsTables(GrayMode mode);

constexpr int magnitude(int x) { return x < 0 ? -x : x; }

// Two's complement, for the entries that the pixel loop adds in 32 bits.
constexpr std::uint32_t wrapped(int value) { return static_cast<std::uint32_t>(value); }

constexpr int kToneCount = kWhiteTenths - kBlackTenths + 1;

// An error's shares, as the 16-bit cells take them.
struct ErrorShares {
  std::int16_t outer;     // to next[c - 2], next[c + 2], secondNext[c - 1], secondNext[c + 1]
  std::int16_t second;    // to current[c + 2] and secondNext[c]
  std::int16_t diagonal;  // to next[c - 1] and next[c + 1]
  std::int16_t below;     // to next[c]
  std::int16_t right;     // to current[c + 1]
  constexpr bool operator==(const ErrorShares&) const = default;
};

// The shares by the kernel itself.
constexpr ErrorShares sharesByTheKernel(int error) {
  std::int16_t current[5] = {}, next[5] = {}, secondNext[5] = {};
  spreadError(error, current, next, secondNext, 2);
  return {next[0], current[4], next[1], next[2], current[3]};
}

// x / kDivisor truncated, in 16 bits: the high half of x times 2^16 /
// kDivisor rounded up is x / kDivisor rounded down, and a negative x takes
// one more. Exact for every 16-bit x when kDivisor is 9; the proofs check
// it for the errors the tables hold, whatever the divisor.
template <int kDivisor>
constexpr std::int16_t divided(std::int16_t x) {
  constexpr int kReciprocal = ((1 << 16) + kDivisor - 1) / kDivisor;
  return static_cast<std::int16_t>(static_cast<std::int16_t>((x * kReciprocal) >> 16) -
                                   static_cast<std::int16_t>(x >> 15));
}

// The kernel's steps in 16-bit arithmetic throughout, which the compiler
// does for many errors at once.
constexpr ErrorShares sharesIn16Bits(std::int16_t error) {
  ErrorShares shares{};
  shares.outer = static_cast<std::int16_t>(error / kOuterDivisor);
  error = static_cast<std::int16_t>(error - 4 * shares.outer);
  shares.second = static_cast<std::int16_t>(error / kSecondDivisor);
  error = static_cast<std::int16_t>(error - 2 * shares.second);
  shares.diagonal = divided<kDiagonalDivisor>(static_cast<std::int16_t>(kDiagonalTimes * error));
  error = static_cast<std::int16_t>(error - 2 * shares.diagonal);
  shares.below = static_cast<std::int16_t>(error / kBelowDivisor);
  shares.right = static_cast<std::int16_t>(error - shares.below);
  return shares;
}

// The largest share of each kind among the errors of a table, and from
// them how far carried errors can reach.
struct ShareBounds {
  int outer = 0, second = 0, diagonal = 0, below = 0, right = 0;

  constexpr void include(const ErrorShares& shares) {
    include(ShareBounds{magnitude(shares.outer),
                        magnitude(shares.second),
                        magnitude(shares.diagonal),
                        magnitude(shares.below),
                        magnitude(shares.right)});
  }
  constexpr void include(const ShareBounds& other) {
    outer = std::max(outer, other.outer);
    second = std::max(second, other.second);
    diagonal = std::max(diagonal, other.diagonal);
    below = std::max(below, other.below);
    right = std::max(right, other.right);
  }
  // A cell of a row takes five shares from the row above.
  constexpr int fromRowAbove() const { return 2 * outer + 2 * diagonal + below; }
  // ... and three from the row two above: the most carried onto a row
  // before it is dithered.
  constexpr int carried() const { return 2 * outer + second + fromRowAbove(); }
  // A pixel meets that and two shares from its own row; a pixel of the
  // lower of two rows dithered together meets the upper row's five on top.
  constexpr int reach() const { return carried() + fromRowAbove() + right + second; }
};

// True when quantising a tone to this index leaves an error the tables can
// hold.
constexpr bool fitsTheTables(int index, int error) {
  return index < (1 << DitherLookupTable::kIndexBits) && magnitude(error) <= DitherLookupTable::kLargestError;
}

// The tones of a layout's own grays, as the programs' level tables hold them.
constexpr LevelTable levelsOf(const GrayLayout& layout) {
  LevelTable levels{};
  for (int k = 0; k < layout.levels; ++k)
    levels[static_cast<std::size_t>(k)] = static_cast<std::int16_t>(pcx::tenths(layout.gray(k)));
  return levels;
}

}  // namespace converter
