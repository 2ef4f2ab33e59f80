#pragma once
// The fast row codec: the same bytes as the plain one (row_codec_plain.h),
// many bytes at a time. The programs use it through row_codec.h; tests, fuzz
// harnesses and benchmarks call it by name.

#include <cstddef>
#include <cstdint>
#include <span>

#include "pcx/byte_io.h"
#include "pcx/row_codec.h"

namespace pcx::fast {

// Bytes of scratch that readCellRow needs for the scan.
std::size_t scratchBytes(const ScanLines& scan);

// Scratch sized for this readCellRow and the plain one, so that a caller
// can run both on it in either build.
CellRowScratch makeCellRowScratch(const ScanLines& scan);

// As pcx::readCellRow; scratch must hold scratchBytes(scan) bytes.
void readCellRow(ByteSource& in, const ScanLines& scan, CellRowScratch& scratch,
                 std::span<std::uint8_t> cellRow);

// As pcx::decodeByteRow; overwrites up to kByteRowSlack bytes past the row,
// which the caller's storage must hold.
void decodeByteRow(ByteSource& in, std::span<std::uint8_t> row);

// The two forms decodeByteRow picks from, by the processor: with windows of
// short runs expanded by AVX-512's byte compress (VBMI2), run only where
// hasVectorRuns(), and without (on other processors the same as without).
void decodeByteRowWithVectorRuns(ByteSource& in, std::span<std::uint8_t> row);
void decodeByteRowWithoutVectorRuns(ByteSource& in, std::span<std::uint8_t> row);

// Whether the processor runs the vector steps of decodeByteRowWithVectorRuns
// and encodeRowWithVectorRuns.
bool hasVectorRuns();

// As pcx::readStoredRow: the bytes at hand copied in one go, block by
// block.
void readStoredRow(ByteSource& in, std::span<std::uint8_t> row);

// As pcx::encodeRow. Every value must be below 192 (checked in builds
// with asserts on): the encoder copies lone values bare.
void encodeRow(ByteSink& out, std::span<const std::uint8_t> row);

// The two forms encodeRow picks from, by the processor as decodeByteRow
// does: with windows coded by AVX-512's byte compress and expand, run only
// where hasVectorRuns(), and without.
void encodeRowWithVectorRuns(ByteSink& out, std::span<const std::uint8_t> row);
void encodeRowWithoutVectorRuns(ByteSink& out, std::span<const std::uint8_t> row);

}  // namespace pcx::fast
