// The header and palette block rules on arbitrary bytes: the input is a
// whole file. Its first 128 bytes (zero where it is shorter) are the header;
// the palette block is looked for at its end, through a real file.

#include <algorithm>
#include <cstdio>

#include "fuzz_support.h"
#include "pcx/pcx_header.h"
#include "pcx/row_codec.h"
#include "platform/image_files.h"

namespace {

constexpr char kFileName[] = "image.pcx";

// Offsets that makeGrayHeader writes; every other byte must survive.
bool rewrittenByGrayHeader(std::size_t offset) {
  constexpr std::size_t kWritten[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 14, 66, 67, 68};
  return std::find(std::begin(kWritten), std::end(kWritten), offset) != std::end(kWritten);
}

void checkHeaderRules(const pcx::PcxHeader& header) {
  const std::uint8_t planes = header.bytes[65];
  const std::uint8_t bits = header.bytes[3];
  const pcx::PcxKind kind = pcx::classifyPcx(header);
  FUZZ_EXPECT((kind == pcx::PcxKind::monochrome) == (planes == 1 && bits == 1));
  FUZZ_EXPECT((kind == pcx::PcxKind::colour256) == (planes == 1 && bits == 8));

  // Scans and 256-colour images from the origin, the other kinds by their
  // window.
  const bool byWindow = kind != pcx::PcxKind::unrecognised && kind != pcx::PcxKind::monochrome &&
                        kind != pcx::PcxKind::colour256;
  const auto extent = [&](std::size_t minimum, std::size_t maximum) -> std::size_t {
    if (!byWindow) return (fuzz::wordAt(header.bytes, maximum) + 1) & 0xFFFFu;
    if (fuzz::wordAt(header.bytes, minimum) > fuzz::wordAt(header.bytes, maximum)) return 0;
    return (fuzz::wordAt(header.bytes, maximum) - fuzz::wordAt(header.bytes, minimum) + 1) & 0xFFFFu;
  };
  const pcx::ImageSize size = pcx::pcxImageSize(header);
  FUZZ_EXPECT(size.width == extent(4, 8));
  FUZZ_EXPECT(size.height == extent(6, 10));
  FUZZ_EXPECT((pcx::rowCoding(header) == pcx::RowCoding::stored) == (header.bytes[2] == 0));
  const pcx::ImageSize reduced = pcx::reducedSize(size);
  FUZZ_EXPECT(reduced.width == size.width / 6 && reduced.height == size.height / 6);

  pcx::PcxHeader gray = header;
  pcx::makeGrayHeader(gray, reduced);
  for (std::size_t i = 0; i < pcx::kHeaderSize; ++i)
    if (!rewrittenByGrayHeader(i)) FUZZ_EXPECT(gray.bytes[i] == header.bytes[i]);
  FUZZ_EXPECT(gray.bytes[1] == 5 && gray.bytes[2] == 1 && gray.bytes[3] == 8 && gray.bytes[14] == 224 &&
              gray.bytes[68] == 1);
  // The scan is read from column 0 and row 0, so the output window starts there.
  FUZZ_EXPECT(fuzz::wordAt(gray.bytes, 4) == 0 && fuzz::wordAt(gray.bytes, 6) == 0);
  FUZZ_EXPECT(fuzz::wordAt(gray.bytes, 8) == ((reduced.width + 0xFFFFu) & 0xFFFFu));
  FUZZ_EXPECT(fuzz::wordAt(gray.bytes, 10) == ((reduced.height + 0xFFFFu) & 0xFFFFu));
  FUZZ_EXPECT(fuzz::wordAt(gray.bytes, 66) == reduced.width);
  // The rewritten header of a monochrome scan must classify as 256-colour,
  // or the converter's own output would not read back.
  if (kind == pcx::PcxKind::monochrome) FUZZ_EXPECT(pcx::classifyPcx(gray) == pcx::PcxKind::colour256);

  // Equal map entries (an all-zero map among them) keep the plain bit rule.
  const bool inverted = pcx::scanBitsInverted(header);
  if (std::equal(header.bytes.begin() + 16, header.bytes.begin() + 19, header.bytes.begin() + 19))
    FUZZ_EXPECT(!inverted);

  // Lines and cells as the header gives them: a scan's lines floor(width / 8)
  // bytes at least, every other plane ceil(width x bits / 8).
  const pcx::ScanLines scan = pcx::makeScanLines(header);
  const std::size_t needed =
      planes == 1 && bits == 1 ? size.width / 8u : (std::size_t{size.width} * bits + 7) / 8;
  FUZZ_EXPECT(pcx::rowPlaneBytes(header) == std::max<std::size_t>(fuzz::wordAt(header.bytes, 66), needed));
  FUZZ_EXPECT(pcx::rowBytes(header) == planes * pcx::rowPlaneBytes(header));
  if (kind == pcx::PcxKind::monochrome) FUZZ_EXPECT(scan.lineBytes == pcx::rowPlaneBytes(header));
  FUZZ_EXPECT(scan.cells == reduced.width);
  FUZZ_EXPECT(scan.inverted == inverted);
}

void checkPaletteBlock(std::span<const std::uint8_t> data) {
  fuzz::writeFile(kFileName, data);
  std::FILE* file = std::fopen(kFileName, "rb");
  if (file == nullptr) fuzz::broken("cannot open the file just written");

  const pcx::PcxHeader header = platform::readPcxHeader(file);
  const std::size_t headerBytes = std::min(data.size(), pcx::kHeaderSize);
  FUZZ_EXPECT(std::equal(
      data.begin(), data.begin() + static_cast<std::ptrdiff_t>(headerBytes), header.bytes.begin()));
  FUZZ_EXPECT(std::all_of(header.bytes.begin() + static_cast<std::ptrdiff_t>(headerBytes),
                          header.bytes.end(),
                          [](std::uint8_t b) { return b == 0; }));
  checkHeaderRules(header);

  pcx::PaletteBlock block;
  std::int64_t imageEnd = -1;
  const bool found = platform::readPaletteBlock(file, block, imageEnd);
  const bool longEnough = data.size() >= pcx::kHeaderSize + pcx::kPaletteBlockSize;
  const std::size_t blockAt = longEnough ? data.size() - pcx::kPaletteBlockSize : 0;
  FUZZ_EXPECT(found == (longEnough && data[blockAt] == pcx::kPaletteMarker));
  if (found) {
    FUZZ_EXPECT(imageEnd == static_cast<std::int64_t>(blockAt));
    FUZZ_EXPECT(std::equal(
        block.bytes.begin(), block.bytes.end(), data.begin() + static_cast<std::ptrdiff_t>(blockAt)));
  }
  std::fclose(file);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::enterPrivateDirectory();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  checkPaletteBlock(std::span(data, size));
  return 0;
}
