#pragma once
// The scale both programs reckon tones on. A tone is held in tenths of a
// palette intensity (0 is black, 2550 white), so that the luminance of a
// palette colour and the contrast stretch stay exact in integers.

#include "pcx/pcx_header.h"

namespace pcx {

inline constexpr int kBlackTenths = 0;
inline constexpr int kWhiteTenths = 2550;
inline constexpr int kMiddleTenths = 1275;

// The tone of a palette intensity 0..255.
constexpr int tenths(int intensity) { return 10 * intensity; }

// Luminance 0.3 R + 0.6 G + 0.1 B of a colour, in tenths: 3 R + 6 G + B.
constexpr int luminanceTenths(Rgb colour) { return 3 * colour.red + 6 * colour.green + colour.blue; }

// Contrast counts 32nds of a tone's distance from the middle gray added to
// it: the largest contrast, 32, doubles that distance.
inline constexpr int kMaxContrast = 32;

// The gamma curve: floor(255 (level/36)^(1/gamma)) in double precision for a
// cell level 0..36; level 0 gives 0, level 36 gives 255. The gamma must be
// positive and finite.
int gammaCurve(int level, double gamma);

}  // namespace pcx
