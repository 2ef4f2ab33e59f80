#include "converter/new_file.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <string_view>
#include <vector>

#include "console/interrupts.h"

namespace converter {

namespace {

// The temporary file starts with a dot, so a listing does not show it
// beside the results, and has no ".pcx" ending; the X's become random
// letters and digits.
constexpr std::string_view kTemporaryPattern = ".tonarix-XXXXXX";
constexpr int kTemporaryTries = 100;
constexpr char kAccessAcl[] = "system.posix_acl_access";
// File capabilities give a program powers; an image must never get them.
constexpr char kCapabilities[] = "security.capability";

bool sameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// The image and the progress lines must not share a file. Writes to the
// null device go nowhere, so it may be both.
bool isStandardOutput(const struct stat& file) {
  struct stat output {};
  if (fstat(STDOUT_FILENO, &output) != 0 || !sameFile(file, output)) return false;
  return !(S_ISCHR(file.st_mode) && file.st_rdev == makedev(1, 3));
}

// The C library's buffer is not used: the stream writes whole blocks.
pcx::File unbufferedFile(int fd) {
  pcx::File file(fdopen(fd, "wb"));
  if (file) std::setvbuf(file.get(), nullptr, _IONBF, 0);
  return file;
}

int openFolder(const std::string& path) { return open(path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC); }

// A folder open for the *at calls, and a name in it.
struct Location {
  int folderFd = -1;
  std::string name;
};

// The folder a path names its last component in, and that component.
Location lexicalLocation(const std::string& path) {
  const auto slash = path.rfind('/');
  if (slash == std::string::npos) return {openFolder("."), path};
  return {openFolder(slash == 0 ? "/" : path.substr(0, slash)), path.substr(slash + 1)};
}

// Whether location names the file st describes, itself and not a link to it.
bool namesFile(const Location& location, const struct stat& st) {
  struct stat found {};
  return location.folderFd >= 0 &&
         fstatat(location.folderFd, location.name.c_str(), &found, AT_SYMLINK_NOFOLLOW) == 0 &&
         sameFile(found, st);
}

// Where the regular file open as fd, reached through the name, has its
// name. A name that is no link is its own answer; through links, the
// system says where the file it opened lives (which needs /proc).
bool locateFile(const std::string& name, int fd, const struct stat& st, Location& location) {
  location = lexicalLocation(name);
  if (namesFile(location, st)) return true;
  if (location.folderFd >= 0) close(location.folderFd);
  char path[PATH_MAX];
  const std::string link = "/proc/self/fd/" + std::to_string(fd);
  const ssize_t length = readlink(link.c_str(), path, sizeof path);
  if (length <= 0 || static_cast<std::size_t>(length) == sizeof path || path[0] != '/') {
    location.folderFd = -1;
    return false;
  }
  location = lexicalLocation(std::string(path, static_cast<std::size_t>(length)));
  if (namesFile(location, st)) return true;
  if (location.folderFd >= 0) close(location.folderFd);
  location.folderFd = -1;
  return false;
}

// Whether the system would refuse to rename another file over this one,
// as far as can be told before the work: in a sticky folder only the
// owner of the file or of the folder (or a privileged user) may replace
// it, and a file mounted on the name cannot be replaced at all.
bool replacementRefused(const Location& location, const struct stat& existing) {
  struct stat folder {};
  if (fstat(location.folderFd, &folder) != 0) return true;
  const uid_t user = geteuid();
  if ((folder.st_mode & S_ISVTX) != 0 && user != 0 && existing.st_uid != user && folder.st_uid != user)
    return true;
  struct statx mount {};
  if (statx(location.folderFd, location.name.c_str(), AT_SYMLINK_NOFOLLOW, STATX_BASIC_STATS, &mount) == 0 &&
      (mount.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) != 0 &&
      (mount.stx_attributes & STATX_ATTR_MOUNT_ROOT) != 0)
    return true;
  return false;
}

std::string temporaryName() {
  constexpr char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  std::string name(kTemporaryPattern);
  unsigned char random[kTemporaryPattern.size()] = {};
  if (getrandom(random, sizeof random, 0) != static_cast<ssize_t>(sizeof random)) {
    // Without the system's randomness the name need only be unlikely.
    const auto seed = static_cast<unsigned>(getpid()) ^ static_cast<unsigned>(reinterpret_cast<std::uintptr_t>(&name));
    for (std::size_t i = 0; i < sizeof random; ++i) random[i] = static_cast<unsigned char>(seed >> (i % 4 * 8));
  }
  for (std::size_t i = name.find('X'); i < name.size(); ++i)
    name[i] = kLetters[random[i] % (sizeof kLetters - 1)];
  return name;
}

// Makes the temporary file in the folder with the given mode (less the
// umask, as for any new file) and records it for the signal handlers.
int makeTemporaryFile(NewFile& newFile, mode_t mode) {
  for (int tries = 0; tries < kTemporaryTries; ++tries) {
    std::string name = temporaryName();
    // The file and the signal handlers' cleanup entry for it come into being together.
    const console::HeldSignals held;
    const int fd =
        openat(newFile.folderFd, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOCTTY | O_CLOEXEC, mode);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      return -1;
    }
    console::removeOnSignal(newFile.folderFd, name.c_str());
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
    const bool set = got >= 0 && fsetxattr(to, name.c_str(), value.data(), static_cast<std::size_t>(got), 0) == 0;
    if (!set && required) return false;
  }
  return true;
}

// The temporary file that is to replace the regular file existingFd,
// made with its permission bits from the start.
bool replaceExisting(NewFile& newFile, int existingFd, const struct stat& existing) {
  const int fd = makeTemporaryFile(newFile, existing.st_mode & 0777);
  if (fd < 0) return false;
  newFile.file = unbufferedFile(fd);
  if (!newFile.file) {
    close(fd);
    return false;
  }
  // Only a privileged user can give the file to its old owner, and only a
  // member of the group to its group; anyone else keeps the file as their
  // own, as a file they create would be, so a refusal is no failure. The
  // owner goes first: a change of owner may clear the set-id bits that the
  // mode then restores, and the ACL last, as it sets the group bits.
  if (fchown(fd, existing.st_uid, existing.st_gid) != 0) {
    [[maybe_unused]] const int grouped = fchown(fd, static_cast<uid_t>(-1), existing.st_gid);
  }
  return fchmod(fd, existing.st_mode & 07777) == 0 && carryOverAttributes(existingFd, fd);
}

// The temporary file that is to become a file the folder does not hold.
bool replaceNothing(NewFile& newFile) {
  // 0666, as any program makes a new file: the umask, or the folder's
  // default ACL, decides from there.
  const int fd = makeTemporaryFile(newFile, 0666);
  if (fd < 0) return false;
  newFile.file = unbufferedFile(fd);
  if (newFile.file) return true;
  close(fd);
  return false;
}

// Opened the file that an existing name leads to, without truncating it.
bool openExisting(NewFile& newFile, const std::string& name, int fd) {
  struct stat st {};
  if (fstat(fd, &st) != 0 || isStandardOutput(st)) return false;
  if (!S_ISREG(st.st_mode)) {
    newFile.file = unbufferedFile(fd);
    return static_cast<bool>(newFile.file);
  }
  Location location;
  if (!locateFile(name, fd, st, location)) return false;
  newFile.folderFd = location.folderFd;
  newFile.finalName = location.name;
  return !replacementRefused(location, st) && replaceExisting(newFile, fd, st);
}

// A link that leads nowhere yet: the system is asked to make the file it
// leads to, which applies its own rules for following links, and so shows
// where that is. The file made is removed at once; the temporary file is
// renamed to its name at the end.
bool openThroughDanglingLink(NewFile& newFile, const std::string& name) {
  // Without /proc the file made could not be found again to be removed.
  if (access("/proc/self/fd", F_OK) != 0) return false;
  const console::HeldSignals held;
  const int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_NOCTTY | O_NONBLOCK | O_CLOEXEC, 0666);
  if (fd < 0) return false;
  struct stat st {};
  Location location;
  bool opened = false;
  if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size == 0 && locateFile(name, fd, st, location)) {
    unlinkat(location.folderFd, location.name.c_str(), 0);
    newFile.folderFd = location.folderFd;
    newFile.finalName = location.name;
    opened = replaceNothing(newFile);
  } else if (S_ISREG(st.st_mode) && st.st_size > 0) {
    // A file appeared there meanwhile: it is replaced as any existing file.
    opened = openExisting(newFile, name, fd);
  }
  close(fd);
  return opened;
}

}  // namespace

