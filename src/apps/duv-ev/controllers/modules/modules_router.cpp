// The page router: every page of a hosted application is opened here by its page key.
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "apps/duv-ev/controllers/modules/modules_controller.h"
#include "apps/duv-ev/controllers/modules/modules_templates.h"
#include "apps/duv-ev/controllers/modules/page_config.h"
#include "apps/duv-ev/controllers/overview/overview_controller.h"
#include "apps/duv-ev/controllers/sponsor/pxq_sponsor_controller.h"
#include "apps/duv-ev/controllers/base/standard_log.h"
#include "apps/duv-ev/controllers/base/store_reads.h"
#include "apps/duv-ev/models/modules.h"
#include "apps/shared/internal_apps.h"
#include "toolkit/compare.h"
#include "toolkit/convert.h"
#include "toolkit/m.h"
#include "toolkit/record.h"
#include "wefta/output_type.h"
#include "wefta/web_context.h"

namespace duvev::controllers {

namespace {

struct PageRight {
  const char* accessID;
  const char* viewKey;
};

// One page of the page table: its audit entry, the rights it shows and its two button flags.
struct PageEntry {
  const char* path;
  const char* module;
  const char* action;
  std::vector<PageRight> rights;
  bool curtainChartButton;
  bool metricUploadButton;
};

const std::vector<PageEntry>& PageTable() {
  static const std::vector<PageEntry> table = {
      {"overview", "Overview", "Open Overview Page",
       {{"OVERVIEW", "Overview"},
        {"STAKEHOLDERDASHBOARD", "Stakeholder"},
        {"DASHBOARDMANAGEMENT", "DashboardManagement"},
        {"SCORECARDIMPACTANALYSIS", "ScorecardImpactAnalysis"},
        {"SUMMARY", "SummaryDashboard"},
        {"SCORECARD", "Scorecard"},
        {"INITIATIVE", "Initiative"}},
       false, false},
      {"pxqsponsor", "PXQ Sponsor", "Open PXQ Sponsor Master Page",
       {{"SCORECARD", "Scorecard"}, {"INITIATIVE", "Initiative"}, {"PXQSPONSOR", "PXQSponsor"}}, false, false},
      {"metricupload", "Metric Upload", "Open Metric Upload Page",
       {{"METRICUPLOAD", "MetricUpload"}, {"INITIATIVE", "Initiative"}, {"SCORECARD", "Scorecard"}}, false, true},
      {"configuration", "Configuration", "Open Configuration Page",
       {{"CONFIGURATION", "Configuration"},
        {"USERMANAGEMENT", "ConfigUser"},
        {"ROLEMANAGEMENT", "ConfigRole"},
        {"APPLICATIONAUDITTRAIL", "ApplicationAuditTrail"},
        {"APPLICATIONUSAGEDETAIL", "ApplicationUsageDetails"},
        {"USERAUDITTRAIL", "UserAuditTrail"},
        {"SCORECARD", "Scorecard"},
        {"INITIATIVE", "Initiative"}},
       false, false},
      {"adoptionmodule", "Adoption Module", "Open Adoption Module Page",
       {{"ADOPTIONMODULE", "AdoptionModule"}, {"INITIATIVE", "Initiative"}, {"SCORECARD", "Scorecard"}}, false, false},
      {"initiativemaster", "Initiative Master", "Open Initiative Master Page",
       {{"INITIATIVEMASTER", "InitiativeMaster"},
        {"INITIATIVE", "Initiative"},
        {"SCORECARD", "Scorecard"},
        {"METRICUPLOAD", "MetricUpload"}},
       true, false},
      {"metricvalidation", "Metric Validation", "Open Metric Validation Page",
       {{"METRICVALIDATION", "StagingArea"}, {"INITIATIVE", "Initiative"}}, false, true},
      {"scorecardinitiative", "Scorecard", "Open Scorecard Page",
       {{"SCORECARDINITIATIVE", "Access"},
        {"SCORECARD", "Scorecard"},
        {"INITIATIVE", "Initiative"},
        {"SHAREDAGENDA", "SharedAgenda"},
        {"METRICUPLOAD", "MetricUpload"},
        {"COUNTRYANALYSIS", "METRICCOUNTRYANALYSIS"}},
       true, true},
  };
  return table;
}

const PageEntry* FindPage(const std::string& path) {
  for (const auto& p : PageTable())
    if (path == p.path) return &p;
  return nullptr;
}

bool IsApplicationID(const std::string& id) {
  if (id.size() != 24) return false;
  for (char c : id)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'))) return false;
  return true;
}

// The text of a session value, the empty text when it is missing or of another kind.
std::string SessionText(wefta::WebContext& k, const std::string& key) {
  toolkit::Value v = k.Session(key);
  return v.IsString() ? v.Str() : std::string();
}

}  // namespace

toolkit::Value ModulesController::Default(wefta::WebContext& k) {
  return AvoidPanic([&]() -> toolkit::Value {
    auto guard = Base->LoadBase(k);
    if (!guard) return guard.Answer;
    k.Config.OutputType = wefta::OutputTemplate;

    auto [conn, cerr] = Base->PrepareConnection();
    if (cerr) return toolkit::Value(Base->ErrorResultInfo(cerr.Text()));
    ConnectionCloser closer(conn);

    toolkit::M form;
    if (auto err = k.GetForms(&form)) StandardLog("#ERROR Load Page. " + err.Text());
    const std::string pageKey = Base->PageKey(k).value_or("");
    if (pageKey.empty()) {
      toolkit::M prototype;
      prototype.Set("Base", toolkit::Value(duvev::NewModules()));
      toolkit::M data;
      data.Set("Prototype", toolkit::Value(prototype));
      return toolkit::Value(data);
    }

    k.Config.ViewName = "modules/router.html";
    std::vector<std::string> includes = k.Config.IncludeFiles;

    auto [appID, pagePath] = Base->Open(pageKey);
    StandardLog("# Loading " + pagePath + " configuration");
    if (!IsApplicationID(appID)) return {};

    toolkit::M view;
    bool curtainChartButton = false;
    bool metricUploadButton = false;
    const PageEntry* page = IsPlainPagePath(pagePath) ? FindPage(pagePath) : nullptr;
    if (page) {
      Base->PageAction(k, page->module, page->action);
      for (const auto& right : page->rights) {
        toolkit::M access = Base->GetAccess(k, right.accessID, pageKey);
        view.Set(right.viewKey, access.IsNil() ? toolkit::Value() : toolkit::Value(access));
      }
      curtainChartButton = page->curtainChartButton;
      metricUploadButton = page->metricUploadButton;
      if (pagePath == "adoptionmodule" || pagePath == "metricvalidation") {
        toolkit::Value country = k.Session("country");
        bool empty = country.IsAbsent() || country.IsNil() || (country.IsString() && country.Str().empty());
        view.Set("UserCountry", empty ? toolkit::Value() : country);
        // The adoption page links to the editor, where an initiative is made a tracked one.
        if (pagePath == "adoptionmodule")
          view.Set("InitiativeMasterLink", toolkit::Value("/duv-ev" + Base->EncodeURL(appID, "initiativemaster")));
      } else if (pagePath == "pxqsponsor") {
        // An administrator passes the rights gate of the writes without right rows: the page offers them too.
        view.Set("Root", toolkit::Value(Base->IsRoot(k, appID)));
      } else if (pagePath == "overview") {
        view.Set("UserName", toolkit::Value(Base->GetCurrentUsername(k)));  // the author of the panel's comments
      } else if (pagePath == "scorecardinitiative") {
        view.Set("UserRegion", toolkit::Value(Base->GetCurrentUserRegion(k)));
        view.Set("UserCountry", toolkit::Value(Base->GetCurrentUserCountry(k)));
      }
    }
    view.Set("Segment", toolkit::Value(Base->GetCurrentSegment(k)));
    view.Set("ProductAssignment", toolkit::Value(Base->GetCurrentProductAssignment(k)));

    PageTemplates templates = AssemblePageTemplates(Base->ViewsPath, appID, pagePath);
    k.Config.LayoutTemplate = templates.Layout;
    includes.insert(includes.end(), templates.Includes.begin(), templates.Includes.end());
    // The initiative master's buttons (new, open, copy) open the register's editor on the page (the
    // editor's template, where the views hold it).
    // The overview's and the sponsors' pages show those pages' content themselves (their templates, where
    // the views hold them).
    const std::vector<std::string>* shown = pagePath == "overview"     ? &OverviewPageIncludes()
                                            : pagePath == "pxqsponsor" ? &SponsorPageIncludes()
                                                                       : nullptr;
    for (const std::string& file : shown ? *shown : std::vector<std::string>{}) {
      std::error_code ec;
      if (std::filesystem::is_regular_file(std::filesystem::path(Base->ViewsPath) / file, ec)) includes.push_back(file);
    }
    if (pagePath == "initiativemaster") {
      std::error_code ec;
      if (std::filesystem::is_regular_file(std::filesystem::path(Base->ViewsPath) / "dashboard/initiative.html", ec))
        includes.push_back("dashboard/initiative.html");
    }
    k.Config.IncludeFiles = includes;

    PageConfigOutcome config =
        LoadPageConfig(*Base, k, appID, conn, curtainChartButton, metricUploadButton);
    if (config.Failure) return toolkit::Value(*config.Failure);
    if (config.Record.IsNil()) return {};

    k.SetSession("app_config", toolkit::Value(config.Record));

    toolkit::M user;
    user.Set("username", toolkit::Value(SessionText(k, "username")));
    user.Set("fullname", toolkit::Value(SessionText(k, "fullname")));

    view.Set("Key", toolkit::Value(pageKey));
    view.Set("Module_Name", toolkit::Value(pagePath));
    view.Set("App_ID", toolkit::Value(appID));
    view.Set("User", toolkit::Value(user));
    view.Set("Config", toolkit::Value(config.Record));

    appshared::SetInternalAppKeys(
        view, appshared::BuildInternalApps(k.Session("apply_internalapp"), k.Session("internalapp_list")));

    StandardLog("# " + pagePath + " configuration loaded");
    return toolkit::Value(view);
  });
}

}  // namespace duvev::controllers
