#include "wefta/memory_policy.h"

#include <pthread.h>

#include <atomic>
#include <climits>
#include <condition_variable>
#include <cstdlib>
#include <memory>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace wefta {

namespace {

// The kept-memory policy (0: none set) and the trim threshold's changes, under one lock.
std::mutex& PolicyMu() {
  static auto* mu = new std::mutex;
  return *mu;
}
size_t gKeepBytes = 0;

[[maybe_unused]] int TrimThreshold(size_t keepBytes) {
  return static_cast<int>(keepBytes > static_cast<size_t>(INT_MAX) ? INT_MAX : keepBytes);
}

// glibc trims a thread's arena when a free leaves a free block of 64 KiB or more: a block this size
// freed while the trim threshold is 0 gives back the arena's free end.
constexpr size_t kTrimProbeBytes = 128 << 10;

// One ReleasePoolFreedMemory: its tasks wait here for each other.
struct PoolRound {
  uint64_t id = 0;
  int threads = 0;
  std::mutex mu;
  std::condition_variable cv;
  int started = 0;
};
std::atomic<uint64_t> gRounds{0};

}  // namespace

void KeepFreedMemory(size_t keepBytes) {
#if defined(__GLIBC__)
  if (keepBytes == 0) return;
  std::lock_guard lock(PolicyMu());
  gKeepBytes = keepBytes;
  // No block gets a mapping of its own (a thread's arena still maps one beyond its 64 MiB heaps), and
  // the heap keeps its free top until it passes keepBytes.
  mallopt(M_MMAP_MAX, 0);
  mallopt(M_TRIM_THRESHOLD, TrimThreshold(keepBytes));
#else
  (void)keepBytes;
#endif
}

void ReleaseFreedMemory() {
#if defined(__GLIBC__)
  malloc_trim(0);
#endif
}

void ReleaseThreadFreedMemory() {
#if defined(__GLIBC__)
  std::lock_guard lock(PolicyMu());
  if (gKeepBytes == 0) return;
  // For the moment every arena trims on such a free (another thread's too: harmless when quiet).
  mallopt(M_TRIM_THRESHOLD, 0);
  void* probe = std::malloc(kTrimProbeBytes);
  asm volatile("" : : "r"(probe) : "memory");  // the pair is not optimised away
  std::free(probe);
  mallopt(M_TRIM_THRESHOLD, TrimThreshold(gKeepBytes));
#endif
}

void ReleasePoolFreedMemory(int threads, bool oneQueue, const std::function<void(int, std::function<void()>)>& post,
                            std::chrono::milliseconds wait) {
  ReleaseFreedMemory();
  if (threads <= 0) return;
  auto round = std::make_shared<PoolRound>();
  round->id = ++gRounds;
  round->threads = threads;
  for (int i = 0; i < threads; ++i) {
    post(i, [round, oneQueue, wait] {
      thread_local uint64_t lastRound = 0;
      if (lastRound != round->id) {
        lastRound = round->id;
        ReleaseThreadFreedMemory();
      }
      if (!oneQueue) return;
      std::unique_lock lock(round->mu);
      if (++round->started >= round->threads) round->cv.notify_all();
      auto everyTaskStarted = [&] { return round->started >= round->threads; };
      if (wait == kWaitForEveryTask)
        round->cv.wait(lock, everyTaskStarted);
      else
        round->cv.wait_for(lock, wait, everyTaskStarted);
    });
  }
}

void IdleTrim::Watch(std::vector<std::thread>& threads) {
  std::vector<clockid_t> clocks;
  for (auto& t : threads) {
    clockid_t id{};
    if (t.joinable() && pthread_getcpuclockid(t.native_handle(), &id) == 0)
      clocks.push_back(id);
  }
  std::lock_guard lock(watchMu_);
  clocks_ = std::move(clocks);
}

int64_t IdleTrim::CpuNs() {
  auto ns = [](clockid_t clock) -> int64_t {
    timespec ts{};
    if (::clock_gettime(clock, &ts) != 0) return 0;  // the thread ended
    return static_cast<int64_t>(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
  };
  std::lock_guard lock(watchMu_);
  if (clocks_.empty()) return ns(CLOCK_PROCESS_CPUTIME_ID);
  int64_t sum = 0;
  for (clockid_t c : clocks_) sum += ns(c);
  return sum;
}

bool IdleTrim::Due(int64_t cpuNs) {
  if (lastCpuNs_ < 0) {
    lastCpuNs_ = cpuNs;
    return false;
  }
  int64_t spent = cpuNs - lastCpuNs_;
  if (spent < 0) spent = 0;
  lastCpuNs_ = cpuNs;
  workSinceTrimNs_ += spent;
  if (spent > quietNs_ || workSinceTrimNs_ < workBeforeTrimNs_) return false;
  workSinceTrimNs_ = 0;
  return true;
}

}  // namespace wefta
