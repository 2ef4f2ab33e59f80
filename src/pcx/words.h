#pragma once
// Bytes handled as little-endian words: the fields of the files (the
// header's 16-bit words, the page table's and the settings record's 32-bit
// numbers), and eight bytes as one 64-bit word for the loops that look at
// many bytes at once.

#include <bit>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace pcx {

// The field of sizeof(Word) bytes that starts at bytes, the first byte the
// least significant, whatever the host's byte order: the one reader of
// every little-endian field the programs read from a file.
template <std::unsigned_integral Word>
constexpr Word readLittleField(const std::uint8_t* bytes) {
  std::uint64_t value = 0;
  for (std::size_t k = 0; k < sizeof(Word); ++k) value |= std::uint64_t{bytes[k]} << (8 * k);
  return static_cast<Word>(value);
}

// Stores the field's bytes, the least significant first: the one writer of
// every little-endian field the programs write.
template <std::unsigned_integral Word>
constexpr void writeLittleField(std::uint8_t* bytes, Word value) {
  for (std::size_t k = 0; k < sizeof(Word); ++k)
    bytes[k] = static_cast<std::uint8_t>(std::uint64_t{value} >> (8 * k));
}

// Multiplying a byte by this repeats it in all eight bytes of a word.
inline constexpr std::uint64_t kEveryByte = 0x0101010101010101u;

// The word's bytes in the opposite order (compilers make this one
// byte-swap instruction).
constexpr std::uint64_t reverseBytes(std::uint64_t word) {
  return ((word & 0x00000000000000FFu) << 56) | ((word & 0x000000000000FF00u) << 40) |
         ((word & 0x0000000000FF0000u) << 24) | ((word & 0x00000000FF000000u) << 8) |
         ((word & 0x000000FF00000000u) >> 8) | ((word & 0x0000FF0000000000u) >> 24) |
         ((word & 0x00FF000000000000u) >> 40) | ((word & 0xFF00000000000000u) >> 56);
}

// Eight bytes as one word, the first byte the least significant.
inline std::uint64_t loadLittleEndian(const std::uint8_t* bytes) {
  std::uint64_t word;
  std::memcpy(&word, bytes, sizeof word);
  return std::endian::native == std::endian::little ? word : reverseBytes(word);
}

// Stores the word's bytes, the least significant first.
inline void storeLittleEndian(std::uint8_t* at, std::uint64_t word) {
  if constexpr (std::endian::native != std::endian::little) word = reverseBytes(word);
  std::memcpy(at, &word, sizeof word);
}

// Stores the word's bytes in memory order: for a word of eight equal bytes,
// whatever the byte order.
inline void storeWord(std::uint8_t* at, std::uint64_t word) { std::memcpy(at, &word, sizeof word); }

}  // namespace pcx
