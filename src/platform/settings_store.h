#pragma once
// The settings exchange file (its record: pcx/settings_record.h), opened,
// locked, read and updated in place.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "pcx/settings_record.h"

namespace platform {

using pcx::SettingsBytes;
using pcx::SettingsRecord;

// The settings file of one run. Runs that read, add to or write the file
// at once (a batch of pages) take turns, but only for the update itself:
// the file is opened and checked first, unlocked, and locked only to be
// read, added to and written, so that no run waits on another's scan (a
// FIFO, a slow pipe, a stopped job). Only a regular file serves: a FIFO, a
// device or a folder of that name is refused at once, and a link at the
// name is followed only when it is the user's own or root's. Where the
// file system has no locks, the file is used unlocked.
struct SettingsFile {
  int fd = -1;
  bool writable = false;
  bool toldToWait = false;  // the wait for another run's lock was said
  std::string name;

  SettingsFile() = default;
  SettingsFile(const SettingsFile&) = delete;
  SettingsFile& operator=(const SettingsFile&) = delete;
  ~SettingsFile();  // closes the file, which lets any lock go
};

enum class SettingsUse {
  read,    // an existing file, to be read
  update,  // an existing file, read and written back; opened for reading
           // alone when it may not be written, its write then failing
  write,   // an existing file, written over
};

// Opens the existing settings file for its use, unlocked; false when it
// cannot be opened that way or is not a regular file.
bool openSettingsFile(SettingsFile& file, const std::filesystem::path& path, SettingsUse use);

// The first 164 bytes of the open file in zeroed storage, so a short file
// leaves its missing bytes zero; std::nullopt when it cannot be read.
std::optional<SettingsBytes> readSettings(const SettingsFile& file);

enum class SettingsLock { shared, exclusive };

// Locks the open file, shared or exclusive. A lock held
// by another run is waited for, after a second with a word on standard
// error, said once per file. A file system without locks leaves the file
// unlocked.
void lockSettings(SettingsFile& file, SettingsLock lock);

enum class SettingsWrite { written, notOpened, notRead, cutShort };

// What the record to write is, given what the file holds (all zero for a
// file made anew). Called under the lock, once per attempt: the last call's
// record is the one written.
using ComposeSettings = std::function<SettingsRecord(const SettingsBytes& stored)>;

// The update of the settings file, under its lock, closing it at the end.
// adding says whether the file open in file (opened for update) is added
// to; otherwise the file at its name (file.name) is written over, or made
// when missing. A file made anew is written whole under a temporary name in
// its folder and only then given its name, so no run ever reads it empty;
// if another run makes it first, that file is used as an existing one.
// After the write the name is checked to lead still to the file written:
// a file put in its place meanwhile gets the update again, this run's
// counts added to what it holds, a bounded number of times. A longer file
// keeps its bytes past 164. notRead: the stored record could not be read;
// cutShort: the write did not reach the file whole (a full disk).
SettingsWrite storeSettings(SettingsFile& file, bool adding, const ComposeSettings& compose);

// Opens, locks shared, reads and closes: at most 164 bytes, std::nullopt
// when the file cannot be opened for reading.
std::optional<SettingsBytes> readSettingsFile(const std::filesystem::path& path);

// Writes the record over the file at the path, or makes it.
SettingsWrite writeSettingsFile(const std::filesystem::path& path, const SettingsRecord& record);

}  // namespace platform
