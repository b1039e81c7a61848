// The publish of the metric validation page over HTTP against the embedded store, and the rebuild of
// the scorecard periods it runs.
#include <gtest/gtest.h>

#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <ctime>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "apps/duv-ev/models/metric_data.h"
#include "dalven/cursor.h"
#include "dalven/filter.h"
#include "dalven/query.h"
#include "failing_store/failing_store.h"
#include "scorecard_support.h"
#include "toolkit/json.h"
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

// Checks, through HTTP requests to the test server, that staged metric rows become published rows
// and that the scorecard periods are then rebuilt from them. A test stages rows straight in the
// store, logs in, posts the publish request and reads the published, period and audit collections
// back. SetUp empties the collections whose rows are counted, while audit checks compare counts
// taken before and after. Some tests make a chosen store operation fail. The crash test runs two
// child processes over one folder: the first is killed during the publish, the second examines
// what is left.
constexpr double kPubNA = 130895111188.0;
constexpr int kPubSY = 2017;

class StagingPublishTest : public ScorecardTest {
 protected:
  // The categories of the neighbouring years are cleared too, because a metric can be chained to
  // one of another year and a leftover category of 2018 could change what a request means. BM2 is
  // the letters metric; BM1 and BM3 keep the default numeric type.
  void SetUp() override {
    for (const char* t : {"BusinessMetricsDataTemp", "BusinessMetricsData", "ScorecardPeriod"}) Clear(Table(t));
    for (int y : {kPubSY - 1, kPubSY, kPubSY + 1}) Clear(YearTable(y, "BusinessDriverL1"));
    duvev::BusinessMetric num = Metric("BM1");
    num.DataPoint = "Deposits";
    duvev::BusinessMetric abc = Metric("BM2", "ABC");
    abc.DataPoint = "Grade";
    SaveCategory(kPubSY, Category(1, "C1", 1, {num, abc, Metric("BM3")}));
  }
  // To and From are texts like "201703". Either may be empty, which leaves that end of the range
  // open. scYear names the scorecard year whose categories are used and can differ from the year
  // of the data.
  static Answer Publish(Browser& b, const List& metrics, const std::string& to = "", const std::string& from = "",
                        int scYear = kPubSY) {
    return Post(b, "/duv-ev/stagingarea/publish",
                Json(M{{"SCYear", scYear}, {"To", to}, {"From", from}, {"BMList", Value(metrics)}, {"Key", Key()}}));
  }
  static Value Entry(const std::string& bmid, const std::string& type = "NUMERIC") {
    return Value(M{{"BMId", bmid}, {"MetricType", type}});
  }
  static bool Failed(const Answer& a) { return !a.json.IsMap() || a.json.AsM().Get("IsError").Bool(); }
  // Writes one staged row without the save route. Country is set to the code itself, which is why
  // period ids later read "2017|AA|BM1". The budget defaults to the marker and NABudget follows
  // from it: 300 gives false, kPubNA gives true.
  static duvev::BusinessMetricsDataTempModel Stage(const std::string& bmid, const std::string& code, int year, int month,
                                                   double ytd, double budget = kPubNA,
                                                   const std::string& name = "Deposits") {
    duvev::BusinessMetricsDataTempModel r = duvev::NewBusinessMetricsDataTempModel();
    r.BMId = bmid;
    r.BusinessMetric = name;
    r.CountryCode = code;
    r.Country = code;
    r.MajorRegion = r.Region = code == "GLOBAL" ? "GLOBAL" : "AME";
    r.Period = toolkit::Time::Date(year, month, 1);
    r.Year = year;
    r.ActualYTD = ytd;
    r.ActualYTDStr = "L" + std::to_string(month);
    r.Budget = budget;
    r.NABudget = budget == kPubNA;
    auto q = app_->NewQuery()->From(Table("BusinessMetricsDataTemp"))->Insert();
    q->Exec(M{{"data", Value(&r)}});
    q->Close();
    return r;
  }
  static std::vector<duvev::BusinessMetricsDataModel> Published(const std::string& bmid = "") {
    std::vector<duvev::BusinessMetricsDataModel> rows;
    auto q = app_->NewQuery()->From(Table("BusinessMetricsData"));
    if (!bmid.empty()) q->Where(dalven::Eq("bmid", bmid));
    auto [cur, err] = q->Cursor();
    if (!err && cur) cur->Fetch(&rows, 0, true);
    q->Close();
    return rows;
  }
  // Turns a period into the number a request would write: March 2017 is 3 + 100 * 2017 = 201703.
  // As a set it shows which months exist, not how many rows each has.
  static std::set<int> Months(const std::vector<duvev::BusinessMetricsDataModel>& rows) {
    std::set<int> out;
    for (const auto& r : rows) out.insert(r.Period.UTC().Month() + 100 * r.Period.UTC().Year());
    return out;
  }
  // The result points into the caller's vector and is valid only as long as that vector lives.
  // Null means no row of the code at exactly the month's start. Of duplicates the first is
  // returned, so tests for single rows also check the size.
  static const duvev::BusinessMetricsDataModel* At(const std::vector<duvev::BusinessMetricsDataModel>& rows,
                                                   const std::string& code, int year, int month) {
    for (const auto& r : rows)
      if (r.CountryCode == code && r.Period.Equal(toolkit::Time::Date(year, month, 1))) return &r;
    return nullptr;
  }
  static std::vector<duvev::ScorecardPeriod> Periods() {
    std::vector<duvev::ScorecardPeriod> rows;
    auto q = app_->NewQuery()->From(Table("ScorecardPeriod"));
    auto [cur, err] = q->Cursor();
    if (!err && cur) cur->Fetch(&rows, 0, true);
    q->Close();
    return rows;
  }
  // SetUp does not empty the log, so this count has meaning only as a difference within one test.
  static size_t AuditRows() {
    std::vector<M> rows;
    auto q = acl_->NewQuery()->From("acl_log")->Where(dalven::Eq("do", "Publish to Scorecard"));
    auto [cur, err] = q->Cursor();
    if (!err && cur) cur->Fetch(&rows, 0, true);
    q->Close();
    return rows.size();
  }
};

