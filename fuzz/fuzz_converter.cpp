// A whole converter run on an arbitrary input file, in one of its passes,
// with the answers piped in. Every run must end either in a new file that
// reads back as a well-formed gray image of the right size, or in status 1
// with one of the converter's messages last and every file as it was: no
// new file, or the old one of that name with its old bytes.
//
// Input layout:
//   0     pass: 0 direct, 1 switch 0, 2 switch 1, 3..6 colour N, H, Q, E
//         (the byte mod 7); an old new file is in the way when the byte / 7
//         is odd
//   1..3  settings file bytes 152, 156 and 160 (gamma in tenths, brightness,
//         contrast; switch 1 only)
//   4..   the original file (a PCX file, or a DCX of them)

#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "console/console.h"
#include "converter/converter_run.h"
#include "fuzz_support.h"
#include "pcx/row_codec_plain.h"
#include "pcx_oracle.h"
#include "support/dialogue.h"

namespace {

constexpr char kInputName[] = "in.pcx";
constexpr char kNewName[] = "out.pcx";
constexpr char kSettingsName[] = "TONASTAT.$$$";
constexpr std::size_t kFileOffset = 4;
const fuzz::Bytes kOldImage = {10, 5, 1, 8, 'o', 'l', 'd'};

struct Pass {
  std::vector<std::string> extraArgs;
  std::string answers;
  bool colour;
  unsigned largestIndex;  // the highest palette index the pass may write
  bool writesCellLevels = false;
};

const Pass kPasses[] = {
    {{}, "1.5\n0\n", false, 36, true},
    {{"0"}, "", false, 63},
    {{"1"}, "", false, 63},
    {{}, "N\n8\n", true, 63},
    {{}, "H\n0\n", true, 31},
    {{}, "Q\n32\n", true, 15},
    {{}, "E\n8\n", true, 31},
};

// The messages a failed run may end with. A pass's answers may meet the
// other kind of input's questions, so the answer messages belong here too.
const std::string kFailures[] = {
    dialogue::tonarix::kInputEnded,
    dialogue::tonarix::kBadBrightness,
    dialogue::tonarix::kGee,
    dialogue::tonarix::kUnknownKind,
    dialogue::tonarix::kTooSmall,
    dialogue::tonarix::kTruncated,
    dialogue::tonarix::kNoPalette,
    dialogue::tonarix::kNotMonochrome,
    dialogue::tonarix::kBadGamma,
    dialogue::tonarix::kDamagedPageTable,
    dialogue::tonarix::kMixedPages,
};

// The colour layouts besides 256 colours, as (planes, bits).
bool otherColourLayout(std::span<const std::uint8_t> file) {
  const unsigned planes = fuzz::byteAt(file, 65);
  const unsigned bits = fuzz::byteAt(file, 3);
  return ((planes == 3 || planes == 4) && bits == 8) || (bits == 1 && planes >= 2 && planes <= 4) ||
         (planes == 1 && (bits == 4 || bits == 2));
}

// The size of an image of another colour layout: its window, none where a
// minimum is above its maximum.
std::size_t windowExtent(std::span<const std::uint8_t> file, std::size_t minimum, std::size_t maximum) {
  if (fuzz::wordAt(file, minimum) > fuzz::wordAt(file, maximum)) return 0;
  return (fuzz::wordAt(file, maximum) - fuzz::wordAt(file, minimum) + 1) & 0xFFFFu;
}

std::size_t claimedImageBytes(std::span<const std::uint8_t> file) {
  const std::size_t width = (fuzz::wordAt(file, 8) + 1) & 0xFFFFu;
  const std::size_t height = (fuzz::wordAt(file, 10) + 1) & 0xFFFFu;
  return std::max(pcx::rowBytes(fuzz::headerOf(file)), width) * height;
}

// One converted image against the image it was made from.
void checkGrayImage(std::span<const std::uint8_t> input, std::span<const std::uint8_t> written,
                    const Pass& pass) {
  const bool byWindow = pass.colour && otherColourLayout(input);
  const fuzz::GrayFile gray = fuzz::readGrayFile(written, byWindow);
  FUZZ_EXPECT(gray.wellFormed);
  FUZZ_EXPECT(gray.palette[0] == 12);
  FUZZ_EXPECT(fuzz::byteAt(gray.header, 3) == 8 && fuzz::byteAt(gray.header, 65) == 1);
  FUZZ_EXPECT(fuzz::byteAt(gray.header, 1) == 5 && fuzz::byteAt(gray.header, 2) == 1);
  const std::size_t width = byWindow ? windowExtent(input, 4, 8) : (fuzz::wordAt(input, 8) + 1) & 0xFFFFu;
  const std::size_t height = byWindow ? windowExtent(input, 6, 10) : (fuzz::wordAt(input, 10) + 1) & 0xFFFFu;
  if (byWindow) {
    // A fresh gray header of the same size that keeps the window and the
    // resolution.
    FUZZ_EXPECT(gray.width == width && gray.height == height);
    FUZZ_EXPECT(fuzz::byteAt(gray.header, 1) == 5 && fuzz::wordAt(gray.header, 68) == 1);
    FUZZ_EXPECT(fuzz::wordAt(gray.header, 66) == std::min<std::size_t>(width + width % 2, 0xFFFF));
    FUZZ_EXPECT(std::equal(gray.header.begin() + 4, gray.header.begin() + 16, input.begin() + 4));
  } else if (pass.colour) {
    // The copied header but for what it says of the rows written.
    fuzz::Bytes expected(input.begin(), input.begin() + 128);
    expected[1] = 5;
    expected[2] = 1;
    const std::size_t rowLength = std::max<std::size_t>(fuzz::wordAt(input, 66), width);
    expected[66] = static_cast<std::uint8_t>(rowLength & 0xFF);
    expected[67] = static_cast<std::uint8_t>(rowLength >> 8);
    FUZZ_EXPECT(gray.header == expected);
  } else {
    FUZZ_EXPECT(gray.width == width / 6 && gray.height == height / 6);
    FUZZ_EXPECT(gray.rowLength == gray.width);
  }
  if (pass.writesCellLevels) {
    // The direct pass writes the raw cell levels, with 37 grays after them.
    const auto levels = fuzz::scanCellLevels(input);
    FUZZ_EXPECT(levels && *levels == gray.pixels);
    for (std::size_t entry = 37; entry < 256; ++entry)
      FUZZ_EXPECT(gray.palette[1 + 3 * entry] == 0 && gray.palette[2 + 3 * entry] == 0 &&
                  gray.palette[3 + 3 * entry] == 0);
  }
  for (std::size_t y = 0; y < gray.height; ++y)
    for (std::size_t x = 0; x < gray.rowLength; ++x) {
      const std::uint8_t value = gray.pixels[y * gray.rowLength + x];
      FUZZ_EXPECT(value <= pass.largestIndex);
      if (x >= gray.width) FUZZ_EXPECT(value == 0);  // padding of a long stored row
    }
}

// The new file: one gray image, or for a DCX original a DCX of as many
// gray images, the table of all 1024 entries and each page made from the
// original's page.
void checkNewFile(std::span<const std::uint8_t> input, const Pass& pass) {
  fuzz::Bytes written;
  if (!fuzz::readFile(kNewName, written)) fuzz::broken("a completed run left no new file");
  if (!fuzz::isDcx(input)) {
    checkGrayImage(input, written, pass);
    return;
  }
  const auto pages = fuzz::dcxPages(input);
  const auto converted = fuzz::dcxPages(written);
  FUZZ_EXPECT(pages && converted && pages->size() == converted->size());
  FUZZ_EXPECT(fuzz::wordAt(written, 4) == 4100 && fuzz::wordAt(written, 6) == 0);
  for (std::size_t k = 0; k < pages->size(); ++k) checkGrayImage((*pages)[k], (*converted)[k], pass);
}

// Whether every row is there: rows read one by one from the bytes at
// hand, and, when they must end exactly there, none left over.
bool everyRowThere(std::span<const std::uint8_t> input, std::span<const std::uint8_t> bytes, std::size_t rows,
                   std::size_t rowLength, bool endingTheBytes) {
  pcx::ByteSource source = pcx::memorySource(bytes);
  std::vector<std::uint8_t> row(rowLength);
  for (std::size_t y = 0; y < rows && !source.overrun; ++y) fuzz::readPlainRow(input, source, row);
  return !source.overrun && (!endingTheBytes || source.available() == 0);
}

// Whether the run must complete, where the input's kind meets the pass it
// was made for: a scan in a monochrome pass completes exactly when it has a
// cell and every line it needs is there (and, with switch 1, the gamma is
// positive); a 256-colour image in a 256-colour pass exactly when it has a
// pixel and every row, and either its palette block or no bytes after the
// rows; an image of another colour layout there exactly when it has a
// pixel and every row. Nothing is predicted otherwise.
std::optional<bool> predictCompletion(std::span<const std::uint8_t> input, const Pass& pass,
                                      std::int8_t gammaTenths) {
  const bool onePlane = fuzz::byteAt(input, 65) == 1;
  const std::size_t width = (fuzz::wordAt(input, 8) + 1) & 0xFFFFu;
  const std::size_t height = (fuzz::wordAt(input, 10) + 1) & 0xFFFFu;
  const std::span<const std::uint8_t> rows = input.subspan(std::min<std::size_t>(128, input.size()));
  if (!pass.colour && onePlane && fuzz::byteAt(input, 3) == 1) {
    const bool gammaUsable = pass.extraArgs != std::vector<std::string>{"1"} || gammaTenths > 0;
    return gammaUsable && width / 6 > 0 && height / 6 > 0 && fuzz::scanCellLevels(input).has_value();
  }
  if (pass.colour && otherColourLayout(input)) {
    const std::size_t rowCount = windowExtent(input, 6, 10);
    if (windowExtent(input, 4, 8) == 0 || rowCount == 0) return false;
    return everyRowThere(input, rows, rowCount, pcx::rowBytes(fuzz::headerOf(input)), false);
  }
  if (pass.colour && onePlane && fuzz::byteAt(input, 3) == 8) {
    if (width == 0 || height == 0) return false;
    const std::size_t rowLength = std::max<std::size_t>(fuzz::wordAt(input, 66), width);
    if (input.size() >= 128 + 769 && input[input.size() - 769] == 12)
      return everyRowThere(input, rows.first(rows.size() - 769), height, rowLength, false);
    return everyRowThere(input, rows, height, rowLength, true);
  }
  return std::nullopt;
}

// A DCX completes exactly when every page must; a damaged table never does,
// nor a fax with an 8-bit page whose palette marker is not in place (a
// page's palette is checked before anything is written, so it cannot be
// taken for gray as a lone file's missing block is).
std::optional<bool> predictPagesCompletion(std::span<const std::uint8_t> input, const Pass& pass,
                                           std::int8_t gammaTenths) {
  const auto pages = fuzz::dcxPages(input);
  if (!pages) return false;
  bool all = true;
  for (const auto page : *pages) {
    const bool eightBitPage = fuzz::byteAt(page, 65) == 1 && fuzz::byteAt(page, 3) == 8;
    if (pass.colour && eightBitPage && (page.size() < 128 + 769 || page[page.size() - 769] != 12))
      all = false;
    const auto predicted = predictCompletion(page, pass, gammaTenths);
    if (!predicted) return std::nullopt;
    all = all && *predicted;
  }
  return all;
}

// What the original's headers claim in all: a DCX's pages summed.
std::size_t claimedBytes(std::span<const std::uint8_t> input) {
  if (!fuzz::isDcx(input)) return claimedImageBytes(input);
  std::size_t claimed = 0;
  if (const auto pages = fuzz::dcxPages(input))
    for (const auto page : *pages) claimed += claimedImageBytes(page);
  return claimed;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::enterPrivateDirectory();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> all(data, size);
  const std::span<const std::uint8_t> input = fuzz::from(all, kFileOffset);
  if (claimedBytes(input) > fuzz::kClaimedBytesLimit) return 0;
  const Pass& pass = kPasses[fuzz::byteAt(all, 0) % std::size(kPasses)];

  const bool oldNewFile = fuzz::byteAt(all, 0) / std::size(kPasses) % 2 == 1;
  fuzz::removeFile(kNewName);
  if (oldNewFile) fuzz::writeFile(kNewName, kOldImage);
  fuzz::writeFile(kInputName, input);
  std::array<std::uint8_t, 164> settings{};
  settings[152] = fuzz::byteAt(all, 1);
  settings[156] = fuzz::byteAt(all, 2);
  settings[160] = fuzz::byteAt(all, 3);
  fuzz::writeFile(kSettingsName, settings);

  std::vector<std::string> args = {kInputName, kNewName};
  args.insert(args.end(), pass.extraArgs.begin(), pass.extraArgs.end());
  // Without a switch, the old file is overwritten when asked.
  const bool asked = oldNewFile && pass.extraArgs.empty();
  console::Console console = console::Console::scripted((asked ? "y\n" : "") + pass.answers);
  const int status = converter::runConverter(args, console);
  const std::string& output = console.output();

  FUZZ_EXPECT(status == 0 || status == 1);
  const auto gammaTenths = static_cast<std::int8_t>(settings[152]);
  const auto predicted = fuzz::isDcx(input) ? predictPagesCompletion(input, pass, gammaTenths)
                                            : predictCompletion(input, pass, gammaTenths);
  if (predicted) FUZZ_EXPECT((status == 0) == *predicted);
  if (status == 0) {
    FUZZ_EXPECT(output.ends_with(dialogue::tonarix::kBanner));
    checkNewFile(input, pass);
  } else {
    FUZZ_EXPECT(std::any_of(std::begin(kFailures), std::end(kFailures), [&](std::string_view message) {
      return output.ends_with(message);
    }));
    fuzz::Bytes left;
    const bool present = fuzz::readFile(kNewName, left);
    FUZZ_EXPECT(present == oldNewFile && (!present || left == kOldImage));
  }
  // Nothing is written anywhere but the new file.
  fuzz::Bytes settingsAfter;
  FUZZ_EXPECT(fuzz::readFile(kSettingsName, settingsAfter) &&
              std::equal(settings.begin(), settings.end(), settingsAfter.begin(), settingsAfter.end()));
  const std::vector<std::string> expected = {kSettingsName, kInputName, kNewName};
  const std::vector<std::string> listing = fuzz::directoryListing();
  FUZZ_EXPECT(std::includes(expected.begin(), expected.end(), listing.begin(), listing.end()));
  return 0;
}
