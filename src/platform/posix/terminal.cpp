#include "platform/terminal.h"

#include <fcntl.h>
#include <langinfo.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>

#include "platform/posix/signal_cleanup.h"

namespace platform {

namespace {

// Puts the terminal into single-key mode for as long as it lives.
class SingleKeyMode {
 public:
  SingleKeyMode(int fd, bool echo) : fd_(fd) {
    active_ = tcgetattr(fd_, &saved_) == 0;
    if (!active_) return;
    termios raw = saved_;
    // No line editing and no signals from keys: the keys that would send
    // one arrive as bytes, and the read then does what the signal would
    // have done, modes put back first.
    raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ISIG));
    if (!echo) raw.c_lflag &= static_cast<tcflag_t>(~ECHO);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    // Should a signal end or stop the run while the key is awaited, its
    // handler puts the saved modes back.
    enterKeyMode(fd_, saved_, raw);
  }
  ~SingleKeyMode() {
    if (active_) leaveKeyMode();
  }
  SingleKeyMode(const SingleKeyMode&) = delete;
  SingleKeyMode& operator=(const SingleKeyMode&) = delete;

  // Whether key is the terminal's own character for the given control
  // (VINTR, VQUIT, VSUSP, VEOF), as its saved modes set it.
  bool is(char key, int control) const {
    const cc_t special = saved_.c_cc[control];
    return special != _POSIX_VDISABLE && static_cast<cc_t>(key) == special;
  }

 private:
  int fd_;
  termios saved_{};
  bool active_ = false;
};

}  // namespace

void openClosedStandardDescriptors() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // The lowest free number is the closed one: those below it are open.
    const int opened = open("/dev/null", O_RDWR);
    // Without /dev/null the run cannot be kept apart from its files.
    if (opened != fd) std::_Exit(1);
  }
}

bool isTerminal(int descriptor) { return isatty(descriptor) == 1; }

std::ptrdiff_t readSome(int descriptor, std::span<char> bytes) {
  for (;;) {
    const ssize_t got = ::read(descriptor, bytes.data(), bytes.size());
    if (got >= 0 || errno != EINTR) return got;
  }
}

std::optional<char> readOneKey(int descriptor, bool echo) {
  const SingleKeyMode mode(descriptor, echo);
  for (;;) {
    char key = 0;
    const ssize_t got = ::read(descriptor, &key, 1);
    if (got == 0) return std::nullopt;
    if (got < 0) {
      if (errno == EINTR) continue;
      return std::nullopt;
    }
    if (mode.is(key, VINTR)) endBySignal(SIGINT);
    if (mode.is(key, VQUIT)) endBySignal(SIGQUIT);
    if (mode.is(key, VSUSP)) {
      // Stopped as at a line prompt; continued, the question still waits
      // for its key. Where the parent ignores SIGTSTP the key does nothing.
      std::raise(SIGTSTP);
      continue;
    }
    if (mode.is(key, VEOF)) return std::nullopt;
    return key;
  }
}

const char* localeCharacterSet() {
  const char* codeset = nl_langinfo(CODESET);
  return codeset == nullptr ? "" : codeset;
}

}  // namespace platform
