// The rights of rud-ev's roles on one menu entry, read from the access-control database: the roles of a
// session that are rud-ev's groups ("acl_groups" listing "rud-ev" among their applications), and their
// "acl_accessibility" rows merged into one rights record. Safe from any thread.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "orm/data_context.h"
#include "toolkit/m.h"

namespace rudev::controllers {

// The roles of `roles` that are groups of the application `appName` (their "applications" list holds
// it) and, when `adminOnly`, part of its administration ("ispartofadmin" true). None when the read fails.
std::optional<std::vector<std::string>> ApplicationGroups(const std::shared_ptr<orm::DataContext>& aclCtx,
                                                          const std::vector<std::string>& roles,
                                                          const std::string& appName, bool adminOnly);

// The merged rights record of `roles` for the access id, or, when the access id is empty and the page
// address is neither empty nor "#", for the rows whose "url" equals the page address. Each of the 21
// flags (three scopes of Create, Read, Update, Delete, Owned, Curtain, Upload) is the union over the rows;
// "Masked" stays false; "ID" and "AllowStatus" are the last row's; the other texts stay empty. No roles
// match no row. The nil map when the read fails.
toolkit::M ReadMergedAccess(const std::shared_ptr<orm::DataContext>& aclCtx, const std::vector<std::string>& roles,
                            const std::string& accessID, const std::string& pageAddress);

// The same record shared with other requests while the rights rows are unchanged: for readers that never
// change it (the page frame's rights maps).
toolkit::M ReadSharedMergedAccess(const std::shared_ptr<orm::DataContext>& aclCtx,
                                  const std::vector<std::string>& roles, const std::string& accessID,
                                  const std::string& pageAddress);

// The all-false rights record ("ID" and the texts empty).
toolkit::M EmptyAccess();

}  // namespace rudev::controllers
