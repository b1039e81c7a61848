// The metric validation routes over HTTP against the embedded store: the period rule, the frame of
// metrics with their unread notices, the staged values grid and the read marks of notices.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "apps/shared/write_behind_queue.h"
#include "apps/duv-ev/controllers/staging_area/staging_request.h"
#include "apps/duv-ev/controllers/staging_area/staging_area_controller.h"
#include "wefta/output_type.h"
#include "wefta/web_context.h"
#include "dalven/cursor.h"
#include "dalven/filter.h"
#include "dalven/query.h"
#include "failing_store/failing_store.h"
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
namespace staging = duvev::controllers::staging;

// Numeric grid cells without a usable staged value are expected to hold exactly this number. It is
// a whole number that a double holds exactly, so EXPECT_EQ can compare it. Tests also stage it as
// a value to see how it passes through the grid.
constexpr double kStagedNA = 130895111188.0;
constexpr int kSY = 2019;  // the scorecard year of the suite

// RangeOf takes To before From. A six-digit To gives the year and the last month, while From gives
// only the first month: "201903" with "201802" becomes February to March 2019, and the 2018 is
// dropped. A To that is set but is not a valid year and month, such as "2019" or "201913", gives
// January of year 1 instead of falling back to the scorecard year.
TEST(StagingPeriod, Rule) {
  struct Case {
    const char* to;
    const char* from;
    int year, first, last;
  } cases[] = {
      {"", "", kSY, 1, 12},          // both empty: SCYear, January to December
      {"", "201905", 2019, 5, 12},   // From only: to December
      {"202003", "201911", 2020, 11, 3},  // only the month of From counts: empty
      {"2019", "", 1, 1, 1},         // four digits: January of the year 1
      {"201903", "", 2019, 1, 3},
      {"201903", "201802", 2019, 2, 3},
      {"201913", "", 1, 1, 1},
  };
  // The checks are EXPECT and not ASSERT, so a wrong case does not hide the ones after it. The
  // printed To/From pair tells which case failed.
  for (const auto& c : cases) {
    staging::PeriodRange r = staging::RangeOf(c.to, c.from, kSY);
    EXPECT_EQ(r.Year, c.year) << c.to << "/" << c.from;
    EXPECT_EQ(r.First, c.first) << c.to << "/" << c.from;
    EXPECT_EQ(r.Last, c.last) << c.to << "/" << c.from;
  }
  // First is 11 and Last is 3 here. A range whose first month lies after its last one counts as
  // empty and is not wrapped into the next year.
  EXPECT_TRUE(staging::RangeOf("202003", "201911", kSY).Empty());
}

// The GLOBAL check depends on case, accepts the word at any position and tolerates elements that
// are not strings. The search text, by contrast, matches a part of the metric's name regardless of
// case, and a BMID that is set decides alone.
TEST(StagingPeriod, GlobalValueAndMetricFilter) {
  EXPECT_TRUE(staging::checkGlobalValue(List{Value("GLOBAL")}));
  EXPECT_FALSE(staging::checkGlobalValue(List{Value("global")}));
  EXPECT_TRUE(staging::checkGlobalValue(List{Value(int64_t(1)), Value("GLOBAL")}));
  EXPECT_FALSE(staging::checkGlobalValue(List{}));
  EXPECT_TRUE(staging::MetricPasses("BM1", "Net Sales", "", "sales"));
  EXPECT_TRUE(staging::MetricPasses("BM1", "Net Sales", "", "Sales"));
  EXPECT_FALSE(staging::MetricPasses("BM1", "Net Sales", "", "cost"));
  EXPECT_TRUE(staging::MetricPasses("BM1", "Net Sales", "BM1", "cost"));  // BMID set: Search not looked at
  EXPECT_FALSE(staging::MetricPasses("BM2", "Net Sales", "BM1", ""));
  // The two spellings serve different ends: the key without a hyphen names grid columns such as
  // "Jan2019" or "BudgetJan2019", the hyphenated one is the Title of a period in the frame.
  EXPECT_EQ(staging::PeriodKey(2018, 3), "Mar2018");
  EXPECT_EQ(staging::PeriodTitle(2018, 3), "Mar-2018");
}

// Serves the export's grid read, which is no route of its own, as /duv-ev/stagingexportprobe/rows.
class StagingExportProbeController : public duvev::controllers::AppController {
 public:
  using AppController::AppController;
  // A payload that cannot be read is answered as a plain string, so callers can tell it from the
  // list of rows by its JSON type.
  toolkit::Value Rows(wefta::WebContext& k) {
    k.Config.OutputType = wefta::OutputJson;
    staging::StagingAreaParam req;
    if (auto err = k.GetPayload(&req)) return Value(err.Text());
    // The staging controller is built on this controller's own Base, so the export read works with
    // the same connections and settings as the routes.
    duvev::controllers::StagingAreaController staging(Base);
    return staging.GetDataListExport(k, 0, req.To, req.From, req.BMID, req.Country, req.Region, req.Search,
                                     int(req.SCYear), Base->PageKey(k).value_or(""));
  }
  WEFTA_CONTROLLER(StagingExportProbeController, AppController, (Rows))
};

