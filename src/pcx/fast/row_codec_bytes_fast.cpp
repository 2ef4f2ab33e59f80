// The fast decoding of 8-bit rows: window by window, with a path for each
// kind of window (values only, runs all of one or two, many counts, a
// window that cannot end the row, one near the row's end).

#include <algorithm>
#include <array>
#include <bit>
#include <cassert>
#include <cstring>

#include "pcx/fast/processor_forms.h"
#include "pcx/fast/row_codec_fast.h"
#include "pcx/fast/row_codec_window.h"
#include "pcx/words.h"

namespace pcx::fast {

namespace {

// For every coded value, eight copies of itself: what the 8-bit rows store.
constexpr auto kOwnBytes = [] {
  std::array<std::uint64_t, 256> words{};
  for (std::size_t value = 0; value < words.size(); ++value) words[value] = value * kEveryByte;
  return words;
}();

// The values between two counts of an 8-bit row stand for themselves, so
// they are copied 16 at a time, not taken code by code.
constexpr std::size_t kValueCopy = 16;
// A window of an 8-bit row is decoded where this many coded bytes are at
// hand: its 64, the value of a count in its last byte, and a copy of 16
// from the byte after that (a copy is made, of no values, even there).
constexpr std::size_t kByteWindowReach = kWindow + 1 + kValueCopy;

// Windows with at least this many counts are decoded code by code.
constexpr std::size_t kCountsForCodeByCode = 20;

// Copies count values (at most 64) 16 at a time: up to 15 bytes more are
// read and written.
inline void copyValues(std::uint8_t* at, const std::uint8_t* values, std::size_t count) {
  std::memcpy(at, values, kValueCopy);
  for (std::size_t k = kValueCopy; k < count; k += kValueCopy) std::memcpy(at + k, values + k, kValueCopy);
}

// Stores a run of count bytes of value at at: 16 bytes, or 64 for a run
// longer than 16 (whole vector stores; memset of a fixed size is one to four
// of them).
inline void fillByteRun(std::uint8_t* at, std::uint8_t value, std::size_t count) {
  if (count > kValueCopy) [[unlikely]] {
    std::memset(at, value, kWideFill);
  } else {
    std::memset(at, value, kValueCopy);
  }
}

// Decodes the codes that start in the 64 bytes at coded (which starts a
// code) into row from p, as decodeWindow does, but taking only the counts
// one by one: the values before each are copied together. candidates is
// countBytes(coded). Reads coded[0 .. kByteWindowReach - 1].
inline const std::uint8_t* decodeByteWindow(const std::uint8_t* coded, std::uint64_t candidates,
                                            std::uint8_t* row, std::size_t& p, std::size_t length) {
  std::uint64_t counts = countsAmong(candidates);
  std::size_t r = 0;  // where the next code starts in the window
  for (;;) {
    // The values up to the next count, or to the window's end (past it, when
    // a count in the last byte took the byte after the window).
    const std::size_t next = counts != 0 ? lowestBit(counts) : std::max(r, kWindow);
    const std::size_t values = next - r;
    copyValues(row + p, coded + r, values);
    if (values >= length - p) {
      const std::size_t taken = length - p;
      p = length;
      return coded + r + taken;
    }
    p += values;
    if (counts == 0) return coded + next;
    counts &= counts - 1;
    const std::size_t count = coded[next] - kCountBase;
    fillByteRun(row + p, coded[next + 1], count);
    p += count;
    r = next + 2;
    if (p >= length) return coded + r;
  }
}

// The most bytes that codes with this many counts in one window stand for:
// each count a longest run, the other bytes values (one more when a count
// in the last byte takes the byte after the window as its value).
constexpr std::size_t mostBytesOfWindow(std::size_t counts) {
  return kLongestRun * counts + (kWindow + 1 - 2 * counts);
}

// A whole window is decoded where this many coded bytes are at hand: its
// 64, the value of a count in its last byte, and a copy of 64 after that.
constexpr std::size_t kWholeWindowReach = kWindow + 1 + kWindow;

// Decodes the codes that start in the 64 bytes at coded (which starts a
// code) into row from p, where row has more than mostBytesOfWindow(the
// window's counts) bytes from p on; counts is countsAmong(countBytes(coded)).
// Returns where the next code starts, p then short of the row's end. Reads
// coded[0 .. kWholeWindowReach - 1]; each store starts before the row's end
// and is at most 64 bytes long.
//
// Such a window cannot complete the row, so none of its codes is checked
// against the row's end, and its values are copied a window's length at a
// time: the 64 bytes after each count go in one copy to where its run ends,
// however many of them are values (in a photo that is as unpredictable as
// the picture, and a branch on it often guessed wrong), and the next
// count's run then overwrites what was copied past its place.
inline const std::uint8_t* decodeWholeByteWindow(const std::uint8_t* coded, std::uint64_t counts,
                                                 std::uint8_t* row, std::size_t& p) {
  std::memcpy(row + p, coded, kWindow);
  std::size_t r = 0;  // where the next code starts in the window
  while (counts != 0) {
    const std::size_t next = lowestBit(counts);
    counts &= counts - 1;
    p += next - r;
    const std::size_t count = coded[next] - kCountBase;
    fillByteRun(row + p, coded[next + 1], count);
    p += count;
    r = next + 2;
    std::memcpy(row + p, coded + r, kWindow);
  }
  // The values after the last count (none when a count in the last byte
  // took the byte after the window as its value) are already in place.
  const std::size_t end = std::max(r, kWindow);
  p += end - r;
  return coded + end;
}

#if PCX_VECTOR_RUNS
// countBytes(coded), in one vector compare.
PCX_VECTOR_RUNS_TARGET inline std::uint64_t countBytesByVector(const std::uint8_t* coded) {
  return _mm512_cmpgt_epu8_mask(_mm512_loadu_si512(coded), _mm512_set1_epi8(static_cast<char>(kCountBase)));
}

// A count of one stands for one byte, from two coded bytes; a count of two
// for two. So where the runs of a window are one or two long, its bytes are
// its coded bytes with each count replaced by its value, and the counts of
// one dropped: one compress of the window, with no code taken one by one.
// The few longer runs among them (in a photo one run in ten, or fewer) cut
// the window into stretches, each such a compress, with each long run
// stored between them in one store of 64 bytes.
inline constexpr std::uint8_t kRunOfOne = kCountBase + 1;
inline constexpr std::uint8_t kRunOfTwo = kCountBase + 2;
// Windows with more long runs than this are left to the other paths (once
// the long runs' bytes were added in vector steps, 8 and 16 measured alike
// and faster than 4).
inline constexpr int kLongRunsExpanded = 8;

// The bytes that the long runs of a window stand for: their counts less
// 192, added in vector steps (a loop over the runs would end after a
// number of turns as unpredictable as the picture).
PCX_VECTOR_RUNS_TARGET inline std::size_t longRunBytes(__m512i codes, std::uint64_t longRuns) {
  const __m512i lengths =
      _mm512_maskz_sub_epi8(longRuns, codes, _mm512_set1_epi8(static_cast<char>(kCountBase)));
  // Eight sums of eight lengths, then the eight added.
  const __m512i eights = _mm512_sad_epu8(lengths, _mm512_setzero_si512());
  // (The masked form of the halves' extraction: GCC's plain one starts
  // from an undefined vector, which its own header then warns of.)
  const __m256i fours = _mm256_add_epi64(_mm512_maskz_extracti64x4_epi64(0xFF, eights, 0),
                                         _mm512_maskz_extracti64x4_epi64(0xFF, eights, 1));
  const __m128i twos = _mm_add_epi64(_mm256_castsi256_si128(fours), _mm256_extracti128_si256(fours, 1));
  return static_cast<std::size_t>(_mm_cvtsi128_si64(_mm_add_epi64(twos, _mm_unpackhi_epi64(twos, twos))));
}

// Decodes the codes that start in the 64 bytes at coded (which starts a
// code; counts is countsAmong(countBytes(coded))) into row from p, if at
// most kLongRunsExpanded of its runs are longer than two and its bytes are
// no more than the row's length - p; else does nothing and returns false.
// A count of one or two in the last byte is left for the next window, which
// starts with it. Reads coded[0 .. 64]; the stretches are stored with masks
// (within the row), each long run as 64 bytes from inside the row (so at
// most into the slack).
PCX_VECTOR_RUNS_TARGET inline bool expandRuns(const std::uint8_t*& coded, std::uint64_t counts,
                                              std::uint8_t* row, std::size_t& p, std::size_t length) {
  const __m512i codes = _mm512_loadu_si512(coded);
  const std::uint64_t runsOfOne =
      _mm512_cmpeq_epi8_mask(codes, _mm512_set1_epi8(static_cast<char>(kRunOfOne)));
  const std::uint64_t runsOfTwo =
      _mm512_cmpeq_epi8_mask(codes, _mm512_set1_epi8(static_cast<char>(kRunOfTwo)));
  const std::uint64_t longRuns = counts & ~(runsOfOne | runsOfTwo);
  if (std::popcount(longRuns) > kLongRunsExpanded) return false;
  const std::uint64_t lastShort = (counts ^ longRuns) & (std::uint64_t{1} << (kWindow - 1));
  const std::uint64_t shortRuns = counts ^ longRuns ^ lastShort;
  // The bytes compressed: values and short counts (standing for their
  // value), not counts of one, not the long runs' codes.
  const std::uint64_t kept = ~(shortRuns & runsOfOne) & ~lastShort & ~longRuns & ~(longRuns << 1);
  const std::size_t longBytes = longRunBytes(codes, longRuns);
  // Within the row's end, so that the codes taken are exactly those the
  // row needs (ByteRowDecoder's cases of short runs one byte past the row
  // hold this).
  if (static_cast<std::size_t>(std::popcount(kept)) + longBytes > length - p) return false;
  const __m512i values = _mm512_mask_blend_epi8(shortRuns, codes, _mm512_loadu_si512(coded + 1));
  const auto storeStretch = [&](std::uint64_t stretch) PCX_VECTOR_RUNS_TARGET {
    const auto bytes = static_cast<std::size_t>(std::popcount(stretch));
    _mm512_mask_storeu_epi8(row + p, bitsBelow(bytes), _mm512_maskz_compress_epi8(stretch, values));
    p += bytes;
  };
  std::size_t r = 0;  // where the next stretch starts in the window
  for (std::uint64_t left = longRuns; left != 0; left &= left - 1) {
    const std::size_t at = lowestBit(left);
    storeStretch(kept & bitsBelow(at) & ~bitsBelow(r));
    const std::size_t count = coded[at] - kCountBase;
    // 64 bytes whatever the count (one vector store here), so that no
    // branch asks whether it is over 16.
    std::memset(row + p, coded[at + 1], kWideFill);
    p += count;
    r = at + 2;
  }
  storeStretch(kept & ~bitsBelow(r));
  // The next code starts after the window: a byte later where its last
  // byte is a long run's count (whose value is the byte after), a byte
  // sooner where it is a short count (left to the next window). Found from
  // those two bits alone, so that the next window need not wait for the
  // long runs above.
  coded += kWindow + static_cast<std::size_t>(longRuns >> (kWindow - 1)) -
           static_cast<std::size_t>(lastShort >> (kWindow - 1));
  return true;
}
#endif

}  // namespace

// The codes of a palette image mix counts and values unpredictably too (in a
// noisy image nearly half of them are counts), so the 8-bit rows are decoded
// as the scan lines are, window by window, each byte stored as itself; only
// the counts are taken one by one, the values between them are copied. A
// window with no count in it, the common case in a detailed image and in
// stretches of an image of few colours, is 64 values and is copied as it is.
//
// Every store starts inside the row (at p, short of its end) and is a run
// or a copy of at most kWindow bytes, so it ends at most kWindow - 1 bytes
// past the row: the slack, and no more, as ByteRowDecoder's slack cases hold
// it.
static_assert(kWideFill <= kWindow && kByteRowSlack >= kWindow - 1,
              "the longest store from inside the row must end in the slack");
namespace {
template <bool kVectorRuns>
[[gnu::always_inline]] inline void decodeByteRowBy(ByteSource& in, std::span<std::uint8_t> out) {
  std::uint8_t* const row = out.data();
  const std::size_t length = out.size();
  const std::uint8_t* coded = in.next();
  const std::uint8_t* codedEnd = in.bytes.data() + in.bytes.size();
  std::size_t p = 0;
  while (p < length) {
    const auto left = codedEnd - coded;
    if (left >= static_cast<std::ptrdiff_t>(kByteWindowReach)) {
      std::uint64_t candidates = 0;
#if PCX_VECTOR_RUNS
      if constexpr (kVectorRuns)
        candidates = countBytesByVector(coded);
      else
#endif
        candidates = countBytes(coded);
      if (candidates == 0) {
        // 64 values; of them, those up to the row's end are consumed.
        std::memcpy(row + p, coded, kWindow);
        const std::size_t taken = std::min(kWindow, length - p);
        p += taken;
        coded += taken;
        continue;
      }
      const std::uint64_t counts = countsAmong(candidates);
#if PCX_VECTOR_RUNS
      if constexpr (kVectorRuns) {
        if (expandRuns(coded, counts, row, p, length)) {
          // Its bytes ended within the row.
          assert(p <= length);
          continue;
        }
      }
#endif
      const auto countsHere = static_cast<std::size_t>(std::popcount(counts));
      // Where counts are the most of the window (long runs), there are few
      // values to copy together, and the codes are taken one by one.
      if (countsHere >= kCountsForCodeByCode)
        coded = decodeWindow(coded, candidates, kOwnBytes.data(), row, p, length);
      else if (length - p > mostBytesOfWindow(countsHere) &&
               left >= static_cast<std::ptrdiff_t>(kWholeWindowReach)) {
        coded = decodeWholeByteWindow(coded, counts, row, p);
        // The unchecked window stopped short of the row's end, so its last
        // copy ended in the slack.
        assert(p < length);
      } else {
        coded = decodeByteWindow(coded, candidates, row, p, length);
      }
      assert(coded <= codedEnd);
      continue;
    }
    decodeCodeNearTheEnd(in, coded, codedEnd, kOwnBytes.data(), row, p);
  }
  in.consume(static_cast<std::size_t>(coded - in.next()));
}

void decodeByteRowWordWise(ByteSource& in, std::span<std::uint8_t> row) { decodeByteRowBy<false>(in, row); }

#if PCX_X86_64_V3_FORMS
// The same compiled for x86-64-v3: 4 to 9 % faster (bench/HISTORY.md).
PCX_FOR_X86_64_V3 void decodeByteRowWordWiseForV3(ByteSource& in, std::span<std::uint8_t> row) {
  decodeByteRowBy<false>(in, row);
}
#endif

#if PCX_VECTOR_RUNS
// Flattened, so that the window steps, the vector one among them, are
// compiled into it for the processors that have it.
PCX_VECTOR_RUNS_TARGET __attribute__((flatten)) void decodeByteRowWithVectorRuns(
    ByteSource& in, std::span<std::uint8_t> row) {
  decodeByteRowBy<true>(in, row);
}
#endif

constexpr std::array kByteRowDecoderForms {
  FormOf<ByteRowDecoder>{Form::baseline, decodeByteRowWordWise},
#if PCX_X86_64_V3_FORMS
      FormOf<ByteRowDecoder>{Form::x86_64_v3, decodeByteRowWordWiseForV3},
#endif
#if PCX_VECTOR_RUNS
      FormOf<ByteRowDecoder>{Form::vectorRuns, decodeByteRowWithVectorRuns},
#endif
};

}  // namespace

std::span<const FormOf<ByteRowDecoder>> byteRowDecoderForms() { return kByteRowDecoderForms; }

const FormOf<ByteRowDecoder>& byteRowDecoderChosen() {
  static const FormOf<ByteRowDecoder>& chosen = highestFormRun(kByteRowDecoderForms);
  return chosen;
}

void decodeByteRow(ByteSource& in, std::span<std::uint8_t> row) { byteRowDecoderChosen().entry(in, row); }

}  // namespace pcx::fast
