// rud-ev's start-up jobs, each run by the registration in a child process of its own over a fresh
// working folder and embedded store: the task states, the milestone-type master, the extract watcher's
// five arguments, the folders (made before the watcher starts, with every missing parent), a second
// start that changes nothing, and injected failures of the milestone insert and of the action
// catalogue's read, each printed while the later jobs still run.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "apps/rud-ev/webext/registration.h"
#include "apps/rud-ev/webext/startup_jobs.h"
#include "apps/shared/store_connection.h"
#include "consoleapp/data_extractor.h"
#include "dalven/query.h"
#include "failing_store/failing_store.h"
#include "http_client/http_client.h"
#include "toolkit/convert.h"
#include "toolkit/json.h"
#include "toolkit/m.h"

namespace rudev_controllers_test {
namespace {

namespace fs = std::filesystem;
using toolkit::M;
using toolkit::Value;

// A file that cannot be opened reads as an empty string, just like an empty file.
std::string ReadText(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The folder settings are relative, so they resolve against the folder the child makes current.
// "deep/er/extract" and "data/non/ito" need parents that do not exist yet, and "data/up load"
// holds a space.
const char* kConf =
    "host=embedded:store\ndatabase=rudev\nacldatabase=pxq\nusername=\npassword=\n"
    "uploadPath=data/up load\ndownloadPath=apps/rud-ev/assets/download\n"
    "templatePath=apps/rud-ev/assets/template\nmetricFilePath=data/metric\n"
    "DataExtractorPath=deep/er/extract\niSourcePath=data/isource\nNonITOFilePath=data/non/ito\n";

// What a child saw: its printed lines, the watcher's arguments and the collections after the jobs.
struct StartRun {
  // Standard output and standard error together, because the child points both at one file.
  std::string printed;
  // Stays an empty map when the child's report cannot be parsed.
  M report;
};

class StartupJobsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the six X's in place, so the template must be a writable string, and
    // folder_ takes its value only after the call.
    std::string tmpl = (fs::temp_directory_path() / "rudev-startup-XXXXXX").string();
    ASSERT_TRUE(::mkdtemp(tmpl.data()));
    folder_ = tmpl;
    // Only the conf folder is made here. The other folders named in kConf have to come from the
    // jobs under test.
    fs::create_directories(folder_ / "apps/rud-ev/conf");
    std::ofstream(folder_ / "apps/rud-ev/conf/app.conf", std::ios::binary) << kConf;
  }
  void TearDown() override {
    // With an error_code the removal reports a failure instead of throwing out of TearDown.
    std::error_code ec;
    fs::remove_all(folder_, ec);
  }

