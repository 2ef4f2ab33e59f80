/*
 * Checks how a gamma value becomes a ramp of 37 output grays for levels 0 to 36, how brightness
 * shifts those grays, and how they fill a 256-entry palette. The gamma 1.5 ramp is written out
 * once: one test expects it from the builder, two others take it as input. Brightness and palette
 * are thus tested without relying on the builder.
 */
#include "converter/gamma_ramp.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

constexpr converter::GammaRamp kRamp15 = {0,   23,  37,  48,  58,  68,  77,  85,  93,  101, 108, 115, 122,
                                          129, 135, 142, 148, 154, 160, 166, 172, 178, 183, 189, 194, 199,
                                          205, 210, 215, 220, 225, 230, 235, 240, 245, 250, 255};

// floor(255 * (level / 36)^(1 / gamma)), worked out apart from the code.
TEST(GammaRamp, HoldsTheCurveOfEachGamma) {
  struct Case {
    float gamma;
    converter::GammaRamp ramp;
  };
  // Level 9 at gamma 2 shows the rounding down: the square root of 9/36 is 0.5, and 127.5 must
  // give 127.
  const Case cases[] = {
      {1.5f, kRamp15},
      {2.0f, {0,   42,  60,  73,  85,  95,  104, 112, 120, 127, 134, 140, 147, 153, 159, 164, 170, 175, 180,
              185, 190, 194, 199, 203, 208, 212, 216, 220, 224, 228, 232, 236, 240, 244, 247, 251, 255}},
      {0.5f, {0,  0,  0,  1,  3,   4,   7,   9,   12,  15,  19,  23,  28,  33,  38,  44,  50,  56, 63,
              71, 78, 86, 95, 104, 113, 122, 133, 143, 154, 165, 177, 189, 201, 214, 227, 241, 255}},
      {2.5f, {0,   60,  80,  94,  105, 115, 124, 132, 139, 146, 152, 158, 164, 169, 174, 179, 184, 188, 193,
              197, 201, 205, 209, 213, 216, 220, 223, 227, 230, 233, 237, 240, 243, 246, 249, 252, 255}},
  };
  for (const Case& c : cases) EXPECT_EQ(converter::buildGammaRamp(c.gamma), c.ramp) << "gamma " << c.gamma;
}

TEST(GammaRamp, Gamma1IsLinear) {
  const auto ramp = converter::buildGammaRamp(1.0f);
  // The integer division rounds down too. Levels 12 and 24 are exactly 85 and 170, so a float
  // result a hair too low would fail here.
  for (int k = 0; k <= 36; ++k) EXPECT_EQ(ramp[static_cast<std::size_t>(k)], 255 * k / 36) << k;
}

TEST(GammaRamp, BrightnessSaturatesEveryEntry) {
  struct Case {
    int brightness;
    std::vector<std::pair<int, int>> entries;  // level, value
  };
  // Entries on both sides of each clamp: at +100, level 17 gives 154 + 100 = 254 while level 18
  // would reach 260; at -100, level 8 would be -7 and level 9 is 1.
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
