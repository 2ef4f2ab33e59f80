#pragma once
// An open file that closes itself.

#include <cstdint>
#include <cstdio>
#include <memory>
#include <span>
#include <string>

namespace pcx {

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// Opens a file without the C library's own buffer: the row streams read and
// write whole 64 KiB blocks and everything else is one header, palette or
// settings record, so each becomes one system call. Buffered, every block
// would be split into a 4 KB fill of the buffer and the rest.
inline File openFile(const char* name, const char* mode) {
  File file(std::fopen(name, mode));
  if (file) std::setvbuf(file.get(), nullptr, _IONBF, 0);
  return file;
}

// Opens an image for reading under its name as given, or else with ".pcx"
// appended, or else with ".PCX" (the upper-case names of files copied from
// DOS disks), or else ".dcx" or ".DCX" (a multi-page fax): the extension
// may be left out. name is left as the name that opened, or with ".pcx"
// appended when none did, as failure messages show it.
inline File openImageFile(std::string& name) {
  File file = openFile(name.c_str(), "rb");
  if (file) return file;
  const std::string given = name;
  for (const char* extension : {".pcx", ".PCX", ".dcx", ".DCX"}) {
    file = openFile((given + extension).c_str(), "rb");
    if (file) {
      name = given + extension;
      return file;
    }
  }
  name = given + ".pcx";
  return file;
}

// Whether the file is a regular file, which can be read at any offset; a
// pipe, a FIFO or a terminal can only be read on.
bool readableByOffset(std::FILE* file);

// Whether the open file is the same file as the descriptor fd has open.
bool isSameFile(std::FILE* file, int fd);

// Puts in place of a stream that cannot be read by offset a temporary file
// that holds the same bytes: header, the first bytes, read already, and
// the rest of the stream copied to its end. The copy lives in the folder
// of TMPDIR (or /tmp) with no name, so nothing stays behind, and the
// copying keeps one block in memory. 0 when done, else the system's error
// number of what failed (a full or missing folder).
int copyStreamToTemporaryFile(File& stream, std::span<const std::uint8_t> header);

// A file that can be read by offset as it is, or else copied so
// (copyStreamToTemporaryFile, with the bytes read from it so far): 0 when
// it can be read by offset, else the system's error number of the failed
// copy.
inline int makeReadableByOffset(File& file, std::span<const std::uint8_t> readSoFar) {
  return readableByOffset(file.get()) ? 0 : copyStreamToTemporaryFile(file, readSoFar);
}

// Reads bytes.size() bytes at offset of the open file fd, or as many as it
// holds from there, and says how many; -1 when a read fails (errno says
// why). Interrupted reads go on.
long readAt(int fd, std::span<std::uint8_t> bytes, long offset);

// Writes all the bytes at offset of the open file fd; false when a write
// fails (errno says why; EIO for one that wrote nothing). Interrupted
// writes go on.
bool writeAt(int fd, std::span<const std::uint8_t> bytes, long offset);

// The folder temporary copies go in: TMPDIR, or /tmp when it is unset or
// empty.
std::string temporaryFolder();

// What a run says when a piped image could not be copied: the folder, then
// the system's reason.
inline constexpr char kPipedCopyMessage[] = "\n can't copy the piped image into %s (%s).";

// Closes the file and tells whether everything written to it reached it.
inline bool closeFile(File& file) {
  std::FILE* raw = file.release();
  return raw == nullptr || std::fclose(raw) == 0;
}

}  // namespace pcx
