/*
 * Checks the table of startup jobs and the runner that works through it: job order, log prefixes,
 * arguments taken from the configuration, and that a failing job does not stop the later ones. The
 * tests copy the table from StartupJobs, replace or clear Run in the copy, and pass it to
 * RunStartupJobs while stderr is captured. Jobs are addressed by their index, so the first test,
 * which fixes the order, is what gives indexes such as 6 their meaning in the others.
 */
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "apps/duv-ev/webext/startup_jobs.h"
#include "fixture.h"

namespace duvev_webext_test {
namespace {

using duvev::controllers::BaseController;
using duvev::webext::StartupJobs;

// The messages of standard-log lines, without their date and time.
std::vector<std::string> Messages(const std::string& log) {
  std::vector<std::string> out;
  std::istringstream in(log);
  // Cuts the first 20 characters; a shorter line, such as the continuation of a longer message, is
  // kept whole.
  for (std::string line; std::getline(in, line);) out.push_back(line.size() >= 20 ? line.substr(20) : line);
  return out;
}

// Two jobs share the prefix with RECONCILATION, so a log line alone does not tell which of them
// failed; the names do.
TEST(StartupJobs, TheTableNamesTheSevenJobsInOrder) {
  const struct {
    const char* name;
    const char* prefix;
    std::vector<std::string> keys;
  } expected[] = {
      {"Initiator", "ERROR [INITIATOR] ", {}},
      {"Reconstructing_Initiative", "ERROR [RECONSTRUCTING INITIATIVES] ", {}},
      {"Reconstructing_Filters", "ERROR [RECONSTRUCTING FILTERS] ", {}},
      {"Reconcile_Initiative", "ERROR [RECONCILATION] ", {}},
      {"MasterAclActionByApp", "ERROR [MASTER ACL] ", {}},
      {"Release14Dec_Initiator", "ERROR [RECONCILATION] ", {}},
      {"GrabClarity", "ERROR [GrabClarity] : ", {"DataExtractorPathCB", "DataExtractorSleepTime"}},
  };
  const auto& jobs = StartupJobs();
  // Has to stop the test on a mismatch, because the loop indexes expected by the size of jobs.
  ASSERT_EQ(jobs.size(), std::size(expected));
  for (size_t i = 0; i < jobs.size(); ++i) {
    EXPECT_EQ(jobs[i].Name, expected[i].name);
    EXPECT_EQ(jobs[i].LogPrefix, expected[i].prefix) << jobs[i].Name;
    EXPECT_EQ(jobs[i].ArgumentKeys, expected[i].keys) << jobs[i].Name;
  }
}

TEST(StartupJobs, InjectedJobsRunInOrderAndEachFailureIsLoggedUnderItsPrefix) {
  BaseController base;
  std::vector<std::string> ran;
  std::vector<std::vector<std::string>> arguments;
  // This is a copy, so the replaced Run functions do not reach the table that StartupJobs returns
  // again below.
  auto jobs = StartupJobs();
  for (auto& job : jobs) {
    std::string name = job.Name;
    // name is captured by value because it ends with each pass of the loop; the vectors outlive
    // the run and are captured by reference.
    job.Run = [&, name](BaseController& b, const std::vector<std::string>& args) {
      EXPECT_EQ(&b, &base);
      ran.push_back(name);
      arguments.push_back(args);
      return toolkit::Error("x");
    };
  }
  // The spaces and the text that is no number must arrive unchanged: the runner passes
  // configuration texts on without trimming or parsing them.
  toolkit::M config{{"DataExtractorPathCB", " /extract dir/ "}, {"DataExtractorSleepTime", "not a number"}};
  Capture err(2);
  duvev::webext::RunStartupJobs(base, jobs, config);
  std::string log = err.Stop();

  std::vector<std::string> names;
  for (const auto& job : StartupJobs()) names.push_back(job.Name);
  EXPECT_EQ(ran, names);
  EXPECT_EQ(Messages(log), (std::vector<std::string>{
                               "ERROR [INITIATOR] x",
                               "ERROR [RECONSTRUCTING INITIATIVES] x",
                               "ERROR [RECONSTRUCTING FILTERS] x",
                               "ERROR [RECONCILATION] x",
                               "ERROR [MASTER ACL] x",
                               "ERROR [RECONCILATION] x",
                               "ERROR [GrabClarity] : x",
                           }));
  ASSERT_EQ(arguments.size(), 7u);
  EXPECT_EQ(arguments[6], (std::vector<std::string>{" /extract dir/ ", "not a number"}));
  for (size_t i = 0; i < 6; ++i) EXPECT_TRUE(arguments[i].empty()) << names[i];
}

TEST(StartupJobs, MissingKeysPassEmptyTextsAndSuccessfulJobsLogNothing) {
  BaseController base;
  std::vector<std::string> seen;
  auto jobs = StartupJobs();
  for (auto& job : jobs) job.Run = nullptr;  // only the two jobs set below run
  // This job has two argument keys. With an empty configuration it still gets two texts, so a job
  // can rely on the position of its arguments.
  jobs[6].Run = [&](BaseController&, const std::vector<std::string>& args) {
    seen = args;
    return toolkit::Error();
  };
  jobs[0].Run = [](BaseController&, const std::vector<std::string>&) { return toolkit::Error(); };
  Capture err(2);
  duvev::webext::RunStartupJobs(base, jobs, toolkit::M());
  EXPECT_EQ(err.Stop(), "");
  EXPECT_EQ(seen, (std::vector<std::string>{"", ""}));
}

// A loopback address nothing listens on (a port bound and closed again).
std::string RefusedAddress() {
  // The port is left at 0 for bind, so the system picks a free one, and getsockname must read it
  // back before the socket is closed. Without a call to listen, a connection attempt is refused.
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof(addr);
  EXPECT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)), 0);
  EXPECT_EQ(::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len), 0);
  ::close(fd);
  return "127.0.0.1:" + std::to_string(ntohs(addr.sin_port));
}

