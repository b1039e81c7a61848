// web-cb's scorecard analysis over HTTP on the loopback server: the trend line of one country through a
// year and the metrics ranking of a year against last year.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <vector>

#include "failing_store/failing_store.h"
#include "webcb_scorecard/scorecard_support.h"

namespace webcb_scorecard_test {
namespace {

using toolkit::M;
using toolkit::Value;

// An actual, target or budget with exactly this number counts as not available: the trend line
// leaves keys out or shows 0, and the ranking passes over such a global row when it chooses a
// period.
constexpr double kRankingMarker = 130895111188;

// The tests define metrics in the category table of a year, save value rows and read both analysis
// routes. The trend line answers twelve months for one metric and country; the ranking answers one
// entry per metric, with its countries in DataList. Tests sharing the year 2170 define categories
// with different ids and metrics with different names, so their data stands side by side.
class AnalysisRanking : public ScorecardServer {
 protected:
  static void SetUpTestSuite() {
    ScorecardServer::SetUpTestSuite();
    // The third entry is a country named like its own region, which lets a test check that such a
    // name gets no trend line.
    SetRegions({{"AME", "USA", "US"}, {"GCNA", "China", "CN"}, {"GCNA", "GCNA", "GC"}});
    Clear("BusinessMetricsData");
    for (const char* t : {"cb_2170_BusinessDriverL1", "cb_2180_BusinessDriverL1", "cb_2182_BusinessDriverL1"}) Clear(t);
  }
  static Answer PostAnalysis(const std::string& route, const std::string& body) {
    static Browser analyst = Login("ann");
    return Post(analyst, "/web-cb/scorecardanalysis/" + route, body);
  }
  static void Define(int64_t year, int id, int64_t seq, std::vector<webcb::BusinessMetric> metrics) {
    SaveCategory(year, Category(id, seq, metrics));
  }
  static webcb::BusinessMetric TrendMetric(const std::string& id, const std::string& metricType) {
    webcb::BusinessMetric m = Metric(id);
    m.MetricType = metricType;
    return m;
  }
  // The twelve months of the trend line of the metric for the country in 2170.
  static toolkit::List Trend(const std::string& bmid, const std::string& country) {
    Answer a = PostAnalysis("getcountryanalysistrendlinedata",
                            R"({"BusinessMetrics":")" + bmid + R"(","Country":")" + country +
                                R"(","Region":"x","Period":"x","SCYear":2170})");
    toolkit::List months = DataList(a);
    EXPECT_EQ(months.size(), 12u) << a.body;
    // The size check above does not stop the test, so the list is brought to twelve entries to
    // keep the callers' indexes 0 to 11 valid.
    months.resize(12);
    return months;
  }
  static M Only(const Value& month) {
    if (!month.IsList() || month.Len() != 1) {
      ADD_FAILURE() << "not one row";
      return M();
    }
    return month.Items()[0].AsM();
  }
  // Target comes before actual in the parameters, the reverse of the order a reader may expect;
  // swapping them would still compile.
  static webcb::BusinessMetricsDataModel At(const std::string& bmid, const std::string& country, int year, int month,
                                            double target, double actual, const std::string& major = "") {
    auto r = Row(bmid, country, year, month, actual);
    r.Target = target;
    r.MajorRegion = major;
    return r;
  }
  static toolkit::List Ranking(const std::string& body) {
    Answer a = PostAnalysis("getmetricsrankingdata", body);
    EXPECT_TRUE(a.json.IsMap() && !a.json.AsM().Get("IsError").Bool()) << a.body;
    return DataList(a);
  }
  static std::vector<std::string> Countries(const M& metric) {
    std::vector<std::string> out;
    for (const auto& e : metric.Get("DataList").Items()) out.push_back(e.AsM().GetString("CountryName"));
    return out;
  }
  static M Entry(const M& metric, const std::string& country) {
    for (const auto& e : metric.Get("DataList").Items())
      if (e.AsM().GetString("CountryName") == country) return e.AsM();
    ADD_FAILURE() << "no " << country;
    return M();
  }
};

