#pragma once
// The settings exchange file's record: the only thing that passes from the
// advisor to the converter. 164 bytes, no header or checksum, every field a
// 32-bit two's-complement integer stored low-order byte first:
//
//   offset 4k (k = 0..36)  count of cells at cell level k
//   offset 148             weight (whole 16 x 16-cell blocks counted)
//   offset 152             gamma in tenths
//   offset 156             brightness
//   offset 160             contrast
//
// The converter looks only at the low-order byte of the last three fields.
// The file that holds it is read and written by platform/settings_store.h.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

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

}  // namespace pcx
