/*
 * Checks the gray-level chart at two depths: the grid of shade bytes that fillChartGrid makes from
 * a histogram, and the finished text that renderChart makes from a histogram and a suggestion. The
 * grid test tries counts at and just above each threshold. The text tests split the chart into
 * lines to check blank rows and the settings box, then compare one known chart whole, in code page
 * 437 and again after cp437ToAscii. Those two share a histogram and settings, so a change of
 * layout or scale has to be made in both pictures.
 */
#include "advisor/chart.h"
#include "console/cp437.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <vector>

namespace {

using advisor::fillChartGrid;
using advisor::renderChart;
using advisor::Suggestion;

constexpr char kDark = '\262';   // 178
constexpr char kLight = '\260';  // 176
constexpr char kBlank = '\377';  // 255

// The label takes 9 characters and the axis 1, so gray level k stands at column 10 + k and level
// 36 at column 46; what follows from column 47 on is the settings box.
constexpr std::size_t kCellsEnd = 10 + 37;  // label, axis character, 37 cells

// A row of cells drawn as '#' (dark shade), ':' (light shade), ' ' (blank).
std::string cells(const std::string& picture) {
  // An ASSERT would not compile here, because it returns without a value from a function that
  // returns a string. A picture of the wrong length is reported and still converted.
  EXPECT_EQ(picture.size(), 37u) << picture;
  std::string bytes;
  for (const char c : picture) bytes += c == '#' ? kDark : c == ':' ? kLight : kBlank;
  return bytes;
}

// The printed lines; element 0 is empty (the chart opens with a new line),
// element 1 the title, element k + 1 the grid row k counted from 1 at the top.
std::vector<std::string> chartLines(const std::string& chart) {
  // Starting with one empty line keeps lines.back() valid before the first newline. n newlines
  // give n + 1 elements, so a newline at the very end would add an empty one.
  std::vector<std::string> lines(1);
  for (const char c : chart) {
    if (c == '\n')
      lines.emplace_back();
    else
      lines.back() += c;
  }
  return lines;
}

Suggestion settings(float gamma, std::int16_t brightness, std::int16_t contrast) {
  Suggestion s;
  s.gamma = gamma;
  s.brightness = brightness;
  s.contrast = contrast;
  return s;
}

TEST(ChartGrid, BarsRiseFromTheBottomRowByCount) {
  // Row fill shades, top row first: light on the decade rows.
  const std::uint8_t kFill[15] = {178, 176, 178, 178, 176, 178, 178, 176, 178, 178, 176, 178, 178, 176, 178};
  // Each row fills above its threshold, 1 : 2.2 : 4.7 per decade, top row
  // first: a count at a threshold leaves that row blank, one more fills it.
  constexpr std::int32_t kThresholds[15] = {
      470000, 100000, 47000, 22000, 10000, 4700, 2200, 1000, 470, 220, 100, 47, 22, 10, 5};
  struct Row {
    std::int32_t count;
    int topFilledRow;  // counted from 1 at the top; 16 means none
  };
  // Counts of 0 and 1 lie below the lowest threshold, 5, and draw nothing; the largest 32-bit
  // count must still fill the column to the top.
  std::vector<Row> rows = {{0, 16}, {1, 16}, {2147483647, 1}};
  for (int k = 0; k < 15; ++k) {
    // For k = 10 the threshold is 100: a count of 100 leaves row 11 blank, so row 12 is the
    // highest filled, while 101 makes it row 11.
    rows.push_back({kThresholds[k], k + 2});
    rows.push_back({kThresholds[k] + 1, k + 1});
  }
  constexpr std::size_t kLevel = 17;
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::Message() << "count " << row.count);
    pcx::Histogram histogram{};
    histogram[kLevel] = row.count;
    const advisor::ChartGrid grid = fillChartGrid(histogram);
    for (std::size_t k = 0; k < 15; ++k) {
      // A bar fills each row from its top one down to row 15. A topFilledRow of 16 lies past the
      // last row, so nothing counts as filled.
      const bool filled = static_cast<int>(k) + 1 >= row.topFilledRow;
      EXPECT_EQ(grid[k][kLevel], filled ? kFill[k] : 255) << "row " << k + 1;
      EXPECT_EQ(grid[k][kLevel - 1], 255);
      EXPECT_EQ(grid[k][kLevel + 1], 255);
    }
  }
}