TEST_F(StagingPublishTest, RangesOfTheRequest) {
  for (int m = 1; m <= 12; ++m) Stage("BM1", "GLOBAL", kPubSY, m, m);
  // January 2018 is staged but expected in no case, so a publish that ran past the scorecard year
  // would show up as 201801.
  Stage("BM1", "GLOBAL", kPubSY + 1, 1, 99);
  Browser b = Login("dora");
  Answer none = Publish(b, List{});
  ASSERT_FALSE(Failed(none)) << none.body;
  EXPECT_EQ(none.json.AsM().Get("Data").AsM().Len(), 0u);
  EXPECT_TRUE(Published().empty());
  EXPECT_TRUE(Periods().empty());
  // An open end falls back to the year's own bound: To 201703 alone starts at January, From 201711
  // alone runs to December. The last case crosses the turn of the year. Rows for November 2017 to
  // January 2018 are staged inside it, yet nothing is expected, because month 11 lies after month
  // 2.
  struct Case {
    const char* to;
    const char* from;
    std::set<int> months;
  } cases[] = {
      {"", "", {201701, 201702, 201703, 201704, 201705, 201706, 201707, 201708, 201709, 201710, 201711, 201712}},
      {"201703", "", {201701, 201702, 201703}},
      {"", "201711", {201711, 201712}},
      {"201802", "201711", {}},
  };
  for (const auto& c : cases) {
    Clear(Table("BusinessMetricsData"));
    Answer a = Publish(b, List{Entry("BM1")}, c.to, c.from);
    ASSERT_FALSE(Failed(a)) << a.body;
    EXPECT_EQ(Months(Published()), c.months) << c.to << "/" << c.from;
  }
}

