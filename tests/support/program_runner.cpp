/*
 * Runs programs for the tests and collects their exit status, output and errors; it also records
 * what a folder holds and makes temporary folders. runProgram and runShell both build a command
 * for runCaught, which lets the shell redirect to files and returns once the command has ended.
 * runPausing forks and uses pipes instead, because it has to act while the program is still
 * running.
 */
#include "support/program_runner.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>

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

// Single quotes protect everything except a single quote, so that one closes the quoting, adds an
// escaped quote and opens it again: it's becomes 'it'\''s'.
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
  // For a folder /tmp/a/work the files are /tmp/a/work.run.out and .err. The names are fixed, so
  // runs in one folder must follow one another.
  const auto base = directory.parent_path() / (directory.filename().string() + ".run");
  // The redirections added below are opened after the cd, so directory must be an absolute path. A
  // command stopped by timeout gives status 124.
  std::string line = "cd " + shellQuoted(directory.string()) + " && timeout 60 " + command;
  line.append(" < ").append(shellQuoted(input));
  line.append(" > ").append(shellQuoted(base.string() + ".out"));
  line.append(" 2> ").append(shellQuoted(base.string() + ".err"));
  const int raw = std::system(line.c_str());
  RunResult result;
  // Status stays -1 if the shell could not be started or did not exit normally.
  if (raw != -1 && WIFEXITED(raw)) result.status = WEXITSTATUS(raw);
  result.output = slurp(base.string() + ".out");
  result.errors = slurp(base.string() + ".err");
  for (const char* ending : {".out", ".err"}) std::filesystem::remove(base.string() + ending);
  return result;
}

}  // namespace

namespace {

// TONARI_WINDOWS_PROGRAMS names the folder of the Windows build's programs:
// each program is then its .exe there, started under Wine, and what it
// writes in text mode (a new line as CR LF) is read back as the Linux
// build writes it. Empty: the programs run as built.
std::filesystem::path windowsPrograms() {
  const char* folder = std::getenv("TONARI_WINDOWS_PROGRAMS");
  return folder != nullptr ? std::filesystem::path(folder) : std::filesystem::path();
}

// Drops a return just before a new line and keeps any other, such as those that end the lines of
// progressLines.
std::string withoutTextModeReturns(const std::string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i)
    if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) out += text[i];
  return out;
}

}  // namespace

RunResult runProgram(const std::filesystem::path& program, const std::vector<std::string>& args,
                     const std::string& answers, const std::filesystem::path& directory) {
  const std::string input = directory.string() + ".run.in";
  {
    // The inner block closes the file, so the answers are on disk before the program starts.
    std::ofstream in(input, std::ios::binary);
    in << answers;
  }
  const std::filesystem::path windows = windowsPrograms();
  // Only the program's stem is kept: its own folder and extension give way to the Windows folder
  // and .exe.
  std::string command = windows.empty() ? shellQuoted(program.string())
                                        : "wine " + shellQuoted((windows / program.stem()).string() + ".exe");
  for (const auto& arg : args) command.append(1, ' ').append(shellQuoted(arg));
  RunResult result = runCaught(command, input, directory);
  std::filesystem::remove(input);
  if (!windows.empty()) {
    result.output = withoutTextModeReturns(result.output);
    result.errors = withoutTextModeReturns(result.errors);
  }
  return result;
}

namespace {

// Reads what the descriptor has into text, waiting until the deadline at
// most; false at its end or when the deadline passed.
bool readSome(int fd, std::string& text, std::chrono::steady_clock::time_point deadline) {
  // Counted afresh on each call, so that a series of reads shares one deadline. Less than a
  // millisecond left counts as none.
  const auto left =
      std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
  if (left.count() <= 0) return false;
  pollfd ready{fd, POLLIN, 0};
  if (poll(&ready, 1, static_cast<int>(left.count())) <= 0) return false;
  char block[4096];
  const ssize_t got = read(fd, block, sizeof block);
  if (got <= 0) return false;
  text.append(block, static_cast<std::size_t>(got));
  return true;
}

}  // namespace

