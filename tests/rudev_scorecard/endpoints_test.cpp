// The scorecard's data routes over HTTP on rud-ev's loopback server: the payload defaults, the preview
// choice, the views with their status rows, a year that is no number, the JSON shape of the answer, and
// the session and user gates.
#include <gtest/gtest.h>

#include <string>

#include "rudev_controllers/fixture.h"
#include "rudev_scorecard/scorecard_seed.h"
#include "toolkit/time.h"

namespace rudev_scorecard_test {
namespace {

using toolkit::M;
using toolkit::Value;

// Drives the two scorecard routes from HTTP request to parsed JSON against rows seeded once for
// the whole suite. The tests sign in, post a payload and pass the answer through Data, which
// checks the envelope and hands back its payload; Metric and StatusCountries then pick out figures
// and status rows. The tests only read the shared rows, so they do not depend on each other's
// order. The seeded figures differ where a test must tell sources apart, such as 120 live against
// 55 in the preview.
class Endpoints : public rudev_controllers_test::ServerTest {
 protected:
  // Hides the base class's static set-up, so that one has to be called by hand, and first: base_
  // and its connection are used right after it.
  static void SetUpTestSuite() {
    ServerTest::SetUpTestSuite();
    const auto conn = base_->Ctx->Connection;
    SeedMasters(conn);
    // Rows are stored under the current year because a payload without a year is answered for it;
    // a fixed year would leave the default views empty.
    const int64_t year = toolkit::Time::Now().Year();
    Insert(conn, Row("BM1", "GLOBAL", "constant", year, 17, 120, 100));
    Insert(conn, Row("BM1", "GLOBAL", "constant", year, 3, 120, 100));
    Insert(conn, Row("BM1", "AME", "constant", year, 17, 30, 60));
    Insert(conn, Row("BM1", "US", "constant", year, 17, 30, 60));
    Insert(conn, Row("BM1", "GLOBAL", "constant", year, 17, 55, 50), "BusinessMetricsPreview");
    // A far-off year in the other FX keeps this row out of the default answers. Its 9 against a
    // budget of 10 gives the -1 checked later.
    Insert(conn, Row("BM1", "GLOBAL", "respective", 2117, 17, 9, 10));
    InsertStatus(conn, "BM1", "GLOBAL", "constant", year);
    InsertStatus(conn, "BM5", "GLOBAL", "constant", year);
    InsertStatus(conn, "BM1", "AME", "constant", year);
    InsertStatus(conn, "BM1", "US", "constant", year);  // the country "USA" under its code
    InsertStatus(conn, "BM1", "GLOBAL", "respective", 2117);
  }

