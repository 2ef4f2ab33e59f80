#include "support/full_disk.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <vector>

namespace fixture {

FullDisk::FullDisk(const std::filesystem::path& folder, Exhausted what) : folder_(folder) {
  if (unshare(CLONE_NEWNS) != 0) return;
  // Mounts made from here on stay in this namespace.
  if (mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return;
  // The folder itself takes the one inode there is.
  const char* options = what == Exhausted::inodes ? "size=1m,nr_inodes=1,mode=0777" : "size=4k,mode=0777";
  if (mount("tmpfs", folder.c_str(), "tmpfs", 0, options) != 0) return;
  mounted_ = true;
  if (what == Exhausted::inodes) return;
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
