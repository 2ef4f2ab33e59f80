#include <clocale>
#include <string>
#include <vector>

#include "advisor/advisor_run.h"
#include "console/console.h"
#include "console/interrupts.h"

int main(int argc, char** argv) {
  // The character set of the user's locale decides how the chart is shown
  // on a terminal.
  std::setlocale(LC_CTYPE, "");
  console::installInterruptHandler();
  const std::vector<std::string> args(argv + 1, argv + argc);
  console::Console console = console::Console::standard();
  return advisor::runAdvisor(args, console);
}
