// The ranking of every key metric of a year over HTTP: which metrics are listed, the reference month,
#include <algorithm>
// the countries and their change from last year.
#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "analysis_support.h"
#include "failing_store/failing_store.h"
#include "toolkit/json.h"
#include "toolkit/m.h"
#include "toolkit/time.h"

namespace duvev_analysis_test {
namespace {

using duvev_controllers_test::Answer;
using toolkit::M;
using toolkit::Value;

class MetricsRankingTest : public AnalysisTest {
 protected:
  // The period table overrides the month found from the global rows, so an entry left by an
  // earlier case would change the reference month. Cases that loop call this again by hand before
  // they seed.
  void SetUp() override {
    AnalysisTest::SetUp();
    Clear(Table("ScorecardPeriod"));
  }
  static Answer Rank(Browser& b, int year = kYear) {
    return Post(b, "/duv-ev/scorecardanalysis/getmetricsrankingdata",
                toolkit::Jsonify(Value(M{{"SCYear", year}, {"Key", Key()}})));
  }
  // Gives an empty list when the answer is no map or Data is no list, so callers fail on a size
  // check instead of crashing. It cannot tell an empty list from a missing one; tests that care
  // search the body text.
  static std::vector<M> Metrics(const Answer& a) {
    std::vector<M> out;
    if (!a.json.IsMap()) return out;
    Value data = a.json.AsM().Get("Data");
    if (data.IsList())
      for (const auto& v : data.Items()) out.push_back(v.AsM());
    return out;
  }
  static std::vector<M> Countries(const M& metric) {
    std::vector<M> out;
    Value list = metric.Get("DataList");
    if (list.IsList())
      for (const auto& v : list.Items()) out.push_back(v.AsM());
    return out;
  }
  // Seeds the worldwide row whose months decide the reference month. naActual sets the flag while
  // the number stays in place, unlike kNA, which replaces the number itself.
  static void Global(const std::string& bmid, int year, int month, double actual, bool naActual = false) {
    auto r = Row(bmid, "GLOBAL", year, month, 100, actual);
    r.MajorRegion = r.Region = "GLOBAL";
    r.CountryCode = "GLOBAL";
    r.NAActual = naActual;
    Save(r);
  }
  // Names the reference month outright, stored as the first day of that month. The id joins year,
  // GLOBAL and metric with bars, so a metric has one entry per year.
  static void Period(const std::string& bmid, int month) {
    Insert(Table("ScorecardPeriod"), M{{"_id", std::to_string(kYear) + "|GLOBAL|" + bmid}, {"year", kYear},
                                       {"country", "GLOBAL"}, {"bmid", bmid},
                                       {"period", Value(toolkit::Time::Date(kYear, month, 1))}});
  }
};

// The category with sequence 1 is defined last yet comes first in the answer, so the order follows
// the sequence and not the order of insertion. BM3 drops out for its ABC metric type and BM5 for
// its n/a type, which leaves BM1, BM4 and BM2.
TEST_F(MetricsRankingTest, ListsTheMetricsByCategoryWithoutAlphabeticalOrNotApplicable) {
  auto abc = Entry("BM3", 1);
  abc.MetricType = "ABC";
  auto second = Entry("BM2", 0);
  second.OrderIndex = 7;
  Define({Entry("BM4", 1), abc, Entry("BM5", 1, "n/a"), second}, 2);
  Define({Entry("BM1", 1, "spot")}, 1);
  Browser b = Login("ann");
  Answer a = Rank(b);
  ASSERT_FALSE(a.json.AsM().Get("IsError").Bool()) << a.body;
  auto metrics = Metrics(a);
  std::vector<std::string> ids;
  for (const auto& m : metrics) ids.push_back(m.GetString("Id"));
  EXPECT_EQ(ids, (std::vector<std::string>{"BM1", "BM4", "BM2"})) << a.body;
  ASSERT_EQ(metrics.size(), 3u);
  EXPECT_EQ(metrics[0].GetString("Type"), "spot");
  EXPECT_EQ(metrics[0].GetString("Name"), "BM1 heading");
  EXPECT_EQ(metrics[0].GetInt("Seq"), 1);
  EXPECT_TRUE(metrics[0].Find("IsHigherIsBetter")->Bool());
  EXPECT_FALSE(metrics[2].Find("IsHigherIsBetter")->Bool());
  EXPECT_EQ(metrics[2].GetInt("OrderIndex"), 7);
  EXPECT_EQ(metrics[2].GetInt("Seq"), 2);
  // No reference row: the zero date, and an empty country list.
  EXPECT_EQ(metrics[0].GetString("Period"), "00010101");
  // Searched in the text because Countries() would return an empty vector for a missing or null
  // list too.
  EXPECT_NE(a.body.find("\"DataList\":[]"), std::string::npos) << a.body;
}

TEST_F(MetricsRankingTest, YearZeroReadsNothing) {
  Define({Entry("BM1", 1)});
  std::vector<std::string> read;
  std::mutex lock;
  Browser b = Login("ann");
  Answer a;
  {
    // The callback answers false for every operation, so nothing is made to fail and it merely
    // records table names. The rfind test keeps names that start with tb_; the region table is
    // left out of the record, so reading it is allowed. The lock is there because the callback may
    // run on a server thread.
    failing_store::FailOperations watch([&](const std::string&, const std::string& table) {
      std::lock_guard<std::mutex> g(lock);
      if (table.find("Region") == std::string::npos && table.rfind("tb_", 0) == 0) read.push_back(table);
      return false;
    });
    a = Rank(b, 0);
  }
  ASSERT_FALSE(a.json.AsM().Get("IsError").Bool()) << a.body;
  EXPECT_NE(a.body.find("\"Data\":[]"), std::string::npos) << a.body;
  // gtest evaluates the streamed part only when the check fails, so front() is never called on an
  // empty vector.
  EXPECT_TRUE(read.empty()) << read.front();
}

// Without a period entry the latest unflagged global month wins: with March flagged, February is
// taken. If all months are flagged the oldest is used, and an entry for March beats an actual in
// April.
TEST_F(MetricsRankingTest, TheReferenceMonth) {
  Browser b = Login("ann");
  struct ReferenceCase {
    const char* what;
    std::vector<std::pair<int, bool>> globals;  // month, actual flagged not available
    int periodTable;                           // 0: no entry
    std::string period;
  } cases[] = {
      {"the last month with an actual", {{1, false}, {2, false}, {3, false}, {4, false}}, 0, "20240401"},
      {"a flagged month is passed over", {{1, false}, {2, false}, {3, true}}, 0, "20240201"},
      {"all flagged: the oldest", {{2, true}, {3, true}}, 0, "20240201"},
      {"the period table's month", {{1, false}, {2, false}, {3, false}, {4, false}}, 3, "20240301"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    SetUp();
    Define({Entry("BM1", 1)});
    Geo("EUR", "France");
    for (const auto& [m, flagged] : c.globals) {
      // The actual is ten times the month, so the figure returned for France shows which month was
      // read: period 20240401 must come with 40.
      Global("BM1", kYear, m, 10.0 * m, flagged);
      Save(Row("BM1", "France", kYear, m, 100, 10.0 * m));
    }
    if (c.periodTable) Period("BM1", c.periodTable);
    Answer a = Rank(b);
    auto metrics = Metrics(a);
    ASSERT_EQ(metrics.size(), 1u) << a.body;
    EXPECT_EQ(metrics[0].GetString("Period"), c.period) << a.body;
    auto countries = Countries(metrics[0]);
    ASSERT_EQ(countries.size(), 1u) << a.body;
    EXPECT_EQ(countries[0].GetFloat64("Actual"), 10.0 * std::stoi(c.period.substr(4, 2)));
  }
}

TEST_F(MetricsRankingTest, CountriesWithoutTotalsAndTheirChangeFromLastYear) {
  Define({Entry("BM1", 1)});
  Geo("EUR", "France");
  // Making EUR a country of its own region lets the test show that a row named after the region is
  // still treated as a total and left out.
  Geo("EUR", "EUR");
  Global("BM1", kYear, 3, 500);
  Save(Row("BM1", "France", kYear, 3, 100, 120));
  Save(Row("BM1", "France", kYear - 1, 3, 100, 100));
  Save(Row("BM1", "EUR", kYear, 3, 100, 300));  // the region's total
  // A current row without a country code is not listed, so Spain must be missing from the names
  // below.
  auto nocode = Row("BM1", "Spain", kYear, 3, 100, 50);
  nocode.CountryCode = "";
  Save(nocode);
  // Last year's row without a code still pairs by name.
  auto italy = Row("BM1", "Italy", kYear, 3, kNA, 80);
  Save(italy);
  auto italyLast = Row("BM1", "Italy", kYear - 1, 3, 100, 40);
  italyLast.CountryCode = "";
  Save(italyLast);
  Save(Row("BM1", "Greece", kYear, 3, 100, 10));
  Browser b = Login("ann");
  Answer a = Rank(b);
  auto metrics = Metrics(a);
  ASSERT_EQ(metrics.size(), 1u) << a.body;
  auto countries = Countries(metrics[0]);
  std::vector<std::string> names;
  for (const auto& c : countries) names.push_back(c.GetString("CountryName"));
  // Sorted because the order of the countries is not what this test checks.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"France", "Greece", "Italy"})) << a.body;
  for (const auto& c : countries) {
    const std::string name = c.GetString("CountryName");
    SCOPED_TRACE(name);
    if (name == "France") {
      // The change is a percentage of last year's actual, (120 - 100) / 100 = 20, whereas
      // PercentGap is a plain fraction, 120 / 100 - 1 = 0.2.
      EXPECT_DOUBLE_EQ(c.GetFloat64("YoY"), 20);
      EXPECT_FALSE(c.Find("NAYoY")->Bool());
      EXPECT_EQ(c.GetFloat64("LastYearActual"), 100);
      EXPECT_DOUBLE_EQ(c.GetFloat64("PercentGap"), 0.2);
      EXPECT_FALSE(c.Find("NAData")->Bool());
    } else if (name == "Italy") {
      EXPECT_DOUBLE_EQ(c.GetFloat64("YoY"), 100);
      EXPECT_EQ(c.GetFloat64("LastYearActual"), 40);
      // Italy's target is the marker: that flags NAData and zeroes the gap, but the actual and its
      // change, (80 - 40) / 40 = 100 %, still come through.
      EXPECT_TRUE(c.Find("NAData")->Bool());
      EXPECT_EQ(c.GetFloat64("PercentGap"), 0);
      EXPECT_EQ(c.GetFloat64("Actual"), 80);
    } else {
      // Greece has no row last year: the two last-year fields are absent rather than 0, and NAYoY
      // is what sets its YoY of 0 apart from no change.
      EXPECT_EQ(c.Find("LastYearActual"), nullptr);
      EXPECT_EQ(c.Find("LastYearPercentGap"), nullptr);
      EXPECT_TRUE(c.Find("NAYoY")->Bool());
      EXPECT_EQ(c.GetFloat64("YoY"), 0);
    }
  }
}

// The difference is divided by the size of last year's value, so going from -50 to -25 is 25 / 50
// = +50, and lower is better turns the sign round. A missing figure counts as 0 but sets the flag:
// 0 against 100 gives -100. Growth from zero is reported as 0 with the flag, while zero to zero is
// a true 0 without it.
TEST_F(MetricsRankingTest, TheChangeFromLastYear) {
  struct YoYCase {
    const char* what;
    int valueType;
    double actual, lastYear;
    double yoy;
    bool na;
  } cases[] = {
      {"higher is better, up", 1, 120, 100, 20, false},
      {"lower is better, up", 0, 120, 100, -20, false},
      {"higher is better, negative values", 1, -25, -50, 50, false},
      {"from zero: infinite", 1, 10, 0, 0, true},
      {"both zero", 1, 0, 0, 0, false},
      {"this year not available", 1, kNA, 100, -100, true},
      {"last year not available", 1, 50, kNA, 0, true},
  };
  Browser b = Login("ann");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    SetUp();
    Define({Entry("BM1", c.valueType)});
    Geo("EUR", "France");
    // The global row is needed to fix March as the reference month; its own actual plays no part
    // in the result.
    Global("BM1", kYear, 3, 1);
    Save(Row("BM1", "France", kYear, 3, 100, c.actual));
    Save(Row("BM1", "France", kYear - 1, 3, 100, c.lastYear));
    Answer a = Rank(b);
    auto metrics = Metrics(a);
    ASSERT_EQ(metrics.size(), 1u) << a.body;
    auto countries = Countries(metrics[0]);
    ASSERT_EQ(countries.size(), 1u) << a.body;
    EXPECT_DOUBLE_EQ(countries[0].GetFloat64("YoY"), c.yoy) << a.body;
    EXPECT_EQ(countries[0].Find("NAYoY")->Bool(), c.na) << a.body;
  }
}

TEST_F(MetricsRankingTest, AChainIdReadsLastYearUnderIt) {
  // The fourth argument is the id the metric is looked up under for last year. This year's row is
  // still read as BM9.
  Define({Entry("BM9", 1, "", "BM1")});
  Geo("EUR", "France");
  Global("BM9", kYear, 3, 1);
  Save(Row("BM9", "France", kYear, 3, 100, 120));
  Save(Row("BM1", "France", kYear - 1, 3, 100, 60));
  // A decoy under the metric's own id: if last year were read as BM9, the answer would be 100
  // instead of 60.
  Save(Row("BM9", "France", kYear - 1, 3, 100, 100));
  Browser b = Login("ann");
  Answer a = Rank(b);
  auto metrics = Metrics(a);
  ASSERT_EQ(metrics.size(), 1u) << a.body;
  auto countries = Countries(metrics[0]);
  ASSERT_EQ(countries.size(), 1u) << a.body;
  EXPECT_EQ(countries[0].GetFloat64("LastYearActual"), 60);
}

// Regions are shared by the whole ranking, so a failed read there fails the request, in contrast
// to a failed read for a single metric, which the next test covers. Login comes before the failure
// is armed, so the fault meets just the ranking request.
TEST_F(MetricsRankingTest, AFailingRegionListIsAFailure) {
  Define({Entry("BM1", 1)});
  Browser b = Login("ann");
  Answer a;
  {
    failing_store::FailOperations fail(failing_store::FailEvery("READ", Table("Region")));
    a = Rank(b);
  }
  ASSERT_TRUE(a.json.IsMap()) << a.body;
  EXPECT_TRUE(a.json.AsM().Get("IsError").Bool()) << a.body;
  EXPECT_NE(a.json.AsM().GetString("Message"), "");
}

TEST_F(MetricsRankingTest, AFailingMetricIsLeftOutAndTheNextFollows) {
  Define({Entry("BM1", 1), Entry("BM2", 1)});
  Geo("EUR", "France");
  Global("BM1", kYear, 3, 1);
  Global("BM2", kYear, 3, 1);
  Browser b = Login("ann");
  Answer a;
  {
    // Failing the first read of the data table hits BM1, the first metric in line. BM2 has to
    // survive it, so an error must not end the walk over the metrics.
    failing_store::FailOperations fail(failing_store::FailNth("READ", Table("BusinessMetricsData"), 1));
    a = Rank(b);
  }
  ASSERT_FALSE(a.json.AsM().Get("IsError").Bool()) << a.body;
  auto metrics = Metrics(a);
  ASSERT_EQ(metrics.size(), 1u) << a.body;
  EXPECT_EQ(metrics[0].GetString("Id"), "BM2");
}

}  // namespace
}  // namespace duvev_analysis_test
