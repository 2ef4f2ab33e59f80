#pragma once
// The hot steps as the programs run them: each the fast form
// (pcx/fast/) unless the build is plain-only, then the plain one; the same
// bytes either way (pcx/row_codec.h, pcx/colour_lines.h tell the rules).

#include <cstdint>
#include <span>

#include "pcx/byte_io.h"
#include "pcx/colour_lines.h"
#include "pcx/row_codec.h"

namespace pcx {

// Sized for the path the programs run; fast::makeCellRowScratch sizes one
// for both.
CellRowScratch makeCellRowScratch(const ScanLines& scan);

// Consumes the next six scan lines and leaves the cell levels 0..36 of one
// output row in cellRow[0 .. scan.cells - 1]: cell c counts the white pixels
// of columns 6c .. 6c + 5. Pixels past the decoded bytes count as black.
void readCellRow(ByteSource& in, const ScanLines& scan, CellRowScratch& scratch,
                 std::span<std::uint8_t> cellRow);

// Decodes the next 8-bit row into row (its size is the stored row length),
// which must be followed by kByteRowSlack bytes of the same storage.
void decodeByteRow(ByteSource& in, std::span<std::uint8_t> row);

// Reads the next row stored as it is into row (its size is the stored row
// length); needs no slack after it.
void readStoredRow(ByteSource& in, std::span<std::uint8_t> row);

// The next row in the given coding: decodeByteRow or readStoredRow, with
// the slack after row that decodeByteRow needs.
void decodeRow(ByteSource& in, RowCoding coding, std::span<std::uint8_t> row);

// Appends the run-length code of row to the sink. Every value must be below
// 192, since a bare value of 192..255 would read back as a count.
void encodeRow(ByteSink& out, std::span<const std::uint8_t> row);

// Each pixel's luminance in tenths (luminanceTenths), into the first
// planes.red.size() tones.
void trueColourLuminances(const TrueColourPlanes& planes, std::span<std::int16_t> tones);

}  // namespace pcx
