// The converter's dithered passes end to end: switch 0 and 1 on scans, the
// 256-colour pass in every gray layout, and their failures. The expected
// images come from the scan's own pixels (or the image's own indices) put
// through the library's tables and plain ditherer, row after row.

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <span>
#include <string>

#include "converter/ditherer_plain.h"
#include "converter/gamma_ramp.h"
#include "converter/tone_tables.h"
#include "pcx/pcx_header.h"
#include "pcx/row_codec_plain.h"
#include "support/dialogue.h"
#include "support/pcx_fixture.h"
#include "support/program_runner.h"

namespace {

namespace fs = std::filesystem;
using converter::GrayMode;
using fixture::Bytes;
using namespace dialogue::tonarix;

// Gives the expected palette indices, width bytes per row with no padding byte even when width is
// odd. One Ditherer takes the rows from top to bottom, so whatever it keeps between rows reaches
// the next one; a new one for each row, or another order, could give a different image.
std::vector<std::uint8_t> dithered(const std::vector<std::uint8_t>& source, int width, int height,
                                   const converter::ToneTable& tones, GrayMode mode) {
  const auto levels = converter::buildLevelTable(converter::buildGrayPalette(mode));
  converter::Ditherer ditherer(static_cast<std::size_t>(width), tones, levels, mode);
  std::vector<std::uint8_t> out(source.size());
  const auto w = static_cast<std::size_t>(width);
  for (int y = 0; y < height; ++y) {
    // Row y covers the bytes from y * w up to (y + 1) * w. The source must hold width * height
    // bytes, because subspan does not check its bounds.
    const auto at = static_cast<std::size_t>(y) * w;
    converter::ditherRowPlain(ditherer, std::span(source).subspan(at, w), std::span(out).subspan(at, w));
  }
  return out;
}

// Repeats the scan pass through library calls, in an order that matters: brightness changes the
// gamma ramp before the cell tones are built from it, and contrast works on the finished tones.
// Each output pixel stands for a cell of 6 x 6 scan pixels, so 606 x 360 gives 101 x 60. A
// contrast of 0 skips the stretch, while a negative one goes through it.
std::vector<std::uint8_t> expectedScan(const fixture::Scan& scan, float gamma, int brightness, int contrast) {
  auto ramp = converter::buildGammaRamp(gamma);
  converter::applyBrightness(ramp, brightness);
  auto tones = converter::buildCellTones(ramp);
  if (contrast != 0) converter::stretchContrast(tones, contrast);
  return dithered(fixture::cellLevels(scan), scan.width / 6, scan.height / 6, tones, GrayMode::N);
}

// Builds a 164-byte settings file, zero except for three 32-bit integers at 152, 156 and 160, low
// byte first. Gamma is given in tenths, so 15 means 1.5. A brightness of 300 is stored as 2C 01 00
// 00, and -20 as EC FF FF FF.
Bytes settingsBytes(int gammaTenths, int brightness, int contrast) {
  Bytes bytes(164, 0);
  auto put = [&](std::size_t at, int value) {
    for (int i = 0; i < 4; ++i)
      bytes[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>((value >> (8 * i)) & 0xFF);
  };
  put(152, gammaTenths);
  put(156, brightness);
  put(160, contrast);
  return bytes;
}

// GoogleTest makes a new fixture object for each test, so every test starts with its own folder.
// Cases looped over inside one test share that folder and have to remove what the case before them
// left.
class TonarixDithered : public testing::Test {
 protected:
  // Runs the program with the test folder as its place of work and answers as its typed input.
  // With the default empty answers, a question finds the input already ended.
  fixture::RunResult run(const std::vector<std::string>& args, const std::string& answers = "") {
    return fixture::runProgram(TONARIX_PATH, args, answers, dir.path());
  }
  void put(const std::string& name, const Bytes& bytes) { fixture::writeFile(dir / name, bytes); }
  // Decodes an output file for the checks. The pixels include any padding byte at the end of a
  // row, so tests with an odd width step through them by the stored row length.
  fixture::Decoded output(const std::string& name = "out.pcx") {
    return fixture::decode8Bit(fixture::readFile(dir / name));
  }
  fixture::TempDir dir;
};

TEST_F(TonarixDithered, AutomaticPassUsesTheSwitchsSettings) {
  const auto scan = fixture::noiseScan(606, 360, 11, 65);
  put("scan.pcx", fixture::monoPcx(scan));
  struct Case {
    const char* what;
    std::string switchArg;
    Bytes settings;  // empty: no settings file
    float gamma;
    int brightness, contrast;
  };
  // Only the low byte of brightness and of the switch counts: 300 is 0x12C, whose low byte 0x2C is
  // 44, and 257 is 0x101, which leaves 1. The byte is read as signed, so -20 stays -20.
  const Case cases[] = {
      {"switch 0: neutral", "0", {}, 1.0f, 0, 0},
      {"switch 1", "1", settingsBytes(15, -20, 8), 1.5f, -20, 8},
      {"switch 1, only low bytes count", "1", settingsBytes(18, 300, 6), 1.8f, 44, 6},
      {"switch 257 is 1", "257", settingsBytes(12, 10, -32), 1.2f, 10, -32},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Clears the settings of the case before, so that a case with none really runs without the
    // file.
    fs::remove(dir / "TONASTAT.$$$");
    if (!c.settings.empty()) put("TONASTAT.$$$", c.settings);
    put("out.pcx", {1, 2, 3});  // overwritten without a question
    const auto result = run({"scan", "out", c.switchArg});
    ASSERT_EQ(result.status, 0) << result.output;
    // The whole output is compared, so an overwrite question or any other extra text would fail
    // here, not just a wrong size line.
    EXPECT_EQ(
        result.output,
        "\nOriginal file is 606 x 360\nNew file will be 101 x 60\n" + fixture::progressLines(60) + kBanner);
    const auto out = output();
    ASSERT_TRUE(out.wellFormed);
    // Both sides must have 101 * 60 pixels, so the odd row length of 101 has to be written without
    // a padding byte.
    EXPECT_EQ(out.pixels, expectedScan(scan, c.gamma, c.brightness, c.contrast));
    const auto palette = converter::buildGrayPalette(GrayMode::N);
    EXPECT_EQ(out.palette, Bytes(palette.bytes.begin(), palette.bytes.end()));
  }
}

TEST_F(TonarixDithered, ColourPassInEveryGrayLayout) {
  const auto image = fixture::noiseIndexed(320, 200, 4);
  const Bytes input = fixture::colourPcx(image);
  put("image.pcx", input);
  struct Case {
    std::string answers;
    GrayMode mode;
    int contrast;
  };
  // Letters come in both cases, and the contrasts include both ends of the allowed range, 0 and
  // 32.
  const Case cases[] = {{"n\n0\n", GrayMode::N, 0},
                        {"N\n8\n", GrayMode::N, 8},
                        {"h\n32\n", GrayMode::H, 32},
                        {"q\n5\n", GrayMode::Q, 5},
                        {"e\n8\n", GrayMode::E, 8},
                        {"E\n0\n", GrayMode::E, 0}};
  // A palette block is the marker byte 12 followed by 256 entries of three bytes, which is why the
  // colours are copied in from index 1.
  pcx::PaletteBlock inputPalette;
  inputPalette.bytes[0] = 12;
  std::copy(image.palette.begin(), image.palette.end(), inputPalette.bytes.begin() + 1);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.answers);
    // An output left by the previous case could bring up the overwrite question, which would take
    // the answer meant for the menu.
    fs::remove(dir / "out.pcx");
    const auto result = run({"image", "out"}, c.answers);
    ASSERT_EQ(result.status, 0) << result.output;
    EXPECT_EQ(result.output, kMenu + kContrastPrompt + fixture::progressLines(200) + kBanner);
    const auto out = output();
    ASSERT_TRUE(out.wellFormed);
    // The 128 header bytes must come through unchanged. That can hold here because the width of
    // 320 is even and BytesPerLine already matches the rows written.
    EXPECT_EQ(out.header, Bytes(input.begin(), input.begin() + 128));
    // Each palette entry gets one tone from its luminance, so the indexed pixels can go into the
    // ditherer as they are.
    auto tones = converter::buildLuminanceTones(inputPalette);
    if (c.contrast != 0) converter::stretchContrast(tones, c.contrast);
    EXPECT_EQ(out.pixels, dithered(image.pixels, 320, 200, tones, c.mode));
    const auto palette = converter::buildGrayPalette(c.mode);
    EXPECT_EQ(out.palette, Bytes(palette.bytes.begin(), palette.bytes.end()));
  }
}

