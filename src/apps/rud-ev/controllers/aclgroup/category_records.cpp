#include "apps/rud-ev/controllers/aclgroup/category_records.h"

#include "apps/rud-ev/controllers/base/page_frame.h"
#include "apps/shared/store_reads.h"
#include "dalven/filter.h"
#include "dalven/query.h"
#include "toolkit/m.h"
#include "wefta/output_type.h"
#include "wefta/web_context.h"

namespace rudev::controllers {

namespace {

dalven::ConnectionPtr AclConnectionOf(const BaseController& base) {
  return base.AclCtx ? base.AclCtx->Connection : nullptr;
}

}  // namespace

StoredCategory CategoryOf(const BaseController& base, const std::string& table, const std::string& id) {
  StoredCategory out;
  auto [rows, err] = appshared::ReadAll(AclConnectionOf(base), table, {dalven::Eq("_id", id)}, {}, {"appcategory"});
  if (err) {
    out.Err = err;
    return out;
  }
  if (rows.empty()) return out;
  out.Found = true;
  const toolkit::Value* v = rows.front().Find("appcategory");
  if (v && v->IsString()) out.Category = v->Str();
  return out;
}

toolkit::Error SetCategoryOf(const BaseController& base, const std::string& table, const std::string& id,
                             const std::string& category) {
  dalven::ConnectionPtr conn = AclConnectionOf(base);
  if (!conn) return toolkit::Error("No connection");
  auto q = conn->NewQuery()->From(table)->Where(dalven::Eq("_id", toolkit::Value(id)))->Update();
  q->SetConfig(dalven::SettingUpsert, toolkit::Value(false));
  auto [matched, err] = q->ExecOut(toolkit::M{{"data", toolkit::Value(toolkit::M{{"appcategory", category}})}});
  q->Close();
  return err;
}

bool AnyAdminGroup(const BaseController& base, const std::vector<std::string>& groups) {
  if (groups.empty()) return false;
  toolkit::List ids(groups.begin(), groups.end());
  auto [rows, err] = appshared::ReadAll(AclConnectionOf(base), "acl_groups",
                                        {dalven::InList("_id", ids), dalven::Eq("ispartofadmin", true)}, {}, {"_id"});
  return err || !rows.empty();
}

void UseJsonOutput(wefta::WebContext& k) { k.Config.OutputType = wefta::OutputJson; }

toolkit::Value RenderCategoryPage(const BaseController& base, wefta::WebContext& k, const std::string& title) {
  static const PageFrame kCategoryPage{.Includes = {"metric-upload.html", "clarity-upload.html"}};
  return RenderPage(base, k, kCategoryPage, [&](toolkit::M& data) {
    k.Config.NoLog = true;
    data.Set("PageTitle", title);
  });
}

bool MayTouchRecord(const BaseController& base, wefta::WebContext& k, const StoredCategory& stored,
                    const std::vector<std::string>& adminCheckedGroups) {
  if (stored.Found && stored.Category != base.GetPrefix(k)) return false;
  if (AnyAdminGroup(base, adminCheckedGroups) && !base.IsAdministrator(k)) return false;
  return true;
}

}  // namespace rudev::controllers
