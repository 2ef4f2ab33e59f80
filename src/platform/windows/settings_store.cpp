/*
 * Reads and updates a settings record that several runs may share. An update opens the file
 * through owned links, takes an exclusive lock, lets the caller's compose turn the stored bytes
 * into the new record and writes that back at offset 0; a missing file is made whole under a
 * temporary name and then renamed. Because the file may be replaced while a run waits, its name is
 * resolved afresh after locking and again after writing, and the round starts over if it leads
 * elsewhere. Closing the descriptor gives up the lock, so there is no unlock step.
 */
#include "platform/settings_store.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cerrno>

#include "platform/text_output.h"
#include "platform/windows/cleanup.h"
#include "platform/windows/system.h"

namespace platform {

SettingsFile::~SettingsFile() {
  if (fd >= 0) _close(fd);
}

namespace {

// Bounds both the temporary names makeWhole tries and the rounds that storeSettings and
// readSettingsFile start over.
constexpr int kUpdateTries = 100;
constexpr wchar_t kTemporaryPattern[] = L".tonalog-XXXXXX";
constexpr char kWaitingNotice[] = "Waiting for another run to finish with TONASTAT.$$$ ...\n";
constexpr int kQuietLockTries = 200;
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
// Windows' locks are mandatory: a locked byte may be neither read nor
// written by anyone else. The runs take turns on a byte far past the
// record, so that a program that takes no lock can still read the file.
constexpr DWORD kLockOffsetHigh = 0x7FFFFFFF;

struct Opened {
  HANDLE handle = INVALID_HANDLE_VALUE;
  std::wstring final;  // where the name led; empty when a link was refused
};

// Opens the existing file at the name, following only owned links; an
// invalid handle (errno set) when it cannot be opened or is no regular
// file. ENOENT with final set: nothing is there.
Opened openExisting(const std::string& name, DWORD access) {
  Opened opened;
  if (const int error = followOwnedLinks(widen(name), opened.final); error != 0) {
    errno = error;
    opened.final.clear();
    return opened;
  }
  // Backup semantics let a folder open too, so that it is told apart below as EISDIR. A link put
  // at the path after the walk opens as itself and is refused there as well.
  opened.handle = CreateFileW(opened.final.c_str(),
                              access,
                              kShareAll,
                              nullptr,
                              OPEN_EXISTING,
                              FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS,
                              nullptr);
  if (opened.handle == INVALID_HANDLE_VALUE) {
    // Called for its side effect: it leaves the reason in errno, which openFor and storeSettings
    // test.
    lastErrorNumber();
    return opened;
  }
  FileIdentity identity;
  if (GetFileType(opened.handle) != FILE_TYPE_DISK || !identify(opened.handle, identity) ||
      (identity.attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0) {
    CloseHandle(opened.handle);
    opened.handle = INVALID_HANDLE_VALUE;
    errno = EISDIR;
  }
  return opened;
}

// Takes over the handle: on success closing the descriptor closes it, on failure it is closed
// here, so callers must not close it themselves.
int descriptorOf(HANDLE handle, bool writable) {
  const int fd =
      _open_osfhandle(reinterpret_cast<intptr_t>(handle), (writable ? _O_RDWR : _O_RDONLY) | _O_BINARY);
  if (fd < 0) CloseHandle(handle);
  return fd;
}

int openFor(SettingsFile& file, SettingsUse use, std::wstring& final) {
  file.writable = use != SettingsUse::read;
  Opened opened = openExisting(file.name, file.writable ? GENERIC_READ | GENERIC_WRITE : GENERIC_READ);
  // A file that may be read but not written is opened for reading, with writable cleared so that
  // storeSettings can tell. A refused link also gives EACCES, but its empty final keeps it from a
  // second attempt.
  if (opened.handle == INVALID_HANDLE_VALUE && file.writable && errno == EACCES && !opened.final.empty()) {
    opened = openExisting(file.name, GENERIC_READ);
    file.writable = false;
  }
  final = opened.final;
  if (opened.handle == INVALID_HANDLE_VALUE) return -1;
  return descriptorOf(opened.handle, file.writable);
}

// Walks the name again from the start, so a replaced file, a changed link or a removed name all
// give false while the descriptor still works on the old file.
bool leadsTo(const std::string& name, int fd) {
  std::wstring final;
  return followOwnedLinks(widen(name), final) == 0 && nameIsFile(final, handleOf(fd));
}

bool writeRecord(int fd, const SettingsRecord& record) {
  return writeAt(handleOf(fd), pcx::encodeSettingsRecord(record), 0);
}

enum class Making { made, nameTaken, notOpened, cutShort };

// Reads errno, so the failed call's error must have been stored there first.
Making failure() { return errno == ENOSPC ? Making::cutShort : Making::notOpened; }

// Makes the missing file whole: written under a temporary name in its
// folder, then given the name only where nothing has it (nameTaken:
// another run made it meanwhile).
Making makeWhole(const std::wstring& final, const SettingsRecord& record) {
  const std::wstring folder = folderOf(final);
  // A bare drive such as "C:" gets no backslash: "C:name" lies in that drive's current folder,
  // "C:\name" in its root.
  const std::wstring prefix = isSeparator(folder.back()) || folder.back() == L':' ? folder : folder + L"\\";
  std::wstring temporary;
  HANDLE handle = INVALID_HANDLE_VALUE;
  for (int tries = 0; tries < kUpdateTries && handle == INVALID_HANDLE_VALUE; ++tries) {
    temporary = prefix + randomName(kTemporaryPattern);
    // Held from recording the path until the file exists or the path is forgotten, so the handler
    // cannot run between the two.
    const platform::HeldSignals held;
    if (!removeOnSignal(temporary)) return Making::notOpened;
    handle = CreateFileW(temporary.c_str(),
                         GENERIC_READ | GENERIC_WRITE,
                         FILE_SHARE_READ | FILE_SHARE_DELETE,
                         nullptr,
                         CREATE_NEW,
                         FILE_ATTRIBUTE_NORMAL,
                         nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
      // The name may belong to another file, which the handler would delete if the path stayed
      // recorded.
      forgetFileToRemove();
      if (GetLastError() != ERROR_FILE_EXISTS) {
        lastErrorNumber();
        return failure();
      }
    }
  }
  if (handle == INVALID_HANDLE_VALUE) return Making::notOpened;
  const bool whole = writeAt(handle, pcx::encodeSettingsRecord(record), 0);
  // The result of closing counts too: a file that did not close properly is not given the final
  // name.
  const bool closed = CloseHandle(handle) != 0;
  const platform::HeldSignals held;
  Making result = Making::cutShort;
  if (whole && closed) {
    // Without MOVEFILE_REPLACE_EXISTING: a file another run made keeps its
    // name.
    if (MoveFileExW(temporary.c_str(), final.c_str(), 0)) {
      forgetFileToRemove();
      return Making::made;
    }
    const DWORD error = GetLastError();
    errno = errorNumber(error);
    // nameTaken sends storeSettings back to open the other run's file and compose from its
    // contents.
    result = error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS ? Making::nameTaken : failure();
  }
  DeleteFileW(temporary.c_str());
  forgetFileToRemove();
  return result;
}

// The -1 keeps the destructor and a later open from closing the same number twice.
void closeFile(SettingsFile& file) {
  if (file.fd >= 0) _close(file.fd);
  file.fd = -1;
}

// Locks one byte at offset 0x7FFFFFFF00000000. Without LOCKFILE_FAIL_IMMEDIATELY the call waits
// until the byte is free.
bool tryLock(HANDLE handle, DWORD flags) {
  OVERLAPPED at{};
  at.OffsetHigh = kLockOffsetHigh;
  return LockFileEx(handle, flags, 0, 1, 0, &at) != 0;
}

}  // namespace

bool openSettingsFile(SettingsFile& file, const std::filesystem::path& path, SettingsUse use) {
  closeFile(file);
  file.name = narrow(path.wstring());
  std::wstring final;
  file.fd = openFor(file, use, final);
  return file.fd >= 0;
}

std::optional<SettingsBytes> readSettings(const SettingsFile& file) {
  // Zeroed first: a file shorter than the record leaves zeros in the rest and still counts as
  // read.
  SettingsBytes bytes{};
  if (readAt(handleOf(file.fd), bytes, 0) < 0) return std::nullopt;
  return bytes;
}

// Tries quietly for about a second (200 tries, 5 ms apart), then prints the notice, once per
// SettingsFile, and waits without limit.
void lockSettings(SettingsFile& file, SettingsLock lock) {
  const HANDLE handle = handleOf(file.fd);
  const DWORD kind = lock == SettingsLock::shared ? 0 : LOCKFILE_EXCLUSIVE_LOCK;
  for (int tries = 0; tries < kQuietLockTries; ++tries) {
    if (tryLock(handle, kind | LOCKFILE_FAIL_IMMEDIATELY)) return;
    // A file system without locks is used as it always was.
    if (GetLastError() != ERROR_LOCK_VIOLATION && GetLastError() != ERROR_IO_PENDING) return;
    Sleep(5);
  }
  if (!file.toldToWait) {
    file.toldToWait = true;
    writeText(stderr, kWaitingNotice);
    std::fflush(stderr);
  }
  tryLock(handle, kind);
}

SettingsWrite storeSettings(SettingsFile& file, bool adding, const ComposeSettings& compose) {
  SettingsBytes lastSeen{};
  std::optional<SettingsRecord> written;
  for (int tries = 0; tries < kUpdateTries; ++tries) {
    if (file.fd < 0) {
      std::wstring final;
      file.fd = openFor(file, adding ? SettingsUse::update : SettingsUse::write, final);
      if (file.fd < 0 && errno == ENOENT && !final.empty()) {
        // A record already written to a file that then lost its name is stored again as it was;
        // otherwise compose starts from the last bytes seen, or zeros.
        switch (makeWhole(final, written ? *written : compose(lastSeen))) {
          case Making::made: return SettingsWrite::written;
          case Making::nameTaken: continue;
          case Making::notOpened: return SettingsWrite::notOpened;
          case Making::cutShort: return SettingsWrite::cutShort;
        }
      }
      if (file.fd < 0) return SettingsWrite::notOpened;
    }
    lockSettings(file, SettingsLock::exclusive);
    std::optional<SettingsBytes> stored = adding ? readSettings(file) : SettingsBytes{};
    if (!stored) return SettingsWrite::notRead;
    // The lock may have been won on a file that was replaced during the wait. Its bytes are kept
    // in case the name turns out to be missing in the next round.
    if (!leadsTo(file.name, file.fd)) {
      lastSeen = *stored;
      written.reset();
      closeFile(file);
      continue;
    }
    const SettingsRecord record = compose(*stored);
    if (!file.writable) {
      closeFile(file);
      return SettingsWrite::notOpened;
    }
    const bool whole = writeRecord(file.fd, record);
    // Asked before closing, while the lock still keeps the other runs out.
    const bool stillNamed = leadsTo(file.name, file.fd);
    const bool closed = _close(file.fd) == 0;
    file.fd = -1;
    if (!whole || !closed) return SettingsWrite::cutShort;
    if (stillNamed) return SettingsWrite::written;
    written = record;
  }
  return SettingsWrite::notOpened;
}

std::optional<SettingsBytes> readSettingsFile(const std::filesystem::path& path) {
  SettingsFile file;
  for (int tries = 0; tries < kUpdateTries; ++tries) {
    if (!openSettingsFile(file, path, SettingsUse::read)) return std::nullopt;
    lockSettings(file, SettingsLock::shared);
    // Checked after locking; if the name has moved on, the next openSettingsFile closes this file
    // and opens the new one.
    if (leadsTo(file.name, file.fd)) return readSettings(file);
  }
  return std::nullopt;
}

SettingsWrite writeSettingsFile(const std::filesystem::path& path, const SettingsRecord& record) {
  SettingsFile file;
  file.name = narrow(path.wstring());
  // With adding false the stored bytes are not read, and compose returns the given record whatever
  // it is handed.
  return storeSettings(file, false, [&record](const SettingsBytes&) { return record; });
}

}  // namespace platform
