/*
 * Wraps the Windows calls the platform code rests on: text conversion, errors as errno values,
 * reads and writes at an offset, file identity, ownership and the walk along links. The walk opens
 * each link as itself, asks the ownership check about it and reads its target, until it reaches
 * something that is no link. Two names are compared by the identity of the opened files, not by
 * their text. Failures pass through GetLastError into errno, so the translation must come before
 * another call can change the last error.
 */
#include "platform/windows/system.h"

#include <aclapi.h>
#include <io.h>
#include <sddl.h>
#include <winioctl.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

namespace platform {

namespace {

// A chain of 40 links is still followed, since the 41st open finds the file itself; a 41st link
// gives ELOOP.
constexpr int kLongestLinkChain = 40;

// The reparse data of a symbolic link or a junction, as the file system
// gives it (FSCTL_GET_REPARSE_POINT).
struct ReparseData {
  DWORD tag;
  WORD dataLength;
  WORD reserved;
  // Offsets and lengths count bytes, not characters, and the offsets start where the path text
  // starts, after the header.
  WORD substituteOffset;
  WORD substituteLength;
  WORD printOffset;
  WORD printLength;
};
// 20 bytes: the 16 of ReparseData and 4 of flags. A junction has no flags word, so its text starts
// at 16.
constexpr std::size_t kSymbolicLinkHeader = sizeof(ReparseData) + sizeof(ULONG);  // its flags word
constexpr ULONG kRelativeLink = 1;

// The well-known owners that stand where root stands on Linux.
constexpr const wchar_t* kSystemOwners[] = {
    L"S-1-5-18",                                                        // SYSTEM
    L"S-1-5-32-544",                                                    // Administrators
    L"S-1-5-80-956008885-3418522649-1831038044-1853292631-2271478464",  // TrustedInstaller
};

// Asks twice: first without a buffer to learn the size, then for the data. Empty on any failure.
// The SID pointers in the result point into the same buffer, so the vector must outlive their use.
std::vector<std::uint8_t> tokenInformation(TOKEN_INFORMATION_CLASS kind) {
  HANDLE token = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return {};
  DWORD size = 0;
  GetTokenInformation(token, kind, nullptr, 0, &size);
  std::vector<std::uint8_t> data(size);
  if (size == 0 || !GetTokenInformation(token, kind, data.data(), size, &size)) data.clear();
  CloseHandle(token);
  return data;
}

// A text that does not convert counts as no match. The converted SID is allocated by the system
// and must go back through LocalFree.
bool sidIs(PSID sid, const wchar_t* text) {
  PSID other = nullptr;
  if (!ConvertStringSidToSidW(text, &other)) return false;
  const bool equal = EqualSid(sid, other) != 0;
  LocalFree(other);
  return equal;
}

}  // namespace

std::wstring widen(std::string_view utf8) {
  // The conversion call fails for a length of 0, so empty text is answered here; narrow does the
  // same.
  if (utf8.empty()) return {};
  // The first call counts the UTF-16 units, the second fills them in. With the length given, no
  // terminator is counted: the two bytes C3 A9 give a size of 1.
  const int size = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(size), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(), size);
  return wide;
}

std::string narrow(std::wstring_view wide) {
  if (wide.empty()) return {};
  const int size = WideCharToMultiByte(
      CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0, nullptr, nullptr);
  std::string utf8(static_cast<std::size_t>(size), '\0');
  WideCharToMultiByte(
      CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), utf8.data(), size, nullptr, nullptr);
  return utf8;
}

