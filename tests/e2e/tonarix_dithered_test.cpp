// The converter's dithered passes end to end: switch 0 and 1 on scans, the
// 256-colour pass in every gray layout, and their failures. The expected
// images come from the scan's own pixels (or the image's own indices) put
// through the library's tables and plain ditherer, row after row.

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "converter/ditherer_plain.h"
#include "converter/gamma_ramp.h"
#include "converter/tone_tables.h"
#include "support/dialogue.h"
#include "support/pcx_fixture.h"
#include "support/program_runner.h"

namespace {

namespace fs = std::filesystem;
using converter::GrayMode;
using fixture::Bytes;
using namespace dialogue::tonarix;

// Builds the expected image one row at a time, top to bottom: errors carries what each row leaves
// over into the next, so it must be new for each image and the rows can't be reordered. source
// holds indices into tones: cell levels for a scan, palette indices for a colour image.
std::vector<std::uint8_t> dithered(const std::vector<std::uint8_t>& source, int width, int height,
                                   const converter::ToneTable& tones, GrayMode mode) {
  const auto levels = converter::buildLevelTable(converter::buildGrayPalette(mode));
  converter::ErrorRows errors(static_cast<std::size_t>(width));
  std::vector<std::uint8_t> out(source.size());
  const auto w = static_cast<std::size_t>(width);
  for (int y = 0; y < height; ++y) {
    const auto at = static_cast<std::size_t>(y) * w;
    converter::ditherRowPlain(
        std::span(source).subspan(at, w), std::span(out).subspan(at, w), tones, levels, mode, errors);
  }
  return out;
}

// The order matters: brightness shifts the ramp before the cell tones are taken from it, and
// contrast stretches those tones last. Contrast 0 leaves out the stretch. Scans are dithered in
// layout N.
std::vector<std::uint8_t> expectedScan(const fixture::Scan& scan, float gamma, int brightness, int contrast) {
  auto ramp = converter::buildGammaRamp(gamma);
  converter::applyBrightness(ramp, brightness);
  auto tones = converter::buildCellTones(ramp);
  if (contrast != 0) converter::stretchContrast(tones, contrast);
  return dithered(fixture::cellLevels(scan), scan.width / 6, scan.height / 6, tones, GrayMode::N);
}

// Lays out a settings file: three 32-bit integers, low byte first, at 152, 156 and 160, with the
// rest zero. Gamma is in tenths, so 15 stands for 1.5; brightness -20 is stored as EC FF FF FF.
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

class TonarixDithered : public testing::Test {
 protected:
  fixture::RunResult run(const std::vector<std::string>& args, const std::string& answers = "") {
    return fixture::runProgram(TONARIX_PATH, args, answers, dir.path());
  }
  void put(const std::string& name, const Bytes& bytes) { fixture::writeFile(dir / name, bytes); }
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
  // Brightness 300 is 0x12C, and its low byte 0x2C is 44. Switch 257 is 0x101, with low byte 1.
  // The brightness byte is read as signed, or -20 would come out as 236.
  const Case cases[] = {
      {"switch 0: neutral", "0", {}, 1.0f, 0, 0},
      {"switch 1", "1", settingsBytes(15, -20, 8), 1.5f, -20, 8},
      {"switch 1, only low bytes count", "1", settingsBytes(18, 300, 6), 1.8f, 44, 6},
      {"switch 257 is 1", "257", settingsBytes(12, 10, -32), 1.2f, 10, -32},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove(dir / "TONASTAT.$$$");
    if (!c.settings.empty()) put("TONASTAT.$$$", c.settings);
    put("out.pcx", {1, 2, 3});  // overwritten without a question
    const auto result = run({"scan", "out", c.switchArg});
    ASSERT_EQ(result.status, 0) << result.output;
    // No prompt appears between the sizes and the progress: with a switch, the settings are fixed
    // or come from the file.
    EXPECT_EQ(
        result.output,
        "\nOriginal file is 606 x 360\nNew file will be 101 x 60\n" + fixture::progressLines(60) + kBanner);
    const auto out = output();
    ASSERT_TRUE(out.wellFormed);
    // 606 / 6 is 101, and the match holds only if rows of this odd width are written without a
    // padding byte.
    EXPECT_EQ(out.pixels, expectedScan(scan, c.gamma, c.brightness, c.contrast));
    // The tone is already worked into the pixels, so the palette is the plain one of layout N,
    // unlike the direct pass, which puts gamma into the palette.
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
  // The first answer picks the gray layout, in upper or lower case; the second is the contrast,
  // with 32 still accepted.
  const Case cases[] = {{"n\n0\n", GrayMode::N, 0},
                        {"N\n8\n", GrayMode::N, 8},
                        {"h\n32\n", GrayMode::H, 32},
                        {"q\n5\n", GrayMode::Q, 5},
                        {"e\n8\n", GrayMode::E, 8},
                        {"E\n0\n", GrayMode::E, 0}};
  // Rebuilds the palette block from the image: byte 0 is the marker, and the colour bytes follow
  // from byte 1.
  pcx::PaletteBlock inputPalette;
  inputPalette.bytes[0] = 12;
  std::copy(image.palette.begin(), image.palette.end(), inputPalette.bytes.begin() + 1);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.answers);
    fs::remove(dir / "out.pcx");
    const auto result = run({"image", "out"}, c.answers);
    ASSERT_EQ(result.status, 0) << result.output;
    // This pass keeps the image size, so there are no size lines and 200 rows give 200 progress
    // lines.
    EXPECT_EQ(result.output, kMenu + kContrastPrompt + fixture::progressLines(200) + kBanner);
    const auto out = output();
    ASSERT_TRUE(out.wellFormed);
    EXPECT_EQ(out.header, Bytes(input.begin(), input.begin() + 128));
    auto tones = converter::buildLuminanceTones(inputPalette);
    if (c.contrast != 0) converter::stretchContrast(tones, c.contrast);
    // The pixels are palette indices, and tones turns each index into the luminance tone of its
    // colour before dithering.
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
    // Rows are 320 bytes apart in the file but 319 in expected, so the two images can't be
    // compared whole.
    const auto row = out.pixels.begin() + y * 320;
    EXPECT_TRUE(std::equal(row, row + 319, expected.begin() + y * 319)) << "row " << y;
    EXPECT_EQ(row[319], 0);
  }
}

