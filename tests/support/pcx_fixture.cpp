/*
 * Builds PCX and DCX files in memory from pixel arrays, and takes such files apart again so that
 * tests can compare pixels. A builder starts from baseHeader, overwrites the fields its options or
 * layout change, packs the pixels of a row into bytes and hands them to appendRow. The noise
 * images depend on nothing but their size, seed and density, so a test gets the same bytes on each
 * run. decode8Bit has its own run-length loop and does not go through the plain codec.
 */
#include "support/pcx_fixture.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "pcx/row_codec_plain.h"

namespace fixture {

// Bits above the low 16 are dropped, and at + 1 must lie inside the vector. 300 (0x012C) is stored
// as 0x2C, 0x01.
void putWord(Bytes& header, std::size_t at, int value) {
  header[at] = static_cast<std::uint8_t>(value & 0xFF);
  header[at + 1] = static_cast<std::uint8_t>((value >> 8) & 0xFF);
}

namespace {

// Advances the caller's state and returns its bits 16 to 30, so 0 to 32767. The unsigned
// arithmetic wraps by definition, which keeps the sequence the same everywhere.
unsigned nextRandom(unsigned& state) {
  state = state * 1103515245u + 12345u;
  return (state >> 16) & 0x7FFFu;
}

// Describes a run-length coded image of one plane with its window at 0, 0; callers overwrite what
// differs. The colour map in bytes 16 to 63 stays zero. bytesPerLine counts one plane.
Bytes baseHeader(int width, int height, int bitsPerPixel, int bytesPerLine) {
  Bytes header(128, 0);
  header[0] = 10;
  header[1] = 5;
  header[2] = 1;
  header[3] = static_cast<std::uint8_t>(bitsPerPixel);
  // The window's last column and row are inclusive: a width of 640 is stored as 639.
  putWord(header, 8, width - 1);
  putWord(header, 10, height - 1);
  putWord(header, 12, 300);
  putWord(header, 14, 300);
  header[65] = 1;
  putWord(header, 66, bytesPerLine);
  putWord(header, 68, 1);
  return header;
}

// Appends one row: coded by the plain codec, or as it is.
void appendRow(Bytes& file, const std::vector<std::uint8_t>& row, bool stored) {
  if (stored)
    file.insert(file.end(), row.begin(), row.end());
  else
    pcx::plain::appendCodedRow(file, row);
}

}  // namespace

Scan noiseScan(int width, int height, unsigned seed, int whitePercent) {
  Scan scan{width, height, std::vector<std::uint8_t>(static_cast<std::size_t>(width * height))};
  // The remainder is 0 to 99, so 0 percent gives no white pixel and 100 percent gives white ones
  // alone.
  for (auto& pixel : scan.white) pixel = nextRandom(seed) % 100 < static_cast<unsigned>(whitePercent) ? 1 : 0;
  return scan;
}

Bytes monoPcx(const Scan& scan, const MonoOptions& options) {
  const int packed = (scan.width + 7) / 8;
  // A width of 17 needs 3 bytes, which become 4; a width of 9 needs 2 and keeps them.
  const int bytesPerLine = options.bytesPerLine >= 0 ? options.bytesPerLine : (packed + 1) / 2 * 2;
  Bytes file = baseHeader(scan.width, scan.height, 1, bytesPerLine);
  putWord(file, 4, options.xmin);  // readers take the image from column 0 all the same
  if (options.stored) file[2] = 0;
  // 16-colour map: entry 0 and 1 are the colours of bit values 0 and 1.
  const std::uint8_t first = options.whiteFirstMap ? 255 : 0;
  // Entry 0 fills bytes 16 to 18 and entry 1 bytes 19 to 21, one black and the other white.
  for (int c = 0; c < 3; ++c) {
    file[static_cast<std::size_t>(16 + c)] = first;
    file[static_cast<std::size_t>(19 + c)] = static_cast<std::uint8_t>(255 - first);
  }
  std::vector<std::uint8_t> all;
  for (int y = 0; y < scan.height; ++y) {
    std::vector<std::uint8_t> line(static_cast<std::size_t>(bytesPerLine), 0);
    // The second condition stops at the end of a line that is shorter than the width needs; the
    // pixels beyond it are left out.
    for (int x = 0; x < scan.width && x / 8 < bytesPerLine; ++x) {
      // A set bit selects entry 1, which is black when the map starts with white, so the test on
      // the pixel turns round with the map.
      const bool bit = options.whiteFirstMap ? scan.at(x, y) == 0 : scan.at(x, y) == 1;
      // The leftmost pixel is the top bit: x = 10 sets 0x20 in byte 1.
      if (bit) line[static_cast<std::size_t>(x / 8)] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
    }
    if (options.runsAcrossLines)
      all.insert(all.end(), line.begin(), line.end());
    else
      appendRow(file, line, options.stored);
  }
  // Given the whole image as one row, the codec can let a run continue from one line into the
  // next.
  if (options.runsAcrossLines) appendRow(file, all, options.stored);
  return file;
}

// Summing works because white is stored as 1; a level is 0 to 36. Columns and rows that do not
// fill a cell are ignored: a width of 20 gives 3 cells and leaves 2 columns out.
std::vector<std::uint8_t> cellLevels(const Scan& scan) {
  const int cw = scan.width / 6, ch = scan.height / 6;
  std::vector<std::uint8_t> levels(static_cast<std::size_t>(cw * ch), 0);
  for (int cy = 0; cy < ch; ++cy)
    for (int cx = 0; cx < cw; ++cx) {
      int count = 0;
      for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 6; ++x) count += scan.at(cx * 6 + x, cy * 6 + y);
      levels[static_cast<std::size_t>(cy * cw + cx)] = static_cast<std::uint8_t>(count);
    }
  return levels;
}