// Several Windows errors share one errno value, and callers branch on the result: in the settings
// store ENOENT leads to making the file, EACCES to a read-only open and ENOSPC to cutShort. Moving
// an error to another group changes those paths.
int errorNumber(DWORD error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_PATHNAME: return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_PRIVILEGE_NOT_HELD:
    case ERROR_WRITE_PROTECT:
    case ERROR_CANT_RESOLVE_FILENAME: return EACCES;
    // Held open by another program, which did not let it be replaced.
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_UNABLE_TO_REMOVE_REPLACED:
    case ERROR_UNABLE_TO_MOVE_REPLACEMENT:
    case ERROR_UNABLE_TO_MOVE_REPLACEMENT_2:
    case ERROR_USER_MAPPED_FILE: return EBUSY;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL: return ENOSPC;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS: return EEXIST;
    case ERROR_DIRECTORY:
    case ERROR_DIR_NOT_EMPTY: return ENOTEMPTY;
    case ERROR_NOT_SAME_DEVICE: return EXDEV;
    case ERROR_FILENAME_EXCED_RANGE: return ENAMETOOLONG;
    case ERROR_TOO_MANY_OPEN_FILES: return EMFILE;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY: return ENOMEM;
    case ERROR_BROKEN_PIPE:
    case ERROR_NO_DATA: return EPIPE;
    case ERROR_INVALID_HANDLE: return EBADF;
    case ERROR_NOT_SUPPORTED:
    case ERROR_INVALID_FUNCTION: return ENOSYS;
    default: return EIO;
  }
}

// Call it straight after the failed call, before another one replaces the last error. It both sets
// errno and returns it.
int lastErrorNumber() {
  errno = errorNumber(GetLastError());
  return errno;
}

// The handle is only lent: the descriptor still owns it, so it must not be passed to CloseHandle.
HANDLE handleOf(int fd) { return reinterpret_cast<HANDLE>(_get_osfhandle(fd)); }
HANDLE handleOf(std::FILE* file) { return handleOf(_fileno(file)); }

namespace {

// A read or write at this offset of a file, whatever its position.
OVERLAPPED overlappedAt(std::int64_t offset) {
  OVERLAPPED at{};
  const auto where = static_cast<std::uint64_t>(offset);
  // The offset is split into 32-bit halves: 0x100000005 gives Offset 5 and OffsetHigh 1.
  at.Offset = static_cast<DWORD>(where);
  at.OffsetHigh = static_cast<DWORD>(where >> 32);
  return at;
}

}  // namespace

// Returns the bytes read, fewer than asked at the end of the file, or -1 on an error even if some
// parts had arrived. With 100 bytes wanted from a 60-byte file, the first read gets 60, the second
// meets the end and the result is 60.
std::int64_t readAt(HANDLE handle, std::span<std::uint8_t> bytes, std::int64_t offset) {
  LARGE_INTEGER before{};
  const LARGE_INTEGER none{};
  // On a handle opened for synchronous use, a read moves the file position even with an OVERLAPPED
  // offset, so the position is saved here and put back at the end. Where it cannot be told, it is
  // left alone.
  const bool placed = SetFilePointerEx(handle, none, &before, FILE_CURRENT) != 0;
  std::size_t got = 0;
  std::int64_t result = 0;
  while (got < bytes.size()) {
    OVERLAPPED at = overlappedAt(offset + static_cast<std::int64_t>(got));
    DWORD part = 0;
    // ReadFile takes a 32-bit count, so a large buffer is filled in parts of at most 1 GiB.
    const auto wanted = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - got, 1u << 30));
    if (!ReadFile(handle, bytes.data() + got, wanted, &part, &at)) {
      if (GetLastError() == ERROR_HANDLE_EOF) break;
      lastErrorNumber();
      result = -1;
      break;
    }
    if (part == 0) break;
    got += part;
  }
  if (placed) SetFilePointerEx(handle, before, nullptr, FILE_BEGIN);
  return result < 0 ? -1 : static_cast<std::int64_t>(got);
}

// True once all bytes are written, and at once for an empty span. It does not shorten the file:
// older bytes past the written range stay. After a failure the parts already written stay too.
bool writeAt(HANDLE handle, std::span<const std::uint8_t> bytes, std::int64_t offset) {
  LARGE_INTEGER before{};
  const LARGE_INTEGER none{};
  const bool placed = SetFilePointerEx(handle, none, &before, FILE_CURRENT) != 0;
  std::size_t put = 0;
  bool whole = true;
  while (put < bytes.size()) {
    OVERLAPPED at = overlappedAt(offset + static_cast<std::int64_t>(put));
    DWORD part = 0;
    const auto wanted = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - put, 1u << 30));
    // A write that succeeds but moves no bytes also ends the loop, which would otherwise repeat it
    // for ever.
    if (!WriteFile(handle, bytes.data() + put, wanted, &part, &at) || part == 0) {
      if (part == 0) errno = EIO;
      lastErrorNumber();
      whole = false;
      break;
    }
    put += part;
  }
  if (placed) SetFilePointerEx(handle, before, nullptr, FILE_BEGIN);
  return whole;
}

