// rud-ev's metric-definition save over HTTP: the region and country defaults, new ids from the counter,
// the posted period texts, the live value row found (the newest) or made (with the country master),
// their audit records, a dropped metric, a failure inside the loop, the grid reading the saved
// definitions, and the copy of a value row into its definitions (SyncBMToMasterData).
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "apps/rud-ev/controllers/scorecard/scorecard_structure.h"
#include "apps/shared/store_reads.h"
#include "dalven/filter.h"
#include "failing_store/failing_store.h"
#include "rudev_scorecard/scorecard_seed.h"
#include "rudev_scorecard/structure_support.h"
#include "toolkit/date_format.h"
#include "toolkit/json.h"
#include "toolkit/time.h"
#include "wefta/web_context.h"

namespace rudev_scorecard_test {
namespace {

using toolkit::M;
using toolkit::Value;

// Every test starts from the same small store: category 7 "GROW" with BM4 and BM5 placed under
// driver P1, one country in the region master and the id counter at 30. The expected ids, lists
// and record counts below are worked out from that state, so a change here moves them.
class MetricsSave : public StructureServer {
 protected:
  void SetUp() override {
    StructureServer::SetUp();
    // With the counter at 30 the first metric posted without an Id becomes BM31 and the next BM32.
    SetCounter("businessmetric", 30);
    // This master row is what turns the country "Canada" into the region "North America" and the
    // code "CA" in the geography cases.
    SaveRegion(base_->Ctx->Connection, "AME", "North America", "Canada", "CA", true);
    Driver("P1", "GROW");
    // Both metrics name P1 as their driver, so a re-mapping of the untouched category lists two
    // ids under "P1/GROW".
    Store(Category(7, "GROW", 10, {Bm("BM4", "Sales", "P1"), Bm("BM5", "Fees", "P1")}));
  }
  // The rows come back oldest period first, so with two rows `rows[0]` is the older and `rows[1]`
  // the newer. A failed read is reported as a test failure and the list is returned as far as it
  // was filled.
  static std::vector<rudev::BusinessMetricsDataModel> Rows(const std::string& bmid) {
    std::vector<rudev::BusinessMetricsDataModel> rows;
    EXPECT_FALSE(appshared::ReadAll(
        base_->Ctx->Connection->NewQuery()->From("BusinessMetricsData")->Where(dalven::Eq("bmid", bmid))->Order("period"),
        &rows));
    return rows;
  }
  // `metrics` is the raw inside of the JSON array: objects parted by commas, or an empty string
  // for an empty list. The texts are pasted in unescaped, so region and country must hold no
  // quotes.
  M Save(const std::string& region, const std::string& country, const std::string& metrics) {
    return Send("savebusinessmetrics", R"({"Region":")" + region + R"(","Country":")" + country +
                                           R"(","Id":7,"BusinessMetric":[)" + metrics + "]}");
  }
  // The period a save gives to a new row when none is posted. The year and month are read in UTC,
  // so a local zone cannot move the result into a neighbouring month.
  static toolkit::Time FirstOfThisMonth() {
    const auto now = toolkit::Time::Now().UTC();
    return toolkit::Time::Date(now.Year(), now.Month(), 1);
  }
};

// Neither metric has an Id, so both need new numbers. Alpha carries three different figures, which
// shows where each one lands in the value row, and only Beta names a driver, which shows that an
// unplaced metric stays out of the driver's list.
const char* const kTwoNew =
    R"({"DataPoint":"Alpha","Description":"A","BaseLineValue":1,"TargetValue":2,"CurrentYTDValue":3},
       {"DataPoint":"Beta","Description":"B","BDId":"P1"})";

