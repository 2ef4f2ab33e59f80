// The fast cell counting: six scan lines added pixel by pixel, then eight
// cells' counts at a time out of one word.

#include "pcx/fast/row_codec_cells_fast.h"

#include <algorithm>
#include <cstring>

#include "pcx/cell_level.h"
#include "pcx/words.h"

namespace pcx::fast {

namespace {

constexpr std::uint64_t repeatPerField(std::uint64_t field) {
  std::uint64_t word = 0;
  for (std::size_t g = 0; g < kCellsPerWord; ++g) word |= field << (kFieldBits * g);
  return word;
}

// Each 6-bit field of bits replaced by the number of its set bits (0..6).
constexpr std::uint64_t fieldCounts(std::uint64_t bits) {
  // Each 3-bit half becomes its count (v - v/2 - v/4), then the two halves
  // are added into the low one, which holds at most 6 and so never carries
  // into the high one.
  bits -= ((bits >> 1) & repeatPerField(0b011011)) + ((bits >> 2) & repeatPerField(0b001001));
  return (bits + (bits >> 3)) & repeatPerField(0b000111);
}

// Three words added bit by bit: the sum bit of each position and its carry.
struct BitSum {
  std::uint64_t sum;
  std::uint64_t carry;
};
constexpr BitSum addBits(std::uint64_t a, std::uint64_t b, std::uint64_t c) {
  const std::uint64_t halfSum = a ^ b;
  return {halfSum ^ c, (a & b) | (halfSum & c)};
}

// The levels of eight cells, one per 6-bit field: the white pixels at
// bytes[0..5] of six lines, stride bytes apart. Reads bytes[0..7] of each
// line; the bits above the eighth field are not counts.
inline std::uint64_t cellLevels(const std::uint8_t* bytes, std::size_t stride) {
  // The six lines are first added pixel by pixel into three words (the
  // ones, twos and fours of each column's count), so that three words, not
  // six, have their fields counted.
  const BitSum first = addBits(
      loadLittleEndian(bytes), loadLittleEndian(bytes + stride), loadLittleEndian(bytes + 2 * stride));
  const BitSum second = addBits(loadLittleEndian(bytes + 3 * stride),
                                loadLittleEndian(bytes + 4 * stride),
                                loadLittleEndian(bytes + 5 * stride));
  const std::uint64_t ones = first.sum ^ second.sum;
  const BitSum twos = addBits(first.carry, second.carry, first.sum & second.sum);
  // At most 36 in any field: no field carries into the next.
  return fieldCounts(ones) + 2 * fieldCounts(twos.sum) + 4 * fieldCounts(twos.carry);
}

// Writes the fields of one word to out[0 .. count - 1], lowest first.
inline void unpackFields(std::uint64_t counts, std::uint8_t* out, std::size_t count) {
  // Each 6-bit field is moved into a byte of its own in three steps: 24-bit
  // halves, then 12-bit quarters, then the fields.
  std::uint64_t bytes = (counts & 0xFFFFFFu) | ((counts & 0xFFFFFF000000u) << 8);
  bytes = (bytes & 0x00000FFF00000FFFu) | ((bytes & 0x00FFF00000FFF000u) << 4);
  bytes = (bytes & 0x003F003F003F003Fu) | ((bytes & 0x0FC00FC00FC00FC0u) << 2);
  if (count == kCellsPerWord) {
    storeLittleEndian(out, bytes);
  } else {
    std::uint8_t all[kCellsPerWord];
    storeLittleEndian(all, bytes);
    std::memcpy(out, all, count);
  }
}

}  // namespace

void countCellLevels(const std::uint8_t* lines, std::size_t stride, std::size_t cells,
                     std::uint8_t* cellRow) {
  const std::size_t words = (cells + kCellsPerWord - 1) / kCellsPerWord;
  for (std::size_t k = 0; k < words; ++k) {
    const std::size_t first = kCellsPerWord * k;
    unpackFields(cellLevels(lines + kBytesPerWord * k, stride),
                 cellRow + first,
                 std::min(kCellsPerWord, cells - first));
  }
}

}  // namespace pcx::fast
