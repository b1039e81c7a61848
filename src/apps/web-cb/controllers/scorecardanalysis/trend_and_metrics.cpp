// The trend line of a key metric in one country through a year, and the ranking of every key metric of
// a year by country against the same month a year earlier.
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "apps/shared/analysis_rows.h"
#include "apps/shared/avoid_panic.h"
#include "apps/shared/metrics_ranking.h"
#include "apps/web-cb/controllers/scorecardanalysis/analysis_measures.h"
#include "apps/web-cb/controllers/scorecardanalysis/scorecard_analysis_controller.h"
#include "dalven/filter.h"
#include "dalven/query.h"
#include "toolkit/m.h"
#include "toolkit/record.h"
#include "toolkit/time.h"
#include "wefta/output_type.h"

namespace webcb::controllers {

namespace {

using toolkit::List;
using toolkit::M;
using toolkit::Value;

struct TrendlineRequest {
  std::string BusinessMetrics;
  std::string Region;
  std::string Country;
  std::string Period;
  int64_t SCYear = 0;
};
PXQ_RECORD(controllers, TrendlineRequest, (BusinessMetrics)(Region)(Country)(Period)(SCYear))

struct MetricsRankingRequest {
  int64_t SCYear = 0;
};
PXQ_RECORD(controllers, MetricsRankingRequest, (SCYear))

const char* const kMonthNames[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                     "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// The country rows of a period and metric, the totals left out.
toolkit::Error ReadCountryEntries(const dalven::ConnectionPtr& conn, const toolkit::Time& period,
                                  const std::string& bmid, bool higherIsBetter, std::vector<M>* out) {
  // Appends to the caller's list without clearing it, and only after the read has succeeded, so a
  // failure leaves the list as it was.
  std::vector<webcb::BusinessMetricsDataModel> rows;
  // The excluded names are total rows kept in the same collection as the countries. A total stored
  // under another name needs its own term here, or it would be ranked as a country.
  if (toolkit::Error err = appshared::ReadAll(
          conn->NewQuery()->From(analysis::kValueRows)->Where(dalven::And(
              dalven::Eq("period", Value(period)), dalven::Eq("bmid", bmid),
              dalven::NinList("country", List{Value("GLOBAL")}), dalven::Ne("country", Value("AME")),
              dalven::Ne("country", Value("ASA")), dalven::Ne("country", Value("GCNA")))),
          &rows))
    return err;
  for (const auto& r : rows) out->push_back(analysis::RankingEntry(r, higherIsBetter));
  return {};
}

}  // namespace

// Looks up the metric and the country, spreads the year's rows over their months, and only then
// lets WalkMonthChanges work across the finished lists.
Value ScorecardAnalysisController::GetCountryAnalysisTrendlineData(wefta::WebContext& k) {
  return appshared::AvoidPanic([&]() -> Value {
    auto guard = Base->LoadBase(k);
    if (!guard) return guard.Answer;
    k.Config.OutputType = wefta::OutputJson;
    TrendlineRequest req;
    if (auto err = k.GetPayload(&req)) return Value(Base->SetResultInfo(true, err.Text(), Value()));
    const dalven::ConnectionPtr conn = Base->Ctx ? Base->Ctx->Connection : nullptr;
    if (!conn) return Value(std::string("No connection"));
    std::optional<webcb::BusinessMetric> metric;
    bool opened = false;
    if (toolkit::Error err = analysis::ReadKeyMetric(conn, Base->SCTableName(req.SCYear, "BusinessDriverL1"),
                                                     req.BusinessMetrics, &metric, &opened))
      return Value(err.Text());
    std::vector<appshared::CountryRow> countries;
    // The requested country is looked up in the region master, which also supplies its region. A
    // name the master lacks gives twelve empty months, not an error.
    if (toolkit::Error err =
            appshared::ReadCountryRows(conn, analysis::kRegionMaster, &countries, dalven::Eq("Country", Value(req.Country))))
      return Value(err.Text());
    appshared::MonthLists months;
    // No row is built without the metric's definition.
    if (metric)
      for (const auto& c : countries) {
        std::vector<webcb::BusinessMetricsDataModel> rows;
        if (toolkit::Error err = analysis::ReadYearRows(conn, c.country, req.SCYear, req.BusinessMetrics, &rows))
          return Value(err.Text());
        for (const auto& row : rows) {
          // Both kMonthNames and months are indexed by m - 1, so the range is checked first.
          const int m = row.Period.Month();
          if (m < 1 || m > 12) continue;
          M rec;
          rec.Set("Name", Value(c.country));
          rec.Set("Region", Value(c.majorRegion));
          rec.Set("MetricType", Value(metric->MetricType));
          rec.Set("Month", Value(std::string(kMonthNames[m - 1])));
          // Actual is set on every row, as 0 when missing, while Budget, Target and
          // ActualCummulative are left out when missing. At this point a true 0 is told from a
          // missing actual by the presence of ActualCummulative.
          rec.Set("Actual", Value(row.ActualYTD == analysis::kNotAvailable ? 0.0 : row.ActualYTD));
          if (row.Budget != analysis::kNotAvailable) rec.Set("Budget", Value(row.Budget));
          if (row.Target != analysis::kNotAvailable) rec.Set("Target", Value(row.Target));
          if (row.ActualYTD != analysis::kNotAvailable) rec.Set("ActualCummulative", Value(row.ActualYTD));
          months[m - 1].push_back(std::move(rec));
        }
      }
    // Needs all rows in place, since a month's own change depends on more than that month's list.
    appshared::WalkMonthChanges(months);
    // Trend rows carry no "Gap": the order within a month is not fixed.
    for (auto& list : months) appshared::SortByKey(list, "Gap", true);
    return Value(Base->SetResultInfo(false, "", appshared::MonthListsValue(months)));
  });
}

// Leaves the work on each metric to MetricRankingEntry and supplies it with two reads: the
// whole-bank rows of a metric, and the country entries of one period.
Value ScorecardAnalysisController::GetMetricsRankingData(wefta::WebContext& k) {
  return appshared::AvoidPanic([&]() -> Value {
    auto guard = Base->LoadBase(k);
    if (!guard) return guard.Answer;
    k.Config.OutputType = wefta::OutputJson;
    MetricsRankingRequest req;
    if (auto err = k.GetPayload(&req)) return Value(Base->SetResultInfo(true, err.Text(), Value()));
    // A year below 1, the default 0 included, is answered as a success with an empty list, before
    // a connection is needed.
    if (req.SCYear < 1) return Value(Base->SetResultInfo(false, "", Value(List())));
    const dalven::ConnectionPtr conn = Base->Ctx ? Base->Ctx->Connection : nullptr;
    if (!conn) return Value(Base->ErrorResultInfo("No connection"));
    std::vector<webcb::BusinessDriverL1Model> categories;
    if (toolkit::Error err = appshared::ReadAll(
            conn->NewQuery()->From(Base->SCTableName(req.SCYear, "BusinessDriverL1"))->Order({"seq"}), &categories))
      return Value(Base->ErrorResultInfo(err.Text()));

    // The callbacks below capture locals by reference, so this object must not be used after the
    // method returns.
    appshared::RankingReads reads;
    reads.Rule = appshared::YearOnYearRule::Ratio;
    reads.GlobalRows = [&](const appshared::RankingMetric& m, std::vector<appshared::RankingGlobalRow>* out) {
      std::vector<webcb::BusinessMetricsDataModel> globals;
      if (toolkit::Error err = appshared::ReadAll(
              conn->NewQuery()
                  ->From(analysis::kValueRows)
                  ->Where(dalven::And(dalven::Eq("bmid", m.Id), dalven::Eq("majorregion", "GLOBAL"),
                                      dalven::Eq("country", "GLOBAL")))
                  ->Order({"period"}),
              &globals))
        return err;
      // A month counts as available only when the actual is not the marker and the row's NAActual
      // flag is down. A row with actual 12 and the flag raised is still unavailable.
      for (const auto& g : globals)
        out->push_back({g.Period, g.BMId, g.ActualYTD != analysis::kNotAvailable && !g.NAActual});
      return toolkit::Error();
    };
    // The id arrives apart from m, so rows can be read under an id other than m.Id while the
    // direction stays that of m.
    reads.CountryEntries = [&](const appshared::RankingMetric& m, const toolkit::Time& period, const std::string& bmid,
                               bool, std::vector<M>* out) {
      return ReadCountryEntries(conn, period, bmid, m.HigherIsBetter, out);
    };
    List answer;
    for (const auto& category : categories)
      for (const auto& e : category.BusinessMetric) {
        // Brace initialisation goes by position, so this order must follow the fields of
        // RankingMetric.
        appshared::RankingMetric metric{e.Id,      e.DataPoint,        e.Description,
                                        e.Type,    e.ChainId,          e.ValueType != 0,
                                        static_cast<int64_t>(category.Seq), static_cast<int64_t>(e.OrderIndex)};
        // A metric that yields no entry is left out, so the answer can be shorter than the year's
        // list. Entries keep the categories' seq order and, within a category, the stored order.
        if (auto entry = appshared::MetricRankingEntry(metric, reads)) answer.push_back(std::move(*entry));
      }
    return Value(Base->SetResultInfo(false, "", Value(std::move(answer))));
  });
}

}  // namespace webcb::controllers
