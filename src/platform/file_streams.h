#pragma once
// The byte source and sink over files, read and written in blocks of 64
// KiB: one read or one write for every block. (Against 16 KiB, 64 KiB took
// about 5 % off the conversion of a large 256-colour image; 128 KiB and
// more gained no more and cost peak memory. The block size shows in no
// output.) The source reads an
// original's image rows; the header and a 256-colour palette block are read
// apart from it. The sink takes the whole new file: header, rows and palette
// block.

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "pcx/byte_io.h"

namespace platform {

inline constexpr std::size_t kStreamBlockSize = 65536;

// Reads the image rows of one file, from offset 128 (where the rows start)
// up to an end offset: the file's end, or the start of a 256-colour file's
// palette block. Blocks of a regular file are read at the stream's own
// offset, so the file's position (a palette read, say) never matters; a
// pipe, a FIFO or a terminal cannot be read by offset and is read on from
// where the header ended, to its end. Asking for a byte past the end
// yields 0 and marks the stream overrun: the image is truncated.
struct InputStream : pcx::ByteSource {
  std::FILE* file = nullptr;
  bool byOffset = true;       // false: read on, to the end of the stream
  std::int64_t offset = 0;    // where the next block is read
  std::int64_t imageEnd = 0;  // where the image rows end
  std::array<std::uint8_t, kStreamBlockSize> buffer{};

  // Starts reading afresh at the first image row (a stream: where it
  // stands); end is the file offset where the image rows end, or -1 for the
  // file's end. A page of a multi-page file has its header at start.
  void reset(std::FILE* source, std::int64_t end = -1, std::int64_t start = 0);
};

// Collects the bytes of the new file and writes them at the file's position
// in blocks of kStreamBlockSize. A failed write is remembered (failed, with the
// system's error number of the first), so the driver can report it.
struct OutputStream : pcx::ByteSink {
  std::FILE* file = nullptr;
  int error = 0;
  std::array<std::uint8_t, kStreamBlockSize> buffer{};

  // Starts afresh with an empty buffer and no failure, writing to target.
  void reset(std::FILE* target);
};

}  // namespace platform
