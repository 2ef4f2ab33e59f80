/*
 * Recognises a DCX, checks its page table and makes the table of a new one. parsePageTable fills
 * the DcxPages that pageRange then reads, and uses pageRange itself for its last check. The pages
 * may be relied on only when the result is whole, since a damaged table can leave them partly
 * filled.
 */
#include "pcx/dcx.h"

#include "pcx/words.h"

namespace pcx {

bool isDcx(const FirstBytes& first) {
  return first.length >= 4 && readLittleField<std::uint32_t>(first.header.bytes.data()) == kDcxNumber;
}

PageTableRead parsePageTable(std::span<const std::uint8_t, kDcxTableSize> entries, std::int64_t got,
                             std::int64_t fileSize, DcxPages& pages) {
  pages.fileEnd = fileSize;
  const auto entry = [&entries](std::size_t k) {
    return readLittleField<std::uint32_t>(entries.data() + 4 * k);
  };
  pages.count = 0;
  bool closed = false;
  for (std::size_t k = 0; k < kDcxMostPages; ++k) {
    // An entry the file does not hold whole: the table is cut short.
    if (static_cast<std::int64_t>(4 * k + 4) > got) return PageTableRead::damaged;
    const std::uint32_t offset = entry(k);
    if (offset == 0) {
      closed = true;
      break;
    }
    pages.offsets[k] = offset;
    pages.count = k + 1;
  }
  if (pages.count == 0) return PageTableRead::damaged;
  // Two pages and their closing 0 end at 4 + 4 * 3 = 16, the earliest byte where the first page
  // may start.
  std::int64_t tableEnd = closed ? static_cast<std::int64_t>(4 + 4 * (pages.count + 1))
                                 : static_cast<std::int64_t>(kDcxTableSize);
  if (!closed && pages.offsets[0] > kDcxTableSize) {
    // A word the file does not hold leaves the first page outside it.
    const bool wordHeld = got >= static_cast<std::int64_t>(kDcxTableSize);
    // The entries begin after the DCX number, so entry 1024 is the word at file offset 4100. If it
    // is 0 it closes the list, and the first page may not start before 4104.
    if (wordHeld && entry(kDcxMostPages) != 0) return PageTableRead::tooManyPages;
    tableEnd += 4;
  }
  if (static_cast<std::int64_t>(pages.offsets[0]) < tableEnd) return PageTableRead::damaged;
  for (std::size_t k = 0; k < pages.count; ++k) {
    // Offsets that fall or repeat give a negative or zero length, so this one comparison rejects
    // them too; signed 64-bit arithmetic keeps the difference from wrapping.
    const PageRange page = pageRange(pages, k);
    // Rising offsets, the last inside the file, and a header's room in each.
    if (page.end - page.start < static_cast<std::int64_t>(kHeaderSize)) return PageTableRead::damaged;
  }
  return PageTableRead::whole;
}

PageRange pageRange(const DcxPages& pages, std::size_t k) {
  const std::int64_t start = static_cast<std::int64_t>(pages.offsets[k]);
  const std::int64_t end =
      k + 1 < pages.count ? static_cast<std::int64_t>(pages.offsets[k + 1]) : pages.fileEnd;
  return {start, end};
}

std::array<std::uint8_t, kDcxTableSize> makePageTable(std::span<const std::uint32_t> offsets) {
  std::array<std::uint8_t, kDcxTableSize> table{};
  writeLittleField(table.data(), kDcxNumber);
  for (std::size_t k = 0; k < offsets.size() && k < kDcxMostPages; ++k)
    writeLittleField(table.data() + 4 + 4 * k, offsets[k]);
  return table;
}

}  // namespace pcx