TEST_F(AnalysisRanking, TrendLineCarriesOneRunningValueThroughTheYear) {
  Define(2170, 1, 1,
         {TrendMetric("TL1", "NUMERIC"), TrendMetric("TL2", "NUMERIC"), TrendMetric("TL3", "NUMERIC"),
          TrendMetric("TL4", "spot"), TrendMetric("TL5", "Spot")});
  SaveRow(At("TL1", "USA", 2170, 1, 1, 100));
  SaveRow(At("TL1", "USA", 2170, 2, 1, 250));
  SaveRow(At("TL2", "USA", 2170, 1, 1, 100));
  SaveRow(At("TL2", "USA", 2170, 3, 1, 300));
  SaveRow(At("TL3", "USA", 2170, 1, 1, 100));
  SaveRow(At("TL3", "USA", 2170, 2, 1, kRankingMarker));
  SaveRow(At("TL3", "USA", 2170, 3, 1, 300));
  for (const char* id : {"TL4", "TL5"}) {
    SaveRow(At(id, "USA", 2170, 1, 1, 100.12345678));
    SaveRow(At(id, "USA", 2170, 2, 1, 250));
  }

  toolkit::List m = Trend("TL1", "USA");
  // ActualMoM is the actual less the running value: January has nothing before it and gives 100,
  // February gives 250 - 100 = 150.
  M jan = Only(m[0]), feb = Only(m[1]);
  EXPECT_EQ(jan.GetFloat64("ActualMoM"), 100);
  EXPECT_EQ(feb.GetFloat64("ActualMoM"), 150);
  EXPECT_EQ(jan.GetString("Month"), "Jan");
  EXPECT_EQ(jan.GetString("Region"), "AME");
  EXPECT_EQ(jan.GetString("MetricType"), "NUMERIC");
  for (int i = 2; i < 12; ++i) EXPECT_TRUE(m[i].IsNil()) << i;

  m = Trend("TL2", "USA");
  // A month without rows leaves the running value alone, so March is measured against January: 300
  // - 100 = 200.
  EXPECT_TRUE(m[1].IsNil());
  EXPECT_EQ(Only(m[2]).GetFloat64("ActualMoM"), 200);

  m = Trend("TL3", "USA");
  // A row with the marker is different from no row: it shows an actual of 0 without the two
  // derived keys, and it sets the running value back to 0. March therefore gives its full 300.
  const M gap = Only(m[1]);
  EXPECT_EQ(gap.GetFloat64("Actual"), 0);
  EXPECT_TRUE(gap.Has("Actual"));
  EXPECT_FALSE(gap.Has("ActualCummulative"));
  EXPECT_FALSE(gap.Has("ActualMoM"));
  EXPECT_EQ(Only(m[2]).GetFloat64("ActualMoM"), 300);

  m = Trend("TL4", "USA");
  // Values are rounded to six decimals. The type "spot" takes no difference, so February stays at
  // 250.
  EXPECT_EQ(Only(m[0]).GetFloat64("ActualMoM"), 100.123457);
  EXPECT_EQ(Only(m[1]).GetFloat64("ActualMoM"), 250);
  m = Trend("TL5", "USA");
  // The type is compared with its exact case: "Spot" is treated like the other types, and the
  // already rounded January value is subtracted.
  EXPECT_EQ(Only(m[1]).GetFloat64("ActualMoM"), 250 - 100.123457);
}

TEST_F(AnalysisRanking, TrendLineKeysAndMonthsOfItsRows) {
  Define(2170, 2, 2, {TrendMetric("TL6", "NUMERIC")});
  auto june = At("TL6", "USA", 2170, 6, kRankingMarker, 60);
  june.Budget = kRankingMarker;
  SaveRow(june);
  auto july = At("TL6", "USA", 2170, 7, 70, 70);
  july.Budget = 75;
  SaveRow(july);
  SaveRow(At("TL6", "USA", 2170, 3, 1, 30));
  // Two rows in one month are both kept, so March holds a list of two.
  SaveRow(At("TL6", "USA", 2170, 3, 1, 31));
  // Rows of the country in another year and of a region's own name are not its trend.
  SaveRow(At("TL6", "USA", 2169, 4, 1, 30));
  SaveRow(At("TL6", "GCNA", 2170, 4, 1, 30));

  toolkit::List m = Trend("TL6", "USA");
  const M j = Only(m[5]);
  // The marker removes the Target and Budget keys altogether, whereas a marker in the actual
  // leaves that key in place with 0.
  EXPECT_FALSE(j.Has("Target"));
  EXPECT_FALSE(j.Has("Budget"));
  EXPECT_EQ(j.GetFloat64("Actual"), 60);
  const M jl = Only(m[6]);
  EXPECT_EQ(jl.GetFloat64("Target"), 70);
  EXPECT_EQ(jl.GetFloat64("Budget"), 75);
  // The cumulative figure is the row's own actual, 70, and not a sum with June's 60.
  EXPECT_EQ(jl.GetFloat64("ActualCummulative"), 70);
  ASSERT_TRUE(m[2].IsList());
  EXPECT_EQ(m[2].Len(), 2u);
  EXPECT_TRUE(m[3].IsNil());

  // GCNA does have an April row, but a region's own name gives twelve empty months, just like a
  // country without rows.
  for (const char* country : {"China", "GCNA", "Nowhere"}) {
    m = Trend("TL6", country);
    for (int i = 0; i < 12; ++i) EXPECT_TRUE(m[i].IsNil()) << country << " " << i;
  }
}

