#pragma once
// What every harness needs: a private working directory (both programs take
// their file names relative to the current directory, and "TONASTAT.$$$" is
// always there), small file helpers, and a way to report a broken rule so
// that libFuzzer keeps the input.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace fuzz {

using Bytes = std::vector<std::uint8_t>;

// A harness limit, not a product one: inputs whose header claims more image
// bytes than this are skipped, so one run stays fast.
inline constexpr std::size_t kClaimedBytesLimit = std::size_t{1} << 18;

// Makes a fresh directory under $TMPDIR (or /tmp) and moves the process into
// it, for the rest of its life. Call once, from LLVMFuzzerInitialize. Paths
// given to the harness on its command line must therefore be absolute.
void enterPrivateDirectory();

// Writes the bytes as the whole file, replacing whatever was there.
void writeFile(const std::string& name, std::span<const std::uint8_t> bytes);

// The file's bytes; false when it cannot be read as a regular file.
bool readFile(const std::string& name, Bytes& bytes);

// Removes the file or empty directory if present.
void removeFile(const std::string& name);

// Names of everything in the current directory, sorted.
std::vector<std::string> directoryListing();

// Prints what was broken and aborts, so libFuzzer saves the input.
[[noreturn]] void broken(const char* rule);

// The bytes from offset on (empty past the end).
inline std::span<const std::uint8_t> from(std::span<const std::uint8_t> data, std::size_t offset) {
  return offset < data.size() ? data.subspan(offset) : std::span<const std::uint8_t>{};
}

// The byte at offset, or 0 past the end.
inline std::uint8_t byteAt(std::span<const std::uint8_t> data, std::size_t offset) {
  return offset < data.size() ? data[offset] : std::uint8_t{0};
}

// Little-endian 16-bit word at offset.
inline unsigned wordAt(std::span<const std::uint8_t> bytes, std::size_t offset) {
  return unsigned{byteAt(bytes, offset)} | (unsigned{byteAt(bytes, offset + 1)} << 8);
}

}  // namespace fuzz

// Checks a rule of the code under test; a broken one ends the run.
#define FUZZ_EXPECT(condition)                    \
  do {                                            \
    if (!(condition)) ::fuzz::broken(#condition); \
  } while (false)
