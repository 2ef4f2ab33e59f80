// The fast row codec and cell reduction over arbitrary bytes and header
// sizes, held against the plain codec, all in memory.
//
// Input layout:
//   0..1  Xmax (little-endian), so the width is any 16-bit value
//   2..3  BytesPerLine
//   4     bit 0: white-first colour map (a scan's bits read inverted)
//         bits 1..2: 0 scan lines to cell rows, 1 8-bit rows, 2 encode,
//         3 the lines of a colour image (byte 6 below)
//         bit 3: the image data ends halfway through the coded bytes
//         bits 4..7: 0 for coded bytes in the streams' blocks, as files are
//         read, or n for blocks of 7n - 6 bytes (1, 8, .. 99)
//   5     bits 0..6: rows wanted, less one; bit 7: the rows are stored as
//         they are (Encoding 0), not coded (the encoding ignores it)
//   6..   coded bytes (for encoding: the coded rows whose values are encoded;
//         for colour lines, byte 6 is the layout, modulo 7, of 3 or 4 planes
//         of 8 bits, 4 planes of 1 bit, 1 plane of 4 or 2 bits, 3 or 2
//         planes of 1 bit, and the coded bytes follow it)

#include <algorithm>
#include <vector>

#include "fuzz_support.h"
#include "pcx/byte_io.h"
#include "pcx/colour_lines.h"
#include "pcx/fast/row_codec_fast.h"
#include "pcx/pcx_header.h"
#include "pcx/row_codec_plain.h"
#include "platform/file_streams.h"
#include "support/block_streams.h"

