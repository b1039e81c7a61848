// The save of the metric validation page over HTTP against the embedded store: grid rows built by the
// grid route, edited as the page edits them and posted back.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

#include "apps/duv-ev/models/metric_data.h"
#include "apps/shared/validation_request.h"
#include "dalven/cursor.h"
#include "dalven/filter.h"
#include "dalven/query.h"
#include "scorecard_support.h"
#include "toolkit/m.h"
#include "toolkit/object_id.h"
#include "toolkit/time.h"
#include "wefta/http.h"

namespace duvev_scorecard_test {
namespace {

using duvev_controllers_test::Answer;
using duvev_controllers_test::kAppA;
using toolkit::List;
using toolkit::M;
using toolkit::Value;

// Checks what saving an edited grid does to the staged metric rows and to the audit log. A test
// loads the grid through its own route, changes cells the way the page would, posts the rows back
// and then reads the store directly. The save first gives the metric its missing rows of the
// scorecard year and then writes the requested months; changed months of another year get rows of
// their own. SetUp therefore starts without staged rows and with two countries, which makes grids
// of five rows. Audit rows are compared before and after a request.
constexpr double kSaveNA = 130895111188.0;
constexpr const char* kSaveNAText = "___NOT_AVAILABLE___";
constexpr int kSaveSY = 2017;  // the scorecard year of the suite

class StagingSaveTest : public ScorecardTest {
 protected:
  // Two countries in two regions make five geographies together with GLOBAL: AA in AME and SS in
  // ASA. The category id 7 comes back as SCId in new rows. 2016 is cleared as well, because tests
  // post months of that year and rely on no chained metric there.
  void SetUp() override {
    for (const char* t : {"BusinessMetricsDataTemp", "Region"}) Clear(Table(t));
    for (int y : {kSaveSY - 1, kSaveSY}) Clear(YearTable(y, "BusinessDriverL1"));
    duvev::BusinessMetric num = Metric("BM1");
    num.DataPoint = "Deposits";
    num.Description = "All deposits";
    duvev::BusinessMetric abc = Metric("BM2", "ABC");
    abc.DataPoint = "Grade";
    SaveCategory(kSaveSY, Category(7, "C7", 1, {num, abc}));
    RegionRow("AME", "Alpha", "AA");
    RegionRow("ASA", "Sigma", "SS");
    const std::string access = "SS_APP_" + kAppA + "_METRICVALIDATION";
    // The existing entries for the page's access id go first, so that the one inserted below
    // decides which of the three scopes may be read and updated.
    auto q = acl_->NewQuery()->From("acl_accessibility")->Where(dalven::Eq("accessid", access))->Delete();
    q->Exec(M());
    q->Close();
    auto scope = Value(M{{"read", true}, {"update", true}});
    InsertAcl("acl_accessibility", M{{"_id", Value(toolkit::ObjectId::New())}, {"roleid", "SS_APP_" + kAppA + "_ADMIN"},
                                     {"accessid", access}, {"allowstatus", true}, {"global", scope},
                                     {"region", scope}, {"country", scope}});
  }
  static void RegionRow(const std::string& major, const std::string& country, const std::string& code) {
    Insert(Table("Region"), M{{"_id", Value(toolkit::ObjectId::New())}, {"Major_Region", major}, {"Country", country},
                              {"CountryCode", code}, {"isdeleted", false}});
  }
  static Answer Route(Browser& b, const std::string& route, const M& body) {
    M full = body;
    full.Set("Key", Key());
    return Post(b, "/duv-ev/stagingarea/" + route, Json(full));
  }
  static bool Failed(const Answer& a) { return !a.json.IsMap() || a.json.AsM().Get("IsError").Bool(); }
  // The grid rows of the metric as the page loads them, with the "Prev" copies the page adds.
  static List Grid(Browser& b, const std::string& bmid, const std::string& to, const std::string& from = "") {
    Answer a = Route(b, "getdatalist", M{{"SCYear", kSaveSY}, {"BMID", bmid}, {"To", to}, {"From", from}});
    List rows;
    for (const auto& r : a.json.AsM().Get("Data").Items()) {
      M row;
      for (const auto& e : r.AsM().Entries()) row.Set(e.key, e.value);
      // A second pass adds the copies, reading the answer's row and writing to the new one, so the
      // added keys are not walked themselves. "BudgetMar2017" becomes "PrevBudgetMar2017" and
      // "RAGMar2017" becomes "PrevRAGMar2017". A plain month key is known by its seven characters
      // with a digit in the fourth place: "Mar2017" qualifies, "Country" does not.
      for (const auto& e : r.AsM().Entries()) {
        const std::string& k = e.key;
        if (k.rfind("Budget", 0) == 0) row.Set("PrevBudget" + k.substr(6), e.value);
        else if (k.rfind("RAG", 0) == 0) row.Set("PrevRAG" + k.substr(3), e.value);
        else if (k.size() == 7 && std::isdigit(static_cast<unsigned char>(k[3]))) row.Set("Prev" + k, e.value);
      }
      rows.push_back(Value(row));
    }
    return rows;
  }
  // DataPoint follows from the id, "Deposits" for BM1 and "Grade" otherwise, to match the metrics
  // seeded in SetUp. The rows may be empty, which still makes the save complete the year.
  static M Entry(const std::string& bmid, const List& rows, const std::string& type = "NUMERIC") {
    return M{{"BMId", bmid}, {"MetricType", type}, {"DataPoint", bmid == "BM1" ? "Deposits" : "Grade"},
             {"Description", "d"}, {"DataList", Value(rows)}};
  }
  static Answer Save(Browser& b, const List& metrics, const std::string& to, const std::string& from = "",
                     const List& logs = {}) {
    return Route(b, "save", M{{"SCYear", kSaveSY}, {"To", to}, {"From", from}, {"BMList", Value(metrics)},
                              {"LogAction", Value(logs)}});
  }
  static std::vector<duvev::BusinessMetricsDataTempModel> Staged(const std::string& bmid) {
    std::vector<duvev::BusinessMetricsDataTempModel> rows;
    auto q = app_->NewQuery()->From(Table("BusinessMetricsDataTemp"))->Where(dalven::Eq("bmid", bmid));
    auto [cur, err] = q->Cursor();
    if (!err && cur) cur->Fetch(&rows, 0, true);
    q->Close();
    return rows;
  }
  // Compares the exact instant, so a row of 1 May 06:00 is not found under 1 May. The pointer
  // refers into the vector passed in, which has to outlive it.
  static const duvev::BusinessMetricsDataTempModel* Find(const std::vector<duvev::BusinessMetricsDataTempModel>& rows,
                                                         const std::string& code, const toolkit::Time& period) {
    for (const auto& r : rows)
      if (r.CountryCode == code && r.Period.Equal(period)) return &r;
    return nullptr;
  }
  // How many staged rows each (metric, country code, month) has; every count must be one.
  static void ExpectOneRowEach(const std::string& bmid) {
    std::map<std::pair<std::string, int64_t>, int> counts;
    for (const auto& r : Staged(bmid)) ++counts[{r.CountryCode, r.Period.UnixSec()}];
    for (const auto& [k, n] : counts) EXPECT_EQ(n, 1) << bmid << " " << k.first << " " << k.second;
  }
  // Sets no UpdatedDate, which lets a test tell with IsZero whether the save has written a seeded
  // row.
  static void Seed(const std::string& bmid, const std::string& code, const std::string& country,
                   const toolkit::Time& period, double ytd, double budget = 10) {
    duvev::BusinessMetricsDataTempModel r = duvev::NewBusinessMetricsDataTempModel();
    r.BMId = bmid;
    r.CountryCode = code;
    r.Country = country;
    r.Period = period;
    r.Year = period.UTC().Year();
    r.ActualYTD = ytd;
    r.Budget = budget;
    r.ActualYTDStr = r.BudgetStr = kSaveNAText;
    auto q = app_->NewQuery()->From(Table("BusinessMetricsDataTemp"))->Insert();
    q->Exec(M{{"data", Value(&r)}});
    q->Close();
  }
  static size_t AuditRows(const std::string& action) {
    std::vector<M> rows;
    auto q = acl_->NewQuery()->From("acl_log")->Where(dalven::Eq("do", action));
    auto [cur, err] = q->Cursor();
    if (!err && cur) cur->Fetch(&rows, 0, true);
    q->Close();
    return rows.size();
  }
};

TEST_F(StagingSaveTest, EmptyListAuditsTheChangesOnly) {
  Browser b = Login("dora");
  const size_t before = AuditRows("Save updated data on Metric Validation");
  // Each change becomes one audit row, hence the count of before + 2. An old value "NaN" is logged
  // as "-", while a new value "NaN" is kept as it is.
  List logs{Value(M{{"NewValue", "12"}, {"OldValue", "NaN"}, {"Whatchanged", "Deposits Alpha Mar2017"}}),
            Value(M{{"NewValue", "NaN"}, {"OldValue", "4"}, {"Whatchanged", "Deposits Sigma Mar2017"}})};
  Answer a = Save(b, List{}, "", "", logs);
  ASSERT_FALSE(Failed(a)) << a.body;
  EXPECT_TRUE(a.json.AsM().Get("Data").IsMap());
  EXPECT_EQ(a.json.AsM().Get("Data").AsM().Len(), 0u);
  EXPECT_TRUE(Staged("BM1").empty());
  ASSERT_EQ(AuditRows("Save updated data on Metric Validation"), before + 2);
  std::vector<M> rows;
  auto q = acl_->NewQuery()->From("acl_log")->Where(dalven::Eq("do", "Save updated data on Metric Validation"));
  auto [cur, err] = q->Cursor();
  ASSERT_FALSE(err);
  cur->Fetch(&rows, 0, true);
  q->Close();
  std::map<std::string, std::pair<std::string, std::string>> byWhat;
  for (const auto& r : rows) byWhat[r.GetString("whatchanged")] = {r.GetString("oldvalue"), r.GetString("newvalue")};
  EXPECT_EQ(byWhat["Deposits Alpha Mar2017"], std::make_pair(std::string("-"), std::string("12")));
  EXPECT_EQ(byWhat["Deposits Sigma Mar2017"], std::make_pair(std::string("4"), std::string("NaN")));
}

TEST_F(StagingSaveTest, CompletesTheYearThenWritesTheRangeOnly) {
  Browser b = Login("dora");
  Seed("BM1", "AA", "Alpha", toolkit::Time::Date(2017, 3, 1), 5);
  Seed("BM1", "AA", "Alpha", toolkit::Time::Date(2017, 7, 1), 9);
  Seed("BM1", "AA", "Alpha", toolkit::Time::Date(2017, 5, 1, 6), 4);  // not midnight: never written nor counted
  // Grid rows of March to June; Alpha's March and April edited as texts.
  List rows = Grid(b, "BM1", "201706", "201703");
  ASSERT_EQ(rows.size(), 5u);  // GLOBAL, AA, AME, SS, ASA
  // The edits are texts, and their spaces test the trimming: " 7 " is stored as 7 and "red " as
  // "red". Changes made through m have to reach rows, since that list is what gets posted.
  for (auto& r : rows) {
    M m = r.AsM();
    if (m.GetString("CountryCode") == "AA") {
      m.Set("Mar2017", "12.5");
      m.Set("BudgetMar2017", "");   // empty: not available
      m.Set("Apr2017", " 7 ");
      m.Set("RAGApr2017", "red ");  // differs from PrevRAGApr2017
      m.Set("BaseLine", "3");
      m.Set("Target", 44.0);        // a number stays as posted
    }
  }
  // Taken before the request, so that an UpdatedDate not earlier than this can only come from the
  // save below.
  const toolkit::Time before = toolkit::Time::Now();
  Answer a = Save(b, List{Value(Entry("BM1", rows))}, "201706", "201703");
  ASSERT_FALSE(Failed(a)) << a.body;
  std::vector<duvev::BusinessMetricsDataTempModel> staged = Staged("BM1");
  // Step A: 2 countries, GLOBAL and 2 regions, twelve months each, one row each (the seeded March of
  // Alpha counts, its non-midnight May does not).
  ExpectOneRowEach("BM1");
  for (const char* code : {"GLOBAL", "AA", "AME", "SS", "ASA"})
    for (int m = 1; m <= 12; ++m) EXPECT_TRUE(Find(staged, code, toolkit::Time::Date(2017, m, 1))) << code << m;
  // February lies outside March to June, so this row shows what the completion alone creates:
  // markers in the values, the flags set, and the country and region names taken from the Region
  // record.
  const auto* feb = Find(staged, "SS", toolkit::Time::Date(2017, 2, 1));
  ASSERT_TRUE(feb);
  EXPECT_EQ(feb->Country, "Sigma");
  EXPECT_EQ(feb->MajorRegion, "ASA");
  EXPECT_EQ(feb->Region, "ASA");
  EXPECT_TRUE(feb->NAActual && feb->NABudget && feb->NABaseline && feb->NATarget);
  EXPECT_EQ(feb->RemainingBudget, kSaveNA);
  EXPECT_EQ(feb->TargetStr, kSaveNAText);
  EXPECT_EQ(feb->BusinessName, "COMMERCIAL BANKING");
  EXPECT_EQ(feb->CreatedBy, "dora");
  EXPECT_EQ(Find(staged, "AME", toolkit::Time::Date(2017, 1, 1))->Country, "AME");

  const auto* mar = Find(staged, "AA", toolkit::Time::Date(2017, 3, 1));
  EXPECT_EQ(mar->ActualYTD, 12.5);
  EXPECT_FALSE(mar->NAActual);
  // An emptied cell replaces the seeded budget of 10 by the marker in the number, the marker in
  // the text and a set flag. The three belong together.
  EXPECT_EQ(mar->Budget, kSaveNA);
  EXPECT_EQ(mar->BudgetStr, kSaveNAText);
  EXPECT_TRUE(mar->NABudget);
  EXPECT_EQ(mar->Baseline, 3);
  EXPECT_FALSE(mar->NABaseline);
  // Year-level fields take a posted number, 44 here, whereas a number posted back in a month cell
  // leaves the stored value alone.
  EXPECT_EQ(mar->Target, 44);
  EXPECT_EQ(mar->TargetStr, kSaveNAText);
  EXPECT_FALSE(mar->NATarget);
  EXPECT_EQ(mar->FullYearForecast, 0);  // the number the grid showed (the seeded row's), as posted
  EXPECT_FALSE(mar->UpdatedDate.Before(before));
  const auto* apr = Find(staged, "AA", toolkit::Time::Date(2017, 4, 1));
  EXPECT_EQ(apr->ActualYTD, 7);
  EXPECT_EQ(apr->RAG, "red");
  // Numbers posted back leave their fields: June of Alpha was created with the markers and stays so,
  // with its flags set; Sigma's March likewise.
  const auto* jun = Find(staged, "AA", toolkit::Time::Date(2017, 6, 1));
  EXPECT_TRUE(jun->NAActual);
  EXPECT_EQ(jun->ActualYTD, kSaveNA);
  EXPECT_FALSE(jun->UpdatedDate.IsZero());  // written (in the range)
  // July 1 lies inside the upper bound (June 31 is July 1) but in no month of the range.
  const auto* jul = Find(staged, "AA", toolkit::Time::Date(2017, 7, 1));
  EXPECT_EQ(jul->ActualYTD, 9);
  EXPECT_TRUE(jul->UpdatedDate.IsZero());
  EXPECT_TRUE(Find(staged, "AA", toolkit::Time::Date(2017, 2, 1))->UpdatedDate.IsZero());  // before the range
  const auto* odd = Find(staged, "AA", toolkit::Time::Date(2017, 5, 1, 6));
  ASSERT_TRUE(odd);
  EXPECT_EQ(odd->ActualYTD, 4);
  EXPECT_TRUE(odd->UpdatedDate.IsZero());
}

TEST_F(StagingSaveTest, RangesOfTheRequest) {
  Browser b = Login("dora");
  // A save without grid rows still creates twelve months for each of the five geographies: 5 * 12
  // = 60.
  ASSERT_FALSE(Failed(Save(b, List{Value(Entry("BM1", List{}))}, "", "")));  // completes the year
  const size_t rows = Staged("BM1").size();
  ASSERT_EQ(rows, 5u * 12u);
  // An open end takes the bound of the scorecard year. Read as dates, the last case would cover
  // January and February 2017, but its months compare as 11 after 2, so nothing is written.
  struct Case {
    const char* to;
    const char* from;
    std::vector<int> written;
  } cases[] = {
      {"", "", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}},
      {"201702", "", {1, 2}},
      {"", "201711", {11, 12}},
      {"201702", "201611", {}},  // From's month after To's: nothing
  };
  static const char* names[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  for (const auto& c : cases) {
    // The whole year is loaded and each month edited to 100 plus its number, 103 for March,
    // whatever the case asks for. What keeps a month unwritten is then the requested range and not
    // a lack of new data.
    List grid = Grid(b, "BM1", "", "");  // all twelve months
    for (auto& r : grid) {
      M m = r.AsM();
      for (int mo = 1; mo <= 12; ++mo) m.Set(std::string(names[mo - 1]) + "2017", std::to_string(100 + mo));
    }
    Answer a = Save(b, List{Value(Entry("BM1", grid))}, c.to, c.from);
    ASSERT_FALSE(Failed(a)) << a.body;
    std::vector<duvev::BusinessMetricsDataTempModel> staged = Staged("BM1");
    EXPECT_EQ(staged.size(), rows) << c.to << "/" << c.from;
    for (int mo = 1; mo <= 12; ++mo) {
      const bool expect = std::find(c.written.begin(), c.written.end(), mo) != c.written.end();
      const auto* r = Find(staged, "SS", toolkit::Time::Date(2017, mo, 1));
      ASSERT_TRUE(r);
      // Works in both directions: months inside the range must hold the new number, months outside
      // must not.
      EXPECT_EQ(r->ActualYTD == 100 + mo, expect) << c.to << "/" << c.from << " month " << mo;
    }
    // Back to the markers for the next case.
    Clear(Table("BusinessMetricsDataTemp"));
    ASSERT_FALSE(Failed(Save(b, List{Value(Entry("BM1", List{}))}, "", "")));
  }
}

TEST_F(StagingSaveTest, TotalsAndLetters) {
  Browser b = Login("dora");
  // A region's row seeded with the country "TOTAL ASA": the save has to put the plain code "ASA"
  // there while the value 5 stays.
  Seed("BM1", "ASA", "TOTAL ASA", toolkit::Time::Date(2017, 3, 1), 5);
  // The default budget of 10 matters here: saving a letter over it must turn the number back into
  // the marker, as the loop at the end checks.
  Seed("BM2", "AA", "Alpha", toolkit::Time::Date(2017, 3, 1), kSaveNA);
  List num = Grid(b, "BM1", "201703", "201703");
  List abc = Grid(b, "BM2", "201703", "201703");
  for (auto& r : abc) {
    M m = r.AsM();
    if (m.GetString("CountryCode") != "AA") continue;
    m.Set("Mar2017", " B+ ");
    m.Set("BudgetMar2017", "A");
    m.Set("BaseLine", " C ");
    m.Set("FullYearForecast", "D");
    m.Set("Target", "E");
  }
  Answer a = Save(b, List{Value(Entry("BM1", num)), Value(Entry("BM2", abc, "ABC"))}, "201703", "201703");
  ASSERT_FALSE(Failed(a)) << a.body;
  const std::vector<duvev::BusinessMetricsDataTempModel> totals = Staged("BM1");
  const auto* total = Find(totals, "ASA", toolkit::Time::Date(2017, 3, 1));
  ASSERT_TRUE(total);
  EXPECT_EQ(total->Country, "ASA");
  EXPECT_EQ(total->ActualYTD, 5);
  std::vector<duvev::BusinessMetricsDataTempModel> letters = Staged("BM2");
  const auto* r = Find(letters, "AA", toolkit::Time::Date(2017, 3, 1));
  ASSERT_TRUE(r);
  // Month letters are trimmed, " B+ " to "B+", but year-level ones keep their spaces, so " C "
  // stays as posted.
  EXPECT_EQ(r->ActualYTDStr, "B+");
  EXPECT_FALSE(r->NAActual);
  EXPECT_EQ(r->BudgetStr, "A");
  EXPECT_EQ(r->BaselineStr, " C ");  // year-level letters unchanged
  EXPECT_EQ(r->FullYearForecastStr, "D");
  EXPECT_EQ(r->TargetStr, "E");
  EXPECT_FALSE(r->NABaseline);
  for (double n : {r->ActualYTD, r->Budget, r->Baseline, r->FullYearForecast, r->Target}) EXPECT_EQ(n, kSaveNA);
}

TEST_F(StagingSaveTest, TextsThatAreNoNumbersFailAfterTheEarlierRows) {
  Browser b = Login("dora");
  ASSERT_FALSE(Failed(Save(b, List{Value(Entry("BM1", List{}))}, "", "")));
  // Both kinds of field are tried: "abc" at year level, and "12a" in a month cell, where leading
  // digits are not enough to make a number.
  for (const char* bad : {"year", "month"}) {
    List grid = Grid(b, "BM1", "201703", "201703");
    ASSERT_GE(grid.size(), 3u);
    // Rows are handled in grid order and without a rollback. GLOBAL keeps its 41 although the
    // request ends in an error at the next row, AA, whose March stays at the marker.
    grid[0].AsM().Set("Mar2017", "41");  // GLOBAL first: stored before the failure
    if (std::string(bad) == "year")
      grid[1].AsM().Set("Target", "abc");
    else
      grid[1].AsM().Set("Mar2017", "12a");
    Answer a = Save(b, List{Value(Entry("BM1", grid))}, "201703", "201703");
    EXPECT_TRUE(Failed(a)) << a.body;
    EXPECT_NE(a.json.AsM().GetString("Message").find("is not a number"), std::string::npos) << a.body;
    std::vector<duvev::BusinessMetricsDataTempModel> staged = Staged("BM1");
    EXPECT_EQ(Find(staged, "GLOBAL", toolkit::Time::Date(2017, 3, 1))->ActualYTD, 41) << bad;
    EXPECT_EQ(Find(staged, "AA", toolkit::Time::Date(2017, 3, 1))->ActualYTD, kSaveNA) << bad;
    Clear(Table("BusinessMetricsDataTemp"));
    ASSERT_FALSE(Failed(Save(b, List{Value(Entry("BM1", List{}))}, "", "")));
  }
}

// Months of another data year than the scorecard year (no chain): the year's completion gives them no
// rows, so the months with posted data are new.
TEST_F(StagingSaveTest, NewMonthsGetTheirRows) {
  Browser b = Login("dora");
  // The scorecard year is 2017 but the months asked for are in 2016. The grid still answers its
  // five rows, although nothing is staged behind them yet.
  List grid = Grid(b, "BM1", "201603", "201602");
  ASSERT_EQ(grid.size(), 5u);
  // The edits call for four new rows: GLOBAL in February, AME in March and AA in both months. A
  // geography gets a row for a month through its own changed cells, not because another geography
  // has that month.
  for (auto& r : grid) {
    M m = r.AsM();
    const std::string code = m.GetString("CountryCode");
    if (code == "GLOBAL") m.Set("Feb2016", "21.456");
    if (code == "AME") m.Set("Mar2016", "22");
    if (code == "AA") {
      m.Set("Feb2016", "0");
      m.Set("BudgetFeb2016", "-4");
      m.Set("Mar2016", "23");
      m.Set("RAGMar2016", "green");
    }
    // SS: numbers only, nothing new
  }
  Answer a = Save(b, List{Value(Entry("BM1", grid))}, "201603", "201602");
  ASSERT_FALSE(Failed(a)) << a.body;
  std::vector<duvev::BusinessMetricsDataTempModel> staged = Staged("BM1");
  ExpectOneRowEach("BM1");
  const toolkit::Time feb = toolkit::Time::Date(2016, 2, 1), mar = toolkit::Time::Date(2016, 3, 1);
  const auto* g = Find(staged, "GLOBAL", feb);
  ASSERT_TRUE(g);
  EXPECT_EQ(std::tie(g->Country, g->Region, g->MajorRegion),
            std::make_tuple(std::string("GLOBAL"), std::string("GLOBAL"), std::string("GLOBAL")));
  // The text "21.456" is stored rounded to two decimals.
  EXPECT_EQ(g->ActualYTD, 21.46);
  // Year is that of the data, 2016, while SCId 7 is the id of the category of 2017.
  EXPECT_EQ(g->Year, 2016);
  EXPECT_EQ(g->SCId, 7);
  EXPECT_EQ(g->BusinessMetric, "Deposits");
  EXPECT_EQ(g->BaselineStr, kSaveNAText);
  EXPECT_FALSE(g->NAActual);
  const auto* t = Find(staged, "AME", mar);
  ASSERT_TRUE(t);
  EXPECT_EQ(std::tie(t->Country, t->Region, t->MajorRegion),
            std::make_tuple(std::string("AME"), std::string("AME"), std::string("AME")));
  const auto* c = Find(staged, "AA", mar);
  ASSERT_TRUE(c);
  EXPECT_EQ(std::tie(c->Country, c->Region, c->MajorRegion),
            std::make_tuple(std::string("Alpha"), std::string("AME"), std::string("AME")));
  EXPECT_EQ(c->ActualYTD, 23);
  EXPECT_EQ(c->RAG, "green");
  const auto* zero = Find(staged, "AA", feb);
  ASSERT_TRUE(zero);
  // The texts "0" and "-4" count as changes and so create the row, but both are stored as the
  // marker, while NAActual stays false.
  EXPECT_EQ(zero->ActualYTD, kSaveNA);
  EXPECT_EQ(zero->Budget, kSaveNA);
  EXPECT_FALSE(zero->NAActual);
  // The grid rows of GLOBAL and AME have months other rows made new: they have their rows once; SS
  // carried nothing new and has no 2016 rows.
  EXPECT_FALSE(Find(staged, "GLOBAL", mar));  // carries nothing for March (numbers only)
  EXPECT_FALSE(Find(staged, "SS", feb));
  // Saved again: still one row each.
  ASSERT_FALSE(Failed(Save(b, List{Value(Entry("BM1", grid))}, "201603", "201602")));
  ExpectOneRowEach("BM1");
  EXPECT_EQ(Staged("BM1").size(), staged.size());
  // A new month for Sigma that Alpha has already: Sigma gets its row, Alpha's is written, not doubled.
  List again = Grid(b, "BM1", "201603", "201602");
  // February exists for AA but not for SS, so this one request has to insert a row and update
  // another for the same month.
  for (auto& r : again) {
    M m = r.AsM();
    if (m.GetString("CountryCode") == "SS") m.Set("Feb2016", "31");
    if (m.GetString("CountryCode") == "AA") m.Set("Feb2016", "32");
  }
  ASSERT_FALSE(Failed(Save(b, List{Value(Entry("BM1", again))}, "201603", "201602")));
  ExpectOneRowEach("BM1");
  // Assigning to staged ends the life of the rows that g, t, c and zero point to; they must not be
  // read after this.
  staged = Staged("BM1");
  ASSERT_TRUE(Find(staged, "SS", feb));
  EXPECT_EQ(Find(staged, "SS", feb)->ActualYTD, 31);
  EXPECT_EQ(Find(staged, "AA", feb)->ActualYTD, 32);
}

TEST_F(StagingSaveTest, NewMonthChecks) {
  Browser b = Login("dora");
  // An "ABC" row with its previous values, empty year-level texts: skipped; another one edited.
  List abc = Grid(b, "BM2", "201601", "201601");
  // Empty year-level texts are no reason to create a row. SS has those and nothing else new, so it
  // gets none. AA gets its January row through the letter "B".
  for (auto& r : abc) {
    M m = r.AsM();
    for (const char* k : {"BaseLine", "FullYearForecast", "Target"}) m.Set(k, "");
    if (m.GetString("CountryCode") == "AA") m.Set("Jan2016", "B");
  }
  Answer a = Save(b, List{Value(Entry("BM2", abc, "ABC"))}, "201601", "201601");
  ASSERT_FALSE(Failed(a)) << a.body;
  std::vector<duvev::BusinessMetricsDataTempModel> staged = Staged("BM2");
  const toolkit::Time jan = toolkit::Time::Date(2016, 1, 1);
  ASSERT_TRUE(Find(staged, "AA", jan));
  EXPECT_EQ(Find(staged, "AA", jan)->ActualYTDStr, "B");
  EXPECT_FALSE(Find(staged, "SS", jan));
  // A metric no longer in the scorecard year's categories: the no-record error, nothing stored.
  List gone = Grid(b, "BM1", "201601", "201601");
  gone[0].AsM().Set("Jan2016", "5");
  // The category goes only after the grid has been loaded, so that it is the save, and not the
  // grid route, that meets the missing metric.
  Clear(YearTable(kSaveSY, "BusinessDriverL1"));
  Answer f = Save(b, List{Value(Entry("BM1", gone))}, "201601", "201601");
  EXPECT_TRUE(Failed(f)) << f.body;
  EXPECT_FALSE(f.json.AsM().GetString("Message").empty());
  EXPECT_FALSE(Find(Staged("BM1"), "GLOBAL", jan));
}

TEST_F(StagingSaveTest, PostedListsAreCheckedItemByItemBeforeAnythingIsWrittenOrAudited) {
  Browser b = Login("dora");
  const List logs{Value(M{{"NewValue", "1"}, {"OldValue", "2"}, {"Whatchanged", "x"}})};
  List tooMany, tooManyLogs;
  // Counting up to and including the limit gives one item too many: 1001 metrics against 1000, and
  // 10001 changes against 10000.
  for (size_t i = 0; i <= appshared::kMaxStagedMetrics; ++i) tooMany.push_back(Value(Entry("BM1", List{})));
  for (size_t i = 0; i <= appshared::kMaxLoggedChanges; ++i) tooManyLogs.push_back(logs.front());
  // The broken entries start from a valid one and differ in a single field, so that a refusal can
  // be traced to that field.
  M noId = Entry("BM1", List{});
  noId.Unset("BMId");
  M numberId = Entry("BM1", List{});
  numberId.Set("BMId", Value(int64_t{7}));
  M textGrid = Entry("BM1", List{});
  textGrid.Set("DataList", "rows");
  M noGrid = Entry("BM1", List{});
  noGrid.Unset("DataList");
  M rowsOfTexts = Entry("BM1", List{Value("AA")});
  struct Case {
    const char* route;
    List metrics;
    List logs;
    const char* refusal;  // a part of the message
  };
  // In the second case a valid metric precedes the broken one. Had it been handled before item 2
  // was looked at, BM1 would have got its rows, which the check for no staged rows would show. The
  // messages count items from 1.
  const std::vector<Case> cases = {
      {"save", tooMany, logs, "The list \"BMList\" holds more than 1000 items"},
      {"save", List{Value(Entry("BM1", List{})), Value(noId)}, logs, "Item 2 of \"BMList\": the field \"BMId\" is missing"},
      {"save", List{Value(numberId)}, logs, "Item 1 of \"BMList\": the field \"BMId\" must be a text"},
      {"save", List{Value(textGrid)}, logs, "the field \"DataList\" must be a list of objects"},
      {"save", List{Value(noGrid)}, logs, "the field \"DataList\" is missing"},
      {"save", List{Value(rowsOfTexts)}, logs, "the field \"DataList\" must be a list of objects"},
      {"save", List{Value("BM1")}, logs, "must be a list of objects"},
      {"save", List{Value(Entry("BM1", List{}))}, tooManyLogs, "The list \"LogAction\" holds more than 10000 items"},
      {"publish", tooMany, {}, "The list \"BMList\" holds more than 1000 items"},
      {"publish", List{Value(noId)}, {}, "Item 1 of \"BMList\": the field \"BMId\" is missing"},
      {"publish", List{Value(numberId)}, {}, "the field \"BMId\" must be a text"},
  };
  const size_t saved = AuditRows("Save updated data on Metric Validation");
  const size_t published = AuditRows("Publish to Scorecard");
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.route) + " " + c.refusal);
    Answer a = Route(b, c.route, M{{"SCYear", kSaveSY}, {"To", "201703"}, {"From", "201703"}, {"BMList", Value(c.metrics)},
                                  {"LogAction", Value(c.logs)}});
    ASSERT_TRUE(Failed(a)) << a.body.substr(0, 300);
    EXPECT_NE(a.json.AsM().GetString("Message").find(c.refusal), std::string::npos) << a.json.AsM().GetString("Message");
  }
  EXPECT_TRUE(Staged("BM1").empty());
  EXPECT_EQ(AuditRows("Save updated data on Metric Validation"), saved);
  EXPECT_EQ(AuditRows("Publish to Scorecard"), published);
  // The page's own body: one metric with its grid, and its changes.
  Answer page = Save(b, List{Value(Entry("BM1", Grid(b, "BM1", "201703", "201703")))}, "201703", "201703", logs);
  ASSERT_FALSE(Failed(page)) << page.body.substr(0, 300);
  EXPECT_FALSE(Staged("BM1").empty());
  EXPECT_EQ(AuditRows("Save updated data on Metric Validation"), saved + 1);
}

