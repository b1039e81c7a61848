#include "apps/rud-ev/controllers/base/access_rows.h"

#include "apps/shared/store_reads.h"
#include "dalven/filter.h"
#include "dalven/stamped_answers.h"
#include "toolkit/convert.h"
#include "toolkit/value.h"

namespace rudev::controllers {

namespace {

// The stored flag names of a scope and the record's names for them, in the record's order.
constexpr std::pair<const char*, const char*> kFlags[] = {
    {"create", "Create"}, {"read", "Read"},       {"update", "Update"}, {"delete", "Delete"},
    {"owned", "Owned"},   {"curtain", "Curtain"}, {"masked", "Masked"}, {"upload", "Upload"}};

struct ScopeFlags {
  bool on[8] = {};
};

void MergeScope(const toolkit::M& row, const char* scope, ScopeFlags& into) {
  toolkit::Value v = row.Get(scope);
  if (!v.IsMap()) return;
  const toolkit::M flags = v.AsM();
  for (size_t i = 0; i < std::size(kFlags); ++i) {
    if (std::string(kFlags[i].second) == "Masked") continue;  // never merged
    const toolkit::Value f = flags.Get(kFlags[i].first);
    into.on[i] = into.on[i] || (f.Kind() == toolkit::Kind::Bool && f.Bool());
  }
}

toolkit::M ScopeMap(const ScopeFlags& s) {
  toolkit::M out;
  for (size_t i = 0; i < std::size(kFlags); ++i) out.Set(kFlags[i].second, toolkit::Value(s.on[i]));
  return out;
}

}  // namespace

std::optional<std::vector<std::string>> ApplicationGroups(const std::shared_ptr<orm::DataContext>& aclCtx,
                                                          const std::vector<std::string>& roles,
                                                          const std::string& appName, bool adminOnly) {
  if (roles.empty()) return std::vector<std::string>{};
  if (!aclCtx || !aclCtx->Connection) return std::nullopt;
  // The answer of an earlier request with the same roles, while "acl_groups" is unchanged: every gate,
  // user and administrator check of a request asks it.
  static dalven::StampedAnswers<std::vector<std::string>> kept;
  std::string key = appName + (adminOnly ? "\x1f" "1" : "\x1f" "0");
  for (const std::string& role : roles) key += '\x1f' + role;
  return kept.Get(key, aclCtx->Connection->TableStamp("acl_groups"),
                  [&]() -> std::optional<std::vector<std::string>> {
                    dalven::Filters filters{dalven::InList("_id", toolkit::List(roles.begin(), roles.end())),
                                            dalven::Eq("applications", toolkit::Value(appName))};
                    if (adminOnly) filters.push_back(dalven::Eq("ispartofadmin", toolkit::Value(true)));
                    auto [rows, err] = appshared::ReadAll(aclCtx->Connection, "acl_groups", filters);
                    if (err) return std::nullopt;
                    std::vector<std::string> found;
                    for (const std::string& role : roles)
                      for (const toolkit::M& g : rows)
                        if (toolkit::ToString(g.Get("_id")) == role) {
                          found.push_back(role);
                          break;
                        }
                    return found;
                  });
}

toolkit::M EmptyAccess() {
  const ScopeFlags none;
  return toolkit::M{{"ID", std::string()},       {"RoleID", std::string()}, {"AccessID", std::string()},
                    {"Title", std::string()},    {"Url", std::string()},    {"ParentID", std::string()},
                    {"AllowStatus", false},      {"Global", toolkit::Value(ScopeMap(none))},
                    {"Region", toolkit::Value(ScopeMap(none))}, {"Country", toolkit::Value(ScopeMap(none))}};
}

toolkit::M ReadMergedAccess(const std::shared_ptr<orm::DataContext>& aclCtx, const std::vector<std::string>& roles,
                            const std::string& accessID, const std::string& pageAddress) {
  if (roles.empty()) return EmptyAccess();
  if (!aclCtx || !aclCtx->Connection) return toolkit::M::Nil();
  dalven::Filters filters{dalven::InList("roleid", toolkit::List(roles.begin(), roles.end()))};
  if (!accessID.empty() || pageAddress.empty() || pageAddress == "#")
    filters.push_back(dalven::Eq("accessid", toolkit::Value(accessID)));
  else
    filters.push_back(dalven::Eq("url", toolkit::Value(pageAddress)));
  auto [rows, err] = appshared::ReadAll(aclCtx->Connection, "acl_accessibility", filters);
  if (err) return toolkit::M::Nil();
  ScopeFlags global, region, country;
  std::string id;
  bool allow = false;
  for (const toolkit::M& row : rows) {
    MergeScope(row, "global", global);
    MergeScope(row, "region", region);
    MergeScope(row, "country", country);
    const toolkit::Value a = row.Get("allowstatus");
    allow = a.Kind() == toolkit::Kind::Bool && a.Bool();
    id = toolkit::ToString(row.Get("_id"));
  }
  toolkit::M merged = EmptyAccess();
  merged.Set("ID", toolkit::Value(id));
  merged.Set("AllowStatus", toolkit::Value(allow));
  merged.Set("Global", toolkit::Value(ScopeMap(global)));
  merged.Set("Region", toolkit::Value(ScopeMap(region)));
  merged.Set("Country", toolkit::Value(ScopeMap(country)));
  return merged;
}

}  // namespace rudev::controllers