TEST_F(StagingPublishTest, RepublishKeepsOneRowAndOtherMetricsRows) {
  Stage("BM1", "GLOBAL", kPubSY, 3, 10);
  Stage("BM1", "AA", kPubSY, 3, 11);
  // Another metric with the same name, month and code; and a stale second row of BM1.
  duvev::BusinessMetricsDataModel other = duvev::NewBusinessMetricsDataModel();
  other.BMId = "BM9";
  other.BusinessMetric = "Deposits";
  other.CountryCode = "AA";
  other.Period = toolkit::Time::Date(kPubSY, 3, 1);
  SaveRow(other);
  Browser b = Login("dora");
  ASSERT_FALSE(Failed(Publish(b, List{Entry("BM1")}, "201703", "201703")));
  std::vector<duvev::BusinessMetricsDataModel> first = Published("BM1");
  ASSERT_EQ(first.size(), 2u);
  // Copying a published row and changing only its id makes a second row for the same metric, month
  // and code. The next publish has to bring the three rows back to two.
  duvev::BusinessMetricsDataModel stale = first[0];
  stale.Id = toolkit::ObjectId::New();
  SaveRow(stale);
  Clear(Table("ScorecardPeriod"));
  ASSERT_FALSE(Failed(Publish(b, List{Entry("BM1")}, "201703", "201703")));
  std::vector<duvev::BusinessMetricsDataModel> second = Published("BM1");
  ASSERT_EQ(second.size(), 2u);
  // Ids must survive a repeat: new values are stored under the id of the row already there. For
  // the doubled geography the id of the earlier row has to win over that of its copy.
  for (const auto& r : first) {
    const auto* again = At(second, r.CountryCode, kPubSY, 3);
    ASSERT_TRUE(again) << r.CountryCode;
    EXPECT_EQ(again->Id, r.Id);
  }
  ASSERT_EQ(Published("BM9").size(), 1u);  // another metric's row stays
  // The rebuild ran for the published year.
  std::set<std::string> ids;
  for (const auto& p : Periods()) ids.insert(p.Id);
  EXPECT_EQ(ids, (std::set<std::string>{"2017|GLOBAL|BM1", "2017|AA|BM1"}));
}

TEST_F(StagingPublishTest, RemainingBudgets) {
  // AA: December 1200, March 300. BB: its latest month without a budget, November 500, October 200.
  // CC (after BB): no budget at all. An "ABC" metric: 0 and 0.
  Stage("BM1", "AA", kPubSY, 12, 1, 1200);
  Stage("BM1", "AA", kPubSY, 3, 1, 300);
  Stage("BM1", "BB", kPubSY, 12, 1);
  Stage("BM1", "BB", kPubSY, 11, 1, 500);
  Stage("BM1", "BB", kPubSY, 10, 1, 200);
  Stage("BM1", "CC", kPubSY, 12, 1);
  Stage("BM1", "CC", kPubSY, 11, 1);
  // These are the budgets of BM1's AA rows, so treating the letters metric as numeric would give
  // 900 in March instead of 0.
  Stage("BM2", "AA", kPubSY, 12, kPubNA, 1200, "Grade");
  Stage("BM2", "AA", kPubSY, 3, kPubNA, 300, "Grade");
  Browser b = Login("dora");
  Answer a = Publish(b, List{Entry("BM1"), Entry("BM2", "ABC")});
  ASSERT_FALSE(Failed(a)) << a.body;
  std::vector<duvev::BusinessMetricsDataModel> rows = Published("BM1");
  // The remaining budget is that of the latest month that has one, minus the month's own; the
  // opposite is its negative. AA in March: 1200 - 300 = 900. BB falls back from December to
  // November's 500, so October gets 500 - 200 = 300 and December, without a budget, the full 500.
  // CC expects 0 and would show 500 if BB's figure were carried over.
  struct Case {
    const char* code;
    int month;
    double remaining, opposite;
  } cases[] = {
      {"AA", 3, 900, -900}, {"AA", 12, 0, 0},  {"BB", 12, 500, -500}, {"BB", 11, 0, 0},
      {"BB", 10, 300, -300}, {"CC", 12, 0, 0}, {"CC", 11, 0, 0},
  };
  for (const auto& c : cases) {
    const auto* r = At(rows, c.code, kPubSY, c.month);
    ASSERT_TRUE(r) << c.code << c.month;
    EXPECT_EQ(r->RemainingBudget, c.remaining) << c.code << c.month;
    EXPECT_EQ(r->RemainingBudgetOpposite, c.opposite) << c.code << c.month;
  }
  for (const auto& r : Published("BM2")) {
    EXPECT_EQ(r.RemainingBudget, 0);
    EXPECT_EQ(r.RemainingBudgetOpposite, 0);
  }
  // "abc" is no "ABC": its rows are numeric ones.
  Stage("BM3", "AA", kPubSY, 12, 1, 1200);
  Stage("BM3", "AA", kPubSY, 3, 1, 300);
  ASSERT_FALSE(Failed(Publish(b, List{Entry("BM3", "abc")})));
  EXPECT_EQ(At(Published("BM3"), "AA", kPubSY, 3)->RemainingBudget, 900);
}

