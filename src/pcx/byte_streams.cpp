#include "pcx/byte_streams.h"

#include <algorithm>
#include <cstring>

namespace pcx {

void InputStream::reset(std::FILE* source, long imageEnd) {
  file = source;
  index = 0;
  filled = 0;
  overrun = false;
  const long here = std::ftell(file);
  long end = imageEnd;
  if (end < 0) {
    std::fseek(file, 0, SEEK_END);
    end = std::ftell(file);
    std::fseek(file, here, SEEK_SET);
  }
  remaining = std::max(0L, end - here);
}

bool InputStream::refill() {
  index = 0;
  filled = 0;
  const auto wanted = static_cast<std::size_t>(std::min(remaining, static_cast<long>(kStreamBlockSize)));
  if (wanted > 0) filled = std::fread(buffer.data(), 1, wanted, file);
  remaining -= static_cast<long>(wanted);
  if (filled == 0) {
    overrun = true;
    return false;
  }
  return true;
}

void OutputStream::writeBytes(std::span<const std::uint8_t> bytes) {
  while (!bytes.empty()) {
    if (index == kStreamBlockSize) writeBlock();
    const std::size_t part = std::min(bytes.size(), kStreamBlockSize - index);
    std::memcpy(buffer.data() + index, bytes.data(), part);
    index += part;
    bytes = bytes.subspan(part);
  }
}

void OutputStream::writeBlock() {
  if (index > 0 && std::fwrite(buffer.data(), 1, index, file) != index) failed = true;
  index = 0;
}

}  // namespace pcx
