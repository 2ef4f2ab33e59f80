#include "converter/ditherer.h"

#include <algorithm>
#include <cassert>
#include <cstdlib>
#include <tuple>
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
inline void spreadError(int error, std::int16_t* current, std::int16_t* next, std::int16_t* secondNext,
                        std::size_t c) {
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

// An error's shares, as the 16-bit cells take them.
struct ErrorShares {
  std::int16_t outer;     // to next[c - 2], next[c + 2], secondNext[c - 1], secondNext[c + 1]
  std::int16_t second;    // to current[c + 2] and secondNext[c]
  std::int16_t diagonal;  // to next[c - 1] and next[c + 1]
  std::int16_t below;     // to next[c]
  std::int16_t right;     // to current[c + 1]
  bool operator==(const ErrorShares&) const = default;
};

// The shares by the steps of spreadError.
ErrorShares sharesByTheSteps(int error) {
  std::int16_t current[5] = {}, next[5] = {}, secondNext[5] = {};
  spreadError(error, current, next, secondNext, 2);
  return {next[0], current[4], next[1], next[2], current[3]};
}

// x / 9 truncated, for every 16-bit x: the high half of x times 2^16 / 9
// rounded up is x / 9 rounded down, and a negative x takes one more.
inline std::int16_t ninth(std::int16_t x) {
  return static_cast<std::int16_t>((x * 7282) >> 16) - static_cast<std::int16_t>(x >> 15);
}

// The same steps in 16-bit arithmetic throughout, which the compiler does
// for many errors at once; the tone outcomes are used only where build()
// has found it to agree with the steps for every error of their table.
inline ErrorShares sharesIn16Bits(std::int16_t error) {
  ErrorShares shares{};
  shares.outer = static_cast<std::int16_t>(error / 16);
  error = static_cast<std::int16_t>(error - 4 * shares.outer);
  shares.second = static_cast<std::int16_t>(error / 8);
  error = static_cast<std::int16_t>(error - 2 * shares.second);
  shares.diagonal = ninth(static_cast<std::int16_t>(2 * error));
  error = static_cast<std::int16_t>(error - 2 * shares.diagonal);
  shares.below = static_cast<std::int16_t>(error / 2);
  shares.right = static_cast<std::int16_t>(error - shares.below);
  return shares;
}

// Two's complement, for the entries that the pixel loop adds in 32 bits.
inline std::uint32_t wrapped(int value) { return static_cast<std::uint32_t>(value); }

// One row's walk from pixel to pixel through the tone outcomes: all one
// pixel must wait for is the share the pixel before carried to its right,
// one table lookup and one addition. The walk keeps each pixel's entry
// number, and the next pixel's but for that share, worked out a pixel
// ahead; the palette index and the error for the rows below are only noted,
// for a block of pixels at a time to take up. Entry numbers are added
// modulo 2^32. With Carried::dropped the error each pixel met is not
// written back into the row's errors: only a caller that reads them again
// needs it.
enum class Carried { kept, dropped };

template <Carried kCarried>
class PixelWalk {
 public:
  // current holds the errors carried onto the row, margins included.
  PixelWalk(const std::uint8_t* source, std::size_t width, const ToneOutcomes& outcomes,
            std::int16_t* current)
      : source_(source), width_(width), outcomes_(&outcomes), current_(current) {}

  // Before the first pixel; reads current[0 .. 3 + kErrorMargin].
  void begin() {
    entry_ = toneAt(0) + wrapped(current_[kErrorMargin]);
    nextEntry_ = toneAt(1) + wrapped(current_[kErrorMargin + 1]);
  }

  // Dithers pixel x, the one after the last, and notes its palette index
  // and error; reads current[x + 2 + kErrorMargin]. kInside: x + 2 < width,
  // so the source needs no check.
  template <bool kInside = false>
  void step(std::size_t x, std::int16_t& note) {
    const std::size_t c = x + kErrorMargin;
    const std::uint32_t entry = entry_;
    assert(entry < ToneOutcomes::kMaxEntries);
    // The error carried to the pixel, kept as part of the entry number.
    if constexpr (kCarried == Carried::kept) current_[c] = static_cast<std::int16_t>(entry - toneAt(x));
    note = outcomes_->noted[entry];
    entry_ = nextEntry_ + outcomes_->right[entry];
    const std::uint32_t toneTwoOn = kInside ? outcomes_->entryOfTone[source_[x + 2]] : toneAt(x + 2);
    nextEntry_ = toneTwoOn + wrapped(current_[c + 2]) + outcomes_->second[entry];
  }

  // After the last pixel: what was carried past the row's end.
  void finish() {
    const std::uint32_t tone = toneAt(width_);
    current_[width_ + kErrorMargin] = static_cast<std::int16_t>(entry_ - tone);
    current_[width_ + kErrorMargin + 1] = static_cast<std::int16_t>(nextEntry_ - tone);
  }

 private:
  // The tone entry of pixel x; past the row's end, of its last pixel.
  std::uint32_t toneAt(std::size_t x) const {
    return outcomes_->entryOfTone[source_[std::min(x, width_ - 1)]];
  }

  const std::uint8_t* source_;
  std::size_t width_;
  const ToneOutcomes* outcomes_;
  std::int16_t* current_;
  // For the next pixel x: its tone's entry plus the error carried to it;
  // and the same for pixel x + 1 without the share pixel x carries to it.
  std::uint32_t entry_ = 0;
  std::uint32_t nextEntry_ = 0;
};

// The pixels of a row are dithered in blocks of kBlock: the walk notes each
// pixel's palette index and error, and a block later, when the walk's
// stores of them have gone through (the processor reads many at once,
// which must wait until then), the block's indices are written out and the
// shares of its errors added onto the rows below, kBlock columns at a time.
constexpr std::size_t kBlock = 32;

// Takes up the notes of a row's blocks: writes the palette indices and
// spreads the errors onto the two rows below. The shares of pixel x reach
// columns x .. x + 4 of the error rows, so a block's columns take shares
// from the four pixels before the block too: their shares are kept from
// one block to the next.
class BlockSpread {
 public:
  // next takes the row's shares on top of what it holds; secondNext, which
  // nothing has reached yet, is written afresh. Both have width + 4
  // columns.
  BlockSpread(std::uint8_t* output, std::int16_t* next, std::int16_t* secondNext, std::size_t width)
      : output_(output),
        next_(next),
        secondNext_(secondNext),
        width_(width),
        columns_(width + 2 * kErrorMargin) {}

  // Where the walk notes pixel x0 + i of the block at x0: at [i].
  std::array<std::int16_t, kBlock>& notes(std::size_t x0) { return notes_[(x0 / kBlock) % 2]; }

  // After the walk through the block at x0: the block before it is taken
  // up, which completes columns x0 - kBlock .. x0 - 1 of both rows.
  void takeUpBefore(std::size_t x0) {
    if (x0 > 0) takeUp(x0 - kBlock, kBlock, kBlock);
  }
  // The same in two halves, for a caller that does other work in between:
  // the indices and shares, then the sums.
  void workOutBefore(std::size_t x0) {
    if (x0 > 0) workOut(x0 - kBlock, kBlock);
  }
  void addUpBefore(std::size_t x0) {
    if (x0 > 0) addUp(x0 - kBlock, kBlock);
  }

  // After the row's last pixel, in the block at x0: the rest.
  void finish(std::size_t x0) {
    takeUpBefore(x0);
    for (; x0 < columns_; x0 += kBlock) {
      const std::size_t pixels = x0 < width_ ? std::min(kBlock, width_ - x0) : 0;
      std::array<std::int16_t, kBlock>& last = notes(x0);
      std::fill(last.begin() + static_cast<std::ptrdiff_t>(pixels), last.end(), std::int16_t{0});
      takeUp(x0, pixels, std::min(kBlock, columns_ - x0));
    }
  }

 private:
  static constexpr std::size_t kKept = 4;
  static constexpr int kIndexMask = (1 << ToneOutcomes::kIndexBits) - 1;

  // The block at x0: its first `pixels` indices, and its shares onto its
  // first `columns` columns. Sums are taken modulo 2^16, as the 16-bit cells
  // would take them one by one.
  void takeUp(std::size_t x0, std::size_t pixels, std::size_t columns) {
    workOut(x0, pixels);
    addUp(x0, columns);
  }

  void workOut(std::size_t x0, std::size_t pixels) {
    const std::array<std::int16_t, kBlock>& notes = this->notes(x0);
    std::array<std::uint8_t, kBlock> indices;
    for (std::size_t i = 0; i < kBlock; ++i) indices[i] = static_cast<std::uint8_t>(notes[i] & kIndexMask);
    std::copy_n(indices.begin(), pixels, output_ + x0);
    for (std::size_t i = 0; i < kBlock; ++i) {
      const ErrorShares shares =
          sharesIn16Bits(static_cast<std::int16_t>(notes[i] >> ToneOutcomes::kIndexBits));
      outer_[kKept + i] = shares.outer;
      second_[kKept + i] = shares.second;
      diagonal_[kKept + i] = shares.diagonal;
      below_[kKept + i] = shares.below;
    }
  }

  void addUp(std::size_t x0, std::size_t columns) {
    // Column x0 + j takes shares from pixels x0 + j - 4 .. x0 + j, which
    // are kept at j .. j + 4.
    std::int16_t* next = next_ + x0;
    for (std::size_t j = 0; j < columns; ++j) {
      next[j] = static_cast<std::int16_t>(next[j] + outer_[j] + diagonal_[j + 1] + below_[j + 2] +
                                          diagonal_[j + 3] + outer_[j + 4]);
    }
    std::int16_t* secondNext = secondNext_ + x0;
    for (std::size_t j = 0; j < columns; ++j)
      secondNext[j] = static_cast<std::int16_t>(outer_[j + 1] + second_[j + 2] + outer_[j + 3]);
    for (std::size_t j = 0; j < kKept; ++j) {
      outer_[j] = outer_[kBlock + j];
      second_[j] = second_[kBlock + j];
      diagonal_[j] = diagonal_[kBlock + j];
      below_[j] = below_[kBlock + j];
    }
  }

  std::uint8_t* output_;
  std::int16_t* next_;
  std::int16_t* secondNext_;
  std::size_t width_;
  std::size_t columns_;
  // The notes of the block being walked and of the one before it.
  std::array<std::array<std::int16_t, kBlock>, 2> notes_;
  // The shares of pixels x0 - 4 .. x0 + kBlock - 1, for the block at x0;
  // those before the row's first pixel are 0.
  std::array<std::int16_t, kKept + kBlock> outer_{};
  std::array<std::int16_t, kKept + kBlock> second_{};
  std::array<std::int16_t, kKept + kBlock> diagonal_{};
  std::array<std::int16_t, kKept + kBlock> below_{};
};

// How many pixels the lower of two rows dithered together stays behind the
// upper one. A pixel reads the errors carried onto it up to two columns to
// its right, and those columns are complete once the upper row has taken
// up its block over them, which it does halfway through the next block
// (see walkTogether): the lag must leave a block and a half and those two
// columns (and the two margin columns) between the walks.
constexpr std::size_t kRowLag = 2 * kBlock;
static_assert(kRowLag >= kBlock + kBlock / 2 + 2 * kErrorMargin);

// Row kRow (0 or 1) of rows dithered together: its walk and the taking up
// of its blocks. It stays kLag pixels behind the first row.
template <Carried kCarried, std::size_t kRow>
struct GroupRow {
  static constexpr std::size_t kLag = kRow * kRowLag;

  PixelWalk<kCarried> walk;
  BlockSpread spread;

  // Where the row notes its pixels while the first row walks the block at x0.
  std::array<std::int16_t, kBlock>& notesAt(std::size_t x0) { return spread.notes(x0 - kLag); }
};

// Where the whole blocks of a row end whose pixels all have two more after
// them, so that their walk needs no check of the source.
constexpr std::size_t wholeBlocksEnd(std::size_t width) {
  return width < kBlock + 2 ? 0 : (width - kBlock - 2) / kBlock * kBlock + kBlock;
}

// Walks whole blocks of one row or two together, the first row's from x0
// to end: each row takes every step in turn, so that the processor works on
// both walks at once. The takings up of the blocks before go in halves
// between the quarters of a block, so that the processor has them at hand
// while the walks wait: the J-th row's first half after quarter J and its
// second after quarter J + 1, which for the upper row completes the errors
// carried onto the lower one as far as the block before. The walks work on
// copies of their own, which the compiler can keep in registers.
template <std::size_t... J, Carried kCarried, std::size_t... kRow>
void walkTogether(std::index_sequence<J...>, std::size_t x0, std::size_t end,
                  GroupRow<kCarried, kRow>&... rows) {
  static_assert(sizeof...(J) == sizeof...(kRow) && sizeof...(J) <= 2);
  constexpr std::size_t kQuarter = kBlock / 4;
  std::tuple walks{rows.walk...};
  for (; x0 < end; x0 += kBlock) {
    const auto walkQuarter = [&](std::size_t quarter) {
      for (std::size_t i = quarter * kQuarter; i < (quarter + 1) * kQuarter; ++i)
        (std::get<J>(walks).template step<true>(x0 + i - rows.kLag, rows.notesAt(x0)[i]), ...);
    };
    const auto takeUpAfter = [&](std::size_t quarter) {
      ((J == quarter ? rows.spread.workOutBefore(x0 - rows.kLag) : void()), ...);
      ((J + 1 == quarter ? rows.spread.addUpBefore(x0 - rows.kLag) : void()), ...);
    };
    walkQuarter(0);
    takeUpAfter(0);
    walkQuarter(1);
    takeUpAfter(1);
    walkQuarter(2);
    takeUpAfter(2);
    walkQuarter(3);
    takeUpAfter(3);
  }
  ((rows.walk = std::get<J>(walks)), ...);
}

// Walks the rest of a row, from x0 where its whole blocks end, and takes up
// all that is left.
template <Carried kCarried, std::size_t kRow>
void walkToTheEnd(GroupRow<kCarried, kRow>& row, std::size_t x0, std::size_t width) {
  for (;; x0 += kBlock) {
    std::array<std::int16_t, kBlock>& notes = row.spread.notes(x0);
    const std::size_t end = std::min(x0 + kBlock, width);
    for (std::size_t x = x0; x < end; ++x) row.walk.step(x, notes[x - x0]);
    if (end == width) break;
    row.spread.takeUpBefore(x0);
  }
  row.walk.finish();
  row.spread.finish(x0);
}

// True when every error carried onto the pixels of two rows (or of one,
// given twice) lies within +-bound, as the tone outcomes need.
bool carriedWithin(const std::vector<std::int16_t>& row, const std::vector<std::int16_t>& other, int bound) {
  std::int16_t low = 0;
  std::int16_t high = 0;
  for (std::size_t c = kErrorMargin; c + kErrorMargin < row.size(); ++c) {
    low = std::min({low, row[c], other[c]});
    high = std::max({high, row[c], other[c]});
  }
  return low >= -bound && high <= bound;
}

// Dithers a row with the tone outcomes, block after block.
void ditherWithOutcomes(const std::uint8_t* source, std::uint8_t* output, std::size_t width,
                        const ToneOutcomes& outcomes, ErrorRows& errors) {
  GroupRow<Carried::kept, 0> row{PixelWalk<Carried::kept>(source, width, outcomes, errors.current.data()),
                                 BlockSpread(output, errors.next.data(), errors.secondNext.data(), width)};
  const std::size_t end = wholeBlocksEnd(width);
  row.walk.begin();
  walkTogether(std::index_sequence<0>{}, 0, end, row);
  walkToTheEnd(row, end, width);
}

// Dithers two rows with the tone outcomes, as two calls of
// ditherWithOutcomes would. Each pixel's wait on its left neighbour is the
// whole cost of a row, and the two rows' walks do not wait on each other,
// so they go in one loop, the lower row kRowLag pixels behind, and the
// processor works on both at once. Needs wholeBlocksEnd(width) >= kRowLag.
void ditherTwoWithOutcomes(const std::uint8_t* source, const std::uint8_t* sourceBelow, std::uint8_t* output,
                           std::uint8_t* outputBelow, std::size_t width, const ToneOutcomes& outcomes,
                           ErrorRows& errors) {
  // The row two below the upper one takes shares from both rows: the upper
  // one writes it, the lower one adds to it kRowLag columns later. The row
  // three below goes into the upper row's errors, which the upper walk has
  // read by then, and the rows move up past both. Neither row's own errors
  // are read again: leaving out their write back saves a store a pixel.
  std::int16_t* thirdNext = errors.current.data();
  GroupRow<Carried::dropped, 0> upper{
      PixelWalk<Carried::dropped>(source, width, outcomes, errors.current.data()),
      BlockSpread(output, errors.next.data(), errors.secondNext.data(), width)};
  GroupRow<Carried::dropped, 1> lower{
      PixelWalk<Carried::dropped>(sourceBelow, width, outcomes, errors.next.data()),
      BlockSpread(outputBelow, errors.secondNext.data(), thirdNext, width)};
  const std::size_t end = wholeBlocksEnd(width);
  upper.walk.begin();
  walkTogether(std::index_sequence<0>{}, 0, kRowLag, upper);
  lower.walk.begin();
  walkTogether(std::index_sequence<0, 1>{}, kRowLag, end, upper, lower);
  walkToTheEnd(upper, end, width);
  // The rest of the lower row, whose errors are all complete now.
  walkTogether(std::index_sequence<0>{}, end, end + kRowLag, lower);
  walkToTheEnd(lower, end, width);
  std::swap(errors.current, errors.next);
  std::swap(errors.next, errors.secondNext);
}

// The steps as they read, for rows the tone outcomes do not serve: the mode
// is fixed for a whole row, so the choice of quantiser is made once per row;
// each mode's lambda is its own type, which gives every mode its own loop
// with the quantiser inlined.
template <typename Quantiser>
void ditherPixels(const std::uint8_t* source, std::uint8_t* output, std::size_t width, const ToneTable& tones,
                  const LevelTable& levels, ErrorRows& errors, Quantiser quantiseTone) {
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

bool ToneOutcomes::serves(const ToneTable& forTones, const LevelTable& forLevels, GrayMode forMode) const {
  return built && mode == forMode && levels == forLevels && tones == forTones;
}

void ToneOutcomes::build(const ToneTable& forTones, const LevelTable& forLevels, GrayMode forMode) {
  tones = forTones;
  levels = forLevels;
  mode = forMode;
  built = true;
  usable = false;

  // What every tone a pixel can be left with gives, and the largest share
  // of each kind. An index or an error that does not fit the notes, or an
  // error whose shares the 16-bit steps would not get right, leaves the
  // outcomes unused.
  constexpr std::size_t kTones = kWhiteTenths - kBlackTenths + 1;
  constexpr int kLargestNotedError = (1 << (15 - kIndexBits)) - 1;
  std::array<std::int16_t, kTones> notedByTone{};
  struct {
    int outer, second, diagonal, below, right;
  } largest{};
  const auto note = [](int& most, int share) { most = std::max(most, std::abs(share)); };
  for (std::size_t at = 0; at < kTones; ++at) {
    const int tone = kBlackTenths + static_cast<int>(at);
    const int picked = quantise(tone, mode, levels);
    const int left = tone - levels[static_cast<std::size_t>(picked)];
    if (picked >= (1 << kIndexBits) || std::abs(left) > kLargestNotedError) return;
    const auto left16 = static_cast<std::int16_t>(left);
    const ErrorShares shares = sharesByTheSteps(left);
    if (sharesIn16Bits(left16) != shares) return;
    notedByTone[at] = static_cast<std::int16_t>(left * (1 << kIndexBits) + picked);
    note(largest.outer, shares.outer);
    note(largest.second, shares.second);
    note(largest.diagonal, shares.diagonal);
    note(largest.below, shares.below);
    note(largest.right, shares.right);
  }
  // A cell of the row being dithered takes three shares from the row two
  // above and five from the row above; a pixel meets those and two shares
  // from its own row. A pixel of the lower of two rows dithered together
  // meets the upper row's five on top of the errors moved onto its row
  // before, which are held to the same bound as the eight, more than they
  // can be.
  const int fromRowAbove = 2 * largest.outer + 2 * largest.diagonal + largest.below;
  carriedBound = 2 * largest.outer + largest.second + fromRowAbove;
  const int reach = carriedBound + fromRowAbove + largest.right + largest.second;

  // Tones and reach this small keep every sum exact in 16 bits.
  const auto [lowTone, highTone] = std::minmax_element(tones.begin(), tones.end());
  const int count = *highTone - *lowTone + 2 * reach + 1;
  if (count > static_cast<int>(kMaxEntries)) return;
  lowest = *lowTone - reach;
  for (std::size_t v = 0; v < tones.size(); ++v) entryOfTone[v] = wrapped(tones[v] - lowest);
  for (std::size_t k = 0; k < static_cast<std::size_t>(count); ++k) {
    const int tone = std::clamp(lowest + static_cast<int>(k), kBlackTenths, kWhiteTenths);
    const auto at = static_cast<std::size_t>(tone - kBlackTenths);
    const ErrorShares shares = sharesIn16Bits(static_cast<std::int16_t>(notedByTone[at] >> kIndexBits));
    noted[k] = notedByTone[at];
    right[k] = wrapped(shares.right);
    second[k] = wrapped(shares.second);
  }
  usable = true;
}

ErrorRows::ErrorRows(std::size_t width)
    : current(width + 2 * kErrorMargin),
      next(width + 2 * kErrorMargin),
      secondNext(width + 2 * kErrorMargin),
      outcomes(std::make_unique_for_overwrite<ToneOutcomes>()) {}

namespace {

// Moves the carried errors up one row by rotating the buffers; the row two
// below starts empty. Margins take part in the rotation but are never read,
// so only the pixel columns matter.
void moveErrorsUp(ErrorRows& errors) {
  std::swap(errors.current, errors.next);
  std::swap(errors.next, errors.secondNext);
  std::fill(errors.secondNext.begin(), errors.secondNext.end(), std::int16_t{0});
}

// Readies the outcomes for these tones, levels and mode, and tells whether
// they serve the next `rows` rows (1 or 2, before the errors move up):
// false when there would be too many entries, or when the errors carried
// onto those rows so far lie outside what the entries allow for.
bool outcomesServe(const ToneTable& tones, const LevelTable& levels, GrayMode mode, ErrorRows& errors,
                   int rows) {
  ToneOutcomes& outcomes = *errors.outcomes;
  if (!outcomes.serves(tones, levels, mode)) outcomes.build(tones, levels, mode);
  return outcomes.usable &&
         carriedWithin(errors.next, rows == 1 ? errors.next : errors.secondNext, outcomes.carriedBound);
}

// The plain steps for one row whose errors have moved up.
void ditherPlainly(const std::uint8_t* in, std::uint8_t* out, std::size_t width, const ToneTable& tones,
                   const LevelTable& levels, GrayMode mode, ErrorRows& errors) {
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
      ditherPixels(
          in, out, width, tones, levels, errors, [&levels](int tone) { return quantiseE(tone, levels); });
      break;
  }
}

}  // namespace

void ditherRow(std::span<const std::uint8_t> source, std::span<std::uint8_t> output, const ToneTable& tones,
               const LevelTable& levels, GrayMode mode, ErrorRows& errors) {
  const std::size_t width = errors.width();
  assert(source.size() == width && output.size() == width);

  const bool withOutcomes = outcomesServe(tones, levels, mode, errors, 1);
  moveErrorsUp(errors);
  if (withOutcomes) {
    ditherWithOutcomes(source.data(), output.data(), width, *errors.outcomes, errors);
  } else {
    ditherPlainly(source.data(), output.data(), width, tones, levels, mode, errors);
  }
}

void ditherRows(std::span<const std::uint8_t> source, std::span<const std::uint8_t> sourceBelow,
                std::span<std::uint8_t> output, std::span<std::uint8_t> outputBelow, const ToneTable& tones,
                const LevelTable& levels, GrayMode mode, ErrorRows& errors) {
  const std::size_t width = errors.width();
  assert(source.size() == width && output.size() == width);
  assert(sourceBelow.size() == width && outputBelow.size() == width);
  // Rows too narrow for both walks to run at once, and rows the outcomes do
  // not serve, go one at a time.
  if (wholeBlocksEnd(width) < kRowLag || !outcomesServe(tones, levels, mode, errors, 2)) {
    ditherRow(source, output, tones, levels, mode, errors);
    ditherRow(sourceBelow, outputBelow, tones, levels, mode, errors);
    return;
  }
  moveErrorsUp(errors);
  ditherTwoWithOutcomes(
      source.data(), sourceBelow.data(), output.data(), outputBelow.data(), width, *errors.outcomes, errors);
}

int quantise(int tone, GrayMode mode, const LevelTable& levels) {
  switch (mode) {
    case GrayMode::N: return quantiseN(tone);
    case GrayMode::H: return quantiseH(tone);
    case GrayMode::Q: return quantiseQ(tone);
    case GrayMode::E: return quantiseE(tone, levels);
  }
  return 0;
}

}  // namespace converter
