// The fast reading of rows stored as they are: the bytes at hand copied in
// one go, block by block.

#include <cstring>

#include "pcx/fast/row_codec_fast.h"
#include "pcx/fast/row_codec_window.h"

namespace pcx::fast {

void readStoredRow(ByteSource& in, std::span<std::uint8_t> row) {
  takeStoredBytes(in, row.size(), [&](std::size_t at, const std::uint8_t* bytes, std::size_t count) {
    std::memcpy(row.data() + at, bytes, count);
  });
}

}  // namespace pcx::fast
