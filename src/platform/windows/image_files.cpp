/*
 * Opens, identifies, reads and writes image files through C library streams and the Windows
 * handles beneath them. Questions about names and file identity go to the handles, as do the page
 * functions, which give their own offsets. The functions for a single image instead use the
 * stream's position and move it. A stream that cannot be read by offset can be swapped by
 * copyStreamToTemporaryFile for a disk file with the same bytes, which then can.
 */
#include "platform/image_files.h"

#include <fcntl.h>
#include <io.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

#include "platform/file_streams.h"
#include "platform/terminal.h"
#include "platform/windows/system.h"

namespace platform {

namespace {

// A file of the C library over an open handle, unbuffered, in binary mode.
File fileOver(HANDLE handle, int flags, const char* mode) {
  // On success the descriptor owns the handle, so the handle is closed directly only when this
  // call fails. Callers must not close it themselves after either outcome.
  const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), flags | _O_BINARY);
  if (fd < 0) {
    CloseHandle(handle);
    return File();
  }
  File file(_fdopen(fd, mode));
  if (!file) {
    _close(fd);
    return file;
  }
  std::setvbuf(file.get(), nullptr, _IONBF, 0);
  return file;
}

// Asking for attributes alone, with all sharing allowed, keeps this from clashing with other users
// of the file. The backup flag lets a folder be opened too. The caller closes the handle.
HANDLE openAttributes(const std::string& name) {
  return CreateFileW(widen(name).c_str(),
                     FILE_READ_ATTRIBUTES,
                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                     nullptr,
                     OPEN_EXISTING,
                     FILE_FLAG_BACKUP_SEMANTICS,
                     nullptr);
}

// WriteFile counts in 32 bits, so large blocks go in pieces of at most 1 GiB: 2.5 GiB takes at
// least three calls.
bool writeAll(HANDLE handle, const std::uint8_t* bytes, std::size_t count) {
  while (count > 0) {
    DWORD written = 0;
    if (!WriteFile(
            handle, bytes, static_cast<DWORD>(std::min<std::size_t>(count, 1u << 30)), &written, nullptr)) {
      lastErrorNumber();
      return false;
    }
    // A successful write of nothing would repeat forever, so it is reported as a full disk.
    if (written == 0) {
      errno = ENOSPC;
      return false;
    }
    bytes += written;
    count -= written;
  }
  return true;
}

}  // namespace

File openFile(const char* name, const char* mode) {
  std::wstring wideMode = widen(mode);
  // Always bytes: a text mode would turn CRLF into LF and stop at Ctrl-Z.
  if (wideMode.find(L'b') == std::wstring::npos) wideMode += L'b';
  File file(_wfopen(widen(name).c_str(), wideMode.c_str()));
  // With no stdio buffer, no bytes are read ahead where a later _read on the descriptor would miss
  // them.
  if (file) std::setvbuf(file.get(), nullptr, _IONBF, 0);
  return file;
}