TEST_F(TonarixDithered, ColourRowsKeepTheirStoredLength) {
  // 319 pixels stored in rows of 320: each output row carries a zero after
  // its pixels, so the copied BytesPerLine stays true.
  const auto image = fixture::noiseIndexed(319, 30, 9);
  put("image.pcx", fixture::colourPcx(image));
  ASSERT_EQ(run({"image", "out"}, "Q\n0\n").status, 0);
  const auto out = output();
  ASSERT_TRUE(out.wellFormed);
  ASSERT_EQ(out.bytesPerLine, 320);
  pcx::PaletteBlock inputPalette;
  std::copy(image.palette.begin(), image.palette.end(), inputPalette.bytes.begin() + 1);
  const auto expected =
      dithered(image.pixels, 319, 30, converter::buildLuminanceTones(inputPalette), GrayMode::Q);
  for (int y = 0; y < 30; ++y) {
    // The two images have different strides: 320 bytes per row in the output, 319 in the expected
    // pixels. Comparing the vectors whole would fail on the padding alone.
    const auto row = out.pixels.begin() + y * 320;
    EXPECT_TRUE(std::equal(row, row + 319, expected.begin() + y * 319)) << "row " << y;
    EXPECT_EQ(row[319], 0);
  }
}

// A BytesPerLine shorter than the width (4 for 10 pixels) leaves the rows
// their width; the copied header states the length of the rows written, and
// the pixels are those of the same image with a true BytesPerLine.
TEST_F(TonarixDithered, ShortBytesPerLineIsRaisedToTheRowsWritten) {
  const auto image = fixture::noiseIndexed(10, 12, 41);
  Bytes input = fixture::colourPcx(image, 10);
  put("true.pcx", input);
  // The word at offset 66 is BytesPerLine. It is changed after the rows have been coded, so both
  // files hold the same row data and differ only in this field.
  fixture::putWord(input, 66, 4);
  put("short.pcx", input);
  // The file with the true length is converted with the same answers and serves as the reference
  // for the pixels.
  ASSERT_EQ(run({"true", "true-out"}, "N\n0\n").status, 0);
  ASSERT_EQ(run({"short", "out"}, "N\n0\n").status, 0);
  const auto out = output();
  ASSERT_TRUE(out.wellFormed);
  EXPECT_EQ(out.bytesPerLine, 10);
  EXPECT_EQ(out.pixels, output("true-out.pcx").pixels);
}

