/*
 * Builds the web-cb App from a configuration file. Register reads the settings into a map, opens
 * two store connections and fills a single BaseController, which it passes by shared pointer to
 * the controllers, the route gate and the download reader. Before the App is created it also sets
 * state outside that object: the cipher key, the upload limits, the session lifetime and the
 * access-control database. Indexes are ensured before the seeding steps run on the same store.
 * Configuration and store errors end up in the log and do not stop the sequence, so the index and
 * access-control steps first test that their connection exists.
 */
#include "apps/web-cb/webext/registration.h"

#include <unistd.h>

#include <utility>
#include <vector>

#include "acl/v2/acl.h"
#include "apps/shared/folders.h"
#include "apps/shared/route_gate.h"
#include "apps/shared/store_indexes.h"
#include "apps/shared/upload_cap.h"
#include "apps/web-cb/controllers/all_controllers.h"
#include "apps/web-cb/helper/cipher.h"
#include "apps/web-cb/helper/config.h"
#include "apps/web-cb/helper/helper.h"
#include "apps/web-cb/helper/log.h"
#include "apps/web-cb/webext/admin_seed.h"
#include "apps/web-cb/webext/demo_data.h"
#include "apps/web-cb/webext/settings.h"
#include "orm/data_context.h"
#include "toolkit/time.h"
#include "wefta/output_type.h"

