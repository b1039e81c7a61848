// The resident size of the test's own process, for the suites whose server runs inside it: a check that
// a burst of large requests leaves the memory where it was reads it before and after.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <fstream>

namespace process_memory {

// The resident size of this process, in bytes (0 when /proc cannot be read).
inline int64_t ResidentBytes() {
  std::ifstream in("/proc/self/statm");
  int64_t pages = 0, resident = 0;
  in >> pages >> resident;
  return resident * static_cast<int64_t>(::sysconf(_SC_PAGESIZE));
}

}  // namespace process_memory