bool readableByOffset(std::FILE* file) {
  const HANDLE handle = handleOf(file);
  FileIdentity identity;
  // The type is tested first, so a pipe or console is refused before its identity is asked for.
  return GetFileType(handle) == FILE_TYPE_DISK && identify(handle, identity) &&
         (identity.attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

bool isStandardInput(std::FILE* file) {
  FileIdentity a;
  FileIdentity b;
  const HANDLE input = handleOf(kStandardInput);
  // The same handle settles it at once; otherwise both identities must be obtained, and a failure
  // counts as different.
  if (handleOf(file) == input) return true;
  return identify(handleOf(file), a) && identify(input, b) && sameFile(a, b);
}

bool namesSameFile(const std::string& first, const std::string& second) {
  const HANDLE a = openAttributes(first);
  if (a == INVALID_HANDLE_VALUE) return false;
  // The first file stays open during the comparison, so its identity cannot pass to a new file
  // meanwhile.
  const bool same = nameIsFile(widen(second), a);
  CloseHandle(a);
  return same;
}

bool nameLeadsTo(const std::string& name, std::FILE* file) {
  std::wstring final;
  if (followOwnedLinks(widen(name), final) != 0) return false;
  return nameIsFile(final, handleOf(file));
}

bool nameExists(const std::string& name) {
  // A folder counts as existing; a name whose attributes cannot be read, for whatever reason,
  // counts as missing.
  return GetFileAttributesW(widen(name).c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool namesRegularFile(const std::string& name) {
  const HANDLE handle = openAttributes(name);
  if (handle == INVALID_HANDLE_VALUE) return false;
  FileIdentity identity;
  const bool regular = GetFileType(handle) == FILE_TYPE_DISK && identify(handle, identity) &&
                       (identity.attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
  CloseHandle(handle);
  return regular;
}

std::int64_t readAt(std::FILE* file, std::span<std::uint8_t> bytes, std::int64_t offset) {
  return readAt(handleOf(file), bytes, offset);
}

std::int64_t fileSize(std::FILE* file) {
  LARGE_INTEGER size{};
  // Pipes, consoles and failed queries give 0, the same as an empty file.
  if (GetFileType(handleOf(file)) != FILE_TYPE_DISK || !GetFileSizeEx(handleOf(file), &size)) return 0;
  return size.QuadPart;
}

std::int64_t writePosition(std::FILE* file) { return _ftelli64(file); }

std::string temporaryFolder() {
  const wchar_t* folder = _wgetenv(L"TMPDIR");
  if (folder != nullptr && *folder != L'\0') return narrow(folder);
  wchar_t path[MAX_PATH + 1];
  const DWORD length = GetTempPathW(MAX_PATH + 1, path);
  // When the buffer is too small the call returns the size needed, hence the upper test.
  if (length == 0 || length > MAX_PATH) return ".";
  // Without its closing backslash, as messages name a folder.
  std::wstring named(path, length);
  if (named.size() > 3 && isSeparator(named.back())) named.pop_back();
  return narrow(named);
}

// The header holds bytes already taken from the stream, which cannot be read twice, so they go in
// ahead of the rest. Returns 0 or an error number.
int copyStreamToTemporaryFile(File& stream, std::span<const std::uint8_t> header) {
  // Removed by the system when closed, however the run ends.
  const std::wstring name = widen(temporaryFolder()) + L"\\" + randomName(L".tonari-copy-XXXXXX");
  // CREATE_NEW fails rather than open a file already there, and deletion on close needs the DELETE
  // access.
  const HANDLE handle = CreateFileW(name.c_str(),
                                    GENERIC_READ | GENERIC_WRITE | DELETE,
                                    FILE_SHARE_READ | FILE_SHARE_DELETE,
                                    nullptr,
                                    CREATE_NEW,
                                    FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE,
                                    nullptr);
  if (handle == INVALID_HANDLE_VALUE) return lastErrorNumber();
  bool copied = writeAll(handle, header.data(), header.size());
  std::vector<std::uint8_t> block(kStreamBlockSize);
  while (copied) {
    const int got = _read(_fileno(stream.get()), block.data(), static_cast<unsigned>(block.size()));
    // Only a negative count is a failure; zero is the normal end and leaves copied true.
    if (got < 0) copied = false;
    if (got <= 0) break;
    copied = writeAll(handle, block.data(), static_cast<std::size_t>(got));
  }
  if (!copied) {
    const int error = errno != 0 ? errno : EIO;
    CloseHandle(handle);
    return error;
  }
  LARGE_INTEGER start{};
  // Writing left the position at the end; the new stream must start at the header.
  SetFilePointerEx(handle, start, nullptr, FILE_BEGIN);
  File copy = fileOver(handle, _O_RDONLY, "rb");
  // No CloseHandle here, since fileOver has already released the handle.
  if (!copy) return errno != 0 ? errno : EIO;
  // The caller's stream is replaced only now; after an earlier failure it is still the old one,
  // perhaps partly read.
  stream = std::move(copy);
  return 0;
}

pcx::FirstBytes readFirstBytes(std::FILE* file) {
  pcx::FirstBytes first;
  // The length lets the caller tell a short file from a header that really ends in zeros.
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

bool readPaletteBlock(std::FILE* file, pcx::PaletteBlock& block, std::int64_t& imageEnd) {
  if (_fseeki64(file, 0, SEEK_END) != 0) return false;
  const std::int64_t start = pcx::paletteBlockStart(0, _ftelli64(file));
  if (start < 0) return false;
  imageEnd = start;
  if (_fseeki64(file, imageEnd, SEEK_SET) != 0) return false;
  if (std::fread(block.bytes.data(), 1, pcx::kPaletteBlockSize, file) != pcx::kPaletteBlockSize) return false;
  return pcx::isPaletteBlock(block);
}

pcx::PageTableRead readPageTable(std::FILE* file, pcx::DcxPages& pages) {
  // The 1024 entries and the word after them, which closes a full table
  // whose first page does not follow it at once.
  std::array<std::uint8_t, pcx::kDcxTableSize> entries{};
  // The entries start at byte 4. The count read is passed on, so a short table is judged by the
  // parser.
  const std::int64_t got = readAt(handleOf(file), entries, 4);
  return pcx::parsePageTable(entries, got, fileSize(file), pages);
}

pcx::PcxHeader readPageHeader(std::FILE* file, pcx::PageRange page) {
  pcx::PcxHeader header;
  readAt(handleOf(file), header.bytes, page.start);
  return header;
}

bool readPagePalette(std::FILE* file, pcx::PageRange page, pcx::PaletteBlock& block, std::int64_t& imageEnd) {
  const std::int64_t at = pcx::paletteBlockStart(page.start, page.end);
  if (at < 0) return false;
  if (readAt(handleOf(file), block.bytes, at) != static_cast<std::int64_t>(pcx::kPaletteBlockSize))
    return false;
  if (!pcx::isPaletteBlock(block)) return false;
  // Set only once the block is confirmed, so a page without a palette leaves the caller's value
  // alone.
  imageEnd = at;
  return true;
}

bool writePageTable(std::FILE* file, std::span<const std::uint32_t> offsets) {
  // Written at offset 0 through the handle, whatever the stream's position.
  return writeAt(handleOf(file), pcx::makePageTable(offsets), 0);
}

}  // namespace platform
