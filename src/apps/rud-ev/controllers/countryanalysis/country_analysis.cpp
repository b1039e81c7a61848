// The country analysis page, its rows and the flat list of the business metrics.
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "apps/rud-ev/controllers/base/page_frame.h"
#include "apps/rud-ev/controllers/businessmetrics/business_metrics_controller.h"
#include "apps/rud-ev/controllers/countryanalysis/country_analysis_controller.h"
#include "apps/rud-ev/controllers/countrycapabilityrollout/country_capability_rollout_controller.h"
#include "apps/rud-ev/controllers/period_dictionary.h"
#include "apps/rud-ev/models/scorecard.h"
#include "apps/shared/country_analysis.h"
#include "apps/shared/metric_lists.h"
#include "apps/shared/store_reads.h"
#include "dalven/filter.h"
#include "dalven/query.h"
#include "toolkit/record.h"
#include "toolkit/time.h"
#include "wefta/output_type.h"
#include "wefta/web_context.h"

namespace rudev::controllers {

namespace country_analysis_request {
// The payload of GetData; its keys are the field names.
struct RetailAnalysisRequest {
  std::string BMId;
  std::string Breakdown;
  std::string RelevantFilter;  // accepted, not used
  std::string Period;
};
PXQ_RECORD(controllers, RetailAnalysisRequest, (BMId)(Breakdown)(RelevantFilter)(Period))
}  // namespace country_analysis_request

namespace {

using toolkit::List;
using toolkit::M;
using toolkit::Value;

constexpr const char* kAnalysisTable = "BusinessMetricsAnalysis";
constexpr const char* kRegionTable = "Region";

// rud-ev's rules: a zero divisor gives 0 (equal figures are no exception), no sign correction for a
// negative target, the gap -(1 - the share rounded to six decimals), and only the marker is missing.
constexpr appshared::AnalysisRules kRetailAnalysisRules{false, appshared::AnalysisGap::NegatedRoundedShortfall, false,
                                                        false};

}  // namespace

std::string AnalysisMonthText(const std::string& period) {
  const toolkit::Time month = appshared::AnalysisMonth(period).UTC();
  char year[16];
  std::snprintf(year, sizeof year, "%04d", month.Year());
  return ShortPeriodName(month.Month()) + "-" + year;
}

std::pair<List, toolkit::Error> CountryAnalysisRows(const dalven::ConnectionPtr& conn,
                                                   const std::vector<int64_t>& valueTypes, const std::string& bmId,
                                                   const std::string& breakdown, const std::string& period) {
  std::vector<M> geography, majorRegions;
  if (auto err = appshared::ReadAnalysisRegions(conn, kRegionTable, &geography, &majorRegions)) return {List(), err};
  const std::string monthText = AnalysisMonthText(period);

  List rows;
  for (const auto& c : appshared::AnalysisCandidates(breakdown, geography, majorRegions)) {
    // Every country of a major region gets that major region's figures.
    std::vector<rudev::BusinessMetricsDataModel> found;
    if (auto err = appshared::ReadAll(conn->NewQuery()
                                          ->From(kAnalysisTable)
                                          ->Where(dalven::And(dalven::Eq("majorregion", c.MajorRegion),
                                                              dalven::Eq("shortperiodstring", monthText),
                                                              dalven::Eq("bmid", bmId)))
                                          ->Order({"-shortperiodnumber"})
                                          ->Take(1),
                                      &found))
      return {List(), err};
    if (found.empty()) continue;
    const rudev::BusinessMetricsDataModel& d = found.front();
    // The month of the period in the server's zone; a record without a period counts as January.
    const int monthNumber = d.Period.IsZero() ? 1 : d.Period.Local().Month();
    // A lower-is-better metric's budget projection takes the remaining budget itself: (A - B) / T.
    const appshared::AnalysisFigures figures{d.Target, d.ActualYTD, d.RemainingBudget, d.RemainingBudget, monthNumber,
                                             d.RAG};
    rows.push_back(Value(appshared::AnalysisRow(c.Name, figures, valueTypes, kRetailAnalysisRules)));
  }
  return {rows, toolkit::Error()};
}

Value CountryAnalysisController::Default(wefta::WebContext& k) {
  // No audit row, no grants: the empty page-rights record and the page's title.
  static const PageFrame frame{.Includes = CapabilityRolloutParts()};
  return RenderPage(*Base, k, frame, [&](M& data) {
    M previlege;
    if (!toolkit::StructToM(Value(BaseController::BuildPrevilege({})), &previlege))
      for (const auto& entry : previlege.Entries()) data.Set(entry.key, entry.value);
    data.Set("PageTitle", "Country Analysis");
    // The analysis part ("countryanalysis/analysis.html") shows its pickers and table on this page only.
    data.Set("CountryAnalysis", true);
  });
}

Value CountryAnalysisController::GetData(wefta::WebContext& k) {
  return Base->AvoidPanic([&]() -> Value {
    auto guard = Base->LoadBase(k);
    if (!guard) return guard.Answer;
    k.Config.OutputType = wefta::OutputJson;
    country_analysis_request::RetailAnalysisRequest req;
    if (auto err = k.GetPayload(&req)) return Value(Base->ErrorResultInfo(err.Text()));

    // The metric's definitions through the application's shared context.
    if (!Base->Ctx) return Value(Base->ErrorResultInfo("No connection"));
    auto [cur, ferr] = Base->Ctx->Find(rudev::BusinessDriverL1Model{},
                                       M{{"where", Value(dalven::Eq("businessmetric.id", req.BMId))}});
    if (ferr || !cur) return Value(Base->ErrorResultInfo(ferr ? ferr.Text() : "No connection"));
    std::vector<rudev::BusinessDriverL1Model> categories;
    toolkit::Error fetchErr = cur->Fetch(&categories, 0, false);
    cur->Close();
    if (fetchErr) return Value(Base->ErrorResultInfo(fetchErr.Text()));
    if (categories.empty())
      return Value(Base->ErrorResultInfo("No scorecard category holds the business metric \"" + req.BMId + "\""));

    auto [conn, cerr] = Base->PrepareConnection();
    if (cerr || !conn) return Value(Base->ErrorResultInfo(cerr ? cerr.Text() : "No connection"));
    appshared::ConnectionCloser closer(conn);
    auto [rows, err] = CountryAnalysisRows(conn, appshared::MetricValueTypes(categories.front(), req.BMId), req.BMId,
                                           req.Breakdown, req.Period);
    if (err) return Value(Base->ErrorResultInfo(err.Text()));
    return Value(Base->SetResultInfo(false, "", Value(rows)));
  });
}

Value CountryAnalysisController::GetBusinessMetrics(wefta::WebContext& k) {
  return BusinessMetricListAnswer(*Base, k, appshared::MetricList::ProjectedInOrder);
}

}  // namespace rudev::controllers
