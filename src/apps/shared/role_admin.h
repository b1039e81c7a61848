// What the role administrations of web-cb and rud-ev share over the access-control database: the list
// of the application's roles with whether an account holds each, and the role workbook (the role id
// without the prefix, an empty description and the permission text of its rights rows, under the role
// workbook family's title and header rows) saved in the download folder under a name of its own.
//
// Stateless; safe from any thread.
#pragma once

#include <string>
#include <utility>

#include "dalven/connection.h"
#include "toolkit/error.h"
#include "toolkit/value.h"

namespace appshared {

// The text with every occurrence of `part` taken out, read from the left.
std::string WithoutEvery(const std::string& text, const std::string& part);

// The stored roles whose id begins with the prefix (letter case aside), as stored, each with
// "IsAvailableUser": whether some account ("acl_users") holds it; a list.
std::pair<toolkit::Value, toolkit::Error> RolesWithHolders(const dalven::ConnectionPtr& acl, const std::string& prefix);

// Writes the role workbook of the roles whose id begins with the prefix, titled for `appName` ("PXQ CB")
// and the user, into the download folder with exclusive create; the file name written. A failure writes
// no file.
std::pair<std::string, toolkit::Error> SaveRoleWorkbook(const dalven::ConnectionPtr& acl, const std::string& prefix,
                                                        const std::string& appName, const std::string& userName,
                                                        const std::string& downloadPath);

}  // namespace appshared
