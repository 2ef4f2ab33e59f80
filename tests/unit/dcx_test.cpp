/*
 * Checks how a DCX page table is read, written and recognised. Byte vectors built here or by the
 * fixture go into temporary files, which the platform readers then take apart, so the offsets
 * under test are real file positions. One table of cases moves each offset or file end by a byte
 * around its bound, and a second test follows a two-page file from its number through table and
 * page range to the stream. The last test needs no file: it fills the first bytes by hand.
 */
#include "pcx/dcx.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <vector>

#include "platform/file_streams.h"
#include "platform/image_files.h"
#include "support/pcx_fixture.h"

namespace {

using fixture::Bytes;

// Closing also removes the file, since tmpfile deletes its file on close; unique_ptr skips the
// call for a null pointer.
struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// The flush and rewind leave the file at byte 0 with everything written, ready for reading through
// the same handle.
File fileOf(const Bytes& bytes) {
  File file(std::tmpfile());
  std::fwrite(bytes.data(), 1, bytes.size(), file.get());
  std::fflush(file.get());
  std::rewind(file.get());
  return file;
}

// Writes the low byte first whatever the host's byte order: 4100, which is 0x1004, becomes 04 10
// 00 00. The four bytes must already exist in the vector.
void putLong(Bytes& bytes, std::size_t at, std::uint32_t value) {
  for (std::size_t i = 0; i < 4; ++i) bytes[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

// The DCX number, the given table entries, and filler up to size.
Bytes table(std::vector<std::uint32_t> entries, std::size_t size) {
  // Room for every entry comes first, even past the wanted size, so that putLong stays inside the
  // vector.
  Bytes bytes(std::max(size, 4 + 4 * entries.size()), 0x55);
  putLong(bytes, 0, 987654321);
  for (std::size_t k = 0; k < entries.size(); ++k) putLong(bytes, 4 + 4 * k, entries[k]);
  // This is what cuts a table short: two entries need 12 bytes, and a size of 11 drops the last
  // byte of the closing 0.
  bytes.resize(size);
  return bytes;
}

// 1024 entries that all name pages, the first at `first`, each page 128
// bytes; `more` further entries, or a closing 0 when there are none.
Bytes fullTable(std::uint32_t first, std::size_t more) {
  std::vector<std::uint32_t> entries(1024 + more);
  for (std::size_t k = 0; k < entries.size(); ++k) entries[k] = static_cast<std::uint32_t>(first + 128 * k);
  if (more == 0) entries.push_back(0);
  // The file ends 128 bytes after the last offset, so the last page is exactly a header long and
  // only the table itself can be at fault.
  return table(entries, first + 128 * (1024 + more));
}

// Each bound of the table checked from both sides: one byte across it
// turns a good table into a damaged one, or a full one into one that lists
// more pages than a DCX may.
TEST(PageTable, EveryBoundHoldsToTheByte) {
  using Read = pcx::PageTableRead;
  // 1024 entries end at 4 + 4 * 1024 = 4100, so a first page at 4099 overlaps the last entry by
  // one byte. Only that entry is changed; the other offsets still rise by at least 128.
  Bytes earlyFirst = fullTable(4100, 0);
  putLong(earlyFirst, 4, 4099);
  // In the first case the number and three entries fill 4 + 12 = 16 bytes, the pages start at 16
  // and 144, and the second ends at 272 with exactly 128 bytes. Cases that are refused leave pages
  // at 0, which is not compared.
  const struct {
    const char* what;
    Bytes file;
    Read read;
    std::size_t pages = 0;
  } cases[] = {
      {"two pages, the first right after the closing 0", table({16, 144, 0}, 272), Read::whole, 2},
      {"two pages, the first on the closing 0", table({15, 144, 0}, 272), Read::damaged},
      {"last page a header long", table({16, 144, 0}, 272), Read::whole, 2},
      {"last page a byte short of a header", table({16, 144, 0}, 271), Read::damaged},
      {"a page a byte short of a header", table({16, 143, 0}, 272), Read::damaged},
      {"the same offset twice", table({16, 16, 0}, 272), Read::damaged},
      {"falling offsets", table({144, 16, 0}, 272), Read::damaged},
      {"an offset at the end of the file", table({16, 272, 0}, 272), Read::damaged},
      {"no page", table({0}, 4100), Read::damaged},
      {"the number alone", table({}, 4), Read::damaged},
      {"cut inside the closing 0", table({12, 0}, 11), Read::damaged},
      {"cut before the closing 0", table({16, 144}, 12), Read::damaged},
      {"1024 pages, the first at 4100, as written here", fullTable(4100, 0), Read::whole, 1024},
      {"1024 pages, the first at 4099", earlyFirst, Read::damaged},
      {"1024 pages and a closing 0, the first after it", fullTable(4104, 0), Read::whole, 1024},
      {"1024 pages and a closing 0, the first on it", fullTable(4103, 0), Read::damaged},
      {"1025 pages", fullTable(4104, 1), Read::tooManyPages},
      {"1100 pages", fullTable(4404, 76), Read::tooManyPages},
      {"1100 pages, their table cut by the first", fullTable(4101, 76), Read::tooManyPages},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const File file = fileOf(c.file);
    pcx::DcxPages pages;
    const Read read = platform::readPageTable(file.get(), pages);
    EXPECT_EQ(read, c.read);
    if (read == Read::whole) {
      EXPECT_EQ(pages.count, c.pages);
    }
  }
}

// A written table reads back, and a page is read from its own range alone:
// the stream ends where the next page starts.
TEST(PageTable, WrittenPagesReadBackByTheirRanges) {
  const Bytes pageA = fixture::monoPcx(fixture::noiseScan(24, 12, 1));
  const Bytes pageB = fixture::monoPcx(fixture::noiseScan(48, 6, 2));
  const Bytes dcx = fixture::dcxFile({pageA, pageB});
  const File file = fileOf(dcx);
  pcx::FirstBytes first = platform::readFirstBytes(file.get());
  ASSERT_TRUE(pcx::isDcx(first));
  pcx::DcxPages pages;
  ASSERT_EQ(platform::readPageTable(file.get(), pages), pcx::PageTableRead::whole);
  ASSERT_EQ(pages.count, 2u);
  // The table keeps room for all 1024 entries even with two pages, which puts the first page at
  // 4100.
  EXPECT_EQ(pages.offsets[0], 4100u);
  const pcx::PageRange range = pcx::pageRange(pages, 0);
  // Page A's end comes from page B's offset, so a wrong second entry shows up here as a wrong
  // length.
  EXPECT_EQ(range.end - range.start, static_cast<std::int64_t>(pageA.size()));
  EXPECT_EQ(platform::readPageHeader(file.get(), range).bytes[8], pageA[8]);

  auto in = std::make_unique<platform::InputStream>();
  // The end is passed before the start.
  in->reset(file.get(), range.end, range.start);
  Bytes rows;
  // The overrun flag is tested after each read, so the byte returned by the read that passes the
  // end is not kept.
  for (std::uint8_t byte = in->readByte(); !in->overrun; byte = in->readByte()) rows.push_back(byte);
  // Although the stream was given the page's start, its first byte is expected to be the one after
  // the 128-byte header.
  EXPECT_EQ(rows, Bytes(pageA.begin() + 128, pageA.end()));

  const std::uint32_t offsets[] = {4100, 4100 + static_cast<std::uint32_t>(pageA.size())};
  const auto written = pcx::makePageTable(offsets);
  EXPECT_EQ(Bytes(written.begin(), written.end()), Bytes(dcx.begin(), dcx.begin() + 4100));
}

// 987654321 is 0x3ADE68B1, stored low byte first as B1 68 DE 3A. Three matching bytes are too few,
// a changed last byte is refused, and 10, 5, 1, 1 is how an ordinary PCX header begins.
TEST(PageTable, OnlyTheDcxNumberMakesADcx) {
  const struct {
    Bytes first;
    bool dcx;
  } cases[] = {{{0xB1, 0x68, 0xDE, 0x3A}, true},
               {{0xB1, 0x68, 0xDE}, false},
               {{0xB1, 0x68, 0xDE, 0x3B}, false},
               {{10, 5, 1, 1}, false}};
  for (const auto& c : cases) {
    pcx::FirstBytes first;
    std::copy(c.first.begin(), c.first.end(), first.header.bytes.begin());
    // The length tells how many of the header's bytes the file really had, which is what sets the
    // three-byte case apart.
    first.length = c.first.size();
    EXPECT_EQ(pcx::isDcx(first), c.dcx);
  }
}

}  // namespace