// An empty region and the bare words "Region" and "Country" both mean GLOBAL. A region without a
// country fills all four fields with the region. A country in the master brings its region and
// code, and a country the master lacks is used as typed for region, code and country, while the
// major region stays the posted one.
TEST_F(MetricsSave, GeographyDefaultsAndTheNewRowsTheyGive) {
  // The first two texts are posted; the other four are what the value row must then hold.
  struct Case {
    std::string region, country;
    std::string major, rowRegion, code, rowCountry;
  } cases[] = {
      {"", "", "GLOBAL", "GLOBAL", "GLOBAL", "GLOBAL"},
      {"Region", "Country", "GLOBAL", "GLOBAL", "GLOBAL", "GLOBAL"},
      {"AME", "", "AME", "AME", "AME", "AME"},
      {"AME", "Canada", "AME", "North America", "CA", "Canada"},
      {"AME", "Atlantis", "AME", "Atlantis", "Atlantis", "Atlantis"},
  };
  for (const auto& c : cases) {
    // The loop variable is a reference into the array, so the pointer difference is the case's
    // index: BMG0 to BMG4. An id of its own makes each case start without a value row, so the
    // first save has to create one.
    const std::string id = "BMG" + std::to_string(&c - cases);
    const M r = Save(c.region, c.country, R"({"Id":")" + id + R"(","DataPoint":"H","Description":"D","TargetValue":4})");
    ASSERT_FALSE(r.Get("IsError").Bool()) << toolkit::Jsonify(Value(r));
    const auto rows = Rows(id);
    ASSERT_EQ(rows.size(), 1u) << c.region << "/" << c.country;
    EXPECT_EQ(rows[0].MajorRegion, c.major) << id;
    EXPECT_EQ(rows[0].Region, c.rowRegion) << id;
    EXPECT_EQ(rows[0].CountryCode, c.code) << id;
    EXPECT_EQ(rows[0].Country, c.rowCountry) << id;
    EXPECT_TRUE(rows[0].Period.Equal(FirstOfThisMonth())) << id;
    EXPECT_EQ(rows[0].BusinessName, "COMMERCIAL BANKING");
    // The posted TargetValue is stored in the row's Budget.
    EXPECT_DOUBLE_EQ(rows[0].Budget, 4);
    EXPECT_EQ(rows[0].UpdatedBy, "sam");
    // Saved again, the same row is found and updated.
    Save(c.region, c.country, R"({"Id":")" + id + R"(","DataPoint":"H","Description":"D","TargetValue":6})");
    ASSERT_EQ(Rows(id).size(), 1u) << id;
    EXPECT_DOUBLE_EQ(Rows(id)[0].Budget, 6);
  }
}

TEST_F(MetricsSave, NewMetricsTakeTheNextNumbersAndANewRowWritesItsThirteenRecords) {
  const M r = Save("", "", kTwoNew);
  ASSERT_FALSE(r.Get("IsError").Bool()) << toolkit::Jsonify(Value(r));
  const auto c = Stored(7);
  // The posted list replaces the stored one; metrics it leaves out are not merged back in.
  ASSERT_EQ(c.BusinessMetric.size(), 2u);  // the stored BM4 and BM5 are dropped
  EXPECT_EQ(c.BusinessMetric[0].Id, "BM31");
  EXPECT_EQ(c.BusinessMetric[1].Id, "BM32");
  const auto audits = NewAudits();
  // Thirteen records for each of the two new rows. The metrics are worked through in posted order,
  // so the first thirteen belong to Alpha.
  ASSERT_EQ(audits.size(), 26u);
  const std::string period = toolkit::Date2String(FirstOfThisMonth(), "yyyy-MM-dd HH:mm:ss");
  const std::vector<Audit> first(audits.begin(), audits.begin() + 13);
  const std::string s = "Save Business Metric";
  // The order of the records is part of the check. Texts start from an empty old value and figures
  // from "0.000000", with six decimals. BaseLineValue 1 is recorded as Forecast, TargetValue 2 as
  // Budget and CurrentYTDValue 3 as Actual.
  EXPECT_EQ(first, (std::vector<Audit>{{s, "Period", "", period},
                                       {s, "Year", "", std::to_string(FirstOfThisMonth().Year())},
                                       {s, "BusinessName", "", "COMMERCIAL BANKING"},
                                       {s, "BMId", "", "BM31"},
                                       {s, "BusinessMetric", "", "Alpha"},
                                       {s, "BusinessMetricDescription", "", "A"},
                                       {s, "MajorRegion", "", "GLOBAL"},
                                       {s, "Region", "", "GLOBAL"},
                                       {s, "CountryCode", "", "GLOBAL"},
                                       {s, "Country", "", "GLOBAL"},
                                       {s, "Forecast", "0.000000", "1.000000"},
                                       {s, "Budget", "0.000000", "2.000000"},
                                       {s, "Actual", "0.000000", "3.000000"}}));
  // The re-mapping ran: only the placed new metric stands under the driver.
  EXPECT_EQ(DriverLists().at("P1/GROW"), (std::vector<std::string>{"BM32"}));
}