// Registration happens in the initializer of a namespace-scope constant, so the probe's route
// exists before a test body of this file runs. The export test asserts the stored result first,
// because without the route its checks for empty lists would prove nothing.
const bool kExportProbeAdded = duvev_controllers_test::AddSuiteController(
    [](const std::shared_ptr<duvev::controllers::BaseController>& base) {
      return std::make_shared<StagingExportProbeController>(base);
    });

// Each test starts with empty staging tables, full read rights for the administrator's role, and
// one category in kSY holding BM1 "Net Sales" and BM2 "Cost". The static helpers write straight to
// the store, so a test can set up rows that no route would have to produce.
class StagingTest : public ScorecardTest {
 protected:
  void SetUp() override {
    for (const char* t : {"BusinessMetricsDataTemp", "BusinessMetricsNotification", "Region"}) Clear(Table(t));
    // The neighbouring years are cleared as well because the chain test saves categories in kSY -
    // 1 and kSY + 1, which would otherwise remain for later tests.
    for (int y : {kSY - 1, kSY, kSY + 1}) Clear(YearTable(y, "BusinessDriverL1"));
    auto q = acl_->NewQuery()->From("acl_accessibility")->Where(dalven::Eq("accessid", Access()))->Delete();
    q->Exec(M());
    q->Close();
    Grant(true, true, true);
    duvev::BusinessMetric sales = Metric("BM1");
    // DataPoint is the name that Search is matched against, so "sales" finds BM1 and not BM2.
    sales.DataPoint = "Net Sales";
    duvev::BusinessMetric cost = Metric("BM2");
    cost.DataPoint = "Cost";
    SaveCategory(kSY, Category(1, "C1", 1, {sales, cost}));
  }
  static std::string Access() { return "SS_APP_" + kAppA + "_METRICVALIDATION"; }
  // The read rights of the administrator's role on the page.
  static void Grant(bool global, bool region, bool country) {
    // The old row is removed first, so a call replaces the rights instead of adding to them. Tests
    // rely on this when they narrow the rights halfway through.
    auto q = acl_->NewQuery()->From("acl_accessibility")->Where(dalven::Eq("accessid", Access()))->Delete();
    q->Exec(M());
    q->Close();
    // The update right follows the read right, so a scope is either fully open or fully closed.
    auto scope = [](bool read) { return Value(M{{"read", read}, {"update", read}}); };
    InsertAcl("acl_accessibility", M{{"_id", Value(toolkit::ObjectId::New())},
                                     {"roleid", "SS_APP_" + kAppA + "_ADMIN"},
                                     {"accessid", Access()},
                                     {"allowstatus", true},
                                     {"global", scope(global)},
                                     {"region", scope(region)},
                                     {"country", scope(country)}});
  }
  // The page key is added to a copy of the body, which lets a test send the same constant body
  // several times.
  static Answer Route(Browser& b, const std::string& route, const M& body) {
    M full = body;
    full.Set("Key", Key());
    return Post(b, "/duv-ev/stagingarea/" + route, Json(full));
  }
  // True only for a JSON map whose IsError is set. Any other answer, a list for instance, gives
  // false, so tests that need data check the data too.
  static bool Failed(const Answer& a) { return a.json.IsMap() && a.json.AsM().Get("IsError").Bool(); }
  // Notices are inserted one at a time, and the order of the calls matters: the read mark tests
  // depend on which notice was stored last, not only on the dates. With no openers given, the
  // notice is unread for everybody.
  static void Notice(const std::string& bmid, const std::string& type, const toolkit::Time& at,
                     std::vector<std::string> openers = {}, const std::string& by = "") {
    duvev::BusinessMetricsNotificationModel n = duvev::NewBusinessMetricsNotificationModel();
    n.BMId = bmid;
    n.BMName = bmid == "BM1" ? "Net Sales" : "Cost";
    n.Type = type;
    n.Updated_Date = at;
    n.Updated_By = by;
    for (auto& o : openers) n.HasOpen_By.push_back(o);
    auto q = app_->NewQuery()->From(Table("BusinessMetricsNotification"))->Insert();
    q->Exec(M{{"data", Value(&n)}});
    q->Close();
  }
  // The numbers and their text twins differ on purpose: for the code GLOBAL the texts are
  // "yGLOBAL" and "bGLOBAL", so a test can tell whether a cell came from the numeric or the text
  // field. Target 7 and forecast 8 are the same in all rows.
  static void Staged(const std::string& bmid, const std::string& code, const toolkit::Time& period, double ytd,
                     double baseline = 1, const std::string& rag = "", double budget = 10) {
    duvev::BusinessMetricsDataTempModel r = duvev::NewBusinessMetricsDataTempModel();
    r.BMId = bmid;
    r.CountryCode = code;
    r.Period = period;
    // The year is taken from the UTC calendar date of the period, so the stored Year does not
    // shift with the time zone of the machine at a year's start.
    r.Year = period.UTC().Civil().year;
    r.ActualYTD = ytd;
    r.Baseline = baseline;
    r.Budget = budget;
    r.Target = 7;
    r.FullYearForecast = 8;
    r.RAG = rag;
    r.ActualYTDStr = "y" + code;
    r.BudgetStr = "b" + code;
    auto q = app_->NewQuery()->From(Table("BusinessMetricsDataTemp"))->Insert();
    q->Exec(M{{"data", Value(&r)}});
    q->Close();
  }
  static void RegionRow(const std::string& major, const std::string& country, const std::string& code) {
    Insert(Table("Region"), M{{"_id", Value(toolkit::ObjectId::New())}, {"Major_Region", major}, {"Country", country},
                              {"CountryCode", code}, {"isdeleted", false}});
  }
  static M Data(const Answer& a) { return a.json.IsMap() ? a.json.AsM().Get("Data").AsM() : M::Nil(); }
  static List Metrics(const Answer& a) { return Data(a).Get("SelectedData").Items(); }
  // A row without a code adds an empty string rather than being skipped, so the result keeps the
  // length and order of the grid.
  static std::vector<std::string> Codes(const List& rows) {
    std::vector<std::string> out;
    for (const auto& r : rows) out.push_back(r.AsM().GetString("CountryCode"));
    return out;
  }
  // These are the raw stored rows, hence the lowercase field names in the tests: hasopen_by here
  // is HasOpen_By of the model.
  static std::vector<M> Notices() { return Rows(Table("BusinessMetricsNotification")); }
};

