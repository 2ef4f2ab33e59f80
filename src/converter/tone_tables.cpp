#include "converter/tone_tables.h"

#include <algorithm>
#include <cstddef>

namespace converter {
namespace {

// Closed forms of the gray palettes. The 64- and 32-gray ramps add a small
// correction term so that their last entry reaches 255; the two 16-gray
// ramps of mode E lie 3 apart and interleave into 32 grays.
constexpr int grayValue(GrayMode mode, int entry) {
  switch (mode) {
    case GrayMode::N: return 4 * entry + entry / 16;
    case GrayMode::H: return 8 * entry + entry / 4;
    case GrayMode::Q: return 17 * entry;
    case GrayMode::E: {
      const int step = entry % 16;
      const int lift = entry < 16 ? 0 : 3;
      return 17 * step - step / 4 + lift;
    }
  }
  return 0;
}

constexpr std::int16_t tenths(int gray) { return static_cast<std::int16_t>(10 * gray); }

}  // namespace

ToneTable buildCellTones(const GammaRamp& ramp) {
  ToneTable tones{};
  for (std::size_t level = 0; level < ramp.size(); ++level) {
    tones[level] = tenths(ramp[level]);
  }
  return tones;
}

ToneTable buildLuminanceTones(const pcx::PaletteBlock& input) {
  ToneTable tones{};
  for (int index = 0; index < 256; ++index) {
    const pcx::Rgb colour = input.entry(index);
    tones[static_cast<std::size_t>(index)] =
        static_cast<std::int16_t>(3 * colour.red + 6 * colour.green + colour.blue);
  }
  return tones;
}

void stretchContrast(ToneTable& tones, int contrast) {
  if (contrast == 0) {
    return;
  }
  // 64-bit so that no contrast value can overflow the product.
  for (std::int16_t& tone : tones) {
    const std::int64_t distance = tone - kMiddleTenths;
    const std::int64_t stretched = tone + distance * contrast / 32;
    tone = static_cast<std::int16_t>(std::clamp<std::int64_t>(stretched, kBlackTenths, kWhiteTenths));
  }
}

pcx::PaletteBlock buildGrayPalette(GrayMode mode) {
  pcx::PaletteBlock palette{};
  palette.bytes[0] = pcx::kPaletteMarker;
  const int count = levelCount(mode);
  for (int entry = 0; entry < count; ++entry) {
    const auto gray = static_cast<std::uint8_t>(grayValue(mode, entry));
    palette.setEntry(entry, {gray, gray, gray});
  }
  return palette;
}

LevelTable buildLevelTable(const pcx::PaletteBlock& output) {
  LevelTable levels{};
  for (int index = 0; index < 256; ++index) {
    levels[static_cast<std::size_t>(index)] = tenths(output.entry(index).red);
  }
  return levels;
}

}  // namespace converter
