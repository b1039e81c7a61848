// web-cb's metric validation over HTTP on the loopback server with the embedded store: the page, the
// key-metric list with its month columns and the notices a user has not opened, the value grid by
// geography and rights, and the opening of a notice (kept latest, the others removed, openers appended
// atomically).
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "apps/shared/write_behind_queue.h"
#include "apps/shared/period_range.h"
#include "apps/shared/store_reads.h"
#include "apps/web-cb/controllers/stagingarea/staging_area_controller.h"
#include "apps/web-cb/models/access.h"
#include "apps/web-cb/models/scorecard.h"
#include "dalven/filter.h"
#include "dalven/query.h"
#include "failing_store/failing_store.h"
#include "toolkit/json.h"
#include "webcb_scorecard/scorecard_support.h"

namespace webcb_scorecard_test {
namespace {

using toolkit::List;
using toolkit::M;
using toolkit::Value;

// The number the store and the answers carry where a month or line value is not available. It is
// below 2^53, so a double holds it exactly and the tests may compare it with EXPECT_EQ.
constexpr double kNA = 130895111188;
constexpr int64_t kSY = 2018;
// Both table names are used to seed and read rows directly and to aim the injected store failures,
// so a test bypasses the controller on both ends of a request.
const char* const kNotices = "BusinessMetricsNotification";
const char* const kStaged = "BusinessMetricsDataTemp";

// Fixture of all tests here. Roles and accounts are seeded once per process, while the notice,
// staged and category tables are emptied and refilled before each test. A test may therefore
// change rows freely, but must not alter the shared accounts or their rights.
class Validation : public ScorecardServer {
 protected:
  // Runs for this suite and again through ValidationSave, which calls it from its own set-up. The
  // base is prepared on each call; the static flag keeps the grants and accounts below from being
  // added a second time.
  static void SetUpTestSuite() {
    ScorecardServer::SetUpTestSuite();
    static bool once = false;
    if (once) return;
    once = true;
    // CB_VAL reads at every scope; CB_VALC reads countries only; CB_VALG the whole bank only.
    Grant("CB_VAL", true, true, true);
    Grant("CB_VALC", false, false, true);
    Grant("CB_VALG", true, false, false);
    for (const char* who : {"val", "val2"}) AddAccount(who, {"CB_VAL"});
    // One account per thread of the parallel opening test, which looks for exactly the names par0
    // to par9 among the openers.
    for (int i = 0; i < 10; ++i) AddAccount("par" + std::to_string(i), {"CB_VAL"});
    AddAccount("valc", {"CB_VALC"});
    AddAccount("valg", {"CB_VALG"});
  }
  // Stores one access row that lets a role reach STAGINGAREA, with the read right set separately
  // for each scope. The update right is not set here; the last test relies on "val" being refused
  // the save and the publish. A failed write throws, so the suite stops instead of running without
  // its rights.
  static void Grant(const std::string& role, bool global, bool region, bool country) {
    webcb::AccessibilityModel row;
    row.ID = toolkit::ObjectId::New();
    row.RoleID = role;
    row.AccessID = "STAGINGAREA";
    row.AllowStatus = true;
    row.Global.Read = global;
    row.Region.Read = region;
    row.Country.Read = country;
    if (auto err = base_->AclCtx->Save(row)) throw std::runtime_error(err.Text());
  }

  // The base set-up goes first, then the tables are emptied before the categories are written, so
  // each test starts from three metrics in 2018 and one in 2017, without notices or staged rows.
  void SetUp() override {
    ScorecardServer::SetUp();
    for (const char* t : {kNotices, kStaged, "cb_2017_BusinessDriverL1", "cb_2018_BusinessDriverL1"}) Clear(t);
    // BM1 is chained to BM0, the id the 2017 category holds below. The tests of an earlier year
    // depend on this pair: figures of BM1 for 2017 are filed under BM0. BM2 and BM3 have no such
    // link.
    webcb::BusinessMetric amb = Metric("BM1", "BM0"), ambit = Metric("BM2"), cost = Metric("BM3");
    amb.DataPoint = "Ambition rate";
    amb.Description = "Share of clients with a plan";
    // The capitals matter: a search for "amb" finds this heading only if the stored text is
    // lower-cased as well as the searched one.
    ambit.DataPoint = "Net AMBIT";
    cost.DataPoint = "Cost of funds";
    SaveCategory(kSY, Category(1, 1, {amb, ambit}));
    SaveCategory(kSY, Category(2, 2, {cost}));
    SaveCategory(2017, Category(1, 1, {Metric("BM0")}));
    // Sorted by major region, then country: AME (Canada, United States), ASA (India).
    SetRegions({{"ASA", "India", "IN"}, {"AME", "United States", "US"}, {"AME", "Canada", "CA"}});
  }

  // Signs an account in on its first use and keeps the session for later tests. References stay
  // valid as the map grows, because std::map does not move its nodes. The lookup and the insertion
  // take no lock, so the first call for a name has to be made before threads start.
  static Browser& As(const std::string& who) {
    static std::map<std::string, Browser> browsers;
    auto it = browsers.find(who);
    if (it == browsers.end()) it = browsers.emplace(who, Login(who)).first;
    return it->second;
  }
  static Answer Route(const std::string& who, const std::string& route, const M& body) {
    return Post(As(who), "/web-cb/stagingarea/" + route, toolkit::Jsonify(Value(body)));
  }
  // Answers an empty map when the reply is not JSON or has no map under "Data", so a test that
  // goes on after a failed expectation finds missing keys rather than a wrong type.
  static M DataMap(const Answer& a) {
    if (!a.json.IsMap()) return M();
    Value d = a.json.AsM().Get("Data");
    return d.IsMap() ? d.AsM() : M();
  }
  // A reply that is not a JSON map counts as failed too, for instance a redirect or an HTML page.
  // Tests that need a particular refusal therefore also compare the "Message".
  static bool Failed(const Answer& a) { return !a.json.IsMap() || a.json.AsM().Get("IsError").Bool(); }

  // One notice of the metric and kind, updated at the time, with its openers.
  static toolkit::ObjectId Notice(const std::string& bmid, const std::string& type, const toolkit::Time& at,
                                  const std::string& by, std::vector<std::string> openers = {},
                                  const std::string& name = "") {
    webcb::BusinessMetricsNotificationModel n = webcb::NewBusinessMetricsNotificationModel();
    n.BMId = bmid;
    // The default name is the same for all notices of a metric, which puts them in one group when
    // a notice is opened. Passing different names is how the test of two groups separates them.
    n.BMName = name.empty() ? "Metric " + bmid : name;
    n.Type = type;
    n.Updated_Date = at;
    n.Period = toolkit::Time::Date(kSY, 3, 1);
    n.Updated_By = by;
    // Openers are given in the order they are to be stored; opening a notice appends after them.
    n.HasOpen_By = webcb::NullableList<std::string>(openers);
    auto q = Store()->NewQuery()->From(kNotices)->Save();
    auto err = q->Exec(M{{"data", Value(&n)}});
    // Closed before the error is looked at, so the query is released on the throwing path as well.
    q->Close();
    if (err) throw std::runtime_error(err.Text());
    return n.Id;
  }
  // Reads the rows straight from the store, where the field names are in lower case ("bmid",
  // "updated_by"). The same record answered over HTTP has the model's spelling ("BMId",
  // "Updated_By"), so the two kinds of map need different keys.
  static std::vector<M> Notices() {
    auto [rows, err] = appshared::ReadAll(Store(), kNotices);
    if (err) throw std::runtime_error(err.Text());
    return rows;
  }
  static std::vector<std::string> Openers(const M& n) {
    std::vector<std::string> out;
    for (const auto& v : n.Get("hasopen_by").Items()) out.push_back(v.Str());
    return out;
  }

  // Inserts one staged month of a metric and geography. Nothing stops a second row for the same
  // month; the grid test uses that to check which of the two is shown.
  static void Stage(const std::string& bmid, const std::string& code, int year, int month, double ytd,
                    double budget, const std::string& rag = "GREEN") {
    webcb::BusinessMetricsDataTempModel r = webcb::NewBusinessMetricsDataTempModel();
    r.BMId = bmid;
    r.Period = toolkit::Time::Date(year, month, 1);
    r.Year = year;
    r.Country = r.CountryCode = code;
    r.ActualYTD = ytd;
    r.Budget = budget;
    // The line values grow with the month, so a result tells which row it came from: March gives
    // 503, 703 and 1003, April 504, 704 and 1004.
    r.Baseline = 500 + month;
    r.FullYearForecast = 700 + month;
    r.Target = 1000 + month;
    r.RAG = rag;
    auto q = Store()->NewQuery()->From(kStaged)->Insert();
    auto err = q->Exec(M{{"data", Value(&r)}});
    q->Close();
    if (err) throw std::runtime_error(err.Text());
  }

