#include "apps/web-cb/controllers/base/access_rows.h"

#include "apps/shared/role_application.h"
#include "apps/shared/store_reads.h"
#include "dalven/filter.h"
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

std::optional<AccessibilityModel> ReadMergedAccess(const std::shared_ptr<orm::DataContext>& aclCtx,
                                                   const std::vector<std::string>& sessionGroups,
                                                   const std::string& accessID, const std::string& pageAddress) {
  AccessibilityModel merged;
  // A role of another application grants nothing here, whatever rights rows it carries.
  const std::vector<std::string> groups = appshared::RoleScope::Whole(appshared::Application::WebCb).Own(sessionGroups);
  if (groups.empty()) return merged;
  if (!aclCtx || !aclCtx->Connection) return std::nullopt;
  dalven::Filters filters{dalven::InList("roleid", toolkit::List(groups.begin(), groups.end()))};
  if (!accessID.empty() || pageAddress.empty() || pageAddress == "#")
    filters.push_back(dalven::Eq("accessid", accessID));
  else
    filters.push_back(dalven::Eq("url", pageAddress));
  auto [rows, err] = appshared::ReadAll(aclCtx->Connection, AccessibilityModel().TableName(), filters);
  if (err) return std::nullopt;
  for (const toolkit::M& row : rows) {
    MergeScope(row, "global", merged.Global);
    MergeScope(row, "region", merged.Region);
    MergeScope(row, "country", merged.Country);
    merged.AllowStatus = row.Get("allowstatus").Bool();
  }
  return merged;
}

toolkit::M AccessMap(const AccessibilityModel& merged) {
  toolkit::M out;
  if (toolkit::StructToM(toolkit::Value(merged), &out)) return toolkit::M();
  return out;
}

}  // namespace webcb::controllers
