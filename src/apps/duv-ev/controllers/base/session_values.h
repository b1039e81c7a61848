// Readers of the framework-session values and request parts that the base controller's checks share.
// Internal to the controllers library. Thread-safe as the session table is.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "toolkit/value.h"

namespace wefta {
class WebContext;
}

namespace duvev::controllers::detail {

// The session's "group": an empty list when missing; none when it is present but no list of texts.
std::optional<std::vector<std::string>> SessionGroups(wefta::WebContext& k);
// The session's "group" as the session holds it, shared rather than copied (a check that only looks
// through the groups need not copy every text): a list of texts, or an absent value when missing;
// none when it is present but no list of texts. The session replaces the value, never changes it in
// place, so the list stays as read.
std::optional<toolkit::Value> HeldSessionGroups(wefta::WebContext& k);
// The texts of a list HeldSessionGroups gave (none for an absent value).
const toolkit::List& GroupItems(const toolkit::Value& held);
// A session text: empty when missing; none when present but of another type.
std::optional<std::string> SessionText(wefta::WebContext& k, const std::string& key);
// The query value, and whether the query holds the key at all.
std::optional<std::string> QueryValue(wefta::WebContext& k, const std::string& key);
// Whether the group is a role of the hosted application: "SS_APP_", the application id, and "_" and the
// role name (appshared::RoleScope::HostedApplication; the prefix in any letter case). An empty id has
// none.
bool IsRoleOfApplication(const std::string& group, const std::string& appID);
// Whether the group is a role of duv-ev itself: it begins with "SS_" but not with "SS_APP" (so is no
// hosted application's role; appshared::RoleScope::DuvEvItself).
bool IsDuvEvRole(const std::string& group);
// The text split at every occurrence of the separator.
std::vector<std::string> Split(const std::string& text, char sep);

}  // namespace duvev::controllers::detail
