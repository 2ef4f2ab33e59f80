/*
 * Tells whether an open file can be read at an offset, copies a stream that cannot into a nameless
 * temporary file, and reads and writes whole spans at an offset. The copy is written in order,
 * first the bytes already read and then the rest of the stream, and only a complete copy replaces
 * the caller's stream. Failures travel through errno, so each step leaves a reason there before it
 * reports one.
 */
#include "pcx/file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

#include "pcx/byte_streams.h"

namespace pcx {

namespace {

// An unnamed file for reading and writing in the folder for temporary
// files: made without a name where the file system can, else made with one
// and the name removed at once.
int unnamedTemporaryFile(const char* folder) {
  const int fd = open(folder, O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd >= 0) return fd;
  std::string name = std::string(folder) + "/.tonari-copy-XXXXXX";
  // mkostemp writes the name it chose over the X's in place, so name then holds what unlink has to
  // remove.
  const int named = mkostemp(name.data(), O_CLOEXEC);
  if (named >= 0) unlink(name.c_str());
  return named;
}

bool writeAll(int fd, const std::uint8_t* bytes, std::size_t count) {
  while (count > 0) {
    const ssize_t written = write(fd, bytes, count);
    if (written < 0 && errno == EINTR) continue;
    // A write that takes nothing sets no errno, yet the copy reports errno as its reason.
    if (written == 0) errno = ENOSPC;
    if (written <= 0) return false;
    bytes += written;
    count -= static_cast<std::size_t>(written);
  }
  return true;
}

}  // namespace

bool readableByOffset(std::FILE* file) {
  struct stat status {};
  // A failed fstat counts as not readable by offset, which sends makeReadableByOffset to the
  // copying.
  return fstat(fileno(file), &status) == 0 && S_ISREG(status.st_mode);
}

bool isSameFile(std::FILE* file, int fd) {
  struct stat a {};
  struct stat b {};
  // Inode numbers are unique only within one device, so both must match.
  return fstat(fileno(file), &a) == 0 && fstat(fd, &b) == 0 && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

long readAt(int fd, std::span<std::uint8_t> bytes, long offset) {
  std::size_t got = 0;
  while (got < bytes.size()) {
    const ssize_t part = pread(fd, bytes.data() + got, bytes.size() - got, offset + static_cast<long>(got));
    if (part < 0 && errno == EINTR) continue;
    if (part < 0) return -1;
    // The end of the file gives a short count, not an error.
    if (part == 0) break;
    got += static_cast<std::size_t>(part);
  }
  return static_cast<long>(got);
}

bool writeAt(int fd, std::span<const std::uint8_t> bytes, long offset) {
  std::size_t put = 0;
  while (put < bytes.size()) {
    const ssize_t part = pwrite(fd, bytes.data() + put, bytes.size() - put, offset + static_cast<long>(put));
    if (part < 0 && errno == EINTR) continue;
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

int copyStreamToTemporaryFile(File& stream, std::span<const std::uint8_t> header) {
  const int fd = unnamedTemporaryFile(temporaryFolder().c_str());
  if (fd < 0) return errno;
  bool copied = writeAll(fd, header.data(), header.size());
  // Off the stack, which may be small (ulimit -s).
  std::vector<std::uint8_t> block(kStreamBlockSize);
  while (copied) {
    const ssize_t got = read(fileno(stream.get()), block.data(), block.size());
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) copied = false;
    if (got <= 0) break;
    copied = writeAll(fd, block.data(), static_cast<std::size_t>(got));
  }
  const int error = copied ? 0 : errno;
  // Once fdopen succeeds, copy owns fd and closes it. Otherwise fd is closed by hand, after the
  // error number is saved, since close may change errno.
  File copy(copied ? fdopen(fd, "rb") : nullptr);
  if (!copy) {
    const int failure = copied ? errno : error;
    close(fd);
    return failure != 0 ? failure : EIO;
  }
  std::setvbuf(copy.get(), nullptr, _IONBF, 0);
  stream = std::move(copy);
  return 0;
}

}  // namespace pcx
