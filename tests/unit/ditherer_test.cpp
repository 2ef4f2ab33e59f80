#include "converter/ditherer_fast.h"
#include "converter/ditherer_levels.h"
#include "converter/ditherer_lookup.h"
#include "converter/ditherer_plain.h"
// The rule's steps, which these tests run beside the ditherers.
#include "converter/ditherer_rule.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <set>
#include <span>
#include <string>
#include <vector>

namespace converter {
namespace {

using Row = std::vector<std::int16_t>;
using Pixels = std::vector<std::uint8_t>;

// Every layout the programs offer.
const std::vector<GrayMode> kAllModes = [] {
  std::vector<GrayMode> modes;
  for (const GrayLayout& layout : kGrayLayouts) modes.push_back(layout.mode);
  return modes;
}();

LevelTable levelsOf(GrayMode mode) { return buildLevelTable(buildGrayPalette(mode)); }

// Every index stands for the same gray, so whatever the quantiser picks the
// error is exactly tone - gray: a way to spread a chosen error.
LevelTable flatLevels(int tenths) {
  LevelTable levels{};
  levels.fill(static_cast<std::int16_t>(tenths));
  return levels;
}

ToneTable singleTone(int tenths) {
  ToneTable tones{};
  tones[0] = static_cast<std::int16_t>(tenths);
  return tones;
}

using RowDitherer = void (*)(Ditherer&, std::span<const std::uint8_t>, std::span<std::uint8_t>);

// The hand-worked cases hold for both ditherers.
struct NamedDitherer {
  const char* name;
  RowDitherer dither;
};
constexpr NamedDitherer kDitherers[] = {{"plain", ditherRowPlain}, {"fast", ditherRowFast}};

Pixels ditherOnce(RowDitherer dither, const Pixels& source, Ditherer& ditherer) {
  Pixels output(source.size());
  dither(ditherer, source, output);
  return output;
}

// Each row may have tables of its own, as no image's rows do.
struct RowTables {
  ToneTable tones;
  LevelTable levels;
  GrayMode mode;
};

// A ditherer for the next rows' tables that takes over the errors the rows
// before carried: what rows after rows of other tables meet.
Ditherer takingOver(const Ditherer& before, const RowTables& tables) {
  Ditherer next(before.width(), tables.tones, tables.levels, tables.mode);
  next.carry(before.carriedErrors());
  return next;
}

// One pixel in a one-pixel row: its ten cells are columns 0..4 of the three
// rows (column 2 is the pixel itself), margins included, and nothing else
// touches them.
TEST(Ditherer, SpreadsOneErrorOverItsTenCells) {
  struct Case {
    int error;
    Row current, next, secondNext;
  };
  const std::vector<Case> cases = {
      {0, {0, 0, 0, 0, 0}, {0, 0, 0, 0, 0}, {0, 0, 0, 0, 0}},
      {100, {0, 0, 0, 17, 9}, {6, 12, 17, 12, 6}, {0, 6, 9, 6, 0}},
      {-100, {0, 0, 0, -17, -9}, {-6, -12, -17, -12, -6}, {0, -6, -9, -6, 0}},
      {1, {0, 0, 0, 1, 0}, {0, 0, 0, 0, 0}, {0, 0, 0, 0, 0}},
      {2, {0, 0, 0, 1, 0}, {0, 0, 1, 0, 0}, {0, 0, 0, 0, 0}},
      {3, {0, 0, 0, 2, 0}, {0, 0, 1, 0, 0}, {0, 0, 0, 0, 0}},
      {7, {0, 0, 0, 3, 0}, {0, 1, 2, 1, 0}, {0, 0, 0, 0, 0}},
      {-7, {0, 0, 0, -3, 0}, {0, -1, -2, -1, 0}, {0, 0, 0, 0, 0}},
      // 511 tells every divisor of the kernel from its neighbours: 31 to
      // each outer cell (34 by 15, 30 by 17); of the 387 left, 48 to the
      // second cells (55 by 7, 43 by 9); of the 291 left, 64 to each
      // diagonal (72 by 2/8, 58 by 2/10); of the 163 left, 81 below and
      // the larger half, 82, to the right.
      {511, {0, 0, 0, 82, 48}, {31, 64, 81, 64, 31}, {0, 31, 48, 31, 0}},
      {-511, {0, 0, 0, -82, -48}, {-31, -64, -81, -64, -31}, {0, -31, -48, -31, 0}},
      // 23 outer, 34 second, 46 diagonal, and 119 left: 59 below, 60 right.
      {371, {0, 0, 0, 60, 34}, {23, 46, 59, 46, 23}, {0, 23, 34, 23, 0}},
  };
  constexpr int kGray = 1000;
  for (const auto& [name, dither] : kDitherers) {
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << name << ", error " << c.error);
      Ditherer ditherer(1, singleTone(kGray + c.error), flatLevels(kGray), GrayMode::N);
      ditherOnce(dither, {0}, ditherer);
      const CarriedErrors& errors = ditherer.carriedErrors();
      EXPECT_EQ(errors.current, c.current);
      EXPECT_EQ(errors.next, c.next);
      EXPECT_EQ(errors.secondNext, c.secondNext);
    }
  }
}