// The program's path is used as it is, without a search of PATH, and a relative one is resolved
// after the change to directory.
RunResult runPausing(const std::filesystem::path& program, const std::vector<std::string>& args,
                     const std::filesystem::path& directory, const std::string& pausedAt,
                     const std::function<void()>& whilePaused, const std::string& answers) {
  int input[2], output[2], errors[2];
  if (pipe(input) != 0 || pipe(output) != 0 || pipe(errors) != 0) throw std::runtime_error("no pipes");
  // Linux pipes usually hold 64 KiB, enough for a program to run far past the pause without
  // waiting.
  fcntl(output[1], F_SETPIPE_SZ, 4096);
  const pid_t child = fork();
  if (child == 0) {
    dup2(input[0], STDIN_FILENO);
    dup2(output[1], STDOUT_FILENO);
    dup2(errors[1], STDERR_FILENO);
    // The child must also drop its copy of input[1]: while it held a write end of its own input,
    // it would never see that input end.
    for (const int fd : {input[0], input[1], output[0], output[1], errors[0], errors[1]}) close(fd);
    if (chdir(directory.c_str()) != 0) _exit(127);
    std::vector<std::string> words = {program.string()};
    words.insert(words.end(), args.begin(), args.end());
    // The pointers lead into words, which must not change before execv.
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    // Reached only if execv failed. _exit leaves the test's buffered output, copied by fork,
    // unwritten.
    _exit(127);
  }
  // While the parent held the write ends of output and errors, reading them would never come to an
  // end.
  close(input[0]);
  close(output[1]);
  close(errors[1]);
  RunResult result;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  bool paused = false;
  // The whole output is searched after each read, so a prompt split between two reads is still
  // found.
  while (!paused && readSome(output[0], result.output, deadline))
    paused = result.output.find(pausedAt) != std::string::npos;
  if (paused) {
    whilePaused();
    // A program that ended meanwhile must not end the test with SIGPIPE.
    struct sigaction ignore {
    }, before{};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGPIPE, &ignore, &before);
    const ssize_t wrote = write(input[1], answers.data(), answers.size());
    static_cast<void>(wrote);
    sigaction(SIGPIPE, &before, nullptr);
  }
  // Ends the program's input, so that one asking for more than the answers hold sees the end of
  // file.
  close(input[1]);
  if (paused) {
    while (readSome(output[0], result.output, deadline)) {
    }
    while (readSome(errors[0], result.errors, deadline)) {
    }
  }
  close(output[0]);
  close(errors[0]);
  // Without this, waitpid would go on waiting for a program that is still running.
  if (!paused) kill(child, SIGKILL);
  int raw = 0;
  waitpid(child, &raw, 0);
  if (paused && WIFEXITED(raw)) result.status = WEXITSTATUS(raw);
  return result;
}

// Quoted as one argument to bash, the whole command, pipes included, comes under the time limit
// and the redirections of runCaught.
RunResult runShell(const std::string& command, const std::filesystem::path& directory) {
  return runCaught("bash -c " + shellQuoted(command), "/dev/null", directory);
}

std::string progressLines(int rows) {
  std::string text;
  // Numbers are padded to three places: 2 rows give "  2." and then "  1."; 0 rows give an empty
  // text.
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
    // The link itself is examined, not its target, so a link that leads nowhere is recorded too.
    // The link test comes first for the same reason.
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
  // mkdtemp replaces the X characters in place, so pattern holds the real name afterwards.
  std::string pattern = (std::filesystem::temp_directory_path() / "tonari-test-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot make a temporary directory");
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code error;
  // A test may have taken away its rights to the folder, and without them the entries could not be
  // removed. The error argument keeps the destructor from throwing.
  std::filesystem::permissions(path_, std::filesystem::perms::owner_all, error);
  std::filesystem::remove_all(path_, error);
}

}  // namespace fixture
