/*
 * Helpers that give a fuzz harness its working directory, its files and its failure report. A
 * harness moves into a fresh directory once, then writes inputs there by name and reads back
 * results. Failed setup or writing aborts the process, as a broken rule does, while reading
 * reports failure to the caller and removing ignores it.
 */
#include "fuzz_support.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace fuzz {

void enterPrivateDirectory() {
  const char* base = std::getenv("TMPDIR");
  // An empty TMPDIR counts as unset. mkdtemp fills in the X's in place, so chdir then sees the
  // real name.
  std::string pattern = std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/tonari-fuzz-XXXXXX";
  if (mkdtemp(pattern.data()) == nullptr || chdir(pattern.c_str()) != 0) {
    std::perror("tonari fuzz: cannot make a private directory");
    std::abort();
  }
}

void writeFile(const std::string& name, std::span<const std::uint8_t> bytes) {
  std::FILE* file = std::fopen(name.c_str(), "wb");
  if (file == nullptr) {
    std::perror(name.c_str());
    std::abort();
  }
  if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size()) std::abort();
  if (std::fclose(file) != 0) std::abort();
}

bool readFile(const std::string& name, Bytes& bytes) {
  bytes.clear();
  std::error_code error;
  // fopen can succeed on a directory, so the type is checked first.
  if (!std::filesystem::is_regular_file(name, error)) return false;
  std::FILE* file = std::fopen(name.c_str(), "rb");
  if (file == nullptr) return false;
  std::uint8_t block[4096];
  for (std::size_t got; (got = std::fread(block, 1, sizeof block, file)) > 0;)
    bytes.insert(bytes.end(), block, block + got);
  std::fclose(file);
  return true;
}

void removeFile(const std::string& name) {
  std::error_code error;
  std::filesystem::remove(name, error);
}

std::vector<std::string> directoryListing() {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator("."))
    names.push_back(entry.path().filename().string());
  // Directory iteration has no fixed order; sorting makes two listings comparable.
  std::sort(names.begin(), names.end());
  return names;
}

void broken(const char* rule) {
  std::fprintf(stderr, "\ntonari fuzz: broken rule: %s\n", rule);
  std::abort();
}

}  // namespace fuzz
