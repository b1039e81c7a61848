#include "toolkit/print.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <mutex>

namespace toolkit {

namespace {

std::mutex& OutputLock() {
  static std::mutex lock;
  return lock;
}

}  // namespace

void PrintText(std::string_view text) {
  std::lock_guard<std::mutex> guard(OutputLock());
  // What other code left in stdout's buffer comes first, so the order of the output stays.
  std::fflush(stdout);
  const char* p = text.data();
  size_t left = text.size();
  while (left > 0) {
    ssize_t n = ::write(STDOUT_FILENO, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      return;
    }
    p += n;
    left -= static_cast<size_t>(n);
  }
}

std::string SprintValues(std::initializer_list<Value> values) {
  std::string out;
  bool first = true;
  for (const Value& v : values) {
    if (!first) out += ' ';
    first = false;
    out += FormatValue(v);
  }
  return out;
}

}  // namespace toolkit
