// Each registration runs in a child process of its own: a registration fixes the configuration file and
// the access control's settings for the whole process, as it does in the server.
#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <iostream>

#include "acl/v2/acl.h"
#include "apps/duv-ev/controllers/base/app_controller.h"
#include "apps/duv-ev/webext/registration.h"
#include "apps/shared/folders.h"
#include "fixture.h"
#include "toolkit/object_id.h"
#include "wefta/app.h"
#include "wefta/output_type.h"

namespace duvev_webext_test {
namespace {

using duvev::controllers::AppController;
using duvev::controllers::BaseController;
using toolkit::M;
using toolkit::Value;

// These two values differ from every other setting written to the file, so finding one of them in
// the captured output means that a secret was printed.
constexpr const char* kFilePassword = "pw-in-file-123";
constexpr const char* kFileDefaultPassword = "dflt-pw-456";

// The failures of one child's checks, printed before it exits.
class Checks {
 public:
  // Failures are collected instead of ending the child at once, so one run reports all of them.
  // The parent sees only the exit status and standard error, which is why the checks do not use
  // the EXPECT macros.
  void Expect(bool ok, const std::string& what) {
    if (!ok) failures_.push_back(what);
  }
  void Equal(const std::string& got, const std::string& want, const std::string& what) {
    Expect(got == want, what + ": got \"" + got + "\", want \"" + want + "\"");
  }
  // std::exit does not unwind the stack, so destructors of the caller's local objects do not run.
  // The scenarios therefore keep their TempFolder in an inner block that is closed before the
  // final call.
  [[noreturn]] void Exit() {
    for (const auto& f : failures_) std::cerr << "CHECK FAILED: " << f << "\n";
    std::cerr.flush();
    std::exit(failures_.empty() ? 0 : 1);
  }

