#include "platform/file_streams.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "pcx/byte_io.h"
#include "pcx/pcx_header.h"
#include "support/block_streams.h"

namespace {

TEST(ByteSink, FullBlockGoesOutOnlyWhenTheNextByteArrives) {
  struct Case {
    std::size_t bytes;
    std::size_t beforeFlush;
  };
  constexpr std::size_t kBlock = platform::kStreamBlockSize;
  const Case cases[] = {{kBlock - 1, 0}, {kBlock, 0}, {kBlock + 1, kBlock}, {2 * kBlock + 1, 2 * kBlock}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bytes);
    pcx::BlockSink out;
    out.reset(platform::kStreamBlockSize);
    for (std::size_t i = 0; i < c.bytes; ++i) out.writeByte(static_cast<std::uint8_t>(i));
    EXPECT_EQ(out.sent.size(), c.beforeFlush);
    out.flush();
    EXPECT_EQ(out.sent.size(), c.bytes);
    EXPECT_FALSE(out.failed);
  }
}

TEST(ByteSink, BulkWritesGoOutInTheBlocksOfByteWrites) {
  // Writes that fill the block exactly, cross its end, arrive just after a
  // full block, or span several blocks.
  constexpr std::size_t kBlock = platform::kStreamBlockSize;
  const std::vector<std::vector<std::size_t>> cases = {{kBlock},
                                                       {kBlock, 1},
                                                       {kBlock - 1, 1, 1},
                                                       {kBlock / 2 + 1, kBlock / 2 + 1},
                                                       {1, kBlock - 1, 0, kBlock + 1},
                                                       {5 * kBlock / 2, 5},
                                                       {0}};
  for (const auto& parts : cases) {
    pcx::BlockSink out;
    out.reset(platform::kStreamBlockSize);
    std::vector<std::uint8_t> all;
    for (const std::size_t size : parts) {
      SCOPED_TRACE(testing::Message() << "part of " << size << " after " << all.size());
      std::vector<std::uint8_t> part(size);
      for (std::size_t i = 0; i < size; ++i) part[i] = static_cast<std::uint8_t>((all.size() + i) % 251);
      out.writeBytes(part);
      all.insert(all.end(), part.begin(), part.end());
      // Only blocks followed by a further byte have gone out.
      const std::size_t sent =
          all.empty() ? 0 : (all.size() - 1) / platform::kStreamBlockSize * platform::kStreamBlockSize;
      EXPECT_EQ(out.sent.size(), sent);
    }
    out.flush();
    EXPECT_EQ(out.sent, all);
  }
}

TEST(ByteSink, MemoryKeepsWhatFitsAndReportsTheRest) {
  std::vector<std::uint8_t> storage(3);
  pcx::ByteSink sink = pcx::memorySink(storage);
  const std::vector<std::uint8_t> bytes = {1, 2, 3, 4, 5};
  sink.writeBytes(bytes);
  sink.flush();
  EXPECT_EQ(sink.used, 3u);
  EXPECT_TRUE(sink.failed);
  EXPECT_EQ(storage, (std::vector<std::uint8_t>{1, 2, 3}));
}

TEST(ByteSource, MemoryEndsWithItsBytes) {
  const std::vector<std::uint8_t> bytes = {7, 8};
  pcx::ByteSource source = pcx::memorySource(bytes);
  EXPECT_EQ(source.readByte(), 7);
  EXPECT_EQ(source.readByte(), 8);
  EXPECT_FALSE(source.overrun);
  EXPECT_EQ(source.readByte(), 0);
  EXPECT_TRUE(source.overrun);
}

// The file streams are the one place a real file is needed.
TEST(FileStreams, ReadAndWriteTheRowsWhateverTheFilePosition) {
  std::FILE* file = std::tmpfile();
  ASSERT_NE(file, nullptr);
  // Two and a half blocks of rows; the image ends a thousand bytes short.
  std::vector<std::uint8_t> rows(5 * platform::kStreamBlockSize / 2);
  const std::size_t imageBytes = rows.size() - 1000;
  for (std::size_t i = 0; i < rows.size(); ++i) rows[i] = static_cast<std::uint8_t>(i % 251 + 1);
  const std::vector<std::uint8_t> header(pcx::kHeaderSize, 9);
  std::fwrite(header.data(), 1, header.size(), file);
  auto out = std::make_unique<platform::OutputStream>();
  out->reset(file);
  out->writeBytes(rows);
  out->flush();
  ASSERT_FALSE(out->failed);
  // The image ends where a palette would start; the file's position (moved
  // here as a palette read moves it) does not matter to the stream.
  const auto imageEnd = static_cast<std::int64_t>(pcx::kHeaderSize + imageBytes);
  auto in = std::make_unique<platform::InputStream>();
  in->reset(file, imageEnd);
  std::fseek(file, 5, SEEK_SET);
  for (std::size_t i = 0; i < imageBytes; ++i) {
    ASSERT_EQ(in->readByte(), rows[i]) << i;
    if (i == platform::kStreamBlockSize + 3616) std::fseek(file, 0, SEEK_END);
  }
  EXPECT_FALSE(in->overrun);
  EXPECT_EQ(in->readByte(), 0);
  EXPECT_TRUE(in->overrun);
  std::fclose(file);
}

}  // namespace
