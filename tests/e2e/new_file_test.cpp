// Where a completed conversion puts its bytes: the new file's name may be a
// symbolic link, a device, or one of several names of a file. In every case
// the run succeeds, the link stays a link, and no temporary file is left.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <string>

#include "support/pcx_fixture.h"
#include "support/program_runner.h"

namespace {

namespace fs = std::filesystem;
using fixture::Bytes;

const Bytes kOldBytes = {1, 2, 3};

fs::perms permissionsOf(const fs::path& path) { return fs::status(path).permissions(); }

bool holdsTemporaryFile(const fs::path& folder) {
  for (const auto& entry : fs::directory_iterator(folder))
    if (entry.path().filename().string().starts_with(".tonarix-")) return true;
  return false;
}

struct Layout {
  const char* what;
  // Prepares the directory; "out.pcx" is the name the run is given.
  std::function<void(const fs::path&)> prepare;
  // Checks, after the run, where the image went and what stayed.
  std::function<void(const fs::path&, const Bytes& image)> check;
};

TEST(NewFile, CompletedRunPutsTheImageWhereTheNameLeads) {
  const Bytes scan = fixture::monoPcx(fixture::noiseScan(120, 120, 5));

  // The image an absent out.pcx receives, to compare the others with.
  fixture::TempDir reference;
  fixture::writeFile(reference / "in.pcx", scan);
  ASSERT_EQ(fixture::runProgram(TONARIX_PATH, {"in", "out", "0"}, "", reference.path()).status, 0);
  const Bytes image = fixture::readFile(reference / "out.pcx");
  const mode_t mask = umask(0);
  umask(mask);
  EXPECT_EQ(static_cast<mode_t>(permissionsOf(reference / "out.pcx")), 0666 & ~mask);

  const Layout layouts[] = {
      {"an existing file keeps its permission bits",
       [](const fs::path& dir) {
         fixture::writeFile(dir / "out.pcx", kOldBytes);
         fs::permissions(dir / "out.pcx", fs::perms(0640));
       },
       [](const fs::path& dir, const Bytes& expected) {
         EXPECT_EQ(fixture::readFile(dir / "out.pcx"), expected);
         EXPECT_EQ(permissionsOf(dir / "out.pcx"), fs::perms(0640));
       }},
      {"a link to a file in another folder: that file is replaced, the link kept",
       [](const fs::path& dir) {
         fs::create_directory(dir / "kept");
         fixture::writeFile(dir / "kept" / "page.pcx", kOldBytes);
         fs::permissions(dir / "kept" / "page.pcx", fs::perms(0604));
         fs::create_symlink("kept/page.pcx", dir / "out.pcx");
       },
       [](const fs::path& dir, const Bytes& expected) {
         EXPECT_EQ(fs::read_symlink(dir / "out.pcx"), "kept/page.pcx");
         EXPECT_EQ(fixture::readFile(dir / "kept" / "page.pcx"), expected);
         EXPECT_EQ(permissionsOf(dir / "kept" / "page.pcx"), fs::perms(0604));
         EXPECT_FALSE(holdsTemporaryFile(dir / "kept"));
       }},
      {"a link to a file that does not exist yet: the file is made",
       [](const fs::path& dir) { fs::create_symlink("made.pcx", dir / "out.pcx"); },
       [](const fs::path& dir, const Bytes& expected) {
         EXPECT_EQ(fs::read_symlink(dir / "out.pcx"), "made.pcx");
         EXPECT_EQ(fixture::readFile(dir / "made.pcx"), expected);
       }},
      {"a link to /dev/null: written straight through",
       [](const fs::path& dir) { fs::create_symlink("/dev/null", dir / "out.pcx"); },
       [](const fs::path& dir, const Bytes&) { EXPECT_EQ(fs::read_symlink(dir / "out.pcx"), "/dev/null"); }},
      // The rename gives the name a file of its own: other names of the old
      // file keep the old bytes, as with any tool that replaces files whole.
      {"a second name of the old file keeps the old bytes",
       [](const fs::path& dir) {
         fixture::writeFile(dir / "out.pcx", kOldBytes);
         fs::create_hard_link(dir / "out.pcx", dir / "other.pcx");
       },
       [](const fs::path& dir, const Bytes& expected) {
         EXPECT_EQ(fixture::readFile(dir / "out.pcx"), expected);
         EXPECT_EQ(fixture::readFile(dir / "other.pcx"), kOldBytes);
       }},
  };
  for (const auto& layout : layouts) {
    SCOPED_TRACE(layout.what);
    fixture::TempDir dir;
    fixture::writeFile(dir / "in.pcx", scan);
    layout.prepare(dir.path());
    const auto result = fixture::runProgram(TONARIX_PATH, {"in", "out", "0"}, "", dir.path());
    EXPECT_EQ(result.status, 0) << result.output;
    layout.check(dir.path(), image);
    EXPECT_FALSE(holdsTemporaryFile(dir.path()));
  }
}

}  // namespace
