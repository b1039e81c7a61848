// The country analysis page and its rows.
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "apps/duv-ev/controllers/base/page_frame.h"
#include "apps/duv-ev/controllers/country_analysis/country_analysis_controller.h"
#include "apps/shared/country_analysis.h"
#include "apps/duv-ev/controllers/base/store_reads.h"
#include "apps/duv-ev/helper/deserialize.h"
#include "apps/duv-ev/helper/metric_formulas.h"
#include "apps/duv-ev/models/metric_data.h"
#include "apps/duv-ev/models/scorecard.h"
#include "dalven/filter.h"
#include "dalven/query.h"
#include "toolkit/number.h"
#include "toolkit/record.h"
#include "toolkit/text_case.h"
#include "wefta/output_type.h"
#include "wefta/web_context.h"

namespace duvev::controllers {

namespace country_analysis_request {
// Builds the rows of one metric, month and breakdown from two reads: the setup gives the
// candidates and the metric's driver, then the month's records are indexed and matched to the
// candidates. GetData leads there from the posted request and wraps the rows as a result, while
// Default only renders the page frame. The arithmetic of a row lives in the shared analysis code;
// here the fields are mapped and the record of each candidate is chosen.
struct CountryAnalysisRequest {
  std::string BMId;
  std::string Breakdown;
  std::string RelevantFilter;
  std::string Period;
  int64_t SCYear = 0;
  std::string Key;
};
PXQ_RECORD(controllers, CountryAnalysisRequest, (BMId)(Breakdown)(RelevantFilter)(Period)(SCYear)(Key))
}  // namespace country_analysis_request

namespace {

using country_analysis_request::CountryAnalysisRequest;
using toolkit::List;
using toolkit::M;
using toolkit::Value;

}  // namespace

toolkit::Time CountryAnalysisMonth(const std::string& period) { return appshared::AnalysisMonth(period); }

M CountryAnalysisRow(const std::string& name, const duvev::BusinessMetricsDataModel& d,
                     const duvev::BusinessDriverL1Model* driver, const std::string& bmId) {
  // The figures go in by position, so this order has to follow that of AnalysisFigures. Of the
  // period only the month number is passed on.
  const appshared::AnalysisFigures figures{d.Target, d.ActualYTD, d.RemainingBudget, d.RemainingBudgetOpposite,
                                           d.Period.Month(), d.RAG};
  // A null driver is never dereferenced: it becomes an empty list of value types.
  return appshared::AnalysisRow(name, figures,
                                driver ? appshared::MetricValueTypes(*driver, bmId) : std::vector<int64_t>{},
                                appshared::AnalysisRules{});
}

std::pair<List, toolkit::Error> CountryAnalysisRows(const dalven::ConnectionPtr& conn, const CountryAnalysisTables& tables,
                                                 const std::string& bmId, const std::string& breakdown,
                                                 const std::string& period) {
  appshared::AnalysisSetup<duvev::BusinessDriverL1Model> setup;
  if (auto err = appshared::ReadAnalysisSetup(conn, tables, bmId, &setup)) return {List(), err};
  const toolkit::Time month = CountryAnalysisMonth(period);

  // The candidates set the order of the answer and its upper limit: each gives one row at most,
  // and a record that matches no candidate is left out.
  const std::vector<appshared::AnalysisCandidate> candidates = appshared::AnalysisCandidates(breakdown, setup.Geography, setup.MajorRegions);

  // The month's records of the metric, latest first; each candidate takes the first of its own.
  auto [records, rerr] = FetchAll<duvev::BusinessMetricsDataModel>(
      conn->NewQuery()
          ->From(tables.Data)
          ->Where(dalven::And(dalven::Eq("period", Value(month)), dalven::Eq("bmid", bmId)))
          ->Order({"-period"}));
  if (rerr) return {List(), rerr};
  // Both maps point into `records`, which must not grow or move while they are in use. emplace
  // leaves an existing key alone, so of two records with the same country the one read first
  // stays; assigning through the key would keep the last instead.
  std::map<std::string, const duvev::BusinessMetricsDataModel*> byCountry, byCode;
  for (const auto& r : records) {
    byCountry.emplace(r.Country, &r);
    byCode.emplace(r.CountryCode, &r);
  }
  // Points into `setup`, which outlives the loop. One driver serves all rows, since they share the
  // metric.
  const duvev::BusinessDriverL1Model* driver = setup.Drivers.empty() ? nullptr : &setup.Drivers.front();
  List rows;
  for (const auto& c : candidates) {
    // The candidate decides which record field its name is compared with, Country or CountryCode;
    // a miss in one index is not retried in the other.
    const auto& index = c.ByCountry ? byCountry : byCode;
    auto it = index.find(c.Name);
    // A candidate without a record this month gets no row at all, not a row of zeros.
    if (it == index.end()) continue;
    rows.push_back(Value(CountryAnalysisRow(c.Name, *it->second, driver, bmId)));
  }
  return {rows, toolkit::Error()};
}

Value CountryAnalysisController::Default(wefta::WebContext& k) {
  // Built once on the first call and only read afterwards, so concurrent requests can share it.
  static const PageFrame kCountryAnalysisPage{
      "Country Analysis",
      "Open Country Analysis Page",
      {{"CountryAnalysis", "COUNTRYANALYSIS"}, {"Initiative", "INITIATIVE"}, {"Scorecard", "SCORECARD"}},
      "",
      {},
      "-",
      MissingRights::Nil};
  return RenderPage(*Base, k, kCountryAnalysisPage);
}

Value CountryAnalysisController::GetData(wefta::WebContext& k) {
  return AvoidPanic([&]() -> Value {
    auto guard = Base->LoadBase(k);
    if (!guard) return guard.Answer;
    k.Config.OutputType = wefta::OutputJson;
    CountryAnalysisRequest payload;
    if (auto err = k.GetPayload(&payload)) return Value(Base->ErrorResultInfo(err.Text()));
    auto [conn, cerr] = Base->PrepareConnection();
    if (cerr) return Value(Base->UserMessage(cerr.Text()));
    ConnectionCloser closer{conn};
    const std::string key = Base->PageKey(k).value_or("");
    // The posted year selects the driver collection only; the region and metric collections depend
    // on the key alone.
    CountryAnalysisTables tables{Base->SCTableName(payload.SCYear, key, "BusinessDriverL1"),
                                 Base->AppTableName(key, "Region"), Base->AppTableName(key, "BusinessMetricsData")};
    auto [rows, err] = CountryAnalysisRows(conn, tables, payload.BMId, payload.Breakdown, payload.Period);
    if (err) return Value(Base->ErrorResultInfo(err.Text()));
    return Value(Base->SetResultInfo(false, "", Value(rows)));
  });
}

}  // namespace duvev::controllers
