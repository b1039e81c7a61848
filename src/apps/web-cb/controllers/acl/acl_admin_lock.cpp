#include "apps/web-cb/controllers/acl/acl_admin_lock.h"

#include <algorithm>
#include <map>

namespace webcb::controllers {

namespace {

std::mutex gAdminLocksGuard;
std::map<std::string, std::weak_ptr<std::mutex>> gAdminLocks;

std::shared_ptr<std::mutex> AdminMutex(const std::string& name) {
  std::lock_guard<std::mutex> guard(gAdminLocksGuard);
  for (auto it = gAdminLocks.begin(); it != gAdminLocks.end();)
    it = it->second.expired() ? gAdminLocks.erase(it) : std::next(it);
  auto& slot = gAdminLocks[name];
  auto m = slot.lock();
  if (!m) {
    m = std::make_shared<std::mutex>();
    slot = m;
  }
  return m;
}

}  // namespace

std::string WithoutRolePrefix(const std::string& text) {
  std::string out;
  for (size_t at = 0; at < text.size();) {
    if (text.compare(at, 3, kWebcbRolePrefix) == 0) at += 3;
    else out += text[at++];
  }
  return out;
}

bool IsNotFoundError(const toolkit::Error& err) { return err && err.Text().find("Not found") != std::string::npos; }

AdminLock::AdminLock(std::vector<std::string> names) {
  std::sort(names.begin(), names.end());
  names.erase(std::unique(names.begin(), names.end()), names.end());
  for (const std::string& name : names) mutexes_.push_back(AdminMutex(name));
  for (auto& m : mutexes_) locks_.emplace_back(*m);
}

AdminLock::~AdminLock() {
  // Released in the reverse order of taking.
  while (!locks_.empty()) locks_.pop_back();
}

}  // namespace webcb::controllers