TEST_F(StagingSaveTest, BadBodiesAndRights) {
  Browser b = Login("dora");
  // The body cannot be parsed and so gives no key, which is why the key is passed in the URL.
  Answer bad = Post(b, "/duv-ev/stagingarea/save?key=" + wefta::PathEscape(Key()), "{oops");
  EXPECT_TRUE(Failed(bad)) << bad.body;
  EXPECT_FALSE(bad.json.AsM().GetString("Message").empty());
  EXPECT_TRUE(Staged("BM1").empty());

  const size_t before = AuditRows("Save updated data on Metric Validation");
  const List logs{Value(M{{"NewValue", "1"}, {"OldValue", "2"}, {"Whatchanged", "x"}})};
  Browser none;
  // An accepted save with an empty grid would create the rows of the year and log one change. No
  // staged rows and an unchanged count therefore prove that both requests were stopped before
  // either step. A missing login gives a redirect, a missing right an error answer.
  Answer out = Save(none, List{Value(Entry("BM1", List{}))}, "", "", logs);
  EXPECT_EQ(out.status, 307);
  Browser ann = Login("ann");
  Answer denied = Save(ann, List{Value(Entry("BM1", List{}))}, "", "", logs);
  EXPECT_TRUE(Failed(denied)) << denied.body;
  EXPECT_EQ(denied.json.AsM().GetString("Message"), "Access denied");
  EXPECT_TRUE(Staged("BM1").empty());
  EXPECT_EQ(AuditRows("Save updated data on Metric Validation"), before);
}

}  // namespace
}  // namespace duvev_scorecard_test
