// Better/worse values of an actual against its budget and the status colour of such a value.
#include <cmath>
#include <string>

#include "apps/rud-ev/controllers/stagingarea/staging_area_controller.h"

namespace rudev::controllers {

namespace {

bool IsSummedType(const std::string& metric_type) { return metric_type == "period" || metric_type == "cumulative"; }

}  // namespace

double StagingAreaController::GetBWValue(int64_t value_type, const std::string& metric_type, double actual,
                                         double budget, const std::string& calculation_type) {
  if (value_type == 1) return BWHigherIsBetter(metric_type, actual, budget, calculation_type);
  return BWLowerIsBetter(metric_type, actual, budget, calculation_type);
}

double StagingAreaController::BWHigherIsBetter(const std::string& metric_type, double actual, double budget,
                                               const std::string& calculation_type) {
  if (IsSummedType(metric_type)) return BWCalculationHigher(actual, budget, calculation_type);
  // A point-in-time metric: its "%" is the share of the budget like every other metric's (the status
  // bounds are stated on that scale); any other calculation type gives the plain difference.
  if (metric_type == "specific")
    return calculation_type == "%" ? BWCalculationHigher(actual, budget, "%") : actual - budget;
  return 0;
}

double StagingAreaController::BWLowerIsBetter(const std::string& metric_type, double actual, double budget,
                                              const std::string& calculation_type) {
  if (IsSummedType(metric_type)) return BWCalculationLower(actual, budget, calculation_type);
  if (metric_type == "specific")
    return calculation_type == "%" ? BWCalculationLower(actual, budget, "%") : -(actual - budget);
  return 0;
}

double StagingAreaController::BWCalculationHigher(double actual, double budget, const std::string& calculation_type) {
  if (calculation_type == "$") return actual - budget;
  if (calculation_type == "%") return budget == 0 ? 0 : (actual - budget) / std::fabs(budget);
  return 0;
}

double StagingAreaController::BWCalculationLower(double actual, double budget, const std::string& calculation_type) {
  if (calculation_type != "$" && calculation_type != "%") return 0;
  const double higher = BWCalculationHigher(actual, budget, calculation_type);
  return higher == 0 ? 0 : -higher;  // no negative zero for an even result
}

std::string StagingAreaController::GetRAGColor(double value, const toolkit::M& cond) {
  const double green = cond.GetFloat64("Green.gte");
  const double red = cond.GetFloat64("Red.gt");
  const double amberHigh = cond.GetFloat64("Amber.gte");
  const double amberLow = cond.GetFloat64("Amber.lte");
  if (amberLow <= value && value <= amberHigh) return "amber";
  if (value > green) return "green";
  if (value > red) return "red";
  return "";
}

}  // namespace rudev::controllers
