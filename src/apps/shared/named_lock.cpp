#include "apps/shared/named_lock.h"

#include <map>

namespace appshared {

namespace {

std::mutex gNamedLocksGuard;
// Locks in use; an entry whose lock nobody keeps any more is dropped when the next one is taken.
std::map<std::string, std::weak_ptr<std::mutex>> gNamedLocks;

}  // namespace

std::shared_ptr<std::mutex> NamedMutex(const std::string& space, const std::string& name) {
  const std::string key = space + '\x1f' + name;
  std::lock_guard<std::mutex> guard(gNamedLocksGuard);
  for (auto it = gNamedLocks.begin(); it != gNamedLocks.end();)
    it = it->second.expired() ? gNamedLocks.erase(it) : std::next(it);
  auto& slot = gNamedLocks[key];
  auto m = slot.lock();
  if (!m) {
    m = std::make_shared<std::mutex>();
    slot = m;
  }
  return m;
}

}  // namespace appshared