TEST_F(StagingTest, FrameFiltersMetricsAndListsPeriods) {
  Browser b = Login("dora");
  // BM2 is named "Cost" and would fail the search for "sales". Getting it back shows that BMID
  // overrides Search on the route as well.
  Answer one = Route(b, "getdata", M{{"SCYear", kSY}, {"BMID", "BM2"}, {"Search", "sales"}});
  ASSERT_FALSE(Failed(one)) << one.body;
  ASSERT_EQ(Metrics(one).size(), 1u);
  EXPECT_EQ(Metrics(one)[0].AsM().GetString("BMId"), "BM2");
  for (const char* search : {"sales", "Sales"}) {
    Answer a = Route(b, "getdata", M{{"SCYear", kSY}, {"Search", search}});
    ASSERT_EQ(Metrics(a).size(), 1u) << search << " " << a.body;
    EXPECT_EQ(Metrics(a)[0].AsM().GetString("DataPoint"), "Net Sales");
    // Without notices the two fields are nil and not empty lists.
    EXPECT_TRUE(Metrics(a)[0].AsM().Get("NotificationOwner").IsNil());
    EXPECT_TRUE(Metrics(a)[0].AsM().Get("NotificationFinance").IsNil());
  }
  // January to March gives three periods, so index 2 is March. The next request starts in February
  // and must give two, beginning with "Feb2019".
  Answer q1 = Route(b, "getdata", M{{"SCYear", kSY}, {"From", "201901"}, {"To", "201903"}});
  List periods = Data(q1).Get("SelectedPeriod").Items();
  ASSERT_EQ(periods.size(), 3u);
  EXPECT_EQ(periods[0].AsM().GetString("Title"), "Jan-2019");
  EXPECT_EQ(periods[2].AsM().GetString("Period"), "Mar2019");
  Answer q2 = Route(b, "getdata", M{{"SCYear", kSY}, {"From", "201902"}, {"To", "201903"}});
  ASSERT_EQ(Data(q2).Get("SelectedPeriod").Items().size(), 2u);
  EXPECT_EQ(Data(q2).Get("SelectedPeriod").Items()[0].AsM().GetString("Period"), "Feb2019");
  // A year without categories is no error: the metric list is empty, but the twelve periods are
  // still listed.
  Answer empty = Route(b, "getdata", M{{"SCYear", kSY + 1}});
  ASSERT_FALSE(Failed(empty)) << empty.body;
  EXPECT_TRUE(Metrics(empty).empty());
  EXPECT_EQ(Data(empty).Get("SelectedPeriod").Items().size(), 12u);
  // The broken body cannot carry the page key, so the key travels in the URL. That way the failure
  // comes from parsing the body and not from a missing key.
  Answer bad = Post(b, "/duv-ev/stagingarea/getdata?key=" + wefta::PathEscape(Key()), "{oops");
  EXPECT_TRUE(Failed(bad)) << bad.body;
  EXPECT_FALSE(bad.json.AsM().GetString("Message").empty());
}

