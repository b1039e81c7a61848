// The country analysis page and its rows.
#include <string>
#include <vector>

#include "apps/shared/country_analysis.h"
#include "apps/shared/store_reads.h"
#include "apps/web-cb/controllers/base/page_frame.h"
#include "apps/web-cb/controllers/countryanalysis/country_analysis_controller.h"
#include "apps/web-cb/controllers/m/master_routes.h"
#include "apps/web-cb/models/scorecard.h"
#include "dalven/filter.h"
#include "dalven/query.h"
#include "toolkit/record.h"
#include "toolkit/time.h"
#include "wefta/web_context.h"

namespace webcb::controllers {

namespace country_analysis_request {
struct CountryAnalysisRequest {
  std::string BMId;
  std::string Breakdown;
  std::string RelevantFilter;  // accepted, not used
  std::string Period;
  // Picks the year's categories table only; the region master and the metric values are read from
  // tables without a year.
  int64_t SCYear = 0;
};
PXQ_RECORD(controllers, CountryAnalysisRequest, (BMId)(Breakdown)(RelevantFilter)(Period)(SCYear))
}  // namespace country_analysis_request

namespace {

using masters::Check;
using masters::Output;
using toolkit::List;
using toolkit::M;
using toolkit::Value;

// Each pair is a page data key and the access id whose rights are stored under it.
const PageFrame kCountryAnalysisPage{"Country Analysis",
                                     "Open Country Analysis Page",
                                     {{"CountryAnalysis", "COUNTRYANALYSIS"}, {"Initiative", "INITIATIVE"}, {"Scorecard", "SCORECARD"}},
                                     "_layout-v2.html",
                                     {}};

// web-cb's rules: a zero divisor gives 0 (equal figures are no exception), the gap is -(1 - share)
// unrounded, and a stored figure that is not a number is not available.
constexpr appshared::AnalysisRules kWebcbRules{false, appshared::AnalysisGap::NegatedShortfall, true};

}  // namespace

// Setup supplies the metric's drivers and the regions, the breakdown turns the regions into
// candidates, and each candidate then costs one query on tables.Data.
std::pair<List, toolkit::Error> CountryAnalysisRows(const dalven::ConnectionPtr& conn, const CountryAnalysisTables& tables,
                                                   const std::string& bmId, const std::string& breakdown,
                                                   const std::string& period) {
  appshared::AnalysisSetup<webcb::BusinessDriverL1Model> setup;
  // Must come first, as both the value types and the candidates are taken from setup.
  if (auto err = appshared::ReadAnalysisSetup(conn, tables, bmId, &setup)) return {List(), err};
  const toolkit::Time month = appshared::AnalysisMonth(period);
  // front() on an empty vector is undefined, hence the test: without drivers the value types stay
  // empty and the rows are still built.
  const std::vector<int64_t> valueTypes =
      setup.Drivers.empty() ? std::vector<int64_t>{} : appshared::MetricValueTypes(setup.Drivers.front(), bmId);

  List rows;
  // The reads run one after another: 30 candidates of which 4 have no record take 30 queries and
  // give 26 rows.
  for (const auto& c : appshared::AnalysisCandidates(breakdown, setup.Geography, setup.MajorRegions)) {
    // Declared inside the loop, so a record of the previous candidate can never be taken for this
    // one.
    std::vector<webcb::BusinessMetricsDataModel> found;
    // ByCountry decides which field the candidate's name is matched against. The period is
    // compared for equality, so a record stored at another moment of the same month is not found.
    if (auto err = appshared::ReadAll(conn->NewQuery()
                                          ->From(tables.Data)
                                          ->Where(dalven::And(dalven::Eq(c.ByCountry ? "country" : "countrycode", c.Name),
                                                              dalven::Eq("period", Value(month)), dalven::Eq("bmid", bmId)))
                                          ->Order({"-period"})
                                          ->Take(1),
                                      &found))
      return {List(), err};
    // A candidate without a record is left out rather than shown with zeros, so the result can be
    // shorter than the candidate list, or empty without an error.
    if (found.empty()) continue;
    const webcb::BusinessMetricsDataModel& d = found.front();
    // Stored periods are the first of the month at 00:00 UTC: their month is read in UTC, whatever the
    // server's zone.
    const appshared::AnalysisFigures figures{d.Target, d.ActualYTD, d.RemainingBudget, d.RemainingBudgetOpposite,
                                             d.Period.UTC().Month(), d.RAG};
    // The label comes from the candidate, not from the stored record; the value types are the same
    // for every row, as all rows concern one metric.
    rows.push_back(Value(appshared::AnalysisRow(c.Name, figures, valueTypes, kWebcbRules)));
  }
  return {rows, toolkit::Error()};
}

Value CountryAnalysisController::Default(wefta::WebContext& k) { return RenderPage(*Base, k, kCountryAnalysisPage); }

Value CountryAnalysisController::GetData(wefta::WebContext& k) {
  return masters::Route(*Base, k, Check::LoadBase, Output::Json, [&]() -> Value {
    country_analysis_request::CountryAnalysisRequest req;
    if (auto err = k.GetPayload(&req)) return Value(Base->ErrorResultInfo(err.Text()));
    // The names are given by position and are all text, so swapping two would still compile but
    // read the wrong collection.
    const CountryAnalysisTables tables{Base->SCTableName(req.SCYear, "BusinessDriverL1"), "Region",
                                       "BusinessMetricsData"};
    auto [rows, err] = CountryAnalysisRows(masters::AppConnection(*Base), tables, req.BMId, req.Breakdown, req.Period);
    // On an error the pair's list is empty, so no partial analysis reaches the page.
    if (err) return Value(Base->ErrorResultInfo(err.Text()));
    return Value(Base->SetResultInfo(false, "", Value(rows)));
  });
}

}  // namespace webcb::controllers
