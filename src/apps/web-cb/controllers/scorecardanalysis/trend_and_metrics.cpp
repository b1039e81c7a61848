// The trend line of a key metric in one country through a year, and the ranking of every key metric of
// a year by country against the same month a year earlier.
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "apps/shared/analysis_rows.h"
#include "apps/shared/avoid_panic.h"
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

std::string EightDigits(const toolkit::Time& t) {
  const toolkit::CivilTime c = t.Civil();
  char buf[32];
  std::snprintf(buf, sizeof buf, "%04d%02d%02d", static_cast<int>(c.year), static_cast<int>(c.month),
                static_cast<int>(c.day));
  return buf;
}

// The country rows of a period and metric, the totals left out.
toolkit::Error ReadCountryEntries(const dalven::ConnectionPtr& conn, const toolkit::Time& period,
                                  const std::string& bmid, bool higherIsBetter, std::vector<M>* out) {
  std::vector<webcb::BusinessMetricsDataModel> rows;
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

// The last-year keys of an entry; of several last-year entries of its country the last one counts.
void JoinYearOnYear(M& c, const std::vector<M>& lastYear) {
  const std::string name = c.GetString("CountryName");
  bool paired = false;
  for (const auto& l : lastYear) {
    if (l.GetString("CountryName") != name) continue;
    paired = true;
    const double a = c.Get("Actual").Float(), ly = l.Get("Actual").Float();
    c.Set("LastYearActual", Value(ly));
    c.Set("LastYearPercentGap", l.Get("PercentGap"));
    c.Set("NAYoY", Value(analysis::Flag(l, "NAActual") || analysis::Flag(c, "NAActual")));
    c.Set("YoY", Value(ly != 0 ? (a - ly) / ly : 0.0));
  }
  if (!paired) {
    c.Set("NAYoY", Value(true));
    c.Set("YoY", Value(0.0));
  }
}

}  // namespace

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
          const int m = row.Period.Month();
          if (m < 1 || m > 12) continue;
          M rec;
          rec.Set("Name", Value(c.country));
          rec.Set("Region", Value(c.majorRegion));
          rec.Set("MetricType", Value(metric->MetricType));
          rec.Set("Month", Value(std::string(kMonthNames[m - 1])));
          rec.Set("Actual", Value(row.ActualYTD == analysis::kNotAvailable ? 0.0 : row.ActualYTD));
          if (row.Budget != analysis::kNotAvailable) rec.Set("Budget", Value(row.Budget));
          if (row.Target != analysis::kNotAvailable) rec.Set("Target", Value(row.Target));
          if (row.ActualYTD != analysis::kNotAvailable) rec.Set("ActualCummulative", Value(row.ActualYTD));
          months[m - 1].push_back(std::move(rec));
        }
      }
    appshared::WalkMonthChanges(months);
    // Trend rows carry no "Gap": the order within a month is not fixed.
    for (auto& list : months) appshared::SortByKey(list, "Gap", true);
    return Value(Base->SetResultInfo(false, "", appshared::MonthListsValue(months)));
  });
}

Value ScorecardAnalysisController::GetMetricsRankingData(wefta::WebContext& k) {
  return appshared::AvoidPanic([&]() -> Value {
    auto guard = Base->LoadBase(k);
    if (!guard) return guard.Answer;
    k.Config.OutputType = wefta::OutputJson;
    MetricsRankingRequest req;
    if (auto err = k.GetPayload(&req)) return Value(Base->SetResultInfo(true, err.Text(), Value()));
    if (req.SCYear < 1) return Value(Base->SetResultInfo(false, "", Value(List())));
    const dalven::ConnectionPtr conn = Base->Ctx ? Base->Ctx->Connection : nullptr;
    if (!conn) return Value(Base->ErrorResultInfo("No connection"));
    std::vector<webcb::BusinessDriverL1Model> categories;
    if (toolkit::Error err = appshared::ReadAll(
            conn->NewQuery()->From(Base->SCTableName(req.SCYear, "BusinessDriverL1"))->Order({"seq"}), &categories))
      return Value(Base->ErrorResultInfo(err.Text()));

    List answer;
    for (const auto& category : categories)
      for (const auto& e : category.BusinessMetric) {
        const bool higher = e.ValueType != 0;
        std::vector<webcb::BusinessMetricsDataModel> globals;
        if (appshared::ReadAll(conn->NewQuery()
                                   ->From(analysis::kValueRows)
                                   ->Where(dalven::And(dalven::Eq("bmid", e.Id), dalven::Eq("majorregion", "GLOBAL"),
                                                       dalven::Eq("country", "GLOBAL")))
                                   ->Order({"period"}),
                               &globals))
          continue;
        // The latest available global row; the earliest when none is available; an empty one without rows.
        webcb::BusinessMetricsDataModel chosen;
        if (!globals.empty()) chosen = globals.front();
        for (const auto& g : globals)
          if (g.ActualYTD != analysis::kNotAvailable && !g.NAActual) chosen = g;

        std::vector<M> current, lastYear;
        if (ReadCountryEntries(conn, chosen.Period, chosen.BMId, higher, &current)) continue;
        const toolkit::Time lastYearDay = toolkit::Time::Date(chosen.Period.Year() - 1, chosen.Period.Month(), 1);
        if (ReadCountryEntries(conn, lastYearDay, e.ChainId.empty() ? chosen.BMId : e.ChainId, higher, &lastYear))
          continue;

        List dataList;
        dataList.reserve(current.size());
        for (auto& c : current) {
          JoinYearOnYear(c, lastYear);
          dataList.push_back(Value(std::move(c)));
        }
        M metric;
        metric.Set("Id", Value(e.Id));
        metric.Set("Name", Value(e.DataPoint));
        metric.Set("Description", Value(e.Description));
        metric.Set("Period", Value(EightDigits(chosen.Period)));
        metric.Set("Type", Value(e.Type));
        metric.Set("IsHigherIsBetter", Value(higher));
        metric.Set("DataList", Value(std::move(dataList)));
        metric.Set("Seq", Value(static_cast<int64_t>(category.Seq)));
        metric.Set("OrderIndex", Value(static_cast<int64_t>(e.OrderIndex)));
        answer.push_back(Value(std::move(metric)));
      }
    return Value(Base->SetResultInfo(false, "", Value(std::move(answer))));
  });
}

}  // namespace webcb::controllers