// A notice is listed when the logged-in user is not among its openers and its date is one of the
// latest dates found, and those dates are shared across metrics. The two halves of the test differ
// in whether BM2 contributes t1 to them.
TEST_F(StagingTest, FrameListsTheLatestUnreadNotices) {
  const toolkit::Time t1 = toolkit::Time::Date(2019, 3, 1, 10), t2 = toolkit::Time::Date(2019, 3, 2, 10);
  Notice("BM1", "owner", t1, {}, "first");
  Notice("BM1", "owner", t2, {}, "second");
  Notice("BM1", "finance", t2, {"dora"});  // opened by dora
  Notice("BM2", "owner", t1);              // BM2's latest date equals BM1's older notice
  Browser b = Login("dora");
  Answer a = Route(b, "getdata", M{{"SCYear", kSY}});
  ASSERT_FALSE(Failed(a)) << a.body;
  ASSERT_EQ(Metrics(a).size(), 2u);
  M bm1 = Metrics(a)[0].AsM();
  List owner = bm1.Get("NotificationOwner").Items();
  ASSERT_EQ(owner.size(), 2u);  // the older one shares BM2's latest date
  EXPECT_EQ(owner[0].AsM().GetString("Updated_By"), "first");
  EXPECT_EQ(owner[1].AsM().GetString("Updated_By"), "second");
  // The finance notice has the latest date, but dora has opened it, so nothing is left for the
  // field and it stays nil.
  EXPECT_TRUE(bm1.Get("NotificationFinance").IsNil());
  EXPECT_EQ(Metrics(a)[1].AsM().Get("NotificationOwner").Items().size(), 1u);

  // BM2 has no notice now, so t1 is no longer a latest date of any metric. BM1's "first" therefore
  // drops out and only "second" of t2 remains.
  Clear(Table("BusinessMetricsNotification"));
  Notice("BM1", "owner", t1, {}, "first");
  Notice("BM1", "owner", t2, {}, "second");
  Notice("BM1", "finance", t2, {"ann"});
  Answer c = Route(b, "getdata", M{{"SCYear", kSY}});
  M only = Metrics(c)[0].AsM();
  ASSERT_EQ(only.Get("NotificationOwner").Items().size(), 1u);
  EXPECT_EQ(only.Get("NotificationOwner").Items()[0].AsM().GetString("Updated_By"), "second");
  EXPECT_EQ(only.Get("NotificationFinance").Items().size(), 1u);  // opened by another user
}

// The frame and the grid treat failed reads differently: a frame that cannot read its notices
// answers an error, while a grid that cannot read staged rows still answers its rows. Each failure
// guard lives only inside its braces, so it ends before the next block sets its own.
TEST_F(StagingTest, FailedReadsOfNoticesAndStagedRows) {
  Notice("BM1", "owner", toolkit::Time::Date(2019, 3, 1));
  Staged("BM1", "GLOBAL", toolkit::Time::Date(2019, 1, 1), 5);
  Browser b = Login("dora");
  {
    // The notice aggregation fails: the frame answers the error and nothing else.
    failing_store::FailOperations fail(failing_store::FailNth("READ", Table("BusinessMetricsNotification"), 1));
    Answer a = Route(b, "getdata", M{{"SCYear", kSY}});
    EXPECT_TRUE(Failed(a)) << a.body;
    EXPECT_TRUE(a.json.AsM().Get("Data").IsNil()) << a.body;
  }
  {
    // The notices themselves cannot be read.
    failing_store::FailOperations fail(failing_store::FailNth("READ", Table("BusinessMetricsNotification"), 2));
    // The first read of the table is the aggregation and the second fetches the notices, so the
    // number passed to FailNth depends on that order of reads.
    EXPECT_TRUE(Failed(Route(b, "getdata", M{{"SCYear", kSY}})));
  }
  {
    // Unread staged rows: the geography shows the markers.
    failing_store::FailOperations fail(failing_store::FailEvery("READ", Table("BusinessMetricsDataTemp")));
    Answer a = Route(b, "getdatalist", M{{"SCYear", kSY}, {"BMID", "BM1"}, {"To", "201901"},
                                          {"Region", Value(List{Value("GLOBAL")})}});
    ASSERT_FALSE(Failed(a)) << a.body;
    ASSERT_EQ(Grid(a).size(), 1u);
    EXPECT_EQ(Grid(a)[0].AsM().GetFloat64("Jan2019"), kStagedNA);
  }
  // The same request without the failure gives the stored 5, which shows that the marker above
  // came from the failed read and not from the request.
  Answer ok = Route(b, "getdatalist", M{{"SCYear", kSY}, {"BMID", "BM1"}, {"To", "201901"},
                                         {"Region", Value(List{Value("GLOBAL")})}});
  EXPECT_EQ(Grid(ok).at(0).AsM().GetFloat64("Jan2019"), 5);
}

