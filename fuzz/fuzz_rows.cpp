// The row codec and the cell reduction over arbitrary bytes and header
// sizes, held against the plain codec of pcx_oracle.h.
//
// Input layout:
//   0..1  Xmax (little-endian), so the width is any 16-bit value
//   2..3  BytesPerLine
//   4     bit 0: white-first colour map (a scan's bits read inverted)
//         bits 1..2: 0 or 3 scan lines to cell rows, 1 8-bit rows, 2 encode
//         bit 3: the image data ends halfway through the coded bytes
//   5     rows wanted, less one
//   6..   coded bytes (for encoding: the coded rows whose values are encoded)

#include <algorithm>
#include <cstdio>

#include "fuzz_support.h"
#include "pcx/pcx_header.h"
#include "pcx/row_codec.h"
#include "pcx_oracle.h"

namespace {

constexpr char kCodedName[] = "rows.bin";
constexpr char kEncodedName[] = "encoded.bin";
constexpr std::size_t kHeaderBytes = 6;
// A harness limit, not a product one: decoded bytes per input, so one run
// stays fast whatever sizes the header claims.
constexpr std::size_t kWorkLimit = std::size_t{1} << 15;

struct Setup {
  pcx::PcxHeader header;
  int operation = 0;
  std::size_t rowsWanted = 1;
  std::span<const std::uint8_t> coded;
  long imageEnd = -1;  // -1: the file's end
};

Setup readSetup(std::span<const std::uint8_t> data) {
  Setup setup;
  setup.header.setWord(pcx::field::kXmax, static_cast<std::uint16_t>(fuzz::wordAt(data, 0)));
  setup.header.setWord(pcx::field::kBytesPerLine, static_cast<std::uint16_t>(fuzz::wordAt(data, 2)));
  const std::uint8_t flags = fuzz::byteAt(data, 4);
  if ((flags & 1) != 0) {
    // Entry 0 white, entry 1 black.
    std::fill_n(setup.header.bytes.begin() + pcx::field::kColormap, 3, std::uint8_t{255});
  }
  setup.operation = (flags >> 1) & 3;
  setup.rowsWanted = std::size_t{fuzz::byteAt(data, 5)} + 1;
  setup.coded = fuzz::from(data, kHeaderBytes);
  if ((flags & 8) != 0) {
    setup.imageEnd = static_cast<long>(setup.coded.size() / 2);
    setup.coded = setup.coded.first(setup.coded.size() / 2);
  }
  setup.header.bytes[pcx::field::kNPlanes] = 1;
  return setup;
}

// Rows to decode: as many as wanted within the limit, at least one, none
// when one row alone would be far beyond it (the whole-run harnesses take
// the widest rows).
std::size_t rowsWithinLimit(const Setup& setup, std::size_t bytesPerRow) {
  if (bytesPerRow > 2 * kWorkLimit) return 0;
  return std::min(setup.rowsWanted,
                  std::max<std::size_t>(1, kWorkLimit / std::max<std::size_t>(1, bytesPerRow)));
}

struct OpenFile {
  std::FILE* file;
  explicit OpenFile(const char* name, const char* mode) : file(std::fopen(name, mode)) {
    if (file == nullptr) fuzz::broken("cannot open a harness file");
  }
  ~OpenFile() { std::fclose(file); }
};

void checkCellRows(Setup& setup) {
  setup.header.bytes[pcx::field::kBitsPerPixel] = 1;
  pcx::ScanLines scan = pcx::makeScanLines(setup.header);
  const std::size_t width = pcx::pcxImageSize(setup.header).width;
  const std::size_t rows = rowsWithinLimit(setup, 6 * scan.lineBytes);
  std::vector<std::uint8_t> levels(scan.cells);
  const OpenFile input(kCodedName, "rb");
  pcx::InputStream in;
  in.reset(input.file, setup.imageEnd);
  fuzz::ByteReader reference{setup.coded};
  for (std::size_t r = 0; r < rows; ++r) {
    pcx::readCellRow(in, scan, levels);
    const fuzz::Bytes expected = fuzz::cellRow(reference, width, scan.lineBytes, scan.inverted);
    FUZZ_EXPECT(in.overrun == reference.ranOut);
    if (in.overrun) return;  // the drivers stop at a truncated row
    FUZZ_EXPECT(levels == expected);
  }
}

void checkByteRows(Setup& setup) {
  setup.header.bytes[pcx::field::kBitsPerPixel] = 8;
  const std::size_t length = pcx::byteRowLength(setup.header);
  const std::size_t rows = rowsWithinLimit(setup, length);
  std::vector<std::uint8_t> row(length);
  const OpenFile input(kCodedName, "rb");
  pcx::InputStream in;
  in.reset(input.file, setup.imageEnd);
  fuzz::ByteReader reference{setup.coded};
  for (std::size_t r = 0; r < rows; ++r) {
    pcx::decodeByteRow(in, row);
    const fuzz::Bytes expected = fuzz::decodeRow(reference, length);
    FUZZ_EXPECT(in.overrun == reference.ranOut);
    if (in.overrun) return;
    FUZZ_EXPECT(row == expected);
  }
}

// Rows of values below 192 (the coded rows of the input, each value taken
// modulo 192) must encode exactly as the plain encoder does and decode back.
void checkEncoding(Setup& setup) {
  setup.header.bytes[pcx::field::kBitsPerPixel] = 8;
  const std::size_t length = pcx::byteRowLength(setup.header);
  const std::size_t rows = rowsWithinLimit(setup, length);
  fuzz::ByteReader source{setup.coded};
  std::vector<fuzz::Bytes> values;
  fuzz::Bytes expected;
  {
    const OpenFile output(kEncodedName, "wb");
    pcx::OutputStream out;
    out.reset(output.file);
    for (std::size_t r = 0; r < rows; ++r) {
      fuzz::Bytes row = fuzz::decodeRow(source, length);
      for (auto& value : row) value = static_cast<std::uint8_t>(value % 192);
      pcx::encodeRow(out, row);
      const fuzz::Bytes code = fuzz::encodeRow(row);
      FUZZ_EXPECT(code.size() <= length);
      expected.insert(expected.end(), code.begin(), code.end());
      values.push_back(std::move(row));
    }
    out.flush();
    FUZZ_EXPECT(!out.failed);
  }
  fuzz::Bytes written;
  if (!fuzz::readFile(kEncodedName, written)) fuzz::broken("cannot read the encoded rows");
  FUZZ_EXPECT(written == expected);
  fuzz::ByteReader back{written};
  for (const auto& row : values) FUZZ_EXPECT(fuzz::decodeRow(back, length) == row);
  FUZZ_EXPECT(!back.ranOut && back.at == written.size());
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::enterPrivateDirectory();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Setup setup = readSetup(std::span(data, size));
  fuzz::writeFile(kCodedName, fuzz::from(std::span(data, size), kHeaderBytes));
  switch (setup.operation) {
    case 1: checkByteRows(setup); break;
    case 2: checkEncoding(setup); break;
    default: checkCellRows(setup); break;
  }
  return 0;
}
