#include "pcx/settings_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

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

SettingsFile::~SettingsFile() {
  if (fd >= 0) close(fd);
}

bool openSettingsFile(SettingsFile& file, const std::filesystem::path& path, SettingsUse use) {
  file.name = path.string();
  const char* name = file.name.c_str();
  // Without waiting on a FIFO or a device: they are refused once open.
  constexpr int kOpen = O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
  // A run that made the file and failed may remove it between another
  // run's open and lock; that run then opens afresh, a bounded number of
  // times.
  for (int tries = 0; tries < 100; ++tries) {
    int fd = -1;
    bool created = false;
    bool writable = use != SettingsUse::read;
    if (use == SettingsUse::read) {
      fd = open(name, O_RDONLY | kOpen);
    } else {
      fd = open(name, O_RDWR | kOpen);
      if (fd < 0 && use == SettingsUse::update && (errno == EACCES || errno == EPERM || errno == EROFS)) {
        fd = open(name, O_RDONLY | kOpen);
        writable = false;
      }
      if (fd < 0 && use == SettingsUse::write && errno == ENOENT) {
        // Made only where nothing is: another run may have made it first,
        // and that file is then opened as it stands.
        fd = open(name, O_RDWR | O_CREAT | O_EXCL | kOpen, 0666);
        if (fd < 0 && errno == EEXIST) continue;
        created = fd >= 0;
      }
    }
    if (fd < 0) return false;
    struct stat opened {};
    if (fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode)) {
      close(fd);
      return false;
    }
    int locked = 0;
    do {
      locked = flock(fd, use == SettingsUse::read ? LOCK_SH : LOCK_EX);
    } while (locked != 0 && errno == EINTR);
    // A file system without locks (ENOLCK, EINVAL, EOPNOTSUPP) is used
    // as it always was.
    struct stat named {};
    if (locked == 0 && (stat(name, &named) != 0 || named.st_dev != opened.st_dev || named.st_ino != opened.st_ino)) {
      close(fd);
      continue;
    }
    if (file.fd >= 0) close(file.fd);
    file.fd = fd;
    file.writable = writable;
    file.created = created;
    return true;
  }
  return false;
}

std::optional<SettingsBytes> readSettings(const SettingsFile& file) {
  SettingsBytes bytes{};
  std::size_t got = 0;
  while (got < bytes.size()) {
    const ssize_t read = pread(file.fd, bytes.data() + got, bytes.size() - got, static_cast<off_t>(got));
    if (read < 0 && errno == EINTR) continue;
    if (read < 0) return std::nullopt;
    if (read == 0) break;
    got += static_cast<std::size_t>(read);
  }
  // Whatever a short file lacks stays zero.
  return bytes;
}

SettingsWrite writeSettings(SettingsFile& file, const SettingsRecord& record) {
  if (file.fd < 0 || !file.writable) return SettingsWrite::notOpened;
  const SettingsBytes bytes = encodeSettingsRecord(record);
  std::size_t put = 0;
  while (put < bytes.size()) {
    const ssize_t written = pwrite(file.fd, bytes.data() + put, bytes.size() - put, static_cast<off_t>(put));
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) break;
    put += static_cast<std::size_t>(written);
  }
  bool whole = put == bytes.size();
  // Removed while still locked, so that no other run has begun to use it.
  if (!whole && file.created) unlink(file.name.c_str());
  if (close(file.fd) != 0) whole = false;
  file.fd = -1;
  return whole ? SettingsWrite::written : SettingsWrite::cutShort;
}

std::optional<SettingsBytes> readSettingsFile(const std::filesystem::path& path) {
  SettingsFile file;
  if (!openSettingsFile(file, path, SettingsUse::read)) return std::nullopt;
  return readSettings(file);
}

SettingsWrite writeSettingsFile(const std::filesystem::path& path, const SettingsRecord& record) {
  SettingsFile file;
  if (!openSettingsFile(file, path, SettingsUse::write)) return SettingsWrite::notOpened;
  return writeSettings(file, record);
}

}  // namespace pcx