// Several rows compete for the same cells here: a duplicate of January, a stored marker in
// February, a March row at five o'clock beside one at midnight, and no row for April. The first
// row read for a period wins, and a period matches only at midnight of its first day.
TEST_F(StagingTest, GridCellsFromTheStagedRows) {
  Staged("BM1", "GLOBAL", toolkit::Time::Date(2019, 1, 1), 5, 3, "green", 11);
  Staged("BM1", "GLOBAL", toolkit::Time::Date(2019, 1, 1), 99, 99, "red", 99);  // read second: ignored
  Staged("BM1", "GLOBAL", toolkit::Time::Date(2019, 2, 1), kStagedNA, 4);
  Staged("BM1", "GLOBAL", toolkit::Time::Date(2019, 3, 1, 5), 77, 77);  // not midnight: fills nothing
  Staged("BM1", "GLOBAL", toolkit::Time::Date(2019, 3, 1), kStagedNA, kStagedNA);
  Browser b = Login("dora");
  Answer a = Route(b, "getdatalist", M{{"SCYear", kSY}, {"BMID", "BM1"}, {"To", "201904"}, {"From", "201903"},
                                        {"Region", Value(List{Value("GLOBAL")})}});
  ASSERT_FALSE(Failed(a)) << a.body;
  List rows = Grid(a);
  ASSERT_EQ(rows.size(), 1u);
  M g = rows[0].AsM();
  EXPECT_EQ(g.GetString("CountryName"), "GLOBAL");
  EXPECT_EQ(g.GetFloat64("Jan2019"), 5);  // rows start in January whatever From says
  EXPECT_EQ(g.GetFloat64("BudgetJan2019"), 11);
  EXPECT_EQ(g.GetString("RAGJan2019"), "green");
  EXPECT_EQ(g.GetFloat64("Feb2019"), kStagedNA);
  EXPECT_EQ(g.GetFloat64("Mar2019"), kStagedNA);
  // March holds the marker because it was staged that way, April because it has no row. Both look
  // alike in the grid.
  EXPECT_EQ(g.GetFloat64("Apr2019"), kStagedNA);
  EXPECT_EQ(g.GetString("RAGApr2019"), "");
  // Columns stop at the month of To, so May is absent altogether instead of holding the marker.
  EXPECT_FALSE(g.Has("May2019"));
  // Actuals run 5, marker, marker, and the marker does not replace the last real value, so the
  // result is 5. The baseline has no such rule: 3, 4, marker ends as the marker.
  EXPECT_EQ(g.GetFloat64("YTDActual"), 5);
  EXPECT_EQ(g.GetFloat64("BaseLine"), kStagedNA);  // March's marker after January's 3
  EXPECT_EQ(g.GetFloat64("Target"), 7);

  // A geography without rows; a text metric.
  Clear(Table("BusinessMetricsDataTemp"));
  duvev::BusinessMetric text = Metric("BM3", "ABC");
  text.DataPoint = "Letters";
  SaveCategory(kSY, Category(2, "C2", 2, {text}));
  // The number is 0 on purpose: the cells of a text metric must come from the text fields, so
  // "yGLOBAL" is expected and not 0.
  Staged("BM3", "GLOBAL", toolkit::Time::Date(2019, 2, 1), 0);
  for (const char* id : {"BM1", "BM3"}) {
    Answer e = Route(b, "getdatalist", M{{"SCYear", kSY}, {"BMID", id}, {"To", "201902"},
                                          {"Region", Value(List{Value("GLOBAL")})}});
    M r = Grid(e).at(0).AsM();
    if (std::string(id) == "BM1") {
      for (const char* k : {"BudgetJan2019", "Jan2019", "BudgetFeb2019", "Feb2019", "BaseLine", "YTDActual",
                            "FullYearForecast", "Target"})
        EXPECT_EQ(r.GetFloat64(k), kStagedNA) << k;
      EXPECT_EQ(r.GetString("RAGJan2019"), "");
    } else {
      // January has no row, and a text metric shows a missing value as this string instead of the
      // number used for numeric metrics.
      EXPECT_EQ(r.GetString("Jan2019"), "___NOT_AVAILABLE___");
      EXPECT_EQ(r.GetString("BudgetFeb2019"), "bGLOBAL");
      EXPECT_EQ(r.GetString("Feb2019"), "yGLOBAL");
      EXPECT_EQ(r.GetString("YTDActual"), "yGLOBAL");
    }
  }
}

