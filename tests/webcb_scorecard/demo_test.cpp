// The demonstration data of web-cb's first start: the fixture's registration ran over an empty store,
// so the scorecard of the current year answers the demonstration categories with figures.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "apps/web-cb/webext/demo_data.h"
#include "toolkit/time.h"
#include "webcb_scorecard/scorecard_support.h"

namespace webcb_scorecard_test {
namespace {

using toolkit::M;

class DemoData : public ScorecardServer {};

TEST_F(DemoData, TheCurrentYearsScorecardAnswersTheDemoCategoriesWithFigures) {
  const toolkit::CivilTime today = toolkit::Time::Now().Local().Civil();
  char month[16];
  std::snprintf(month, sizeof month, "%04d%02d01", today.year, today.month);
  Answer a = PostScorecard("getdata", "{\"SCYear\":" + std::to_string(today.year) + "}");
  std::vector<std::string> codes;
  for (const auto& entry : DataList(a)) {
    const M c = entry.AsM();
    codes.push_back(c.GetString("Idx"));
    const toolkit::Value metrics = c.Get("BusinessMetric");
    ASSERT_TRUE(metrics.IsList() && metrics.Len() > 0) << a.body;
    for (const auto& item : metrics.Items()) {
      const M m = item.AsM();
      EXPECT_FALSE(m.Get("NAActual").Bool()) << m.GetString("Id");
      EXPECT_GT(m.GetFloat64("CurrentYTDValue"), 0) << m.GetString("Id");
      EXPECT_EQ(m.GetString("CurrentPeriodStr"), month) << m.GetString("Id");
      EXPECT_NE(m.GetString("Display"), "") << m.GetString("Id");
    }
  }
  EXPECT_EQ(codes, (std::vector<std::string>{"SC1", "SC2", "SC3"})) << a.body;
}

TEST_F(DemoData, IsSeededOnlyOnAnEmptyStore) {
  bool created = true;
  EXPECT_FALSE(webcb::webext::SeedDemoData(Store(), 2160, 12, &created));
  EXPECT_FALSE(created);
}

}  // namespace
}  // namespace webcb_scorecard_test