TEST_F(MetricsSave, OnlyTheNewestRowIsUpdatedWithThreeRecords) {
  auto older = Row("BM4", "GLOBAL", "", 2017, 3, 1, 1, 1);
  older.Country = older.MajorRegion = "GLOBAL";
  older.Period = toolkit::Time::Date(2017, 3, 1);
  auto newer = older;
  // The copy still carries the Id of `older`; it needs one of its own to stand as a second row.
  newer.Id = toolkit::ObjectId::New();
  newer.Period = toolkit::Time::Date(2017, 4, 1);
  // A forecast of 7 against the older row's 1 lets the old value in the audit record tell which
  // row was picked.
  newer.Forecast = 7;
  Insert(base_->Ctx->Connection, older);
  Insert(base_->Ctx->Connection, newer);
  const M r = Save("", "", R"({"Id":"BM4","DataPoint":"H","BaseLineValue":8,"TargetValue":9,"CurrentYTDValue":10})");
  ASSERT_FALSE(r.Get("IsError").Bool()) << toolkit::Jsonify(Value(r));
  const auto rows = Rows("BM4");
  ASSERT_EQ(rows.size(), 2u);
  // The March row keeps its forecast of 1; only the April row takes the posted 8, 9 and 10.
  EXPECT_DOUBLE_EQ(rows[0].Forecast, 1);
  EXPECT_DOUBLE_EQ(rows[1].Forecast, 8);
  EXPECT_DOUBLE_EQ(rows[1].Budget, 9);
  EXPECT_DOUBLE_EQ(rows[1].Actual, 10);
  const std::string s = "Save Business Metric";
  // A row that was found writes records for its three figures alone. The old values 7, 1 and 1 are
  // those of the April row, whose Budget and Actual were copied from March.
  EXPECT_EQ(NewAudits(), (std::vector<Audit>{{s, "Forecast", "7.000000", "8.000000"},
                                             {s, "Budget", "1.000000", "9.000000"},
                                             {s, "Actual", "1.000000", "10.000000"}}));
}

TEST_F(MetricsSave, PeriodTextsAreEightDigitDaysAtMidnightUtc) {
  // BM4 posts one period as a text only, one as an empty text beside a full date, and three actual
  // values whose texts are valid, empty and dashed. BM5 has an empty text beside a full date.
  const M r = Save("", "", R"({"Id":"BM4","DataPoint":"H4","CurrentPeriodStr":"20170331","TargetPeriodStr":"",
      "TargetPeriod":"2016-05-05T00:00:00Z",
      "ActualData":[{"PeriodStr":"20170228","Value":1},{"PeriodStr":"","Value":2},{"PeriodStr":"2017-03-31","Value":3}]},
      {"Id":"BM5","DataPoint":"H5","CurrentPeriod":"2015-01-02T00:00:00Z","CurrentPeriodStr":""})");
  ASSERT_FALSE(r.Get("IsError").Bool()) << toolkit::Jsonify(Value(r));
  const auto c = Stored(7);
  ASSERT_EQ(c.BusinessMetric.size(), 2u);
  const auto& m = c.BusinessMetric[0];
  EXPECT_TRUE(m.CurrentPeriod.Equal(toolkit::Time::Date(2017, 3, 31)));
  // An empty period text does not clear the date posted with it, so 2016-05-05 stays.
  EXPECT_TRUE(m.TargetPeriod.Equal(toolkit::Time::Date(2016, 5, 5)));
  ASSERT_EQ(m.ActualData.size(), 3u);
  EXPECT_TRUE(m.ActualData[0].Period.Equal(toolkit::Time::Date(2017, 2, 28)));
  // Here no date was posted beside the empty text, so the period stays zero; the value itself is
  // still kept, as the list has three entries.
  EXPECT_TRUE(m.ActualData[1].Period.IsZero());
  EXPECT_TRUE(m.ActualData[2].Period.IsZero());  // a form's dashed date is no eight-digit date
  EXPECT_TRUE(c.BusinessMetric[1].CurrentPeriod.Equal(toolkit::Time::Date(2015, 1, 2)));
}

