#include "pcx/byte_streams.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

long fileLength(std::FILE* file) {
  std::fflush(file);
  const long here = std::ftell(file);
  std::fseek(file, 0, SEEK_END);
  const long length = std::ftell(file);
  std::fseek(file, here, SEEK_SET);
  return length;
}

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
