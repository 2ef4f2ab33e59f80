#pragma once
// What the fast row codec's steps share: the window of 64 coded bytes (or
// values) that they look at at once, and the decoding of one window's codes.
// Each fast step gives the bytes of its plain version (row_codec_plain.cpp)
// because of one invariant:
//
// - The decoders consume the same codes as the plain decoder, and after each
//   code the row holds the plain decoder's bytes up to the code's end. They
//   store whole words, so a store may run past that end, but only into bytes
//   that later codes overwrite or that lie past the row.
// - The cell counts add the same pixels as the plain counts. A sum does not
//   depend on the order it is formed in, so the decoder may store each byte
//   with its bits reversed (and flipped where a clear bit is white), which
//   puts the six pixels of a cell in six neighbouring bits.
// - The encoder starts a code exactly where the plain encoder does: at a
//   change of value, and after every 63 values of a run.
//
// Only the fast steps' files include this.

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>

#include "pcx/byte_io.h"
#include "pcx/row_codec.h"
#include "pcx/words.h"

// Processors with AVX-512's byte compress (VBMI2) decode a window of short
// runs, and code a window of values, in a few vector steps; the rest of the
// codec is the same on every processor. The functions that use them are
// built for those processors alone and run only where
// processorRuns(Form::vectorRuns).
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define PCX_VECTOR_RUNS 1
#define PCX_VECTOR_RUNS_TARGET __attribute__((target("avx512f,avx512bw,avx512vbmi2,bmi2")))
#else
#define PCX_VECTOR_RUNS 0
#endif

