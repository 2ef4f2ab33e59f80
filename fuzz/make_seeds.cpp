// Writes the seed corpus of every harness into the directory given as its
// one argument: valid monochrome scans and 256-colour images of a few telling
// sizes, multi-page faxes of them, settings files of the usual lengths, each framed in the input layout
// of its harness (see the comment at the top of each fuzz_*.cpp). Its PCX
// files come from the tests' own writer, not from the library under test.
//
//   fuzz_seeds DIR   creates DIR/header, DIR/rows, DIR/converter,
//                    DIR/advisor and DIR/settings

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <string>
#include <vector>

#include "support/pcx_fixture.h"

namespace {

namespace fs = std::filesystem;
using fixture::Bytes;

unsigned wordOf(const Bytes& bytes, std::size_t at) { return bytes[at] | (unsigned{bytes[at + 1]} << 8); }

void putInt32(Bytes& bytes, std::size_t at, std::int32_t value) {
  const auto bits = static_cast<std::uint32_t>(value);
  for (std::size_t i = 0; i < 4; ++i) bytes[at + i] = static_cast<std::uint8_t>(bits >> (8 * i));
}

// A scan with white pixels at about the given density; lines coded one by
// one over an even number of bytes, black-first map (or white-first, with
// the bits meaning the opposite).
Bytes monoScan(int width, int height, unsigned seed, int whitePercent, bool whiteFirst = false,
               bool stored = false) {
  fixture::MonoOptions options;
  options.whiteFirstMap = whiteFirst;
  options.stored = stored;
  return fixture::monoPcx(fixture::noiseScan(width, height, seed, whitePercent), options);
}

Bytes colourImage(int width, int height, unsigned seed, int bytesPerLine = -1, bool stored = false) {
  fixture::Indexed image = fixture::noiseIndexed(width, height, seed);
  // Smooth stretches so the rows hold runs as real images do.
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      auto& pixel = image.pixels[static_cast<std::size_t>(y * width + x)];
      pixel = static_cast<std::uint8_t>((x / 5 + y + pixel % 3) & 0xFF);
    }
  return fixture::colourPcx(image, bytesPerLine, stored);
}

// Rows as a photo's: noise with about one pixel in three the same as the
// one before, no run longer than two (the windows the 8-bit decoder expands
// in one step), values on both sides of 192.
Bytes photoLikeImage(int width, int height, unsigned seed) {
  fixture::Indexed image = fixture::noiseIndexed(width, height, seed);
  for (std::size_t i = 2; i < image.pixels.size(); ++i)
    if (image.pixels[i] % 3 == 0 && image.pixels[i - 1] != image.pixels[i - 2])
      image.pixels[i] = image.pixels[i - 1];
  return fixture::colourPcx(image);
}

Bytes settingsFile(std::size_t length, std::int32_t gammaTenths, std::int32_t brightness,
                   std::int32_t contrast) {
  Bytes bytes(std::max<std::size_t>(length, 164), 0);
  for (std::size_t level = 0; level < 37; ++level)
    putInt32(bytes, 4 * level, static_cast<std::int32_t>(level * level * 7));
  putInt32(bytes, 148, 12);
  putInt32(bytes, 152, gammaTenths);
  putInt32(bytes, 156, brightness);
  putInt32(bytes, 160, contrast);
  bytes.resize(length);
  return bytes;
}

void write(const fs::path& path, const Bytes& bytes) {
  fs::create_directories(path.parent_path());
  std::FILE* file = std::fopen(path.string().c_str(), "wb");
  if (file == nullptr || std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size() ||
      std::fclose(file) != 0) {
    std::perror(path.string().c_str());
    std::exit(1);
  }
}

Bytes framed(Bytes prefix, const Bytes& body) {
  prefix.insert(prefix.end(), body.begin(), body.end());
  return prefix;
}

// The rows harness's frame: Xmax, BytesPerLine, flags, rows - 1 (with the
// top bit for a file of stored rows), the rows.
Bytes rowsFrame(const Bytes& file, std::uint8_t flags, unsigned rows) {
  const auto stored = static_cast<std::uint8_t>(file[2] == 0 ? 0x80 : 0);
  const auto rowsByte = static_cast<std::uint8_t>((std::min(rows, 128u) - 1) | stored);
  Bytes frame = {file[8], file[9], file[66], file[67], flags, rowsByte};
  frame.insert(frame.end(), file.begin() + 128, file.end());
  return frame;
}

