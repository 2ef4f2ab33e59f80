#include "steps/row_steps.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "pcx/colour_lines.h"
#include "pcx/fast/row_codec_fast.h"
#include "pcx/row_codec_plain.h"
#include "platform/file_streams.h"
#include "support/block_streams.h"
#include "support/pcx_fixture.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// The versions of each step, so that every case runs on each: plain, and
// the fast ones in each form of the 8-bit decoder that the processor runs,
// with the encoder in the same form where it has one (else its baseline).
struct Path {
  std::string name;
  void (*readCellRow)(pcx::ByteSource&, const pcx::ScanLines&, pcx::CellRowScratch&, std::span<std::uint8_t>);
  pcx::fast::ByteRowDecoder decodeByteRow;
  pcx::fast::RowEncoder encodeRow;
  void (*readStoredRow)(pcx::ByteSource&, std::span<std::uint8_t>);
};
std::vector<Path> allPaths() {
  std::vector<Path> paths{
      {"plain",
       pcx::plain::readCellRow,
       pcx::plain::decodeByteRow,
       pcx::plain::encodeRow,
       pcx::plain::readStoredRow},
  };
  const auto encoders = pcx::fast::rowEncoderForms();
  for (const auto& decoder : pcx::fast::byteRowDecoderForms()) {
    if (!pcx::processorRuns(decoder.form)) continue;
    const auto encoder = std::find_if(
        encoders.begin(), encoders.end(), [&](const auto& form) { return form.form == decoder.form; });
    paths.push_back({std::string("fast, ") + pcx::formName(decoder.form),
                     pcx::fast::readCellRow,
                     decoder.entry,
                     encoder != encoders.end() ? encoder->entry : encoders.front().entry,
                     pcx::fast::readStoredRow});
  }
  return paths;
}
const std::vector<Path> kPaths = allPaths();
const std::span<const Path> kFastPaths = std::span(kPaths).subspan(1);

Bytes repeated(std::size_t count, std::uint8_t value) { return Bytes(count, value); }

