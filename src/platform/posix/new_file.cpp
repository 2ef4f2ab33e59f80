#include "platform/new_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/posix/descriptors.h"
#include "platform/posix/owned_links.h"
#include "platform/posix/signal_cleanup.h"

namespace platform {

namespace {

// The temporary file starts with a dot, so a listing does not show it
// beside the results, and has no ".pcx" ending; the X's become random
// letters and digits.
constexpr std::string_view kTemporaryPattern = ".tonarix-XXXXXX";
constexpr int kTemporaryTries = 100;
constexpr char kAccessAcl[] = "system.posix_acl_access";
// File capabilities give a program powers; an image must never get them.
constexpr char kCapabilities[] = "security.capability";

// The image and the progress lines must not share a file; writes to the
// null device go nowhere, so it may be both. Nor may the image go into the
// pipe the answers (or the original) come from: the program itself would
// have to drain it, and a full pipe would wait for ever.
bool isStandardStream(const struct stat& file) {
  const auto isStream = [&file](int stream) {
    struct stat standard {};
    return fstat(stream, &standard) == 0 && sameFile(file, standard);
  };
  if (S_ISCHR(file.st_mode) && file.st_rdev == makedev(1, 3)) return false;
  return isStream(STDOUT_FILENO) || (S_ISFIFO(file.st_mode) && isStream(STDIN_FILENO));
}

// The C library's buffer is not used: the stream writes whole blocks.
platform::File unbufferedFile(int fd) {
  platform::File file(fdopen(fd, "wb"));
  if (file) std::setvbuf(file.get(), nullptr, _IONBF, 0);
  return file;
}

// Whether the system would refuse to rename another file over this one,
// as far as can be told before the work: in a sticky folder only the
// owner of the file or of the folder (or a privileged user) may replace
// it, and a file mounted on the name cannot be replaced at all.
bool replacementRefused(int folderFd, const std::string& name, const struct stat& existing) {
  struct stat folder {};
  if (fstat(folderFd, &folder) != 0) return true;
  const uid_t user = geteuid();
  if ((folder.st_mode & S_ISVTX) != 0 && user != 0 && existing.st_uid != user && folder.st_uid != user)
    return true;
  struct statx mount {};
  if (statx(folderFd, name.c_str(), AT_SYMLINK_NOFOLLOW, STATX_BASIC_STATS, &mount) == 0 &&
      (mount.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) != 0 &&
      (mount.stx_attributes & STATX_ATTR_MOUNT_ROOT) != 0)
    return true;
  return false;
}

// Makes the temporary file in the folder with the given mode (less the
// umask, as for any new file) and records it for the signal handlers.
int makeTemporaryFile(NewFile& newFile, mode_t mode) {
  for (int tries = 0; tries < kTemporaryTries; ++tries) {
    std::string name = platform::randomName(std::string(kTemporaryPattern));
    // The file and the signal handlers' cleanup entry for it come into being together.
    const platform::HeldSignals held;
    const int fd =
        openat(newFile.folderFd, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOCTTY | O_CLOEXEC, mode);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      return -1;
    }
    platform::removeOnSignal(newFile.folderFd, name.c_str());
    newFile.temporaryName = std::move(name);
    return fd;
  }
  return -1;
}

// Copies the extended attributes of one open file to another: the access
// ACL must come across (false when it cannot), others the system refuses
// to set are left out, and file capabilities never come.
bool carryOverAttributes(int from, int to) {
  const ssize_t listSize = flistxattr(from, nullptr, 0);
  if (listSize < 0) return errno == ENOTSUP || errno == ENOSYS;
  std::vector<char> names(static_cast<std::size_t>(listSize));
  const ssize_t listed = flistxattr(from, names.data(), names.size());
  if (listed < 0) return false;
  std::vector<char> value;
  for (std::size_t at = 0; at < static_cast<std::size_t>(listed);) {
    const std::string name(names.data() + at);
    at += name.size() + 1;
    if (name == kCapabilities) continue;
    const bool required = name == kAccessAcl;
    const ssize_t size = fgetxattr(from, name.c_str(), nullptr, 0);
    if (size < 0) {
      if (required) return false;
      continue;
    }
    value.resize(static_cast<std::size_t>(size));
    const ssize_t got = fgetxattr(from, name.c_str(), value.data(), value.size());
    const bool set =
        got >= 0 && fsetxattr(to, name.c_str(), value.data(), static_cast<std::size_t>(got), 0) == 0;
    if (!set && required) return false;
  }
  return true;
}

// The temporary file that is to become a file the folder does not hold.
int replaceNothing(NewFile& newFile) {
  // 0666, as any program makes a new file: the umask, or the folder's
  // default ACL, decides from there.
  const int fd = makeTemporaryFile(newFile, 0666);
  if (fd < 0) return errno;
  newFile.file = unbufferedFile(fd);
  if (newFile.file) return 0;
  const int error = errno;
  close(fd);
  return error;
}

// The temporary file that is to replace the regular file existingFd. The
// user's own file (or, for root, anyone's) gives the new one exactly its
// access: its permission bits from the start, then its owner where
// allowed, its mode, and its ACL where it has one, none where it has none.
// Another user's file lends nothing: its bits and ACL may grant its owner
// the user's new file, which gets what any new file gets.
int replaceExisting(NewFile& newFile, int existingFd, const struct stat& existing) {
  const uid_t user = geteuid();
  if (existing.st_uid != user && user != 0) return replaceNothing(newFile);
  const int fd = makeTemporaryFile(newFile, existing.st_mode & 0777);
  if (fd < 0) return errno;
  newFile.file = unbufferedFile(fd);
  if (!newFile.file) {
    const int error = errno;
    close(fd);
    return error;
  }
  // Only a privileged user can give the file to its old owner, and only a
  // member of the group to its group; anyone else keeps the file as their
  // own, as a file they create would be, so a refusal is no failure. The
  // owner goes first: a change of owner may clear the set-id bits that the
  // mode then restores. The entries a folder's default ACL gave the
  // temporary file go before the mode, and the old ACL comes last, as it
  // sets the group bits.
  if (fchown(fd, existing.st_uid, existing.st_gid) != 0) {
    [[maybe_unused]] const int grouped = fchown(fd, static_cast<uid_t>(-1), existing.st_gid);
  }
  if (fremovexattr(fd, kAccessAcl) != 0 && errno != ENODATA && errno != ENOTSUP && errno != ENOSYS)
    return errno;
  if (fchmod(fd, existing.st_mode & 07777) != 0) return errno;
  return carryOverAttributes(existingFd, fd) ? 0 : (errno != 0 ? errno : EIO);
}

// Opened the file at the destination, without truncating it: 0, or the
// system's error number of what failed.
int openExisting(NewFile& newFile, platform::Destination& destination, int fd) {
  struct stat st {};
  if (fstat(fd, &st) != 0) return errno;
  if (isStandardStream(st)) return EACCES;
  if (!S_ISREG(st.st_mode)) {
    newFile.file = unbufferedFile(fd);
    return newFile.file ? 0 : errno;
  }
  newFile.folderFd = std::exchange(destination.folderFd, -1);
  newFile.finalName = destination.name;
  if (replacementRefused(newFile.folderFd, newFile.finalName, st)) return EPERM;
  return replaceExisting(newFile, fd, st);
}

}  // namespace