struct Named {
  std::string name;
  Bytes file;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: fuzz_seeds DIR\n");
    return 1;
  }
  const fs::path out = argv[1];

  const std::vector<Named> scans = {
      {"scan-6x6", monoScan(6, 6, 1, 50)},
      {"scan-48x36", monoScan(48, 36, 2, 70)},
      {"scan-100x60", monoScan(100, 60, 3, 30)},      // width not a multiple of 8
      {"scan-607x13", monoScan(607, 13, 4, 50)},      // leftover columns and rows
      {"scan-1712x12", monoScan(1712, 12, 5, 50)},    // line bytes not a multiple of 3
      {"scan-1200x126", monoScan(1200, 126, 6, 50)},  // about 19 KB of rows
      {"scan-64x24-white-first", monoScan(64, 24, 7, 40, true)},
      {"scan-100x60-stored", monoScan(100, 60, 8, 30, false, true)},
      {"scan-607x13-stored-white-first", monoScan(607, 13, 9, 50, true, true)},
  };
  const std::vector<Named> images = {
      {"colour-4x3", colourImage(4, 3, 11)},
      {"colour-33x20", colourImage(33, 20, 12)},  // odd width, even stored rows
      {"colour-33x4-long-rows", colourImage(33, 4, 13, 40)},
      {"colour-320x8", colourImage(320, 8, 14)},
      {"colour-33x20-stored", colourImage(33, 20, 15, -1, true)},
      {"colour-700x6-photo", photoLikeImage(700, 6, 16)},
  };

  for (const auto& scan : scans) {
    write(out / "header" / scan.name, scan.file);
    const unsigned height = wordOf(scan.file, 10) + 1u;
    write(out / "rows" / (scan.name + "-cells"),
          rowsFrame(scan.file, scan.file[16] == 255 ? 1 : 0, height / 6));
    write(out / "rows" / (scan.name + "-cells-cut"), rowsFrame(scan.file, 8, height / 6));
    // Coded bytes handed out 29 at a time: codes cut at every kind of place.
    write(out / "rows" / (scan.name + "-cells-blocks"), rowsFrame(scan.file, 5 << 4, height / 6));
    for (std::uint8_t pass = 0; pass < 3; ++pass)
      write(out / "converter" / (scan.name + "-pass" + std::to_string(pass)),
            framed({pass, 18, 0xE6, 6}, scan.file));
    write(out / "advisor" / (scan.name + "-switch1"), framed({0, 255}, scan.file));
    write(out / "advisor" / (scan.name + "-switch2"),
          framed(framed({1, 164}, settingsFile(164, 18, -26, 6)), scan.file));
    write(out / "advisor" / (scan.name + "-prompted"), framed({2, 255}, scan.file));
    write(out / "advisor" / (scan.name + "-prompted-once"),
          framed(framed({3, 200}, settingsFile(200, 16, 4, 0)), scan.file));
  }
  // The other colour layouts, smooth as colourImage's, one plane after
  // another in each row: 16 and 4-colour maps with odd entries, an odd
  // BytesPerLine, rows cut short.
  struct Layout {
    const char* name;
    fixture::ColourLayout layout;
    int colours;
  };
  const Layout layouts[] = {{"rgb", fixture::ColourLayout::rgb, 256},
                            {"rgba", fixture::ColourLayout::rgbPlus, 256},
                            {"planes16", fixture::ColourLayout::planes16, 16},
                            {"packed16", fixture::ColourLayout::packed16, 16},
                            {"packed4", fixture::ColourLayout::packed4, 4},
                            {"planes8", fixture::ColourLayout::planes8, 8},
                            {"planes4", fixture::ColourLayout::planes4, 4}};
  for (std::size_t k = 0; k < std::size(layouts); ++k) {
    const Layout& l = layouts[k];
    const unsigned seed = 20 + static_cast<unsigned>(k);
    const fixture::Indexed image = fixture::withColours(fixture::noiseIndexed(33, 12, seed), l.colours);
    const Bytes file = fixture::layoutPcx(image, l.layout);
    // Stored as they are, in a window from column 5.
    const Bytes stored = fixture::layoutPcx(image, l.layout, {.stored = true, .xmin = 5});
    const Bytes oddLines = fixture::layoutPcx(image, l.layout, {.bytesPerLine = l.colours == 256 ? 35 : 19});
    const std::string name = std::string("layout-") + l.name;
    write(out / "header" / name, file);
    // Colour lines (operation 3), the layout's byte first.
    const auto colourLines = [&](const Bytes& from, std::uint8_t flags) {
      Bytes frame = rowsFrame(from, flags, 12);
      frame.insert(frame.begin() + 6, static_cast<std::uint8_t>(k));
      return frame;
    };
    write(out / "rows" / (name + "-lines"), colourLines(file, 6));
    write(out / "rows" / (name + "-lines-odd"), colourLines(oddLines, 6));
    write(out / "rows" / (name + "-lines-blocks"), colourLines(file, 6 | 3 << 4));
    write(out / "rows" / (name + "-lines-stored"), colourLines(stored, 6 | 3 << 4));
    write(out / "converter" / (name + "-stored"), framed({5, 0, 0, 0}, stored));
    for (std::uint8_t pass = 3; pass < 7; ++pass)
      write(out / "converter" / (name + "-pass" + std::to_string(pass)), framed({pass, 0, 0, 0}, file));
    write(out / "converter" / (name + "-odd-lines"), framed({4, 0, 0, 0}, oddLines));
    write(
        out / "converter" / (name + "-cut"),
        framed({6, 0, 0, 0}, Bytes(file.begin(), file.end() - static_cast<std::ptrdiff_t>(file.size() / 3))));
  }
  for (const auto& image : images) {
    write(out / "header" / image.name, image.file);
    const unsigned height = wordOf(image.file, 10) + 1u;
    const Bytes rows(image.file.begin(), image.file.end() - 769);
    write(out / "rows" / (image.name + "-bytes"), rowsFrame(rows, 2, height));
    write(out / "rows" / (image.name + "-encode"), rowsFrame(rows, 4, height));
    write(out / "rows" / (image.name + "-bytes-blocks"), rowsFrame(rows, 2 | 5 << 4, height));
    write(out / "rows" / (image.name + "-encode-blocks"), rowsFrame(rows, 4 | 1 << 4, height));
    for (std::uint8_t pass = 3; pass < 7; ++pass)
      write(out / "converter" / (image.name + "-pass" + std::to_string(pass)),
            framed({pass, 0, 0, 0}, image.file));
    // Without its palette block: a gray image.
    write(out / "converter" / (image.name + "-no-palette"), framed({3, 0, 0, 0}, rows));
  }
  // 8-bit rows whose windows decode the most bytes a window can with few
  // enough counts to go unchecked (27 values, then 19 runs of 63, the last
  // count in the window's last byte), for rows that end a run before the
  // window does, exactly where it does and one byte after it; and runs from
  // a row's last byte. Each row's storage ends with its slack, so a store
  // past it is caught by the sanitizers. The harness's source has no byte
  // at hand before its first read, which takes one code alone: a value
  // first, so that the window starts after it.
  {
    Bytes window(27, 1);
    for (int run = 0; run < 19; ++run) window.insert(window.end(), {255, 7});
    const std::size_t most = 27 + 19 * 63;
    Bytes coded = {3};
    for (int row = 0; row < 4; ++row) {
      coded.insert(coded.end(), window.begin(), window.end());
      coded.insert(coded.end(), {50, 255, 9});
    }
    for (const std::size_t length : {1 + most - 63, 1 + most, 2 + most, 3 + most}) {
      const auto xmax = static_cast<std::uint16_t>(length - 1);
      for (const unsigned blocks : {0u, 10u, 11u}) {
        Bytes frame = {static_cast<std::uint8_t>(xmax),
                       static_cast<std::uint8_t>(xmax >> 8),
                       static_cast<std::uint8_t>(length),
                       static_cast<std::uint8_t>(length >> 8),
                       static_cast<std::uint8_t>(2 | blocks << 4),
                       3};
        frame.insert(frame.end(), coded.begin(), coded.end());
        write(out / "rows" /
                  ("bytes-most-of-a-window-" + std::to_string(length) + "-blocks" + std::to_string(blocks)),
              frame);
      }
    }
  }
  // Multi-page faxes: scans of two sizes, and colour pages of two kinds.
  const Bytes scanFax = fixture::dcxFile({scans[1].file, scans[3].file});
  const Bytes colourFax = fixture::dcxFile(
      {images[1].file, fixture::layoutPcx(fixture::noiseIndexed(20, 6, 30), fixture::ColourLayout::rgb)});
  for (std::uint8_t pass = 0; pass < 3; ++pass)
    write(out / "converter" / ("fax-scans-pass" + std::to_string(pass)),
          framed({pass, 18, 0xE6, 6}, scanFax));
  for (std::uint8_t pass = 3; pass < 7; ++pass)
    write(out / "converter" / ("fax-colour-pass" + std::to_string(pass)), framed({pass, 0, 0, 0}, colourFax));
  write(out / "advisor" / "fax-switch1", framed({0, 255}, scanFax));
  write(out / "advisor" / "fax-switch2", framed(framed({1, 164}, settingsFile(164, 18, -26, 6)), scanFax));
  write(out / "advisor" / "fax-prompted", framed({2, 255}, scanFax));
  write(out / "settings" / "empty", {});
  write(out / "settings" / "10-bytes", settingsFile(10, 18, -26, 6));
  write(out / "settings" / "164-bytes", settingsFile(164, 18, -26, 6));
  write(out / "settings" / "200-bytes", settingsFile(200, 12, 121, 32));
  // The ditherer's frame (see fuzz_dither.cpp): layout, width, kind of
  // tones, gamma tenths, brightness, contrast, then tables and pixels.
  const auto ditherFrame = [](std::uint8_t layout, unsigned width, std::uint8_t kind, std::size_t tail) {
    Bytes bytes = {
        layout, static_cast<std::uint8_t>(width), static_cast<std::uint8_t>(width >> 8), kind, 18, 0xE6, 8};
    for (std::size_t k = 0; k < tail; ++k) bytes.push_back(static_cast<std::uint8_t>((k * 37 + k / 7) % 256));
    return bytes;
  };
  for (std::uint8_t layout = 0; layout < 4; ++layout) {
    write(out / "dither" / ("cells-" + std::to_string(layout)), ditherFrame(layout, 130, 0, 130 * 9));
    write(out / "dither" / ("colour-" + std::to_string(layout)), ditherFrame(layout, 99, 1, 768 + 99 * 7));
    write(out / "dither" / ("raw-" + std::to_string(layout)), ditherFrame(layout, 70, 2, 1024 + 70 * 5));
  }
  return 0;
}
