#pragma once
// A second, deliberately plain PCX row codec that the harnesses hold the
// project's codec against. It shares no code with src/pcx: it works on a
// byte array, one byte at a time, the slow obvious way.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "fuzz_support.h"

namespace fuzz {

// Hands out the bytes of an array; past its end it hands out 0 and
// remembers that the data ran out.
struct ByteReader {
  std::span<const std::uint8_t> data;
  std::size_t at = 0;
  bool ranOut = false;

  std::uint8_t next() {
    if (at < data.size()) return data[at++];
    ranOut = true;
    return 0;
  }
};

// Decodes one coded row of the given length: a byte of 193..255 repeats the
// next byte (byte - 192) times, any other byte stands for itself; a run
// reaching past the row's end is consumed whole and its excess dropped.
Bytes decodeRow(ByteReader& in, std::size_t length);

// The cell levels of the next six scan lines of a monochrome scan: for cell
// c, the white pixels among columns 6c .. 6c + 5. Pixel x is bit 7 - x % 8 of
// line byte x / 8, white when set (clear if inverted); pixels past the line's
// lineBytes bytes are black.
Bytes cellRow(ByteReader& in, std::size_t width, std::size_t lineBytes, bool inverted);

// The cell levels of a whole monochrome scan file, row after row, as both
// programs must find them: lines of max(BytesPerLine, width / 8) bytes, bits
// read inverted when the colour map's entry 0 is brighter than entry 1.
// Nothing when the lines end before the last whole row of cells.
std::optional<Bytes> scanCellLevels(std::span<const std::uint8_t> file);

// The row's code as the converter must write it: runs of 2..63 as a count
// byte and the value, a lone value bare, longer runs cut into runs of 63.
Bytes encodeRow(std::span<const std::uint8_t> row);

// An 8-bit PCX file as the converter writes it, taken apart.
struct GrayFile {
  Bytes header;               // 128 bytes
  std::size_t width = 0;      // Xmax + 1
  std::size_t height = 0;     // Ymax + 1
  std::size_t rowLength = 0;  // coded values per row: max(BytesPerLine, width)
  Bytes pixels;               // rowLength per row
  Bytes palette;              // the last 769 bytes
  bool wellFormed = false;    // every run inside its row, rows end at the palette
};

GrayFile readGrayFile(std::span<const std::uint8_t> file);

}  // namespace fuzz