// 85 in mode Q quantises to black and leaves 15 of its error to the right.
TEST(Ditherer, CarriesErrorToTheRightHandNeighbour) {
  const LevelTable levels = levelsOf(GrayMode::Q);
  ToneTable tones{};
  tones[0] = 80;
  tones[1] = 85;
  for (const auto& [name, dither] : kDitherers) {
    SCOPED_TRACE(name);
    Ditherer alone(1, tones, levels, GrayMode::Q);
    EXPECT_EQ(ditherOnce(dither, {0}, alone), Pixels{0});
    Ditherer pair(2, tones, levels, GrayMode::Q);
    EXPECT_EQ(ditherOnce(dither, {1, 0}, pair), (Pixels{0, 1}));
  }
}

// Errors already carried to the rows below move up one row per call: the
// next row's become the current row's, the second-next row's the next row's.
TEST(Ditherer, MovesCarriedErrorsUpOneRowPerCall) {
  for (const auto& [name, dither] : kDitherers) {
    SCOPED_TRACE(name);
    Ditherer ditherer(3, singleTone(0), levelsOf(GrayMode::Q), GrayMode::Q);
    CarriedErrors carried(3);
    carried.next = {0, 0, 0, 170, 340, 0, 0};
    carried.secondNext = {0, 0, 5, 6, 7, 0, 0};
    ditherer.carry(carried);
    // Tone 0 plus the carried 0, 170, 340 lands on grays 0, 1, 2 exactly, so
    // nothing new is spread and the rows show the move alone.
    const Pixels output = ditherOnce(dither, {0, 0, 0}, ditherer);
    const CarriedErrors& errors = ditherer.carriedErrors();
    EXPECT_EQ(output, (Pixels{0, 1, 2}));
    EXPECT_EQ(Row(errors.current.begin() + 2, errors.current.end() - 2), (Row{0, 170, 340}));
    EXPECT_EQ(Row(errors.next.begin() + 2, errors.next.end() - 2), (Row{5, 6, 7}));
    EXPECT_EQ(Row(errors.secondNext.begin() + 2, errors.secondNext.end() - 2), (Row{0, 0, 0}));
  }
}

TEST(Quantise, PicksTheModesIndexAndLeavesTheError) {
  struct Case {
    GrayMode mode;
    int tone;
    int index;
    int error;
  };
  const std::vector<Case> cases = {
      {GrayMode::N, 0, 0, 0},       {GrayMode::N, 20, 0, 20},     {GrayMode::N, 21, 1, -19},
      {GrayMode::N, 1300, 32, 0},   {GrayMode::N, 2550, 63, 0},   {GrayMode::H, 40, 0, 40},
      {GrayMode::H, 41, 1, -39},    {GrayMode::H, 2500, 31, -50}, {GrayMode::H, 2550, 31, 0},
      {GrayMode::Q, 85, 0, 85},     {GrayMode::Q, 86, 1, -84},    {GrayMode::Q, 2550, 15, 0},
      {GrayMode::E, 0, 0, 0},       {GrayMode::E, 15, 0, 15},     {GrayMode::E, 16, 16, -14},
      {GrayMode::E, 1040, 22, 0},   {GrayMode::E, 2520, 15, 0},   {GrayMode::E, 2535, 15, 15},
      {GrayMode::E, 2536, 31, -14}, {GrayMode::E, 2550, 31, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "mode " << static_cast<char>(c.mode) << ", tone " << c.tone);
    const LevelTable levels = levelsOf(c.mode);
    const int index = quantise(c.tone, c.mode, levels);
    EXPECT_EQ(index, c.index);
    EXPECT_EQ(c.tone - levels[static_cast<std::size_t>(index)], c.error);
  }
}

// A tone plus carried error outside 0..2550 is clamped first, and the error
// spread on is that of the clamped value.
TEST(Ditherer, ClampsBeforeQuantising) {
  struct Case {
    int tone;
    int carried;
    int index;
    int spread;
  };
  const std::vector<Case> cases = {
      {2550, 500, 63, 0},
      {2540, 100, 63, 0},
      {0, -500, 0, 0},
      {30, -100, 0, 0},
      {2000, 100, 52, -10},
  };
  for (const auto& [name, dither] : kDitherers) {
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << name << ", tone " << c.tone << ", carried " << c.carried);
      Ditherer ditherer(1, singleTone(c.tone), levelsOf(GrayMode::N), GrayMode::N);
      CarriedErrors carried(1);
      carried.next[2] = static_cast<std::int16_t>(c.carried);
      ditherer.carry(carried);
      const Pixels output = ditherOnce(dither, {0}, ditherer);
      EXPECT_EQ(output[0], c.index);
      int spread = 0;
      const CarriedErrors& errors = ditherer.carriedErrors();
      for (const Row* row : {&errors.current, &errors.next, &errors.secondNext}) {
        for (const std::int16_t share : *row) {
          spread += share;
        }
      }
      EXPECT_EQ(spread - c.carried, c.spread);
    }
  }
}

// Tones spread from 0 to 2550 and beyond what the carried errors can pull
// back, so that clamping takes part.
std::vector<Pixels> noiseImage(std::size_t width, std::size_t height, unsigned seed) {
  std::mt19937 random(seed);
  std::uniform_int_distribution<int> value(0, 255);
  std::vector<Pixels> rows(height, Pixels(width));
  for (Pixels& row : rows) {
    for (std::uint8_t& pixel : row) {
      pixel = static_cast<std::uint8_t>(value(random));
    }
  }
  return rows;
}

ToneTable noiseTones() {
  ToneTable tones{};
  for (std::size_t value = 0; value < tones.size(); ++value) {
    tones[value] = static_cast<std::int16_t>(value * 10);
  }
  stretchContrast(tones, 16);
  return tones;
}

