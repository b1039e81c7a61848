// The login throttle: slows the guessing of passwords by counting refused logins per login id and
// per client address.
//
// Once a login id, or a client address, has `failures` refused logins within the last `window`, each
// further attempt for it must wait: one second after the last counted attempt for the first one, then
// twice as long for each further failure, never more than `maxWait`. An attempt made before its wait
// is over is refused at once, without looking at the password (the correct one included), and is not
// counted; nothing ever blocks a thread to make the caller wait, so attempts in any number cost no
// server thread and no password-hash work. Failures older than the window no longer count, so no
// account is locked out for good; a successful login forgets the failures of its login id.
//
// An admitted attempt is counted as a failure from the moment it is admitted, so that attempts sent at
// the same time cannot all pass before the first of them is refused; the caller settles it afterwards
// (Succeeded, or Uncounted when no password was checked).
//
// Unknown login ids are counted exactly like existing ones. The table holds at most a bounded number of
// ids and addresses (the longest quiet ones are forgotten first). All members may be called from any
// number of threads at once.
#pragma once

#include <cstddef>
#include <deque>
#include <mutex>
#include <string>
#include <unordered_map>

#include "toolkit/time.h"

namespace acl {

struct LoginThrottleSettings {
  // Refused logins within the window after which attempts must wait; 0 or less: never wait.
  int failures = 5;
  toolkit::Duration window{15 * toolkit::Duration::Minute};
  // The longest wait; 0 or less: never wait.
  toolkit::Duration maxWait{30 * toolkit::Duration::Second};
};

// The wait after the last attempt of a login id or address with `counted` failures within the window:
// zero below the settings' failures, then 1 s, 2 s, 4 s, ... up to maxWait.
toolkit::Duration ThrottleWait(int64_t counted, const LoginThrottleSettings& settings);

class LoginThrottle {
 public:
  // The ids and addresses the table holds at most, each.
  static constexpr size_t kMaxKeys = 100000;

  void Configure(const LoginThrottleSettings& settings);
  LoginThrottleSettings Settings() const;
  // Forgets every counted attempt.
  void Reset();

  // Whether an attempt for the login id from the address (empty: not known) may be checked now;
  // when it may, it is counted as a failure at `now` until settled. A refused attempt changes nothing.
  bool Admit(const std::string& loginId, const std::string& address, toolkit::Time now);
  // The admitted attempt at `admittedAt` logged in: the login id's failures are forgotten and the
  // attempt no longer counts for the address.
  void Succeeded(const std::string& loginId, const std::string& address, toolkit::Time admittedAt);
  // The admitted attempt at `admittedAt` checked no password (the store failed, the feature was off,
  // ...): it no longer counts.
  void Uncounted(const std::string& loginId, const std::string& address, toolkit::Time admittedAt);

  // The time an attempt for the login id from the address would still have to wait at `now` (zero:
  // none); counts nothing.
  toolkit::Duration WaitLeft(const std::string& loginId, const std::string& address, toolkit::Time now) const;

 private:
  using Log = std::deque<toolkit::Time>;  // counted attempts, oldest first
  using Table = std::unordered_map<std::string, Log>;

  bool Enabled() const;
  toolkit::Duration WaitLeftLocked(const Table& table, const std::string& key, toolkit::Time now) const;
  void CountLocked(Table& table, const std::string& key, toolkit::Time now);
  static void TakeBackLocked(Table& table, const std::string& key, toolkit::Time at);
  void MakeRoomLocked(Table& table, toolkit::Time now);

  mutable std::mutex mu_;
  LoginThrottleSettings settings_;
  Table ids_;
  Table addresses_;
};

}  // namespace acl