Bytes concat(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

// Decodes rows of the given lengths from coded bytes handed out in blocks
// of blockSize; reports whether the source overran.
std::vector<Bytes> decodeRows(const Path& path, const Bytes& coded, const std::vector<std::size_t>& lengths,
                              bool& overrun, std::size_t blockSize = platform::kStreamBlockSize) {
  // A copy holds exactly the codes (the argument may have spare capacity),
  // so that the sanitizers see a read past them.
  const Bytes exact(coded);
  pcx::BlockSource source;
  source.reset(exact, blockSize);
  std::vector<Bytes> rows;
  for (const std::size_t length : lengths) {
    // Each row in storage of its own with the decoder's slack after it, so
    // that the sanitizers see a store past the slack.
    Bytes storage(length + pcx::kByteRowSlack, 0xAA);
    path.decodeByteRow(source, std::span(storage).first(length));
    rows.emplace_back(storage.begin(), storage.begin() + static_cast<std::ptrdiff_t>(length));
  }
  overrun = source.overrun;
  return rows;
}

TEST(ByteRowDecoder, ReadsValuesAndRuns) {
  Bytes fewRunsOf7;  // 19 runs, the most a window goes unchecked with
  for (int run = 0; run < 19; ++run) fewRunsOf7.insert(fewRunsOf7.end(), {255, 7});
  Bytes values30(30);  // the next row's, each its own
  for (std::size_t i = 0; i < values30.size(); ++i) values30[i] = static_cast<std::uint8_t>(i + 10);
  struct Case {
    const char* what;
    Bytes coded;
    const std::vector<std::size_t>& lengths;
    std::vector<Bytes> rows;
    bool overrun;
  };
  const Case cases[] = {
      {"192 is a value, not an empty run", {192, 5}, {2}, {{192, 5}}, false},
      {"run of one", {193, 7}, {1}, {{7}}, false},
      {"run of 63", {255, 7}, {63}, {repeated(63, 7)}, false},
      {"mixed", {1, 195, 9, 2}, {5}, {{1, 9, 9, 9, 2}}, false},
      {"a run past the row's end is consumed whole", {196, 9, 3, 4}, {2, 2}, {{9, 9}, {3, 4}}, false},
      {"a truncated row is an overrun", {1, 2, 199}, {10}, {{1, 2, 0, 0, 0, 0, 0, 0, 0, 0}}, true},
      // The fast decoder reads ahead of a window's 64 bytes; the sanitizers
      // see it read past the codes if it reads too far. (The second row
      // starts 7 bytes in, so that the farthest read ahead of its window
      // starts on a word, where the sanitizers check every byte of it.)
      {"a count in the last byte of a window, and 15 values after its own",
       concat({repeated(70, 1), {200, 7}, repeated(15, 2)}),
       {7, 86},
       {repeated(7, 1), concat({repeated(63, 1), repeated(8, 7), repeated(15, 2)})},
       false},
      // A window of few counts that cannot end its row is decoded with
      // copies of 64 bytes after each count, read from 129 bytes at hand:
      // here one fewer (after the first code, which is read alone).
      {"a window unchecked but for 63 values after its last count's",
       concat({{3}, repeated(27, 1), fewRunsOf7, repeated(63, 2)}),
       {1 + 27 + 19 * 63 + 63},
       {concat({{3}, repeated(27, 1), repeated(19 * 63, 7), repeated(63, 2)})},
       false},
      // Windows whose runs are all one or two long are decoded in one step
      // where the processor can, only where their bytes end within the row
      // (each window here after the first code).
      {"short runs, one byte more than the row, then the next row's first value",
       concat({{3}, repeated(61, 1), {194, 5}, {9}, values30}),
       {64, 31},
       {concat({{3}, repeated(61, 1), {5, 5}}), concat({{9}, values30})},
       false},
      {"short runs and a long one, one byte more than the row",
       concat({{3}, repeated(58, 1), {197, 5}, {8, 9, 9, 9}, values30}),
       {67, 31},
       {concat({{3}, repeated(58, 1), repeated(5, 5), {8, 9, 9}}), concat({{9}, values30})},
       false},
      {"short runs, ending the row",
       concat({{3, 193, 4}, repeated(60, 1), {194, 5}, values30}),
       {64, 30},
       {concat({{3, 4}, repeated(60, 1), {5, 5}}), values30},
       false},
      {"short runs, a count in the window's last byte",
       concat({{3, 194, 4}, repeated(61, 1), {194, 5}, values30}),
       {1 + 2 + 61 + 2 + 30},
       {concat({{3, 4, 4}, repeated(61, 1), {5, 5}, values30})},
       false},
  };
  for (const auto& path : kPaths)
    for (const auto& c : cases) {
      SCOPED_TRACE(testing::Message() << path.name << ": " << c.what);
      bool overrun = false;
      EXPECT_EQ(decodeRows(path, c.coded, c.lengths, overrun), c.rows);
      EXPECT_EQ(overrun, c.overrun);
    }
}

TEST(ByteRowDecoder, RunSplitAcrossTwoBlocks) {
  // Single values up to the first block's last byte, a count byte, its
  // value first in the next block.
  constexpr std::size_t kValues = platform::kStreamBlockSize - 1;
  const Bytes coded = concat({repeated(kValues, 1), {197, 42}, {7}});
  for (const auto& path : kPaths) {
    SCOPED_TRACE(path.name);
    bool overrun = false;
    const auto rows = decodeRows(path, coded, {kValues + 5 + 1}, overrun);
    EXPECT_EQ(rows.front(), concat({repeated(kValues, 1), repeated(5, 42), {7}}));
    EXPECT_FALSE(overrun);
  }
}

// The fast decoder stores runs and copies of up to 64 bytes from inside a
// row, into the slack after it. Each case makes one of its paths store as
// far past the row as that path can: the slack must take the farthest
// (every byte of it used in some case) and nothing may land past it. The
// bytes past the slack are kept in storage of their own, so that a store
// there fails the test in every build, not only under the sanitizers.
TEST(ByteRowDecoder, FastStoresFillTheSlackAndNoMore) {
  // A window that decodes the most bytes a window can with fewer counts
  // than go code by code: 27 values, then 19 runs of 63, the last count in
  // the window's last byte taking the byte after the window as its value.
  const Bytes mostOfAWindow =
      concat({repeated(27, 1),
              {255, 7, 255, 7, 255, 7, 255, 7, 255, 7, 255, 7, 255, 7, 255, 7, 255, 7},
              {255, 7, 255, 7, 255, 7, 255, 7, 255, 7, 255, 7, 255, 7, 255, 7, 255, 7},
              {255, 7}});
  const std::size_t kMost = 27 + 19 * 63;
  Bytes nextRow(100);
  for (std::size_t i = 0; i < nextRow.size(); ++i) nextRow[i] = static_cast<std::uint8_t>(i + 1);
  Bytes twentyOneRuns;
  for (int run = 0; run < 20; ++run) twentyOneRuns.insert(twentyOneRuns.end(), {255, 7});
  twentyOneRuns.insert(twentyOneRuns.end(), {255, 9});
  struct Case {
    const char* what;
    Bytes coded;
    std::size_t length;  // of the first row; the next one is nextRow
    bool fillsTheSlack;  // a store ends on the slack's last byte
  };
  const Case cases[] = {
      // Its codes end exactly at the row's end: the window must be checked,
      // since unchecked its last copy would start at the row's end.
      {"the most a window decodes, ending the row", concat({mostOfAWindow, nextRow}), kMost, false},
      // The row ends a run before the window does: the next row starts
      // with the window's last count.
      {"a row ending a run before the window does", concat({mostOfAWindow, nextRow}), kMost - 63, false},
      // One byte more: the window is unchecked, and the values after it are
      // copied 64 at a time from the row's last byte.
      {"the most a window decodes, then one value", concat({mostOfAWindow, {50}, nextRow}), kMost + 1, true},
      {"a run from the last byte, code by code", concat({twentyOneRuns, nextRow}), 20 * 63 + 1, true},
      {"a run from the last byte, among values", concat({repeated(30, 1), {255, 9}, nextRow}), 31, true},
      {"a run from the last byte, near the end of the codes", {5, 255, 9}, 2, true},
      // The vector windows store a long run as 64 bytes, from three bytes
      // before the row's end at the latest: two short of the slack's end.
      {"a run of three ending the row, a window's last code",
       concat({repeated(62, 1), {195, 9}, nextRow}),
       65,
       false},
  };
  constexpr std::uint8_t kUnwritten = 238;  // no case stores it
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const bool hasNext = c.coded.size() > nextRow.size() + 3;
    std::vector<std::size_t> lengths{c.length};
    if (hasNext) lengths.push_back(nextRow.size());
    bool overrun = false;
    const auto expected = decodeRows(kPaths[0], c.coded, lengths, overrun);
    // Every byte at hand from the start, so that the first window starts at
    // the first byte.
    const Bytes exact(c.coded);
    for (const auto& path : kFastPaths) {
      SCOPED_TRACE(path.name);
      pcx::ByteSource source = pcx::memorySource(exact);
      for (std::size_t r = 0; r < lengths.size(); ++r) {
        Bytes storage(lengths[r] + pcx::kByteRowSlack + pcx::kByteRowSlack, kUnwritten);
        path.decodeByteRow(source, std::span(storage).first(lengths[r]));
        const auto slackEnd = storage.begin() + static_cast<std::ptrdiff_t>(lengths[r] + pcx::kByteRowSlack);
        EXPECT_EQ(Bytes(storage.begin(), storage.begin() + static_cast<std::ptrdiff_t>(lengths[r])),
                  expected[r])
            << "row " << r;
        EXPECT_TRUE(std::all_of(slackEnd, storage.end(), [](std::uint8_t b) { return b == kUnwritten; }))
            << "a store past the slack of row " << r;
        if (r == 0) {
          EXPECT_EQ(slackEnd[-1] != kUnwritten, c.fillsTheSlack) << "the slack's last byte";
        }
      }
      EXPECT_EQ(source.overrun, overrun);
    }
  }
}

