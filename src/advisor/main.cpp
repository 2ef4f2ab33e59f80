#include <clocale>
#include <string>
#include <vector>

#include "advisor/advisor_run.h"
#include "advisor/statuses.h"
#include "console/console.h"
#include "console/info_request.h"
#include "platform/command_line.h"
#include "platform/signals.h"
#include "platform/terminal.h"

int main(int argc, char** argv) {
  platform::openClosedStandardDescriptors();
  // The character set of the user's locale decides how the chart is shown
  // on a terminal.
  std::setlocale(LC_CTYPE, "");
  platform::installSignalHandlers();
  const std::vector<std::string> args = platform::commandLineArguments(argc, argv);
  console::Console console = console::Console::standard();
  int status = 0;
  if (console::answerInfoRequest(args, console, "tonalog", advisor::kVersion, advisor::printUsage))
    // The answer is all the run writes: one that did not reach standard
    // output is a failure.
    status = console::reportOutputFailure(console.flushedOutputError()) ? 1 : 0;
  else
    status = advisor::runAdvisor(args, console);
  // The messages end without a new line; at a terminal the shell's prompt
  // should not follow on the same line.
  console.endLastLine();
  return status;
}
