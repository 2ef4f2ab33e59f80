// Completion of both programs' arguments, tried as a person tries it: an
// interactive bash on a pseudo-terminal, a line typed and TAB pressed once.
// Every case runs in three shells: plain bash with the file sourced from the
// source tree, the same with bash-completion loaded, and bash-completion
// finding the file where `cmake --install` put it, as it finds the package's.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/program_runner.h"
#include "support/terminal_session.h"

namespace {

namespace fs = std::filesystem;

const fs::path kBash = "/bin/bash";
const fs::path kBashCompletion = "/usr/share/bash-completion/bash_completion";
const std::string kPrompt = "ready> ";

// What the shell makes of a typed line after one TAB.
struct Completed {
  std::string line;             // the line as it stands after the TAB
  std::set<std::string> shown;  // the matches listed below it, if any
};

// Readline settings that make one TAB either complete the word or list every
// match, one per line; Ctrl-T then prints the line between << and >>.
constexpr char kReadlineSettings[] = R"(PS1='ready> '
bind 'set show-all-if-ambiguous on'
bind 'set completion-display-width 0'
bind 'set enable-bracketed-paste off'
bind 'set bell-style none'
bind -x '"\C-t": printf "\n<<%s>>\n" "$READLINE_LINE"'
)";

enum class Setup { plainSourced, withBashCompletionSourced, withBashCompletionInstalled };

const char* nameOf(Setup setup) {
  switch (setup) {
    case Setup::plainSourced: return "PlainBashSourced";
    case Setup::withBashCompletionSourced: return "BashCompletionSourced";
    case Setup::withBashCompletionInstalled: return "BashCompletionInstalled";
  }
  return "";
}

void PrintTo(Setup setup, std::ostream* out) { *out << nameOf(setup); }

class Shell {
 public:
  explicit Shell(Setup setup) : setup_(setup) {
    std::ofstream rc(home_ / "rc");
    rc << kReadlineSettings;
    if (setup != Setup::plainSourced) rc << "source " << kBashCompletion << "\n";
    if (setup != Setup::withBashCompletionInstalled) rc << "source " << COMPLETION_SCRIPT << "\n";
    std::ofstream(home_ / "inputrc").flush();
    // bash-completion looks in the folders of XDG_DATA_DIRS and the user's
    // own: only the test's prefix, never a copy installed on the machine.
    if (setup == Setup::withBashCompletionInstalled) {
      const std::string install = std::string(CMAKE_COMMAND) + " --install " + BUILD_DIR +
                                  " --component bash_completion --prefix " + prefix_.path().string() +
                                  " >/dev/null";
      installed_ = std::system(install.c_str()) == 0;
    }
    const fs::path data = prefix_.path() / INSTALL_DATADIR;
    environment_ = {"HOME=" + home_.path().string(),
                    "INPUTRC=" + (home_ / "inputrc").string(),
                    "TERM=dumb",
                    "HISTFILE=/dev/null",
                    "XDG_DATA_DIRS=" + data.string(),
                    "BASH_COMPLETION_USER_DIR=" + (home_ / "user").string()};
  }

  bool installed() const { return setup_ != Setup::withBashCompletionInstalled || installed_; }

  // Types the line, one TAB and Ctrl-T, and reads what the terminal shows.
  Completed complete(const std::string& typed, const fs::path& directory) const {
    const auto result = fixture::runOnTerminal(kBash,
                                               {"--noprofile", "--rcfile", (home_ / "rc").string(), "-i"},
                                               {{kPrompt, typed + "\t\x14"},
                                                {">>",
                                                 "\x15"
                                                 "exit\n"}},
                                               directory,
                                               environment_);
    EXPECT_TRUE(result.promptsSeen) << "the shell showed:\n" << result.output;
    Completed completed;
    const auto start = result.output.find(kPrompt);
    const auto open = result.output.rfind("<<");
    const auto close = result.output.rfind(">>");
    if (start == std::string::npos || open == std::string::npos || close < open) return completed;
    completed.line = result.output.substr(open + 2, close - open - 2);
    // Between the typed line and the marker: the listed matches, one a line,
    // then the prompt and line shown again.
    std::istringstream lines(result.output.substr(start + kPrompt.size(), open - start - kPrompt.size()));
    std::string line;
    std::getline(lines, line);
    while (std::getline(lines, line)) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (line.empty() || line.starts_with(kPrompt)) break;
      completed.shown.insert(line);
    }
    return completed;
  }

 private:
  Setup setup_;
  fixture::TempDir home_;
  fixture::TempDir prefix_;
  std::vector<std::string> environment_;
  bool installed_ = false;
};