  static std::vector<std::string> Ids(const M& data) {
    std::vector<std::string> out;
    for (const auto& m : data.Get("SelectedData").Items()) out.push_back(m.AsM().GetString("BMId"));
    return out;
  }
  // The metric of the list with that id (an empty map when none).
  static M MetricOf(const List& list, const std::string& id) {
    for (const auto& m : list)
      if (m.AsM().GetString("BMId") == id) return m.AsM();
    return M();
  }
  // Expects success and answers the grid lines. It uses EXPECT because gtest's ASSERT macros
  // return without a value and so work only in functions returning void; a failure is recorded and
  // the caller goes on.
  static List Lines(const std::string& who, const M& body) {
    Answer a = Route(who, "getdatalist", body);
    EXPECT_FALSE(Failed(a)) << a.body;
    return DataList(a);
  }
  // Keeps the order of the answer, so comparing with a list of codes checks the sorting of the
  // lines as well as their presence.
  static std::vector<std::string> Codes(const List& lines) {
    std::vector<std::string> out;
    for (const auto& l : lines) out.push_back(l.AsM().GetString("CountryCode"));
    return out;
  }
};

TEST_F(Validation, TheListAnswersTheMonthColumnsOfTheRange) {
  struct Case {
    const char* what;
    M body;
    std::vector<std::string> titles, periods;
  };
  // A missing bound is filled from the other one and not from the scorecard year: From 201711
  // alone ends in December 2017 although SCYear is 2018. In the same way the unreadable To, taken
  // as January of year 1, makes the range start in that January and leaves a single column.
  const std::vector<Case> cases = {
      {"no range: the scorecard year", M{{"SCYear", kSY}},
       {"Jan-2018", "Feb-2018", "Mar-2018", "Apr-2018", "May-2018", "Jun-2018", "Jul-2018", "Aug-2018", "Sep-2018",
        "Oct-2018", "Nov-2018", "Dec-2018"},
       {"Jan2018", "Feb2018", "Mar2018", "Apr2018", "May2018", "Jun2018", "Jul2018", "Aug2018", "Sep2018", "Oct2018",
        "Nov2018", "Dec2018"}},
      {"March to June", M{{"SCYear", kSY}, {"From", "201803"}, {"To", "201806"}},
       {"Mar-2018", "Apr-2018", "May-2018", "Jun-2018"}, {"Mar2018", "Apr2018", "May2018", "Jun2018"}},
      {"only From: to December of its year", M{{"SCYear", kSY}, {"From", "201711"}},
       {"Nov-2017", "Dec-2017"}, {"Nov2017", "Dec2017"}},
      {"the first month after the last", M{{"SCYear", kSY}, {"From", "201806"}, {"To", "201803"}}, {}, {}},
      {"an unreadable To: January of year 1", M{{"SCYear", kSY}, {"To", "2018-3"}}, {"Jan-1"}, {"Jan1"}},
  };
  for (const Case& c : cases) {
    Answer a = Route("val", "getdata", c.body);
    ASSERT_FALSE(Failed(a)) << c.what << ": " << a.body;
    std::vector<std::string> titles, periods;
    for (const auto& p : DataMap(a).Get("SelectedPeriod").Items()) {
      titles.push_back(p.AsM().GetString("Title"));
      periods.push_back(p.AsM().GetString("Period"));
    }
    EXPECT_EQ(titles, c.titles) << c.what;
    EXPECT_EQ(periods, c.periods) << c.what;
  }
  // The categories cannot be read: no metrics, the columns still answered.
  failing_store::FailOperations fail(failing_store::FailEvery("READ", "cb_2018_BusinessDriverL1"));
  Answer a = Route("val", "getdata", M{{"SCYear", kSY}, {"From", "201803"}, {"To", "201804"}});
  ASSERT_FALSE(Failed(a)) << a.body;
  EXPECT_TRUE(DataMap(a).Get("SelectedData").Items().empty());
  // March and April: the columns are worked out from the range alone, so a failed read of the
  // categories does not shorten them.
  EXPECT_EQ(DataMap(a).Get("SelectedPeriod").Items().size(), 2u);
}

TEST_F(Validation, TheListFiltersByIdOrByTheLowerCasedHeading) {
  struct Case {
    const char* what;
    std::string bmid, search;
    std::vector<std::string> ids;
  };
  // With an id the search text plays no part: BM3 is answered for "amb" although "Cost of funds"
  // does not contain it. Without an id, "amb" and "AMB" both find "Ambition rate" and "Net AMBIT".
  const std::vector<Case> cases = {
      {"everything, in category order", "", "", {"BM1", "BM2", "BM3"}},
      {"an id: that metric, the search ignored", "BM3", "amb", {"BM3"}},
      {"search in lower case", "", "amb", {"BM1", "BM2"}},
      {"search in capitals", "", "AMB", {"BM1", "BM2"}},
      {"nothing matches", "", "zzz", {}},
  };
  for (const Case& c : cases) {
    Answer a = Route("val", "getdata", M{{"SCYear", kSY}, {"BMID", c.bmid}, {"Search", c.search}});
    ASSERT_FALSE(Failed(a)) << c.what << ": " << a.body;
    EXPECT_EQ(Ids(DataMap(a)), c.ids) << c.what;
  }
  Answer a = Route("val", "getdata", M{{"SCYear", kSY}, {"BMID", "BM1"}});
  const M& m = DataMap(a).Get("SelectedData").Items().at(0).AsM();
  EXPECT_EQ(m.GetString("DataPoint"), "Ambition rate");
  EXPECT_EQ(m.GetString("Description"), "Share of clients with a plan");
  EXPECT_EQ(m.GetString("DecimalFormat"), "1");
  EXPECT_EQ(m.GetString("MetricType"), "NUMERIC");
  // A metric without unopened notices answers nil here, not an empty list, and a reader of the
  // list has to tell the two apart.
  EXPECT_TRUE(m.Get("NotificationOwner").IsNil());
  EXPECT_TRUE(m.Get("NotificationFinance").IsNil());
}

TEST_F(Validation, TheListShowsTheLatestNoticesTheUserHasNotOpened) {
  const toolkit::Time t1 = toolkit::Time::Date(2018, 3, 1), t2 = toolkit::Time::Date(2018, 3, 2),
                      t3 = toolkit::Time::Date(2018, 3, 3);
  // The latest owner notice is written first: the greatest date wins, not the natural order.
  Notice("BM1", "owner", t3, "latest");
  Notice("BM1", "owner", t1, "older");
  // Two unopened finance notices share the last date; one older is not listed.
  Notice("BM2", "finance", t1, "old");
  // Equal dates: neither notice outranks the other, so both are answered, in the order they were
  // written. The notice "old" of the day before is left out.
  Notice("BM2", "finance", t2, "fin-a");
  Notice("BM2", "finance", t2, "fin-b");
  auto list = [](const std::string& who) {
    Answer a = Route(who, "getdata", M{{"SCYear", kSY}});
    EXPECT_FALSE(Failed(a)) << a.body;
    return DataMap(a).Get("SelectedData").Items();
  };
  // Reduces a notice list to its writers' names. Nil gives an empty vector, so a missing list
  // shows up as a plain mismatch in the comparison.
  auto by = [](const Value& notices) {
    std::vector<std::string> out;
    if (notices.IsList())
      for (const auto& n : notices.Items()) out.push_back(n.AsM().GetString("Updated_By"));
    return out;
  };
  List before = list("val");
  EXPECT_EQ(by(MetricOf(before, "BM1").Get("NotificationOwner")), (std::vector<std::string>{"latest"}));
  EXPECT_TRUE(MetricOf(before, "BM1").Get("NotificationFinance").IsNil());
  EXPECT_EQ(by(MetricOf(before, "BM2").Get("NotificationFinance")), (std::vector<std::string>{"fin-a", "fin-b"}));
  EXPECT_TRUE(MetricOf(before, "BM3").Get("NotificationOwner").IsNil());

  ASSERT_FALSE(Failed(Route("val", "updatenotification", M{{"BMId", "BM1"}, {"Type", "owner"}})));
  // The notice "older" does not come up in place of the opened one, since opening also removed it.
  // The state is kept per user: "val2" still gets "latest" below.
  EXPECT_TRUE(MetricOf(list("val"), "BM1").Get("NotificationOwner").IsNil());
  List other = list("val2");
  ASSERT_EQ(by(MetricOf(other, "BM1").Get("NotificationOwner")), (std::vector<std::string>{"latest"}));
  // The full notice record travels, its openers among it.
  const M& notice = MetricOf(other, "BM1").Get("NotificationOwner").Items()[0].AsM();
  // The single opener is "val" from the request above, seen by a user who has not opened the
  // notice yet.
  EXPECT_EQ(notice.Get("HasOpen_By").Items().size(), 1u);
  EXPECT_EQ(notice.GetString("BMId"), "BM1");
}

TEST_F(Validation, ThePageAndTheDataRoutesNeedASessionAndTheListTheReadRight) {
  Browser anonymous;
  Answer page = Get(anonymous, "/web-cb/stagingarea/default");
  // Without a session the page answers a temporary redirect, and the body is checked as well so
  // that no part of the page is sent along with it.
  EXPECT_EQ(page.status, 307);
  EXPECT_EQ(page.body.find("staging-area"), std::string::npos);
  for (const char* route : {"getdata", "getdatalist", "updatenotification"}) {
    Answer a = Post(anonymous, std::string("/web-cb/stagingarea/") + route, R"({"SCYear":2018})");
    EXPECT_TRUE(Failed(a)) << route << ": " << a.body;
  }
  // This account has a session but no right to the list. It is refused with a message, which sets
  // the case apart from the anonymous requests above.
  Answer denied = Route("eve", "getdata", M{{"SCYear", kSY}});
  EXPECT_TRUE(Failed(denied));
  EXPECT_EQ(denied.json.AsM().GetString("Message"), "Access denied");
  // An account without a web-cb role is refused the list too.
  Answer list = Route("eve", "getdatalist", M{{"SCYear", kSY}, {"BMID", "BM1"}});
  EXPECT_TRUE(Failed(list)) << list.body;
  EXPECT_EQ(list.json.AsM().GetString("Message"), "Access denied");
}

TEST_F(Validation, ThePageRendersItsRightsCountryAndAuditEntry) {
  // Counts the audit rows of one user and one action. The queue has to be flushed first, or a row
  // still waiting in it would be missed. The test compares a count before and after, because the
  // fixture's set-up does not empty this log.
  auto audits = [] {
    size_t n = 0;
    appshared::PageViewQueue().Flush();  // page views' rows are written behind
    for (const M& row : AclRows("acl_log"))
      if (row.GetString("userid") == "val" && row.GetString("module") == "Metric Validation" &&
          row.GetString("do") == "Open Country Analysis Page")
        ++n;
    return n;
  };
  const size_t before = audits();
  // The country is put into the session before the page is requested; the page then shows it as
  // its data-user-country attribute.
  SetSession(As("val"), "country", "IN");
  Answer page = Get(As("val"), "/web-cb/stagingarea/default");
  ASSERT_EQ(page.status, 200) << page.body.substr(0, 400);
  EXPECT_NE(page.body.find(R"(data-page-title="Metric validation")"), std::string::npos);
  EXPECT_NE(page.body.find(R"(data-user-country="IN")"), std::string::npos);
  EXPECT_NE(page.body.find(R"(data-can-read="1")"), std::string::npos);
  EXPECT_NE(page.body.find(R"(id="sa-form")"), std::string::npos);
  // Each search starts where the previous name was found, so the four includes must appear in this
  // order and not merely somewhere on the page.
  size_t at = 0;
  for (const char* include : {"shared/initiative_summary.html", "shared/initiative_chart.html",
                              "shared/metric_upload.html", "dashboard/initiative.html"}) {
    size_t found = page.body.find(include, at);
    ASSERT_NE(found, std::string::npos) << include;
    at = found;
  }
  EXPECT_EQ(audits(), before + 1);
  // A web-cb user without the read right gets the page without the review.
  static const bool seeded = [] {
    AddAccount("valnone", {"CB_VALNONE"});
    return true;
  }();
  (void)seeded;
  Answer plain = Get(As("valnone"), "/web-cb/stagingarea/default");
  ASSERT_EQ(plain.status, 200);
  EXPECT_NE(plain.body.find(R"(id="sa-no-right")"), std::string::npos);
  EXPECT_EQ(plain.body.find(R"(id="sa-form")"), std::string::npos);
}

TEST_F(Validation, TheGridLinesFollowTheGeographyAndTheReadRights) {
  struct Case {
    const char* what;
    const char* who;
    M body;
    std::vector<std::string> codes;
  };
  // Choosing a region asks for its total line only: GLOBAL and AME give two lines, without Canada
  // or the United States.
  const List globalAme{Value("GLOBAL"), Value("AME")};
  // Without a choice the order is the global line, then for each major region its countries by
  // name followed by the region's total. The read rights drop whole kinds of lines: countries only
  // leaves CA, US and IN, global only leaves GLOBAL. A chosen geography that the user may not read
  // gives an empty list and no error.
  const std::vector<Case> cases = {
      {"all rights, all geography: master order", "val", M{}, {"GLOBAL", "CA", "US", "AME", "IN", "ASA"}},
      {"countries only, GLOBAL chosen", "valc", M{{"Region", Value(List{Value("GLOBAL")})}}, {}},
      {"countries only, all geography", "valc", M{}, {"CA", "US", "IN"}},
      {"global only, all geography", "valg", M{}, {"GLOBAL"}},
      {"GLOBAL and AME chosen", "val", M{{"Region", Value(globalAme)}}, {"GLOBAL", "AME"}},
      {"countries chosen, one unknown", "val", M{{"Country", Value(List{Value("US"), Value("ZZ")})}}, {"US", "ZZ"}},
  };
  for (const Case& c : cases) {
    // The cases are const, so the year and the metric are added to a copy of the body.
    M body = c.body;
    body.Set("SCYear", kSY);
    body.Set("BMID", "BM1");
    EXPECT_EQ(Codes(Lines(c.who, body)), c.codes) << c.what;
  }
  // With regions and countries chosen together, the countries stand between the global line and
  // the region totals, in the order posted: ZZ before IN.
  List chosen = Lines("val", M{{"SCYear", kSY}, {"BMID", "BM1"}, {"Region", Value(globalAme)},
                               {"Country", Value(List{Value("ZZ"), Value("IN")})}});
  ASSERT_EQ(Codes(chosen), (std::vector<std::string>{"GLOBAL", "ZZ", "IN", "AME"}));
  EXPECT_EQ(chosen[0].AsM().GetString("CountryName"), "GLOBAL");
  // ZZ is not in the region master. It still gets a line, but the name key is absent rather than
  // empty.
  EXPECT_FALSE(chosen[1].AsM().Has("CountryName"));
  EXPECT_EQ(chosen[2].AsM().GetString("CountryName"), "India");
  // A region's line is named "TOTAL " and its code. This name comes back with a save, where the
  // stored country has to be the bare code again.
  EXPECT_EQ(chosen[3].AsM().GetString("CountryName"), "TOTAL AME");
  List all = Lines("val", M{{"SCYear", kSY}, {"BMID", "BM1"}});
  EXPECT_EQ(all[1].AsM().GetString("CountryName"), "Canada");
  EXPECT_EQ(all[3].AsM().GetString("CountryName"), "TOTAL AME");
  // An empty master: the global line alone.
  Clear("Region");
  // Region and country lines are built from the master, so only the global line can remain, and a
  // user without the global right gets none at all.
  EXPECT_EQ(Codes(Lines("val", M{{"SCYear", kSY}, {"BMID", "BM1"}})), (std::vector<std::string>{"GLOBAL"}));
  EXPECT_TRUE(Lines("valc", M{{"SCYear", kSY}, {"BMID", "BM1"}}).empty());
  // A metric no category holds: no lines.
  EXPECT_TRUE(Lines("val", M{{"SCYear", kSY}, {"BMID", "BM99"}}).empty());
}

TEST_F(Validation, TheGridLineCarriesTheStagedMonthsAndTheLatestFigures) {
  Stage("BM1", "GLOBAL", 2018, 1, 10, 100, "RED");
  Stage("BM1", "GLOBAL", 2018, 3, 30, 300, "AMBER");
  Stage("BM1", "GLOBAL", 2018, 3, 99, 999, "GREEN");  // a second row of March: the first read is shown
  Stage("BM1", "GLOBAL", 2018, 4, kNA, 400, "GREEN");  // April without an actual
  Stage("BM1", "US", 2018, 2, 5, 50);
  Stage("BM1", "GLOBAL", 2017, 3, 7, 70);              // another year
  Stage("BM2", "GLOBAL", 2018, 3, 8, 80);              // another metric
  // The range starts in February, yet the January figures are expected below as well: the line
  // begins with January of the year and ends with the month of To.
  List lines = Lines("val", M{{"SCYear", kSY}, {"BMID", "BM1"}, {"From", "201802"}, {"To", "201804"},
                              {"Region", Value(List{Value("GLOBAL")})}});
  ASSERT_EQ(lines.size(), 1u);
  const M& g = lines[0].AsM();
  struct Key {
    const char* key;
    Value want;
  };
  // The line values and YTDActual may come from different months. April is the latest month with a
  // row and gives the baseline 504, the forecast 704 and the target 1004. It has no actual, so
  // YTDActual falls back to the 30 of March. February has no row and gets the marker and an empty
  // status.
  const std::vector<Key> keys = {
      {"BudgetJan2018", Value(100.0)}, {"RAGJan2018", Value("RED")},   {"Jan2018", Value(10.0)},
      {"BudgetFeb2018", Value(kNA)},   {"RAGFeb2018", Value("")},      {"Feb2018", Value(kNA)},
      {"BudgetMar2018", Value(300.0)}, {"RAGMar2018", Value("AMBER")}, {"Mar2018", Value(30.0)},
      {"BudgetApr2018", Value(400.0)}, {"Apr2018", Value(kNA)},        {"BaseLine", Value(504.0)},
      {"YTDActual", Value(30.0)},      {"FullYearForecast", Value(704.0)}, {"Target", Value(1004.0)},
  };
  for (const Key& k : keys) {
    ASSERT_TRUE(g.Has(k.key)) << k.key;
    if (k.want.IsString()) EXPECT_EQ(g.GetString(k.key), k.want.Str()) << k.key;
    else EXPECT_EQ(g.GetFloat64(k.key), k.want.Float()) << k.key;
  }
  // Months after To have no keys at all, which differs from a month inside the range without a
  // row, whose keys hold the marker.
  EXPECT_FALSE(g.Has("BudgetMay2018"));
  // A line without rows: markers throughout.
  List us = Lines("val", M{{"SCYear", kSY}, {"BMID", "BM1"}, {"Country", Value(List{Value("CA")})}});
  ASSERT_EQ(us.size(), 1u);
  for (const char* k : {"BudgetDec2018", "Dec2018", "BaseLine", "YTDActual", "FullYearForecast", "Target"})
    EXPECT_EQ(us[0].AsM().GetFloat64(k), kNA) << k;
  // The first month after the last: only January is filled.
  List jan = Lines("val", M{{"SCYear", kSY}, {"BMID", "BM1"}, {"From", "201806"}, {"To", "201803"},
                            {"Region", Value(List{Value("GLOBAL")})}});
  ASSERT_EQ(jan.size(), 1u);
  EXPECT_EQ(jan[0].AsM().GetFloat64("Jan2018"), 10);
  EXPECT_FALSE(jan[0].AsM().Has("BudgetFeb2018"));
  EXPECT_EQ(jan[0].AsM().GetFloat64("YTDActual"), 10);
  // The staged rows cannot be read: a line of markers, no failure.
  failing_store::FailOperations fail(failing_store::FailEvery("READ", kStaged));
  // The read error is not passed on to the user: the request succeeds, and the line looks just
  // like one without staged rows.
  List failed = Lines("val", M{{"SCYear", kSY}, {"BMID", "BM1"}, {"Region", Value(List{Value("GLOBAL")})}});
  ASSERT_EQ(failed.size(), 1u);
  EXPECT_EQ(failed[0].AsM().GetFloat64("Jan2018"), kNA);
}

TEST_F(Validation, AnEarlierYearReadsTheRowsFiledUnderTheChainedId) {
  Stage("BM0", "GLOBAL", 2017, 2, 21, 210);
  Stage("BM1", "GLOBAL", 2017, 2, 99, 990);  // the current id in the earlier year is not read
  // Only To is given, so the range runs from January to March 2017. BM1 is translated to BM0 for
  // that year, which is why 21 is expected and not the 99 stored under BM1.
  List lines = Lines("val", M{{"SCYear", kSY}, {"BMID", "BM1"}, {"To", "201703"},
                              {"Region", Value(List{Value("GLOBAL")})}});
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].AsM().GetFloat64("Feb2017"), 21);
  EXPECT_EQ(lines[0].AsM().GetFloat64("BudgetFeb2017"), 210);
  EXPECT_FALSE(lines[0].AsM().Has("Apr2017"));
}

