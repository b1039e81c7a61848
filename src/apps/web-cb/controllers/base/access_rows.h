// The rights of a session's roles on one menu entry, read from the access-control database's
// "acl_accessibility" rows: each of the 21 flags (three scopes of seven rights) is the union over the
// matching rows, AllowStatus that of the last row read (false when none matched). Safe from any thread.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "apps/web-cb/models/access.h"
#include "orm/data_context.h"
#include "toolkit/m.h"

namespace webcb::controllers {

// The merged rights of web-cb's roles among `groups` (appshared::RoleScope; the roles of other
// applications are passed over) for the access id, or, when `accessID` is empty and the page address is
// neither empty nor "#", for the rows whose "url" equals `pageAddress`. No roles match no row. None when
// the read fails.
std::optional<AccessibilityModel> ReadMergedAccess(const std::shared_ptr<orm::DataContext>& aclCtx,
                                                   const std::vector<std::string>& groups,
                                                   const std::string& accessID, const std::string& pageAddress);

// The map of the merged rights (AccessMap) for the same roles and entry; the caller's own copy.
// ReadMergedAccess and ReadAccessMap keep what they read while "acl_accessibility" is unchanged
// (dalven::StampedAnswers).
std::optional<toolkit::M> ReadAccessMap(const std::shared_ptr<orm::DataContext>& aclCtx,
                                        const std::vector<std::string>& groups, const std::string& accessID,
                                        const std::string& pageAddress);

// The same map, shared with every request that reads the same roles and entry: for a reader that only
// reads it (a page's view), never to be changed.
std::optional<toolkit::M> ReadSharedAccessMap(const std::shared_ptr<orm::DataContext>& aclCtx,
                                              const std::vector<std::string>& groups, const std::string& accessID,
                                              const std::string& pageAddress);

// The shared maps of several access ids over the same roles and page address, each as
// ReadSharedAccessMap gives it (none where its read failed), kept together: a page that hands several
// access maps to its view reads the table's stamp and the kept maps once.
std::vector<std::optional<toolkit::M>> ReadSharedAccessMaps(const std::shared_ptr<orm::DataContext>& aclCtx,
                                                           const std::vector<std::string>& groups,
                                                           const std::vector<std::string_view>& accessIDs,
                                                           const std::string& pageAddress);

// The merged rights as the pages read them: the record's JSON form as a map ("ID", "RoleID", ...,
// "AllowStatus", "Global", "Region", "Country" with the seven flags each).
toolkit::M AccessMap(const AccessibilityModel& merged);

}  // namespace webcb::controllers
