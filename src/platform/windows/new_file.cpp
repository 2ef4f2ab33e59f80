#include "platform/new_file.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cerrno>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "platform/signals.h"
#include "platform/terminal.h"
#include "platform/windows/cleanup.h"
#include "platform/windows/system.h"

namespace platform {

namespace {

// The temporary file starts with a dot and has no ".pcx" ending, as on
// every system; the X's become random letters and digits.
constexpr std::wstring_view kTemporaryPattern = L".tonarix-XXXXXX";
constexpr int kTemporaryTries = 100;
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

platform::File fileOver(HANDLE handle) {
  const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_WRONLY | _O_BINARY);
  if (fd < 0) {
    CloseHandle(handle);
    return {};
  }
  platform::File file(_fdopen(fd, "wb"));
  if (!file) {
    _close(fd);
    return file;
  }
  std::setvbuf(file.get(), nullptr, _IONBF, 0);
  return file;
}

// The name a pipe has in the pipe file system (an anonymous pipe has one
// too); empty when it has none to tell.
std::wstring pipeName(HANDLE handle) {
  if (GetFileType(handle) != FILE_TYPE_PIPE) return {};
  alignas(FILE_NAME_INFO) std::uint8_t data[sizeof(FILE_NAME_INFO) + MAX_PATH * sizeof(wchar_t)];
  if (!GetFileInformationByHandleEx(handle, FileNameInfo, data, sizeof data)) return {};
  const auto* name = reinterpret_cast<const FILE_NAME_INFO*>(data);
  return std::wstring(name->FileName, name->FileNameLength / sizeof(wchar_t));
}

// A pipe has no file ID: two are taken for the same pipe when they have
// the same name, which every instance of a named pipe shares (another
// instance of the one the answers come from is refused, not risked).
bool samePipe(HANDLE a, HANDLE b) {
  const std::wstring name = pipeName(a);
  return !name.empty() && name == pipeName(b);
}

// The image and the progress lines must not share a file, nor may the
// image go into the pipe the answers (or the original) come from: the
// program itself would have to drain it, and a full pipe would wait for
// ever.
bool isStandardStream(HANDLE handle) {
  FileIdentity file;
  FileIdentity output;
  const HANDLE standardOutput = handleOf(kStandardOutput);
  if (samePipe(handle, standardOutput) || samePipe(handle, handleOf(kStandardInput))) return true;
  return identify(handle, file) && identify(standardOutput, output) && sameFile(file, output);
}

// Makes the temporary file in the folder and records it for the handler.
// Others may read it and the handler may remove it while it is open.
int makeTemporaryFile(NewFile& newFile, const std::wstring& folder) {
  const std::wstring prefix = isSeparator(folder.back()) || folder.back() == L':' ? folder : folder + L"\\";
  for (int tries = 0; tries < kTemporaryTries; ++tries) {
    const std::wstring path = prefix + randomName(std::wstring(kTemporaryPattern));
    const platform::HeldSignals held;
    if (!removeOnSignal(path)) return ENAMETOOLONG;
    const HANDLE handle = CreateFileW(path.c_str(),
                                      GENERIC_WRITE,
                                      FILE_SHARE_READ | FILE_SHARE_DELETE,
                                      nullptr,
                                      CREATE_NEW,
                                      FILE_ATTRIBUTE_NORMAL,
                                      nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
      forgetFileToRemove();
      if (GetLastError() == ERROR_FILE_EXISTS) continue;
      return lastErrorNumber();
    }
    newFile.temporaryName = narrow(path);
    newFile.file = fileOver(handle);
    return newFile.file ? 0 : (errno != 0 ? errno : EIO);
  }
  return EEXIST;
}

// The existing entry at the final path, opened as itself: a reparse point
// there now is no longer the one the walk followed, and is refused.
HANDLE openEntry(const std::wstring& path) {
  return CreateFileW(path.c_str(),
                     FILE_READ_ATTRIBUTES | READ_CONTROL,
                     kShareAll,
                     nullptr,
                     OPEN_EXISTING,
                     FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS,
                     nullptr);
}

}  // namespace

bool namesFolderItself(const std::string& name) {
  const std::size_t cut = name.find_last_of("/\\");
  std::string_view last = std::string_view(name).substr(cut == std::string::npos ? 0 : cut + 1);
  if (cut == std::string::npos && last.size() >= 2 && last[1] == ':') last.remove_prefix(2);
  return last.empty() || last == "." || last == "..";
}

