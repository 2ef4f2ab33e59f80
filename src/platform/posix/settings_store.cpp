#include "platform/settings_store.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <ctime>

#include "platform/posix/descriptors.h"
#include "platform/posix/owned_links.h"
#include "platform/posix/signal_cleanup.h"

namespace platform {

SettingsFile::~SettingsFile() {
  if (fd >= 0) close(fd);
}

namespace {

// Without waiting on a FIFO or a device: the user's own or root's are
// refused once open; another user's are not opened at all (owned_links.h).
constexpr int kOpen = O_NONBLOCK | O_NOCTTY;
// A file replaced or made by another run between the open and the lock,
// or between the write and its check, sends the update round again; runs
// in a batch meet that a few times at most.
constexpr int kUpdateTries = 100;
// A new file is first made under a name of this form beside it.
constexpr char kTemporaryPattern[] = ".tonalog-XXXXXX";
constexpr char kWaitingNotice[] = "Waiting for another run to finish with TONASTAT.$$$ ...\n";
// How long a lock is tried for before the wait is said, in steps of 5 ms.
constexpr int kQuietLockTries = 200;

bool isRegular(int fd) {
  struct stat opened {};
  return fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode);
}

// Opens the existing file at the file's name; -1 (errno set) when it
// cannot be opened or is not a regular file.
int openExisting(SettingsFile& file, SettingsUse use, Destination& destination) {
  int fd = -1;
  file.writable = use != SettingsUse::read;
  if (use == SettingsUse::read) {
    fd = openOwnedPath(file.name, O_RDONLY | kOpen, destination);
  } else {
    fd = openOwnedPath(file.name, O_RDWR | kOpen, destination);
    if (fd < 0 && (errno == EACCES || errno == EPERM || errno == EROFS) && destination.exists) {
      fd = openOwnedPath(file.name, O_RDONLY | kOpen, destination);
      file.writable = false;
    }
  }
  if (fd < 0) return -1;
  if (!isRegular(fd)) {
    close(fd);
    errno = EISDIR;
    return -1;
  }
  return fd;
}

bool writeRecord(int fd, const SettingsRecord& record) {
  return writeAt(fd, pcx::encodeSettingsRecord(record), 0);
}

enum class Making { made, nameTaken, notOpened, cutShort };

// Makes the missing file at the destination whole: written under a
// temporary name in its folder, then given the name only where nothing has
// it (nameTaken: another run made it meanwhile). Where the file system has
// no hard links a rename that replaces nothing does it; where it has
// neither, the file is made empty at its name and then written as an
// existing one, as other runs may meanwhile read it empty.
Making makeWhole(const Destination& destination, const SettingsRecord& record) {
  const int folder = destination.folderFd;
  const char* name = destination.name.c_str();
  std::string temporary;
  int fd = -1;
  for (int tries = 0; tries < kUpdateTries && fd < 0; ++tries) {
    temporary = randomName(kTemporaryPattern);
    // The file and the signal handlers' entry for it come into being together.
    const platform::HeldSignals held;
    fd = openat(folder, temporary.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOCTTY | O_CLOEXEC, 0666);
    if (fd < 0 && errno != EEXIST)
      return errno == ENOSPC || errno == EDQUOT ? Making::cutShort : Making::notOpened;
    if (fd >= 0) platform::removeOnSignal(folder, temporary.c_str());
  }
  if (fd < 0) return Making::notOpened;
  const bool whole = writeRecord(fd, record);
  const bool closed = close(fd) == 0;
  const platform::HeldSignals held;
  Making result = Making::cutShort;
  if (whole && closed) {
    if (linkat(folder, temporary.c_str(), folder, name, 0) == 0) {
      result = Making::made;
    } else if (errno == EEXIST) {
      result = Making::nameTaken;
    } else if (errno == EPERM || errno == EOPNOTSUPP || errno == EMLINK) {
      if (renameat2(folder, temporary.c_str(), folder, name, RENAME_NOREPLACE) == 0) {
        platform::forgetFileToRemove();
        return Making::made;
      }
      if (errno == EEXIST) {
        result = Making::nameTaken;
      } else if (errno == EINVAL || errno == ENOSYS) {
        const int plain =
            openat(folder, name, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | kOpen | O_CLOEXEC, 0666);
        if (plain >= 0) close(plain);
        result = plain >= 0 || errno == EEXIST ? Making::nameTaken : Making::notOpened;
      } else {
        result = errno == ENOSPC || errno == EDQUOT ? Making::cutShort : Making::notOpened;
      }
    } else {
      result = errno == ENOSPC || errno == EDQUOT ? Making::cutShort : Making::notOpened;
    }
  }
  unlinkat(folder, temporary.c_str(), 0);
  platform::forgetFileToRemove();
  return result;
}

void closeFile(SettingsFile& file) {
  if (file.fd >= 0) close(file.fd);
  file.fd = -1;
}

}  // namespace

bool openSettingsFile(SettingsFile& file, const std::filesystem::path& path, SettingsUse use) {
  closeFile(file);
  file.name = path.string();
  Destination destination;
  file.fd = openExisting(file, use, destination);
  return file.fd >= 0;
}

std::optional<SettingsBytes> readSettings(const SettingsFile& file) {
  SettingsBytes bytes{};
  // Whatever a short file lacks stays zero.
  if (readAt(file.fd, bytes, 0) < 0) return std::nullopt;
  return bytes;
}

void lockSettings(SettingsFile& file, SettingsLock lock) {
  const int kind = lock == SettingsLock::shared ? LOCK_SH : LOCK_EX;
  for (int tries = 0; tries < kQuietLockTries; ++tries) {
    if (flock(file.fd, kind | LOCK_NB) == 0) return;
    // A file system without locks (ENOLCK, EINVAL, EOPNOTSUPP) is used
    // as it always was.
    if (errno != EWOULDBLOCK && errno != EINTR) return;
    const timespec step{0, 5'000'000};
    nanosleep(&step, nullptr);
  }
  if (!file.toldToWait) {
    file.toldToWait = true;
    [[maybe_unused]] const ssize_t told = write(STDERR_FILENO, kWaitingNotice, sizeof kWaitingNotice - 1);
  }
  while (flock(file.fd, kind) != 0 && errno == EINTR) {
  }
}

SettingsWrite storeSettings(SettingsFile& file, bool adding, const ComposeSettings& compose) {
  // What a file made anew holds: this run's record on what the last file
  // held, or the record already written to a file that lost its name.
  SettingsBytes lastSeen{};
  std::optional<SettingsRecord> written;
  for (int tries = 0; tries < kUpdateTries; ++tries) {
    if (file.fd < 0) {
      Destination destination;
      file.fd = openExisting(file, adding ? SettingsUse::update : SettingsUse::write, destination);
      if (file.fd < 0 && errno == ENOENT && destination.folderFd >= 0) {
        switch (makeWhole(destination, written ? *written : compose(lastSeen))) {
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
    if (!leadsTo(file.name, file.fd)) {
      // Replaced or removed before this run's turn.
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
    const bool stillNamed = leadsTo(file.name, file.fd);
    const bool closed = close(file.fd) == 0;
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
    // A file replaced before this run's turn is read under its new name.
    if (leadsTo(file.name, file.fd)) return readSettings(file);
  }
  return std::nullopt;
}

SettingsWrite writeSettingsFile(const std::filesystem::path& path, const SettingsRecord& record) {
  SettingsFile file;
  file.name = path.string();
  return storeSettings(file, false, [&record](const SettingsBytes&) { return record; });
}

}  // namespace platform
