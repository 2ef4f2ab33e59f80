#pragma once
// The fast row codec: the same bytes as the plain one (row_codec_plain.h),
// many bytes at a time. The programs use it through row_codec.h; tests, fuzz
// harnesses and benchmarks call it by name.

#include <cstddef>
#include <cstdint>
#include <span>

#include "pcx/byte_io.h"
#include "pcx/fast/processor_forms.h"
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

using ByteRowDecoder = void (*)(ByteSource&, std::span<std::uint8_t>);
// The forms decodeByteRow picks from, from the baseline up: word by word,
// for the baseline processor and for x86-64-v3, and with windows of short
// runs expanded by AVX-512's byte compress (VBMI2). Only those compiled for
// this processor's kind are listed; each runs only where processorRuns(its
// form).
std::span<const FormOf<ByteRowDecoder>> byteRowDecoderForms();
// The form decodeByteRow runs: the highest of them this processor runs,
// chosen at the first call.
const FormOf<ByteRowDecoder>& byteRowDecoderChosen();

// As pcx::readStoredRow: the bytes at hand copied in one go, block by
// block.
void readStoredRow(ByteSource& in, std::span<std::uint8_t> row);

// As pcx::encodeRow. Every value must be below 192 (checked in builds
// with asserts on): the encoder copies lone values bare.
void encodeRow(ByteSink& out, std::span<const std::uint8_t> row);

using RowEncoder = void (*)(ByteSink&, std::span<const std::uint8_t>);
// The forms encodeRow picks from, as decodeByteRow does: word by word (for
// the baseline: x86-64-v3 measured no faster), and with windows coded by
// AVX-512's byte compress and expand (VBMI2).
std::span<const FormOf<RowEncoder>> rowEncoderForms();
const FormOf<RowEncoder>& rowEncoderChosen();

}  // namespace pcx::fast