TEST_F(StagingTest, GridRowsByGeographyAndRights) {
  RegionRow("A", "Alpha", "AA");
  RegionRow("B", "Bravo", "BB");
  RegionRow("B", "Beta", "BE");
  // The row is staged under the region's own code. It must show up in "TOTAL B" as 42, which is a
  // stored value and not a sum, since neither Bravo nor Beta has rows.
  Staged("BM1", "B", toolkit::Time::Date(2019, 1, 1), 42);
  Browser b = Login("dora");
  Answer full = Route(b, "getdatalist", M{{"SCYear", kSY}, {"BMID", "BM1"}});
  ASSERT_FALSE(Failed(full)) << full.body;
  // GLOBAL comes first, then each region with its countries followed by its total. Countries are
  // ordered by name and not by code or insertion: Beta (BE) precedes Bravo (BB) although it was
  // stored later and its code sorts after BB.
  EXPECT_EQ(Codes(Grid(full)), (std::vector<std::string>{"GLOBAL", "AA", "A", "BE", "BB", "B"}));
  EXPECT_EQ(Grid(full)[5].AsM().GetString("CountryName"), "TOTAL B");
  EXPECT_EQ(Grid(full)[5].AsM().GetFloat64("Jan2019"), 42);
  EXPECT_EQ(Grid(full)[3].AsM().GetString("CountryName"), "Beta");

  Answer filtered = Route(b, "getdatalist", M{{"SCYear", kSY}, {"BMID", "BM1"},
                                               {"Region", Value(List{Value("GLOBAL"), Value("B")})},
                                               {"Country", Value(List{Value("BB"), Value("ZZ"), Value(int64_t(3))})}});
  List rows = Grid(filtered);
  // Requested countries keep the order of the request and are not checked against the Region
  // table. The unknown "ZZ" still gets a row, only without a name, and the number 3 becomes a row
  // with an empty code. Region A was not asked for, so its total is gone.
  EXPECT_EQ(Codes(rows), (std::vector<std::string>{"GLOBAL", "BB", "ZZ", "", "B"}));
  EXPECT_EQ(rows[1].AsM().GetString("CountryName"), "Bravo");
  EXPECT_FALSE(rows[2].AsM().Has("CountryName"));
  EXPECT_EQ(rows[4].AsM().GetString("CountryName"), "TOTAL B");

  // Without any read right the grid is empty but the request itself is still answered. With the
  // global right alone, GLOBAL is the one row left.
  Grant(false, false, false);
  EXPECT_TRUE(Grid(Route(b, "getdatalist", M{{"SCYear", kSY}, {"BMID", "BM1"}})).empty());
  Grant(true, false, false);
  Clear(Table("Region"));
  EXPECT_EQ(Codes(Grid(Route(b, "getdatalist", M{{"SCYear", kSY}, {"BMID", "BM1"}}))),
            (std::vector<std::string>{"GLOBAL"}));
}

// BM9 of 2019 points to OLD1 through ChainId, and OLD1 is the metric saved for 2018. A grid for
// 2018 must therefore read OLD1's rows (61). For 2020 the metric is found under its own id, BM9,
// and gives 62.
TEST_F(StagingTest, GridFollowsTheChainIntoEarlierYears) {
  duvev::BusinessMetric old = Metric("OLD1");
  SaveCategory(kSY - 1, Category(1, "C1", 1, {old}));
  duvev::BusinessMetric now = Metric("BM9");
  now.ChainId = "OLD1";
  SaveCategory(kSY, Category(3, "C3", 3, {now}));
  duvev::BusinessMetric later = Metric("BM9");
  SaveCategory(kSY + 1, Category(3, "C3", 3, {later}));
  Staged("OLD1", "GLOBAL", toolkit::Time::Date(kSY - 1, 1, 1), 61);
  Staged("BM9", "GLOBAL", toolkit::Time::Date(kSY + 1, 1, 1), 62);
  Browser b = Login("dora");
  const Value global(List{Value("GLOBAL")});
  // To alone moves the grid to 2018 although SCYear stays 2019, which is what makes the lookup
  // leave the scorecard year.
  Answer before = Route(b, "getdatalist", M{{"SCYear", kSY}, {"BMID", "BM9"}, {"To", "201801"}, {"Region", global}});
  ASSERT_EQ(Grid(before).size(), 1u) << before.body;
  EXPECT_EQ(Grid(before)[0].AsM().GetFloat64("Jan2018"), 61);
  Answer after = Route(b, "getdatalist", M{{"SCYear", kSY}, {"BMID", "BM9"}, {"To", "202001"}, {"Region", global}});
  ASSERT_EQ(Grid(after).size(), 1u) << after.body;
  EXPECT_EQ(Grid(after)[0].AsM().GetFloat64("Jan2020"), 62);
}