// An 8-bit image without a palette block, its rows (coded or stored) running
// exactly to the file's end, is a gray image, entry k gray k, with the
// dialogue of any 256-colour image.
TEST_F(TonarixDithered, EightBitRowsToTheFilesEndAreGray) {
  // The odd width makes each stored row 42 bytes long, so the check below steps by kWidth + 1 in
  // the output and by kWidth in the expected pixels.
  constexpr int kWidth = 41, kHeight = 13;
  const auto image = fixture::noiseIndexed(kWidth, kHeight, 31);
  const auto expected = dithered(
      image.pixels, kWidth, kHeight, converter::buildLuminanceTones(pcx::grayRampPalette()), GrayMode::H);
  for (const bool stored : {false, true}) {
    SCOPED_TRACE(stored ? "stored" : "coded");
    Bytes input = fixture::colourPcx(image, -1, stored);
    // Cuts off the marker byte and the 768 palette bytes, 769 in all, so that the file ends with
    // its last row.
    input.resize(input.size() - 769);
    put("gray.pcx", input);
    fs::remove(dir / "out.pcx");
    const auto result = run({"gray", "out"}, "H\n0\n");
    ASSERT_EQ(result.status, 0) << result.output;
    EXPECT_EQ(result.output, kMenu + kContrastPrompt + fixture::progressLines(kHeight) + kBanner);
    const auto out = output();
    ASSERT_TRUE(out.wellFormed);
    EXPECT_EQ(out.header[1], 5);
    for (int y = 0; y < kHeight; ++y) {
      const auto row = out.pixels.begin() + y * (kWidth + 1);
      EXPECT_TRUE(std::equal(row, row + kWidth, expected.begin() + y * kWidth)) << "row " << y;
    }
  }
}

