#include "console/cp437.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

using console::cp437ToAscii;
using console::cp437ToUtf8;

TEST(Cp437ToUtf8, ChartBytesAndSomeLetters) {
  struct Row {
    const char* cp437;
    const char* utf8;
  };
  constexpr Row kRows[] = {
      {"\260", "\xE2\x96\x91"},  // light shade
      {"\262", "\xE2\x96\x93"},  // dark shade
      {"\263", "\xE2\x94\x82"},  // vertical line
      {"\264", "\xE2\x94\xA4"},  // tick to the left
      {"\272", "\xE2\x95\x91"},  // double vertical
      {"\273", "\xE2\x95\x97"},  // double down and left
      {"\274", "\xE2\x95\x9D"},  // double up and left
      {"\300", "\xE2\x94\x94"},  // up and right
      {"\304", "\xE2\x94\x80"},  // horizontal line
      {"\310", "\xE2\x95\x9A"},  // double up and right
      {"\311", "\xE2\x95\x94"},  // double down and right
      {"\315", "\xE2\x95\x90"},  // double horizontal
      {"\331", "\xE2\x94\x98"},  // up and left
      {"\377", " "},             // no-break space shown as a blank
      {"\200", "\xC3\x87"},      // C cedilla
      {"\236", "\xE2\x82\xA7"},  // peseta sign
      {"\340", "\xCE\xB1"},      // alpha
      {"\376", "\xE2\x96\xA0"},  // black square
      {"\n 100,000 \264\262\377\260", "\n 100,000 \xE2\x94\xA4\xE2\x96\x93 \xE2\x96\x91"},
  };
  for (const Row& row : kRows) EXPECT_EQ(cp437ToUtf8(row.cp437), row.utf8) << row.utf8;
}

TEST(Cp437ToUtf8, AsciiPassesThroughUnchanged) {
  std::string ascii;
  for (int byte = 0; byte < 128; ++byte) ascii += static_cast<char>(byte);
  EXPECT_EQ(cp437ToUtf8(ascii), ascii);
}

// Every byte 128..254 becomes its own multi-byte character, so a slip in the
// table that repeats an entry or leaves one as ASCII shows up here.
TEST(Cp437ToUtf8, HighHalfMapsToDistinctNonAsciiCharacters) {
  std::set<std::string> seen;
  for (int byte = 128; byte < 255; ++byte) {
    const std::string utf8 = cp437ToUtf8(std::string(1, static_cast<char>(byte)));
    ASSERT_GE(utf8.size(), 2u) << byte;
    EXPECT_GE(static_cast<unsigned char>(utf8[0]), 0xC2u) << byte;
    EXPECT_TRUE(seen.insert(utf8).second) << byte;
  }
}

// A terminal of another character set must never see a byte above 127, and
// each byte keeps one column, so the chart's rows stay aligned.
TEST(Cp437ToAscii, EveryByteBecomesOneAsciiCharacter) {
  std::string all;
  for (int byte = 0; byte < 256; ++byte) all += static_cast<char>(byte);
  const std::string ascii = cp437ToAscii(all);
  ASSERT_EQ(ascii.size(), all.size());
  EXPECT_EQ(ascii.substr(0, 128), all.substr(0, 128));
  for (int byte = 128; byte < 256; ++byte) {
    const auto c = static_cast<unsigned char>(ascii[static_cast<std::size_t>(byte)]);
    EXPECT_TRUE(c >= 0x20 && c < 0x7F) << byte << " becomes " << int{c};
  }
}

// The fill densities stay apart from each other and from the blank cell,
// and the lines keep their direction.
TEST(Cp437ToAscii, ChartCharacters) {
  struct Row {
    const char* cp437;
    const char* ascii;
  };
  constexpr Row kRows[] = {
      {"\377\260\261\262\333", " :*#@"},       // blank, light, medium, dark shade, full block
      {"\263\264\304\300\331", "|+-++"},       // axis, tick, axis line, corners
      {"\311\315\273\272\310\274", "+=+|++"},  // settings box
      {"\200\202\244", "Cen"},                 // letters lose their accents
  };
  for (const Row& row : kRows) EXPECT_EQ(cp437ToAscii(row.cp437), row.ascii) << row.ascii;
}

}  // namespace