std::vector<Pixels> ditherImage(RowDitherer dither, const std::vector<Pixels>& rows, const ToneTable& tones,
                                const LevelTable& levels, GrayMode mode, bool poisonMargins,
                                ProcessorLevel level = ProcessorLevel::highest) {
  const std::size_t width = rows.front().size();
  Ditherer ditherer(width, tones, levels, mode);
  EXPECT_TRUE(ditherer.ditherAt(level));
  std::vector<Pixels> output;
  for (const Pixels& row : rows) {
    if (poisonMargins) {
      CarriedErrors errors = ditherer.carriedErrors();
      for (Row* errorRow : {&errors.current, &errors.next, &errors.secondNext}) {
        for (const std::size_t c : {std::size_t{0}, std::size_t{1}, width + 2, width + 3}) {
          (*errorRow)[c] = static_cast<std::int16_t>(c % 2 == 0 ? 3000 : -3000);
        }
      }
      ditherer.carry(errors);
    }
    output.push_back(ditherOnce(dither, row, ditherer));
  }
  return output;
}

TEST(Ditherer, MarginsNeverReachAPixel) {
  const std::vector<Pixels> image = noiseImage(9, 12, 7);
  for (const auto& [name, dither] : kDitherers) {
    for (const GrayMode mode : kAllModes) {
      SCOPED_TRACE(testing::Message() << name << ", mode " << static_cast<char>(mode));
      const LevelTable levels = levelsOf(mode);
      EXPECT_EQ(ditherImage(dither, image, noiseTones(), levels, mode, true),
                ditherImage(dither, image, noiseTones(), levels, mode, false));
    }
  }
}

// The plain ditherer, row after row: what the fast one must equal.
std::vector<Pixels> plainDither(const std::vector<Pixels>& rows, const std::vector<RowTables>& tablesOfRows) {
  const RowTables& first = tablesOfRows.front();
  Ditherer ditherer(rows.front().size(), first.tones, first.levels, first.mode);
  std::vector<Pixels> output;
  for (std::size_t r = 0; r < rows.size(); ++r) {
    ditherer = takingOver(ditherer, tablesOfRows[r]);
    output.push_back(ditherOnce(ditherRowPlain, rows[r], ditherer));
  }
  return output;
}

std::vector<Pixels> plainDither(const std::vector<Pixels>& rows, const ToneTable& tones,
                                const LevelTable& levels, GrayMode mode) {
  return plainDither(rows, std::vector<RowTables>(rows.size(), {tones, levels, mode}));
}

// The passes dither rows two at a time; a last odd row goes alone.
std::vector<Pixels> ditherInPairs(const std::vector<Pixels>& rows, const ToneTable& tones,
                                  const LevelTable& levels, GrayMode mode, ProcessorLevel level) {
  const std::size_t width = rows.front().size();
  Ditherer ditherer(width, tones, levels, mode);
  EXPECT_TRUE(ditherer.ditherAt(level));
  std::vector<Pixels> output(rows.size(), Pixels(width));
  std::size_t r = 0;
  for (; r + 1 < rows.size(); r += 2)
    ditherRowsFast(ditherer, rows[r], rows[r + 1], output[r], output[r + 1]);
  if (r < rows.size()) ditherRowFast(ditherer, rows[r], output[r]);
  return output;
}

// The fast ditherer's builds for each processor level this one runs.
std::string levelName(ProcessorLevel level) {
  switch (level) {
    case ProcessorLevel::highest: return "highest";
    case ProcessorLevel::baseline: return "baseline";
    case ProcessorLevel::v3: return "x86-64-v3";
  }
  return "?";
}

// A Ditherer left to choose runs the highest level the processor has, and
// the baseline is always there. One may be told to dither at any level the
// processor runs, and no other.
TEST(Ditherer, RunsTheHighestLevelThisProcessorHas) {
  const std::vector<ProcessorLevel> levels = levelsThisProcessorRuns();
  ASSERT_FALSE(levels.empty());
  EXPECT_EQ(levels.front(), ProcessorLevel::baseline);
  Ditherer ditherer(4, noiseTones(), levelsOf(GrayMode::N), GrayMode::N);
  EXPECT_EQ(ditherer.level(), ProcessorLevel::highest);
  Pixels output(4);
  ditherRowFast(ditherer, Pixels{0, 80, 160, 240}, output);
  EXPECT_EQ(ditherer.level(), levels.back());
  for (const ProcessorLevel level : {ProcessorLevel::baseline, ProcessorLevel::v3, ProcessorLevel::highest}) {
    SCOPED_TRACE(levelName(level));
    const bool runs =
        level == ProcessorLevel::highest || std::count(levels.begin(), levels.end(), level) == 1;
    Ditherer told(4, noiseTones(), levelsOf(GrayMode::N), GrayMode::N);
    ASSERT_TRUE(told.ditherAt(ProcessorLevel::baseline));
    EXPECT_EQ(told.ditherAt(level), runs);
    EXPECT_EQ(told.level(), runs ? level : ProcessorLevel::baseline);
  }
}