std::string completeNewName(std::string name, const char* extension) {
  struct stat st {};
  if (stat(name.c_str(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) return name;
  if (name.size() < 4 || name[name.size() - 4] != '.') name += extension;
  return name;
}

bool createNewFile(NewFile& newFile, const std::string& name) {
  // A FIFO without a reader waits here for one, as for any program writing
  // to it; nothing is truncated, whatever the name leads to.
  const int fd = open(name.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
  if (fd >= 0) {
    const bool opened = openExisting(newFile, name, fd);
    // A device or FIFO keeps its descriptor as the new file's.
    if (!newFile.file || !newFile.temporaryName.empty()) close(fd);
    if (!opened) discardNewFile(newFile);
    return opened;
  }
  if (errno != ENOENT) return false;
  struct stat link {};
  bool opened = false;
  if (lstat(name.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
    opened = openThroughDanglingLink(newFile, name);
  } else {
    Location location = lexicalLocation(name);
    if (location.folderFd < 0) return false;
    newFile.folderFd = location.folderFd;
    newFile.finalName = std::move(location.name);
    opened = replaceNothing(newFile);
  }
  if (!opened) discardNewFile(newFile);
  return opened;
}

int commitNewFile(NewFile& newFile) {
  errno = 0;
  const bool closed = pcx::closeFile(newFile.file);
  const int closeError = closed ? 0 : (errno != 0 ? errno : EIO);
  if (newFile.temporaryName.empty()) return closeError;
  if (!closed) {
    discardNewFile(newFile);
    return closeError;
  }
  const console::HeldSignals held;
  const int renamed = renameat(newFile.folderFd, newFile.temporaryName.c_str(), newFile.folderFd,
                               newFile.finalName.c_str());
  const int renameError = renamed == 0 ? 0 : errno;
  if (renamed != 0) unlinkat(newFile.folderFd, newFile.temporaryName.c_str(), 0);
  console::forgetFileToRemove();
  newFile.temporaryName.clear();
  return renameError;
}

void discardNewFile(NewFile& newFile) {
  newFile.file.reset();
  if (!newFile.temporaryName.empty()) {
    const console::HeldSignals held;
    unlinkat(newFile.folderFd, newFile.temporaryName.c_str(), 0);
    console::forgetFileToRemove();
    newFile.temporaryName.clear();
  }
}

NewFile::~NewFile() {
  discardNewFile(*this);
  if (folderFd >= 0) close(folderFd);
}

}  // namespace converter
