// make_sample_scan: writes the deterministic sample scan (or a 256-colour
// sample image) used by the README and the benchmarks.
//
//   make_sample_scan [--width W] [--height H] [--dpi D]
//                    [--colour | --plasma SEED | --gradient] [--true-colour] OUTPUT.pcx
//
// --colour writes the sample palette image, --plasma a noisy plasma from a
// seed (1..999999999), --gradient a diagonal gradient; all three 256-colour.
// --true-colour stores the colour picture (the sample palette image unless
// another is named) in three planes of 8 bits instead, its palette's colours
// pixel by pixel.
// The default size is a letter page, 8.5 x 11 inches, at the resolution
// (300 dpi unless given): 2550 x 3300 pixels.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "sample_images.h"
#include "sample_pcx_writer.h"

namespace {

constexpr std::uint32_t kMaxSide = 65534;  // Xmax and an even BytesPerLine must fit 16 bits

enum class Picture { page, colour, plasma, gradient };

struct Options {
  std::uint32_t width = 0;  // 0: from the page size and resolution
  std::uint32_t height = 0;
  std::uint32_t dpi = 300;
  Picture picture = Picture::page;
  std::uint32_t seed = 0;  // of the plasma
  bool trueColour = false;
  std::string output;
};

constexpr const char* kUsage =
    "usage: make_sample_scan [--width W] [--height H] [--dpi D] [--colour | --plasma SEED | --gradient] "
    "[--true-colour] OUTPUT.pcx";

[[noreturn]] void fail(const std::string& message) {
  std::printf("%s\n", message.c_str());
  std::printf("%s\n", kUsage);
  std::exit(1);
}

// A whole decimal number in 1..limit, or nothing.
std::optional<std::uint32_t> parseCount(std::string_view text, std::uint32_t limit) {
  if (text.empty() || text.size() > 9) return std::nullopt;
  std::uint32_t value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<std::uint32_t>(c - '0');
  }
  if (value < 1 || value > limit) return std::nullopt;
  return value;
}

Options parseOptions(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    const auto number = [&](std::uint32_t limit) {
      if (i + 1 >= argc) fail("missing value after " + std::string(arg));
      const std::string_view text = argv[++i];
      const auto value = parseCount(text, limit);
      if (!value)
        fail(std::string(arg) + " must be a number from 1 to " + std::to_string(limit) + ", not '" +
             std::string(text) + "'");
      return *value;
    };
    if (arg == "--width") {
      options.width = number(kMaxSide);
    } else if (arg == "--height") {
      options.height = number(kMaxSide);
    } else if (arg == "--dpi") {
      options.dpi = number(65535);
    } else if (arg == "--colour" || arg == "--color") {
      options.picture = Picture::colour;
    } else if (arg == "--plasma") {
      options.picture = Picture::plasma;
      options.seed = number(999999999);
    } else if (arg == "--gradient") {
      options.picture = Picture::gradient;
    } else if (arg == "--true-colour" || arg == "--true-color") {
      options.trueColour = true;
    } else if (!arg.empty() && arg[0] == '-') {
      fail("unknown option " + std::string(arg));
    } else if (!options.output.empty()) {
      fail("only one output file may be given");
    } else {
      options.output = arg;
    }
  }
  if (options.output.empty()) fail("no output file given");
  const auto pageSide = [&](std::uint32_t tenthsOfInch) {
    const std::uint64_t side = static_cast<std::uint64_t>(options.dpi) * tenthsOfInch / 10;
    if (side < 1 || side > kMaxSide)
      fail("the page does not fit at this resolution; give --width and --height");
    return static_cast<std::uint32_t>(side);
  };
  if (options.trueColour && options.picture == Picture::page) options.picture = Picture::colour;
  if (options.width == 0) options.width = pageSide(85);
  if (options.height == 0) options.height = pageSide(110);
  return options;
}

bool writePicture(const Options& options) {
  const auto indexed = [&](const sample::IndexedImage& image) {
    const auto write = options.trueColour ? sample::writeTrueColourPcx : sample::writeIndexedPcx;
    return write(options.output, image, options.dpi);
  };
  switch (options.picture) {
    case Picture::colour: return indexed(sample::drawSampleColourImage(options.width, options.height));
    case Picture::plasma:
      return indexed(sample::drawPlasmaImage(options.width, options.height, options.seed));
    case Picture::gradient: return indexed(sample::drawGradientImage(options.width, options.height));
    case Picture::page: break;
  }
  return sample::writeMonoPcx(
      options.output, sample::drawSamplePage(options.width, options.height, options.dpi), options.dpi);
}

}  // namespace

int main(int argc, char** argv) {
  const Options options = parseOptions(argc, argv);
  const bool written = writePicture(options);
  if (!written) {
    std::printf("can't write %s\n", options.output.c_str());
    return 1;
  }
  std::printf("%s: %s PCX, %u x %u at %u dpi\n",
              options.output.c_str(),
              options.picture == Picture::page ? "monochrome"
              : options.trueColour             ? "true-colour"
                                               : "256-colour",
              options.width,
              options.height,
              options.dpi);
  return 0;
}
