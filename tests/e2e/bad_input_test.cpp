// Bad input through the built programs: cut and foreign files, extreme
// sizes, odd settings files, answers that are not numbers or never come,
// and files in the way of the ones a program writes. Every case ends either
// in a correct result or in status 1 with its one message, and leaves on
// disk only what the case says.
//
// Nothing may appear on standard error: under the sanitizer build that is
// where a memory or undefined-behaviour fault would show.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "converter/ditherer_plain.h"
#include "converter/tone_tables.h"
#include "pcx/pcx_header.h"
#include "platform/file_streams.h"
#include "support/dialogue.h"
#include "support/full_disk.h"
#include "support/pcx_fixture.h"
#include "support/program_runner.h"

namespace {

namespace fs = std::filesystem;
using dialogue::kSettingsName;
using fixture::Bytes;
using namespace dialogue::tonarix;

// Converter messages.

// Advisor messages.
const std::string& kAdvisorBanner = dialogue::tonalog::kBanner;
const std::string kScanTruncated = "\n The scan scan.pcx is truncated, sorry!";
const std::string kNotMonochrome = "\n The scan scan.pcx is not a monochrome PCX file, sorry!";
const std::string kNothingCounted = "\n Input ended before any scan was counted, sorry!";

std::size_t occurrences(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

// ---- Inputs ---------------------------------------------------------------

Bytes withWord(Bytes file, std::size_t at, unsigned value) {
  file[at] = static_cast<std::uint8_t>(value & 0xFF);
  file[at + 1] = static_cast<std::uint8_t>((value >> 8) & 0xFF);
  return file;
}

Bytes withByte(Bytes file, std::size_t at, std::uint8_t value) {
  file[at] = value;
  return file;
}

Bytes firstBytes(const Bytes& file, std::size_t size) {
  return Bytes(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(std::min(size, file.size())));
}

Bytes concat(Bytes file, const Bytes& more) {
  file.insert(file.end(), more.begin(), more.end());
  return file;
}

Bytes withoutByte(Bytes file, std::size_t at) {
  file.erase(file.begin() + static_cast<std::ptrdiff_t>(at));
  return file;
}

const fixture::Scan& scan60() {
  static const fixture::Scan scan = fixture::noiseScan(60, 60, 3);
  return scan;
}

// A scan whose first line starts with a run: its first 16 pixels are white,
// so its coded rows begin with the count byte 194 and the value 255.
const fixture::Scan& scanStartingWithARun() {
  static const fixture::Scan scan = [] {
    fixture::Scan s = fixture::noiseScan(60, 60, 4);
    for (int x = 0; x < 16; ++x) s.at(x, 0) = 1;
    return s;
  }();
  return scan;
}

Bytes mono(const fixture::Scan& scan, int bytesPerLine = -1) {
  fixture::MonoOptions options;
  options.bytesPerLine = bytesPerLine;
  return fixture::monoPcx(scan, options);
}

const Bytes& colour40() {
  static const Bytes file = fixture::colourPcx(fixture::noiseIndexed(40, 30, 9));
  return file;
}

// The rows of colour40 without the palette block behind them; the byte
// where a block would have to start is not the marker.
Bytes colourWithoutPalette() {
  Bytes file = firstBytes(colour40(), colour40().size() - 769);
  if (file[file.size() - 769] == 12) file[file.size() - 769] = 13;
  return file;
}

// 256-colour header, then bytes up to the given length with a 12 where a
// palette block of that file would start.
Bytes shortColourFile(std::size_t size) {
  Bytes file = firstBytes(colour40(), size);
  file[size - 769] = 12;
  return file;
}

// A settings file of the given length: distinct counts, weight 7, then the
// gamma in tenths, brightness and contrast, 32-bit little-endian.
Bytes settingsFile(std::size_t size, std::int32_t gammaTenths, std::int32_t brightness,
                   std::int32_t contrast) {
  Bytes bytes(std::max<std::size_t>(size, 164), 0);
  auto put = [&](std::size_t at, std::int32_t value) {
    const auto bits = static_cast<std::uint32_t>(value);
    for (std::size_t i = 0; i < 4; ++i) bytes[at + i] = static_cast<std::uint8_t>(bits >> (8 * i));
  };
  for (std::size_t level = 0; level < 37; ++level) put(4 * level, static_cast<std::int32_t>(1000 + level));
  put(148, 7);
  put(152, gammaTenths);
  put(156, brightness);
  put(160, contrast);
  for (std::size_t i = 164; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i);
  bytes.resize(size);
  return bytes;
}

// ---- Files in the way -----------------------------------------------------

enum class Obstacle {
  none,
  directory,   // a directory of that name: it cannot be opened for writing
  fullDevice,  // a link to /dev/full: opens, but every write fails
  oldFile,     // an ordinary file holding kOldBytes
  fifo,        // a FIFO: opening it to read would wait for a writer
};
const Bytes kOldBytes = {1, 2, 3};

void place(const fs::path& path, Obstacle obstacle) {
  switch (obstacle) {
    case Obstacle::none: return;
    case Obstacle::directory: fs::create_directory(path); return;
    case Obstacle::fullDevice: fs::create_symlink("/dev/full", path); return;
    case Obstacle::oldFile: fixture::writeFile(path, kOldBytes); return;
    case Obstacle::fifo: mkfifo(path.c_str(), 0666); return;
  }
}

bool stillInPlace(const fs::path& path, Obstacle obstacle) {
  switch (obstacle) {
    case Obstacle::none: return !fs::exists(fs::symlink_status(path));
    case Obstacle::directory: return fs::is_directory(path) && fs::is_empty(path);
    case Obstacle::fullDevice: return fs::is_symlink(path) && fs::read_symlink(path) == "/dev/full";
    case Obstacle::oldFile: return fs::is_regular_file(path) && fixture::readFile(path) == kOldBytes;
    case Obstacle::fifo: return fs::is_fifo(path);
  }
  return false;
}

std::set<std::string> listing(const fs::path& dir) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.insert(entry.path().filename().string());
  return names;
}

// ---- The converter ----------------------------------------------------------

// What a converter run leaves of its new file, out.pcx.
enum class Left {
  unchanged,  // the run failed: every file as it was, out.pcx included
  converted,  // a well-formed gray image: the run completed
};

struct ConverterCase {
  const char* what = "";
  Bytes input = {};  // written as in.pcx
  std::vector<std::string> args = {"in", "out"};
  std::string answers = "";
  std::optional<Bytes> settings = std::nullopt;  // TONASTAT.$$$, if any
  Obstacle inTheWay = Obstacle::none;            // at out.pcx
  Obstacle settingsInTheWay = Obstacle::none;    // at TONASTAT.$$$
  std::string tail = "";                         // the output ends with this: the one message, or the banner
  Left left = Left::unchanged;
  std::optional<std::vector<std::uint8_t>> pixels = std::nullopt;  // cell levels of a direct pass
};

// The converter's output read back as its peers read it.
fixture::Decoded readGray(const fs::path& path) { return fixture::decode8Bit(fixture::readFile(path)); }

// A failed run leaves every file as it was: with nothing at out.pcx, and
// again (unless the case puts something else there) with an old image of
// that name, whose bytes and permission bits must survive.
void runConverterCase(const ConverterCase& c) {
  SCOPED_TRACE(c.what);
  const bool completes = c.left == Left::converted;
  std::vector<Obstacle> newFiles = {c.inTheWay};
  if (!completes && c.inTheWay == Obstacle::none) newFiles.push_back(Obstacle::oldFile);
  for (const Obstacle inTheWay : newFiles) {
    SCOPED_TRACE(inTheWay == c.inTheWay ? "new file as the case puts it" : "an old new file");
    fixture::TempDir dir;
    std::set<std::string> expectedFiles = {"in.pcx"};
    fixture::writeFile(dir / "in.pcx", c.input);
    if (c.settings) fixture::writeFile(dir / kSettingsName, *c.settings);
    place(dir / "out.pcx", inTheWay);
    if (inTheWay == Obstacle::oldFile) fs::permissions(dir / "out.pcx", fs::perms(0640));
    place(dir / kSettingsName, c.settingsInTheWay);
    const fixture::DirectoryState before = fixture::stateOf(dir.path());

    // Without a switch, an old file of that name is overwritten when asked.
    const bool asked = inTheWay != c.inTheWay && c.args.size() == 2;
    const std::string answers = asked ? "y\n" + c.answers : c.answers;
    const auto result = fixture::runProgram(TONARIX_PATH, c.args, answers, dir.path());
    EXPECT_EQ(result.status, completes ? 0 : 1);
    EXPECT_TRUE(result.output.ends_with(c.tail))
        << result.output.substr(result.output.size() - std::min<std::size_t>(300, result.output.size()));
    EXPECT_EQ(occurrences(result.output, c.tail), 1u);
    EXPECT_EQ(result.errors, "");

    if (!completes) {
      EXPECT_EQ(fixture::stateOf(dir.path()), before);
      continue;
    }
    const auto gray = readGray(dir / "out.pcx");
    EXPECT_TRUE(gray.wellFormed);
    EXPECT_EQ(gray.palette.size(), 769u);
    if (c.pixels) {
      EXPECT_TRUE(gray.pixels == *c.pixels) << "cell levels differ";
    }
    expectedFiles.insert("out.pcx");
    if (c.settings) {
      EXPECT_EQ(fixture::readFile(dir / kSettingsName), *c.settings);
    }
    if (c.settingsInTheWay != Obstacle::none) {
      EXPECT_TRUE(stillInPlace(dir / kSettingsName, c.settingsInTheWay));
    }
    if (c.settings || c.settingsInTheWay != Obstacle::none) expectedFiles.insert(kSettingsName);
    EXPECT_EQ(listing(dir.path()), expectedFiles);
  }
}

std::string sizes(int w, int h, int nw, int nh) {
  return "\nOriginal file is " + std::to_string(w) + " x " + std::to_string(h) + "\nNew file will be " +
         std::to_string(nw) + " x " + std::to_string(nh) + "\n";
}

TEST(BadInput, ConverterCutFiles) {
  const Bytes scan = mono(scan60());
  const Bytes withRun = mono(scanStartingWithARun());
  ASSERT_EQ(withRun[128], 194);
  const Bytes colour = colour40();
  const std::size_t paletteAt = colour.size() - 769;
  const ConverterCase cases[] = {
      {.what = "empty file", .input = {}, .answers = "1\n0\n", .tail = kUnknownKind, .left = Left::unchanged},
      {.what = "cut inside the header",
       .input = firstBytes(scan, 64),
       .answers = "1\n0\n",
       .tail = kUnknownKind,
       .left = Left::unchanged},
      {.what = "header only",
       .input = firstBytes(scan, 128),
       .answers = "1\n0\n",
       .tail = kTruncated,
       .left = Left::unchanged},
      {.what = "header only, switch 0",
       .input = firstBytes(scan, 128),
       .args = {"in", "out", "0"},
       .tail = kTruncated,
       .left = Left::unchanged},
      {.what = "cut after the first run's count byte",
       .input = firstBytes(withRun, 129),
       .answers = "1\n0\n",
       .tail = kTruncated,
       .left = Left::unchanged},
      {.what = "cut inside the first line",
       .input = firstBytes(scan, 131),
       .answers = "1\n0\n",
       .tail = kTruncated,
       .left = Left::unchanged},
      {.what = "cut halfway through the rows, switch 0",
       .input = firstBytes(scan, scan.size() / 2),
       .args = {"in", "out", "0"},
       .tail = kTruncated,
       .left = Left::unchanged},
      {.what = "last byte missing",
       .input = firstBytes(scan, scan.size() - 1),
       .answers = "1\n0\n",
       .tail = kTruncated,
       .left = Left::unchanged},
      {.what = "256-colour header only",
       .input = firstBytes(colour, 128),
       .answers = "N\n8\n",
       .tail = kNoPalette,
       .left = Left::unchanged},
      {.what = "256-colour rows cut, no palette",
       .input = firstBytes(colour, 300),
       .answers = "N\n8\n",
       .tail = kNoPalette,
       .left = Left::unchanged},
      {.what = "256-colour cut exactly where its palette began: a gray image",
       .input = colourWithoutPalette(),
       .answers = "N\n8\n",
       .tail = kBanner,
       .left = Left::converted},
      {.what = "256-colour rows a byte short of the palette",
       .input = withoutByte(colour, paletteAt - 1),
       .answers = "N\n8\n",
       .tail = kTruncated,
       .left = Left::unchanged},
      {.what = "palette block without its marker",
       .input = withByte(colour, paletteAt, 0),
       .answers = "N\n8\n",
       .tail = kNoPalette,
       .left = Left::unchanged},
      {.what = "800 bytes claiming 256 colours",
       .input = shortColourFile(800),
       .answers = "N\n8\n",
       .tail = kNoPalette,
       .left = Left::unchanged},
      {.what = "896 bytes claiming 256 colours",
       .input = shortColourFile(896),
       .answers = "N\n8\n",
       .tail = kNoPalette,
       .left = Left::unchanged},
  };
  for (const auto& c : cases) runConverterCase(c);
}

// A fax's page table and pages are checked before anything is written;
// a page that fails on the way (cut short) leaves every file as it was.
TEST(BadInput, ConverterMultiPageFiles) {
  const Bytes scan = mono(scan60());
  const Bytes colour = colour40();
  const Bytes fax = fixture::dcxFile({scan, scan});
  const Bytes noPage = withWord(withWord(fax, 4, 0), 6, 0);
  const Bytes pastTheEnd = withWord(fax, 8, static_cast<unsigned>(fax.size() + 1));
  const Bytes insideTheTable = withWord(fax, 4, 8);
  ASSERT_LT(fax.size() + 1, 65536u);  // the offsets changed are 16-bit words
  const std::string& damaged = kDamagedPageTable;
  const std::string& mixed = kMixedPages;
  const ConverterCase cases[] = {
      {.what = "the DCX number alone", .input = firstBytes(fax, 4), .answers = "1\n0\n", .tail = damaged},
      {.what = "table cut short", .input = firstBytes(fax, 10), .answers = "1\n0\n", .tail = damaged},
      {.what = "no page", .input = noPage, .answers = "1\n0\n", .tail = damaged},
      {.what = "an offset past the end", .input = pastTheEnd, .answers = "1\n0\n", .tail = damaged},
      {.what = "first page inside the table",
       .input = insideTheTable,
       .args = {"in", "out", "0"},
       .tail = damaged},
      {.what = "a colour page after a scan",
       .input = fixture::dcxFile({scan, colour}),
       .answers = "1\n0\n",
       .tail = mixed},
      {.what = "a scan after a colour page",
       .input = fixture::dcxFile({colour, scan}),
       .answers = "N\n8\n",
       .tail = mixed},
      {.what = "colour pages with a switch",
       .input = fixture::dcxFile({colour, colour}),
       .args = {"in", "out", "0"},
       .tail = dialogue::tonarix::kNotMonochrome},
      {.what = "a page of an unknown kind",
       .input = fixture::dcxFile({scan, withByte(scan, 3, 5)}),
       .answers = "1\n0\n",
       .tail = kUnknownKind},
      {.what = "a page too small",
       .input = fixture::dcxFile({scan, mono(fixture::noiseScan(5, 60, 1))}),
       .args = {"in", "out", "0"},
       .tail = kTooSmall},
      {.what = "a 256-colour page without its marker",
       .input = fixture::dcxFile({colour, withByte(colour, colour.size() - 769, 0)}),
       .answers = "N\n8\n",
       .tail = kNoPalette},
      {.what = "last page cut short",
       .input = fixture::dcxFile({scan, firstBytes(scan, scan.size() - 1)}),
       .args = {"in", "out", "0"},
       .tail = kTruncated},
  };
  for (const auto& c : cases) runConverterCase(c);
}

TEST(BadInput, ConverterExtremeSizes) {
  const Bytes scan = mono(scan60());
  const fixture::Scan scan608 = fixture::noiseScan(608, 12, 21);
  const fixture::Scan wide = fixture::noiseScan(6150, 12, 22);
  const fixture::Scan widest = fixture::noiseScan(65535, 6, 23);
  const fixture::Scan tallest = fixture::noiseScan(6, 65535, 24);
  const fixture::Scan longLines = fixture::noiseScan(100, 12, 25);
  const ConverterCase cases[] = {
      {.what = "scan width 0",
       .input = withWord(scan, 8, 65535),
       .answers = "1\n0\n",
       .tail = sizes(0, 60, 0, 10) + kTooSmall,
       .left = Left::unchanged},
      {.what = "scan height 0",
       .input = withWord(scan, 10, 65535),
       .args = {"in", "out", "0"},
       .tail = sizes(60, 0, 10, 0) + kTooSmall,
       .left = Left::unchanged},
      {.what = "256-colour width 0",
       .input = withWord(colour40(), 8, 65535),
       .answers = "N\n8\n",
       .tail = kTooSmall,
       .left = Left::unchanged},
      {.what = "scan 65535 wide",
       .input = mono(widest),
       .answers = "1\n0\n",
       .tail = kBanner,
       .left = Left::converted,
       .pixels = fixture::cellLevels(widest)},
      {.what = "scan 65535 high",
       .input = mono(tallest),
       .args = {"in", "out", "0"},
       .tail = kBanner,
       .left = Left::converted},
      {.what = "scan 6150 wide",
       .input = mono(wide),
       .answers = "1\n0\n",
       .tail = kBanner,
       .left = Left::converted,
       .pixels = fixture::cellLevels(wide)},
      {.what = "256-colour 1025 wide",
       .input = fixture::colourPcx(fixture::noiseIndexed(1025, 4, 26)),
       .answers = "Q\n8\n",
       .tail = kBanner,
       .left = Left::converted},
      {.what = "256-colour 65535 wide, BytesPerLine 65535",
       .input = fixture::colourPcx(fixture::noiseIndexed(65535, 2, 27), 65535),
       .answers = "E\n8\n",
       .tail = kBanner,
       .left = Left::converted},
      {.what = "scan BytesPerLine 0",
       .input = withWord(mono(scan608), 66, 0),
       .answers = "1\n0\n",
       .tail = kBanner,
       .left = Left::converted,
       .pixels = fixture::cellLevels(scan608)},
      {.what = "scan BytesPerLine 65535, lines stored that long",
       .input = mono(longLines, 65535),
       .answers = "1\n0\n",
       .tail = kBanner,
       .left = Left::converted,
       .pixels = fixture::cellLevels(longLines)},
      {.what = "scan BytesPerLine 65535, lines stored short",
       .input = withWord(mono(longLines), 66, 65535),
       .answers = "1\n0\n",
       .tail = kTruncated,
       .left = Left::unchanged},
      {.what = "256-colour BytesPerLine 0",
       .input = withWord(colour40(), 66, 0),
       .answers = "H\n8\n",
       .tail = kBanner,
       .left = Left::converted},
      {.what = "256-colour BytesPerLine 65535, rows stored short",
       .input = withWord(colour40(), 66, 65535),
       .answers = "H\n8\n",
       .tail = kTruncated,
       .left = Left::unchanged},
  };
  for (const auto& c : cases) runConverterCase(c);
}

// The gray indices of an image through the colour pass, rows padded to an
// even length: the plain ditherer on the luminance of the image's palette.
std::vector<std::uint8_t> grayIndices(const fixture::Indexed& image, converter::GrayMode mode, int contrast) {
  pcx::PaletteBlock palette;
  std::copy(image.palette.begin(), image.palette.end(), palette.bytes.begin() + 1);
  auto tones = converter::buildLuminanceTones(palette);
  if (contrast != 0) converter::stretchContrast(tones, contrast);
  const auto levels = converter::buildLevelTable(converter::buildGrayPalette(mode));
  const auto width = static_cast<std::size_t>(image.width);
  const std::size_t stored = width + width % 2;
  converter::Ditherer ditherer(width, tones, levels, mode);
  std::vector<std::uint8_t> out(stored * static_cast<std::size_t>(image.height), 0);
  for (std::size_t y = 0; y < static_cast<std::size_t>(image.height); ++y)
    converter::ditherRowPlain(ditherer,
                              std::span(image.pixels).subspan(y * width, width),
                              std::span(out).subspan(y * stored, width));
  return out;
}

// Colour images of the layouts besides 256 colours, cut short, with odd
// row lengths, odd colour maps and extreme sizes.
TEST(BadInput, ConverterColourLayouts) {
  using converter::GrayMode;
  using fixture::ColourLayout;
  const fixture::Indexed image = fixture::noiseIndexed(33, 12, 31);
  const fixture::Indexed sixteen = fixture::withColours(image, 16);
  const fixture::Indexed four = fixture::withColours(image, 4);
  const Bytes rgb = fixture::layoutPcx(image, ColourLayout::rgb);
  const Bytes planes = fixture::layoutPcx(sixteen, ColourLayout::planes16);
  const Bytes packed4 = fixture::layoutPcx(four, ColourLayout::packed4);
  // A map of odd entries: white, then black, then colours of one component
  // each, as a CMYK writer's map is; the rest of the palette as it was.
  fixture::Indexed oddMap = sixteen;
  const std::uint8_t odd[48] = {255, 255, 255, 0, 0, 0,  255, 255, 0, 15,  15,  0,  255, 0,  255, 15,
                                0,   15,  255, 0, 0, 15, 0,   0,   0, 255, 255, 0,  15,  15, 0,   255,
                                0,   0,   15,  0, 0, 0,  255, 0,   0, 15,  31,  31, 31,  15, 15,  15};
  std::copy(std::begin(odd), std::end(odd), oddMap.palette.begin());
  const fixture::Indexed wide = fixture::withColours(fixture::noiseIndexed(65535, 2, 32), 16);
  const ConverterCase cases[] = {
      {.what = "true colour header only",
       .input = firstBytes(rgb, 128),
       .answers = "N\n8\n",
       .tail = kTruncated},
      {.what = "true colour cut inside the first row's green plane",
       .input = firstBytes(rgb, 128 + 50),
       .answers = "N\n8\n",
       .tail = kTruncated},
      {.what = "true colour last byte missing",
       .input = firstBytes(rgb, rgb.size() - 1),
       .answers = "E\n8\n",
       .tail = kTruncated},
      {.what = "16 colours in planes cut halfway",
       .input = firstBytes(planes, planes.size() / 2),
       .answers = "Q\n0\n",
       .tail = kTruncated},
      {.what = "4 colours last byte missing",
       .input = firstBytes(packed4, packed4.size() - 1),
       .answers = "H\n8\n",
       .tail = kTruncated},
      {.what = "true colour, switch 1",
       .input = rgb,
       .args = {"in", "out", "1"},
       .settings = settingsFile(164, 18, 0, 8),
       .tail = dialogue::tonarix::kNotMonochrome},
      {.what = "true colour width 0",
       .input = withWord(rgb, 8, 65535),
       .answers = "N\n8\n",
       .tail = kTooSmall},
      {.what = "true colour, odd BytesPerLine 35",
       .input = fixture::layoutPcx(image, ColourLayout::rgb, {.bytesPerLine = 35}),
       .answers = "N\n8\n",
       .tail = kBanner,
       .left = Left::converted,
       .pixels = grayIndices(image, GrayMode::N, 8)},
      {.what = "4 planes of 8 bits, BytesPerLine 0",
       .input = withWord(fixture::layoutPcx(image, ColourLayout::rgbPlus, {.bytesPerLine = 33}), 66, 0),
       .answers = "E\n8\n",
       .tail = kBanner,
       .left = Left::converted,
       .pixels = grayIndices(image, GrayMode::E, 8)},
      {.what = "16 colours packed, odd BytesPerLine 19",
       .input = fixture::layoutPcx(sixteen, ColourLayout::packed16, {.bytesPerLine = 19}),
       .answers = "Q\n32\n",
       .tail = kBanner,
       .left = Left::converted,
       .pixels = grayIndices(sixteen, GrayMode::Q, 32)},
      {.what = "16 colours in planes, a map of odd entries",
       .input = fixture::layoutPcx(oddMap, ColourLayout::planes16, {.bytesPerLine = 5}),
       .answers = "N\n0\n",
       .tail = kBanner,
       .left = Left::converted,
       .pixels = grayIndices(oddMap, GrayMode::N, 0)},
      {.what = "4 colours, the map's first four entries only",
       .input = withByte(packed4, 16 + 3 * 4, 255),  // entry 4 changed: no pixel uses it
       .answers = "H\n8\n",
       .tail = kBanner,
       .left = Left::converted,
       .pixels = grayIndices(four, GrayMode::H, 8)},
      {.what = "16 colours in planes, 65535 wide",
       .input = fixture::layoutPcx(wide, ColourLayout::planes16),
       .answers = "E\n8\n",
       .tail = kBanner,
       .left = Left::converted},
  };
  for (const auto& c : cases) runConverterCase(c);
}

// Inputs on which fuzzing found a fault, kept as they were found. They show
// only under the sanitizer build, where a fault ends the program with a
// report on standard error.
// Rows stored as they are (Encoding 0) are cut by the same rule as coded
// ones; an 8-bit file without a palette block is gray only when its rows
// end exactly at its end; a window whose minimum is above its maximum has
// no pixels.
TEST(BadInput, ConverterStoredRowsMissingPalettesAndWindows) {
  using fixture::ColourLayout;
  const fixture::Scan& pixels = scan60();
  const Bytes scan = fixture::monoPcx(pixels, {.stored = true});
  const fixture::Indexed image = fixture::noiseIndexed(33, 12, 31);
  const Bytes colour = fixture::colourPcx(image, -1, true);
  const std::size_t paletteAt = colour.size() - 769;
  const Bytes gray = firstBytes(colour40(), colour40().size() - 769);
  const Bytes rgb = fixture::layoutPcx(image, ColourLayout::rgb, {.stored = true});
  const Bytes planes8 =
      fixture::layoutPcx(fixture::withColours(image, 8), ColourLayout::planes8, {.stored = true});
  Bytes codedAsTwo = mono(pixels);
  codedAsTwo[2] = 2;
  const ConverterCase cases[] = {
      {.what = "stored scan",
       .input = scan,
       .answers = "1\n0\n",
       .tail = kBanner,
       .left = Left::converted,
       .pixels = fixture::cellLevels(pixels)},
      {.what = "Encoding 2 read as coded",
       .input = codedAsTwo,
       .answers = "1\n0\n",
       .tail = kBanner,
       .left = Left::converted,
       .pixels = fixture::cellLevels(pixels)},
      {.what = "stored scan, last byte missing",
       .input = firstBytes(scan, scan.size() - 1),
       .answers = "1\n0\n",
       .tail = kTruncated},
      {.what = "stored scan cut halfway, switch 0",
       .input = firstBytes(scan, scan.size() / 2),
       .args = {"in", "out", "0"},
       .tail = kTruncated},
      {.what = "stored 256-colour rows a byte short of the palette",
       .input = withoutByte(colour, paletteAt - 1),
       .answers = "N\n8\n",
       .tail = kTruncated},
      {.what = "stored true colour, last byte missing",
       .input = firstBytes(rgb, rgb.size() - 1),
       .answers = "N\n8\n",
       .tail = kTruncated},
      {.what = "stored 8 colours in planes, last byte missing",
       .input = firstBytes(planes8, planes8.size() - 1),
       .answers = "N\n8\n",
       .tail = kTruncated},
      {.what = "no palette block, rows a byte short of the end",
       .input = firstBytes(gray, gray.size() - 1),
       .answers = "N\n8\n",
       .tail = kNoPalette},
      {.what = "no palette block, a byte after the rows",
       .input = concat(gray, {0}),
       .answers = "N\n8\n",
       .tail = kNoPalette},
      {.what = "no palette block, stored, a byte after the rows",
       .input = concat(firstBytes(colour, paletteAt), {12}),
       .answers = "N\n8\n",
       .tail = kNoPalette},
      {.what = "true colour, Xmin above Xmax",
       .input = withWord(fixture::layoutPcx(image, ColourLayout::rgb), 4, 33),
       .answers = "N\n8\n",
       .tail = kTooSmall},
      {.what = "4 colours in planes, Ymin above Ymax",
       .input = withWord(fixture::layoutPcx(image, ColourLayout::planes4), 6, 12),
       .answers = "N\n8\n",
       .tail = kTooSmall},
  };
  for (const auto& c : cases) runConverterCase(c);
}

TEST(BadInput, ConverterFuzzFindings) {
  // Rows shorter than the decoder's wide fills: 4 x 3 pixels, 4 bytes a row
  // (the word-wide fills once wrote past such a row).
  Bytes narrow = firstBytes(fixture::colourPcx(fixture::noiseIndexed(4, 3, 28), 4), 128);
  const Bytes rows = {0xC2, 0x00, 0x00, 0x00, 0x00, 0x03, 0x02, 0x01, 0x02, 0x03, 0x04, 0x03};
  narrow.insert(narrow.end(), rows.begin(), rows.end());
  narrow.push_back(12);
  narrow.resize(narrow.size() + 768, 0x80);
  // A scan header cut at 74 bytes, 6 x 2566 pixels, BytesPerLine 0, with no
  // rows. Its lines are width / 8 = 0 bytes long, so none of them needs a
  // byte of the file: every cell is black, and the scan converts.
  // Found by fuzzing: summing the error shares onto the rows below once
  // indexed the share rows at column - 2 with an unsigned column, which
  // overflowed the pointer at the first two columns (undefined behaviour,
  // seen under clang's sanitizer) in every dithered row.
  const Bytes cutHeader = {0x0a, 0x05, 0x01, 0x01, 0x00, 0x00, 0x00, 0x00, 0x05, 0x00, 0x05, 0x0a, 0x2c,
                           0x01, 0x2c, 0x01, 0x00, 0x00, 0x00, 0xff, 0xff, 0xff, 0x00, 0x00, 0x00, 0x00,
                           0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
                           0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x04, 0x00,
                           0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
                           0x01, 0x00, 0x00, 0x00, 0x34, 0x00, 0xc1, 0xd0, 0x00};
  const ConverterCase cases[] = {
      {.what = "256-colour rows of 4 bytes",
       .input = narrow,
       .answers = "N\n8\n",
       .tail = kBanner,
       .left = Left::converted},
      {.what = "scan header cut at 74 bytes, switch 1",
       .input = cutHeader,
       .args = {"in", "out", "1"},
       .settings = settingsFile(164, 18, -26, 6),
       .tail = kBanner,
       .left = Left::converted},
  };
  for (const auto& c : cases) runConverterCase(c);
}

// Found by a longer fuzzing run: 256-colour images whose rows run out after
// more than 16 KB of the new file was written (a whole block, when the
// streams' blocks were 16 KB). Such a run once left that block behind. Beside
// them, an image cut after more than a whole block of today's size.
TEST(BadInput, ConverterFuzzFindingsCutAfterABlock) {
  for (const char* name : {"colour-truncated-1.pcx", "colour-truncated-2.pcx", "colour-truncated-3.pcx"}) {
    const Bytes input = fixture::readFile(fs::path(TEST_DATA_DIR) / "fuzz-found" / name);
    ASSERT_GT(input.size(), 16384u) << name;
    runConverterCase({.what = name, .input = input, .answers = "Q\n32\n", .tail = kTruncated});
  }
  // 1000 noisy values a row, about as many coded bytes a new row: with its
  // rows cut after three quarters (the palette block kept), the new file
  // has had two whole blocks.
  const Bytes whole = fixture::colourPcx(fixture::noiseIndexed(1000, 400, 31));
  const std::size_t rowBytes = whole.size() - pcx::kHeaderSize - pcx::kPaletteBlockSize;
  Bytes cut = firstBytes(whole, pcx::kHeaderSize + rowBytes * 3 / 4);
  cut.insert(cut.end(), whole.end() - pcx::kPaletteBlockSize, whole.end());
  ASSERT_GT(cut.size(), 2 * platform::kStreamBlockSize);
  runConverterCase({.what = "cut after two blocks", .input = cut, .answers = "Q\n32\n", .tail = kTruncated});
}

TEST(BadInput, ConverterSettingsFiles) {
  const Bytes scan = mono(scan60());
  const auto automatic = std::vector<std::string>{"in", "out", "1"};
  const ConverterCase cases[] = {
      {.what = "settings file of 0 bytes",
       .input = scan,
       .args = automatic,
       .settings = Bytes{},
       .tail = kBadGamma},
      {.what = "settings file of 10 bytes",
       .input = scan,
       .args = automatic,
       .settings = settingsFile(10, 18, 0, 0),
       .tail = kBadGamma},
      {.what = "settings file of 164 bytes",
       .input = scan,
       .args = automatic,
       .settings = settingsFile(164, 18, -26, 6),
       .tail = kBanner,
       .left = Left::converted},
      {.what = "settings file of 200 bytes",
       .input = scan,
       .args = automatic,
       .settings = settingsFile(200, 15, 300, 40),
       .tail = kBanner,
       .left = Left::converted},
      {.what = "negative gamma byte",
       .input = scan,
       .args = automatic,
       .settings = settingsFile(164, 0xF0, 0, 0),
       .tail = kBadGamma},
      // A directory of that name opens for reading but reads nothing: it is
      // no settings file, not one that holds a gamma of 0.
      {.what = "settings file is a directory",
       .input = scan,
       .args = automatic,
       .settingsInTheWay = Obstacle::directory,
       .tail = "can't open setting file TONASTAT.$$$."},
      {.what = "settings file is a FIFO",
       .input = scan,
       .args = automatic,
       .settingsInTheWay = Obstacle::fifo,
       .tail = "can't open setting file TONASTAT.$$$."},
  };
  for (const auto& c : cases) runConverterCase(c);
}

TEST(BadInput, ConverterAnswers) {
  const Bytes scan = mono(scan60());
  const Bytes colour = colour40();
  const ConverterCase cases[] = {
      {.what = "gamma not a number, then no answer",
       .input = scan,
       .answers = "abc\n",
       .tail = kGammaPrompt + kGammaPrompt + kInputEnded,
       .left = Left::unchanged},
      {.what = "gamma out of float range, then no answer",
       .input = scan,
       .answers = "1e999\n",
       .tail = kGammaPrompt + kGammaPrompt + kInputEnded,
       .left = Left::unchanged},
      {.what = "gamma nan",
       .input = scan,
       .answers = "nan\n0\n",
       .tail = kGammaPrompt + kBadGamma,
       .left = Left::unchanged},
      {.what = "gamma inf",
       .input = scan,
       .answers = "inf\n0\n",
       .tail = kGammaPrompt + kBadGamma,
       .left = Left::unchanged},
      {.what = "brightness not a number, then no answer",
       .input = scan,
       .answers = "1.5\nten\n",
       .tail = kBrightnessPrompt + kBrightnessPrompt + kInputEnded,
       .left = Left::unchanged},
      {.what = "contrast not a number, then 8",
       .input = colour,
       .answers = "N\neight\n8\n",
       .tail = kBanner,
       .left = Left::converted},
      {.what = "contrast not a number, then no answer",
       .input = colour,
       .answers = "N\neight\n",
       .tail = kContrastPrompt + kContrastPrompt + kInputEnded,
       .left = Left::unchanged},
      {.what = "menu answer a digit",
       .input = colour,
       .answers = "1\n8\n",
       .tail = kGee,
       .left = Left::unchanged},
      {.what = "no answer to the overwrite question",
       .input = scan,
       .inTheWay = Obstacle::oldFile,
       .tail = kOverwrite + kInputEnded,
       .left = Left::unchanged},
      {.what = "no gamma", .input = scan, .tail = kGammaPrompt + kInputEnded, .left = Left::unchanged},
      // A word without end could never be read whole; it ends the input.
      {.what = "gamma a word of 4097 bytes",
       .input = scan,
       .answers = std::string(4097, '1') + "\n1.5\n0\n",
       .tail = kGammaPrompt + kInputEnded,
       .left = Left::unchanged},
      {.what = "gamma a word of 4096 bytes, read whole",
       .input = scan,
       .answers = "1." + std::string(4094, '0') + "\n",
       .tail = kBrightnessPrompt + kInputEnded,
       .left = Left::unchanged},
      // Blanks before a word and the rest of a line after an unreadable
      // answer are bounded as a word is.
      {.what = "gamma after 4096 blanks, read",
       .input = scan,
       .answers = std::string(4095, '\n') + " 1.5\n",
       .tail = kBrightnessPrompt + kInputEnded,
       .left = Left::unchanged},
      {.what = "gamma after 4097 blanks",
       .input = scan,
       .answers = std::string(4096, '\n') + " 1.5\n0\n",
       .tail = kGammaPrompt + kInputEnded,
       .left = Left::unchanged},
      {.what = "gamma not a number, its line running on 4096 bytes, then 1.5",
       .input = scan,
       .answers = "abc " + std::string(4095, 'x') + "\n1.5\n",
       .tail = kGammaPrompt + kGammaPrompt + kBrightnessPrompt + kInputEnded,
       .left = Left::unchanged},
      {.what = "gamma not a number, its line running on 4097 bytes",
       .input = scan,
       .answers = "abc " + std::string(4096, 'x') + "\n1.5\n0\n",
       .tail = kGammaPrompt + kInputEnded,
       .left = Left::unchanged},
      {.what = "the overwrite key's line running on 4097 bytes",
       .input = scan,
       .answers = std::string("y").append(4097, ' ') + "\n1.5\n0\n",
       .inTheWay = Obstacle::oldFile,
       .tail = kOverwrite + kInputEnded,
       .left = Left::unchanged},
      {.what = "no brightness",
       .input = scan,
       .answers = "1.5\n",
       .tail = kBrightnessPrompt + kInputEnded,
       .left = Left::unchanged},
      {.what = "no menu answer", .input = colour, .tail = kInputEnded, .left = Left::unchanged},
      {.what = "no contrast",
       .input = colour,
       .answers = "N\n",
       .tail = kContrastPrompt + kInputEnded,
       .left = Left::unchanged},
  };
  for (const auto& c : cases) runConverterCase(c);
}

TEST(BadInput, ConverterNewFileInTheWay) {
  if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  const Bytes scan = mono(fixture::noiseScan(600, 600, 3));
  const ConverterCase cases[] = {
      {.what = "folder that does not exist",
       .input = scan,
       .args = {"in", "no/such/out"},
       .answers = "1\n0\n",
       .tail = "can't open new file no/such/out.pcx."},
      {.what = "new file is a directory",
       .input = scan,
       .answers = "y\n1\n0\n",
       .inTheWay = Obstacle::directory,
       .tail = kOverwrite + "can't open new file out.pcx.",
       .left = Left::unchanged},
      {.what = "new file is a directory, switch 0",
       .input = scan,
       .args = {"in", "out", "0"},
       .inTheWay = Obstacle::directory,
       .tail = "can't open new file out.pcx.",
       .left = Left::unchanged},
      {.what = "new file on a full disk",
       .input = scan,
       .args = {"in", "out", "0"},
       .inTheWay = Obstacle::fullDevice,
       .tail = "\n can't write new file out.pcx, is the disk full?",
       .left = Left::unchanged},
  };
  for (const auto& c : cases) runConverterCase(c);
}

// A write that fails for any reason but a full disk says the system's
// reason; a real full disk says so in the old words. Either way every file
// stays as it was.
TEST(BadInput, ConverterWriteFailuresSayWhatFailed) {
  const Bytes scan = mono(fixture::noiseScan(600, 600, 3));
  const std::string tonarix = fixture::shellQuoted(TONARIX_PATH);
  {
    fixture::TempDir dir;
    fixture::writeFile(dir / "in.pcx", scan);
    fixture::writeFile(dir / "out.pcx", kOldBytes);
    const auto before = fixture::stateOf(dir.path());
    // With SIGXFSZ ignored, a write past the file size limit fails.
    const auto result = fixture::runShell("trap '' XFSZ; ulimit -f 8; " + tonarix + " in out 0", dir.path());
    EXPECT_EQ(result.status, 1);
    EXPECT_TRUE(result.output.ends_with("\n can't write new file out.pcx (File too large)."))
        << result.output;
    EXPECT_EQ(fixture::stateOf(dir.path()), before);
  }
  // No room for the bytes, or none for the file itself: the same words.
  for (const auto exhausted : {fixture::Exhausted::blocks, fixture::Exhausted::inodes}) {
    SCOPED_TRACE(exhausted == fixture::Exhausted::blocks ? "blocks" : "inodes");
    fixture::TempDir dir;
    fixture::writeFile(dir / "in.pcx", scan);
    fs::create_directory(dir / "full");
    const fixture::FullDisk disk(dir / "full", exhausted);
    if (!disk.mounted()) GTEST_SKIP() << "cannot mount a file system here (no mount namespace)";
    const auto before = fixture::stateOf(dir / "full");
    const auto result = fixture::runProgram(TONARIX_PATH, {"../in", "out", "0"}, "", dir / "full");
    EXPECT_EQ(result.status, 1);
    EXPECT_TRUE(result.output.ends_with("\n can't write new file out.pcx, is the disk full?"))
        << result.output;
    EXPECT_EQ(fixture::stateOf(dir / "full"), before);
  }
}

// Standard output is buffered, so a write that fails shows only when it is
// flushed; every run that writes a file flushes it before the file takes its
// name. Failing up to there, the run leaves everything as it was; failing
// after (the banner, the chart), it says that its file was written. Either
// way it says so on standard error and exits 1. A file size limit on the
// output makes it fail at an exact byte: one short of what precedes the
// commit, and right after it.
TEST(BadInput, FailedStandardOutputIsAFailure) {
  const Bytes scan = mono(scan60());
  const auto setUp = [&scan](const fs::path& dir) {
    fixture::writeFile(dir / "scan.pcx", scan);
    fixture::writeFile(dir / "colour.pcx", colour40());
    fixture::writeFile(dir / "fax.dcx", fixture::dcxFile({scan, scan}));
    fixture::writeFile(dir / kSettingsName, settingsFile(164, 18, 0, 8));
  };
  const std::string chartStart = "\n           QUANITY OF EACH GRAY-LEVEL IN RAW SCAN(s)";
  const std::string newFileFailed = "can't write new file out.pcx: standard output failed (";
  const std::string settingsFailed = "can't write file TONASTAT.$$$: standard output failed (";
  const std::string infoFailed = "standard output failed (";
  const struct {
    const char* what;
    const char* program;
    std::vector<std::string> args;
    std::string answers;
    std::string failed;  // the message up to the reason; an info request writes no file
    std::string written = "";
  } cases[] = {
      {"tonarix direct",
       TONARIX_PATH,
       {"scan", "out"},
       "1.5\n0\n",
       newFileFailed,
       "new file out.pcx written"},
      {"tonarix switch 0", TONARIX_PATH, {"scan", "out", "0"}, "", newFileFailed, "new file out.pcx written"},
      {"tonarix switch 1", TONARIX_PATH, {"scan", "out", "1"}, "", newFileFailed, "new file out.pcx written"},
      {"tonarix colour pass",
       TONARIX_PATH,
       {"colour", "out"},
       "N\n8\n",
       newFileFailed,
       "new file out.pcx written"},
      {"tonarix fax",
       TONARIX_PATH,
       {"fax", "out", "0"},
       "",
       "can't write new file out.dcx: standard output failed (",
       "new file out.dcx written"},
      {"tonalog switch 1", TONALOG_PATH, {"scan", "1"}, "", settingsFailed, "file TONASTAT.$$$ written"},
      {"tonalog switch 2", TONALOG_PATH, {"scan", "2"}, "", settingsFailed, "file TONASTAT.$$$ written"},
      {"tonalog series", TONALOG_PATH, {}, "scan\ny\nfax\nn\n", settingsFailed, "file TONASTAT.$$$ written"},
      {"tonarix --help", TONARIX_PATH, {"--help"}, "", infoFailed},
      {"tonarix --version", TONARIX_PATH, {"--version"}, "", infoFailed},
      {"tonalog --help", TONALOG_PATH, {"-h"}, "", infoFailed},
      {"tonalog --version", TONALOG_PATH, {"--version"}, "", infoFailed},
  };
  // The limit, a whole number of the shell's 1024-byte blocks, far above
  // any file the runs write.
  constexpr std::size_t kLimit = 1 << 20;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::string command =
        "printf %s " + fixture::shellQuoted(c.answers) + " | " + fixture::shellQuoted(c.program);
    for (const auto& arg : c.args) command.append(1, ' ').append(fixture::shellQuoted(arg));

    fixture::TempDir done;
    setUp(done.path());
    const auto before = fixture::stateOf(done.path());
    const auto normal = fixture::runShell(command, done.path());
    ASSERT_EQ(normal.status, 0) << normal.errors;
    ASSERT_EQ(normal.errors, "");

    fixture::TempDir full;
    setUp(full.path());
    const auto toFull = fixture::runShell(command + " > /dev/full", full.path());
    EXPECT_EQ(toFull.status, 1);
    EXPECT_EQ(toFull.errors, c.failed + "No space left on device).\n");
    EXPECT_EQ(fixture::stateOf(full.path()), before);
    if (c.written.empty()) continue;

    // What the run prints before its file takes its name: all but the
    // banner, or all before the chart.
    const bool advisor = c.program == std::string(TONALOG_PATH);
    const std::size_t committed =
        advisor ? normal.output.find(chartStart) : normal.output.size() - dialogue::tonarix::kBanner.size();
    ASSERT_NE(committed, std::string::npos);
    for (const bool late : {false, true}) {
      SCOPED_TRACE(late ? "fails after the commit" : "fails one byte before it");
      const std::size_t room = late ? committed : committed - 1;
      fixture::TempDir run;
      setUp(run.path());
      fixture::TempDir outside;
      const fs::path printed = outside / "printed";
      fixture::writeFile(printed, Bytes(kLimit - room, 0));
      const auto limited =
          fixture::runShell("trap '' XFSZ; ulimit -f " + std::to_string(kLimit / 1024) + "; " + command +
                                " >> " + fixture::shellQuoted(printed.string()),
                            run.path());
      EXPECT_EQ(limited.status, 1);
      EXPECT_EQ(limited.errors, (late ? c.written + ", but " + infoFailed : c.failed) + "File too large).\n");
      EXPECT_EQ(fixture::stateOf(run.path()), fixture::stateOf(late ? done.path() : full.path()));
      const Bytes shown = fixture::readFile(printed);
      EXPECT_EQ(std::string(shown.begin() + static_cast<std::ptrdiff_t>(kLimit - room), shown.end()),
                normal.output.substr(0, room));
    }
  }
}

