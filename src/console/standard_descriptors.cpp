#include "console/standard_descriptors.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace console {

void openClosedStandardDescriptors() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // The lowest free number is the closed one: those below it are open.
    const int opened = open("/dev/null", O_RDWR);
    // Without /dev/null the run cannot be kept apart from its files.
    if (opened != fd) std::_Exit(1);
  }
}

}  // namespace console
