#include "apps/duv-ev/webext/admin_seed.h"

#include <algorithm>
#include <vector>

#include "acl/v2/acl.h"
#include "dalven/cursor.h"
#include "dalven/filter.h"
#include "dalven/query.h"
#include "toolkit/m.h"

namespace duvev::webext {

namespace {

template <class T>
toolkit::Error ReadAll(const T& model, const dalven::FilterPtr& filter, std::vector<T>* out) {
  auto [cur, err] = acl::v2::Find(model, filter);
  if (err) return err;
  toolkit::Error ferr = cur->Fetch(out, 0, true);
  cur->Close();
  return ferr;
}

// Whether the table holds a record matching the filter (null: any record).
std::pair<bool, toolkit::Error> SeedTableHolds(const dalven::ConnectionPtr& conn, const std::string& table,
                                               const dalven::FilterPtr& where) {
  auto q = conn->NewQuery()->From(table);
  if (where) q = q->Where(where);
  auto [cur, err] = q->Take(1)->Cursor();
  if (err) return {false, err};
  std::vector<toolkit::M> rows;
  toolkit::Error ferr = cur->Fetch(&rows, 0, true);
  cur->Close();
  return {!rows.empty(), ferr};
}

toolkit::Error SeedInsert(const dalven::ConnectionPtr& conn, const std::string& table, const toolkit::M& doc) {
  return conn->NewQuery()->From(table)->Insert()->Exec(toolkit::M{{"data", toolkit::Value(doc)}});
}

struct SeedModule {
  const char* path;
  const char* name;
};

// An access item a page's rights checks read, shipped as a tab module ("tabular_dependency") under the
// page module it belongs to: a new application that takes the page gets the item "SS_APP_<id>_<PARAM>",
// which the access page offers as a rights row of every role.
struct SeedTab {
  const char* param;
  const char* name;
  const char* page;
};

// The pages whose templates the views ship under modules/<path>, in the order of the menu.
constexpr SeedModule kSeedModules[] = {
    {"overview", "Overview"},
    {"initiativemaster", "Initiative Master"},
    {"scorecardinitiative", "Scorecard"},
    {"metricvalidation", "Metric Validation"},
    {"metricupload", "Metric Upload"},
    {"adoptionmodule", "Adoption Module"},
    {"pxqsponsor", "PXQ Sponsor"},
    {"datamaster", "Data Master"},
};

constexpr SeedTab kSeedTabs[] = {
    {"summary", "Summary dashboard", "overview"},
    {"stakeholderdashboard", "Stakeholder dashboard", "overview"},
    {"dashboardmanagement", "Dashboard management", "overview"},
    {"scorecardimpactanalysis", "Scorecard impact analysis", "overview"},
    {"initiative", "Initiatives", "initiativemaster"},
    {"scorecard", "Scorecard", "scorecardinitiative"},
    {"sharedagenda", "Shared agenda", "scorecardinitiative"},
    {"countryanalysis", "Country analysis", "scorecardinitiative"},
    {"configuration", "Configuration", "datamaster"},
    {"usermanagement", "User management", "datamaster"},
    {"rolemanagement", "Role management", "datamaster"},
    {"applicationaudittrail", "Application audit trail", "datamaster"},
    {"applicationusagedetail", "Application usage details", "datamaster"},
    {"useraudittrail", "User audit trail", "datamaster"},
};

}  // namespace

toolkit::Error SeedPortalEntry(const dalven::ConnectionPtr& aclConn) {
  if (!aclConn) return toolkit::Error("the access-control database is not connected");
  auto [held, err] = SeedTableHolds(aclConn, "applications", dalven::Eq("_id", kPortalEntryID));
  if (err || held) return err;
  return SeedInsert(aclConn, "applications",
                    toolkit::M{{"_id", toolkit::Value(kPortalEntryID)},
                               {"Category", toolkit::Value("Administration")},
                               {"Name", toolkit::Value("duv-ev Administration")},
                               {"LandingURL", toolkit::Value("/dashboard/default")},
                               {"LogoutURL", toolkit::Value("")},
                               {"Description", toolkit::Value("Hosted applications, their pages and their access")},
                               {"Type", toolkit::Value("")},
                               {"Host", toolkit::Value("")}});
}

toolkit::Error SeedModuleCatalogue(const dalven::ConnectionPtr& appConn) {
  if (!appConn) return toolkit::Error("the application database is not connected");
  auto [held, err] = SeedTableHolds(appConn, "ss_modules", nullptr);
  if (err || held) return err;
  int seq = 0;
  for (const auto& m : kSeedModules) {
    // The registry's stored form (the fields of ModulesModel in lower case).
    toolkit::M doc{{"_id", toolkit::Value(m.path)},
                   {"name", toolkit::Value(m.name)},
                   {"param_name", toolkit::Value(m.path)},
                   {"type", toolkit::Value("core")},
                   {"parent_id", toolkit::Value(toolkit::List{})},
                   {"image_src", toolkit::Value("")},
                   {"path", toolkit::Value(m.path)},
                   {"seq", toolkit::Value(static_cast<int64_t>(++seq))}};
    if (auto ierr = SeedInsert(appConn, "ss_modules", doc)) return ierr;
  }
  // The tabs come after every page (their order is the page's), on their page's path: ticked on their
  // own in the editor they make no page of their own.
  for (const auto& t : kSeedTabs) {
    toolkit::M doc{{"_id", toolkit::Value(std::string("tab-") + t.param)},
                   {"name", toolkit::Value(t.name)},
                   {"param_name", toolkit::Value(t.param)},
                   {"type", toolkit::Value("tabular_dependency")},
                   {"parent_id", toolkit::Value(toolkit::List{toolkit::Value(t.page)})},
                   {"image_src", toolkit::Value("")},
                   {"path", toolkit::Value(t.page)},
                   {"seq", toolkit::Value(static_cast<int64_t>(++seq))}};
    if (auto ierr = SeedInsert(appConn, "ss_modules", doc)) return ierr;
  }
  return toolkit::Error();
}

toolkit::Error SeedAdministratorRole(const std::string& adminLogin, bool* created) {
  if (created) *created = false;
  std::vector<acl::v2::Group> roles;
  if (auto err = ReadAll(acl::v2::Group{}, dalven::Eq("_id", kAdministratorRoleID), &roles)) return err;
  if (!roles.empty()) return toolkit::Error();

  acl::v2::Group role;
  role.ID = kAdministratorRoleID;
  role.Title = kAdministratorRoleTitle;
  role.Enable = true;
  role.IsPartOfAdmin = true;
  role.IsImportant = true;
  role.Applications = {"duv-ev"};
  if (auto err = acl::v2::Save(role)) return err;
  if (created) *created = true;

  std::vector<acl::v2::User> users;
  if (auto err = ReadAll(acl::v2::User{}, dalven::Eq("loginid", adminLogin), &users)) return err;
  for (auto& user : users) {
    if (std::find(user.Groups.begin(), user.Groups.end(), kAdministratorRoleID) != user.Groups.end()) continue;
    user.Groups.push_back(kAdministratorRoleID);
    // The access control's save keeps the stored password.
    if (auto err = acl::v2::Save(user)) return err;
  }
  return toolkit::Error();
}

}  // namespace duvev::webext
