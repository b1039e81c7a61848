#include "apps/shared/named_lock.h"

#include <algorithm>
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

NamedLocks::NamedLocks(const std::string& space, std::vector<std::string> names) {
  std::sort(names.begin(), names.end());
  names.erase(std::unique(names.begin(), names.end()), names.end());
  for (const std::string& name : names) mutexes_.push_back(NamedMutex(space, name));
  for (auto& m : mutexes_) m->lock();
}

NamedLocks::~NamedLocks() {
  for (auto it = mutexes_.rbegin(); it != mutexes_.rend(); ++it) (*it)->unlock();
}

}  // namespace appshared
