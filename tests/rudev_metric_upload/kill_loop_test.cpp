// The halves of tests/kill_loops/rudev_metric_publish.sh and rudev_nonito_import.sh, disabled in
// ordinary runs: both start the
// rud-ev fixture on one store folder (PXQ_TEST_SERVER_FOLDER). The first uploads a workbook naming key
// metrics of two categories, processes reviewed upload rows of a metric of its own (two countries,
// twelve months: 24 staged values) and publishes the staged values to the live scorecard, one round
// after another, and writes each acknowledged upload ("u") and processing ("p <metric>") into
// PXQ_KILL_LOOP_ACKS; the script kills it at a random moment. The processing also stages a numeric
// metric of its own under FX "na" (24 values more), whose values the processing mirrors into "constant"
// and "respective" records. The second starts again on the store and checks: every acknowledged upload
// is listed on both categories and none on one alone, every acknowledged processing is staged whole with
// its mirror, no processing is staged in part, no roll-up is still owed, every region and GLOBAL total of
// every staged metric and FX equals its countries' sum, every "na" record (totals included) has its
// "constant" and "respective" twins with its values, every published month and geography holds one row
// and every published metric, FX, country and year one status row.
//
// The non-IT loop imports, round after round, a programme of its own (three go-live rows for two
// countries: one initiative, six go-live tasks, one tracker row) together with the programme of the
// round before assembled again under new ids (which replaces its stored records), and writes each
// acknowledged programme name; its check: every acknowledged programme is stored whole, no programme
// is stored in part or twice.
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <utility>

#include "apps/rud-ev/controllers/metricupload/metric_process.h"
#include "apps/shared/store_reads.h"
#include "dalven/filter.h"
#include "mongo/session.h"
#include "rudev_controllers/fixture.h"
#include "rudev_metric_upload/app_rows.h"
#include "workbook_check/workbook_check.h"
#include "toolkit/json.h"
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
constexpr const char* kNumericSuffix = "-N";
constexpr size_t kValuesPerProcessing = 24;
constexpr int64_t kUploadCategories[] = {901, 902};
const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

class MetricKillLoop : public ServerTest {
 protected:
  static void SetUpTestSuite() {
    ServerTest::SetUpTestSuite();
    AddRole("RB_METRIC_KILLER", {"rud-ev"}, false);
    AddAccount("kit", {"RB_METRIC_KILLER"});
    AddRights("RB_METRIC_KILLER", "RBMETRICUPLOAD", "/metricupload/default", M{{"read", true}, {"upload", true}}, M(), M());
    AddRights("RB_METRIC_KILLER", "RBMETRICVALIDATION", "", M{{"read", true}, {"update", true}}, M(), M());
    // The region master of the processed countries, so that their values are summed into region and
    // GLOBAL totals; added at the first start.
    for (const auto& [code, major] : {std::pair{"SG", "ASA ex THPH"}, {"KE", "AME"}}) {
      auto [found, err] = appshared::ReadAll(base_->Ctx->Connection, "Region", {dalven::Eq("CountryCode", code)});
      ASSERT_FALSE(err) << err.Text();
      if (found.empty())
        rudev_controllers_test::AppRows::Insert(
            "Region", M{{"_id", Value(std::string("kl-") + code)}, {"CountryCode", code}, {"Major_Region", major},
                        {"Region", major}, {"Country", code}});
    }
    // Two categories of the uploaded workbook's key metrics, added at the first start.
    for (int64_t id : kUploadCategories) {
      auto [found, err] = appshared::ReadAll(base_->Ctx->Connection, "BusinessDriverL1", {dalven::Eq("_id", id)});
      ASSERT_FALSE(err) << err.Text();
      if (found.empty())
        rudev_controllers_test::AppRows::Insert(
            "BusinessDriverL1",
            M{{"_id", id}, {"name", "Kill loop"}, {"seq", id},
              {"businessmetric", Value(List{Value(M{{"id", Value("KLUP" + std::to_string(id))}, {"DataPoint", "Kill loop"}})})}});
    }
  }
  // The uploads listed on a category.
  static size_t ListedUploads(int64_t category) {
    size_t n = 0;
    for (const M& c : AppRows("BusinessDriverL1"))
      if (c.GetInt("_id") == category)
        for (const Value& m : c.Get("businessmetric").Items()) n += m.AsM().Get("MetricFiles").Items().size();
    return n;
  }

  // The numeric metric a processing stages beside its metric.
  static std::string NumericOf(const std::string& metric) { return metric + kNumericSuffix; }

