// The sample page: text-like strokes, a halftoned gradient and step wedge,
// punched holes and scanner speckle. Positions are fixed-point sixteenths of a
// pixel, so the page scales with the resolution and stays integer-exact.
#include "sample_images.h"

#include <algorithm>
#include <cstdint>

namespace sample {
namespace {

constexpr std::int64_t kSub = 16;  // fixed-point steps per pixel

// splitmix64: a small generator with a fixed seed, so every run draws alike.
struct Random {
  std::uint64_t state = 0x5EED5CA17A9EULL;
  std::uint64_t next() {
    std::uint64_t z = (state += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
  }
  // A value in 0..bound-1 (bound > 0).
  std::int64_t below(std::int64_t bound) {
    return static_cast<std::int64_t>(next() % static_cast<std::uint64_t>(bound));
  }
};

// cos(2 pi k / 32) x 4096; sin is the same table eight steps back.
constexpr std::array<std::int64_t, 32> kCos = {
    4096,  4017,  3784,  3406,  2896,  2276,  1567,  799,  0, -799, -1567, -2276, -2896, -3406, -3784, -4017,
    -4096, -4017, -3784, -3406, -2896, -2276, -1567, -799, 0, 799,  1567,  2276,  2896,  3406,  3784,  4017};
constexpr std::int64_t cosStep(int k) { return kCos[static_cast<std::size_t>(((k % 32) + 32) % 32)]; }
constexpr std::int64_t sinStep(int k) { return cosStep(k - 8); }

// Glyph strokes on a grid of half units: x-height 12, ascenders to 20,
// descenders to -6, y upwards from the baseline.
struct Stroke {
  bool arc;
  // line: x0 y0 x1 y1; arc: cx cy rx ry from-step to-step (32 steps a turn)
  std::int8_t a, b, c, d, e, f;
};
struct Glyph {
  std::int8_t advance;
  std::int8_t strokeCount;
  std::array<Stroke, 5> strokes;
};

constexpr Stroke line(int x0, int y0, int x1, int y1) {
  return {false,
          static_cast<std::int8_t>(x0),
          static_cast<std::int8_t>(y0),
          static_cast<std::int8_t>(x1),
          static_cast<std::int8_t>(y1),
          0,
          0};
}
constexpr Stroke arc(int cx, int cy, int rx, int ry, int from, int to) {
  return {true,
          static_cast<std::int8_t>(cx),
          static_cast<std::int8_t>(cy),
          static_cast<std::int8_t>(rx),
          static_cast<std::int8_t>(ry),
          static_cast<std::int8_t>(from),
          static_cast<std::int8_t>(to)};
}
constexpr Stroke kNone = line(0, 0, 0, 0);

constexpr std::array<Glyph, 24> kGlyphs = {{
    {12, 1, {arc(6, 6, 6, 6, 0, 32), kNone, kNone, kNone, kNone}},                             // o
    {12, 1, {arc(6, 6, 6, 6, 4, 28), kNone, kNone, kNone, kNone}},                             // c
    {12, 2, {line(0, 6, 12, 6), arc(6, 6, 6, 6, 0, 28), kNone, kNone, kNone}},                 // e
    {12, 3, {line(0, 0, 0, 12), arc(6, 6, 6, 6, 0, 16), line(12, 6, 12, 0), kNone, kNone}},    // n
    {12, 3, {line(0, 12, 0, 6), arc(6, 6, 6, 6, 16, 32), line(12, 6, 12, 12), kNone, kNone}},  // u
    {16,
     5,
     {line(0, 0, 0, 12),
      arc(4, 8, 4, 4, 0, 16),
      line(8, 8, 8, 0),
      arc(12, 8, 4, 4, 0, 16),
      line(16, 8, 16, 0)}},                                                                           // m
    {4, 1, {line(2, 0, 2, 20), kNone, kNone, kNone, kNone}},                                          // l
    {4, 2, {line(2, 0, 2, 12), line(2, 16, 2, 16), kNone, kNone, kNone}},                             // i
    {9, 2, {line(4, 0, 4, 17), line(0, 12, 9, 12), kNone, kNone, kNone}},                             // t
    {12, 3, {line(0, 0, 0, 20), arc(6, 6, 6, 6, 0, 16), line(12, 6, 12, 0), kNone, kNone}},           // h
    {12, 2, {arc(6, 6, 6, 6, 0, 32), line(12, 0, 12, 20), kNone, kNone, kNone}},                      // d
    {12, 2, {line(0, 0, 0, 20), arc(6, 6, 6, 6, 0, 32), kNone, kNone, kNone}},                        // b
    {12, 2, {line(0, -6, 0, 12), arc(6, 6, 6, 6, 0, 32), kNone, kNone, kNone}},                       // p
    {12, 2, {arc(6, 6, 6, 6, 0, 32), line(12, -6, 12, 12), kNone, kNone, kNone}},                     // q
    {12, 2, {arc(6, 6, 6, 6, 0, 32), line(12, 0, 12, 12), kNone, kNone, kNone}},                      // a
    {10, 3, {line(0, 0, 0, 12), arc(6, 6, 6, 6, 8, 16), line(6, 12, 10, 11), kNone, kNone}},          // r
    {12, 2, {line(0, 12, 6, 0), line(6, 0, 12, 12), kNone, kNone, kNone}},                            // v
    {12, 2, {line(0, 0, 12, 12), line(0, 12, 12, 0), kNone, kNone, kNone}},                           // x
    {12, 3, {line(0, 12, 12, 12), line(12, 12, 0, 0), line(0, 0, 12, 0), kNone, kNone}},              // z
    {12, 2, {arc(6, 9, 6, 3, 4, 24), arc(6, 3, 6, 3, 20, 40), kNone, kNone, kNone}},                  // s
    {12, 3, {line(0, 0, 0, 20), line(0, 4, 11, 12), line(3, 6, 12, 0), kNone, kNone}},                // k
    {16, 4, {line(0, 12, 4, 0), line(4, 0, 8, 10), line(8, 10, 12, 0), line(12, 0, 16, 12), kNone}},  // w
    {12, 3, {arc(6, 6, 6, 6, 0, 32), line(12, 12, 12, -2), arc(6, -2, 6, 4, 16, 32), kNone, kNone}},  // g
    {10,
     4,
     {line(4, 0, 4, 16), arc(8, 16, 4, 4, 8, 16), line(8, 20, 11, 19), line(0, 12, 9, 12), kNone}},  // f
}};

// Ordered-dither thresholds 0..63 (Bayer 8 x 8).
constexpr std::array<std::array<std::uint8_t, 8>, 8> kBayer = {{
    {0, 32, 8, 40, 2, 34, 10, 42},
    {48, 16, 56, 24, 50, 18, 58, 26},
    {12, 44, 4, 36, 14, 46, 6, 38},
    {60, 28, 52, 20, 62, 30, 54, 22},
    {3, 35, 11, 43, 1, 33, 9, 41},
    {51, 19, 59, 27, 49, 17, 57, 25},
    {15, 47, 7, 39, 13, 45, 5, 37},
    {63, 31, 55, 23, 61, 29, 53, 21},
}};

void setPixel(MonoPage& page, std::int64_t x, std::int64_t y, bool white) {
  if (x < 0 || y < 0 || x >= page.width || y >= page.height) return;
  std::uint8_t& byte =
      page.bits[static_cast<std::size_t>(y) * page.bytesPerLine + static_cast<std::size_t>(x / 8)];
  const auto mask = static_cast<std::uint8_t>(0x80u >> (x % 8));
  byte = white ? static_cast<std::uint8_t>(byte | mask) : static_cast<std::uint8_t>(byte & ~mask);
}

// Paints every pixel whose centre lies within radius of the segment (x0,y0)-(x1,y1),
// all in fixed point. Segments are glyph-sized, so the squared terms fit 64 bits.
void paintCapsule(MonoPage& page, std::int64_t x0, std::int64_t y0, std::int64_t x1, std::int64_t y1,
                  std::int64_t radius, bool white) {
  const std::int64_t left = std::max<std::int64_t>(0, (std::min(x0, x1) - radius) / kSub - 1);
  const std::int64_t right = std::min<std::int64_t>(page.width - 1, (std::max(x0, x1) + radius) / kSub + 1);
  const std::int64_t top = std::max<std::int64_t>(0, (std::min(y0, y1) - radius) / kSub - 1);
  const std::int64_t bottom = std::min<std::int64_t>(page.height - 1, (std::max(y0, y1) + radius) / kSub + 1);
  const std::int64_t dx = x1 - x0;
  const std::int64_t dy = y1 - y0;
  const std::int64_t length2 = dx * dx + dy * dy;
  const std::int64_t r2 = radius * radius;
  for (std::int64_t py = top; py <= bottom; ++py) {
    for (std::int64_t px = left; px <= right; ++px) {
      const std::int64_t cx = px * kSub + kSub / 2 - x0;
      const std::int64_t cy = py * kSub + kSub / 2 - y0;
      const std::int64_t along = cx * dx + cy * dy;
      bool inside;
      if (along <= 0 || length2 == 0) {
        inside = cx * cx + cy * cy <= r2;
      } else if (along >= length2) {
        const std::int64_t ex = cx - dx;
        const std::int64_t ey = cy - dy;
        inside = ex * ex + ey * ey <= r2;
      } else {
        const std::int64_t across = cx * dy - cy * dx;
        inside = across * across <= r2 * length2;
      }
      if (inside) setPixel(page, px, py, white);
    }
  }
}

// Draws one glyph with its baseline at baseY; unit is the fixed-point size of a half unit.
void drawGlyph(MonoPage& page, const Glyph& glyph, std::int64_t originX, std::int64_t baseY,
               std::int64_t unit, std::int64_t radius) {
  const auto px = [&](std::int64_t gx) { return originX + gx * unit; };
  const auto py = [&](std::int64_t gy) { return baseY - gy * unit; };
  for (int s = 0; s < glyph.strokeCount; ++s) {
    const Stroke& k = glyph.strokes[static_cast<std::size_t>(s)];
    if (!k.arc) {
      paintCapsule(page, px(k.a), py(k.b), px(k.c), py(k.d), radius, false);
      continue;
    }
    // Arcs as chords of a 32-gon; centre and radii scaled before the angle table.
    const std::int64_t cx = px(k.a);
    const std::int64_t cy = py(k.b);
    const std::int64_t rx = k.c * unit;
    const std::int64_t ry = k.d * unit;
    std::int64_t lastX = cx + rx * cosStep(k.e) / 4096;
    std::int64_t lastY = cy - ry * sinStep(k.e) / 4096;
    for (int step = k.e + 1; step <= k.f; ++step) {
      const std::int64_t x = cx + rx * cosStep(step) / 4096;
      const std::int64_t y = cy - ry * sinStep(step) / 4096;
      paintCapsule(page, lastX, lastY, x, y, radius, false);
      lastX = x;
      lastY = y;
    }
  }
}

// Sets lines of pseudo-words from top to bottom between the margins, skipping
// the rows in [gapTop, gapBottom). unit is the half-unit of the glyph grid.
void setText(MonoPage& page, Random& random, std::int64_t left, std::int64_t right, std::int64_t top,
             std::int64_t bottom, std::int64_t gapTop, std::int64_t gapBottom, std::int64_t unit) {
  const std::int64_t pitch = 31 * unit;
  const std::int64_t baseRadius = unit * 8 / 10 + 1;
  std::int64_t linesLeftInParagraph = 4 + random.below(9);
  for (std::int64_t base = top + 20 * unit; base + 6 * unit <= bottom; base += pitch) {
    if (base + 6 * unit > gapTop && base - 20 * unit < gapBottom) continue;
    if (linesLeftInParagraph == 0) {
      linesLeftInParagraph = 4 + random.below(9);
      base += pitch / 2;  // paragraph break
      if (base + 6 * unit > bottom) break;
    }
    --linesLeftInParagraph;
    const bool lastLine = linesLeftInParagraph == 0;
    const std::int64_t lineEnd = lastLine ? left + (right - left) * (30 + random.below(60)) / 100 : right;
    std::int64_t x = left;
    while (true) {
      const std::int64_t letters = 1 + random.below(8);
      std::int64_t wordWidth = 0;
      std::array<std::size_t, 8> word{};
      for (std::int64_t i = 0; i < letters; ++i) {
        word[static_cast<std::size_t>(i)] = static_cast<std::size_t>(random.below(kGlyphs.size()));
        wordWidth += (kGlyphs[word[static_cast<std::size_t>(i)]].advance + 3) * unit;
      }
      if (x + wordWidth > lineEnd) break;
      for (std::int64_t i = 0; i < letters; ++i) {
        const Glyph& glyph = kGlyphs[word[static_cast<std::size_t>(i)]];
        const std::int64_t radius = baseRadius * (90 + random.below(21)) / 100;  // uneven ink
        drawGlyph(page, glyph, x, base, unit, radius);
        x += (glyph.advance + 3) * unit;
      }
      x += 7 * unit;
    }
  }
}

// Fills the pixel rectangle [x0,x1) x [y0,y1) with an ordered-dither halftone
// of the gray that shade(x) gives in 0..64 (0 black, 64 white). The screen is
// sized for 300 dpi and scaled with the resolution, like a printed halftone.
template <typename Shade>
void halftone(MonoPage& page, std::int64_t x0, std::int64_t x1, std::int64_t y0, std::int64_t y1,
              std::int64_t dpi, Shade shade) {
  for (std::int64_t y = std::max<std::int64_t>(y0, 0); y < std::min<std::int64_t>(y1, page.height); ++y) {
    const auto& row = kBayer[static_cast<std::size_t>(y * 300 / dpi % 8)];
    for (std::int64_t x = std::max<std::int64_t>(x0, 0); x < std::min<std::int64_t>(x1, page.width); ++x) {
      setPixel(page, x, y, shade(x) > row[static_cast<std::size_t>(x * 300 / dpi % 8)]);
    }
  }
}

}  // namespace

MonoPage drawSamplePage(std::uint32_t width, std::uint32_t height, std::uint32_t dpi) {
  MonoPage page;
  page.width = width;
  page.height = height;
  page.bytesPerLine = ((width + 7) / 8 + 1) / 2 * 2;
  page.bits.assign(page.bytesPerLine * height, 0xFF);

  Random random;
  const std::int64_t w = width;
  const std::int64_t h = height;
  const std::int64_t inch = static_cast<std::int64_t>(dpi) * kSub;
  const std::int64_t unit = std::max<std::int64_t>(1, static_cast<std::int64_t>(dpi) / 10);
  const std::int64_t left = inch * 9 / 10;
  const std::int64_t right = w * kSub - inch * 8 / 10;
  const std::int64_t top = inch * 8 / 10;
  const std::int64_t bottom = h * kSub - inch * 8 / 10;

  // Two bands of halftone across the text column, at two fifths of the height.
  const std::int64_t gradientTop = h * kSub * 2 / 5;
  const std::int64_t gradientBottom = gradientTop + inch;
  const std::int64_t wedgeTop = gradientBottom + inch / 5;
  const std::int64_t wedgeBottom = wedgeTop + inch * 9 / 20;
  const std::int64_t bandLeft = left / kSub;
  const std::int64_t bandRight = right / kSub;
  if (bandRight > bandLeft) {
    const std::int64_t span = bandRight - bandLeft;
    halftone(page, bandLeft, bandRight, gradientTop / kSub, gradientBottom / kSub, dpi, [&](std::int64_t x) {
      return (x - bandLeft) * 65 / span;
    });
    halftone(page, bandLeft, bandRight, wedgeTop / kSub, wedgeBottom / kSub, dpi, [&](std::int64_t x) {
      return (x - bandLeft) * 11 / span * 64 / 10;
    });
  }

  // A heading at twice the size, then the body text around the bands.
  setText(
      page, random, left, std::min(right, left + (right - left) / 2), top, top + 60 * unit, 0, 0, unit * 2);
  setText(page,
          random,
          left,
          right,
          top + 70 * unit,
          bottom,
          gradientTop - 10 * unit,
          wedgeBottom + 14 * unit,
          unit);

  // Punched holes in the left margin show the scanner's black lid.
  for (const std::int64_t tenth : {1, 5, 9}) {
    const std::int64_t cx = inch * 42 / 100;
    const std::int64_t cy = h * kSub * tenth / 10 + (tenth == 5 ? inch : 0);
    paintCapsule(page, cx, cy, cx, cy, inch * 13 / 100, false);
  }

  // Speckle: dust (black) on the paper and dropouts (white) anywhere.
  const std::int64_t specks = w * h / 6000;
  for (std::int64_t i = 0; i < specks; ++i) {
    const std::int64_t x = random.below(w) * kSub + kSub / 2;
    const std::int64_t y = random.below(h) * kSub + kSub / 2;
    const std::int64_t radius = (4 + random.below(20)) * static_cast<std::int64_t>(dpi) / 300;
    paintCapsule(page, x, y, x, y, radius, random.below(4) == 0);
  }
  return page;
}

}  // namespace sample
