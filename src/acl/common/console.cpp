#include "acl/common/console.h"

#include <cstdio>
#include <mutex>
#include <string>

#include "toolkit/format.h"

namespace acl {
namespace {

// The text with its control characters and backslashes written as escapes, so that a value (a login
// id typed by anyone) can neither end the line nor forge another.
std::string Escaped(const std::string& text) {
  static const char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(text.size());
  for (unsigned char c : text) {
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20 || c == 0x7f) {
          out += "\\x";
          out += kHex[c >> 4];
          out += kHex[c & 15];
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  return out;
}

}  // namespace

void PrintLine(std::initializer_list<toolkit::Value> operands) {
  static std::mutex mu;
  std::string line;
  bool first = true;
  for (const auto& v : operands) {
    if (!first) line += ' ';
    first = false;
    line += Escaped(toolkit::FormatValue(v));
  }
  line += '\n';
  std::lock_guard<std::mutex> lock(mu);
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fflush(stdout);
}

}  // namespace acl
