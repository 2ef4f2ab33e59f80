#pragma once
// Run-length coding of image rows, as PCX does it, and the reduction of
// monochrome scan lines to cell levels.
//
// A coded byte b of 193..255 is a count: the next byte is a value that stands
// b - 192 times (1..63). Every other byte, 192 included, is a value standing
// once. A run is never cut at the end of a row: its repetitions past the end
// are consumed and dropped, and the next row starts after its value byte.
//
// In a monochrome scan line the most significant bit of each byte is the
// leftmost pixel, and a set bit is white unless the header's colour map puts
// the brighter colour first. A cell level counts the white pixels of one
// 6 x 6 cell; the width mod 6 rightmost columns belong to no cell.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "pcx/byte_streams.h"
#include "pcx/pcx_header.h"

namespace pcx {

// Bytes stored for one row of the file: at least the header's BytesPerLine,
// but never less than the length the width implies (floor(width / 8) for a
// scan line, the width for an 8-bit row), so a missing or foreign
// BytesPerLine falls back to the width alone.
std::size_t monoLineLength(const PcxHeader& header);
std::size_t byteRowLength(const PcxHeader& header);

// How the lines of one monochrome scan are laid out, and the buffers that
// decoding them needs, sized once per scan.
struct ScanLines {
  std::size_t lineBytes = 0;   // coded bytes per line
  std::size_t cells = 0;       // cells per row: width / 6
  bool inverted = false;       // a clear bit is the white pixel
  std::size_t words = 0;       // cells / 8, rounded up: groups are counted eight at a time
  std::size_t lineStride = 0;  // storage of one line in `line`
  // Six lines, lineStride bytes apart: lineBytes decoded bytes, zero padding
  // (pixels past the line count as black), room for the decoder's wide fills.
  // Decoded bytes hold their pixels with the leftmost in the lowest bit and
  // white as 1.
  std::vector<std::uint8_t> line;
  // For every coded value, eight copies of the byte it is decoded into.
  std::array<std::uint64_t, 256> pattern{};
};

ScanLines makeScanLines(const PcxHeader& header);

// Consumes the next six scan lines and leaves the cell levels 0..36 of one
// output row in cellRow[0 .. scan.cells - 1]: cell c counts the white pixels
// of columns 6c .. 6c + 5. Pixels past the decoded bytes count as black.
void readCellRow(InputStream& in, ScanLines& scan, std::span<std::uint8_t> cellRow);

// Decodes the next 8-bit row into row (its size is the stored row length).
void decodeByteRow(InputStream& in, std::span<std::uint8_t> row);

// Appends the run-length code of row to the stream. Every value must be
// below 192, since a bare value of 192..255 would read back as a count.
void encodeRow(OutputStream& out, std::span<const std::uint8_t> row);

}  // namespace pcx