std::string completeNewName(std::string name, const char* extension) {
  if (namesFolderItself(name)) return name;
  const HANDLE handle = CreateFileW(widen(name).c_str(),
                                    FILE_READ_ATTRIBUTES,
                                    kShareAll,
                                    nullptr,
                                    OPEN_EXISTING,
                                    FILE_FLAG_BACKUP_SEMANTICS,
                                    nullptr);
  if (handle != INVALID_HANDLE_VALUE) {
    // A device (NUL, CON) or a pipe is written as it is.
    const bool device = GetFileType(handle) != FILE_TYPE_DISK;
    CloseHandle(handle);
    if (device) return name;
  }
  if (name.size() < 4 || name[name.size() - 4] != '.') name += extension;
  return name;
}

int createNewFile(NewFile& newFile, const std::string& name) {
  if (namesFolderItself(name)) return EISDIR;
  std::wstring final;
  if (const int error = followOwnedLinks(widen(name), final); error != 0) return error;
  const HANDLE entry = openEntry(final);
  if (entry == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    if (error != ERROR_FILE_NOT_FOUND) return errorNumber(error);
    // Nothing there yet: the file is made in that folder.
    newFile.finalName = narrow(final);
    const int made = makeTemporaryFile(newFile, folderOf(final));
    if (made != 0) discardNewFile(newFile);
    return made;
  }
  FileIdentity identity;
  const bool known = identify(entry, identity);
  const DWORD kind = GetFileType(entry);
  CloseHandle(entry);
  if (kind != FILE_TYPE_DISK) {
    // A device (NUL) or a named pipe takes the image straight through.
    const HANDLE device =
        CreateFileW(final.c_str(), GENERIC_WRITE, kShareAll, nullptr, OPEN_EXISTING, 0, nullptr);
    if (device == INVALID_HANDLE_VALUE) return lastErrorNumber();
    if (isStandardStream(device)) {
      CloseHandle(device);
      return EACCES;
    }
    newFile.file = fileOver(device);
    return newFile.file ? 0 : EIO;
  }
  if (!known) return lastErrorNumber();
  if ((identity.attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return EISDIR;
  // A reparse point that appeared after the walk is no longer the one it
  // followed.
  if ((identity.attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) return EACCES;
  // The file must be one the user may write and replace now: a file that
  // another program holds open without letting it be deleted cannot be
  // replaced at the end, so the run is refused before its work.
  const HANDLE existing = CreateFileW(final.c_str(),
                                      GENERIC_WRITE | DELETE,
                                      kShareAll,
                                      nullptr,
                                      OPEN_EXISTING,
                                      FILE_FLAG_OPEN_REPARSE_POINT,
                                      nullptr);
  if (existing == INVALID_HANDLE_VALUE) return lastErrorNumber();
  const bool isOutput = isStandardStream(existing);
  CloseHandle(existing);
  if (isOutput) return EACCES;
  newFile.finalName = narrow(final);
  const int made = makeTemporaryFile(newFile, folderOf(final));
  if (made != 0) discardNewFile(newFile);
  return made;
}

int commitNewFile(NewFile& newFile) {
  errno = 0;
  const bool closed = platform::closeFile(newFile.file);
  const int closeError = closed ? 0 : (errno != 0 ? errno : EIO);
  if (newFile.temporaryName.empty()) return closeError;
  if (!closed) {
    discardNewFile(newFile);
    return closeError;
  }
  const std::wstring temporary = widen(newFile.temporaryName);
  const std::wstring final = widen(newFile.finalName);
  const platform::HeldSignals held;
  // The user's own file (or, for an elevated run, anyone's) keeps its
  // attributes and its access (ReplaceFileW); another user's lends
  // nothing: the new file has what any file made in the folder has. The
  // owner is the run's, as ReplaceFileW leaves it: giving the file back
  // would take a privilege the run would have to switch on.
  bool own = false;
  if (const HANDLE existing = openEntry(final); existing != INVALID_HANDLE_VALUE) {
    own = runsElevated() || ownedByUser(existing);
    CloseHandle(existing);
  }
  bool moved = own && ReplaceFileW(final.c_str(),
                                   temporary.c_str(),
                                   nullptr,
                                   REPLACEFILE_IGNORE_MERGE_ERRORS | REPLACEFILE_IGNORE_ACL_ERRORS,
                                   nullptr,
                                   nullptr) != 0;
  if (!moved) moved = MoveFileExW(temporary.c_str(), final.c_str(), MOVEFILE_REPLACE_EXISTING) != 0;
  const int renameError = moved ? 0 : lastErrorNumber();
  if (!moved) DeleteFileW(temporary.c_str());
  forgetFileToRemove();
  newFile.temporaryName.clear();
  return renameError;
}

void discardNewFile(NewFile& newFile) {
  newFile.file.reset();
  if (!newFile.temporaryName.empty()) {
    const platform::HeldSignals held;
    DeleteFileW(widen(newFile.temporaryName).c_str());
    forgetFileToRemove();
    newFile.temporaryName.clear();
  }
}

NewFile::~NewFile() { discardNewFile(*this); }

}  // namespace platform
