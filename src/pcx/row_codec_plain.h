#pragma once
// The plain row codec: one code at a time, the obvious way. It is the
// statement of the rules in row_codec.h that the fast codec must equal, and
// the codec that tests, fuzz harnesses and the sample tools write and read
// files with.

#include <cstdint>
#include <span>
#include <vector>

#include "pcx/byte_io.h"
#include "pcx/row_codec.h"

namespace pcx::plain {

// As pcx::readCellRow; uses scratch.bytes[0 .. scan.lineBytes - 1].
void readCellRow(ByteSource& in, const ScanLines& scan, CellRowScratch& scratch,
                 std::span<std::uint8_t> cellRow);

// As pcx::decodeByteRow.
void decodeByteRow(ByteSource& in, std::span<std::uint8_t> row);

// As pcx::readStoredRow: one byte at a time.
void readStoredRow(ByteSource& in, std::span<std::uint8_t> row);

// As pcx::encodeRow, and any value may be coded: a lone value of 192..255
// is written as a run of one, as PCX writers do.
void encodeRow(ByteSink& out, std::span<const std::uint8_t> row);

// Appends the code of row (as encodeRow writes it) to code.
void appendCodedRow(std::vector<std::uint8_t>& code, std::span<const std::uint8_t> row);

}  // namespace pcx::plain