TEST(Ditherer, MatchesThePlainStepsOneRowOrTwoAtATime) {
  // Tones far outside 0..2550 (possible only from a foreign palette table)
  // take the careful path; widths around the pair loop's lag take its edges.
  ToneTable wild = noiseTones();
  for (std::size_t value = 0; value < wild.size(); value += 7)
    wild[value] = static_cast<std::int16_t>(value % 2 == 0 ? 30000 : -30000);
  // Widths around the blocks of the pair loop and its lag, too.
  for (const int columns :
       {1, 2, 7, 8, 9, 10, 31, 32, 33, 34, 37, 63, 64, 65, 66, 67, 96, 97, 98, 99, 130, 1024, 1500}) {
    const auto width = static_cast<std::size_t>(columns);
    const std::vector<Pixels> image = noiseImage(width, 23, static_cast<unsigned>(width) + 5);
    for (const ToneTable& tones : {noiseTones(), wild}) {
      for (const GrayMode mode : kAllModes) {
        SCOPED_TRACE(testing::Message() << "width " << width << ", mode " << static_cast<char>(mode)
                                        << (tones == wild ? ", wild tones" : ""));
        const LevelTable levels = levelsOf(mode);
        const std::vector<Pixels> expected = plainDither(image, tones, levels, mode);
        for (const ProcessorLevel level : levelsThisProcessorRuns()) {
          SCOPED_TRACE(levelName(level));
          EXPECT_EQ(ditherImage(ditherRowFast, image, tones, levels, mode, false, level), expected);
          EXPECT_EQ(ditherInPairs(image, tones, levels, mode, level), expected);
        }
      }
    }
  }
}

// Rows of tones: the fast form equals the plain one, alone and in pairs,
// at every width the pair loop has edges at, in every layout, with tones
// from black to white; and a row of tones dithers as the row of source
// values whose table holds those tones. Rows of tones and of source values
// may follow one another, each ditherer taking over the other's errors.
TEST(Ditherer, RowsOfTonesMatchThePlainStepsAndTheirSourceValues) {
  using Tones = std::vector<std::int16_t>;
  for (const int columns : {1, 2, 9, 33, 63, 64, 65, 97, 98, 130, 1024, 1500}) {
    const auto width = static_cast<std::size_t>(columns);
    const std::vector<Pixels> image = noiseImage(width, 9, static_cast<unsigned>(width) + 11);
    std::mt19937 random(static_cast<unsigned>(width));
    std::uniform_int_distribution<int> tone(kBlackTenths, kWhiteTenths);
    std::vector<Tones> toneRows(image.size(), Tones(width));
    for (Tones& row : toneRows)
      for (std::int16_t& t : row) t = static_cast<std::int16_t>(tone(random));
    // The same rows as source values through noiseTones.
    std::vector<Tones> sourceTones(image.size(), Tones(width));
    for (std::size_t r = 0; r < image.size(); ++r)
      for (std::size_t x = 0; x < width; ++x) sourceTones[r][x] = noiseTones()[image[r][x]];
    for (const GrayMode mode : kAllModes) {
      SCOPED_TRACE(testing::Message() << "width " << width << ", mode " << static_cast<char>(mode));
      const LevelTable levels = levelsOf(mode);
      EXPECT_EQ(
          [&] {
            Ditherer ditherer(width, levels, mode);
            std::vector<Pixels> out(image.size(), Pixels(width));
            for (std::size_t r = 0; r < image.size(); ++r)
              ditherToneRowPlain(ditherer, sourceTones[r], out[r]);
            return out;
          }(),
          plainDither(image, noiseTones(), levels, mode));

      // Rows of tones, with a row of source values every third row.
      const auto dither = [&](bool fast, bool paired, ProcessorLevel level) {
        Ditherer forTones(width, levels, mode);
        Ditherer forValues(width, noiseTones(), levels, mode);
        EXPECT_TRUE(forTones.ditherAt(level));
        EXPECT_TRUE(forValues.ditherAt(level));
        std::vector<Pixels> out(image.size(), Pixels(width));
        for (std::size_t r = 0; r < image.size();) {
          if (r % 3 == 2) {
            forValues.carry(forTones.carriedErrors());
            (fast ? ditherRowFast : ditherRowPlain)(forValues, image[r], out[r]);
            forTones.carry(forValues.carriedErrors());
            ++r;
          } else if (paired && fast && r + 1 < image.size() && (r + 1) % 3 != 2) {
            ditherToneRowsFast(forTones, toneRows[r], toneRows[r + 1], out[r], out[r + 1]);
            r += 2;
          } else {
            (fast ? ditherToneRowFast : ditherToneRowPlain)(forTones, toneRows[r], out[r]);
            ++r;
          }
        }
        EXPECT_EQ(forTones.rowsSentPlain() + forValues.rowsSentPlain(), 0u);
        return out;
      };
      const std::vector<Pixels> expected = dither(false, false, ProcessorLevel::highest);
      for (const ProcessorLevel level : levelsThisProcessorRuns()) {
        SCOPED_TRACE(levelName(level));
        EXPECT_EQ(dither(true, false, level), expected);
        EXPECT_EQ(dither(true, true, level), expected);
      }
    }
  }
}

