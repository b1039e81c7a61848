#include <gtest/gtest.h>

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
  for (std::string line; std::getline(in, line);) out.push_back(line.size() >= 20 ? line.substr(20) : line);
  return out;
}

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
  auto jobs = StartupJobs();
  for (auto& job : jobs) {
    std::string name = job.Name;
    job.Run = [&, name](BaseController& b, const std::vector<std::string>& args) {
      EXPECT_EQ(&b, &base);
      ran.push_back(name);
      arguments.push_back(args);
      return toolkit::Error("x");
    };
  }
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

}  // namespace
}  // namespace duvev_webext_test
