// The fast run-length encoder of rows.

#include <algorithm>
#include <array>
#include <bit>
#include <cassert>
#include <cstring>

#include "pcx/fast/row_codec_fast.h"
#include "pcx/fast/row_codec_window.h"
#include "pcx/words.h"

namespace pcx::fast {

namespace {

// The encoder finds its codes (lone values, runs of 2..63) 64 values at a
// time: one bit for each value, set where the value equals the next one.
// The bits come from whole words, each independent of the others; going
// from code to code then takes only shifts and bit counts.

// Lone values are copied 16 at a time, from anywhere in the window.
constexpr std::size_t kCopyBytes = 16;
// A window is coded where this many values can be read from its start: its
// 64 values, the one after the last, and the copies of lone values.
constexpr std::size_t kWindowReach = kWindow + 2 * kCopyBytes;
// Room is checked before each window, whose codes take at most 64 bytes;
// with the copies of lone values, the code may reach this far past where it
// was told to stop.
constexpr std::size_t kCodeOvershoot = kWindow + 2 * kCopyBytes;
// Rows are coded straight into the sink's storage while it has this much
// room, and otherwise into a scratch of this size that is then appended.
constexpr std::size_t kScratchBytes = 256;

// Bit k is set where values[k] equals values[k + 1], for k = 0..63; reads
// values[0..64]. The comparisons are a plain loop over bytes, for the
// compiler to do many at once.
inline std::uint64_t equalNext(const std::uint8_t* values) {
  WindowFlags flags;
  for (std::size_t k = 0; k < kWindow; ++k) flags[k] = values[k] == values[k + 1] ? kTopBit : 0;
  return windowBits(flags);
}

// How many bytes of word come before its first nonzero byte (8 if none).
inline std::size_t bytesBeforeNonzero(std::uint64_t word) { return lowestBit(word) / 8; }

// Where a run of value that goes on at p ends: the first position from p on
// that holds another value, or length.
inline std::size_t runEnd(const std::uint8_t* values, std::size_t length, std::size_t p, std::uint8_t value) {
  const std::uint64_t pattern = value * kEveryByte;
  std::size_t q = p;
  for (; q + 2 * kWordBytes <= length; q += 2 * kWordBytes) {
    const std::uint64_t first = loadLittleEndian(values + q) ^ pattern;
    const std::uint64_t second = loadLittleEndian(values + q + kWordBytes) ^ pattern;
    if ((first | second) != 0) {
      const std::size_t before = bytesBeforeNonzero(first);
      return q + before + (before == kWordBytes ? bytesBeforeNonzero(second) : 0);
    }
  }
  while (q < length && values[q] == value) ++q;
  return q;
}

// Writes the codes of the run of value from p up to end: runs of 63 first,
// then the rest, a lone value bare. Writes runs of 63 only while code is
// before codeStop; if that leaves some unwritten, stops with p at the first
// of them, and otherwise p ends at end. Runs of 63 are written eight at a
// time and the rest two bytes at once, so the code may reach 16 bytes past
// codeStop, or 14 past its new end.
inline void putRun(std::uint8_t*& code, std::size_t& p, std::size_t end, std::uint8_t value,
                   const std::uint8_t* codeStop) {
  std::size_t longest = (end - p) / kLongestRun;
  if (longest > 0) {
    const std::size_t room = code < codeStop ? static_cast<std::size_t>(codeStop - code + 1) / 2 : 0;
    const bool cut = longest > room;
    if (cut) longest = room;
    const std::uint64_t pairs = (kCountBase + kLongestRun + std::uint64_t{value} * 256) * 0x0001000100010001u;
    for (std::size_t k = 0; k < 2 * longest; k += 2 * kWordBytes) {
      storeLittleEndian(code + k, pairs);
      storeLittleEndian(code + k + kWordBytes, pairs);
    }
    code += 2 * longest;
    p += kLongestRun * longest;
    if (cut) return;
  }
  // The rest, 0..62 values: a count byte and the value, or the value bare.
  const std::size_t rest = end - p;
  code[0] = rest > 1 ? static_cast<std::uint8_t>(kCountBase + rest) : value;
  code[1] = value;
  code += rest > 1 ? 2 : rest;
  p = end;
}

// Copies count lone values (at most 64); writes and reads up to 32 bytes
// past them, and then whole 16-byte copies. Stretches of lone values are
// mostly short, so the loop is seldom taken.
inline void copyLoneValues(std::uint8_t* at, const std::uint8_t* values, std::size_t count) {
  std::memcpy(at, values, kCopyBytes);
  std::memcpy(at + kCopyBytes, values + kCopyBytes, kCopyBytes);
  for (std::size_t k = 2 * kCopyBytes; k < count; k += kCopyBytes)
    std::memcpy(at + k, values + k, kCopyBytes);
}

// Writes the codes that start in the window of values from p, which must
// start a code, and returns where the next code starts: the window's end,
// or past a run that goes beyond it (coded as putRun codes it, so it may
// stop inside that run). Only values[0 .. length - 1] belong to the row,
// but values[p .. p + kWindowReach - 1] must be readable.
inline std::size_t codeWindow(const std::uint8_t* values, std::size_t length, std::size_t p,
                              std::uint8_t*& code, const std::uint8_t* codeStop) {
  std::uint64_t equal = equalNext(values + p);
  std::size_t limit = kWindow;
  if (length - p <= kWindow) {
    // The row ends in the window; its last value has no next one.
    limit = length - p;
    equal &= (std::uint64_t{1} << (limit - 1)) - 1;
  }
  // A bit set where a value's bit differs from the one before (the window's
  // first value starts a code): the first value of each run and its last
  // one. Runs are taken lowest bit first, so that finding the next one
  // waits only on clearing the last.
  std::uint64_t ends = equal ^ (equal << 1);
  const std::uint8_t* window = values + p;
  std::uint8_t* at = code;
  std::size_t r = 0;  // where the next code starts in the window
  while (ends != 0) {
    const std::size_t first = lowestBit(ends);
    ends &= ends - 1;
    // The values up to the run stand for themselves.
    const std::size_t lone = first - r;
    copyLoneValues(at, window + r, lone);
    at += lone;
    const std::uint8_t value = window[first];
    if (ends == 0) {
      // The run goes on past the window.
      std::size_t q = p + first;
      putRun(at, q, runEnd(values, length, p + kWindow + 1, value), value, codeStop);
      code = at;
      return q;
    }
    const std::size_t last = lowestBit(ends);
    ends &= ends - 1;
    const std::size_t count = last + 1 - first;
    if (count < kLongestRun) {
      at[0] = static_cast<std::uint8_t>(kCountBase + count);
      at[1] = value;
      at += 2;
    } else {
      // 63 or 64 values: a run of 63, and a last value bare.
      at[0] = kCountBase + kLongestRun;
      at[1] = value;
      at[2] = value;
      at += 2 + count - kLongestRun;
    }
    r = last + 1;
  }
  // Lone values to the window's end.
  const std::size_t lone = limit - r;
  copyLoneValues(at, window + r, lone);
  code = at + lone;
  return p + limit;
}

#if PCX_VECTOR_RUNS
// The positions of a window's values, 0..63.
inline constexpr auto kPositions = [] {
  std::array<std::uint8_t, kWindow> positions{};
  for (std::size_t k = 0; k < kWindow; ++k) positions[k] = static_cast<std::uint8_t>(k);
  return positions;
}();

// A window's codes, where its runs end inside it, are its values with the
// first of each run of two or more replaced by the run's count, the second
// kept as the count's value and the rest dropped: one compress of the
// window. The runs' lengths come all at once: the positions where runs
// start (a lone value is a run of one) and where they end, each compressed
// into a list in order, give each run's length as the difference of its
// two entries, which an expand puts back where the run starts.
//
// Codes the window of values from p (which must start a code) as
// codeWindow does, if the row goes on past the window and a run ends inside
// it before its last value; else does nothing and returns false. A run that
// goes on past the window is coded after the window's codes, as codeWindow
// codes it. Reads values[p .. p + 64]; writes 64 bytes from code, and then
// as putRun writes.
PCX_VECTOR_RUNS_TARGET inline bool codeWindowByVectors(const std::uint8_t* values, std::size_t length,
                                                       std::size_t& p, std::uint8_t*& code,
                                                       const std::uint8_t* codeStop) {
  // The last value of the window needs the next one, in the row.
  if (length - p <= kWindow) return false;
  const std::uint8_t* window = values + p;
  const __m512i here = _mm512_loadu_si512(window);
  const std::uint64_t equal = _mm512_cmpeq_epi8_mask(here, _mm512_loadu_si512(window + 1));
  const std::uint64_t ends = ~equal;  // where a value ends its run
  // One run over the first 63 values: 64 long (a count and a bare value)
  // or going on past the window.
  if ((ends & bitsBelow(kWindow - 1)) == 0) return false;
  // Coded here: the values up to the end of the window's last run that
  // ends in it.
  const auto last = static_cast<std::size_t>(kWindow - 1 - static_cast<unsigned>(std::countl_zero(ends)));
  const std::uint64_t coded = bitsBelow(last + 1);
  const std::uint64_t starts = ~(equal << 1) & coded;
  const __m512i positions = _mm512_loadu_si512(kPositions.data());
  const __m512i firsts = _mm512_maskz_compress_epi8(starts, positions);
  const __m512i lasts = _mm512_maskz_compress_epi8(ends & coded, positions);
  const __m512i counts =
      _mm512_add_epi8(_mm512_sub_epi8(lasts, firsts), _mm512_set1_epi8(static_cast<char>(kCountBase + 1)));
  const __m512i codes =
      _mm512_mask_blend_epi8(starts & equal, here, _mm512_maskz_expand_epi8(starts, counts));
  const std::uint64_t kept = ~((equal << 1) & (equal << 2)) & coded;
  _mm512_storeu_si512(code, _mm512_maskz_compress_epi8(kept, codes));
  code += std::popcount(kept);
  if (last == kWindow - 1) {
    p += kWindow;
    return true;
  }
  // The run that goes on past the window, up to values[p + 64] at least.
  std::size_t q = p + last + 1;
  const std::uint8_t value = window[last + 1];
  putRun(code, q, runEnd(values, length, p + kWindow + 1, value), value, codeStop);
  p = q;
  return true;
}
#endif

// Codes row from p, which must start a code, while code is before codeStop;
// returns where the next code starts (the row's length when the row is
// done). Writes up to kCodeOvershoot bytes past codeStop.
//
// No code is longer than the values it stands for, and a row can be coded in
// parts, stopped and started again at any code, with the same bytes as in one
// go.
template <bool kVectorRuns>
[[gnu::always_inline]] inline std::size_t codeRow(std::span<const std::uint8_t> row, std::size_t p,
                                                  std::uint8_t*& code, const std::uint8_t* codeStop) {
  const std::uint8_t* values = row.data();
  std::size_t length = row.size();
  // The last values of the row are coded from a copy that can be read past
  // them; from is where the copy starts in the row.
  std::array<std::uint8_t, 2 * kWindowReach> last;
  std::size_t from = 0;
  while (p < length && code < codeStop) {
    if (p + kWindowReach > length && values == row.data()) {
      const std::size_t rest = length - p;
      last.fill(0);
      std::memcpy(last.data(), values + p, rest);
      values = last.data();
      length = rest;
      from = p;
      p = 0;
    }
#if PCX_VECTOR_RUNS
    if constexpr (kVectorRuns) {
      if (codeWindowByVectors(values, length, p, code, codeStop)) continue;
    }
#endif
    p = codeWindow(values, length, p, code, codeStop);
  }
  return from + p;
}

template <bool kVectorRuns>
[[gnu::always_inline]] inline void encodeRowBy(ByteSink& out, std::span<const std::uint8_t> row) {
  assert(std::all_of(row.begin(), row.end(), [](std::uint8_t value) { return value < kCountBase; }));
  std::size_t p = 0;
  while (p < row.size()) {
    if (out.room() >= kScratchBytes) {
      std::uint8_t* const start = out.block.data();
      std::uint8_t* code = out.next();
      p = codeRow<kVectorRuns>(row, p, code, start + out.block.size() - kCodeOvershoot);
      out.used = static_cast<std::size_t>(code - start);
    } else {
      // Near the end of the storage: the scratch's code is appended as byte
      // writes would append it, the full block going out before the rest.
      std::array<std::uint8_t, kScratchBytes> scratch;
      std::uint8_t* code = scratch.data();
      p = codeRow<kVectorRuns>(row, p, code, scratch.data() + kScratchBytes - kCodeOvershoot);
      out.writeBytes(std::span<const std::uint8_t>(scratch.data(), code));
    }
  }
}

void encodeRowWordWise(ByteSink& out, std::span<const std::uint8_t> row) { encodeRowBy<false>(out, row); }

#if PCX_VECTOR_RUNS
// Flattened, so that the window steps are compiled into it for the
// processors that have the vector ones.
PCX_VECTOR_RUNS_TARGET __attribute__((flatten)) void encodeRowWithVectorRuns(
    ByteSink& out, std::span<const std::uint8_t> row) {
  encodeRowBy<true>(out, row);
}
#endif

constexpr std::array kRowEncoderForms {
  FormOf<RowEncoder>{Form::baseline, encodeRowWordWise},
#if PCX_VECTOR_RUNS
      FormOf<RowEncoder>{Form::vectorRuns, encodeRowWithVectorRuns},
#endif
};

}  // namespace

std::span<const FormOf<RowEncoder>> rowEncoderForms() { return kRowEncoderForms; }

const FormOf<RowEncoder>& rowEncoderChosen() {
  static const FormOf<RowEncoder>& chosen = highestFormRun(kRowEncoderForms);
  return chosen;
}

void encodeRow(ByteSink& out, std::span<const std::uint8_t> row) { rowEncoderChosen().entry(out, row); }

}  // namespace pcx::fast
