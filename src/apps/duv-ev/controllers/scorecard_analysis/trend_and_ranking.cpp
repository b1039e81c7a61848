// The trend line of a key metric in one country over the months of a year, and the ranking of every key
// metric of a year by country against last year.
#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "apps/duv-ev/controllers/scorecard_analysis/analysis_measures.h"
#include "apps/duv-ev/controllers/scorecard_analysis/scorecard_analysis_controller.h"
#include "apps/duv-ev/controllers/base/store_reads.h"
#include "apps/duv-ev/helper/metric_formulas.h"
#include "apps/shared/metrics_ranking.h"
#include "dalven/filter.h"
#include "dalven/query.h"
#include "toolkit/m.h"
#include "toolkit/time.h"
#include "wefta/output_type.h"
#include "wefta/web_context.h"

namespace duvev::controllers {

namespace metrics_ranking_request {
// A request without a year leaves SCYear at 0, which GetMetricsRankingData answers with an empty
// list.
struct ParmMetricsRanking {
  int64_t SCYear = 0;
  std::string Key;
};
PXQ_RECORD(controllers, ParmMetricsRanking, (SCYear)(Key))
}  // namespace metrics_ranking_request

namespace {

using metrics_ranking_request::ParmMetricsRanking;
using toolkit::List;
using toolkit::M;
using toolkit::Value;

// Indexed by the month number less 1, like the month lists.
const char* const kTrendMonthNames[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// The country record of a metric row in the metrics ranking.
M RankingCountryRecord(const duvev::BusinessMetricsDataModel& row, bool higherIsBetter) {
  M rec;
  rec.Set("Region", Value(row.MajorRegion));
  rec.Set("CountryCode", Value(row.CountryCode));
  rec.Set("CountryName", Value(row.Country));
  // Without an actual there is nothing to compare, so the record ends here with zeros and both
  // flags set. A missing target alone keeps the actual and sets just "NAData".
  if (row.ActualYTD == kScorecardNotAvailable) {
    rec.Set("Actual", Value(0.0));
    rec.Set("NAActual", Value(true));
    rec.Set("ActualPercentage", Value(0.0));
    rec.Set("NAData", Value(true));
    rec.Set("PercentGap", Value(0.0));
    return rec;
  }
  const bool naTarget = row.Target == kScorecardNotAvailable;
  // A target that is not available gives no ratio: 0, with "NAData" saying so.
  const double p = naTarget ? 0.0 : helper::GetMetricActualPercentage(higherIsBetter, row.ActualYTD, row.Target).first;
  rec.Set("Actual", Value(row.ActualYTD));
  rec.Set("NAActual", Value(false));
  rec.Set("ActualPercentage", Value(p));
  rec.Set("NAData", Value(naTarget));
  // The gap is the ratio less 1: 0.8 gives -0.2. A missing target gives 0 here and not -1, which
  // the ratio of 0 would otherwise yield.
  rec.Set("PercentGap", Value(naTarget ? 0.0 : -(1 - p)));
  return rec;
}

// The "country" filters that leave out the totals: "GLOBAL" and every region name.
void RankingCountryFilters(dalven::Filters* filters, const std::vector<std::string>& regions) {
  // Totals are stored in the same collection as the country rows, with "GLOBAL" or a region's name
  // in the country field. Any name missing from `regions` would therefore show up as a country.
  filters->push_back(dalven::NinList("country", List{Value("GLOBAL")}));
  for (const auto& r : regions) filters->push_back(dalven::Ne("country", Value(r)));
}

}  // namespace

// Builds one record per metric row of the chosen country and files it under its month. The changes
// between months are worked out afterwards over all twelve lists, since they need the month
// before.
Value ScorecardAnalysisController::GetCountryAnalysisTrendlineData(wefta::WebContext& k) {
  return AvoidPanic([&]() -> Value {
    auto guard = Base->LoadBase(k);
    if (!guard) return guard.Answer;
    k.Config.OutputType = wefta::OutputJson;
    ParmScorecardAnalysis parm;
    if (auto err = k.GetPayload(&parm)) return Value(Base->SetResultInfo(true, err.Text(), Value()));
    const std::string key = Base->PageKey(k).value_or(parm.Key);
    auto [conn, cerr] = Base->PrepareConnection();
    if (cerr) return Value(Base->UserMessage(cerr.Text()));
    ConnectionCloser closer{conn};
    MetricDefinition def;
    bool queryFailed = false;
    if (toolkit::Error err = ReadMetricDefinition(conn, Base->SCTableName(parm.SCYear, key, "BusinessDriverL1"),
                                                  parm.BusinessMetrics, &def, &queryFailed))
      return Value(Base->UserMessage(err.Text()));
    std::vector<CountryRow> countries;
    // The filter narrows the geography to the requested country; if it is not found there, no
    // metric rows are read and the month lists stay empty.
    if (toolkit::Error err = ReadCountryRows(conn, Base->AppTableName(key, "Region"), &countries,
                                             dalven::Eq("Country", parm.Country)))
      return Value(Base->UserMessage(err.Text()));
    const std::string dataTable = Base->AppTableName(key, "BusinessMetricsData");
    appshared::MonthLists months;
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
        std::string metricType;
        if (def.found) {
          for (const auto& e : def.row.BusinessMetric) {
            // Entries of the kind "n/a" are not passed over here, unlike in the full-year ranking.
            // When no entry matches, the record lacks "Region", "Actual" and "Budget", and its
            // "MetricType" is empty.
            if (e.Id != parm.BusinessMetrics) continue;
            rec.Set("Region", Value(c.majorRegion));
            rec.Set("Actual", Value(row.ActualYTD == kScorecardNotAvailable ? 0.0 : row.ActualYTD));
            // An unavailable budget leaves the key out instead of storing 0, so a missing budget
            // can be told from a budget of 0. Target and "ActualCummulative" below follow the same
            // rule, while "Actual" is stored as 0.
            if (row.Budget != kScorecardNotAvailable) rec.Set("Budget", Value(row.Budget));
            metricType = e.MetricType;
          }
        }
        const int m = row.Period.Month() - 1;
        rec.Set("Name", Value(c.country));
        rec.Set("MetricType", Value(metricType));
        rec.Set("Month", Value(std::string(kTrendMonthNames[m])));
        if (row.Target != kScorecardNotAvailable) rec.Set("Target", Value(row.Target));
        if (row.ActualYTD != kScorecardNotAvailable) rec.Set("ActualCummulative", Value(row.ActualYTD));
        months[m].push_back(std::move(rec));
      }
    }
    // The change against the month before, carried over the months in order; "spot" metrics take the
    // month's own value.
    appshared::WalkMonthChanges(months);
    // Nothing above in this method sets "Gap", so the sort has to wait until the month changes
    // have been walked.
    for (auto& list : months) appshared::SortByKey(list, "Gap", true);
    return Value(Base->SetResultInfo(false, "", appshared::MonthListsValue(months)));
  });
}

