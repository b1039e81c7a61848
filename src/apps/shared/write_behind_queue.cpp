#include "apps/shared/write_behind_queue.h"

#include <algorithm>

#include "wefta/memory_policy.h"

namespace appshared {

WriteBehindQueue::WriteBehindQueue() : WriteBehindQueue(Options{}) {}

WriteBehindQueue::WriteBehindQueue(Options options) : options_(options) {}

WriteBehindQueue::~WriteBehindQueue() {
  {
    std::lock_guard<std::mutex> lk(mu_);
    stop_ = true;
  }
  wake_.notify_one();
  if (writer_.joinable()) writer_.join();
}

void WriteBehindQueue::Enqueue(const void* ctx, std::type_index type,
                               const std::function<std::unique_ptr<Group>(Group*)>& add) {
  Report dropReport;
  uint64_t dropped = 0;
  {
    std::lock_guard<std::mutex> lk(mu_);
    auto& group = groups_[Key{ctx, type}];
    if (!group) group = add(nullptr);
    if (waiting_ >= options_.capacity) {
      dropped = ++totals_.dropped;
      // The first drop of a stall and every thousandth after it are reported, not each one.
      if (dropped % 1000 == 1) dropReport = group->report;
    } else {
      add(group.get());
      if (waiting_ == 0) firstAt_ = std::chrono::steady_clock::now();
      ++waiting_;
      ++pushed_;
      ++totals_.queued;
      if (!writer_.joinable()) writer_ = std::thread([this] { Run(); });
      if (waiting_ == 1 || waiting_ >= options_.groupRows) wake_.notify_one();
    }
  }
  if (dropReport)
    dropReport("page-view rows are being dropped: " + std::to_string(options_.capacity) +
               " wait for the store already (" + std::to_string(dropped) + " dropped so far)");
}

void WriteBehindQueue::Flush() {
  std::unique_lock<std::mutex> lk(mu_);
  if (committed_ >= pushed_) return;
  const uint64_t target = pushed_;
  flushTo_ = std::max(flushTo_, target);
  wake_.notify_one();
  written_.wait(lk, [&] { return committed_ >= target; });
}

WriteBehindQueue::Totals WriteBehindQueue::Counts() const {
  std::lock_guard<std::mutex> lk(mu_);
  return totals_;
}

void WriteBehindQueue::Run() {
  std::unique_lock<std::mutex> lk(mu_);
  for (;;) {
    // Half a second without rows after commits: what the commits and the rows freed goes back to the
    // system (the server's allocator keeps it otherwise, this thread's arena megabytes after a busy
    // spell), once per spell.
    if (!wake_.wait_for(lk, std::chrono::milliseconds(500), [&] { return stop_ || waiting_ > 0; })) {
      lk.unlock();
      wefta::ReleaseFreedMemory();
      wefta::ReleaseThreadFreedMemory();
      lk.lock();
      wake_.wait(lk, [&] { return stop_ || waiting_ > 0; });
    }
    if (waiting_ == 0) return;  // stopped with nothing left
    // The group waits out the delay of its oldest row unless it is full, flushed or stopped.
    wake_.wait_until(lk, firstAt_ + options_.delay,
                     [&] { return stop_ || flushTo_ > committed_ || waiting_ >= options_.groupRows; });
    std::map<Key, std::unique_ptr<Group>> taken;
    taken.swap(groups_);
    waiting_ = 0;
    const uint64_t ticket = pushed_;
    lk.unlock();
    Totals done;
    for (auto& [key, group] : taken) {
      const size_t rows = group->Size();
      if (rows == 0) continue;
      toolkit::Error err;
      try {
        err = group->Commit();
      } catch (const std::exception& e) {
        err = toolkit::Error(e.what());
      } catch (...) {
        err = toolkit::Error("unknown failure");
      }
      ++done.commits;
      if (err) {
        done.failed += rows;
        if (group->report)
          group->report(std::to_string(rows) + " page-view rows of " + group->Table() + " were not saved: " + err.Text());
      } else {
        done.written += rows;
      }
    }
    taken.clear();
    lk.lock();
    totals_.commits += done.commits;
    totals_.written += done.written;
    totals_.failed += done.failed;
    committed_ = ticket;
    written_.notify_all();
  }
}

WriteBehindQueue& PageViewQueue() {
  static WriteBehindQueue queue;
  return queue;
}

}  // namespace appshared
