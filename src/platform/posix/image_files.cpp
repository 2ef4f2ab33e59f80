/*
 * Opens, identifies and reads image files through stdio handles that carry no buffer, so that the
 * stream calls and the direct descriptor calls here can be mixed on one file. Page tables, page
 * headers and page palettes are read by offset and leave the file's position alone, while the
 * first bytes, a plain header and a single image's palette block go through the stream and move
 * it. Input that has no offsets is first copied into an unnamed temporary file, which then takes
 * the place of the caller's handle. Failures are mostly told through errno, which is therefore
 * kept or set with care.
 */
#include "platform/image_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

#include "platform/file_streams.h"
#include "platform/posix/descriptors.h"
#include "platform/posix/owned_links.h"

namespace platform {

namespace {

// An unnamed file for reading and writing in the folder for temporary
// files: made without a name where the file system can, else made with one
// and the name removed at once.
int unnamedTemporaryFile(const char* folder) {
  // Any failure here, not just a file system without O_TMPFILE, leads to the named attempt below,
  // whose errno is the one the caller sees.
  const int fd = open(folder, O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd >= 0) return fd;
  std::string name = std::string(folder) + "/.tonari-copy-XXXXXX";
  // mkostemp writes the name it chose over the X's in the string itself, so the unlink below
  // removes the right file. The open descriptor keeps the nameless file alive until it is closed.
  const int named = mkostemp(name.data(), O_CLOEXEC);
  if (named >= 0) unlink(name.c_str());
  return named;
}

bool writeAll(int fd, const std::uint8_t* bytes, std::size_t count) {
  while (count > 0) {
    const ssize_t written = write(fd, bytes, count);
    if (written < 0 && errno == EINTR) continue;
    // A write of nothing sets no errno, and the caller takes its error number from there.
    if (written == 0) errno = ENOSPC;
    if (written <= 0) return false;
    bytes += written;
    count -= static_cast<std::size_t>(written);
  }
  return true;
}

}  // namespace

File openFile(const char* name, const char* mode) {
  File file(std::fopen(name, mode));
  // Must come before the first read or write on the stream; setvbuf may not be called later.
  if (file) std::setvbuf(file.get(), nullptr, _IONBF, 0);
  return file;
}

bool readableByOffset(std::FILE* file) {
  struct stat status {};
  return fstat(fileno(file), &status) == 0 && S_ISREG(status.st_mode);
}

bool isStandardInput(std::FILE* file) {
  struct stat a {};
  struct stat b {};
  // Compares the files, not the descriptor numbers: opening /dev/stdin may give a new descriptor
  // for the same file.
  return fstat(fileno(file), &a) == 0 && fstat(STDIN_FILENO, &b) == 0 && sameFile(a, b);
}

bool namesSameFile(const std::string& first, const std::string& second) {
  struct stat a {};
  struct stat b {};
  return stat(first.c_str(), &a) == 0 && stat(second.c_str(), &b) == 0 && sameFile(a, b);
}

bool nameLeadsTo(const std::string& name, std::FILE* file) { return leadsTo(name, fileno(file)); }

bool nameExists(const std::string& name) {
  struct stat status {};
  return stat(name.c_str(), &status) == 0;
}

bool namesRegularFile(const std::string& name) {
  struct stat status {};
  return stat(name.c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

// One pread may give less than asked, so the loop goes on until the span is full or the file ends.
// Asking for 128 bytes at offset 1000 of a 1100-byte file gets 100, then 0, and returns 100.
std::int64_t readAt(int fd, std::span<std::uint8_t> bytes, std::int64_t offset) {
  std::size_t got = 0;
  while (got < bytes.size()) {
    const ssize_t part = pread(fd,
                               bytes.data() + got,
                               bytes.size() - got,
                               static_cast<off_t>(offset + static_cast<std::int64_t>(got)));
    if (part < 0 && errno == EINTR) continue;
    if (part < 0) return -1;
    if (part == 0) break;
    got += static_cast<std::size_t>(part);
  }
  return static_cast<std::int64_t>(got);
}

std::int64_t readAt(std::FILE* file, std::span<std::uint8_t> bytes, std::int64_t offset) {
  return readAt(fileno(file), bytes, offset);
}

std::int64_t fileSize(std::FILE* file) {
  struct stat status {};
  return fstat(fileno(file), &status) == 0 ? static_cast<std::int64_t>(status.st_size) : 0;
}

std::int64_t writePosition(std::FILE* file) { return static_cast<std::int64_t>(ftello(file)); }

bool writeAt(int fd, std::span<const std::uint8_t> bytes, std::int64_t offset) {
  std::size_t put = 0;
  while (put < bytes.size()) {
    const ssize_t part = pwrite(fd,
                                bytes.data() + put,
                                bytes.size() - put,
                                static_cast<off_t>(offset + static_cast<std::int64_t>(put)));
    if (part < 0 && errno == EINTR) continue;
    // A write of nothing leaves errno as it was, so a reason is supplied for callers that report
    // it.
    if (part == 0) errno = EIO;
    if (part <= 0) return false;
    put += static_cast<std::size_t>(part);
  }
  return true;
}

std::string temporaryFolder() {
  const char* folder = std::getenv("TMPDIR");
  return folder == nullptr || *folder == '\0' ? "/tmp" : folder;
}

// The header goes in first because those bytes are already gone from the stream. Until fdopen
// succeeds the descriptor belongs to this function and must be closed by hand; after that, the
// File owns it. On failure the caller's stream stays open, but partly consumed.
int copyStreamToTemporaryFile(File& stream, std::span<const std::uint8_t> header) {
  const int fd = unnamedTemporaryFile(temporaryFolder().c_str());
  if (fd < 0) return errno;
  bool copied = writeAll(fd, header.data(), header.size());
  // Off the stack, which may be small (ulimit -s).
  std::vector<std::uint8_t> block(kStreamBlockSize);
  while (copied) {
    // Reading the descriptor directly goes on right after the header only because openFile left
    // the stream without a buffer that could have read ahead.
    const ssize_t got = read(fileno(stream.get()), block.data(), block.size());
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) copied = false;
    if (got <= 0) break;
    copied = writeAll(fd, block.data(), static_cast<std::size_t>(got));
  }
  // Kept now, since the close below may change errno.
  const int error = copied ? 0 : errno;
  File copy(copied ? fdopen(fd, "rb") : nullptr);
  if (!copy) {
    const int failure = copied ? errno : error;
    close(fd);
    return failure != 0 ? failure : EIO;
  }
  std::setvbuf(copy.get(), nullptr, _IONBF, 0);
  // Closes the old stream. The copy's position is at its end, so it has to be read by offset or
  // after a seek.
  stream = std::move(copy);
  return 0;
}

pcx::FirstBytes readFirstBytes(std::FILE* file) {
  pcx::FirstBytes first;
  first.length = std::fread(first.header.bytes.data(), 1, pcx::kHeaderSize, file);
  return first;
}

pcx::PcxHeader readPcxHeader(std::FILE* file) {
  pcx::PcxHeader header;
  // A short file leaves the rest of the header zero.
  const std::size_t got = std::fread(header.bytes.data(), 1, pcx::kHeaderSize, file);
  static_cast<void>(got);
  return header;
}

// The stream's size is found by seeking to its end: in a 10000-byte file the block starts at 10000
// - 769 = 9231. imageEnd is already set when the read or the marker check fails, so it counts only
// when true is returned.
bool readPaletteBlock(std::FILE* file, pcx::PaletteBlock& block, std::int64_t& imageEnd) {
  if (fseeko(file, 0, SEEK_END) != 0) return false;
  const std::int64_t start = pcx::paletteBlockStart(0, static_cast<std::int64_t>(ftello(file)));
  if (start < 0) return false;
  imageEnd = start;
  if (fseeko(file, static_cast<off_t>(imageEnd), SEEK_SET) != 0) return false;
  if (std::fread(block.bytes.data(), 1, pcx::kPaletteBlockSize, file) != pcx::kPaletteBlockSize) return false;
  return pcx::isPaletteBlock(block);
}

pcx::PageTableRead readPageTable(std::FILE* file, pcx::DcxPages& pages) {
  struct stat status {};
  if (fstat(fileno(file), &status) != 0) return pcx::PageTableRead::damaged;
  // The 1024 entries and the word after them, which closes a full table
  // whose first page does not follow it at once.
  std::array<std::uint8_t, pcx::kDcxTableSize> entries{};
  // The entries start at offset 4. A short table leaves zeros behind it, and got tells the parser
  // how much was really read.
  const std::int64_t got = readAt(fileno(file), entries, 4);
  return pcx::parsePageTable(entries, got, static_cast<std::int64_t>(status.st_size), pages);
}

pcx::PcxHeader readPageHeader(std::FILE* file, pcx::PageRange page) {
  pcx::PcxHeader header;
  readAt(fileno(file), header.bytes, page.start);
  return header;
}

// Unlike readPaletteBlock, sets imageEnd only once the block has been read and its marker checked,
// and does not move the file's position.
bool readPagePalette(std::FILE* file, pcx::PageRange page, pcx::PaletteBlock& block, std::int64_t& imageEnd) {
  const std::int64_t at = pcx::paletteBlockStart(page.start, page.end);
  if (at < 0) return false;
  if (readAt(fileno(file), block.bytes, at) != static_cast<std::int64_t>(pcx::kPaletteBlockSize))
    return false;
  if (!pcx::isPaletteBlock(block)) return false;
  imageEnd = at;
  return true;
}

// Writes at offset 0 without moving the stream's position, so the table can be filled in after the
// pages.
bool writePageTable(std::FILE* file, std::span<const std::uint32_t> offsets) {
  return writeAt(fileno(file), pcx::makePageTable(offsets), 0);
}

}  // namespace platform