// A folder of scans, other files and a subfolder.
void layOut(const fs::path& directory) {
  fs::create_directory(directory / "examples");
  for (const char* name : {"examples/sample-scan.pcx",
                           "page.pcx",
                           "PAGE2.PCX",
                           "two words.pcx",
                           "notes.txt",
                           "fax.dcx",
                           "FAX2.DCX"})
    std::ofstream(directory / name) << "x";
}

struct Case {
  const char* what;
  std::string typed;
  Completed expected;
};

const Case kCases[] = {
    {"a folder's name is completed", "tonarix exa", {"tonarix examples/", {}}},
    {"the converter's switch",
     "tonarix examples/sample-scan.pcx out ",
     {"tonarix examples/sample-scan.pcx out ", {"0", "1"}}},
    {"the advisor's switch", "tonalog page.pcx ", {"tonalog page.pcx ", {"1", "2"}}},
    {"PCX and DCX files and folders, not other files",
     "tonarix ",
     {"tonarix ", {"FAX2.DCX", "PAGE2.PCX", "examples/", "fax.dcx", "page.pcx", "two words.pcx"}}},
    {"the new file's name as well",
     "tonarix page.pcx ",
     {"tonarix page.pcx ", {"FAX2.DCX", "PAGE2.PCX", "examples/", "fax.dcx", "page.pcx", "two words.pcx"}}},
    {"a fax", "tonalog fa", {"tonalog fax.dcx ", {}}},
    {"an upper-case .DCX", "tonarix FA", {"tonarix FAX2.DCX ", {}}},
    {"an upper-case .PCX", "tonarix PA", {"tonarix PAGE2.PCX ", {}}},
    {"into a folder", "tonarix examples/s", {"tonarix examples/sample-scan.pcx ", {}}},
    {"a name with a space, quoted", "tonarix two\\ w", {"tonarix two\\ words.pcx ", {}}},
    {"any file where no PCX file or folder matches", "tonalog no", {"tonalog notes.txt ", {}}},
    {"the two requests, as the first argument", "tonarix --", {"tonarix --", {"--help", "--version"}}},
    {"a request completed", "tonalog --v", {"tonalog --version ", {}}},
    {"nothing after a request", "tonarix --help ", {"tonarix --help ", {}}},
    {"nothing after the converter's switch", "tonarix page.pcx out 1 ", {"tonarix page.pcx out 1 ", {}}},
    {"nothing after the advisor's switch", "tonalog page.pcx 2 ", {"tonalog page.pcx 2 ", {}}},
};

class Completion : public testing::TestWithParam<Setup> {};

TEST_P(Completion, OfferedAsEachArgumentWants) {
  if (!fs::exists(kBash)) GTEST_SKIP() << "no " << kBash;
  if (GetParam() != Setup::plainSourced && !fs::exists(kBashCompletion))
    GTEST_SKIP() << "bash-completion is not installed";
  const Shell shell(GetParam());
  ASSERT_TRUE(shell.installed()) << "cmake --install of the completion failed";
  fixture::TempDir dir;
  layOut(dir.path());
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    const auto completed = shell.complete(c.typed, dir.path());
    EXPECT_EQ(completed.line, c.expected.line);
    EXPECT_EQ(completed.shown, c.expected.shown);
  }
}

INSTANTIATE_TEST_SUITE_P(Shells, Completion,
                         testing::Values(Setup::plainSourced, Setup::withBashCompletionSourced,
                                         Setup::withBashCompletionInstalled),
                         [](const testing::TestParamInfo<Setup>& shell) { return nameOf(shell.param); });

}  // namespace
