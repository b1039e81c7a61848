// The achievement ratios and the target comparison of one metric row, read through the full-year
// ranking (one country, one row, one definition entry per case).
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

class MeasuresTest : public AnalysisTest {};

// One seeded row and the ratios expected back for it. The table below fills these fields by
// position, so their order has to match the order of the values there. A valueType of 1 means
// higher is better, 0 lower is better.
struct RatioCase {
  const char* what;
  int valueType;
  int month;
  double target, actual, remaining;
  double actualPercent, projection, budgetProjection, actualPercentage, gap;
};

// With higher is better and a negative target, the share is the distance over the target's size:
// (20 + 100) / 100 = 1.2. With lower is better the target is divided by the actual, 50 / 40 =
// 1.25, and a negative actual gives (50 + 10) / 10 = 6. Projection stretches the actual to twelve
// months, 50 * 12 / 4 = 150 of 100, while BudgetProjection adds the remaining budget instead: (50
// + 30 + 200) / 200 = 1.4.
TEST_F(MeasuresTest, RatiosInBothDirections) {
  const RatioCase cases[] = {
      {"higher: 120 of 100", 1, 12, 100, 120, 0, 1.2, 1.2, 1.2, 1.2, 0.2},
      {"higher: negative target, positive actual", 1, 12, -100, 20, 0, 1.2, 1.2, 1.2, 1.2, 0.2},
      {"higher: both 0", 1, 12, 0, 0, 0, 1, 1, 0, 1, 0},
      {"lower: 40 against 50", 0, 12, 50, 40, 0, 1.25, 1.25, 0.8, 1.25, 0.25},
      {"lower: negative actual", 0, 12, 50, -10, 0, 6, 6, -0.2, 6, 5},
      {"April runs on by three", 1, 4, 100, 50, 0, 0.5, 1.5, 0.5, 0.5, -0.5},
      {"March runs on by four", 1, 3, 100, 30, 0, 0.3, 1.2, 0.3, 0.3, -0.7},
      {"budget with a negative target", 1, 12, -200, 50, 30, 1.25, 1.25, 1.4, 1.25, 0.25},
      {"higher: negative target, actual 50", 1, 12, -100, 50, 0, 1.5, 1.5, 1.5, 1.5, 0.5},
      {"lower: negative actual against 100", 0, 12, 100, -50, 0, 3, 3, -0.5, 3, 2},
      {"lower: zero actual", 0, 12, 5, 0, 0, 0, 0, 0, 0, -1},
  };
  Browser b = Login("ann");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // gtest runs SetUp once per test, so the loop repeats it before seeding a case; the size check
    // below counts on exactly one row in the month's list.
    SetUp();
    Define({Entry("BM1", c.valueType)});
    Geo("EUR", "France");
    auto row = Row("BM1", "France", kYear, c.month, c.target, c.actual);
    row.RemainingBudget = c.remaining;
    Save(row);
    Answer a = Ask(b, "BM1");
    Value months = Part(a, "FullYearRanking");
    ASSERT_TRUE(months.IsList()) << a.body;
    // Months are held from January at index 0, so April is read at index 3.
    Value list = months.Items()[c.month - 1];
    ASSERT_TRUE(list.IsList()) << a.body;
    ASSERT_EQ(list.Items().size(), 1u);
    M r = list.Items()[0].AsM();
    EXPECT_DOUBLE_EQ(r.GetFloat64("ActualPercent"), c.actualPercent);
    EXPECT_DOUBLE_EQ(r.GetFloat64("Projection"), c.projection);
    EXPECT_DOUBLE_EQ(r.GetFloat64("BudgetProjection"), c.budgetProjection);
    EXPECT_DOUBLE_EQ(r.GetFloat64("ActualPercentage"), c.actualPercentage);
    // Gap equals ActualPercentage less 1 in these cases, and that subtraction leaves rounding
    // error, hence the tolerance.
    EXPECT_NEAR(r.GetFloat64("Gap"), c.gap, 1e-9);
    for (const char* flag : {"NAActualPercent", "NAProjection", "NABudgetProjection", "NATarget", "NAActual", "NAGap"}) {
      // The flag has to be present as well as false; the ASSERT ends the test before a null
      // pointer is dereferenced.
      ASSERT_NE(r.Find(flag), nullptr) << flag;
      EXPECT_FALSE(r.Find(flag)->Bool()) << flag;
    }
  }
}

TEST_F(MeasuresTest, MarkersAreNotAvailable) {
  Browser b = Login("ann");
  struct MarkerCase {
    const char* what;
    double target, actual;
    bool naTarget, naActual;
    double actualPercent, actualValue;
  } cases[] = {
      // The target's marker reads as 0 in the ratios: 0 for an actual that is not 0.
      {"target marker", kNA, 80, true, false, 0, 80},
      {"target marker, actual 0", kNA, 0, true, false, 1, 0},
      // The actual's marker: the ratios still run, with the actual read as 0.
      {"actual marker", 100, kNA, false, true, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    SetUp();
    Define({Entry("BM1", 1)});
    Geo("EUR", "France");
    Save(Row("BM1", "France", kYear, 6, c.target, c.actual));
    Answer a = Ask(b, "BM1");
    Value list = Part(a, "FullYearRanking").Items()[5];
    ASSERT_TRUE(list.IsList()) << a.body;
    M r = list.Items()[0].AsM();
    EXPECT_EQ(r.Find("NATarget")->Bool(), c.naTarget);
    EXPECT_EQ(r.Find("NAActual")->Bool(), c.naActual);
    EXPECT_TRUE(r.Find("NAGap")->Bool());
    // A marker reaches the client as 0 plus its flag, not as the raw marker value.
    EXPECT_EQ(r.GetFloat64("Target"), c.naTarget ? 0 : c.target);
    EXPECT_EQ(r.GetFloat64("Actual"), c.actualValue);
    EXPECT_EQ(r.GetFloat64("Gap"), 0);
    // Either marker forces this share to 0, although ActualPercent is still worked out: with no
    // target and an actual of 0 that one is 1.
    EXPECT_EQ(r.GetFloat64("ActualPercentage"), 0);
    EXPECT_DOUBLE_EQ(r.GetFloat64("ActualPercent"), c.actualPercent);
    EXPECT_FALSE(r.Find("NAActualPercent")->Bool());
  }
}

TEST_F(MeasuresTest, AGapOfAFullTargetIsANegativeZero) {
  Browser b = Login("ann");
  // Exactly 1, and a share that rounds to 1 at six decimals.
  for (double actual : {100.0, 99.99996}) {
    SCOPED_TRACE(actual);
    SetUp();
    Define({Entry("BM1", 1)});
    Geo("EUR", "France");
    Save(Row("BM1", "France", kYear, 2, 100, actual));
    Answer a = Ask(b, "BM1");
    Value list = Part(a, "FullYearRanking").Items()[1];
    ASSERT_TRUE(list.IsList()) << a.body;
    M r = list.Items()[0].AsM();
    EXPECT_EQ(r.GetFloat64("Gap"), 0);
    // Negative zero compares equal to 0 in the numeric check above, so its sign shows only in the
    // text. The search after this one rejects a negative fraction such as -0.01, so a real
    // shortfall cannot pass for it.
    EXPECT_NE(a.body.find("\"Gap\":-0"), std::string::npos) << a.body;
    EXPECT_EQ(a.body.find("\"Gap\":-0."), std::string::npos) << a.body;
  }
}

}  // namespace
}  // namespace duvev_analysis_test
