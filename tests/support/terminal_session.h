#pragma once
// Runs a built program on a pseudo-terminal that is its controlling
// terminal, as a person at a console would: the test waits for a prompt,
// then types keys or sends a signal. Every wait is bounded, so a program
// that never asks (or never ends) fails the test instead of hanging it.

#include <termios.h>

#include <filesystem>
#include <string>
#include <vector>

namespace fixture {

// One step of a session: wait until the output holds `prompt` (counted
// from the end of the previous step's prompt), then either type `keys` or,
// when `signal` is not 0, send that signal to the program.
struct TerminalStep {
  std::string prompt;
  std::string keys;
  int signal = 0;
};

struct TerminalResult {
  bool promptsSeen = false;    // every step's prompt came in time
  int exitStatus = -1;         // when the program exited
  int endingSignal = 0;        // when a signal ended it
  std::string output;          // everything the terminal showed
  bool modesRestored = false;  // the terminal's modes after the run equal those before
};

TerminalResult runOnTerminal(const std::filesystem::path& program, const std::vector<std::string>& args,
                             const std::vector<TerminalStep>& steps, const std::filesystem::path& directory,
                             const std::vector<std::string>& environment = {});

}  // namespace fixture
