/*
 * Works out stored row lengths from the header and forwards row coding to the fast or plain
 * version, chosen at compile time by kFastPaths. A monochrome scan goes through makeScanLines,
 * then makeCellRowScratch, then readCellRow once per cell row with both results.
 */
#include "pcx/row_codec.h"

#include <algorithm>

#include "pcx/fast_paths.h"
#include "pcx/row_codec_fast.h"
#include "pcx/row_codec_plain.h"

namespace pcx {

std::size_t monoLineLength(const PcxHeader& header) {
  // Width 102 with BytesPerLine 0 gives 12 bytes, 96 pixels, so the 17th cell (columns 96..101)
  // reads as black.
  return std::max<std::size_t>(header.word(field::kBytesPerLine), pcxImageSize(header).width / 8u);
}

std::size_t byteRowLength(const PcxHeader& header) {
  return std::max<std::size_t>(header.word(field::kBytesPerLine), pcxImageSize(header).width);
}

ScanLines makeScanLines(const PcxHeader& header) {
  ScanLines scan;
  scan.lineBytes = monoLineLength(header);
  scan.cells = reducedSize(pcxImageSize(header)).width;
  scan.inverted = scanBitsInverted(header);
  return scan;
}

// Sized for the path the programs run; fast::makeCellRowScratch sizes one
// for both.
CellRowScratch makeCellRowScratch(const ScanLines& scan) {
  if constexpr (kFastPaths) return fast::makeCellRowScratch(scan);
  CellRowScratch scratch;
  // One line is too small for fast::readCellRow, which needs six padded lines.
  scratch.bytes.assign(scan.lineBytes, 0);
  return scratch;
}

void readCellRow(ByteSource& in, const ScanLines& scan, CellRowScratch& scratch,
                 std::span<std::uint8_t> cellRow) {
  if constexpr (kFastPaths)
    fast::readCellRow(in, scan, scratch, cellRow);
  else
    plain::readCellRow(in, scan, scratch, cellRow);
}

void decodeByteRow(ByteSource& in, std::span<std::uint8_t> row) {
  if constexpr (kFastPaths)
    fast::decodeByteRow(in, row);
  else
    plain::decodeByteRow(in, row);
}

void encodeRow(ByteSink& out, std::span<const std::uint8_t> row) {
  if constexpr (kFastPaths)
    fast::encodeRow(out, row);
  else
    plain::encodeRow(out, row);
}

}  // namespace pcx