TEST_F(Validation, OpeningKeepsTheLatestNoticeWithTheUserAndRemovesTheOthers) {
  const toolkit::Time t1 = toolkit::Time::Date(2018, 3, 1), t2 = toolkit::Time::Date(2018, 3, 2),
                      t3 = toolkit::Time::Date(2018, 3, 3);
  const M owner{{"BMId", "BM1"}, {"Type", "owner"}};
  // None: success, nothing stored.
  Answer none = Route("val", "updatenotification", owner);
  EXPECT_FALSE(Failed(none)) << none.body;
  EXPECT_TRUE(Notices().empty());

  Notice("BM1", "owner", t1, "one");
  const toolkit::ObjectId latest = Notice("BM1", "owner", t3, "three", {"earlier"});
  Notice("BM1", "owner", t2, "two");
  Notice("BM1", "finance", t1, "fin");
  Notice("BM2", "owner", t1, "other metric");
  ASSERT_FALSE(Failed(Route("val", "updatenotification", owner)));
  // The second opening by the same user succeeds too and adds the name again, hence "val" twice
  // below. The openers are a log of openings, not a set.
  ASSERT_FALSE(Failed(Route("val", "updatenotification", owner)));
  std::vector<M> left = Notices();
  // Three of the five remain: the latest owner notice of BM1, its finance notice and the owner
  // notice of BM2. Removal is limited to the metric and the kind of the request.
  ASSERT_EQ(left.size(), 3u);
  for (const M& n : left) {
    if (n.GetString("bmid") == "BM1" && n.GetString("type") == "owner") {
      EXPECT_EQ(n.Get("_id").AsObjectId(), latest);
      EXPECT_EQ(Openers(n), (std::vector<std::string>{"earlier", "val", "val"}));
    } else {
      EXPECT_TRUE(Openers(n).empty()) << n.GetString("updated_by");
    }
  }
  // "finance" leaves "owner" alone.
  Notice("BM1", "finance", t2, "fin2");
  // The older finance notice goes and "fin2" stays, so the count is three again, while the owner
  // notice keeps the three openers it had.
  ASSERT_FALSE(Failed(Route("val", "updatenotification", M{{"BMId", "BM1"}, {"Type", "finance"}})));
  left = Notices();
  ASSERT_EQ(left.size(), 3u);
  for (const M& n : left)
    if (n.GetString("type") == "finance") {
      EXPECT_EQ(n.GetString("updated_by"), "fin2");
      EXPECT_EQ(Openers(n), (std::vector<std::string>{"val"}));
    } else if (n.GetString("bmid") == "BM1") {
      EXPECT_EQ(Openers(n).size(), 3u);
    }
}