namespace pcx::fast {

// Runs are stored with whole words, so a store may pass the run's end by up
// to kWideFill - 1 bytes: the scan lines' scratch has room for it, and the
// 8-bit rows' callers leave kByteRowSlack bytes after each row.
inline constexpr std::size_t kWideFill = kLongestRun + 1;
inline constexpr std::size_t kWordBytes = 8;

// The position of the lowest set bit (64 if none), as a size.
inline std::size_t lowestBit(std::uint64_t bits) { return static_cast<unsigned>(std::countr_zero(bits)); }

// The decoder and the encoder look at a window of 64 bytes at a time and
// ask one yes-or-no question of each byte. The answers are first set as the
// top bits of 64 flag bytes, in a plain loop that compilers turn into vector
// compares, and then gathered into one bit a byte.
inline constexpr std::size_t kWindow = 64;
// A run inside one window is at most 64 values: the encoder codes it as one
// count, or as the longest run and a last value bare, and no more.
static_assert(kWindow <= kLongestRun + 1, "a run inside a window must fit one count and a bare value");
inline constexpr std::uint8_t kTopBit = 0x80;
using WindowFlags = std::array<std::uint8_t, kWindow>;

// Bit k set where flags[k] is kTopBit, for k = 0..63; every flag is kTopBit
// or 0.
inline std::uint64_t windowBits(const WindowFlags& flags) {
  // Multiplying by this moves the top bit of byte k to bit 56 + k, with no
  // carry between them.
  constexpr std::uint64_t kGatherTops = 0x0002040810204081u;
  std::uint64_t bits = 0;
  for (std::size_t w = 0; w < kWindow / kWordBytes; ++w)
    bits |= ((loadLittleEndian(flags.data() + kWordBytes * w) * kGatherTops) >> 56) << (kWordBytes * w);
  return bits;
}

// Where the value of a code is, from its first byte: a count has it in the
// next byte, a value is itself. (In the inner loop a table is quicker than
// a comparison.)
inline constexpr std::array<std::uint8_t, 256> kValueOffset = [] {
  std::array<std::uint8_t, 256> offsets{};
  for (std::size_t first = kCountBase + 1; first < offsets.size(); ++first) offsets[first] = 1;
  return offsets;
}();

// How many bytes a code stands for, from its first byte: a count its
// number, a value one.
inline constexpr std::array<std::uint8_t, 256> kCodeLength = [] {
  std::array<std::uint8_t, 256> lengths{};
  for (std::size_t first = 0; first < lengths.size(); ++first)
    lengths[first] = static_cast<std::uint8_t>(first > kCountBase ? first - kCountBase : 1);
  return lengths;
}();

// Stores a run of count bytes at line, whole words at a time: up to 63
// bytes past the run may be overwritten.
inline void fillRun(std::uint8_t* line, std::uint64_t pattern, std::size_t count) {
  storeWord(line, pattern);
  storeWord(line + 8, pattern);
  if (count > 16) [[unlikely]] {
    for (std::size_t k = 16; k < kWideFill; k += 8) storeWord(line + k, pattern);
  }
}

#if PCX_VECTOR_RUNS
// The bits of a window below bit k, for k = 0..65.
PCX_VECTOR_RUNS_TARGET inline std::uint64_t bitsBelow(std::size_t k) {
  return _bzhi_u64(~std::uint64_t{0}, static_cast<unsigned>(k));
}
#endif

// Where each code starts depends on every byte before it (a count takes the
// next byte as its value), so finding them one by one makes each code wait
// for the one before. Instead, the starts of all codes in 64 bytes are found
// at once from which of the bytes can be counts.
inline constexpr std::uint64_t kEvenBits = 0x5555555555555555u;

// Bit i set where window[i] is above 192 (can be a count), for i = 0..63.
inline std::uint64_t countBytes(const std::uint8_t* window) {
  WindowFlags flags;
  for (std::size_t k = 0; k < kWindow; ++k) flags[k] = window[k] > kCountBase ? kTopBit : 0;
  return windowBits(flags);
}

// Of the bytes that can be counts (bit i of candidates for byte i), those
// that are counts, when byte 0 starts a code. In an unbroken stretch of
// such bytes that starts a code, the first is a count, the second its
// value, the third a count again, and so on; a byte of 192 or less always
// ends the stretch, since it is never a count.
constexpr std::uint64_t countsAmong(std::uint64_t candidates) {
  // Adding the first bit of a stretch that starts on an odd bit clears the
  // stretch (the carry runs through it); the stretches left start on even
  // bits.
  const std::uint64_t oddStarts = candidates & ~(candidates << 1) & ~kEvenBits;
  const std::uint64_t evenStretches = (candidates + oddStarts) & candidates;
  const std::uint64_t oddStretches = candidates ^ evenStretches;
  return (evenStretches & kEvenBits) | (oddStretches & ~kEvenBits);
}

// Decodes the codes that start in the 64 bytes at coded (which starts a
// code) into line from p, until they are all decoded or the line's length
// bytes are there; candidates is countBytes(coded), and stored gives eight
// copies of the byte to store for each value. Returns where the next code starts: past the 64 bytes,
// or past the code that completed the line. Reads coded[0 .. 64].
inline const std::uint8_t* decodeWindow(const std::uint8_t* coded, std::uint64_t candidates,
                                        const std::uint64_t* stored, std::uint8_t* line, std::size_t& p,
                                        std::size_t length) {
  const std::uint64_t counts = countsAmong(candidates);
  // A value follows each count and starts no code; a count in the last
  // byte takes the first byte after the window as its value.
  std::uint64_t starts = ~(counts << 1);
  while (starts != 0) {
    const std::size_t i = lowestBit(starts);
    starts &= starts - 1;
    const std::size_t first = coded[i];
    const std::size_t valueAt = i + kValueOffset[first];
    const std::size_t count = kCodeLength[first];
    fillRun(line + p, stored[coded[valueAt]], count);
    p += count;
    if (p >= length) return coded + valueAt + 1;
  }
  return coded + kWindow + (counts >> 63);
}

// One code where fewer bytes are at hand than a window reads: straight from
// them while a count and its value are both there, else through readByte,
// which fetches the next bytes. stored gives eight copies of the byte to
// store for each value; coded and codedEnd follow the bytes at hand.
inline void decodeCodeNearTheEnd(ByteSource& in, const std::uint8_t*& coded, const std::uint8_t*& codedEnd,
                                 const std::uint64_t* stored, std::uint8_t* line, std::size_t& p) {
  if (codedEnd - coded >= 2) {
    const std::size_t first = coded[0];
    const std::size_t valueAt = kValueOffset[first];
    const std::size_t count = kCodeLength[first];
    fillRun(line + p, stored[coded[valueAt]], count);
    p += count;
    coded += valueAt + 1;
    return;
  }
  in.consume(static_cast<std::size_t>(coded - in.next()));
  const std::uint8_t first = in.readByte();
  const std::uint8_t value = first > kCountBase ? in.readByte() : first;
  fillRun(line + p, stored[value], kCodeLength[first]);
  p += kCodeLength[first];
  coded = in.next();
  codedEnd = in.bytes.data() + in.bytes.size();
}

// Hands each stretch of the next length stored bytes to take(at, bytes,
// count), as many as are at hand at a time; past the end of the data, the
// zeros that readByte gives, with the source marked overrun.
template <typename Take>
inline void takeStoredBytes(ByteSource& in, std::size_t length, Take take) {
  constexpr std::uint8_t kZeros[kWindow] = {};
  std::size_t p = 0;
  while (p < length) {
    if (in.available() == 0 && !in.refill()) {
      for (; p < length; p += std::min(kWindow, length - p)) take(p, kZeros, std::min(kWindow, length - p));
      return;
    }
    const std::size_t count = std::min(in.available(), length - p);
    take(p, in.next(), count);
    in.consume(count);
    p += count;
  }
}

}  // namespace pcx::fast
