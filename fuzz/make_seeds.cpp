// Writes the seed corpus of every harness into the directory given as its
// one argument: valid monochrome scans and 256-colour images of a few telling
// sizes, settings files of the usual lengths, each framed in the input layout
// of its harness (see the comment at the top of each fuzz_*.cpp). It has a
// PCX writer of its own and uses none of the project's code.
//
//   fuzz_seeds DIR   creates DIR/header, DIR/rows, DIR/converter,
//                    DIR/advisor and DIR/settings

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

unsigned nextRandom(unsigned& state) {
  state = state * 1103515245u + 12345u;
  return (state >> 16) & 0x7FFFu;
}

void putWord(Bytes& bytes, std::size_t at, unsigned value) {
  bytes[at] = static_cast<std::uint8_t>(value & 0xFF);
  bytes[at + 1] = static_cast<std::uint8_t>((value >> 8) & 0xFF);
}

unsigned wordOf(const Bytes& bytes, std::size_t at) { return bytes[at] | (unsigned{bytes[at + 1]} << 8); }

void putInt32(Bytes& bytes, std::size_t at, std::int32_t value) {
  const auto bits = static_cast<std::uint32_t>(value);
  for (std::size_t i = 0; i < 4; ++i) bytes[at + i] = static_cast<std::uint8_t>(bits >> (8 * i));
}

// Runs of up to 63 as a count byte and the value; a lone value below 192 bare.
void appendCodedRow(Bytes& out, const Bytes& row) {
  std::size_t i = 0;
  while (i < row.size()) {
    std::size_t run = 1;
    while (i + run < row.size() && run < 63 && row[i + run] == row[i]) ++run;
    if (run > 1 || row[i] >= 192) out.push_back(static_cast<std::uint8_t>(192 + run));
    out.push_back(row[i]);
    i += run;
  }
}

Bytes header(unsigned width, unsigned height, unsigned bitsPerPixel, unsigned bytesPerLine) {
  Bytes bytes(128, 0);
  bytes[0] = 10;
  bytes[1] = 5;
  bytes[2] = 1;
  bytes[3] = static_cast<std::uint8_t>(bitsPerPixel);
  putWord(bytes, 8, width - 1);
  putWord(bytes, 10, height - 1);
  putWord(bytes, 12, 300);
  putWord(bytes, 14, 300);
  bytes[65] = 1;
  putWord(bytes, 66, bytesPerLine);
  putWord(bytes, 68, 1);
  return bytes;
}

// A scan with white pixels at about the given density; lines coded one by
// one over an even number of bytes, black-first map (or white-first, with
// the bits meaning the opposite).
Bytes monoScan(unsigned width, unsigned height, unsigned seed, unsigned whitePercent, bool whiteFirst = false) {
  const unsigned bytesPerLine = ((width + 7) / 8 + 1) / 2 * 2;
  Bytes file = header(width, height, 1, bytesPerLine);
  for (std::size_t c = 0; c < 3; ++c) {
    file[16 + c] = whiteFirst ? 255 : 0;
    file[19 + c] = whiteFirst ? 0 : 255;
  }
  for (unsigned y = 0; y < height; ++y) {
    Bytes line(bytesPerLine, 0);
    for (unsigned x = 0; x < width; ++x) {
      const bool white = nextRandom(seed) % 100 < whitePercent;
      if (white != whiteFirst) line[x / 8] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
    }
    appendCodedRow(file, line);
  }
  return file;
}

Bytes colourImage(unsigned width, unsigned height, unsigned seed, unsigned bytesPerLine = 0) {
  if (bytesPerLine == 0) bytesPerLine = (width + 1) / 2 * 2;
  Bytes file = header(width, height, 8, bytesPerLine);
  for (unsigned y = 0; y < height; ++y) {
    Bytes row(bytesPerLine, 0);
    // Smooth stretches so the rows hold runs as real images do.
    for (unsigned x = 0; x < width; ++x) row[x] = static_cast<std::uint8_t>((x / 5 + y + nextRandom(seed) % 3) & 0xFF);
    appendCodedRow(file, row);
  }
  file.push_back(12);
  for (unsigned k = 0; k < 768; ++k) file.push_back(static_cast<std::uint8_t>(nextRandom(seed) & 0xFF));
  return file;
}

