#include "platform/new_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <io.h>
#include <windows.h>

#include <cerrno>
#include <random>
#include <string>
#include <vector>

namespace platform {
namespace {

// A named pipe of the test's own, with instances enough for every open
// the program makes of the name (each takes one) and the test's own.
class OwnPipe {
 public:
  explicit OwnPipe(const std::string& what)
      : name_("\\\\.\\pipe\\tonari-test-" + what + "-" + std::to_string(std::random_device{}())) {
    for (int k = 0; k < 8; ++k)
      instances_.push_back(CreateNamedPipeA(name_.c_str(),
                                            PIPE_ACCESS_DUPLEX,
                                            PIPE_TYPE_BYTE,
                                            PIPE_UNLIMITED_INSTANCES,
                                            65536,
                                            65536,
                                            0,
                                            nullptr));
  }
  ~OwnPipe() {
    for (const HANDLE instance : instances_) CloseHandle(instance);
  }
  OwnPipe(const OwnPipe&) = delete;
  OwnPipe& operator=(const OwnPipe&) = delete;

  const std::string& name() const { return name_; }
  bool made() const { return instances_.front() != INVALID_HANDLE_VALUE; }

 private:
  std::string name_;
  std::vector<HANDLE> instances_;
};

// The standard stream fd reads or writes the pipe while it lives.
class StreamOnPipe {
 public:
  StreamOnPipe(int fd, const OwnPipe& pipe) : fd_(fd), saved_(_dup(fd)) {
    const HANDLE client = CreateFileA(
        pipe.name().c_str(), fd == 0 ? GENERIC_READ : GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    const int opened = _open_osfhandle(reinterpret_cast<intptr_t>(client), fd == 0 ? _O_RDONLY : _O_WRONLY);
    placed_ = client != INVALID_HANDLE_VALUE && opened >= 0 && _dup2(opened, fd) == 0;
    if (opened >= 0) _close(opened);
  }
  ~StreamOnPipe() {
    _dup2(saved_, fd_);
    _close(saved_);
  }
  StreamOnPipe(const StreamOnPipe&) = delete;
  StreamOnPipe& operator=(const StreamOnPipe&) = delete;

  bool placed() const { return placed_; }

 private:
  int fd_;
  int saved_;
  bool placed_ = false;
};

// The image never goes into the pipe the answers come from, nor into the
// one the progress lines go to; any other pipe takes it straight through.
TEST(NewFileOnWindows, APipeThatIsAStandardStreamIsRefused) {
  const struct {
    const char* what;
    int stream;
    bool samePipe;
    int expected;
  } cases[] = {
      {"standard input's pipe", 0, true, EACCES},
      {"standard output's pipe", 1, true, EACCES},
      {"another pipe than standard input's", 0, false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const OwnPipe streams("stream");
    const OwnPipe other("other");
    ASSERT_TRUE(streams.made() && other.made());
    int error = -1;
    {
      const StreamOnPipe onPipe(c.stream, streams);
      ASSERT_TRUE(onPipe.placed());
      NewFile newFile;
      error = createNewFile(newFile, c.samePipe ? streams.name() : other.name());
      EXPECT_TRUE(newFile.temporaryName.empty());
    }
    EXPECT_EQ(error, c.expected);
  }
}

}  // namespace
}  // namespace platform
