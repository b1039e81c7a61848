// The full-year ranking of the countries over HTTP: the twelve month lists, which rows are taken and the
// three orders.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "analysis_support.h"
#include "toolkit/m.h"

namespace duvev_analysis_test {
namespace {

using duvev_controllers_test::Answer;
using toolkit::M;
using toolkit::Value;

// Stores definitions, geography and metric rows, asks for the analysis as a logged-in user and
// checks the list under FullYearRanking. That list has twelve entries, with calendar month m at
// index m - 1; a month that has no row to rank is null, not an empty list. Names reduces one entry
// to its country names in ranking order and turns a null month into an empty vector, so a missing
// month shows up as a failed comparison.
class RankingTest : public AnalysisTest {
 protected:
  static std::vector<std::string> Names(const Value& list) {
    std::vector<std::string> names;
    if (list.IsList())
      for (const auto& v : list.Items()) names.push_back(v.AsM().GetString("Name"));
    return names;
  }
};

TEST_F(RankingTest, TwelveMonthsWithNullForAnEmptyOne) {
  Define({Entry("BM1", 1)});
  Geo("EUR", "France");
  Geo("EUR", "EUR");
  Geo("ASA", "India");
  // The actuals become 10, 20 and 50, which the loop below recomputes as 10 * (m + 1) at indexes
  // 0, 1 and 4. The next two rows sit in month 3, which must stay null; the EUR row shares month 1
  // with France and would show there as a second name.
  for (int m : {1, 2, 5}) Save(Row("BM1", "France", kYear, m, 100, 10.0 * m));
  Save(Row("BM1", "France", kYear - 1, 3, 100, 10));  // another year
  Save(Row("BM2", "France", kYear, 3, 100, 10));      // another metric
  Save(Row("BM1", "EUR", kYear, 1, 100, 10));         // the region's own row
  Browser b = Login("ann");
  Answer a = Ask(b, "BM1");
  ASSERT_FALSE(a.json.AsM().Get("IsError").Bool()) << a.body;
  Value months = Part(a, "FullYearRanking");
  ASSERT_TRUE(months.IsList()) << a.body;
  ASSERT_EQ(months.Items().size(), 12u);
  for (int m = 0; m < 12; ++m) {
    SCOPED_TRACE(m + 1);
    const bool filled = m == 0 || m == 1 || m == 4;
    if (!filled) {
      EXPECT_TRUE(months.Items()[m].IsNil()) << a.body;
      continue;
    }
    EXPECT_EQ(Names(months.Items()[m]), std::vector<std::string>{"France"});
    M r = months.Items()[m].Items()[0].AsM();
    EXPECT_EQ(r.GetString("RegionName"), "EUR");
    EXPECT_EQ(r.GetString("CountryCode"), "Fr");
    EXPECT_EQ(r.GetString("RAG"), "green");
    EXPECT_DOUBLE_EQ(r.GetFloat64("Actual"), 10.0 * (m + 1));
  }
  // Months 3 and 4 are adjacent and both empty, so the raw text must hold two literal nulls side
  // by side.
  EXPECT_NE(a.body.find("null,null"), std::string::npos) << a.body;
}

TEST_F(RankingTest, NoRowsGiveTwelveNulls) {
  Define({Entry("BM1", 1)});
  Geo("EUR", "France");
  Browser b = Login("ann");
  Answer a = Ask(b, "BM1");
  Value months = Part(a, "FullYearRanking");
  ASSERT_TRUE(months.IsList()) << a.body;
  ASSERT_EQ(months.Items().size(), 12u);
  for (const auto& m : months.Items()) EXPECT_TRUE(m.IsNil()) << a.body;
}

// France's share is 30 / 100 = 0.3 when higher is better and 100 / 30 = 3.33 when lower is; in the
// second case Spain leads with 100 / 10 = 10.
TEST_F(RankingTest, OrdersByKindAndDirection) {
  struct OrderCase {
    const char* what;
    int valueType;
    const char* type;
    std::vector<std::string> order;
  } cases[] = {
      // Actuals: France 30, Spain 10, Italy 20; shares of the target 100 (lower is better: 100 / actual).
      {"spot, lower is better: actual ascending", 0, "spot", {"Spain", "Italy", "France"}},
      {"spot, higher is better: actual descending", 1, "spot", {"France", "Italy", "Spain"}},
      {"other kinds, higher is better: share descending", 1, "", {"France", "Italy", "Spain"}},
      {"other kinds, lower is better: share descending", 0, "", {"Spain", "Italy", "France"}},
  };
  Browser b = Login("ann");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case stores the same three countries under another definition of BM1, so the fixture is
    // set up anew, while the session opened before the loop goes on serving.
    SetUp();
    Define({Entry("BM1", c.valueType, c.type)});
    for (const char* country : {"France", "Spain", "Italy"}) Geo("EUR", country);
    Save(Row("BM1", "France", kYear, 7, 100, 30));
    Save(Row("BM1", "Spain", kYear, 7, 100, 10));
    Save(Row("BM1", "Italy", kYear, 7, 100, 20));
    Answer a = Ask(b, "BM1");
    Value months = Part(a, "FullYearRanking");
    ASSERT_TRUE(months.IsList()) << a.body;
    EXPECT_EQ(Names(months.Items()[6]), c.order) << a.body;
  }
}

TEST_F(RankingTest, AnEntryOfKindNotApplicableGivesNoRatios) {
  // Value type 1 means higher is better, which would give 80 / 100 = 0.8; the 1.25 expected below
  // shows that the kind n/a keeps this entry from setting the direction.
  Define({Entry("BM1", 1, "n/a")});
  Geo("EUR", "France");
  Save(Row("BM1", "France", kYear, 7, 100, 80));
  Browser b = Login("ann");
  Answer a = Ask(b, "BM1");
  Value list = Part(a, "FullYearRanking").Items()[6];
  ASSERT_TRUE(list.IsList()) << a.body;
  M r = list.Items()[0].AsM();
  EXPECT_EQ(r.Find("ActualPercent"), nullptr);
  EXPECT_EQ(r.Find("Projection"), nullptr);
  // Lower is better without a matching entry: 100 / 80.
  EXPECT_DOUBLE_EQ(r.GetFloat64("ActualPercentage"), 1.25);
}

}  // namespace
}  // namespace duvev_analysis_test