// Rows stored as they are: every byte a value, a row that needs bytes past
// the data an overrun, its missing bytes zero, whatever blocks the bytes
// come in.
TEST(StoredRows, AreTheirBytesInBlocksOfAnySize) {
  struct Case {
    const char* what;
    Bytes stored;
    std::vector<std::size_t> lengths;
    std::vector<Bytes> rows;
    bool overrun;
  };
  const Bytes window = concat({repeated(64, 200), {255, 192, 193}});
  const Case cases[] = {
      {"192..255 are values", {192, 193, 255, 0, 7}, {2, 3}, {{192, 193}, {255, 0, 7}}, false},
      {"no byte left over", {1, 2, 3}, {3}, {{1, 2, 3}}, false},
      {"a row one byte short", {1, 2, 3}, {2, 2}, {{1, 2}, {3, 0}}, true},
      {"nothing at all", {}, {1}, {{0}}, true},
      {"rows longer than a window", window, {66, 1}, {Bytes(window.begin(), window.end() - 1), {193}}, false},
  };
  for (const std::size_t blockSize : std::vector<std::size_t>{1, 2, 65, platform::kStreamBlockSize})
    for (const auto& path : kPaths)
      for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << path.name << ", blocks of " << blockSize << ": " << c.what);
        pcx::BlockSource source;
        source.reset(c.stored, blockSize);
        std::vector<Bytes> rows;
        for (const std::size_t length : c.lengths) {
          Bytes row(length, 0xAA);
          path.readStoredRow(source, row);
          rows.push_back(row);
        }
        EXPECT_EQ(rows, c.rows);
        EXPECT_EQ(source.overrun, c.overrun);
      }
}

