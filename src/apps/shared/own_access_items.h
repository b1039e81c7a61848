// The access items a role save may write rights rows for: the application's own items of the access
// control's menu table ("acl_access"). A role save checks every posted row against them before it
// writes anything, so a role of one application never carries rights on another application's items.
// Stateless; safe from any thread.
#pragma once

#include <string>
#include <vector>

#include "apps/shared/role_application.h"
#include "dalven/connection.h"
#include "dalven/filter.h"
#include "toolkit/error.h"

namespace appshared {

// The message of a save refused for rows of other applications' access items, naming them.
std::string ForeignAccessMessage(const std::vector<std::string>& foreign);

// Empty when every access id is the "_id" of an "acl_access" item that meets `ownItems` (the saving
// application's items); otherwise the refusal (ForeignAccessMessage), or the read's error. An empty
// access id is no item's.
toolkit::Error CheckOwnAccessIDs(const dalven::ConnectionPtr& acl, const dalven::Filters& ownItems,
                                 const std::vector<std::string>& accessIDs);

// CheckOwnAccessIDs for a role of the application: every access id names one of the application's menu
// items (their "_id" begins with its menu prefix, account_admin.h MenuPrefix) or the logout entry
// "LOGOUT" that every application's roles carry.
toolkit::Error CheckRoleAccessIDs(const dalven::ConnectionPtr& acl, Application app,
                                  const std::vector<std::string>& accessIDs);

}  // namespace appshared
