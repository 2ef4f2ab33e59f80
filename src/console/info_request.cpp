#include "console/info_request.h"

namespace console {

namespace {

// Follows the usage text in the answer to --help: what the programs take
// beyond what the usage text says, and these switches. The usage text ends
// without a new line, as a failure shows it.
constexpr char kSwitches[] =
    "\n"
    "\nAn image may also be a multi-page fax (DCX): its pages are taken in turn."
    "\n"
    "\nEach alone on the command line:"
    "\n  -h, --help   show this text"
    "\n  --version    show the program's name and version"
    "\n";

}  // namespace

InfoRequest infoRequest(std::span<const std::string> args) {
  if (args.size() != 1) return InfoRequest::none;
  if (args[0] == "--help" || args[0] == "-h") return InfoRequest::help;
  if (args[0] == "--version") return InfoRequest::version;
  return InfoRequest::none;
}

bool answerInfoRequest(std::span<const std::string> args, Console& console, const char* program,
                       const char* version, void (*printUsage)(Console&)) {
  switch (infoRequest(args)) {
    case InfoRequest::none: return false;
    case InfoRequest::help:
      printUsage(console);
      console.print(kSwitches);
      break;
    case InfoRequest::version: console.say("%s %s\n", program, version); break;
  }
  console.flush();
  return true;
}

}  // namespace console
