/*
 * Turns the settings record into its file image and back field by field at fixed offsets, so the
 * struct's own layout never reaches the file. Both reading functions first copy their input into a
 * full-size zeroed array, after which a field can be read at its offset with no further length
 * check. Short input is not reported: its missing fields come back as zero.
 */
#include "pcx/settings_record.h"

#include <algorithm>

#include "pcx/words.h"

namespace pcx {
namespace {

// A field of the record: a 32-bit two's-complement number.
void putInt32(SettingsBytes& bytes, std::size_t offset, std::int32_t value) {
  writeLittleField(bytes.data() + offset, static_cast<std::uint32_t>(value));
}

std::int32_t getInt32(const SettingsBytes& bytes, std::size_t offset) {
  // The bits are kept as they are: FF FF FF FF reads back as -1.
  return static_cast<std::int32_t>(readLittleField<std::uint32_t>(bytes.data() + offset));
}

// A copy of the first 164 bytes, zero where the input ends early.
SettingsBytes padded(std::span<const std::uint8_t> bytes) {
  SettingsBytes record{};
  // The smaller of the two sizes keeps the copy inside both input and record.
  const std::size_t count = std::min(bytes.size(), record.size());
  std::copy_n(bytes.begin(), count, record.begin());
  return record;
}

// The byte wraps into -128..127: a field holding 200 gives -56, and one holding -5 (FB FF FF FF)
// still gives -5.
std::int8_t lowByte(const SettingsBytes& bytes, std::size_t offset) {
  return static_cast<std::int8_t>(bytes[offset]);
}

}  // namespace

SettingsBytes encodeSettingsRecord(const SettingsRecord& record) {
  SettingsBytes bytes{};
  // Level 36 fills bytes 144 to 147, so the counts end just where the weight starts.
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

}  // namespace pcx
