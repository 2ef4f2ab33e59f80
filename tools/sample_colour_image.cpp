// The sample palette image: a 6 x 6 x 6 colour cube with a 40-step gray ramp
// in the last palette entries, so that rows hold index values above 191 (the
// ones run-length coding must always write as a count byte and a value).
#include "sample_images.h"

#include <algorithm>
#include <cstdint>

namespace sample {
namespace {

constexpr std::array<std::array<std::int64_t, 4>, 4> kBayer4 = {{
    {0, 8, 2, 10},
    {12, 4, 14, 6},
    {3, 11, 1, 9},
    {15, 7, 13, 5},
}};

// A cube level 0..5 from a position 0..80 in sixteenths of a level, dithered.
std::int64_t cubeLevel(std::int64_t sixteenths, std::int64_t threshold) {
  return std::min<std::int64_t>(5, (sixteenths + threshold) / 16);
}

}  // namespace

IndexedImage drawSampleColourImage(std::uint32_t width, std::uint32_t height) {
  IndexedImage image;
  image.width = width;
  image.height = height;
  image.pixels.assign(static_cast<std::size_t>(width) * height, 0);
  for (std::size_t k = 0; k < 216; ++k) {
    image.palette[k] = {static_cast<std::uint8_t>(k / 36 * 51),
                        static_cast<std::uint8_t>(k / 6 % 6 * 51),
                        static_cast<std::uint8_t>(k % 6 * 51)};
  }
  for (std::size_t k = 216; k < 256; ++k) {
    const auto gray = static_cast<std::uint8_t>((k - 216) * 255 / 39);
    image.palette[k] = {gray, gray, gray};
  }

  const std::int64_t w = width;
  const std::int64_t h = height;
  const std::int64_t spanX = std::max<std::int64_t>(1, w - 1);
  const std::int64_t spanY = std::max<std::int64_t>(1, h - 1);
  const std::int64_t wedgeTop = h * 3 / 4;
  struct Disc {
    std::int64_t cx, cy, r;  // in thousandths of the width / height
    std::uint8_t index;
  };
  constexpr std::array<Disc, 3> discs = {{
      {300, 300, 120, 5 * 36},         // red
      {650, 450, 160, 5 * 6 + 5},      // cyan
      {450, 600, 90, 3 * 36 + 5 * 6},  // yellow-green
  }};

  for (std::int64_t y = 0; y < h; ++y) {
    for (std::int64_t x = 0; x < w; ++x) {
      std::uint8_t index;
      if (y >= wedgeTop) {
        index = static_cast<std::uint8_t>(216 + x * 39 / spanX);
      } else {
        const std::int64_t t = kBayer4[static_cast<std::size_t>(y % 4)][static_cast<std::size_t>(x % 4)];
        const std::int64_t r = cubeLevel(x * 80 / spanX, t);
        const std::int64_t g = cubeLevel(y * 80 / spanY, t);
        const std::int64_t b = cubeLevel((spanX - x + y) * 80 / (spanX + spanY), t);
        index = static_cast<std::uint8_t>(r * 36 + g * 6 + b);
        for (const Disc& d : discs) {
          const std::int64_t dx = (x * 1000 / spanX - d.cx) * w;
          const std::int64_t dy = (y * 1000 / spanY - d.cy) * h;
          const std::int64_t reach = d.r * std::min(w, h);
          if (dx * dx + dy * dy <= reach * reach) index = d.index;
        }
      }
      image.pixels[static_cast<std::size_t>(y * w + x)] = index;
    }
  }
  return image;
}

}  // namespace sample
