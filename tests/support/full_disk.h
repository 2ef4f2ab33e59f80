#pragma once
// A folder on a file system with no room left: a tiny tmpfs, mounted in a
// mount namespace of the test's own, so that nothing outside the test's
// process and its children sees it. Needs the right to make mount
// namespaces (root, or a user namespace); mounted() says whether it worked.

#include <filesystem>

namespace fixture {

// What has run out: the room for bytes, or the files themselves (inodes),
// where any file made fails though bytes are left.
enum class Exhausted { blocks, inodes };

class FullDisk {
 public:
  // Mounts the full file system on folder, which must exist and be empty.
  explicit FullDisk(const std::filesystem::path& folder, Exhausted what = Exhausted::blocks);
  ~FullDisk();
  FullDisk(const FullDisk&) = delete;
  FullDisk& operator=(const FullDisk&) = delete;

  bool mounted() const { return mounted_; }

 private:
  std::filesystem::path folder_;
  bool mounted_ = false;
};

}  // namespace fixture