TEST_F(MetricsSave, AnEmptyListDropsEveryMetricAndKeepsTheirRows) {
  // A value row for BM4 is put in first, so that the end of the test can show it outlives the
  // metric's definition.
  Insert(base_->Ctx->Connection, Row("BM4", "GLOBAL", "constant", 2017, 3, 5));
  // The re-mapping fills the driver's list with two ids beforehand; otherwise the later check for
  // an empty list could pass without the save having done anything.
  ASSERT_FALSE(Send("remappingsummarybd", "").Get("IsError").Bool());
  ASSERT_EQ(DriverLists().at("P1/GROW").size(), 2u);
  const M r = Save("", "", "");
  ASSERT_FALSE(r.Get("IsError").Bool()) << toolkit::Jsonify(Value(r));
  EXPECT_TRUE(Stored(7).BusinessMetric.empty());
  // The re-mapping runs even when no metric is posted: the driver's entry is still there, with its
  // ids gone.
  EXPECT_TRUE(DriverLists().at("P1/GROW").empty());
  EXPECT_EQ(Rows("BM4").size(), 1u);
  // Dropping a definition writes no audit record, since records come from changes to value rows.
  EXPECT_TRUE(NewAudits().empty());
}

// The workbooks recorded on a metric stay when the editor posts the metric without them (it never shows
// them); a posted list of them is stored as posted.
TEST_F(MetricsSave, TheRecordedWorkbooksOfAMetricStayWhenTheEditorPostsItWithoutThem) {
  rudev::BusinessDriverL1Model category = Category(7, "GROW", 10, {Bm("BM4", "Sales", "P1"), Bm("BM5", "Fees", "P1")});
  // The first text is the name of the stored file, the second the name the user sent; the number
  // is the period as year and month, so 202603 is March 2026.
  category.BusinessMetric[0].MetricFiles = {rudev::MetricFile{"stored-a.xlsx", "march.xlsx", 202603, toolkit::Time::Now(), "ann"}};
  category.BusinessMetric[1].MetricFiles = {rudev::MetricFile{"stored-b.xlsx", "fees.xlsx", 202602, toolkit::Time::Now(), "ann"}};
  // The category is saved directly and not over HTTP, so the workbooks are in the store before the
  // editor's post arrives.
  ASSERT_FALSE(rudev::controllers::scorecard::SaveCategory(base_->Ctx->Connection, category));
  // BM4 has no "MetricFiles" field at all, while BM5 has one with an empty list. The save must
  // tell the two apart: the first keeps the stored workbooks, the second clears them.
  const M r = Save("", "", R"({"Id":"BM4","DataPoint":"Sales","Description":"Sales","IsShowonCS":true},
                              {"Id":"BM5","DataPoint":"Fees","Description":"Fees","MetricFiles":[]})");
  ASSERT_FALSE(r.Get("IsError").Bool()) << toolkit::Jsonify(Value(r));
  const auto saved = Stored(7).BusinessMetric;
  ASSERT_EQ(saved.size(), 2u);
  ASSERT_EQ(saved[0].MetricFiles.size(), 1u);
  EXPECT_EQ(saved[0].MetricFiles[0].FileName, "stored-a.xlsx");
  EXPECT_EQ(saved[0].MetricFiles[0].MonthYear, 202603);
  // Keeping the old workbooks must not keep the old metric as a whole; the posted flag is taken.
  EXPECT_TRUE(saved[0].IsShowonCS);
  EXPECT_TRUE(saved[1].MetricFiles.empty()) << "a posted list is stored as posted";
}

