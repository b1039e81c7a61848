// The sliding expiries of the access-control sessions as this process knows them, so that a session
// check need not write the store each time.
//
// For each session it remembers the expiry it last read from or wrote to the store ("stored") and the
// expiry the latest check slid it to ("slid"). The stored record stays the truth: when the store holds
// another expiry than the remembered one, another writer (a logout, another process) changed it, and
// the stored one counts. Entries of ended sessions are dropped as they are found and in a sweep now and
// then. Any number of threads may use it; the table is split into shards of their own lock, so checks
// of different sessions rarely meet.
#pragma once

#include <array>
#include <atomic>
#include <mutex>
#include <string>
#include <unordered_map>

#include "toolkit/time.h"

namespace acl::detail {

class SessionSlides {
 public:
  // The session's expiry given the one just read from the store: the slid one when the store still
  // holds the remembered one, the stored one otherwise (the entry is then dropped).
  toolkit::Time Current(const std::string& id, const toolkit::Time& stored);
  // Remembers that the store holds `stored` and the session is slid to `slid`. Now and then drops the
  // entries whose slid expiry lies before `now`.
  void Set(const std::string& id, const toolkit::Time& stored, const toolkit::Time& slid, const toolkit::Time& now);
  void Forget(const std::string& id);
  // Forgets every session: the state a restart of the process leaves.
  void ForgetAll();
  size_t Size();

 private:
  struct Entry {
    toolkit::Time stored;
    toolkit::Time slid;
  };
  struct Shard {
    std::mutex mu;
    std::unordered_map<std::string, Entry> entries;
  };
  static constexpr size_t kShards = 32;
  static constexpr uint64_t kSweepEvery = 4096;
  Shard& ShardOf(const std::string& id) { return shards_[std::hash<std::string>()(id) % kShards]; }
  void Sweep(const toolkit::Time& now);

  std::array<Shard, kShards> shards_;
  std::atomic<uint64_t> sets_{0};
};

}  // namespace acl::detail
