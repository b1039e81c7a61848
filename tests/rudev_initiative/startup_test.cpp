// rud-ev's start-up jobs with the owner-name rebuild, in child processes, each in a temporary working
// folder over an embedded store that already holds initiatives and an owner directory: when the
// registration hands its App over (before any route can be served) the owners are rebuilt; a failed
// rebuild is printed as "ERROR [RECONCILATION] ", a blank and its text, and the App is still handed
// over. Runs before the suites of the server: the access control keeps the first database it is given
// in the process.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>

#include "apps/rud-ev/controllers/base/app_controller.h"
#include "apps/rud-ev/webext/registration.h"
#include "apps/shared/store_connection.h"
#include "apps/shared/store_reads.h"
#include "dalven/connection.h"
#include "dalven/query.h"
#include "failing_store/failing_store.h"
#include "toolkit/json.h"
#include "toolkit/m.h"
#include "wefta/app.h"

namespace {

namespace fs = std::filesystem;
using toolkit::M;
using toolkit::Value;

struct StartRun {
  std::string printed;
  M report;
};

std::string ReadText(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void Seed(const std::string& host) {
  auto insert = [&](const std::string& db, const std::string& table, const M& doc) {
    auto [conn, err] = appshared::OpenStoreConnection(host, db, "", "");
    if (err) {
      std::printf("seed: %s\n", err.Text().c_str());
      std::fflush(stdout);
      ::_exit(3);
    }
    auto q = conn->NewQuery()->From(table)->Insert();
    if (auto ierr = q->Exec(M{{"data", Value(doc)}})) {
      std::printf("seed: %s\n", ierr.Text().c_str());
      std::fflush(stdout);
      ::_exit(4);
    }
    q->Close();
    conn->Close();
  };
  insert("pxq", "acl_groups", M{{"_id", "RB_OWNER"}, {"id", "RB_OWNER"}});
  insert("pxq", "acl_users", M{{"_id", "x1"}, {"loginid", "u123"}, {"fullname", "Jane Tan"}, {"firstname", "Jane"},
                               {"lastname", "Tan"}, {"groups", Value(toolkit::List{Value("RB_OWNER")})}});
  insert("rudev", "Initiative", M{{"_id", "i1"}, {"ProgramName", "Alpha"}, {"ProgramManagerBankID", "u123"},
                                  {"ProgramManager", "old"}, {"TechnologyLead", " Tan, Jane "}});
}

// Registers rud-ev with the program's start-up jobs in a child process over a seeded store; with
// `failUpdates` every update of "Initiative" fails.
StartRun StartInChild(bool failUpdates) {
  std::string tmpl = (fs::temp_directory_path() / "rudev-startup-XXXXXX").string();
  EXPECT_TRUE(::mkdtemp(tmpl.data()));
  const fs::path folder = tmpl;
  const std::string host = "embedded:" + (folder / "store").string();
  fs::create_directories(folder / "apps/rud-ev/conf");
  std::ofstream(folder / "apps/rud-ev/conf/app.conf", std::ios::binary)
      << "host=" << host << "\ndatabase=rudev\nacldatabase=pxq\nusername=\npassword=\n";
  const pid_t pid = ::fork();
  if (pid == 0) {
    std::FILE* out = std::freopen((folder / "printed.txt").c_str(), "w", stdout);
    ::dup2(::fileno(out), 2);
    fs::current_path(folder);
    Seed(host);
    std::optional<failing_store::FailOperations> fail;
    if (failUpdates) fail.emplace(failing_store::FailEvery("UPDATE", "Initiative"));
    auto app = rudev::webext::Register(
        rudev::webext::RegistrationSetup{folder.string(), rudev::webext::DefaultStartupJobs()});
    fail.reset();
    M report;
    report.Set("app", Value(app != nullptr));
    if (app) {
      // What the first request would see: the registration has handed the App over, nothing else ran.
      auto any = std::dynamic_pointer_cast<rudev::controllers::AppController>(app->Controllers().at("mapcontroller"));
      auto [rows, err] = appshared::ReadAll(any->Base->Ctx->Connection, "Initiative");
      if (!rows.empty()) report.Set("initiative", Value(rows.front()));
    }
    std::ofstream(folder / "report.json") << toolkit::JsonString(Value(report));
    std::fflush(stdout);
    ::_exit(0);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status << " " << ReadText(folder / "printed.txt");
  StartRun run;
  run.printed = ReadText(folder / "printed.txt");
  auto [report, err] = toolkit::ParseJson(ReadText(folder / "report.json"));
  if (!err && report.IsMap()) run.report = report.AsM();
  std::error_code ec;
  fs::remove_all(folder, ec);
  return run;
}

TEST(RudevStartup, TheOwnersAreRebuiltBeforeTheAppIsHandedOver) {
  StartRun run = StartInChild(false);
  ASSERT_TRUE(run.report.Get("app").Bool()) << run.printed;
  const M row = run.report.Get("initiative").AsM();
  EXPECT_EQ(toolkit::JsonString(row.Get("ProgramManagerBankID")), R"(["u123"])") << run.printed;
  EXPECT_EQ(row.GetString("ProgramManager"), "Jane Tan");
  EXPECT_EQ(row.GetString("TechnologyLead"), "Jane Tan");
  EXPECT_EQ(toolkit::JsonString(row.Get("TechnologyLeadBankID")), "[]");
  EXPECT_EQ(row.GetString("AccountableExecutive"), "");
  EXPECT_EQ(row.GetString("ProgramName"), "Alpha");
  EXPECT_EQ(run.printed.find("ERROR [RECONCILATION]"), std::string::npos) << run.printed;
}

TEST(RudevStartup, AFailedRebuildIsPrintedAndTheApplicationStillStarts) {
  StartRun run = StartInChild(true);
  EXPECT_NE(run.printed.find("ERROR [RECONCILATION]  injected failure"), std::string::npos) << run.printed;
  ASSERT_TRUE(run.report.Get("app").Bool()) << run.printed;
  const M row = run.report.Get("initiative").AsM();
  EXPECT_EQ(row.GetString("ProgramManager"), "old");
}

}  // namespace
