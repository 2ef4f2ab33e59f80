// The settings record reader on arbitrary bytes: the input is the whole
// settings file, of any length.

#include <algorithm>

#include "fuzz_support.h"
#include "platform/settings_store.h"

namespace {

constexpr char kFileName[] = "settings.bin";

// The first 164 bytes, zero where the file is shorter.
pcx::SettingsBytes padded(std::span<const std::uint8_t> data) {
  pcx::SettingsBytes bytes{};
  std::copy_n(data.begin(), std::min(data.size(), bytes.size()), bytes.begin());
  return bytes;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::enterPrivateDirectory();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> file(data, size);
  const pcx::SettingsBytes full = padded(file);

  // Every field is a plain little-endian word, so decoding and encoding
  // again gives back the first 164 bytes exactly.
  const pcx::SettingsRecord record = pcx::decodeSettingsRecord(file);
  FUZZ_EXPECT(pcx::encodeSettingsRecord(record) == full);

  const pcx::ConverterSettings settings = pcx::takeConverterSettings(file);
  FUZZ_EXPECT(settings.gammaTenths == static_cast<std::int8_t>(full[152]));
  FUZZ_EXPECT(settings.brightness == static_cast<std::int8_t>(full[156]));
  FUZZ_EXPECT(settings.contrast == static_cast<std::int8_t>(full[160]));
  FUZZ_EXPECT(settings.gammaTenths == static_cast<std::int8_t>(record.gammaTenths & 0xFF));

  fuzz::writeFile(kFileName, file);
  const auto read = platform::readSettingsFile(kFileName);
  FUZZ_EXPECT(read && *read == full);

  // Writing a record over the file replaces its first 164 bytes and keeps
  // the rest.
  pcx::SettingsRecord other = record;
  std::reverse(other.histogram.begin(), other.histogram.end());
  other.weight = ~record.weight;
  FUZZ_EXPECT(platform::writeSettingsFile(kFileName, other) == platform::SettingsWrite::written);
  fuzz::Bytes after;
  FUZZ_EXPECT(fuzz::readFile(kFileName, after));
  const pcx::SettingsBytes written = pcx::encodeSettingsRecord(other);
  FUZZ_EXPECT(after.size() == std::max<std::size_t>(size, 164));
  FUZZ_EXPECT(std::equal(written.begin(), written.end(), after.begin()));
  FUZZ_EXPECT(std::equal(
      after.begin() + 164, after.end(), file.begin() + std::min<std::ptrdiff_t>(164, std::ssize(file))));
  return 0;
}