TEST_F(StagingPublishTest, EveryGeographyIsPublishedAndStagedRowsStayAsTheyWere) {
  // Rows as a staging save leaves them.
  for (const char* code : {"GLOBAL", "AME", "AA"}) Stage("BM1", code, kPubSY, 5, 3, 7);
  // Each row becomes its JSON text, so a change in any serialised field is noticed. The set makes
  // the comparison independent of the order in which the store returns the rows.
  auto dump = [] {
    std::set<std::string> out;
    for (const auto& r : Rows(Table("BusinessMetricsDataTemp"))) out.insert(toolkit::JsonString(Value(r)));
    return out;
  };
  const std::set<std::string> before = dump();
  Browser b = Login("dora");
  ASSERT_FALSE(Failed(Publish(b, List{Entry("BM1"), Entry("BM3")}, "201705", "201705")));
  std::vector<duvev::BusinessMetricsDataModel> rows = Published("BM1");
  EXPECT_EQ(rows.size(), 3u);
  for (const char* code : {"GLOBAL", "AME", "AA"}) {
    const auto* r = At(rows, code, kPubSY, 5);
    ASSERT_TRUE(r) << code;
    EXPECT_EQ(r->ActualYTD, 3);
    EXPECT_EQ(r->Budget, 7);
    EXPECT_EQ(r->MajorRegion, std::string(code) == "GLOBAL" ? "GLOBAL" : "AME");
  }
  EXPECT_EQ(dump(), before);
}

TEST_F(StagingPublishTest, MetricsWithoutRowsAndAnotherYear) {
  // BM3 has no staged rows but published ones: it still takes part in the rebuild.
  duvev::BusinessMetricsDataModel old = duvev::NewBusinessMetricsDataModel();
  old.BMId = "BM3";
  old.Country = old.CountryCode = "GLOBAL";
  old.Year = kPubSY;
  old.Period = toolkit::Time::Date(kPubSY, 2, 1);
  old.ActualYTD = 4;
  SaveRow(old);
  Stage("BM1", "GLOBAL", kPubSY, 2, 8);
  // The next scorecard year's metric BM5 is BM1 of this year.
  duvev::BusinessMetric next = Metric("BM5");
  // ChainId ties BM5 of 2018 to BM1 of 2017. The request names BM5 under 2018 but asks for data of
  // 2017, so the staged rows have to be looked up as BM1.
  next.ChainId = "BM1";
  SaveCategory(kPubSY + 1, Category(1, "C1", 1, {next}));
  Browser b = Login("dora");
  // The data year comes from To, and with From empty the range is January to February 2017. BM3 is
  // not in the 2018 category, but its published February row, which has a value, is enough for a
  // period.
  Answer a = Publish(b, List{Entry("BM5"), Entry("BM3")}, "201702", "", kPubSY + 1);
  ASSERT_FALSE(Failed(a)) << a.body;
  EXPECT_EQ(Published("BM1").size(), 1u);
  EXPECT_TRUE(Published("BM5").empty());
  std::set<std::string> ids;
  for (const auto& p : Periods()) ids.insert(p.Id);
  EXPECT_EQ(ids, (std::set<std::string>{"2017|GLOBAL|BM1", "2017|GLOBAL|BM3"}));
}

