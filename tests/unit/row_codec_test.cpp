#include "pcx/row_codec.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "support/pcx_fixture.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// An input stream over bytes in a temporary file.
struct StreamOver {
  explicit StreamOver(const Bytes& bytes) : file(std::tmpfile()), in(std::make_unique<pcx::InputStream>()) {
    std::fwrite(bytes.data(), 1, bytes.size(), file);
    std::rewind(file);
    in->reset(file);
  }
  ~StreamOver() { std::fclose(file); }
  std::FILE* file;
  std::unique_ptr<pcx::InputStream> in;
};

Bytes repeated(std::size_t count, std::uint8_t value) { return Bytes(count, value); }

Bytes concat(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

TEST(ByteRowDecoder, ReadsValuesAndRuns) {
  struct Case {
    const char* what;
    Bytes coded;
    std::size_t length;
    Bytes row;
  };
  const Case cases[] = {
      {"192 is a value, not an empty run", {192, 5}, 2, {192, 5}},
      {"run of one", {193, 7}, 1, {7}},
      {"run of 63", {255, 7}, 63, repeated(63, 7)},
      {"mixed", {1, 195, 9, 2}, 5, {1, 9, 9, 9, 2}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    StreamOver stream(c.coded);
    Bytes row(c.length, 0xAA);
    pcx::decodeByteRow(*stream.in, row);
    EXPECT_EQ(row, c.row);
    EXPECT_FALSE(stream.in->overrun);
  }
}

TEST(ByteRowDecoder, RunPastTheRowEndIsConsumedWhole) {
  StreamOver stream({196, 9, 3, 4});
  Bytes first(2), second(2);
  pcx::decodeByteRow(*stream.in, first);
  pcx::decodeByteRow(*stream.in, second);
  EXPECT_EQ(first, (Bytes{9, 9}));
  EXPECT_EQ(second, (Bytes{3, 4}));
}

TEST(ByteRowDecoder, RunSplitAcrossTwoBufferFills) {
  // 16383 single values, then a count byte as the last byte of the first
  // fill, its value first in the next.
  const Bytes coded = concat({repeated(16383, 1), {197, 42}, {7}});
  StreamOver stream(coded);
  Bytes row(16383 + 5 + 1);
  pcx::decodeByteRow(*stream.in, row);
  EXPECT_EQ(row, concat({repeated(16383, 1), repeated(5, 42), {7}}));
  EXPECT_FALSE(stream.in->overrun);
}

TEST(ByteRowDecoder, TruncatedRowIsAnOverrun) {
  StreamOver stream({1, 2, 199});
  Bytes row(10);
  pcx::decodeByteRow(*stream.in, row);
  EXPECT_TRUE(stream.in->overrun);
}

Bytes encoded(const Bytes& row) {
  std::FILE* file = std::tmpfile();
  auto out = std::make_unique<pcx::OutputStream>();
  out->reset(file);
  pcx::encodeRow(*out, row);
  out->flush();
  std::rewind(file);
  Bytes bytes(2 * row.size() + 2);
  bytes.resize(std::fread(bytes.data(), 1, bytes.size(), file));
  std::fclose(file);
  return bytes;
}

TEST(RowEncoder, CutsRunsAt63AndWritesSinglesBare) {
  struct Case {
    const char* what;
    Bytes row;
    Bytes code;
  };
  const Case cases[] = {
      {"64 equal", repeated(64, 5), {255, 5, 5}},
      {"63 equal", repeated(63, 5), {255, 5}},
      {"65 equal", repeated(65, 5), {255, 5, 194, 5}},
      {"126 equal", repeated(126, 5), {255, 5, 255, 5}},
      {"two equal", {9, 9}, {194, 9}},
      {"one pixel", {36}, {36}},
      {"alternating", {0, 1, 0, 1}, {0, 1, 0, 1}},
      {"runs and singles", {3, 3, 3, 4, 0, 0}, {195, 3, 4, 194, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(encoded(c.row), c.code);
  }
}

TEST(RowEncoder, AgreesWithAnIndependentEncoderAndNeverGrowsARow) {
  unsigned seed = 7;
  for (int trial = 0; trial < 200; ++trial) {
    Bytes row(static_cast<std::size_t>(1 + trial * 7));
    for (std::size_t i = 0; i < row.size(); ++i) {
      seed = seed * 1103515245u + 12345u;
      row[i] = (seed >> 20) % 4 == 0 || i == 0 ? static_cast<std::uint8_t>((seed >> 8) % 64) : row[i - 1];
    }
    Bytes expected;
    fixture::appendCodedRow(expected, row);
    const Bytes code = encoded(row);
    EXPECT_EQ(code, expected) << "trial " << trial;
    EXPECT_LE(code.size(), row.size());
  }
}

// Singles, then a run, then singles: the values change at every step but
// never take the run's value next to it.
Bytes singlesRunSingles(std::size_t before, std::size_t run, std::size_t after) {
  Bytes row;
  for (std::size_t i = 0; i < before; ++i) row.push_back(static_cast<std::uint8_t>(1 + i % 3));
  row.insert(row.end(), run, 40);
  for (std::size_t i = 0; i < after; ++i) row.push_back(static_cast<std::uint8_t>(5 + i % 3));
  return row;
}

Bytes reference(const Bytes& row) {
  Bytes code;
  fixture::appendCodedRow(code, row);
  return code;
}

TEST(RowEncoder, AgreesWithAnIndependentEncoderWhereWordsWindowsAndRunsMeet) {
  // Runs and stretches of singles that start, end or are cut around 8-value
  // words, 16 and 32-value copies, 64-value windows, the last 96 values of
  // a row and runs of 63; runs that end the row.
  const std::size_t befores[] = {0,  1,  7,  8,  9,  15, 16, 17, 31, 32, 33,
                                 47, 48, 62, 63, 64, 65, 95, 96, 97, 130};
  const std::size_t runs[] = {0,  2,  7,  8,   9,   15,  16,  17,  62,  63,
                              64, 65, 66, 125, 126, 127, 128, 189, 190, 1000};
  const std::size_t afters[] = {0, 1, 2, 8, 17, 33, 64, 100};
  for (const std::size_t before : befores)
    for (const std::size_t run : runs)
      for (const std::size_t after : afters) {
        const Bytes row = singlesRunSingles(before, run, after);
        if (row.empty()) continue;
        EXPECT_EQ(encoded(row), reference(row))
            << before << " singles, a run of " << run << ", " << after << " singles";
      }
}

TEST(RowEncoder, AgreesWithAnIndependentEncoderAtEveryNarrowWidth) {
  // One value, alternating values, and short runs of a few values, for
  // every width up to past two windows.
  for (std::size_t width = 1; width <= 200; ++width) {
    Bytes same(width, 9), alternating(width), runsOfFew(width);
    unsigned seed = static_cast<unsigned>(width);
    for (std::size_t i = 0; i < width; ++i) {
      alternating[i] = static_cast<std::uint8_t>(i % 2 * 63);
      seed = seed * 1103515245u + 12345u;
      runsOfFew[i] =
          i > 0 && (seed >> 16) % 3 != 0 ? runsOfFew[i - 1] : static_cast<std::uint8_t>((seed >> 8) % 4);
    }
    for (const Bytes* row : {&same, &alternating, &runsOfFew})
      EXPECT_EQ(encoded(*row), reference(*row)) << "width " << width;
  }
}

using fixture::fileLength;

TEST(RowEncoder, RowsGoOutInTheBlocksOfByteWrites) {
  // Rows coded into a stream that is nearly full, full to the byte, or
  // left full by the row itself, next to the same code written byte by
  // byte: the same blocks must have gone out after every row.
  Bytes mixed(850);
  unsigned seed = 3;
  for (std::size_t i = 0; i < mixed.size(); ++i) {
    seed = seed * 1103515245u + 12345u;
    mixed[i] = i > 0 && (seed >> 16) % 4 == 0 ? mixed[i - 1] : static_cast<std::uint8_t>((seed >> 8) % 64);
  }
  const Bytes rows[] = {mixed, singlesRunSingles(300, 0, 0), singlesRunSingles(10, 5000, 3), Bytes(1, 7)};
  for (const Bytes& row : rows) {
    const Bytes code = reference(row);
    for (const std::size_t free : {std::size_t{0},
                                   std::size_t{1},
                                   std::size_t{2},
                                   std::size_t{95},
                                   std::size_t{96},
                                   std::size_t{97},
                                   std::size_t{255},
                                   std::size_t{256},
                                   std::size_t{257},
                                   code.size() - 1,
                                   code.size(),
                                   code.size() + 1,
                                   std::size_t{5000}}) {
      SCOPED_TRACE(testing::Message() << "row of " << row.size() << ", " << free << " bytes free");
      std::FILE* coded = std::tmpfile();
      std::FILE* byBytes = std::tmpfile();
      auto out = std::make_unique<pcx::OutputStream>();
      auto expected = std::make_unique<pcx::OutputStream>();
      out->reset(coded);
      expected->reset(byBytes);
      for (std::size_t i = 0; i + free < 2 * pcx::kStreamBlockSize; ++i) {
        out->writeByte(static_cast<std::uint8_t>(i % 64));
        expected->writeByte(static_cast<std::uint8_t>(i % 64));
      }
      for (int r = 0; r < 3; ++r) {
        pcx::encodeRow(*out, row);
        for (const auto byte : code) expected->writeByte(byte);
        EXPECT_EQ(fileLength(coded), fileLength(byBytes)) << "after row " << r;
      }
      out->flush();
      expected->flush();
      std::rewind(coded);
      std::rewind(byBytes);
      Bytes written(3 * pcx::kStreamBlockSize + 3 * code.size()), wanted(written.size());
      written.resize(std::fread(written.data(), 1, written.size(), coded));
      wanted.resize(std::fread(wanted.data(), 1, wanted.size(), byBytes));
      EXPECT_EQ(written, wanted);
      std::fclose(coded);
      std::fclose(byBytes);
    }
  }
}

// Decodes every cell row of a monochrome file with the library.
std::vector<std::uint8_t> decodedLevels(const Bytes& file) {
  StreamOver stream(file);
  const pcx::PcxHeader header = pcx::readPcxHeader(stream.file);
  stream.in->reset(stream.file);
  pcx::ScanLines scan = pcx::makeScanLines(header);
  const auto rows = pcx::reducedSize(pcx::pcxImageSize(header)).height;
  std::vector<std::uint8_t> levels, row(scan.cells);
  for (int r = 0; r < rows; ++r) {
    pcx::readCellRow(*stream.in, scan, row);
    levels.insert(levels.end(), row.begin(), row.end());
  }
  EXPECT_FALSE(stream.in->overrun);
  return levels;
}

TEST(CellReduction, CountsWhitePixelsOfEveryCellAtEveryWidthClass) {
  // Every class of width mod 24 (where bytes and six-pixel groups meet),
  // and the widths of common scans.
  std::vector<int> widths;
  for (int w = 96; w < 120; ++w) widths.push_back(w);
  for (int w : {6, 7, 8, 1700, 1712, 2400, 2550, 2551}) widths.push_back(w);
  for (const int width : widths) {
    SCOPED_TRACE(testing::Message() << "width " << width);
    const auto scan = fixture::noiseScan(width, 20, static_cast<unsigned>(width));
    EXPECT_EQ(decodedLevels(fixture::monoPcx(scan)), fixture::cellLevels(scan));
    fixture::MonoOptions inverted;
    inverted.whiteFirstMap = true;
    EXPECT_EQ(decodedLevels(fixture::monoPcx(scan, inverted)), fixture::cellLevels(scan));
  }
}

TEST(CellReduction, LinesOfFloorWidthBytesCountMissingPixelsAsBlack) {
  for (const int width : {102, 103, 108, 110, 1700, 2550}) {
    SCOPED_TRACE(width);
    auto scan = fixture::noiseScan(width, 12, 99, 70);
    fixture::MonoOptions options;
    options.bytesPerLine = width / 8;
    const Bytes file = fixture::monoPcx(scan, options);
    for (int y = 0; y < scan.height; ++y)
      for (int x = width / 8 * 8; x < width; ++x) scan.at(x, y) = 0;
    EXPECT_EQ(decodedLevels(file), fixture::cellLevels(scan));
  }
}

TEST(CellReduction, AnyStreamOfCodesReadsAsAPlainDecoderReadsIt) {
  // Random coded bytes over several 16 KB fills: runs ending past lines,
  // stretches of bytes above 192 where counts and values alternate from any
  // offset, counts as the last byte of a fill. The plain decoder here takes
  // one code at a time and drops a run's repetitions past a line's end.
  for (const bool inverted : {false, true}) {
    SCOPED_TRACE(inverted ? "white-first map" : "black-first map");
    const int width = 2551;
    const std::size_t lineBytes = 320;
    unsigned seed = inverted ? 11 : 5;
    Bytes coded(50000);
    for (auto& byte : coded) {
      seed = seed * 1103515245u + 12345u;
      // Counts and bytes above 192 far more often than at random.
      const unsigned pick = (seed >> 16) % 8;
      byte = static_cast<std::uint8_t>(pick < 3   ? 193 + (seed >> 8) % 63
                                       : pick < 5 ? 192 + (seed >> 8) % 3
                                                  : seed >> 8);
    }
    fixture::Scan scan;
    scan.width = width;
    std::size_t at = 0;
    Bytes line;
    while (true) {
      line.clear();
      while (line.size() < lineBytes && at + 1 < coded.size()) {
        const std::uint8_t first = coded[at++];
        const std::size_t count = first > 192 ? first - 192u : 1u;
        line.insert(line.end(), count, first > 192 ? coded[at++] : first);
      }
      if (line.size() < lineBytes) break;
      for (int x = 0; x < width; ++x) {
        const bool set = (line[static_cast<std::size_t>(x / 8)] >> (7 - x % 8) & 1) != 0;
        scan.white.push_back(set != inverted ? 1 : 0);
      }
      ++scan.height;
    }
    scan.height -= scan.height % 6;
    scan.white.resize(static_cast<std::size_t>(scan.height * width));
    ASSERT_GT(scan.height, 100);

    Bytes file(128 + coded.size(), 0);
    std::copy(coded.begin(), coded.end(), file.begin() + 128);
    file[0] = 10;
    file[3] = 1;
    file[65] = 1;
    if (inverted) std::fill_n(file.begin() + 16, 3, std::uint8_t{255});
    file[8] = static_cast<std::uint8_t>((width - 1) & 0xFF);
    file[9] = static_cast<std::uint8_t>((width - 1) >> 8);
    file[10] = static_cast<std::uint8_t>((scan.height - 1) & 0xFF);
    file[11] = static_cast<std::uint8_t>((scan.height - 1) >> 8);
    file[66] = static_cast<std::uint8_t>(lineBytes & 0xFF);
    file[67] = static_cast<std::uint8_t>(lineBytes >> 8);
    EXPECT_EQ(decodedLevels(file), fixture::cellLevels(scan));
  }
}

TEST(CellReduction, LineEndingInARunHandsTheNextLineTheByteAfterIt) {
  // 2400 pixels: 300 bytes a line. Line 0 ends with a run of 4 from byte
  // 298, two of them past the line; line 1 starts right after its value.
  Bytes file(128, 0);
  file[3] = 1;
  file[65] = 1;
  file[8] = static_cast<std::uint8_t>(2399 & 0xFF);
  file[9] = static_cast<std::uint8_t>(2399 >> 8);
  file[10] = 5;  // six lines
  file[66] = static_cast<std::uint8_t>(300 & 0xFF);
  file[67] = static_cast<std::uint8_t>(300 >> 8);
  const Bytes line0 = concat({{255, 0}, {255, 0}, {255, 0}, {255, 0}, {238, 0}, {196, 0xFF}});
  const Bytes others = {255, 0xFF, 255, 0xFF, 255, 0xFF, 255, 0xFF, 240, 0xFF};
  file.insert(file.end(), line0.begin(), line0.end());
  for (int i = 0; i < 5; ++i) file.insert(file.end(), others.begin(), others.end());
  const auto levels = decodedLevels(file);
  ASSERT_EQ(levels.size(), 400u);
  EXPECT_EQ(levels[0], 30);  // line 0 black there
  EXPECT_EQ(levels[396], 30);
  EXPECT_EQ(levels[397], 34);  // pixels 2382..2387: line 0 white from 2384
  EXPECT_EQ(levels[398], 36);
  EXPECT_EQ(levels[399], 36);
}

}  // namespace
