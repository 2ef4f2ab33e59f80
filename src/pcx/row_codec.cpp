#include "pcx/row_codec.h"

#include <algorithm>
#include <bit>

namespace pcx {

namespace {

constexpr std::uint8_t kLongestRun = 63;
constexpr std::uint8_t kCountBase = 192;

// Decodes one coded row of row.size() bytes, XOR-ing every value with flip.
void decodeRow(InputStream& in, std::span<std::uint8_t> row, std::uint8_t flip) {
  const std::size_t length = row.size();
  std::size_t p = 0;
  while (p < length) {
    const std::uint8_t coded = in.readByte();
    if (coded > kCountBase) {
      const std::size_t count = coded - kCountBase;
      const auto value = static_cast<std::uint8_t>(in.readByte() ^ flip);
      std::fill_n(row.begin() + static_cast<std::ptrdiff_t>(p), std::min(count, length - p), value);
      p += count;
    } else {
      row[p++] = static_cast<std::uint8_t>(coded ^ flip);
    }
  }
}

}  // namespace

std::size_t monoLineLength(const PcxHeader& header) {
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
  // Four groups come from every three bytes; the last chunk may reach two
  // bytes past the line, into padding that stays zero (black).
  const std::size_t chunks = (scan.cells + 3) / 4;
  scan.line.assign(std::max(scan.lineBytes, 3 * chunks), 0);
  scan.groups.assign(4 * chunks, 0);
  return scan;
}

void decodeMonoLine(InputStream& in, ScanLines& scan) {
  decodeRow(in, std::span(scan.line).first(scan.lineBytes), scan.inverted ? 0xFF : 0x00);
  const std::uint8_t* bytes = scan.line.data();
  std::uint8_t* groups = scan.groups.data();
  const std::size_t chunks = scan.groups.size() / 4;
  for (std::size_t k = 0; k < chunks; ++k, bytes += 3, groups += 4) {
    const unsigned bits = (unsigned{bytes[0]} << 16) | (unsigned{bytes[1]} << 8) | bytes[2];
    groups[0] = static_cast<std::uint8_t>(std::popcount(bits >> 18));
    groups[1] = static_cast<std::uint8_t>(std::popcount((bits >> 12) & 0x3Fu));
    groups[2] = static_cast<std::uint8_t>(std::popcount((bits >> 6) & 0x3Fu));
    groups[3] = static_cast<std::uint8_t>(std::popcount(bits & 0x3Fu));
  }
}

void readCellRow(InputStream& in, ScanLines& scan, std::span<std::uint8_t> cellRow) {
  const std::size_t cells = scan.cells;
  std::fill_n(cellRow.begin(), cells, std::uint8_t{0});
  for (int line = 0; line < kCellSide; ++line) {
    decodeMonoLine(in, scan);
    for (std::size_t c = 0; c < cells; ++c)
      cellRow[c] = static_cast<std::uint8_t>(cellRow[c] + scan.groups[c]);
  }
}

void decodeByteRow(InputStream& in, std::span<std::uint8_t> row) { decodeRow(in, row, 0x00); }

void encodeRow(OutputStream& out, std::span<const std::uint8_t> row) {
  const std::size_t length = row.size();
  std::size_t i = 0;
  while (i < length) {
    const std::uint8_t value = row[i];
    std::size_t run = 1;
    while (i + run < length && row[i + run] == value) ++run;
    i += run;
    for (; run >= kLongestRun; run -= kLongestRun) {
      out.writeByte(kCountBase + kLongestRun);
      out.writeByte(value);
    }
    if (run == 1) {
      out.writeByte(value);
    } else if (run > 1) {
      out.writeByte(static_cast<std::uint8_t>(kCountBase + run));
      out.writeByte(value);
    }
  }
}

}  // namespace pcx
