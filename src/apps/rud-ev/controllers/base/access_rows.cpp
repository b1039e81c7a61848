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

namespace {

// The merged flags of a role set's rows for one access id or page address.
struct MergedRows {
  ScopeFlags global, region, country;
  std::string id;
  bool allow = false;
  toolkit::M shared;  // the record built once, handed to readers that only read it
};

toolkit::M AccessRecord(const MergedRows& m) {
  toolkit::M out = EmptyAccess();
  out.Set("ID", toolkit::Value(m.id));
  out.Set("AllowStatus", toolkit::Value(m.allow));
  out.Set("Global", toolkit::Value(ScopeMap(m.global)));
  out.Set("Region", toolkit::Value(ScopeMap(m.region)));
  out.Set("Country", toolkit::Value(ScopeMap(m.country)));
  return out;
}

// The kept merge of the rows (see ReadMergedAccess), none when the read fails.
std::optional<MergedRows> KeptMergedRows(const std::shared_ptr<orm::DataContext>& aclCtx,
                                         const std::vector<std::string>& roles, const std::string& accessID,
                                         const std::string& pageAddress) {
  const bool byAccessID = !accessID.empty() || pageAddress.empty() || pageAddress == "#";
  // The rows merged for an earlier request with the same roles and the same access id (or page address),
  // while "acl_accessibility" is unchanged: a page asks several access ids, every gated route one, and a
  // changed right is read again at the next request. The roles come from the session, so a change of an
  // account's groups is a new key.
  static dalven::StampedAnswers<MergedRows> kept;
  std::string key = byAccessID ? "a\x1f" + accessID : "u\x1f" + pageAddress;
  for (const std::string& role : roles) key += '\x1e' + role;
  return kept.Get(key, aclCtx->Connection->TableStamp("acl_accessibility"), [&]() -> std::optional<MergedRows> {
    dalven::Filters filters{dalven::InList("roleid", toolkit::List(roles.begin(), roles.end()))};
    if (byAccessID)
      filters.push_back(dalven::Eq("accessid", toolkit::Value(accessID)));
    else
      filters.push_back(dalven::Eq("url", toolkit::Value(pageAddress)));
    auto [rows, err] = appshared::ReadAll(aclCtx->Connection, "acl_accessibility", filters);
    if (err) return std::nullopt;
    MergedRows m;
    for (const toolkit::M& row : rows) {
      MergeScope(row, "global", m.global);
      MergeScope(row, "region", m.region);
      MergeScope(row, "country", m.country);
      const toolkit::Value a = row.Get("allowstatus");
      m.allow = a.Kind() == toolkit::Kind::Bool && a.Bool();
      m.id = toolkit::ToString(row.Get("_id"));
    }
    m.shared = AccessRecord(m);
    return m;
  });
}

}  // namespace

toolkit::M ReadMergedAccess(const std::shared_ptr<orm::DataContext>& aclCtx, const std::vector<std::string>& roles,
                            const std::string& accessID, const std::string& pageAddress) {
  if (roles.empty()) return EmptyAccess();
  if (!aclCtx || !aclCtx->Connection) return toolkit::M::Nil();
  std::optional<MergedRows> merged = KeptMergedRows(aclCtx, roles, accessID, pageAddress);
  // A new map every call: callers may change what they are given.
  return merged ? AccessRecord(*merged) : toolkit::M::Nil();
}

toolkit::M ReadSharedMergedAccess(const std::shared_ptr<orm::DataContext>& aclCtx,
                                  const std::vector<std::string>& roles, const std::string& accessID,
                                  const std::string& pageAddress) {
  if (roles.empty()) {
    static const toolkit::M none = EmptyAccess();
    return none;
  }
  if (!aclCtx || !aclCtx->Connection) return toolkit::M::Nil();
  std::optional<MergedRows> merged = KeptMergedRows(aclCtx, roles, accessID, pageAddress);
  return merged ? merged->shared : toolkit::M::Nil();
}

}  // namespace rudev::controllers
