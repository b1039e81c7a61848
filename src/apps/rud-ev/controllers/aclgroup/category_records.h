// What the group maintenance (aclgroup/) and the user-record routes of the login controller (acluser/)
// share: the application category ("appcategory") of a stored group or user, which the access control's
// records do not declare, and whether groups are part of the administration. Both read the
// access-control database through the base's AclCtx. Stateless; safe from any thread.
#pragma once

#include <string>
#include <vector>

#include "apps/rud-ev/controllers/base/base_controller.h"
#include "toolkit/error.h"

namespace wefta {
class WebContext;
}

namespace rudev::controllers {

// A stored record's category: whether the record is stored and its "appcategory" ("" when it has none).
struct StoredCategory {
  bool Found = false;
  std::string Category;
  toolkit::Error Err;  // the read failed
};
StoredCategory CategoryOf(const BaseController& base, const std::string& table, const std::string& id);

// Writes "appcategory" on the stored record (a new record of a category-scoped route).
toolkit::Error SetCategoryOf(const BaseController& base, const std::string& table, const std::string& id,
                             const std::string& category);

// Whether any of the groups is a stored group that is part of the administration ("ispartofadmin");
// true when the read fails, so that a doubt asks for an administrator.
bool AnyAdminGroup(const BaseController& base, const std::vector<std::string>& groups);

// The refusal of the category-scoped routes: a record of another category, or one that holds (or would
// hold) an administration group while the session's user is no administrator.
bool MayTouchRecord(const BaseController& base, wefta::WebContext& k, const StoredCategory& stored,
                    const std::vector<std::string>& adminCheckedGroups);

}  // namespace rudev::controllers
