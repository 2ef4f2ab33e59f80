#pragma once
// An open file that closes itself.

#include <cstdio>
#include <memory>

namespace pcx {

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

inline File openFile(const char* name, const char* mode) { return File(std::fopen(name, mode)); }

// Closes the file and tells whether everything written to it reached it.
inline bool closeFile(File& file) {
  std::FILE* raw = file.release();
  return raw == nullptr || std::fclose(raw) == 0;
}

}  // namespace pcx
