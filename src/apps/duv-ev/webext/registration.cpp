#include "apps/duv-ev/webext/registration.h"

#include <unistd.h>

#include <cstdlib>
#include <initializer_list>

#include "acl/v2/acl.h"
#include "apps/duv-ev/controllers/all_controllers.h"
#include "apps/duv-ev/controllers/applications/app_store_indexes.h"
#include "apps/duv-ev/controllers/initiative/pending_audit.h"
#include "apps/duv-ev/controllers/scorecard/upload_runs.h"
#include "apps/duv-ev/controllers/scorecard/metric_upload.h"
#include "apps/duv-ev/controllers/base/standard_log.h"
#include "apps/duv-ev/helper/config.h"
#include "apps/duv-ev/helper/folders.h"
#include "apps/duv-ev/helper/upload.h"
#include "apps/duv-ev/webext/admin_seed.h"
#include "apps/duv-ev/webext/connections.h"
#include "apps/duv-ev/webext/reseed.h"
#include "apps/shared/folders.h"
#include "apps/shared/route_gate.h"
#include "apps/shared/session_handles.h"
#include "apps/shared/store_indexes.h"
#include "apps/shared/upload_cap.h"
#include "orm/data_context.h"
#include "toolkit/time.h"
#include "wefta/output_type.h"

