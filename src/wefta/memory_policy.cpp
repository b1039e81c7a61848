#include "wefta/memory_policy.h"

#include <climits>
#include <ctime>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace wefta {

void KeepFreedMemory(size_t keepBytes) {
#if defined(__GLIBC__)
  if (keepBytes == 0) return;
  // No block gets a mapping of its own (a thread's arena still maps one beyond its 64 MiB heaps), and
  // the heap keeps its free top until it passes keepBytes.
  mallopt(M_MMAP_MAX, 0);
  mallopt(M_TRIM_THRESHOLD, static_cast<int>(keepBytes > static_cast<size_t>(INT_MAX) ? INT_MAX : keepBytes));
#else
  (void)keepBytes;
#endif
}

void ReleaseFreedMemory() {
#if defined(__GLIBC__)
  malloc_trim(0);
#endif
}

bool IdleTrim::Due(int64_t cpuNs) {
  if (lastCpuNs_ < 0) {
    lastCpuNs_ = cpuNs;
    return false;
  }
  const int64_t spent = cpuNs - lastCpuNs_;
  lastCpuNs_ = cpuNs;
  workSinceTrimNs_ += spent;
  if (spent > quietNs_ || workSinceTrimNs_ < workBeforeTrimNs_) return false;
  workSinceTrimNs_ = 0;
  return true;
}

bool IdleTrim::Tick() {
#if defined(__GLIBC__)
  timespec ts{};
  if (::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts) != 0) return false;
  if (!Due(static_cast<int64_t>(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec)) return false;
  ReleaseFreedMemory();
  return true;
#else
  return false;
#endif
}

}  // namespace wefta