bool namesFolderItself(const std::string& name) {
  const std::string_view last = std::string_view(name).substr(name.rfind('/') + 1);
  return last.empty() || last == "." || last == "..";
}

std::string completeNewName(std::string name, const char* extension) {
  if (namesFolderItself(name)) return name;
  struct stat st {};
  if (stat(name.c_str(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) return name;
  if (name.size() < 4 || name[name.size() - 4] != '.') name += extension;
  return name;
}

int createNewFile(NewFile& newFile, const std::string& name) {
  if (namesFolderItself(name)) return EISDIR;
  // A FIFO without a reader waits here for one, as for any program writing
  // to it; nothing is truncated, whatever the name leads to.
  platform::Destination destination;
  const int fd = platform::openOwnedPath(name, O_WRONLY | O_NOCTTY, destination);
  int error = errno;
  if (fd >= 0) {
    error = openExisting(newFile, destination, fd);
    // A device or FIFO keeps its descriptor as the new file's.
    if (!newFile.file || !newFile.temporaryName.empty()) close(fd);
  } else if (errno == ENOENT && destination.folderFd >= 0) {
    // Nothing there yet, at the name or where the user's own link leads:
    // the file is made in that folder.
    newFile.folderFd = std::exchange(destination.folderFd, -1);
    newFile.finalName = destination.name;
    error = replaceNothing(newFile);
  }
  if (error != 0) discardNewFile(newFile);
  return error;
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
  const platform::HeldSignals held;
  const int renamed =
      renameat(newFile.folderFd, newFile.temporaryName.c_str(), newFile.folderFd, newFile.finalName.c_str());
  const int renameError = renamed == 0 ? 0 : errno;
  if (renamed != 0) unlinkat(newFile.folderFd, newFile.temporaryName.c_str(), 0);
  platform::forgetFileToRemove();
  newFile.temporaryName.clear();
  return renameError;
}

void discardNewFile(NewFile& newFile) {
  newFile.file.reset();
  if (!newFile.temporaryName.empty()) {
    const platform::HeldSignals held;
    unlinkat(newFile.folderFd, newFile.temporaryName.c_str(), 0);
    platform::forgetFileToRemove();
    newFile.temporaryName.clear();
  }
}

NewFile::~NewFile() {
  discardNewFile(*this);
  if (folderFd >= 0) close(folderFd);
}

}  // namespace platform