TEST(ByteRowDecoder, FastReadsAnyCodesAsPlainDoesInBlocksOfAnySize) {
  // Stretches of four kinds: counts far more often than at random, values
  // alone (windows with no count, ending anywhere in a row), counts alone
  // (every other byte a count, windows of runs), and counts of one and two
  // among values (windows of short runs, as in a photo). Rows both shorter
  // and longer than a run, than a window and than the most a window's
  // codes can stand for (32 runs of 63), blocks that cut codes anywhere.
  unsigned seed = 17;
  Bytes coded(12000);
  for (std::size_t k = 0; k < coded.size(); ++k) {
    seed = seed * 1103515245u + 12345u;
    const std::size_t stretch = k / 700 % 4;
    const unsigned draw = seed >> 16;
    const bool count = stretch == 2 || (stretch == 0 && draw % 3 == 0) || (stretch == 3 && draw % 6 == 0);
    const unsigned longest = stretch == 3 ? 2 : 63;
    const unsigned byte = seed >> 8;
    coded[k] = static_cast<std::uint8_t>(count ? 193 + byte % longest : stretch == 1 ? byte % 193 : byte);
  }
  for (const auto& path : kFastPaths)
    for (const std::size_t blockSize : std::vector<std::size_t>{1, 2, 3, 63, 64, 65, 66, 4096}) {
      // ... and the lines of colour images: 333 pixels in 4 planes of 1 bit
      // (42 bytes each), 3 and 4 planes of 8 bits (334 each, and 333 each).
      for (const std::size_t length : std::vector<std::size_t>{
               1, 7, 63, 64, 65, 129, 200, 1000, 168, 999, 1002, 1336, 2016, 2017, 12000}) {
        SCOPED_TRACE(testing::Message()
                     << path.name << ", blocks of " << blockSize << ", rows of " << length);
        pcx::BlockSource plain, fast;
        plain.reset(coded, blockSize);
        fast.reset(coded, blockSize);
        Bytes expected(length), storage(length + pcx::kByteRowSlack);
        const auto row = std::span(storage).first(length);
        while (!plain.overrun) {
          pcx::plain::decodeByteRow(plain, expected);
          path.decodeByteRow(fast, row);
          ASSERT_EQ(fast.overrun, plain.overrun);
          if (!plain.overrun) {
            ASSERT_EQ(Bytes(row.begin(), row.end()), expected);
          }
        }
      }
    }
}

// The lines of a colour image whose header says these planes, bits per
// pixel, width and BytesPerLine.
pcx::ColourLines colourLinesOf(int planes, int bits, int width, int bytesPerLine) {
  pcx::PcxHeader header;
  header.bytes[pcx::field::kNPlanes] = static_cast<std::uint8_t>(planes);
  header.bytes[pcx::field::kBitsPerPixel] = static_cast<std::uint8_t>(bits);
  header.setWord(pcx::field::kXmax, static_cast<std::uint16_t>(width - 1));
  header.setWord(pcx::field::kBytesPerLine, static_cast<std::uint16_t>(bytesPerLine));
  return pcx::makeColourLines(header);
}

