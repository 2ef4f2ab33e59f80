// The benchmark's other palette images: a noisy plasma, whose rows are short
// runs and lone values in nearly equal numbers, and a diagonal gradient of
// long runs. Integer arithmetic only, so a seed gives the same pixels on
// every platform.
#include <algorithm>
#include <array>
#include <cstdint>

#include "sample_images.h"

namespace sample {
namespace {

// A colour wheel over the 256 entries: each channel a triangle wave, a third
// of the wheel apart.
void fillColourWheel(IndexedImage& image) {
  const auto triangle = [](std::size_t k) {
    const std::size_t t = k % 256;
    return static_cast<std::uint8_t>(t < 128 ? 2 * t : 2 * (255 - t) + 1);
  };
  for (std::size_t k = 0; k < 256; ++k) image.palette[k] = {triangle(k), triangle(k + 85), triangle(k + 170)};
}

IndexedImage blankImage(std::uint32_t width, std::uint32_t height) {
  IndexedImage image;
  image.width = width;
  image.height = height;
  image.pixels.assign(static_cast<std::size_t>(width) * height, 0);
  fillColourWheel(image);
  return image;
}

// A value of -128..127 for a lattice point of one octave, from the seed.
std::int64_t latticeValue(std::uint32_t seed, std::uint32_t octave, std::int64_t i, std::int64_t j) {
  std::uint64_t h = seed * 0x9E3779B97F4A7C15u ^ (octave + 1) * 0xC2B2AE3D27D4EB4Fu;
  h ^= static_cast<std::uint64_t>(i) * 0x165667B19E3779F9u;
  h ^= static_cast<std::uint64_t>(j) * 0x27D4EB2F165667C5u;
  h ^= h >> 29;
  h *= 0xBF58476D1CE4E5B9u;
  h ^= h >> 32;
  return static_cast<std::int64_t>(h & 0xFF) - 128;
}

// Value noise of one octave at (x, y): the lattice of points side apart,
// bilinearly blended, scaled to amplitude.
std::int64_t octaveNoise(std::uint32_t seed, std::uint32_t octave, std::int64_t side, std::int64_t amplitude,
                         std::int64_t x, std::int64_t y) {
  const std::int64_t i = x / side, j = y / side;
  const std::int64_t fx = x % side, fy = y % side;
  const std::int64_t top =
      latticeValue(seed, octave, i, j) * (side - fx) + latticeValue(seed, octave, i + 1, j) * fx;
  const std::int64_t bottom =
      latticeValue(seed, octave, i, j + 1) * (side - fx) + latticeValue(seed, octave, i + 1, j + 1) * fx;
  return (top * (side - fy) + bottom * fy) * amplitude / (128 * side * side);
}

}  // namespace

IndexedImage drawPlasmaImage(std::uint32_t width, std::uint32_t height, std::uint32_t seed) {
  IndexedImage image = blankImage(width, height);
  // Octaves from broad to fine; the finest, a pixel wide, is the grain that
  // breaks the runs.
  struct Octave {
    std::int64_t side, amplitude;
  };
  constexpr std::array<Octave, 5> kOctaves = {{{512, 400}, {128, 160}, {32, 48}, {8, 16}, {1, 2}}};
  for (std::int64_t y = 0; y < height; ++y) {
    for (std::int64_t x = 0; x < width; ++x) {
      std::int64_t sum = 0;
      for (std::uint32_t o = 0; o < kOctaves.size(); ++o)
        sum += octaveNoise(seed, o, kOctaves[o].side, kOctaves[o].amplitude, x, y);
      // Wrapped round the wheel, as plasma's colours cycle.
      image.pixels[static_cast<std::size_t>(y) * width + static_cast<std::size_t>(x)] =
          static_cast<std::uint8_t>(sum & 0xFF);
    }
  }
  return image;
}

IndexedImage drawGradientImage(std::uint32_t width, std::uint32_t height) {
  IndexedImage image = blankImage(width, height);
  const std::uint64_t span = std::max<std::uint64_t>(1, std::uint64_t{width} + height - 2);
  for (std::uint64_t y = 0; y < height; ++y)
    for (std::uint64_t x = 0; x < width; ++x)
      image.pixels[y * width + x] = static_cast<std::uint8_t>((x + y) * 255 / span);
  return image;
}

}  // namespace sample