  // Registers rud-ev in a child with the retail jobs (the watcher's start recorded, then the real one
  // when `realWatcher`), after `seed` wrote into the store and with `fail` installed when given.
  StartRun Start(const std::function<void(const dalven::ConnectionPtr&)>& seed, failing_store::OperationRule fail = {},
                 bool realWatcher = false) {
    // The child changes its working folder, redirects its streams and may start the real watcher,
    // none of which may reach the test process. Its results come back only through its exit
    // status, printed.txt and report.json.
    const pid_t pid = ::fork();
    if (pid == 0) {
      std::FILE* out = std::freopen((folder_ / "printed.txt").c_str(), "w", stdout);
      ::dup2(::fileno(out), 2);
      fs::current_path(folder_);
      M report;
      auto [conn, err] = appshared::OpenStoreConnection("embedded:store", "rudev", "", "");
      // The exit code tells what broke before the registration: 3 for the store's opening, 4 for a
      // seed insert. Either fails the status check in the parent.
      if (err) ::_exit(3);
      // Seeding comes before the failure rule is installed, so a rule against inserts hits the
      // jobs' writes and not the test's own rows.
      if (seed) seed(conn);
      std::unique_ptr<failing_store::FailOperations> failing;
      if (fail) failing = std::make_unique<failing_store::FailOperations>(fail);
      int calls = 0;
      auto watcher = [&](const std::string& data, const std::string& scripts, const std::string& conf,
                         toolkit::Duration delay, const std::string& app) {
        ++calls;
        // The delay is reported in milliseconds, so a delay of three seconds arrives in the report
        // as 3000.
        report.Set("args", Value(toolkit::List{Value(data), Value(scripts), Value(conf),
                                               Value(delay.ns / toolkit::Duration::Millisecond), Value(app)}));
        // The folders are looked up inside the call. Looking after Register returned could not
        // tell whether they were made before or after the watcher started.
        toolkit::List present;
        for (const char* f : {"deep/er/extract", "data/up load", "data/isource", "data/non/ito"})
          present.push_back(Value(fs::is_directory(f)));
        report.Set("foldersBeforeWatcher", Value(present));
        return realWatcher ? consoleapp::ScheduleRun(data, scripts, conf, delay, app) : toolkit::Error();
      };
      auto app = rudev::webext::Register(
          rudev::webext::RegistrationSetup{folder_.string(), rudev::webext::RetailStartupJobs(watcher)});
      // The rule is lifted before the collections are read below, so an injected failure cannot
      // distort the report.
      failing.reset();
      report.Set("app", Value(app != nullptr));
      report.Set("watcherCalls", Value(int64_t{calls}));
      for (const char* table : {"MasterMilestoneType", "MasterTask"}) {
        auto q = conn->NewQuery()->From(table);
        auto [cur, cerr] = q->Cursor();
        std::vector<M> rows;
        // A collection that cannot be read is reported as an empty list.
        if (!cerr && cur) {
          (void)cur->Fetch(&rows, 0, true);
          cur->Close();
        }
        q->Close();
        toolkit::List list;
        for (auto& r : rows) list.push_back(Value(r));
        report.Set(table, Value(list));
      }
      toolkit::List folders;
      for (const char* f : {"deep/er/extract", "data/up load", "data/metric", "apps/rud-ev/assets/template",
                            "apps/rud-ev/assets/download", "data/isource", "data/non/ito"})
        folders.push_back(Value(fs::is_directory(f)));
      report.Set("folders", Value(folders));
      // The temporary stream is destroyed at the end of this statement, which writes and closes
      // the file. That matters because _exit runs no destructors and flushes no stdio buffers,
      // hence also the fflush below.
      std::ofstream(folder_ / "report.json") << toolkit::JsonString(Value(report));
      std::fflush(stdout);
      ::_exit(0);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    // EXPECT is used because gtest's fatal ASSERT macros need a function that returns void.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    StartRun run;
    run.printed = ReadText(folder_ / "printed.txt");
    auto [report, err] = toolkit::ParseJson(ReadText(folder_ / "report.json"));
    if (!err && report.IsMap()) run.report = report.AsM();
    // Without the removal, a second Start in the same test could read the first run's report if
    // its child died early.
    fs::remove(folder_ / "report.json");
    return run;
  }

  // The ids come back sorted, so the comparison does not depend on the store's row order. Each row
  // must hold "_id" and nothing else.
  static std::vector<std::string> Types(const StartRun& run) {
    std::vector<std::string> ids;
    for (const Value& v : run.report.Get("MasterMilestoneType").Items()) {
      EXPECT_EQ(v.AsM().Entries().size(), 1u) << toolkit::JsonString(v);
      ids.push_back(v.AsM().GetString("_id"));
    }
    std::sort(ids.begin(), ids.end());
    return ids;
  }
  static M Task(const StartRun& run, const std::string& id) {
    for (const Value& v : run.report.Get("MasterTask").Items())
      if (v.AsM().GetString("_id") == id) return v.AsM();
    ADD_FAILURE() << "no task " << id;
    return M();
  }
  // This runs in the child, where a gtest failure would not reach the parent, so a failed insert
  // ends the process with its own exit code.
  static void Insert(const dalven::ConnectionPtr& conn, const std::string& table, const M& doc) {
    auto q = conn->NewQuery()->From(table)->Insert();
    if (q->Exec(M{{"data", Value(doc)}})) ::_exit(4);
    q->Close();
  }

  // One folder serves the whole test, so a second Start finds the store and the folders the first
  // one left.
  fs::path folder_;
};

TEST_F(StartupJobsTest, TaskStatesMilestoneTypesWatcherAndFolders) {
  StartRun run = Start([](const dalven::ConnectionPtr& c) {
    // The five tasks cover a state that is empty (t1, t5), set (t2, t4) or absent (t3). Their
    // types are A twice, B, an empty one and a missing one, and give three rows: "", "A" and "B".
    Insert(c, "MasterTask", M{{"_id", "t1"}, {"MilestoneType", "A"}, {"TaskStatus", ""}, {"ScriptKey", "kept"}});
    Insert(c, "MasterTask", M{{"_id", "t2"}, {"MilestoneType", "B"}, {"TaskStatus", "Completed"}});
    Insert(c, "MasterTask", M{{"_id", "t3"}, {"MilestoneType", "A"}});
    Insert(c, "MasterTask", M{{"_id", "t4"}, {"TaskStatus", "In Progress"}});
    Insert(c, "MasterTask", M{{"_id", "t5"}, {"MilestoneType", ""}, {"TaskStatus", ""}});
  });
  ASSERT_TRUE(run.report.Get("app").Bool()) << run.printed;
  EXPECT_EQ(Types(run), (std::vector<std::string>{"", "A", "B"}));
  // Only the empty states change, and only that key of them.
  EXPECT_EQ(toolkit::JsonString(Value(Task(run, "t1"))),
            R"({"MilestoneType":"A","ScriptKey":"kept","TaskStatus":"Not Started","_id":"t1"})");
  EXPECT_EQ(Task(run, "t2").GetString("TaskStatus"), "Completed");
  // An absent state is not an empty one: the key must not appear.
  EXPECT_FALSE(Task(run, "t3").Has("TaskStatus"));
  EXPECT_EQ(Task(run, "t4").GetString("TaskStatus"), "In Progress");
  EXPECT_EQ(Task(run, "t5").GetString("TaskStatus"), "Not Started");
  // The watcher's five arguments, the loader's paths absolute through the working folder.
  const auto args = run.report.Get("args").Items();
  ASSERT_EQ(args.size(), 5u) << run.printed;
  EXPECT_EQ(args[0].Str(), "deep/er/extract");
  // The paths are compared as text, so the ".." must still be there unresolved.
  EXPECT_EQ(args[1].Str(), (folder_ / "../consoleapp/apps/rb").string());
  EXPECT_EQ(args[2].Str(), (folder_ / "apps/rud-ev/conf/app.conf").string());
  EXPECT_EQ(toolkit::ToInt(args[3]), 3000);
  EXPECT_EQ(args[4].Str(), "rud-ev");
  for (const Value& present : run.report.Get("foldersBeforeWatcher").Items()) EXPECT_TRUE(present.Bool());
  for (const Value& made : run.report.Get("folders").Items()) EXPECT_TRUE(made.Bool());
  EXPECT_EQ(run.printed.find("ERROR"), std::string::npos) << run.printed;

  // A second start changes nothing.
  const std::string tasks = toolkit::JsonString(run.report.Get("MasterTask"));
  // No seed is given, so this start works on the rows the first one left.
  StartRun again = Start(nullptr);
  EXPECT_EQ(Types(again), (std::vector<std::string>{"", "A", "B"}));
  EXPECT_EQ(toolkit::JsonString(again.report.Get("MasterTask")), tasks);
}

TEST_F(StartupJobsTest, AHeldTypeIsNotAddedTwice) {
  StartRun run = Start([](const dalven::ConnectionPtr& c) {
    // B is held before the start. The tasks then name C, B, A, C, B, and the result must be one
    // row each of A, B and C.
    Insert(c, "MasterMilestoneType", M{{"_id", "B"}});
    for (const char* t : {"C", "B", "A", "C", "B"}) Insert(c, "MasterTask", M{{"MilestoneType", t}, {"TaskStatus", "x"}});
  });
  EXPECT_EQ(Types(run), (std::vector<std::string>{"A", "B", "C"}));
}

TEST_F(StartupJobsTest, AFailingMilestoneInsertIsPrintedAndTheLaterJobsRun) {
  StartRun run = Start([](const dalven::ConnectionPtr& c) { Insert(c, "MasterTask", M{{"MilestoneType", "A"}}); },
                       failing_store::FailEvery("INSERT", "MasterMilestoneType"));
  // The failed job does not stop the registration, which still returns an app.
  EXPECT_TRUE(run.report.Get("app").Bool());
  EXPECT_NE(run.printed.find("injected failure"), std::string::npos) << run.printed;
  EXPECT_TRUE(Types(run).empty());
  EXPECT_EQ(toolkit::ToInt(run.report.Get("watcherCalls")), 1);
  for (const Value& made : run.report.Get("folders").Items()) EXPECT_TRUE(made.Bool());
}

TEST_F(StartupJobsTest, AFailingCatalogueLoadIsPrintedWithItsPrefix) {
  StartRun run = Start(nullptr, failing_store::FailEvery("READ", "acl_action"));
  // The match includes the prefix and both spaces after it, so the text must stay exactly as
  // printed.
  EXPECT_NE(run.printed.find("ERROR [MASTER ACL]  injected failure"), std::string::npos) << run.printed;
  for (const Value& made : run.report.Get("folders").Items()) EXPECT_TRUE(made.Bool());
}

TEST_F(StartupJobsTest, AFreshInstallStartsTheRealWatcher) {
  StartRun run = Start(nullptr, {}, true);
  EXPECT_EQ(toolkit::ToInt(run.report.Get("watcherCalls")), 1);
  EXPECT_EQ(run.printed.find(">> "), std::string::npos) << run.printed;
  for (const Value& present : run.report.Get("foldersBeforeWatcher").Items()) EXPECT_TRUE(present.Bool());
}

TEST(StartupJobList, ReconciliationJobsLogUnderTheirPrefixAndTheNextJobRuns) {
  // No child is needed here: the list is run directly on a plain controller with an empty setting
  // map.
  rudev::controllers::BaseController base;
  std::vector<std::string> ran;
  std::vector<rudev::webext::StartupJob> jobs{
      rudev::webext::ReconciliationJob("Reconstruct", [&](rudev::controllers::BaseController&) {
        ran.push_back("Reconstruct");
        // The returned error must be logged under the prefix that ReconciliationJob supplies, and
        // "after" must still run.
        return toolkit::Error("owners unreadable");
      }),
      {"after", "", [&](rudev::controllers::BaseController&, const M&) {
         ran.push_back("after");
         return toolkit::Error();
       }},
  };
  // The jobs' errors are expected on descriptor 2, so only that one is captured.
  http_test_client::Capture err(2);
  rudev::webext::RunStartupJobs(base, jobs, M());
  const std::string printed = err.Stop();
  EXPECT_EQ(ran, (std::vector<std::string>{"Reconstruct", "after"}));
  EXPECT_NE(printed.find("ERROR [RECONCILATION]  owners unreadable"), std::string::npos) << printed;
}

}  // namespace
}  // namespace rudev_controllers_test