// Notices are grouped by metric name, and the latest date decides only within a group. Name A
// would keep "a-new" of 3 March, but Name B comes last and its notice of 2 March is the one that
// remains with the opener.
TEST_F(Validation, NoticesUnderTwoNamesKeepTheMatchOfTheLastGroup) {
  const toolkit::Time t1 = toolkit::Time::Date(2018, 3, 1), t2 = toolkit::Time::Date(2018, 3, 2),
                      t3 = toolkit::Time::Date(2018, 3, 3);
  Notice("BM1", "owner", t1, "a-old", {}, "Name A");
  Notice("BM1", "owner", t3, "a-new", {}, "Name A");
  Notice("BM1", "owner", t2, "b", {}, "Name B");
  ASSERT_FALSE(Failed(Route("val", "updatenotification", M{{"BMId", "BM1"}, {"Type", "owner"}})));
  std::vector<M> left = Notices();
  ASSERT_EQ(left.size(), 1u);
  EXPECT_EQ(left[0].GetString("updated_by"), "b");
  EXPECT_EQ(Openers(left[0]), (std::vector<std::string>{"val"}));
}

// Checks the order of the two writes: the opener is added to the kept notice first, and the others
// are removed afterwards. A failure in between leaves extra notices behind but does not lose the
// opening.
TEST_F(Validation, AFailedRemovalLeavesTheKeptNoticeWithTheUser) {
  const toolkit::Time t1 = toolkit::Time::Date(2018, 3, 1), t2 = toolkit::Time::Date(2018, 3, 2);
  Notice("BM1", "owner", t1, "old");
  const toolkit::ObjectId latest = Notice("BM1", "owner", t2, "new");
  {
    failing_store::FailOperations fail(failing_store::FailEvery("DELETE", kNotices));
    Answer a = Route("val", "updatenotification", M{{"BMId", "BM1"}, {"Type", "owner"}});
    EXPECT_TRUE(Failed(a)) << a.body;
    // The store's own error text must not reach the answer; "injected" would show that it did.
    EXPECT_EQ(a.body.find("injected"), std::string::npos) << a.body;
  }
  std::vector<M> left = Notices();
  ASSERT_EQ(left.size(), 2u);
  for (const M& n : left)
    EXPECT_EQ(Openers(n), n.Get("_id").AsObjectId() == latest ? std::vector<std::string>{"val"}
                                                              : std::vector<std::string>{});
  // A failed write of the opener changes nothing.
  {
    failing_store::FailOperations fail(failing_store::FailEvery("UPDATE", kNotices));
    EXPECT_TRUE(Failed(Route("val2", "updatenotification", M{{"BMId", "BM1"}, {"Type", "owner"}})));
  }
  // Removal would work at this point, so two remaining rows show that a failed write of the opener
  // ends the request before anything is deleted.
  EXPECT_EQ(Notices().size(), 2u);
}

