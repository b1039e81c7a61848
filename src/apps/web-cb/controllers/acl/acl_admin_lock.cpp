#include "apps/web-cb/controllers/acl/acl_admin_lock.h"

#include "apps/shared/role_admin.h"
#include "apps/shared/store_reads.h"

namespace webcb::controllers {

std::string WithoutRolePrefix(const std::string& text) { return appshared::WithoutEvery(text, kWebcbRolePrefix); }

bool IsNotFoundError(const toolkit::Error& err) { return appshared::IsNotFound(err); }

}  // namespace webcb::controllers
