#include "apps/web-cb/controllers/acl/acl_admin_lock.h"

#include <algorithm>

#include "apps/shared/named_lock.h"
#include "apps/shared/role_admin.h"
#include "apps/shared/store_reads.h"

namespace webcb::controllers {

std::string WithoutRolePrefix(const std::string& text) { return appshared::WithoutEvery(text, kWebcbRolePrefix); }

bool IsNotFoundError(const toolkit::Error& err) { return appshared::IsNotFound(err); }

AdminLock::AdminLock(std::vector<std::string> names) {
  std::sort(names.begin(), names.end());
  names.erase(std::unique(names.begin(), names.end()), names.end());
  for (const std::string& name : names) mutexes_.push_back(appshared::NamedMutex("web-cb administration", name));
  for (auto& m : mutexes_) locks_.emplace_back(*m);
}

AdminLock::~AdminLock() {
  // Released in the reverse order of taking.
  while (!locks_.empty()) locks_.pop_back();
}

}  // namespace webcb::controllers
