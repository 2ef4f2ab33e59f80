/*
 * Copies the arguments after argv[0] into strings, bytes unchanged.
 */
#include "platform/command_line.h"

namespace platform {

std::vector<std::string> commandLineArguments(int argc, char** argv) { return {argv + 1, argv + argc}; }

}  // namespace platform