TEST_F(StagingPublishTest, FailuresKeepWhatWasPublished) {
  Stage("BM1", "AA", kPubSY, 1, 1);
  Stage("BM1", "BB", kPubSY, 1, 2);
  Browser b = Login("dora");
  {
    // The second save fails after the first has gone through, so one geography is stored. There is
    // no rollback: a failed publish leaves the rows it has finished. The failure object lives in
    // this block, and the reads below run without it.
    failing_store::FailOperations fail(failing_store::FailNth("SAVE", Table("BusinessMetricsData"), 2));
    Answer a = Publish(b, List{Entry("BM1")});
    EXPECT_TRUE(Failed(a)) << a.body;
  }
  ASSERT_EQ(Published("BM1").size(), 1u);
  EXPECT_EQ(Published("BM1")[0].CountryCode, "AA");
  {
    // AA is published twice: the row is saved under the first one's id, then the removal of the other
    // fails; BB is not reached.
    duvev::BusinessMetricsDataModel stale = Published("BM1")[0];
    stale.Id = toolkit::ObjectId::New();
    SaveRow(stale);
    failing_store::FailOperations fail(failing_store::FailNth("DELETE", Table("BusinessMetricsData"), 1));
    Answer a = Publish(b, List{Entry("BM1")});
    EXPECT_TRUE(Failed(a)) << a.body;
  }
  // The count alone would also fit one row of AA and one of BB, as at the end of the test, so the
  // codes are checked as well.
  EXPECT_EQ(Published("BM1").size(), 2u);
  for (const auto& r : Published("BM1")) EXPECT_EQ(r.CountryCode, "AA");
  {
    // Here the rows are saved and the period rebuild fails. The answer is still an error, but its
    // message has to say that the rows were published, since they stay.
    failing_store::FailOperations fail(failing_store::FailNth("SAVE", Table("ScorecardPeriod"), 1));
    Answer a = Publish(b, List{Entry("BM1")});
    ASSERT_TRUE(Failed(a)) << a.body;
    EXPECT_NE(a.json.AsM().GetString("Message").find("were published"), std::string::npos) << a.body;
  }
  EXPECT_EQ(Published("BM1").size(), 2u);  // AA once (its copy removed) and BB
  EXPECT_TRUE(At(Published("BM1"), "BB", kPubSY, 1));
}

TEST_F(StagingPublishTest, BadBodiesAndRights) {
  Stage("BM1", "AA", kPubSY, 1, 1);
  Browser b = Login("dora");
  const size_t before = AuditRows();
  // The key travels in the query because the body cannot be parsed and so cannot supply it. It is
  // escaped since it becomes part of a URL.
  Answer bad = Post(b, "/duv-ev/stagingarea/publish?key=" + wefta::PathEscape(Key()), "{oops");
  EXPECT_TRUE(Failed(bad)) << bad.body;
  EXPECT_FALSE(bad.json.AsM().GetString("Message").empty());
  EXPECT_EQ(AuditRows(), before);  // refused before the publish is recorded
  Browser none;
  EXPECT_EQ(Publish(none, List{Entry("BM1")}).status, 307);
  Browser ann = Login("ann");
  Answer denied = Publish(ann, List{Entry("BM1")});
  EXPECT_TRUE(Failed(denied));
  EXPECT_EQ(denied.json.AsM().GetString("Message"), "Access denied");
  EXPECT_EQ(AuditRows(), before);
  EXPECT_TRUE(Published().empty());
}

TEST_F(StagingPublishTest, TheScorecardGridAnswersThePublishedMonth) {
  Stage("BM1", "GLOBAL", kPubSY, 2, 40);
  Stage("BM1", "GLOBAL", kPubSY, 4, 64.5);
  Browser b = Login("dora");
  // With To at April both February (40) and April (64.5) are published. The grid has to show the
  // latest month's value, neither the first one nor a sum of 104.5.
  ASSERT_FALSE(Failed(Publish(b, List{Entry("BM1")}, "201704")));
  Answer a = Call(b, "getdata", Json(M{{"SCYear", kPubSY}, {"Key", Key()}}));
  ASSERT_FALSE(Failed(a)) << a.body;
  List grid = Grid(a);
  ASSERT_FALSE(grid.empty()) << a.body;
  // Without this flag the loops below would pass when BM1 is missing from both lists, since no
  // check inside them would run.
  bool seen = false;
  for (const auto& under : {"BusinessMetric", "BusinessMetricMBR"})
    for (const auto& m : grid[0].AsM().Get(under).Items())
      if (m.AsM().GetString("Id") == "BM1" || m.AsM().GetString("id") == "BM1") {
        seen = true;
        EXPECT_EQ(m.AsM().GetFloat64("CurrentYTDValue"), 64.5) << under << " " << a.body;
        EXPECT_EQ(m.AsM().GetString("CurrentPeriodStr"), "20170401") << under;
      }
  EXPECT_TRUE(seen) << a.body;
}