TEST(Chart, EmptyHistogramPrintsBlankRows) {
  const std::string chart = renderChart(pcx::Histogram{}, Suggestion{});
  const std::vector<std::string> lines = chartLines(chart);
  // An empty line, the title, 15 grid rows, the axis, two lines of digits and the legend make 21.
  // The test must stop here if lines are lacking, as the loop below reads up to lines[16].
  ASSERT_EQ(lines.size(), 21u);
  EXPECT_NE(chart.back(), '\n');
  for (std::size_t k = 1; k <= 15; ++k) {
    EXPECT_EQ(lines[k + 1].substr(10, 37), std::string(37, kBlank)) << "row " << k;
  }
}

TEST(Chart, SettingsBoxLines) {
  const std::string top = "   \311" + std::string(25, '\315') + "\273";
  const std::string bottom = "   \310" + std::string(25, '\315') + "\274";
  const std::string empty = "   \272                         \272";
  struct Case {
    Suggestion suggestion;
    const char* gamma;
    const char* brightness;
    const char* contrast;
  };
  // The cases pin the number widths: contrast 0 is padded to two characters and brightness 0 to
  // three. -127 takes four, so the right border of that line stands one column further out.
  const Case kCases[] = {
      {settings(1.8f, 0, 0),
       "   \272    Gamma = 1.8          \272",
       "   \272    Brightness =   0     \272",
       "   \272    Contrast =  0        \272"},
      {settings(1.2f, -127, 32),
       "   \272    Gamma = 1.2          \272",
       "   \272    Brightness = -127     \272",
       "   \272    Contrast = 32        \272"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.brightness);
    const std::vector<std::string> lines = chartLines(renderChart(pcx::Histogram{}, c.suggestion));
    ASSERT_EQ(lines.size(), 21u);
    // Indexed by grid row from 1, with element 0 unused, so the box spans rows 4 to 12. A row with
    // "" here must end right after its 37 cells, without trailing spaces.
    const std::string afterCells[16] = {"",
                                        "",
                                        "",
                                        "",
                                        top,
                                        "   \272    Sugested  Tonarix    \272",
                                        "   \272         Settings:       \272",
                                        empty,
                                        c.gamma,
                                        c.brightness,
                                        c.contrast,
                                        empty,
                                        bottom,
                                        "",
                                        "",
                                        ""};
    for (std::size_t k = 1; k <= 15; ++k) {
      // substr throws when its start lies past the end of the string, so a short row has to fail
      // here first.
      ASSERT_GE(lines[k + 1].size(), kCellsEnd) << "row " << k;
      EXPECT_EQ(lines[k + 1].substr(kCellsEnd), afterCells[k]) << "row " << k;
    }
  }
}

// Counts on every row of the scale, one of them equal to a threshold.
pcx::Histogram knownHistogram() {
  pcx::Histogram histogram{};
  histogram[0] = 3;
  histogram[1] = 6;
  histogram[5] = 11;
  histogram[10] = 150;
  histogram[18] = 5000;
  histogram[20] = 23000;
  histogram[24] = 100001;
  histogram[30] = 470001;
  histogram[33] = 2200;  // equal to a threshold: that row stays blank
  // 47 is itself the threshold of row 12, so this bar begins at row 13, whose threshold is 22.
  histogram[36] = 47;
  return histogram;
}

