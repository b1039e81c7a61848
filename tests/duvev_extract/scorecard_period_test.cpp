// The start-up run of the scorecard periods over seeded applications, yearly definitions and published
// metric values: the console lines per year, the split into text and numeric metrics, the records it
// saves, the rows it leaves out and a failing read that ends the job.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "extract_fixture.h"
#include "failing_store/failing_store.h"
#include "toolkit/object_id.h"
#include "toolkit/time.h"

namespace duvev_extract_test {
namespace {

using duvev_controllers_test::Capture;
using toolkit::List;
using toolkit::M;
using toolkit::Time;
using toolkit::Value;

// Fixture for runs of base_->Initiator(). SetUp clears the tables that a run reads or writes and
// seeds two applications, Driver and Row add definitions and values, Run starts the job and
// returns its printed text, and Periods with ById read back the saved records.
class ScorecardPeriods : public ExtractTest {
 protected:
  void SetUp() override {
    ExtractTest::SetUp();
    Drop("ss_application");
    // The year is read once, so seeding and expected texts within a test agree on the same last
    // year.
    thisYear_ = Time::Now().Local().Year();
    for (const std::string& app : {kAppA, kAppB}) {
      Drop(base_->AppTableNameNoKey(app, "BusinessMetricsData"));
      Drop(base_->AppTableNameNoKey(app, "ScorecardPeriod"));
      // The range reaches one year past both ends of what the tests expect a run to take (2016 to
      // thisYear_ + 2), so leftovers in the neighbouring years cannot distort a result.
      for (int64_t y = 2015; y <= thisYear_ + 3; ++y) Drop(Drivers(app, y));
    }
    for (const auto& [id, name] : {std::pair{kAppA, "Alpha"}, std::pair{kAppB, "Beta"}}) {
      toolkit::ObjectId oid;
      ASSERT_TRUE(toolkit::ObjectId::FromHex(id, &oid));
      Insert("ss_application", M{{"_id", oid}, {"name", name}, {"description", "not read"}});
    }
  }
  void TearDown() override {
    Drop("ss_application");
    ExtractTest::TearDown();
  }
  static std::string Drivers(const std::string& app, int64_t year) {
    return base_->SCTableNameNoKey(year, app, "BusinessDriverL1");
  }
  // One driver of the year holding the metrics (id, type) in order.
  static void Driver(const std::string& app, int64_t year, int id, const std::vector<std::pair<std::string, std::string>>& metrics) {
    // A vector of pairs keeps the given order and allows the same metric id twice, which a map
    // would lose. The id becomes the _id, so two drivers of one year need different ids.
    List list;
    for (const auto& [bm, type] : metrics) list.push_back(Value(M{{"id", bm}, {"MetricType", type}}));
    Insert(Drivers(app, year), M{{"_id", id}, {"name", "Driver"}, {"businessmetric", Value(list)}});
  }
  static void Row(const std::string& app, int64_t year, const std::string& bm, const std::string& country, int month,
                  const Value& actual, const std::string& text, bool na = false) {
    // A new _id per call lets two otherwise equal rows exist side by side, which the duplicate
    // case needs. The value goes in both as actualytd and as text, because numeric metrics are
    // expected to use the first and text metrics the second.
    Insert(base_->AppTableNameNoKey(app, "BusinessMetricsData"),
           M{{"_id", toolkit::ObjectId::New()}, {"year", Value::Int64(year)}, {"bmid", bm}, {"country", country},
             {"period", Time::Date(static_cast<int>(year), month, 1)}, {"naactual", na},
             {"actualytd", actual}, {"actualytdstr", text}});
  }
  static std::string Run(toolkit::Error* err) {
    Capture out(1);
    *err = base_->Initiator();
    return out.Stop();
  }
  static std::vector<M> Periods(const std::string& app) { return Stored(base_->AppTableNameNoKey(app, "ScorecardPeriod")); }
  // The result points into rows, so the vector must outlive it and stay unchanged. Without a match
  // it is nullptr, which callers test before use.
  static const M* ById(const std::vector<M>& rows, const std::string& id) {
    for (const M& r : rows)
      if (r.GetString("_id") == id) return &r;
    return nullptr;
  }

