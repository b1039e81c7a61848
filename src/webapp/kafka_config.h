// The Kafka settings of "kafka.conf" in the working directory: `kafkaAddress` (one broker), `topic` and
// `portOurApps`, every value a text.
#pragma once

#include <string>

#include "toolkit/log_engine.h"
#include "toolkit/m.h"

namespace webapp {

// Reads the file: each line (its "\n" or "\r\n" removed; a line longer than 4,096 bytes taken in pieces
// of at most 4,096 bytes, each a line of its own) is split at its first "=" into key and value, neither
// trimmed; a line without "=" stores the whole line under itself; a later key replaces an earlier one.
// When the file cannot be opened, the failure is logged as an ERROR line and the result is empty.
toolkit::M ReadConfigKafka(const std::string& path, toolkit::LogEngine& log);

}  // namespace webapp
