// Runs an outside program of the extract loader (the converter, the database shell): the program is
// looked up on the PATH and started with its arguments as a list, no shell between, so blanks, quotes or
// ";" in an argument are only part of it. Its standard output and error are the server's; its standard
// input, when given, is fed from the caller's text through a socket pair and closed afterwards (a
// secret passed this way appears in no argument, environment variable or file). The call waits for the
// program to end.
// Thread-safe; each call runs one program.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "toolkit/error.h"

namespace consoleapp {

// No error for exit status 0; otherwise "exit status <n>", the signal that ended it, or the reason it
// could not be started.
toolkit::Error RunProgram(const std::string& program, const std::vector<std::string>& args,
                          const std::optional<std::string>& input = std::nullopt);

// Whether the program is found where RunProgram looks for it: a name with a "/" as it stands, any other
// in the folders of the PATH (an empty entry is the working folder), as an executable file.
bool ProgramOnPath(const std::string& program);

// The arguments as the loader prints them: each in double quotes, separated by blanks.
std::string ArgumentsText(const std::string& program, const std::vector<std::string>& args);

}  // namespace consoleapp