// Rows as the page's save leaves them: the grid edited and saved, then published.
TEST_F(StagingPublishTest, PublishesWhatTheSaveStored) {
  Clear(Table("Region"));
  Insert(Table("Region"), M{{"_id", Value(toolkit::ObjectId::New())}, {"Major_Region", "AME"}, {"Country", "Alpha"},
                            {"CountryCode", "AA"}, {"isdeleted", false}});
  const std::string access = "SS_APP_" + kAppA + "_METRICVALIDATION";
  auto q = acl_->NewQuery()->From("acl_accessibility")->Where(dalven::Eq("accessid", access))->Delete();
  q->Exec(M());
  q->Close();
  auto scope = Value(M{{"read", true}, {"update", true}});
  InsertAcl("acl_accessibility", M{{"_id", Value(toolkit::ObjectId::New())}, {"roleid", "SS_APP_" + kAppA + "_ADMIN"},
                                   {"accessid", access}, {"allowstatus", true}, {"global", scope},
                                   {"region", scope}, {"country", scope}});
  Browser b = Login("dora");
  auto post = [&](const std::string& route, const M& body) {
    M full = body;
    full.Set("Key", Key());
    return Post(b, "/duv-ev/stagingarea/" + route, Json(full));
  };
  const M entry{{"BMId", "BM1"}, {"MetricType", "NUMERIC"}, {"DataPoint", "Deposits"}, {"Description", ""}};
  M first = entry;
  // An empty grid is still worth saving: the save creates the metric's missing rows of the year,
  // which getdatalist can then return for editing.
  first.Set("DataList", Value(List{}));
  ASSERT_FALSE(Failed(post("save", M{{"SCYear", kPubSY}, {"BMList", Value(List{Value(first)})}})));
  Answer grid = post("getdatalist", M{{"SCYear", kPubSY}, {"BMID", "BM1"}, {"To", "201704"}, {"From", "201704"}});
  List rows = grid.json.AsM().Get("Data").Items();
  for (auto& r : rows) {
    M m = r.AsM();
    // The page sends a cell's former value under a "Prev" key. It has to be copied before the cell
    // is overwritten, or both would hold the new text.
    m.Set("PrevApr2017", m.Get("Apr2017"));
    m.Set("Apr2017", m.GetString("CountryCode") == "AA" ? "12" : "3");
    m.Set("BudgetApr2017", "10");
  }
  M edited = entry;
  edited.Set("DataList", Value(rows));
  ASSERT_FALSE(Failed(post("save", M{{"SCYear", kPubSY}, {"To", "201704"}, {"From", "201704"},
                                     {"BMList", Value(List{Value(edited)})}})));
  ASSERT_FALSE(Failed(Publish(b, List{Entry("BM1")}, "201704", "201704")));
  std::vector<duvev::BusinessMetricsDataModel> published = Published("BM1");
  EXPECT_EQ(published.size(), 3u);  // GLOBAL, AA and AME
  const auto* aa = At(published, "AA", kPubSY, 4);
  ASSERT_TRUE(aa);
  EXPECT_EQ(aa->ActualYTD, 12);
  EXPECT_EQ(aa->Country, "Alpha");
  // April is the only month with a budget, so it is its own reference: 10 - 10 = 0.
  EXPECT_EQ(aa->RemainingBudget, 0);
  EXPECT_TRUE(At(published, "GLOBAL", kPubSY, 4));
}

