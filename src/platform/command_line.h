#pragma once
// The program's arguments as the system gives them, in UTF-8: on Windows
// from the wide command line, so that names in any characters Windows
// allows reach the programs whole; elsewhere argv as it is.

#include <string>
#include <vector>

namespace platform {

// The arguments after the program's name.
std::vector<std::string> commandLineArguments(int argc, char** argv);

}  // namespace platform
