#include "platform/file_streams.h"

#include <io.h>

#include <algorithm>
#include <cerrno>

#include "pcx/pcx_header.h"
#include "platform/image_files.h"
#include "platform/windows/system.h"

namespace platform {

namespace {

// The next block of a stream that cannot be read by offset: whatever one
// read gives, to the stream's end.
bool readOnBlock(InputStream& in) {
  const int got = _read(_fileno(in.file), in.buffer.data(), static_cast<unsigned>(in.buffer.size()));
  if (got <= 0) return false;
  in.bytes = std::span<const std::uint8_t>(in.buffer.data(), static_cast<std::size_t>(got));
  return true;
}

// One read of the next block, straight into the stream's buffer.
bool readBlock(pcx::ByteSource& source) {
  auto& in = static_cast<InputStream&>(source);
  if (!in.byOffset) return readOnBlock(in);
  const std::int64_t wanted = std::min(in.imageEnd - in.offset, static_cast<std::int64_t>(kStreamBlockSize));
  if (wanted <= 0) return false;
  const std::int64_t got = readAt(handleOf(in.file),
                                  std::span<std::uint8_t>(in.buffer.data(), static_cast<std::size_t>(wanted)),
                                  in.offset);
  // Counted as read even when short, as the end offset was fixed at reset.
  in.offset += wanted;
  if (got <= 0) return false;
  in.bytes = std::span<const std::uint8_t>(in.buffer.data(), static_cast<std::size_t>(got));
  return true;
}

bool writeBlock(pcx::ByteSink& sink) {
  auto& out = static_cast<OutputStream&>(sink);
  errno = 0;
  const bool written = std::fwrite(out.buffer.data(), 1, out.used, out.file) == out.used;
  if (!written && out.error == 0) out.error = errno != 0 ? errno : EIO;
  out.used = 0;
  return written;
}

}  // namespace

void InputStream::reset(std::FILE* source, std::int64_t end, std::int64_t start) {
  file = source;
  bytes = {};
  index = 0;
  overrun = false;
  fetch = readBlock;
  offset = start + static_cast<std::int64_t>(pcx::kHeaderSize);
  imageEnd = end;
  byOffset = readableByOffset(file);
  if (imageEnd < 0) imageEnd = fileSize(file);
}

void OutputStream::reset(std::FILE* target) {
  file = target;
  block = buffer;
  used = 0;
  failed = false;
  error = 0;
  drain = writeBlock;
}

}  // namespace platform
