#pragma once
// PCX file layout as both programs read it and the converter writes it:
//
//   offset 0     128-byte header (fields below, little-endian 16-bit words)
//   offset 128   image rows, run-length coded (row_codec.h), or stored as
//                they are when the Encoding byte is 0
//   end - 769    256-colour files only: marker 12, then 256 RGB triples
//
// Colour images of 16, 8 or 4 colours take their colours from the header's
// 16-entry colour map instead, and true-colour images store every pixel's
// red, green and blue in planes of their own. An 8-bit file whose rows run
// to the file's very end, with no palette block, is a gray image.
//
//   off width field          off width field
//     0  1  Manufacturer      16  48  Colormap (16 RGB triples)
//     1  1  Version           64   1  Reserved
//     2  1  Encoding          65   1  NPlanes
//     3  1  BitsPerPixel      66   2  BytesPerLine
//     4  2  Xmin              68   2  PaletteInfo
//     6  2  Ymin              70   2  HscreenSize
//     8  2  Xmax              72   2  VscreenSize
//    10  2  Ymax              74  54  Filler
//    12  2  HDpi
//    14  2  VDpi
//
// The header is kept verbatim; the converter rewrites only the bytes that
// makeGrayHeader names and copies every other byte to its output unchanged.

#include <array>
#include <cstddef>
#include <cstdint>
#include <iterator>

#include "pcx/cell_level.h"
#include "pcx/words.h"

namespace pcx {

inline constexpr std::size_t kHeaderSize = 128;
inline constexpr std::size_t kPaletteBlockSize = 769;
inline constexpr std::uint8_t kPaletteMarker = 12;
inline constexpr std::uint8_t kPcxManufacturer = 10;
inline constexpr int kHeaderMapEntries = 16;

namespace field {
inline constexpr std::size_t kManufacturer = 0;
inline constexpr std::size_t kVersion = 1;
inline constexpr std::size_t kEncoding = 2;
inline constexpr std::size_t kBitsPerPixel = 3;
inline constexpr std::size_t kXmin = 4;
inline constexpr std::size_t kYmin = 6;
inline constexpr std::size_t kXmax = 8;
inline constexpr std::size_t kYmax = 10;
inline constexpr std::size_t kHDpi = 12;
inline constexpr std::size_t kVDpi = 14;
inline constexpr std::size_t kVDpiLow = 14;
inline constexpr std::size_t kColormap = 16;
inline constexpr std::size_t kNPlanes = 65;
inline constexpr std::size_t kBytesPerLine = 66;
inline constexpr std::size_t kPaletteInfo = 68;
inline constexpr std::size_t kPaletteInfoLow = 68;
}  // namespace field

struct PcxHeader {
  std::array<std::uint8_t, kHeaderSize> bytes{};

