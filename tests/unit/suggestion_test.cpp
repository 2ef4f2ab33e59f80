#include "advisor/suggestion.h"

#include "pcx/tone_scale.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <initializer_list>
#include <utility>

namespace {

using advisor::Suggestion;
using advisor::suggestSettings;
using pcx::gammaCurve;

// A histogram with the given (level, count) pairs and zero everywhere else.
pcx::Histogram histogramWith(std::initializer_list<std::pair<int, std::int32_t>> counts) {
  pcx::Histogram histogram{};
  for (const auto& [level, n] : counts) histogram[static_cast<std::size_t>(level)] = n;
  return histogram;
}

// One cell at the black level and one at the white level; with weight 0
// every level holding a cell is above the threshold.
pcx::Histogram pointsAt(int black, int white) { return histogramWith({{black, 1}, {white, 1}}); }

TEST(RampValue, MatchesTheTableAtEachGamma) {
  constexpr int kLevels[] = {1, 2, 6, 12, 15, 16, 18, 24, 30, 35, 36};
  struct Row {
    float gamma;
    int values[11];
  };
  constexpr Row kRows[] = {
      {1.8f, {34, 51, 94, 138, 156, 162, 173, 203, 230, 251, 255}},
      {1.6f, {27, 41, 83, 128, 147, 153, 165, 197, 227, 250, 255}},
      {1.4f, {19, 32, 70, 116, 136, 142, 155, 190, 223, 249, 255}},
      {1.2f, {12, 22, 57, 102, 122, 129, 143, 181, 219, 249, 255}},
  };
  for (const Row& row : kRows) {
    for (std::size_t i = 0; i < std::size(kLevels); ++i) {
      EXPECT_EQ(gammaCurve(kLevels[i], static_cast<double>(row.gamma)), row.values[i])
          << "gamma " << row.gamma << " level " << kLevels[i];
    }
    EXPECT_EQ(gammaCurve(0, static_cast<double>(row.gamma)), 0);
  }
}

TEST(SuggestSettings, WorkedExamples) {
  struct Row {
    int white, black;
    float gamma;
    int tenths, rw, rb, brightness, contrast;
  };
  constexpr Row kRows[] = {
      {36, 0, 1.8f, 18, 255, 0, 0, 0},
      {36, 3, 1.6f, 16, 255, 53, -26, 6},
      {34, 2, 1.4f, 14, 244, 32, -10, 4},
      {30, 5, 1.2f, 12, 219, 49, -6, 11},  // -13 / 2 truncates to -6
      {28, 6, 1.2f, 12, 206, 57, -4, 14},
      {36, 20, 1.2f, 12, 255, 156, -78, 25},
      {30, 23, 1.2f, 12, 219, 175, -69, 32},
      {1, 0, 1.2f, 12, 12, 0, 121, 32},  // c0 needs more than 16 bits
      {36, 36, 1.2f, 12, 255, 255, -127, 32},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(testing::Message() << "white " << row.white << " black " << row.black);
    const Suggestion s = suggestSettings(pointsAt(row.black, row.white), 0);
    EXPECT_EQ(s.blackPoint, row.black);
    EXPECT_EQ(s.whitePoint, row.white);
    EXPECT_EQ(s.gamma, row.gamma);
    EXPECT_EQ(s.gammaTenths, row.tenths);
    EXPECT_EQ(gammaCurve(row.white, static_cast<double>(s.gamma)), row.rw);
    EXPECT_EQ(gammaCurve(row.black, static_cast<double>(s.gamma)), row.rb);
    EXPECT_EQ(s.brightness, row.brightness);
    EXPECT_EQ(s.contrast, row.contrast);
  }
}

TEST(SuggestSettings, GammaChangesAtTheSpreadBoundaries) {
  struct Row {
    int black, white;
    float gamma;
    int tenths;
  };
  constexpr Row kRows[] = {
      {0, 36, 1.8f, 18},
      {1, 36, 1.6f, 16},
      {0, 33, 1.6f, 16},
      {4, 36, 1.4f, 14},
      {2, 32, 1.4f, 14},
      {0, 29, 1.2f, 12},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(testing::Message() << "spread " << row.white - row.black);
    const Suggestion s = suggestSettings(pointsAt(row.black, row.white), 0);
    EXPECT_EQ(s.gamma, row.gamma);
    EXPECT_EQ(s.gammaTenths, row.tenths);
  }
}

TEST(SuggestSettings, OnlyCountsAboveTheThresholdMarkAPoint) {
  struct Row {
    const char* name;
    std::int32_t weight;
    pcx::Histogram histogram;
    int black, white;
  };
  const Row kRows[] = {
      // weight 160: threshold 10; the counts of 10 at levels 2 and 35 are ties
      {"ties passed over", 160, histogramWith({{2, 10}, {3, 11}, {34, 11}, {35, 10}}), 3, 34},
      {"weight 31 truncates to 1", 31, histogramWith({{4, 1}, {5, 2}, {30, 2}, {31, 1}}), 5, 30},
      {"weight 15 gives threshold 0", 15, histogramWith({{7, 1}, {29, 1}}), 7, 29},
      {"weight 16 gives threshold 1", 16, histogramWith({{7, 1}, {8, 2}, {28, 2}, {29, 1}}), 8, 28},
      {"first and last above win", 0, histogramWith({{9, 5}, {10, 1000}, {20, 1000}, {21, 5}}), 9, 21},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    const Suggestion s = suggestSettings(row.histogram, row.weight);
    EXPECT_EQ(s.blackPoint, row.black);
    EXPECT_EQ(s.whitePoint, row.white);
  }
}

// With no white point (or no point at all) the full-range settings are
// suggested, as if the black point were 0 and the white point 36.
TEST(SuggestSettings, NoWhitePointGivesFullRangeSettings) {
  pcx::Histogram atThreshold{};
  atThreshold.fill(100);
  struct Row {
    const char* name;
    std::int32_t weight;
    pcx::Histogram histogram;
  };
  const Row kRows[] = {
      {"nothing counted", 0, pcx::Histogram{}},
      {"every cell black", 0, histogramWith({{0, 5000}})},
      {"only level 0 above the threshold", 1600, histogramWith({{0, 101}, {1, 100}, {36, 100}})},
      {"every level at the threshold", 1600, atThreshold},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    const Suggestion s = suggestSettings(row.histogram, row.weight);
    EXPECT_EQ(s.blackPoint, 0);
    EXPECT_EQ(s.whitePoint, 36);
    EXPECT_EQ(s.gamma, 1.8f);
    EXPECT_EQ(s.gammaTenths, 18);
    EXPECT_EQ(s.brightness, 0);
    EXPECT_EQ(s.contrast, 0);
  }
}

// Narrow histograms get the maximum contrast, including one dark level alone,
// whose white point after the brightness shift lies below the middle gray.
TEST(SuggestSettings, NarrowHistogramsSaturateTheContrast) {
  struct Row {
    int black, white, brightness;
  };
  constexpr Row kRows[] = {
      {23, 30, -69},
      {22, 30, -66},
      {15, 20, -11},
      {1, 1, 115},
      {15, 15, 5},   // one level at 15 or below: W' is 127
      {16, 16, -1},  // lowest single level with W' of 128
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(testing::Message() << "black " << row.black << " white " << row.white);
    const Suggestion s = suggestSettings(pointsAt(row.black, row.white), 0);
    EXPECT_EQ(s.gammaTenths, 12);
    EXPECT_EQ(s.brightness, row.brightness);
    EXPECT_EQ(s.contrast, 32);
  }
}

}  // namespace