// Rows of tones go through the ditherer's curve: they dither as the rows of
// the curve's tones through the straight one, plain and fast, alone and in
// pairs, in every level's build. The reversed curve tells a tone from its
// neighbours and from its own place. A ditherer for source values, which
// has no curve, takes rows of tones as they are.
TEST(Ditherer, RowsOfTonesGoThroughTheToneCurve) {
  using Tones = std::vector<std::int16_t>;
  LuminanceTones reversed{};
  for (std::size_t t = 0; t < reversed.size(); ++t) reversed[t] = static_cast<std::int16_t>(kWhiteTenths - t);
  struct Curve {
    const char* name;
    LuminanceTones tones;
  };
  const Curve curves[] = {{"contrast 16", buildTrueColourTones(16)},
                          {"contrast -20", buildTrueColourTones(-20)},
                          {"reversed", reversed}};
  for (const int columns : {9, 130, 333}) {
    const auto width = static_cast<std::size_t>(columns);
    std::mt19937 random(static_cast<unsigned>(width) + 3);
    std::uniform_int_distribution<int> tone(kBlackTenths, kWhiteTenths);
    std::vector<Tones> rows(11, Tones(width));
    for (Tones& row : rows)
      for (std::int16_t& t : row) t = static_cast<std::int16_t>(tone(random));
    for (const Curve& curve : curves) {
      std::vector<Tones> curved = rows;
      for (Tones& row : curved)
        for (std::int16_t& t : row) t = curve.tones[static_cast<std::size_t>(t)];
      for (const GrayMode mode : kAllModes) {
        SCOPED_TRACE(testing::Message()
                     << "width " << width << ", " << curve.name << ", mode " << static_cast<char>(mode));
        const LevelTable levels = levelsOf(mode);
        // paired: two rows at a time where there are two.
        const auto dither = [&](Ditherer ditherer, const std::vector<Tones>& given, bool fast, bool paired) {
          std::vector<Pixels> out(given.size(), Pixels(width));
          std::size_t r = 0;
          if (paired)
            for (; r + 1 < given.size(); r += 2)
              ditherToneRowsFast(ditherer, given[r], given[r + 1], out[r], out[r + 1]);
          for (; r < given.size(); ++r)
            (fast ? ditherToneRowFast : ditherToneRowPlain)(ditherer, given[r], out[r]);
          return out;
        };
        const std::vector<Pixels> expected = dither(Ditherer(width, levels, mode), curved, false, false);
        EXPECT_EQ(dither(Ditherer(width, curve.tones, levels, mode), rows, false, false), expected);
        for (const ProcessorLevel level : levelsThisProcessorRuns()) {
          SCOPED_TRACE(levelName(level));
          const auto withCurve = [&] {
            Ditherer ditherer(width, curve.tones, levels, mode);
            EXPECT_TRUE(ditherer.ditherAt(level));
            return ditherer;
          };
          EXPECT_EQ(dither(withCurve(), rows, true, false), expected);
          EXPECT_EQ(dither(withCurve(), rows, true, true), expected);
        }
        EXPECT_EQ(dither(Ditherer(width, noiseTones(), levels, mode), curved, true, true), expected);
      }
    }
  }
}

// The images of a run share the fast tables only when they were made of the
// same tones, levels, layout and curve: a ditherer that takes what an
// earlier one kept dithers exactly as one made afresh, and takes its
// tables over only from its twin. The processor level passes to every one.
TEST(Ditherer, TakesAnEarlierImagesTablesOnlyWhenAlike) {
  constexpr std::size_t kWidth = 70;
  const struct {
    const char* name;
    Ditherer (*make)();
  } kinds[] = {
      {"values", [] { return Ditherer(kWidth, noiseTones(), levelsOf(GrayMode::N), GrayMode::N); }},
      {"other values",
       [] {
         ToneTable tones = noiseTones();
         for (std::int16_t& tone : tones) tone = static_cast<std::int16_t>(tone / 2);
         return Ditherer(kWidth, tones, levelsOf(GrayMode::N), GrayMode::N);
       }},
      {"values, other levels",
       [] { return Ditherer(kWidth, noiseTones(), levelsOf(GrayMode::Q), GrayMode::N); }},
      {"values, other layout",
       [] { return Ditherer(kWidth, noiseTones(), levelsOf(GrayMode::N), GrayMode::H); }},
      {"tones", [] { return Ditherer(kWidth, levelsOf(GrayMode::N), GrayMode::N); }},
      {"tones, curved",
       [] { return Ditherer(kWidth, buildTrueColourTones(16), levelsOf(GrayMode::N), GrayMode::N); }},
      {"tones, curved otherwise",
       [] { return Ditherer(kWidth, buildTrueColourTones(-20), levelsOf(GrayMode::N), GrayMode::N); }},
  };
  const std::vector<Pixels> image = noiseImage(kWidth, 6, 41);
  const auto dither = [&](Ditherer& ditherer) {
    std::vector<Pixels> out(image.size(), Pixels(kWidth));
    for (std::size_t r = 0; r < image.size(); ++r) {
      if (!ditherer.forToneRows()) {
        ditherRowFast(ditherer, image[r], out[r]);
        continue;
      }
      Row tones(kWidth);
      for (std::size_t x = 0; x < kWidth; ++x) tones[x] = static_cast<std::int16_t>(10 * image[r][x]);
      ditherToneRowFast(ditherer, tones, out[r]);
    }
    return out;
  };
  for (const auto& earlier : kinds) {
    for (const auto& later : kinds) {
      SCOPED_TRACE(std::string(later.name) + " after " + earlier.name);
      Ditherer first = earlier.make();
      dither(first);
      DitherReuse reuse;
      keepTables(first, reuse);
      Ditherer alone = later.make();
      Ditherer next = later.make();
      reuseTables(next, reuse);
      EXPECT_EQ(next.level(), levelsThisProcessorRuns().back());
      EXPECT_EQ(next.fastTables() == first.fastTables(), &earlier == &later);
      EXPECT_EQ(dither(next), dither(alone));
    }
  }
}