// Every other colour layout goes through the same pass, and an image whose
// colours the layout holds gives the indices of its 256-colour twin, in a
// fresh 256-colour gray header that keeps the window and the resolution:
// with its rows coded, stored as they are, or in a window that starts at
// column 10 (the image is the window's width).
TEST_F(TonarixDithered, EveryColourLayoutGivesTheIndicesOfItsPaletteTwin) {
  using fixture::ColourLayout;
  struct Layout {
    const char* what;
    ColourLayout layout;
    int colours;  // 0: true colour
  };
  // The number of colours is what each layout can hold: 4 bits give 16, 3 bits give 8 and 2 bits
  // give 4. The true-colour layouts can hold all 256 palette colours of the twin.
  const Layout layouts[] = {{"3 x 8 bits", ColourLayout::rgb, 256},
                            {"4 x 8 bits", ColourLayout::rgbPlus, 256},
                            {"4 planes x 1 bit", ColourLayout::planes16, 16},
                            {"1 plane x 4 bits", ColourLayout::packed16, 16},
                            {"3 planes x 1 bit", ColourLayout::planes8, 8},
                            {"2 planes x 1 bit", ColourLayout::planes4, 4},
                            {"1 plane x 2 bits", ColourLayout::packed4, 4}};
  struct Form {
    const char* what;
    fixture::ColourOptions options;
  };
  const Form forms[] = {{"coded", {}}, {"stored", {.stored = true}}, {"window from 10", {.xmin = 10}}};
  struct Answer {
    std::string answers;
    GrayMode mode;
    int contrast;
  };
  const Answer answers[] = {{"N\n0\n", GrayMode::N, 0},
                            {"h\n32\n", GrayMode::H, 32},
                            {"Q\n5\n", GrayMode::Q, 5},
                            {"e\n8\n", GrayMode::E, 8}};
  // 333 wide: rows of odd width, several blocks of the fast ditherer, and
  // a line that ends inside a byte at 1, 2 and 4 bits.
  constexpr int kWidth = 333, kHeight = 21;
  for (const auto& l : layouts)
    for (const auto& form : forms) {
      SCOPED_TRACE(testing::Message() << l.what << ", " << form.what);
      // The noise is first reduced to the colours the layout can hold; otherwise the layout could
      // not show the same picture as its 256-colour twin.
      const auto image = fixture::withColours(fixture::noiseIndexed(kWidth, kHeight, 12), l.colours);
      Bytes input = fixture::layoutPcx(image, l.layout, form.options);
      input[1] = 2;  // Version 2, as some writers of 16-colour files say
      // Words 12 and 14 hold the horizontal and vertical resolution. The two values differ, so
      // swapping them on the way to the output header would show.
      fixture::putWord(input, 12, 75);
      fixture::putWord(input, 14, 150);
      input[70] = 80;  // a screen size, which the gray image does not keep
      put("image.pcx", input);
      put("twin.pcx", fixture::colourPcx(image));
      pcx::PaletteBlock inputPalette;
      std::copy(image.palette.begin(), image.palette.end(), inputPalette.bytes.begin() + 1);
      // The coded form meets every answer, the other forms the first.
      const auto asked = &form == forms ? std::span(answers) : std::span(answers).first(1);
      for (const auto& a : asked) {
        SCOPED_TRACE(a.answers);
        fs::remove(dir / "out.pcx");
        fs::remove(dir / "twin-out.pcx");
        const auto result = run({"image", "out"}, a.answers);
        ASSERT_EQ(result.status, 0) << result.output;
        EXPECT_EQ(result.output, kMenu + kContrastPrompt + fixture::progressLines(kHeight) + kBanner);
        ASSERT_EQ(run({"twin", "twin-out"}, a.answers).status, 0);
        const auto out = output();
        const auto twin = output("twin-out.pcx");
        ASSERT_TRUE(out.wellFormed);
        EXPECT_EQ(out.pixels, twin.pixels);
        auto tones = converter::buildLuminanceTones(inputPalette);
        if (a.contrast != 0) converter::stretchContrast(tones, a.contrast);
        // The twin shows that the layouts agree with each other, but both runs could share a
        // mistake. This image is computed without running the program and would catch that.
        const auto expected = dithered(image.pixels, kWidth, kHeight, tones, a.mode);
        ASSERT_EQ(out.bytesPerLine, kWidth + 1);
        for (int y = 0; y < kHeight; ++y) {
          const auto row = out.pixels.begin() + y * (kWidth + 1);
          EXPECT_TRUE(std::equal(row, row + kWidth, expected.begin() + y * kWidth)) << "row " << y;
          EXPECT_EQ(row[kWidth], 0);
        }
        const auto palette = converter::buildGrayPalette(a.mode);
        EXPECT_EQ(out.palette, Bytes(palette.bytes.begin(), palette.bytes.end()));
        // Manufacturer, Version 5, Encoding, 8 bits, the window, the
        // resolution, one plane, BytesPerLine, PaletteInfo 1; the rest zero.
        Bytes header(128, 0);
        header[0] = 10;
        header[1] = 5;
        header[2] = 1;
        header[3] = 8;
        // Bytes 4 to 15 are the four window words and the two resolution words. They are taken
        // from the input, so the window that starts at column 10 is expected to keep its place.
        std::copy(input.begin() + 4, input.begin() + 16, header.begin() + 4);
        header[65] = 1;
        fixture::putWord(header, 66, kWidth + 1);
        fixture::putWord(header, 68, 1);
        EXPECT_EQ(out.header, header);
      }
    }
}

