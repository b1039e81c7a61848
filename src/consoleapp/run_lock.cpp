/*
 * Created on the first call, which C++ makes thread-safe, and shared by all callers.
 */
#include "consoleapp/run_lock.h"

namespace consoleapp {

std::mutex& MetricFileRunLock() {
  static std::mutex lock;
  return lock;
}

}  // namespace consoleapp
