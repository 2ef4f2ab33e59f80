#include "converter/new_file.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <optional>

#include "console/interrupts.h"

namespace converter {

namespace {

// The temporary file starts with a dot, so a listing does not show it
// beside the results, and has no ".pcx" ending.
constexpr char kTemporaryPattern[] = ".tonarix-XXXXXX";
constexpr int kMostLinks = 40;  // as the system's own limit on a path

// The file that name leads to through symbolic links, which need not exist
// yet; nullopt for a loop of links.
std::optional<std::string> followLinks(std::string name) {
  for (int links = 0; links < kMostLinks; ++links) {
    struct stat status {};
    if (lstat(name.c_str(), &status) != 0 || !S_ISLNK(status.st_mode)) return name;
    char target[PATH_MAX];
    const ssize_t length = readlink(name.c_str(), target, sizeof target);
    if (length <= 0 || static_cast<std::size_t>(length) == sizeof target) return std::nullopt;
    std::string next(target, static_cast<std::size_t>(length));
    // A relative link is read from the folder that holds the link.
    const auto slash = name.rfind('/');
    if (next.front() != '/' && slash != std::string::npos) next.insert(0, name, 0, slash + 1);
    name = std::move(next);
  }
  return std::nullopt;
}

std::string folderOf(const std::string& name) {
  const auto slash = name.rfind('/');
  return slash == std::string::npos ? std::string() : name.substr(0, slash + 1);
}

mode_t modeOfNewFiles() {
  const mode_t mask = umask(0);
  umask(mask);
  return static_cast<mode_t>(0666 & ~mask);
}

// Opens an existing regular file for writing without changing it: whether
// it may be written is the system's answer, as when it was written in place.
bool mayBeWritten(const std::string& name) {
  const int fd = open(name.c_str(), O_WRONLY | O_CLOEXEC);
  if (fd < 0) return false;
  close(fd);
  return true;
}

pcx::File unbufferedFile(int fd) {
  pcx::File file(fdopen(fd, "wb"));
  if (file) std::setvbuf(file.get(), nullptr, _IONBF, 0);
  return file;
}

}  // namespace

bool createNewFile(NewFile& newFile, const std::string& name) {
  const auto target = followLinks(name);
  if (!target) return false;
  struct stat existing {};
  const bool exists = stat(target->c_str(), &existing) == 0;
  if (exists && !S_ISREG(existing.st_mode)) {
    newFile.file = pcx::openFile(name.c_str(), "wb");
    return static_cast<bool>(newFile.file);
  }
  if (exists && !mayBeWritten(*target)) return false;

  std::string temporary = folderOf(*target) + kTemporaryPattern;
  int fd = -1;
  {
    // The file and the handler's record of its name come into being together.
    const console::HeldSignals held;
    if (temporary.size() >= PATH_MAX) return false;
    fd = mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0) return false;
    console::removeOnInterrupt(temporary.c_str());
    newFile.temporaryName = temporary;
  }
  newFile.finalName = *target;
  if (exists) {
    // Only a privileged user can give the file to its old owner; anyone
    // else keeps the file as their own, as a file they create would be, so
    // a refusal is no failure. The owner goes first: a change of owner may
    // clear the set-id bits that the mode then restores.
    [[maybe_unused]] const int owned = fchown(fd, existing.st_uid, existing.st_gid);
    fchmod(fd, existing.st_mode & 07777);
  } else {
    fchmod(fd, modeOfNewFiles());
  }
  newFile.file = unbufferedFile(fd);
  if (!newFile.file) {
    close(fd);
    discardNewFile(newFile);
    return false;
  }
  return true;
}

bool commitNewFile(NewFile& newFile) {
  const bool closed = pcx::closeFile(newFile.file);
  if (newFile.temporaryName.empty()) return closed;
  if (!closed) {
    discardNewFile(newFile);
    return false;
  }
  const console::HeldSignals held;
  if (std::rename(newFile.temporaryName.c_str(), newFile.finalName.c_str()) != 0) {
    unlink(newFile.temporaryName.c_str());
    console::removeOnInterrupt(nullptr);
    newFile.temporaryName.clear();
    return false;
  }
  console::removeOnInterrupt(nullptr);
  newFile.temporaryName.clear();
  return true;
}

void discardNewFile(NewFile& newFile) {
  newFile.file.reset();
  if (newFile.temporaryName.empty()) return;
  const console::HeldSignals held;
  unlink(newFile.temporaryName.c_str());
  console::removeOnInterrupt(nullptr);
  newFile.temporaryName.clear();
}

NewFile::~NewFile() { discardNewFile(*this); }

}  // namespace converter
