// web-cb's test scorecard data generator over HTTP on the loopback server: the setting that switches
// it on, the "C1" values it turns into global rows, the zero period of a bad date, today's local
// midnight, and a second call that adds the rows again.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "dalven/query.h"
#include "webcb_scorecard/scorecard_support.h"

namespace webcb_scorecard_test {
namespace {

using toolkit::M;
using toolkit::Value;

// Each test starts from one stored category whose metric holds six actual values, calls the
// generator as a logged-in user, and compares the answer with the rows read back from the value
// table. The generator's switch is on only between SetUp and TearDown, unless a test changes it.
class Generator : public ScorecardServer {
 protected:
  static void SetUpTestSuite() {
    // This static function hides the one of the base class, and gtest calls only the fixture's
    // own, so the base set-up has to be called here.
    ScorecardServer::SetUpTestSuite();
    GrantEditor();
  }
  void SetUp() override {
    ScorecardServer::SetUp();
    Clear("BusinessDriverL1");
    // The generator adds rows without replacing earlier ones, so the exact counts of 3 and 6 need
    // an empty value table before each test.
    Clear("BusinessMetricsData");
    webcb::BusinessMetric m = Metric("BG1");
    m.Description = "the first metric";
    m.BaseLineValue = 10;
    m.TargetValue = 20;
    m.ActualData = webcb::NullableList<webcb::ActualValue>::Empty();
    struct V {
      const char* period;
      double value;
      const char* flag;
    };
    // Only the flag "C1" in exactly this spelling counts, which leaves the values 5, 8 and 9.
    // Lower case, a trailing space and another code are passed over. 8 and 9 carry dates that do
    // not parse, yet they still become rows.
    for (const V& v : {V{"20190301", 5, "C1"}, V{"20190401", 6, "c1"}, V{"20190501", 7, "C1 "},
                       V{"20190230", 8, "C1"}, V{"2019031", 9, "C1"}, V{"20190601", 10, "A1"}}) {
      webcb::ActualValue a;
      a.PeriodStr = v.period;
      a.Value = v.value;
      a.Flag = v.flag;
      m.ActualData.push_back(a);
    }
    webcb::BusinessDriverL1Model c = Category(7, 1, {m});
    // The generator reads the category table without a year in its name, unlike the grid, whose
    // tables are named by year.
    auto q = Store()->NewQuery()->From("BusinessDriverL1")->Save();
    ASSERT_FALSE(q->Exec(M{{"data", Value(&c)}}));
    q->Close();
    base_->TestDataGenerator = true;
  }
  void TearDown() override {
    base_->TestDataGenerator = false;
    ScorecardServer::TearDown();
  }
  static Answer Generate(const std::string& account = "editor") {
    Browser b = Login(account);
    return Post(b, "/web-cb/test/getdata", "");
  }
  static std::vector<M> Rows() {
    std::vector<M> out;
    // Ordering by actual gives the tests fixed positions: row 0 is the valid March value 5, rows 1
    // and 2 are the bad dates with 8 and 9.
    auto q = Store()->NewQuery()->From("BusinessMetricsData")->Order("actual");
    auto [cur, err] = q->Cursor();
    if (!err && cur) cur->Fetch(&out, 0, true);
    q->Close();
    return out;
  }
};

TEST_F(Generator, OnlyExactC1ValuesGiveGlobalRows) {
  Answer a = Generate();
  ASSERT_TRUE(a.json.IsMap()) << a.body;
  ASSERT_FALSE(a.json.AsM().Get("IsError").Bool()) << a.body;
  const toolkit::List answered = DataList(a);
  ASSERT_EQ(answered.size(), 3u) << a.body;
  // The answer names its fields in the model's spelling, "Actual", while the stored rows below are
  // read with lower-case keys.
  EXPECT_EQ(answered[0].AsM().GetFloat64("Actual"), 5);
  EXPECT_EQ(answered[0].AsM().GetString("BusinessMetric"), "Metric BG1");
  const std::vector<M> rows = Rows();
  ASSERT_EQ(rows.size(), 3u);
  const M& march = rows[0];
  EXPECT_EQ(march.GetFloat64("actual"), 5);
  EXPECT_EQ(march.Get("period").AsTime().UnixSec(), toolkit::Time::Date(2019, 3, 1).UnixSec());
  EXPECT_EQ(march.GetInt("year"), 2019);
  EXPECT_EQ(march.GetString("businessname"), "COMMERCIAL BANKING");
  EXPECT_EQ(march.GetInt("scid"), 7);
  EXPECT_EQ(march.GetString("scorecardcategory"), "Category 7");
  EXPECT_EQ(march.GetString("bmid"), "BG1");
  EXPECT_EQ(march.GetString("businessmetricdescription"), "the first metric");
  for (const char* key : {"majorregion", "region", "country", "countrycode"}) EXPECT_EQ(march.GetString(key), "GLOBAL");
  EXPECT_EQ(march.GetFloat64("baseline"), 10);
  EXPECT_EQ(march.GetFloat64("target"), 20);
  // The value goes into the actual column alone; the year-to-date column stays 0.
  EXPECT_EQ(march.GetFloat64("actualytd"), 0);
  EXPECT_EQ(march.GetString("createdby"), "quenmar");
  EXPECT_EQ(march.GetString("updatedby"), "quenmar");
  // The two bad dates (no such day, seven digits) give the zero period of year 1.
  for (size_t i : {1u, 2u}) {
    EXPECT_TRUE(rows[i].Get("period").AsTime().IsZero()) << i;
    EXPECT_EQ(rows[i].GetInt("year"), 1) << i;
  }
}

TEST_F(Generator, TwoCallsGiveTwiceTheRows) {
  ASSERT_EQ(DataList(Generate()).size(), 3u);
  ASSERT_EQ(DataList(Generate()).size(), 3u);
  EXPECT_EQ(Rows().size(), 6u);
}

TEST_F(Generator, TheCreationDateIsTodaysLocalMidnight) {
  ::setenv("TZ", "JST-9", 1);
  ::tzset();
  // The clock is read before the request, so today's midnight must lie at or before it and less
  // than a day back.
  const int64_t before = toolkit::Time::Now().UnixSec();
  Answer a = Generate();
  ::setenv("TZ", "UTC", 1);
  ::tzset();
  // The zone is UTC again before the first assertion that can leave the test, so a failure here
  // does not carry the changed zone into later tests.
  ASSERT_EQ(DataList(a).size(), 3u) << a.body;
  const int64_t created = Rows()[0].Get("createddate").AsTime().UnixSec();
  // JST-9 is nine hours ahead of UTC, so local midnight is 15:00 UTC of the day before: 54000 +
  // 32400 = 86400, which leaves no remainder.
  EXPECT_EQ((created + 9 * 3600) % 86400, 0) << created;
  EXPECT_LE(created, before);
  EXPECT_GT(created, before - 86400);
}

TEST_F(Generator, SwitchedOffOrWithoutTheRightItWritesNothing) {
  base_->TestDataGenerator = false;
  Answer off = Generate();
  ASSERT_TRUE(off.json.IsMap()) << off.body;
  EXPECT_TRUE(off.json.AsM().Get("IsError").Bool());
  EXPECT_NE(off.json.AsM().GetString("Message").find("testDataGenerator"), std::string::npos) << off.body;
  // The switch goes back on before the second call, so that this refusal can come only from the
  // account. The empty table at the end covers both calls.
  base_->TestDataGenerator = true;
  Answer denied = Generate("ann");
  ASSERT_TRUE(denied.json.IsMap()) << denied.body;
  EXPECT_EQ(denied.json.AsM().GetString("Message"), "Access denied");
  EXPECT_TRUE(Rows().empty());
}

}  // namespace
}  // namespace webcb_scorecard_test
