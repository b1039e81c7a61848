// The standard log of duv-ev: one line on standard error, the local date "YYYY/MM/DD", a blank, the time
// "HH:MM:SS", a blank and the message. Lines of concurrent calls never interleave. Never given a secret.
#pragma once

#include <string>

namespace duvev::controllers {

void StandardLog(const std::string& message);

}  // namespace duvev::controllers