// A colour image's row is its planes one after another, decoded as one
// line: a run may cross from one plane into the next, and one running past
// the line's end is dropped, the next line starting after its value.
TEST(ColourLines, DecodeAsOneLineOfAllTheirPlanes) {
  struct Case {
    const char* what;
    int planes, bits, width, bytesPerLine;
    Bytes coded;                       // one line, then the next line's first code
    std::vector<std::uint8_t> pixels;  // colour indices, or red, green, blue by pixel
  };
  const Case cases[] = {
      // Pixel x's index takes bit p from plane p.
      {"4 planes of 1 bit, a run across planes 1 and 2",
       4,
       1,
       4,
       1,
       {0xA0, 194, 0xC0, 0x30, 7},
       {1 | 2 | 4, 2 | 4, 1 | 8, 8}},
      {"4 planes of 1 bit, odd BytesPerLine 3",
       4,
       1,
       9,
       3,
       {195, 0xFF, 198, 0x00, 0x80, 0x00, 0x00, 7},
       {1 | 8, 1, 1, 1, 1, 1, 1, 1, 1}},
      {"1 plane of 4 bits, a run past the line's end", 1, 4, 3, 2, {0x12, 199, 0x3F, 7}, {1, 2, 3}},
      {"3 planes of 1 bit, bit p from plane p",
       3,
       1,
       9,
       2,
       {0x80, 0x80, 0x40, 0x80, 0xC0, 0x80, 7},
       {5, 6, 0, 0, 0, 0, 0, 0, 7}},
      {"2 planes of 1 bit, a run across both planes", 2, 1, 4, 1, {195, 0x50, 7}, {0, 3, 0, 3}},
      {"1 plane of 2 bits, the last byte half used", 1, 2, 6, 2, {0x1B, 193, 0xE4, 7}, {0, 1, 2, 3, 3, 2}},
      {"3 planes of 8 bits, runs across every plane",
       3,
       8,
       3,
       3,
       {10, 196, 200, 20, 30, 197, 40, 7},
       {10, 200, 30, 200, 200, 40, 200, 20, 40}},
      {"4 planes of 8 bits, the fourth ignored, odd BytesPerLine",
       4,
       8,
       2,
       3,
       {1, 2, 3, 4, 5, 6, 7, 8, 9, 204, 99, 7},
       {1, 4, 7, 2, 5, 8}},
  };
  for (const auto& path : kPaths)
    for (const auto& c : cases) {
      SCOPED_TRACE(testing::Message() << path.name << ": " << c.what);
      const pcx::ColourLines lines = colourLinesOf(c.planes, c.bits, c.width, c.bytesPerLine);
      bool overrun = false;
      auto rows = decodeRows(path, c.coded, {lines.lineBytes(), 1}, overrun);
      EXPECT_FALSE(overrun);
      EXPECT_EQ(rows[1], Bytes{7}) << "the next line starts after the last run's value";
      std::vector<std::uint8_t> pixels;
      if (lines.kind == pcx::PcxKind::trueColour) {
        const auto planes = pcx::trueColourPlanes(lines, rows[0]);
        for (std::size_t x = 0; x < lines.width; ++x)
          pixels.insert(pixels.end(), {planes.red[x], planes.green[x], planes.blue[x]});
      } else {
        pixels.resize(lines.width);
        pcx::unpackColourIndices(lines, rows[0], pixels);
      }
      EXPECT_EQ(pixels, c.pixels);
    }
}

// One row-length rule for every kind: planes never shorter than the width
// needs, ceil(width x bits / 8), whatever BytesPerLine says; a scan's lines
// floor(width / 8). The width is the kind's: the window's for the colour
// kinds but 256 colours.
TEST(RowLength, PlanesHoldTheWidthWhateverBytesPerLineSays) {
  struct Case {
    int planes, bits, xmin, xmax, bytesPerLine;
    std::size_t planeBytes;
  };
  const Case cases[] = {
      {3, 8, 0, 332, 0, 333},
      {3, 8, 0, 332, 334, 334},
      {4, 1, 0, 332, 2, 42},
      {4, 1, 0, 7, 1, 1},
      {1, 4, 0, 332, 0, 167},
      {1, 2, 0, 332, 0, 84},
      {1, 2, 0, 3, 9, 9},
      {4, 8, 0, 0, 65535, 65535},
      {3, 1, 0, 8, 1, 2},
      {2, 1, 0, 8, 0, 2},
      {2, 1, 0, 7, 0, 1},
      {3, 1, 5, 12, 0, 1},
      {3, 8, 10, 109, 0, 100},
      {1, 4, 1, 2, 0, 1},
      {3, 8, 9, 8, 7, 7},
      // A scan's last pixels past a whole byte need none; 256 colours take
      // Xmax + 1 whatever Xmin says.
      {1, 1, 0, 14, 0, 1},
      {1, 1, 0, 15, 0, 2},
      {1, 1, 9, 15, 0, 2},
      {1, 1, 0, 2549, 319, 319},
      {1, 8, 0, 9, 4, 10},
      {1, 8, 5, 9, 4, 10},
      {1, 8, 0, 9, 11, 11},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.planes << " x " << c.bits << ", Xmin " << c.xmin << " Xmax "
                                    << c.xmax << ", BytesPerLine " << c.bytesPerLine);
    pcx::PcxHeader header;
    header.bytes[pcx::field::kNPlanes] = static_cast<std::uint8_t>(c.planes);
    header.bytes[pcx::field::kBitsPerPixel] = static_cast<std::uint8_t>(c.bits);
    header.setWord(pcx::field::kXmin, static_cast<std::uint16_t>(c.xmin));
    header.setWord(pcx::field::kXmax, static_cast<std::uint16_t>(c.xmax));
    header.setWord(pcx::field::kBytesPerLine, static_cast<std::uint16_t>(c.bytesPerLine));
    EXPECT_EQ(pcx::rowPlaneBytes(header), c.planeBytes);
    EXPECT_EQ(pcx::rowBytes(header), c.planeBytes * static_cast<std::size_t>(c.planes));
    if (c.bits == 1 && c.planes == 1) {
      EXPECT_EQ(pcx::makeScanLines(header).lineBytes, c.planeBytes);
    } else if (c.bits != 8 || c.planes != 1) {
      const pcx::ColourLines lines = pcx::makeColourLines(header);
      EXPECT_EQ(lines.lineBytes(), c.planeBytes * static_cast<std::size_t>(c.planes));
    }
  }
}

