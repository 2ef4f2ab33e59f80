// The fast ditherer, beside the plain one in ditherer_plain.cpp.

#include "converter/ditherer_fast.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <iterator>
#include <memory>
#include <tuple>
#include <utility>

#include "converter/ditherer_plain.h"
#include "converter/ditherer_rule.h"

namespace converter {

// The fast ditherer. What makes it equal to the plain one: entry k of its
// tables holds exactly what the plain steps make of the tone lowest + k
// (clamped to 0..2550), that is the palette index, the error and its
// shares; a pixel's index into the lookup table is its tone plus the error carried to it,
// which the tables reach on both sides, so no clamp is needed. Shares are
// added modulo 2^16, as the 16-bit cells take them, so adding them a block
// at a time gives the same sums as adding them pixel by pixel.

// What the pixel loop finds for every tone a pixel can meet, built once for
// the tones, levels and mode being dithered with: a pixel costs a few
// lookups instead of a quantiser and four divisions. All entries lie in
// this one object, so that the loop reaches every table from one address.
struct DitherLookupTable {
  // The index and the error are held together as error * 64 + index.
  static constexpr int kIndexBits = 6;
  static constexpr int kLargestError = (1 << (15 - kIndexBits)) - 1;
  static constexpr std::size_t kMaxEntries = 16384;

  // True when the entries were built for these tones, levels and mode.
  bool madeFor(const ToneTable& forTones, const LevelTable& forLevels, GrayMode forMode) const {
    return built && mode == forMode && levels == forLevels && tones == forTones;
  }
  // Builds the entries; usable stays false for tables they cannot hold.
  void build(const ToneTable& forTones, const LevelTable& forLevels, GrayMode forMode);

