#pragma once
// The names the programs write through: the settings file and the new
// image. Anyone who may write to a folder can put a symbolic link there
// under one of those names, so a link at the name is followed only when it
// belongs to the user running the program (the effective user) or to root;
// a link of anyone else is refused. That is stricter than the system's own
// rule for sticky folders on purpose: a folder's owner, or any member of a
// shared group folder, could otherwise plant links for the folder's other
// users.
//
// Each link of a chain is read from its own descriptor and checked in its
// own folder, up to the system's limit of 40 links, so no name is looked up
// twice; links among the folders on the way are left to the system.
//
// The same holds for what opening does more than reach bytes: a FIFO makes
// the opener wait for, then feed, whoever reads it, and a device may act
// when opened. A FIFO, socket or device at the name is opened only when it
// belongs to the effective user or root; a regular file or a folder of
// anyone is left to the system's permissions.
//
// The links the kernel makes for the process's own descriptors
// (/proc/self/fd/N, reached through /dev/fd/N or /dev/stdout) name no path
// when the descriptor is a pipe: the walk stops at them, and they are opened
// as the kernel resolves them. They are the user's own; a link of anyone
// else that leads to one is refused before it, as any such link.

#include <sys/stat.h>

#include <string>

namespace platform {

inline constexpr int kLongestLinkChain = 40;

// Where a name leads: the folder (an O_PATH descriptor, owned) and the last
// component in it, which is no link, or else one of the process's own
// descriptors there (ownDescriptor). exists says whether an entry is there;
// entry then is what it was found to be (for a descriptor: what it leads
// to).
struct Destination {
  int folderFd = -1;
  std::string name;
  bool exists = false;
  bool ownDescriptor = false;
  struct stat entry {};

  Destination() = default;
  Destination(const Destination&) = delete;
  Destination& operator=(const Destination&) = delete;
  ~Destination();
};

// Follows the path's last component and the links it leads to, each only
// when owned by the effective user or root. 0 when the destination is
// found (present or not), else the system's error number: EACCES for a
// link of another user, ELOOP past 40 links, or what the folder's opening
// gave.
int findDestination(const std::string& path, Destination& destination);

// Opens the destination's entry with flags (O_NOFOLLOW added, but for one
// of the process's own descriptors), finding it afresh when another entry
// has taken its place meanwhile, a bounded number of times. The
// descriptor, or -1 with errno set; EACCES for a FIFO, socket or device of
// another user, ENOENT when there is nothing at the destination (which
// destination then names).
int openOwnedPath(const std::string& path, int flags, Destination& destination);

// Whether the path, followed as above, leads to the file open as fd.
bool leadsTo(const std::string& path, int fd);

// The name as pattern gives it, with its X's made random letters and
// digits: a temporary file's name that no other run guesses.
std::string randomName(std::string pattern);

}  // namespace platform
