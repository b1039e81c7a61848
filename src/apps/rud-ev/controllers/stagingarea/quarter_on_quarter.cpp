// The quarter-on-quarter value of one metric for one month, by the rule of the metric's id.
#include <cmath>
#include <cstdint>
#include <string>
#include <utility>

#include "apps/rud-ev/controllers/stagingarea/staging_area_controller.h"

namespace rudev::controllers {

namespace {

// What a metric's value compares, all relative to the month m the value is for: A(k) is the actual of
// the month k months before m, S(a-b) the sum of A(a) to A(b).
enum class QoQRule {
  None,
  DayWeightedQuarters,    // rel(S(0-2), S(3-5) / days(3-5) * days(0-2))
  Quarters,               // rel(S(0-2), S(3-5))
  MonthDifference,        // A(0) - A(3)
  EarlierMonthDifference, // A(1) - A(4)
  Month,                  // rel(A(0), A(3))
  EarlierQuarters,        // rel(S(1-3), S(4-6))
  EarlierMonth,           // rel(A(1), A(4))
};

QoQRule RuleOf(const std::string& id) {
  static const std::pair<const char*, QoQRule> kRules[] = {
      {"BM1", QoQRule::DayWeightedQuarters},   {"BM2", QoQRule::Quarters},
      {"BM14", QoQRule::Quarters},             {"BM3", QoQRule::MonthDifference},
      {"BM4", QoQRule::EarlierMonthDifference}, {"BM21", QoQRule::EarlierMonthDifference},
      {"BM22", QoQRule::EarlierMonthDifference}, {"BM25", QoQRule::EarlierMonthDifference},
      {"BM26", QoQRule::EarlierMonthDifference}, {"BM27", QoQRule::EarlierMonthDifference},
      {"BM5", QoQRule::Month},                 {"BM6", QoQRule::Month},
      {"BM7", QoQRule::EarlierQuarters},       {"BM13", QoQRule::EarlierQuarters},
      {"BM23", QoQRule::EarlierQuarters},      {"BM24", QoQRule::EarlierQuarters},
      {"BM28", QoQRule::EarlierQuarters},      {"BM29", QoQRule::EarlierQuarters},
      {"BM30", QoQRule::EarlierQuarters},      {"BM9", QoQRule::EarlierMonth},
      {"BM10", QoQRule::EarlierMonth},         {"BM11", QoQRule::EarlierMonth},
  };
  for (const auto& [name, rule] : kRules)
    if (id == name) return rule;
  return QoQRule::None;
}

// (x - y) / |y|; 0 when y is 0.
double Relative(double x, double y) { return y == 0 ? 0 : (x - y) / std::fabs(y); }

int DaysIn(int64_t year, int64_t month) {
  static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return month == 2 && leap ? 29 : kDays[month - 1];
}

// The months before month m of the year, as year and month (k = 0 is m itself).
struct MonthsBack {
  int64_t year, month;
  std::pair<int64_t, int64_t> operator()(int k) const {
    int64_t index = year * 12 + (month - 1) - k;
    int64_t y = index >= 0 ? index / 12 : -((-index + 11) / 12);
    return {y, index - y * 12 + 1};
  }
};

}  // namespace

std::pair<double, std::string> StagingAreaController::calculateQoQ(int64_t year, int64_t month,
                                                                   const std::string& bmId,
                                                                   const scorecard::PeriodTotals& eachData1stLevel) {
  const QoQRule rule = RuleOf(bmId);
  if (rule == QoQRule::None) return {0, "%"};
  const MonthsBack back{year, month};
  const auto A = [&](int k) {
    const auto [y, m] = back(k);
    auto it = eachData1stLevel.find(y * 100 + m);
    return it == eachData1stLevel.end() ? 0.0 : it->second.Actual;
  };
  const auto S = [&](int from, int to) {
    double sum = 0;
    for (int k = from; k <= to; ++k) sum += A(k);
    return sum;
  };
  const auto D = [&](int from, int to) {
    int days = 0;
    for (int k = from; k <= to; ++k) {
      const auto [y, m] = back(k);
      days += DaysIn(y, m);
    }
    return double(days);
  };
  double value = 0;
  // The rules that subtract two months give a difference in the metric's own unit ("$"), the others a
  // fraction ("%"), so the grid shows each as what it is.
  std::string type = "%";
  switch (rule) {
    case QoQRule::DayWeightedQuarters: {
      const double base = S(3, 5) / D(3, 5) * D(0, 2);
      value = Relative(S(0, 2), base);
      break;
    }
    case QoQRule::Quarters: value = Relative(S(0, 2), S(3, 5)); break;
    case QoQRule::MonthDifference: value = A(0) - A(3); type = "$"; break;
    case QoQRule::EarlierMonthDifference: value = A(1) - A(4); type = "$"; break;
    case QoQRule::Month: value = Relative(A(0), A(3)); break;
    case QoQRule::EarlierQuarters: value = Relative(S(1, 3), S(4, 6)); break;
    case QoQRule::EarlierMonth: value = Relative(A(1), A(4)); break;
    case QoQRule::None: break;
  }
  return {value, type};
}

}  // namespace rudev::controllers