  // Uses EXPECT rather than ASSERT because a function returning a value cannot use gtest's fatal
  // checks; after a failure the caller goes on with whatever was parsed.
  static M Data(const rudev_controllers_test::Answer& a) {
    EXPECT_EQ(a.status, 200) << a.body;
    const M r = a.json.AsM();
    EXPECT_FALSE(r.Get("IsError").Bool()) << a.body;
    return r.Get("Data").AsM();
  }
  // Searches the metrics of each category in turn and returns the first match. A missing id fails
  // the test and yields an empty M, so later checks fail too instead of crashing.
  static M Metric(const M& data, const std::string& id) {
    for (const auto& c : data.Get("Result").Items())
      for (const auto& m : c.AsM().Get("BusinessMetric").Items())
        if (m.AsM().GetString("Id") == id) return m.AsM();
    ADD_FAILURE() << "no metric " << id;
    return M();
  }
  // Keeps the answer's order and duplicates, so two metrics with a GLOBAL status row give GLOBAL
  // twice.
  static std::vector<std::string> StatusCountries(const M& data) {
    std::vector<std::string> out;
    for (const auto& s : data.Get("BusinessMetricsRAGData").Items()) out.push_back(s.AsM().GetString("Country"));
    return out;
  }
};

TEST_F(Endpoints, AnEmptyPayloadIsTheWholeBankInConstantFxOfThisYearLive) {
  auto b = Login("ann");
  const M data = Data(Post(b, "/rud-ev/scorecard/getdata", "{}"));
  const M info = data.Get("ColumnInfo").AsM();
  EXPECT_EQ(info.GetString("ColumnTitleTotal"), "RB Total");
  // Comes from the row of period 3; the row of period 17 holds year-to-date figures and does not
  // count as a month.
  EXPECT_EQ(info.GetInt("LatestMonth"), 3);
  EXPECT_FALSE(data.Has("BusinessMetricsRAGData"));
  const M bm1 = Metric(data, "BM1");
  EXPECT_DOUBLE_EQ(bm1.GetFloat64("CurrentYTDValue"), 120);
  EXPECT_DOUBLE_EQ(bm1.GetFloat64("YTDvsBudgetRB"), 20);
  // The total's field holds a difference, 120 - 100 = 20, while this one holds a share of the
  // budget: (30 - 60) / 60 = -0.5.
  EXPECT_DOUBLE_EQ(bm1.GetFloat64("YTDvsBudgetAME"), -0.5);
  EXPECT_EQ(bm1.GetString("DecimalFormat"), "0");
  ASSERT_TRUE(bm1.Get("RollingValue").IsList());
  EXPECT_EQ(bm1.Get("RollingValue").Len(), 3u);

  // The answer's shape: the period totals under their four names; no row lists at the second level.
  const int64_t year = toolkit::Time::Now().Year();
  // Periods are keyed as year * 100 + period, so period 17 of 2117 would be "211717".
  const M ytd = info.Get("data1stLevel").AsM().Get("BM1").AsM().Get(std::to_string(year * 100 + 17)).AsM();
  for (const char* key : {"Actual", "Budget", "Forecast", "Details"}) EXPECT_TRUE(ytd.Has(key)) << key;
  ASSERT_EQ(ytd.Get("Details").Len(), 1u);
  EXPECT_EQ(ytd.Get("Details").Items()[0].AsM().GetString("BMId"), "BM1");
  EXPECT_EQ(ytd.Get("Details").Items()[0].AsM().GetString("Id").size(), 24u);
  const M ame = info.Get("data2ndLevel").AsM().Get("AME").AsM().Get("BM1").AsM().Get(std::to_string(year * 100 + 17)).AsM();
  // The key is present with a null value, which is why both checks are needed.
  EXPECT_TRUE(ame.Has("Details"));
  EXPECT_TRUE(ame.Get("Details").IsNil());

  // The two GLOBAL rows belong to BM1 and BM5; the AME, US and 2117 status rows are filtered out.
  const M data2 = Data(Post(b, "/rud-ev/scorecard/getdata2", "{}"));
  EXPECT_EQ(StatusCountries(data2), (std::vector<std::string>{"GLOBAL", "GLOBAL"}));
  EXPECT_EQ(data2.Get("ColumnInfo").AsM().GetString("ColumnTitleTotal"), "RB Total");
}

TEST_F(Endpoints, OnlyTheExactPreviewWordReadsThePreview) {
  auto b = Login("ann");
  EXPECT_DOUBLE_EQ(Metric(Data(Post(b, "/rud-ev/scorecard/getdata", R"({"ForCategory":"ScorecardPreview"})")), "BM1")
                       .GetFloat64("CurrentYTDValue"),
                   55);
  // Field name and word are both in lower case here, and the answer falls back to the live 120.
  EXPECT_DOUBLE_EQ(Metric(Data(Post(b, "/rud-ev/scorecard/getdata", R"({"forcategory":"scorecardpreview"})")), "BM1")
                       .GetFloat64("CurrentYTDValue"),
                   120);
  // The status rows do not follow the preview choice.
  EXPECT_EQ(StatusCountries(Data(Post(b, "/rud-ev/scorecard/getdata2", R"({"ForCategory":"ScorecardPreview"})"))).size(), 2u);
}

TEST_F(Endpoints, ARegionReadsItsStatusRowsAndACountryItsOwn) {
  auto b = Login("ann");
  const M region = Data(Post(b, "/rud-ev/scorecard/getdata2", R"({"Region":"AME"})"));
  EXPECT_EQ(region.Get("ColumnInfo").AsM().GetString("ColumnTitleTotal"), "Americas Total");
  EXPECT_EQ(region.Get("ColumnInfo").AsM().GetString("ColumnTitle1"), "USA");
  EXPECT_DOUBLE_EQ(Metric(region, "BM1").GetFloat64("CurrentYTDValue"), 30);
  EXPECT_EQ(StatusCountries(region), (std::vector<std::string>{"AME"}));

  const M country = Data(Post(b, "/rud-ev/scorecard/getdata2", R"({"Region":"AME","Country":"USA"})"));
  EXPECT_EQ(country.Get("ColumnInfo").AsM().GetString("ColumnTitleTotal"), "USA Total");
  EXPECT_EQ(country.Get("ColumnInfo").AsM().GetString("ColumnTitle1"), "");
  // AME and US were seeded with the same 30 against 60, so this figure cannot tell the country
  // from its region; the status rows below do.
  EXPECT_DOUBLE_EQ(Metric(country, "BM1").GetFloat64("CurrentYTDValue"), 30);
  // The country's figures with the country's colours (its code's rows), never its region's.
  EXPECT_EQ(StatusCountries(country), (std::vector<std::string>{"US"}));
  const M other = Data(Post(b, "/rud-ev/scorecard/getdata2", R"({"Region":"AME","Country":"BR"})"));
  EXPECT_EQ(StatusCountries(other), std::vector<std::string>{}) << "a country without status rows has none";
}

TEST_F(Endpoints, AYearThatIsNoNumberGivesEmptyDataButTheCategories) {
  auto b = Login("ann");
  const M data = Data(Post(b, "/rud-ev/scorecard/getdata2", R"({"Year":"20x7","FX":"respective"})"));
  EXPECT_GE(data.Get("Result").Len(), 2u);
  EXPECT_EQ(data.Get("ColumnInfo").AsM().Get("data1stLevel").Len(), 0u);
  EXPECT_EQ(data.Get("ColumnInfo").AsM().Get("data2ndLevel").Len(), 0u);
  // An empty list, not a missing key as in the getdata answer.
  ASSERT_TRUE(data.Get("BusinessMetricsRAGData").IsList());
  EXPECT_EQ(data.Get("BusinessMetricsRAGData").Len(), 0u);
  // The year as a number reads its rows.
  const M y = Data(Post(b, "/rud-ev/scorecard/getdata2", R"({"Year":"2117","FX":"respective"})"));
  EXPECT_DOUBLE_EQ(Metric(y, "BM1").GetFloat64("YTDvsBudgetRB"), -1);
  EXPECT_EQ(StatusCountries(y), (std::vector<std::string>{"GLOBAL"}));
}

TEST_F(Endpoints, TheMonthIsHandedOnUnchanged) {
  auto b = Login("ann");
  const M data = Data(Post(b, "/rud-ev/scorecard/getdata", R"({"Year":"2117","FX":"respective","Month":"5"})"));
  const auto rolling = Metric(data, "BM1").Get("RollingValue").Items();
  ASSERT_EQ(rolling.size(), 3u);
  // Newest first, starting with the month before the one sent: month 5 gives April, March and
  // February.
  EXPECT_EQ(rolling[0].AsM().GetInt("YearMonth"), 211704);
  EXPECT_EQ(rolling[2].AsM().GetInt("YearMonth"), 211702);
  const M odd = Data(Post(b, "/rud-ev/scorecard/getdata", R"({"Year":"2117","FX":"respective","Month":"May"})"));
  // "May" reads as month 0, which stands for December 2116, so the month before it is 211611.
  EXPECT_EQ(Metric(odd, "BM1").Get("RollingValue").Items()[0].AsM().GetInt("YearMonth"), 211611);
}

TEST_F(Endpoints, GatesAndPayloadFailures) {
  for (const char* route : {"/rud-ev/scorecard/getdata", "/rud-ev/scorecard/getdata2"}) {
    rudev_controllers_test::Browser none;
    auto a = Post(none, route, "{}");
    EXPECT_EQ(a.status, 307) << route;
    EXPECT_EQ(a.json.AsM().GetString("Message"), "Session is not active") << route;
    // Searches the raw body, so the word would be found in whichever field it appeared.
    EXPECT_EQ(a.body.find("Growth"), std::string::npos);
    // A signed-in account of another application sees nothing of rud-ev's scorecard.
    auto other = Login("cid");
    auto denied = Post(other, route, "{}");
    EXPECT_TRUE(denied.json.AsM().Get("IsError").Bool()) << denied.body;
    EXPECT_EQ(denied.json.AsM().GetString("Message"), "Access denied");
    EXPECT_EQ(denied.body.find("Growth"), std::string::npos);
    // A payload of the wrong shape is refused with the reader's text.
    auto ann = Login("ann");
    // A list where text is expected refuses the whole payload, unlike the text "20x7", which is
    // accepted and answered with empty data.
    auto bad = Post(ann, route, R"({"Year": [1]})");
    EXPECT_TRUE(bad.json.AsM().Get("IsError").Bool()) << bad.body;
    EXPECT_TRUE(bad.json.AsM().Get("Data").IsNil());
  }
}

}  // namespace
}  // namespace rudev_scorecard_test
