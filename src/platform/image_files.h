#pragma once
// The files of images: the original opened by its name, read by offset or
// copied when it cannot be, whether a name exists and what it is, and the
// one test of whether two are the same file. Formats are read and made in
// pcx/; here their bytes come from and go to files.

#include <cstdint>
#include <cstdio>
#include <memory>
#include <span>
#include <string>

#include "pcx/dcx.h"
#include "pcx/pcx_header.h"

namespace platform {

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// Opens a file without the C library's own buffer: the row streams read and
// write whole 64 KiB blocks and everything else is one header, palette or
// settings record, so each becomes one system call. Buffered, every block
// would be split into a 4 KB fill of the buffer and the rest. The name is
// UTF-8 on Windows, as the programs' arguments are there.
File openFile(const char* name, const char* mode);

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

// Whether the open file is the program's standard input (the original
// given as /dev/stdin, say): its answers then come from nowhere.
bool isStandardInput(std::FILE* file);

// Whether the two names lead to the same existing file: false when either
// is missing.
bool namesSameFile(const std::string& first, const std::string& second);

// Whether the name, followed only through links of the user's own or
// root's (platform/new_file.h), leads to the open file.
bool nameLeadsTo(const std::string& name, std::FILE* file);

// Whether anything is at the name, a link that leads nowhere included; a
// link that leads nowhere is no file yet.
bool nameExists(const std::string& name);

// Whether the name leads to a regular file.
bool namesRegularFile(const std::string& name);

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

// Reads bytes.size() bytes at offset of the open file, or as many as it
// holds from there, and says how many; -1 when a read fails. Interrupted
// reads go on. The file's position does not move.
std::int64_t readAt(std::FILE* file, std::span<std::uint8_t> bytes, std::int64_t offset);

// The size of the open file; 0 when it has none to tell (a pipe).
std::int64_t fileSize(std::FILE* file);

// Where the next write to the file goes; -1 when it cannot be told.
std::int64_t writePosition(std::FILE* file);

// The folder temporary copies go in: TMPDIR, or /tmp when it is unset or
// empty.
std::string temporaryFolder();

// The bytes a file starts with, as many as it holds of a header's 128 (the
// rest zero), read from its current position.
pcx::FirstBytes readFirstBytes(std::FILE* file);

// Reads 128 bytes from the file's current position (offset 0 of a freshly
// opened file). Bytes that a short file does not supply stay zero.
pcx::PcxHeader readPcxHeader(std::FILE* file);

// Reads the last 769 bytes of the file, leaving the file's position after
// them (the row streams read at their own offsets). Returns false when the
// file is too short to hold a header and a palette block or the block does
// not start with the marker 12. On success, imageEnd is the file offset at
// which the image rows end (where the block starts).
bool readPaletteBlock(std::FILE* file, pcx::PaletteBlock& block, std::int64_t& imageEnd);

// Reads the page table of a DCX from a file readable by offset
// (pcx::parsePageTable tells what it holds).
pcx::PageTableRead readPageTable(std::FILE* file, pcx::DcxPages& pages);

// The 128-byte header at the start of a page.
pcx::PcxHeader readPageHeader(std::FILE* file, pcx::PageRange page);

// The palette block at the end of a 256-colour page. false when the page
// is too short to hold a header and a block, or the block does not start
// with the marker 12; otherwise imageEnd is where the page's rows end.
bool readPagePalette(std::FILE* file, pcx::PageRange page, pcx::PaletteBlock& block, std::int64_t& imageEnd);

// Writes the page table (pcx::makePageTable) at the start of a file that
// can be written by offset; false when the write failed, errno then saying
// why.
bool writePageTable(std::FILE* file, std::span<const std::uint32_t> offsets);

// Closes the file and tells whether everything written to it reached it.
inline bool closeFile(File& file) {
  std::FILE* raw = file.release();
  return raw == nullptr || std::fclose(raw) == 0;
}

}  // namespace platform
