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
    dialogue::tonarix::kInputEnded,   dialogue::tonarix::kBadBrightness, dialogue::tonarix::kGee,
    dialogue::tonarix::kUnknownKind,  dialogue::tonarix::kTooSmall,      dialogue::tonarix::kTruncated,
    dialogue::tonarix::kNoPalette,    dialogue::tonarix::kNotMonochrome, dialogue::tonarix::kBadGamma,
    dialogue::tonarix::kDamagedPageTable, dialogue::tonarix::kMixedPages,
};

// The colour layouts besides 256 colours, as (planes, bits).
bool otherColourLayout(std::span<const std::uint8_t> file) {
  const unsigned planes = fuzz::byteAt(file, 65);
  const unsigned bits = fuzz::byteAt(file, 3);
  return ((planes == 3 || planes == 4) && bits == 8) || (planes == 4 && bits == 1) ||
         (planes == 1 && (bits == 4 || bits == 2));
}

// Bytes of one row of a colour image of another layout: every plane at
// least BytesPerLine long and never shorter than the width needs.
std::size_t colourLineBytes(std::span<const std::uint8_t> file) {
  const std::size_t width = (fuzz::wordAt(file, 8) + 1) & 0xFFFFu;
  const std::size_t bits = fuzz::byteAt(file, 3);
  return fuzz::byteAt(file, 65) * std::max<std::size_t>(fuzz::wordAt(file, 66), (width * bits + 7) / 8);
}

std::size_t claimedImageBytes(std::span<const std::uint8_t> file) {
  const std::size_t width = (fuzz::wordAt(file, 8) + 1) & 0xFFFFu;
  const std::size_t height = (fuzz::wordAt(file, 10) + 1) & 0xFFFFu;
  const std::size_t bytesPerLine = fuzz::wordAt(file, 66);
  if (otherColourLayout(file)) return std::max(colourLineBytes(file), width) * height;
  const bool eightBit = fuzz::byteAt(file, 3) == 8;
  return std::max(bytesPerLine, eightBit ? width : width / 8) * height;
}

// One converted image against the image it was made from.
void checkGrayImage(std::span<const std::uint8_t> input, std::span<const std::uint8_t> written,
                    const Pass& pass) {
  const fuzz::GrayFile gray = fuzz::readGrayFile(written);
  FUZZ_EXPECT(gray.wellFormed);
  FUZZ_EXPECT(gray.palette[0] == 12);
  FUZZ_EXPECT(fuzz::byteAt(gray.header, 3) == 8 && fuzz::byteAt(gray.header, 65) == 1);
  const std::size_t width = (fuzz::wordAt(input, 8) + 1) & 0xFFFFu;
  const std::size_t height = (fuzz::wordAt(input, 10) + 1) & 0xFFFFu;
  if (pass.colour && otherColourLayout(input)) {
    // A fresh gray header of the same size that keeps the window and the
    // resolution.
    FUZZ_EXPECT(gray.width == width && gray.height == height);
    FUZZ_EXPECT(fuzz::byteAt(gray.header, 1) == 5 && fuzz::wordAt(gray.header, 68) == 1);
    FUZZ_EXPECT(fuzz::wordAt(gray.header, 66) == std::min<std::size_t>(width + width % 2, 0xFFFF));
    FUZZ_EXPECT(std::equal(gray.header.begin() + 4, gray.header.begin() + 16, input.begin() + 4));
  } else if (pass.colour) {
    FUZZ_EXPECT(std::equal(gray.header.begin(), gray.header.end(), input.begin()));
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

// Whether the run must complete, where the input's kind meets the pass it
// was made for: a scan in a monochrome pass completes exactly when it has a
// cell and every line it needs is there (and, with switch 1, the gamma is
// positive); a 256-colour image in a 256-colour pass exactly when it has a
// pixel, its palette block and every row; an image of another colour
// layout there exactly when it has a pixel and every row. Nothing is
// predicted otherwise.
std::optional<bool> predictCompletion(std::span<const std::uint8_t> input, const Pass& pass,
                                      std::int8_t gammaTenths) {
  const bool onePlane = fuzz::byteAt(input, 65) == 1;
  const std::size_t width = (fuzz::wordAt(input, 8) + 1) & 0xFFFFu;
  const std::size_t height = (fuzz::wordAt(input, 10) + 1) & 0xFFFFu;
  if (!pass.colour && onePlane && fuzz::byteAt(input, 3) == 1) {
    const bool gammaUsable = pass.extraArgs != std::vector<std::string>{"1"} || gammaTenths > 0;
    return gammaUsable && width / 6 > 0 && height / 6 > 0 && fuzz::scanCellLevels(input).has_value();
  }
  if (pass.colour && otherColourLayout(input)) {
    if (width == 0 || height == 0) return false;
    pcx::ByteSource rows = pcx::memorySource(input.subspan(std::min<std::size_t>(128, input.size())));
    std::vector<std::uint8_t> line(colourLineBytes(input));
    for (std::size_t y = 0; y < height && !rows.overrun; ++y) pcx::plain::decodeByteRow(rows, line);
    return !rows.overrun;
  }
  if (pass.colour && onePlane && fuzz::byteAt(input, 3) == 8) {
    if (input.size() < 128 + 769 || input[input.size() - 769] != 12 || width == 0 || height == 0)
      return false;
    pcx::ByteSource rows = pcx::memorySource(input.subspan(128, input.size() - 769 - 128));
    std::vector<std::uint8_t> row(std::max<std::size_t>(fuzz::wordAt(input, 66), width));
    for (std::size_t y = 0; y < height && !rows.overrun; ++y) pcx::plain::decodeByteRow(rows, row);
    return !rows.overrun;
  }
  return std::nullopt;
}

// A DCX completes exactly when every page must; a damaged table never does.
std::optional<bool> predictPagesCompletion(std::span<const std::uint8_t> input, const Pass& pass,
                                           std::int8_t gammaTenths) {
  const auto pages = fuzz::dcxPages(input);
  if (!pages) return false;
  bool all = true;
  for (const auto page : *pages) {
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
