#include "platform/settings_store.h"

#include <gtest/gtest.h>

// FIFOs, devices and a full disk are POSIX's; the rest runs on Windows too.
#ifndef _WIN32
#include <sys/stat.h>

#include "support/full_disk.h"
#endif

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>
#include <string>
#include <vector>

namespace pcx {
namespace {

using namespace ::platform;

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

// Level n holds 1000 * n + 7 unless set below, so a count read from the wrong level shows up as a
// mismatch.
SettingsRecord sampleRecord() {
  SettingsRecord record;
  for (std::size_t level = 0; level < record.histogram.size(); ++level) {
    record.histogram[level] = static_cast<std::int32_t>(1000 * level + 7);
  }
  // Four different bytes, so a swapped byte order cannot pass. For the same reason 70000 needs a
  // third byte, and -26 has to be stored with its sign as 0xFFFFFFE6.
  record.histogram[1] = 0x12345678;
  record.histogram[36] = 70000;
  record.weight = 0x01020304;
  record.gammaTenths = 18;
  record.brightness = -26;
  record.contrast = 6;
  return record;
}

TEST(SettingsRecord, IsLittleEndianAtFixedOffsets) {
  struct Case {
    std::size_t offset;
    Bytes bytes;
  };
  // The 37 histogram levels of 4 bytes fill offsets 0 to 147, so level 36 sits at 36 * 4 = 144.
  // Weight, gamma, brightness and contrast follow from 148, and the record ends at 164.
  const std::vector<Case> cases = {
      {0, {0x07, 0x00, 0x00, 0x00}},
      {4, {0x78, 0x56, 0x34, 0x12}},
      {144, {0x70, 0x11, 0x01, 0x00}},
      {148, {0x04, 0x03, 0x02, 0x01}},
      {152, {0x12, 0x00, 0x00, 0x00}},
      {156, {0xE6, 0xFF, 0xFF, 0xFF}},
      {160, {0x06, 0x00, 0x00, 0x00}},
  };
  const SettingsBytes bytes = encodeSettingsRecord(sampleRecord());
  for (const Case& c : cases) {
    EXPECT_EQ(Bytes(bytes.begin() + static_cast<std::ptrdiff_t>(c.offset),
                    bytes.begin() + static_cast<std::ptrdiff_t>(c.offset + 4)),
              c.bytes)
        << "offset " << c.offset;
  }
}

TEST(SettingsRecord, DecodesWhatWasEncoded) {
  const SettingsRecord record = sampleRecord();
  const SettingsBytes bytes = encodeSettingsRecord(record);
  const SettingsRecord back = decodeSettingsRecord(bytes);
  EXPECT_EQ(back.histogram, record.histogram);
  EXPECT_EQ(back.weight, record.weight);
  EXPECT_EQ(back.gammaTenths, 18);
  EXPECT_EQ(back.brightness, -26);
  EXPECT_EQ(back.contrast, 6);

  // The converter's reader is given the encoded bytes, not the decoded record, so it has to agree
  // with the encoder on the offsets.
  const ConverterSettings settings = takeConverterSettings(bytes);
  EXPECT_EQ(settings.gammaTenths, 18);
  EXPECT_EQ(settings.brightness, -26);
  EXPECT_EQ(settings.contrast, 6);
}

TEST(SettingsRecord, ConverterTakesTheLowByteAsSigned) {
  struct Case {
    std::int32_t field;
    int taken;
  };
  // 300 is 0x12C, whose low byte 0x2C is 44; 128 is 0x80, which reads as -128; -129 ends in 0x7F,
  // giving 127. Values from -128 to 127 come through unchanged.
  const std::vector<Case> cases = {{15, 15}, {-20, -20}, {300, 44}, {128, -128}, {-129, 127}, {255, -1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "field " << c.field);
    SettingsRecord record;
    record.gammaTenths = c.field;
    record.brightness = c.field;
    record.contrast = c.field;
    const ConverterSettings settings = takeConverterSettings(encodeSettingsRecord(record));
    EXPECT_EQ(settings.gammaTenths, c.taken);
    EXPECT_EQ(settings.brightness, c.taken);
    EXPECT_EQ(settings.contrast, c.taken);
  }
}

TEST(SettingsRecord, MissingBytesReadAsZeroAndExtraBytesAreIgnored) {
  const SettingsBytes full = encodeSettingsRecord(sampleRecord());

  // An empty span is valid input and stands for a record of zeros.
  const SettingsRecord empty = decodeSettingsRecord({});
  EXPECT_EQ(empty.histogram, Histogram{});
  EXPECT_EQ(empty.weight, 0);
  EXPECT_EQ(empty.contrast, 0);
  const ConverterSettings none = takeConverterSettings({});
  EXPECT_EQ(none.gammaTenths, 0);
  EXPECT_EQ(none.brightness, 0);
  EXPECT_EQ(none.contrast, 0);

  // Cut inside the brightness field: gamma is whole, brightness has only its
  // low-order byte, contrast is missing.
  const std::span<const std::uint8_t> cut(full.data(), 157);
  const SettingsRecord shortRecord = decodeSettingsRecord(cut);
  EXPECT_EQ(shortRecord.histogram, sampleRecord().histogram);
  EXPECT_EQ(shortRecord.gammaTenths, 18);
  // The one byte present, 0xE6, is filled up with zero bytes, so the 32-bit field becomes 230 and
  // loses its sign. The converter needs just that low byte and still gets -26.
  EXPECT_EQ(shortRecord.brightness, 0xE6);
  EXPECT_EQ(shortRecord.contrast, 0);
  const ConverterSettings shortSettings = takeConverterSettings(cut);
  EXPECT_EQ(shortSettings.brightness, -26);
  EXPECT_EQ(shortSettings.contrast, 0);

  // The record takes 164 bytes, so the 36 added bytes of 0x5A start right after contrast and must
  // not change it.
  Bytes longer(full.begin(), full.end());
  longer.resize(200, 0x5A);
  EXPECT_EQ(decodeSettingsRecord(longer).contrast, 6);
}

// Gives each test an empty directory of its own. The settings file is not created here, so a test
// starts with it absent.
class SettingsFile : public testing::Test {
 protected:
  void SetUp() override {
    const auto* info = testing::UnitTest::GetInstance()->current_test_info();
    // Unique per run: several builds' tests may run side by side.
    directory_ = fs::temp_directory_path() / (std::string("settings_file_test_") + info->name() + "_" +
                                              std::to_string(std::random_device{}()));
    fs::remove_all(directory_);
    fs::create_directories(directory_);
  }
  void TearDown() override { fs::remove_all(directory_); }

