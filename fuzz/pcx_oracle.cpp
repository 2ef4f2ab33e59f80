/*
 * Takes PCX files apart by raw byte offsets rather than through the library's header functions.
 * One function turns a scan into cell levels with the plain row codec; the other splits a
 * 256-colour file into header, pixels and palette with its own run decoder.
 */
#include "pcx_oracle.h"

#include <algorithm>

#include "pcx/row_codec_plain.h"

namespace fuzz {

std::optional<Bytes> scanCellLevels(std::span<const std::uint8_t> file) {
  // Wraps at 16 bits, so a stored 65535 gives width 0.
  const std::size_t width = (wordAt(file, 8) + 1) & 0xFFFFu;
  const std::size_t height = (wordAt(file, 10) + 1) & 0xFFFFu;
  const std::size_t lineBytes = std::max<std::size_t>(wordAt(file, 66), width / 8);
  auto brightness = [&](std::size_t entry) {
    return 3 * byteAt(file, 16 + 3 * entry) + 6 * byteAt(file, 17 + 3 * entry) + byteAt(file, 18 + 3 * entry);
  };
  // Strictly brighter, so equal entries leave the bits uninverted; white before black compares
  // 2550 with 0.
  const bool inverted = brightness(0) > brightness(1);
  pcx::ScanLines scan;
  scan.lineBytes = lineBytes;
  scan.cells = width / 6;
  scan.inverted = inverted;
  pcx::CellRowScratch scratch = pcx::makeCellRowScratch(scan);
  pcx::ByteSource rows = pcx::memorySource(from(file, 128));
  Bytes levels, row(scan.cells);
  // Leftover lines are dropped: height 13 gives 2 cell rows.
  for (std::size_t r = 0; r < height / 6; ++r) {
    pcx::plain::readCellRow(rows, scan, scratch, row);
    if (rows.overrun) return std::nullopt;
    levels.insert(levels.end(), row.begin(), row.end());
  }
  return levels;
}

GrayFile readGrayFile(std::span<const std::uint8_t> file) {
  GrayFile gray;
  if (file.size() < 128 + 769) return gray;
  gray.header.assign(file.begin(), file.begin() + 128);
  gray.width = (wordAt(file, 8) + 1) & 0xFFFFu;
  gray.height = (wordAt(file, 10) + 1) & 0xFFFFu;
  gray.rowLength = std::max<std::size_t>(wordAt(file, 66), gray.width);
  const std::size_t paletteAt = file.size() - 769;
  gray.palette.assign(file.begin() + static_cast<std::ptrdiff_t>(paletteAt), file.end());
  std::size_t at = 128;
  for (std::size_t y = 0; y < gray.height; ++y) {
    std::size_t filled = 0;
    while (filled < gray.rowLength) {
      if (at >= paletteAt) return gray;
      std::uint8_t value = file[at++];
      std::size_t count = 1;
      // 193 to 255 repeat the next byte 1 to 63 times; 192 is a literal.
      if (value > 192) {
        count = value - 192u;
        if (at >= paletteAt) return gray;
        value = file[at++];
      }
      // A run may not cross a row's end.
      if (filled + count > gray.rowLength) return gray;
      gray.pixels.insert(gray.pixels.end(), count, value);
      filled += count;
    }
  }
  // Reached only with all rows filled; spare bytes before the palette make this false.
  gray.wellFormed = at == paletteAt;
  return gray;
}

}  // namespace fuzz
