/*
 * Keeps slid expiries in sharded maps, one lock per shard. An entry is valid only while the
 * caller's stored expiry equals the remembered one; setting an entry also drives the occasional
 * sweep.
 */
#include "acl/common/session_slides.h"

namespace acl::detail {

toolkit::Time SessionSlides::Current(const std::string& id, const toolkit::Time& stored) {
  Shard& s = ShardOf(id);
  std::lock_guard<std::mutex> lock(s.mu);
  auto it = s.entries.find(id);
  if (it == s.entries.end()) return stored;
  if (it->second.stored.Equal(stored)) return it->second.slid;
  // A mismatch means the slide was based on an expiry the store no longer holds, so keeping it
  // could revive a session ended elsewhere.
  s.entries.erase(it);
  return stored;
}

void SessionSlides::Set(const std::string& id, const toolkit::Time& stored, const toolkit::Time& slid,
                        const toolkit::Time& now) {
  {
    Shard& s = ShardOf(id);
    std::lock_guard<std::mutex> lock(s.mu);
    s.entries[id] = Entry{stored, slid};
  }
  // The shard lock is released by now: the sweep locks every shard in turn, and taking a held
  // std::mutex again would deadlock. The count spans all shards.
  if (++sets_ % kSweepEvery == 0) Sweep(now);
}

void SessionSlides::Forget(const std::string& id) {
  Shard& s = ShardOf(id);
  std::lock_guard<std::mutex> lock(s.mu);
  s.entries.erase(id);
}

void SessionSlides::ForgetAll() {
  for (Shard& s : shards_) {
    std::lock_guard<std::mutex> lock(s.mu);
    s.entries.clear();
  }
}

size_t SessionSlides::Size() {
  // Shards are counted one after another, so under concurrent changes the sum is no snapshot.
  size_t n = 0;
  for (Shard& s : shards_) {
    std::lock_guard<std::mutex> lock(s.mu);
    n += s.entries.size();
  }
  return n;
}

void SessionSlides::Sweep(const toolkit::Time& now) {
  for (Shard& s : shards_) {
    std::lock_guard<std::mutex> lock(s.mu);
    for (auto it = s.entries.begin(); it != s.entries.end();)
      it = it->second.slid.Before(now) ? s.entries.erase(it) : std::next(it);
  }
}

}  // namespace acl::detail
