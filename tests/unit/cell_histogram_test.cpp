#include "advisor/cell_histogram.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace advisor {
namespace {

using Row = std::vector<std::uint8_t>;

// A small row counted by hand, and counters that wrap.
TEST(CellHistogram, CountsEachCellOnceAndWraps) {
  for (const bool fast : {false, true}) {
    SCOPED_TRACE(fast ? "fast" : "plain");
    const auto add = fast ? fast::addRowToHistogram : addRowToHistogramPlain;
    pcx::Histogram histogram{};
    histogram[36] = 2147483647;
    const Row row = {0, 36, 5, 5, 5, 5, 5, 5, 5, 5, 5, 0};
    add(row, histogram);
    pcx::Histogram expected{};
    expected[0] = 2;
    expected[5] = 9;
    expected[36] = -2147483647 - 1;
    EXPECT_EQ(histogram, expected);
  }
}

// Rows of every shape the fast loop takes apart: long runs of one level
// across its words, runs that change inside a word or at its edge, short
// tails, and noise.
TEST(CellHistogram, FastCountsAsThePlainLoop) {
  std::mt19937 random(5);
  std::uniform_int_distribution<int> level(0, pcx::kMaxCellLevel);
  std::vector<Row> rows = {{}, {36}, Row(7, 3), Row(8, 36), Row(9, 0), Row(425, 36)};
  for (const std::size_t runLength : {1u, 3u, 7u, 8u, 9u, 16u, 17u, 64u}) {
    Row row;
    while (row.size() < 300) row.insert(row.end(), runLength, static_cast<std::uint8_t>(level(random)));
    rows.push_back(row);
  }
  Row noise(1000);
  for (std::uint8_t& cell : noise) cell = static_cast<std::uint8_t>(level(random));
  rows.push_back(noise);
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::Message() << row.size() << " cells");
    pcx::Histogram plain{}, fast{};
    addRowToHistogramPlain(row, plain);
    fast::addRowToHistogram(row, fast);
    EXPECT_EQ(fast, plain);
  }
}

}  // namespace
}  // namespace advisor
