/*
 * Compares a point's name with one environment variable and, on an exact match, reports it
 * unbuffered on standard error before raising SIGSTOP.
 */
#include "apps/duv-ev/controllers/debug_stop.h"

#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace duvev::controllers {

void DebugStopPoint(const char* name) {
  const char* at = std::getenv("PXQ_DEBUG_STOP_AT");
  if (!at || std::strcmp(at, name) != 0) return;
  const std::string line = std::string("stopped at ") + name + "\n";
  (void)!::write(2, line.data(), line.size());
  ::raise(SIGSTOP);
}

}  // namespace duvev::controllers
