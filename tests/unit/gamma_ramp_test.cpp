#include "converter/gamma_ramp.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

constexpr converter::GammaRamp kRamp15 = {0,   23,  37,  48,  58,  68,  77,  85,  93,  101, 108, 115, 122,
                                          129, 135, 142, 148, 154, 160, 166, 172, 178, 183, 189, 194, 199,
                                          205, 210, 215, 220, 225, 230, 235, 240, 245, 250, 255};

TEST(GammaRamp, Gamma15) { EXPECT_EQ(converter::buildGammaRamp(1.5f), kRamp15); }

TEST(GammaRamp, Gamma1IsLinear) {
  const auto ramp = converter::buildGammaRamp(1.0f);
  for (int k = 0; k <= 36; ++k) EXPECT_EQ(ramp[static_cast<std::size_t>(k)], 255 * k / 36) << k;
}

TEST(GammaRamp, BrightnessSaturatesEveryEntry) {
  struct Case {
    int brightness;
    std::vector<std::pair<int, int>> entries;  // level, value
  };
  const Case cases[] = {
      {100, {{0, 100}, {1, 123}, {17, 254}, {18, 255}, {36, 255}}},
      {-100, {{0, 0}, {8, 0}, {9, 1}, {36, 155}}},
      {0, {{0, 0}, {1, 23}, {36, 255}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.brightness);
    auto ramp = kRamp15;
    converter::applyBrightness(ramp, c.brightness);
    for (const auto& [level, value] : c.entries)
      EXPECT_EQ(ramp[static_cast<std::size_t>(level)], value) << level;
  }
}

TEST(GammaRamp, PaletteHas37GraysThenBlack) {
  const auto palette = converter::buildGammaPalette(kRamp15);
  EXPECT_EQ(palette.bytes[0], 12);
  for (int k = 0; k < 256; ++k) {
    const int gray = k < 37 ? kRamp15[static_cast<std::size_t>(k)] : 0;
    EXPECT_EQ(palette.entry(k).red, gray);
    EXPECT_EQ(palette.entry(k).green, gray);
    EXPECT_EQ(palette.entry(k).blue, gray);
  }
}

TEST(GammaRamp, OnlyPositiveFiniteGammasAreUsable) {
  EXPECT_TRUE(converter::gammaUsable(1.5));
  EXPECT_TRUE(converter::gammaUsable(0.01));
  for (const double bad : {0.0, -1.0, std::numeric_limits<double>::infinity(), std::nan("")})
    EXPECT_FALSE(converter::gammaUsable(bad)) << bad;
}

}  // namespace