namespace {

constexpr std::size_t kHeaderBytes = 6;
// A harness limit, not a product one: decoded bytes per input, so one run
// stays fast whatever sizes the header claims.
constexpr std::size_t kWorkLimit = std::size_t{1} << 15;

struct Setup {
  pcx::PcxHeader header;
  int operation = 0;
  std::size_t rowsWanted = 1;
  pcx::RowCoding coding = pcx::RowCoding::runLength;
  std::size_t blockSize = platform::kStreamBlockSize;
  std::span<const std::uint8_t> coded;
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
  if ((flags >> 4) != 0) setup.blockSize = 7u * (flags >> 4) - 6u;
  setup.rowsWanted = std::size_t{fuzz::byteAt(data, 5) & 0x7Fu} + 1;
  if ((fuzz::byteAt(data, 5) & 0x80) != 0) setup.coding = pcx::RowCoding::stored;
  setup.header.bytes[pcx::field::kEncoding] = setup.coding == pcx::RowCoding::stored ? 0 : 1;
  setup.coded = fuzz::from(data, kHeaderBytes);
  if ((flags & 8) != 0) setup.coded = setup.coded.first(setup.coded.size() / 2);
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

// Decodes the next line of fast and of plain with each codec (fast 8-bit
// rows with decodeFast), and holds the two to the same overrun and the same
// bytes; false once both ran past the coded bytes, where the lines are not
// compared.
bool decodeBothWays(pcx::RowCoding coding, pcx::BlockSource& fast, pcx::BlockSource& plain,
                    std::span<std::uint8_t> line, std::span<std::uint8_t> expected,
                    pcx::fast::ByteRowDecoder decodeFast = pcx::fast::decodeByteRow) {
  switch (coding) {
    case pcx::RowCoding::runLength:
      decodeFast(fast, line);
      pcx::plain::decodeByteRow(plain, expected);
      break;
    case pcx::RowCoding::stored:
      pcx::fast::readStoredRow(fast, line);
      pcx::plain::readStoredRow(plain, expected);
      break;
  }
  FUZZ_EXPECT(fast.overrun == plain.overrun);
  if (fast.overrun) return false;
  FUZZ_EXPECT(std::equal(line.begin(), line.end(), expected.begin(), expected.end()));
  return true;
}

void checkCellRows(Setup& setup) {
  setup.header.bytes[pcx::field::kBitsPerPixel] = 1;
  const pcx::ScanLines scan = pcx::makeScanLines(setup.header);
  FUZZ_EXPECT(scan.coding == setup.coding);
  pcx::CellRowScratch scratch = pcx::fast::makeCellRowScratch(scan);
  const std::size_t rows = rowsWithinLimit(setup, 6 * scan.lineBytes);
  std::vector<std::uint8_t> levels(scan.cells), expected(scan.cells);
  pcx::BlockSource fast, plain;
  fast.reset(setup.coded, setup.blockSize);
  plain.reset(setup.coded, setup.blockSize);
  for (std::size_t r = 0; r < rows; ++r) {
    pcx::fast::readCellRow(fast, scan, scratch, levels);
    pcx::plain::readCellRow(plain, scan, scratch, expected);
    FUZZ_EXPECT(fast.overrun == plain.overrun);
    if (fast.overrun) return;  // the drivers stop at a truncated row
    FUZZ_EXPECT(levels == expected);
  }
}

void checkByteRows(Setup& setup) {
  setup.header.bytes[pcx::field::kBitsPerPixel] = 8;
  const std::size_t length = pcx::rowPlaneBytes(setup.header);
  const std::size_t rows = rowsWithinLimit(setup, length);
  // The fast decoder's row is followed by exactly the slack it may use, so
  // that a store past it is caught.
  std::vector<std::uint8_t> storage(length + pcx::kByteRowSlack), expected(length);
  const auto row = std::span(storage).first(length);
  // Every form of the fast decoder that the processor runs.
  for (const auto& form : pcx::fast::byteRowDecoderForms()) {
    if (!pcx::processorRuns(form.form)) continue;
    pcx::BlockSource fast, plain;
    fast.reset(setup.coded, setup.blockSize);
    plain.reset(setup.coded, setup.blockSize);
    for (std::size_t r = 0; r < rows; ++r)
      if (!decodeBothWays(setup.coding, fast, plain, row, expected, form.entry)) break;
  }
}

// A colour image's lines, all planes of a row decoded as one line, held
// against the plain codec, then taken apart into pixels.
void checkColourLines(Setup& setup) {
  struct Shape {
    std::uint8_t planes, bits;
  };
  constexpr Shape kShapes[] = {{3, 8}, {4, 8}, {4, 1}, {1, 4}, {1, 2}, {3, 1}, {2, 1}};
  const Shape shape = kShapes[fuzz::byteAt(setup.coded, 0) % std::size(kShapes)];
  setup.coded = fuzz::from(setup.coded, 1);
  setup.header.bytes[pcx::field::kNPlanes] = shape.planes;
  setup.header.bytes[pcx::field::kBitsPerPixel] = shape.bits;
  const pcx::ColourLines lines = pcx::makeColourLines(setup.header);
  FUZZ_EXPECT(lines.planes == shape.planes && lines.planeBytes >= (lines.width * shape.bits + 7) / 8);
  FUZZ_EXPECT(lines.coding == setup.coding && lines.lineBytes() == pcx::rowBytes(setup.header));
  const std::size_t rows = rowsWithinLimit(setup, lines.lineBytes());
  // The fast decoder's line is followed by exactly the slack it may use.
  std::vector<std::uint8_t> storage(lines.lineBytes() + pcx::kByteRowSlack), expected(lines.lineBytes()),
      indices(lines.width);
  const auto line = std::span(storage).first(lines.lineBytes());
  pcx::BlockSource fast, plain;
  fast.reset(setup.coded, setup.blockSize);
  plain.reset(setup.coded, setup.blockSize);
  for (std::size_t r = 0; r < rows; ++r) {
    if (!decodeBothWays(setup.coding, fast, plain, line, expected)) return;
    if (lines.kind == pcx::PcxKind::trueColour) {
      const pcx::TrueColourPlanes planes = pcx::trueColourPlanes(lines, line);
      FUZZ_EXPECT(planes.red.size() == lines.width &&
                  planes.blue.data() + lines.width <= line.data() + line.size());
    } else {
      pcx::unpackColourIndices(lines, line, indices);
      for (const std::uint8_t index : indices) FUZZ_EXPECT(index < (1u << (shape.planes * shape.bits)));
    }
  }
}

// Rows of values below 192 (the coded rows of the input, each value taken
// modulo 192) must encode exactly as the plain encoder does, in the same
// blocks, and decode back.
void checkEncoding(Setup& setup) {
  setup.header.bytes[pcx::field::kBitsPerPixel] = 8;
  const std::size_t length = pcx::rowPlaneBytes(setup.header);
  const std::size_t rows = rowsWithinLimit(setup, length);
  pcx::ByteSource source = pcx::memorySource(setup.coded);
  std::vector<std::vector<std::uint8_t>> values;
  // A sink for each form of the fast encoder that the processor runs.
  std::vector<pcx::fast::RowEncoder> encoders;
  for (const auto& form : pcx::fast::rowEncoderForms())
    if (pcx::processorRuns(form.form)) encoders.push_back(form.entry);
  std::vector<pcx::BlockSink> fast(encoders.size());
  pcx::BlockSink plain;
  for (auto& sink : fast) sink.reset(setup.blockSize);
  plain.reset(setup.blockSize);
  for (std::size_t r = 0; r < rows; ++r) {
    std::vector<std::uint8_t> row(length);
    pcx::plain::decodeByteRow(source, row);
    for (auto& value : row) value = static_cast<std::uint8_t>(value % 192);
    const std::size_t before = plain.sent.size() + plain.used;
    for (std::size_t k = 0; k < encoders.size(); ++k) encoders[k](fast[k], row);
    pcx::plain::encodeRow(plain, row);
    FUZZ_EXPECT(plain.sent.size() + plain.used - before <= length);
    for (const auto& sink : fast) FUZZ_EXPECT(sink.sent == plain.sent && sink.used == plain.used);
    values.push_back(std::move(row));
  }
  for (auto& sink : fast) sink.flush();
  plain.flush();
  for (const auto& sink : fast) FUZZ_EXPECT(!sink.failed && sink.sent == plain.sent);
  pcx::ByteSource back = pcx::memorySource(plain.sent);
  std::vector<std::uint8_t> row(length);
  for (const auto& expected : values) {
    pcx::plain::decodeByteRow(back, row);
    FUZZ_EXPECT(row == expected);
  }
  FUZZ_EXPECT(!back.overrun && back.available() == 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Setup setup = readSetup(std::span(data, size));
  switch (setup.operation) {
    case 1: checkByteRows(setup); break;
    case 2: checkEncoding(setup); break;
    case 3: checkColourLines(setup); break;
    default: checkCellRows(setup); break;
  }
  return 0;
}
