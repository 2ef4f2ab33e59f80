#pragma once
// What the POSIX platform's files share below the headers of the layer:
// reads and writes at an offset of an open descriptor, and the one rule of
// when two open or named objects are the same file.

#include <sys/stat.h>

#include <cstdint>
#include <span>

namespace platform {

// Reads bytes.size() bytes at offset of the open file fd, or as many as it
// holds from there, and says how many; -1 when a read fails (errno says
// why). Interrupted reads go on.
std::int64_t readAt(int fd, std::span<std::uint8_t> bytes, std::int64_t offset);

// Writes all the bytes at offset of the open file fd; false when a write
// fails (errno says why; EIO for one that wrote nothing). Interrupted
// writes go on.
bool writeAt(int fd, std::span<const std::uint8_t> bytes, std::int64_t offset);

// Two objects are the same file when they are the same inode of the same
// device, however they were reached: the one same-file rule of the
// platform, which every test of it (the original and standard input, the
// original and the new name, the new file and the standard streams, a name
// and the settings file open) applies.
inline bool sameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

}  // namespace platform
