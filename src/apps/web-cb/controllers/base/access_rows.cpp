#include "apps/web-cb/controllers/base/access_rows.h"

#include "apps/shared/role_application.h"
#include "apps/shared/store_reads.h"
#include "dalven/filter.h"
#include "dalven/stamped_answers.h"
#include "toolkit/map_data.h"
#include "toolkit/types.h"
#include "toolkit/value.h"

namespace webcb::controllers {

namespace {

void MergeScope(const toolkit::M& row, const char* scope, AccessibilityValueModel& into) {
  toolkit::Value v = row.Get(scope);
  if (!v.IsMap()) return;
  const toolkit::M flags = v.AsM();
  const auto take = [&](const char* key, bool& target) { target = target || flags.Get(key).Bool(); };
  take("create", into.Create);
  take("read", into.Read);
  take("update", into.Update);
  take("delete", into.Delete);
  take("owned", into.Owned);
  take("curtain", into.Curtain);
  take("upload", into.Upload);
}

}  // namespace

namespace {

// The merged rights of a read and the map the pages are handed, worked out once per read.
struct KeptAccess {
  AccessibilityModel merged;
  toolkit::M map;
};

// A copy of the map and of the maps and lists within it: the kept map itself is never handed out, so
// that a caller that sets an entry changes only its own.
toolkit::Value CopyOfValue(const toolkit::Value& v);
toolkit::M CopyOfMap(const toolkit::M& m) {
  if (m.IsNil()) return m;
  std::vector<toolkit::MapEntry> entries;
  entries.reserve(m.Len());
  for (const toolkit::MapEntry& e : m.Entries()) entries.push_back(toolkit::MapEntry{e.key, CopyOfValue(e.value)});
  auto data = std::make_shared<toolkit::MapData>();
  data->Adopt(entries.begin(), entries.end());
  return toolkit::M(std::move(data));
}
toolkit::Value CopyOfValue(const toolkit::Value& v) {
  if (v.Type() == toolkit::types::PlainMap()) return toolkit::Value::PlainMap(CopyOfMap(v.AsM()));
  if (v.Type() == toolkit::types::M()) return toolkit::Value(CopyOfMap(v.AsM()));
  if (v.Type() == toolkit::types::List()) {
    toolkit::List items;
    items.reserve(v.Items().size());
    for (const toolkit::Value& item : v.Items()) items.push_back(CopyOfValue(item));
    return toolkit::Value(std::move(items));
  }
  return v;  // a text, number, flag or time: never changed in place
}

// A role of another application grants nothing here, whatever rights rows it carries.
std::vector<std::string> OwnAccessRoles(const std::vector<std::string>& sessionGroups) {
  return appshared::RoleScope::Whole(appshared::Application::WebCb).Own(sessionGroups);
}

// Whether an entry is read by its access id (otherwise by the page address), and the text it is read by.
bool ReadByAccessID(std::string_view accessID, const std::string& pageAddress) {
  return !accessID.empty() || pageAddress.empty() || pageAddress == "#";
}

// The roles' part of a kept answer's key.
std::string RolesKey(const std::vector<std::string>& groups) {
  std::string key;
  for (const std::string& g : groups) key.append(g).push_back('\x1f');
  return key;
}

std::optional<uint64_t> AccessStamp(const std::shared_ptr<orm::DataContext>& aclCtx) {
  static const std::string table = AccessibilityModel().TableName();
  return aclCtx->Connection->TableStamp(table);
}

// The merged rights and their map for web-cb's own roles `groups` (OwnAccessRoles); none when the read
// fails. Every page reads the rights of its access maps: the answer of an earlier request with the same
// roles and entry stands while "acl_accessibility" is unchanged (`stamp`).
std::optional<KeptAccess> ReadKeptOwnAccess(const std::shared_ptr<orm::DataContext>& aclCtx,
                                            const std::vector<std::string>& groups, std::string_view accessID,
                                            const std::string& pageAddress, std::optional<uint64_t> stamp) {
  if (groups.empty()) return KeptAccess{AccessibilityModel(), AccessMap(AccessibilityModel())};
  if (!aclCtx || !aclCtx->Connection) return std::nullopt;
  const bool byAccess = ReadByAccessID(accessID, pageAddress);
  const char* field = byAccess ? "accessid" : "url";
  const std::string wanted = byAccess ? std::string(accessID) : pageAddress;
  static dalven::StampedAnswers<KeptAccess> kept;
  std::string key = RolesKey(groups);
  key.append(field).push_back('\x1e');
  key.append(wanted);
  return kept.Get(key, stamp,
                  [&]() -> std::optional<KeptAccess> {
                    dalven::Filters filters{dalven::InList("roleid", toolkit::List(groups.begin(), groups.end())),
                                            dalven::Eq(field, wanted)};
                    auto [rows, err] = appshared::ReadAll(aclCtx->Connection, AccessibilityModel().TableName(), filters);
                    if (err) return std::nullopt;
                    AccessibilityModel merged;
                    for (const toolkit::M& row : rows) {
                      MergeScope(row, "global", merged.Global);
                      MergeScope(row, "region", merged.Region);
                      MergeScope(row, "country", merged.Country);
                      merged.AllowStatus = row.Get("allowstatus").Bool();
                    }
                    toolkit::M map = AccessMap(merged);
                    return KeptAccess{std::move(merged), std::move(map)};
                  });
}

std::optional<KeptAccess> ReadKeptAccess(const std::shared_ptr<orm::DataContext>& aclCtx,
                                         const std::vector<std::string>& sessionGroups, const std::string& accessID,
                                         const std::string& pageAddress) {
  const std::vector<std::string> groups = OwnAccessRoles(sessionGroups);
  if (groups.empty() || !aclCtx || !aclCtx->Connection) return ReadKeptOwnAccess(aclCtx, groups, accessID, pageAddress, {});
  return ReadKeptOwnAccess(aclCtx, groups, accessID, pageAddress, AccessStamp(aclCtx));
}

}  // namespace

std::optional<AccessibilityModel> ReadMergedAccess(const std::shared_ptr<orm::DataContext>& aclCtx,
                                                   const std::vector<std::string>& sessionGroups,
                                                   const std::string& accessID, const std::string& pageAddress) {
  std::optional<KeptAccess> kept = ReadKeptAccess(aclCtx, sessionGroups, accessID, pageAddress);
  if (!kept) return std::nullopt;
  return std::move(kept->merged);
}

std::optional<toolkit::M> ReadAccessMap(const std::shared_ptr<orm::DataContext>& aclCtx,
                                        const std::vector<std::string>& sessionGroups, const std::string& accessID,
                                        const std::string& pageAddress) {
  std::optional<KeptAccess> kept = ReadKeptAccess(aclCtx, sessionGroups, accessID, pageAddress);
  if (!kept) return std::nullopt;
  return CopyOfMap(kept->map);
}

std::optional<toolkit::M> ReadSharedAccessMap(const std::shared_ptr<orm::DataContext>& aclCtx,
                                              const std::vector<std::string>& sessionGroups,
                                              const std::string& accessID, const std::string& pageAddress) {
  std::optional<KeptAccess> kept = ReadKeptAccess(aclCtx, sessionGroups, accessID, pageAddress);
  if (!kept) return std::nullopt;
  return kept->map;
}

std::vector<std::optional<toolkit::M>> ReadSharedAccessMaps(const std::shared_ptr<orm::DataContext>& aclCtx,
                                                           const std::vector<std::string>& sessionGroups,
                                                           const std::vector<std::string_view>& accessIDs,
                                                           const std::string& pageAddress) {
  const std::vector<std::string> groups = OwnAccessRoles(sessionGroups);
  std::vector<std::optional<toolkit::M>> out;
  out.reserve(accessIDs.size());
  if (groups.empty() || !aclCtx || !aclCtx->Connection) {
    for (std::string_view id : accessIDs) {
      std::optional<KeptAccess> one = ReadKeptOwnAccess(aclCtx, groups, id, pageAddress, {});
      out.push_back(one ? std::optional<toolkit::M>(std::move(one->map)) : std::nullopt);
    }
    return out;
  }
  // The maps of every entry together, kept under the roles and the entries they were read for.
  using Maps = std::shared_ptr<const std::vector<toolkit::M>>;
  static dalven::StampedAnswers<Maps> kept;
  const std::optional<uint64_t> stamp = AccessStamp(aclCtx);
  std::string key = RolesKey(groups);
  for (std::string_view id : accessIDs) {
    key.push_back('\x1d');
    if (ReadByAccessID(id, pageAddress)) {
      key.append("accessid").push_back('\x1e');
      key.append(id);
    } else {
      key.append("url").push_back('\x1e');
      key.append(pageAddress);
    }
  }
  std::vector<std::optional<toolkit::M>> each;  // filled by a read that fails part-way
  std::optional<Maps> all = kept.Get(key, stamp, [&]() -> std::optional<Maps> {
    auto maps = std::make_shared<std::vector<toolkit::M>>();
    bool whole = true;
    for (std::string_view id : accessIDs) {
      std::optional<KeptAccess> one = ReadKeptOwnAccess(aclCtx, groups, id, pageAddress, stamp);
      whole = whole && one.has_value();
      each.push_back(one ? std::optional<toolkit::M>(one->map) : std::nullopt);
      if (one) maps->push_back(std::move(one->map));
    }
    if (!whole) return std::nullopt;  // not kept: the next page reads again
    return Maps(std::move(maps));
  });
  if (!all) return each;
  for (const toolkit::M& map : **all) out.emplace_back(map);
  return out;
}

toolkit::M AccessMap(const AccessibilityModel& merged) {
  toolkit::M out;
  if (toolkit::StructToM(toolkit::Value(merged), &out)) return toolkit::M();
  return out;
}

}  // namespace webcb::controllers
