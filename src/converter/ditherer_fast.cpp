// The fast ditherer, beside the plain one in ditherer_plain.cpp: the pixel
// loop, the spreading of a block's errors, and rows one or two at a time,
// over the tables of ditherer_lookup.h.
//
// Compiled once for each processor level (ditherer_levels.h), with
// TONARI_DITHER_LEVEL naming the level's namespace, so that the compiler
// builds the whole loop, the spreading it inlines too, for that level. A
// newer level's build must define nothing outside that namespace, or the
// linker could keep its copy of a function for the baseline's callers: a
// test checks the symbols of each such object.

#include <algorithm>
#include <array>
#include <cassert>
#include <tuple>
#include <utility>

#include "converter/ditherer_lookup.h"
#include "converter/ditherer_rule.h"
#include "converter/ditherer_state.h"

#include "converter/ditherer_levels.h"

#ifndef TONARI_DITHER_LEVEL
#error "TONARI_DITHER_LEVEL names the processor level this build is for"
#endif

namespace converter::TONARI_DITHER_LEVEL {

namespace {

// The pixel loop of one row. All a pixel waits for is the share the pixel
// before carried to its right: one lookup and one addition. The loop keeps
// each pixel's lookup index, and the next pixel's but for that share, one
// pixel ahead; each pixel's index and error go into a buffer, and a block
// of pixels later they are written out and spread onto the rows below (see
// BlockSpread). Lookup indices are added modulo 2^32. With Carried::dropped
// the error each pixel met is not written back into the row's errors: only
// a caller that reads them again needs it.
enum class Carried { kept, dropped };

// A pixel's entry in the tables for its tone: by source value through the
// tables' own map, or for a tone 0..2550 of a row of tones through the
// ditherer's curve.
inline std::uint32_t entryOf(const DitherLookupTable& lookup, std::uint8_t value) {
  return lookup.entryOfTone[value];
}
inline std::uint32_t entryOf(const DitherLookupTable& lookup, std::int16_t tone) {
  return lookup.entryOfCurvedTone[static_cast<std::size_t>(tone - kBlackTenths)];
}

// Pixel is the source row's element: a source value (std::uint8_t) or a
// tone (std::int16_t).
template <Carried kCarried, typename Pixel>
class PixelLoop {
 public:
  // current holds the errors carried onto the row, margins included.
  PixelLoop(const Pixel* source, std::size_t width, const DitherLookupTable& lookup, std::int16_t* current)
      : source_(source), width_(width), lookup_(&lookup), current_(current) {}

  // Before the first pixel; reads current[0 .. 3 + kErrorMargin].
  void begin() {
    entry_ = toneAt(0) + wrapped(current_[kErrorMargin]);
    nextEntry_ = toneAt(1) + wrapped(current_[kErrorMargin + 1]);
  }

  // Dithers pixel x, the one after the last, into indexAndError; reads
  // current[x + 2 + kErrorMargin]. kInside: x + 2 < width, so the source
  // needs no check.
  template <bool kInside = false>
  void step(std::size_t x, std::int16_t& indexAndError) {
    const std::size_t c = x + kErrorMargin;
    const std::uint32_t entry = entry_;
    // Where the unchecked stretch ends: the errors met lie within the
    // carried bound, so the entry is one of those built.
    assert(entry < lookup_->entries);
    // The error carried to the pixel, kept as part of the lookup index.
    if constexpr (kCarried == Carried::kept) current_[c] = static_cast<std::int16_t>(entry - toneAt(x));
    indexAndError = lookup_->indexAndError[entry];
    entry_ = nextEntry_ + lookup_->right[entry];
    const std::uint32_t toneTwoOn = kInside ? entryOf(*lookup_, source_[x + 2]) : toneAt(x + 2);
    nextEntry_ = toneTwoOn + wrapped(current_[c + 2]) + lookup_->second[entry];
  }

  // After the last pixel: what was carried past the row's end.
  void finish() {
    const std::uint32_t tone = toneAt(width_);
    current_[width_ + kErrorMargin] = static_cast<std::int16_t>(entry_ - tone);
    current_[width_ + kErrorMargin + 1] = static_cast<std::int16_t>(nextEntry_ - tone);
  }

