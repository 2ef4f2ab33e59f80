#include "pcx/dcx.h"

#include <sys/stat.h>

#include "pcx/file.h"
#include "pcx/words.h"

namespace pcx {

FirstBytes readFirstBytes(std::FILE* file) {
  FirstBytes first;
  first.length = std::fread(first.header.bytes.data(), 1, kHeaderSize, file);
  return first;
}

bool isDcx(const FirstBytes& first) {
  return first.length >= 4 && readLittleField<std::uint32_t>(first.header.bytes.data()) == kDcxNumber;
}

PageTableRead readPageTable(std::FILE* file, DcxPages& pages) {
  struct stat status {};
  if (::fstat(::fileno(file), &status) != 0) return PageTableRead::damaged;
  pages.fileEnd = static_cast<long>(status.st_size);
  // The 1024 entries and the word after them, which closes a full table
  // whose first page does not follow it at once.
  std::array<std::uint8_t, kDcxTableSize> entries{};
  const long got = readAt(::fileno(file), entries, 4);
  const auto entry = [&entries](std::size_t k) {
    return readLittleField<std::uint32_t>(entries.data() + 4 * k);
  };
  pages.count = 0;
  bool closed = false;
  for (std::size_t k = 0; k < kDcxMostPages; ++k) {
    // An entry the file does not hold whole: the table is cut short.
    if (static_cast<long>(4 * k + 4) > got) return PageTableRead::damaged;
    const std::uint32_t offset = entry(k);
    if (offset == 0) {
      closed = true;
      break;
    }
    pages.offsets[k] = offset;
    pages.count = k + 1;
  }
  if (pages.count == 0) return PageTableRead::damaged;
  long tableEnd = closed ? static_cast<long>(4 + 4 * (pages.count + 1)) : static_cast<long>(kDcxTableSize);
  if (!closed && pages.offsets[0] > kDcxTableSize) {
    // A word the file does not hold leaves the first page outside it.
    const bool wordHeld = got >= static_cast<long>(kDcxTableSize);
    if (wordHeld && entry(kDcxMostPages) != 0) return PageTableRead::tooManyPages;
    tableEnd += 4;
  }
  if (static_cast<long>(pages.offsets[0]) < tableEnd) return PageTableRead::damaged;
  for (std::size_t k = 0; k < pages.count; ++k) {
    const PageRange page = pageRange(pages, k);
    // Rising offsets, the last inside the file, and a header's room in each.
    if (page.end - page.start < static_cast<long>(kHeaderSize)) return PageTableRead::damaged;
  }
  return PageTableRead::whole;
}

PageRange pageRange(const DcxPages& pages, std::size_t k) {
  const long start = static_cast<long>(pages.offsets[k]);
  const long end = k + 1 < pages.count ? static_cast<long>(pages.offsets[k + 1]) : pages.fileEnd;
  return {start, end};
}

PcxHeader readPageHeader(std::FILE* file, PageRange page) {
  PcxHeader header;
  readAt(::fileno(file), header.bytes, page.start);
  return header;
}

bool readPagePalette(std::FILE* file, PageRange page, PaletteBlock& block, long& imageEnd) {
  if (page.end - page.start < static_cast<long>(kHeaderSize + kPaletteBlockSize)) return false;
  const long at = page.end - static_cast<long>(kPaletteBlockSize);
  if (readAt(::fileno(file), block.bytes, at) != static_cast<long>(kPaletteBlockSize)) return false;
  if (block.bytes[0] != kPaletteMarker) return false;
  imageEnd = at;
  return true;
}

std::array<std::uint8_t, kDcxTableSize> makePageTable(std::span<const std::uint32_t> offsets) {
  std::array<std::uint8_t, kDcxTableSize> table{};
  writeLittleField(table.data(), kDcxNumber);
  for (std::size_t k = 0; k < offsets.size() && k < kDcxMostPages; ++k)
    writeLittleField(table.data() + 4 + 4 * k, offsets[k]);
  return table;
}

bool writePageTable(std::FILE* file, std::span<const std::uint32_t> offsets) {
  return writeAt(::fileno(file), makePageTable(offsets), 0);
}

}  // namespace pcx
