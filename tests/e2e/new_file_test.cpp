// Where a completed conversion puts its bytes: the new file's name may be a
// symbolic link, a device, or one of several names of a file. In every case
// the run succeeds, the link stays a link, and no temporary file is left.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <vector>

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

// An ACL as the system stores it in an extended attribute: a version word,
// then (tag, permissions, id) for each entry, in the order of the tags.
struct AclEntry {
  std::uint16_t tag;  // 1 owner, 2 a user, 4 group, 16 mask, 32 other
  std::uint16_t permissions;
  std::uint32_t id = 0xFFFFFFFF;
};
std::string aclBytes(const std::vector<AclEntry>& entries) {
  std::string bytes;
  auto put = [&bytes](std::uint32_t value, int size) {
    for (int i = 0; i < size; ++i) bytes.push_back(static_cast<char>(value >> (8 * i)));
  };
  put(2, 4);
  for (const auto& entry : entries) {
    put(entry.tag, 2);
    put(entry.permissions, 2);
    put(entry.id, 4);
  }
  return bytes;
}
// Owner rw, the user nobody rw, group r, mask rw, others r.
const std::string kSharedAcl = aclBytes({{1, 6}, {2, 6, 65534}, {4, 4}, {16, 6}, {32, 4}});

// The value of an extended attribute, empty when it has none.
std::string attribute(const fs::path& path, const char* name) {
  char value[256];
  const ssize_t size = getxattr(path.c_str(), name, value, sizeof value);
  return size < 0 ? std::string() : std::string(value, static_cast<std::size_t>(size));
}

bool setAttribute(const fs::path& path, const char* name, const std::string& value) {
  return setxattr(path.c_str(), name, value.data(), value.size(), 0) == 0;
}

// The image a switch-0 run makes of the scan, written as in.pcx in dir, into
// an out.pcx that did not exist.
Bytes convertedAlone(const Bytes& scan, const fixture::TempDir& dir) {
  fixture::writeFile(dir / "in.pcx", scan);
  const auto result = fixture::runProgram(TONARIX_PATH, {"in", "out", "0"}, "", dir.path());
  EXPECT_EQ(result.status, 0) << result.output;
  return fixture::readFile(dir / "out.pcx");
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
  const Bytes image = convertedAlone(scan, reference);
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
      {"a chain of 40 links, as the system follows them",
       [](const fs::path& dir) {
         fixture::writeFile(dir / "page.pcx", kOldBytes);
         fs::create_symlink("page.pcx", dir / "link0");
         for (int i = 1; i < 39; ++i)
           fs::create_symlink("link" + std::to_string(i - 1), dir / ("link" + std::to_string(i)));
         fs::create_symlink("link38", dir / "out.pcx");
       },
       [](const fs::path& dir, const Bytes& expected) {
         EXPECT_EQ(fs::read_symlink(dir / "out.pcx"), "link38");
         EXPECT_EQ(fixture::readFile(dir / "page.pcx"), expected);
       }},
      {"an existing file's ACL and extended attributes carry over, file capabilities do not",
       [](const fs::path& dir) {
         fixture::writeFile(dir / "out.pcx", kOldBytes);
         fs::permissions(dir / "out.pcx", fs::perms(0664));
         ASSERT_TRUE(setAttribute(dir / "out.pcx", "system.posix_acl_access", kSharedAcl));
         ASSERT_TRUE(setAttribute(dir / "out.pcx", "user.note", "scanned in May"));
         // Root may set a capability; an image must not pass it on.
         setAttribute(dir / "out.pcx",
                      "security.capability",
                      std::string("\1\0\0\2\0\4\0\0\0\0\0\0\0\0\0\0\0\0\0\0", 20));
       },
       [](const fs::path& dir, const Bytes& expected) {
         EXPECT_EQ(fixture::readFile(dir / "out.pcx"), expected);
         EXPECT_EQ(attribute(dir / "out.pcx", "system.posix_acl_access"), kSharedAcl);
         EXPECT_EQ(attribute(dir / "out.pcx", "user.note"), "scanned in May");
         EXPECT_EQ(attribute(dir / "out.pcx", "security.capability"), "");
         EXPECT_EQ(permissionsOf(dir / "out.pcx"), fs::perms(0664));
       }},
      {"a new file in a folder with a default ACL gets the mask any new file gets",
       [](const fs::path& dir) {
         ASSERT_TRUE(setAttribute(
             dir, "system.posix_acl_default", aclBytes({{1, 7}, {2, 6, 65534}, {4, 5}, {16, 7}, {32, 5}})));
       },
       [](const fs::path& dir, const Bytes& expected) {
         EXPECT_EQ(fixture::readFile(dir / "out.pcx"), expected);
         // As touch makes a file: mode 0666, the ACL's mask from the folder.
         std::ofstream(dir / "touched").close();
         EXPECT_EQ(attribute(dir / "out.pcx", "system.posix_acl_access"),
                   attribute(dir / "touched", "system.posix_acl_access"));
         EXPECT_EQ(permissionsOf(dir / "out.pcx"), permissionsOf(dir / "touched"));
         fs::remove(dir / "touched");
       }},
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
    if (std::string_view(layout.what).find("ACL") != std::string_view::npos &&
        !setAttribute(reference.path(), "user.probe", "1"))
      continue;  // a file system without extended attributes
    fixture::TempDir dir;
    fixture::writeFile(dir / "in.pcx", scan);
    layout.prepare(dir.path());
    const auto result = fixture::runProgram(TONARIX_PATH, {"in", "out", "0"}, "", dir.path());
    EXPECT_EQ(result.status, 0) << result.output;
    layout.check(dir.path(), image);
    EXPECT_FALSE(holdsTemporaryFile(dir.path()));
  }
}

