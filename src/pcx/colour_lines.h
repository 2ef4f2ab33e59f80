#pragma once
// The rows of a true-colour, 16-, 8- or 4-colour image. Each row stores its
// planes one after another, each plane rowPlaneBytes long, and is coded as
// one line: a run may cross from one plane into the next, and what runs
// past the line's end is dropped as for any row (row_codec.h). A stored
// row (Encoding 0) is the same bytes as they are.
//
// Within a plane of 1, 2 or 4 bits the most significant bits are the
// leftmost pixel. A pixel of 2, 3 or 4 planes of 1 bit takes its colour
// index from bit p of plane p; a true-colour pixel is red, green and blue
// from planes 0, 1 and 2 (a fourth plane is ignored).

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <span>

#include "pcx/pcx_header.h"
#include "pcx/tone_scale.h"

namespace pcx {

struct ColourLines {
  PcxKind kind = PcxKind::unrecognised;
  std::size_t width = 0;       // pixels per row
  std::size_t planes = 0;      // stored planes
  std::size_t planeBytes = 0;  // bytes per plane of one row
  RowCoding coding = RowCoding::runLength;

  // Coded bytes of one row: all its planes.
  std::size_t lineBytes() const { return planes * planeBytes; }
};

// The layout of a colour image's rows, each plane rowPlaneBytes long.
ColourLines makeColourLines(const PcxHeader& header);

// A 16-, 8- or 4-colour line's colour indices, one for each pixel of the
// width.
void unpackColourIndices(const ColourLines& lines, std::span<const std::uint8_t> line,
                         std::span<std::uint8_t> indices);

// A true-colour line's red, green and blue, pixel x at x in each.
struct TrueColourPlanes {
  std::span<const std::uint8_t> red, green, blue;
};
TrueColourPlanes trueColourPlanes(const ColourLines& lines, std::span<const std::uint8_t> line);

// Each pixel's luminance in tenths (luminanceTenths), into the first
// planes.red.size() tones: a loop that compilers do many pixels at once,
// the more at a time the wider the processor's vectors, compiled by every
// form of the step.
[[gnu::always_inline]] inline void luminancesOf(const TrueColourPlanes& planes,
                                                std::span<std::int16_t> tones) {
  const std::size_t width = planes.red.size();
  assert(planes.green.size() == width && planes.blue.size() == width && tones.size() >= width);
  const std::uint8_t* const red = planes.red.data();
  const std::uint8_t* const green = planes.green.data();
  const std::uint8_t* const blue = planes.blue.data();
  std::int16_t* const out = tones.data();
  for (std::size_t x = 0; x < width; ++x)
    out[x] = static_cast<std::int16_t>(luminanceTenths({red[x], green[x], blue[x]}));
}

using Luminances = void (*)(const TrueColourPlanes&, std::span<std::int16_t>);

// The plain form of the step (luminancesOf as it reads); the fast forms
// are in pcx/fast/luminances.h, the choice in steps/row_steps.h.
namespace plain {
void trueColourLuminances(const TrueColourPlanes& planes, std::span<std::int16_t> tones);
}  // namespace plain

}  // namespace pcx
