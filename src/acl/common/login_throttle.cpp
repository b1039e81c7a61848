/*
 * Slows down repeated login attempts by keeping, per login id and per address, the times of recent
 * ones and deriving a wait from their number. Admit checks both logs and counts the attempt at
 * once, as if it had failed. The caller later passes the same time to Succeeded or Uncounted to
 * take it back; doing neither leaves it counted. One mutex guards the settings and both tables,
 * and the methods ending in Locked expect it to be held.
 */
#include "acl/common/login_throttle.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <vector>

namespace acl {
namespace {

constexpr toolkit::Duration kFirstWait{toolkit::Duration::Second};
// Attempts kept per key beyond the failures setting: past them every wait is the longest anyway.
constexpr size_t kKeptBeyond = 64;

}  // namespace

// The wait starts at one second and doubles with each further attempt, up to maxWait. With
// failures 5 and maxWait 60 s, 4 attempts give none, 5 give 1 s, 7 give 4 s, and 11 reach 64 s,
// cut to 60 s.
toolkit::Duration ThrottleWait(int64_t counted, const LoginThrottleSettings& settings) {
  if (settings.failures <= 0 || settings.maxWait.ns <= 0 || counted < settings.failures) return toolkit::Duration{};
  int64_t wait = kFirstWait.ns;
  // The test against half the maximum stops the doubling before int64 overflows, however large
  // maxWait is.
  for (int64_t n = settings.failures; n < counted && wait < settings.maxWait.ns && wait <= std::numeric_limits<int64_t>::max() / 2;
       ++n) wait *= 2;
  return toolkit::Duration{std::min(wait, settings.maxWait.ns)};
}

// Logs are kept, and waits are computed on demand, so new settings also apply to attempts already
// logged.
void LoginThrottle::Configure(const LoginThrottleSettings& settings) {
  std::lock_guard lock(mu_);
  settings_ = settings;
}

LoginThrottleSettings LoginThrottle::Settings() const {
  std::lock_guard lock(mu_);
  return settings_;
}

void LoginThrottle::Reset() {
  std::lock_guard lock(mu_);
  ids_.clear();
  addresses_.clear();
}

// Takes no lock itself; its callers hold mu_.
bool LoginThrottle::Enabled() const {
  return settings_.failures > 0 && settings_.maxWait.ns > 0 && settings_.window.ns > 0;
}

toolkit::Duration LoginThrottle::WaitLeftLocked(const Table& table, const std::string& key, toolkit::Time now) const {
  auto it = table.find(key);
  if (it == table.end()) return toolkit::Duration{};
  const toolkit::Time cutoff = now.Add(toolkit::Duration{-settings_.window.ns});
  int64_t counted = 0;
  toolkit::Time last;
  bool any = false;
  for (const toolkit::Time& t : it->second) {
    // An attempt exactly one window old no longer counts.
    if (!t.After(cutoff)) continue;
    ++counted;
    if (!any || t.After(last)) last = t;
    any = true;
  }
  toolkit::Duration wait = ThrottleWait(counted, settings_);
  if (wait.ns <= 0) return toolkit::Duration{};
  // The wait runs from the latest counted attempt: 4 s after one at 100 s leaves 3 s at 101 s.
  toolkit::Duration left{last.Add(wait).Sub(now).ns};
  return left.ns > 0 ? left : toolkit::Duration{};
}

toolkit::Duration LoginThrottle::WaitLeft(const std::string& loginId, const std::string& address,
                                          toolkit::Time now) const {
  std::lock_guard lock(mu_);
  if (!Enabled()) return toolkit::Duration{};
  toolkit::Duration byId = WaitLeftLocked(ids_, loginId, now);
  toolkit::Duration byAddress = address.empty() ? toolkit::Duration{} : WaitLeftLocked(addresses_, address, now);
  return byId.ns > byAddress.ns ? byId : byAddress;
}

void LoginThrottle::CountLocked(Table& table, const std::string& key, toolkit::Time now) {
  // Room is made before the new key goes in, so the sweep cannot remove it or invalidate the
  // reference taken next.
  if (table.size() >= kMaxKeys && table.find(key) == table.end()) MakeRoomLocked(table, now);
  Log& log = table[key];
  const toolkit::Time cutoff = now.Add(toolkit::Duration{-settings_.window.ns});
  while (!log.empty() && !log.front().After(cutoff)) log.pop_front();
  log.push_back(now);
  const size_t keep = static_cast<size_t>(settings_.failures) + kKeptBeyond;
  while (log.size() > keep) log.pop_front();
}

void LoginThrottle::TakeBackLocked(Table& table, const std::string& key, toolkit::Time at) {
  auto it = table.find(key);
  if (it == table.end()) return;
  Log& log = it->second;
  for (auto e = log.rbegin(); e != log.rend(); ++e) {
    if (e->Equal(at)) {
      // The base of the next reverse iterator points at the element e refers to. Only one entry
      // goes, even if others share its time, and the loop must end because erasing invalidates its
      // iterators.
      log.erase(std::next(e).base());
      break;
    }
  }
  if (log.empty()) table.erase(it);
}

void LoginThrottle::MakeRoomLocked(Table& table, toolkit::Time now) {
  // First the keys with nothing left in the window, then the longest quiet ones, down to nine tenths.
  const toolkit::Time cutoff = now.Add(toolkit::Duration{-settings_.window.ns});
  for (auto it = table.begin(); it != table.end();) {
    if (it->second.empty() || !it->second.back().After(cutoff))
      it = table.erase(it);
    else
      ++it;
  }
  const size_t target = kMaxKeys - kMaxKeys / 10;
  if (table.size() < target) return;
  std::vector<std::pair<int64_t, std::string>> byQuiet;
  byQuiet.reserve(table.size());
  // back() is valid because the pass above dropped the empty logs.
  for (const auto& [key, log] : table) byQuiet.emplace_back(log.back().UnixNano(), key);
  std::sort(byQuiet.begin(), byQuiet.end());
  for (size_t i = 0; i < byQuiet.size() && table.size() >= target; ++i) table.erase(byQuiet[i].second);
}

bool LoginThrottle::Admit(const std::string& loginId, const std::string& address, toolkit::Time now) {
  std::lock_guard lock(mu_);
  if (!Enabled()) return true;
  // Both keys are checked before either is counted, so a refused attempt leaves no trace and does
  // not lengthen the wait. Holding one lock throughout keeps parallel attempts from all passing
  // before any is counted.
  if (WaitLeftLocked(ids_, loginId, now).ns > 0) return false;
  if (!address.empty() && WaitLeftLocked(addresses_, address, now).ns > 0) return false;
  CountLocked(ids_, loginId, now);
  if (!address.empty()) CountLocked(addresses_, address, now);
  return true;
}

void LoginThrottle::Succeeded(const std::string& loginId, const std::string& address, toolkit::Time admittedAt) {
  std::lock_guard lock(mu_);
  // Success clears the id's whole log but takes back just this attempt from the address, whose
  // other attempts still count.
  ids_.erase(loginId);
  if (!address.empty()) TakeBackLocked(addresses_, address, admittedAt);
}

void LoginThrottle::Uncounted(const std::string& loginId, const std::string& address, toolkit::Time admittedAt) {
  std::lock_guard lock(mu_);
  TakeBackLocked(ids_, loginId, admittedAt);
  if (!address.empty()) TakeBackLocked(addresses_, address, admittedAt);
}

}  // namespace acl
