// Synthetic images for the bundled sample scan and for benchmark inputs.
// Everything here is deterministic: the same size and resolution always give
// the same pixels, on every platform (integer arithmetic only).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace sample {

// A monochrome page, packed as a PCX scan stores it: bytesPerLine bytes per
// line, the leftmost pixel in the most significant bit, a set bit is white.
// Padding bits past the width are white, like the paper beyond the image.
struct MonoPage {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::size_t bytesPerLine = 0;
  std::vector<std::uint8_t> bits;
};

// An 8-bit palette image: one palette index per pixel, rows of width bytes.
struct IndexedImage {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> pixels;
  std::array<std::array<std::uint8_t, 3>, 256> palette{};
};

// A page of text-like strokes with a halftoned gradient, a halftoned step
// wedge, punched holes and scanner speckle, laid out in inches at dpi.
// Any size from 1 x 1 up works; the layout is clipped to the page.
MonoPage drawSamplePage(std::uint32_t width, std::uint32_t height, std::uint32_t dpi);

// A colourful palette image (colour-cube gradients, discs and a gray wedge
// that uses palette indices up to 255).
IndexedImage drawSampleColourImage(std::uint32_t width, std::uint32_t height);

// A noisy plasma on a colour wheel from a seed: short runs and lone values
// in nearly equal numbers, the hardest rows for a run-length decoder.
IndexedImage drawPlasmaImage(std::uint32_t width, std::uint32_t height, std::uint32_t seed);

// A diagonal gradient round the same colour wheel: long runs.
IndexedImage drawGradientImage(std::uint32_t width, std::uint32_t height);

}  // namespace sample
