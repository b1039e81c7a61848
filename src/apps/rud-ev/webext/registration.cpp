#include "apps/rud-ev/webext/registration.h"

#include <unistd.h>


#include "acl/v2/acl.h"
#include "apps/rud-ev/controllers/all_controllers.h"
#include "apps/rud-ev/helper/config.h"
#include "apps/rud-ev/helper/helper.h"
#include "apps/rud-ev/helper/log.h"
#include "apps/rud-ev/webext/admin_seed.h"
#include "apps/shared/config_lines.h"
#include "consoleapp/data_extractor.h"
#include "apps/shared/folders.h"
#include "apps/shared/route_gate.h"
#include "apps/shared/store_connection.h"
#include "apps/shared/store_indexes.h"
#include "apps/shared/upload_cap.h"
#include "orm/data_context.h"
#include "toolkit/json.h"
#include "toolkit/time.h"
#include "toolkit/value.h"
#include "wefta/output_type.h"
#include "wefta/static_files.h"

namespace rudev::webext {

namespace {

using controllers::BaseController;
using helper::StandardLog;

constexpr int64_t kAclSessionSeconds = 7200;
// Where the chart library's system package puts its scripts (chart.min.js among them).
constexpr const char* kChartJsFolder = "/usr/share/javascript/chart.js";
// The static folder and the rollout exports' folders inside it.
constexpr const char* kStaticFolder = "apps/rud-ev/assets";
constexpr const char* kPdfFolder = "apps/rud-ev/assets/Pdf";
constexpr const char* kPngFolder = "apps/rud-ev/assets/png";

std::string WithSlash(const std::string& folder) {
  if (folder.empty()) return "/";
  return folder.back() == '/' ? folder : folder + "/";
}

std::pair<dalven::ConnectionPtr, toolkit::Error> OpenFromConfig(const std::string& folder,
                                                                const std::string& databaseKey) {
  const toolkit::M config = ReadConfig(folder);
  const std::string host = config.GetString("host");
  const std::string database = config.GetString(databaseKey);
  const std::string user = config.GetString("username");
  appshared::PrintConnectingLine(host, database, user);
  return appshared::OpenStoreConnection(host, database, user, helper::ConfigSecret(config, "password"));
}

}  // namespace

const std::string& WorkingFolder() {
  static const std::string wd = [] {
    std::string buf(4096, '\0');
    return WithSlash(::getcwd(buf.data(), buf.size()) ? std::string(buf.c_str()) : std::string());
  }();
  return wd;
}

toolkit::M ReadConfig(const std::string& folder) { return helper::ReadConfigLogged(helper::ConfigPathIn(folder)); }

std::pair<dalven::ConnectionPtr, toolkit::Error> PrepareConnection(const std::string& folder) {
  return OpenFromConfig(folder, "database");
}

std::pair<dalven::ConnectionPtr, toolkit::Error> PrepareACLConnection(const std::string& folder) {
  return OpenFromConfig(folder, "acldatabase");
}

std::string PrepareUploadPath(const std::string& folder) { return ReadConfig(folder).GetString("uploadPath"); }

bool ReadConfigBool(const toolkit::M& config, const std::string& key, bool report) {
  const std::string value = config.GetString(key);
  const std::optional<bool> b = appshared::ParseConfigBool(value);
  if (!b && report) StandardLog(key + ": parsing " + toolkit::JsonString(toolkit::Value(value)) + ": invalid syntax");
  return b.value_or(false);
}

void FillBase(BaseController& base, const toolkit::M& config, const std::string& folder) {
  base.Host = config.GetString("host");
  base.AclDatabase = config.GetString("acldatabase");
  base.Database = config.GetString("database");
  base.UserName = config.GetString("username");
  base.Password = helper::ConfigSecret(config, "password");
  base.DownloadPath = config.GetString("downloadPath");
  base.TemplatePath = config.GetString("templatePath");
  base.UploadMetricPath = config.GetString("metricFilePath");
  base.ServerNameLDAP = config.GetString("ServerNameLDAP");
  base.UserAuthAttrLDAP = config.GetString("userauthattrLDAP");
  base.UserDNLDAP = config.GetString("userdnLDAP");
  base.BindUsernameLDAP = config.GetString("BindUsernameLDAP");
  base.BindPasswordLDAP = helper::ConfigSecret(config, "BindPasswordLDAP");
  base.BindFilterLDAP = config.GetString("BindFilterLDAP");
  base.AddressLDAP = config.GetString("addressLDAP");
  base.BaseDNLDAP = config.GetString("basednLDAP");
  base.LDAPType = config.GetString("LDAPType");
  base.IsUsingLDAP = ReadConfigBool(config, "isUsingLDAP", false);
  base.InsecureSkipVerify = ReadConfigBool(config, "InsecureSkipVerify", true);
  base.LDAPCertificate = appshared::SplitConfigList(config.GetString("LDAPCertificate"));
  base.APP_NAME = controllers::kAppName;
  base.StaticPath.clear();
  base.ConfigPATH = config.GetString("DataExtractorPath");
  base.DataExtractorSCRIPT = appshared::JoinFolder({WithSlash(folder), "../consoleapp/apps/rb"});
  base.DataExtractorPATH = appshared::JoinFolder({WithSlash(folder), "apps/rud-ev/conf/app.conf"});
}

std::vector<std::string> ConfiguredFolders(const toolkit::M& config) {
  std::vector<std::string> folders;
  for (const char* key : {"uploadPath", "downloadPath", "templatePath", "metricFilePath", "DataExtractorPath",
                          "iSourcePath", "NonITOFilePath"}) {
    const std::string path = config.GetString(key);
    if (!path.empty()) folders.push_back(path);
  }
  folders.push_back(kPdfFolder);
  folders.push_back(kPngFolder);
  return folders;
}

std::vector<appshared::StoreIndex> RudevStoreIndexes() {
  std::vector<appshared::StoreIndex> list;
  list.emplace_back("Initiative", "{\"InitiativeID\": 1}");
  list.emplace_back("MasterTask", "{\"InitiativeID\": 1, \"Country\": 1}");
  // The metric values of one metric, year and country, live and staged.
  for (const char* table : {"BusinessMetricsData", "BusinessMetricsDataTemp"})
    list.emplace_back(table, "{\"bmid\": 1, \"year\": 1, \"countrycode\": 1}");
  // The published values of one period and metric (the metric analysis reads one period at a time).
  list.emplace_back("BusinessMetricsData", "{\"shortperiodnumber\": 1, \"bmid\": 1}");
  // The staged records of an upload's keys, and of one metric, FX, year and period for the roll-ups.
  list.emplace_back("BusinessMetricsDataTemp", "{\"keyid\": 1}");
  list.emplace_back("BusinessMetricsDataTemp", "{\"bmid\": 1, \"fx\": 1, \"year\": 1, \"shortperiodnumber\": 1}");
  return list;
}

appshared::RouteGate RudevRouteGate(const std::shared_ptr<BaseController>& base) {
  appshared::RouteGate gate =
      appshared::SignInPagesGate(appshared::Application::RudEv, base, controllers::kSessionNotActive);
  gate.Files = {"initiative/downloadattachment"};
  gate.ResultRoutes = {"initiative/getdata",          "initiative/getinitiativeownerlist",
                       "initiative/getdatamilestonetype", "initiativemaster/getdata",
                       "initiativemaster/getdataxls",  "initiativemaster/deletedata",
                       "initiativemaster/savedata",    "stagingarea/publishtoscorecard",
                       "stagingarea/pub",              "businessconfig/",
                       "map/getmasterwavebycountry",   "map/savemasterwave",
                       "map/deletemasterwave"};
  gate.CreateResultRoutes = {"initiative/save", "aclsysadmin/savegroupuser", "aclsysadmin/getgroupbyid",
                             "aclsysadmin/deletegroup", "aclsysadmin/resetpasswordbyadmin"};
  // The search results write their request line, also for a request they refuse.
  gate.Logged = {"search/getresult"};
  return gate;
}

std::vector<StartupJob> DefaultStartupJobs() {
  std::vector<StartupJob> jobs{
      {"first-start seeding", "",
       [](BaseController& base, const toolkit::M&) {
         // On a fresh store the portal's administrator reaches rud-ev by clicking; a later start changes
         // nothing.
         SeedFirstStart(base.AclCtx ? base.AclCtx->Connection : nullptr, base.Ctx ? base.Ctx->Connection : nullptr,
                        StandardLog);
         return toolkit::Error();
       }},
  };
  for (StartupJob& job : RetailStartupJobs(consoleapp::ScheduleRun)) jobs.push_back(std::move(job));
  return jobs;
}

std::shared_ptr<wefta::App> Register() { return Register(RegistrationSetup{WorkingFolder(), DefaultStartupJobs()}); }

std::shared_ptr<wefta::App> Register(const RegistrationSetup& setup) {
  const std::string folder = WithSlash(setup.WorkingFolder);
  // 1.
  StandardLog("___INIT START_____");
  // 2. and 3.: a connection that fails is printed and the registration goes on without it.
  auto [conn, connErr] = PrepareConnection(folder);
  if (connErr) StandardLog(connErr.Text());
  auto [aclConn, aclErr] = PrepareACLConnection(folder);
  if (aclErr) StandardLog(aclErr.Text());
  // 4.
  const std::string uploadPath = PrepareUploadPath(folder);
  const toolkit::M config = ReadConfig(folder);
  // 5.
  auto base = std::make_shared<BaseController>();
  base->DBConfig = ReadConfig(folder);
  base->Ctx = orm::New(conn);
  base->AclCtx = orm::New(aclConn);
  base->UploadPath = uploadPath;
  FillBase(*base, config, folder);
  // Every upload route of the application stores files under this cap (the server's request limit lies
  // above it).
  helper::SetUploadMaxBytes(appshared::ReadUploadMaxBytes(config, StandardLog));
  // Its workbook uploads are read under this row cap.
  helper::SetUploadMaxRows(appshared::ReadUploadMaxRows(config, StandardLog));
  // A fresh install has none of the folders: each is made now, so that the first upload, report or
  // extract finds its place.
  for (const std::string& f : ConfiguredFolders(config)) appshared::PrepareDirectory(f);
  if (conn)
    if (auto ierr = appshared::EnsureStoreIndexes(conn, RudevStoreIndexes())) StandardLog(ierr.Text());
  // 6.
  acl::v2::SetExpiredDuration(toolkit::Duration{kAclSessionSeconds * toolkit::Duration::Second});
  if (aclConn) {
    if (auto ierr = appshared::EnsureStoreIndexes(aclConn, appshared::AclStoreIndexes())) StandardLog(ierr.Text());
    if (auto err = acl::v2::SetDb(aclConn)) StandardLog(err.Text());
  }
  // 7.
  auto app = std::make_shared<wefta::App>();
  app->Name = controllers::kAppName;
  app->Enable = true;
  app->DefaultOutputType = wefta::DefaultOutputType();
  app->ViewsPath = appshared::JoinFolder({"apps", "rud-ev", "views"}) + "/";
  app->LayoutTemplate = "_layout.html";
  controllers::RegisterControllers(*app, base);
  appshared::CloseByDefault(*app, RudevRouteGate(base));
  app->Static("static", kStaticFolder);
  // Generated files go to the signed-in user who made them and to rud-ev's administrators; templates put
  // into the template folder by hand to every signed-in user of rud-ev; anyone else gets 404.
  wefta::DownloadReaderOf reader = [base](wefta::WebContext& k) {
    return wefta::DownloadReader{base->GetCurrentUsername(k), base->IsAdministrator(k), base->IsUser(k)};
  };
  std::vector<std::string> owned{kPdfFolder, kPngFolder};
  if (!base->DownloadPath.empty()) owned.push_back(base->DownloadPath);
  app->ProtectStatic("static", owned, reader);
  if (!base->TemplatePath.empty()) app->ProtectStatic("static", {base->TemplatePath}, reader, true);
  // The chart library of the pages, served from where its system package installs it (under
  // /rud-ev/chartjs/, or the folder of the key chartJsPath); without it the pages show their tables alone.
  const std::string chartFolder = config.GetString("chartJsPath");
  app->Static("chartjs", chartFolder.empty() ? std::string(kChartJsFolder) : chartFolder);
  // The page scripts web-cb and rud-ev share, under /rud-ev/pxq/.
  app->Static("pxq", appshared::kSharedAssetsFolder);
  wefta::RegisterApp(app);
  // 8.
  StandardLog("___INIT FINISH_____");
  // 9. The start-up jobs work on both databases: without them they would fail one by one.
  if (!conn || !aclConn)
    StandardLog("rud-ev: the start-up jobs are skipped: the application's databases are not connected");
  else
    RunStartupJobs(*base, setup.Jobs, config);
  // 10.
  return app;
}

}  // namespace rudev::webext
