// The better/worse values, the status colour and the quarter-on-quarter values: tables of cases.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>
#include <string>
#include <tuple>

#include "apps/rud-ev/controllers/stagingarea/staging_area_controller.h"
#include "toolkit/json.h"
#include "toolkit/m.h"

namespace {

using rudev::controllers::StagingAreaController;
using rudev::controllers::scorecard::PeriodTotals;
using toolkit::M;
using toolkit::Value;

struct BWCase {
  int64_t valueType;
  const char* metricType;
  double actual, budget;
  const char* calc;
  double want;
};

TEST(BetterWorse, ValueTable) {
  const BWCase cases[] = {
      // "%" against a budget of 0: 0 both ways.
      {1, "period", 50, 0, "%", 0},
      {0, "period", 50, 0, "%", 0},
      {1, "cumulative", -5, 0, "%", 0},
      // Direction: only 1 is higher-is-better.
      {1, "period", 110, 100, "$", 10},
      {0, "period", 110, 100, "$", -10},
      {2, "period", 110, 100, "$", -10},
      {-1, "cumulative", 90, 100, "$", 10},
      {1, "period", 110, 100, "%", 0.1},
      {0, "period", 110, 100, "%", -0.1},
      // A negative budget: relative to its absolute value.
      {1, "period", -90, -100, "%", 0.1},
      // The metric type exactly.
      {1, "Period", 110, 100, "$", 0},
      {1, "period ", 110, 100, "$", 0},
      {0, "", 110, 100, "$", 0},
      // Calculation types other than "$" and "%".
      {1, "period", 110, 100, "", 0},
      {1, "period", 110, 100, "$$", 0},
      {0, "cumulative", 110, 100, "%x", 0},
      {1, "specific", 110, 100, "", 10},
      {0, "specific", 110, 100, "$$", -10},
      // "specific" with "%": the share of the budget, as for the other types (a balance 48.4 above a
      // budget of 10,453 is 0.46 % better, not 4,840 %).
      {1, "specific", 110, 100, "%", 0.1},
      {0, "specific", 110, 100, "%", -0.1},
      {1, "specific", 10501.4, 10453, "%", (10501.4 - 10453) / 10453},
      {1, "specific", 50, 0, "%", 0},
  };
  for (const auto& c : cases)
    EXPECT_DOUBLE_EQ(StagingAreaController::GetBWValue(c.valueType, c.metricType, c.actual, c.budget, c.calc), c.want)
        << c.valueType << " '" << c.metricType << "' " << c.actual << "/" << c.budget << " '" << c.calc << "'";
}

TEST(BetterWorse, StepsAgreeWithTheValue) {
  EXPECT_DOUBLE_EQ(StagingAreaController::BWHigherIsBetter("period", 110, 100, "$"), 10);
  EXPECT_DOUBLE_EQ(StagingAreaController::BWLowerIsBetter("period", 110, 100, "$"), -10);
  EXPECT_DOUBLE_EQ(StagingAreaController::BWCalculationHigher(90, 100, "%"), -0.1);
  EXPECT_DOUBLE_EQ(StagingAreaController::BWCalculationLower(90, 100, "%"), 0.1);
  EXPECT_DOUBLE_EQ(StagingAreaController::BWCalculationLower(90, 100, "#"), 0);
}

M Cond(double al, double ah, double g, double r) {
  return M{{"Amber.lte", al}, {"Amber.gte", ah}, {"Green.gte", g}, {"Red.gt", r}};
}

TEST(StatusColour, ColourTable) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    double value;
    M cond;
    const char* want;
  } cases[] = {
      // No thresholds at all: every one is 0.
      {0, M(), "amber"},
      {0.3, M(), "green"},
      {-0.3, M(), ""},
      {0, M::Nil(), "amber"},
      // Amber before green where they overlap.
      {0.05, Cond(-0.1, 0.1, 0, -0.5), "amber"},
      {0.1, Cond(-0.1, 0.1, 0, -0.5), "amber"},
      {-0.1, Cond(-0.1, 0.1, 0, -0.5), "amber"},
      {0.2, Cond(-0.1, 0.1, 0, -0.5), "green"},
      // Equal to G outside the band: red when above R, else nothing.
      {0.5, Cond(-0.1, 0.1, 0.5, 0.2), "red"},
      {0.5, Cond(-0.1, 0.1, 0.5, 0.5), ""},
      {-0.3, Cond(-0.1, 0.1, 0, -0.5), "red"},
      // AL above AH: no amber at all.
      {0.05, Cond(0.1, -0.1, 0.5, 0), "red"},
      {0.6, Cond(0.1, -0.1, 0.5, 0), "green"},
      {nan, M(), ""},
      {nan, Cond(-0.1, 0.1, 0, -0.5), ""},
      // The keys are flat: a nested "Green": {"gte": ...} counts for nothing.
      {0.05, M{{"Green", Value(M{{"gte", 1.0}})}, {"Amber.lte", 1.0}, {"Amber.gte", 2.0}}, "green"},
      // Texts that parse are numbers; others read 0.
      {0.05, M{{"Green.gte", "0.1"}, {"Red.gt", "x"}, {"Amber.lte", 1.0}, {"Amber.gte", 2.0}}, "red"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(StagingAreaController::GetRAGColor(c.value, c.cond), c.want) << c.value << " " << toolkit::Jsonify(toolkit::Value(c.cond));
}

// Actuals of the months given as (year, month) = value.
PeriodTotals Months(std::initializer_list<std::tuple<int, int, double>> months) {
  PeriodTotals t;
  for (const auto& [y, m, v] : months) t[int64_t(y) * 100 + m].Actual = v;
  return t;
}

// The rules that subtract two months answer a plain difference ("$"), the others a fraction ("%").
double QoQ(int y, int m, const std::string& id, const PeriodTotals& t) {
  auto [value, type] = StagingAreaController::calculateQoQ(y, m, id, t);
  static const std::set<std::string> kDifferences = {"BM3", "BM4", "BM21", "BM22", "BM25", "BM26", "BM27"};
  EXPECT_EQ(type, kDifferences.count(id) ? "$" : "%") << id;
  return value;
}

TEST(QuarterOnQuarter, IdsMatchExactly) {
  PeriodTotals t;
  for (int m = 1; m <= 12; ++m) t[210000 + m].Actual = m * 10;  // rising months of 2100
  for (const char* id : {"bm1", "BM01", "BM1 ", "BM8", "BM12", "BM15", "BM20", "", "XYZ"})
    EXPECT_EQ(QoQ(2100, 9, id, t), 0) << "'" << id << "'";
  // "BM1" takes its own rule, not that of "BM10" or "BM14".
  const double bm1 = QoQ(2100, 9, "BM1", t), bm10 = QoQ(2100, 9, "BM10", t), bm14 = QoQ(2100, 9, "BM14", t);
  EXPECT_NE(bm1, bm10);
  EXPECT_NE(bm1, bm14);
  EXPECT_DOUBLE_EQ(bm14, (240.0 - 150.0) / 150.0);      // S(0-2) 90+80+70 against 60+50+40
  EXPECT_DOUBLE_EQ(bm10, (80.0 - 50.0) / 50.0);         // A(1) against A(4)
  EXPECT_DOUBLE_EQ(QoQ(2100, 9, "BM2", t), bm14);
  EXPECT_DOUBLE_EQ(QoQ(2100, 9, "BM3", t), 90 - 60);    // A(0) - A(3)
  EXPECT_DOUBLE_EQ(QoQ(2100, 9, "BM27", t), 80 - 50);   // A(1) - A(4)
  EXPECT_DOUBLE_EQ(QoQ(2100, 9, "BM6", t), 0.5);        // rel(A(0), A(3))
  EXPECT_DOUBLE_EQ(QoQ(2100, 9, "BM30", t), (210.0 - 120.0) / 120.0);  // S(1-3) against S(4-6)
}

TEST(QuarterOnQuarter, DayWeightingOfBM1) {
  // March 2101 (not a leap year): October to March 100 each.
  const auto t = Months({{2100, 10, 100}, {2100, 11, 100}, {2100, 12, 100}, {2101, 1, 100}, {2101, 2, 100}, {2101, 3, 100}});
  EXPECT_NEAR(QoQ(2101, 3, "BM1", t), 92.0 / 90.0 - 1, 1e-12);
  // A leap year's February counts 29 days.
  const auto leap = Months({{2099, 10, 100}, {2099, 11, 100}, {2099, 12, 100}, {2100, 1, 100}, {2100, 2, 100}, {2100, 3, 100},
                            {2103, 10, 100}, {2103, 11, 100}, {2103, 12, 100}, {2104, 1, 100}, {2104, 2, 100}, {2104, 3, 100}});
  EXPECT_NEAR(QoQ(2104, 3, "BM1", leap), 92.0 / 91.0 - 1, 1e-12);
  EXPECT_NEAR(QoQ(2100, 3, "BM1", leap), 92.0 / 90.0 - 1, 1e-12);  // 2100 is no leap year
  // No earlier quarter: the base is 0 and so is the value.
  EXPECT_EQ(QoQ(2101, 3, "BM1", Months({{2101, 3, 100}})), 0);
}

TEST(QuarterOnQuarter, MissingMonthsNegativeBasesAndYearEnds) {
  const auto only = Months({{2100, 7, 40}});
  EXPECT_EQ(QoQ(2100, 7, "BM5", only), 0);
  EXPECT_EQ(QoQ(2100, 7, "BM3", only), 40);
  EXPECT_DOUBLE_EQ(QoQ(2100, 7, "BM5", Months({{2100, 7, -50}, {2100, 4, -100}})), 0.5);
  // February reaches back into the previous year: A(3) is November, A(4) October, S(4-6) back to August.
  const auto overYear = Months({{2099, 11, 20}, {2100, 2, 30}, {2099, 10, 10}, {2100, 1, 25}, {2099, 8, 5}});
  EXPECT_DOUBLE_EQ(QoQ(2100, 2, "BM3", overYear), 10);
  EXPECT_DOUBLE_EQ(QoQ(2100, 2, "BM4", overYear), 25 - 10);
  EXPECT_DOUBLE_EQ(QoQ(2100, 1, "BM7", overYear), (30.0 - 5.0) / 5.0);  // S(1-3) Dec..Oct, S(4-6) Sep..Jul
}

TEST(QuarterOnQuarter, PeriodsThirteenToTwentyNeverCount) {
  PeriodTotals t = Months({{2100, 9, 10}, {2100, 6, 5}});
  for (int p = 13; p <= 20; ++p) t[210000 + p].Actual = 1000;
  EXPECT_DOUBLE_EQ(QoQ(2100, 9, "BM3", t), 5);
  // January's months before it are those of the previous year, never the periods above 12 of its own.
  EXPECT_EQ(QoQ(2101, 1, "BM3", t), 0);
  for (const char* id : {"BM1", "BM2", "BM5", "BM7", "BM9", "BM21"}) EXPECT_EQ(QoQ(2101, 8, id, t), 0) << id;
}

}  // namespace