// Errors carried onto a row by rows dithered with other tables can lie
// beyond what this row's tables allow for (one gray for every index leaves
// errors of up to half the tone range, mode Q larger ones than mode N);
// such rows, alone or in pairs, must still come out as the plain steps
// make them.
TEST(Ditherer, RowsAfterOtherTablesMatchThePlainSteps) {
  constexpr std::size_t kWidth = 130;
  const std::vector<Pixels> image = noiseImage(kWidth, 40, 3);
  ToneTable brighter = noiseTones();
  for (std::int16_t& tone : brighter) tone = static_cast<std::int16_t>(std::min(2550, tone + 300));
  const std::vector<RowTables> cycle = {
      {noiseTones(), levelsOf(GrayMode::Q), GrayMode::Q},
      {noiseTones(), levelsOf(GrayMode::N), GrayMode::N},
      {noiseTones(), flatLevels(1275), GrayMode::N},
      {brighter, levelsOf(GrayMode::N), GrayMode::N},
      {brighter, levelsOf(GrayMode::E), GrayMode::E},
      {noiseTones(), flatLevels(1275), GrayMode::Q},
      {noiseTones(), levelsOf(GrayMode::H), GrayMode::H},
      {brighter, levelsOf(GrayMode::N), GrayMode::N},
  };
  // Every four rows, so that the rows of a pair share their tables.
  std::vector<RowTables> tables;
  for (std::size_t r = 0; r < image.size(); ++r) tables.push_back(cycle[(r / 4) % cycle.size()]);
  const std::vector<Pixels> expected = plainDither(image, tables);

  // And rows that go plain and fast by turns, as the fast one does when
  // a row's tables do not fit.
  const RowTables& first = tables.front();
  Ditherer alone(kWidth, first.tones, first.levels, first.mode);
  Ditherer paired(kWidth, first.tones, first.levels, first.mode);
  Ditherer byTurns(kWidth, first.tones, first.levels, first.mode);
  std::vector<Pixels> oneAtATime(image.size(), Pixels(kWidth)), twoAtATime(image.size(), Pixels(kWidth)),
      mixed(image.size(), Pixels(kWidth));
  for (std::size_t r = 0; r < image.size(); ++r) {
    if (r % 4 == 0) {
      alone = takingOver(alone, tables[r]);
      paired = takingOver(paired, tables[r]);
      byTurns = takingOver(byTurns, tables[r]);
    }
    ditherRowFast(alone, image[r], oneAtATime[r]);
    if (r % 2 == 1) ditherRowsFast(paired, image[r - 1], image[r], twoAtATime[r - 1], twoAtATime[r]);
    (r % 3 == 0 ? ditherRowPlain : ditherRowFast)(byTurns, image[r], mixed[r]);
  }
  EXPECT_EQ(oneAtATime, expected);
  EXPECT_EQ(twoAtATime, expected);
  EXPECT_EQ(mixed, expected);
}

// A flat tone between two grays comes out as a mixture of just those two
// whose mean is the tone. In mode E "between" is by gray value: the two
// ramps interleave, so the neighbours are usually one index from each ramp.
TEST(Ditherer, FlatToneMixesTheTwoNearestGrays) {
  constexpr std::size_t kSide = 64;
  for (const GrayMode mode : kAllModes) {
    const LevelTable levels = levelsOf(mode);
    for (const int tone : {15, 1025, 1120, 2000, 2500, 2530}) {
      SCOPED_TRACE(testing::Message() << "mode " << static_cast<char>(mode) << ", tone " << tone);
      int below = -1;
      int above = 10000;
      for (int k = 0; k < levelCount(mode); ++k) {
        const int level = levels[static_cast<std::size_t>(k)];
        ASSERT_NE(level, tone);
        if (level < tone) below = std::max(below, level);
        if (level > tone) above = std::min(above, level);
      }

      const std::vector<Pixels> image(kSide, Pixels(kSide, 0));
      const std::vector<Pixels> output =
          ditherImage(ditherRowPlain, image, singleTone(tone), levels, mode, false);
      std::set<int> grays;
      long total = 0;
      for (const Pixels& row : output) {
        for (const std::uint8_t index : row) {
          ASSERT_LT(index, levelCount(mode));
          grays.insert(levels[index]);
          total += levels[index];
        }
      }
      EXPECT_EQ(grays, (std::set<int>{below, above}));
      const double mean = static_cast<double>(total) / static_cast<double>(kSide * kSide);
      EXPECT_NEAR(mean, tone, (above - below) / 10.0);
    }
  }
}

// Fits the fast ditherer's tables, and rows dithered with it, two at a time
// as the passes do and one alone, never go the plain way.
void expectNoRowSentPlain(const ToneTable& tones, const LevelTable& levels, GrayMode mode) {
  EXPECT_TRUE(fastTablesFit(tones, levels, mode));
  static const std::vector<Pixels> image = noiseImage(70, 5, 17);
  Ditherer ditherer(70, tones, levels, mode);
  Pixels output(70), outputBelow(70);
  ditherRowsFast(ditherer, image[0], image[1], output, outputBelow);
  ditherRowsFast(ditherer, image[2], image[3], output, outputBelow);
  ditherRowFast(ditherer, image[4], output);
  EXPECT_EQ(ditherer.rowsSentPlain(), 0u);
}

