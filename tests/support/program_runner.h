#pragma once
// Runs a built program in a directory with piped answers.

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace fixture {

struct RunResult {
  int status = -1;     // exit status, or -1 when the program did not exit
  std::string output;  // everything written to standard output
  std::string errors;  // everything written to standard error
};

RunResult runProgram(const std::filesystem::path& program, const std::vector<std::string>& args,
                     const std::string& answers, const std::filesystem::path& directory);

// Runs a built program with its standard input and output on pipes, the
// output's pipe as small as the system allows: reads the output until it
// holds `pausedAt`, then runs `whilePaused`, writes the answers, closes the
// input and reads on to the end. A program waiting for an answer there, or
// writing more than the pipe and its own buffer hold, waits while
// whilePaused runs, so that what it does next meets the files as
// whilePaused left them. Every wait is bounded: a program that never
// writes pausedAt has status -1, and whilePaused is not run.
RunResult runPausing(const std::filesystem::path& program, const std::vector<std::string>& args,
                     const std::filesystem::path& directory, const std::string& pausedAt,
                     const std::function<void()>& whilePaused, const std::string& answers);

// Runs a shell command (bash) in a directory, standard input empty,
// capturing standard output and error as runProgram does: for pipes,
// process substitution, limits and other users.
RunResult runShell(const std::string& command, const std::filesystem::path& directory);

// The argument quoted for the shell.
std::string shellQuoted(const std::string& text);

// The progress line of a pass over the given number of rows, as a program
// prints it: counting down to 1, each overwriting the last.
std::string progressLines(int rows);

// Everything a directory holds, hidden files and folders included: each
// entry's relative name with its kind, permission bits and bytes (a link's
// target). Two states compare equal exactly when a run changed nothing.
using DirectoryState = std::map<std::string, std::string>;
DirectoryState stateOf(const std::filesystem::path& directory);

// A fresh temporary directory, removed with everything in it at the end.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

}  // namespace fixture