// A chain one link longer than the system follows is refused, as the
// system refuses it, and its file stays as it was.
TEST(NewFile, AChainOf41LinksIsRefused) {
  fixture::TempDir dir;
  fixture::writeFile(dir / "in.pcx", fixture::monoPcx(fixture::noiseScan(120, 120, 5)));
  fixture::writeFile(dir / "page.pcx", kOldBytes);
  fs::create_symlink("page.pcx", dir / "link0");
  for (int i = 1; i < 40; ++i)
    fs::create_symlink("link" + std::to_string(i - 1), dir / ("link" + std::to_string(i)));
  fs::create_symlink("link39", dir / "out.pcx");
  const auto result = fixture::runProgram(TONARIX_PATH, {"in", "out", "0"}, "", dir.path());
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.output, "can't open new file out.pcx.");
  EXPECT_EQ(fixture::readFile(dir / "page.pcx"), kOldBytes);
}

// The standard descriptors: closed ones (as some job runners start
// programs) change no byte of the image, and the image never goes where
// the progress lines go.
TEST(NewFile, StandardDescriptorsStayApartFromTheImage) {
  const Bytes scan = fixture::monoPcx(fixture::noiseScan(120, 120, 5));
  fixture::TempDir dir;
  fixture::writeFile(dir / "in.pcx", scan);
  const std::string tonarix = fixture::shellQuoted(TONARIX_PATH);
  ASSERT_EQ(fixture::runShell(tonarix + " in open 0", dir.path()).status, 0);
  const Bytes image = fixture::readFile(dir / "open.pcx");

  const std::string tonalog = fixture::shellQuoted(TONALOG_PATH);
  ASSERT_EQ(fixture::runShell(tonalog + " in 1 > /dev/null", dir.path()).status, 0);
  const Bytes settings = fixture::readFile(dir / "TONASTAT.$$$");
  for (const char* closing : {"<&-", ">&-", "2>&-", "<&- >&- 2>&-"}) {
    SCOPED_TRACE(closing);
    fs::remove(dir / "closed.pcx");
    fs::remove(dir / "TONASTAT.$$$");
    const auto closed = fixture::runShell(tonarix + " in closed 0 " + closing, dir.path());
    EXPECT_EQ(closed.status, 0);
    EXPECT_EQ(fixture::readFile(dir / "closed.pcx"), image);
    EXPECT_EQ(fixture::runShell(tonalog + " in 1 " + closing, dir.path()).status, 0);
    EXPECT_EQ(fixture::readFile(dir / "TONASTAT.$$$"), settings);
  }

  // The new file is the program's standard output: refused, untouched.
  fixture::writeFile(dir / "out.pcx", kOldBytes);
  const auto shared = fixture::runShell(tonarix + " in out 0 >> out.pcx", dir.path());
  EXPECT_EQ(shared.status, 1);
  const Bytes after = fixture::readFile(dir / "out.pcx");
  const std::string message = "can't open new file out.pcx.";
  EXPECT_EQ(Bytes(after.begin(), after.begin() + 3), kOldBytes);
  EXPECT_TRUE(std::string(after.begin(), after.end()).ends_with(message));
  // Writes to the null device go nowhere: it may be both.
  EXPECT_EQ(fixture::runShell(tonarix + " in /dev/null 0 > /dev/null", dir.path()).status, 0);
  EXPECT_FALSE(holdsTemporaryFile(dir.path()));
}

