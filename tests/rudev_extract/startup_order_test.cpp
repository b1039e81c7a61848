// The order of rud-ev's start-up around the nightly master-task reconciliation, in a child process over a
// temporary working folder and embedded store: the reconciliation's task is started (and returns at
// once, its run going on on its own thread), then the owner-name rebuild runs, then the App is handed
// over to serve routes. Runs before the suites of the server: the access control keeps the first
// database it is given in the process.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>

#include "apps/rud-ev/webext/registration.h"
#include "apps/rud-ev/webext/startup_jobs.h"
#include "apps/shared/store_connection.h"
#include "dalven/query.h"
#include "toolkit/m.h"
#include "toolkit/time.h"

namespace rudev_extract_test {
namespace {

namespace fs = std::filesystem;
using toolkit::M;
using toolkit::Value;

std::string StartupText(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void StartupLine(const std::string& line) {
  std::printf("%s\n", line.c_str());
  std::fflush(stdout);
}

// The child: the program's start-up jobs, each announced; the reconciliation's task on a fake clock at
// 00:05 whose 10-second pause waits until the owner-name rebuild has run.
void StartupChild(const fs::path& folder, const std::string& host) {
  {
    auto [conn, err] = appshared::OpenStoreConnection(host, "rudev", "", "");
    if (err) ::_exit(3);
    auto q = conn->NewQuery()->From("MasterTask")->Insert();
    if (q->Exec(M{{"data", Value(M{{"_id", "t1"}, {"GoLiveDate", toolkit::Time::Date(2026, 5, 1)},
                                   {"LatestGoLiveDate", toolkit::Time::Date(2026, 6, 1)}})}}))
      ::_exit(4);
    q->Close();
    conn->Close();
  }
  std::mutex mu;
  std::condition_variable cv;
  bool rebuilt = false, ended = false;
  std::vector<rudev::webext::StartupJob> jobs = rudev::webext::DefaultStartupJobs();
  for (rudev::webext::StartupJob& job : jobs) {
    job.Run = [&, name = job.Name, run = job.Run](rudev::controllers::BaseController& b, const M& config) {
      if (name == "Reconcile_Master_Task") {
        b.MasterTaskReconClock = [] { return toolkit::Time::Date(2026, 5, 14, 0, 5); };
        b.MasterTaskReconSleeper = [&](int64_t seconds) {
          std::unique_lock lock(mu);
          if (seconds == 10) {
            if (!cv.wait_for(lock, std::chrono::seconds(60), [&] { return rebuilt; })) StartupLine("PAUSE TIMED OUT");
            return true;
          }
          ended = true;
          cv.notify_all();
          return false;
        };
      }
      StartupLine("JOB " + name);
      toolkit::Error err = run(b, config);
      if (name == "Reconstruct") {
        std::lock_guard lock(mu);
        rebuilt = true;
        cv.notify_all();
      }
      return err;
    };
  }
  auto app = rudev::webext::Register(rudev::webext::RegistrationSetup{folder.string(), jobs});
  StartupLine(app ? "SERVED" : "NO APP");
  std::unique_lock lock(mu);
  if (!cv.wait_for(lock, std::chrono::seconds(60), [&] { return ended; })) StartupLine("TASK NEVER ENDED");
  StartupLine("TASK ENDED");
}

TEST(RudevStartupOrder, TheReconciliationStartsThenTheOwnersAreRebuiltThenRoutesAreServed) {
  std::string tmpl = (fs::temp_directory_path() / "rudev-recon-start-XXXXXX").string();
  ASSERT_TRUE(::mkdtemp(tmpl.data()));
  const fs::path folder = tmpl;
  const std::string host = "embedded:" + (folder / "store").string();
  fs::create_directories(folder / "apps/rud-ev/conf");
  std::ofstream(folder / "apps/rud-ev/conf/app.conf", std::ios::binary)
      << "host=" << host << "\ndatabase=rudev\nacldatabase=pxq\nusername=\npassword=\n";
  const pid_t pid = ::fork();
  if (pid == 0) {
    std::FILE* out = std::freopen((folder / "printed.txt").c_str(), "w", stdout);
    ::dup2(::fileno(out), 2);
    ::setenv("TZ", "UTC", 1);
    ::tzset();
    fs::current_path(folder);
    StartupChild(folder, host);
    std::fflush(stdout);
    ::_exit(0);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  const std::string printed = StartupText(folder / "printed.txt");
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status << " " << printed;
  const size_t recon = printed.find("JOB Reconcile_Master_Task\n");
  const size_t rebuild = printed.find("JOB Reconstruct\n");
  const size_t served = printed.find("SERVED\n");
  ASSERT_NE(recon, std::string::npos) << printed;
  ASSERT_NE(rebuild, std::string::npos) << printed;
  ASSERT_NE(served, std::string::npos) << printed;
  EXPECT_LT(recon, rebuild) << printed;
  EXPECT_LT(rebuild, served) << printed;
  // The run waited for the rebuild in its pause: the reconciliation's job had returned before it.
  EXPECT_EQ(printed.find("TIMED OUT"), std::string::npos) << printed;
  EXPECT_NE(printed.find("## [FINISH] RECONCILE_MASTER_TASK"), std::string::npos) << printed;
  EXPECT_NE(printed.find("TASK ENDED"), std::string::npos) << printed;
  EXPECT_EQ(printed.find("ERROR [RECONCILATION]"), std::string::npos) << printed;
  std::error_code ec;
  fs::remove_all(folder, ec);
}

TEST(RudevStartupOrder, TheReconciliationJobStandsBeforeTheOwnerNameRebuild) {
  std::vector<std::string> names;
  for (const auto& job : rudev::webext::DefaultStartupJobs()) names.push_back(job.Name);
  const auto recon = std::find(names.begin(), names.end(), "Reconcile_Master_Task");
  ASSERT_NE(recon, names.end());
  ASSERT_NE(recon + 1, names.end());
  EXPECT_EQ(*(recon + 1), "Reconstruct");
  EXPECT_EQ(*(recon - 1), "extract watcher");
}

}  // namespace
}  // namespace rudev_extract_test
