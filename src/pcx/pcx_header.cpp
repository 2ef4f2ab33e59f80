/*
 * Derives from a PCX header's raw fields the kind, size, row lengths and palette of an image, and
 * writes the headers of the images made from it. The planes and bits per pixel select the kind,
 * the kind selects how the window fields give the size, and the size in turn sets a lower bound on
 * the row length. The header-making functions either change a header in place or build one from a
 * colour image's fields.
 */
#include "pcx/pcx_header.h"

#include <algorithm>

#include "pcx/tone_scale.h"

namespace pcx {

PcxKind classifyPcx(const PcxHeader& header) {
  const std::uint8_t planes = header.bytes[field::kNPlanes];
  const std::uint8_t bits = header.bytes[field::kBitsPerPixel];
  // The first layout that matches both numbers decides.
  for (const KindOfLayout& known : kKnownLayouts)
    if (known.planes == planes && known.bits == bits) return known.kind;
  return PcxKind::unrecognised;
}

namespace {

// The extent from minimum to maximum, both included, in 16 bits; none where
// the minimum is above the maximum.
std::uint16_t windowExtent(std::uint16_t minimum, std::uint16_t maximum) {
  if (minimum > maximum) return 0;
  // Both ends count: 10 to 19 is 10 pixels. The full range 0 to 65535 wraps to 0 in 16 bits.
  return static_cast<std::uint16_t>(maximum - minimum + 1);
}

SizeRule sizeRuleOf(const PcxHeader& header) {
  const PcxKind kind = classifyPcx(header);
  // An unrecognised layout has no traits to look up, so its size is taken from the origin.
  return kind == PcxKind::unrecognised ? SizeRule::fromOrigin : kindTraits(kind).size;
}

}  // namespace

RowCoding rowCoding(const PcxHeader& header) {
  return header.bytes[field::kEncoding] == 0 ? RowCoding::stored : RowCoding::runLength;
}

ImageSize pcxImageSize(const PcxHeader& header) {
  switch (sizeRuleOf(header)) {
    case SizeRule::fromOrigin:
      // The minimum fields are ignored here: a maximum of 639 gives 640, and 65535 wraps to 0.
      return {static_cast<std::uint16_t>(header.word(field::kXmax) + 1),
              static_cast<std::uint16_t>(header.word(field::kYmax) + 1)};
    case SizeRule::window:
      return {windowExtent(header.word(field::kXmin), header.word(field::kXmax)),
              windowExtent(header.word(field::kYmin), header.word(field::kYmax))};
  }
  return {};
}

std::size_t rowPlaneBytes(const PcxHeader& header) {
  const std::size_t width = pcxImageSize(header).width;
  const std::size_t bits = header.bytes[field::kBitsPerPixel];
  const bool scan = bits == 1 && header.bytes[field::kNPlanes] == 1;
  // A one-plane, one-bit scan counts only whole bytes of pixels, while other layouts round up: 20
  // pixels at one bit need 2 bytes in a scan, but 3 in each plane of a four-plane image.
  const std::size_t needed = scan ? width / 8 : (width * bits + 7) / 8;
  // The header's own length wins when it is larger, so padding at the end of a row is counted too.
  return std::max<std::size_t>(header.word(field::kBytesPerLine), needed);
}

std::size_t rowBytes(const PcxHeader& header) {
  return header.bytes[field::kNPlanes] * rowPlaneBytes(header);
}

ImageSize reducedSize(ImageSize scan) {
  // Pixels that do not fill a whole cell are dropped: with cells of six, 1700 pixels give 283 and
  // leave 2 over.
  return {static_cast<std::uint16_t>(scan.width / kCellSide),
          static_cast<std::uint16_t>(scan.height / kCellSide)};
}

// The low byte of VDpi a scan's gray image carries; its high byte stays the
// scan's. Only that one byte is written, so no reader gets the resolution of
// the reduced image: a 300-dpi scan (0x012C) says 300 x 480 dpi (0x01E0).
constexpr std::uint8_t kGrayImageVDpiLow = 224;

// Rewrites the scan's own header in place, so fields not set here, such as the plane count, keep
// the scan's values. The output must be at least one pixel each way, since the maxima are size
// minus one and 0 would wrap to 65535.
void makeGrayHeader(PcxHeader& header, ImageSize output) {
  header.setWord(field::kXmin, 0);
  header.setWord(field::kYmin, 0);
  header.setWord(field::kXmax, static_cast<std::uint16_t>(output.width - 1));
  header.setWord(field::kYmax, static_cast<std::uint16_t>(output.height - 1));
  header.bytes[field::kVersion] = 5;
  header.bytes[field::kEncoding] = 1;
  header.bytes[field::kBitsPerPixel] = 8;
  header.bytes[field::kVDpiLow] = kGrayImageVDpiLow;
  header.setWord(field::kBytesPerLine, output.width);
  header.bytes[field::kPaletteInfoLow] = 1;
}

void makeCopiedHeader(PcxHeader& header, std::size_t rowLength) {
  header.bytes[field::kVersion] = 5;
  header.bytes[field::kEncoding] = 1;
  // The length is only ever raised, so a longer one in the header stays. rowLength must fit in 16
  // bits, as the cast would cut it.
  if (header.word(field::kBytesPerLine) < rowLength)
    header.setWord(field::kBytesPerLine, static_cast<std::uint16_t>(rowLength));
}

std::uint16_t evenRowLength(std::uint16_t width) {
  // The widest image, 65535 pixels, keeps its odd length: BytesPerLine
  // holds no more.
  if (width == 0xFFFF) return width;
  // Adds one to an odd width: 641 becomes 642, and 640 stays.
  return static_cast<std::uint16_t>(width + (width & 1u));
}

PcxHeader makeColourGrayHeader(const PcxHeader& colour) {
  PcxHeader gray;
  gray.bytes[field::kManufacturer] = kPcxManufacturer;
  gray.bytes[field::kVersion] = 5;
  gray.bytes[field::kEncoding] = 1;
  gray.bytes[field::kBitsPerPixel] = 8;
  for (const std::size_t kept :
       {field::kXmin, field::kYmin, field::kXmax, field::kYmax, field::kHDpi, field::kVDpi})
    gray.setWord(kept, colour.word(kept));
  gray.bytes[field::kNPlanes] = 1;
  // The window is copied unshifted, while the width comes from the colour image's own size rule.
  gray.setWord(field::kBytesPerLine, evenRowLength(pcxImageSize(colour).width));
  gray.setWord(field::kPaletteInfo, 1);
  return gray;
}

PaletteBlock headerMapPalette(const PcxHeader& header) {
  PaletteBlock palette;
  palette.bytes[0] = kPaletteMarker;
  for (int k = 0; k < kHeaderMapEntries; ++k) {
    // Entries are three bytes each, so entry 5 starts 15 bytes into the map.
    const auto at = field::kColormap + static_cast<std::size_t>(3 * k);
    palette.setEntry(k, {header.bytes[at], header.bytes[at + 1], header.bytes[at + 2]});
  }
  return palette;
}

PaletteBlock grayRampPalette() {
  PaletteBlock palette;
  palette.bytes[0] = kPaletteMarker;
  for (int k = 0; k < 256; ++k) {
    const auto gray = static_cast<std::uint8_t>(k);
    palette.setEntry(k, {gray, gray, gray});
  }
  return palette;
}

namespace {
// Brightness of a colour map entry, in the proportions of the luminance.
int mapEntryBrightness(const PcxHeader& header, int entry) {
  const auto at = field::kColormap + static_cast<std::size_t>(3 * entry);
  return luminanceTenths({header.bytes[at], header.bytes[at + 1], header.bytes[at + 2]});
}
}  // namespace

bool scanBitsInverted(const PcxHeader& header) {
  // Entry 0 is the colour of clear bits, so a brighter entry 0 means they are white. Equal
  // entries, as in a map of zeros, count as not inverted.
  return mapEntryBrightness(header, 0) > mapEntryBrightness(header, 1);
}

std::int64_t paletteBlockStart(std::int64_t start, std::int64_t end) {
  constexpr auto kSmallest = static_cast<std::int64_t>(kHeaderSize + kPaletteBlockSize);
  // The block must not overlap the header. A file of exactly the two sizes passes, with the block
  // right after the header; a shorter one gives -1.
  if (end - start < kSmallest) return -1;
  return end - static_cast<std::int64_t>(kPaletteBlockSize);
}

}  // namespace pcx
