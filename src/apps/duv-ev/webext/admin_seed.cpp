#include "apps/duv-ev/webext/admin_seed.h"

#include <algorithm>
#include <vector>

#include "apps/shared/first_start_seed.h"
#include "dalven/cursor.h"
#include "dalven/filter.h"
#include "dalven/query.h"
#include "toolkit/m.h"

namespace duvev::webext {

namespace {

using appshared::SeedInsert;
using appshared::SeedTableHolds;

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
  return appshared::SeedPortalEntry(aclConn, {kPortalEntryID, "Administration", "duv-ev Administration",
                                              "/dashboard/default",
                                              "Hosted applications, their pages and their access"});
}

toolkit::Error SeedModuleCatalogue(const dalven::ConnectionPtr& appConn) {
  if (!appConn) return toolkit::Error("the application database is not connected");
  auto [held, err] = SeedTableHolds(appConn, "ss_modules", {});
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
  appshared::SeedRole role;
  role.ID = kAdministratorRoleID;
  role.Title = kAdministratorRoleTitle;
  role.Application = "duv-ev";
  role.IsPartOfAdmin = true;
  return appshared::SeedAdministratorRole(nullptr, role, adminLogin, created);
}

}  // namespace duvev::webext