TEST_F(Validation, ParallelOpeningsRecordEveryUser) {
  const toolkit::Time t1 = toolkit::Time::Date(2018, 3, 1), t2 = toolkit::Time::Date(2018, 3, 2);
  Notice("BM1", "owner", t1, "old");
  Notice("BM1", "owner", t2, "new");
  Notice("BM1", "owner", t1, "older");
  // Fills the session map while only one thread runs, so the threads below merely look their
  // browser up.
  for (int i = 0; i < 10; ++i) As("par" + std::to_string(i));  // signed in before the race
  std::vector<std::thread> threads;
  // A vector of int and not of bool: the packed elements of std::vector<bool> share storage, so
  // threads writing neighbouring ones would race.
  std::vector<int> failed(10, 0);
  for (int i = 0; i < 10; ++i)
    threads.emplace_back([&, i] {
      failed[i] = Failed(Route("par" + std::to_string(i), "updatenotification", M{{"BMId", "BM1"}, {"Type", "owner"}}));
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(std::count(failed.begin(), failed.end(), 1), 0);
  std::vector<M> left = Notices();
  ASSERT_EQ(left.size(), 1u);
  EXPECT_EQ(left[0].GetString("updated_by"), "new");
  std::vector<std::string> openers = Openers(left[0]);
  // The threads append in no fixed order, so the names are sorted before comparing. Sorting as
  // text matches the counting order only while the numbers have one digit; par10 would come before
  // par2.
  std::sort(openers.begin(), openers.end());
  std::vector<std::string> want;
  for (int i = 0; i < 10; ++i) want.push_back("par" + std::to_string(i));
  // Equality covers both ways an append can go wrong: a lost update leaves a name out, a repeated
  // one makes the list longer.
  EXPECT_EQ(openers, want);
}

TEST_F(Validation, OpeningNeedsTheReadRight) {
  Notice("BM1", "owner", toolkit::Time::Date(2018, 3, 1), "one");
  Notice("BM1", "owner", toolkit::Time::Date(2018, 3, 2), "two");
  Answer a = Route("eve", "updatenotification", M{{"BMId", "BM1"}, {"Type", "owner"}});
  EXPECT_TRUE(Failed(a)) << a.body;
  EXPECT_EQ(a.json.AsM().GetString("Message"), "Access denied");
  std::vector<M> left = Notices();
  // The refusal comes before any write: neither is the older notice removed nor an opener added.
  ASSERT_EQ(left.size(), 2u);
  for (const M& n : left) EXPECT_TRUE(Openers(n).empty());
}


// ---- the save, new staged periods and the publish ----

class ValidationSave : public Validation {
 protected:
  // Adds "valu", who may read and update at all three scopes. The access row is built here because
  // Grant sets read rights only. This flag is separate from the one in Validation, whose set-up
  // runs first and prepares the server and the accounts.
  static void SetUpTestSuite() {
    Validation::SetUpTestSuite();
    static bool once = false;
    if (once) return;
    once = true;
    webcb::AccessibilityModel row;
    row.ID = toolkit::ObjectId::New();
    row.RoleID = "CB_VALU";
    row.AccessID = "STAGINGAREA";
    row.AllowStatus = true;
    for (auto* scope : {&row.Global, &row.Region, &row.Country}) scope->Read = scope->Update = true;
    if (auto err = base_->AclCtx->Save(row)) throw std::runtime_error(err.Text());
    AddAccount("valu", {"CB_VALU"});
  }
  // The staged table is emptied by the call to Validation; the table that publishing writes to is
  // emptied here.
  void SetUp() override {
    Validation::SetUp();
    Clear("BusinessMetricsData");
  }
  // A staged row with its own fields; answers its id.
  static toolkit::ObjectId StageRow(const std::string& bmid, const std::string& code, int year, int month, double ytd,
                                    double budget, const std::string& country = "") {
    webcb::BusinessMetricsDataTempModel r = webcb::NewBusinessMetricsDataTempModel();
    r.BMId = bmid;
    r.Period = toolkit::Time::Date(year, month, 1);
    r.Year = year;
    r.CountryCode = code;
    r.Country = country.empty() ? code : country;
    r.ActualYTD = ytd;
    r.Budget = budget;
    // Small fixed line values, different from the 11, 12 and 13 that Line posts, so a test can
    // tell a stored value from a saved one.
    r.Baseline = 1;
    r.FullYearForecast = 2;
    r.Target = 3;
    r.RAG = "GREEN";
    // The flags and the old date are set on purpose: a save that touches the row has to clear the
    // flags and move the date, and an untouched row can be recognised by them.
    r.NABaseline = r.NATarget = true;
    r.UpdatedDate = toolkit::Time::Date(2000, 1, 1);
    auto q = Store()->NewQuery()->From(kStaged)->Insert();
    auto err = q->Exec(M{{"data", Value(&r)}});
    q->Close();
    if (err) throw std::runtime_error(err.Text());
    return r.Id;
  }
  // An empty id answers the whole table. Rows come in the order they are read, and RowAt depends
  // on that when a month has more than one row.
  static std::vector<M> Rows(const std::string& table, const std::string& bmid = "") {
    auto [rows, err] = appshared::ReadAll(Store(), table);
    if (err) throw std::runtime_error(err.Text());
    std::vector<M> out;
    for (auto& r : rows)
      if (bmid.empty() || r.GetString("bmid") == bmid) out.push_back(r);
    return out;
  }
  // The row of the metric, geography and month (an empty map when none).
  static M RowAt(const std::string& table, const std::string& bmid, const std::string& code, int year, int month) {
    for (const M& r : Rows(table, bmid))
      if (r.GetString("countrycode") == code && r.Get("period").AsTime().Equal(toolkit::Time::Date(year, month, 1)))
        return r;
    return M();
  }
  // RowAt stops at the first match and cannot show a duplicate, so tests that care about a second
  // row for the month ask for the count as well.
  static size_t Count(const std::string& table, const std::string& bmid, const std::string& code, int year, int month) {
    size_t n = 0;
    for (const M& r : Rows(table, bmid))
      if (r.GetString("countrycode") == code && r.Get("period").AsTime().Equal(toolkit::Time::Date(year, month, 1))) ++n;
    return n;
  }
  // One metric's save body: its grid lines, the range and the scorecard year.
  static M SaveBody(const std::string& bmid, const List& lines, const std::string& from, const std::string& to,
                    int64_t scYear = kSY) {
    // Empty texts for from and to stand for no range. The heading "Metric " and the id is the name
    // a refusal message is expected to quote.
    return M{{"SCYear", scYear}, {"From", from}, {"To", to},
             {"BMList", Value(List{Value(M{{"BMId", bmid}, {"DataPoint", "Metric " + bmid}, {"Description", ""},
                                          {"DataList", Value(lines)}})})}};
  }
  // A grid line whose month cells come back as loaded (numbers, statuses unchanged) and its line values as
  // numbers; `cells` then sets what the user changed.
  static M Line(const std::string& code, int year, std::vector<std::pair<std::string, Value>> cells = {}) {
    // In a posted grid a number means the cell is as it was loaded, and a text means the user
    // typed it. The month cells here are the number 1, so unless `cells` replaces them, existing
    // rows keep their own month figures; the line values 11, 12 and 13 are stored even as numbers.
    M l{{"CountryCode", code}, {"CountryName", code}, {"BaseLine", 11.0}, {"FullYearForecast", 12.0}, {"Target", 13.0}};
    for (int mo = 1; mo <= 12; ++mo) {
      const std::string p = appshared::PeriodKey(year, mo);
      l.Set(p, 1.0);
      l.Set("Prev" + p, 1.0);
      l.Set("Budget" + p, 1.0);
      l.Set("PrevBudget" + p, 1.0);
      l.Set("RAG" + p, "GREEN");
      l.Set("PrevRAG" + p, "GREEN");
    }
    // Applied last so that these values win. {"Mar2018", "9"} replaces the cell but leaves
    // PrevMar2018 at 1, which is how an edited cell looks when posted.
    for (auto& [k, v] : cells) l.Set(k, v);
    return l;
  }
};

TEST_F(ValidationSave, AnEmptyListWritesOnlyTheAuditEntries) {
  StageRow("BM1", "GLOBAL", 2018, 3, 5, 50);
  auto audits = [] {
    size_t n = 0;
    appshared::PageViewQueue().Flush();  // page views' rows are written behind
    for (const M& row : AclRows("acl_log"))
      if (row.GetString("userid") == "valu" && row.GetString("do") == "Save updated data on Metric Validation") ++n;
    return n;
  };
  const size_t before = audits();
  const List logs{Value(M{{"Whatchanged", "Mar2018"}, {"OldValue", "5"}, {"NewValue", "6"}}),
                  Value(M{{"Whatchanged", "Apr2018"}, {"OldValue", "7"}, {"NewValue", "8"}})};
  Answer a = Route("valu", "save", M{{"SCYear", kSY}, {"BMList", Value(List{})}, {"LogAction", Value(logs)}});
  ASSERT_FALSE(Failed(a)) << a.body;
  // One audit row per entry of LogAction, although no metric was posted.
  EXPECT_EQ(audits(), before + 2);
  EXPECT_EQ(RowAt(kStaged, "BM1", "GLOBAL", 2018, 3).GetFloat64("actualytd"), 5);
}

TEST_F(ValidationSave, TheRangeChoosesTheMonthsEdited) {
  // The stored actual equals the month number, so after a save 99 marks an edited month and any
  // other value an untouched one.
  for (int mo = 1; mo <= 12; ++mo) StageRow("BM1", "GLOBAL", 2018, mo, mo, 10 * mo);
  std::vector<std::pair<std::string, Value>> cells;
  // All twelve months carry an edit in both requests; only the range decides which of them are
  // written.
  for (int mo = 1; mo <= 12; ++mo) cells.push_back({appshared::PeriodKey(2018, mo), Value("99")});
  // To April without From: January to April; the rows of 1 May fall inside the bounds but stay.
  ASSERT_FALSE(Failed(Route("valu", "save", SaveBody("BM1", List{Value(Line("GLOBAL", 2018, cells))}, "", "201804"))));
  for (int mo = 1; mo <= 12; ++mo)
    EXPECT_EQ(RowAt(kStaged, "BM1", "GLOBAL", 2018, mo).GetFloat64("actualytd"), mo <= 4 ? 99 : mo) << mo;
  // No range: the twelve months of the scorecard year.
  ASSERT_FALSE(Failed(Route("valu", "save", SaveBody("BM1", List{Value(Line("GLOBAL", 2018, cells))}, "", ""))));
  for (int mo = 1; mo <= 12; ++mo) EXPECT_EQ(RowAt(kStaged, "BM1", "GLOBAL", 2018, mo).GetFloat64("actualytd"), 99) << mo;
}

TEST_F(ValidationSave, PostedTextsAreStoredByTheValueRule) {
  struct Case {
    const char* what;
    Value cell;
    double ytd;
    bool na;
  };
  // The last case shows the rule from its other side: 77 differs from the stored 5, but it is a
  // number and not a text, so it counts as unchanged.
  const std::vector<Case> cases = {
      {"blanks: not available", Value("   "), kNA, true},
      {"a number with blanks around it", Value(" 12.5 "), 12.5, false},
      {"a number: the stored value stays", Value(77.0), 5, false},
  };
  for (const Case& c : cases) {
    Clear(kStaged);
    StageRow("BM1", "GLOBAL", 2018, 3, 5, 50);
    Answer a = Route("valu", "save", SaveBody("BM1", List{Value(Line("GLOBAL", 2018, {{"Mar2018", c.cell}}))}, "201803", "201803"));
    ASSERT_FALSE(Failed(a)) << c.what << ": " << a.body;
    const M r = RowAt(kStaged, "BM1", "GLOBAL", 2018, 3);
    EXPECT_EQ(r.GetFloat64("actualytd"), c.ytd) << c.what;
    EXPECT_EQ(r.Get("naactual").Bool(), c.na) << c.what;
  }
}

TEST_F(ValidationSave, ATextThatIsNoNumberRefusesTheSaveBeforeAnyWrite) {
  struct Case {
    const char* what;
    std::string key;
  };
  for (const Case& c : std::vector<Case>{{"a month value", "Apr2018"}, {"a budget", "BudgetApr2018"}, {"the baseline", "BaseLine"},
                                         {"the target", "Target"}}) {
    Clear(kStaged);
    StageRow("BM1", "GLOBAL", 2018, 3, 5, 50);
    StageRow("BM1", "US", 2018, 4, 6, 60);
    // The first line holds a valid edit and the second the text that cannot be read. If lines were
    // checked and written one by one, GLOBAL would already be 9 when US is refused; it has to stay
    // 5.
    const List lines{Value(Line("GLOBAL", 2018, {{"Mar2018", Value("9")}})), Value(Line("US", 2018, {{c.key, Value("abc")}}))};
    Answer a = Route("valu", "save", SaveBody("BM1", lines, "201803", "201804"));
    ASSERT_TRUE(Failed(a)) << c.what << ": " << a.body;
    const std::string message = a.json.AsM().GetString("Message");
    // The message leads the user to the cell: it names the metric by its heading, then the line,
    // then the key.
    EXPECT_NE(message.find("Metric BM1"), std::string::npos) << message;
    EXPECT_NE(message.find("line US"), std::string::npos) << message;
    EXPECT_NE(message.find(c.key), std::string::npos) << message;
    EXPECT_EQ(RowAt(kStaged, "BM1", "GLOBAL", 2018, 3).GetFloat64("actualytd"), 5) << c.what;  // the first line neither
    EXPECT_EQ(Rows(kStaged).size(), 2u) << c.what;
  }
}

TEST_F(ValidationSave, LineValuesStatusesAndTotalsOfTheMatchedRows) {
  StageRow("BM1", "GLOBAL", 2018, 3, 5, 50);
  StageRow("BM1", "ASA", 2018, 3, 6, 60, "TOTAL ASA");
  StageRow("BM1", "US", 2018, 3, 7, 70);
  // GLOBAL: numbers and an unchanged status keep the month, the line values and the date are stored.
  const List lines{Value(Line("GLOBAL", 2018)),
                   Value(Line("ASA", 2018, {{"BaseLine", Value("")}, {"RAGMar2018", Value(" AMBER ")}}))};
  ASSERT_FALSE(Failed(Route("valu", "save", SaveBody("BM1", lines, "201803", "201803"))));
  const M g = RowAt(kStaged, "BM1", "GLOBAL", 2018, 3);
  EXPECT_EQ(g.GetFloat64("actualytd"), 5);
  EXPECT_EQ(g.GetFloat64("budget"), 50);
  EXPECT_EQ(g.GetString("rag"), "GREEN");
  EXPECT_EQ(g.GetFloat64("baseline"), 11);
  EXPECT_EQ(g.GetFloat64("fullyearforecast"), 12);
  EXPECT_EQ(g.GetFloat64("target"), 13);
  // The row was staged with both flags set; saving a number as baseline and target clears them.
  EXPECT_FALSE(g.Get("nabaseline").Bool());
  EXPECT_FALSE(g.Get("natarget").Bool());
  EXPECT_TRUE(toolkit::Time::Date(2001, 1, 1).Before(g.Get("updateddate").AsTime()));
  const M asa = RowAt(kStaged, "BM1", "ASA", 2018, 3);
  // The row was staged as "TOTAL ASA"; saving stores the bare code as its country. The status
  // posted with blanks around it is trimmed.
  EXPECT_EQ(asa.GetString("country"), "ASA");
  EXPECT_EQ(asa.GetString("rag"), "AMBER");
  // An emptied baseline is stored as the marker.
  EXPECT_EQ(asa.GetFloat64("baseline"), kNA);
  EXPECT_TRUE(asa.Get("nabaseline").Bool());  // a marker leaves the flag as stored
  const M us = RowAt(kStaged, "BM1", "US", 2018, 3);
  EXPECT_EQ(us.GetFloat64("baseline"), 1);  // no line of its country: untouched
  EXPECT_TRUE(us.Get("updateddate").AsTime().Equal(toolkit::Time::Date(2000, 1, 1)));
}

TEST_F(ValidationSave, AnotherYearEditsTheRowsOfTheChainedOrThePostedId) {
  StageRow("BM0", "GLOBAL", 2017, 1, 5, 50);
  StageRow("BM1", "GLOBAL", 2017, 1, 6, 60);
  StageRow("BM1", "GLOBAL", 2019, 1, 7, 70);
  ASSERT_FALSE(Failed(Route("valu", "save", SaveBody("BM1", List{Value(Line("GLOBAL", 2017, {{"Jan2017", Value("1.5")}}))},
                                                     "201701", "201701"))));
  EXPECT_EQ(RowAt(kStaged, "BM0", "GLOBAL", 2017, 1).GetFloat64("actualytd"), 1.5);
  EXPECT_EQ(RowAt(kStaged, "BM1", "GLOBAL", 2017, 1).GetFloat64("actualytd"), 6);
  // The fixture saves categories for 2017 and 2018 only, so there is no chain to follow into 2019
  // and the rows are looked up under the posted id itself.
  ASSERT_FALSE(Failed(Route("valu", "save", SaveBody("BM1", List{Value(Line("GLOBAL", 2019, {{"Jan2019", Value("2.5")}}))},
                                                     "201901", "201901"))));
  EXPECT_EQ(RowAt(kStaged, "BM1", "GLOBAL", 2019, 1).GetFloat64("actualytd"), 2.5);
}

TEST_F(ValidationSave, MonthsWithoutARowGetNewStagedRows) {
  webcb::controllers::StagingAreaController staging(base_);
  const toolkit::Time mar = toolkit::Time::Date(2018, 3, 1), apr = toolkit::Time::Date(2018, 4, 1);
  // Called directly on the controller, since the result is not visible over HTTP. The first of
  // equal months stays and the order is kept: March, March, April gives March, April.
  const std::vector<toolkit::Time> months = staging.removeDuplicates({mar, mar, apr});
  ASSERT_EQ(months.size(), 2u);
  EXPECT_TRUE(months[0].Equal(mar));
  EXPECT_TRUE(months[1].Equal(apr));

  StageRow("BM1", "US", 2018, 3, 7, 70);  // has its row: no second one
  // Builds a line with nothing entered for March: the cells, their previous values and the line
  // values are blank, except for the baseline passed in. Blanking comes first so that the baseline
  // can be put back afterwards.
  auto quiet = [](const std::string& code, const std::string& name, Value baseline) {
    M l = Line(code, 2018);
    l.Set("CountryName", name);
    for (const char* k : {"BaseLine", "FullYearForecast", "Target"}) l.Set(k, Value(""));
    l.Set("BaseLine", baseline);
    for (const char* k : {"Mar2018", "PrevMar2018", "BudgetMar2018", "PrevBudgetMar2018"}) l.Set(k, Value(""));
    return l;
  };
  // New rows hold only amounts above zero. The budget -3 of this line and the actual 0 of the next
  // one are stored as the marker, just as a blank is.
  M india = Line("IN", 2018, {{"CountryName", Value("India")}, {"Mar2018", Value("12.5")}, {"BudgetMar2018", Value("-3")}});
  M total = Line("ASA", 2018, {{"CountryName", Value("TOTAL ASA")}, {"Mar2018", Value("0")}, {"BudgetMar2018", Value("")}});
  M global = Line("GLOBAL", 2018, {{"Mar2018", Value("4")}});
  const List lines{Value(global), Value(india), Value(total), Value(Line("US", 2018, {{"Mar2018", Value("8")}})),
                   Value(quiet("CA", "Canada", Value(""))), Value(quiet("ZZ", "Nowhere", Value(5.0)))};
  Answer a = Route("valu", "save", SaveBody("BM1", lines, "201803", "201803"));
  ASSERT_FALSE(Failed(a)) << a.body;
  struct Want {
    std::string code, country, region, major;
    double ytd, budget;
  };
  // India takes its regions from the master. ZZ is unknown there, so its code fills the country
  // and both region fields. GLOBAL gets the budget 1, the number its line posts unedited: a new
  // row has no stored value to keep.
  for (const Want& w : std::vector<Want>{{"GLOBAL", "GLOBAL", "GLOBAL", "GLOBAL", 4, 1},
                                         {"IN", "India", "ASA", "ASA", 12.5, kNA},
                                         {"ASA", "ASA", "ASA", "ASA", kNA, kNA},
                                         {"ZZ", "ZZ", "ZZ", "ZZ", kNA, kNA}}) {
    ASSERT_EQ(Count(kStaged, "BM1", w.code, 2018, 3), 1u) << w.code;
    const M r = RowAt(kStaged, "BM1", w.code, 2018, 3);
    EXPECT_EQ(r.GetString("country"), w.country) << w.code;
    EXPECT_EQ(r.GetString("region"), w.region) << w.code;
    EXPECT_EQ(r.GetString("majorregion"), w.major) << w.code;
    EXPECT_EQ(r.GetFloat64("actualytd"), w.ytd) << w.code;
    EXPECT_EQ(r.GetFloat64("budget"), w.budget) << w.code;
    // The flags are false even on rows whose actual or budget is the marker, so on a new row they
    // do not tell whether a figure is available.
    for (const char* flag : {"nabaseline", "naactual", "natarget", "nabudget"}) EXPECT_FALSE(r.Get(flag).Bool()) << w.code << flag;
    EXPECT_EQ(r.GetString("businessname"), "COMMERCIAL BANKING");
    EXPECT_EQ(r.GetString("createdby"), "valu");
    EXPECT_EQ(r.Get("scid").Float(), 1);
  }
  // A baseline alone is enough to create the row. Canada's line is blank throughout and gets none.
  EXPECT_EQ(RowAt(kStaged, "BM1", "ZZ", 2018, 3).GetFloat64("baseline"), 5);
  EXPECT_EQ(Count(kStaged, "BM1", "US", 2018, 3), 1u);
  EXPECT_EQ(RowAt(kStaged, "BM1", "US", 2018, 3).GetFloat64("actualytd"), 8);
  EXPECT_EQ(Count(kStaged, "BM1", "CA", 2018, 3), 0u);  // nothing new on its line
}

// Existing rows are updated before missing months are added, and only the adding needs the
// metric's category. So this save fails half way, and what was updated by then is not undone.
TEST_F(ValidationSave, AMetricMissingFromTheCategoriesGetsNoNewRow) {
  StageRow("BM9", "US", 2018, 3, 7, 70);
  const List lines{Value(Line("US", 2018, {{"Mar2018", Value("8")}})), Value(Line("GLOBAL", 2018, {{"Mar2018", Value("4")}}))};
  Answer a = Route("valu", "save", SaveBody("BM9", lines, "201803", "201803"));
  ASSERT_TRUE(Failed(a)) << a.body;
  EXPECT_NE(a.json.AsM().GetString("Message").find("not in the categories"), std::string::npos) << a.body;
  EXPECT_EQ(RowAt(kStaged, "BM9", "US", 2018, 3).GetFloat64("actualytd"), 8);  // updated before, kept
  EXPECT_EQ(Count(kStaged, "BM9", "GLOBAL", 2018, 3), 0u);
}

TEST_F(ValidationSave, PublishCopiesTheRangeWithRemainingBudgets) {
  for (int mo = 1; mo <= 7; ++mo) StageRow("BM1", "US", 2018, mo, mo, 10 * mo);
  // BM3 has no staged rows; publishing it together with BM1 is no error.
  Answer a = Route("valu", "publish", M{{"SCYear", kSY}, {"From", "201803"}, {"To", "201806"},
                                        {"BMList", Value(List{Value(M{{"BMId", "BM1"}}), Value(M{{"BMId", "BM3"}})})}});
  ASSERT_FALSE(Failed(a)) << a.body;
  for (int mo = 1; mo <= 7; ++mo) EXPECT_EQ(Count("BusinessMetricsData", "BM1", "US", 2018, mo), mo >= 3 && mo <= 6 ? 1u : 0u) << mo;
  const M jun = RowAt("BusinessMetricsData", "BM1", "US", 2018, 6);
  EXPECT_EQ(jun.GetFloat64("actualytd"), 6);
  EXPECT_EQ(jun.GetFloat64("remainingbudget"), 0);
  // The budget of June, the last month published, less that of March: 60 - 30 = 30. July has 70
  // but lies outside the range and does not count.
  EXPECT_EQ(RowAt("BusinessMetricsData", "BM1", "US", 2018, 3).GetFloat64("remainingbudget"), 30);
  // No range: the twelve months of the scorecard year.
  ASSERT_FALSE(Failed(Route("valu", "publish", M{{"SCYear", kSY}, {"BMList", Value(List{Value(M{{"BMId", "BM1"}})})}})));
  // Seven and not eleven: March to June are published again into the rows they already have, and
  // January, February and July are added.
  EXPECT_EQ(Rows("BusinessMetricsData", "BM1").size(), 7u);
}

TEST_F(ValidationSave, RemainingBudgetsReckonFromTheLatestBudgetedMonth) {
  struct Case {
    const char* what;
    std::vector<double> budgets;  // January to April, kNA: not available
    std::vector<double> remaining;
  };
  // Each month gets the latest available budget less its own: with 40 in April, January has 40 -
  // 10 = 30. If April is not available, March's 30 is the base and January has 20. A month without
  // a budget gets 0 and not the marker.
  const std::vector<Case> cases = {
      {"all budgeted", {10, 20, 30, 40}, {30, 20, 10, 0}},
      {"April not available", {10, 20, 30, kNA}, {20, 10, 0, 0}},
      {"none budgeted", {kNA, kNA, kNA, kNA}, {0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    Clear(kStaged);
    Clear("BusinessMetricsData");
    for (int mo = 1; mo <= 4; ++mo) StageRow("BM1", "US", 2018, mo, mo, c.budgets[size_t(mo - 1)]);
    ASSERT_FALSE(Failed(Route("valu", "publish", M{{"SCYear", kSY}, {"From", "201801"}, {"To", "201804"},
                                                   {"BMList", Value(List{Value(M{{"BMId", "BM1"}})})}})));
    for (int mo = 1; mo <= 4; ++mo) {
      const M r = RowAt("BusinessMetricsData", "BM1", "US", 2018, mo);
      EXPECT_EQ(r.GetFloat64("remainingbudget"), c.remaining[size_t(mo - 1)]) << c.what << " " << mo;
      // Adding 0.0 turns the -0.0 of a zero remainder into 0.0. The two compare equal, so this
      // only keeps a failure message readable.
      EXPECT_EQ(r.GetFloat64("remainingbudgetopposite"), -c.remaining[size_t(mo - 1)] + 0.0) << c.what << " " << mo;
    }
  }
}

TEST_F(ValidationSave, PublishReplacesTheFirstLiveRowUnderItsIdAndKeepsItOnAFailure) {
  StageRow("BM1", "US", 2018, 3, 33, 30);
  StageRow("BM0", "GLOBAL", 2017, 2, 21, 20);
  auto live = [](const std::string& bmid, const std::string& code, int year, int month, double ytd) {
    webcb::BusinessMetricsDataModel r = webcb::NewBusinessMetricsDataModel();
    r.BMId = bmid;
    r.CountryCode = r.Country = code;
    r.Period = toolkit::Time::Date(year, month, 1);
    r.Year = year;
    r.ActualYTD = ytd;
    auto q = Store()->NewQuery()->From("BusinessMetricsData")->Insert();
    auto err = q->Exec(M{{"data", Value(&r)}});
    q->Close();
    if (err) throw std::runtime_error(err.Text());
    return r.Id;
  };
  // Two live rows for the same month, told apart by their actuals 1 and 2. Publishing may replace
  // only the one read first and has to leave the other as it is.
  const toolkit::ObjectId first = live("BM1", "US", 2018, 3, 1), second = live("BM1", "US", 2018, 3, 2);
  const M body{{"SCYear", kSY}, {"From", "201803"}, {"To", "201803"}, {"BMList", Value(List{Value(M{{"BMId", "BM1"}})})}};
  {
    // The first save to the live table fails. Both rows are still there afterwards, so the old row
    // is not deleted ahead of writing its replacement.
    failing_store::FailOperations fail(failing_store::FailNth("SAVE", "BusinessMetricsData", 1));
    EXPECT_TRUE(Failed(Route("valu", "publish", body)));
  }
  EXPECT_EQ(Count("BusinessMetricsData", "BM1", "US", 2018, 3), 2u);
  // The second round shows that publishing again changes nothing: the first row keeps its id with
  // the staged 33, the other keeps 2, and no third row appears.
  for (int round = 0; round < 2; ++round) {
    ASSERT_FALSE(Failed(Route("valu", "publish", body)));
    ASSERT_EQ(Count("BusinessMetricsData", "BM1", "US", 2018, 3), 2u) << round;
    for (const M& r : Rows("BusinessMetricsData", "BM1"))
      EXPECT_EQ(r.GetFloat64("actualytd"), r.Get("_id").AsObjectId() == first ? 33 : 2) << round;
  }
  (void)second;
  // An earlier year follows the chain.
  ASSERT_FALSE(Failed(Route("valu", "publish", M{{"SCYear", kSY}, {"From", "201702"}, {"To", "201702"},
                                                 {"BMList", Value(List{Value(M{{"BMId", "BM1"}})})}})));
  // BM1 was posted, but the 2017 row is found and published under BM0.
  EXPECT_EQ(RowAt("BusinessMetricsData", "BM0", "GLOBAL", 2017, 2).GetFloat64("actualytd"), 21);
}

TEST_F(ValidationSave, SaveAndPublishNeedTheUpdateRight) {
  StageRow("BM1", "GLOBAL", 2018, 3, 5, 50);
  for (const char* route : {"save", "publish"}) {
    // The account can read at every scope, so the refusal comes from the missing update right
    // alone. Neither the staged row nor the live table is changed by it.
    Answer a = Route("val", route, SaveBody("BM1", List{Value(Line("GLOBAL", 2018, {{"Mar2018", Value("9")}}))}, "201803", "201803"));
    EXPECT_TRUE(Failed(a)) << route;
    EXPECT_EQ(a.json.AsM().GetString("Message"), "Access denied") << route;
  }
  EXPECT_EQ(RowAt(kStaged, "BM1", "GLOBAL", 2018, 3).GetFloat64("actualytd"), 5);
  EXPECT_TRUE(Rows("BusinessMetricsData").empty());
}

}  // namespace
}  // namespace webcb_scorecard_test
