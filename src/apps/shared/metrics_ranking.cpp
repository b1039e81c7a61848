/*
 * Builds one metric's ranking entry by joining its country entries with those of a year earlier.
 * MetricRankingEntry reads through RankingReads in a fixed order, because the global row chosen
 * from the first read supplies the period for both country reads. JoinYearOnYear then writes the
 * comparison into each current entry in place. A failed read yields an empty optional, never a
 * partial entry.
 */
#include "apps/shared/metrics_ranking.h"

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <utility>

namespace appshared {

namespace {

double StoredNumber(const toolkit::M& rec, const char* key) {
  const toolkit::Value* v = rec.Find(key);
  return v ? v->Float() : 0.0;
}

bool StoredFlag(const toolkit::M& rec, const char* key) {
  const toolkit::Value* v = rec.Find(key);
  return v && v->Bool();
}

toolkit::Value Stored(const toolkit::M& rec, const char* key) {
  const toolkit::Value* v = rec.Find(key);
  return v ? *v : toolkit::Value();
}

// "YoY" and "NAYoY" of actual a against last year's l, with n either entry's "NAActual".
std::pair<double, bool> YearOnYear(YearOnYearRule rule, bool higherIsBetter, double a, double l, bool n) {
  // Ratio gives a plain fraction and ignores the metric's direction: 120 against 100 is 0.2. The
  // other rule gives 20, or -20 where lower is better.
  if (rule == YearOnYearRule::Ratio) return {l != 0 ? (a - l) / l : 0.0, n};
  if (l == 0 && n) return {0.0, true};
  // Equal values, two zeros included, leave before the division, which would otherwise compute
  // 0/0.
  if (l - a == 0) return {0.0, n};
  double v = (a - l) / std::fabs(l) * 100;
  if (!higherIsBetter) v = -v;
  // A zero last year with a non-zero actual divides to infinity; it is stored as 0 and flagged not
  // available.
  if (v > DBL_MAX || v < -DBL_MAX) return {0.0, true};
  return {v, n};
}

}  // namespace

RankingGlobalRow ChosenGlobalRow(const std::vector<RankingGlobalRow>& rows) {
  RankingGlobalRow chosen;
  if (!rows.empty()) chosen = rows.front();
  // The last available row wins; with none available the first row stands, and with no rows a
  // default one.
  for (const auto& r : rows)
    if (r.Available) chosen = r;
  return chosen;
}

void JoinYearOnYear(toolkit::M& entry, const std::vector<toolkit::M>& lastYear, YearOnYearRule rule,
                    bool higherIsBetter) {
  const std::string name = entry.GetString("CountryName");
  bool paired = false;
  // The loop does not stop at a match, so the last of several entries with the same country name
  // prevails.
  for (const auto& l : lastYear) {
    if (l.GetString("CountryName") != name) continue;
    paired = true;
    const double a = StoredNumber(entry, "Actual"), ly = StoredNumber(l, "Actual");
    entry.Set("LastYearActual", toolkit::Value(ly));
    entry.Set("LastYearPercentGap", Stored(l, "PercentGap"));
    auto [yoy, na] = YearOnYear(rule, higherIsBetter, a, ly, StoredFlag(entry, "NAActual") || StoredFlag(l, "NAActual"));
    entry.Set("YoY", toolkit::Value(yoy));
    entry.Set("NAYoY", toolkit::Value(na));
  }
  if (!paired) {
    entry.Set("NAYoY", toolkit::Value(true));
    entry.Set("YoY", toolkit::Value(0.0));
  }
}

std::optional<toolkit::Value> MetricRankingEntry(const RankingMetric& metric, const RankingReads& reads) {
  std::vector<RankingGlobalRow> globals;
  if (reads.GlobalRows(metric, &globals)) return std::nullopt;
  const RankingGlobalRow chosen = ChosenGlobalRow(globals);

  std::vector<toolkit::M> current, lastYear;
  if (reads.CountryEntries(metric, chosen.Period, chosen.BMId, false, &current)) return std::nullopt;
  // Day 1 exists in every month, so 29 February needs no special case.
  const toolkit::Time lastYearDay = toolkit::Time::Date(chosen.Period.Year() - 1, chosen.Period.Month(), 1);
  if (reads.CountryEntries(metric, lastYearDay, metric.ChainId.empty() ? chosen.BMId : metric.ChainId, true,
                           &lastYear))
    return std::nullopt;

  toolkit::List dataList;
  dataList.reserve(current.size());
  for (auto& c : current) {
    JoinYearOnYear(c, lastYear, reads.Rule, metric.HigherIsBetter);
    // The join must come first, as the move empties the entry.
    dataList.push_back(toolkit::Value(std::move(c)));
  }
  toolkit::M entry;
  entry.Set("Id", toolkit::Value(metric.Id));
  entry.Set("Name", toolkit::Value(metric.DataPoint));
  entry.Set("Description", toolkit::Value(metric.Description));
  entry.Set("Period", toolkit::Value(EightDigitDate(chosen.Period)));
  entry.Set("Type", toolkit::Value(metric.Type));
  entry.Set("IsHigherIsBetter", toolkit::Value(metric.HigherIsBetter));
  entry.Set("DataList", toolkit::Value(std::move(dataList)));
  entry.Set("Seq", toolkit::Value(metric.Seq));
  entry.Set("OrderIndex", toolkit::Value(metric.OrderIndex));
  return toolkit::Value(std::move(entry));
}

// 1 March 2018 reads "20180301"; zero padding keeps the width fixed for four-digit years.
std::string EightDigitDate(const toolkit::Time& t) {
  const toolkit::CivilTime c = t.Civil();
  char buf[32];
  std::snprintf(buf, sizeof buf, "%04d%02d%02d", static_cast<int>(c.year), static_cast<int>(c.month),
                static_cast<int>(c.day));
  return buf;
}

}  // namespace appshared