// A true-colour pixel takes any tone, not only those of 256 palette
// entries: each pixel's luminance, contrast-stretched, dithered as a row of
// tones.
TEST_F(TonarixDithered, TrueColourTakesEveryToneOfTheScale) {
  constexpr std::size_t kWidth = 200, kHeight = 16;
  // Each pixel a colour of its own, from noise: 3 planes of 8 bits.
  Bytes input = fixture::layoutPcx(fixture::noiseIndexed(kWidth, kHeight, 5), fixture::ColourLayout::rgb);
  // Only the 128-byte header of the fixture image is kept. The rows appended below replace its
  // pixels and must therefore keep its width, height and planes.
  input.resize(128);
  std::vector<std::uint8_t> lines(3 * kWidth * kHeight);
  unsigned seed = 99;
  for (auto& byte : lines) {
    // A generator with a fixed seed gives the same picture on every run. The unsigned arithmetic
    // wraps by definition, and the byte is taken from bits 16 to 23.
    seed = seed * 1103515245u + 12345u;
    byte = static_cast<std::uint8_t>(seed >> 16);
  }
  // One coded row holds the three planes of a line one after another, 600 bytes for 200 pixels.
  // The width is even, so no plane needs a padding byte.
  for (std::size_t y = 0; y < kHeight; ++y)
    pcx::plain::appendCodedRow(input, std::span(lines).subspan(3 * kWidth * y, 3 * kWidth));
  put("image.pcx", input);
  ASSERT_EQ(run({"image", "out"}, "E\n8\n").status, 0);
  const auto out = output();
  ASSERT_TRUE(out.wellFormed);
  const auto stretched = converter::buildTrueColourTones(8);
  const auto levels = converter::buildLevelTable(converter::buildGrayPalette(GrayMode::E));
  // This Ditherer gets no tone table, because the tones are worked out for each pixel below.
  converter::Ditherer ditherer(kWidth, levels, GrayMode::E);
  std::vector<std::uint8_t> expected(kWidth);
  for (std::size_t y = 0; y < kHeight; ++y) {
    const std::uint8_t* line = &lines[3 * kWidth * y];
    std::vector<std::int16_t> tones(kWidth);
    // The table is indexed by 3 * red + 6 * green + blue, from 0 to 10 * 255 = 2550. A pixel of
    // 100, 50, 20 gives 300 + 300 + 20 = 620.
    for (std::size_t x = 0; x < kWidth; ++x)
      tones[x] = stretched[3u * line[x] + 6u * line[kWidth + x] + line[2 * kWidth + x]];
    converter::ditherToneRowPlain(ditherer, tones, expected);
    EXPECT_TRUE(std::equal(
        expected.begin(), expected.end(), out.pixels.begin() + static_cast<std::ptrdiff_t>(y * kWidth)))
        << "row " << y;
  }
}

TEST_F(TonarixDithered, ContrastIsAskedUntilItFits) {
  put("image.pcx", fixture::colourPcx(fixture::noiseIndexed(8, 4, 2)));
  // 40 is above the range, -1 below it and abc is not a number, so the prompt appears four times
  // before 8 is taken. The menu is not shown again.
  const auto result = run({"image", "out"}, "N\n40\n-1\nabc\n8\n");
  ASSERT_EQ(result.status, 0);
  EXPECT_EQ(result.output,
            kMenu + kContrastPrompt + kContrastPrompt + kContrastPrompt + kContrastPrompt +
                fixture::progressLines(4) + kBanner);
}