Bytes settingsFile(std::size_t length, std::int32_t gammaTenths, std::int32_t brightness, std::int32_t contrast) {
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
  if (file == nullptr || std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size() || std::fclose(file) != 0) {
    std::perror(path.string().c_str());
    std::exit(1);
  }
}

Bytes framed(Bytes prefix, const Bytes& body) {
  prefix.insert(prefix.end(), body.begin(), body.end());
  return prefix;
}

// The rows harness's frame: Xmax, BytesPerLine, flags, rows - 1, coded rows.
Bytes rowsFrame(const Bytes& file, std::uint8_t flags, unsigned rows) {
  Bytes frame = {file[8], file[9], file[66], file[67], flags, static_cast<std::uint8_t>(std::min(rows, 256u) - 1)};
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
      {"scan-100x60", monoScan(100, 60, 3, 30)},        // width not a multiple of 8
      {"scan-607x13", monoScan(607, 13, 4, 50)},        // leftover columns and rows
      {"scan-1712x12", monoScan(1712, 12, 5, 50)},      // line bytes not a multiple of 3
      {"scan-1200x126", monoScan(1200, 126, 6, 50)},    // more than one 16 KB block of rows
      {"scan-64x24-white-first", monoScan(64, 24, 7, 40, true)},
  };
  const std::vector<Named> images = {
      {"colour-4x3", colourImage(4, 3, 11)},
      {"colour-33x20", colourImage(33, 20, 12)},        // odd width, even stored rows
      {"colour-33x4-long-rows", colourImage(33, 4, 13, 40)},
      {"colour-320x8", colourImage(320, 8, 14)},
  };

  for (const auto& scan : scans) {
    write(out / "header" / scan.name, scan.file);
    const unsigned height = wordOf(scan.file, 10) + 1u;
    write(out / "rows" / (scan.name + "-cells"), rowsFrame(scan.file, scan.file[16] == 255 ? 1 : 0, height / 6));
    write(out / "rows" / (scan.name + "-cells-cut"), rowsFrame(scan.file, 8, height / 6));
    for (std::uint8_t pass = 0; pass < 3; ++pass)
      write(out / "converter" / (scan.name + "-pass" + std::to_string(pass)), framed({pass, 18, 0xE6, 6}, scan.file));
    write(out / "advisor" / (scan.name + "-switch1"), framed({0, 255}, scan.file));
    write(out / "advisor" / (scan.name + "-switch2"), framed(framed({1, 164}, settingsFile(164, 18, -26, 6)), scan.file));
    write(out / "advisor" / (scan.name + "-prompted"), framed({2, 255}, scan.file));
    write(out / "advisor" / (scan.name + "-prompted-once"), framed(framed({3, 200}, settingsFile(200, 16, 4, 0)), scan.file));
  }
  for (const auto& image : images) {
    write(out / "header" / image.name, image.file);
    const unsigned height = wordOf(image.file, 10) + 1u;
    const Bytes rows(image.file.begin(), image.file.end() - 769);
    write(out / "rows" / (image.name + "-bytes"), rowsFrame(rows, 2, height));
    write(out / "rows" / (image.name + "-encode"), rowsFrame(rows, 4, height));
    for (std::uint8_t pass = 3; pass < 7; ++pass)
      write(out / "converter" / (image.name + "-pass" + std::to_string(pass)), framed({pass, 0, 0, 0}, image.file));
  }
  write(out / "settings" / "empty", {});
  write(out / "settings" / "10-bytes", settingsFile(10, 18, -26, 6));
  write(out / "settings" / "164-bytes", settingsFile(164, 18, -26, 6));
  write(out / "settings" / "200-bytes", settingsFile(200, 12, 121, 32));
  return 0;
}
