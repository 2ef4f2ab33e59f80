/*
 * Checks the lookup tables that turn cell values, palette colours and output grays into tones.
 * Tones are held in tenths of a gray, from 0 for black to 2550 for white, so the tables can be
 * compared on one scale. The tests build each table from a small hand-made ramp or palette, apply
 * the contrast stretch to tables filled with known tones, and compare the gray palettes with
 * written-out lists before deriving level tables from them.
 */
#include "converter/tone_tables.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace converter {
namespace {

// The ramp steps by 7 from 3 and reaches 7 * 36 + 3 = 255 at level 36. Level 10 holds 73 and so
// must give tone 730. Table entries above 36 match no level and stay 0.
TEST(CellTones, AreTenTimesTheRampAndZeroPastLevel36) {
  GammaRamp ramp{};
  for (std::size_t level = 0; level < ramp.size(); ++level) {
    ramp[level] = static_cast<std::uint8_t>(7 * level + 3);
  }
  ramp[36] = 255;
  const ToneTable tones = buildCellTones(ramp);
  for (std::size_t level = 0; level < 36; ++level) {
    EXPECT_EQ(tones[level], 70 * static_cast<int>(level) + 30) << "level " << level;
  }
  EXPECT_EQ(tones[36], 2550);
  for (std::size_t value = 37; value < tones.size(); ++value) {
    EXPECT_EQ(tones[value], 0) << "value " << value;
  }
}

TEST(LuminanceTones, WeighRedGreenBlueAsThreeSixOne) {
  struct Case {
    int index;
    pcx::Rgb colour;
    int tone;
  };
  // In tenths the weights come to 3 * red + 6 * green + blue: {10, 20, 30} gives 30 + 120 + 30 =
  // 180, and white gives 255 * 10 = 2550.
  const std::vector<Case> cases = {
      {0, {0, 0, 0}, 0},
      {1, {255, 255, 255}, 2550},
      {2, {255, 0, 0}, 765},
      {3, {0, 255, 0}, 1530},
      {4, {0, 0, 255}, 255},
      {5, {128, 128, 128}, 1280},
      {255, {10, 20, 30}, 180},
  };
  pcx::PaletteBlock palette{};
  palette.bytes[0] = pcx::kPaletteMarker;
  for (const Case& c : cases) {
    palette.setEntry(c.index, c.colour);
  }
  const ToneTable tones = buildLuminanceTones(palette);
  for (const Case& c : cases) {
    EXPECT_EQ(tones[static_cast<std::size_t>(c.index)], c.tone) << "entry " << c.index;
  }
}

TEST(StretchContrast, MovesTonesFromTheMiddleTruncatingTheShare) {
  struct Case {
    int contrast;
    int before;
    int after;
  };
  // The results follow tone + (tone - 1275) * contrast / 32, held within 0 to 2550. At contrast 8,
  // tone 500 moves by -775 * 8 / 32 = -193.75, cut toward zero to -193, giving 307; rounding down
  // would give 306. At contrast 1 a tone has to lie 32 from the middle before it moves, hence 1306
  // stays and 1307 becomes 1308.
  const std::vector<Case> cases = {
      {8, 2000, 2181},   {8, 500, 307},     {8, 1275, 1275},    {8, 0, 0},       {8, 2550, 2550},
      {32, 700, 125},    {32, 1900, 2525},  {32, 500, 0},       {32, 0, 0},      {32, 2000, 2550},
      {32, 2550, 2550},  {-8, 2000, 1819},  {-8, 500, 693},     {-32, 0, 1275},  {-32, 1276, 1275},
      {-32, 2550, 1275}, {127, 1300, 1399}, {-128, 1300, 1200}, {-128, 2550, 0}, {1, 1306, 1306},
      {1, 1307, 1308},   {1, 1243, 1242},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "contrast " << c.contrast << ", tone " << c.before);
    ToneTable tones{};
    // Filling the whole table with one tone shows that the stretch reaches each entry and does not
    // depend on the index.
    tones.fill(static_cast<std::int16_t>(c.before));
    stretchContrast(tones, c.contrast);
    for (const std::int16_t tone : tones) {
      ASSERT_EQ(tone, c.after);
    }
  }
}

TEST(StretchContrast, ZeroLeavesTheTableAsBuilt) {
  ToneTable tones{};
  for (std::size_t value = 0; value < tones.size(); ++value) {
    tones[value] = static_cast<std::int16_t>(10 * value);
  }
  const ToneTable built = tones;
  stretchContrast(tones, 0);
  EXPECT_EQ(tones, built);
}

