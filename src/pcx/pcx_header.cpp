#include "pcx/pcx_header.h"

#include "pcx/tone_scale.h"

namespace pcx {

PcxKind classifyPcx(const PcxHeader& header) {
  const std::uint8_t planes = header.bytes[field::kNPlanes];
  const std::uint8_t bits = header.bytes[field::kBitsPerPixel];
  for (const KindOfLayout& known : kKnownLayouts)
    if (known.planes == planes && known.bits == bits) return known.kind;
  return PcxKind::unrecognised;
}

ImageSize pcxImageSize(const PcxHeader& header) {
  return {static_cast<std::uint16_t>(header.word(field::kXmax) + 1),
          static_cast<std::uint16_t>(header.word(field::kYmax) + 1)};
}

ImageSize reducedSize(ImageSize scan) {
  return {static_cast<std::uint16_t>(scan.width / kCellSide),
          static_cast<std::uint16_t>(scan.height / kCellSide)};
}

// The low byte of VDpi a scan's gray image carries; its high byte stays the
// scan's. Only that one byte is written, so no reader gets the resolution of
// the reduced image: a 300-dpi scan (0x012C) says 300 x 480 dpi (0x01E0).
constexpr std::uint8_t kGrayImageVDpiLow = 224;

void makeGrayHeader(PcxHeader& header, ImageSize output) {
  header.setWord(field::kXmin, 0);
  header.setWord(field::kYmin, 0);
  header.setWord(field::kXmax, static_cast<std::uint16_t>(output.width - 1));
  header.setWord(field::kYmax, static_cast<std::uint16_t>(output.height - 1));
  header.bytes[field::kVersion] = 5;
  header.bytes[field::kBitsPerPixel] = 8;
  header.bytes[field::kVDpiLow] = kGrayImageVDpiLow;
  header.setWord(field::kBytesPerLine, output.width);
  header.bytes[field::kPaletteInfoLow] = 1;
}

std::uint16_t evenRowLength(std::uint16_t width) {
  // The widest image, 65535 pixels, keeps its odd length: BytesPerLine
  // holds no more.
  if (width == 0xFFFF) return width;
  return static_cast<std::uint16_t>(width + (width & 1u));
}

PcxHeader makeColourGrayHeader(const PcxHeader& colour) {
  PcxHeader gray;
  gray.bytes[field::kManufacturer] = kPcxManufacturer;
  gray.bytes[field::kVersion] = 5;
  gray.bytes[field::kEncoding] = 1;
  gray.bytes[field::kBitsPerPixel] = 8;
  for (const std::size_t kept : {field::kXmin, field::kYmin, field::kXmax, field::kYmax, field::kHDpi, field::kVDpi})
    gray.setWord(kept, colour.word(kept));
  gray.bytes[field::kNPlanes] = 1;
  gray.setWord(field::kBytesPerLine, evenRowLength(pcxImageSize(colour).width));
  gray.setWord(field::kPaletteInfo, 1);
  return gray;
}

PaletteBlock headerMapPalette(const PcxHeader& header) {
  PaletteBlock palette;
  palette.bytes[0] = kPaletteMarker;
  for (int k = 0; k < kHeaderMapEntries; ++k) {
    const auto at = field::kColormap + static_cast<std::size_t>(3 * k);
    palette.setEntry(k, {header.bytes[at], header.bytes[at + 1], header.bytes[at + 2]});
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
  return mapEntryBrightness(header, 0) > mapEntryBrightness(header, 1);
}

PcxHeader readPcxHeader(std::FILE* file) {
  PcxHeader header;
  // A short file leaves the rest of the header zero.
  const std::size_t got = std::fread(header.bytes.data(), 1, kHeaderSize, file);
  static_cast<void>(got);
  return header;
}

bool readPaletteBlock(std::FILE* file, PaletteBlock& block, long& imageEnd) {
  if (std::fseek(file, 0, SEEK_END) != 0) return false;
  const long length = std::ftell(file);
  constexpr long kSmallest = static_cast<long>(kHeaderSize + kPaletteBlockSize);
  if (length < kSmallest) return false;
  imageEnd = length - static_cast<long>(kPaletteBlockSize);
  if (std::fseek(file, imageEnd, SEEK_SET) != 0) return false;
  if (std::fread(block.bytes.data(), 1, kPaletteBlockSize, file) != kPaletteBlockSize) return false;
  return block.bytes[0] == kPaletteMarker;
}

}  // namespace pcx