namespace webcb::webext {

namespace {

using controllers::BaseController;

// In seconds; Register multiplies it by Duration::Second before handing it to the access control.
constexpr int64_t kAclSessionSeconds = 7200;

// T needs a constructor that takes the shared base pointer. Handing the same pointer to each
// controller means they work on one set of connections and settings, so a field changed on the
// base is seen by them all.
template <class T>
void Add(wefta::App& app, const std::shared_ptr<BaseController>& base) {
  app.Register(std::make_shared<T>(base));
}

// The 31 controllers in their order of registration.
void RegisterControllers(wefta::App& app, const std::shared_ptr<BaseController>& base) {
  using namespace controllers;
  Add<AclUserController>(app, base);
  Add<AclSysAdminController>(app, base);
  Add<LoginController>(app, base);
  Add<LogoutController>(app, base);
  Add<DashboardController>(app, base);
  Add<AdoptionModuleController>(app, base);
  Add<InitiativeOwnerController>(app, base);
  Add<AclController>(app, base);
  Add<MetricUploadController>(app, base);
  Add<MenuSettingController>(app, base);
  Add<MController>(app, base);
  Add<InitiativeController>(app, base);
  Add<TaskController>(app, base);
  Add<ScorecardController>(app, base);
  Add<ScorecardDetailController>(app, base);
  Add<SearchController>(app, base);
  Add<MasterCountryController>(app, base);
  Add<MasterRegion>(app, base);
  Add<BusinessDriverController>(app, base);
  Add<InitiativeMasterController>(app, base);
  Add<TestController>(app, base);
  Add<OverviewController>(app, base);
  Add<SharedAgendaController>(app, base);
  Add<CountryAnalysisController>(app, base);
  Add<BusinessMetricsController>(app, base);
  Add<StagingAreaController>(app, base);
  Add<ScorecardInitiativeController>(app, base);
  Add<PXQSponsorController>(app, base);
  Add<RegionController>(app, base);
  Add<ScorecardAnalysisController>(app, base);
  Add<LoadMetricsController>(app, base);
}

}  // namespace

// The indexes web-cb's registration ensures on its own database.
std::vector<appshared::StoreIndex> WebcbStoreIndexes() {
  std::vector<appshared::StoreIndex> list;
  // Two tables times three keys give six single-key indexes, the first being {"bmid": 1} on
  // BusinessMetricsData. The key text is assembled as JSON by hand, so a name added here must not
  // need escaping.
  for (const char* table : {"BusinessMetricsData", "BusinessMetricsDataTemp"})
    for (const char* key : {"bmid", "country", "period"})
      list.emplace_back(table, std::string("{\"") + key + "\": 1}");
  // The metric-file loader's merge key: one staged month of a metric and country, and every month of it.
  list.emplace_back("BusinessMetricsDataTemp", "{\"businessmetric\": 1, \"countrycode\": 1, \"period\": 1}");
  list.emplace_back("Initiative", "{\"InitiativeID\": 1}");
  // The initiative master grid's pages by project name walk it in order (a page costs the same at any size).
  list.emplace_back("Initiative", "{\"ProjectName\": 1}");
  return list;
}

// The folder is taken at the first call and kept in a static, so a later change of the process's
// working folder does not move the paths built from it.
const std::string& WorkingFolder() {
  static const std::string wd = [] {
    std::string buf(4096, '\0');
    // The buffer is padded with NUL bytes; building the string from c_str() cuts it at the first
    // one, so the padding does not end up in the path. A failed getcwd, for instance on a path
    // longer than the buffer, gives the empty text.
    std::string dir = ::getcwd(buf.data(), buf.size()) ? std::string(buf.c_str()) : std::string();
    // "/srv" becomes "/srv/", while "/" stays as it is. The empty text becomes "/", and testing
    // empty() first keeps back() from being called on an empty string.
    return dir.empty() || dir.back() != '/' ? dir + "/" : dir;
  }();
  return wd;
}

std::string ConfigFilePath() { return WorkingFolder() + "apps/web-cb/conf/app.conf"; }

// The map is returned whether or not there was an error, so a caller cannot tell an unreadable
// file from an empty one except by the log.
toolkit::M ReadConfig(const std::string& path) {
  auto [config, err] = helper::ReadConfigFile(path);
  if (err) StandardLog(err.Text());
  return config;
}

// Ctx and AclCtx are left untouched; Register sets them itself. A key missing from the
// configuration does not stop the filling, and the booleans then come out false.
void FillBase(BaseController& base, const toolkit::M& config) {
  base.APP_NAME = "web-cb";
  base.StaticPath = "apps/web-cb/assets";
  // The folders of uploads, reports, templates and metric files are made at the start when missing.
  base.UploadPath = appshared::PrepareDirectory(config.GetString("uploadPath"));
  base.DownloadPath = appshared::PrepareDirectory(config.GetString("downloadPath"));
  base.TemplatePath = appshared::PrepareDirectory(config.GetString("templatePath"));
  base.UploadMetricPath = appshared::PrepareDirectory(config.GetString("metricFilePath"));
  base.ServerNameLDAP = config.GetString("ServerNameLDAP");
  base.IsUsingLDAP = ReadConfigBool(config, "isUsingLDAP", false);
  base.UserAuthAttrLDAP = config.GetString("userauthattrLDAP");
  base.UserDNLDAP = config.GetString("userdnLDAP");
  base.BusinessMetricDataPATH = config.GetString("BusinessMetricDataPATH");
  base.TestDataGenerator = ReadConfigBool(config, "testDataGenerator", false);
  base.BindUsernameLDAP = config.GetString("BindUsernameLDAP");
  // This password and the mail password go through helper::ConfigSecret instead of a plain read of
  // the map, as the store password does in PrepareStoreConnection.
  base.BindPasswordLDAP = helper::ConfigSecret(config, "BindPasswordLDAP");
  base.BindFilterLDAP = config.GetString("BindFilterLDAP");
  // Read with reporting on, so a missing or misspelt value leaves a line in the log and counts as
  // false. The other two booleans fall back to false silently.
  base.InsecureSkipVerify = ReadConfigBool(config, "InsecureSkipVerify", true);
  base.AddressLDAP = config.GetString("addressLDAP");
  base.BaseDNLDAP = config.GetString("basednLDAP");
  base.LDAPType = config.GetString("LDAPType");
  base.LDAPCertificate = SplitCertificates(config.GetString("LDAPCertificate"));
  base.Mail.Host = config.GetString("MailHost");
  base.Mail.Sender = config.GetString("MailSender");
  base.Mail.Password = helper::ConfigSecret(config, "MailPassword");
  base.Mail.CAFile = config.GetString("MailCAFile");
  base.PasswordResetBaseURL = config.GetString("PasswordResetBaseURL");
  // "host/app//" becomes "host/app", and a value made only of slashes becomes empty. The empty()
  // test has to come first, since back() on an empty string is undefined.
  while (!base.PasswordResetBaseURL.empty() && base.PasswordResetBaseURL.back() == '/')
    base.PasswordResetBaseURL.pop_back();
}

// Starts from the shared sign-in gate and then assigns three route lists. Assignment replaces
// whatever the shared gate put in those fields, so a route it needs there has to be listed here
// too. Routes are written in lower case as controller/method.
appshared::RouteGate WebcbRouteGate(const std::shared_ptr<controllers::BaseController>& base) {
  appshared::RouteGate gate =
      appshared::SignInPagesGate(appshared::Application::WebCb, base, controllers::kSessionNotActive);
  gate.Files = {"initiative/downloadattachment"};
  gate.ResultRoutes = {"overview/getanalysis"};
  gate.CreateResultRoutes = {"initiative/save", "aclsysadmin/savegroupuser", "aclsysadmin/getgroupbyid",
                             "aclsysadmin/deletegroup", "aclsysadmin/resetpasswordbyadmin"};
  return gate;
}

std::shared_ptr<wefta::App> Register() { return Register(ConfigFilePath()); }

// StandardLog writes through the same helper, so the start-up lines reach this engine only when it
// is set before Register is called.
void UseLog(std::shared_ptr<toolkit::LogEngine> log) { helper::SetLog(std::move(log)); }

// The App comes back even when the configuration or a store could not be opened. The caller gets
// no error to test; the lines between INIT START and INIT FINISH tell what failed.
std::shared_ptr<wefta::App> Register(const std::string& configPath) {
  StandardLog("___INIT START_____");
  const toolkit::M config = ReadConfig(configPath);
  // Both connections use the same host, user name and password from the configuration; only the
  // key that names the database differs.
  auto [conn, connErr] = PrepareStoreConnection(config, "database");
  if (connErr) StandardLog(connErr.Text());
  auto [aclConn, aclErr] = PrepareStoreConnection(config, "acldatabase");
  if (aclErr) StandardLog(aclErr.Text());

  auto base = std::make_shared<BaseController>();
  base->Ctx = orm::New(conn);
  base->AclCtx = orm::New(aclConn);
  FillBase(*base, config);
  // This only warns, and the registration goes on. The comparison is exact, so "TLS" in capitals
  // draws the warning as well.
  if (base->IsUsingLDAP && base->LDAPType != "ssl" && base->LDAPType != "tls")
    StandardLog("WARNING web-cb: isUsingLDAP is true and LDAPType is neither \"ssl\" nor \"tls\": LDAP passwords "
                "travel unencrypted");
  if (base->InsecureSkipVerify)
    StandardLog("WARNING web-cb: InsecureSkipVerify is true, but directory certificates are verified all the same");

  // These three values are kept by the helper, not by the base controller, and are in place before
  // RegisterApp enters the App.
  helper::SetCipherKey(helper::ReadCipherKey(config));
  helper::SetUploadMaxBytes(helper::ReadUploadMaxBytes(config));
  helper::SetUploadMaxRows(appshared::ReadUploadMaxRows(config, StandardLog));

  if (conn)
    if (auto ierr = appshared::EnsureStoreIndexes(conn, WebcbStoreIndexes())) StandardLog(ierr.Text());
  // Stands outside the test on conn, so it is also called when that connection is null. It follows
  // the index step, so the demonstration rows go into a store whose indexes have already been
  // requested.
  SeedDemoDataOnFirstStart(conn, config);
  acl::v2::SetExpiredDuration(toolkit::Duration{kAclSessionSeconds * toolkit::Duration::Second});
  if (aclConn) {
    if (auto ierr = appshared::EnsureStoreIndexes(aclConn, appshared::AclStoreIndexes())) StandardLog(ierr.Text());
    // The first-start seeding runs only once the access control has accepted its database. Only
    // aclConn has been tested at this point; conn, passed along with it, may still be null.
    if (auto err = acl::v2::SetDb(aclConn))
      StandardLog(err.Text());
    else
      SeedFirstStart(aclConn, conn, StandardLog);
  }

  auto app = std::make_shared<wefta::App>();
  app->Name = "web-cb";
  app->Enable = true;
  app->ViewsPath = "apps/web-cb/views/";
  app->LayoutTemplate = "_layout.html";
  RegisterControllers(*app, base);
  appshared::CloseByDefault(*app, WebcbRouteGate(base));
  app->Static("static", base->StaticPath);
  // Generated files go to the signed-in user who made them and to web-cb's administrators; templates
  // put into the template folder by hand to every user of web-cb. Anyone else gets 404.
  wefta::DownloadReaderOf reader = [base](wefta::WebContext& k) {
    // The lambda holds its own share of base, which keeps the controller alive after Register
    // returns for as long as the reader is kept. The two flags are both booleans in a fixed order,
    // administrator first, so swapping them would still compile.
    return wefta::DownloadReader{base->GetCurrentUsername(k), base->IsAdministrator(k), base->IsApplicationUser(k)};
  };
  // An empty path is skipped here and below, so protection is asked for only where there is a
  // folder to name.
  if (!base->DownloadPath.empty()) app->ProtectStatic("static", {base->DownloadPath}, reader);
  // The closing true is what sets the template folder apart from the download folder above: it
  // opens the files to every user of the application, not just to their maker and the
  // administrators.
  if (!base->TemplatePath.empty()) app->ProtectStatic("static", {base->TemplatePath}, reader, true);
  // The chart library of the pages, served from where its system package installs it (under
  // /web-cb/chartjs/, or the folder of the key chartJsPath); without it the pages show their tables alone.
  const std::string chartFolder = config.GetString("chartJsPath");
  app->Static("chartjs", chartFolder.empty() ? std::string("/usr/share/javascript/chart.js") : chartFolder);
  // The page scripts web-cb and rud-ev share, under /web-cb/pxq/.
  app->Static("pxq", appshared::kSharedAssetsFolder);
  // Comes last because the App has to be complete when it is entered: controllers, gate, static
  // folders and their protection are all set by now.
  wefta::RegisterApp(app);
  StandardLog("___INIT FINISH_____");
  return app;
}

}  // namespace webcb::webext
