// The scorecard analysis of one key metric: the countries of a reporting month beside the same month a
// year earlier, and the month-by-month ranking of the countries over the year.
#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "apps/duv-ev/controllers/scorecard_analysis/analysis_measures.h"
#include "apps/duv-ev/controllers/scorecard_analysis/scorecard_analysis_controller.h"
#include "apps/duv-ev/controllers/base/store_reads.h"
#include "apps/shared/analysis_rows.h"
#include "dalven/filter.h"
#include "toolkit/m.h"
#include "toolkit/time.h"
#include "wefta/output_type.h"
#include "wefta/web_context.h"

namespace duvev::controllers {

namespace {

using toolkit::List;
using toolkit::M;
using toolkit::Value;

// A missing key counts as false.
bool ScorecardAnalysisFlag(const M& rec, const char* key) {
  const Value* v = rec.Find(key);
  return v && v->Bool();
}

// The record of one metric row for the country analysis. `current`: entries of the kind "n/a" are passed
// over, the chain id and "MetricType" are taken.
M CountryAnalysisRecord(const MetricDefinition& def, const std::string& bmid, const std::string& country,
                        const duvev::BusinessMetricsDataModel& row, bool current, std::string* chainId) {
  // The ratios come from the matching definition entries, the comparison from the row itself. With
  // no matching entry the ratio keys stay absent and the comparison runs with `higherIsBetter`
  // false.
  M rec;
  bool matched = false, higherIsBetter = false;
  int valueType = 0;
  if (def.found) {
    for (const auto& e : def.row.BusinessMetric) {
      if (e.Id != bmid || (current && e.Type == "n/a")) continue;
      // Several matching entries overwrite one another, so the last one decides the ratios, the
      // value type and the chain id.
      SetAchievementRatios(rec, row, e.ValueType != 0);
      matched = true;
      valueType = e.ValueType;
      if (current) *chainId = e.ChainId;
      // Unlike the values above this one sticks: a single matching entry with a nonzero ValueType
      // sets the direction for the comparison.
      if (e.ValueType != 0) higherIsBetter = true;
    }
  }
  // A metric without a matching entry gets type 1, although its comparison uses the direction of
  // type 0.
  if (current) rec.Set("MetricType", Value(static_cast<int64_t>(matched ? valueType : 1)));
  rec.Set("Name", Value(country));
  rec.Set("RAG", Value(row.RAG));
  SetTargetComparison(rec, row, higherIsBetter);
  double over = 0;
  // A ratio of 1.15 gives 0.15 over target, and 0.9 gives 0. "NAGap" and "ActualPercentage" are
  // written by SetTargetComparison, so this has to follow it.
  if (!ScorecardAnalysisFlag(rec, "NAGap")) over = std::max(0.0, rec.GetFloat64("ActualPercentage") - 1);
  rec.Set("OverTarget", Value(over));
  return rec;
}

}  // namespace

// Reads the month's row of each country, then the row of the same month a year earlier, and joins
// the two sets. The first pass also finds the chain id the second pass queries by, so the passes
// cannot be swapped or merged into one loop.
Value ScorecardAnalysisController::GetCountryAnalysisData(wefta::WebContext&, const std::string& bmid,
                                                          const std::string& period, int64_t scYear,
                                                          const std::string& key) {
  auto [conn, cerr] = Base->PrepareConnection();
  if (cerr) return Value(Base->ErrorResultInfo(cerr.Text()));
  ConnectionCloser closer{conn};
  MetricDefinition def;
  bool queryFailed = false;
  // A query that could not be run answers a failure envelope; rows that could not be fetched
  // answer the bare error text.
  if (toolkit::Error err =
          ReadMetricDefinition(conn, Base->SCTableName(scYear, key, "BusinessDriverL1"), bmid, &def, &queryFailed))
    return queryFailed ? Value(Base->ErrorResultInfo(err.Text())) : Value(err.Text());
  std::vector<CountryRow> countries;
  if (toolkit::Error err = ReadCountryRows(conn, Base->AppTableName(key, "Region"), &countries))
    return Value(Base->UserMessage(err.Text()));
  const toolkit::Time day = appshared::AnalysisDay(period);
  // The first day of the same month a year earlier: for a day in March 2024 this is 1 March 2023.
  // The stored period is matched exactly, so the day matters.
  const toolkit::Time lastYearDay = toolkit::Time::Date(day.Year() - 1, day.Month(), 1);
  const std::string dataTable = Base->AppTableName(key, "BusinessMetricsData");

  std::vector<M> answer;
  std::string chainId;
  for (const auto& c : countries) {
    std::vector<duvev::BusinessMetricsDataModel> rows;
    if (toolkit::Error err = ReadMetricRows(
            conn, dataTable,
            dalven::And(dalven::Eq("country", c.country), dalven::Eq("period", Value(day)), dalven::Eq("bmid", bmid)),
            true, &rows))
      return Value(Base->UserMessage(err.Text()));
    // A country without a row for the month is left out of the answer, even if it has one for last
    // year.
    if (rows.empty()) continue;
    answer.push_back(CountryAnalysisRecord(def, bmid, c.country, rows.front(), true, &chainId));
  }
  std::vector<M> lastYear;
  // The metric may have been kept under another id last year, which the chain id names. It stays
  // empty when the definition gives none or when no country had a row in the first pass; then the
  // same id is used for both years.
  const std::string lastYearId = chainId.empty() ? bmid : chainId;
  for (const auto& c : countries) {
    std::vector<duvev::BusinessMetricsDataModel> rows;
    if (toolkit::Error err = ReadMetricRows(conn, dataTable,
                                            dalven::And(dalven::Eq("country", c.country),
                                                        dalven::Eq("period", Value(lastYearDay)),
                                                        dalven::Eq("bmid", lastYearId)),
                                            true, &rows))
      return Value(Base->UserMessage(err.Text()));
    if (rows.empty()) continue;
    // The definition entry is still looked up by this year's `bmid`, not by `lastYearId`, because
    // `def` was read for this year's id. With `current` false the chain id is not written, which
    // is why a null pointer may be passed.
    lastYear.push_back(CountryAnalysisRecord(def, bmid, c.country, rows.front(), false, nullptr));
  }
  List out;
  out.reserve(answer.size());
  for (auto& rec : answer) {
    // The join writes into `rec`, so it has to come before the record is moved into the list.
    appshared::JoinLastYear(rec, lastYear);
    out.push_back(Value(std::move(rec)));
  }
  return Value(std::move(out));
}

// Reads the year's rows country by country, sorts them into twelve lists by the month of their
// period and ranks each list on its own. The first failing read ends the whole operation with its
// error text.
Value ScorecardAnalysisController::GetFullYearRankingData(wefta::WebContext&, const ParmScorecardAnalysis& parm) {
  auto [conn, cerr] = Base->PrepareConnection();
  if (cerr) return Value(Base->UserMessage(cerr.Text()));
  ConnectionCloser closer{conn};
  MetricDefinition def;
  bool queryFailed = false;
  if (toolkit::Error err = ReadMetricDefinition(conn, Base->SCTableName(parm.SCYear, parm.Key, "BusinessDriverL1"),
                                                parm.BusinessMetrics, &def, &queryFailed))
    return Value(Base->UserMessage(err.Text()));
  std::vector<CountryRow> countries;
  if (toolkit::Error err = ReadCountryRows(conn, Base->AppTableName(parm.Key, "Region"), &countries))
    return Value(Base->UserMessage(err.Text()));
  const std::string dataTable = Base->AppTableName(parm.Key, "BusinessMetricsData");

  appshared::MonthLists months;
  // The kind and direction depend on the definition and the metric, not on the row, so the rows of
  // a month all store the same values here. Months without rows keep the empty kind and false.
  std::string monthKind[12];
  bool monthHigher[12] = {};
  for (const auto& c : countries) {
    std::vector<duvev::BusinessMetricsDataModel> rows;
    if (toolkit::Error err = ReadMetricRows(conn, dataTable,
                                            dalven::And(dalven::Eq("country", c.country),
                                                        dalven::Eq("year", Value(parm.SCYear)),
                                                        dalven::Eq("bmid", parm.BusinessMetrics)),
                                            false, &rows))
      return Value(Base->UserMessage(err.Text()));
    for (const auto& row : rows) {
      M rec;
      std::string kind;
      bool higherIsBetter = false;
      if (def.found) {
        for (const auto& e : def.row.BusinessMetric) {
          if (e.Type == "n/a" || e.Id != parm.BusinessMetrics) continue;
          kind = e.Type;
          SetAchievementRatios(rec, row, e.ValueType != 0);
          if (e.ValueType != 0) higherIsBetter = true;
        }
      }
      rec.Set("RegionName", Value(c.majorRegion));
      rec.Set("Name", Value(c.country));
      rec.Set("CountryCode", Value(row.CountryCode));
      rec.Set("RAG", Value(row.RAG));
      SetTargetComparison(rec, row, higherIsBetter);
      // Months count from 1 and the lists from 0: March goes to index 2.
      const int m = row.Period.Month() - 1;
      monthKind[m] = kind;
      monthHigher[m] = higherIsBetter;
      months[m].push_back(std::move(rec));
    }
  }
  for (int m = 0; m < 12; ++m) {
    const bool spot = monthKind[m] == "spot";
    // "spot" metrics are ranked by their actual value, others by their ratio to target. The last
    // argument is false in one case, a spot metric whose definition has no nonzero ValueType; with
    // "spot" and a nonzero one, or with another kind, it is true.
    appshared::SortByKey(months[m], spot ? "Actual" : "ActualPercent", !(spot && !monthHigher[m]));
  }
  return appshared::MonthListsValue(months);
}

Value ScorecardAnalysisController::GetData(wefta::WebContext& k) {
  return AvoidPanic([&]() -> Value {
    auto guard = Base->LoadBase(k);
    if (!guard) return guard.Answer;
    k.Config.OutputType = wefta::OutputJson;
    ParmScorecardAnalysis parm;
    if (auto err = k.GetPayload(&parm)) return Value(Base->SetResultInfo(true, err.Text(), Value()));
    // The page's own key wins over the one in the request. It must be settled before the two
    // operations below, which build their table names from it.
    parm.Key = Base->PageKey(k).value_or(parm.Key);
    M data;
    // Both answers are put in as they come, so a failed read in one does not keep the other from
    // the page, and the outer result still reports success.
    data.Set("CountryAnalysis", GetCountryAnalysisData(k, parm.BusinessMetrics, parm.Period, parm.SCYear, parm.Key));
    data.Set("FullYearRanking", GetFullYearRankingData(k, parm));
    return Value(Base->SetResultInfo(false, "", Value(data)));
  });
}

}  // namespace duvev::controllers
