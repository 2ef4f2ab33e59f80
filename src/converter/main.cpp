#include <string>
#include <vector>

#include "console/console.h"
#include "console/interrupts.h"
#include "converter/converter_run.h"

int main(int argc, char** argv) {
  console::installInterruptHandler();
  const std::vector<std::string> args(argv + 1, argv + argc);
  console::Console console = console::Console::standard();
  return converter::runConverter(args, console);
}
