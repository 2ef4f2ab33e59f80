#pragma once
// Test fixtures: PCX files built from pixels, their rows coded by the plain
// codec, and the results expected of them, worked out from the pixels.

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace fixture {

using Bytes = std::vector<std::uint8_t>;

// Stores a 16-bit little-endian word at the offset.
void putWord(Bytes& bytes, std::size_t at, int value);

// A monochrome scan, one byte per pixel: 1 white, 0 black.
struct Scan {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> white;
  std::uint8_t& at(int x, int y) { return white[static_cast<std::size_t>(y * width + x)]; }
  std::uint8_t at(int x, int y) const { return white[static_cast<std::size_t>(y * width + x)]; }
};

// A scan whose pixels follow a fixed pseudo-random pattern, with white
// pixels at the given density in percent.
Scan noiseScan(int width, int height, unsigned seed, int whitePercent = 50);

struct MonoOptions {
  int bytesPerLine = -1;         // -1: ceil(width / 8) rounded up to even
  bool runsAcrossLines = false;  // code the whole image as one stream
  bool whiteFirstMap = false;    // colour map white, black; set bits black
  std::uint16_t xmin = 0;        // Xmax stays width - 1 whatever this is
  bool stored = false;           // Encoding 0: the lines as they are, not coded
};

// A standard 1-bit PCX file of the scan.
Bytes monoPcx(const Scan& scan, const MonoOptions& options = {});

// The cell levels the converter must find: white pixels per 6 x 6 cell,
// row by row, (width / 6) x (height / 6) of them.
std::vector<std::uint8_t> cellLevels(const Scan& scan);

// An 8-bit image with its palette: one index per pixel, 256 RGB triples.
struct Indexed {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> pixels;
  std::vector<std::uint8_t> palette = std::vector<std::uint8_t>(768, 0);
};

Indexed noiseIndexed(int width, int height, unsigned seed);

// A 256-colour PCX file; bytesPerLine -1 means the width rounded up to even;
// stored: Encoding 0, the rows as they are.
Bytes colourPcx(const Indexed& image, int bytesPerLine = -1, bool stored = false);

// The colour layouts besides 256 colours, as planes x bits per pixel.
enum class ColourLayout {
  rgb,       // 3 planes of 8 bits: the palette colour of each index
  rgbPlus,   // 4 planes of 8 bits, the fourth holding noise
  planes16,  // 4 planes of 1 bit: indices 0..15, bit p in plane p
  packed16,  // 1 plane of 4 bits
  planes8,   // 3 planes of 1 bit: indices 0..7
  planes4,   // 2 planes of 1 bit: indices 0..3
  packed4,   // 1 plane of 2 bits
};

struct ColourOptions {
  int bytesPerLine = -1;   // per plane; -1: what the width needs, rounded up to even
  bool stored = false;     // Encoding 0: the rows as they are, not coded
  std::uint16_t xmin = 0;  // the window starts there: Xmax is xmin + width - 1
};

// The image stored in that layout, each row's planes coded as one line by
// the plain codec (so runs cross from plane to plane). The 16, 8 and
// 4-colour layouts take the indices modulo 16, 8 or 4 and the palette's
// first 16 entries as the header's map; the true-colour ones store each pixel's
// palette colour.
Bytes layoutPcx(const Indexed& image, ColourLayout layout, const ColourOptions& options = {});

// The same image's indices taken modulo colours (16, 4, or 256 for none).
Indexed withColours(Indexed image, int colours);

// A decoded 8-bit PCX file as written by the converter, read as its peers
// read it: Xmax - Xmin + 1 by Ymax - Ymin + 1 pixels, rows of BytesPerLine.
struct Decoded {
  Bytes header;  // 128 bytes
  int width = 0, height = 0, bytesPerLine = 0;
  std::vector<std::uint8_t> pixels;  // bytesPerLine per row
  Bytes palette;                     // 769 bytes
  // Run-length coded, BytesPerLine at least the width, every run inside
  // its row, rows ending exactly at the palette.
  bool wellFormed = false;
};
Decoded decode8Bit(const Bytes& file);

// A multi-page fax (DCX) of these whole PCX files: the DCX number, a table
// of 1024 offsets (zeros after the last page), then the pages in order
// from byte 4100.
Bytes dcxFile(const std::vector<Bytes>& pages);

// The pages of a DCX as its table lists them, each to the next page's
// start or the file's end; empty when the table does not hold.
std::vector<Bytes> dcxPages(const Bytes& file);

Bytes readFile(const std::filesystem::path& path);
void writeFile(const std::filesystem::path& path, const Bytes& bytes);
void writeFile(const std::filesystem::path& path, const std::string& text);

}  // namespace fixture
