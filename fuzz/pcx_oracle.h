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
#include "pcx/byte_io.h"
#include "pcx/pcx_header.h"

namespace fuzz {

// The header of a file, its missing bytes zero.
pcx::PcxHeader headerOf(std::span<const std::uint8_t> file);

// The rows of a file read with the plain codec: coded, or stored as they
// are where the Encoding byte is 0.
void readPlainRow(std::span<const std::uint8_t> file, pcx::ByteSource& rows, std::span<std::uint8_t> row);

// The cell levels of a whole monochrome scan file, row after row, as both
// programs must find them: lines of the one row length (pcx::rowPlaneBytes),
// coded or stored, bits read inverted when the colour map's entry 0 is
// brighter than entry 1. Nothing when the lines end before the last whole
// row of cells.
std::optional<Bytes> scanCellLevels(std::span<const std::uint8_t> file);

// An 8-bit PCX file as the converter writes it, taken apart.
struct GrayFile {
  Bytes header;               // 128 bytes
  std::size_t width = 0;      // Xmax + 1, or the window's width
  std::size_t height = 0;     // Ymax + 1, or the window's height
  std::size_t rowLength = 0;  // coded values per row: BytesPerLine, as peers read it
  Bytes pixels;               // rowLength per row
  Bytes palette;              // the last 769 bytes
  // Encoding 1, BytesPerLine at least the width, every run inside its row,
  // rows ending at the palette.
  bool wellFormed = false;
};

// Reads the file's size from the origin (Xmax + 1 by Ymax + 1, as the
// converter writes a scan's or a 256-colour image's) or by its window
// (Xmax - Xmin + 1 by Ymax - Ymin + 1, as it writes the other kinds').
GrayFile readGrayFile(std::span<const std::uint8_t> file, bool byWindow = false);

// Whether the file starts with the DCX number, 987654321.
bool isDcx(std::span<const std::uint8_t> file);

// The pages of a DCX as its table lists them: offsets up to the first 0
// (at most 1024), rising strictly, the first at or past the table's end,
// each page holding at least a header and the last ending at the file's
// end. Nothing when the table breaks any of these.
std::optional<std::vector<std::span<const std::uint8_t>>> dcxPages(std::span<const std::uint8_t> file);

}  // namespace fuzz