  static std::string Processing(const std::string& metric, int round) {
    List data;
    for (const char* country : {"SG", "KE"}) {
      const int64_t base = std::string(country) == "SG" ? 1 : 100;
      for (const bool numeric : {false, true}) {
        M row{{"UploadType", "replace"}, {"Metric", Value(numeric ? NumericOf(metric) : metric)},
              {"Country", Value(std::string(country))}, {"Scenario", "actuals"}, {"Year", "2026"},
              {"Fx", numeric ? "NA" : "Constant"}, {"ReportingMonth", "Dec"}};
        if (numeric) row.Set("MetricType", Value(std::string("NUMERIC")));
        for (const std::string& p : rudev::controllers::UploadPeriodNames()) row.Set(p, Value(std::string()));
        for (size_t m = 0; m < std::size(kMonths); ++m)
          row.Set(kMonths[m], Value(std::to_string(round * base + static_cast<int64_t>(m) + (numeric ? 1000 : 0))));
        data.push_back(Value(row));
      }
    }
    return M{{"Data", Value(data)},
             {"Metrics", Value(List{Value(metric), Value(NumericOf(metric))})},
             {"Countries", Value(List{Value("SG"), Value("KE")})},
             {"Years", Value(List{Value("2026")})},
             {"FXs", Value(List{Value("Constant"), Value("NA")})},
             {"Region", Value(List())}}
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
  REQUIRE_OPENPYXL();
  const std::filesystem::path book = std::filesystem::path(std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp") /
                                     ("kill-loop-" + toolkit::ObjectId::New().Hex() + ".xlsx");
  rudev_controllers_test::WriteWithOpenpyxl(book, "ws.append(['Upload Type', 'Metric'])\n"
                                                  "ws.append(['replace', 'KLUP901', 'SG', 'actuals', '2026', 'constant', 'Jan', 1])\n"
                                                  "ws.append(['replace', 'KLUP902', 'SG', 'actuals', '2026', 'constant', 'Feb', 2])");
  std::string workbook;
  {
    std::ifstream in(book, std::ios::binary);
    workbook.assign(std::istreambuf_iterator<char>(in), {});
  }
  Browser b = Login("kit");
  for (int round = 1; round < 100000; ++round) {
    http_test_client::Form form;
    form.files = {{"data-file", "killloop.xlsx", workbook}};
    Answer up = PostMultipart(b, "/rud-ev/metricupload/uploadmetricfile", form);
    ASSERT_TRUE(up.json.IsMap() && !up.json.AsM().Get("IsError").Bool()) << up.body;
    Acknowledge(acks, "u\n");
    const std::string metric = kMetricPrefix + toolkit::ObjectId::New().Hex();
    // The round's metrics are summed into region totals: a category of its own holds their definitions.
    rudev_controllers_test::AppRows::Insert(
        "BusinessDriverL1",
        M{{"_id", Value(toolkit::ObjectId::New().Hex())},
          {"name", "Kill loop round"},
          {"businessmetric", Value(List{Value(M{{"id", Value(metric)}, {"isrollup", true}}),
                                        Value(M{{"id", Value(NumericOf(metric))}, {"isrollup", true}, {"MetricType", "NUMERIC"}})})}});
    Answer p = Post(b, "/rud-ev/metricupload/processuploadedmetricdata", Processing(metric, round));
    ASSERT_TRUE(p.json.IsMap() && !p.json.AsM().Get("IsError").Bool()) << p.body;
    Acknowledge(acks, "p " + metric + "\n");
    Answer u = Post(b, "/rud-ev/stagingarea/publishtoscorecard", M{{"IsPreviewMode", false}}.ToBytes());
    ASSERT_TRUE(u.json.IsMap() && u.json.AsM().GetString("Status") == "OK") << u.body;
  }
}

TEST_F(MetricKillLoop, DISABLED_Check) {
  const char* acks = std::getenv("PXQ_KILL_LOOP_ACKS");
  ASSERT_TRUE(acks);
  // On a server without transactions (PXQ_TEST_STORE_WIRE) the start has finished or undone every cut
  // unit: no journal is left.
  for (const M& entry : AppRows(mongo::kUnitJournal)) ADD_FAILURE() << "a unit's journal left: " << entry.ToBytes();
  // The staged country values of each metric and FX, and every staged record by metric, FX, code and
  // month.
  using Staged = std::tuple<std::string, std::string, std::string, int64_t>;  // metric, FX, code, month
  std::map<std::pair<std::string, std::string>, size_t> staged;
  std::map<Staged, double> actual;
  std::map<Staged, size_t> records;
  for (const M& r : AppRows("BusinessMetricsDataTemp")) {
    const std::string bmid = r.GetString("bmid"), code = r.GetString("countrycode"), fx = r.GetString("fx");
    if (bmid.rfind(kMetricPrefix, 0) != 0) continue;
    if (code == "SG" || code == "KE") ++staged[{bmid, fx}];
    const Staged key{bmid, fx, code, r.GetInt("month")};
    actual[key] = r.GetFloat64("actual");
    ++records[key];
  }
  for (const auto& [key, count] : records)
    EXPECT_EQ(count, 1u) << "two records of " << std::get<0>(key) << " " << std::get<1>(key) << " "
                         << std::get<2>(key) << " month " << std::get<3>(key);
  std::set<std::string> acknowledged;
  size_t uploads = 0;
  {
    std::ifstream in(acks);
    for (std::string line; std::getline(in, line);) {
      if (line == "u") ++uploads;
      if (line.rfind("p ", 0) == 0) acknowledged.insert(line.substr(2));
    }
  }
  // Each upload is listed on both categories or on neither.
  EXPECT_EQ(ListedUploads(kUploadCategories[0]), ListedUploads(kUploadCategories[1]));
  EXPECT_GE(ListedUploads(kUploadCategories[0]), uploads);
  // An acknowledged processing is staged whole: its metric, its numeric metric and that one's mirror.
  for (const std::string& metric : acknowledged)
    for (const auto& [bmid, fx] : {std::pair{metric, std::string("constant")}, {NumericOf(metric), "na"},
                                   {NumericOf(metric), "constant"}, {NumericOf(metric), "respective"}})
      EXPECT_EQ(staged[std::pair(bmid, std::string(fx))], kValuesPerProcessing) << "acknowledged " << bmid << " " << fx;
  // No processing is staged in part: a metric staged has its numeric metric, each whole, and a
  // numeric metric its mirror.
  size_t processings = 0;
  for (const auto& [key, count] : staged) {
    const auto& [bmid, fx] = key;
    EXPECT_EQ(count, kValuesPerProcessing) << "a processing staged in part: " << bmid << " " << fx;
    const bool numeric = bmid.size() > std::strlen(kNumericSuffix) &&
                         bmid.compare(bmid.size() - std::strlen(kNumericSuffix), std::string::npos, kNumericSuffix) == 0;
    if (numeric) continue;
    ++processings;
    for (const char* nfx : {"na", "constant", "respective"})
      EXPECT_EQ(staged[std::pair(NumericOf(bmid), std::string(nfx))], kValuesPerProcessing) << "the numeric metric of " << bmid << " " << nfx;
  }
  // Every staged processing has its totals and its mirror, also one killed between its values and its
  // roll-ups: the start made what it owed.
  EXPECT_TRUE(AppRows(rudev::controllers::kOwedRollupTable).empty()) << "roll-ups still owed after the start";
  size_t totals = 0, mirrored = 0;
  auto value = [&](const std::string& bmid, const std::string& fx, const std::string& code, int64_t month) {
    auto it = actual.find({bmid, fx, code, month});
    return it == actual.end() ? -1.0 : it->second;
  };
  for (const auto& [key, count] : staged) {
    const auto& [bmid, fx] = key;
    for (int64_t month = 1; month <= 12; ++month) {
      const double sg = value(bmid, fx, "SG", month), ke = value(bmid, fx, "KE", month);
      EXPECT_DOUBLE_EQ(value(bmid, fx, "GLOBAL", month), sg + ke) << "GLOBAL total of " << bmid << " " << fx << " month " << month;
      EXPECT_DOUBLE_EQ(value(bmid, fx, "ASA ex THPH", month), sg) << "region total of " << bmid << " " << fx << " month " << month;
      EXPECT_DOUBLE_EQ(value(bmid, fx, "AME", month), ke) << "region total of " << bmid << " " << fx << " month " << month;
      totals += 3;
    }
  }
  // Every "na" record, the totals' too, has its twins with its value.
  for (const auto& [key, v] : actual) {
    const auto& [bmid, fx, code, month] = key;
    if (fx != "na") continue;
    for (const char* twin : {"constant", "respective"})
      EXPECT_DOUBLE_EQ(value(bmid, twin, code, month), v) << "the " << twin << " twin of " << bmid << " " << code << " month " << month;
    ++mirrored;
  }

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
  std::printf("kill loop check: %zu acknowledged uploads, %zu acknowledged processings, %zu staged, %zu totals, "
              "%zu mirrored na records, %zu published values, %zu status rows\n",
              uploads, acknowledged.size(), processings, totals, mirrored, published.size(), statuses.size());
}

constexpr const char* kProgrammePrefix = "KL non-IT ";
constexpr size_t kTasksPerProgramme = 6;

class NonITOKillLoop : public ServerTest {
 protected:
  static void SetUpTestSuite() {
    ServerTest::SetUpTestSuite();
    AddRole("RB_NONITO_KILLER", {"rud-ev"}, false);
    AddAccount("kai", {"RB_NONITO_KILLER"});
    AddRights("RB_NONITO_KILLER", "RBINITIATIVE_NONITO", "/rud-ev/initiative/default", M{{"read", true}, {"upload", true}},
              M(), M());
  }
  static List Rows(const std::string& programme) {
    List rows;
    for (const char* milestone : {"Launch", "Rollout", "Close"})
      rows.push_back(Value(M{{"ProgramName", Value(programme)},
                             {"InitiativeType", "Bank Wide"},
                             {"ProgramStartDate", "2026-01-05T00:00:00Z"},
                             {"ProgramEndDate", "2026-12-18T00:00:00Z"},
                             {"ProgramManager", "Kai Tan"},
                             {"ProgressCompletion", 0.5},
                             {"PlannedCost", 1250.0},
                             {"ProjectName", "Wave 1"},
                             {"MilestoneName", Value(std::string(milestone))},
                             {"MilestoneCountries", "SG,MY"},
                             {"MilestoneStartDate", "2026-02-10T00:00:00Z"},
                             {"MilestoneEndDate", "2026-03-20T00:00:00Z"},
                             {"MilestoneStatus", "In Progress"},
                             {"MilestoneType", "Go-Live"}}));
    return rows;
  }
};

TEST_F(NonITOKillLoop, DISABLED_Imports) {
  const char* acks = std::getenv("PXQ_KILL_LOOP_ACKS");
  ASSERT_TRUE(acks);
  Browser b = Login("kai");
  SetSession(b, "uploadednonitofilename", "/srv/nonito/killloop0123456789.xlsx");
  std::string previous;
  for (int round = 1; round < 100000; ++round) {
    const std::string name = kProgrammePrefix + toolkit::ObjectId::New().Hex();
    List rows = Rows(name);
    if (!previous.empty())
      for (const Value& r : Rows(previous)) rows.push_back(r);
    Answer assembled = Post(b, "/rud-ev/metricupload/assignkeymetricsnonito", M{{"Data", Value(rows)}}.ToBytes());
    ASSERT_TRUE(assembled.json.IsMap() && !assembled.json.AsM().Get("IsError").Bool()) << assembled.body;
    const M built = assembled.json.AsM().Get("Data").AsM();
    Answer processed = Post(b, "/rud-ev/metricupload/processuploadednonito",
                            toolkit::Jsonify(Value(M{{"Initiatives", built.Get("Initiatives")}, {"Tasks", built.Get("Tasks")}})));
    ASSERT_TRUE(processed.json.IsMap() && !processed.json.AsM().Get("IsError").Bool()) << processed.body;
    Acknowledge(acks, name + "\n");
    previous = name;
  }
}

TEST_F(NonITOKillLoop, DISABLED_Check) {
  const char* acks = std::getenv("PXQ_KILL_LOOP_ACKS");
  ASSERT_TRUE(acks);
  for (const M& entry : AppRows(mongo::kUnitJournal)) ADD_FAILURE() << "a unit's journal left: " << entry.ToBytes();
  std::map<std::string, size_t> initiatives, tasks, trackers;
  std::map<std::string, std::string> initiativeIds;
  for (const M& r : AppRows("Initiative"))
    if (r.GetString("ProgramName").rfind(kProgrammePrefix, 0) == 0) ++initiatives[r.GetString("ProgramName")];
  for (const M& r : AppRows("MasterTask"))
    if (r.GetString("ProgramName").rfind(kProgrammePrefix, 0) == 0) ++tasks[r.GetString("ProgramName")];
  for (const M& r : AppRows("InitiativeTracker"))
    if (r.GetString("InitiativeName").rfind(kProgrammePrefix, 0) == 0) ++trackers[r.GetString("InitiativeName")];
  std::set<std::string> acknowledged;
  {
    std::ifstream in(acks);
    for (std::string name; std::getline(in, name);)
      if (!name.empty()) acknowledged.insert(name);
  }
  for (const std::string& name : acknowledged) EXPECT_EQ(initiatives[name], 1u) << "acknowledged " << name;
  for (const auto& [name, count] : initiatives) {
    EXPECT_EQ(count, 1u) << "initiatives of " << name;
    EXPECT_EQ(tasks[name], kTasksPerProgramme) << "go-live tasks of " << name;
    EXPECT_EQ(trackers[name], 1u) << "tracker rows of " << name;
  }
  for (const auto& [name, count] : tasks) EXPECT_TRUE(initiatives.count(name)) << "tasks without their initiative: " << name;
  for (const auto& [name, count] : trackers)
    EXPECT_TRUE(initiatives.count(name)) << "a tracker row without its initiative: " << name;
  std::printf("kill loop check: %zu acknowledged imports, %zu stored programmes\n", acknowledged.size(),
              initiatives.size());
}

}  // namespace