TEST_F(AnalysisRanking, TrendLineFailedReadAnswersTheErrorTextAlone) {
  Define(2170, 3, 3, {TrendMetric("TL7", "NUMERIC")});
  failing_store::FailOperations fail(failing_store::FailEvery("READ", "BusinessMetricsData"));
  Answer a = PostAnalysis("getcountryanalysistrendlinedata", R"({"BusinessMetrics":"TL7","Country":"USA","SCYear":2170})");
  // The answer is a bare JSON string here, not the usual object with IsError and Message.
  ASSERT_TRUE(a.json.IsString()) << a.body;
  EXPECT_EQ(a.json.Str(), "injected failure");
}

TEST_F(AnalysisRanking, MetricsRankingWithoutAYearReadsNothing) {
  std::atomic<int> reads{0};
  {
    // The callback counts reads of the value table and the yearly tables, and returns false so
    // that none of them fails. The inner block ends the watch before the last request, which uses
    // a real year.
    failing_store::FailOperations watch([&](const std::string& kind, const std::string& table) {
      if (kind == "READ" && (table == "BusinessMetricsData" || table.rfind("cb_", 0) == 0)) ++reads;
      return false;
    });
    for (const char* body : {R"({"SCYear":0})", R"({"SCYear":-3})", R"({})"}) {
      Answer a = PostAnalysis("getmetricsrankingdata", body);
      ASSERT_TRUE(a.json.IsMap()) << a.body;
      EXPECT_FALSE(a.json.AsM().Get("IsError").Bool()) << body;
      EXPECT_TRUE(a.json.AsM().Get("Data").IsList() && a.json.AsM().Get("Data").Len() == 0) << a.body;
    }
  }
  EXPECT_EQ(reads.load(), 0);
  EXPECT_TRUE(Ranking(R"({"SCYear":2189})").empty());
}

