// rud-ev's publish of the staged metric values over HTTP on the controller fixture against the embedded
// store: the target collection's rows (copied under their ids, the rows no longer staged removed), the
// status rows by metric, FX, country and year with their monthly values, fractions, colours and flags,
// preview and live, the failure part way that leaves the target's earlier rows, the application's lock
// and the right.
#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "apps/rud-ev/controllers/stagingarea/staging_area_controller.h"
#include "apps/rud-ev/models/scorecard.h"
#include "apps/shared/store_reads.h"
#include "dalven/query.h"
#include "failing_store/failing_store.h"
#include "rudev_staging/staging_fixture.h"
#include "toolkit/json.h"
#include "toolkit/m.h"

namespace rudev_controllers_test {
namespace {

using rudev::BusinessMetricsRAGDataModel;
using toolkit::List;
using toolkit::M;
using toolkit::Value;

constexpr const char* kLive = "BusinessMetricsData";
constexpr const char* kPreview = "BusinessMetricsPreview";
constexpr const char* kStatus = "BusinessMetricsRAGData";

// The bounds of the status colours: green above 5 %, amber from -5 % to 5 %, red above -100 %.
M Bounds() { return M{{"Green.gte", 0.05}, {"Red.gt", -1.0}, {"Amber.gte", 0.05}, {"Amber.lte", -0.05}}; }

class Publish : public Staging {
 protected:
  void SetUp() override {
    Staging::SetUp();
    for (const char* t : {kLive, kPreview, kStatus}) Clear(t);
    // BM1 is defined twice: the later definition (the "Scores" category) is the one publishing takes.
    Insert("BusinessDriverL1",
           M{{"_id", int64_t{3}},
             {"name", "Scores"},
             {"businessmetric",
              Value(List{Defined("BM1", 1, "period", Bounds()), Defined("BM5", 1, "specific", Bounds()),
                         Defined("BM6", 0, "cumulative", M())})}});
  }
  static Value Defined(const std::string& id, int64_t valueType, const std::string& type, const M& cond) {
    return Value(M{{"id", Value(id)}, {"DataPoint", Value(id + " points")}, {"MetricType", "NUMERIC"},
                   {"valuetype", Value(valueType)}, {"type", Value(type)}, {"cond", Value(cond)}});
  }
  static M PublishTo(Browser& b, const std::string& route, const std::string& body) {
    Answer a = Post(b, route, body);
    EXPECT_EQ(a.status, 200) << a.body;
    return a.json.IsMap() ? a.json.AsM() : M();
  }
  static M PublishPreview(Browser& b, bool preview) {
    return PublishTo(b, "/rud-ev/stagingarea/publishtoscorecard", M{{"IsPreviewMode", preview}}.ToBytes());
  }
  static void ExpectOk(const M& answer) {
    EXPECT_EQ(answer.GetString("Status"), "OK") << answer.ToBytes();
    EXPECT_TRUE(answer.Get("Data").Bool()) << answer.ToBytes();
  }
  static std::vector<BusinessMetricsRAGDataModel> Statuses() {
    std::vector<BusinessMetricsRAGDataModel> out;
    EXPECT_FALSE(appshared::ReadAll(base_->Ctx->Connection->NewQuery()->From(kStatus), &out));
    return out;
  }
  static const BusinessMetricsRAGDataModel* StatusOf(const std::vector<BusinessMetricsRAGDataModel>& rows,
                                                     const std::string& bm, const std::string& code, int64_t year) {
    for (const auto& r : rows)
      if (r.BMId == bm && r.Country == code && r.Year == year) return &r;
    return nullptr;
  }
  // The documents of a collection by id, as JSON.
  static std::map<std::string, std::string> Docs(const std::string& table) {
    std::map<std::string, std::string> out;
    for (const M& r : ServerTest::AppRows(table)) out[toolkit::Jsonify(r.Get("_id"))] = r.ToBytes();
    return out;
  }
  static void Published(const std::string& table, const std::string& id) {
    Insert(table, M{{"_id", Value(id)}, {"bmid", "BM1"}, {"countrycode", "SG"}, {"actual", 1.0}});
  }
};

TEST_F(Publish, AnEmptyStagingCollectionEmptiesTheTargetAndTouchesNoStatusRow) {
  Published(kLive, "old1");
  Published(kLive, "old2");
  Insert(kStatus, M{{"_id", "status1"}, {"bmid", "BM1"}, {"country", "SG"}, {"fx", "constant"}, {"year", int64_t{2018}}});
  Browser b = Login("ann");
  ExpectOk(PublishPreview(b, false));
  EXPECT_TRUE(ServerTest::AppRows(kLive).empty());
  const auto statuses = ServerTest::AppRows(kStatus);
  ASSERT_EQ(statuses.size(), 1u);
  EXPECT_EQ(statuses[0].GetString("_id"), "status1");
}

TEST_F(Publish, PreviewCopiesTheStagedRowsUnchangedAndWritesTheStatusRowsBesideLive) {
  Stage("BM1", "SG", 2018, 3, "constant", 110, 100, 7);
  Stage("BM1", "SG", 2019, 3, "constant", 90, 100, 7);
  Stage("BM3", "TH", 2018, 14, "respective", 5, 6, 7);
  Published(kLive, "live1");
  Published(kPreview, "gone");
  Browser b = Login("ann");
  ExpectOk(PublishPreview(b, true));
  EXPECT_EQ(Docs(kPreview), Docs(kStaged));
  EXPECT_EQ(Docs(kLive).size(), 1u) << "live is not touched";
  const auto statuses = Statuses();
  ASSERT_EQ(statuses.size(), 3u);
  // Two years of one metric, FX and country: two rows with their own months.
  const auto* y18 = StatusOf(statuses, "BM1", "SG", 2018);
  const auto* y19 = StatusOf(statuses, "BM1", "SG", 2019);
  ASSERT_TRUE(y18 && y19);
  EXPECT_EQ(y18->FX, "constant");
  EXPECT_DOUBLE_EQ(y18->ValueMar, 10);
  EXPECT_EQ(y18->Mar, "green");
  EXPECT_DOUBLE_EQ(y19->ValueMar, -10);
  EXPECT_EQ(y19->Mar, "red");
  // A group of a quarter row only: every month from 0 and 0.
  const auto* quarter = StatusOf(statuses, "BM3", "TH", 2018);
  ASSERT_TRUE(quarter);
  EXPECT_EQ(quarter->FX, "respective");
  EXPECT_DOUBLE_EQ(quarter->ValueApr, 0);
  EXPECT_DOUBLE_EQ(quarter->PercentApr, 0);
  EXPECT_EQ(quarter->Apr, "amber") << "no bounds: 0 lies in the amber band";
  EXPECT_FALSE(quarter->HasActualApr);
}

TEST_F(Publish, TheMonthsOfAStatusRowMatchTheirFiguresByHand) {
  Stage("BM1", "SG", 2018, 2, "constant", 110, 100, 0);   // +10, 10 %: green
  Stage("BM1", "SG", 2018, 3, "constant", 97, 100, 0);    // -3, -3 %: amber
  Stage("BM1", "SG", 2018, 4, "constant", 50, 100, 0);    // -50, -50 %: red
  Stage("BM1", "SG", 2018, 5, "constant", 0, 0, 0);       // 0 and 0: amber, no actual
  Stage("BM1", "SG", 2018, 6, "constant", -5, 10, 0);     // a negative actual sets no flag
  Stage("BM1", "SG", 2018, 7, "constant", 1, 100, 0);     // replaced by the later row of July
  Stage("BM1", "SG", 2018, 7, "constant", 100.0000004, 80, 0);
  Stage("BM1", "SG", 2018, 17, "constant", 999, 1, 0);    // year to date: no month
  Stage("BM5", "SG", 2018, 1, "constant", 10.5, 10, 0);   // specific: 0.5 better, 5 % of the budget
  Stage("BM6", "SG", 2018, 1, "constant", 90, 100, 0);    // lower is better, no bounds
  Stage("BM9", "SG", 2018, 1, "constant", 90, 100, 0);    // defined nowhere
  Browser b = Login("ann");
  ExpectOk(PublishPreview(b, false));
  const auto statuses = Statuses();
  ASSERT_EQ(statuses.size(), 4u);
  const auto* r = StatusOf(statuses, "BM1", "SG", 2018);
  ASSERT_TRUE(r);
  struct Month {
    double value, percent;
    std::string colour;
    bool actual;
  };
  const Month want[12] = {{0, 0, "amber", false},   {10, 0.1, "green", true},     {-3, -0.03, "amber", true},
                          {-50, -0.5, "red", true},  {0, 0, "amber", false},       {-15, -1.5, "", false},
                          {20, 0.25, "green", true}, {0, 0, "amber", false},       {0, 0, "amber", false},
                          {0, 0, "amber", false},    {0, 0, "amber", false},       {0, 0, "amber", false}};
  const double values[12] = {r->ValueJan, r->ValueFeb, r->ValueMar, r->ValueApr, r->ValueMay, r->ValueJun,
                             r->ValueJul, r->ValueAug, r->ValueSep, r->ValueOct, r->ValueNov, r->ValueDec};
  const double percents[12] = {r->PercentJan, r->PercentFeb, r->PercentMar, r->PercentApr, r->PercentMay, r->PercentJun,
                               r->PercentJul, r->PercentAug, r->PercentSep, r->PercentOct, r->PercentNov, r->PercentDec};
  const std::string colours[12] = {r->Jan, r->Feb, r->Mar, r->Apr, r->May, r->Jun,
                                   r->Jul, r->Aug, r->Sep, r->Oct, r->Nov, r->Dec};
  const bool flags[12] = {r->HasActualJan, r->HasActualFeb, r->HasActualMar, r->HasActualApr,
                          r->HasActualMay, r->HasActualJun, r->HasActualJul, r->HasActualAug,
                          r->HasActualSep, r->HasActualOct, r->HasActualNov, r->HasActualDec};
  for (int m = 0; m < 12; ++m) {
    EXPECT_NEAR(values[m], want[m].value, 1e-9) << "month " << m + 1;
    EXPECT_NEAR(percents[m], want[m].percent, 1e-9) << "month " << m + 1;
    EXPECT_EQ(colours[m], want[m].colour) << "month " << m + 1;
    EXPECT_EQ(flags[m], want[m].actual) << "month " << m + 1;
  }
  EXPECT_EQ(r->ValueType, 1);
  EXPECT_EQ(r->MetricsType, "period");
  EXPECT_DOUBLE_EQ(r->Cond.GetFloat64("Green.gte"), 0.05);
  EXPECT_EQ(r->CreatedBy, "ann");
  EXPECT_EQ(r->UpdatedBy, "ann");
  EXPECT_FALSE(r->CreatedDate.IsZero());

  const auto* specific = StatusOf(statuses, "BM5", "SG", 2018);
  ASSERT_TRUE(specific);
  EXPECT_DOUBLE_EQ(specific->ValueJan, 0.5);
  EXPECT_DOUBLE_EQ(specific->PercentJan, 0.05) << "a specific metric's percentage is its share of the budget";
  EXPECT_EQ(specific->Jan, "amber") << "taken on the percentage, as the bounds are stated (the difference 0.5 would be green)";
  const auto* lower = StatusOf(statuses, "BM6", "SG", 2018);
  ASSERT_TRUE(lower);
  EXPECT_DOUBLE_EQ(lower->ValueJan, 10) << "lower is better";
  EXPECT_NEAR(lower->PercentJan, 0.1, 1e-12);
  EXPECT_EQ(lower->Jan, "green") << "no bounds: above 0 is green";
  EXPECT_EQ(lower->ValueType, 0);
  EXPECT_EQ(lower->MetricsType, "cumulative");

  const auto* bare = StatusOf(statuses, "BM9", "SG", 2018);
  ASSERT_TRUE(bare);
  EXPECT_EQ(bare->FX, "constant");
  EXPECT_EQ(bare->Jan, "");
  EXPECT_DOUBLE_EQ(bare->ValueJan, 0);
  EXPECT_FALSE(bare->HasActualJan);
  EXPECT_EQ(bare->MetricsType, "");
  EXPECT_EQ(bare->CreatedBy, "");
  EXPECT_TRUE(bare->CreatedDate.IsZero());
}

TEST_F(Publish, PublishingTwiceKeepsTheTargetIdsAndGivesNewStatusRowsInPlaceOfTheOld) {
  Stage("BM1", "SG", 2018, 2, "constant", 110, 100, 0);
  Stage("BM1", "KE", 2018, 2, "constant", 90, 100, 0);
  // A status row of another key stays.
  Insert(kStatus, M{{"_id", "other"}, {"bmid", "BM1"}, {"country", "HK"}, {"fx", "constant"}, {"year", int64_t{2018}}});
  Browser b = Login("ann");
  ExpectOk(PublishPreview(b, false));
  const auto firstDocs = Docs(kLive);
  std::set<std::string> firstIds;
  std::map<std::string, std::string> firstColours;
  for (const auto& r : Statuses()) {
    firstIds.insert(r.Id.Hex());
    firstColours[r.Country] = r.Feb;
  }
  ExpectOk(PublishPreview(b, false));
  EXPECT_EQ(Docs(kLive), firstDocs);
  const auto second = Statuses();
  ASSERT_EQ(second.size(), 3u);
  for (const auto& r : second) {
    if (r.Country == "HK") continue;
    EXPECT_FALSE(firstIds.count(r.Id.Hex())) << r.Country;
    EXPECT_EQ(r.Feb, firstColours[r.Country]);
  }
  EXPECT_TRUE(StatusOf(second, "BM1", "HK", 2018));
}

TEST_F(Publish, PubPublishesToLiveWithoutReadingItsBody) {
  Stage("BM1", "SG", 2018, 2, "constant", 110, 100, 0);
  Published(kLive, "gone");
  Browser b = Login("ann");
  ExpectOk(PublishTo(b, "/rud-ev/stagingarea/pub", M{{"IsPreviewMode", true}}.ToBytes()));
  EXPECT_EQ(Docs(kLive), Docs(kStaged));
  EXPECT_TRUE(ServerTest::AppRows(kPreview).empty());
  ExpectOk(PublishTo(b, "/rud-ev/stagingarea/pub", "not json at all"));
  EXPECT_EQ(Docs(kLive), Docs(kStaged));
  EXPECT_EQ(Statuses().size(), 1u);
}

TEST_F(Publish, AFailedWriteHalfWayAnswersNokAndLeavesTheTargetAndTheStatusRowsAsTheyWere) {
  for (int p = 1; p <= 4; ++p) Stage("BM1", "SG", 2018, p, "constant", 110, 100, 0);
  Published(kLive, "earlier1");
  Published(kLive, "earlier2");
  const auto before = Docs(kLive);
  Browser b = Login("ann");
  {
    failing_store::FailOperations failing(failing_store::FailNth("SAVE", kLive, 3));
    const M answer = PublishPreview(b, false);
    EXPECT_EQ(answer.GetString("Status"), "NOK") << answer.ToBytes();
    EXPECT_NE(answer.GetString("Message"), "");
  }
  // Nothing of the publish is stored: not the two rows saved before the failure.
  EXPECT_EQ(Docs(kLive), before);
  EXPECT_TRUE(Statuses().empty());
  // A failed removal of an old status row answers the failure too, and the old row stays the only one.
  Insert(kStatus, M{{"_id", "old"}, {"bmid", "BM1"}, {"country", "SG"}, {"fx", "constant"}, {"year", int64_t{2018}}});
  {
    failing_store::FailOperations failing(failing_store::FailEvery("DELETE", kStatus));
    EXPECT_EQ(PublishPreview(b, false).GetString("Status"), "NOK");
  }
  EXPECT_EQ(Docs(kLive), before);
  const std::vector<M> kept = ServerTest::AppRows(kStatus);
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_EQ(kept[0].GetString("_id"), "old");
  // The next publish completes it.
  ExpectOk(PublishPreview(b, false));
  EXPECT_EQ(Docs(kLive), Docs(kStaged));
  ASSERT_EQ(Statuses().size(), 1u);
  EXPECT_NE(Statuses()[0].Id.Hex(), "");
}

TEST_F(Publish, TwoPublishesAtOnceRunOneAfterTheOtherUnderTheApplicationsLock) {
  for (int p = 1; p <= 3; ++p) Stage("BM1", "SG", 2018, p, "constant", 110, 100, 0);
  std::mutex mu;
  std::condition_variable cv;
  bool held = false, release = false;
  std::vector<std::pair<std::thread::id, std::string>> ops;
  const std::thread::id self = std::this_thread::get_id();
  failing_store::FailOperations watching([&](const std::string& kind, const std::string& table) {
    if (std::this_thread::get_id() == self) return false;  // the test's own reads
    if (table != kLive && table != kStaged && table != kStatus) return false;
    std::unique_lock<std::mutex> lock(mu);
    ops.push_back({std::this_thread::get_id(), kind + " " + table});
    if (kind == "SAVE" && table == kLive && !held) {
      held = true;
      cv.notify_all();
      cv.wait(lock, [&] { return release; });
    }
    return false;
  });
  Browser first = Login("ann"), second = Login("ann");
  M firstAnswer, secondAnswer;
  std::thread one([&] { firstAnswer = PublishPreview(first, false); });
  {
    std::unique_lock<std::mutex> lock(mu);
    cv.wait(lock, [&] { return held; });
  }
  // The first publish is inside its copy: the application's lock is taken.
  auto publishLock = rudev::controllers::StagingAreaController::PublishLock();
  EXPECT_FALSE(publishLock->try_lock());
  std::thread two([&] { secondAnswer = PublishPreview(second, true); });
  {
    std::lock_guard<std::mutex> lock(mu);
    release = true;
  }
  cv.notify_all();
  one.join();
  two.join();
  ExpectOk(firstAnswer);
  ExpectOk(secondAnswer);
  // The store operations of each publish form one run. The second request may reach the server only
  // after the first has ended, and the same worker may then serve it: one run of both is as good.
  std::vector<std::thread::id> runs;
  for (const auto& [thread, op] : ops)
    if (runs.empty() || runs.back() != thread) runs.push_back(thread);
  EXPECT_GE(runs.size(), 1u);
  EXPECT_LE(runs.size(), 2u) << "the two publishes' writes interleave";
  EXPECT_EQ(Docs(kPreview), Docs(kStaged));
  EXPECT_EQ(Docs(kLive), Docs(kStaged));
  EXPECT_EQ(Statuses().size(), 1u);
}

TEST_F(Publish, AUserWithoutTheUpdateRightOrAWrongBodyIsRefusedAndNothingIsWritten) {
  Stage("BM1", "SG", 2018, 2, "constant", 110, 100, 0);
  Published(kLive, "kept");
  Browser b = Login("ann");
  const M wrong = PublishTo(b, "/rud-ev/stagingarea/publishtoscorecard", M{{"IsPreviewMode", "yes"}}.ToBytes());
  EXPECT_EQ(wrong.GetString("Status"), "NOK") << wrong.ToBytes();
  EXPECT_NE(wrong.GetString("Message").find("IsPreviewMode"), std::string::npos) << wrong.ToBytes();
  ClearRights();
  AddRights("RB_USER", "RBMETRICVALIDATION", "/stagingarea/default", M{{"read", true}}, M(), M());
  Browser reader = Login("ann");
  for (const char* route : {"/rud-ev/stagingarea/publishtoscorecard", "/rud-ev/stagingarea/pub"}) {
    const M answer = PublishTo(reader, route, M{{"IsPreviewMode", false}}.ToBytes());
    EXPECT_EQ(answer.GetString("Status"), "NOK") << route;
    EXPECT_EQ(answer.GetString("Message"), "Access denied") << route;
  }
  Browser none;
  Answer anon = Post(none, "/rud-ev/stagingarea/pub", "");
  EXPECT_NE(anon.body.find("Session is not active"), std::string::npos) << anon.body;
  ASSERT_EQ(ServerTest::AppRows(kLive).size(), 1u);
  EXPECT_EQ(ServerTest::AppRows(kLive)[0].GetString("_id"), "kept");
  EXPECT_TRUE(Statuses().empty());
}

// The bounds a person sets on the masters' status bounds page are the ones publishing colours by: BM6
// (lower is better) has none, so a month 3 % worse than budget gets no colour; once the page gave it an
// amber band of -5 % to 5 % and red above -20 %, that month is amber, one 10 % worse red and one 50 %
// worse still none.
TEST_F(Publish, TheStatusBoundsSavedOnTheMastersPageColourThePublishedMonths) {
  AddRights("RB_USER", "RBCONF", "/m/default", M{{"read", true}, {"update", true}}, M(), M());
  Stage("BM6", "SG", 2018, 1, "constant", 90, 100, 0);   // 10 % better
  Stage("BM6", "SG", 2018, 2, "constant", 103, 100, 0);  // 3 % worse
  Stage("BM6", "SG", 2018, 3, "constant", 110, 100, 0);  // 10 % worse
  Stage("BM6", "SG", 2018, 4, "constant", 150, 100, 0);  // 50 % worse
  Browser b = Login("ann");
  ExpectOk(PublishPreview(b, false));
  const auto earlier = Statuses();
  const auto* before = StatusOf(earlier, "BM6", "SG", 2018);
  ASSERT_TRUE(before);
  EXPECT_EQ(before->Jan + "," + before->Feb + "," + before->Mar + "," + before->Apr, "green,,,");

  Answer saved = Post(b, "/rud-ev/m/savestatusbounds",
                      R"({"CategoryId": 3, "MetricId": "BM6", "Green": 0.05, "Red": -0.2, "AmberHigh": 0.05, "AmberLow": -0.05})");
  ASSERT_TRUE(saved.json.IsString() && saved.json.Str().empty()) << saved.body;
  ExpectOk(PublishPreview(b, false));
  const auto statuses = Statuses();
  const auto* after = StatusOf(statuses, "BM6", "SG", 2018);
  ASSERT_TRUE(after);
  EXPECT_EQ(after->Jan + "," + after->Feb + "," + after->Mar + "," + after->Apr, "green,amber,red,");
  EXPECT_DOUBLE_EQ(after->Cond.GetFloat64("Red.gt"), -0.2) << "the status row keeps the bounds it was coloured by";
}

}  // namespace
}  // namespace rudev_controllers_test
