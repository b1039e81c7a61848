/*
 * Fixes the chosen name at the first call, so a later change of the environment has no effect.
 */
#include "apps/shared/stop_point.h"

#include <signal.h>

#include <cstdlib>
#include <string>

namespace appshared {

void StopPoint(const char* name) {
  static const std::string chosen = [] {
    const char* v = std::getenv("PXQ_STOP_AT");
    return std::string(v ? v : "");
  }();
  if (!chosen.empty() && chosen == name) ::raise(SIGKILL);
}

}  // namespace appshared
