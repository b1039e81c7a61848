#include "wefta/sessions.h"

#include <algorithm>
#include <vector>

#include "toolkit/map_data.h"
#include "toolkit/random.h"

namespace wefta {

const std::string& SessionCookieName() {
  static const std::string name = "WeftaSessionId";
  return name;
}

namespace {
std::atomic<int64_t> gDefaultCookieExpire{0};
}

int64_t DefaultCookieExpireSeconds() {
  int64_t v = gDefaultCookieExpire.load();
  if (v == 0) {
    int64_t zero = 0;
    gDefaultCookieExpire.compare_exchange_strong(zero, kSessionLifetimeSeconds);
    v = gDefaultCookieExpire.load();
  }
  return v;
}

void SetDefaultCookieExpireSeconds(int64_t seconds) { gDefaultCookieExpire.store(seconds); }

Sessions::Sessions() : Sessions(Options{}) {}
Sessions::Sessions(Options options) : options_(options) {}

int64_t Sessions::Now() {
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

Sessions& SessionTable() {
  static Sessions table;
  return table;
}

std::string Sessions::NewToken() {
  int64_t now = Clock();
  std::unique_lock lock(mu_);
  if (now - lastSweep_ >= 3600 || data_.size() >= options_.maxSessions) MakeRoomLocked(now);
  for (;;) {
    std::string token = toolkit::RandomString(32);
    auto [it, inserted] = data_.try_emplace(token);
    if (!inserted) continue;
    it->second = std::make_unique<Entry>();
    it->second->lastUse.store(now);
    return token;
  }
}

std::string Sessions::NewTokenFrom(const std::string& token) {
  std::string fresh = NewToken();
  std::unique_lock lock(mu_);
  auto from = data_.find(token);
  auto to = data_.find(fresh);
  if (from != data_.end() && to != data_.end()) {
    toolkit::M copy;
    for (const auto& e : from->second->values.Entries()) copy.Set(e.key, e.value);
    to->second->values = copy;
    WroteLocked();
  }
  return fresh;
}

bool Sessions::Touch(const std::string& token) {
  int64_t now = Clock();
  std::shared_lock lock(mu_);
  auto it = data_.find(token);
  if (it == data_.end()) return false;
  if (now - it->second->lastUse.load() > options_.idleLimitSeconds) return false;
  it->second->lastUse.store(now);
  return true;
}

void Sessions::InitTokenBucket(const std::string& token) {
  {
    std::shared_lock lock(mu_);
    auto it = data_.find(token);
    if (it != data_.end() && !it->second->values.IsNil()) return;
  }
  int64_t now = Clock();
  std::unique_lock lock(mu_);
  auto& e = data_[token];
  if (!e) {
    if (data_.size() > options_.maxSessions) MakeRoomLocked(now);
    e = std::make_unique<Entry>();
    e->lastUse.store(now);
  }
}

// A token that is held is served under one lock and one look-up (a page reads the session several
// times a request); only a token not held yet goes through InitTokenBucket, which makes its entry.
void Sessions::Set(const std::string& token, const std::string& key, toolkit::Value value) {
  // A text the session already holds (a page that sets the same key on every view) is not written
  // again: the write lock would hold up every other request's session reads.
  if (value.IsString()) {
    std::shared_lock lock(mu_);
    auto it = data_.find(token);
    if (it != data_.end()) {
      const toolkit::Value* held = it->second->values.Find(key);
      if (held && held->Type() == value.Type() && held->Str() == value.Str()) {
        it->second->lastUse.store(Clock());
        return;
      }
    }
  }
  for (int pass = 0; pass < 2; ++pass) {
    if (pass == 1) InitTokenBucket(token);
    std::unique_lock lock(mu_);
    auto it = data_.find(token);
    if (it == data_.end()) continue;  // not held yet, or dropped by a sweep in between
    // A new map in place of the old one: a reader may still hold the old one.
    const toolkit::M& held = it->second->values;
    toolkit::M fresh;
    if (!held.IsNil() && !held.Entries().empty()) {
      std::vector<toolkit::MapEntry> copy(held.Entries());
      fresh.Data()->Adopt(copy.begin(), copy.end());
    }
    fresh.Set(key, std::move(value));
    it->second->values = std::move(fresh);
    it->second->lastUse.store(Clock());
    WroteLocked();
    return;
  }
}

toolkit::Value Sessions::Get(const std::string& token, const std::string& key, const toolkit::Value& def) {
  {
    std::shared_lock lock(mu_);
    auto it = data_.find(token);
    if (it != data_.end()) return it->second->values.Get(key, def);
  }
  InitTokenBucket(token);
  return def;  // a fresh entry holds no value
}

toolkit::Value Sessions::Stored(const std::string& token, const std::string& key) {
  {
    std::shared_lock lock(mu_);
    auto it = data_.find(token);
    if (it != data_.end()) {
      const toolkit::Value* v = it->second->values.Find(key);
      return v ? *v : toolkit::Value();
    }
  }
  InitTokenBucket(token);
  return toolkit::Value();
}

Sessions::Snapshot Sessions::Read(const std::string& token) {
  for (int pass = 0; pass < 2; ++pass) {
    if (pass == 1) InitTokenBucket(token);
    std::shared_lock lock(mu_);
    auto it = data_.find(token);
    if (it != data_.end()) return Snapshot{it->second->values, writes_.load(std::memory_order_relaxed)};
  }
  return Snapshot{toolkit::M::Nil(), Writes()};  // dropped again at once: it reads as empty
}

size_t Sessions::Size() const {
  std::shared_lock lock(mu_);
  return data_.size();
}

void Sessions::Sweep(int64_t nowSeconds) {
  std::unique_lock lock(mu_);
  MakeRoomLocked(nowSeconds);
}

void Sessions::MakeRoomLocked(int64_t now) {
  lastSweep_ = now;
  if (std::erase_if(data_, [&](const auto& kv) { return now - kv.second->lastUse.load() > options_.idleLimitSeconds; }))
    WroteLocked();
  if (data_.size() < options_.maxSessions) return;
  // Still full: drop the least recently used tenth.
  std::vector<std::pair<int64_t, const std::string*>> uses;
  uses.reserve(data_.size());
  for (const auto& [token, e] : data_) uses.emplace_back(e->lastUse.load(), &token);
  size_t drop = std::max<size_t>(1, data_.size() / 10);
  std::nth_element(uses.begin(), uses.begin() + static_cast<std::ptrdiff_t>(drop - 1), uses.end());
  int64_t cutoff = uses[drop - 1].first;
  std::vector<std::string> victims;
  for (const auto& [t, tok] : uses)
    if (t <= cutoff && victims.size() < drop) victims.push_back(*tok);
  for (const auto& v : victims) data_.erase(v);
  if (!victims.empty()) WroteLocked();
}

std::optional<Cookie> CookieStore::Get(const HttpRequest* req, const std::string& name, const std::string& def) {
  {
    std::shared_lock lock(mu_);
    auto it = data_.find(name);
    if (it != data_.end()) return it->second;
  }
  if (req) {
    for (auto& [n, v] : RequestCookies(req->Headers)) {
      if (n != name) continue;
      Cookie c;
      c.Name = n;
      c.Value = v;
      return c;
    }
  }
  if (!def.empty()) Set(req, name, def, DefaultCookieExpireSeconds());
  return std::nullopt;
}

Cookie CookieStore::Set(const HttpRequest* req, const std::string& name, const std::string& value,
                        int64_t expiresAfterSeconds) {
  Cookie c;
  c.Name = name;
  c.Value = value;
  c.Path = "/";
  // The header gives the instant in GMT: the local zone (a look-up under the C library's lock) is not
  // asked for every request's session cookie.
  const int64_t nowNs =
      std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now().time_since_epoch()).count();
  c.Expires = toolkit::Time::Unix(0, nowNs).Add(toolkit::Duration{expiresAfterSeconds * toolkit::Duration::Second});
  if (req) {
    // An absolute request target names the host the cookie belongs to.
    const std::string& url = req->URL;
    size_t scheme = url.find("://");
    if (scheme != std::string::npos && url.find('/') > scheme) {
      size_t start = scheme + 3;
      size_t end = url.find_first_of("/?#", start);
      std::string host = url.substr(start, end == std::string::npos ? std::string::npos : end - start);
      size_t at = host.rfind('@');
      if (at != std::string::npos) host = host.substr(at + 1);
      if (!host.empty() && host.front() != '[') host = host.substr(0, host.find(':'));
      c.Domain = host;
    }
  }
  std::unique_lock lock(mu_);
  data_[name] = c;
  return c;
}

void CookieStore::Store(const Cookie& c) {
  std::unique_lock lock(mu_);
  data_[c.Name] = c;
}

bool CookieStore::Holds(const std::string& name, const std::string& value) const {
  std::shared_lock lock(mu_);
  auto it = data_.find(name);
  return it != data_.end() && it->second.Value == value;
}

std::map<std::string, Cookie> CookieStore::All() const {
  std::shared_lock lock(mu_);
  return data_;
}

}  // namespace wefta
