#include "support/full_disk.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <vector>

namespace fixture {

FullDisk::FullDisk(const std::filesystem::path& folder) : folder_(folder) {
  if (unshare(CLONE_NEWNS) != 0) return;
  // Mounts made from here on stay in this namespace.
  if (mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return;
  if (mount("tmpfs", folder.c_str(), "tmpfs", 0, "size=4k,mode=0777") != 0) return;
  mounted_ = true;
  // One page is all it holds: fill it.
  const std::string filler = (folder / ".filler").string();
  const int fd = open(filler.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
  const std::vector<char> page(4096, 'x');
  while (fd >= 0 && write(fd, page.data(), page.size()) > 0) {
  }
  if (fd >= 0) close(fd);
}

FullDisk::~FullDisk() {
  if (mounted_) umount2(folder_.c_str(), MNT_DETACH);
}

}  // namespace fixture