TEST_F(AnalysisRanking, MetricsRankingChoosesTheGlobalPeriodAndJoinsLastYear) {
  // The second id names the metric under which last year's rows are stored, so MR1 is compared
  // with the rows of OLDMR1.
  webcb::BusinessMetric mr1 = Metric("MR1", "OLDMR1"), mr2 = Metric("MR2"), mr3 = Metric("MR3", "OLDMR3");
  mr1.OrderIndex = 7;
  mr2.ValueType = 0;
  // MR2 is defined first but its category has seq 2, so the answer must list MR1 and MR3 ahead of
  // it.
  Define(2180, 1, 2, {mr2});
  Define(2180, 2, 1, {mr1, mr3});

  // MR1: the latest available global period lies in the next calendar year.
  SaveRow(At("MR1", "GLOBAL", 2180, 1, 1, 10, "GLOBAL"));
  SaveRow(At("MR1", "GLOBAL", 2181, 3, 1, 5, "GLOBAL"));
  // April is later but holds the marker, so March 2181 is chosen although the scorecard year is
  // 2180.
  SaveRow(At("MR1", "GLOBAL", 2181, 4, 1, kRankingMarker, "GLOBAL"));
  SaveRow(At("MR1", "USA", 2181, 3, 100, 50, "AME"));
  SaveRow(At("MR1", "Korea", 2181, 3, 100, 50, "ASA"));
  SaveRow(At("MR1", "China", 2181, 3, 100, kRankingMarker, "GCNA"));
  SaveRow(At("MR1", "Twin", 2181, 3, 100, 50, "ASA"));
  SaveRow(At("MR1", "Zero", 2181, 3, 100, 50, "ASA"));
  // Region totals and the GLOBAL row of a region lie in the chosen month as well, but they are not
  // countries and must stay out of DataList.
  for (const char* total : {"AME", "ASA", "GCNA"}) SaveRow(At("MR1", total, 2181, 3, 100, 50, total));
  SaveRow(At("MR1", "GLOBAL", 2181, 3, 100, 50, "AME"));
  // Last year's rows are dated one year before the chosen period, March 2180, and not one year
  // before the scorecard year.
  SaveRow(At("OLDMR1", "USA", 2180, 3, 100, 40, "AME"));
  SaveRow(At("OLDMR1", "China", 2180, 3, 100, 80, "GCNA"));
  SaveRow(At("OLDMR1", "Twin", 2180, 3, 100, 10, "ASA"));
  SaveRow(At("OLDMR1", "Twin", 2180, 3, 100, 25, "ASA"));
  SaveRow(At("OLDMR1", "Zero", 2180, 3, 100, 0, "ASA"));
  // MR2: no global row is available, the earliest is chosen.
  auto na = At("MR2", "GLOBAL", 2180, 2, 1, 20, "GLOBAL");
  na.NAActual = true;
  SaveRow(na);
  SaveRow(At("MR2", "GLOBAL", 2180, 5, 1, kRankingMarker, "GLOBAL"));

  const toolkit::List list = Ranking(R"({"SCYear":2180})");
  std::vector<std::string> ids;
  for (const auto& v : list) ids.push_back(v.AsM().GetString("Id"));
  ASSERT_EQ(ids, (std::vector<std::string>{"MR1", "MR3", "MR2"}));

  const M m1 = list[0].AsM();
  EXPECT_EQ(m1.GetString("Period"), "21810301");
  EXPECT_EQ(m1.GetString("Name"), "Metric MR1");
  EXPECT_TRUE(m1.Get("IsHigherIsBetter").Bool());
  EXPECT_EQ(m1.GetInt("Seq"), 1);
  EXPECT_EQ(m1.GetInt("OrderIndex"), 7);
  std::vector<std::string> names = Countries(m1);
  // Sorting first leaves the order of the countries in the answer unchecked.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"China", "Korea", "Twin", "USA", "Zero"}));

  const M usa = Entry(m1, "USA");
  // The actual of 50 against a target of 100 gives 0.5, a gap of 0.5 - 1 = -0.5. Against last
  // year's 40 the growth is 50 / 40 - 1 = 0.25.
  EXPECT_EQ(usa.GetFloat64("ActualPercentage"), 0.5);
  EXPECT_EQ(usa.GetFloat64("PercentGap"), -0.5);
  EXPECT_EQ(usa.GetFloat64("LastYearActual"), 40);
  EXPECT_EQ(usa.GetFloat64("YoY"), 0.25);
  EXPECT_FALSE(usa.Get("NAYoY").Bool());
  const M korea = Entry(m1, "Korea");
  // Korea has no row last year, so the growth is flagged and last year's keys are left out instead
  // of being sent as 0.
  EXPECT_TRUE(korea.Get("NAYoY").Bool());
  EXPECT_EQ(korea.GetFloat64("YoY"), 0);
  EXPECT_FALSE(korea.Has("LastYearActual"));
  EXPECT_FALSE(korea.Has("LastYearPercentGap"));
  const M china = Entry(m1, "China");
  EXPECT_TRUE(china.Get("NAActual").Bool());
  EXPECT_TRUE(china.Get("NAData").Bool());
  // An unavailable actual counts as 0, so the formula gives 0 / 80 - 1 = -1; NAYoY marks that
  // figure as not available.
  EXPECT_EQ(china.GetFloat64("YoY"), -1);
  EXPECT_TRUE(china.Get("NAYoY").Bool());
  // Of the two rows for last year, 10 and 25, the answer uses 25, and 50 / 25 - 1 = 1.
  EXPECT_EQ(Entry(m1, "Twin").GetFloat64("LastYearActual"), 25);
  EXPECT_EQ(Entry(m1, "Twin").GetFloat64("YoY"), 1);
  // Last year's 0 cannot be a divisor, so the growth is 0, and it is not flagged because the row
  // exists.
  EXPECT_EQ(Entry(m1, "Zero").GetFloat64("YoY"), 0);
  EXPECT_FALSE(Entry(m1, "Zero").Get("NAYoY").Bool());

  const M m3 = list[1].AsM();
  // A metric without any rows stays in the ranking, with the zero date as its period and an empty
  // country list.
  EXPECT_EQ(m3.GetString("Period"), "00010101");
  EXPECT_EQ(m3.Get("DataList").Len(), 0u);
  const M m2 = list[2].AsM();
  // With no available global row the earlier of the two, February, gives the period.
  EXPECT_EQ(m2.GetString("Period"), "21800201");
  EXPECT_FALSE(m2.Get("IsHigherIsBetter").Bool());
  EXPECT_EQ(m2.GetInt("Seq"), 2);
}

TEST_F(AnalysisRanking, MetricsRankingLeavesOutAMetricWhoseReadFails) {
  Define(2182, 1, 1, {Metric("FM1"), Metric("FM2")});
  SaveRow(At("FM2", "GLOBAL", 2182, 2, 1, 20, "GLOBAL"));
  SaveRow(At("FM2", "USA", 2182, 2, 100, 20, "AME"));
  // The second read of the value table falls within the work on FM1. FM1 has no rows, but that
  // alone would not drop it, as MR3 shows above; its absence comes from the failed read, and FM2
  // is still worked out.
  failing_store::FailOperations fail(failing_store::FailNth("READ", "BusinessMetricsData", 2));
  const toolkit::List list = Ranking(R"({"SCYear":2182})");
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].AsM().GetString("Id"), "FM2");
  EXPECT_EQ(Countries(list[0].AsM()), std::vector<std::string>{"USA"});
}

}  // namespace
}  // namespace webcb_scorecard_test