 private:
  std::vector<std::string> failures_;
};

bool IsFolder(const std::string& path) {
  struct stat st {};
  // A path that does not exist makes stat fail and counts as no folder; a symbolic link to a
  // folder counts as one.
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

dalven::ConnectionPtr Connect(const std::string& host, const std::string& database) {
  auto [conn, err] = dalven::NewConnection("mongo", dalven::ConnectionInfo{host, database, "", "", M()});
  // Connect is tried only if NewConnection gave no error, because || stops at the first true
  // operand. Status 2 tells a store that could not be prepared from status 1, a failed check.
  if (err || conn->Connect()) {
    std::cerr << "cannot open the test store\n";
    std::exit(2);
  }
  return conn;
}

void InsertInto(const dalven::ConnectionPtr& conn, const std::string& table, const M& doc) {
  auto q = conn->NewQuery()->From(table)->Insert();
  if (auto err = q->Exec(M{{"data", Value(doc)}})) {
    std::cerr << "cannot seed the test store: " << err.Text() << "\n";
    std::exit(2);
  }
}

int64_t StoredCounter(const dalven::ConnectionPtr& conn, const std::string& name) {
  std::vector<M> rows;
  auto q = conn->NewQuery()->From("ss_sequence")->Where(dalven::Eq("collname", name));
  auto [cur, err] = q->Cursor();
  // The error is tested before the cursor is used. A failed read, no row and more than one row all
  // give -1, which cannot be mistaken for the expected counters 0 and 9.
  if (err || cur->Fetch(&rows, 0, true) || rows.size() != 1) return -1;
  return rows.front().GetInt("lastnumber");
}

struct Run {
  std::string out;
  std::string err;
  std::shared_ptr<wefta::App> app;
};

Run RegisterCapturing() {
  // Both captures start before the registration and end only after it, so everything it writes to
  // either stream is in the result. The App may be null, and callers test for that.
  Capture out(1);
  Capture err(2);
  Run r;
  r.app = duvev::webext::Register();
  r.err = err.Stop();
  r.out = out.Stop();
  return r;
}

// Each type name stands with the route prefix expected for it, written out by hand so that
// RoutePrefix is checked against it and not against itself. MasterRegion has no "Controller"
// ending and keeps its whole name.
const std::pair<const char*, const char*> kControllers[] = {
    {"ApplicationController", "/duv-ev/application/"},
    {"DashboardController", "/duv-ev/dashboard/"},
    {"ModulesController", "/duv-ev/modules/"},
    {"GeographyController", "/duv-ev/geography/"},
    {"ConfigController", "/duv-ev/config/"},
    {"AclController", "/duv-ev/acl/"},
    {"TaskController", "/duv-ev/task/"},
    {"SharedAgendaController", "/duv-ev/sharedagenda/"},
    {"ScorecardInitiativeController", "/duv-ev/scorecardinitiative/"},
    {"ScorecardController", "/duv-ev/scorecard/"},
    {"ScorecardAnalysisController", "/duv-ev/scorecardanalysis/"},
    {"RegionController", "/duv-ev/region/"},
    {"MasterRegion", "/duv-ev/masterregion/"},
    {"MController", "/duv-ev/m/"},
    {"InitiativeOwnerController", "/duv-ev/initiativeowner/"},
    {"BusinessMetricsController", "/duv-ev/businessmetrics/"},
    {"BusinessDriverController", "/duv-ev/businessdriver/"},
    {"AdoptionModuleController", "/duv-ev/adoptionmodule/"},
    {"StagingAreaController", "/duv-ev/stagingarea/"},
    {"InitiativeController", "/duv-ev/initiative/"},
    {"PXQSponsorController", "/duv-ev/pxqsponsor/"},
    {"CountryAnalysisController", "/duv-ev/countryanalysis/"},
    {"DataProviderController", "/duv-ev/dataprovider/"},
    {"MetricAnalysisController", "/duv-ev/metricanalysis/"},
    {"MetricUploadController", "/duv-ev/metricupload/"},
    {"OverviewController", "/duv-ev/overview/"},
    {"InitiativeMasterController", "/duv-ev/initiativemaster/"},
    {"SearchController", "/duv-ev/search/"},
    {"InitiativestagingController", "/duv-ev/initiativestaging/"},
    {"NotificationController", "/duv-ev/notification/"},
};

std::string Lower(std::string s) {
  // The cast to unsigned char is needed because tolower is undefined for negative values, which a
  // plain char may hold.
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// The route prefix the framework gives a controller of the application "duv-ev".
std::string RoutePrefix(const std::string& typeName) {
  std::string seg = Lower(typeName);
  // Only an ending is cut, after lowering: "MController" becomes "mcontroller" with 11 characters,
  // loses the last 10 and leaves "m", hence "/duv-ev/m/". The length test keeps the subtraction
  // from wrapping around on shorter names.
  if (seg.size() >= 10 && seg.compare(seg.size() - 10, 10, "controller") == 0) seg.resize(seg.size() - 10);
  return "/duv-ev/" + seg + "/";
}

std::shared_ptr<BaseController> SharedBase(const wefta::App& app, Checks& c) {
  std::shared_ptr<BaseController> base;
  // The const_cast is there to call Controllers() on a const App; the loop itself only reads.
  for (auto& [name, ctrl] : const_cast<wefta::App&>(app).Controllers()) {
    auto* holder = dynamic_cast<AppController*>(ctrl.get());
    c.Expect(holder != nullptr, name + " is no controller of duv-ev");
    if (!holder) continue;
    // The first base found becomes the measure, and every later controller must hold the same
    // pointer. The result is null if no controller holds a base, so callers check it before use.
    if (!base) base = holder->Base;
    c.Expect(holder->Base && holder->Base == base, name + " does not hold the one shared base");
  }
  return base;
}

void FullRegistration() {
  Checks c;
  {
    // The folder lives in this block so that it is removed before Exit ends the process. The
    // working folder is changed before the registration because the configuration file and the
    // relative folders are found from there.
    TempFolder wd;
    ::chdir(wd.Path().c_str());
    std::string host = "embedded:" + wd.Path() + "/store";
    // Both databases lie in one embedded store and are filled before the registration runs, as its
    // start-up work on counters depends on what is already stored.
    auto appDb = Connect(host, "duvevapp");
    auto aclDb = Connect(host, "duvevacl");
    toolkit::ObjectId appId = toolkit::ObjectId::New();
    InsertInto(appDb, "ss_application", M{{"_id", Value(appId)}, {"periodfrom", 2020}, {"periodto", 2020}});
    // The stored initiative has the ID "9" while the counter below says 50. The check after the
    // registration expects 9, which shows that the counter follows the stored records and not its
    // old value.
    InsertInto(appDb, "tb_" + appId.Hex() + "_Initiative", M{{"_id", Value(toolkit::ObjectId::New())}, {"InitiativeID", "9"}});
    InsertInto(appDb, "ss_sequence", M{{"_id", Value(toolkit::ObjectId::New())}, {"collname", "initiative_" + appId.Hex()},
                                       {"lastnumber", 50}, {"locked", false}});
    // This user exists only in the access database of this store, so finding it later by login
    // shows which database the access control was given.
    InsertInto(aclDb, "acl_users", M{{"_id", "u1"}, {"id", "u1"}, {"loginid", "ann"}, {"enable", true}});
    // downloadPath is relative while the other folders are absolute, so both kinds are covered.
    // dbtimeout is left out to reach the default dial limit, and the extractor path names a folder
    // that does not exist, which must not stop the registration.
    WriteFile(wd.Path() + "/apps/duv-ev/conf/app.conf",
              "host=" + host + "\ndatabase=duvevapp\nacldatabase=duvevacl\nusername=\npassword=" + kFilePassword +
                  "\nuploadPath=" + wd.Path() + "/up\ndownloadPath=down\ntemplatePath=" + wd.Path() +
                  "/tpl/nested\nmetricFilePath=" + wd.Path() + "/metric\ndefaultUserPassword=" + kFileDefaultPassword +
                  "\nDataExtractorPathCB=" + wd.Path() + "/no-such-folder\nDataExtractorSleepTime=5\n");
    // Must come before the registration, because the App takes over the default output type while
    // it is being registered.
    wefta::SetDefaultOutputType(wefta::OutputJson);

    Run r = RegisterCapturing();

    // Log framing and secrets.
    c.Expect(r.err.rfind("___INIT START___") == 20, "the log does not open with ___INIT START___:\n" + r.err);
    // The closing marker with its line break is exactly 20 characters long. The size is tested
    // first, since on a shorter log the subtraction would wrap around and compare would throw.
    c.Expect(r.err.size() >= 20 && r.err.compare(r.err.size() - 20, 20, "___INIT FINISH_____\n") == 0,
             "the log does not end with ___INIT FINISH_____:\n" + r.err);
    // Both streams are searched for both secrets, because the settings are printed to standard
    // output while failures go to the log.
    for (const char* secret : {kFilePassword, kFileDefaultPassword}) {
      c.Expect(r.out.find(secret) == std::string::npos, std::string("standard output shows ") + secret);
      c.Expect(r.err.find(secret) == std::string::npos, std::string("the log shows ") + secret);
    }
    std::string appLine = "Connecting to: {\"Host\":\"" + host +
                          "\",\"Database\":\"duvevapp\",\"UserName\":\"\",\"Settings\":{\"timeout\":10}}\n\n";
    std::string aclLine = "Connecting to: {\"Host\":\"" + host +
                          "\",\"Database\":\"duvevacl\",\"UserName\":\"\",\"Settings\":{\"timeout\":10}}\n\n";
    // Searching for the two lines joined together also fixes their order: the access connection
    // must be announced directly after the application connection.
    c.Expect(r.out.find(appLine + aclLine) != std::string::npos, "the connection lines are missing:\n" + r.out);

    // The App and its table entry.
    c.Expect(r.app && wefta::Apps().count("duv-ev") && wefta::Apps()["duv-ev"] == r.app, "the App is not entered");
    // The checks below dereference the App, so a null one ends the child here with the failures
    // gathered so far.
    if (!r.app) c.Exit();
    const wefta::App& app = *r.app;
    c.Equal(app.Name, "duv-ev", "Name");
    c.Expect(app.Enable, "Enable");
    c.Expect(app.DefaultOutputType == wefta::OutputJson, "DefaultOutputType not copied");
    c.Equal(app.ViewsPath, "apps/duv-ev/views/", "ViewsPath");
    c.Equal(app.LayoutTemplate, "_layout.html", "LayoutTemplate");
    // auto takes a copy, so the lookups by name below leave the App's own table as it is.
    auto statics = const_cast<wefta::App&>(app).Statics();
    c.Expect(statics.size() == 3 && statics["static"] == "apps/duv-ev/assets", "the static folder");
    c.Expect(statics["chartjs"] == "/usr/share/javascript/chart.js", "the chart library's folder: " + statics["chartjs"]);
    c.Expect(statics["pxq"] == appshared::kSharedAssetsFolder, "the shared page scripts' folder: " + statics["pxq"]);
    auto& controllers = const_cast<wefta::App&>(app).Controllers();
    // The count and the loop work together: 30 entries, and each of the 30 different types of the
    // list found, leave no room for an unexpected controller.
    c.Expect(controllers.size() == 30, "controllers: " + std::to_string(controllers.size()));
    for (const auto& [type, prefix] : kControllers) {
      // The table is keyed by the whole type name in lower case, with the "controller" ending
      // kept, unlike the route.
      auto it = controllers.find(Lower(type));
      c.Expect(it != controllers.end(), std::string(type) + " is not registered");
      if (it == controllers.end()) continue;
      c.Equal(it->second->TypeName(), type, "type name");
      c.Equal(RoutePrefix(it->second->TypeName()), prefix, "route prefix");
    }

    // The shared base.
    auto base = SharedBase(app, c);
    c.Expect(base != nullptr, "no shared base");
    // Everything after this reads through the base, so its absence ends the child.
    if (!base) c.Exit();
    c.Equal(base->APP_NAME, "duv-ev", "APP_NAME");
    c.Equal(base->Host, host, "Host");
    c.Equal(base->AclDatabase, "duvevacl", "AclDatabase");
    c.Equal(base->Database, "duvevapp", "Database");
    c.Equal(base->UserName, "", "UserName");
    c.Equal(base->Password, kFilePassword, "Password");
    c.Expect(base->DialTimeout.ns == 10 * toolkit::Duration::Second, "the dial limit is not 10 seconds by default");
    // Each pointer is tested before the next one is followed, so a missing context or connection
    // becomes a failed check and not a crash.
    c.Expect(base->Ctx && base->Ctx->Connection && base->Ctx->Connection->Info()->Database == "duvevapp", "Ctx");
    c.Expect(base->AclCtx && base->AclCtx->Connection && base->AclCtx->Connection->Info()->Database == "duvevacl",
             "AclCtx");
    c.Equal(base->UploadPath, wd.Path() + "/up", "UploadPath");
    // The base keeps the path as written in the file, although the folder itself is made below the
    // working folder.
    c.Equal(base->DownloadPath, "down", "DownloadPath");
    c.Equal(base->TemplatePath, wd.Path() + "/tpl/nested", "TemplatePath");
    c.Equal(base->UploadMetricPath, wd.Path() + "/metric", "UploadMetricPath");
    // The base holds the absolute folder of the views, whereas the App checked above holds the
    // relative "apps/duv-ev/views/".
    c.Equal(base->ViewsPath, wd.Path() + "/apps/duv-ev/views/", "ViewsPath");
    c.Equal(base->StaticPath, "apps/duv-ev/assets", "StaticPath");
    c.Equal(base->ModulesURL, "/modules/default?key=", "ModulesURL");
    c.Equal(base->KeyChainLocker, "#", "KeyChainLocker");
    c.Equal(base->DefaultUserPassword, kFileDefaultPassword, "DefaultUserPassword");
    c.Expect(!base->base && !base->RUNNING_INITAITIVE_RECON && base->AclAction.empty(), "fields left at zero");

    // Folders, counters, access control.
    for (const std::string& f : {wd.Path() + "/up", wd.Path() + "/up/tmp", wd.Path() + "/down",
                                 wd.Path() + "/tpl/nested", wd.Path() + "/metric"})
      c.Expect(IsFolder(f), f + " was not made");
    // With uploadPath set, the tmp folder belongs below it, so none may appear in the working
    // folder; the scenario without uploadPath expects the opposite.
    c.Expect(!IsFolder(wd.Path() + "/tmp"), "tmp was made in the working folder");
    // Seeded as 50 and expected as 9, the ID of the one stored initiative.
    c.Expect(StoredCounter(appDb, "initiative_" + appId.Hex()) == 9, "the initiative counter was not reseeded");
    // No such counter was seeded, so 0 means that the registration created it; a missing one would
    // read as -1.
    c.Expect(StoredCounter(appDb, "businessmetric_" + appId.Hex()) == 0, "the key-metric counter was not made");
    c.Expect(acl::v2::ExpiredDuration() == toolkit::Duration{7200 * toolkit::Duration::Second}, "session lifetime");
    acl::v2::User user;
    // The lookup goes through the access control's own connection and not through aclDb, so it
    // succeeds only if the registration handed over the right database.
    auto uerr = acl::v2::FindUserByLoginID(user, Value("ann"));
    c.Expect(!uerr && user.ID == "u1", "the access control does not use this registration's database: " + uerr.Text());
    ::chdir("/");
  }
  c.Exit();
}

TEST(Registration, RegistersTheAppWithItsBaseFoldersCountersAndAccessControl) {
  // In this style the child runs the test binary anew instead of going on from a fork, so it
  // starts without threads or process-wide settings left by earlier tests.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The empty pattern matches any output, so the verdict rests on the exit status alone.
  EXPECT_EXIT(FullRegistration(), ::testing::ExitedWithCode(0), "");
}

void WithoutUploadPathAndWithSecretsFromTheEnvironment() {
  Checks c;
  {
    TempFolder wd;
    ::chdir(wd.Path().c_str());
    std::string host = "embedded:" + wd.Path() + "/store";
    // No uploadPath is given here, and both secrets stand in the file although the environment
    // will replace them.
    WriteFile(wd.Path() + "/apps/duv-ev/conf/app.conf", "host=" + host + "\ndatabase=duvevapp\nacldatabase=duvevacl\npassword=" +
                                                            kFilePassword + "\ndefaultUserPassword=" + kFileDefaultPassword + "\ndbtimeout=1.5\n");
    // The variables must be set before the registration reads its settings. They are not removed
    // afterwards, because they end with this child process.
    setenv("PXQ_DUVEV_PASSWORD", "env-pw-789", 1);
    setenv("PXQ_DUVEV_DEFAULTUSERPASSWORD", "env-dflt-012", 1);
    Run r = RegisterCapturing();
    c.Expect(IsFolder(wd.Path() + "/tmp"), "tmp was not made in the working folder");
    auto base = r.app ? SharedBase(*r.app, c) : nullptr;
    c.Expect(base != nullptr, "no shared base");
    if (base) {
      c.Equal(base->UploadPath, "", "UploadPath");
      c.Equal(base->Password, "env-pw-789", "Password");
      // "1.5" is read as seconds with a fraction: 1500 ms.
      c.Expect(base->DialTimeout.ns == 1500 * toolkit::Duration::Millisecond, "the dial limit does not follow dbtimeout");
      c.Equal(base->DefaultUserPassword, "env-dflt-012", "DefaultUserPassword");
      // Checks the open connection as well as the base's field, so the replaced password must have
      // been used for connecting and not merely stored.
      c.Expect(base->Ctx && base->Ctx->Connection && base->Ctx->Connection->Info()->Password == "env-pw-789",
               "the main connection does not use the environment's password");
    }
    // The passwords of the file are searched for too: even a value that has been overridden must
    // not be printed.
    for (const char* secret : {"env-pw-789", "env-dflt-012", kFilePassword, kFileDefaultPassword}) {
      c.Expect(r.out.find(secret) == std::string::npos, std::string("standard output shows ") + secret);
      c.Expect(r.err.find(secret) == std::string::npos, std::string("the log shows ") + secret);
    }
    ::chdir("/");
  }
  c.Exit();
}

TEST(Registration, WithoutUploadPathTmpIsMadeInTheWorkingFolder) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(WithoutUploadPathAndWithSecretsFromTheEnvironment(), ::testing::ExitedWithCode(0), "");
}

void WithConnectionsThatCannotBeOpened() {
  Checks c;
  {
    TempFolder wd;
    ::chdir(wd.Path().c_str());
    WriteFile(wd.Path() + "/not-a-folder", "x");
    // The host points at a regular file, so the application and the access connection both fail to
    // open.
    WriteFile(wd.Path() + "/apps/duv-ev/conf/app.conf",
              "host=embedded:" + wd.Path() + "/not-a-folder\ndatabase=duvevapp\nacldatabase=duvevacl\n");
    Run r = RegisterCapturing();
    c.Expect(r.err.find("[quenmar.dalven.dbc.mongo.Connection.Connect]") != std::string::npos,
             "the connection failure is not logged:\n" + r.err);
    c.Expect(r.err.find("Acl.SetDB") == std::string::npos, "a failed connection was handed to the access control");
    // No error is recorded here as long as the access control was never given a connection to try.
    c.Expect(!acl::v2::PackageStore().LastConnectError(), "the access control was given a connection");
    c.Expect(r.err.size() >= 20 && r.err.compare(r.err.size() - 20, 20, "___INIT FINISH_____\n") == 0,
             "the registration did not finish:\n" + r.err);
    // A store that cannot be opened does not stop the registration: the App is still entered with
    // all 30 controllers.
    c.Expect(r.app && r.app->Controllers().size() == 30 && wefta::Apps().count("duv-ev"), "the App is not entered");
    auto base = r.app ? SharedBase(*r.app, c) : nullptr;
    // The two contexts exist all the same, and only their Connection is null, so code using them
    // has to test the connection and not just the context.
    c.Expect(base && base->Ctx && !base->Ctx->Connection && base->AclCtx && !base->AclCtx->Connection,
             "the data contexts hold a connection");
    ::chdir("/");
  }
  c.Exit();
}

TEST(Registration, ConnectionsThatCannotBeOpenedAreLoggedAndNeverHandedOn) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(WithConnectionsThatCannotBeOpened(), ::testing::ExitedWithCode(0), "");
}

// The folder of a child that ends inside the registration, removed when it exits.
std::string gExitFolder;

void WithoutConfigurationFile() {
  // TempFolder would not help here: the registration is expected to end the process itself, and a
  // local object's destructor would not run. The folder is removed by an exit handler instead.
  std::string tmpl = (std::filesystem::temp_directory_path() / "duvev-webext-XXXXXX").string();
  if (!::mkdtemp(tmpl.data())) std::exit(2);
  // The handler takes no arguments and its lambda captures nothing, so the path has to be global.
  // Being constructed before the handler is registered, the string is still alive when the handler
  // runs.
  gExitFolder = tmpl;
  std::atexit([] {
    std::error_code ec;
    std::filesystem::remove_all(gExitFolder, ec);
  });
  ::chdir(gExitFolder.c_str());
  duvev::webext::Register();
  // Reached only if the registration returns. Status 0 then differs from the expected 1 and fails
  // the test.
  std::exit(0);
}

TEST(Registration, WithoutAppConfTheProcessEndsWithStatusOne) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The message must match as well as the status. The pattern wants a slash at the start of the
  // path, so the file has to be reported with its absolute path.
  EXPECT_EXIT(WithoutConfigurationFile(), ::testing::ExitedWithCode(1),
              "File config \\(/.*/apps/duv-ev/conf/app\\.conf\\) does not exists");
}

std::string ShippedConfiguration() {
  const char* src = std::getenv("PXQ_SOURCE_DIR");
  // The environment variable takes precedence over the folder compiled in. A wrong folder gives an
  // empty string, which the calling test refuses.
  return ReadFile(std::string(src ? src : PXQ_SOURCE_DIR_FALLBACK) + "/webapp/apps/duv-ev/conf/app.conf");
}

void WithTheShippedConfiguration(const std::string& shipped) {
  Checks c;
  {
    TempFolder wd;
    ::chdir(wd.Path().c_str());
    WriteFile(wd.Path() + "/apps/duv-ev/conf/app.conf", shipped);
    // The watched extract folder, as `make run` makes it.
    std::filesystem::create_directories(wd.Path() + "/data/duv-ev/extract");
    // A deployment's handle key, so that start-up has nothing to say about a drawn one.
    ::setenv("PXQ_SESSION_HANDLE_KEY", "0123456789abcdef0123456789abcdef", 1);
    Run r = RegisterCapturing();
    std::istringstream lines(r.err);
    std::vector<std::string> messages;
    // Each log line starts with a prefix of 20 characters, which is cut off to leave the message:
    // a line of 36 characters leaves the 16 of "___INIT START___". Shorter lines are kept whole,
    // so they show up as unexpected messages.
    for (std::string line; std::getline(lines, line);) messages.push_back(line.size() >= 20 ? line.substr(20) : line);
    // Comparing the whole list makes any further line a failure, so the supplied configuration has
    // to start up without a single logged problem.
    c.Expect(messages == std::vector<std::string>{"___INIT START___", "___INIT FINISH_____"},
             "the registration logged failures:\n" + r.err);
    auto base = r.app ? SharedBase(*r.app, c) : nullptr;
    c.Expect(base && base->Ctx->Connection && base->AclCtx->Connection, "the connections were not opened");
    if (base) {
      // rfind with position 0 looks only at the start of the string, so this asks whether Host
      // begins with "embedded:".
      c.Expect(base->Host.rfind("embedded:", 0) == 0, "the store is not the embedded one: " + base->Host);
      c.Expect(!base->Database.empty() && !base->AclDatabase.empty(), "database names missing");
      // The folders must be relative, so that they are made below the temporary working folder and
      // not elsewhere on the machine.
      for (const std::string& f : {base->UploadPath, base->UploadPath + "/tmp", base->DownloadPath, base->TemplatePath,
                                   base->UploadMetricPath})
        c.Expect(!f.empty() && f[0] != '/' && IsFolder(wd.Path() + "/" + f), "folder " + f + " was not made");
    }
    ::chdir("/");
  }
  c.Exit();
}

TEST(Registration, TheShippedConfigurationRegistersOverTheEmbeddedStore) {
  // The child started for the death test runs this body again from the top, so the file is read
  // there too, before the scenario changes the working folder.
  std::string shipped = ShippedConfiguration();
  ASSERT_FALSE(shipped.empty());
  EXPECT_EQ(shipped.find("\n\n"), std::string::npos) << "an empty line would set the empty key";
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(WithTheShippedConfiguration(shipped), ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace duvev_webext_test