TEST_F(StagingTest, ExportRowsAreGlobalOnly) {
  ASSERT_TRUE(kExportProbeAdded);
  Staged("BM1", "GLOBAL", toolkit::Time::Date(2019, 1, 1), 31);
  Browser b = Login("dora");
  // Anything but a list, such as the string sent for an unreadable payload, is turned into an
  // empty list, so the checks below can always ask for the size.
  auto rows = [&](const M& body) {
    M full = body;
    full.Set("Key", Key());
    full.Set("SCYear", kSY);
    Answer a = Post(b, "/duv-ev/stagingexportprobe/rows", Json(full));
    return a.json.IsList() ? a.json.Items() : List();
  };
  // Without Region rows and without filters: one GLOBAL row for the metric.
  List all = rows(M{{"BMID", "BM1"}});
  ASSERT_EQ(all.size(), 1u);
  EXPECT_EQ(all[0].AsM().GetFloat64("Jan2019"), 31);
  EXPECT_EQ(Codes(all), (std::vector<std::string>{"GLOBAL"}));
  // A country filter removes the GLOBAL row, and so does a region filter that does not name
  // GLOBAL. Naming it beside another region keeps exactly one row, as the other region adds none.
  EXPECT_TRUE(rows(M{{"BMID", "BM1"}, {"Country", Value(List{Value("IN")})}}).empty());
  EXPECT_TRUE(rows(M{{"BMID", "BM1"}, {"Region", Value(List{Value("ASA")})}}).empty());
  EXPECT_EQ(rows(M{{"BMID", "BM1"}, {"Region", Value(List{Value("GLOBAL"), Value("ASA")})}}).size(), 1u);
  // The region and country rights do not make up for the missing global right, because the export
  // has only the GLOBAL row to give.
  Grant(false, true, true);
  EXPECT_TRUE(rows(M{{"BMID", "BM1"}}).empty());
}

// Marking as read keeps one notice of the metric and type, adds the user to its openers and
// removes the others. The dates are stored out of order (t1, t3, t2) so that the notice stored
// last, "two", is not the one with the latest date.
TEST_F(StagingTest, ReadMarkKeepsTheNoticeStoredLast) {
  const toolkit::Time t1 = toolkit::Time::Date(2019, 3, 1), t2 = toolkit::Time::Date(2019, 3, 2),
                      t3 = toolkit::Time::Date(2019, 3, 3);
  Notice("BM1", "owner", t1, {}, "one");
  Notice("BM1", "owner", t3, {}, "three");
  Notice("BM1", "owner", t2, {}, "two");  // stored last
  Notice("BM1", "finance", t1, {}, "fin");
  Browser b = Login("dora");
  const M body{{"BMId", "BM1"}, {"Type", "owner"}};
  {
    // The save of the kept notice fails: the notices stay as they were.
    failing_store::FailOperations fail(failing_store::FailNth("SAVE", Table("BusinessMetricsNotification"), 1));
    Answer failed = Route(b, "updatenotification", body);
    EXPECT_TRUE(Failed(failed)) << failed.body;
  }
  // The save comes before the removal, so a failed save leaves all four notices in place and none
  // of them marked.
  EXPECT_EQ(Notices().size(), 4u);
  for (const auto& n : Notices()) EXPECT_TRUE(n.Get("hasopen_by").Items().empty());
  {
    // The removal fails after the save: the kept notice is marked, the others are still there.
    failing_store::FailOperations fail(failing_store::FailNth("DELETE", Table("BusinessMetricsNotification"), 1));
    Answer failed = Route(b, "updatenotification", body);
    EXPECT_TRUE(Failed(failed)) << failed.body;
  }
  // The marked notice is already saved when the removal fails, so all four rows remain and exactly
  // one carries an opener. No notice is lost at either point of failure.
  ASSERT_EQ(Notices().size(), 4u);
  size_t marked = 0;
  for (const auto& n : Notices())
    if (!n.Get("hasopen_by").Items().empty()) {
      ++marked;
      EXPECT_EQ(n.GetString("updated_by"), "two");
    }
  EXPECT_EQ(marked, 1u);
  // The failed attempt above has already added dora to "two", so the notices are stored afresh to
  // make the opener counts below exact.
  Clear(Table("BusinessMetricsNotification"));
  Notice("BM1", "owner", t1, {}, "one");
  Notice("BM1", "owner", t3, {}, "three");
  Notice("BM1", "owner", t2, {}, "two");
  Notice("BM1", "finance", t1, {}, "fin");
  Answer a = Route(b, "updatenotification", body);
  ASSERT_FALSE(Failed(a)) << a.body;
  // The second call finds just the kept notice and appends the user once more without looking for
  // an earlier mark. This is why two openers, both dora, are expected.
  Route(b, "updatenotification", body);
  std::vector<M> left = Notices();
  ASSERT_EQ(left.size(), 2u);
  for (const auto& n : left) {
    // The finance notice belongs to the same metric but another type, so it must be neither marked
    // nor removed.
    if (n.GetString("type") == "finance") {
      EXPECT_EQ(n.GetString("updated_by"), "fin");
      EXPECT_TRUE(n.Get("hasopen_by").Items().empty());
      continue;
    }
    EXPECT_EQ(n.GetString("updated_by"), "two");
    List openers = n.Get("hasopen_by").Items();
    ASSERT_EQ(openers.size(), 2u);
    EXPECT_EQ(openers[0].Str(), "dora");
    EXPECT_EQ(openers[1].Str(), "dora");
  }
  // Two notices sharing the latest date: the one read last stays.
  Clear(Table("BusinessMetricsNotification"));
  Notice("BM1", "owner", t2, {}, "early");
  Notice("BM1", "owner", t2, {}, "late");
  ASSERT_FALSE(Failed(Route(b, "updatenotification", body)));
  ASSERT_EQ(Notices().size(), 1u);
  EXPECT_EQ(Notices()[0].GetString("updated_by"), "late");
  // No notice: nothing stored.
  Clear(Table("BusinessMetricsNotification"));
  Answer none = Route(b, "updatenotification", body);
  EXPECT_FALSE(Failed(none)) << none.body;
  EXPECT_TRUE(Notices().empty());
}