  std::uint16_t word(std::size_t offset) const {
    return readLittleField<std::uint16_t>(bytes.data() + offset);
  }
  void setWord(std::size_t offset, std::uint16_t value) { writeLittleField(bytes.data() + offset, value); }
};

// What a file holds, told by its planes and bits per pixel alone.
// unrecognised stays last: the kinds before it are counted up to it.
enum class PcxKind {
  monochrome,      // 1 plane of 1 bit: a scan
  colour256,       // 1 plane of 8 bits, the palette block at the end (or none: gray)
  trueColour,      // 3 planes of 8 bits (red, green, blue), or 4 with a fourth ignored
  colour16Planes,  // 4 planes of 1 bit, colours from the header's map
  colour16Packed,  // 1 plane of 4 bits, colours from the header's map
  colour8Planes,   // 3 planes of 1 bit, colours from the map's first eight entries
  colour4Planes,   // 2 planes of 1 bit, colours from the map's first four entries
  colour4,         // 1 plane of 2 bits, colours from the map's first four entries
  unrecognised,
};
inline constexpr std::size_t kKindCount = static_cast<std::size_t>(PcxKind::unrecognised);

// The kind of every layout the converter takes; any other pair of planes
// and bits is unrecognised.
struct KindOfLayout {
  std::uint8_t planes = 0;
  std::uint8_t bits = 0;
  PcxKind kind = PcxKind::unrecognised;
};
inline constexpr KindOfLayout kKnownLayouts[] = {
    {1, 1, PcxKind::monochrome},
    {1, 8, PcxKind::colour256},
    {3, 8, PcxKind::trueColour},
    {4, 8, PcxKind::trueColour},
    {4, 1, PcxKind::colour16Planes},
    {1, 4, PcxKind::colour16Packed},
    {3, 1, PcxKind::colour8Planes},
    {2, 1, PcxKind::colour4Planes},
    {1, 2, PcxKind::colour4},
};

// Where a kind's colours come from.
enum class ColourSource {
  scanBits,      // white and black, the colour map telling which bit is white
  paletteBlock,  // the block after the rows (gray when there is none)
  headerMap,     // the header's 16-entry colour map
  ownPlanes,     // each pixel's red, green and blue planes
};

// How a kind's size is read from the header's window.
enum class SizeRule {
  // Xmax + 1 by Ymax + 1: the scans and 256-colour images, as these
  // programs have always read them, whatever Xmin and Ymin say.
  fromOrigin,
  // Xmax - Xmin + 1 by Ymax - Ymin + 1, as the writers of the other kinds
  // mean it.
  window,
};

// What each kind is, one row a kind in the order of PcxKind.
struct KindTraits {
  PcxKind kind;
  ColourSource colours;
  SizeRule size;
};
inline constexpr KindTraits kKindTraits[] = {
    {PcxKind::monochrome, ColourSource::scanBits, SizeRule::fromOrigin},
    {PcxKind::colour256, ColourSource::paletteBlock, SizeRule::fromOrigin},
    {PcxKind::trueColour, ColourSource::ownPlanes, SizeRule::window},
    {PcxKind::colour16Planes, ColourSource::headerMap, SizeRule::window},
    {PcxKind::colour16Packed, ColourSource::headerMap, SizeRule::window},
    {PcxKind::colour8Planes, ColourSource::headerMap, SizeRule::window},
    {PcxKind::colour4Planes, ColourSource::headerMap, SizeRule::window},
    {PcxKind::colour4, ColourSource::headerMap, SizeRule::window},
};

// Every kind has its row of traits, in order, and at least one layout: a
// kind added without them does not build.
constexpr bool everyKindDescribed() {
  if (std::size(kKindTraits) != kKindCount) return false;
  for (std::size_t k = 0; k < kKindCount; ++k) {
    if (kKindTraits[k].kind != static_cast<PcxKind>(k)) return false;
    bool laidOut = false;
    for (const KindOfLayout& known : kKnownLayouts)
      laidOut = laidOut || known.kind == static_cast<PcxKind>(k);
    if (!laidOut) return false;
  }
  return true;
}
static_assert(everyKindDescribed(), "every kind needs its traits and a layout");

// The traits of a kind other than unrecognised.
constexpr const KindTraits& kindTraits(PcxKind kind) { return kKindTraits[static_cast<std::size_t>(kind)]; }

// How the rows of a file are stored, told by the Encoding byte.
enum class RowCoding {
  runLength,  // any Encoding but 0 (1 is the one PCX writers use)
  stored,     // Encoding 0: every byte a value, 192..255 included
};

struct ImageSize {
  std::uint16_t width = 0;
  std::uint16_t height = 0;
};

struct Rgb {
  std::uint8_t red = 0, green = 0, blue = 0;
};

// The 769-byte block that ends a 256-colour file: marker, then 256 triples.
struct PaletteBlock {
  std::array<std::uint8_t, kPaletteBlockSize> bytes{};