// The code of rows written by one path into memory.
Bytes encoded(const Path& path, const Bytes& row) {
  Bytes code(2 * row.size() + 2);
  pcx::ByteSink sink = pcx::memorySink(code);
  path.encodeRow(sink, row);
  EXPECT_FALSE(sink.failed);
  code.resize(sink.used);
  return code;
}

Bytes reference(const Bytes& row) { return encoded(kPaths[0], row); }

TEST(RowEncoder, CutsRunsAt63AndWritesLoneValuesBare) {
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
      {"runs and lone values", {3, 3, 3, 4, 0, 0}, {195, 3, 4, 194, 0}},
  };
  for (const auto& path : kPaths)
    for (const auto& c : cases) {
      SCOPED_TRACE(testing::Message() << path.name << ": " << c.what);
      EXPECT_EQ(encoded(path, c.row), c.code);
    }
}

TEST(RowEncoder, PlainCodesLoneValuesOf192AndAboveWithACount) {
  // Scan lines hold any byte; a bare one above 192 would read as a count.
  EXPECT_EQ(reference({191, 192, 255, 255, 200}), (Bytes{191, 193, 192, 194, 255, 193, 200}));
}

TEST(RowEncoder, FastAgreesWithPlainAndNeverGrowsARow) {
  unsigned seed = 7;
  for (int trial = 0; trial < 200; ++trial) {
    Bytes row(static_cast<std::size_t>(1 + trial * 7));
    for (std::size_t i = 0; i < row.size(); ++i) {
      seed = seed * 1103515245u + 12345u;
      row[i] = (seed >> 20) % 4 == 0 || i == 0 ? static_cast<std::uint8_t>((seed >> 8) % 64) : row[i - 1];
    }
    for (const auto& path : kFastPaths) {
      const Bytes code = encoded(path, row);
      EXPECT_EQ(code, reference(row)) << path.name << ", trial " << trial;
      EXPECT_LE(code.size(), row.size());
    }
  }
}

// Lone values, then a run, then lone values: the values change at every step but
// never take the run's value next to it.
Bytes loneRunLone(std::size_t before, std::size_t run, std::size_t after) {
  Bytes row;
  for (std::size_t i = 0; i < before; ++i) row.push_back(static_cast<std::uint8_t>(1 + i % 3));
  row.insert(row.end(), run, 40);
  for (std::size_t i = 0; i < after; ++i) row.push_back(static_cast<std::uint8_t>(5 + i % 3));
  return row;
}

TEST(RowEncoder, FastAgreesWithPlainWhereWordsWindowsAndRunsMeet) {
  // Runs and stretches of lone values that start, end or are cut around 8-value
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
        const Bytes row = loneRunLone(before, run, after);
        if (row.empty()) continue;
        for (const auto& path : kFastPaths)
          EXPECT_EQ(encoded(path, row), reference(row))
              << path.name << ": " << before << " lone values, a run of " << run << ", " << after
              << " lone values";
      }
}