// Every tone table the programs can build fits the fast ditherer's tables,
// so that no pass goes the plain way unseen: the scan tables for the gammas,
// brightnesses and contrasts a settings file can hold (each a signed byte),
// and the luminance of palettes from all black to random, in every layout at
// each contrast the menu takes.
TEST(Ditherer, FastTablesFitEveryTableTheProgramsBuild) {
  std::vector<int> contrasts = {-128, -64, -32, -1, 64, 127};
  for (int contrast = 0; contrast <= pcx::kMaxContrast; ++contrast) contrasts.push_back(contrast);
  const auto stretched = [](ToneTable tones, int contrast) {
    if (contrast != 0) stretchContrast(tones, contrast);
    return tones;
  };

  const LevelTable sixtyFour = levelsOf(GrayMode::N);
  for (const int gammaTenths : {1, 2, 5, 10, 18, 25, 40, 80, 127}) {
    for (const int brightness : {-128, -100, -40, 0, 40, 100, 127}) {
      GammaRamp ramp = buildGammaRamp(static_cast<float>(gammaTenths) / 10.0f);
      applyBrightness(ramp, brightness);
      for (const int contrast : contrasts) {
        SCOPED_TRACE(testing::Message() << "gamma tenths " << gammaTenths << ", brightness " << brightness
                                        << ", contrast " << contrast);
        expectNoRowSentPlain(stretched(buildCellTones(ramp), contrast), sixtyFour, GrayMode::N);
      }
    }
  }

  const auto paletteOf = [](auto colourOf) {
    pcx::PaletteBlock palette{};
    palette.bytes[0] = pcx::kPaletteMarker;
    for (int k = 0; k < 256; ++k) palette.setEntry(k, colourOf(k));
    return palette;
  };
  const auto gray = [](int k) { return static_cast<std::uint8_t>(k); };
  std::mt19937 random(11);
  std::uniform_int_distribution<int> byte(0, 255);
  const auto randomByte = [&] { return static_cast<std::uint8_t>(byte(random)); };
  const std::vector<std::pair<const char*, pcx::PaletteBlock>> palettes = {
      {"all black", paletteOf([](int) {
         return pcx::Rgb{0, 0, 0};
       })},
      {"all white", paletteOf([](int) {
         return pcx::Rgb{255, 255, 255};
       })},
      {"gray ramp", paletteOf([&](int k) {
         return pcx::Rgb{gray(k), gray(k), gray(k)};
       })},
      {"falling ramp", paletteOf([&](int k) {
         return pcx::Rgb{gray(255 - k), gray(255 - k), gray(255 - k)};
       })},
      {"blue ramp", paletteOf([&](int k) {
         return pcx::Rgb{0, 0, gray(k)};
       })},
      {"black and white", paletteOf([](int k) {
         return k % 2 == 0 ? pcx::Rgb{} : pcx::Rgb{255, 255, 255};
       })},
      {"random", paletteOf([&](int) {
         return pcx::Rgb{randomByte(), randomByte(), randomByte()};
       })},
      {"random too", paletteOf([&](int) {
         return pcx::Rgb{randomByte(), randomByte(), randomByte()};
       })},
  };
  for (const auto& [name, palette] : palettes) {
    for (const GrayLayout& layout : kGrayLayouts) {
      const LevelTable levels = levelsOf(layout.mode);
      for (int contrast = 0; contrast <= pcx::kMaxContrast; ++contrast) {
        SCOPED_TRACE(testing::Message()
                     << name << ", mode " << static_cast<char>(layout.mode) << ", contrast " << contrast);
        expectNoRowSentPlain(stretched(buildLuminanceTones(palette), contrast), levels, layout.mode);
      }
    }
  }
}

// The worst a pixel of the fast ditherer's tables can meet: the lower of two
// rows dithered together, carrying errors at the tables' bound onto a cell,
// whose five neighbours above and two to its left each leave the error of
// the largest share of its kind, all one way. A fixture of two rows and a
// tone table made for it, pixel by pixel, with the rule's own steps.
struct WorstCell {
  ToneTable tones{};
  Pixels upper, lower;
  std::size_t column = 0;  // the cell's pixel
  int met = 0;             // its tone plus all carried to it, unclamped
};