// Two notices are stored so that a removal would be visible: the refusal has to come before
// anything is changed, and both must still be there.
TEST_F(StagingTest, ReadMarkNeedsTheReadRight) {
  Notice("BM1", "owner", toolkit::Time::Date(2019, 3, 1));
  Notice("BM1", "owner", toolkit::Time::Date(2019, 3, 2));
  Browser b = Login("ann");
  Answer a = Route(b, "updatenotification", M{{"BMId", "BM1"}, {"Type", "owner"}});
  EXPECT_TRUE(Failed(a)) << a.body;
  EXPECT_EQ(a.json.AsM().GetString("Message"), "Access denied");
  EXPECT_EQ(Notices().size(), 2u);
}

// Without a login each route must redirect before it does any work. The test checks this by the
// side effects too: the notices are neither marked nor removed and no page view is logged.
TEST_F(StagingTest, WithoutASessionEveryRouteRedirects) {
  Notice("BM1", "owner", toolkit::Time::Date(2019, 3, 1));
  Notice("BM1", "owner", toolkit::Time::Date(2019, 3, 2));
  auto countLog = [] {
    std::vector<M> rows;
    // Without the flush a row still waiting in the queue would be missed, and the counts before
    // and after could not be compared.
    appshared::PageViewQueue().Flush();  // page views' rows are written behind
    auto q = acl_->NewQuery()->From("acl_log")->Where(dalven::Eq("do", "Open Metric Validation Page"));
    auto [cur, err] = q->Cursor();
    if (!err && cur) cur->Fetch(&rows, 0, true);
    q->Close();
    return rows.size();
  };
  const size_t before = countLog();
  Browser none;
  for (const char* route : {"default", "getdata", "getdatalist", "updatenotification"}) {
    // One body serves all four routes, with the fields that the notice and grid routes read.
    Answer a = Route(none, route, M{{"BMId", "BM1"}, {"Type", "owner"}, {"SCYear", kSY}});
    EXPECT_EQ(a.status, 307) << route;
  }
  EXPECT_EQ(Notices().size(), 2u);
  EXPECT_EQ(countLog(), before);
  Browser b = Login("dora");
  // The page itself is rendered by the site's suite; here only its audit row is looked at.
  Get(b, "/duv-ev/stagingarea/default?key=" + wefta::PathEscape(Key()));
  // Opening the page with a session adds exactly one row. This also shows that the unchanged count
  // above was not due to a query that finds nothing.
  EXPECT_EQ(countLog(), before + 1);
}

}  // namespace
}  // namespace duvev_scorecard_test