  int64_t thisYear_ = 0;
};

// With an empty tail the result is the common start of a year's lines, so searching for it tells
// whether that year was printed at all.
std::string Sub(const std::string& name, int64_t year, const std::string& tail) {
  return "## [INIT][SUB PROCESSING] APP  " + name + " #  " + std::to_string(year) + " " + tail;
}

TEST_F(ScorecardPeriods, AnApplicationWithoutDefinitionsPrintsEveryYearAndAggregatesNothing) {
  int metricReads = 0;
  // The hook is there to count: returning false lets the operation go ahead. It must exist before
  // Run, or the reads would be missed.
  failing_store::FailOperations count([&](const std::string& kind, const std::string& table) {
    if (kind == "READ" && table.find("BusinessMetricsData") != std::string::npos) ++metricReads;
    return false;
  });
  toolkit::Error err;
  const std::string printed = Run(&err);
  ASSERT_FALSE(err) << err.Text();
  EXPECT_EQ(metricReads, 0);
  EXPECT_EQ(printed.find("## GENERATE SCORECARD PERIOD"), std::string::npos);
  // The position is carried from one search to the next, so the texts must appear in this order:
  // start line, Alpha with its years, Beta with its years, then the closing lines.
  size_t at = printed.find("## [START]  APP INITIATOR  : ");
  ASSERT_NE(at, std::string::npos) << printed;
  for (const char* name : {"Alpha", "Beta"}) {
    at = printed.find(std::string("## [INIT][STARTING] APP  ") + name + "\n## [INIT][PROCESSING] APP  " + name + "\n", at);
    ASSERT_NE(at, std::string::npos) << name << "\n" << printed;
    for (int64_t y = 2016; y <= thisYear_ + 2; ++y) {
      const std::string lines = Sub(name, y, " # ALPHABET METRIC :  0\n") + Sub(name, y, " # NUMERIC METRIC :  0\n") +
                                Sub(name, y, " # NO DATA TO PROCESS - NO WORRIES\n");
      at = printed.find(lines, at);
      ASSERT_NE(at, std::string::npos) << name << " " << y << "\n" << printed;
    }
    // This search starts at the beginning of the output, since a year beyond the range must not
    // appear anywhere.
    EXPECT_EQ(printed.find(Sub(name, thisYear_ + 3, "")), std::string::npos);
    at = printed.find(std::string("## [INIT][FINISH] APP  ") + name + "\n## ----------------------------------------------\n", at);
    ASSERT_NE(at, std::string::npos) << printed;
  }
  EXPECT_NE(printed.find("## [FINISH]  APP INITIATOR  : ", at), std::string::npos);
  EXPECT_NE(printed.find("## [ELAPSED TIME]  APP INITIATOR  : ", at), std::string::npos);
  EXPECT_TRUE(Periods(kAppA).empty());
}

TEST_F(ScorecardPeriods, PublishedValuesBecomeRecordsPerMetricAndCountry) {
  // Under a zone east of UTC as well: the month texts and periods stay those of UTC.
  for (const char* zone : {"UTC", "JST-9"}) {
    SCOPED_TRACE(zone);
    ::setenv("TZ", zone, 1);
    ::tzset();
    // The second zone seeds the same tables again. Without these drops, driver _id 1 would be
    // inserted twice and records left by the first pass could satisfy the checks of the second.
    Drop(base_->AppTableNameNoKey(kAppA, "BusinessMetricsData"));
    Drop(base_->AppTableNameNoKey(kAppA, "ScorecardPeriod"));
    for (int64_t y : {int64_t{2015}, int64_t{2016}, thisYear_ + 2}) Drop(Drivers(kAppA, y));
    // 2016: a text metric, a lower-case "abc" one (numeric) and a duplicated numeric id.
    Driver(kAppA, 2016, 1, {{"BM1", "ABC"}, {"BM2", "abc"}});
    // BM2 is now listed twice as numeric: the metric count becomes 2, while its values still have
    // to form a single record.
    Driver(kAppA, 2016, 2, {{"BM2", "NUMERIC"}});
    Row(kAppA, 2016, "BM1", "India", 3, Value(1.0), "Good");
    Row(kAppA, 2016, "BM1", "India", 5, Value(1.0), "Better");
    Row(kAppA, 2016, "BM1", "India", 5, Value(1.0), "Better");        // the same element once
    Row(kAppA, 2016, "BM1", "India", 6, Value(1.0), "Best", true);    // not available
    Row(kAppA, 2016, "BM1", "India", 7, Value(1.0), "___NOT_AVAILABLE___");
    // An empty country is a valid key part and leaves a gap in the record id: "2016||BM2".
    Row(kAppA, 2016, "BM2", "", 2, Value(12.5), "12.5");
    Row(kAppA, 2016, "BM2", "", 4, Value(Value::Int64(130895111188LL)), "");  // not available
    Row(kAppA, 2017, "BM2", "", 4, Value(99.0), "99");                         // another year
    // The last year the run takes, and one before its first.
    Driver(kAppA, thisYear_ + 2, 1, {{"BM9", "ABC"}});
    Row(kAppA, thisYear_ + 2, "BM9", "Chile", 1, Value(0.0), "Later");
    Driver(kAppA, 2015, 1, {{"BM5", "NUMERIC"}});
    Row(kAppA, 2015, "BM5", "Peru", 1, Value(3.0), "3");

    toolkit::Error err;
    const std::string printed = Run(&err);
    ASSERT_FALSE(err) << err.Text();
    // The metric lines count definitions and the result lines count records. BM2 is defined twice,
    // hence 2 numeric metrics, but has one country with a usable value, hence result_NUMERIC 1.
    EXPECT_NE(printed.find(Sub("Alpha", 2016, " # ALPHABET METRIC :  1\n") + Sub("Alpha", 2016, " # NUMERIC METRIC :  2\n") +
                           "## GENERATE SCORECARD PERIOD\n## result_ALPHABET :  1\n## result_NUMERIC :  1\n"),
              std::string::npos)
        << printed;
    // A year of text metrics only runs no numeric aggregation.
    EXPECT_NE(printed.find(Sub("Alpha", thisYear_ + 2, " # NUMERIC METRIC :  0\n") +
                           "## GENERATE SCORECARD PERIOD\n## result_ALPHABET :  1\n" + "## [INIT][FINISH] APP  Alpha"),
              std::string::npos)
        << printed;

    const std::vector<M> rows = Periods(kAppA);
    // Two records come from 2016 (BM1 for India, BM2 without a country) and one from thisYear_ +
    // 2. A record for 2015 would make it four.
    ASSERT_EQ(rows.size(), 3u);
    // A record id is year, country and metric id joined by "|".
    const M* text = ById(rows, "2016|India|BM1");
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->Get("year").Int(), 2016);
    EXPECT_EQ(text->GetString("country"), "India");
    EXPECT_EQ(text->GetString("bmid"), "BM1");
    // The period is the latest month that was kept. The June and July rows are left out, so it is
    // May, although later rows exist for the same metric and country.
    EXPECT_EQ(text->Get("period").AsTime().UnixSec(), Time::Date(2016, 5, 1).UnixSec());
    std::vector<std::string> months;
    for (const Value& e : text->Get("actual_data").Items()) {
      const M el = e.AsM();
      months.push_back(el.GetString("periodstr") + "=" + el.GetString("value"));
    }
    // Sorting frees the check from the order of the stored elements. Two-digit months of one year
    // sort correctly as text.
    std::sort(months.begin(), months.end());
    EXPECT_EQ(months, (std::vector<std::string>{"03-2016=Good", "05-2016=Better"}));

    const M* numeric = ById(rows, "2016||BM2");
    ASSERT_NE(numeric, nullptr);
    const List& data = numeric->Get("actual_data").Items();
    ASSERT_EQ(data.size(), 1u);
    EXPECT_EQ(data[0].AsM().GetString("periodstr"), "02-2016");
    // The numeric record must carry the number of actualytd and not the text "12.5" stored beside
    // it.
    EXPECT_TRUE(data[0].AsM().Get("value").IsNumber());
    EXPECT_DOUBLE_EQ(data[0].AsM().Get("value").Float(), 12.5);

    EXPECT_NE(ById(rows, std::to_string(thisYear_ + 2) + "|Chile|BM9"), nullptr);
    EXPECT_EQ(ById(rows, "2015|Peru|BM5"), nullptr);
  }
  ::setenv("TZ", "UTC", 1);
  ::tzset();
}

TEST_F(ScorecardPeriods, AFailingReadOfDefinitionsEndsTheJob) {
  // Beta gets data that would produce a record, so an empty result for it can only mean that it
  // was not processed.
  Driver(kAppB, 2016, 1, {{"BM1", "NUMERIC"}});
  Row(kAppB, 2016, "BM1", "India", 3, Value(4.0), "4");
  // The failure sits on Alpha's second year: 2016 must complete and print its lines, while 2017
  // must print nothing.
  failing_store::FailOperations fail(failing_store::FailEvery("READ", Drivers(kAppA, 2017)));
  toolkit::Error err;
  const std::string printed = Run(&err);
  ASSERT_TRUE(err);
  EXPECT_EQ(err.Text(), "injected failure");
  EXPECT_NE(printed.find("[ERROR SCHEDULER] APP INITIATOR : injected failure\n"), std::string::npos) << printed;
  EXPECT_NE(printed.find(Sub("Alpha", 2016, " # NO DATA TO PROCESS - NO WORRIES")), std::string::npos);
  EXPECT_EQ(printed.find(Sub("Alpha", 2017, "")), std::string::npos);
  EXPECT_EQ(printed.find("## [INIT][FINISH] APP  Alpha"), std::string::npos);
  EXPECT_EQ(printed.find("## [FINISH]"), std::string::npos);
  // The order of the applications is not fixed here. Beta may have run before Alpha failed, so its
  // records must be absent only when no line names it.
  if (printed.find("APP  Beta") == std::string::npos) { EXPECT_TRUE(Periods(kAppB).empty()); }
}

TEST_F(ScorecardPeriods, ARefusedConnectionIsTheJobsFailure) {
  Capture out(1);
  // The run uses a controller of its own instead of base_, so Run cannot be used and the output is
  // captured here.
  toolkit::Error err = RefusedBase().Initiator();
  const std::string printed = out.Stop();
  ASSERT_TRUE(err);
  // The expected line is built from the returned error, because the wording of a connection
  // failure is not fixed by the test.
  EXPECT_NE(printed.find("[ERROR SCHEDULER] APP INITIATOR : " + err.Text()), std::string::npos) << printed;
}

}  // namespace
}  // namespace duvev_extract_test