TEST_F(TonarixDithered, ContrastIsAskedUntilItFits) {
  put("image.pcx", fixture::colourPcx(fixture::noiseIndexed(8, 4, 2)));
  // 40, -1 and abc are each answered with the same question, so 8 is the fourth reply. A number
  // out of range is asked for again here, whereas a brightness out of range ends the direct pass.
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
  noMarker[noMarker.size() - 769] = 11;
  // 600 bytes are fewer than the 128 of the header and the 769 of the palette, 897 together, so no
  // palette can fit.
  Bytes shortColour(colour.begin(), colour.begin() + 600);
  Bytes cutRows(colour.begin(), colour.begin() + 600);
  // The palette is put back after the cut, so it is found and the failure falls to the rows, which
  // have only 472 bytes left.
  cutRows.insert(cutRows.end(), colour.end() - 769, colour.end());
  struct Case {
    const char* what;
    Bytes input;
    std::vector<std::string> extraArgs;
    // No value means no settings file; a value without bytes means an empty one. The two fail
    // differently: the first can't be opened, the second opens but yields no positive gamma.
    std::optional<Bytes> settings;
    std::string answers;
    std::string tail;
  };
  const std::string gee = "\nGee, I said N, H, Q, or E!";
  const std::string ended = "\n Input ended before an answer was given, sorry!";
  // The colour case with switch 1 has valid settings, so only the kind of image can fail it. A
  // wrong menu letter or Enter ends the run at once instead of asking again.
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
    const auto before = fixture::stateOf(dir.path());
    const auto result = run(args, c.answers);
    EXPECT_EQ(result.status, 1);
    EXPECT_TRUE(result.output.ends_with(c.tail)) << result.output;
    EXPECT_EQ(fixture::stateOf(dir.path()), before);
  }
}

}  // namespace