  bool built = false;
  bool usable = false;
  // Built for a layout's own levels and tones in 0..2550, as the programs
  // build them: such tables always fit, and reach every error that rows of
  // such tables carry.
  bool programsTables = false;
  std::size_t rowsSentPlain = 0;
  GrayMode mode = GrayMode::N;
  LevelTable levels{};
  ToneTable tones{};
  // The most error the rows above can carry onto a cell, either way.
  int carriedBound = 0;
  int lowest = 0;                                // the tone of entry 0
  std::array<std::uint32_t, 256> entryOfTone{};  // tones[v] - lowest, by source value
  // By entry: the palette index and the error, as error * 64 + index, so
  // that a pixel keeps both with one load and one store; and the error's
  // shares to the next two pixels of the row, in 32-bit two's complement so
  // that the pixel loop adds them straight from the table. Only the entries
  // in use are ever written or read.
  std::array<std::int16_t, kMaxEntries> indexAndError;
  std::array<std::uint32_t, kMaxEntries> right;   // to current[c + 1]
  std::array<std::uint32_t, kMaxEntries> second;  // to current[c + 2]
};

namespace {

constexpr int magnitude(int x) { return x < 0 ? -x : x; }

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
// one more. Exact for every 16-bit x when kDivisor is 9; kSharesAgree below
// checks it for the errors the tables hold, whatever the divisor.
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

constexpr int kToneCount = kWhiteTenths - kBlackTenths + 1;

// Every error the tables can hold is shared out in 16 bits as the kernel
// does it. A change to the kernel that sharesIn16Bits does not follow stops
// the build here.
constexpr bool sharesAgreeForEveryError() {
  for (int error = -DitherLookupTable::kLargestError; error <= DitherLookupTable::kLargestError; ++error)
    if (sharesIn16Bits(static_cast<std::int16_t>(error)) != sharesByTheKernel(error)) return false;
  return true;
}
constexpr bool kSharesAgree = sharesAgreeForEveryError();
static_assert(kSharesAgree, "sharesIn16Bits must give the shares of spreadError");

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

constexpr LevelTable levelsOf(const GrayLayout& layout) {
  LevelTable levels{};
  for (int k = 0; k < layout.levels; ++k)
    levels[static_cast<std::size_t>(k)] = static_cast<std::int16_t>(pcx::tenths(layout.gray(k)));
  return levels;
}

// For a layout's own grays and the tones first .. last: whether every tone
// picks one of the layout's entries with an index and an error the tables
// can hold, and the largest shares of those errors.
struct TonesChecked {
  bool fit = true;
  ShareBounds largest;
};

constexpr TonesChecked checkTones(const GrayLayout& layout, int first, int last) {
  const LevelTable levels = levelsOf(layout);
  TonesChecked checked;
  for (int tone = first; tone <= last; ++tone) {
    const int index = quantiseTone(tone, layout, levels);
    const int error = tone - levels[static_cast<std::size_t>(index)];
    checked.fit = checked.fit && index < layout.levels && fitsTheTables(index, error);
    checked.largest.include(sharesByTheKernel(error));
  }
  return checked;
}

// The tones are checked in parts, each a constant of its own, as compilers
// bound the work of one constant.
constexpr int kTonesPerPart = 512;
constexpr int kParts = (kToneCount + kTonesPerPart - 1) / kTonesPerPart;

template <std::size_t I, int kPart>
constexpr TonesChecked kLayoutPart = checkTones(kGrayLayouts[I], kBlackTenths + kPart * kTonesPerPart,
                                                std::min(kWhiteTenths,
                                                         kBlackTenths + (kPart + 1) * kTonesPerPart - 1));

// For a layout's own grays and any tones in 0..2550: whether every tone
// fits, and the largest shares of their errors.
template <std::size_t I, int... kPart>
constexpr TonesChecked checkLayout(std::integer_sequence<int, kPart...>) {
  TonesChecked all;
  ((all.fit = all.fit && kLayoutPart<I, kPart>.fit, all.largest.include(kLayoutPart<I, kPart>.largest)), ...);
  return all;
}
template <std::size_t I>
constexpr TonesChecked kLayoutChecked = checkLayout<I>(std::make_integer_sequence<int, kParts>{});

// Every tone fits, and the tables have room for the tones and the reach of
// their errors.
template <std::size_t... I>
constexpr bool tablesHoldEvery(std::index_sequence<I...>) {
  return ((kLayoutChecked<I>.fit && kToneCount + 2 * kLayoutChecked<I>.largest.reach() <=
                                        static_cast<int>(DitherLookupTable::kMaxEntries)) &&
          ...);
}
constexpr bool kTablesHoldEveryLayout = tablesHoldEvery(std::make_index_sequence<std::size(kGrayLayouts)>{});
static_assert(kTablesHoldEveryLayout,
              "a gray layout whose indices or errors do not fit the fast ditherer's tables");

// By layout, the most error that rows of the programs' tables carry onto a
// cell: what a row of them may meet, worked out here apart from the tables.
template <std::size_t... I>
constexpr std::array<int, sizeof...(I)> carriedBounds(std::index_sequence<I...>) {
  return {kLayoutChecked<I>.largest.carried()...};
}
constexpr auto kCarriedByLayout = carriedBounds(std::make_index_sequence<std::size(kGrayLayouts)>{});

[[maybe_unused]] int carriedByTheProgramsTables(GrayMode mode) {
  return kCarriedByLayout[static_cast<std::size_t>(&grayLayout(mode) - kGrayLayouts)];
}

// Two's complement, for the entries that the pixel loop adds in 32 bits.
inline std::uint32_t wrapped(int value) { return static_cast<std::uint32_t>(value); }

}  // namespace

void DitherLookupTable::build(const ToneTable& forTones, const LevelTable& forLevels, GrayMode forMode) {
  tones = forTones;
  levels = forLevels;
  mode = forMode;
  built = true;
  usable = false;

  // A layout's own levels with tones in 0..2550, as the programs build
  // them, always fit (proved above): only other tables are refused.
  const GrayLayout& layout = grayLayout(mode);
  const auto [lowTone, highTone] = std::minmax_element(tones.begin(), tones.end());
  programsTables = levels == levelsOf(layout) && *lowTone >= kBlackTenths && *highTone <= kWhiteTenths;
  std::array<std::int16_t, kToneCount> byTone{};
  ShareBounds largest;
  for (std::size_t at = 0; at < byTone.size(); ++at) {
    const int tone = kBlackTenths + static_cast<int>(at);
    const int index = quantiseTone(tone, layout, levels);
    const int error = tone - levels[static_cast<std::size_t>(index)];
    if (!fitsTheTables(index, error)) {
      assert(!programsTables);
      return;
    }
    byTone[at] = static_cast<std::int16_t>(error * (1 << kIndexBits) + index);
    largest.include(sharesByTheKernel(error));
  }
  carriedBound = largest.carried();
  const int reach = largest.reach();
  const int count = *highTone - *lowTone + 2 * reach + 1;
  if (count > static_cast<int>(kMaxEntries)) {
    assert(!programsTables);
    return;
  }
  lowest = *lowTone - reach;
  for (std::size_t v = 0; v < tones.size(); ++v) entryOfTone[v] = wrapped(tones[v] - lowest);
  for (std::size_t k = 0; k < static_cast<std::size_t>(count); ++k) {
    const int tone = std::clamp(lowest + static_cast<int>(k), kBlackTenths, kWhiteTenths);
    const std::int16_t held = byTone[static_cast<std::size_t>(tone - kBlackTenths)];
    const ErrorShares shares = sharesIn16Bits(static_cast<std::int16_t>(held >> kIndexBits));
    indexAndError[k] = held;
    right[k] = wrapped(shares.right);
    second[k] = wrapped(shares.second);
  }
  usable = true;
}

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

template <Carried kCarried>
class PixelLoop {
 public:
  // current holds the errors carried onto the row, margins included.
  PixelLoop(const std::uint8_t* source, std::size_t width, const DitherLookupTable& lookup,
            std::int16_t* current)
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
    assert(entry < DitherLookupTable::kMaxEntries);
    // The error carried to the pixel, kept as part of the lookup index.
    if constexpr (kCarried == Carried::kept) current_[c] = static_cast<std::int16_t>(entry - toneAt(x));
    indexAndError = lookup_->indexAndError[entry];
    entry_ = nextEntry_ + lookup_->right[entry];
    const std::uint32_t toneTwoOn = kInside ? lookup_->entryOfTone[source_[x + 2]] : toneAt(x + 2);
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
  std::uint32_t toneAt(std::size_t x) const {
    return lookup_->entryOfTone[source_[std::min(x, width_ - 1)]];
  }