// A piped 256-colour original is copied to a temporary file to reach its
// palette, and a piped fax to reach its page table; a copy that fails says
// where it was to go and why, and leaves nothing behind.
TEST(BadInput, PipedCopyFailuresSayWhere) {
  const struct {
    const char* what;
    std::string command;  // run with TMPDIR set, the image at <(cat image)
    Bytes image;
  } cases[] = {
      {"256-colour original",
       "printf 'N\\n8\\n' | " + fixture::shellQuoted(TONARIX_PATH) + " <(cat image) out",
       colour40()},
      {"fax to convert",
       fixture::shellQuoted(TONARIX_PATH) + " <(cat image) out 0",
       fixture::dcxFile({mono(scan60()), mono(scan60())})},
      {"fax to count",
       fixture::shellQuoted(TONALOG_PATH) + " <(cat image) 1",
       fixture::dcxFile({mono(scan60()), mono(scan60())})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fixture::TempDir dir;
    fixture::writeFile(dir / "image", c.image);
    const auto run = [&c](const std::string& folder) {
      return "export TMPDIR=" + fixture::shellQuoted(folder) + "; " + c.command;
    };
    const std::string missing = (dir / "missing").string();
    const auto before = fixture::stateOf(dir.path());
    const auto gone = fixture::runShell(run(missing), dir.path());
    EXPECT_EQ(gone.status, 1);
    EXPECT_TRUE(gone.output.ends_with("\n can't copy the piped image into " + missing +
                                      " (No such file or directory)."))
        << gone.output;
    EXPECT_EQ(fixture::stateOf(dir.path()), before);

    fs::create_directory(dir / "full");
    const fixture::FullDisk disk(dir / "full");
    if (!disk.mounted()) GTEST_SKIP() << "cannot mount a file system here (no mount namespace)";
    const std::string full = (dir / "full").string();
    const auto fullBefore = fixture::stateOf(dir / "full");
    const auto filled = fixture::runShell(run(full), dir.path());
    EXPECT_EQ(filled.status, 1);
    EXPECT_TRUE(
        filled.output.ends_with("\n can't copy the piped image into " + full + " (No space left on device)."))
        << filled.output;
    EXPECT_EQ(fixture::stateOf(dir / "full"), fullBefore);
    EXPECT_FALSE(fs::exists(dir / "out.pcx") || fs::exists(dir / "out.dcx") ||
                 fs::exists(dir / "TONASTAT.$$$"));
  }
}

// An answer without end (a stream of zeros, a runaway script) ends the
// input after one bounded word: memory stays flat however much follows.
TEST(BadInput, EndlessAnswersKeepMemoryFlat) {
  const struct {
    const char* program;
    std::vector<std::string> args;
  } cases[] = {{TONARIX_PATH, {"in", "out"}}, {TONALOG_PATH, {}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.program);
    fixture::TempDir dir;
    fixture::writeFile(dir / "in.pcx", mono(scan60()));
    int answers[2];
    ASSERT_EQ(pipe(answers), 0);
    const pid_t child = fork();
    if (child == 0) {
      dup2(answers[0], 0);
      close(answers[0]);
      close(answers[1]);
      const int null = open("/dev/null", O_WRONLY);
      dup2(null, 1);
      if (chdir(dir.path().c_str()) != 0) _exit(126);
      std::vector<char*> argv{const_cast<char*>(c.program)};
      for (const auto& arg : c.args) argv.push_back(const_cast<char*>(arg.c_str()));
      argv.push_back(nullptr);
      execv(c.program, argv.data());
      _exit(127);
    }
    close(answers[0]);
    // 300 MB of zeros, or as much as the program reads before it ends.
    signal(SIGPIPE, SIG_IGN);
    const std::vector<char> zeros(1 << 20, 0);
    for (int megabytes = 0; megabytes < 300; ++megabytes)
      if (write(answers[1], zeros.data(), zeros.size()) < 0) break;
    close(answers[1]);
    int status = 0;
    rusage usage{};
    ASSERT_EQ(wait4(child, &status, 0, &usage), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
    // Peak resident memory in KiB; the sanitizers' own take stays well below.
    EXPECT_LT(usage.ru_maxrss, 100 * 1024);
    EXPECT_FALSE(fs::exists(dir / "out.pcx"));
  }
}

// Endless input at every kind of question, zeros or blank lines or the
// rest of a line that never ends, ends the run at once with the message of
// an answer that never came, and nothing written.
TEST(BadInput, EndlessInputEndsEveryQuestion) {
  fixture::TempDir dir;
  fixture::writeFile(dir / "scan.pcx", mono(scan60()));
  fixture::writeFile(dir / "colour.pcx", colour40());
  fixture::writeFile(dir / "existing.pcx", kOldBytes);
  // A run that reads on for ever is ended by timeout, and fails the case.
  const std::string tonarix = "timeout 10 " + fixture::shellQuoted(TONARIX_PATH);
  const std::string tonalog = "timeout 10 " + fixture::shellQuoted(TONALOG_PATH);
  const struct {
    const char* what;
    std::string command;
    std::string tail;
  } cases[] = {
      {"overwrite key, zeros", tonarix + " scan existing < /dev/zero", kOverwrite + kInputEnded},
      {"gamma, a line without end",
       "(printf 'abc '; cat /dev/zero) | " + tonarix + " scan f2",
       kGammaPrompt + kInputEnded},
      {"gamma, blank lines", "yes '' | " + tonarix + " scan f3", kGammaPrompt + kInputEnded},
      {"brightness, blanks",
       "(printf '1.5\\n'; yes ' ') | " + tonarix + " scan f4",
       kBrightnessPrompt + kInputEnded},
      {"contrast, blank lines",
       "(printf 'N\\n'; yes '') | " + tonarix + " colour f5",
       kContrastPrompt + kInputEnded},
      {"scan name, blank lines", "yes '' | " + tonalog, "file - " + kInputEnded},
      {"combine key, zeros", "(printf 'scan.pcx\\n'; cat /dev/zero) | " + tonalog, "Y/N? - " + kInputEnded},
  };
  const auto before = fixture::stateOf(dir.path());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto start = std::chrono::steady_clock::now();
    const auto result = fixture::runShell(c.command, dir.path());
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
    EXPECT_EQ(result.status, 1);
    EXPECT_TRUE(result.output.ends_with(c.tail)) << result.output;
    EXPECT_EQ(fixture::stateOf(dir.path()), before);
  }
}

// ---- Questions asked again -------------------------------------------------

// What a run fed the same answer over and over made of it.
struct FedRun {
  int status = -1;      // exit status, or -1 when the program did not exit
  std::string output;   // standard output
  std::string errors;   // standard error
  std::size_t fed = 0;  // bytes the program's standard input took
  std::size_t pipeCapacity = 0;
};

// No run is fed more than this: a program that reads on for ever meets the
// end of its input there, and is seen to have read far too much.
constexpr std::size_t kFedAtMost = 256 * 1024;

// Runs the program in dir with the prefix and then line after line on its
// standard input, a pipe of one page, until it stops reading or has been fed
// kFedAtMost bytes; a program that neither reads nor ends within ten
// seconds is killed, and the case fails with status -1 instead of hanging.
FedRun runFedEndlessly(const char* program, const std::vector<std::string>& args, const fs::path& dir,
                       const std::string& prefix, const std::string& line) {
  const fixture::TempDir captured;
  const fs::path outputPath = captured / "output";
  const fs::path errorsPath = captured / "errors";
  int answers[2];
  if (pipe(answers) != 0) return {};
  const pid_t child = fork();
  if (child == 0) {
    dup2(answers[0], 0);
    close(answers[0]);
    close(answers[1]);
    const int output = open(outputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int errors = open(errorsPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (output < 0 || errors < 0 || dup2(output, 1) < 0 || dup2(errors, 2) < 0) _exit(126);
    if (chdir(dir.c_str()) != 0) _exit(126);
    std::vector<char*> argv{const_cast<char*>(program)};
    for (const auto& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    execv(program, argv.data());
    _exit(127);
  }
  close(answers[0]);
  signal(SIGPIPE, SIG_IGN);
  FedRun run;
  fcntl(answers[1], F_SETPIPE_SZ, 4096);
  run.pipeCapacity = static_cast<std::size_t>(std::max(fcntl(answers[1], F_GETPIPE_SZ), 0));
  fcntl(answers[1], F_SETFL, O_NONBLOCK);
  std::string lines;
  while (lines.size() < 16 * 1024) lines += line;
  std::string_view pending = prefix;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  const auto msLeft = [&deadline] {
    const auto left = deadline - std::chrono::steady_clock::now();
    return std::max<long long>(0, std::chrono::duration_cast<std::chrono::milliseconds>(left).count());
  };
  bool hung = false;
  while (run.fed < kFedAtMost) {
    if (pending.empty()) pending = lines;
    pollfd writable{answers[1], POLLOUT, 0};
    const int ready = poll(&writable, 1, static_cast<int>(msLeft()));
    if (ready == 0) {
      hung = true;
      break;
    }
    if (ready < 0 || (writable.revents & (POLLERR | POLLHUP)) != 0) break;
    const ssize_t wrote = write(answers[1], pending.data(), std::min(pending.size(), kFedAtMost - run.fed));
    if (wrote < 0) {
      if (errno == EAGAIN || errno == EINTR) continue;
      break;  // the program has closed its end
    }
    run.fed += static_cast<std::size_t>(wrote);
    pending.remove_prefix(static_cast<std::size_t>(wrote));
  }
  close(answers[1]);
  int status = 0;
  while (!hung && waitpid(child, &status, WNOHANG) == 0) {
    if (msLeft() == 0) hung = true;
    usleep(1000);
  }
  if (hung) {
    kill(child, SIGKILL);
    waitpid(child, &status, 0);
  } else if (WIFEXITED(status)) {
    run.status = WEXITSTATUS(status);
  }
  const auto text = [](const fs::path& path) {
    const Bytes bytes = fixture::readFile(path);
    return std::string(bytes.begin(), bytes.end());
  };
  run.output = text(outputPath);
  run.errors = text(errorsPath);
  return run;
}

// Every question of both programs, fed the same unusable answer for ever:
// a question asked again reads a bounded amount in all and then ends as the
// end of input does; the others take the answer at once. Either way the run
// ends with its one message, status 1, having read little and written
// nothing.
TEST(BadInput, EndlessUnusableAnswersEndEveryQuestion) {
  fixture::TempDir dir;
  fixture::writeFile(dir / "scan.pcx", mono(scan60()));
  fixture::writeFile(dir / "colour.pcx", colour40());
  fixture::writeFile(dir / "existing.pcx", kOldBytes);
  const auto cantOpen = [](const std::string& name) { return "can't open starting file " + name + ".pcx."; };
  const std::string gammaEnds = kGammaPrompt + kInputEnded;
  const std::string brightnessEnds = kBrightnessPrompt + kInputEnded;
  const std::string contrastEnds = kContrastPrompt + kInputEnded;
  const std::string badBrightness = kBrightnessPrompt + kBadBrightness;
  // Each question meets each of these streams (yes, yes x, ...) after its
  // prefix; "out of range" is the question's own.
  constexpr std::size_t kStreams = 6;
  const std::array<const char*, kStreams> streamNames = {
      "yes", "yes x", "out of range", "negative", "fraction", "trailing junk"};
  const struct {
    const char* question;
    const char* program;
    std::vector<std::string> args;
    std::string prefix;      // the answers that bring the question
    std::string outOfRange;  // a number beyond what the question takes
    std::array<std::string, kStreams> tails;
  } questions[] = {
      // "y" overwrites and brings the gamma question; any other key declines.
      {"overwrite",
       TONARIX_PATH,
       {"scan", "existing"},
       "",
       "99",
       {gammaEnds, kOverwrite, kOverwrite, kOverwrite, kOverwrite, kOverwrite}},
      // A negative gamma is refused at once; 1.8 is taken, and the brightness
      // question meets the rest.
      {"gamma",
       TONARIX_PATH,
       {"scan", "new"},
       "",
       "1e999",
       {gammaEnds, gammaEnds, gammaEnds, kGammaPrompt + kBadGamma, brightnessEnds, gammaEnds}},
      {"brightness",
       TONARIX_PATH,
       {"scan", "new"},
       "1.5\n",
       "999",
       {brightnessEnds, brightnessEnds, badBrightness, badBrightness, brightnessEnds, brightnessEnds}},
      {"gray layout menu",
       TONARIX_PATH,
       {"colour", "new"},
       "",
       "99",
       {kMenu + kGee, kMenu + kGee, kMenu + kGee, kMenu + kGee, kMenu + kGee, kMenu + kGee}},
      {"contrast",
       TONARIX_PATH,
       {"colour", "new"},
       "N\n",
       "99",
       {contrastEnds, contrastEnds, contrastEnds, contrastEnds, contrastEnds, contrastEnds}},
      {"scan name",
       TONALOG_PATH,
       {},
       "",
       "99",
       {cantOpen("y"), cantOpen("x"), cantOpen("99"), cantOpen("-500"), cantOpen("1.8"), cantOpen("8.5x")}},
      // Any key but n goes on to the next name, which the rest of the
      // stream gives.
      {"combine key",
       TONALOG_PATH,
       {},
       "scan.pcx\n",
       "99",
       {cantOpen("y"), cantOpen("x"), cantOpen("99"), cantOpen("-500"), cantOpen("1.8"), cantOpen("8.5x")}},
  };
  const auto before = fixture::stateOf(dir.path());
  for (const auto& q : questions) {
    const std::array<std::string, kStreams> lines = {"y", "x", q.outOfRange, "-500", "1.8", "8.5x"};
    for (std::size_t s = 0; s < kStreams; ++s) {
      SCOPED_TRACE(std::string(q.question) + ", " + streamNames[s]);
      const FedRun run = runFedEndlessly(q.program, q.args, dir.path(), q.prefix, lines[s] + "\n");
      EXPECT_EQ(run.status, 1);
      EXPECT_TRUE(run.output.ends_with(q.tails[s]))
          << run.output.substr(run.output.size() - std::min<std::size_t>(300, run.output.size()));
      EXPECT_EQ(run.errors, "");
      // The answers read and one block of read-ahead, besides what the
      // pipe itself held.
      EXPECT_LE(run.fed, run.pipeCapacity + 16 * 1024);
      EXPECT_EQ(fixture::stateOf(dir.path()), before);
    }
  }
}

TEST(BadInput, ConverterQuestionsAskedAgain) {
  const Bytes scan = mono(scan60());
  const Bytes colour = colour40();
  const std::string mono10 = sizes(60, 60, 10, 10);
  const auto times = [](const std::string& text, int count) {
    std::string all;
    for (int i = 0; i < count; ++i) all += text;
    return all;
  };
  // From its second ask, gamma reads "x...x\n1.5": the budget's bytes all
  // taken by that ask's junk word and its line, and the right answer.
  const auto gammaAfter = [](std::size_t bytes) { return "x\n" + std::string(bytes - 4, 'x') + "\n1.5"; };
  // Brightness's second ask starts after the first one's dropped line.
  const auto brightnessAfter = [](std::size_t bytes) {
    return "\nx\n" + std::string(bytes - 2, 'x') + "\n0\n";
  };
  // Contrast's first ask (99) leaves its line, so the second skips its end.
  const auto contrastAfter = [](std::size_t bytes) {
    return "N\n99\n" + std::string(bytes - 3, 'x') + "\n8\n";
  };
  const ConverterCase cases[] = {
      // A person who answers wrongly a few times sees the question again,
      // as often as it takes.
      {.what = "a few wrong gammas and brightnesses, then right ones",
       .input = scan,
       .answers = "abc\n1,5\n 1.5\nten\n1.8\n+12x\n-20\n",
       .tail = mono10 + times(kGammaPrompt, 3) + times(kBrightnessPrompt, 4) + fixture::progressLines(10) +
               kBanner,
       .left = Left::converted},
      {.what = "a few wrong contrasts, then a right one",
       .input = colour,
       .answers = "N\n40\n-1\neight\n8.5\n8\n",
       .tail = kMenu + times(kContrastPrompt, 5) + fixture::progressLines(30) + kBanner,
       .left = Left::converted},
      // The budget is the later asks' together, and each question's own.
      {.what = "gamma and brightness each asked again on 4096 bytes",
       .input = scan,
       .answers = gammaAfter(4096) + brightnessAfter(4096),
       .tail = times(kGammaPrompt, 3) + times(kBrightnessPrompt, 3) + fixture::progressLines(10) + kBanner,
       .left = Left::converted},
      {.what = "gamma asked again on 4097 bytes",
       .input = scan,
       .answers = gammaAfter(4097) + brightnessAfter(10),
       .tail = mono10 + times(kGammaPrompt, 3) + kInputEnded},
      {.what = "brightness asked again on 4097 bytes after gamma on 4096",
       .input = scan,
       .answers = gammaAfter(4096) + brightnessAfter(4097),
       .tail = times(kGammaPrompt, 3) + times(kBrightnessPrompt, 3) + kInputEnded},
      {.what = "contrast asked again on 4096 bytes",
       .input = colour,
       .answers = contrastAfter(4096),
       .tail = kMenu + times(kContrastPrompt, 3) + fixture::progressLines(30) + kBanner,
       .left = Left::converted},
      {.what = "contrast asked again on 4097 bytes",
       .input = colour,
       .answers = contrastAfter(4097),
       .tail = kMenu + times(kContrastPrompt, 3) + kInputEnded},
  };
  for (const auto& c : cases) runConverterCase(c);
}

// ---- The advisor ------------------------------------------------------------

using Counts = std::array<std::int64_t, 37>;

Counts countsOf(const fixture::Scan& scan) {
  Counts counts{};
  for (const std::uint8_t level : fixture::cellLevels(scan)) ++counts[level];
  return counts;
}

struct AdvisorCase {
  const char* what = "";
  std::optional<Bytes> scan = std::nullopt;  // written as scan.pcx
  std::vector<std::string> args = {"scan", "1"};
  std::string answers = "";
  std::optional<Bytes> stored = std::nullopt;  // TONASTAT.$$$ before the run
  Obstacle settingsInTheWay = Obstacle::none;
  std::string tail = "";
  bool completes = false;
  Counts counted{};         // what a completed run adds to the stored counts
  std::int64_t blocks = 0;  // and to the stored weight
};

std::int64_t storedWord(const Bytes& bytes, std::size_t at) {
  std::uint32_t value = 0;
  for (std::size_t i = 0; i < 4; ++i)
    if (at + i < bytes.size()) value |= std::uint32_t{bytes[at + i]} << (8 * i);
  return static_cast<std::int32_t>(value);
}

void runAdvisorCase(const AdvisorCase& c) {
  SCOPED_TRACE(c.what);
  fixture::TempDir dir;
  const fs::path settings = dir / kSettingsName;
  if (c.scan) fixture::writeFile(dir / "scan.pcx", *c.scan);
  if (c.stored) fixture::writeFile(settings, *c.stored);
  place(settings, c.settingsInTheWay);

  const auto result = fixture::runProgram(TONALOG_PATH, c.args, c.answers, dir.path());
  EXPECT_EQ(result.status, c.completes ? 0 : 1);
  EXPECT_TRUE(result.output.ends_with(c.tail))
      << result.output.substr(result.output.size() - std::min<std::size_t>(300, result.output.size()));
  EXPECT_EQ(occurrences(result.output, c.tail), 1u);
  EXPECT_EQ(result.errors, "");

  std::set<std::string> expectedFiles;
  if (c.scan) expectedFiles.insert("scan.pcx");
  if (c.stored || c.settingsInTheWay != Obstacle::none || c.completes) expectedFiles.insert(kSettingsName);
  EXPECT_EQ(listing(dir.path()), expectedFiles);

  if (!c.completes) {
    // A failed run leaves the settings file as it was.
    if (c.stored) {
      EXPECT_EQ(fixture::readFile(settings), *c.stored);
    } else if (c.settingsInTheWay != Obstacle::none) {
      EXPECT_TRUE(stillInPlace(settings, c.settingsInTheWay));
    } else {
      EXPECT_FALSE(fs::exists(settings));
    }
    return;
  }
  // Written over from its start, never shortened; combining adds to what the
  // file held, bytes past the record stay.
  const Bytes before = c.stored.value_or(Bytes{});
  const Bytes after = fixture::readFile(settings);
  ASSERT_EQ(after.size(), std::max<std::size_t>(before.size(), 164));
  const bool combines = c.args.size() == 2 && c.args[1] == "2";
  for (std::size_t level = 0; level < 37; ++level)
    EXPECT_EQ(storedWord(after, 4 * level), (combines ? storedWord(before, 4 * level) : 0) + c.counted[level])
        << "level " << level;
  EXPECT_EQ(storedWord(after, 148), (combines ? storedWord(before, 148) : 0) + c.blocks);
  EXPECT_TRUE(std::equal(
      after.begin() + 164, after.end(), before.begin() + std::min<std::ptrdiff_t>(164, std::ssize(before))));
}

TEST(BadInput, AdvisorScansAndSettingsFiles) {
  const fixture::Scan& scan = scan60();
  const Bytes file = mono(scan);
  const Bytes storedScan = fixture::monoPcx(scan, {.stored = true});
  const fixture::Scan wide = fixture::noiseScan(6150, 12, 31);
  const auto combine = std::vector<std::string>{"scan", "2"};
  const Counts counts = countsOf(scan);
  const AdvisorCase cases[] = {
      {.what = "empty scan", .scan = Bytes{}, .stored = settingsFile(164, 18, 0, 0), .tail = kNotMonochrome},
      {.what = "scan header only",
       .scan = firstBytes(file, 128),
       .stored = settingsFile(164, 18, 0, 0),
       .tail = kScanTruncated},
      {.what = "scan cut inside the first line", .scan = firstBytes(file, 131), .tail = kScanTruncated},
      {.what = "scan last byte missing",
       .scan = firstBytes(file, file.size() - 1),
       .args = combine,
       .stored = settingsFile(200, 18, 0, 0),
       .tail = kScanTruncated},
      {.what = "256-colour file",
       .scan = colour40(),
       .stored = settingsFile(164, 18, 0, 0),
       .tail = kNotMonochrome},
      {.what = "scan width 0", .scan = withWord(file, 8, 65535), .tail = kAdvisorBanner, .completes = true},
      {.what = "stored scan",
       .scan = storedScan,
       .tail = kAdvisorBanner,
       .completes = true,
       .counted = counts},
      {.what = "stored scan, last byte missing",
       .scan = firstBytes(storedScan, storedScan.size() - 1),
       .tail = kScanTruncated},
      {.what = "scan 6150 wide",
       .scan = mono(wide),
       .tail = kAdvisorBanner,
       .completes = true,
       .counted = countsOf(wide)},
      {.what = "settings file of 0 bytes",
       .scan = file,
       .args = combine,
       .stored = Bytes{},
       .tail = kAdvisorBanner,
       .completes = true,
       .counted = counts},
      {.what = "settings file of 10 bytes",
       .scan = file,
       .args = combine,
       .stored = settingsFile(10, 18, 0, 0),
       .tail = kAdvisorBanner,
       .completes = true,
       .counted = counts},
      {.what = "settings file of 164 bytes",
       .scan = file,
       .args = combine,
       .stored = settingsFile(164, 18, 0, 0),
       .tail = kAdvisorBanner,
       .completes = true,
       .counted = counts},
      {.what = "settings file of 200 bytes",
       .scan = file,
       .args = combine,
       .stored = settingsFile(200, 18, 0, 0),
       .tail = kAdvisorBanner,
       .completes = true,
       .counted = counts},
      {.what = "settings file is a directory",
       .scan = file,
       .settingsInTheWay = Obstacle::directory,
       .tail = "can't open file TONASTAT.$$$."},
      {.what = "settings file is a device",
       .scan = file,
       .settingsInTheWay = Obstacle::fullDevice,
       .tail = "can't open file TONASTAT.$$$."},
      {.what = "settings file is a FIFO",
       .scan = file,
       .settingsInTheWay = Obstacle::fifo,
       .tail = "can't open file TONASTAT.$$$."},
      {.what = "a name longer than any answer",
       .scan = file,
       .args = {},
       .answers = "scan\ny\n" + std::string(5000, 'a') + "\n",
       .tail = dialogue::tonarix::kInputEnded},
      {.what = "settings file to combine with is a device",
       .scan = file,
       .args = combine,
       .settingsInTheWay = Obstacle::fullDevice,
       .tail = "can't open settingd file TONASTAT.$$$."},
      {.what = "no name at the prompt", .scan = file, .args = {}, .tail = kNothingCounted},
      {.what = "a fax with a damaged page table",
       .scan = withWord(fixture::dcxFile({file}), 4, 8),
       .stored = settingsFile(164, 18, 0, 0),
       .tail = "\n The page table of scan.pcx is damaged, sorry!"},
      {.what = "a fax with a colour page",
       .scan = fixture::dcxFile({file, colour40()}),
       .args = combine,
       .stored = settingsFile(164, 18, 0, 0),
       .tail = "\n The scan scan.pcx is not a monochrome PCX file: page 2 is in 256 colours, sorry!"},
      {.what = "a fax with a true-colour page",
       .scan = fixture::dcxFile(
           {file, file, fixture::layoutPcx(fixture::noiseIndexed(30, 20, 7), fixture::ColourLayout::rgb)}),
       .args = combine,
       .stored = settingsFile(164, 18, 0, 0),
       .tail = "\n The scan scan.pcx is not a monochrome PCX file: page 3 is in true colour, sorry!"},
      {.what = "a fax with a page of an unknown kind",
       .scan = fixture::dcxFile({withByte(file, 3, 5), file}),
       .args = combine,
       .stored = settingsFile(164, 18, 0, 0),
       .tail = "\n The scan scan.pcx is not a monochrome PCX file: page 1 is of a kind I don't know, sorry!"},
      {.what = "a fax whose last page is cut short",
       .scan = fixture::dcxFile({file, firstBytes(file, file.size() - 1)}),
       .args = combine,
       .stored = settingsFile(164, 18, 0, 0),
       .tail = kScanTruncated},
      {.what = "a fax of two pages",
       .scan = fixture::dcxFile({file, file}),
       .args = combine,
       .stored = settingsFile(164, 18, 0, 0),
       .tail = kAdvisorBanner,
       .completes = true,
       .counted =
           [&] {
             Counts twice = counts;
             for (auto& count : twice) count *= 2;
             return twice;
           }()},
      {.what = "no answer to the combine question",
       .scan = file,
       .args = {},
       .answers = "scan\n",
       .tail = kAdvisorBanner,
       .completes = true,
       .counted = counts},
  };
  for (const auto& c : cases) runAdvisorCase(c);
}

}  // namespace
