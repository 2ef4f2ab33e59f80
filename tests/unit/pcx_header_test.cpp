/*
 * Pins down the rules for 128-byte PCX headers and the palette block at a file's end, mostly by
 * running tables of cases against expected values worked out by hand. The header tests build a
 * header in memory, call one rule and compare the result; where a header is rewritten, all its
 * bytes are compared, so a stray change to another field fails too. The palette tests need a real
 * stream, so a fixture gives each test its own temporary file, which must be filled and rewound
 * before the reader is called.
 */
#include "pcx/pcx_header.h"

#include <gtest/gtest.h>

#include <cstdio>

#include "platform/image_files.h"

namespace {

// Sets just the two bytes that decide the kind; callers pass 0 to 255, so the casts lose nothing.
// Window fields are for the caller to fill in.
pcx::PcxHeader headerOf(int planes, int bits) {
  pcx::PcxHeader header;
  header.bytes[pcx::field::kNPlanes] = static_cast<std::uint8_t>(planes);
  header.bytes[pcx::field::kBitsPerPixel] = static_cast<std::uint8_t>(bits);
  return header;
}

TEST(PcxHeader, KindRuleLooksAtPlanesAndBitsAlone) {
  struct Case {
    int planes, bits;
    pcx::PcxKind kind;
  };
  // Every layout taken; every other (planes, bits) pair is unrecognised.
  const Case taken[] = {
      {1, 1, pcx::PcxKind::monochrome},
      {1, 8, pcx::PcxKind::colour256},
      {3, 8, pcx::PcxKind::trueColour},
      {4, 8, pcx::PcxKind::trueColour},
      {4, 1, pcx::PcxKind::colour16Planes},
      {1, 4, pcx::PcxKind::colour16Packed},
      {3, 1, pcx::PcxKind::colour8Planes},
      {2, 1, pcx::PcxKind::colour4Planes},
      {1, 2, pcx::PcxKind::colour4},
  };
  // Both fields are single bytes, so these loops cover all 65536 pairs and a layout accepted by
  // mistake cannot slip through.
  for (int planes = 0; planes < 256; ++planes) {
    for (int bits = 0; bits < 256; ++bits) {
      pcx::PcxKind expected = pcx::PcxKind::unrecognised;
      for (const auto& c : taken)
        if (c.planes == planes && c.bits == bits) expected = c.kind;
      auto header = headerOf(planes, bits);
      header.bytes[0] = 0;  // Manufacturer, Version and Encoding take no part
      header.bytes[1] = 0;
      header.bytes[2] = 77;
      // ASSERT rather than EXPECT, so that a broken rule stops at its first wrong pair instead of
      // reporting thousands.
      ASSERT_EQ(pcx::classifyPcx(header), expected) << planes << " planes of " << bits << " bits";
    }
  }
}

TEST(PcxHeader, SizeRuleIgnoresTheWindowMinimaAndWrapsAt16Bits) {
  struct Case {
    int xmin, xmax, ymax;
    unsigned width, height, newWidth, newHeight;
  };
  // Sizes are maximum + 1 and reduced sizes divide by 6, rounding down: Ymax 849 gives 850 rows
  // and 141 reduced ones, and 5 pixels give none. Xmax 65535 would be 65536 columns, which is 0 in
  // 16 bits.
  const Case cases[] = {
      {0, 2549, 3299, 2550, 3300, 425, 550},
      {0, 2550, 3299, 2551, 3300, 425, 550},  // the last column has no cell
      {100, 599, 849, 600, 850, 100, 141},
      {0, 5, 5, 6, 6, 1, 1},
      {0, 4, 4, 5, 5, 0, 0},
      {0, 65535, 0, 0, 1, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.xmax);
    pcx::PcxHeader header;
    header.setWord(pcx::field::kXmin, static_cast<std::uint16_t>(c.xmin));
    header.setWord(pcx::field::kXmax, static_cast<std::uint16_t>(c.xmax));
    header.setWord(pcx::field::kYmax, static_cast<std::uint16_t>(c.ymax));
    const auto size = pcx::pcxImageSize(header);
    EXPECT_EQ(size.width, c.width);
    EXPECT_EQ(size.height, c.height);
    const auto reduced = pcx::reducedSize(size);
    EXPECT_EQ(reduced.width, c.newWidth);
    EXPECT_EQ(reduced.height, c.newHeight);
  }
}

// Scans and 256-colour images are Xmax + 1 by Ymax + 1 whatever the minima
// say; every other kind is its window, empty where a minimum is above its
// maximum.
TEST(PcxHeader, SizeRuleOfEachKind) {
  struct Case {
    int planes, bits, xmin, xmax, ymin, ymax;
    unsigned width, height;
  };
  // For window kinds the size is maximum - minimum + 1: 10..109 by 5..49 is 100 by 45 with 4
  // planes of 8 bits, but 110 by 50 as a scan. Columns 0..65535 wrap to width 0, while 1..65535
  // still fit as 65535.
  const Case cases[] = {
      {1, 1, 10, 109, 5, 49, 110, 50},
      {1, 8, 10, 109, 5, 49, 110, 50},
      {1, 8, 200, 109, 60, 49, 110, 50},
      {3, 8, 10, 109, 0, 49, 100, 50},
      {4, 8, 10, 109, 5, 49, 100, 45},
      {4, 1, 1, 1, 5, 4, 1, 0},
      {1, 4, 110, 109, 0, 0, 0, 1},
      {3, 1, 65535, 65535, 0, 0, 1, 1},
      {2, 1, 0, 65535, 0, 0, 0, 1},
      {2, 1, 1, 65535, 0, 9, 65535, 10},
      {1, 2, 3, 3, 7, 8, 1, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.planes << " x " << c.bits << ", window " << c.xmin << ".." << c.xmax
                                    << " by " << c.ymin << ".." << c.ymax);
    auto header = headerOf(c.planes, c.bits);
    header.setWord(pcx::field::kXmin, static_cast<std::uint16_t>(c.xmin));
    header.setWord(pcx::field::kXmax, static_cast<std::uint16_t>(c.xmax));
    header.setWord(pcx::field::kYmin, static_cast<std::uint16_t>(c.ymin));
    header.setWord(pcx::field::kYmax, static_cast<std::uint16_t>(c.ymax));
    const auto size = pcx::pcxImageSize(header);
    EXPECT_EQ(size.width, c.width);
    EXPECT_EQ(size.height, c.height);
  }
}

// The copied 256-colour header says Version 5 and Encoding 1, and a
// BytesPerLine no shorter than its rows; nothing else changes.
TEST(PcxHeader, CopiedHeaderStatesWhatFollows) {
  // Values on both sides of the row length 10 passed below: 0 and 9 must be raised to 10, while
  // 10, 11 and 4000 must stay.
  for (const int bytesPerLine : {0, 9, 10, 11, 4000}) {
    SCOPED_TRACE(bytesPerLine);
    pcx::PcxHeader input;
    // The factor 7 is odd, so no value repeats within the header and a moved or cleared byte
    // shows. Version and Encoding start as 10 and 17, so the test sees them being set.
    for (std::size_t i = 0; i < pcx::kHeaderSize; ++i) input.bytes[i] = static_cast<std::uint8_t>(i * 7 + 3);
    input.setWord(pcx::field::kBytesPerLine, static_cast<std::uint16_t>(bytesPerLine));
    pcx::PcxHeader output = input;
    pcx::makeCopiedHeader(output, 10);
    auto expected = input;
    expected.bytes[pcx::field::kVersion] = 5;
    expected.bytes[pcx::field::kEncoding] = 1;
    expected.setWord(pcx::field::kBytesPerLine, static_cast<std::uint16_t>(std::max(bytesPerLine, 10)));
    EXPECT_EQ(output.bytes, expected.bytes);
  }
}

TEST(PcxHeader, GrayHeaderRewritesOnlyItsBytes) {
  pcx::PcxHeader input;
  for (std::size_t i = 0; i < pcx::kHeaderSize; ++i) input.bytes[i] = static_cast<std::uint8_t>(i * 7 + 3);
  input.bytes[pcx::field::kNPlanes] = 1;
  input.bytes[pcx::field::kBitsPerPixel] = 1;
  pcx::PcxHeader output = input;
  pcx::makeGrayHeader(output, {425, 550});

  std::array<int, pcx::kHeaderSize> expected{};
  for (std::size_t i = 0; i < pcx::kHeaderSize; ++i) expected[i] = input.bytes[i];
  // Offsets and their new values; offsets not listed must keep the input's byte. Words are stored
  // low byte first: width 425 gives Xmax 424, bytes 168 and 1. The minima at 4 to 7 become 0, so
  // that the maxima alone state the size.
  const std::pair<std::size_t, int> rewritten[] = {
      {1, 5},
      {2, 1},
      {3, 8},
      {4, 0},
      {5, 0},
      {6, 0},
      {7, 0},
      {8, 424 & 0xFF},
      {9, 424 >> 8},
      {10, 549 & 0xFF},
      {11, 549 >> 8},
      {14, 224},
      {66, 425 & 0xFF},
      {67, 425 >> 8},
      {68, 1},
  };
  for (const auto& [offset, value] : rewritten) expected[offset] = value;
  for (std::size_t i = 0; i < pcx::kHeaderSize; ++i)
    EXPECT_EQ(output.bytes[i], expected[i]) << "offset " << i;

  // Runs on the header already rewritten above: the fields must come from the new size, not from
  // what they held.
  pcx::makeGrayHeader(output, {1, 1});
  EXPECT_EQ(output.word(pcx::field::kXmax), 0);
  EXPECT_EQ(output.word(pcx::field::kYmax), 0);
  EXPECT_EQ(output.word(pcx::field::kBytesPerLine), 1);  // not rounded up to even
}

TEST(PcxHeader, ColourMapDecidesWhichBitIsWhite) {
  struct Case {
    std::array<int, 6> map;  // entries 0 and 1
    bool inverted;
  };
  // Inverted only if entry 0 is strictly brighter than entry 1, so equal entries count as the
  // usual map. The last case needs all three channels: green alone would compare 0 with 30 and
  // give the opposite answer.
  const Case cases[] = {
      {{0, 0, 0, 255, 255, 255}, false},  // black first, the usual map
      {{255, 255, 255, 0, 0, 0}, true},   // white first: set bits are black
      {{0, 0, 0, 0, 0, 0}, false},        // no map at all
      {{90, 90, 90, 90, 90, 90}, false},
      {{0, 0, 255, 0, 30, 0}, true},  // pure blue is brighter than a dark green
  };
  for (const auto& c : cases) {
    pcx::PcxHeader header;
    for (std::size_t i = 0; i < 6; ++i)
      header.bytes[pcx::field::kColormap + i] = static_cast<std::uint8_t>(c.map[i]);
    EXPECT_EQ(pcx::scanBitsInverted(header), c.inverted) << c.map[0] << "," << c.map[3];
  }
}

// Owns one temporary file per test, closed in TearDown; a test that replaces file_ must close the
// old one first and leave an open one behind.
class PaletteFile : public testing::Test {
 protected:
  void SetUp() override { file_ = std::tmpfile(); }
  void TearDown() override { std::fclose(file_); }
  void write(const std::vector<std::uint8_t>& bytes) {
    std::fwrite(bytes.data(), 1, bytes.size(), file_);
    // C requires a repositioning between writing and reading the same stream. Nothing is truncated
    // here, so a shorter write over a longer one would keep the old tail.
    std::rewind(file_);
  }
  std::FILE* file_ = nullptr;
};

TEST_F(PaletteFile, IsTheLast769Bytes) {
  // 128 header bytes and 40 of image put the marker 12 at offset 168, which is the image end
  // expected below: 937 bytes in all, less 769.
  std::vector<std::uint8_t> bytes(128 + 40, 0);
  bytes.push_back(12);
  // Values wrap at 256, so the final byte, the blue of entry 255, is 767 - 512 = 255.
  for (int i = 0; i < 768; ++i) bytes.push_back(static_cast<std::uint8_t>(i));
  write(bytes);
  pcx::PaletteBlock block;
  std::int64_t imageEnd = 0;
  ASSERT_TRUE(platform::readPaletteBlock(file_, block, imageEnd));
  EXPECT_EQ(imageEnd, 168);
  EXPECT_EQ(block.entry(0).red, 0);
  EXPECT_EQ(block.entry(255).blue, static_cast<std::uint8_t>(767));
}

TEST_F(PaletteFile, IsRefusedWithoutItsMarkerOrRoom) {
  struct Case {
    const char* what;
    std::size_t length;
    std::size_t markerAt;
  };
  // In the first case the last 769 bytes start at offset 139, one past the marker. In the second
  // they start at 127, right on the marker but inside the header, so only the length can rule it
  // out.
  const Case cases[] = {
      {"byte appended after the block", 128 + 10 + 769 + 1, 128 + 10},
      {"shorter than header and block", 128 + 768, 127},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::uint8_t> bytes(c.length, 0);
    bytes[c.markerAt] = 12;
    // A fresh file for each case: the second is 896 bytes, and written over the first it would
    // still be 908 long.
    std::fclose(file_);
    file_ = std::tmpfile();
    write(bytes);
    pcx::PaletteBlock block;
    std::int64_t imageEnd = 0;
    EXPECT_FALSE(platform::readPaletteBlock(file_, block, imageEnd));
  }
}

}  // namespace