  const std::uint8_t* source_;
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
template <Carried kCarried, std::size_t kRow>
struct GroupRow {
  static constexpr std::size_t kLag = kRow * kRowLag;

  PixelLoop<kCarried> pixels;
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
template <std::size_t... J, Carried kCarried, std::size_t... kRow>
void ditherBlocks(std::index_sequence<J...>, std::size_t x0, std::size_t end,
                  GroupRow<kCarried, kRow>&... rows) {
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
template <Carried kCarried, std::size_t kRow>
void ditherToTheEnd(GroupRow<kCarried, kRow>& row, std::size_t x0, std::size_t width) {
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
void ditherWithLookup(const std::uint8_t* source, std::uint8_t* output, std::size_t width,
                        const DitherLookupTable& lookup, CarriedErrors& errors) {
  GroupRow<Carried::kept, 0> row{PixelLoop<Carried::kept>(source, width, lookup, errors.current.data()),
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
void ditherTwoWithLookup(const std::uint8_t* source, const std::uint8_t* sourceBelow, std::uint8_t* output,
                           std::uint8_t* outputBelow, std::size_t width, const DitherLookupTable& lookup,
                           CarriedErrors& errors) {
  // The row two below the upper one takes shares from both rows: the upper
  // one writes it, the lower one adds to it kRowLag columns later. The row
  // three below goes into the upper row's errors, which the upper row has
  // read by then, and the rows move up past both. Neither row's own errors
  // are read again: not writing them back saves a store a pixel.
  std::int16_t* thirdNext = errors.current.data();
  GroupRow<Carried::dropped, 0> upper{
      PixelLoop<Carried::dropped>(source, width, lookup, errors.current.data()),
      BlockSpread(output, errors.next.data(), errors.secondNext.data(), width)};
  GroupRow<Carried::dropped, 1> lower{
      PixelLoop<Carried::dropped>(sourceBelow, width, lookup, errors.next.data()),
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

// Readies the tables for these tones, levels and mode, and tells whether
// they fit the next `rows` rows (1 or 2, before the errors move up): false
// when the tables cannot hold them, or when the errors carried onto those
// rows lie beyond what the tables reach (left by rows of other tables).
bool lookupTableFits(const ToneTable& tones, const LevelTable& levels, GrayMode mode, CarriedErrors& errors,
                 int rows) {
  if (!errors.lookup) {
    errors.lookup = {new DitherLookupTable, [](DitherLookupTable* lookup) { delete lookup; }};
  }
  DitherLookupTable& lookup = *errors.lookup;
  if (!lookup.madeFor(tones, levels, mode)) lookup.build(tones, levels, mode);
  return lookup.usable &&
         carriedWithin(errors.next, rows == 1 ? errors.next : errors.secondNext, lookup.carriedBound);
}

}  // namespace

void ditherRowFast(std::span<const std::uint8_t> source, std::span<std::uint8_t> output,
                   const ToneTable& tones, const LevelTable& levels, GrayMode mode, ErrorRows& rows) {
  CarriedErrors& errors = *rows.carried;
  const std::size_t width = errors.width();
  assert(source.size() == width && output.size() == width);
  if (!lookupTableFits(tones, levels, mode, errors, 1)) {
    DitherLookupTable& lookup = *errors.lookup;
    // Only errors that no rows of the programs' tables carry (left by other
    // tables, or set by hand) may send the programs' tables the plain way.
    assert(!lookup.programsTables ||
           !carriedWithin(errors.next, errors.next, carriedByTheProgramsTables(mode)));
    ++lookup.rowsSentPlain;
    ditherRowPlain(source, output, tones, levels, mode, rows);
    return;
  }
  moveErrorsUp(errors);
  ditherWithLookup(source.data(), output.data(), width, *errors.lookup, errors);
}

void ditherRowsFast(std::span<const std::uint8_t> source, std::span<const std::uint8_t> sourceBelow,
                    std::span<std::uint8_t> output, std::span<std::uint8_t> outputBelow,
                    const ToneTable& tones, const LevelTable& levels, GrayMode mode, ErrorRows& rows) {
  CarriedErrors& errors = *rows.carried;
  const std::size_t width = errors.width();
  assert(source.size() == width && output.size() == width);
  assert(sourceBelow.size() == width && outputBelow.size() == width);
  // Rows too narrow for both to run at once, and rows the tables do not
  // fit, go one at a time.
  if (wholeBlocksEnd(width) < kRowLag || !lookupTableFits(tones, levels, mode, errors, 2)) {
    ditherRowFast(source, output, tones, levels, mode, rows);
    ditherRowFast(sourceBelow, outputBelow, tones, levels, mode, rows);
    return;
  }
  moveErrorsUp(errors);
  ditherTwoWithLookup(
      source.data(), sourceBelow.data(), output.data(), outputBelow.data(), width, *errors.lookup, errors);
}

std::size_t rowsSentPlain(const ErrorRows& rows) {
  const CarriedErrors& errors = *rows.carried;
  return errors.lookup ? errors.lookup->rowsSentPlain : 0;
}

bool fastTablesFit(const ToneTable& tones, const LevelTable& levels, GrayMode mode) {
  const auto lookup = std::make_unique_for_overwrite<DitherLookupTable>();
  lookup->build(tones, levels, mode);
  return lookup->usable;
}

}  // namespace converter
