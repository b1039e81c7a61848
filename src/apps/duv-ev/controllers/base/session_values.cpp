/*
 * Reads session and query values so that a missing value and one of the wrong type stay distinct:
 * missing gives an empty result, a wrong type gives none. HeldSessionGroups checks the group list
 * once, and GroupItems and SessionGroups build on its result. The role tests hand the group text
 * to the shared role scopes.
 */
#include "apps/duv-ev/controllers/base/session_values.h"

#include "apps/shared/role_application.h"
#include "toolkit/json.h"
#include "toolkit/m.h"
#include "wefta/http.h"
#include "wefta/web_context.h"

namespace duvev::controllers::detail {

std::optional<toolkit::Value> HeldSessionGroups(wefta::WebContext& k) {
  toolkit::Value v = k.Session("group");
  if (v.IsAbsent() || v.IsNil()) return toolkit::Value();
  if (!v.IsList()) return std::nullopt;
  for (const auto& item : v.Items())
    if (!item.IsString()) return std::nullopt;
  return v;
}

// Gives a reference, so the held value must outlive its use; the static empty list serves the
// absent case.
const toolkit::List& GroupItems(const toolkit::Value& held) {
  static const toolkit::List kNone;
  return held.IsList() ? held.Items() : kNone;
}

std::optional<std::vector<std::string>> SessionGroups(wefta::WebContext& k) {
  auto held = HeldSessionGroups(k);
  if (!held) return std::nullopt;
  std::vector<std::string> out;
  for (const auto& item : GroupItems(*held)) out.push_back(item.Str());
  return out;
}

std::optional<std::string> SessionText(wefta::WebContext& k, const std::string& key) {
  toolkit::Value v = k.Session(key);
  if (v.IsAbsent() || v.IsNil()) return std::string();
  if (!v.IsString()) return std::nullopt;
  return v.Str();
}

std::optional<std::string> QueryValue(wefta::WebContext& k, const std::string& key) {
  // Looking through the key names first tells "key=" (an empty text) from a query without the key
  // (none).
  for (const auto& name : k.QueryKeys())
    if (name == key) return k.Query(key);
  return std::nullopt;
}

// Empty pieces are kept: "a##b" gives "a", "" and "b". An empty text gives one empty piece, so the
// result is never empty.
std::vector<std::string> Split(const std::string& text, char sep) {
  std::vector<std::string> out;
  size_t start = 0;
  for (;;) {
    size_t end = text.find(sep, start);
    out.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return out;
}

bool IsRoleOfApplication(const std::string& group, const std::string& appID) {
  return appshared::RoleScope::HostedApplication(appID).Holds(group);
}

bool IsDuvEvRole(const std::string& group) {
  static const appshared::RoleScope kDuvEvItself = appshared::RoleScope::DuvEvItself();
  return kDuvEvItself.Holds(group);
}

}  // namespace duvev::controllers::detail
