// The country analysis of one key metric for one month, as the business applications share it: the
// achievement measures of a metric (the actual as a share of its target and the projection against the
// remaining budget), the month of a "March-2024" text, the candidates of a breakdown (the whole bank,
// each major region of the geography master, or each of its countries) and the row of one candidate
// built from its published figures. Each application passes its own rules where they differ
// (AnalysisRules), reads its own collections and answers its own envelope.
//
// Pure functions over the values passed in; safe from any thread.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "apps/shared/store_reads.h"
#include "dalven/connection.h"
#include "dalven/filter.h"
#include "dalven/query.h"
#include "toolkit/error.h"
#include "toolkit/m.h"
#include "toolkit/time.h"
#include "toolkit/value.h"

namespace appshared {

// How a row's gap is written from its share.
enum class AnalysisGap {
  RoundedShareMinusOne,     // the share rounded to six decimal places minus 1 (a share of 1 gives 0)
  NegatedShortfall,         // -(1 - share), unrounded: an exact share of 1 gives a negative zero
  NegatedRoundedShortfall,  // -(1 - the share rounded to six decimal places): a rounded 1 gives a negative zero
};

// Where the applications' analyses differ.
struct AnalysisRules {
  // A target equal to the actual gives a share of 1, two zeros included; without it a zero divisor
  // gives 0 whatever the dividend.
  bool EqualFiguresGiveOne = true;
  AnalysisGap Gap = AnalysisGap::RoundedShareMinusOne;
  // A target or actual that is not a number counts as not available, like the marker.
  bool NotANumberIsMissing = false;
  // A negative target against a positive actual is measured from the target's side (see
  // MetricActualPercentage); without it every measure is the plain guarded quotient.
  bool CorrectsNegativeTarget = true;
};

// Lower is better: target / actual (with a positive target and a negative actual, (actual - target) /
// actual); higher is better: actual / target (with a negative target and a positive actual, (target -
// actual) / target). The two corrections only with `correctsSigns`. A division by 0 gives 0; with
// `equalGivesOne`, equal figures give 1. The value and whether it failed (not a number: the value is
// then 0).
std::pair<double, bool> MetricActualPercentage(bool higherIsBetter, double actual, double target,
                                               bool equalGivesOne = true, bool correctsSigns = true);

// Lower is better: (actual - remaining budget opposite) / target; higher is better: (remaining budget +
// actual) / target, with a negative target and `correctsSigns` (target - (remaining budget + actual)) /
// target. A division by 0 gives 0. The value and whether it failed (not a number: the value is then 0).
std::pair<double, bool> MetricBudgetProjection(bool higherIsBetter, double actual, double target,
                                               double remainingBudget, double remainingBudgetOpposite,
                                               bool correctsSigns = true);

// The first day of the month of "<full English month name, any letter case>-<four-digit year>" at
// midnight UTC; the zero time for any other text.
toolkit::Time AnalysisMonth(const std::string& period);

// The grouping stage that lists the distinct major regions of the geography master, each result
// holding {"_id": {"Major_Region": ...}}.
toolkit::List MajorRegionPipeline();

// One candidate of a breakdown: its name, and whether its figures are the record whose "country" is
// the name (a country) or whose "countrycode" is (a major region, or "GLOBAL").
struct AnalysisCandidate {
  std::string Name;
  bool ByCountry = false;
  // The major region the candidate belongs to: a country's "Major_Region", a major region's own name,
  // "GLOBAL" for the whole bank.
  std::string MajorRegion = {};
};

// "region": one candidate per grouped row of MajorRegionPipeline with a text name, in their order;
// "country": one per geography record whose texts "Country" and "Major_Region" differ, in their order;
// any other text (compared exactly): the single candidate "GLOBAL". Rows without text names are skipped.
std::vector<AnalysisCandidate> AnalysisCandidates(const std::string& breakdown,
                                                  const std::vector<toolkit::M>& geography,
                                                  const std::vector<toolkit::M>& majorRegions);

// The published figures of one candidate's record, with the month number of its period (1 to 12) as
// the application reads it.
struct AnalysisFigures {
  double Target = 0;
  double ActualYTD = 0;
  double RemainingBudget = 0;
  double RemainingBudgetOpposite = 0;
  int Month = 1;
  std::string RAG;
};

// The row of a candidate: "Name", "RAG", "Target"/"NATarget", "Actual"/"NAActual", "ActualPercentage",
// "Gap"/"NAGap", and, when the metric has definitions (`valueTypes`: the ValueType of every definition
// of the metric in the driver's list, in list order; none without a driver), "ActualPercent"/
// "NAActualPercent", "Projection"/"NAProjection" and "BudgetProjection"/"NABudgetProjection" of the last
// definition; any definition with a ValueType other than 0 makes the row's share higher-is-better.
// Markers read as 0 in the derived measures; not-available values are written as the integer 0.
toolkit::M AnalysisRow(const std::string& name, const AnalysisFigures& figures, const std::vector<int64_t>& valueTypes,
                       const AnalysisRules& rules);

// The collections an analysis reads: the scorecard year's categories (the metric definitions), the
// region master and the published metric values.
struct AnalysisTables {
  std::string Drivers;
  std::string Regions;
  std::string Data;
};

// What an analysis reads before its value reads: the categories whose lists hold the metric, every
// region-master record and the distinct major regions, in the store's order.
template <class Driver>
struct AnalysisSetup {
  std::vector<Driver> Drivers;
  std::vector<toolkit::M> Geography;
  std::vector<toolkit::M> MajorRegions;
};

// The two region-master reads of the set-up: every record, then the distinct major regions; the first
// failing read's error.
toolkit::Error ReadAnalysisRegions(const dalven::ConnectionPtr& conn, const std::string& regions,
                                   std::vector<toolkit::M>* geography, std::vector<toolkit::M>* majorRegions);

// The three set-up reads in that order; the first failing read's error.
template <class Driver>
toolkit::Error ReadAnalysisSetup(const dalven::ConnectionPtr& conn, const AnalysisTables& tables, const std::string& bmId,
                                 AnalysisSetup<Driver>* out) {
  if (!conn) return toolkit::Error("No connection");
  if (auto err = ReadAll(conn->NewQuery()->From(tables.Drivers)->Where(dalven::Eq("businessmetric.id", bmId)), &out->Drivers))
    return err;
  return ReadAnalysisRegions(conn, tables.Regions, &out->Geography, &out->MajorRegions);
}

// The ValueType of every entry of the driver's metric list whose Id is the metric's, in list order.
template <class Driver>
std::vector<int64_t> MetricValueTypes(const Driver& driver, const std::string& bmId) {
  std::vector<int64_t> out;
  for (const auto& metric : driver.BusinessMetric)
    if (metric.Id == bmId) out.push_back(static_cast<int64_t>(metric.ValueType));
  return out;
}

}  // namespace appshared
