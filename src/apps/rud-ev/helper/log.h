// rud-ev's standard log: one line on standard error, the local date and time first, then the message.
// Lines of concurrent calls never interleave. Never given a secret.
#pragma once

#include <string>

namespace rudev::helper {

void StandardLog(const std::string& message);

}  // namespace rudev::helper
