/*
 * Reads loosely keyed JSON payloads and decides whether a user may change records of given
 * applications. PayloadMap yields the map that TextOf searches through Lookup, so a missing body
 * and a missing key both end as "no value". ApplicationsInReach strips the "duv-ev#" prefix from
 * an entry and asks InReach about the id behind it; one refused entry refuses the whole list.
 */
#include "apps/duv-ev/controllers/access/acl_access_support.h"

#include <stdexcept>

#include "apps/duv-ev/controllers/base/base_controller.h"
#include "apps/duv-ev/controllers/base/session_values.h"
#include "apps/shared/role_application.h"
#include "toolkit/json.h"
#include "wefta/http.h"
#include "wefta/web_context.h"

namespace duvev::controllers::acladmin {

toolkit::M PayloadMap(wefta::WebContext& k) {
  if (!k.Request || k.Request->Body.empty()) return toolkit::M::Nil();
  const wefta::JsonBodyTree& body = k.JsonBody();
  if (body.Err || !body.Tree.IsMap()) return toolkit::M::Nil();
  return body.Tree.AsM();
}

toolkit::Value Lookup(const toolkit::M& m, const std::string& key) {
  if (m.IsNil()) return toolkit::Value();
  // An exact key wins over an earlier one that differs only in letter case.
  if (const toolkit::Value* exact = m.Find(key)) return *exact;
  for (const auto& e : m.Entries())
    if (wefta::EqualFold(e.key, key)) return e.value;
  return toolkit::Value();
}

std::optional<std::string> TextOf(const toolkit::M& m, const std::string& key) {
  toolkit::Value v = Lookup(m, key);
  if (v.IsAbsent()) return std::nullopt;
  if (!v.IsString()) throw std::runtime_error("the value of \"" + key + "\" is not a text");
  return v.Str();
}

bool OwnGroup(const std::string& group) {
  return group == "GROUP_PRODUCTIVITY" || appshared::RoleBelongsTo(group, appshared::Application::DuvEv);
}

bool InReach(const BaseController& b, wefta::WebContext& k, const std::string& appID) {
  if (appID.empty()) return false;
  std::optional<std::string> key = b.PageKey(k);
  if (key && !key->empty() && b.Open(*key).first == appID) return true;
  return b.IsRoot(k, appID);
}

bool ApplicationsInReach(const BaseController& b, wefta::WebContext& k, const std::vector<std::string>& applications) {
  const std::string prefix = b.APP_NAME + "#";
  for (const auto& entry : applications) {
    // duv-ev's own entry is duv-ev's own administration.
    if (entry == b.APP_NAME) {
      if (!b.IsDuvEvAdministrator(k)) return false;
      continue;
    }
    // "duv-ev#5f" passes "5f" on to InReach; "duv-evx#5f" lacks the prefix and is refused.
    if (entry.rfind(prefix, 0) != 0 || !InReach(b, k, entry.substr(prefix.size()))) return false;
  }
  return true;
}

std::string RemoveAll(std::string text, const std::string& what) {
  // An empty text is found at any position and erases nothing, so the loop would never end.
  if (what.empty()) return text;
  size_t pos = 0;
  while ((pos = text.find(what, pos)) != std::string::npos) text.erase(pos, what.size());
  return text;
}

}  // namespace duvev::controllers::acladmin
