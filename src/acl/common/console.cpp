#include "acl/common/console.h"

#include <cstdio>
#include <mutex>
#include <string>

#include "toolkit/format.h"

namespace acl {

void PrintLine(std::initializer_list<toolkit::Value> operands) {
  static std::mutex mu;
  std::string line;
  bool first = true;
  for (const auto& v : operands) {
    if (!first) line += ' ';
    first = false;
    line += toolkit::FormatValue(v);
  }
  line += '\n';
  std::lock_guard<std::mutex> lock(mu);
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fflush(stdout);
}

}  // namespace acl
