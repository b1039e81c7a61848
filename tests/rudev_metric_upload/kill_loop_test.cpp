// The halves of tests/kill_loops/rudev_metric_publish.sh, disabled in ordinary runs: both start the
// rud-ev fixture on one store folder (PXQ_TEST_SERVER_FOLDER). The first processes reviewed upload rows
// of a metric of its own (two countries, twelve months: 24 staged values) and publishes the staged
// values to the live scorecard, one round after another, and writes the metric of each acknowledged
// processing into PXQ_KILL_LOOP_ACKS; the script kills it at a random moment. The second starts again on
// the store and checks: every acknowledged processing is staged whole, no processing is staged in part,
// every published month and geography holds one row and every published metric, FX, country and year
// one status row.
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <tuple>

#include "apps/rud-ev/controllers/metricupload/metric_process.h"
#include "rudev_controllers/fixture.h"
#include "toolkit/m.h"
#include "toolkit/object_id.h"

namespace {

using rudev_controllers_test::Answer;
using rudev_controllers_test::Browser;
using rudev_controllers_test::ServerTest;
using toolkit::List;
using toolkit::M;
using toolkit::Value;

constexpr const char* kMetricPrefix = "KL-";
constexpr size_t kValuesPerProcessing = 24;
const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

class MetricKillLoop : public ServerTest {
 protected:
  static void SetUpTestSuite() {
    ServerTest::SetUpTestSuite();
    AddRole("RB_METRIC_KILLER", {"rud-ev"}, false);
    AddAccount("kit", {"RB_METRIC_KILLER"});
    AddRights("RB_METRIC_KILLER", "RBMETRICUPLOAD", "/metricupload/default", M{{"read", true}, {"upload", true}}, M(), M());
    AddRights("RB_METRIC_KILLER", "RBMETRICVALIDATION", "", M{{"read", true}, {"update", true}}, M(), M());
  }

  static std::string Processing(const std::string& metric, int round) {
    List data;
    for (const char* country : {"SG", "KE"}) {
      M row{{"UploadType", "replace"}, {"Metric", Value(metric)}, {"Country", Value(std::string(country))},
            {"Scenario", "actuals"},   {"Year", "2026"},          {"Fx", "Constant"},
            {"ReportingMonth", "Dec"}};
      for (const std::string& p : rudev::controllers::UploadPeriodNames()) row.Set(p, Value(std::string()));
      for (const char* m : kMonths) row.Set(m, Value(std::to_string(round)));
      data.push_back(Value(row));
    }
    return M{{"Data", Value(data)},        {"Metrics", Value(List{Value(metric)})}, {"Countries", Value(List{Value("SG"), Value("KE")})},
             {"Years", Value(List{Value("2026")})}, {"FXs", Value(List{Value("Constant")})}, {"Region", Value(List())}}
        .ToBytes();
  }
};

void Acknowledge(const char* path, const std::string& line) {
  const int fd = ::open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::write(fd, line.data(), line.size()), static_cast<ssize_t>(line.size()));
  ::fsync(fd);
  ::close(fd);
}

TEST_F(MetricKillLoop, DISABLED_ProcessAndPublish) {
  const char* acks = std::getenv("PXQ_KILL_LOOP_ACKS");
  ASSERT_TRUE(acks);
  Browser b = Login("kit");
  for (int round = 1; round < 100000; ++round) {
    const std::string metric = kMetricPrefix + toolkit::ObjectId::New().Hex();
    Answer p = Post(b, "/rud-ev/metricupload/processuploadedmetricdata", Processing(metric, round));
    ASSERT_TRUE(p.json.IsMap() && !p.json.AsM().Get("IsError").Bool()) << p.body;
    Acknowledge(acks, metric + "\n");
    Answer u = Post(b, "/rud-ev/stagingarea/publishtoscorecard", M{{"IsPreviewMode", false}}.ToBytes());
    ASSERT_TRUE(u.json.IsMap() && u.json.AsM().GetString("Status") == "OK") << u.body;
  }
}

TEST_F(MetricKillLoop, DISABLED_Check) {
  const char* acks = std::getenv("PXQ_KILL_LOOP_ACKS");
  ASSERT_TRUE(acks);
  std::map<std::string, size_t> staged;
  for (const M& r : AppRows("BusinessMetricsDataTemp"))
    if (r.GetString("bmid").rfind(kMetricPrefix, 0) == 0) ++staged[r.GetString("bmid")];
  std::set<std::string> acknowledged;
  {
    std::ifstream in(acks);
    for (std::string metric; std::getline(in, metric);)
      if (!metric.empty()) acknowledged.insert(metric);
  }
  for (const std::string& metric : acknowledged)
    EXPECT_EQ(staged[metric], kValuesPerProcessing) << "acknowledged " << metric;
  for (const auto& [metric, count] : staged)
    EXPECT_EQ(count, kValuesPerProcessing) << "a processing staged in part: " << metric;

  // The live scorecard: one row a metric, FX, geography and month; one status row a metric, FX,
  // country and year.
  std::map<std::tuple<std::string, std::string, std::string, int64_t, int64_t>, size_t> published;
  for (const M& r : AppRows("BusinessMetricsData"))
    ++published[{r.GetString("bmid"), r.GetString("fx"), r.GetString("countrycode"), r.GetInt("year"), r.GetInt("month")}];
  for (const auto& [key, count] : published)
    EXPECT_EQ(count, 1u) << "published month " << std::get<0>(key) << " " << std::get<2>(key) << " " << std::get<4>(key);
  std::map<std::tuple<std::string, std::string, std::string, int64_t>, size_t> statuses;
  for (const M& r : AppRows("BusinessMetricsRAGData"))
    ++statuses[{r.GetString("bmid"), r.GetString("fx"), r.GetString("country"), r.GetInt("year")}];
  for (const auto& [key, count] : statuses)
    EXPECT_EQ(count, 1u) << "status rows of " << std::get<0>(key) << " " << std::get<2>(key);
  std::printf("kill loop check: %zu acknowledged processings, %zu staged, %zu published values, %zu status rows\n",
              acknowledged.size(), staged.size(), published.size(), statuses.size());
}

}  // namespace
