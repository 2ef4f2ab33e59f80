#include <string>
#include <vector>

#include "console/console.h"
#include "console/info_request.h"
#include "converter/converter_run.h"
#include "converter/statuses.h"
#include "platform/command_line.h"
#include "platform/signals.h"
#include "platform/terminal.h"

int main(int argc, char** argv) {
  platform::openClosedStandardDescriptors();
  platform::installSignalHandlers();
  const std::vector<std::string> args = platform::commandLineArguments(argc, argv);
  console::Console console = console::Console::standard();
  int status = 0;
  if (console::answerInfoRequest(args, console, "tonarix", converter::kVersion, converter::printUsage))
    // The answer is all the run writes: one that did not reach standard
    // output is a failure.
    status = console::reportOutputFailure(console.flushedOutputError()) ? 1 : 0;
  else
    status = converter::runConverter(args, console);
  // The messages end without a new line; at a terminal the shell's prompt
  // should not follow on the same line.
  console.endLastLine();
  return status;
}
