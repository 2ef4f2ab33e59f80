#include "support/program_runner.h"

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace fixture {

namespace {

std::string slurp(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

std::string shellQuoted(const std::string& text) {
  std::string out = "'";
  for (const char c : text) {
    if (c == '\'')
      out += "'\\''";
    else
      out += c;
  }
  return out + "'";
}

namespace {

// Runs command (a shell command line) in directory with its standard input
// from the file input, catching its output and errors in files beside the
// directory, so that they never show up among the files the program leaves.
RunResult runCaught(const std::string& command, const std::string& input,
                    const std::filesystem::path& directory) {
  const auto base = directory.parent_path() / (directory.filename().string() + ".run");
  std::string line = "cd " + shellQuoted(directory.string()) + " && timeout 60 " + command;
  line.append(" < ").append(shellQuoted(input));
  line.append(" > ").append(shellQuoted(base.string() + ".out"));
  line.append(" 2> ").append(shellQuoted(base.string() + ".err"));
  const int raw = std::system(line.c_str());
  RunResult result;
  if (raw != -1 && WIFEXITED(raw)) result.status = WEXITSTATUS(raw);
  result.output = slurp(base.string() + ".out");
  result.errors = slurp(base.string() + ".err");
  for (const char* ending : {".out", ".err"}) std::filesystem::remove(base.string() + ending);
  return result;
}

}  // namespace

RunResult runProgram(const std::filesystem::path& program, const std::vector<std::string>& args,
                     const std::string& answers, const std::filesystem::path& directory) {
  const std::string input = directory.string() + ".run.in";
  {
    std::ofstream in(input, std::ios::binary);
    in << answers;
  }
  std::string command = shellQuoted(program.string());
  for (const auto& arg : args) command.append(1, ' ').append(shellQuoted(arg));
  RunResult result = runCaught(command, input, directory);
  std::filesystem::remove(input);
  return result;
}

RunResult runShell(const std::string& command, const std::filesystem::path& directory) {
  return runCaught("bash -c " + shellQuoted(command), "/dev/null", directory);
}

std::string progressLines(int rows) {
  std::string text;
  for (int left = rows; left >= 1; --left) {
    char line[32];
    std::snprintf(line, sizeof line, "Lines remaining = %3d.\r", left);
    text += line;
  }
  return text;
}

DirectoryState stateOf(const std::filesystem::path& directory) {
  namespace fs = std::filesystem;
  DirectoryState state;
  for (const auto& entry : fs::recursive_directory_iterator(directory)) {
    const auto status = fs::symlink_status(entry.path());
    const auto name = fs::relative(entry.path(), directory).string();
    char bits[8];
    std::snprintf(bits, sizeof bits, "%04o", static_cast<unsigned>(status.permissions()));
    if (fs::is_symlink(status))
      state[name] = "link to " + fs::read_symlink(entry.path()).string();
    else if (fs::is_directory(status))
      state[name] = std::string("folder ") + bits;
    else if (!fs::is_regular_file(status))
      state[name] = std::string("special ") + bits;  // a FIFO is never opened
    else
      state[name] = std::string("file ") + bits + " " + slurp(entry.path());
  }
  return state;
}

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "tonari-test-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot make a temporary directory");
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code error;
  std::filesystem::permissions(path_, std::filesystem::perms::owner_all, error);
  std::filesystem::remove_all(path_, error);
}

}  // namespace fixture