// Fills identity only on success. The volume and index together tell files apart; the index is
// joined from two halves, so high 2 and low 5 give 0x200000005.
bool identify(HANDLE handle, FileIdentity& identity) {
  BY_HANDLE_FILE_INFORMATION information{};
  if (handle == INVALID_HANDLE_VALUE || !GetFileInformationByHandle(handle, &information)) return false;
  identity.volume = information.dwVolumeSerialNumber;
  identity.index = (static_cast<std::uint64_t>(information.nFileIndexHigh) << 32) | information.nFileIndexLow;
  identity.attributes = information.dwFileAttributes;
  identity.size = static_cast<std::int64_t>((static_cast<std::uint64_t>(information.nFileSizeHigh) << 32) |
                                            information.nFileSizeLow);
  return true;
}

// Opens the name anew, following a link at its end, and compares identities while both handles are
// open, so neither file's index can pass to another file meanwhile. A name that cannot be opened
// gives false.
bool nameIsFile(const std::wstring& name, HANDLE handle) {
  const HANDLE other = CreateFileW(name.c_str(),
                                   FILE_READ_ATTRIBUTES,
                                   FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                   nullptr,
                                   OPEN_EXISTING,
                                   FILE_FLAG_BACKUP_SEMANTICS,
                                   nullptr);
  if (other == INVALID_HANDLE_VALUE) return false;
  FileIdentity a;
  FileIdentity b;
  const bool same = identify(other, a) && identify(handle, b) && sameFile(a, b);
  CloseHandle(other);
  return same;
}

namespace {

// The handle must have been opened with READ_CONTROL, or the owner cannot be read and the answer
// is false.
bool ownedBy(HANDLE handle, bool orSystem) {
  PSID owner = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (GetSecurityInfo(handle,
                      SE_FILE_OBJECT,
                      OWNER_SECURITY_INFORMATION,
                      &owner,
                      nullptr,
                      nullptr,
                      nullptr,
                      &descriptor) != ERROR_SUCCESS)
    return false;
  bool trusted = false;
  const std::vector<std::uint8_t> user = tokenInformation(TokenUser);
  // The owner Windows gives to new files of this process may differ from the user, for instance
  // the Administrators group in an elevated run, so both are compared.
  const std::vector<std::uint8_t> defaultOwner = tokenInformation(TokenOwner);
  if (!user.empty() && EqualSid(owner, reinterpret_cast<const TOKEN_USER*>(user.data())->User.Sid))
    trusted = true;
  if (!defaultOwner.empty() &&
      EqualSid(owner, reinterpret_cast<const TOKEN_OWNER*>(defaultOwner.data())->Owner))
    trusted = true;
  if (orSystem)
    for (const wchar_t* system : kSystemOwners)
      if (sidIs(owner, system)) trusted = true;
  // owner points into this descriptor, so it is freed only after the last comparison.
  LocalFree(descriptor);
  return trusted;
}

}  // namespace

// The link walk accepts the system owners too; ownedByUser is the narrower question, asked before
// a replaced file's attributes and access are kept.
bool ownedByUserOrSystem(HANDLE handle) { return ownedBy(handle, true); }
bool ownedByUser(HANDLE handle) { return ownedBy(handle, false); }

// False as well when the token cannot be queried.
bool runsElevated() {
  const std::vector<std::uint8_t> elevation = tokenInformation(TokenElevation);
  return elevation.size() >= sizeof(TOKEN_ELEVATION) &&
         reinterpret_cast<const TOKEN_ELEVATION*>(elevation.data())->TokenIsElevated != 0;
}

bool isSeparator(wchar_t c) { return c == L'\\' || c == L'/'; }

