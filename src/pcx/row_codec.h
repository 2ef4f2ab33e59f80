#pragma once
// Run-length coding of image rows, as PCX does it, the reading of rows
// stored as they are (Encoding 0), and the reduction of monochrome scan
// lines to cell levels.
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
//
// Each step has a plain version (row_codec_plain.h), the readable statement
// of its rule, and a fast one (fast/row_codec_fast.h) that gives the same
// bytes; steps/row_steps.h runs the fast ones unless the build is
// plain-only.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "pcx/byte_io.h"
#include "pcx/pcx_header.h"

namespace pcx {

inline constexpr std::uint8_t kCountBase = 192;  // a count byte is kCountBase + its count
inline constexpr std::uint8_t kLongestRun = 63;  // the largest count
// Every byte above the count base is a count: the largest count takes the
// last byte value.
static_assert(kCountBase + kLongestRun == 255, "the largest count must take the last byte value");

// A stored row (Encoding 0) is its bytes as they are, as many as a decoded
// row of the same header, and is read to the same rule: a row that needs
// bytes past the end of the image data is truncated.

// How the lines of one monochrome scan are laid out.
struct ScanLines {
  std::size_t lineBytes = 0;  // bytes per decoded line: rowPlaneBytes
  std::size_t cells = 0;      // cells per row: width / 6
  bool inverted = false;      // a clear bit is the white pixel
  RowCoding coding = RowCoding::runLength;
};

ScanLines makeScanLines(const PcxHeader& header);

// Storage the cell-row decoders write the lines of one cell row into, sized
// once per scan by makeCellRowScratch. Its bytes mean nothing between calls.
struct CellRowScratch {
  std::vector<std::uint8_t> bytes;
};

// Bytes the 8-bit row decoder may overwrite after a row: the storage of
// every row it decodes must go on for this many bytes past the row's end.
// (The fast decoder stores runs and copies of up to 64 bytes from a place
// inside the row; the plain one writes none past it.)
inline constexpr std::size_t kByteRowSlack = 63;

}  // namespace pcx
