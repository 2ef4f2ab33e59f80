#include "pcx/byte_streams.h"

#include <gtest/gtest.h>

#include <vector>

#include "support/pcx_fixture.h"

namespace {

using fixture::fileLength;

TEST(OutputStream, FullBlockGoesOutOnlyWhenTheNextByteArrives) {
  struct Case {
    std::size_t bytes;
    long beforeFlush;
  };
  const Case cases[] = {{16383, 0}, {16384, 0}, {16385, 16384}, {2 * 16384 + 1, 2 * 16384}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bytes);
    std::FILE* file = std::tmpfile();
    auto out = std::make_unique<pcx::OutputStream>();
    out->reset(file);
    for (std::size_t i = 0; i < c.bytes; ++i) out->writeByte(static_cast<std::uint8_t>(i));
    EXPECT_EQ(fileLength(file), c.beforeFlush);
    out->flush();
    EXPECT_EQ(fileLength(file), static_cast<long>(c.bytes));
    EXPECT_FALSE(out->failed);
    std::fclose(file);
  }
}

TEST(OutputStream, BulkWritesGoOutInTheBlocksOfByteWrites) {
  // Pieces that fill the buffer exactly, cross its end, arrive just after a
  // full buffer, or span several blocks.
  const std::vector<std::vector<std::size_t>> cases = {
      {16384}, {16384, 1}, {16383, 1, 1}, {10000, 10000}, {1, 16383, 0, 16385}, {40000, 5}, {0}};
  for (const auto& pieces : cases) {
    std::FILE* file = std::tmpfile();
    auto out = std::make_unique<pcx::OutputStream>();
    out->reset(file);
    std::vector<std::uint8_t> all;
    for (const std::size_t size : pieces) {
      SCOPED_TRACE(testing::Message() << "piece of " << size << " after " << all.size());
      std::vector<std::uint8_t> piece(size);
      for (std::size_t i = 0; i < size; ++i) piece[i] = static_cast<std::uint8_t>((all.size() + i) % 251);
      out->writeBytes(piece);
      all.insert(all.end(), piece.begin(), piece.end());
      // Only blocks followed by a further byte have gone out.
      const std::size_t sent =
          all.empty() ? 0 : (all.size() - 1) / pcx::kStreamBlockSize * pcx::kStreamBlockSize;
      EXPECT_EQ(fileLength(file), static_cast<long>(sent));
    }
    out->flush();
    std::rewind(file);
    std::vector<std::uint8_t> written(all.size() + 1);
    written.resize(std::fread(written.data(), 1, written.size(), file));
    EXPECT_EQ(written, all);
    std::fclose(file);
  }
}

TEST(InputStream, StopsAtTheImageEndAndReportsTheOverrun) {
  std::FILE* file = std::tmpfile();
  std::vector<std::uint8_t> bytes(20000);
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i % 251 + 1);
  std::fwrite(bytes.data(), 1, bytes.size(), file);
  std::fseek(file, 100, SEEK_SET);
  auto in = std::make_unique<pcx::InputStream>();
  in->reset(file, 19000);  // the image ends where a palette would start
  for (std::size_t i = 100; i < 19000; ++i) ASSERT_EQ(in->readByte(), bytes[i]) << i;
  EXPECT_FALSE(in->overrun);
  EXPECT_EQ(in->readByte(), 0);
  EXPECT_TRUE(in->overrun);
  std::fclose(file);
}

}  // namespace
