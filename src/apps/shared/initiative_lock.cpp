#include "apps/shared/initiative_lock.h"

#include <map>

namespace appshared {

namespace {

std::mutex gInitiativeLocksGuard;
// Locks in use; an entry whose lock nobody holds any more is dropped when the next one is taken.
std::map<std::string, std::weak_ptr<std::mutex>> gInitiativeLocks;

std::shared_ptr<std::mutex> InitiativeMutex(const std::string& name) {
  std::lock_guard<std::mutex> guard(gInitiativeLocksGuard);
  for (auto it = gInitiativeLocks.begin(); it != gInitiativeLocks.end();)
    it = it->second.expired() ? gInitiativeLocks.erase(it) : std::next(it);
  auto& slot = gInitiativeLocks[name];
  auto m = slot.lock();
  if (!m) {
    m = std::make_shared<std::mutex>();
    slot = m;
  }
  return m;
}

}  // namespace

InitiativeLock::InitiativeLock(const std::string& appID, const std::string& initiativeID)
    : mutex_(InitiativeMutex(appID + "#" + initiativeID)), lock_(*mutex_) {}

InitiativeLock::~InitiativeLock() = default;

}  // namespace appshared
