// The analysis of one key metric: the countries of a month beside the same month a year earlier, and
// the month-by-month ranking of the countries over the year; GetData answers both.
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "apps/shared/analysis_rows.h"
#include "apps/shared/avoid_panic.h"
#include "apps/web-cb/controllers/scorecardanalysis/analysis_measures.h"
#include "apps/web-cb/controllers/scorecardanalysis/scorecard_analysis_controller.h"
#include "dalven/filter.h"
#include "toolkit/m.h"
#include "toolkit/record.h"
#include "toolkit/time.h"
#include "wefta/output_type.h"

namespace webcb::controllers {

namespace {

using toolkit::M;
using toolkit::Value;

struct ScorecardAnalysisRequest {
  std::string BusinessMetrics;
  std::string Region;
  std::string Country;
  std::string Period;
  int64_t SCYear = 0;
};
PXQ_RECORD(controllers, ScorecardAnalysisRequest, (BusinessMetrics)(Region)(Country)(Period)(SCYear))


// The first row of the country's month, or none.
toolkit::Error MonthRow(const dalven::ConnectionPtr& conn, const std::string& country, const toolkit::Time& day,
                        const std::string& bmid, std::optional<webcb::BusinessMetricsDataModel>* out) {
  std::vector<webcb::BusinessMetricsDataModel> rows;
  if (toolkit::Error err = appshared::ReadMetricRows(
          conn, analysis::kValueRows,
          dalven::And(dalven::Eq("country", country), dalven::Eq("period", Value(day)), dalven::Eq("bmid", bmid)),
          true, &rows))
    return err;
  // The reset matters because callers reuse one optional across countries; without it a country
  // with no row would show the previous country's figures.
  if (rows.empty())
    out->reset();
  else
    *out = std::move(rows.front());
  return {};
}

// Name comes from the region master's list rather than from the row, so a country carries the same
// name in both years' lists.
M CountryRecord(const std::string& country, const webcb::BusinessMetricsDataModel& row, bool higherIsBetter) {
  M rec;
  rec.Set("Name", Value(country));
  rec.Set("RAG", Value(row.RAG));
  analysis::SetRowMeasures(rec, row, higherIsBetter, true);
  return rec;
}

}  // namespace

// Works in stages: the metric's definition, the country list, one query per country for the month,
// one per country for the year before, then the join. It does not load the base itself; GetData
// does that before calling.
Value ScorecardAnalysisController::GetCountryAnalysisData(wefta::WebContext& k, const std::string& metricId,
                                                          const std::string& period, int64_t scYear) {
  k.Config.OutputType = wefta::OutputJson;
  const dalven::ConnectionPtr conn = Base->Ctx ? Base->Ctx->Connection : nullptr;
  if (!conn) return Value(Base->ErrorResultInfo("No connection"));
  std::optional<webcb::BusinessMetric> metric;
  bool opened = false;
  if (toolkit::Error err =
          analysis::ReadKeyMetric(conn, Base->SCTableName(scYear, "BusinessDriverL1"), metricId, &metric, &opened))
    return opened ? Value(err.Text()) : Value(Base->ErrorResultInfo(err.Text()));
  std::vector<appshared::CountryRow> countries;
  if (toolkit::Error err = appshared::ReadCountryRows(conn, analysis::kRegionMaster, &countries)) return Value(err.Text());
  // No row is built without the metric's definition: no direction, no chain.
  if (!metric) return Value(toolkit::List());
  // A ValueType of 0 means lower is better; any other value means higher is better.
  const bool higher = metric->ValueType != 0;
  const toolkit::Time day = appshared::AnalysisDay(period);
  // A period in March 2024 looks back to 1 March 2023. Fixing the day at 1 also keeps 29 February
  // from asking for a date the earlier year lacks.
  const toolkit::Time lastYearDay = toolkit::Time::Date(day.Year() - 1, day.Month(), 1);
  // Last year's rows may be stored under another metric id. ChainId names it, and when it is empty
  // the same id is used for both years.
  const std::string lastYearId = metric->ChainId.empty() ? metricId : metric->ChainId;

  std::vector<M> current, lastYear;
  std::optional<webcb::BusinessMetricsDataModel> row;
  for (const auto& c : countries) {
    if (toolkit::Error err = MonthRow(conn, c.country, day, metricId, &row)) return Value(err.Text());
    if (row) current.push_back(CountryRecord(c.country, *row, higher));
  }
  // This year's direction is applied to last year's rows too, so the ratios of the two years can
  // be compared.
  for (const auto& c : countries) {
    if (toolkit::Error err = MonthRow(conn, c.country, lastYearDay, lastYearId, &row)) return Value(err.Text());
    if (row) lastYear.push_back(CountryRecord(c.country, *row, higher));
  }
  toolkit::List out;
  out.reserve(current.size());
  // Only countries with a row in the chosen month reach the answer; one found only in lastYear is
  // dropped.
  for (auto& rec : current) {
    appshared::JoinLastYear(rec, lastYear);
    out.push_back(Value(std::move(rec)));
  }
  return Value(std::move(out));
}

// Spreads each country's rows of the year over the calendar months, then ranks every month on its
// own. A country without a row in a month is simply absent from that month's list.
Value ScorecardAnalysisController::GetFullYearRankingData(wefta::WebContext& k, const std::string& metricId,
                                                          const std::string&, const std::string&,
                                                          const std::string&, int64_t scYear) {
  k.Config.OutputType = wefta::OutputJson;
  const dalven::ConnectionPtr conn = Base->Ctx ? Base->Ctx->Connection : nullptr;
  if (!conn) return Value(std::string("No connection"));
  std::optional<webcb::BusinessMetric> metric;
  bool opened = false;
  if (toolkit::Error err =
          analysis::ReadKeyMetric(conn, Base->SCTableName(scYear, "BusinessDriverL1"), metricId, &metric, &opened))
    return Value(err.Text());
  std::vector<appshared::CountryRow> countries;
  if (toolkit::Error err = appshared::ReadCountryRows(conn, analysis::kRegionMaster, &countries)) return Value(err.Text());
  appshared::MonthLists months;
  if (!metric) return appshared::MonthListsValue(months);
  const bool higher = metric->ValueType != 0;
  for (const auto& c : countries) {
    std::vector<webcb::BusinessMetricsDataModel> rows;
    if (toolkit::Error err = analysis::ReadYearRows(conn, c.country, scYear, metricId, &rows))
      return Value(err.Text());
    for (const auto& row : rows) {
      const int m = row.Period.Month();
      // Guards the index used below, where March goes to months[2].
      if (m < 1 || m > 12) continue;
      M rec;
      rec.Set("RegionName", Value(c.majorRegion));
      rec.Set("Name", Value(c.country));
      rec.Set("CountryCode", Value(row.CountryCode));
      rec.Set("RAG", Value(row.RAG));
      analysis::SetRowMeasures(rec, row, higher, false);
      months[m - 1].push_back(std::move(rec));
    }
  }
  // Every month of the one key metric shares its type and direction.
  const bool spot = metric->Type == "spot";
  // A spot metric is ranked by its raw actual, so the order has to follow the metric's direction.
  // Other types are ranked by ActualPercent, where AchievementRatio has already worked the
  // direction in, so the flag is true for them either way.
  for (auto& list : months) appshared::SortByKey(list, spot ? "Actual" : "ActualPercent", !spot || higher);
  return appshared::MonthListsValue(months);
}

Value ScorecardAnalysisController::GetData(wefta::WebContext& k) {
  return appshared::AvoidPanic([&]() -> Value {
    auto guard = Base->LoadBase(k);
    if (!guard) return guard.Answer;
    k.Config.OutputType = wefta::OutputJson;
    ScorecardAnalysisRequest req;
    if (auto err = k.GetPayload(&req)) return Value(Base->SetResultInfo(true, err.Text(), Value()));
    M data;
    // The two operations are independent, and each reads the definition and the country list for
    // itself. A failure in one becomes the value under its key, and the other still runs.
    data.Set("CountryAnalysis", GetCountryAnalysisData(k, req.BusinessMetrics, req.Period, req.SCYear));
    data.Set("FullYearRanking",
             GetFullYearRankingData(k, req.BusinessMetrics, req.Region, req.Country, req.Period, req.SCYear));
    return Value(Base->SetResultInfo(false, "", Value(std::move(data))));
  });
}

}  // namespace webcb::controllers