TEST(RowEncoder, FastAgreesWithPlainAtEveryNarrowWidth) {
  // One value, alternating values (either way round: a row that ends in 0
  // must not be taken to go on in the zeros after it), and short runs of a
  // few values, for every width up to past two windows.
  for (std::size_t width = 1; width <= 200; ++width) {
    Bytes same(width, 9), alternating(width), otherWay(width), runsOfFew(width);
    unsigned seed = static_cast<unsigned>(width);
    for (std::size_t i = 0; i < width; ++i) {
      alternating[i] = static_cast<std::uint8_t>(i % 2 * 63);
      otherWay[i] = static_cast<std::uint8_t>((i + 1) % 2 * 63);
      seed = seed * 1103515245u + 12345u;
      runsOfFew[i] =
          i > 0 && (seed >> 16) % 3 != 0 ? runsOfFew[i - 1] : static_cast<std::uint8_t>((seed >> 8) % 4);
    }
    for (const auto& path : kFastPaths)
      for (const Bytes* row : {&same, &alternating, &otherWay, &runsOfFew})
        EXPECT_EQ(encoded(path, *row), reference(*row)) << path.name << ", width " << width;
  }
}

TEST(RowEncoder, RowsGoOutInTheBlocksOfByteWrites) {
  // Rows coded into a sink that is nearly full, full to the byte, or
  // left full by the row itself, next to the same code written byte by
  // byte: the same blocks must have gone out after every row.
  Bytes mixed(850);
  unsigned seed = 3;
  for (std::size_t i = 0; i < mixed.size(); ++i) {
    seed = seed * 1103515245u + 12345u;
    mixed[i] = i > 0 && (seed >> 16) % 4 == 0 ? mixed[i - 1] : static_cast<std::uint8_t>((seed >> 8) % 64);
  }
  const Bytes rows[] = {mixed, loneRunLone(300, 0, 0), loneRunLone(10, 5000, 3), Bytes(1, 7)};
  for (const auto& path : kFastPaths)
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
        SCOPED_TRACE(testing::Message()
                     << path.name << ": row of " << row.size() << ", " << free << " bytes free");
        auto out = std::make_unique<pcx::BlockSink>();
        auto expected = std::make_unique<pcx::BlockSink>();
        out->reset(platform::kStreamBlockSize);
        expected->reset(platform::kStreamBlockSize);
        for (std::size_t i = 0; i + free < 2 * platform::kStreamBlockSize; ++i) {
          out->writeByte(static_cast<std::uint8_t>(i % 64));
          expected->writeByte(static_cast<std::uint8_t>(i % 64));
        }
        for (int r = 0; r < 3; ++r) {
          path.encodeRow(*out, row);
          for (const auto byte : code) expected->writeByte(byte);
          EXPECT_EQ(out->sent.size(), expected->sent.size()) << "after row " << r;
        }
        out->flush();
        expected->flush();
        EXPECT_EQ(out->sent, expected->sent);
      }
    }
}

pcx::PcxHeader headerOf(const Bytes& file) {
  pcx::PcxHeader header;
  std::copy_n(file.begin(), pcx::kHeaderSize, header.bytes.begin());
  return header;
}

// Decodes every cell row of a monochrome file with one path.
std::vector<std::uint8_t> decodedLevels(const Path& path, const Bytes& file) {
  const pcx::PcxHeader header = headerOf(file);
  const pcx::ScanLines scan = pcx::makeScanLines(header);
  pcx::CellRowScratch scratch = pcx::fast::makeCellRowScratch(scan);
  // A copy holds exactly the rows, so that the sanitizers see a read past them.
  const Bytes exact(file.begin() + pcx::kHeaderSize, file.end());
  pcx::BlockSource source;
  source.reset(exact, platform::kStreamBlockSize);
  const auto rows = pcx::reducedSize(pcx::pcxImageSize(header)).height;
  std::vector<std::uint8_t> levels, row(scan.cells);
  for (int r = 0; r < rows; ++r) {
    path.readCellRow(source, scan, scratch, row);
    levels.insert(levels.end(), row.begin(), row.end());
  }
  EXPECT_FALSE(source.overrun);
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
    // Coded and stored as they are (Encoding 0), each with either map.
    const fixture::MonoOptions options[] = {
        {}, {.whiteFirstMap = true}, {.stored = true}, {.whiteFirstMap = true, .stored = true}};
    for (const auto& path : kPaths) {
      SCOPED_TRACE(path.name);
      for (const auto& option : options)
        EXPECT_EQ(decodedLevels(path, fixture::monoPcx(scan, option)), fixture::cellLevels(scan))
            << "stored " << option.stored << ", white first " << option.whiteFirstMap;
    }
  }
}

