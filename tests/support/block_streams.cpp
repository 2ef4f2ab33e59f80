/*
 * Serves and collects bytes in memory through the fetch and drain hooks of the byte streams, so
 * refills and flushes fall on chosen block boundaries. reset installs the hooks and must run
 * before first use.
 */
#include "support/block_streams.h"

#include <algorithm>

namespace pcx {

namespace {

bool nextBlock(ByteSource& source) {
  auto& blocks = static_cast<BlockSource&>(source);
  if (blocks.offset >= blocks.all.size()) return false;
  // The last block may be shorter: 10 bytes in blocks of 4 come as 4, 4 and 2.
  blocks.bytes =
      blocks.all.subspan(blocks.offset, std::min(blocks.blockSize, blocks.all.size() - blocks.offset));
  blocks.offset += blocks.bytes.size();
  return true;
}

bool sendBlock(ByteSink& sink) {
  auto& blocks = static_cast<BlockSink&>(sink);
  blocks.sent.insert(blocks.sent.end(),
                     blocks.storage.begin(),
                     blocks.storage.begin() + static_cast<std::ptrdiff_t>(blocks.used));
  blocks.used = 0;
  return true;
}

}  // namespace

void BlockSource::reset(std::span<const std::uint8_t> data, std::size_t size) {
  bytes = {};
  index = 0;
  overrun = false;
  fetch = nextBlock;
  all = data;
  blockSize = std::max<std::size_t>(size, 1);
  offset = 0;
}

void BlockSink::reset(std::size_t blockSize) {
  storage.assign(std::max<std::size_t>(blockSize, 1), 0);
  sent.clear();
  block = storage;
  used = 0;
  failed = false;
  drain = sendBlock;
}

}  // namespace pcx