  Rgb entry(int k) const {
    const auto at = static_cast<std::size_t>(1 + 3 * k);
    return {bytes[at], bytes[at + 1], bytes[at + 2]};
  }
  void setEntry(int k, Rgb colour) {
    const auto at = static_cast<std::size_t>(1 + 3 * k);
    bytes[at] = colour.red;
    bytes[at + 1] = colour.green;
    bytes[at + 2] = colour.blue;
  }
};

// Kind rule: the entry of kKnownLayouts for the header's NPlanes and
// BitsPerPixel; no other field takes part.
PcxKind classifyPcx(const PcxHeader& header);

// The coding of the header's rows.
RowCoding rowCoding(const PcxHeader& header);

// The size by the kind's rule (an unrecognised kind's from the origin), in
// 16-bit arithmetic: from the origin, Xmax + 1 by Ymax + 1, so that an Xmax
// of 65535 gives width 0; by the window, Xmax - Xmin + 1 by Ymax - Ymin + 1,
// 0 where a minimum is above its maximum.
ImageSize pcxImageSize(const PcxHeader& header);

// Bytes stored for each plane of a row, the one rule every reader of rows
// takes: at least the header's BytesPerLine, and never less than the width
// needs at the header's bits per pixel, ceil(width x bits / 8), so that a
// missing or foreign BytesPerLine falls back to the width alone. A scan (one
// plane of 1 bit) needs only floor(width / 8): the last pixels of a width
// that is not a multiple of 8 belong to no cell.
std::size_t rowPlaneBytes(const PcxHeader& header);

// Bytes stored for a whole row: every plane, one after another.
std::size_t rowBytes(const PcxHeader& header);

// The reduced size of a monochrome scan: one pixel per whole 6 x 6 cell.
ImageSize reducedSize(ImageSize scan);

// Rewrites a monochrome header in place into the header of the 8-bit gray
// output of the given size. Every byte not named here keeps its input value.
// The scan is read from column 0 and row 0 whatever its window minima say,
// so the output's window starts there too: readers take the width as
// Xmax - Xmin + 1, and a kept minimum would cut the image short.
// The output's rows are run-length coded, whatever the scan's were.
void makeGrayHeader(PcxHeader& header, ImageSize output);

// Rewrites a 256-colour header in place into the header of its gray
// output, whose rows are rowLength values: Version 5 (a palette block
// follows), Encoding 1 (the rows are run-length coded) and BytesPerLine
// raised to rowLength where it was shorter. Every other byte is kept.
void makeCopiedHeader(PcxHeader& header, std::size_t rowLength);

// The header of the 256-colour gray image made from a true-colour, 16-, 8-
// or 4-colour image: Version 5, one plane of 8 bits, PaletteInfo 1 and
// BytesPerLine the width rounded up to even. The window (Xmin .. Ymax) and
// the resolution (HDpi, VDpi) are kept; every other byte is that of a fresh
// header (Manufacturer 10, Encoding 1, the rest zero), so that no colour
// map or screen size of the colour image is taken for the gray one's.
PcxHeader makeColourGrayHeader(const PcxHeader& colour);

// The width rounded up to even (65535 stays odd, as 16 bits hold no
// more): the BytesPerLine of a gray image made from a colour image.
std::uint16_t evenRowLength(std::uint16_t width);

// The header's colour map as a palette block: entries 0..15 from the map,
// the rest black. An 8- or 4-colour image reads only the first eight or four.
PaletteBlock headerMapPalette(const PcxHeader& header);

// The palette of an 8-bit image without a palette block: entry k gray k.
PaletteBlock grayRampPalette();

// True when the header's 16-colour map says that a clear bit is the white
// pixel: entry 0 is a brighter gray than entry 1. Some tools write 1-bit
// files from a white-first palette with set bits standing for black.
bool scanBitsInverted(const PcxHeader& header);

// Where the 769-byte palette block of an image that runs from start to end
// of its file begins; -1 when the image is too short to hold a header and
// a block.
std::int64_t paletteBlockStart(std::int64_t start, std::int64_t end);

// Whether the block read at paletteBlockStart is one: it starts with the
// marker 12.
inline bool isPaletteBlock(const PaletteBlock& block) { return block.bytes[0] == kPaletteMarker; }

}  // namespace pcx
