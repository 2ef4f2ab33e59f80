#pragma once
// The settings exchange file: the only thing that passes from the advisor to
// the converter. 164 bytes, no header or checksum, every field a 32-bit
// two's-complement integer stored low-order byte first:
//
//   offset 4k (k = 0..36)  count of cells at cell level k
//   offset 148             weight (whole 16 x 16-cell blocks counted)
//   offset 152             gamma in tenths
//   offset 156             brightness
//   offset 160             contrast
//
// The converter looks only at the low-order byte of the last three fields.

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>

#include "pcx/cell_level.h"

namespace pcx {

inline constexpr char kSettingsFileName[] = "TONASTAT.$$$";
inline constexpr std::size_t kSettingsRecordSize = 164;

namespace settings_field {
inline constexpr std::size_t kWeight = 148;
inline constexpr std::size_t kGammaTenths = 152;
inline constexpr std::size_t kBrightness = 156;
inline constexpr std::size_t kContrast = 160;
}  // namespace settings_field

struct SettingsRecord {
  Histogram histogram{};
  std::int32_t weight = 0;
  std::int32_t gammaTenths = 0;
  std::int32_t brightness = 0;
  std::int32_t contrast = 0;
};

using SettingsBytes = std::array<std::uint8_t, kSettingsRecordSize>;

// The file image of the record, little-endian whatever the host's byte order.
SettingsBytes encodeSettingsRecord(const SettingsRecord& record);

// The record held by the first 164 bytes; bytes that a short file lacks read
// as zero, bytes past 164 are ignored.
SettingsRecord decodeSettingsRecord(std::span<const std::uint8_t> bytes);

// What the converter takes: the low-order byte of each of the last three
// fields, as a signed 8-bit value (a field holding 300 gives 44).
struct ConverterSettings {
  std::int8_t gammaTenths = 0;
  std::int8_t brightness = 0;
  std::int8_t contrast = 0;
};

// Bytes 152, 156 and 160 as signed 8-bit values; missing bytes read as zero.
ConverterSettings takeConverterSettings(std::span<const std::uint8_t> bytes);

// The settings file of one run, open and locked. Runs that read, add to or
// write the file at once (a batch of pages) take turns: a run that adds
// its scan to the stored counts holds the file from its read to its write,
// so that no other run's counts are lost. Only a regular file serves: a
// FIFO, a device or a folder of that name is refused at once, so no run
// waits on one. Where the file system has no locks, the file is used
// unlocked.
struct SettingsFile {
  int fd = -1;
  bool writable = false;
  bool created = false;  // this run made the file
  std::string name;

  SettingsFile() = default;
  SettingsFile(const SettingsFile&) = delete;
  SettingsFile& operator=(const SettingsFile&) = delete;
  ~SettingsFile();  // closes the file, which lets the lock go
};

enum class SettingsUse {
  read,    // an existing file, shared with other readers
  update,  // an existing file, read and later written by this run alone
  write,   // written by this run alone, made when missing
};

// Opens and locks the settings file for its use; false when it cannot be
// opened that way or is not a regular file. Once locked, the name is
// checked to lead still to the file locked (a run that made the file and
// failed removes it), and opened afresh if not. A file that update cannot
// open for writing is opened for reading; the write then fails as not
// opened.
bool openSettingsFile(SettingsFile& file, const std::filesystem::path& path, SettingsUse use);

// The first 164 bytes of the open file in zeroed storage, so a short file
// leaves its missing bytes zero; std::nullopt when it cannot be read.
std::optional<SettingsBytes> readSettings(const SettingsFile& file);

enum class SettingsWrite { written, notOpened, cutShort };

// Writes the record's 164 bytes over the start of the open file and closes
// it; a longer file keeps its bytes past 164. A write that does not reach
// the file whole (a full disk) is told apart from success, and a file this
// run made is then removed again.
SettingsWrite writeSettings(SettingsFile& file, const SettingsRecord& record);

// Opens, reads and closes: at most 164 bytes, std::nullopt when the file
// cannot be opened for reading.
std::optional<SettingsBytes> readSettingsFile(const std::filesystem::path& path);

// Opens for writing, creating the file when absent, and writes the record.
SettingsWrite writeSettingsFile(const std::filesystem::path& path, const SettingsRecord& record);

}  // namespace pcx
