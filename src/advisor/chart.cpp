/*
 * Turns a histogram and a suggestion into the finished chart text, built up in one string. The
 * counts first become a grid of shade and blank bytes; then each row is written as its label, its
 * cells and, where the settings box crosses it, one line of the box. Labels and thresholds come
 * from the same table entry, so they stay matched.
 */
#include "advisor/chart.h"

#include <cstddef>
#include <cstdio>

namespace advisor {
namespace {

inline constexpr std::uint8_t kDarkShade = 178;
inline constexpr std::uint8_t kLightShade = 176;
inline constexpr std::uint8_t kBlankCell = 255;

struct ChartRow {
  const char* opening;  // new line, 9-character label, axis character
  std::int32_t threshold;
  std::uint8_t fill;
};

// Thresholds step 1 : 2.2 : 4.7 per decade, so the bars read logarithmically;
// the decades carry a labelled tick and the light shade.
inline constexpr ChartRow kRows[kChartRows] = {
    {"\n Count   \263", 470000, kDarkShade},
    {"\n 100,000 \264", 100000, kLightShade},
    {"\n         \263", 47000, kDarkShade},
    {"\n         \263", 22000, kDarkShade},
    {"\n  10,000 \264", 10000, kLightShade},
    {"\n         \263", 4700, kDarkShade},
    {"\n         \263", 2200, kDarkShade},
    {"\n   1,000 \264", 1000, kLightShade},
    {"\n         \263", 470, kDarkShade},
    {"\n         \263", 220, kDarkShade},
    {"\n     100 \264", 100, kLightShade},
    {"\n         \263", 47, kDarkShade},
    {"\n         \263", 22, kDarkShade},
    {"\n      10 \264", 10, kLightShade},
    {"\n         \263", 5, kDarkShade},
};

inline constexpr int kBoxTopRow = 3;  // the box spans rows 3..11 from the top
inline constexpr int kBoxBottomRow = 11;
// The text lines of the box are padded by hand to this width; change one and the right border no
// longer lines up unless the others follow.
inline constexpr std::size_t kBoxInnerWidth = 25;

void appendBoxEdge(std::string& out, char leftCorner, char rightCorner) {
  out += "   ";
  out += leftCorner;
  out.append(kBoxInnerWidth, '\315');
  out += rightCorner;
}

// What follows the cells of a row: nothing outside the box, else one line of
// the settings box. A brightness below -99 widens its line by one column.
void appendBoxLine(std::string& out, int row, const Suggestion& suggestion) {
  char line[64];
  // Row 7 gives case 4, the gamma line. Fixed lines return at once; the three with numbers break,
  // to be appended from the buffer below.
  switch (row - kBoxTopRow) {
    case 0: appendBoxEdge(out, '\311', '\273'); return;
    case 1: out += "   \272    Sugested  Tonarix    \272"; return;
    case 2: out += "   \272         Settings:       \272"; return;
    case 3: out += "   \272                         \272"; return;
    case 4:
      std::snprintf(
          line, sizeof line, "   \272    Gamma = %.1f          \272", static_cast<double>(suggestion.gamma));
      break;
    case 5:
      std::snprintf(
          line, sizeof line, "   \272    Brightness = %3d     \272", static_cast<int>(suggestion.brightness));
      break;
    case 6:
      std::snprintf(
          line, sizeof line, "   \272    Contrast = %2d        \272", static_cast<int>(suggestion.contrast));
      break;
    case 7: out += "   \272                         \272"; return;
    // Works out to 8, just past the literal cases, so a box of another height needs those
    // renumbered too.
    case kBoxBottomRow - kBoxTopRow: appendBoxEdge(out, '\310', '\274'); return;
    default: return;
  }
  out += line;
}

}  // namespace

ChartGrid fillChartGrid(const pcx::Histogram& histogram) {
  ChartGrid grid{};
  for (std::size_t row = 0; row < grid.size(); ++row) {
    for (std::size_t level = 0; level < histogram.size(); ++level) {
      // A level counted 3000 times passes 2200 but not 4700, so its bar starts at row 6 and, as
      // thresholds only fall, fills every row below. A counter that has wrapped to a negative
      // value shows no bar.
      grid[row][level] = histogram[level] > kRows[row].threshold ? kRows[row].fill : kBlankCell;
    }
  }
  return grid;
}

void printChartRow(std::string& out, const std::array<std::uint8_t, pcx::kCellLevelCount>& row) {
  for (const std::uint8_t cell : row) out += static_cast<char>(cell);
}

std::string renderChart(const pcx::Histogram& histogram, const Suggestion& suggestion) {
  const ChartGrid grid = fillChartGrid(histogram);
  std::string out = "\n           QUANITY OF EACH GRAY-LEVEL IN RAW SCAN(s)";
  for (int row = 0; row < kChartRows; ++row) {
    out += kRows[row].opening;
    printChartRow(out, grid[static_cast<std::size_t>(row)]);
    appendBoxLine(out, row, suggestion);
  }
  out += "\n         \300";
  // The digit lines below are written out for levels 0 to 36 and read downwards, 1 over 2 being
  // level 12. They start ten columns in because each row's label takes nine and the axis one.
  out.append(pcx::kCellLevelCount, '\304');
  out += "\n                    111111111122222222223333333";
  out += "\n          0123456789012345678901234567890123456";
  out += "\n          \300 Black     -Gray Levels-     White \331";
  return out;
}

}  // namespace advisor
