// The framework session table and the per-request cookie store.
//
// One in-memory session per browser, found by the token in the cookie "WeftaSessionId": a value map
// shared by every application of the process. Tokens are 32 random characters that this table issued;
// a token the table does not hold (invented by a client, or from before a restart) is never adopted,
// the request gets a fresh one. A session idle for `idleLimit` (30 days) is dropped, and the table holds
// at most `maxSessions`: when it is full, the least recently used sessions make room.
//
// Threads: the table is shared by all requests and guarded by a read/write lock (reads share it; writes,
// creations and sweeps take it alone). A session's value map is never changed in place: a write puts a
// new map in its place, so a map handed out by Read stays as it was read (a request reads its session's
// values from one such map while the table's count of writes is unchanged). A value that is itself a
// shared map must not be changed in place by a reader. A CookieStore belongs to one request; its own lock covers handlers that set cookies from
// threads of their own.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <unordered_map>

#include "toolkit/m.h"
#include "toolkit/value.h"
#include "wefta/http.h"

namespace wefta {

// "WeftaSessionId".
const std::string& SessionCookieName();
// The lifetime of the session cookie, renewed on every use: 30 days.
inline constexpr int64_t kSessionLifetimeSeconds = 30LL * 24 * 3600;

class Sessions {
 public:
  struct Options {
    int64_t idleLimitSeconds = kSessionLifetimeSeconds;
    size_t maxSessions = 200000;
  };
  Sessions();
  explicit Sessions(Options options);

  // A new token with an empty value map.
  std::string NewToken();
  // A new token whose value map is a copy of the token's (empty when the table does not hold it).
  std::string NewTokenFrom(const std::string& token);
  // True when the table holds the token (and it is not idle beyond the limit); marks it used.
  bool Touch(const std::string& token);
  // Makes sure the token has a value map.
  void InitTokenBucket(const std::string& token);
  void Set(const std::string& token, const std::string& key, toolkit::Value value);
  // The value by the rules of M::Get: the default when missing or empty.
  toolkit::Value Get(const std::string& token, const std::string& key, const toolkit::Value& def = {});
  // The stored value itself, an empty one included; absent only when the key is missing.
  toolkit::Value Stored(const std::string& token, const std::string& key);
  // The token's value map as it stands (made, empty, when the table does not hold the token), with the
  // count of writes it belongs to. The map is never changed afterwards: only read it.
  struct Snapshot {
    toolkit::M values = toolkit::M::Nil();
    uint64_t writes = 0;
  };
  Snapshot Read(const std::string& token);
  // The count of the table's writes so far (values set, a session copied or dropped): a snapshot reads
  // as the table would while the count is the one it was taken at.
  uint64_t Writes() const { return writes_.load(std::memory_order_acquire); }
  size_t Size() const;
  // Drops sessions idle beyond the limit; `nowSeconds` is a monotonic clock reading (tests pass their own).
  void Sweep(int64_t nowSeconds);
  // The clock the table uses for idleness, in seconds (monotonic).
  static int64_t Now();
  // Tests only: shifts the table's idea of the current time.
  void AdvanceClockForTest(int64_t seconds) { skew_ += seconds; }

 private:
  struct Entry {
    toolkit::M values;
    std::atomic<int64_t> lastUse{0};
  };
  int64_t Clock() const { return Now() + skew_.load(); }
  void MakeRoomLocked(int64_t now);
  // Counts a write; called with mu_ held alone, after the change.
  void WroteLocked() { writes_.fetch_add(1, std::memory_order_release); }

  Options options_;
  mutable std::shared_mutex mu_;
  std::unordered_map<std::string, std::unique_ptr<Entry>> data_;
  std::atomic<int64_t> skew_{0};
  std::atomic<uint64_t> writes_{0};
  int64_t lastSweep_ = 0;
};

// The process-wide table, made when the framework initialises.
Sessions& SessionTable();

// The cookie lifetime `getCookie` uses for a cookie made from a default value (30 days).
int64_t DefaultCookieExpireSeconds();
void SetDefaultCookieExpireSeconds(int64_t seconds);

class CookieStore {
 public:
  // The cookie by name: the store first, then the cookies the request sent (a found request cookie is not
  // stored). When absent and `def` is not empty, a cookie of that value is stored (to be sent) and the
  // result is still none.
  std::optional<wefta::Cookie> Get(const HttpRequest* req, const std::string& name, const std::string& def = "");
  // Stores a cookie with path "/" expiring `expiresAfterSeconds` from now; replaces one of that name.
  wefta::Cookie Set(const HttpRequest* req, const std::string& name, const std::string& value,
                    int64_t expiresAfterSeconds);
  // Stores the cookie as given, replacing one of its name.
  void Store(const wefta::Cookie& c);
  // Whether a cookie of that name and value is stored.
  bool Holds(const std::string& name, const std::string& value) const;
  std::map<std::string, wefta::Cookie> All() const;

 private:
  mutable std::shared_mutex mu_;
  std::map<std::string, wefta::Cookie> data_;
};

}  // namespace wefta