// The rebuild itself over seeded published rows, in UTC and in a zone east of it.
TEST_F(StagingPublishTest, ScorecardPeriodRebuild) {
  const char* saved = std::getenv("TZ");
  // Copied at once, because a later setenv may overwrite the text that getenv points to.
  // Afterwards the pointer only tells whether TZ was set.
  const std::string savedTZ = saved ? saved : "";
  for (const char* zone : {"UTC", "JST-9"}) {
    // "JST-9" is nine hours east of UTC in POSIX notation. A month start taken in local time
    // there, 1 March 00:00, is 29 February 15:00 UTC, which would put rows into the wrong month.
    // tzset makes the process take up the new zone.
    setenv("TZ", zone, 1);
    tzset();
    Clear(Table("BusinessMetricsData"));
    Clear(Table("ScorecardPeriod"));
    auto row = [](const std::string& bmid, const std::string& country, int year, int month, Value value,
                  bool naActual = false) {
      duvev::BusinessMetricsDataModel r = duvev::NewBusinessMetricsDataModel();
      r.BMId = bmid;
      r.Country = country;
      r.Year = year;
      r.Period = toolkit::Time::Date(year, month, 1);
      r.NAActual = naActual;
      if (value.IsString()) {
        r.ActualYTDStr = value.Str();
        r.ActualYTD = kPubNA;
      } else {
        r.ActualYTD = value.Float();
        r.ActualYTDStr = "___NOT_AVAILABLE___";
      }
      SaveRow(r);
    };
    row("BM1", "AA", 2016, 3, Value(5.0));
    row("BM1", "AA", 2016, 3, Value(5.0));   // equal: one element
    row("BM1", "AA", 2016, 2, Value(9.0));   // lower month, higher value
    row("BM1", "BB", 2016, 3, Value(1.0));
    row("BM1", "BB", 2016, 3, Value(2.0));   // different values: two elements
    row("BM1", "CC", 2016, 4, Value(kPubNA));        // not available: skipped
    row("BM1", "DD", 2016, 4, Value(3.0), true);     // flagged: skipped
    row("BM2", "AA", 2016, 5, Value("A"));
    row("BM2", "BB", 2016, 5, Value("___NOT_AVAILABLE___"));  // skipped
    row("BM3", "", 2016, 6, Value(7.0));      // no country
    row("BM1", "AA", 2015, 6, Value(7.0));    // another year
    // The first list holds the letters metrics, the second the numeric ones. The result tests true
    // on an error, so false means success.
    ASSERT_FALSE(base_->GenerateScorecardPeriod(kAppA, 2016, {"BM2"}, {"BM1", "BM3"})) << zone;
    std::map<std::string, duvev::ScorecardPeriod> byId;
    for (const auto& p : Periods()) byId[p.Id] = p;
    std::set<std::string> ids;
    for (const auto& [id, p] : byId) ids.insert(id);
    EXPECT_EQ(ids, (std::set<std::string>{"2016|AA|BM1", "2016|BB|BM1", "2016|AA|BM2", "2016||BM3"})) << zone;
    const auto& aa = byId["2016|AA|BM1"];
    EXPECT_TRUE(aa.Period.Equal(toolkit::Time::Date(2016, 3, 1))) << zone;
    // Three rows of AA give two elements: the equal March rows collapse into one and February adds
    // the other. The record's own period is March, the latest month, although February has the
    // higher value of 9.
    EXPECT_EQ(aa.Actual_Data.size(), 2u) << zone;
    for (const auto& e : aa.Actual_Data)
      EXPECT_EQ(e.PeriodStr, e.Period.Equal(toolkit::Time::Date(2016, 3, 1)) ? "03-2016" : "02-2016") << zone;
    EXPECT_EQ(byId["2016|BB|BM1"].Actual_Data.size(), 2u) << zone;
    ASSERT_EQ(byId["2016|AA|BM2"].Actual_Data.size(), 1u);
    EXPECT_EQ(byId["2016|AA|BM2"].Actual_Data[0].Value.Str(), "A");
    // Twice: the same records.
    ASSERT_FALSE(base_->GenerateScorecardPeriod(kAppA, 2016, {"BM2"}, {"BM1", "BM3"}));
    EXPECT_EQ(Periods().size(), 4u) << zone;
    // A failing numeric aggregation saves nothing of the call.
    Clear(Table("ScorecardPeriod"));
    {
      // The first read, for the letters of BM2, succeeds and the second, for the numbers, fails.
      // Since no record of BM2 may be left, both results must be at hand before the first save.
      failing_store::FailOperations fail(failing_store::FailNth("READ", Table("BusinessMetricsData"), 2));
      EXPECT_TRUE(base_->GenerateScorecardPeriod(kAppA, 2016, {"BM2"}, {"BM1", "BM3"})) << zone;
    }
    EXPECT_TRUE(Periods().empty()) << zone;
  }
  if (saved)
    setenv("TZ", savedTZ.c_str(), 1);
  else
    unsetenv("TZ");
  tzset();
}

