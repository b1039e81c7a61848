// The country trend line of a metric over HTTP: the month lists, the change against the month before and
// which rows are read.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "analysis_support.h"
#include "toolkit/json.h"
#include "toolkit/m.h"

namespace duvev_analysis_test {
namespace {

using duvev_controllers_test::Answer;
using toolkit::M;
using toolkit::Value;

// Checks what the trend line request answers for one metric, one country and one year: twelve
// entries, one per month, each either null or a list of records. Tests store monthly rows, and
// where needed a metric definition and countries with their regions, through the inherited
// helpers, then log in and post. Trend sends the request, Months unwraps the entries and First
// takes the leading record of one of them. Storing has to come before Trend, since the checks read
// only its answer.
class TrendlineTest : public AnalysisTest {
 protected:
  static Answer Trend(Browser& b, const std::string& bmid, const std::string& country) {
    M body{{"BusinessMetrics", bmid}, {"Country", country}, {"SCYear", kYear}, {"Key", Key()}};
    return Post(b, "/duv-ev/scorecardanalysis/getcountryanalysistrendlinedata", toolkit::Jsonify(Value(body)));
  }
  // The twelve entries of the answer.
  static std::vector<Value> Months(const Answer& a) {
    // Any other shape of answer becomes an empty vector, so the callers' check for size 12 fails
    // and prints the body before a month is indexed.
    if (!a.json.IsMap()) return {};
    Value data = a.json.AsM().Get("Data");
    return data.IsList() ? data.Items() : std::vector<Value>();
  }
  static M First(const Value& month) { return month.IsList() && !month.Items().empty() ? month.Items()[0].AsM() : M(); }
  static void Actuals(const std::string& bmid, const std::vector<std::pair<int, double>>& byMonth) {
    for (const auto& [m, actual] : byMonth) Save(Row(bmid, "France", kYear, m, 100, actual));
  }
};

TEST_F(TrendlineTest, TheChangeAgainstTheMonthBefore) {
  // The change of a NUMERIC metric is its actual minus that of the last stored row: 25 - 10 = 15,
  // and with no February row 40 - 10 = 30 in March. A stored February without an actual counts as
  // 0, so March gives 40 - 0 = 40. For "spot" the change is the actual itself.
  struct MoMCase {
    const char* what;
    const char* kind;
    std::vector<std::pair<int, double>> rows;
    std::vector<std::pair<int, double>> mom;  // month → expected change
    std::vector<int> without;                 // months whose record has no change
  } cases[] = {
      {"running", "NUMERIC", {{1, 10}, {2, 25}, {3, 40}}, {{1, 10}, {2, 15}, {3, 15}}, {}},
      {"spot", "spot", {{1, 10}, {2, 25}, {3, 40}}, {{1, 10}, {2, 25}, {3, 40}}, {}},
      {"no February row", "NUMERIC", {{1, 10}, {3, 40}}, {{1, 10}, {3, 30}}, {}},
      {"February not available", "NUMERIC", {{1, 10}, {2, kNA}, {3, 40}}, {{1, 10}, {3, 40}}, {2}},
  };
  Browser b = Login("ann");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Runs again for each case because the cases share metric and country: a February row left
    // from "spot" would spoil "no February row". The login above has to outlast it.
    SetUp();
    auto entry = Entry("BM1", 1);
    entry.MetricType = c.kind;
    Define({entry});
    Geo("EUR", "France");
    Geo("ASA", "India");
    Actuals("BM1", c.rows);
    // Same metric and month in another country; its 999 must not reach the records of France.
    Save(Row("BM1", "India", kYear, 1, 100, 999));
    Answer a = Trend(b, "BM1", "France");
    ASSERT_FALSE(a.json.AsM().Get("IsError").Bool()) << a.body;
    auto months = Months(a);
    ASSERT_EQ(months.size(), 12u) << a.body;
    for (const auto& [m, mom] : c.mom) {
      M r = First(months[m - 1]);
      EXPECT_EQ(r.GetString("Name"), "France") << m;
      EXPECT_DOUBLE_EQ(r.GetFloat64("ActualMoM"), mom) << m << " " << a.body;
    }
    for (int m : c.without) {
      M r = First(months[m - 1]);
      EXPECT_EQ(r.Find("ActualCummulative"), nullptr) << a.body;
      EXPECT_EQ(r.Find("ActualMoM"), nullptr) << a.body;
      EXPECT_EQ(r.GetFloat64("Actual"), 0);
    }
    for (int m = 4; m <= 12; ++m) EXPECT_TRUE(months[m - 1].IsNil()) << m;
  }
}

TEST_F(TrendlineTest, TheRecordKeys) {
  auto entry = Entry("BM1", 1);
  Define({entry});
  Geo("EUR", "France");
  auto row = Row("BM1", "France", kYear, 5, 100, 60);
  row.Budget = 70;
  Save(row);
  // kNA as target and budget leaves both keys out of the June record, while the actual still
  // counts: 65 - 60 = 5 against May.
  auto noBudget = Row("BM1", "France", kYear, 6, kNA, 65);
  noBudget.Budget = kNA;
  Save(noBudget);
  Save(Row("BM1", "France", kYear - 1, 7, 100, 10));  // another year
  Browser b = Login("ann");
  Answer a = Trend(b, "BM1", "France");
  auto months = Months(a);
  ASSERT_EQ(months.size(), 12u) << a.body;
  M may = First(months[4]), june = First(months[5]);
  EXPECT_EQ(may.GetString("Month"), "May");
  EXPECT_EQ(may.GetString("Region"), "EUR");
  EXPECT_EQ(may.GetString("MetricType"), "NUMERIC");
  EXPECT_EQ(may.GetFloat64("Actual"), 60);
  EXPECT_EQ(may.GetFloat64("Budget"), 70);
  EXPECT_EQ(may.GetFloat64("Target"), 100);
  EXPECT_EQ(may.GetFloat64("ActualCummulative"), 60);
  EXPECT_EQ(june.GetString("Month"), "Jun");
  EXPECT_EQ(june.Find("Budget"), nullptr);
  EXPECT_EQ(june.Find("Target"), nullptr);
  EXPECT_DOUBLE_EQ(june.GetFloat64("ActualMoM"), 5);
  EXPECT_TRUE(months[6].IsNil()) << a.body;
}

TEST_F(TrendlineTest, AnUndefinedMetricHasNoRegionActualOrBudget) {
  Geo("EUR", "France");
  // No Define call precedes this row, so BM5 has no metric entry. The change is still worked out
  // from the stored 60, though the record leaves out Actual itself.
  Save(Row("BM5", "France", kYear, 2, 100, 60));
  Browser b = Login("ann");
  Answer a = Trend(b, "BM5", "France");
  auto months = Months(a);
  ASSERT_EQ(months.size(), 12u) << a.body;
  M r = First(months[1]);
  EXPECT_EQ(r.GetString("Name"), "France");
  ASSERT_NE(r.Find("MetricType"), nullptr);
  EXPECT_EQ(r.Find("MetricType")->Str(), "");
  EXPECT_EQ(r.GetString("Month"), "Feb");
  for (const char* k : {"Region", "Actual", "Budget"}) EXPECT_EQ(r.Find(k), nullptr) << k;
  EXPECT_EQ(r.GetFloat64("ActualMoM"), 60);
}

TEST_F(TrendlineTest, AnUnknownCountryOrARegionGivesTwelveNulls) {
  Define({Entry("BM1", 1)});
  Geo("EUR", "France");
  // EUR is stored as a country too and has a February row, so missing data does not explain the
  // nulls expected for it.
  Geo("EUR", "EUR");
  Save(Row("BM1", "EUR", kYear, 2, 100, 60));
  Browser b = Login("ann");
  for (const char* country : {"Atlantis", "EUR"}) {
    SCOPED_TRACE(country);
    Answer a = Trend(b, "BM1", country);
    auto months = Months(a);
    ASSERT_EQ(months.size(), 12u) << a.body;
    for (const auto& m : months) EXPECT_TRUE(m.IsNil()) << a.body;
  }
}

TEST_F(TrendlineTest, APayloadThatIsNoJson) {
  Browser b = Login("ann");
  // The body breaks off inside a list and cannot be parsed, so the key travels in the query
  // string.
  Answer a = Post(b, "/duv-ev/scorecardanalysis/getcountryanalysistrendlinedata?key=" + Key(), "{\"Country\": [");
  ASSERT_TRUE(a.json.IsMap()) << a.body;
  EXPECT_TRUE(a.json.AsM().Get("IsError").Bool());
  EXPECT_NE(a.json.AsM().GetString("Message"), "");
}

}  // namespace
}  // namespace duvev_analysis_test