namespace duvev::webext {

namespace {

using controllers::BaseController;
using controllers::StandardLog;

constexpr int64_t kAclSessionSeconds = 7200;
// Where the chart library's system package puts its scripts (chart.min.js among them).
constexpr const char* kChartJsFolder = "/usr/share/javascript/chart.js";

// The non-empty parts joined with "/".
std::string JoinPath(std::initializer_list<std::string> parts) { return appshared::JoinFolder(parts); }

// A size cap in bytes from the configuration, handed to its setter when it is a positive whole number.
void ReadByteLimit(const toolkit::M& config, const char* key, void (*set)(int64_t)) {
  std::string cap = config.GetString(key);
  if (cap.empty()) return;
  char* end = nullptr;
  long long bytes = std::strtoll(cap.c_str(), &end, 10);
  if (end && *end == '\0' && bytes > 0)
    set(bytes);
  else
    StandardLog(std::string(key) + " is not a positive whole number: " + cap);
}

}  // namespace

const std::string& WorkingFolder() {
  static const std::string wd = [] {
    std::string buf(4096, '\0');
    return ::getcwd(buf.data(), buf.size()) ? std::string(buf.c_str()) : std::string();
  }();
  return wd;
}

std::string ConfigFilePath() { return JoinPath({WorkingFolder(), "apps/duv-ev/conf/app.conf"}); }

appshared::RouteGate DuvevRouteGate(const std::shared_ptr<controllers::BaseController>& base) {
  appshared::RouteGate gate;
  gate.App = appshared::Application::DuvEv;
  // duv-ev is signed in at the portal; sign-out stays open.
  gate.Open = {"acl/logout"};
  gate.Files = {"initiative/downloadattachment"};
  gate.PageRefusal = [base](wefta::WebContext& k) {
    base->Redirect(k, "acluser", "default");
    return toolkit::Value();
  };
  gate.NoSession = [base](wefta::WebContext& k, appshared::GateRefusal form, appshared::Envelope) -> toolkit::Value {
    if (form == appshared::GateRefusal::File) return appshared::AnswerNotFound(k);
    return base->LoadBase(k).Answer;
  };
  return gate;
}

std::shared_ptr<wefta::App> Register() {
  return Register(RegistrationSetup{WorkingFolder(), [] { return helper::ReadConfig(ConfigFilePath()); },
                                    StartupJobs()});
}

std::shared_ptr<wefta::App> Register(const RegistrationSetup& setup) {
  StandardLog("___INIT START___");
  // The session handle key is fixed at start, so the line about a drawn key is written now.
  appshared::ProcessSessionHandles();
  toolkit::M config = setup.ReadConfig ? setup.ReadConfig() : toolkit::M();

  auto [conn, connErr] = PrepareConnection(config);
  if (connErr) StandardLog(connErr.Text());
  auto [aclConn, aclErr] = PrepareACLConnection(config);
  if (aclErr) StandardLog(aclErr.Text());

  auto base = std::make_shared<BaseController>();
  base->APP_NAME = "duv-ev";
  base->Host = config.GetString("host");
  base->AclDatabase = config.GetString("acldatabase");
  base->Database = config.GetString("database");
  base->UserName = config.GetString("username");
  base->Password = helper::ConfigSecret(config, "password");
  base->DialTimeout = DialTimeout(config);
  base->Ctx = orm::New(conn);
  base->AclCtx = orm::New(aclConn);
  base->UploadPath = helper::PrepareDirectory(config.GetString("uploadPath"));
  base->DownloadPath = helper::PrepareDirectory(config.GetString("downloadPath"));
  base->TemplatePath = helper::PrepareDirectory(config.GetString("templatePath"));
  base->UploadMetricPath = helper::PrepareDirectory(config.GetString("metricFilePath"));
  base->ViewsPath = JoinPath({setup.WorkingFolder, "apps", "duv-ev", "views"}) + "/";
  base->StaticPath = JoinPath({"apps", "duv-ev", "assets"});
  base->ModulesURL = "/modules/default?key=";
  base->KeyChainLocker = "#";
  if (config.GetInt("bubbleYearRange") > 0) base->BubbleYearRange = config.GetInt("bubbleYearRange");
  base->DefaultUserPassword = helper::ConfigSecret(config, "defaultUserPassword");
  base->NotificationHost = config.GetString("notificationHost");
  base->RegionTreeAppID = config.GetString("regionTreeAppID");
  if (auto staging = config.GetString("stagingInitiativeAppID"); !staging.empty()) base->StagingInitiativeAppID = staging;
  base->ExtractConfPath = JoinPath({setup.WorkingFolder, "apps", "duv-ev", "conf", "extract.conf"});
  helper::PrepareDirectory(JoinPath({base->UploadPath, "tmp"}));

  acl::v2::SetExpiredDuration(toolkit::Duration{kAclSessionSeconds * toolkit::Duration::Second});
  if (aclConn)
    if (auto ierr = appshared::EnsureStoreIndexes(aclConn, appshared::AclStoreIndexes())) StandardLog(ierr.Text());
  if (aclConn) {
    if (auto err = acl::v2::SetDb(aclConn)) {
      StandardLog(err.Text());
    } else if (bool created = false; auto serr = SeedAdministratorRole("admin", &created)) {
      StandardLog("The administrator role " + std::string(kAdministratorRoleID) + " could not be seeded: " + serr.Text());
    } else if (created) {
      // The first start over this store: the portal entry and the module registry the pages need.
      if (auto perr = SeedPortalEntry(aclConn)) StandardLog("The portal entry could not be seeded: " + perr.Text());
      if (auto merr = SeedModuleCatalogue(conn)) StandardLog("The module registry could not be seeded: " + merr.Text());
    }
  }

  auto [reseedConn, reseedErr] = base->PrepareConnection();
  if (reseedErr) StandardLog(reseedErr.Text());
  if (reseedConn && conn) ReseedCounters(*base, reseedConn);
  if (reseedConn && conn) controllers::EnsureAllHostedAppIndexes(*base, reseedConn);  // failures are logged
  // The field audits of initiative saves that a crash cut short, finished before any request is served.
  if (reseedConn && aclConn) {
    auto [finished, ferr] = controllers::initiative::FinishAbandonedAudits(aclConn, reseedConn);
    if (ferr) StandardLog("ERROR [INITIATIVE AUDIT] " + ferr.Text());
    if (finished > 0) StandardLog("INFO [INITIATIVE AUDIT] " + std::to_string(finished) + " pending field audit(s) finished");
  }
  // Metric upload runs a stop cut short: marked failed, or their audit records written.
  if (reseedConn && conn) controllers::scorecard::FinishCutRunsOfAllApps(*base, reseedConn);
  if (reseedConn) reseedConn->Close();

  auto app = std::make_shared<wefta::App>();
  app->Name = "duv-ev";
  app->Enable = true;
  app->DefaultOutputType = wefta::DefaultOutputType();
  app->ViewsPath = JoinPath({"apps", "duv-ev", "views"}) + "/";
  app->LayoutTemplate = "_layout.html";
  controllers::RegisterControllers(*app, base);
  appshared::CloseByDefault(*app, DuvevRouteGate(base));
  // The size caps of uploads; a cap's default stands when its setting is absent or no positive whole
  // number.
  ReadByteLimit(config, "uploadImageMaxBytes", controllers::ApplicationController::SetUploadLimit);
  ReadByteLimit(config, "uploadAttachmentMaxBytes", controllers::InitiativeController::SetAttachmentLimit);
  ReadByteLimit(config, "importWorkbookMaxBytes", controllers::InitiativeController::SetImportWorkbookLimit);
  ReadByteLimit(config, "metricUploadMaxBytes", controllers::scorecard::SetMetricUploadLimit);
  // Every workbook upload is read under the row cap.
  helper::SetUploadMaxRows(appshared::ReadUploadMaxRows(config, StandardLog));
  // The one segment name the initiative import corrects ("<name as typed>|<stored name>"; none when
  // absent).
  if (std::string pair = config.GetString("importSegmentCorrection"); !pair.empty()) {
    size_t bar = pair.find('|');
    if (bar == std::string::npos || bar == 0) {
      StandardLog("importSegmentCorrection is not of the form <name as typed>|<stored name>: " + pair);
    } else {
      controllers::InitiativeController::SetSegmentCorrection(pair.substr(0, bar), pair.substr(bar + 1));
    }
  }

  RunStartupJobs(*base, setup.Jobs, config);

  app->Static("static", base->StaticPath);
  // Generated files go to the signed-in user who made them and to duv-ev administrators; templates put
  // into the template folder by hand to every signed-in user.
  wefta::DownloadReaderOf reader = [base](wefta::WebContext& k) {
    return wefta::DownloadReader{base->GetCurrentUsername(k), base->IsDuvEvAdministrator(k)};
  };
  app->ProtectStatic("static", {base->DownloadPath, JoinPath({base->StaticPath, "download"})}, reader);
  app->ProtectStatic("static", {base->TemplatePath, JoinPath({base->StaticPath, "template"})}, reader, true);
  // The chart library of the pages' shared look, served from where its system package installs it
  // (under /duv-ev/chartjs/); a missing folder is logged and the pages show their tables alone.
  const std::string chartFolder = config.GetString("chartJsPath");
  app->Static("chartjs", chartFolder.empty() ? std::string(kChartJsFolder) : chartFolder);
  // The page scripts the business applications share, under /duv-ev/pxq/.
  app->Static("pxq", appshared::kSharedAssetsFolder);
  wefta::RegisterApp(app);
  StandardLog("___INIT FINISH_____");
  return app;
}

}  // namespace duvev::webext