 private:
  // The tone entry of pixel x; past the row's end, of its last pixel.
  std::uint32_t toneAt(std::size_t x) const { return entryOf(*lookup_, source_[std::min(x, width_ - 1)]); }

  const Pixel* source_;
  std::size_t width_;
  const DitherLookupTable* lookup_;
  std::int16_t* current_;
  // For the next pixel x: its tone's entry plus the error carried to it;
  // and the same for pixel x + 1 without the share pixel x carries to it.
  std::uint32_t entry_ = 0;
  std::uint32_t nextEntry_ = 0;
};

// Pixels go in blocks of kBlock. A block's indices and errors are written
// out and spread a block later, once the pixel loop's stores of them are
// done: the processor reads many at once, which would otherwise wait.
constexpr std::size_t kBlock = 32;
// ditherBlocks goes through a block in quarters.
static_assert(kBlock % 4 == 0, "ditherBlocks needs blocks of whole quarters");

// Writes out a row's palette indices and spreads its errors onto the two
// rows below, a block of kBlock at a time. The shares of pixel x reach
// columns x .. x + 4 of the error rows, so a block's columns also take
// shares from the four pixels before it: those are kept from one block to
// the next.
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

  // Where the pixel loop puts the index and error of pixel x0 + i of the
  // block at x0: at [i].
  std::array<std::int16_t, kBlock>& pending(std::size_t x0) { return pending_[(x0 / kBlock) % 2]; }

  // After the pixels of the block at x0: the block before it is written
  // out and spread, which completes columns x0 - kBlock .. x0 - 1 of both
  // rows.
  void spreadBlockBefore(std::size_t x0) {
    if (x0 > 0) spread(x0 - kBlock, kBlock, kBlock);
  }
  // The same in two halves, for a caller that does other work in between:
  // the indices and shares, then the sums.
  void sharesOfBlockBefore(std::size_t x0) {
    if (x0 > 0) sharesOf(x0 - kBlock, kBlock);
  }
  void addSharesOfBlockBefore(std::size_t x0) {
    if (x0 > 0) addShares(x0 - kBlock, kBlock);
  }

  // After the row's last pixel, in the block at x0: the rest.
  void finish(std::size_t x0) {
    spreadBlockBefore(x0);
    for (; x0 < columns_; x0 += kBlock) {
      const std::size_t pixels = x0 < width_ ? std::min(kBlock, width_ - x0) : 0;
      std::array<std::int16_t, kBlock>& last = pending(x0);
      std::fill(last.begin() + static_cast<std::ptrdiff_t>(pixels), last.end(), std::int16_t{0});
      spread(x0, pixels, std::min(kBlock, columns_ - x0));
    }
  }

 private:
  // The pixels before a block whose shares reach into it: those of the
  // kernel's margin on both sides.
  static constexpr std::size_t kKept = 2 * kErrorMargin;
  static_assert(kKept <= kBlock, "the kept shares must come from the block before");
  static constexpr int kIndexMask = (1 << DitherLookupTable::kIndexBits) - 1;

  // The block at x0: its first `pixels` indices, and its shares onto its
  // first `columns` columns. Sums are taken modulo 2^16, as the 16-bit cells
  // would take them one by one.
  void spread(std::size_t x0, std::size_t pixels, std::size_t columns) {
    sharesOf(x0, pixels);
    addShares(x0, columns);
  }

  void sharesOf(std::size_t x0, std::size_t pixels) {
    const std::array<std::int16_t, kBlock>& held = pending(x0);
    std::array<std::uint8_t, kBlock> indices;
    for (std::size_t i = 0; i < kBlock; ++i) indices[i] = static_cast<std::uint8_t>(held[i] & kIndexMask);
    std::copy_n(indices.begin(), pixels, output_ + x0);
    for (std::size_t i = 0; i < kBlock; ++i) {
      const ErrorShares shares =
          sharesIn16Bits(static_cast<std::int16_t>(held[i] >> DitherLookupTable::kIndexBits));
      outer_[kKept + i] = shares.outer;
      second_[kKept + i] = shares.second;
      diagonal_[kKept + i] = shares.diagonal;
      below_[kKept + i] = shares.below;
    }
  }

