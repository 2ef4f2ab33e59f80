#pragma once
// The new file appears whole or not at all. The image is written into a
// temporary file beside the new file, and only when its last byte is
// written and the file closed is the temporary file renamed over the new
// file's name; a run that fails or is ended by a signal removes it, and the
// name keeps what it had: nothing, or its old bytes.
//
// A symbolic link at the new name, and a FIFO or device there, is
// followed or opened only when it is the user's own or root's (see
// posix/owned_links.h), and the decision how to write is taken on the file
// opened, not on the name: a device or a FIFO (/dev/null) cannot be
// replaced by a rename and is written straight through; a regular file is
// never written in place. The descriptors the process holds (/dev/fd/N, a
// shell's process substitution) are reached as the kernel resolves them,
// so a pipe there takes the image too. Everything after that is done
// relative to the open folder of the file, so renames of the folders on
// the way change nothing, and no folder path is too long.

#include <string>

#include "platform/image_files.h"

namespace platform {

struct NewFile {
  platform::File file;        // where the image goes
  int folderFd = -1;          // the folder the file is replaced in (O_PATH)
  std::string temporaryName;  // in that folder; empty when written straight through
  std::string finalName;      // in that folder: what the temporary file becomes

  NewFile() = default;
  NewFile(const NewFile&) = delete;
  NewFile& operator=(const NewFile&) = delete;
  ~NewFile();  // removes a temporary file that was never committed
};

// Opens the way to a new file of this name: 0, or the system's error
// number of what failed (ENOSPC or EDQUOT: no room for the file). It
// fails when the file cannot be written: its folder is missing or may not
// be written, the name is a folder's own ("dd/", "."), an existing file of
// that name may not be written, is a folder, is a FIFO, socket or device
// of another user, or could not be replaced (a sticky folder's rule, a
// file mounted on the name), or the name is the program's own standard
// output or input, or a link of another user leads there. A symbolic link
// stays a link: the file it leads to is the one replaced or made, and the
// temporary file goes beside that file. The user's own existing file (or
// for root anyone's) passes on its permission bits, its owner where
// allowed, and its extended attributes and access ACL, or the lack of one,
// to the new one, which never shows more than that file did; a new file,
// and one replacing another user's file, is made with mode 0666 less the
// umask, or as the folder's default ACL says, as any new file.
int createNewFile(NewFile& newFile, const std::string& name);

// Closes the file and puts it in place of the new file's name; 0 when done,
// else the system's error number of what failed (the temporary file then
// being removed).
int commitNewFile(NewFile& newFile);

// Closes the file and removes the temporary file, if any.
void discardNewFile(NewFile& newFile);

// The name as given when it names an existing file that is neither a
// regular file nor a folder (/dev/null, a FIFO), or a folder's own name
// ("dd/", ".", ".."), which createNewFile refuses; otherwise the extension
// (".pcx", or ".dcx" for a multi-page file) appended unless the fourth
// character from the end is a dot.
std::string completeNewName(std::string name, const char* extension = ".pcx");

// Whether the name's last component is empty, "." or "..": the name of a
// folder itself ("dd/"), in which completing it would make a hidden file.
// A folder's plain name ("photos") is completed as any other.
bool namesFolderItself(const std::string& name);

}  // namespace platform
