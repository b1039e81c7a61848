/*
 * Computes a year-to-date achievement: a row flagged not available answers first, otherwise both
 * figures, rounded or raw alike, go through the shared to-target rule.
 */
#include "apps/duv-ev/controllers/scorecard_initiative/achievement.h"

#include <cmath>

namespace duvev::controllers {

namespace {
// For example, 0.12345678 becomes 0.123457.
double AchievementRounded(double v) {
  if (!std::isfinite(v)) return v;
  return std::round(v * 1e6) / 1e6;
}
}  // namespace

scorecard::ToTarget AchievementOf(const AchievementFigures& f) {
  if (f.NotAvailable) return {0, true};
  const double a = f.RoundSix ? AchievementRounded(f.Actual) : f.Actual;
  const double b = f.RoundSix ? AchievementRounded(f.Budget) : f.Budget;
  return scorecard::ToTargetOf(a, b, f.ValueType);
}

}  // namespace duvev::controllers
