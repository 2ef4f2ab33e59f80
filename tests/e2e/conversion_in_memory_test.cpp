// The conversion is a function of its job, a source and a sink: run over
// memory, handed out and taken in a few bytes at a time, it gives the very
// file that the program writes through its file streams, and a progress
// line for every row.

#include <gtest/gtest.h>

#include <span>
#include <string>
#include <vector>

#include "converter/conversion.h"
#include "pcx/byte_io.h"
#include "platform/file_streams.h"
#include "support/block_streams.h"
#include "support/pcx_fixture.h"
#include "support/program_runner.h"

namespace {

using fixture::Bytes;
using namespace converter;

struct MemoryCase {
  const char* what;
  Bytes original;
  std::vector<std::string> args;  // after "in out"
  std::string answers;
  Pass pass;
  ConversionSettings settings;
};

TEST(ConversionInMemory, GivesTheProgramsFileWhateverTheBlockSizes) {
  const Bytes scan = fixture::monoPcx(fixture::noiseScan(97, 61, 4));
  const Bytes colour = fixture::colourPcx(fixture::noiseIndexed(45, 23, 9));
  const MemoryCase cases[] = {
      {"direct pass", scan, {}, "1.7\n-12\n", Pass::direct, {.gamma = 1.7f, .brightness = -12}},
      {"switch 0", scan, {"0"}, "", Pass::automatic, {}},
      {"colour, layout E, contrast 8",
       colour,
       {},
       "E\n8\n",
       Pass::colour,
       {.contrast = 8, .layout = GrayMode::E}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fixture::TempDir dir;
    fixture::writeFile(dir / "in.pcx", c.original);
    std::vector<std::string> args = {"in", "out"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    ASSERT_EQ(fixture::runProgram(TONARIX_PATH, args, c.answers, dir.path()).status, 0);
    const Bytes written = fixture::readFile(dir / "out.pcx");

    ConversionJob job;
    pcx::PcxHeader header;
    std::copy_n(c.original.begin(), header.bytes.size(), header.bytes.begin());
    ASSERT_EQ(planImage(header, job.plan), Status::done);
    job.pass = c.pass;
    job.settings = c.settings;
    std::span<const std::uint8_t> rows = std::span(c.original).subspan(header.bytes.size());
    if (c.pass == Pass::colour) {
      rows = rows.first(rows.size() - pcx::kPaletteBlockSize);
      std::copy(c.original.end() - pcx::kPaletteBlockSize, c.original.end(), job.inputPalette.bytes.begin());
    }
    for (const std::size_t blockSize :
         {std::size_t{1}, std::size_t{7}, std::size_t{64}, platform::kStreamBlockSize}) {
      SCOPED_TRACE(blockSize);
      pcx::BlockSource source;
      source.reset(rows, blockSize);
      pcx::BlockSink sink;
      sink.reset(blockSize + 3);
      std::vector<int> progress;
      EXPECT_EQ(convertImage(job, source, sink, [&](int left) { progress.push_back(left); }), Status::done);
      EXPECT_EQ(sink.sent, written);
      const int rowCount = job.plan.outputSize.height;
      ASSERT_EQ(progress.size(), static_cast<std::size_t>(rowCount));
      for (int r = 0; r < rowCount; ++r) EXPECT_EQ(progress[static_cast<std::size_t>(r)], rowCount - r);
    }

    // Cut a block short of its end, the rows report it after the rows
    // they finished.
    pcx::ByteSource cut = pcx::memorySource(rows.first(rows.size() / 2));
    pcx::BlockSink sink;
    sink.reset(64);
    int finished = 0;
    EXPECT_EQ(convertImage(job, cut, sink, [&](int) { ++finished; }), Status::truncated);
    EXPECT_LT(finished, job.plan.outputSize.height);
  }
}

}  // namespace