  void addShares(std::size_t x0, std::size_t columns) {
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
  // The indices and errors of the block in the pixel loop and of the one
  // before it.
  std::array<std::array<std::int16_t, kBlock>, 2> pending_;
  // The shares of pixels x0 - 4 .. x0 + kBlock - 1, for the block at x0;
  // those before the row's first pixel are 0.
  std::array<std::int16_t, kKept + kBlock> outer_{};
  std::array<std::int16_t, kKept + kBlock> second_{};
  std::array<std::int16_t, kKept + kBlock> diagonal_{};
  std::array<std::int16_t, kKept + kBlock> below_{};
};

// How many pixels the lower of two rows dithered together stays behind the
// upper one. A pixel reads the errors carried onto it up to two columns to
// its right. The upper row spreads a block halfway through the block after
// it (see ditherBlocks), so the lag must leave a block and a half, those
// two columns and the two margin columns between the rows.
constexpr std::size_t kRowLag = 2 * kBlock;
static_assert(kRowLag >= kBlock + kBlock / 2 + 2 * kErrorMargin);

// Row kRow (0 or 1) of rows dithered together: its pixel loop and its
// block spread. It stays kLag pixels behind the first row.
template <Carried kCarried, std::size_t kRow, typename Pixel>
struct GroupRow {
  static constexpr std::size_t kLag = kRow * kRowLag;

  PixelLoop<kCarried, Pixel> pixels;
  BlockSpread spread;

