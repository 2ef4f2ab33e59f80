#include "platform/posix/owned_links.h"

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/random.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>

#include "platform/posix/descriptors.h"

namespace platform {

namespace {

// A link's target is read whole in at most this many bytes, the system's
// longest path.
constexpr std::size_t kLongestTarget = 4096;
// A link put at the name between finding it and opening it sends the
// search back to the start; no run meets that more than a few times.
constexpr int kOpenTries = 10;

// Opens the folder part of a path relative to the folder base (AT_FDCWD:
// the current folder), and says the last component; an empty last
// component (a path ending in a slash) is the folder itself.
int openFolderOf(int base, const std::string& path, std::string& last) {
  const auto slash = path.rfind('/');
  if (slash == std::string::npos) {
    last = path;
    return openat(base, ".", O_PATH | O_DIRECTORY | O_CLOEXEC);
  }
  last.assign(path, slash + 1);
  if (last.empty()) last.push_back('.');
  const std::string folder = slash == 0 ? "/" : path.substr(0, slash);
  return openat(base, folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
}

bool ownedByUserOrRoot(const struct stat& file) { return file.st_uid == geteuid() || file.st_uid == 0; }

// Opening these waits for a reader, reaches another process or makes a
// device act, whatever is written afterwards.
bool opensWithEffect(mode_t mode) {
  return S_ISFIFO(mode) || S_ISSOCK(mode) || S_ISCHR(mode) || S_ISBLK(mode);
}

// Whether the folder is the kernel's list of this process's descriptors
// (or of its thread's): a folder of the proc file system that is the one
// /proc/self/fd or /proc/thread-self/fd names. Another process's list, or
// a copy of its name anywhere else, is none.
bool listsOwnDescriptors(int folder) {
  struct statfs system {};
  if (fstatfs(folder, &system) != 0 || system.f_type != PROC_SUPER_MAGIC) return false;
  struct stat here {};
  if (fstat(folder, &here) != 0) return false;
  for (const char* own : {"/proc/self/fd", "/proc/thread-self/fd"}) {
    struct stat list {};
    if (stat(own, &list) == 0 && sameFile(here, list)) return true;
  }
  return false;
}

}  // namespace

Destination::~Destination() {
  if (folderFd >= 0) close(folderFd);
}

int findDestination(const std::string& path, Destination& destination) {
  if (destination.folderFd >= 0) close(destination.folderFd);
  destination.folderFd = -1;
  destination.exists = false;
  destination.ownDescriptor = false;
  if (path.empty()) return ENOENT;
  std::string name;
  int folder = openFolderOf(AT_FDCWD, path, name);
  if (folder < 0) return errno;
  std::string target(kLongestTarget, '\0');
  for (int links = 0;; ++links) {
    const int entry = openat(folder, name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
    if (entry < 0 && errno != ENOENT) {
      const int error = errno;
      close(folder);
      return error;
    }
    struct stat found {};
    if (entry >= 0 && fstat(entry, &found) != 0) {
      const int error = errno;
      close(entry);
      close(folder);
      return error;
    }
    if (entry < 0 || !S_ISLNK(found.st_mode)) {
      if (entry >= 0) close(entry);
      destination.folderFd = folder;
      destination.name = std::move(name);
      destination.exists = entry >= 0;
      destination.entry = found;
      return 0;
    }
    // One of the process's own descriptors: what the kernel resolves it
    // to is the destination, a pipe that names no path included.
    struct stat reached {};
    if (listsOwnDescriptors(folder) && fstatat(folder, name.c_str(), &reached, 0) == 0) {
      close(entry);
      destination.folderFd = folder;
      destination.name = std::move(name);
      destination.exists = true;
      destination.ownDescriptor = true;
      destination.entry = reached;
      return 0;
    }
    int error = 0;
    if (!ownedByUserOrRoot(found)) error = EACCES;
    if (error == 0 && links == kLongestLinkChain) error = ELOOP;
    ssize_t length = 0;
    if (error == 0) {
      length = readlinkat(entry, "", target.data(), target.size());
      if (length < 0) error = errno;
      if (length == 0 || static_cast<std::size_t>(length) == target.size()) error = ENAMETOOLONG;
    }
    close(entry);
    if (error != 0) {
      close(folder);
      return error;
    }
    // A relative target starts from the link's own folder.
    const int next = openFolderOf(folder, target.substr(0, static_cast<std::size_t>(length)), name);
    error = errno;
    close(folder);
    if (next < 0) return error;
    folder = next;
  }
}

int openOwnedPath(const std::string& path, int flags, Destination& destination) {
  for (int tries = 0; tries < kOpenTries; ++tries) {
    if (const int error = findDestination(path, destination); error != 0) {
      errno = error;
      return -1;
    }
    if (!destination.exists && (flags & O_CREAT) == 0) {
      errno = ENOENT;
      return -1;
    }
    // The owner is checked on the entry found, before anything is opened;
    // then the file opened must be the one checked.
    const struct stat& checked = destination.entry;
    if (destination.exists && !destination.ownDescriptor && opensWithEffect(checked.st_mode) &&
        !ownedByUserOrRoot(checked)) {
      errno = EACCES;
      return -1;
    }
    const int follow = destination.ownDescriptor ? 0 : O_NOFOLLOW;
    const int fd = openat(destination.folderFd, destination.name.c_str(), flags | follow | O_CLOEXEC, 0666);
    if (fd < 0) {
      if (errno == ELOOP && follow != 0) continue;
      return -1;
    }
    if (!destination.exists) return fd;
    struct stat opened {};
    if (fstat(fd, &opened) == 0 && sameFile(opened, checked)) return fd;
    close(fd);
  }
  errno = ELOOP;
  return -1;
}

bool leadsTo(const std::string& path, int fd) {
  Destination destination;
  struct stat open {};
  return findDestination(path, destination) == 0 && destination.exists && fstat(fd, &open) == 0 &&
         sameFile(destination.entry, open);
}

std::string randomName(std::string pattern) {
  constexpr char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  unsigned char random[64] = {};
  const std::size_t count = std::min(pattern.size(), sizeof random);
  if (getrandom(random, count, 0) != static_cast<ssize_t>(count)) {
    // Without the system's randomness the name need only be unlikely.
    const auto seed =
        static_cast<unsigned>(getpid()) ^ static_cast<unsigned>(reinterpret_cast<std::uintptr_t>(&pattern));
    for (std::size_t i = 0; i < count; ++i) random[i] = static_cast<unsigned char>(seed >> (i % 4 * 8));
  }
  for (std::size_t i = 0; i < count; ++i)
    if (pattern[i] == 'X') pattern[i] = kLetters[random[i] % (sizeof kLetters - 1)];
  return pattern;
}

}  // namespace platform
