#pragma once
// The multi-page fax container, DCX: a page table, then whole PCX files.
//
//   offset 0   the number 987654321 (bytes B1 68 DE 3A)
//   offset 4   up to 1024 page offsets, 32-bit, the list ending at the
//              first 0 (written with all 1024 entries, zeros after the
//              last page, so the first page starts at byte 4100)
//   each page  a whole PCX file (header, rows, a 256-colour page's palette
//              block) from its offset to the next greater one, or to the
//              end of the file
//
// The table is read by offset, so a DCX read from a pipe is first copied to
// a file (platform/image_files.h). Pages are then read one at a time from
// the same file. Here the table is read from and made as bytes.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "pcx/pcx_header.h"

namespace pcx {

inline constexpr std::uint32_t kDcxNumber = 987654321;
inline constexpr std::size_t kDcxMostPages = 1024;
// The number and the 1024 entries: where the first page of a written DCX starts.
inline constexpr std::size_t kDcxTableSize = 4 + 4 * kDcxMostPages;

// Where one page's bytes lie in its file: start up to, not including, end.
struct PageRange {
  std::int64_t start = 0;
  std::int64_t end = 0;
};

// The pages of a DCX as its table gives them.
struct DcxPages {
  std::array<std::uint32_t, kDcxMostPages> offsets{};
  std::size_t count = 0;
  std::int64_t fileEnd = 0;
};

// The bytes a file starts with, as many as it holds of a header's 128
// (the rest zero), read from its current position.
struct FirstBytes {
  PcxHeader header;
  std::size_t length = 0;

  // The bytes read.
  std::span<const std::uint8_t> bytes() const { return std::span(header.bytes.data(), length); }
};

// Whether a file starting with these bytes is a DCX: its first four are the
// DCX number, whatever its name.
bool isDcx(const FirstBytes& first);

// What reading a page table found.
enum class PageTableRead {
  whole,
  // Cut short, no page listed, offsets that do not rise strictly, the first
  // page inside the table (which ends after its closing 0, or at byte 4100
  // with 1024 pages), or a page outside the file or too short to hold a
  // PCX header.
  damaged,
  // All 1024 entries name pages, yet the first page starts past byte 4100
  // and the word there is not a closing 0: the table goes on past the
  // 1024 entries a DCX may have.
  tooManyPages,
};

// The page table of a DCX of fileSize bytes, from the bytes that follow
// its number: entries holds got of them (a short file, fewer than the
// 4100 asked for, entries.size()). A table of 1024 pages is whole when the
// first page starts at byte 4100, as this system writes it, or a closing 0
// follows the last entry.
PageTableRead parsePageTable(std::span<const std::uint8_t, kDcxTableSize> entries, std::int64_t got,
                             std::int64_t fileSize, DcxPages& pages);

// The byte range of page k (k < pages.count).
PageRange pageRange(const DcxPages& pages, std::size_t k);

// The DCX number and a table of all 1024 entries, the given page offsets
// first and zeros after them: the first bytes of a DCX that is written.
std::array<std::uint8_t, kDcxTableSize> makePageTable(std::span<const std::uint32_t> offsets);

}  // namespace pcx
