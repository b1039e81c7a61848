// How the process's allocator treats the memory of freed blocks. A server that writes answers of tens
// of megabytes (the dashboards' JSON, exports) frees them once they are sent; by default the C library
// gives such blocks back to the system at once and maps fresh memory for the next answer, which the
// kernel then fills page by page (a page fault every 4 KiB, more time than writing the answer itself).
// Keeping up to `keepBytes` of freed memory in the process lets the next answer reuse pages already
// mapped; above that, free memory at the top of the heap goes back to the system as before.
//
// What is kept is given back once the server goes quiet (IdleTrim, ReleasePoolFreedMemory). With glibc
// every thread that allocates gets an arena of its own (a request thread's holds what its requests
// freed at their peak, megabytes under load); malloc_trim gives back the free pages inside every arena
// but never the free end of a thread's arena, which only that arena's own trim gives back
// (ReleaseThreadFreedMemory). The arenas themselves are kept: one arena shared by every thread makes
// the request threads wait for each other's allocations (a futex call per request and more).
//
// Process-wide and idempotent; safe to call from any thread, typically once before serving. With a C
// library other than glibc it does nothing.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace wefta {

// Keeps up to `keepBytes` of freed memory mapped (0: leaves the C library's policy as it is). Large blocks come from
// the heap instead of mappings of their own, so their pages are reused.
void KeepFreedMemory(size_t keepBytes);

// Gives the allocator's free pages back to the system now (every arena's); the blocks in use stay.
// The free end of a thread's arena stays (ReleaseThreadFreedMemory).
void ReleaseFreedMemory();

// Gives back the free end of the calling thread's own arena beyond a small pad, which the kept-memory
// policy otherwise keeps until the process ends. Does nothing unless KeepFreedMemory set a policy (the
// C library then trims arenas itself). A few microseconds; calls from several threads take turns.
void ReleaseThreadFreedMemory();

// Gives back the freed memory of a thread pool and the whole process: ReleaseFreedMemory, then each of
// the pool's `threads` threads runs ReleaseThreadFreedMemory once. `post(i, task)` hands task i (0 to
// threads - 1) to the pool. When `oneQueue` (any free thread of the pool runs any task), a task waits
// for the others to start, at most `wait`, so that no thread takes two of them while another takes
// none; a thread held by a long handler only delays the others by `wait`. `kWaitForEveryTask` waits
// until every task has started, however long that takes. Without `oneQueue`, task i must go to thread i.
// Returns at once; the tasks run on the pool.
inline constexpr std::chrono::milliseconds kWaitForEveryTask = std::chrono::milliseconds::max();
void ReleasePoolFreedMemory(int threads, bool oneQueue, const std::function<void(int, std::function<void()>)>& post,
                            std::chrono::milliseconds wait = std::chrono::milliseconds(20));

// Tells when the freed memory the allocator keeps should go back to the system: once the work measured
// has gone quiet after a spell of it. Tick is called at a steady pace (the server's sweep, every
// 250 ms); when the CPU time measured since the last tick is almost none after at least
// `workBeforeTrimNs` of it since the last release, that tick is due (once). The measure is the CPU
// time of the threads given to Watch (the request threads: a log writer or a store's background work
// going on after the requests stopped does not keep the server from trimming), or the whole
// process's before any are given. A busy server is never trimmed (its next requests would fault the
// pages in again), and an idle one only once per spell of work. One system call a watched thread a
// tick; Tick and Due have one caller, Watch may run on another thread.
class IdleTrim {
 public:
  explicit IdleTrim(int64_t quietNs = 5'000'000, int64_t workBeforeTrimNs = 100'000'000)
      : quietNs_(quietNs), workBeforeTrimNs_(workBeforeTrimNs) {}
  // Measures only these threads' CPU time from now on.
  void Watch(std::vector<std::thread>& threads);
  // The measure now, in nanoseconds: the watched threads' CPU time summed (a thread that ended counts
  // nothing), or the process's.
  int64_t CpuNs();
  // True when this tick is due: the caller releases (ReleaseFreedMemory, ReleasePoolFreedMemory).
  bool Tick() { return Due(CpuNs()); }
  // The decision of a tick at the measure `cpuNs` (nanoseconds). A measure that went down (a watched
  // thread ended) counts as no work.
  bool Due(int64_t cpuNs);

 private:
  int64_t quietNs_;
  int64_t workBeforeTrimNs_;
  int64_t lastCpuNs_ = -1;
  int64_t workSinceTrimNs_ = 0;
  std::mutex watchMu_;
  std::vector<clockid_t> clocks_;  // the watched threads' CPU clocks
};

}  // namespace wefta
