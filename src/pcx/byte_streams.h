#pragma once
// Buffered byte input and output for the image rows. Files are read and
// written in blocks of 16384 bytes; the header and the palette block bypass
// these streams.

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <span>

namespace pcx {

inline constexpr std::size_t kStreamBlockSize = 16384;

// Reads the image data of one file, from where the file stood at reset() up
// to an end offset (the file's end, or the start of a 256-colour file's
// palette block). Asking for a byte past that end yields 0 and marks the
// stream overrun: the image is truncated.
struct InputStream {
  std::FILE* file = nullptr;
  std::array<std::uint8_t, kStreamBlockSize> buffer{};
  std::size_t index = 0;   // bytes handed out from the current fill
  std::size_t filled = 0;  // bytes the current fill holds
  long remaining = 0;      // image bytes in the file after the current fill
  bool overrun = false;

  // Starts reading afresh at the file's current position; imageEnd is the
  // file offset where the image data ends, or -1 for the file's end.
  void reset(std::FILE* source, long imageEnd = -1);

  std::uint8_t readByte() {
    if (index == filled && !refill()) return 0;
    return buffer[index++];
  }

  // Fills the buffer with the next block; false (and overrun) at the end.
  bool refill();
};

// Collects the coded rows of the new file and writes them in 16384-byte
// blocks. A failed write is remembered, so the driver can report it.
struct OutputStream {
  std::FILE* file = nullptr;
  std::array<std::uint8_t, kStreamBlockSize> buffer{};
  std::size_t index = 0;
  bool failed = false;

  void reset(std::FILE* target) {
    file = target;
    index = 0;
  }

  void writeByte(std::uint8_t byte) {
    if (index == kStreamBlockSize) writeBlock();
    buffer[index++] = byte;
  }

  // Appends bytes exactly as that many writeByte calls would: the blocks
  // written are the same, and a full buffer still goes out only when a
  // further byte arrives.
  void writeBytes(std::span<const std::uint8_t> bytes);

  // Writes out what the buffer holds.
  void flush() { writeBlock(); }

  void writeBlock();
};

}  // namespace pcx