  fs::path file() const { return directory_ / kSettingsFileName; }

  // The stream closes on return, which flushes the bytes before the code under test opens the
  // file.
  void writeBytes(const Bytes& bytes) const {
    std::ofstream out(file(), std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }

  // A file that cannot be opened yields no bytes here, the same as an empty one.
  Bytes fileBytes() const {
    std::ifstream in(file(), std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

  fs::path directory_;
};

TEST_F(SettingsFile, IsCreatedWhenAbsentAndReadsBack) {
  ASSERT_EQ(writeSettingsFile(file(), sampleRecord()), SettingsWrite::written);
  const SettingsBytes expected = encodeSettingsRecord(sampleRecord());
  EXPECT_EQ(fileBytes(), Bytes(expected.begin(), expected.end()));
  const std::optional<SettingsBytes> read = readSettingsFile(file());
  ASSERT_TRUE(read.has_value());
  EXPECT_EQ(*read, expected);
}

TEST_F(SettingsFile, IsWrittenOverWithoutBeingShortened) {
  // The file starts 36 bytes longer than the record, so its old tail shows whether the write
  // truncated it.
  writeBytes(Bytes(200, 0xAB));
  ASSERT_EQ(writeSettingsFile(file(), sampleRecord()), SettingsWrite::written);
  const Bytes bytes = fileBytes();
  ASSERT_EQ(bytes.size(), 200u);
  const SettingsBytes expected = encodeSettingsRecord(sampleRecord());
  EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + 164), Bytes(expected.begin(), expected.end()));
  EXPECT_EQ(Bytes(bytes.begin() + 164, bytes.end()), Bytes(36, 0xAB));

  const std::optional<SettingsBytes> read = readSettingsFile(file());
  ASSERT_TRUE(read.has_value());
  EXPECT_EQ(*read, expected);
}

// Another run acts while this one composes its record under the lock:
// renames a file over the name (the update is then done again on that file,
// this run's counts added to what it holds), or makes the missing file
// first (which is then written over as an existing file, never replaced).
TEST_F(SettingsFile, AFileThatTakesTheNameMeanwhileGetsTheUpdate) {
  const auto weightOf = [](const SettingsBytes& bytes) { return decodeSettingsRecord(bytes).weight; };
  const auto addingSeven = [&](const SettingsBytes& stored) {
    SettingsRecord record = decodeSettingsRecord(stored);
    record.weight += 7;
    return record;
  };
  // Windows refuses to rename a file onto a name another run holds open
  // (Wine always, Windows without POSIX rename semantics): there the name
  // can only be made meanwhile.
#ifndef _WIN32
  SettingsRecord stored;
  stored.weight = 100;
  ASSERT_EQ(writeSettingsFile(file(), stored), SettingsWrite::written);
  SettingsRecord renamed;
  renamed.weight = 5000;
  ASSERT_EQ(writeSettingsFile(directory_ / "other", renamed), SettingsWrite::written);

  platform::SettingsFile update;
  ASSERT_TRUE(openSettingsFile(update, file(), SettingsUse::update));
  std::vector<std::int32_t> seen;
  const auto renamingOnce = [&](const SettingsBytes& bytes) {
    seen.push_back(weightOf(bytes));
    if (seen.size() == 1) fs::rename(directory_ / "other", file());
    return addingSeven(bytes);
  };
  EXPECT_EQ(storeSettings(update, true, renamingOnce), SettingsWrite::written);
  EXPECT_EQ(seen, (std::vector<std::int32_t>{100, 5000}));
  EXPECT_EQ(weightOf(*readSettingsFile(file())), 5007);

  fs::remove(file());
#endif
  platform::SettingsFile fresh;
  fresh.name = file().string();
  int calls = 0;
  const auto makingFirst = [&](const SettingsBytes& bytes) {
    if (++calls == 1) writeBytes(Bytes(200, 0));
    return addingSeven(bytes);
  };
  EXPECT_EQ(storeSettings(fresh, false, makingFirst), SettingsWrite::written);
  EXPECT_EQ(calls, 2);
  EXPECT_EQ(fileBytes().size(), 200u);
  EXPECT_EQ(weightOf(*readSettingsFile(file())), 7);
  for (const auto& entry : fs::directory_iterator(directory_))
    EXPECT_EQ(entry.path().filename(), kSettingsFileName) << "left behind";
}

TEST_F(SettingsFile, ShortFileReadsZeroPastItsEnd) {
  writeBytes({});
  std::optional<SettingsBytes> read = readSettingsFile(file());
  ASSERT_TRUE(read.has_value());
  // An empty file can still be opened, so the result holds a block of zeros; nullopt is what a
  // file that cannot be opened gives.
  EXPECT_EQ(*read, SettingsBytes{});

  // A brightness field holding 300, and the file ending right after it.
  Bytes bytes(160, 0);
  // Offset 152 is the low byte of gamma. 0x2C, 0x01 at 156 is 300 in little-endian order, of which
  // the converter takes 0x2C, or 44. Contrast would begin at 160, just past the end.
  bytes[152] = 15;
  bytes[156] = 0x2C;
  bytes[157] = 0x01;
  writeBytes(bytes);
  read = readSettingsFile(file());
  ASSERT_TRUE(read.has_value());
  const ConverterSettings settings = takeConverterSettings(*read);
  EXPECT_EQ(settings.gammaTenths, 15);
  EXPECT_EQ(settings.brightness, 44);
  EXPECT_EQ(settings.contrast, 0);
}

TEST_F(SettingsFile, ThatCannotBeOpenedIsReported) {
  EXPECT_FALSE(readSettingsFile(file()).has_value());

  const fs::path missingDirectory = directory_ / "missing" / kSettingsFileName;
  EXPECT_EQ(writeSettingsFile(missingDirectory, sampleRecord()), SettingsWrite::notOpened);
  // A failed write must not create the missing parent folder as a side effect.
  EXPECT_FALSE(fs::exists(missingDirectory.parent_path()));

  // A directory of that name can be neither written over nor created.
  fs::create_directory(file());
  EXPECT_EQ(writeSettingsFile(file(), sampleRecord()), SettingsWrite::notOpened);
  EXPECT_TRUE(fs::is_directory(file()));
}

// A FIFO, a device or a folder of that name is no settings file: refused at
// once, never waited on or written to.
TEST_F(SettingsFile, ThatIsNotARegularFileIsRefused) {
  const struct {
    const char* what;
    std::function<void(const fs::path&)> make;
  } cases[] = {
#ifndef _WIN32
      {"a FIFO", [](const fs::path& path) { ASSERT_EQ(mkfifo(path.c_str(), 0666), 0); }},
      {"a link to /dev/full", [](const fs::path& path) { fs::create_symlink("/dev/full", path); }},
#endif
      {"a folder", [](const fs::path& path) { fs::create_directory(path); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(file());
    c.make(file());
    EXPECT_FALSE(readSettingsFile(file()).has_value());
    EXPECT_EQ(writeSettingsFile(file(), sampleRecord()), SettingsWrite::notOpened);
    platform::SettingsFile update;
    EXPECT_FALSE(openSettingsFile(update, file(), SettingsUse::update));
  }
}

#ifndef _WIN32
// A new file is written whole under a temporary name before it gets its
// own, so a write that cannot fill it leaves nothing, and no empty
// settings file is taken for one later.
TEST_F(SettingsFile, WriteThatDoesNotReachTheDiskIsReported) {
  const fs::path folder = directory_ / "full";
  fs::create_directory(folder);
  const fixture::FullDisk full(folder);
  if (!full.mounted()) GTEST_SKIP() << "cannot mount a file system here (no mount namespace)";
  EXPECT_EQ(writeSettingsFile(folder / kSettingsFileName, sampleRecord()), SettingsWrite::cutShort);
  for (const auto& entry : fs::directory_iterator(folder))
    EXPECT_EQ(entry.path().filename(), ".filler") << "left behind";
}
#endif

}  // namespace
}  // namespace pcx
