// The metrics ranking of the business applications' scorecard analysis: for each key metric of a year,
// the global row chosen for it, the country entries of that row's month and of the same month a year
// earlier, each entry joined with its country's last-year entry, and the metric's answer entry. Each
// application reads its own collections and builds its own country entries (the reads are passed in);
// how the change against last year is figured is the one rule where the applications differ
// (YearOnYearRule).
//
// Pure over what the reads give; safe from any thread when the reads are.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "toolkit/error.h"
#include "toolkit/m.h"
#include "toolkit/time.h"
#include "toolkit/value.h"

namespace appshared {

// How an entry's "YoY" and "NAYoY" come from its actual a, its country's last-year actual l and n (either
// entry's "NAActual").
enum class YearOnYearRule {
  // web-cb: the plain ratio (a - l) / l, 0 when l is 0, whatever the metric's direction; "NAYoY" n.
  Ratio,
  // duv-ev: l = 0 with n gives 0 and true; l = a gives 0 and n; otherwise ((a - l) / |l|) x 100, negated
  // when lower is better, an infinite result giving 0 and true, else the value and n.
  SignedPercent,
};

// What the choice of a metric's global row needs of one row.
struct RankingGlobalRow {
  toolkit::Time Period;
  std::string BMId;
  bool Available = false;  // the actual holds a value and is not marked as not available
};

// Of the global rows (ordered by period): the last available one; the first when none is; an empty row
// (zero period, empty id) without rows.
RankingGlobalRow ChosenGlobalRow(const std::vector<RankingGlobalRow>& rows);

// Sets the last-year keys of a country entry: for every entry of `lastYear` of the same "CountryName"
// (a later one overwriting an earlier one) "LastYearActual" its "Actual" and "LastYearPercentGap" its
// "PercentGap" (as stored), and "YoY" and "NAYoY" by the rule. Without one: "NAYoY" true, "YoY" 0 and
// no last-year keys.
void JoinYearOnYear(toolkit::M& entry, const std::vector<toolkit::M>& lastYear, YearOnYearRule rule,
                    bool higherIsBetter);

// The key metric as the ranking lists it.
struct RankingMetric {
  std::string Id = {};
  std::string DataPoint = {};
  std::string Description = {};
  std::string Type = {};
  std::string ChainId = {};
  bool HigherIsBetter = false;
  int64_t Seq = 0;         // its category's
  int64_t OrderIndex = 0;
};

// The application's reads; an error from any of them leaves the metric out of the ranking.
struct RankingReads {
  // The metric's global rows, ordered by period.
  std::function<toolkit::Error(const RankingMetric& metric, std::vector<RankingGlobalRow>* out)> GlobalRows;
  // The country entries ("CountryName", "Actual", "NAActual", "PercentGap" and the application's own
  // keys) of a metric id in a month; `lastYear` for the month a year earlier.
  std::function<toolkit::Error(const RankingMetric& metric, const toolkit::Time& period, const std::string& bmid,
                               bool lastYear, std::vector<toolkit::M>* out)>
      CountryEntries;
  YearOnYearRule Rule = YearOnYearRule::Ratio;
};

// The metric's answer entry: "Id", "Name" (DataPoint), "Description", "Period" (the chosen row's, as
// EightDigitDate), "Type", "IsHigherIsBetter", "DataList" (this year's entries joined with last year's,
// in read order), "Seq" and "OrderIndex". This year is the chosen row's month and metric id; last year is
// the first day of the same month a year earlier, under the metric's chain id (the chosen row's id
// without one). None when a read failed.
std::optional<toolkit::Value> MetricRankingEntry(const RankingMetric& metric, const RankingReads& reads);

// The date as eight digits, year, month and day ("20240301"; the zero time gives "00010101").
std::string EightDigitDate(const toolkit::Time& t);

}  // namespace appshared
