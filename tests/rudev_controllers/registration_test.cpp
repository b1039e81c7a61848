// rud-ev's registration in child processes, each in a temporary working folder of its own over the
// embedded store: the controller table with its 32 segments in order, the printed lines (never a
// password), the base controller's settings, a missing file's five open errors, an unreachable database
// (printed, no SetDb, the start-up jobs skipped, the routes registered all the same), and a fresh working
// folder in which every configured folder is made. Runs before the suites of the server: the access
// control keeps the first database it is given in the process.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "apps/rud-ev/controllers/all_controllers.h"
#include "apps/rud-ev/webext/registration.h"
#include "toolkit/json.h"
#include "toolkit/m.h"
#include "wefta/app.h"

namespace rudev_controllers_test {
namespace {

namespace fs = std::filesystem;
using toolkit::M;
using toolkit::Value;

struct ChildRun {
  std::string printed;  // standard output and standard error
  M report;             // what the child wrote about the registration
};

std::string ReadFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Registers rud-ev in a child process in a fresh folder holding `conf` (none when null) and reports
// what came of it.
ChildRun RegisterInChild(const char* conf) {
  std::string tmpl = (fs::temp_directory_path() / "rudev-registration-XXXXXX").string();
  EXPECT_TRUE(::mkdtemp(tmpl.data()));
  const fs::path folder = tmpl;
  if (conf) {
    fs::create_directories(folder / "apps/rud-ev/conf");
    std::ofstream(folder / "apps/rud-ev/conf/app.conf", std::ios::binary) << conf;
  }
  const pid_t pid = ::fork();
  if (pid == 0) {
    std::FILE* out = std::freopen((folder / "printed.txt").c_str(), "w", stdout);
    ::dup2(::fileno(out), 2);
    fs::current_path(folder);
    bool jobsRan = false;
    auto app = rudev::webext::Register(rudev::webext::RegistrationSetup{
        folder.string(), {{"probe", "", [&](rudev::controllers::BaseController&, const M&) {
                             jobsRan = true;
                             return toolkit::Error();
                           }}}});
    M report;
    toolkit::List keys;
    if (app)
      for (const auto& [key, controller] : app->Controllers()) keys.push_back(Value(key));
    report.Set("controllers", Value(keys));
    report.Set("jobs", Value(jobsRan));
    report.Set("registered", Value(wefta::Apps().count("rud-ev") == 1));
    if (app) {
      auto any = std::dynamic_pointer_cast<rudev::controllers::AppController>(app->Controllers().at("mapcontroller"));
      const auto& base = *any->Base;
      toolkit::List certs(base.LDAPCertificate.begin(), base.LDAPCertificate.end());
      report.Set("certs", Value(certs));
      report.Set("insecure", Value(base.InsecureSkipVerify));
      report.Set("ldap", Value(base.IsUsingLDAP));
      report.Set("password", Value(base.Password));
      report.Set("script", Value(base.DataExtractorSCRIPT));
      report.Set("extractconf", Value(base.DataExtractorPATH));
      report.Set("configpath", Value(base.ConfigPATH));
      report.Set("upload", Value(base.UploadPath));
      report.Set("app", Value(base.APP_NAME));
      report.Set("dbconfig", Value(base.DBConfig.GetString("database")));
      report.Set("connected", Value(base.Ctx && base.Ctx->Connection != nullptr));
    }
    std::ofstream(folder / "report.json") << toolkit::JsonString(Value(report));
    std::fflush(stdout);
    ::_exit(0);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  ChildRun run;
  run.printed = ReadFile(folder / "printed.txt");
  auto [report, err] = toolkit::ParseJson(ReadFile(folder / "report.json"));
  if (!err && report.IsMap()) run.report = report.AsM();
  for (const char* made : {"data/rud-ev/upload", "apps/rud-ev/assets/download", "apps/rud-ev/assets/template",
                           "data/rud-ev/metricfile", "data/rud-ev/extract", "data/rud-ev/isource",
                           "data/rud-ev/nonito"})
    run.report.Set(std::string("made:") + made, Value(fs::is_directory(folder / made)));
  std::error_code ec;
  fs::remove_all(folder, ec);
  return run;
}

std::string Conf(const std::string& host, const std::string& extra) {
  return "host=" + host +
         "\ndatabase=rudev\nacldatabase=pxq\nusername=\npassword=hunter2-secret\n"
         "uploadPath=data/rud-ev/upload\ndownloadPath=apps/rud-ev/assets/download\n"
         "templatePath=apps/rud-ev/assets/template\nmetricFilePath=data/rud-ev/metricfile\n"
         "DataExtractorPath=data/rud-ev/extract\niSourcePath=data/rud-ev/isource\nNonITOFilePath=data/rud-ev/nonito\n"
         "isUsingLDAP=maybe\n" +
         extra;
}

size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

TEST(Registration, ControllersLinesAndSettings) {
  ChildRun run = RegisterInChild(Conf("embedded:store", "LDAPCertificate=a||b\nInsecureSkipVerify=false\n").c_str());
  const M& r = run.report;
  // The 32 controllers under their segments, in the order of registration.
  const auto& segments = rudev::controllers::ControllerSegments();
  ASSERT_EQ(segments.size(), 32u);
  EXPECT_EQ(segments.front(), "dataprovider");
  EXPECT_EQ(segments[15], "masterregion");
  EXPECT_EQ(segments.back(), "notification");
  ASSERT_EQ(r.Get("controllers").Len(), 32u) << run.printed;
  std::string keys;
  for (const Value& k : r.Get("controllers").Items()) keys += k.Str() + " ";
  for (const std::string& s : segments)
    EXPECT_NE(keys.find(s == "masterregion" ? "masterregion " : s + "controller "), std::string::npos) << s;
  EXPECT_TRUE(r.Get("registered").Bool());
  EXPECT_TRUE(r.Get("jobs").Bool());
  // Lines: the frame, two connection lines followed by an empty line, never the password.
  EXPECT_NE(run.printed.find("___INIT START_____"), std::string::npos);
  EXPECT_NE(run.printed.find("___INIT FINISH_____"), std::string::npos);
  EXPECT_EQ(Count(run.printed, "Connecting to: {\"Host\":\"embedded:store\",\"Database\":\"rudev\""), 1u) << run.printed;
  EXPECT_EQ(Count(run.printed, "\"Database\":\"pxq\",\"UserName\":\"\",\"Settings\":{\"timeout\":10}}\n\n"), 1u)
      << run.printed;
  EXPECT_EQ(run.printed.find("hunter2"), std::string::npos);
  EXPECT_EQ(r.GetString("password"), "hunter2-secret");
  // The settings: certificates cut at every "|", a boolean that is none false and silent.
  ASSERT_EQ(r.Get("certs").Len(), 3u);
  EXPECT_EQ(r.Get("certs").Items()[1].Str(), "");
  EXPECT_FALSE(r.Get("ldap").Bool());
  EXPECT_EQ(run.printed.find("isUsingLDAP"), std::string::npos);
  EXPECT_EQ(run.printed.find("InsecureSkipVerify"), std::string::npos);
  EXPECT_EQ(r.GetString("app"), "rud-ev");
  EXPECT_EQ(r.GetString("upload"), "data/rud-ev/upload");
  EXPECT_EQ(r.GetString("configpath"), "data/rud-ev/extract");
  EXPECT_EQ(r.GetString("dbconfig"), "rudev");
  EXPECT_NE(r.GetString("script").find("/../consoleapp/apps/rb"), std::string::npos);
  EXPECT_NE(r.GetString("extractconf").find("/apps/rud-ev/conf/app.conf"), std::string::npos);
  // A fresh working folder: every configured folder was made.
  for (const auto& e : r.Entries())
    if (e.key.rfind("made:", 0) == 0) { EXPECT_TRUE(e.value.Bool()) << e.key; }
}

TEST(Registration, AMissingSkipVerifyPrintsItsConversionErrorAndAnEmptyCertificateListHasNone) {
  ChildRun run = RegisterInChild(Conf("embedded:store", "LDAPCertificate=\n").c_str());
  EXPECT_EQ(run.report.Get("certs").Len(), 0u);
  EXPECT_FALSE(run.report.Get("insecure").Bool());
  EXPECT_EQ(Count(run.printed, "InsecureSkipVerify: parsing \"\": invalid syntax"), 1u) << run.printed;
}

TEST(Registration, AMissingFilePrintsFiveOpenErrors) {
  ChildRun run = RegisterInChild(nullptr);
  EXPECT_EQ(Count(run.printed, "open "), 5u) << run.printed;
  EXPECT_TRUE(run.report.Get("registered").Bool());
}

TEST(Registration, AnUnreachableDatabaseIsPrintedAndTheRoutesAreStillRegistered) {
  ChildRun run = RegisterInChild(Conf("embedded:/dev/null/store", "").c_str());
  const M& r = run.report;
  EXPECT_TRUE(r.Get("registered").Bool());
  EXPECT_EQ(r.Get("controllers").Len(), 32u);
  EXPECT_FALSE(r.Get("connected").Bool());
  EXPECT_FALSE(r.Get("jobs").Bool());
  EXPECT_NE(run.printed.find("the start-up jobs are skipped"), std::string::npos) << run.printed;
  EXPECT_EQ(run.printed.find("Acl.SetDB"), std::string::npos) << run.printed;
  EXPECT_NE(run.printed.find("___INIT FINISH_____"), std::string::npos);
  EXPECT_EQ(run.printed.find("hunter2"), std::string::npos);
}

}  // namespace
}  // namespace rudev_controllers_test