// Keeps the separator, and the result is never empty, so callers may look at its last character:
// "C:\a\b.pcx" gives "C:\a\", "C:b.pcx" gives "C:" and "b.pcx" gives ".".
std::wstring folderOf(const std::wstring& path) {
  std::size_t end = path.size();
  while (end > 0 && !isSeparator(path[end - 1]) && !(end == 2 && path[1] == L':')) --end;
  if (end == 0) return L".";
  return path.substr(0, end);
}

// Returns 0 with the path reached in final, even if nothing exists there, or an errno value with
// final untouched. It returns no open handle, so callers must check again what they open at that
// path.
int followOwnedLinks(const std::wstring& name, std::wstring& final) {
  std::wstring path = name;
  std::vector<std::uint8_t> data(MAXIMUM_REPARSE_DATA_BUFFER_SIZE);
  for (int links = 0; links <= kLongestLinkChain; ++links) {
    const HANDLE handle = CreateFileW(path.c_str(),
                                      FILE_READ_ATTRIBUTES | READ_CONTROL,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr,
                                      OPEN_EXISTING,
                                      FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS,
                                      nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
      final = path;
      return 0;  // nothing there (or nothing to say): the caller's open tells
    }
    FILE_ATTRIBUTE_TAG_INFO tag{};
    // Other kinds of reparse point are not followed: the walk ends at them and leaves the decision
    // to the caller.
    const bool tagged = GetFileInformationByHandleEx(handle, FileAttributeTagInfo, &tag, sizeof tag) != 0;
    const bool link =
        tagged && (tag.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 &&
        (tag.ReparseTag == IO_REPARSE_TAG_SYMLINK || tag.ReparseTag == IO_REPARSE_TAG_MOUNT_POINT);
    if (!link) {
      CloseHandle(handle);
      final = path;
      return 0;
    }
    // The handle stands for the link itself, so this asks who made the link, not who owns its
    // target.
    const bool owned = ownedByUserOrSystem(handle);
    DWORD got = 0;
    const bool read = owned && DeviceIoControl(handle,
                                               FSCTL_GET_REPARSE_POINT,
                                               nullptr,
                                               0,
                                               data.data(),
                                               static_cast<DWORD>(data.size()),
                                               &got,
                                               nullptr) != 0;
    CloseHandle(handle);
    if (!owned) return EACCES;
    if (!read || got < sizeof(ReparseData)) return EACCES;
    ReparseData header{};
    // Copied out rather than cast, since the buffer is plain bytes.
    std::memcpy(&header, data.data(), sizeof header);
    const std::size_t start =
        header.tag == IO_REPARSE_TAG_SYMLINK ? kSymbolicLinkHeader : sizeof(ReparseData);
    ULONG flags = 0;
    if (header.tag == IO_REPARSE_TAG_SYMLINK)
      std::memcpy(&flags, data.data() + sizeof(ReparseData), sizeof flags);
    const std::size_t from = start + header.substituteOffset;
    // The text must lie within the bytes received: a symbolic link with offset 0 and length 40
    // needs 20 + 40 = 60 of them, and yields 20 characters.
    if (from + header.substituteLength > got) return EACCES;
    std::wstring target(header.substituteLength / sizeof(wchar_t), L'\0');
    std::memcpy(target.data(), data.data() + from, header.substituteLength);
    // The native form \??\C:\... is the Win32 form \\?\C:\...
    if (target.rfind(L"\\??\\", 0) == 0) target[1] = L'\\';
    path = (flags & kRelativeLink) != 0 ? folderOf(path) + target : target;
  }
  return ELOOP;
}

// Replaces every capital X, so callers pass the bare pattern and put the folder in front
// afterwards; an X in a folder name would be changed too. The name may already be in use, which
// callers find out with CREATE_NEW.
std::wstring randomName(std::wstring pattern) {
  constexpr wchar_t kLetters[] = L"abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  std::random_device source;
  for (wchar_t& c : pattern)
    if (c == L'X') c = kLetters[source() % (sizeof kLetters / sizeof kLetters[0] - 1)];
  return pattern;
}

}  // namespace platform
