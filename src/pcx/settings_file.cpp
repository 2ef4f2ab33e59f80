#include "pcx/settings_file.h"

#include "pcx/file.h"

#include <algorithm>
#include <cstdio>
#include <string>

namespace pcx {
namespace {

void putInt32(SettingsBytes& bytes, std::size_t offset, std::int32_t value) {
  const auto bits = static_cast<std::uint32_t>(value);
  for (std::size_t i = 0; i < 4; ++i) {
    bytes[offset + i] = static_cast<std::uint8_t>(bits >> (8 * i));
  }
}

std::int32_t getInt32(const SettingsBytes& bytes, std::size_t offset) {
  std::uint32_t bits = 0;
  for (std::size_t i = 0; i < 4; ++i) {
    bits |= static_cast<std::uint32_t>(bytes[offset + i]) << (8 * i);
  }
  return static_cast<std::int32_t>(bits);
}

// A copy of the first 164 bytes, zero where the input ends early.
SettingsBytes padded(std::span<const std::uint8_t> bytes) {
  SettingsBytes record{};
  const std::size_t count = std::min(bytes.size(), record.size());
  std::copy_n(bytes.begin(), count, record.begin());
  return record;
}

std::int8_t lowByte(const SettingsBytes& bytes, std::size_t offset) {
  return static_cast<std::int8_t>(bytes[offset]);
}

}  // namespace

SettingsBytes encodeSettingsRecord(const SettingsRecord& record) {
  SettingsBytes bytes{};
  for (std::size_t level = 0; level < record.histogram.size(); ++level) {
    putInt32(bytes, 4 * level, record.histogram[level]);
  }
  putInt32(bytes, settings_field::kWeight, record.weight);
  putInt32(bytes, settings_field::kGammaTenths, record.gammaTenths);
  putInt32(bytes, settings_field::kBrightness, record.brightness);
  putInt32(bytes, settings_field::kContrast, record.contrast);
  return bytes;
}

SettingsRecord decodeSettingsRecord(std::span<const std::uint8_t> bytes) {
  const SettingsBytes full = padded(bytes);
  SettingsRecord record;
  for (std::size_t level = 0; level < record.histogram.size(); ++level) {
    record.histogram[level] = getInt32(full, 4 * level);
  }
  record.weight = getInt32(full, settings_field::kWeight);
  record.gammaTenths = getInt32(full, settings_field::kGammaTenths);
  record.brightness = getInt32(full, settings_field::kBrightness);
  record.contrast = getInt32(full, settings_field::kContrast);
  return record;
}

ConverterSettings takeConverterSettings(std::span<const std::uint8_t> bytes) {
  const SettingsBytes full = padded(bytes);
  return {lowByte(full, settings_field::kGammaTenths),
          lowByte(full, settings_field::kBrightness),
          lowByte(full, settings_field::kContrast)};
}

std::optional<SettingsBytes> readSettingsFile(const std::filesystem::path& path) {
  std::FILE* file = std::fopen(path.string().c_str(), "rb");
  if (file == nullptr) {
    return std::nullopt;
  }
  SettingsBytes bytes{};
  // The count read is not needed: whatever a short file lacks stays zero.
  // A file that opens but cannot be read (a directory of that name) is no
  // settings file at all.
  static_cast<void>(std::fread(bytes.data(), 1, bytes.size(), file));
  const bool unreadable = std::ferror(file) != 0;
  std::fclose(file);
  if (unreadable) return std::nullopt;
  return bytes;
}

SettingsWrite writeSettingsFile(const std::filesystem::path& path, const SettingsRecord& record) {
  // "r+b" writes over an existing file without shortening it; only when that
  // fails is the file created, and "x" makes sure the create never empties a
  // file that exists but could not be opened the first way.
  const std::string name = path.string();
  File file = openFile(name.c_str(), "r+b");
  if (!file) file = openFile(name.c_str(), "wbx");
  if (!file) return SettingsWrite::notOpened;
  const SettingsBytes bytes = encodeSettingsRecord(record);
  const bool whole = std::fwrite(bytes.data(), 1, bytes.size(), file.get()) == bytes.size();
  const bool closed = closeFile(file);
  return whole && closed ? SettingsWrite::written : SettingsWrite::cutShort;
}

}  // namespace pcx
