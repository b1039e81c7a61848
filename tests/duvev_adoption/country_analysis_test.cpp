// The country analysis: its row measures (from the metric's direction and the published figures), the
// breakdowns and the month over HTTP, and the page's visit.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "apps/shared/write_behind_queue.h"
#include "apps/duv-ev/controllers/country_analysis/country_analysis_controller.h"
#include "apps/duv-ev/helper/metric_formulas.h"
#include "apps/duv-ev/models/metric_data.h"
#include "apps/duv-ev/models/scorecard.h"
#include "dalven/filter.h"
#include "dalven/query.h"
#include "duvev_adoption/adoption_data.h"
#include "duvev_controllers/fixture.h"
#include "toolkit/number.h"

namespace duvev_adoption_test {
namespace {

using duvev::controllers::CountryAnalysisRow;
using duvev::controllers::kMetricNotAvailable;
using duvev_controllers_test::Answer;
using duvev_controllers_test::kAppA;

// Builds a driver record whose list opens with a decoy, "bm-other", fixed at value type 1. A
// lookup that took the first entry instead of matching the id would treat Driver(0) as higher is
// better, and the lower-is-better checks below would fail. Value type 1 means higher is better
// here, 0 lower is better.
duvev::BusinessDriverL1Model Driver(int valueType, const std::string& id = "bm-1") {
  duvev::BusinessDriverL1Model d;
  duvev::BusinessMetric other;
  other.Id = "bm-other";
  other.ValueType = 1;
  duvev::BusinessMetric metric;
  metric.Id = id;
  metric.ValueType = valueType;
  d.BusinessMetric = {other, metric};
  return d;
}

// The default month of March makes the yearly factor 12 / 3 = 4, so a projection is four times the
// percentage. The two budget arguments default to 0, which keeps them out of the cases that don't
// test them.
duvev::BusinessMetricsDataModel Figures(double target, double actual, int month = 3, double budget = 0,
                                        double opposite = 0) {
  duvev::BusinessMetricsDataModel r;
  r.Target = target;
  r.ActualYTD = actual;
  r.RemainingBudget = budget;
  r.RemainingBudgetOpposite = opposite;
  r.Period = toolkit::Time::Date(2024, month, 1);
  r.RAG = "green";
  return r;
}

// Feeds hand-made figures straight to the row builder, without server or store, one case per
// branch of the formulas. The NA flags travel beside the numbers, so a 0 that stands for "no
// figure" can be told from a real 0.
TEST(CountryAnalysisMeasures, ThePartsExamples) {
  auto higher = Driver(1), lower = Driver(0);
  // Worked through: 150 / 200 = 0.75 is the achieved share, 0.75 * 12 / 3 = 3 the projection, (150
  // + 30) / 200 = 0.9 the budget projection, and 0.75 - 1 = -0.25 the gap.
  M r = CountryAnalysisRow("Kenya", Figures(200, 150, 3, 30), &higher, "bm-1");
  EXPECT_DOUBLE_EQ(r.Get("ActualPercent").Float(), 0.75);
  EXPECT_DOUBLE_EQ(r.Get("Projection").Float(), 3);
  EXPECT_DOUBLE_EQ(r.Get("BudgetProjection").Float(), 0.9);
  EXPECT_DOUBLE_EQ(r.Get("ActualPercentage").Float(), 0.75);
  EXPECT_DOUBLE_EQ(r.Get("Gap").Float(), -0.25);
  for (const char* f : {"NATarget", "NAActual", "NAGap", "NAActualPercent", "NAProjection", "NABudgetProjection"})
    EXPECT_FALSE(r.Get(f).Bool()) << f;
  EXPECT_EQ(r.GetString("Name"), "Kenya");
  EXPECT_EQ(r.GetString("RAG"), "green");

  // With a target below zero a plain ratio would give 50 / -100 = -0.5 for a result that beat the
  // target. The expected values measure the distance from the target against its size: (50 + 100)
  // / 100 = 1.5, and with the budget of 20 (70 + 100) / 100 = 1.7.
  r = CountryAnalysisRow("x", Figures(-100, 50, 3, 20), &higher, "bm-1");
  EXPECT_DOUBLE_EQ(r.Get("ActualPercent").Float(), 1.5);
  EXPECT_DOUBLE_EQ(r.Get("ActualPercentage").Float(), 1.5);
  EXPECT_DOUBLE_EQ(r.Get("BudgetProjection").Float(), 1.7);

  // Lower is better turns the ratio round: target 10 over actual 5 gives 2, twice as good as
  // asked.
  EXPECT_DOUBLE_EQ(CountryAnalysisRow("x", Figures(10, 5), &lower, "bm-1").Get("ActualPercent").Float(), 2);
  // An actual below zero again goes by distance over size: (10 + 5) / 5 = 3, where the plain ratio
  // would give -2.
  EXPECT_DOUBLE_EQ(CountryAnalysisRow("x", Figures(10, -5), &lower, "bm-1").Get("ActualPercent").Float(), 3);
  // The fifth argument sets the opposite budget to 1 while the ordinary remaining budget stays 0.
  EXPECT_DOUBLE_EQ(CountryAnalysisRow("x", Figures(10, 5, 3, 0, 1), &lower, "bm-1").Get("BudgetProjection").Float(), 0.4);

  // Both markers: the flags, zeros, and the derived measures of 0 against 0.
  r = CountryAnalysisRow("x", Figures(kMetricNotAvailable, kMetricNotAvailable, 4), &higher, "bm-1");
  for (const char* f : {"NATarget", "NAActual", "NAGap"}) EXPECT_TRUE(r.Get(f).Bool()) << f;
  for (const char* f : {"Target", "Actual", "ActualPercentage", "Gap"}) EXPECT_EQ(r.Get(f).Float(), 0) << f;
  // Once both markers have become zeros, 0 against 0 counts as fully met, so the share is 1 and
  // its own NA flag stays off. The projection follows from it: 1 * 12 / 4 = 3 for April.
  EXPECT_DOUBLE_EQ(r.Get("ActualPercent").Float(), 1);
  EXPECT_FALSE(r.Get("NAActualPercent").Bool());
  EXPECT_DOUBLE_EQ(r.Get("Projection").Float(), 12.0 / 4);

  r = CountryAnalysisRow("x", Figures(kMetricNotAvailable, 5), &higher, "bm-1");
  EXPECT_TRUE(r.Get("NATarget").Bool());
  EXPECT_EQ(r.Get("Target").Float(), 0);
  // The two percentages part ways when just the target is missing. ActualPercentage still divides
  // by the raw marker, while ActualPercent, like Target, comes out as 0. The gap is flagged and
  // zeroed instead of being worked out from the marker.
  EXPECT_DOUBLE_EQ(r.Get("ActualPercentage").Float(), 5 / kMetricNotAvailable);
  EXPECT_TRUE(r.Get("NAGap").Bool());
  EXPECT_EQ(r.Get("Gap").Float(), 0);
  EXPECT_EQ(r.Get("ActualPercent").Float(), 0);

  // A real target of 0 has no ratio, so both percentages fall back to 0 instead of infinity. The
  // gap is still computed from that 0, giving 0 - 1 = -1, and so reads as a full miss.
  r = CountryAnalysisRow("x", Figures(0, 40), &higher, "bm-1");
  EXPECT_EQ(r.Get("ActualPercent").Float(), 0);
  EXPECT_EQ(r.Get("ActualPercentage").Float(), 0);
  EXPECT_DOUBLE_EQ(r.Get("Gap").Float(), -1);

  r = CountryAnalysisRow("x", Figures(3, 2), &higher, "bm-1");
  // Compared exactly on purpose: ActualPercentage keeps the full double, while the gap starts from
  // the share rounded to six decimals, 0.666667. A tolerance-based check with a loose bound would
  // hide which of the two is rounded.
  EXPECT_EQ(r.Get("ActualPercentage").Float(), 2.0 / 3);
  EXPECT_EQ(r.Get("Gap").Float(), 0.666667 - 1);

  // Not in the first driver record's list (or no record): no derived keys, lower is better.
  for (const auto* driver : {static_cast<const duvev::BusinessDriverL1Model*>(nullptr), static_cast<const duvev::BusinessDriverL1Model*>(&higher)}) {
    // Two ways to find no definition: a null record, and a record whose list lacks the id. Both
    // must leave the derived keys out of the row altogether, not set them to 0. The remaining
    // percentage shows the fallback direction: 10 / 5 = 2, where higher is better would give 0.5.
    r = CountryAnalysisRow("x", Figures(10, 5), driver, driver ? "bm-missing" : "bm-1");
    for (const char* f : {"ActualPercent", "NAActualPercent", "Projection", "NAProjection", "BudgetProjection",
                          "NABudgetProjection"})
      EXPECT_FALSE(r.Has(f)) << f;
    EXPECT_DOUBLE_EQ(r.Get("ActualPercentage").Float(), 2);
  }

  // Division by zero yields 0 here, which is what keeps infinities out of the rows.
  EXPECT_EQ(toolkit::Div(1, 0), 0);
  // A NaN input comes back as the pair of 0 and a raised flag, so the NaN itself does not reach
  // the caller.
  EXPECT_TRUE(duvev::helper::GetMetricActualPercentage(true, NAN, 1).second);
  EXPECT_EQ(duvev::helper::GetMetricActualPercentage(true, NAN, 1).first, 0);
}

TEST(CountryAnalysisMonth, FullMonthNamesInAnyCase) {
  EXPECT_EQ(duvev::controllers::CountryAnalysisMonth("march-2024"), toolkit::Time::Date(2024, 3, 1));
  EXPECT_EQ(duvev::controllers::CountryAnalysisMonth("MARCH-2024"), toolkit::Time::Date(2024, 3, 1));
  EXPECT_EQ(duvev::controllers::CountryAnalysisMonth("December-1999"), toolkit::Time::Date(1999, 12, 1));
  // Each text breaks one part of the format: a short month name, a month number, a blank for the
  // dash, a two-digit year, nothing at all. The parser reports failure as the zero time, so
  // callers have to test IsZero before they use the month.
  for (const char* bad : {"Mar-2024", "3-2024", "March 2024", "March-24", ""})
    EXPECT_TRUE(duvev::controllers::CountryAnalysisMonth(bad).IsZero()) << bad;
}

// Seeds one account, a small geography, one driver definition and figures at global, region and
// country level, then asks for them through the server as a browser would.
class CountryAnalysis : public duvev_controllers_test::ServerTest {
 protected:
  static void SetUpTestSuite() {
    ServerTest::SetUpTestSuite();
    // The static flag outlives a single run of the suite set-up, so a repeat in the same process
    // does not insert the records twice. Extra geography rows would change the expected lists,
    // because a country is listed once per geography record.
    static bool seeded = false;
    if (seeded) return;
    seeded = true;
    AddAccount("country_analyst", {kRole + "COUNTRYAN"});
    const std::string regions = "tb_" + kAppA + "_Region";
    for (const auto& [major, country] : std::vector<std::pair<const char*, const char*>>{
             {"Africa", "Kenya"}, {"Africa", "Ghana"}, {"Asia", "India"}, {"Asia", "Asia"}, {"Africa", "Kenya"}})
      Insert(app_, regions, M{{"Major_Region", major}, {"Region", "r"}, {"Country", country}, {"CountryCode", "cc"}});
    Insert(app_, regions, M{{"Major_Region", 5}, {"Country", "Numeric"}});  // not texts: skipped
    // The year is part of the collection name and has to agree with the SCYear of 2024 that Rows
    // sends. Value type 1 makes bm-1 higher is better.
    Insert(app_, "tb_" + kAppA + "_2024_BusinessDriverL1",
           M{{"_id", 1}, {"businessmetric", Value(List{Value(M{{"id", "bm-1"}, {"valuetype", 1}})})}});
    const std::string data = "tb_" + kAppA + "_BusinessMetricsData";
    // The target is 100 throughout and each actual is different, so the number in a result row
    // tells which record it was read from.
    auto figure = [&](const std::string& code, const std::string& country, int month, double actual) {
      Insert(app_, data, M{{"bmid", "bm-1"}, {"period", Value(toolkit::Time::Date(2024, month, 1))},
                           {"countrycode", code}, {"country", country}, {"target", 100.0}, {"actualytd", actual},
                           {"remainingbudget", 0.0}, {"remainingbudgetopposite", 0.0}, {"rag", "amber"}});
    };
    // The level shows in two fields: the global and region records carry their name as country
    // code with an empty country, while a country record has its code and its name.
    figure("GLOBAL", "", 3, 80);
    figure("Africa", "", 3, 70);
    figure("Asia", "", 3, 60);
    figure("KE", "Kenya", 3, 50);
    figure("KE", "Kenya", 4, 99);  // a later month
    figure("IN", "India", 3, 40);
    // If the country were not left out, its 30 would show up in the country breakdown, and it
    // could be confused with the region's 60.
    figure("AS", "Asia", 3, 30);  // the country that equals its major region
  }
  // Logs in, takes the encoded key out of a page link (the 4 skips "key=") and posts the query.
  // Since it returns a value, gtest's ASSERT macros can't be used here; the explicit return does
  // their work when the body isn't a map.
  static std::vector<M> Rows(const std::string& breakdown, const std::string& period) {
    auto b = Login("country_analyst");
    std::string link = base_->EncodeURL(kAppA, "countryanalysis");
    Answer a = Post(b, "/duv-ev/countryanalysis/getdata?key=" + link.substr(link.find("key=") + 4),
                    M{{"BMId", "bm-1"}, {"Breakdown", breakdown}, {"Period", period}, {"SCYear", 2024}}.ToBytes("json"));
    std::vector<M> out;
    EXPECT_TRUE(a.json.IsMap()) << a.body;
    if (!a.json.IsMap()) return out;
    EXPECT_FALSE(a.json.AsM().Get("IsError").Bool()) << a.body;
    EXPECT_TRUE(a.json.AsM().Get("Data").IsList()) << a.body;
    for (const auto& r : a.json.AsM().Get("Data").Items()) out.push_back(r.AsM());
    return out;
  }
  // Joins name and actual as in "Kenya=50", so one comparison covers the order, the repeats and
  // the record chosen. The cast drops decimals, which is harmless with the whole numbers seeded
  // above.
  static std::vector<std::string> Names(const std::vector<M>& rows) {
    std::vector<std::string> out;
    for (const auto& r : rows) out.push_back(r.GetString("Name") + "=" + std::to_string(int(r.GetFloat64("Actual"))));
    return out;
  }
};

TEST_F(CountryAnalysis, Breakdowns) {
  using Names_ = std::vector<std::string>;
  // The breakdown is matched by exact case, unlike the month: "Region" and "COUNTRY" fall through
  // to the global row just as an empty text does.
  for (const char* other : {"Region", "COUNTRY", ""}) EXPECT_EQ(Names(Rows(other, "March-2024")), (Names_{"GLOBAL=80"})) << other;
  EXPECT_EQ(Names(Rows("region", "March-2024")), (Names_{"Africa=70", "Asia=60"}));
  // Kenya twice (two geography records), Ghana without figures, "Asia" equal to its major region left out.
  EXPECT_EQ(Names(Rows("country", "march-2024")), (Names_{"Kenya=50", "India=40", "Kenya=50"}));
  EXPECT_EQ(Names(Rows("country", "MARCH-2024")).size(), 3u);
  // Kenya alone has an April figure, so India drops out, and Kenya's two geography records both
  // pick up the 99.
  EXPECT_EQ(Names(Rows("country", "April-2024")), (Names_{"Kenya=99", "Kenya=99"}));
  // An unreadable month is answered with an empty list and no error; Rows itself checks that
  // IsError is false.
  EXPECT_TRUE(Rows("country", "Mar-2024").empty());
  EXPECT_TRUE(Rows("", "3-2024").empty());
  auto rows = Rows("", "March-2024");
  ASSERT_EQ(rows.size(), 1u);
  // 80 / 100 = 0.8, and for March 0.8 * 12 / 3 = 3.2. Read as lower is better, the share would be
  // 100 / 80 = 1.25.
  EXPECT_DOUBLE_EQ(rows[0].GetFloat64("ActualPercent"), 0.8);  // higher is better: the driver's definition
  EXPECT_DOUBLE_EQ(rows[0].GetFloat64("Projection"), 3.2);
  EXPECT_EQ(rows[0].GetString("RAG"), "amber");
}

TEST_F(CountryAnalysis, ThePageVisitIsAuditedOnceWithItsDashes) {
  auto b = Login("country_analyst");
  // Flushes the queue before reading, since otherwise a visit could still be waiting there and the
  // counts would depend on timing. If the cursor fails, the result is an empty list.
  auto count = [] {
    appshared::PageViewQueue().Flush();  // page views' rows are written behind
    auto q = acl_->NewQuery()->From("acl_log")->Where(
        dalven::And(dalven::Eq("userid", "country_analyst"), dalven::Eq("module", "Country Analysis")));
    auto [cur, err] = q->Cursor();
    std::vector<M> rows;
    if (!err) cur->Fetch(&rows, 0, true);
    q->Close();
    return rows;
  };
  // The test compares with a count taken beforehand, so entries already in the log do not disturb
  // it.
  size_t before = count().size();
  std::string link = base_->EncodeURL(kAppA, "countryanalysis");
  // The suite's server has no views folder: the page itself is rendered and walked in the browser test.
  Get(b, "/duv-ev/countryanalysis/default?key=" + link.substr(link.find("key=") + 4));
  auto after = count();
  ASSERT_EQ(after.size(), before + 1);
  const M& entry = after.back();
  EXPECT_EQ(entry.GetString("do"), "Open Country Analysis Page");
  EXPECT_EQ(entry.GetString("whatchanged"), "-");
  EXPECT_EQ(entry.GetString("oldvalue"), "-");
  EXPECT_EQ(entry.GetString("newvalue"), "-");
}

}  // namespace
}  // namespace duvev_adoption_test
