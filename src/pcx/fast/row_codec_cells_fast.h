#pragma once
// The fast cell counting of a monochrome scan: how the scan decoder lays
// out each line for it, and the counting of one cell row from six lines.

#include <cstddef>
#include <cstdint>

#include "pcx/cell_level.h"
#include "pcx/row_codec.h"

namespace pcx::fast {

// Cells are counted eight at a time: 48 pixels (six bytes) of a line are
// taken as eight 6-bit fields of one word, the leftmost cell in the lowest
// field. That is why the decoder stores every byte with its bits reversed:
// the leftmost pixel becomes the lowest bit.
inline constexpr std::size_t kCellsPerWord = 8;
inline constexpr std::size_t kBytesPerWord = 6;
inline constexpr unsigned kFieldBits = 6;
// A field holds one line of a cell, one bit a pixel; the six bytes of a
// word are its eight cells' pixels; a field's count, up to a whole cell,
// never carries into the next field; and cellLevels adds six lines.
static_assert(kFieldBits == kCellSide && kBytesPerWord * 8 == kCellsPerWord * kFieldBits,
              "a field must hold one line of a cell, a word the lines of its cells");
static_assert(kCellsPerWord * kFieldBits <= 64 && kMaxCellLevel < (1 << kFieldBits),
              "the fields must fit a word and hold a whole cell's count");
static_assert(kCellSide == 6, "cellLevels adds the lines of a cell as six words");
// The last word of a line is read as eight bytes from six times the word
// count; with cells = width / 6 and at least width / 8 bytes a line, that
// reaches at most 8 bytes past the line. Those bytes are kept zero (black).
inline constexpr std::size_t kPaddingBytes = 8;

inline std::size_t wordsPerLine(const ScanLines& scan) {
  return (scan.cells + kCellsPerWord - 1) / kCellsPerWord;
}

// The levels of the row's cells into cellRow[0 .. cells - 1], from six
// lines stored stride bytes apart at lines, each byte with its bits reversed
// and white as 1, and kPaddingBytes of zeros after each line (or more, to
// kBytesPerWord * wordsPerLine + 2 bytes from each line's start).
void countCellLevels(const std::uint8_t* lines, std::size_t stride, std::size_t cells, std::uint8_t* cellRow);

}  // namespace pcx::fast
