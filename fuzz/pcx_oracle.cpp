#include "pcx_oracle.h"

#include <algorithm>

namespace fuzz {

Bytes decodeRow(ByteReader& in, std::size_t length) {
  Bytes row;
  row.reserve(length);
  while (row.size() < length) {
    const std::uint8_t coded = in.next();
    if (coded > 192) {
      const std::uint8_t value = in.next();
      for (int k = 0; k < coded - 192; ++k)
        if (row.size() < length) row.push_back(value);
    } else {
      row.push_back(coded);
    }
  }
  return row;
}

Bytes cellRow(ByteReader& in, std::size_t width, std::size_t lineBytes, bool inverted) {
  const std::size_t cells = width / 6;
  Bytes levels(cells, 0);
  for (int line = 0; line < 6; ++line) {
    const Bytes bytes = decodeRow(in, lineBytes);
    for (std::size_t c = 0; c < cells; ++c) {
      for (std::size_t x = 6 * c; x < 6 * c + 6; ++x) {
        if (x / 8 >= lineBytes) continue;  // past the stored line: black
        const bool set = ((bytes[x / 8] >> (7 - x % 8)) & 1) != 0;
        if (set != inverted) ++levels[c];
      }
    }
  }
  return levels;
}

std::optional<Bytes> scanCellLevels(std::span<const std::uint8_t> file) {
  const std::size_t width = (wordAt(file, 8) + 1) & 0xFFFFu;
  const std::size_t height = (wordAt(file, 10) + 1) & 0xFFFFu;
  const std::size_t lineBytes = std::max<std::size_t>(wordAt(file, 66), width / 8);
  auto brightness = [&](std::size_t entry) {
    return 3 * byteAt(file, 16 + 3 * entry) + 6 * byteAt(file, 17 + 3 * entry) + byteAt(file, 18 + 3 * entry);
  };
  const bool inverted = brightness(0) > brightness(1);
  ByteReader rows{from(file, 128)};
  Bytes levels;
  for (std::size_t r = 0; r < height / 6; ++r) {
    const Bytes row = cellRow(rows, width, lineBytes, inverted);
    if (rows.ranOut) return std::nullopt;
    levels.insert(levels.end(), row.begin(), row.end());
  }
  return levels;
}

Bytes encodeRow(std::span<const std::uint8_t> row) {
  Bytes code;
  std::size_t i = 0;
  while (i < row.size()) {
    std::size_t run = 1;
    while (i + run < row.size() && row[i + run] == row[i]) ++run;
    const std::uint8_t value = row[i];
    i += run;
    while (run > 0) {
      const std::size_t piece = std::min<std::size_t>(run, 63);
      if (piece > 1) code.push_back(static_cast<std::uint8_t>(192 + piece));
      code.push_back(value);
      run -= piece;
    }
  }
  return code;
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
  gray.wellFormed = at == paletteAt;
  return gray;
}

}  // namespace fuzz