// The first three jobs run for real and each must log one failure. The reconcile job also runs for
// real but must leave no log line, which gives three lines in total.
TEST(StartupJobs, ARefusedStoreFailsTheRebuildsAndTheLastJobStillRuns) {
  BaseController base;
  base.Host = RefusedAddress();
  base.DialTimeout = toolkit::Duration{300 * toolkit::Duration::Millisecond};  // nothing listens anyway
  base.Database = "duvevapp";
  base.ReconcileSleeper = [](int64_t) { return false; };  // the daily task ends after its first look
  auto jobs = StartupJobs();
  jobs[4].Run = nullptr;  // the jobs of other subsystems are not this test's
  jobs[5].Run = nullptr;
  bool last = false;
  jobs[6].Run = [&](BaseController&, const std::vector<std::string>&) {
    last = true;
    return toolkit::Error();
  };
  // Both streams are needed: a failure is logged to stderr and also printed to stdout under a
  // different label.
  Capture out(1);
  Capture err(2);
  duvev::webext::RunStartupJobs(base, jobs, toolkit::M());
  const std::string log = err.Stop();
  const std::string printed = out.Stop();
  EXPECT_TRUE(last);
  const std::vector<std::string> lines = Messages(log);
  ASSERT_EQ(lines.size(), 3u) << log;
  const char* prefixes[] = {"ERROR [INITIATOR] ", "ERROR [RECONSTRUCTING INITIATIVES] ", "ERROR [RECONSTRUCTING FILTERS] "};
  const char* labels[] = {"APP INITIATOR", "RECONSTRUCTING INITIATIVE DATA", "RECONSTRUCTING FILTERS DATA"};
  for (size_t i = 0; i < 3; ++i) {
    ASSERT_EQ(lines[i].rfind(prefixes[i], 0), 0u) << lines[i];
    // The failure text is taken from the log and then looked for on stdout, so the test does not
    // depend on how the system words a refused connection.
    const std::string failure = lines[i].substr(std::string(prefixes[i]).size());
    EXPECT_FALSE(failure.empty());
    EXPECT_NE(printed.find(std::string("[ERROR SCHEDULER] ") + labels[i] + " : " + failure), std::string::npos) << printed;
  }
  EXPECT_EQ(log.find("RECONCILATION"), std::string::npos);
}

}  // namespace
}  // namespace duvev_webext_test
