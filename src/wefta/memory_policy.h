// How the process's allocator treats the memory of freed blocks. A server that writes answers of tens
// of megabytes (the dashboards' JSON, exports) frees them once they are sent; by default the C library
// gives such blocks back to the system at once and maps fresh memory for the next answer, which the
// kernel then fills page by page (a page fault every 4 KiB, more time than writing the answer itself).
// Keeping up to `keepBytes` of freed memory in the process lets the next answer reuse pages already
// mapped; above that, free memory at the top of the heap goes back to the system as before.
//
// Process-wide and idempotent; safe to call from any thread, typically once before serving. With a C
// library other than glibc it does nothing.
#pragma once

#include <cstddef>
#include <cstdint>

namespace wefta {

// Keeps up to `keepBytes` of freed memory mapped (0: leaves the C library's policy as it is). Large blocks come from
// the heap instead of mappings of their own, so their pages are reused.
void KeepFreedMemory(size_t keepBytes);

// Gives the allocator's free pages back to the system now (every arena's); the blocks in use stay.
void ReleaseFreedMemory();

// Gives the freed memory the allocator keeps (the heap's and every thread's arena's free pages) back to
// the system once the process has gone quiet after work: Tick is called at a steady pace (the server's
// sweep, every 250 ms) and, when the process spent almost no CPU time since the last tick after having
// worked at least `workBeforeTrimNs` since the last release, it releases once (glibc's malloc_trim).
// A busy process is never trimmed (its next requests would fault the pages in again), and an idle one
// only once per spell of work. One system call a tick (the process's CPU clock); not thread-safe: one
// caller. Does nothing with a C library other than glibc.
class IdleTrim {
 public:
  explicit IdleTrim(int64_t quietNs = 5'000'000, int64_t workBeforeTrimNs = 100'000'000)
      : quietNs_(quietNs), workBeforeTrimNs_(workBeforeTrimNs) {}
  // True when it released memory on this tick.
  bool Tick();
  // The decision of a tick at the process's CPU time `cpuNs` (nanoseconds), without releasing: true
  // when this tick would release.
  bool Due(int64_t cpuNs);

 private:
  int64_t quietNs_;
  int64_t workBeforeTrimNs_;
  int64_t lastCpuNs_ = -1;
  int64_t workSinceTrimNs_ = 0;
};

}  // namespace wefta
