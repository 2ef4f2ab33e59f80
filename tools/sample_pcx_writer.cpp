// The header as PCX files carry it, written field by field; the rows are
// coded by the plain codec.
#include "sample_pcx_writer.h"

#include <algorithm>
#include <array>
#include <fstream>
#include <span>
#include <vector>

#include "pcx/row_codec_plain.h"

namespace sample {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Stores the low byte first, as PCX header words are, and drops bits above the low 16, so 65535 is
// the largest value that survives.
void put16(Bytes& header, std::size_t offset, std::uint32_t value) {
  header[offset] = static_cast<std::uint8_t>(value & 0xFF);
  header[offset + 1] = static_cast<std::uint8_t>((value >> 8) & 0xFF);
}

Bytes makeHeader(std::uint32_t width, std::uint32_t height, std::uint32_t dpi, std::uint8_t bitsPerPixel,
                 std::size_t bytesPerLine) {
  Bytes header(128, 0);
  header[0] = 10;  // Manufacturer
  header[1] = 5;   // Version
  header[2] = 1;   // Encoding: run-length
  header[3] = bitsPerPixel;
  // The window holds inclusive last coordinates, its origin left at 0,0 by the zero fill: a width
  // of 600 is stored as 599. A size of 0 would wrap to 65535.
  put16(header, 8, width - 1);
  put16(header, 10, height - 1);
  put16(header, 12, dpi);
  put16(header, 14, dpi);
  header[65] = 1;  // NPlanes
  put16(header, 66, static_cast<std::uint32_t>(bytesPerLine));
  put16(header, 68, 1);  // PaletteInfo: colour / black and white
  return header;
}

bool writeFile(const std::string& path, const Bytes& bytes) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  // Closing flushes the buffer first, so the stream state returned below also covers a failure in
  // that last write.
  file.close();
  return static_cast<bool>(file);
}

}  // namespace

bool writeMonoPcx(const std::string& path, const MonoPage& page, std::uint32_t dpi) {
  // The colour map starts at byte 16 with three bytes an entry, so bytes 19 to 21 are entry 1;
  // entry 0 stays zero.
  Bytes out = makeHeader(page.width, page.height, dpi, 1, page.bytesPerLine);
  // Colour map entry 0 black, entry 1 white: a set bit is white.
  out[19] = out[20] = out[21] = 255;
  for (std::size_t y = 0; y < page.height; ++y) {
    pcx::plain::appendCodedRow(out, std::span(page.bits).subspan(y * page.bytesPerLine, page.bytesPerLine));
  }
  return writeFile(path, out);
}

bool writeIndexedPcx(const std::string& path, const IndexedImage& image, std::uint32_t dpi) {
  // Rounds up to even: width 5 gives 6, width 6 stays 6.
  const std::size_t bytesPerLine = (image.width + 1) / 2 * 2;
  Bytes out = makeHeader(image.width, image.height, dpi, 8, bytesPerLine);
  // Reused for every row; the copy stops at the width, so a pad byte keeps its zero.
  Bytes row(bytesPerLine, 0);
  for (std::size_t y = 0; y < image.height; ++y) {
    std::copy_n(
        image.pixels.begin() + static_cast<std::ptrdiff_t>(y * image.width), image.width, row.begin());
    pcx::plain::appendCodedRow(out, row);
  }
  // Marks the palette; readers look for it 769 bytes before the end, so nothing may follow the 768
  // colour bytes.
  out.push_back(12);
  for (const auto& rgb : image.palette) out.insert(out.end(), rgb.begin(), rgb.end());
  return writeFile(path, out);
}

bool writeTrueColourPcx(const std::string& path, const IndexedImage& image, std::uint32_t dpi) {
  const std::size_t bytesPerLine = (image.width + 1) / 2 * 2;
  Bytes out = makeHeader(image.width, image.height, dpi, 8, bytesPerLine);
  out[65] = 3;  // NPlanes: red, green, blue
  Bytes line(3 * bytesPerLine, 0);
  for (std::size_t y = 0; y < image.height; ++y) {
    for (std::size_t x = 0; x < image.width; ++x) {
      const auto& rgb = image.palette[image.pixels[y * image.width + x]];
      // With width 5 and 6 bytes a plane, pixel 2 goes to bytes 2, 8 and 14.
      for (std::size_t plane = 0; plane < 3; ++plane) line[plane * bytesPerLine + x] = rgb[plane];
    }
    pcx::plain::appendCodedRow(out, line);
  }
  return writeFile(path, out);
}

}  // namespace sample
