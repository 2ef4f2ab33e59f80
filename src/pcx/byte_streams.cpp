#include "pcx/byte_streams.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "pcx/pcx_header.h"

namespace pcx {

namespace {

// One read of the next block, straight into the stream's buffer.
bool readBlock(ByteSource& source) {
  auto& in = static_cast<InputStream&>(source);
  const long wanted = std::min(in.imageEnd - in.offset, static_cast<long>(kStreamBlockSize));
  if (wanted <= 0) return false;
  const ssize_t got =
      ::pread(::fileno(in.file), in.buffer.data(), static_cast<std::size_t>(wanted), in.offset);
  // Counted as read even when short, as the end offset was fixed at reset.
  in.offset += wanted;
  if (got <= 0) return false;
  in.bytes = std::span<const std::uint8_t>(in.buffer.data(), static_cast<std::size_t>(got));
  return true;
}

bool writeBlock(ByteSink& sink) {
  auto& out = static_cast<OutputStream&>(sink);
  const bool written = std::fwrite(out.buffer.data(), 1, out.used, out.file) == out.used;
  out.used = 0;
  return written;
}

}  // namespace

void InputStream::reset(std::FILE* source, long end) {
  file = source;
  bytes = {};
  index = 0;
  overrun = false;
  fetch = readBlock;
  offset = static_cast<long>(kHeaderSize);
  imageEnd = end;
  if (imageEnd < 0) {
    struct stat status {};
    imageEnd = ::fstat(::fileno(file), &status) == 0 ? static_cast<long>(status.st_size) : 0;
  }
}

void OutputStream::reset(std::FILE* target) {
  file = target;
  block = buffer;
  used = 0;
  failed = false;
  drain = writeBlock;
}

}  // namespace pcx
