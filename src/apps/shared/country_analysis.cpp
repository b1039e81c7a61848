#include "apps/shared/country_analysis.h"

#include <cmath>

#include "apps/shared/analysis_rows.h"
#include "apps/shared/deserialize.h"
#include "apps/shared/scorecard_rules.h"
#include "toolkit/number.h"
#include "toolkit/text_case.h"

namespace appshared {

namespace {

using toolkit::M;
using toolkit::Value;

constexpr const char* kMajorRegionGroup = R"({"$group": {"_id": {"Major_Region": "$Major_Region"}}})";
const char* const kFullMonths[12] = {"january", "february", "march",     "april",   "may",      "june",
                                     "july",    "august",   "september", "october", "november", "december"};

std::pair<double, bool> MeasureOrFailure(double r) {
  if (std::isnan(r)) return {0, true};
  return {r, false};
}

}  // namespace

std::pair<double, bool> MetricActualPercentage(bool higherIsBetter, double a, double t, bool equalGivesOne,
                                               bool correctsSigns) {
  double r;
  if (!higherIsBetter) {
    r = toolkit::Div(t, a);
    if (correctsSigns && t > 0 && a < 0) r = toolkit::Div(a - t, a);
  } else {
    r = toolkit::Div(a, t);
    if (correctsSigns && t < 0 && a > 0) r = toolkit::Div(t - a, t);
  }
  if (equalGivesOne && t == a) r = 1;
  return MeasureOrFailure(r);
}

std::pair<double, bool> MetricBudgetProjection(bool higherIsBetter, double a, double t, double b, double o,
                                               bool correctsSigns) {
  double r;
  if (!higherIsBetter) {
    r = toolkit::Div(a - o, t);
  } else {
    double x = b + a;
    if (correctsSigns && t < 0) x = t - x;
    r = toolkit::Div(x, t);
  }
  return MeasureOrFailure(r);
}

toolkit::Time AnalysisMonth(const std::string& period) {
  size_t dash = period.find('-');
  if (dash == std::string::npos) return toolkit::Time();
  std::string month = toolkit::LowerText(period.substr(0, dash)), year = period.substr(dash + 1);
  if (year.size() != 4 || year.find_first_not_of("0123456789") != std::string::npos) return toolkit::Time();
  for (int m = 0; m < 12; ++m)
    if (month == kFullMonths[m]) return toolkit::Time::Date(std::stoi(year), m + 1, 1);
  return toolkit::Time();
}

toolkit::List MajorRegionPipeline() {
  M group;
  Deserialize(kMajorRegionGroup, &group);
  return toolkit::List{Value(group)};
}

std::vector<AnalysisCandidate> AnalysisCandidates(const std::string& breakdown, const std::vector<M>& geography,
                                                  const std::vector<M>& majorRegions) {
  std::vector<AnalysisCandidate> candidates;
  if (breakdown == "region") {
    for (const auto& row : majorRegions) {
      Value id = row.Get("_id");
      const std::string* name = id.IsMap() ? GeographyText(id.AsM(), "Major_Region") : nullptr;
      if (name) candidates.push_back({*name, false, *name});
    }
  } else if (breakdown == "country") {
    for (const auto& row : geography) {
      const std::string *country = GeographyText(row, "Country"), *major = GeographyText(row, "Major_Region");
      if (country && major && *country != *major) candidates.push_back({*country, true, *major});
    }
  } else {
    candidates.push_back({"GLOBAL", false, "GLOBAL"});
  }
  return candidates;
}

toolkit::Error ReadAnalysisRegions(const dalven::ConnectionPtr& conn, const std::string& regions,
                                   std::vector<M>* geography, std::vector<M>* majorRegions) {
  if (!conn) return toolkit::Error("No connection");
  if (auto err = ReadAll(conn->NewQuery()->From(regions), geography)) return err;
  return ReadAll(conn->NewQuery()->From(regions)->Command("pipe", Value(MajorRegionPipeline())), majorRegions);
}

M AnalysisRow(const std::string& name, const AnalysisFigures& f, const std::vector<int64_t>& valueTypes,
              const AnalysisRules& rules) {
  auto missing = [&](double v) { return v == kNotAvailableNumber || (rules.NotANumberIsMissing && std::isnan(v)); };
  auto plain = [&](double v) { return missing(v) ? 0.0 : v; };
  const double t = plain(f.Target), a = plain(f.ActualYTD), b = plain(f.RemainingBudget),
               o = plain(f.RemainingBudgetOpposite);
  M row;
  bool higherIsBetter = false;
  for (int64_t valueType : valueTypes) {
    const bool hib = valueType != 0;
    if (hib) higherIsBetter = true;
    auto [percent, percentFailed] = MetricActualPercentage(hib, a, t, rules.EqualFiguresGiveOne, rules.CorrectsNegativeTarget);
    row.Set("ActualPercent", Value(percent));
    row.Set("NAActualPercent", Value(percentFailed));
    row.Set("Projection", percentFailed ? Value(int64_t{0}) : Value(toolkit::Div(percent, f.Month) * 12));
    row.Set("NAProjection", Value(percentFailed));
    auto [budget, budgetFailed] = MetricBudgetProjection(hib, a, t, b, o, rules.CorrectsNegativeTarget);
    row.Set("BudgetProjection", budgetFailed ? Value(int64_t{0}) : Value(budget));
    row.Set("NABudgetProjection", Value(budgetFailed));
    if (percentFailed) row.Set("ActualPercent", Value(int64_t{0}));
  }
  row.Set("Name", Value(name));
  row.Set("RAG", Value(f.RAG));
  const bool naTarget = missing(f.Target), naActual = missing(f.ActualYTD);
  row.Set("NATarget", Value(naTarget));
  row.Set("Target", naTarget ? Value(int64_t{0}) : Value(f.Target));
  row.Set("NAActual", Value(naActual));
  row.Set("Actual", naActual ? Value(int64_t{0}) : Value(f.ActualYTD));
  // The share takes the target as stored (a marker target enters as that number); a target that is not
  // a number and counts as missing enters as 0.
  const double shareTarget = rules.NotANumberIsMissing && std::isnan(f.Target) ? 0.0 : f.Target;
  row.Set("ActualPercentage",
          naActual ? Value(int64_t{0})
                   : Value(MetricActualPercentage(higherIsBetter, f.ActualYTD, shareTarget, rules.EqualFiguresGiveOne,
                                                  rules.CorrectsNegativeTarget)
                               .first));
  const bool naGap = naActual || naTarget;
  row.Set("NAGap", Value(naGap));
  if (naGap) {
    row.Set("Gap", Value(int64_t{0}));
  } else if (rules.Gap == AnalysisGap::RoundedShareMinusOne) {
    row.Set("Gap", Value(row.GetFloat64("ActualPercentage") - 1));
  } else if (rules.Gap == AnalysisGap::NegatedRoundedShortfall) {
    row.Set("Gap", Value(-(1 - row.GetFloat64("ActualPercentage"))));
  } else {
    row.Set("Gap", Value(-(1 - row.Get("ActualPercentage").Float())));
  }
  return row;
}

}  // namespace appshared