TEST(Chart, WholeChartBytes) {
  const pcx::Histogram histogram = knownHistogram();

  // Level 24 shows how the picture follows from the counts: 100001 is above 100,000 but not above
  // 470,000, so its column begins with a light cell on row 2 and runs down to row 15.
  const std::string expected =
      std::string("\n           QUANITY OF EACH GRAY-LEVEL IN RAW SCAN(s)") + "\n Count   \263" +
      cells("                              #      ") + "\n 100,000 \264" +
      cells("                        :     :      ") + "\n         \263" +
      cells("                        #     #      ") + "\n         \263" +
      cells("                    #   #     #      ") +
      "   \311\315\315\315\315\315\315\315\315\315\315\315\315\315\315\315\315\315\315\315\315"
      "\315\315\315\315\315\273" +
      "\n  10,000 \264" + cells("                    :   :     :      ") +
      "   \272    Sugested  Tonarix    \272" + "\n         \263" +
      cells("                  # #   #     #      ") + "   \272         Settings:       \272" +
      "\n         \263" + cells("                  # #   #     #      ") +
      "   \272                         \272" + "\n   1,000 \264" +
      cells("                  : :   :     :  :   ") + "   \272    Gamma = 1.4          \272" +
      "\n         \263" + cells("                  # #   #     #  #   ") +
      "   \272    Brightness = -10     \272" + "\n         \263" +
      cells("                  # #   #     #  #   ") + "   \272    Contrast =  4        \272" +
      "\n     100 \264" + cells("          :       : :   :     :  :   ") +
      "   \272                         \272" + "\n         \263" +
      cells("          #       # #   #     #  #   ") +
      "   \310\315\315\315\315\315\315\315\315\315\315\315\315\315\315\315\315\315\315\315\315"
      "\315\315\315\315\315\274" +
      "\n         \263" + cells("          #       # #   #     #  #  #") + "\n      10 \264" +
      cells("     :    :       : :   :     :  :  :") + "\n         \263" +
      cells(" #   #    #       # #   #     #  #  #") +
      "\n         \300\304\304\304\304\304\304\304\304\304\304\304\304\304\304\304\304\304\304\304"
      "\304\304\304\304\304\304\304\304\304\304\304\304\304\304\304\304\304\304"
      "\n                    111111111122222222223333333"
      "\n          0123456789012345678901234567890123456"
      "\n          \300 Black     -Gray Levels-     White \331";

  EXPECT_EQ(renderChart(histogram, settings(1.4f, -10, 4)), expected);
}

// The same chart at a terminal that takes neither code page 437 nor UTF-8:
// every shade, line and corner drawn in ASCII, in the same rows and columns.
TEST(Chart, WholeChartInAscii) {
  const pcx::Histogram histogram = knownHistogram();

  // The raw string keeps its line breaks and the spaces at the ends of its lines. Those spaces are
  // the blank cells after the last bar, so an editor that strips trailing spaces would break the
  // comparison.
  const std::string expected = std::string("\n") +
                               R"(           QUANITY OF EACH GRAY-LEVEL IN RAW SCAN(s)
 Count   |                              #      
 100,000 +                        :     :      
         |                        #     #      
         |                    #   #     #         +=========================+
  10,000 +                    :   :     :         |    Sugested  Tonarix    |
         |                  # #   #     #         |         Settings:       |
         |                  # #   #     #         |                         |
   1,000 +                  : :   :     :  :      |    Gamma = 1.4          |
         |                  # #   #     #  #      |    Brightness = -10     |
         |                  # #   #     #  #      |    Contrast =  4        |
     100 +          :       : :   :     :  :      |                         |
         |          #       # #   #     #  #      +=========================+
         |          #       # #   #     #  #  #
      10 +     :    :       : :   :     :  :  :
         | #   #    #       # #   #     #  #  #
         +-------------------------------------
                    111111111122222222223333333
          0123456789012345678901234567890123456
          + Black     -Gray Levels-     White +)";

  EXPECT_EQ(console::cp437ToAscii(renderChart(histogram, settings(1.4f, -10, 4))), expected);
}

}  // namespace
