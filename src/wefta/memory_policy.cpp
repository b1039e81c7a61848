#include "wefta/memory_policy.h"

#include <climits>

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

}  // namespace wefta
