// The reads of the applications' user administration: the accounts ("acl_users") holding one of an
// application's roles, one account, and the references of the user form. Answers never carry the stored
// password hash ("password" left out of stored rows, empty in the blank record). Stateless; safe from any
// thread.
#pragma once

#include <string>
#include <utility>

#include "dalven/connection.h"
#include "dalven/filter.h"
#include "toolkit/error.h"
#include "toolkit/m.h"
#include "toolkit/value.h"

namespace appshared {

// Every account holding a group that begins with the prefix (any letter case: the store's starts-with
// filter), as stored, in the store's order, without "password".
std::pair<toolkit::List, toolkit::Error> AccountsWithRoles(const dalven::ConnectionPtr& acl, const std::string& rolePrefix);

// The first account the filters select, as stored, without "password"; the read's error (the data
// layer's "Not found" when there is none).
std::pair<toolkit::Value, toolkit::Error> AccountWithoutPassword(const dalven::ConnectionPtr& acl,
                                                                 const dalven::Filters& filters);

// The references of the user form: "GroupList" (the roles whose id begins with groupPrefix, whole, in the
// store's order), "RegionList" (the application database's "Region" by "Country") and "UserData" (a blank
// account under its JSON keys).
std::pair<toolkit::M, toolkit::Error> UserFormReferences(const dalven::ConnectionPtr& acl, const dalven::ConnectionPtr& app,
                                                         const std::string& groupPrefix);

}  // namespace appshared
