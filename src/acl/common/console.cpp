/*
 * Formats a call's operands into one string, then sends it to stdout.
 */
#include "acl/common/console.h"

#include <cstdio>
#include <mutex>
#include <string>

#include "toolkit/format.h"
#include "toolkit/log_engine.h"

namespace acl {

void PrintLine(std::initializer_list<toolkit::Value> operands) {
  static std::mutex mu;
  std::string line;
  bool first = true;
  for (const auto& v : operands) {
    if (!first) line += ' ';
    first = false;
    line += toolkit::EscapeLogText(toolkit::FormatValue(v));  // a value never starts a line of its own
  }
  line += '\n';
  // Taken only once the line is complete, so formatting never holds up other threads; write and
  // flush share it.
  std::lock_guard<std::mutex> lock(mu);
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fflush(stdout);
}

}  // namespace acl