// A name that as given names a device or a FIFO is used as given, without
// ".pcx", and written straight through; any other name is completed.
TEST(NewFile, DevicesAndFifosAreUsedByTheirOwnName) {
  const Bytes scan = fixture::monoPcx(fixture::noiseScan(120, 120, 5));
  fixture::TempDir dir;
  const Bytes image = convertedAlone(scan, dir);

  ASSERT_EQ(mkfifo((dir / "pipe").c_str(), 0600), 0);
  Bytes received;
  std::thread reader([&] {
    std::ifstream in(dir / "pipe", std::ios::binary);
    received.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  });
  const auto result = fixture::runProgram(TONARIX_PATH, {"in", "pipe", "0"}, "", dir.path());
  reader.join();
  EXPECT_EQ(result.status, 0) << result.output;
  EXPECT_EQ(received, image);
  EXPECT_FALSE(fs::exists(dir / "pipe.pcx"));

  const bool hadNullPcx = fs::exists("/dev/null.pcx");
  EXPECT_EQ(fixture::runProgram(TONARIX_PATH, {"in", "/dev/null", "0"}, "", dir.path()).status, 0);
  if (!hadNullPcx) {
    EXPECT_FALSE(fs::exists("/dev/null.pcx"));
  }
}

// The system's own rules for replacing files, met as an unprivileged user:
// in a sticky folder another user's file cannot be replaced, which is said
// before any work, and the file stays as it was.
TEST(NewFile, ReplacementTheSystemRefusesIsToldFirst) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to make files of other users";
  if (system("command -v setpriv > /dev/null") != 0) GTEST_SKIP() << "no setpriv to run as another user";
  fixture::TempDir dir;
  fs::permissions(dir.path(), fs::perms(01777));
  fixture::writeFile(dir / "in.pcx", fixture::monoPcx(fixture::noiseScan(120, 120, 5)));
  fixture::writeFile(dir / "theirs.pcx", kOldBytes);
  fs::permissions(dir / "theirs.pcx", fs::perms(0666));
  ASSERT_EQ(chown((dir / "theirs.pcx").c_str(), 65533, 65533), 0);
  const auto before = fixture::stateOf(dir.path());
  const auto result = fixture::runShell("setpriv --reuid=65534 --regid=65534 --clear-groups " +
                                            fixture::shellQuoted(TONARIX_PATH) + " in theirs 0",
                                        dir.path());
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.output, "can't open new file theirs.pcx.");
  EXPECT_EQ(fixture::stateOf(dir.path()), before);
}