// The crash test of the publish: a real server process (this binary again, as a child over a store
// folder of its own) is killed once the first month and geography is published, then started again;
// each period holds its old published rows or its new one, never both.
class PublishKillChild : public StagingPublishTest {
 protected:
  // "stage" seeds from empty collections. "check" must not run the base SetUp, which would clear
  // the very rows the killed process left. In an ordinary run both tests are skipped, since Stage
  // counts on being killed.
  void SetUp() override {
    if (ChildRole().empty()) GTEST_SKIP() << "runs only as a child of a crash test";
    if (ChildRole() == "stage") StagingPublishTest::SetUp();
  }
  // Returns the values of all rows of the code, so a comparison with {5} proves both the new value
  // and that no second row exists.
  static std::vector<double> ActualsAt(const std::string& code) {
    std::vector<double> out;
    for (const auto& r : Published("BM1"))
      if (r.CountryCode == code) out.push_back(r.ActualYTD);
    return out;
  }
};

TEST_F(PublishKillChild, Stage) {
  Stage("BM1", "AA", kPubSY, 1, 5);
  Stage("BM1", "BB", kPubSY, 1, 6);
  duvev::BusinessMetricsDataModel aa = ScorecardTest::Published("BM1", "AA", "AME", kPubSY, 1, 1);
  aa.ActualYTD = 1;
  SaveRow(aa);
  aa.Id = toolkit::ObjectId::New();  // a second published row of the period: it goes with the new one
  SaveRow(aa);
  duvev::BusinessMetricsDataModel bb = ScorecardTest::Published("BM1", "BB", "AME", kPubSY, 1, 2);
  bb.ActualYTD = 2;
  SaveRow(bb);
  Browser b = Login("dora");
  Answer a = Publish(b, List{Entry("BM1")});
  ADD_FAILURE() << "the server was not stopped: " << a.body;
}

TEST_F(PublishKillChild, Check) {
  EXPECT_EQ(ActualsAt("AA"), (std::vector<double>{5}));  // wholly new
  EXPECT_EQ(ActualsAt("BB"), (std::vector<double>{2}));  // wholly old
  Browser b = Login("dora");
  // A repeat after the restart must finish the job: AA stays a single 5 and BB goes from 2 to 6.
  ASSERT_FALSE(Failed(Publish(b, List{Entry("BM1")})));
  EXPECT_EQ(ActualsAt("AA"), (std::vector<double>{5}));
  EXPECT_EQ(ActualsAt("BB"), (std::vector<double>{6}));
}

TEST_F(StagingPublishTest, AServerKilledWhileItPublishesLeavesEachPeriodOldOrNew) {
  if (!ChildRole().empty()) GTEST_SKIP();
  std::string tmpl = (std::filesystem::temp_directory_path() / "pxq-publish-kill-XXXXXX").string();
  // mkdtemp replaces the X characters in place, so from here on tmpl is the name of the new
  // folder.
  ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
  int st = RunServerChild("PublishKillChild.Stage", tmpl, "stage", "publish-period-stored");
  // The child has to die from SIGKILL itself. A normal exit, even with failed tests, means that
  // the stop point did not end it.
  EXPECT_TRUE(WIFSIGNALED(st) && WTERMSIG(st) == SIGKILL) << ChildLog(tmpl);
  // The same folder without a stop point: the second server opens the store the first one left
  // behind.
  st = RunServerChild("PublishKillChild.Check", tmpl, "check", "");
  EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0) << ChildLog(tmpl);
  std::filesystem::remove_all(tmpl);
}

}  // namespace
}  // namespace duvev_scorecard_test
