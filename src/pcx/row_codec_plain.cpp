#include "pcx/row_codec_plain.h"

#include <algorithm>

#include "pcx/cell_level.h"

namespace pcx::plain {

namespace {

// Whether pixel x of a decoded scan line is white. The leftmost pixel of a
// byte is its most significant bit; pixels past the line are black.
bool isWhite(std::span<const std::uint8_t> line, std::size_t x, bool inverted) {
  if (x / 8 >= line.size()) return false;
  const bool set = ((line[x / 8] >> (7 - x % 8)) & 1u) != 0;
  return set != inverted;
}

}  // namespace

void decodeByteRow(ByteSource& in, std::span<std::uint8_t> row) {
  std::size_t p = 0;
  while (p < row.size()) {
    const std::uint8_t first = in.readByte();
    if (first > kCountBase) {
      // A count and its value; repetitions past the row's end are dropped.
      const std::size_t count = first - kCountBase;
      const std::uint8_t value = in.readByte();
      std::fill_n(row.begin() + static_cast<std::ptrdiff_t>(p), std::min(count, row.size() - p), value);
      p += count;
    } else {
      row[p++] = first;
    }
  }
}

void readStoredRow(ByteSource& in, std::span<std::uint8_t> row) {
  for (std::uint8_t& value : row) value = in.readByte();
}

void readCellRow(ByteSource& in, const ScanLines& scan, CellRowScratch& scratch,
                 std::span<std::uint8_t> cellRow) {
  const std::span<std::uint8_t> line(scratch.bytes.data(), scan.lineBytes);
  std::fill_n(cellRow.begin(), scan.cells, std::uint8_t{0});
  for (int y = 0; y < kCellSide; ++y) {
    switch (scan.coding) {
      case RowCoding::runLength: plain::decodeByteRow(in, line); break;
      case RowCoding::stored: plain::readStoredRow(in, line); break;
    }
    for (std::size_t c = 0; c < scan.cells; ++c) {
      const std::size_t left = kCellSide * c;
      for (std::size_t x = left; x < left + kCellSide; ++x)
        if (isWhite(line, x, scan.inverted)) ++cellRow[c];
    }
  }
}

void encodeRow(ByteSink& out, std::span<const std::uint8_t> row) {
  std::size_t p = 0;
  while (p < row.size()) {
    // The longest run from p, up to 63 values, never past the row's end.
    const std::uint8_t value = row[p];
    std::size_t count = 1;
    while (p + count < row.size() && count < kLongestRun && row[p + count] == value) ++count;
    // A lone value below 192 stands for itself. One of 192..255 gets a
    // count of one: above 192 it would read as a count, and PCX writers
    // code 192 the same way.
    if (count > 1 || value >= kCountBase) out.writeByte(static_cast<std::uint8_t>(kCountBase + count));
    out.writeByte(value);
    p += count;
  }
}

void appendCodedRow(std::vector<std::uint8_t>& code, std::span<const std::uint8_t> row) {
  // No code is longer than two bytes a value.
  const std::size_t start = code.size();
  code.resize(start + 2 * row.size());
  ByteSink sink = memorySink(std::span(code).subspan(start));
  plain::encodeRow(sink, row);
  code.resize(start + sink.used);
}

}  // namespace pcx::plain
