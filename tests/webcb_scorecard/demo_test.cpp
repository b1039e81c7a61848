// The demonstration data of web-cb's first start: the fixture's registration ran over an empty store,
// so the scorecard of the current year answers the demonstration categories with figures.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "apps/web-cb/webext/demo_data.h"
#include "toolkit/convert.h"
#include "toolkit/time.h"
#include "webcb_scorecard/scorecard_support.h"

namespace webcb_scorecard_test {
namespace {

using toolkit::M;

// The fixture adds no set-up or clearing of its own, so the tests read the rows that the server's
// start left in the store. The counts and the next sequence number expected below hold only as
// long as no test here writes initiatives or metrics.
class DemoData : public ScorecardServer {};

TEST_F(DemoData, TheCurrentYearsScorecardAnswersTheDemoCategoriesWithFigures) {
  const toolkit::CivilTime today = toolkit::Time::Now().Local().Civil();
  // Year and month are taken from the same reading of the clock as the request's year. Year 2024
  // and month 3 give "20240301", eight characters and a terminator, well within the buffer.
  char month[16];
  std::snprintf(month, sizeof month, "%04d%02d01", today.year, today.month);
  Answer a = PostScorecard("getdata", "{\"SCYear\":" + std::to_string(today.year) + "}");
  std::vector<std::string> codes;
  for (const auto& entry : DataList(a)) {
    const M c = entry.AsM();
    codes.push_back(c.GetString("Idx"));
    const toolkit::Value metrics = c.Get("BusinessMetric");
    // An empty list would let the inner loop pass without a single check, so the test stops here
    // instead.
    ASSERT_TRUE(metrics.IsList() && metrics.Len() > 0) << a.body;
    for (const auto& item : metrics.Items()) {
      const M m = item.AsM();
      EXPECT_FALSE(m.Get("NAActual").Bool()) << m.GetString("Id");
      EXPECT_GT(m.GetFloat64("CurrentYTDValue"), 0) << m.GetString("Id");
      EXPECT_EQ(m.GetString("CurrentPeriodStr"), month) << m.GetString("Id");
      EXPECT_NE(m.GetString("Display"), "") << m.GetString("Id");
    }
  }
  // Comparing the whole list checks order and count, and also fails on an empty answer, for which
  // the loop above checks nothing.
  EXPECT_EQ(codes, (std::vector<std::string>{"SC1", "SC2", "SC3"})) << a.body;
}

// The dashboard of a fresh machine: the demonstration initiatives over the demonstration categories.
TEST_F(DemoData, TheDashboardShowsTheDemonstrationInitiatives) {
  AddAccount("demoadmin", {"CB_ADMIN"});
  Browser b = Login("demoadmin");
  Answer a = Post(b, "/web-cb/dashboard/getdata", "{}");
  ASSERT_TRUE(a.json.IsMap()) << a.body;
  ASSERT_FALSE(a.json.AsM().Get("IsError").Bool()) << a.body;
  const M d = a.json.AsM().Get("Data").AsM();
  auto n = [](const toolkit::Value& v) { return toolkit::ToInt(v, "RoundAuto"); };
  EXPECT_EQ(n(d.Get("Initiatives")), 5) << a.body;
  EXPECT_EQ(n(d.Get("Metrics")), 5) << a.body;
  EXPECT_EQ(d.Get("ClientLifeCycle").Len(), 3u) << a.body;
  const M comparison = d.Get("InitiativeComparison").AsM();
  EXPECT_EQ(n(comparison.Get("Completed")), 2) << "the one set as complete and the one past its milestones";
  EXPECT_EQ(n(comparison.Get("Active")), 3);
  // Only the sum is fixed: the five initiatives may be split between the two kinds in any way.
  EXPECT_EQ(n(comparison.Get("BankWide")) + n(comparison.Get("CBLed")), 5);
  const M status = d.Get("MetricStatus").AsM();
  EXPECT_GT(n(status.Get("Red")) + n(status.Get("Amber")) + n(status.Get("Green")), 0) << a.body;
  EXPECT_GT(d.Get("NumberOfMetric").Len(), 0u);
  // A new initiative is numbered after the demonstration's five.
  auto [next, err] = base_->GetNextIdSeq("initiative");
  EXPECT_FALSE(err);
  EXPECT_EQ(next, 6);
}

TEST_F(DemoData, IsSeededOnlyOnAnEmptyStore) {
  // Starts as true so that the second check below passes only if the call itself writes false.
  bool created = true;
  EXPECT_FALSE(webcb::webext::SeedDemoData(Store(), 2160, 12, &created));
  EXPECT_FALSE(created);
}

}  // namespace
}  // namespace webcb_scorecard_test
