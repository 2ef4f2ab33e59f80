#pragma once
// The new file appears whole or not at all. The image is written into a
// temporary file beside the new file, and only when its last byte is
// written and the file closed is the temporary file renamed over the new
// file's name; a run that fails or is interrupted removes it, and the name
// keeps what it had: nothing, or its old bytes.
//
// A new file that exists and is not a regular file (/dev/null, a device, a
// FIFO) cannot be replaced by a rename; it is written straight through.

#include <string>

#include "pcx/file.h"

namespace converter {

struct NewFile {
  pcx::File file;             // where the image goes
  std::string temporaryName;  // empty when written straight through
  std::string finalName;      // what the temporary file becomes

  NewFile() = default;
  NewFile(const NewFile&) = delete;
  NewFile& operator=(const NewFile&) = delete;
  ~NewFile();  // removes a temporary file that was never committed
};

// Opens the way to a new file of this name; false when it cannot be
// written: its folder is missing or may not be written, or an existing
// file of that name may not be written or is a folder. A symbolic link
// stays a link: the file it leads to is the one replaced, and the
// temporary file goes beside that file. An existing file's permission
// bits (and, where allowed, its owner) carry over to the new one.
bool createNewFile(NewFile& newFile, const std::string& name);

// Closes the file and puts it in place of the new file's name; false when
// anything written did not reach the disk, the temporary file then being
// removed.
bool commitNewFile(NewFile& newFile);

// Closes the file and removes the temporary file, if any.
void discardNewFile(NewFile& newFile);

}  // namespace converter
