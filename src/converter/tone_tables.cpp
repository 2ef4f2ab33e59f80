/*
 * Builds the tables that map source values to target tones and output palette entries to levels,
 * both on one scale of tenths. The cell and palette tones come back unstretched, so their caller
 * applies stretchContrast itself, while buildTrueColourTones has already done so. buildLevelTable
 * reads back a palette such as buildGrayPalette makes.
 */
#include "converter/tone_tables.h"

#include <algorithm>
#include <cstddef>

namespace converter {
namespace {

constexpr std::int16_t tenths(int gray) { return static_cast<std::int16_t>(pcx::tenths(gray)); }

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
    tones[static_cast<std::size_t>(index)] = static_cast<std::int16_t>(pcx::luminanceTenths(colour));
  }
  return tones;
}

LuminanceTones buildTrueColourTones(int contrast) {
  LuminanceTones tones{};
  for (std::size_t at = 0; at < tones.size(); ++at)
    tones[at] = static_cast<std::int16_t>(kBlackTenths + static_cast<int>(at));
  stretchContrast(tones, contrast);
  return tones;
}

void stretchContrast(std::span<std::int16_t> tones, int contrast) {
  if (contrast == 0) {
    return;
  }
  // 64-bit so that no contrast value can overflow the product.
  for (std::int16_t& tone : tones) {
    // With contrast 16, tone 1000 lies -275 from the middle; -275 * 16 / 32 truncates to -137,
    // giving 863. The clamp must come before the narrowing, or a large stretch would wrap in 16
    // bits.
    const std::int64_t distance = tone - kMiddleTenths;
    const std::int64_t stretched = tone + distance * contrast / pcx::kMaxContrast;
    tone = static_cast<std::int16_t>(std::clamp<std::int64_t>(stretched, kBlackTenths, kWhiteTenths));
  }
}

pcx::PaletteBlock buildGrayPalette(GrayMode mode) {
  pcx::PaletteBlock palette{};
  palette.bytes[0] = pcx::kPaletteMarker;
  const GrayLayout& layout = grayLayout(mode);
  for (int entry = 0; entry < layout.levels; ++entry) {
    const auto gray = static_cast<std::uint8_t>(layout.gray(entry));
    palette.setEntry(entry, {gray, gray, gray});
  }
  return palette;
}

LevelTable buildLevelTable(const pcx::PaletteBlock& output) {
  LevelTable levels{};
  for (int index = 0; index < 256; ++index) {
    // Red alone stands for the gray, which holds only for palettes whose three components are
    // equal.
    levels[static_cast<std::size_t>(index)] = tenths(output.entry(index).red);
  }
  return levels;
}

}  // namespace converter
