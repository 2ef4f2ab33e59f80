// The fast decoding of a monochrome scan into cell rows: six lines decoded
// (or read as they are stored) into a scratch, each byte as the cell
// counting wants it, and then counted.

#include <algorithm>
#include <array>
#include <cassert>
#include <cstring>

#include "pcx/cell_level.h"
#include "pcx/fast/row_codec_cells_fast.h"
#include "pcx/fast/row_codec_fast.h"
#include "pcx/fast/row_codec_window.h"
#include "pcx/words.h"

namespace pcx::fast {

namespace {

// The storage of one line in the scratch: the decoded bytes, the zero
// padding the counts read, and room for the decoder's wide stores.
std::size_t lineStride(const ScanLines& scan) {
  const std::size_t readBytes = kBytesPerWord * wordsPerLine(scan) + 2;
  return std::max(scan.lineBytes + kPaddingBytes, readBytes) + kWideFill;
}

// For every coded value, eight copies of the byte the decoder stores for it:
// its bits reversed, and flipped for a scan whose clear bits are white
// (table 1), so that white is always 1.
constexpr auto kStoredBytes = [] {
  std::array<std::array<std::uint64_t, 256>, 2> tables{};
  for (std::size_t inverted = 0; inverted < 2; ++inverted) {
    for (std::size_t value = 0; value < 256; ++value) {
      std::uint64_t pixels = 0;
      for (unsigned bit = 0; bit < 8; ++bit) pixels |= ((value >> bit) & 1u) << (7 - bit);
      if (inverted != 0) pixels ^= 0xFFu;
      tables[inverted][value] = pixels * kEveryByte;
    }
  }
  return tables;
}();

// Decodes the next scan line into line and clears the padding after it, so
// that pixels past the line count as black.
//
// In a scan, counts and values are mixed unpredictably, so every code is
// decoded the same way, with no branch on its kind: a value is a run of one.
void decodeScanLine(ByteSource& in, const std::uint64_t* stored, std::size_t length, std::uint8_t* line) {
  const std::uint8_t* coded = in.next();
  const std::uint8_t* codedEnd = in.bytes.data() + in.bytes.size();
  std::size_t p = 0;
  while (p < length) {
    const auto left = codedEnd - coded;
    if (left > static_cast<std::ptrdiff_t>(kWindow)) {
      coded = decodeWindow(coded, countBytes(coded), stored, line, p, length);
      // A count in the window's last byte took the byte after it, which
      // must have been at hand.
      assert(coded <= codedEnd);
      continue;
    }
    decodeCodeNearTheEnd(in, coded, codedEnd, stored, line, p);
  }
  in.consume(static_cast<std::size_t>(coded - in.next()));
  std::memset(line + length, 0, kPaddingBytes);
}

// Every byte of a word with its bits reversed: the leftmost pixel becomes
// the lowest bit, as the decoder stores it.
constexpr std::uint64_t reverseBitsOfEveryByte(std::uint64_t word) {
  word = ((word >> 1) & 0x5555555555555555u) | ((word & 0x5555555555555555u) << 1);
  word = ((word >> 2) & 0x3333333333333333u) | ((word & 0x3333333333333333u) << 2);
  return ((word >> 4) & 0x0F0F0F0F0F0F0F0Fu) | ((word & 0x0F0F0F0F0F0F0F0Fu) << 4);
}
static_assert(reverseBitsOfEveryByte(0x8001C0F0u) == 0x0180030Fu);

// Reads the next stored scan line into line, each byte as the decoder
// stores it (eight at a time, the rest through the table), and clears the
// padding after it. flip is all ones for a scan whose clear bits are white.
void readStoredScanLine(ByteSource& in, const std::uint64_t* stored, std::uint64_t flip, std::size_t length,
                        std::uint8_t* line) {
  takeStoredBytes(in, length, [&](std::size_t at, const std::uint8_t* bytes, std::size_t count) {
    std::size_t k = 0;
    for (; k + kWordBytes <= count; k += kWordBytes)
      storeLittleEndian(line + at + k, reverseBitsOfEveryByte(loadLittleEndian(bytes + k)) ^ flip);
    for (; k < count; ++k) line[at + k] = static_cast<std::uint8_t>(stored[bytes[k]]);
  });
  std::memset(line + length, 0, kPaddingBytes);
}

}  // namespace

std::size_t scratchBytes(const ScanLines& scan) { return kCellSide * lineStride(scan); }

CellRowScratch makeCellRowScratch(const ScanLines& scan) {
  CellRowScratch scratch;
  scratch.bytes.assign(std::max(scan.lineBytes, scratchBytes(scan)), 0);
  return scratch;
}

void readCellRow(ByteSource& in, const ScanLines& scan, CellRowScratch& scratch,
                 std::span<std::uint8_t> cellRow) {
  // All six lines first, so that each word's six lines are added in
  // registers.
  const std::size_t stride = lineStride(scan);
  assert(scratch.bytes.size() >= kCellSide * stride);
  std::uint8_t* lines = scratch.bytes.data();
  const std::uint64_t* stored = kStoredBytes[scan.inverted ? 1 : 0].data();
  for (std::size_t line = 0; line < kCellSide; ++line) {
    switch (scan.coding) {
      case RowCoding::runLength: decodeScanLine(in, stored, scan.lineBytes, lines + line * stride); break;
      case RowCoding::stored:
        readStoredScanLine(
            in, stored, scan.inverted ? ~std::uint64_t{0} : 0, scan.lineBytes, lines + line * stride);
        break;
    }
  }
  countCellLevels(lines, stride, scan.cells, cellRow.data());
}

}  // namespace pcx::fast