TEST_F(MetricsSave, AFailureInsideTheLoopLeavesTheListAndRunsNoReMapping) {
  ASSERT_FALSE(Send("remappingsummarybd", "").Get("IsError").Bool());
  const auto drivers = DriverLists();
  // The first rule lets one value row be updated and fails at the second update, halfway through
  // the list. The second fails the read of the country master.
  for (auto rule : {failing_store::FailNth("UPDATE", "BusinessMetricsData", 2),
                    failing_store::FailEvery("READ", "Region")}) {
    // The rule is bound to this pass of the loop, so each failure is tried by itself.
    failing_store::FailOperations fail(rule);
    // The country is posted because the second rule needs a save that reads the region master.
    const M r = Save("AME", "Canada", R"({"Id":"BM4","DataPoint":"H"},{"Id":"BM9","DataPoint":"I"})");
    EXPECT_TRUE(r.Get("IsError").Bool());
  }
  ASSERT_EQ(Stored(7).BusinessMetric.size(), 2u);
  // BM5 still stands second, so the posted list with BM9 in its place was not stored.
  EXPECT_EQ(Stored(7).BusinessMetric[1].Id, "BM5");
  EXPECT_EQ(DriverLists(), drivers);
  // A category that is not there.
  const M r = Send("savebusinessmetrics", R"({"Id":99,"BusinessMetric":[]})");
  EXPECT_NE(r.GetString("Message").find("Not found"), std::string::npos) << r.GetString("Message");
  // A missing Id is refused and does not count as 0, which is a usable category number.
  EXPECT_TRUE(Send("savebusinessmetrics", R"({"BusinessMetric":[]})").Get("IsError").Bool());
}

TEST_F(MetricsSave, PostedListsAreCheckedItemByItemAndCappedBeforeAnythingIsWritten) {
  // The categories are compared as one JSON text, so a change to any serialised field of any of
  // them would show.
  const std::string categories = toolkit::Jsonify(Value(AppRows("BusinessDriverL1")));
  // Joins `n` copies with commas. The cases use 1001, the first length above the limit of 1000.
  const auto copies = [](size_t n, const std::string& item) {
    std::string out;
    for (size_t i = 0; i < n; ++i) out += (i ? "," : "") + item;
    return out;
  };
  // Each case is an action and its body; the expected refusal stands at the same index in
  // `refusals`, so the two lists must be changed together.
  const std::pair<std::string, std::string> cases[] = {
      {"savebusinessmetrics", R"({"Id":7,"BusinessMetric":[)" + copies(1001, R"({"DataPoint":"x"})") + "]}"},
      {"savebusinessmetrics", R"({"Id":7,"BusinessMetric":[{"Id":"BM4","DataPoint":"H"},{"Id":"BM5"}]})"},
      {"savebusinessmetrics", R"({"Id":7,"BusinessMetric":[{"Id":"BM4","DataPoint":["H"]}]})"},
      {"savebusinessmetrics", R"({"Id":7,"BusinessMetric":[{"DataPoint":"H","ValueType":"up"}]})"},
      {"savescorecards", R"({"BusinessDrivers":[)" + copies(1001, R"({"Id":7})") + "]}"},
      {"savescorecards", R"({"BusinessDrivers":[{"Id":7},{"Name":"no id"}]})"},
  };
  const char* const refusals[] = {"The list \"BusinessMetric\" holds more than 1000 items",
                                  "Item 2 of \"BusinessMetric\": the field \"DataPoint\" is missing",
                                  "the field \"DataPoint\" must be a text", "the field \"ValueType\" must be a number",
                                  "The list \"BusinessDrivers\" holds more than 1000 items",
                                  "Item 2 of \"BusinessDrivers\": the field \"Id\" is missing"};
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(refusals[i]);
    const M r = Send(cases[i].first, cases[i].second);
    EXPECT_TRUE(r.Get("IsError").Bool());
    // Only a fragment is looked for, so the message may hold more around it.
    EXPECT_NE(r.GetString("Message").find(refusals[i]), std::string::npos) << r.GetString("Message");
  }
  // Two of the bodies have a sound first item and a faulty second one. The unchanged store shows
  // that the whole list is checked before the first item is written.
  EXPECT_EQ(toolkit::Jsonify(Value(AppRows("BusinessDriverL1"))), categories);
  EXPECT_TRUE(NewAudits().empty());
}

