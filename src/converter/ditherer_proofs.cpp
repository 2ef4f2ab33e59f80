// Compile-time proofs that the fast ditherer's tables hold every layout:
// the 16-bit steps give the kernel's shares for every error the tables
// hold, and every tone of every layout's own grays quantises to an index and
// an error the tables hold, within the room they have. A layout or kernel
// that breaks one stops the build here.

#include <algorithm>
#include <array>
#include <cstddef>
#include <iterator>
#include <utility>

#include "converter/ditherer_lookup.h"

namespace converter {

namespace {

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

template <std::size_t... I>
constexpr std::array<int, sizeof...(I)> carriedBounds(std::index_sequence<I...>) {
  return {kLayoutChecked<I>.largest.carried()...};
}
constexpr auto kCarriedByLayout = carriedBounds(std::make_index_sequence<std::size(kGrayLayouts)>{});

}  // namespace

int carriedByTheProgramsTables(GrayMode mode) {
  return kCarriedByLayout[static_cast<std::size_t>(&grayLayout(mode) - kGrayLayouts)];
}

}  // namespace converter