// Loads the year's periods and definition categories once, then builds an entry for each metric
// that is not passed over. The reads a metric needs are handed to the shared ranking code as two
// callbacks, which query over the connection opened here.
Value ScorecardAnalysisController::GetMetricsRankingData(wefta::WebContext& k) {
  return AvoidPanic([&]() -> Value {
    auto guard = Base->LoadBase(k);
    if (!guard) return guard.Answer;
    k.Config.OutputType = wefta::OutputJson;
    ParmMetricsRanking parm;
    if (auto err = k.GetPayload(&parm)) return Value(Base->ErrorResultInfo(err.Text()));
    const std::string key = Base->PageKey(k).value_or(parm.Key);
    auto [regions, rerr] = Base->GetRegionList(key);
    if (rerr) return Value(Base->ErrorResultInfo(rerr.Text()));
    auto [conn, cerr] = Base->PrepareConnection();
    if (cerr) return Value(Base->ErrorResultInfo(cerr.Text()));
    ConnectionCloser closer{conn};
    // A year below 1 is answered as a success with an empty list, before any period or definition
    // is read.
    if (parm.SCYear < 1) return Value(Base->SetResultInfo(false, "", Value(List())));

    std::vector<duvev::ScorecardPeriod> periods;
    bool started = false;
    toolkit::Error perr = ReadAll(conn->NewQuery()
                ->From(Base->AppTableName(key, "ScorecardPeriod"))
                ->Select("_id", "period")
                ->Where(dalven::Eq("year", Value(parm.SCYear))),
            &periods, &started);
    // Rows that could not all be fetched leave the table as fetched; a query that could not run fails.
    if (!started) return Value(Base->ErrorResultInfo(perr.Text()));
    std::vector<duvev::BusinessDriverL1Model> categories;
    if (toolkit::Error err = ReadAll(conn->NewQuery()
                                         ->From(Base->SCTableName(parm.SCYear, key, "BusinessDriverL1"))
                                         ->Order({"seq"}),
                                     &categories))
      return Value(Base->ErrorResultInfo(err.Text()));
    const std::string dataTable = Base->AppTableName(key, "BusinessMetricsData");
    // Period records are recognised by their id, made of year, "GLOBAL" and metric id: for 2024
    // and a metric "M1" it is "2024|GLOBAL|M1".
    const std::string globalPrefix = std::to_string(parm.SCYear) + "|GLOBAL|";

    appshared::RankingReads reads;
    reads.Rule = appshared::YearOnYearRule::SignedPercent;
    // Both callbacks capture local variables by reference, the connection among them, so `reads`
    // must not be kept beyond this method.
    reads.GlobalRows = [&](const appshared::RankingMetric& m, std::vector<appshared::RankingGlobalRow>* out) {
      dalven::Filters refFilters{dalven::Eq("bmid", m.Id)};
      for (const auto& p : periods)
        if (p.Id == globalPrefix + m.Id) {
          // A period record pins the query to its one month. Without one no period filter is
          // added, and the metric's global rows of all periods come back, oldest first.
          refFilters.push_back(dalven::Eq("period", Value(p.Period)));
          break;
        }
      refFilters.push_back(dalven::Eq("majorregion", "GLOBAL"));
      refFilters.push_back(dalven::Eq("country", "GLOBAL"));
      refFilters.push_back(dalven::Ne("actualytd", Value(kScorecardNotAvailable)));
      std::vector<duvev::BusinessMetricsDataModel> refRows;
      if (toolkit::Error err =
              ReadAll(conn->NewQuery()->From(dataTable)->Where(dalven::And(refFilters))->Order({"period"}), &refRows))
        return err;
      // The last value of each entry tells whether the row has a usable actual: it must neither
      // hold the marker nor be flagged by NAActual.
      for (const auto& r : refRows)
        out->push_back({r.Period, r.BMId, r.ActualYTD != kScorecardNotAvailable && !r.NAActual});
      return toolkit::Error();
    };
    // This year's rows without a country code make no entry; last year's still pair by country name.
    reads.CountryEntries = [&](const appshared::RankingMetric& m, const toolkit::Time& period, const std::string& bmid,
                               bool lastYear, std::vector<M>* out) {
      // The id to query by is passed apart from the metric, so a year's rows can be read under a
      // different id while the direction still comes from `m`.
      dalven::Filters filters{dalven::Eq("period", Value(period)), dalven::Eq("bmid", bmid)};
      RankingCountryFilters(&filters, regions);
      std::vector<duvev::BusinessMetricsDataModel> rows;
      if (toolkit::Error err = ReadAll(conn->NewQuery()->From(dataTable)->Where(dalven::And(filters)), &rows))
        return err;
      // For this year a row with an empty country code is dropped; with `lastYear` set it is kept.
      for (const auto& r : rows)
        if (lastYear || !r.CountryCode.empty()) out->push_back(RankingCountryRecord(r, m.HigherIsBetter));
      return toolkit::Error();
    };
    List answer;
    for (const auto& category : categories) {
      for (const auto& e : category.BusinessMetric) {
        if (e.MetricType == "ABC" || e.Type == "n/a") continue;
        // The values are matched to the fields by position, so their order must follow the
        // declaration of RankingMetric.
        appshared::RankingMetric metric{e.Id,      e.DataPoint,        e.Description,
                                        e.Type,    e.ChainId,          e.ValueType != 0,
                                        static_cast<int64_t>(category.Seq), static_cast<int64_t>(e.OrderIndex)};
        // A metric for which no entry comes back is left out of the answer, and the loop goes on
        // with the next one.
        if (auto entry = appshared::MetricRankingEntry(metric, reads)) answer.push_back(std::move(*entry));
      }
    }
    return Value(Base->SetResultInfo(false, "", Value(std::move(answer))));
  });
}

}  // namespace duvev::controllers