TEST_F(MetricsSave, TheGridAnswersTheSavedDefinitionsAndCategoryZeroWorks) {
  // Category 0 tests that a posted Id of 0 is taken as a number and not as a missing value.
  Store(Category(0, "ZERO", 1, {}));
  const M r = Send("savebusinessmetrics", R"({"Id":0,"BusinessMetric":[{"DataPoint":"Zero metric","Description":"Z"}]})");
  ASSERT_FALSE(r.Get("IsError").Bool()) << toolkit::Jsonify(Value(r));
  ASSERT_EQ(Stored(0).BusinessMetric.size(), 1u);
  EXPECT_EQ(Stored(0).BusinessMetric[0].Id, "BM31");
  // This leaves category 7 with BM5 alone, under a new name.
  Save("", "", R"({"Id":"BM5","DataPoint":"Fees renamed","Description":"Fees"})");
  const auto a = Post(editor_, "/rud-ev/scorecard/getdata", "{}");
  const M data = a.json.AsM().Get("Data").AsM();
  std::vector<std::string> seen;
  for (const auto& c : data.Get("Result").Items())
    for (const auto& m : c.AsM().Get("BusinessMetric").Items()) seen.push_back(m.AsM().GetString("DataPoint"));
  // The order of the categories in the grid is not under test, so the names are sorted before
  // comparing.
  std::sort(seen.begin(), seen.end());
  // "Sales" is absent because BM4 was dropped by the save above, and "Fees" appears only under its
  // new name.
  EXPECT_EQ(seen, (std::vector<std::string>{"Fees renamed", "Zero metric"})) << a.body;
}

TEST_F(MetricsSave, SyncBringsEveryDefinitionOfTheIdInStepWithTheRow) {
  // A second definition with the same id in the same category: stopping at the first match would
  // leave this one behind.
  rudev::BusinessMetric twin = Bm("BM4", "Twin");
  // The twin's current period is the month of the row below, while "Plain" has none set. That
  // difference decides whether CurrentValue follows the row.
  twin.CurrentPeriodStr = "20170301";
  // An actual value for the same month already exists here, so the sync has to replace it and not
  // add a second.
  twin.ActualData = std::vector<rudev::ActualValue>{{toolkit::Time::Date(2017, 3, 1), "20170301", 1, ""}};
  Store(Category(8, "SYNC", 2, {Bm("BM4", "Plain"), twin}));
  rudev::BusinessMetricsDataModel row = rudev::NewBusinessMetricsDataModel();
  row.Period = toolkit::Time::Date(2017, 3, 1);
  row.Actual = 11;
  row.Target = 12;
  row.Baseline = 13;
  wefta::WebContext k(wefta::ResponseConfig(), nullptr, nullptr, nullptr);
  // The category passed in holds no metrics, so the two definitions updated below must have been
  // read from the store by its Id.
  ASSERT_FALSE(rudev::controllers::scorecard::SyncBMToMasterData(*base_, k, Category(8, "SYNC", 2, {}), "BM4", row));
  const auto c = Stored(8);
  ASSERT_EQ(c.BusinessMetric.size(), 2u);
  for (const auto& m : c.BusinessMetric) {
    // One entry each, reached in two ways: "Plain" had none and gained it, the twin had the value
    // 1 for that month and now holds 11.
    ASSERT_EQ(m.ActualData.size(), 1u);
    EXPECT_DOUBLE_EQ(m.ActualData[0].Value, 11);
    EXPECT_EQ(m.ActualData[0].PeriodStr, "20170301");
    EXPECT_DOUBLE_EQ(m.TargetValue, 12);
    EXPECT_DOUBLE_EQ(m.BaseLineValue, 13);
    EXPECT_EQ(m.TargetPeriodStr, "20170301");
    EXPECT_EQ(m.BaseLinePeriodStr, "20170301");
  }
  // The twin's current period matches the row's month, so its current value becomes 11; the plain
  // definition keeps 0.
  EXPECT_DOUBLE_EQ(c.BusinessMetric[1].CurrentValue, 11);
  EXPECT_DOUBLE_EQ(c.BusinessMetric[0].CurrentValue, 0);
  {
    failing_store::FailOperations fail(failing_store::FailEvery("UPDATE", "BusinessDriverL1"));
    // The failed write is both returned and printed, so the capture has to be running before the
    // call.
    rudev_controllers_test::Capture out(1);
    EXPECT_TRUE(rudev::controllers::scorecard::SyncBMToMasterData(*base_, k, c, "BM4", row));
    EXPECT_NE(out.Stop().find("errorrr >>> "), std::string::npos);
  }
}

}  // namespace
}  // namespace rudev_scorecard_test
