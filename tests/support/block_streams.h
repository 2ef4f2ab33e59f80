#pragma once
// Bytes in memory handed out and taken in blocks of a chosen size, as the
// file streams hand them out and take them: code that reads or writes
// across block boundaries can be run without a file, with every block size.
// For the tests and the fuzz harnesses; the programs use the file streams.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "pcx/byte_io.h"

namespace pcx {

// Bytes in memory handed out a block at a time, as a file stream hands
// them out: code that reads across refills can be run without a file.
struct BlockSource : ByteSource {
  std::span<const std::uint8_t> all;
  std::size_t blockSize = 1;
  std::size_t offset = 0;  // where the next block starts in all

  // Starts over at the first byte of data, blocks of blockSize (at least 1).
  void reset(std::span<const std::uint8_t> data, std::size_t size);
};

// A sink whose storage is sent to the end of sent whenever it is full and
// another byte arrives, as a file stream writes its blocks.
struct BlockSink : ByteSink {
  std::vector<std::uint8_t> storage;
  std::vector<std::uint8_t> sent;

  // Starts over with nothing sent and blocks of blockSize (at least 1).
  void reset(std::size_t blockSize);
};

}  // namespace pcx