// Pixels and palette draw on one sequence, pixels first, so the palette depends on the image's
// size as well as the seed. Swapping the loops would change both.
Indexed noiseIndexed(int width, int height, unsigned seed) {
  Indexed image{width, height, std::vector<std::uint8_t>(static_cast<std::size_t>(width * height))};
  for (auto& pixel : image.pixels) pixel = static_cast<std::uint8_t>(nextRandom(seed) & 0xFF);
  for (auto& component : image.palette) component = static_cast<std::uint8_t>(nextRandom(seed) & 0xFF);
  return image;
}

Bytes colourPcx(const Indexed& image, int bytesPerLine, bool stored) {
  if (bytesPerLine < 0) bytesPerLine = (image.width + 1) / 2 * 2;
  Bytes file = baseHeader(image.width, image.height, 8, bytesPerLine);
  if (stored) file[2] = 0;
  for (int y = 0; y < image.height; ++y) {
    std::vector<std::uint8_t> row(static_cast<std::size_t>(bytesPerLine), 0);
    // Pixels past a short row are dropped; bytes past the width stay 0.
    for (int x = 0; x < image.width && x < bytesPerLine; ++x)
      row[static_cast<std::size_t>(x)] = image.pixels[static_cast<std::size_t>(y * image.width + x)];
    appendRow(file, row, stored);
  }
  // The marker byte and 768 palette bytes follow the rows uncoded, 769 bytes in all, where
  // decode8Bit looks for them.
  file.push_back(12);
  file.insert(file.end(), image.palette.begin(), image.palette.end());
  return file;
}

// Changes its own copy and leaves the palette alone. colours must not be 0. The result holds the
// indices that layoutPcx stores for a layout of that many colours.
Indexed withColours(Indexed image, int colours) {
  for (auto& pixel : image.pixels) pixel = static_cast<std::uint8_t>(pixel % colours);
  return image;
}

Bytes layoutPcx(const Indexed& image, ColourLayout layout, const ColourOptions& options) {
  struct Shape {
    int planes, bits;
  };
  Shape shape{};
  // A new layout needs a case here: shape would otherwise stay zero, and perByte below divides by
  // its bits.
  switch (layout) {
    case ColourLayout::rgb: shape = {3, 8}; break;
    case ColourLayout::rgbPlus: shape = {4, 8}; break;
    case ColourLayout::planes16: shape = {4, 1}; break;
    case ColourLayout::packed16: shape = {1, 4}; break;
    case ColourLayout::planes8: shape = {3, 1}; break;
    case ColourLayout::planes4: shape = {2, 1}; break;
    case ColourLayout::packed4: shape = {1, 2}; break;
  }
  // Bytes for one plane: 10 pixels of 4 bits need 5, rounded up to 6.
  const int needed = (image.width * shape.bits + 7) / 8;
  const int bytesPerLine = options.bytesPerLine < 0 ? (needed + 1) / 2 * 2 : options.bytesPerLine;
  Bytes file = baseHeader(image.width, image.height, shape.bits, bytesPerLine);
  file[65] = static_cast<std::uint8_t>(shape.planes);
  if (options.stored) file[2] = 0;
  putWord(file, 4, options.xmin);
  // Xmax moves with Xmin, so the window keeps the image's width, unlike in monoPcx.
  putWord(file, 8, options.xmin + image.width - 1);
  std::copy_n(image.palette.begin(), 48, file.begin() + 16);
  unsigned noise = 77;
  const auto plane = static_cast<std::size_t>(bytesPerLine);
  for (int y = 0; y < image.height; ++y) {
    // The planes lie one after another in the line, plane p starting at p * plane.
    std::vector<std::uint8_t> line(plane * static_cast<std::size_t>(shape.planes), 0);
    for (int x = 0; x < image.width; ++x) {
      const std::uint8_t index = image.pixels[static_cast<std::size_t>(y * image.width + x)];
      const auto ux = static_cast<std::size_t>(x);
      if (shape.bits == 8) {
        // Without this check a column past a short plane would land in the next plane.
        if (ux >= plane) continue;
        for (std::size_t p = 0; p < 3; ++p) line[p * plane + ux] = image.palette[3u * index + p];
        if (shape.planes == 4) line[3 * plane + ux] = static_cast<std::uint8_t>(nextRandom(noise));
        continue;
      }
      const auto perByte = static_cast<std::size_t>(8 / shape.bits);
      if (ux / perByte >= plane) continue;
      // The first pixel of a byte takes its highest bits: with 4 bits the shifts are 4, 0; with 2
      // bits they are 6, 4, 2, 0.
      const auto shift = static_cast<unsigned>(8 - shape.bits * static_cast<int>(ux % perByte + 1));
      const unsigned colours = 1u << (shape.bits * shape.planes);
      const unsigned value = index % colours;
      for (std::size_t p = 0; p < static_cast<std::size_t>(shape.planes); ++p) {
        // A single plane takes the whole value; several take one bit each, the lowest in plane 0.
        // Value 5 over 3 planes sets planes 0 and 2.
        const unsigned bits = shape.planes == 1 ? value : (value >> p) & 1u;
        line[p * plane + ux / perByte] =
            static_cast<std::uint8_t>(line[p * plane + ux / perByte] | bits << shift);
      }
    }
    appendRow(file, line, options.stored);
  }
  return file;
}

