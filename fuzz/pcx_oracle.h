#pragma once
// What the harnesses hold the programs' files against: the cell levels of a
// scan, read with the plain codec under header rules of the oracle's own,
// and a strict reader of the files the converter writes.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "fuzz_support.h"

namespace fuzz {

// The cell levels of a whole monochrome scan file, row after row, as both
// programs must find them: lines of max(BytesPerLine, width / 8) bytes, bits
// read inverted when the colour map's entry 0 is brighter than entry 1.
// Nothing when the lines end before the last whole row of cells.
std::optional<Bytes> scanCellLevels(std::span<const std::uint8_t> file);

// An 8-bit PCX file as the converter writes it, taken apart.
struct GrayFile {
  Bytes header;               // 128 bytes
  std::size_t width = 0;      // Xmax + 1
  std::size_t height = 0;     // Ymax + 1
  std::size_t rowLength = 0;  // coded values per row: max(BytesPerLine, width)
  Bytes pixels;               // rowLength per row
  Bytes palette;              // the last 769 bytes
  bool wellFormed = false;    // every run inside its row, rows end at the palette
};

GrayFile readGrayFile(std::span<const std::uint8_t> file);

// Whether the file starts with the DCX number, 987654321.
bool isDcx(std::span<const std::uint8_t> file);

// The pages of a DCX as its table lists them: offsets up to the first 0
// (at most 1024), rising strictly, the first at or past the table's end,
// each page holding at least a header and the last ending at the file's
// end. Nothing when the table breaks any of these.
std::optional<std::vector<std::span<const std::uint8_t>>> dcxPages(std::span<const std::uint8_t> file);

}  // namespace fuzz