// The names the programs write through, the new file's and the settings
// file's, met in folders that other users may write to: a link planted
// there by anyone but the user running the program (or root) is refused
// with the message of a file that cannot be opened, and the file it leads
// to stays as it was. In a group folder no rule of the system covers it,
// and a folder's owner may plant links for root too. The user's own links
// are followed, one that leads nowhere yet included.
TEST(NewFile, OnlyTheUsersOwnLinksAreFollowed) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to act as two users";
  if (system("command -v setpriv > /dev/null") != 0) GTEST_SKIP() << "no setpriv to run as another user";
  constexpr uid_t kVictim = 65534;
  constexpr uid_t kOther = 65533;
  constexpr gid_t kSharedGroup = 4321;
  const std::string settings = "TONASTAT.$$$";
  const Bytes scan = fixture::monoPcx(fixture::noiseScan(120, 120, 5));
  const Bytes secret(200, 0x5A);
  const struct {
    const char* what;
    mode_t folderMode;
    uid_t folderOwner;
    uid_t runner;     // who runs the program
    uid_t linkOwner;  // who made the link
    std::string name;
    std::string target;  // relative to the shared folder
    const char* program;
    std::string args;
    std::string tail;  // the output's end; empty: the run completes
  } cases[] = {
      // A row a case, as the table it is.
      // clang-format off
      {"group folder, settings written", 02775, 0, kVictim, kOther, settings, "../private/notes", TONALOG_PATH, "scan 1", "can't open file TONASTAT.$$$."},
      {"group folder, new file", 02775, 0, kVictim, kOther, "out.pcx", "../private/notes", TONARIX_PATH, "scan out 0", "can't open new file out.pcx."},
      {"group folder, new file through a chain", 02775, 0, kVictim, kOther, "out.pcx", "../private/link", TONARIX_PATH, "scan out 0", "can't open new file out.pcx."},
      {"sticky folder, settings added to", 01777, 0, kVictim, kOther, settings, "../private/notes", TONALOG_PATH, "scan 2", "can't open settingd file TONASTAT.$$$."},
      {"sticky folder, settings read", 01777, 0, kVictim, kOther, settings, "../private/notes", TONARIX_PATH, "scan out 1", "can't open setting file TONASTAT.$$$."},
      {"root in another user's folder", 0755, kOther, 0, kOther, settings, "../private/notes", TONALOG_PATH, "scan 1", "can't open file TONASTAT.$$$."},
      {"group folder, a link to the process's own descriptor", 02775, 0, kVictim, kOther, "out.pcx", "/proc/self/fd/3", TONARIX_PATH, "scan out 0 3>>../private/notes", "can't open new file out.pcx."},
      {"group folder, a link to the settings' descriptor", 02775, 0, kVictim, kOther, settings, "/dev/fd/3", TONALOG_PATH, "scan 1 3<>../private/notes", "can't open file TONASTAT.$$$."},
      {"the user's own link to a file", 0755, kVictim, kVictim, kVictim, settings, "../private/notes", TONALOG_PATH, "scan 1", ""},
      {"the user's own link that leads nowhere yet", 0755, kVictim, kVictim, kVictim, settings, "../private/made", TONALOG_PATH, "scan 1", ""},
      {"the user's own link for the new file, leading nowhere yet", 0755, kVictim, kVictim, kVictim, "out.pcx", "../private/made", TONARIX_PATH, "scan out 0", ""},
      // clang-format on
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fixture::TempDir dir;
    fs::permissions(dir.path(), fs::perms(0755));
    const fs::path shared = dir / "shared";
    const fs::path mine = dir / "private";
    fs::create_directory(shared);
    fs::create_directory(mine);
    ASSERT_EQ(chown(shared.c_str(), c.folderOwner, kSharedGroup), 0);
    ASSERT_EQ(chmod(shared.c_str(), c.folderMode), 0);
    fixture::writeFile(mine / "notes", secret);
    ASSERT_EQ(chown(mine.c_str(), c.runner, c.runner), 0);
    ASSERT_EQ(chown((mine / "notes").c_str(), c.runner, c.runner), 0);
    ASSERT_EQ(chmod(mine.c_str(), 0700), 0);
    // The other user's chain: a link of theirs in the private folder
    // stands for one they could make anywhere.
    fs::create_symlink("notes", mine / "link");
    ASSERT_EQ(lchown((mine / "link").c_str(), kOther, kOther), 0);
    fixture::writeFile(shared / "scan.pcx", scan);
    fs::create_symlink(c.target, shared / c.name);
    ASSERT_EQ(lchown((shared / c.name).c_str(), c.linkOwner, kSharedGroup), 0);
    const auto before = fixture::stateOf(dir.path());

    const auto result = fixture::runShell("setpriv --reuid=" + std::to_string(c.runner) +
                                              " --regid=" + std::to_string(c.runner) +
                                              " --groups=" + std::to_string(kSharedGroup) + " " +
                                              fixture::shellQuoted(c.program) + " " + c.args,
                                          shared);
    EXPECT_EQ(fs::read_symlink(shared / c.name), c.target);
    if (!c.tail.empty()) {
      EXPECT_EQ(result.status, 1);
      EXPECT_TRUE(result.output.ends_with(c.tail)) << result.output;
      EXPECT_EQ(fixture::stateOf(dir.path()), before);
      continue;
    }
    EXPECT_EQ(result.status, 0) << result.output << result.errors;
    const fs::path reached = mine / fs::path(c.target).filename();
    const Bytes written = fixture::readFile(reached);
    EXPECT_NE(written, secret);
    EXPECT_EQ(written.size(),
              c.name == settings ? (reached == mine / "notes" ? 200u : 164u) : written.size());
    EXPECT_FALSE(holdsTemporaryFile(mine));
    for (const auto& entry : fs::directory_iterator(mine))
      EXPECT_FALSE(entry.path().filename().string().starts_with(".tonalog-")) << entry.path();
  }
}

bool canActAsTwoUsers() { return geteuid() == 0 && system("command -v setpriv > /dev/null") == 0; }

// The shell command that runs command as the user, in the shared group.
std::string asUser(uid_t user, gid_t group, const std::string& command) {
  return "umask 022; setpriv --reuid=" + std::to_string(user) + " --regid=" + std::to_string(user) +
         " --groups=" + std::to_string(group) + " " + command;
}

// The other end of a FIFO, waiting in a thread for a program to open it:
// it tells whether one did, and what was written into it.
class FifoPeer {
 public:
  FifoPeer(const fs::path& fifo, bool reads) : fifo_(fifo), reads_(reads) {
    thread_ = std::thread([this] {
      const int fd = open(fifo_.c_str(), reads_ ? O_RDONLY : O_WRONLY);
      opened_ = true;
      char block[4096];
      for (ssize_t got; fd >= 0 && reads_ && (got = read(fd, block, sizeof block)) > 0;)
        received_.insert(received_.end(), block, block + got);
      if (fd >= 0) close(fd);
    });
  }
  // Whether a program opened the other end, waited for as long as it may
  // take when it is expected, briefly when it is not.
  bool opened(bool expected) {
    for (int waits = expected ? 500 : 10; !opened_ && waits > 0; --waits)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return opened_;
  }
  const Bytes& received() {
    release();
    return received_;
  }
  ~FifoPeer() { release(); }

