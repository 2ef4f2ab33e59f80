/*
 * Works out straight from a file's bytes what the harnesses compare results against. Scans go
 * through the plain row codec, while gray files and DCX tables are decoded here by hand. Header
 * fields are read by offset through helpers that give 0 past the end, so short input needs no
 * check before them. Nothing is kept between calls, and failure shows as an empty optional or an
 * unset wellFormed.
 */
#include "pcx_oracle.h"

#include <algorithm>

#include "pcx/row_codec_plain.h"
#include "steps/row_steps.h"

namespace fuzz {

pcx::PcxHeader headerOf(std::span<const std::uint8_t> file) {
  pcx::PcxHeader header;
  std::copy_n(file.begin(), std::min(file.size(), pcx::kHeaderSize), header.bytes.begin());
  return header;
}

void readPlainRow(std::span<const std::uint8_t> file, pcx::ByteSource& rows, std::span<std::uint8_t> row) {
  if (byteAt(file, 2) == 0)
    pcx::plain::readStoredRow(rows, row);
  else
    pcx::plain::decodeByteRow(rows, row);
}

std::optional<Bytes> scanCellLevels(std::span<const std::uint8_t> file) {
  // The mask wraps at 16 bits: an Xmax of 65535 gives width 0, hence no cells.
  const std::size_t width = (wordAt(file, 8) + 1) & 0xFFFFu;
  const std::size_t height = (wordAt(file, 10) + 1) & 0xFFFFu;
  const std::size_t lineBytes = pcx::rowPlaneBytes(headerOf(file));
  auto brightness = [&](std::size_t entry) {
    return 3 * byteAt(file, 16 + 3 * entry) + 6 * byteAt(file, 17 + 3 * entry) + byteAt(file, 18 + 3 * entry);
  };
  // Strictly brighter, so two equally bright entries leave the bits as they are.
  const bool inverted = brightness(0) > brightness(1);
  pcx::ScanLines scan;
  scan.lineBytes = lineBytes;
  scan.cells = width / 6;
  scan.inverted = inverted;
  scan.coding = byteAt(file, 2) == 0 ? pcx::RowCoding::stored : pcx::RowCoding::runLength;
  pcx::CellRowScratch scratch = pcx::makeCellRowScratch(scan);
  pcx::ByteSource rows = pcx::memorySource(from(file, 128));
  Bytes levels, row(scan.cells);
  for (std::size_t r = 0; r < height / 6; ++r) {
    pcx::plain::readCellRow(rows, scan, scratch, row);
    // Checked before the row is appended; one overrun discards the levels of earlier rows too.
    if (rows.overrun) return std::nullopt;
    levels.insert(levels.end(), row.begin(), row.end());
  }
  return levels;
}

GrayFile readGrayFile(std::span<const std::uint8_t> file, bool byWindow) {
  GrayFile gray;
  // Guarantees that the header copy and the palette offset below stay inside the file.
  if (file.size() < 128 + 769) return gray;
  gray.header.assign(file.begin(), file.begin() + 128);
  const auto extent = [&](std::size_t minimum, std::size_t maximum) -> std::size_t {
    if (!byWindow) return (wordAt(file, maximum) + 1) & 0xFFFFu;
    if (wordAt(file, minimum) > wordAt(file, maximum)) return 0;
    return (wordAt(file, maximum) - wordAt(file, minimum) + 1) & 0xFFFFu;
  };
  gray.width = extent(4, 8);
  gray.height = extent(6, 10);
  gray.rowLength = wordAt(file, 66);
  if (byteAt(file, 2) != 1 || gray.rowLength < gray.width) return gray;
  const std::size_t paletteAt = file.size() - 769;
  gray.palette.assign(file.begin() + static_cast<std::ptrdiff_t>(paletteAt), file.end());
  std::size_t at = 128;
  for (std::size_t y = 0; y < gray.height; ++y) {
    std::size_t filled = 0;
    while (filled < gray.rowLength) {
      if (at >= paletteAt) return gray;
      std::uint8_t value = file[at++];
      std::size_t count = 1;
      // 193 to 255 are counts of 1 to 63, so 195 then 7 gives three 7s; 192 itself is taken as a
      // pixel value.
      if (value > 192) {
        count = value - 192u;
        if (at >= paletteAt) return gray;
        value = file[at++];
      }
      if (filled + count > gray.rowLength) return gray;
      gray.pixels.insert(gray.pixels.end(), count, value);
      filled += count;
    }
  }
  // Bytes left between the last row and the palette also make the file malformed.
  gray.wellFormed = at == paletteAt;
  return gray;
}

namespace {
std::uint32_t longAt(std::span<const std::uint8_t> file, std::size_t at) {
  return wordAt(file, at) | (std::uint32_t{wordAt(file, at + 2)} << 16);
}
}  // namespace

bool isDcx(std::span<const std::uint8_t> file) { return file.size() >= 4 && longAt(file, 0) == 987654321u; }

std::optional<std::vector<std::span<const std::uint8_t>>> dcxPages(std::span<const std::uint8_t> file) {
  std::vector<std::size_t> offsets;
  // The end of a table with all 1024 entries used and no closing 0: 4 + 4 * 1024. With two pages
  // the 0 is entry 2, and the table ends at 16.
  std::size_t tableEnd = 4100;
  for (std::size_t k = 0; k < 1024; ++k) {
    if (4 + 4 * k + 4 > file.size()) return std::nullopt;
    const std::uint32_t offset = longAt(file, 4 + 4 * k);
    if (offset == 0) {
      tableEnd = 4 + 4 * (k + 1);
      break;
    }
    offsets.push_back(offset);
  }
  if (offsets.empty() || offsets[0] < tableEnd) return std::nullopt;
  std::vector<std::span<const std::uint8_t>> pages;
  for (std::size_t k = 0; k < offsets.size(); ++k) {
    const std::size_t end = k + 1 < offsets.size() ? offsets[k + 1] : file.size();
    // Since end is the next page's offset, this also enforces rising order, with pages at least
    // 128 bytes apart.
    if (end > file.size() || offsets[k] + 128 > end) return std::nullopt;
    // Pages are views into the caller's bytes, which must outlive them.
    pages.push_back(file.subspan(offsets[k], end - offsets[k]));
  }
  return pages;
}

}  // namespace fuzz