WorstCell worstCell(GrayMode mode, int sign, int carriedAtTheCell) {
  constexpr std::size_t kWidth = 100;  // wide enough for the rows to go together
  const GrayLayout& layout = grayLayout(mode);
  const LevelTable levels = levelsOf(mode);
  const auto errorOf = [&](int tone) {
    return tone - levels[static_cast<std::size_t>(quantiseTone(tone, layout, levels))];
  };
  // For each kind of share, a tone whose error gives the largest share of
  // that kind this way, nearest the middle of the scale.
  const auto toneForLargest = [&](auto share) {
    int best = 0, bestTone = 0;
    for (int tone = kBlackTenths; tone <= kWhiteTenths; ++tone) {
      const int value = sign * share(sharesByTheKernel(errorOf(tone)));
      if (value > best ||
          (value == best && std::abs(tone - kMiddleTenths) < std::abs(bestTone - kMiddleTenths))) {
        best = value;
        bestTone = tone;
      }
    }
    return bestTone;
  };
  const int outer = toneForLargest([](const ErrorShares& s) { return int{s.outer}; });
  const int diagonal = toneForLargest([](const ErrorShares& s) { return int{s.diagonal}; });
  const int below = toneForLargest([](const ErrorShares& s) { return int{s.below}; });
  const int right = toneForLargest([](const ErrorShares& s) { return int{s.right}; });
  const int second = toneForLargest([](const ErrorShares& s) { return int{s.second}; });

  WorstCell worst;
  worst.column = kWidth / 2;
  const std::size_t x = worst.column;
  // Pixel (row, x) meets the tone wanted[row][x] once the error carried to it
  // is added; source value 0 (the middle gray) for the rest.
  std::vector<std::vector<int>> wanted(2, std::vector<int>(kWidth, -1));
  wanted[0][x - 2] = wanted[0][x + 2] = outer;
  wanted[0][x - 1] = wanted[0][x + 1] = diagonal;
  wanted[0][x] = below;
  wanted[1][x - 2] = second;
  wanted[1][x - 1] = right;
  worst.tones.fill(static_cast<std::int16_t>(kMiddleTenths));
  worst.upper.assign(kWidth, 0);
  worst.lower.assign(kWidth, 0);
  CarriedErrors errors(kWidth);
  errors.secondNext[x + kErrorMargin] = static_cast<std::int16_t>(carriedAtTheCell);
  std::uint8_t value = 1;
  for (int row = 0; row < 2; ++row) {
    moveErrorsUp(errors);
    Pixels& pixels = row == 0 ? worst.upper : worst.lower;
    for (std::size_t p = 0; p < kWidth; ++p) {
      const std::size_t c = p + kErrorMargin;
      const int carried = errors.current[c];
      int tone = kMiddleTenths;
      if (row == 1 && p == x) {
        // The cell itself: at the end of the tone table, so that its entry
        // is the first or the last of the tables.
        tone = sign > 0 ? kWhiteTenths : kBlackTenths;
        worst.met = tone + carried;
      } else if (wanted[static_cast<std::size_t>(row)][p] >= 0) {
        tone = wanted[static_cast<std::size_t>(row)][p] - carried;
      }
      if (tone != kMiddleTenths || (row == 1 && p == x)) {
        pixels[p] = value;
        worst.tones[value++] = static_cast<std::int16_t>(tone);
      }
      const int clamped = std::clamp(tone + carried, kBlackTenths, kWhiteTenths);
      spreadError(errorOf(clamped), errors.current.data(), errors.next.data(), errors.secondNext.data(), c);
    }
  }
  return worst;
}

// The fast tables reach exactly as far as their carried bound lets errors
// in: at the bound, the worst cell's lookup is the tables' first or last
// entry and the rows come out as the plain steps make them; one past it,
// the rows are refused and go the plain way. A bound or a reach loosened by
// one reads past the tables (an assert in the checking builds).
TEST(Ditherer, FastTablesReachExactlyTheirCarriedBound) {
  for (const GrayMode mode : kAllModes) {
    const LevelTable levels = levelsOf(mode);
    bool endReached = false;
    for (const int sign : {1, -1}) {
      for (const int past : {0, 1}) {
        SCOPED_TRACE(testing::Message() << "mode " << static_cast<char>(mode) << ", sign " << sign
                                        << (past ? ", one past the bound" : ", at the bound"));
        const int bound = makeDitherLookupTable(ToneTable{}, levels, mode)->carriedBound;
        const WorstCell worst = worstCell(mode, sign, sign * (bound + past));
        const std::size_t width = worst.upper.size();
        const auto handSet = [&](Ditherer& ditherer) {
          CarriedErrors carried(width);
          carried.secondNext[worst.column + kErrorMargin] = static_cast<std::int16_t>(sign * (bound + past));
          ditherer.carry(carried);
        };
        Ditherer plain(width, worst.tones, levels, mode);
        handSet(plain);
        std::vector<Pixels> expected(2, Pixels(width));
        ditherRowPlain(plain, worst.upper, expected[0]);
        ditherRowPlain(plain, worst.lower, expected[1]);

        Ditherer fast(width, worst.tones, levels, mode);
        handSet(fast);
        std::vector<Pixels> output(2, Pixels(width));
        ditherRowsFast(fast, worst.upper, worst.lower, output[0], output[1]);
        EXPECT_EQ(output, expected);
        EXPECT_EQ(fast.rowsSentPlain(), static_cast<std::size_t>(past));
        const DitherLookupTable* lookup = fast.fastTables();
        ASSERT_TRUE(lookup && lookup->usable);
        const long entry = worst.met - lookup->lowest;
        if (past == 0) {
          EXPECT_GE(entry, 0);
          EXPECT_LT(entry, static_cast<long>(lookup->entries));
          endReached = endReached || entry == 0 || entry + 1 == static_cast<long>(lookup->entries);
        }
      }
    }
    EXPECT_TRUE(endReached) << "mode " << static_cast<char>(mode);
  }
}

// Tables no program builds may go the plain way, and then the rows still
// come out right (see the tests above): tones far past white, and one gray
// for every index, which leaves errors too large for the fast tables.
TEST(Ditherer, FastTablesRefuseWhatTheyCannotHold) {
  ToneTable wild = noiseTones();
  wild[7] = 30000;
  EXPECT_FALSE(fastTablesFit(wild, levelsOf(GrayMode::N), GrayMode::N));
  EXPECT_FALSE(fastTablesFit(noiseTones(), flatLevels(1275), GrayMode::N));
  // ... and each row that goes the plain way is counted.
  Ditherer ditherer(3, wild, levelsOf(GrayMode::N), GrayMode::N);
  Pixels output(3);
  for (int r = 0; r < 4; ++r) ditherRowFast(ditherer, Pixels{0, 7, 9}, output);
  EXPECT_EQ(ditherer.rowsSentPlain(), 4u);
}

}  // namespace
}  // namespace converter