 private:
  // Opens the other end itself, so the thread's open returns, and lets it end.
  void release() {
    if (!thread_.joinable()) return;
    const int fd = open(fifo_.c_str(), (reads_ ? O_WRONLY : O_RDONLY) | O_NONBLOCK);
    if (fd >= 0) close(fd);
    thread_.join();
  }

  fs::path fifo_;
  bool reads_;
  std::atomic<bool> opened_ = false;
  Bytes received_;
  std::thread thread_;
};

enum class Kind { regular, folder, link, fifo, socket, characterDevice, blockDevice };
constexpr Kind kKinds[] = {Kind::regular,
                           Kind::folder,
                           Kind::link,
                           Kind::fifo,
                           Kind::socket,
                           Kind::characterDevice,
                           Kind::blockDevice};
constexpr const char* kKindNames[] = {
    "file", "folder", "link", "FIFO", "socket", "character device", "block device"};
// A block device of a number kept for local use, which no driver has here:
// opening it fails, as opening an absent disk does.
constexpr unsigned kBlockMajor = 60;

// Whether the block device's number is free here, so that opening it
// fails as opening an absent disk does.
bool blockDeviceAbsent() {
  std::ifstream devices("/proc/devices");
  bool block = false;
  for (std::string line; std::getline(devices, line);) {
    if (line == "Block devices:") block = true;
    if (block && std::atoi(line.c_str()) == static_cast<int>(kBlockMajor)) return false;
  }
  return block;
}