// Each early return leaves wellFormed false and keeps what was decoded up to there.
Decoded decode8Bit(const Bytes& file) {
  Decoded decoded;
  if (file.size() < 128 + 769) return decoded;
  decoded.header.assign(file.begin(), file.begin() + 128);
  auto word = [&](std::size_t at) { return file[at] | (file[at + 1] << 8); };
  decoded.width = std::max(0, word(8) - word(4) + 1);
  decoded.height = std::max(0, word(10) - word(6) + 1);
  decoded.bytesPerLine = word(66);
  if (file[2] != 1 || decoded.bytesPerLine < decoded.width) return decoded;
  // The palette is found by its distance from the end, and its position bounds the row data below.
  const std::size_t paletteAt = file.size() - 769;
  decoded.palette.assign(file.begin() + static_cast<std::ptrdiff_t>(paletteAt), file.end());
  std::size_t at = 128;
  const std::size_t rowLength = static_cast<std::size_t>(decoded.bytesPerLine);
  for (int y = 0; y < decoded.height; ++y) {
    std::size_t filled = 0;
    while (filled < rowLength) {
      if (at >= paletteAt) return decoded;
      std::uint8_t b = file[at++];
      std::size_t count = 1;
      // A byte above 192 is a count for the byte after it: 195, 7 gives three pixels of 7. Here
      // 192 itself is taken as a pixel.
      if (b > 192) {
        count = b - 192u;
        if (at >= paletteAt) return decoded;
        b = file[at++];
      }
      if (filled + count > rowLength) return decoded;  // a run across rows
      decoded.pixels.insert(decoded.pixels.end(), count, b);
      filled += count;
    }
  }
  // Bytes left over between the last row and the palette also make the file not well formed.
  decoded.wellFormed = at == paletteAt;
  return decoded;
}

namespace {
void putLong(Bytes& bytes, std::size_t at, std::uint32_t value) {
  for (std::size_t i = 0; i < 4; ++i) bytes[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
}
std::uint32_t longAt(const Bytes& bytes, std::size_t at) {
  std::uint32_t value = 0;
  // Widening before the shift keeps the top byte from being shifted into the sign bit of an int.
  for (std::size_t i = 0; i < 4; ++i) value |= std::uint32_t{bytes[at + i]} << (8 * i);
  return value;
}
}  // namespace

// The number and 1024 offsets of 4 bytes make 4100 bytes; more pages than that do not fit the
// table.
Bytes dcxFile(const std::vector<Bytes>& pages) {
  Bytes file(4100, 0);
  putLong(file, 0, 987654321);
  for (std::size_t k = 0; k < pages.size(); ++k) {
    // The size before the page is appended is its start: pages of 200 and 300 bytes get offsets
    // 4100 and 4300.
    putLong(file, 4 + 4 * k, static_cast<std::uint32_t>(file.size()));
    file.insert(file.end(), pages[k].begin(), pages[k].end());
  }
  return file;
}

std::vector<Bytes> dcxPages(const Bytes& file) {
  if (file.size() < 8 || longAt(file, 0) != 987654321) return {};
  std::vector<std::uint32_t> offsets;
  for (std::size_t at = 4; at + 4 <= file.size() && offsets.size() < 1024; at += 4) {
    const std::uint32_t offset = longAt(file, at);
    if (offset == 0) break;
    offsets.push_back(offset);
  }
  std::vector<Bytes> pages;
  for (std::size_t k = 0; k < offsets.size(); ++k) {
    const std::size_t end = k + 1 < offsets.size() ? offsets[k + 1] : file.size();
    // Offsets must rise strictly and stay inside the file; one that does not rejects the whole
    // table.
    if (offsets[k] >= end || end > file.size()) return {};
    pages.emplace_back(file.begin() + offsets[k], file.begin() + static_cast<std::ptrdiff_t>(end));
  }
  return pages;
}

// A file that cannot be opened gives an empty result.
Bytes readFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void writeFile(const std::filesystem::path& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

void writeFile(const std::filesystem::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
}

}  // namespace fixture
