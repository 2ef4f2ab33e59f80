#pragma once
// What the Windows platform's files share below the headers of the layer:
// names between UTF-8 (the programs' own) and UTF-16 (the system's), the C
// library's error numbers for the system's errors, reads and writes at an
// offset of an open handle, the one rule of when two open files are the
// same file, and the rule of whose reparse points (symbolic links,
// junctions) are followed.

#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <span>
#include <string>
#include <string_view>

namespace platform {

std::wstring widen(std::string_view utf8);
std::string narrow(std::wstring_view wide);

// The C library's error number for a system error code (GetLastError).
int errorNumber(DWORD error);
// The same for the last system error, which it also leaves in errno.
int lastErrorNumber();

HANDLE handleOf(int fd);
HANDLE handleOf(std::FILE* file);

// Reads bytes.size() bytes at offset of the file open as handle, or as many
// as it holds from there, and says how many; -1 when a read fails. The
// handle's position is put back where it stood.
std::int64_t readAt(HANDLE handle, std::span<std::uint8_t> bytes, std::int64_t offset);
// Writes all the bytes at offset; false when a write fails (errno says why).
bool writeAt(HANDLE handle, std::span<const std::uint8_t> bytes, std::int64_t offset);

// Two open files are the same file when they have the same file ID on the
// same volume, however they were reached (spelling, case, short names,
// links): the one same-file rule of the platform.
struct FileIdentity {
  DWORD volume = 0;
  std::uint64_t index = 0;
  DWORD attributes = 0;
  std::int64_t size = 0;
};
bool identify(HANDLE handle, FileIdentity& identity);
inline bool sameFile(const FileIdentity& a, const FileIdentity& b) {
  return a.volume == b.volume && a.index == b.index;
}
// Whether the name, opened for nothing but its attributes and followed,
// is the same file as the open handle.
bool nameIsFile(const std::wstring& name, HANDLE handle);

// Whether the open object belongs to the user running the program (the
// token's user, or the owner the token gives the objects it makes) or to
// Windows' counterparts of root: SYSTEM, Administrators, TrustedInstaller.
bool ownedByUserOrSystem(HANDLE handle);
// Whether it belongs to the user alone (the token's user or the owner the
// token gives what it makes): the user's own file.
bool ownedByUser(HANDLE handle);

// Whether the program runs with an administrator's full token (elevated):
// Windows' counterpart of root, to whom every user's file is as their own.
bool runsElevated();

// Where a name leads, following reparse points that are name surrogates
// (symbolic links and junctions) only when each is owned by the user or
// the system, up to 40 of them: 0 and the final path (what is there is no
// such reparse point, or nothing is there), or EACCES for one of another
// user, ELOOP past 40.
int followOwnedLinks(const std::wstring& name, std::wstring& final);

// The folder part of a path ("." when it has none), and the last part.
std::wstring folderOf(const std::wstring& path);
bool isSeparator(wchar_t c);

// A name no other run guesses: pattern with its X's made random letters
// and digits.
std::wstring randomName(std::wstring pattern);

}  // namespace platform
