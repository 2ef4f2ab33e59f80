/*
 * Copies a span into the sink in block-sized parts, making room only when a full block meets
 * further bytes.
 */
#include "pcx/byte_io.h"

#include <algorithm>
#include <cstring>

namespace pcx {

void ByteSink::writeBytes(std::span<const std::uint8_t> bytes) {
  while (!bytes.empty()) {
    if (used == block.size() && !makeRoom()) return;
    const std::size_t part = std::min(bytes.size(), room());
    std::memcpy(next(), bytes.data(), part);
    used += part;
    bytes = bytes.subspan(part);
  }
}

}  // namespace pcx