  // Where the row puts its pixels while the first row is at the block at x0.
  std::array<std::int16_t, kBlock>& pendingAt(std::size_t x0) { return spread.pending(x0 - kLag); }
};

// Where the whole blocks of a row end whose pixels all have two more after
// them, so that their pixel loop needs no check of the source.
constexpr std::size_t wholeBlocksEnd(std::size_t width) {
  return width < kBlock + 2 ? 0 : (width - kBlock - 2) / kBlock * kBlock + kBlock;
}

// Dithers whole blocks of one row or two together, the first row's from x0
// to end, each row taking one pixel in turn, so that the processor works on
// both rows at once. The spreading of the blocks before goes in halves
// between the quarters of a block, where the processor would otherwise
// wait: row J's first half after quarter J and its second after quarter
// J + 1, which for the upper row completes the errors carried onto the
// lower one as far as the block before. The loops work on copies of their
// own, which the compiler can keep in registers.
template <std::size_t... J, Carried kCarried, std::size_t... kRow, typename Pixel>
void ditherBlocks(std::index_sequence<J...>, std::size_t x0, std::size_t end,
                  GroupRow<kCarried, kRow, Pixel>&... rows) {
  static_assert(sizeof...(J) == sizeof...(kRow) && sizeof...(J) <= 2);
  constexpr std::size_t kQuarter = kBlock / 4;
  std::tuple loops{rows.pixels...};
  for (; x0 < end; x0 += kBlock) {
    const auto ditherQuarter = [&](std::size_t quarter) {
      for (std::size_t i = quarter * kQuarter; i < (quarter + 1) * kQuarter; ++i)
        (std::get<J>(loops).template step<true>(x0 + i - rows.kLag, rows.pendingAt(x0)[i]), ...);
    };
    const auto spreadAfter = [&](std::size_t quarter) {
      ((J == quarter ? rows.spread.sharesOfBlockBefore(x0 - rows.kLag) : void()), ...);
      ((J + 1 == quarter ? rows.spread.addSharesOfBlockBefore(x0 - rows.kLag) : void()), ...);
    };
    ditherQuarter(0);
    spreadAfter(0);
    ditherQuarter(1);
    spreadAfter(1);
    ditherQuarter(2);
    spreadAfter(2);
    ditherQuarter(3);
    spreadAfter(3);
  }
  ((rows.pixels = std::get<J>(loops)), ...);
}

// Dithers the rest of a row, from x0 where its whole blocks end, and
// spreads all that is left.
template <Carried kCarried, std::size_t kRow, typename Pixel>
void ditherToTheEnd(GroupRow<kCarried, kRow, Pixel>& row, std::size_t x0, std::size_t width) {
  for (;; x0 += kBlock) {
    std::array<std::int16_t, kBlock>& held = row.spread.pending(x0);
    const std::size_t end = std::min(x0 + kBlock, width);
    for (std::size_t x = x0; x < end; ++x) row.pixels.step(x, held[x - x0]);
    if (end == width) break;
    row.spread.spreadBlockBefore(x0);
  }
  row.pixels.finish();
  row.spread.finish(x0);
}

// True when every error carried onto the pixels of two rows (or of one,
// given twice) lies within +-bound, as the tables need.
bool carriedWithin(const std::vector<std::int16_t>& row, const std::vector<std::int16_t>& other, int bound) {
  std::int16_t low = 0;
  std::int16_t high = 0;
  for (std::size_t c = kErrorMargin; c + kErrorMargin < row.size(); ++c) {
    low = std::min({low, row[c], other[c]});
    high = std::max({high, row[c], other[c]});
  }
  return low >= -bound && high <= bound;
}

// Dithers a row with the tables, block after block.
template <typename Pixel>
void ditherWithLookup(const Pixel* source, std::uint8_t* output, std::size_t width,
                      const DitherLookupTable& lookup, CarriedErrors& errors) {
  GroupRow<Carried::kept, 0, Pixel> row{
      PixelLoop<Carried::kept, Pixel>(source, width, lookup, errors.current.data()),
      BlockSpread(output, errors.next.data(), errors.secondNext.data(), width)};
  const std::size_t end = wholeBlocksEnd(width);
  row.pixels.begin();
  ditherBlocks(std::index_sequence<0>{}, 0, end, row);
  ditherToTheEnd(row, end, width);
}

// Dithers two rows with the tables, as two calls of ditherWithLookup
// would. Each pixel's wait on its left neighbour is the whole cost of a
// row, and the two rows do not wait on each other, so they go in one loop,
// the lower row kRowLag pixels behind. Needs wholeBlocksEnd(width) >= kRowLag.
template <typename Pixel>
void ditherTwoWithLookup(const Pixel* source, const Pixel* sourceBelow, std::uint8_t* output,
                         std::uint8_t* outputBelow, std::size_t width, const DitherLookupTable& lookup,
                         CarriedErrors& errors) {
  // The row two below the upper one takes shares from both rows: the upper
  // one writes it, the lower one adds to it kRowLag columns later. The row
  // three below goes into the upper row's errors, which the upper row has
  // read by then, and the rows move up past both. Neither row's own errors
  // are read again: not writing them back saves a store a pixel.
  std::int16_t* thirdNext = errors.current.data();
  GroupRow<Carried::dropped, 0, Pixel> upper{
      PixelLoop<Carried::dropped, Pixel>(source, width, lookup, errors.current.data()),
      BlockSpread(output, errors.next.data(), errors.secondNext.data(), width)};
  GroupRow<Carried::dropped, 1, Pixel> lower{
      PixelLoop<Carried::dropped, Pixel>(sourceBelow, width, lookup, errors.next.data()),
      BlockSpread(outputBelow, errors.secondNext.data(), thirdNext, width)};
  const std::size_t end = wholeBlocksEnd(width);
  upper.pixels.begin();
  ditherBlocks(std::index_sequence<0>{}, 0, kRowLag, upper);
  lower.pixels.begin();
  ditherBlocks(std::index_sequence<0, 1>{}, kRowLag, end, upper, lower);
  ditherToTheEnd(upper, end, width);
  // The rest of the lower row, whose errors are all complete now.
  ditherBlocks(std::index_sequence<0>{}, end, end + kRowLag, lower);
  ditherToTheEnd(lower, end, width);
  std::swap(errors.current, errors.next);
  std::swap(errors.next, errors.secondNext);
}

// The ditherer's tables, made by its first fast row, and whether they fit
// the next `rows` rows (1 or 2, before the errors move up): false when the
// tables cannot hold the ditherer's tones and levels, or when the errors
// carried onto those rows lie beyond what the tables reach (set by hand).
bool lookupTableFits(DitherState& state, int rows) {
  const DitherLookupTable& lookup = tablesOf(state);
  const CarriedErrors& errors = state.errors;
  return lookup.usable &&
         carriedWithin(errors.next, rows == 1 ? errors.next : errors.secondNext, lookup.carriedBound);
}

// True when every tone of the row lies on the tone scale, as the tables of
// a ditherer for rows of tones need (checked in builds with asserts on).
[[maybe_unused]] bool onTheToneScale(std::span<const std::int16_t> row) {
  return std::all_of(
      row.begin(), row.end(), [](std::int16_t tone) { return tone >= kBlackTenths && tone <= kWhiteTenths; });
}

// One row with the tables, or the plain way (counted) when they do not fit
// it.
template <typename Pixel, typename PlainRow>
void ditherOneRow(DitherState& state, std::span<const Pixel> source, std::span<std::uint8_t> output,
                  PlainRow plainRow) {
  CarriedErrors& errors = state.errors;
  const std::size_t width = errors.width();
  assert(source.size() == width && output.size() == width);
  if (!lookupTableFits(state, 1)) {
    // Only errors that no rows of the programs' tables carry (set by hand)
    // may send the programs' tables the plain way.
    assert(!state.lookup->programsTables ||
           !carriedWithin(errors.next, errors.next, carriedByTheProgramsTables(state.mode)));
    ++state.rowsSentPlain;
    plainRow();
    return;
  }
  moveErrorsUp(errors);
  ditherWithLookup(source.data(), output.data(), width, *state.lookup, errors);
}

// Two rows together, or one at a time when too narrow or the tables do not
// fit them.
template <typename Pixel, typename OneRow>
void ditherTwoRows(DitherState& state, std::span<const Pixel> source, std::span<const Pixel> sourceBelow,
                   std::span<std::uint8_t> output, std::span<std::uint8_t> outputBelow, OneRow oneRow) {
  CarriedErrors& errors = state.errors;
  const std::size_t width = errors.width();
  assert(source.size() == width && output.size() == width);
  assert(sourceBelow.size() == width && outputBelow.size() == width);
  if (wholeBlocksEnd(width) < kRowLag || !lookupTableFits(state, 2)) {
    oneRow(source, output);
    oneRow(sourceBelow, outputBelow);
    return;
  }
  moveErrorsUp(errors);
  ditherTwoWithLookup(
      source.data(), sourceBelow.data(), output.data(), outputBelow.data(), width, *state.lookup, errors);
}

void ditherRowFast(DitherState& state, std::span<const std::uint8_t> source, std::span<std::uint8_t> output) {
  ditherOneRow(state, source, output, [&] { ditherRowPlain(state, source, output); });
}

void ditherRowsFast(DitherState& state, std::span<const std::uint8_t> source,
                    std::span<const std::uint8_t> sourceBelow, std::span<std::uint8_t> output,
                    std::span<std::uint8_t> outputBelow) {
  ditherTwoRows(state,
                source,
                sourceBelow,
                output,
                outputBelow,
                [&](std::span<const std::uint8_t> row, std::span<std::uint8_t> indices) {
                  ditherRowFast(state, row, indices);
                });
}

void ditherToneRowFast(DitherState& state, std::span<const std::int16_t> tones,
                       std::span<std::uint8_t> output) {
  assert(onTheToneScale(tones));
  // The tables of a ditherer for source values need not reach every tone.
  if (!state.forToneRows) {
    ++state.rowsSentPlain;
    ditherToneRowPlain(state, tones, output);
    return;
  }
  ditherOneRow(state, tones, output, [&] { ditherToneRowPlain(state, tones, output); });
}

void ditherToneRowsFast(DitherState& state, std::span<const std::int16_t> tones,
                        std::span<const std::int16_t> tonesBelow, std::span<std::uint8_t> output,
                        std::span<std::uint8_t> outputBelow) {
  assert(onTheToneScale(tones) && onTheToneScale(tonesBelow));
  if (!state.forToneRows) {
    ditherToneRowFast(state, tones, output);
    ditherToneRowFast(state, tonesBelow, outputBelow);
    return;
  }
  ditherTwoRows(state,
                tones,
                tonesBelow,
                output,
                outputBelow,
                [&](std::span<const std::int16_t> row, std::span<std::uint8_t> indices) {
                  ditherToneRowFast(state, row, indices);
                });
}

}  // namespace

extern const FastDitherBuild kFastDitherBuild;
const FastDitherBuild kFastDitherBuild{ditherRowFast, ditherRowsFast, ditherToneRowFast, ditherToneRowsFast};

}  // namespace converter::TONARI_DITHER_LEVEL
