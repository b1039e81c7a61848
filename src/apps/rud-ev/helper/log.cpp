/*
 * Stamps a message with the current time and writes it to standard error under one lock shared by
 * every caller.
 */
#include "apps/rud-ev/helper/log.h"

#include <cstdio>
#include <mutex>

#include "toolkit/log_engine.h"
#include "toolkit/time.h"

namespace rudev::helper {

void StandardLog(const std::string& message) {
  static std::mutex mu;
  const std::string line = toolkit::FormatLogLine("", toolkit::Time::Now(), message);
  std::lock_guard lock(mu);
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}

}  // namespace rudev::helper
