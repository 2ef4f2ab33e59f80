/*
 * Describes how a colour image's rows are laid out and takes decoded rows apart into pixels.
 * makeColourLines derives the layout from the header once; the other functions rely on it to find
 * each plane in a line of exactly lineBytes() bytes. Indexed kinds go through unpackColourIndices,
 * true colour through trueColourPlanes and then a luminance step.
 */
#include "pcx/colour_lines.h"

#include <array>
#include <cassert>

#include "pcx/tone_scale.h"

namespace pcx {

namespace {

// The bits pixel x holds in a plane of `bits` bits a pixel.
std::uint8_t pixelBits(std::span<const std::uint8_t> plane, std::size_t x, std::size_t bits) {
  // Pixel 5 at 2 bits: 4 pixels a byte, so it is the second pixel of byte 1; the shift is 8 - 2 *
  // 2 = 4 and the mask 3.
  const std::size_t perByte = 8 / bits;
  const std::size_t shift = 8 - bits * (x % perByte + 1);
  return static_cast<std::uint8_t>((plane[x / perByte] >> shift) & ((1u << bits) - 1));
}

}  // namespace

ColourLines makeColourLines(const PcxHeader& header) {
  ColourLines lines;
  lines.kind = classifyPcx(header);
  lines.width = pcxImageSize(header).width;
  lines.planes = header.bytes[field::kNPlanes];
  lines.planeBytes = rowPlaneBytes(header);
  lines.coding = rowCoding(header);
  return lines;
}

void unpackColourIndices(const ColourLines& lines, std::span<const std::uint8_t> line,
                         std::span<std::uint8_t> indices) {
  assert(line.size() == lines.lineBytes() && indices.size() == lines.width);
  const auto plane = [&](std::size_t p) { return line.subspan(p * lines.planeBytes, lines.planeBytes); };
  switch (lines.kind) {
    case PcxKind::colour16Planes:
    case PcxKind::colour8Planes:
    case PcxKind::colour4Planes:
      for (std::size_t x = 0; x < lines.width; ++x) {
        std::uint8_t index = 0;
        // Plane 0 supplies the lowest bit: a pixel set in planes 0 and 2 only gets index 5.
        for (std::size_t p = 0; p < lines.planes; ++p)
          index = static_cast<std::uint8_t>(index | pixelBits(plane(p), x, 1) << p);
        indices[x] = index;
      }
      return;
    case PcxKind::colour16Packed:
      for (std::size_t x = 0; x < lines.width; ++x) indices[x] = pixelBits(plane(0), x, 4);
      return;
    case PcxKind::colour4:
      for (std::size_t x = 0; x < lines.width; ++x) indices[x] = pixelBits(plane(0), x, 2);
      return;
    case PcxKind::monochrome:
    case PcxKind::colour256:
    case PcxKind::trueColour:
    case PcxKind::unrecognised: break;
  }
  assert(false && "not a kind with colour indices");
}

TrueColourPlanes trueColourPlanes(const ColourLines& lines, std::span<const std::uint8_t> line) {
  assert(lines.kind == PcxKind::trueColour && line.size() == lines.lineBytes());
  // Each view is cut to the width, leaving out any padding at the plane's end, because
  // luminancesOf takes its pixel count from the red view. The views point into line and are valid
  // only as long as its bytes are.
  const auto plane = [&](std::size_t p) { return line.subspan(p * lines.planeBytes, lines.width); };
  return {plane(0), plane(1), plane(2)};
}

namespace plain {

void trueColourLuminances(const TrueColourPlanes& planes, std::span<std::int16_t> tones) {
  luminancesOf(planes, tones);
}

}  // namespace plain

}  // namespace pcx