TEST_F(TonarixDithered, Failures) {
  const Bytes scan = fixture::monoPcx(fixture::noiseScan(60, 60, 3));
  const Bytes colour = fixture::colourPcx(fixture::noiseIndexed(40, 30, 3));
  Bytes noMarker = colour;
  // Turns the palette marker from 12 into 11. The file still has 769 bytes after its rows, so it
  // does not count as a gray image whose rows run to the file's end.
  noMarker[noMarker.size() - 769] = 11;
  // 600 bytes are fewer than the 128 + 769 = 897 that a header and a palette block need.
  Bytes shortColour(colour.begin(), colour.begin() + 600);
  Bytes cutRows(colour.begin(), colour.begin() + 600);
  // Puts the palette block back behind the header and 472 bytes of rows. The palette is found, and
  // the failure comes from the rows.
  cutRows.insert(cutRows.end(), colour.end() - 769, colour.end());
  struct Case {
    const char* what;
    Bytes input;
    std::vector<std::string> extraArgs;
    // No value means that there is no settings file, while an empty Bytes means a file of zero
    // bytes. The two end in different messages.
    std::optional<Bytes> settings;
    std::string answers;
    // Only the end of the output is compared, so a case need not list the text that comes before
    // it.
    std::string tail;
  };
  const std::string gee = "\nGee, I said N, H, Q, or E!";
  const std::string ended = "\n Input ended before an answer was given, sorry!";
  const Case cases[] = {
      {"switch 1 without settings", scan, {"1"}, {}, "", "can't open setting file TONASTAT.$$$."},
      {"switch 1, gamma 0",
       scan,
       {"1"},
       settingsBytes(0, 0, 0),
       "",
       "\n Gamma must be a positive number, sorry!"},
      {"switch 1, empty settings", scan, {"1"}, Bytes{}, "", "\n Gamma must be a positive number, sorry!"},
      {"switch 0 on colour",
       colour,
       {"0"},
       {},
       "",
       "\nThe original file must be PCX monochrome for this operation."},
      {"switch 1 on colour",
       colour,
       {"1"},
       settingsBytes(18, 0, 0),
       "",
       "\nThe original file must be PCX monochrome for this operation."},
      {"switch 0 on true colour",
       fixture::layoutPcx(fixture::noiseIndexed(40, 30, 3), fixture::ColourLayout::rgb),
       {"0"},
       {},
       "",
       "\nThe original file must be PCX monochrome for this operation."},
      {"switch 0 on 16 colours",
       fixture::layoutPcx(fixture::noiseIndexed(40, 30, 3), fixture::ColourLayout::planes16),
       {"0"},
       {},
       "",
       "\nThe original file must be PCX monochrome for this operation."},
      {"no palette marker", noMarker, {}, {}, "N\n8\n", "I can't find the palette in this file, sorry"},
      {"too short for a palette",
       shortColour,
       {},
       {},
       "N\n8\n",
       "I can't find the palette in this file, sorry"},
      {"menu x", colour, {}, {}, "x\n8\n", kMenu + gee},
      {"menu Enter", colour, {}, {}, "\n8\n", kMenu + gee},
      {"no menu answer", colour, {}, {}, "", kMenu + ended},
      {"no contrast answer", colour, {}, {}, "N\n", kContrastPrompt + ended},
      {"rows cut short", cutRows, {}, {}, "N\n0\n", "\n The original file is truncated, sorry!"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove(dir / "out.pcx");
    fs::remove(dir / "TONASTAT.$$$");
    if (c.settings) put("TONASTAT.$$$", *c.settings);
    put("in.pcx", c.input);
    std::vector<std::string> args = {"in", "out"};
    args.insert(args.end(), c.extraArgs.begin(), c.extraArgs.end());
    // Taken after the input and settings are in place, so the comparison below shows that a failed
    // run leaves the folder as it was, without a partial output file.
    const auto before = fixture::stateOf(dir.path());
    const auto result = run(args, c.answers);
    EXPECT_EQ(result.status, 1);
    EXPECT_TRUE(result.output.ends_with(c.tail)) << result.output;
    EXPECT_EQ(fixture::stateOf(dir.path()), before);
  }
}

}  // namespace
