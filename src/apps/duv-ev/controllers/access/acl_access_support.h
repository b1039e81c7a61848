// What the access-administration routes of AclController share: the payload as a free map with keys
// found in any letter case, and plain reads of the access-control store. Internal to the controllers
// library.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "apps/duv-ev/controllers/base/store_reads.h"
#include "dalven/connection.h"
#include "dalven/cursor.h"
#include "dalven/filter.h"
#include "dalven/query.h"
#include "toolkit/error.h"
#include "toolkit/m.h"
#include "toolkit/value.h"

namespace wefta {
class WebContext;
}

namespace duvev::controllers {
class BaseController;
}

namespace duvev::controllers::acladmin {

// The request's JSON body as a map; an absent M when the body is no JSON object.
toolkit::M PayloadMap(wefta::WebContext& k);
// The value of the first key equal to `key` in any letter case; absent when there is none.
toolkit::Value Lookup(const toolkit::M& m, const std::string& key);
// A looked-up value that must be text when present: none when absent, the text otherwise; a value of
// another kind throws (the failure guard answers it).
std::optional<std::string> TextOf(const toolkit::M& m, const std::string& key);

// Whether the signed-in user may change records of the hosted application `appID`: it is the
// application of the request's page key (PageKey), the one the
// rights gate checked, or one whose current role the user holds as an administrator ("Root").
bool InReach(const BaseController& b, wefta::WebContext& k, const std::string& appID);
// Whether a record's application entries are all within reach: "duv-ev#<id>" when InReach(id), "duv-ev"
// itself for a duv-ev administrator only; an entry of any other application never is. An empty list is.
bool ApplicationsInReach(const BaseController& b, wefta::WebContext& k, const std::vector<std::string>& applications);

// Whether the group is one duv-ev's user administration gives and takes: a role of duv-ev (of itself or
// of a hosted application, appshared::RoleBelongsTo) or the productivity pseudo-group
// "GROUP_PRODUCTIVITY", which the reconciliation keeps and any user manager gives. Every other group
// belongs to another application.
bool OwnGroup(const std::string& group);

// The text with every occurrence of `what` removed.
std::string RemoveAll(std::string text, const std::string& what);

// "ENABLED" or "DISABLED".
inline std::string Flag(bool on) { return on ? "ENABLED" : "DISABLED"; }

}  // namespace duvev::controllers::acladmin