TEST(CellReduction, LinesOfFloorWidthBytesCountMissingPixelsAsBlack) {
  // Coded and stored; 127 wide, a stored line is 15 bytes, so the last word
  // of eight that the fast reader takes ends one byte before the data does.
  for (const int width : {102, 103, 108, 110, 127, 1700, 2550})
    for (const bool stored : {false, true}) {
      SCOPED_TRACE(testing::Message() << width << (stored ? ", stored" : ", coded"));
      auto scan = fixture::noiseScan(width, 12, 99, 70);
      const Bytes file = fixture::monoPcx(scan, {.bytesPerLine = width / 8, .stored = stored});
      for (int y = 0; y < scan.height; ++y)
        for (int x = width / 8 * 8; x < width; ++x) scan.at(x, y) = 0;
      for (const auto& path : kPaths)
        EXPECT_EQ(decodedLevels(path, file), fixture::cellLevels(scan)) << path.name;
    }
}

TEST(CellReduction, FastReadsAnyStreamOfCodesAsPlainDoes) {
  // Random coded bytes: runs ending past lines, stretches of bytes above
  // 192 where counts and values alternate from any offset, counts as the
  // last byte of a block, blocks of every kind of size.
  for (const bool inverted : {false, true}) {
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
    pcx::ScanLines scan;
    scan.lineBytes = 320;
    scan.cells = 2551 / 6;
    scan.inverted = inverted;
    pcx::CellRowScratch scratch = pcx::fast::makeCellRowScratch(scan);
    for (const std::size_t blockSize : std::vector<std::size_t>{1, 2, 64, 65, 66, 4097, 16384}) {
      SCOPED_TRACE(testing::Message()
                   << (inverted ? "white-first map" : "black-first map") << ", blocks of " << blockSize);
      pcx::BlockSource plain, fast;
      plain.reset(coded, blockSize);
      fast.reset(coded, blockSize);
      Bytes expected(scan.cells), levels(scan.cells);
      int rows = 0;
      while (!plain.overrun) {
        pcx::plain::readCellRow(plain, scan, scratch, expected);
        pcx::fast::readCellRow(fast, scan, scratch, levels);
        ASSERT_EQ(fast.overrun, plain.overrun);
        if (!plain.overrun) {
          ASSERT_EQ(levels, expected) << "row " << rows;
          ++rows;
        }
      }
      EXPECT_GT(rows, 15);
    }
  }
}

TEST(CellReduction, ACountLastOfTheBytesAtHandNeverTakesAByteAfterThem) {
  // One value, a window of 64 values, then 63 values and a count whose
  // value is missing: 64 bytes at hand where the window would start, one
  // fewer than a window reads. The codes lie in memory that goes on with
  // white bytes, so a decoder that read past them would see white where
  // the missing value is black, and no overrun.
  Bytes memory = concat({{0x0F}, repeated(64, 0xAA), repeated(63, 0x55), {255}});
  const std::size_t codes = memory.size();
  memory.resize(codes + 1024, 0xFF);
  pcx::ScanLines scan;
  scan.lineBytes = 130;
  scan.cells = 130 * 8 / 6;
  pcx::CellRowScratch scratch = pcx::fast::makeCellRowScratch(scan);
  Bytes expected(scan.cells);
  pcx::BlockSource plain;
  plain.reset(std::span(memory).first(codes), platform::kStreamBlockSize);
  pcx::plain::readCellRow(plain, scan, scratch, expected);
  ASSERT_TRUE(plain.overrun);
  Bytes levels(scan.cells);
  pcx::BlockSource fast;
  fast.reset(std::span(memory).first(codes), platform::kStreamBlockSize);
  pcx::fast::readCellRow(fast, scan, scratch, levels);
  EXPECT_EQ(levels, expected);
  EXPECT_TRUE(fast.overrun);
}

TEST(CellReduction, LineEndingInARunHandsTheNextLineTheByteAfterIt) {
  // 2400 pixels: 300 bytes a line. Line 0 ends with a run of 4 from byte
  // 298, two of them past the line; line 1 starts right after its value.
  Bytes file(128, 0);
  file[2] = 1;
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
  for (const auto& path : kPaths) {
    SCOPED_TRACE(path.name);
    const auto levels = decodedLevels(path, file);
    ASSERT_EQ(levels.size(), 400u);
    EXPECT_EQ(levels[0], 30);  // line 0 black there
    EXPECT_EQ(levels[396], 30);
    EXPECT_EQ(levels[397], 34);  // pixels 2382..2387: line 0 white from 2384
    EXPECT_EQ(levels[398], 36);
    EXPECT_EQ(levels[399], 36);
  }
}

}  // namespace