// Puts an object of the kind at path, for the owner and the group; false
// when the system cannot make it.
bool plant(Kind kind, const fs::path& path, uid_t owner, gid_t group, const Bytes& content) {
  switch (kind) {
    case Kind::regular: fixture::writeFile(path, content); break;
    case Kind::folder: fs::create_directory(path); break;
    case Kind::link: fs::create_symlink("../private/notes", path); break;
    case Kind::fifo:
      if (mkfifo(path.c_str(), 0666) != 0) return false;
      break;
    case Kind::socket: {
      sockaddr_un address{};
      address.sun_family = AF_UNIX;
      if (path.string().size() >= sizeof address.sun_path) return false;
      std::strcpy(address.sun_path, path.c_str());
      const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
      const bool bound = bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
      close(fd);
      if (!bound) return false;
      break;
    }
    case Kind::characterDevice:
      if (mknod(path.c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0) return false;
      break;
    case Kind::blockDevice:
      if (mknod(path.c_str(), S_IFBLK | 0666, makedev(kBlockMajor, 0)) != 0) return false;
      break;
  }
  if (kind != Kind::link && chmod(path.c_str(), kind == Kind::folder ? 0777 : 0666) != 0) return false;
  return lchown(path.c_str(), owner, group) == 0;
}

// Every kind of object at the names the programs write through, owned by
// the user who runs the program, by root and by another user, in a group
// folder: a FIFO, socket or device is opened only when it is the user's or
// root's (opening one waits for, then feeds, another user's reader; opening
// a device acts), a link likewise is followed; regular files and folders
// are left to the system's permissions. Refused objects are never opened,
// and nothing changes; the table is generated from the kinds and owners.
TEST(NewFile, OnlyTheUsersOwnFifosAndDevicesAreOpened) {
  if (!canActAsTwoUsers()) GTEST_SKIP() << "needs root and setpriv to act as two users";
  constexpr uid_t kVictim = 65534;
  constexpr uid_t kOther = 65533;
  constexpr gid_t kSharedGroup = 4321;
  const std::string settings = "TONASTAT.$$$";
  const Bytes scan = fixture::monoPcx(fixture::noiseScan(120, 120, 5));
  fixture::TempDir reference;
  const Bytes image = convertedAlone(scan, reference);
  // Settings of another scan, which a run on this one changes.
  fixture::writeFile(reference / "other.pcx", fixture::monoPcx(fixture::noiseScan(120, 120, 6, 30)));
  ASSERT_EQ(fixture::runProgram(TONALOG_PATH, {"other", "1"}, "", reference.path()).status, 0);
  const Bytes storedSettings = fixture::readFile(reference / settings);
  {
    // A file system mounted without devices cannot hold the device rows.
    const fs::path probe = reference / "null";
    ASSERT_EQ(mknod(probe.c_str(), S_IFCHR | 0666, makedev(1, 3)), 0);
    const int fd = open(probe.c_str(), O_WRONLY);
    if (fd < 0) GTEST_SKIP() << "devices cannot be opened here";
    close(fd);
  }

  enum class Spelling { given, completed, settingsWritten, settingsRead };
  const struct {
    Spelling spelling;
    const char* what;
    std::string at;  // where the object is put
    const char* program;
    std::string args;
  } spellings[] = {
      {Spelling::given, "new name as given", "out", TONARIX_PATH, "scan out 0"},
      {Spelling::completed, "new name as completed", "out.pcx", TONARIX_PATH, "scan out 0"},
      {Spelling::settingsWritten, "settings written", settings, TONALOG_PATH, "scan 1"},
      {Spelling::settingsRead, "settings read", settings, TONARIX_PATH, "scan /dev/null 1"},
  };
  for (const uid_t runner : {kVictim, uid_t{0}}) {
    for (const uid_t owner : {kVictim, uid_t{0}, kOther}) {
      if (runner == 0 && owner == kVictim) continue;  // root's own is root's
      const bool trusted = owner == runner || owner == 0;
      for (const Kind kind : kKinds) {
        if (kind == Kind::blockDevice && !blockDeviceAbsent()) continue;
        for (const auto& spelling : spellings) {
          const bool settingsName =
              spelling.spelling == Spelling::settingsWritten || spelling.spelling == Spelling::settingsRead;
          const bool given = spelling.spelling == Spelling::given;
          // A name that as given is a file, a folder, or a link to a file,
          // is completed; anything else at the name is used as it stands.
          const bool completes =
              given && (kind == Kind::regular || kind == Kind::folder || kind == Kind::link);
          bool succeeds = false;
          switch (kind) {
            case Kind::regular: succeeds = true; break;
            case Kind::folder: succeeds = given; break;
            case Kind::link: succeeds = trusted || completes; break;
            case Kind::fifo:
            case Kind::characterDevice: succeeds = trusted && !settingsName; break;
            case Kind::socket:
            case Kind::blockDevice: succeeds = false; break;
          }
          SCOPED_TRACE(std::string(spelling.what) + ": " + kKindNames[static_cast<int>(kind)] + " of " +
                       std::to_string(owner) + ", run by " + std::to_string(runner));
          fixture::TempDir dir;
          fs::permissions(dir.path(), fs::perms(0755));
          const fs::path shared = dir / "shared";
          const fs::path mine = dir / "private";
          fs::create_directory(shared);
          fs::create_directory(mine);
          ASSERT_EQ(chown(shared.c_str(), 0, kSharedGroup), 0);
          ASSERT_EQ(chmod(shared.c_str(), 02775), 0);
          const Bytes& old = settingsName ? storedSettings : kOldBytes;
          fixture::writeFile(mine / "notes", old);
          ASSERT_EQ(chown(mine.c_str(), runner, runner), 0);
          ASSERT_EQ(chown((mine / "notes").c_str(), runner, runner), 0);
          ASSERT_EQ(chmod(mine.c_str(), 0700), 0);
          fixture::writeFile(shared / "scan.pcx", scan);
          const fs::path object = shared / spelling.at;
          ASSERT_TRUE(plant(kind, object, owner, kSharedGroup, old));
          const auto before = fixture::stateOf(dir.path());
          std::optional<FifoPeer> peer;
          // The converter opens the new file to write, waiting for a reader;
          // the settings are opened without waiting, which a writer sees.
          if (kind == Kind::fifo) peer.emplace(object, !settingsName);

          const auto result = fixture::runShell(
              asUser(runner, kSharedGroup, fixture::shellQuoted(spelling.program) + " " + spelling.args),
              shared);
          // A FIFO at the settings name is refused once open, as not a file.
          const bool opens = trusted && kind == Kind::fifo;
          if (peer) {
            EXPECT_EQ(peer->opened(opens), opens);
          }
          if (!succeeds) {
            const std::string name = completes ? "out.pcx" : spelling.at;
            const std::string message =
                spelling.spelling == Spelling::settingsWritten ? "can't open file " + name + "."
                : spelling.spelling == Spelling::settingsRead  ? "can't open setting file " + name + "."
                                                               : "can't open new file " + name + ".";
            EXPECT_EQ(result.status, 1);
            EXPECT_TRUE(result.output.ends_with(message)) << result.output;
            EXPECT_EQ(fixture::stateOf(dir.path()), before);
            if (peer) {
              EXPECT_TRUE(peer->received().empty());
            }
            continue;
          }
          EXPECT_EQ(result.status, 0) << result.output << result.errors;
          if (peer) {
            EXPECT_EQ(peer->received(), image);
          }
          if (completes || (kind == Kind::regular && !settingsName)) {
            EXPECT_EQ(fixture::readFile(shared / "out.pcx"), image);
          }
          if (kind == Kind::link && spelling.spelling == Spelling::completed) {
            EXPECT_EQ(fixture::readFile(mine / "notes"), image);
          }
          if (spelling.spelling == Spelling::settingsWritten) {
            EXPECT_NE(fixture::readFile(kind == Kind::link ? mine / "notes" : object), old);
          }
          EXPECT_FALSE(holdsTemporaryFile(shared));
        }
      }
    }
  }
}

// What the replaced file passes on to the new one, in a setgid group
// folder: the user's own file keeps exactly its access, with no ACL where
// it had none, whatever the folder's default ACL gives; another user's
// file lends nothing (its bits and ACL would open the user's new file to
// its owner), and the new file gets what any new file of the user gets.
// Root gives every file back as it was, set-id bits included.
TEST(NewFile, OnlyTheUsersOwnFileLendsItsAccess) {
  if (!canActAsTwoUsers()) GTEST_SKIP() << "needs root and setpriv to act as two users";
  constexpr uid_t kVictim = 65534;
  constexpr uid_t kOther = 65533;
  constexpr gid_t kSharedGroup = 4321;
  const std::string othersAcl = aclBytes({{1, 7}, {2, 7, kOther}, {4, 7}, {16, 7}, {32, 7}});
  const std::string folderDefault = aclBytes({{1, 7}, {2, 6, 4000}, {4, 5}, {16, 7}, {32, 5}});
  const std::string asNew = "as new";  // what a file the runner makes there gets
  const Bytes scan = fixture::monoPcx(fixture::noiseScan(120, 120, 5));
  fixture::TempDir reference;
  if (!setAttribute(reference.path(), "user.probe", "1")) GTEST_SKIP() << "no extended attributes here";
  const Bytes image = convertedAlone(scan, reference);
  const struct {
    const char* what;
    uid_t runner;
    uid_t fileOwner;
    mode_t mode;
    std::string acl;  // the old file's; empty: none
    bool folderHasDefault;
    mode_t newMode;  // ignored for asNew
    std::string newAcl;
  } cases[] = {
      // clang-format off
      {"another user's file, set-id and open to them", kVictim, kOther, 06777, othersAcl, false, 0, asNew},
      {"another user's file in a folder with a default ACL", kVictim, kOther, 06777, othersAcl, true, 0, asNew},
      {"the user's own file without ACL, folder with a default ACL", kVictim, kVictim, 0660, "", true, 0660, ""},
      {"the user's own file with an ACL, folder with a default ACL", kVictim, kVictim, 0664, kSharedAcl, true, 0664, kSharedAcl},
      {"root replacing another user's set-id file", 0, kOther, 06777, othersAcl, false, 06777, othersAcl},
      {"root replacing another user's file without ACL, folder with a default ACL", 0, kOther, 0640, "", true, 0640, ""},
      // clang-format on
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fixture::TempDir dir;
    fs::permissions(dir.path(), fs::perms(0755));
    const fs::path shared = dir / "shared";
    fs::create_directory(shared);
    ASSERT_EQ(chown(shared.c_str(), 0, kSharedGroup), 0);
    ASSERT_EQ(chmod(shared.c_str(), 02775), 0);
    if (c.folderHasDefault) {
      ASSERT_TRUE(setAttribute(shared, "system.posix_acl_default", folderDefault));
    }
    fixture::writeFile(shared / "scan.pcx", scan);
    const fs::path out = shared / "out.pcx";
    fixture::writeFile(out, kOldBytes);
    ASSERT_EQ(chown(out.c_str(), c.fileOwner, kSharedGroup), 0);
    ASSERT_EQ(chmod(out.c_str(), c.mode), 0);
    if (c.acl.empty()) {
      removexattr(out.c_str(), "system.posix_acl_access");
    } else {
      ASSERT_TRUE(setAttribute(out, "system.posix_acl_access", c.acl));
    }
    ASSERT_EQ(chmod(out.c_str(), c.mode), 0);  // the ACL set the group bits
    struct stat old {};
    ASSERT_EQ(stat(out.c_str(), &old), 0);

    const auto result = fixture::runShell(
        asUser(c.runner, kSharedGroup, fixture::shellQuoted(TONARIX_PATH) + " scan out 0"), shared);
    EXPECT_EQ(result.status, 0) << result.output << result.errors;
    EXPECT_EQ(fixture::readFile(out), image);
    struct stat made {};
    ASSERT_EQ(stat(out.c_str(), &made), 0);
    if (c.newAcl == asNew) {
      ASSERT_EQ(fixture::runShell(asUser(c.runner, kSharedGroup, "sh -c ': > touched'"), shared).status, 0);
      struct stat touched {};
      ASSERT_EQ(stat((shared / "touched").c_str(), &touched), 0);
      EXPECT_EQ(made.st_uid, c.runner);
      EXPECT_EQ(made.st_mode & 07777, touched.st_mode & 07777);
      EXPECT_EQ(attribute(out, "system.posix_acl_access"),
                attribute(shared / "touched", "system.posix_acl_access"));
    } else {
      EXPECT_EQ(made.st_uid, old.st_uid);
      EXPECT_EQ(made.st_mode & 07777, c.newMode);
      EXPECT_EQ(attribute(out, "system.posix_acl_access"), c.newAcl);
    }
    EXPECT_FALSE(holdsTemporaryFile(shared));
  }
}

// The user's own descriptors as the new name: the image goes into a pipe
// reached through /dev/fd (a shell's process substitution among them),
// straight through, and is the image the same conversion writes into a
// file. The standard output, where the progress lines go, and the
// standard input, where the answers come from, are refused whatever name
// reaches them.
TEST(NewFile, TheUsersOwnDescriptorsTakeTheImage) {
  const Bytes scan = fixture::monoPcx(fixture::noiseScan(120, 120, 5));
  const std::string tonarix = fixture::shellQuoted(TONARIX_PATH);
  fixture::TempDir reference;
  const Bytes automatic = convertedAlone(scan, reference);
  // The direct pass asks about the name that exists, then the gamma and brightness.
  // They come from a file, so that the shell itself waits for the process substitution.
  const std::string answers = "printf 'Y\\n1.5\\n10\\n' > answers; ";
  ASSERT_EQ(fixture::runShell(answers + tonarix + " in out < answers > /dev/null", reference.path()).status,
            0);
  const Bytes direct = fixture::readFile(reference / "out.pcx");
  ASSERT_NE(direct, automatic);
  const struct {
    const char* what;
    std::string command;  // run in a folder with in.pcx; the image is to reach "got"
    const Bytes* image;   // nullptr: refused with message
    std::string message;
  } cases[] = {
      {"process substitution, switch 0", tonarix + " in >(cat > got) 0 > /dev/null; wait $!", &automatic, ""},
      {"process substitution, direct pass",
       answers + tonarix + " in >(cat > got) < answers > /dev/null; wait $!",
       &direct,
       ""},
      {"/dev/fd/3 on a pipe", tonarix + " in /dev/fd/3 0 3>&1 > /dev/null | cat > got", &automatic, ""},
      {"the user's own link to /dev/fd/3",
       "ln -s /dev/fd/3 mine.pcx; " + tonarix + " in mine 0 3>&1 > /dev/null | cat > got",
       &automatic,
       ""},
      {"/dev/stdout on a pipe", tonarix + " in /dev/stdout 0 | cat > got", nullptr, "/dev/stdout"},
      {"/dev/fd/1 on a pipe", tonarix + " in /dev/fd/1 0 | cat > got", nullptr, "/dev/fd/1"},
      {"/proc/self/fd/1 on a pipe",
       tonarix + " in /proc/self/fd/1 0 | cat > got",
       nullptr,
       "/proc/self/fd/1"},
      {"/dev/stdin on a pipe", ": | " + tonarix + " in /dev/stdin 0 > got", nullptr, "/dev/stdin"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fixture::TempDir dir;
    fixture::writeFile(dir / "in.pcx", scan);
    const auto result = fixture::runShell("set -o pipefail; " + c.command, dir.path());
    const Bytes got = fixture::readFile(dir / "got");
    if (c.image != nullptr) {
      EXPECT_EQ(result.status, 0) << result.output;
      EXPECT_EQ(got, *c.image);
    } else {
      EXPECT_EQ(result.status, 1);
      EXPECT_EQ(std::string(got.begin(), got.end()), "can't open new file " + c.message + ".");
    }
    for (const auto& entry : fs::directory_iterator(dir.path()))
      EXPECT_FALSE(entry.path().filename().string().starts_with(".tonarix-")) << entry.path();
  }
}

// A name that ends in a folder itself ("dd/", ".", "..") is no file's
// name: refused before any question, where completing it would make a
// hidden ".pcx" in the folder. A folder's plain name is completed.
TEST(NewFile, AFoldersOwnNameIsRefused) {
  fixture::TempDir dir;
  fixture::writeFile(dir / "in.pcx", fixture::monoPcx(fixture::noiseScan(120, 120, 5)));
  fs::create_directory(dir / "dd");
  const auto before = fixture::stateOf(dir.path());
  for (const char* name : {"dd/", ".", "..", "dd/.", "dd/..", "dd//", "/"}) {
    for (const bool direct : {false, true}) {
      SCOPED_TRACE(std::string(name) + (direct ? ", direct pass" : ", switch 0"));
      std::vector<std::string> args = {"in", name};
      if (!direct) args.push_back("0");
      const auto result = fixture::runProgram(TONARIX_PATH, args, "Y\n1.5\n10\n", dir.path());
      EXPECT_EQ(result.status, 1);
      EXPECT_EQ(result.output, "can't open new file " + std::string(name) + ".");
    }
  }
  EXPECT_EQ(fixture::stateOf(dir.path()), before);
  EXPECT_EQ(fixture::runProgram(TONARIX_PATH, {"in", "dd", "0"}, "", dir.path()).status, 0);
  EXPECT_TRUE(fs::is_regular_file(dir / "dd.pcx"));
}

}  // namespace