// The expected grays, written out number by number.
std::vector<int> expectedGrays(GrayMode mode) {
  switch (mode) {
    case GrayMode::N:
      // Each gray is 4 * entry + entry / 16, so the step is 5 at entries 16, 32 and 48 and the
      // last entry lands on 255.
      return {0,   4,   8,   12,  16,  20,  24,  28,  32,  36,  40,  44,  48,  52,  56,  60,
              65,  69,  73,  77,  81,  85,  89,  93,  97,  101, 105, 109, 113, 117, 121, 125,
              130, 134, 138, 142, 146, 150, 154, 158, 162, 166, 170, 174, 178, 182, 186, 190,
              195, 199, 203, 207, 211, 215, 219, 223, 227, 231, 235, 239, 243, 247, 251, 255};
    case GrayMode::H:
      return {0,   8,   16,  24,  33,  41,  49,  57,  66,  74,  82,  90,  99,  107, 115, 123,
              132, 140, 148, 156, 165, 173, 181, 189, 198, 206, 214, 222, 231, 239, 247, 255};
    case GrayMode::Q: return {0, 17, 34, 51, 68, 85, 102, 119, 136, 153, 170, 187, 204, 221, 238, 255};
    // These grays do not rise from end to end: entry 15 is 252 and entry 16 starts again at 3.
    // Each gray of the second half is 3 above the one 16 entries earlier, so code using this
    // palette must not assume sorted entries.
    case GrayMode::E:
      return {0, 17, 34, 51, 67, 84, 101, 118, 134, 151, 168, 185, 201, 218, 235, 252,
              3, 20, 37, 54, 70, 87, 104, 121, 137, 154, 171, 188, 204, 221, 238, 255};
  }
  // Reached just for a value that is none of the modes; the empty list then fails the size check
  // in the caller.
  return {};
}

TEST(GrayPalette, HoldsTheModesGraysThenBlack) {
  struct Case {
    GrayMode mode;
    char letter;
    int levels;
  };
  const std::vector<Case> cases = {
      {GrayMode::N, 'N', 64}, {GrayMode::H, 'H', 32}, {GrayMode::Q, 'Q', 16}, {GrayMode::E, 'E', 32}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "mode " << c.letter);
    // Compares addresses, so looking up by letter and by mode must lead to the same layout object.
    EXPECT_EQ(findGrayLayout(c.letter), &grayLayout(c.mode));
    EXPECT_EQ(levelCount(c.mode), c.levels);
    const pcx::PaletteBlock palette = buildGrayPalette(c.mode);
    EXPECT_EQ(palette.bytes[0], 12);
    const std::vector<int> grays = expectedGrays(c.mode);
    // Has to stop the test on a mismatch, because the loop below indexes grays up to the level
    // count.
    ASSERT_EQ(static_cast<int>(grays.size()), c.levels);
    for (int entry = 0; entry < 256; ++entry) {
      const int gray = entry < c.levels ? grays[static_cast<std::size_t>(entry)] : 0;
      const pcx::Rgb colour = palette.entry(entry);
      EXPECT_EQ(colour.red, gray) << "entry " << entry;
      EXPECT_EQ(colour.green, gray) << "entry " << entry;
      EXPECT_EQ(colour.blue, gray) << "entry " << entry;
    }
  }
}

TEST(LevelTable, IsTenTimesEachGrayOfTheOutputPalette) {
  struct Case {
    GrayMode mode;
    int entry;
    int tenths;
  };
  // Entry 16 of mode E is gray 3, hence 30, while in mode N it is gray 65, hence 650. The first
  // entry past a mode's levels is black and gives 0.
  const std::vector<Case> cases = {
      {GrayMode::N, 16, 650},
      {GrayMode::N, 48, 1950},
      {GrayMode::N, 63, 2550},
      {GrayMode::N, 64, 0},
      {GrayMode::N, 255, 0},
      {GrayMode::E, 15, 2520},
      {GrayMode::E, 16, 30},
      {GrayMode::E, 31, 2550},
      {GrayMode::E, 32, 0},
      {GrayMode::H, 31, 2550},
      {GrayMode::H, 32, 0},
  };
  for (const Case& c : cases) {
    const LevelTable levels = buildLevelTable(buildGrayPalette(c.mode));
    EXPECT_EQ(levels[static_cast<std::size_t>(c.entry)], c.tenths)
        << "mode " << static_cast<char>(c.mode) << ", entry " << c.entry;
  }

  const LevelTable sixteen = buildLevelTable(buildGrayPalette(GrayMode::Q));
  for (std::size_t entry = 0; entry < sixteen.size(); ++entry) {
    EXPECT_EQ(sixteen[entry], entry < 16 ? 170 * static_cast<int>(entry) : 0) << "entry " << entry;
  }
}

TEST(LevelTable, ReadsTheRedComponentOnly) {
  pcx::PaletteBlock palette{};
  // Weighing the three components would give 30 + 1200 + 30 = 1260 here; taking red alone gives 10
  // * 10 = 100.
  palette.setEntry(0, {10, 200, 30});
  palette.setEntry(255, {255, 0, 0});
  const LevelTable levels = buildLevelTable(palette);
  EXPECT_EQ(levels[0], 100);
  EXPECT_EQ(levels[255], 2550);
}

}  // namespace
}  // namespace converter
