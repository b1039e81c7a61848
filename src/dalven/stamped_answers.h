// Answers worked out from a table's rows, kept for as long as the table is not written.
//
// A request that checks a session or a right reads the same rows as the request before it. With a
// table stamp (IConnection::TableStamp: it changes with every write to the table, once the write can be
// read) the answer of the earlier read stands in for a new one while the stamp is the same; the first
// request after a write reads again. Without a stamp (a connection that cannot tell, a store other
// processes write to) every call reads.
//
// The stamp is taken before the read: an answer kept under it is never older than it, so a write that
// lands during the read makes the next call read again rather than keep the older rows.
//
// Thread-safe. At most `limit` answers are kept; when full, all of them are dropped.
#pragma once

#include <cstdint>
#include <optional>
#include <shared_mutex>
#include <string>
#include <unordered_map>
#include <utility>

namespace dalven {

template <class T>
class StampedAnswers {
 public:
  explicit StampedAnswers(size_t limit = 4096) : limit_(limit) {}
  StampedAnswers(const StampedAnswers&) = delete;
  StampedAnswers& operator=(const StampedAnswers&) = delete;

  // The answer for key: the one kept under `stamp` when there is one, otherwise read() (an
  // std::optional<T>: none for a failed read, which is not kept and is handed on as it is).
  template <class Read>
  std::optional<T> Get(const std::string& key, std::optional<uint64_t> stamp, Read&& read) {
    if (stamp) {
      std::shared_lock<std::shared_mutex> lk(mu_);
      auto it = kept_.find(key);
      if (it != kept_.end() && it->second.first == *stamp) return it->second.second;
    }
    std::optional<T> answer = read();
    if (stamp && answer) {
      std::unique_lock<std::shared_mutex> lk(mu_);
      if (kept_.size() >= limit_ && !kept_.count(key)) kept_.clear();
      kept_.insert_or_assign(key, std::make_pair(*stamp, *answer));
    }
    return answer;
  }

  // Drops every kept answer.
  void Clear() {
    std::unique_lock<std::shared_mutex> lk(mu_);
    kept_.clear();
  }

 private:
  size_t limit_;
  std::shared_mutex mu_;
  std::unordered_map<std::string, std::pair<uint64_t, T>> kept_;
};

}  // namespace dalven
