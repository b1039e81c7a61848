// The adoption detail reads: the metrics of an initiative with their rows of a year per country.
#include <string>
#include <vector>

#include "apps/duv-ev/controllers/adoption/adoption_detail.h"
#include "apps/duv-ev/controllers/adoption/adoption_module_controller.h"
#include "apps/duv-ev/controllers/base/store_reads.h"
#include "apps/duv-ev/models/initiative.h"
#include "toolkit/m.h"
#include "toolkit/record.h"
#include "wefta/output_type.h"
#include "wefta/web_context.h"

namespace duvev::controllers {

namespace adoption_detail_request {
// Serves both detail reads below, but MetricId is used only by GetDataDetailOld. GetDataDetail
// covers every metric and ignores it.
struct AdoptionDetailRequest {
  std::string InitiativeId;
  int64_t Year = 0;
  std::string MetricId;
  std::string Key;
};
PXQ_RECORD(controllers, AdoptionDetailRequest, (InitiativeId)(Year)(MetricId)(Key))
}  // namespace adoption_detail_request

namespace {

using adoption_detail_request::AdoptionDetailRequest;
using toolkit::List;
using toolkit::M;
using toolkit::Value;

}  // namespace

// Answers a list of metrics, each carrying its own rows under DetailData. The initiative is read
// first because its countries decide which rows every metric gets.
Value AdoptionModuleController::GetDataDetail(wefta::WebContext& k) {
  return AvoidPanic([&]() -> Value {
    auto guard = Base->LoadBase(k);
    if (!guard) return guard.Answer;
    k.Config.OutputType = wefta::OutputJson;
    AdoptionDetailRequest payload;
    if (auto err = k.GetPayload(&payload)) return Value(Base->ErrorResultInfo(err.Text()));
    auto [conn, cerr] = Base->PrepareConnection();
    if (cerr) return Value(Base->UserMessage(cerr.Text()));
    // Has to outlive the loop below, which still reads over this connection for every metric.
    ConnectionCloser closer{conn};
    const std::string key = Base->PageKey(k).value_or("");
    const std::string values = Base->AppTableName(key, "MilestoneValue");

    duvev::InitiativeModel initiative;
    if (auto err = adoption::ReadInitiative(conn, Base->AppTableName(key, "Initiative"), payload.InitiativeId, &initiative))
      return Value(Base->ErrorResultInfo(err.Text()));
    std::vector<std::string> countries = adoption::InitiativeCountries(initiative);
    auto [codes, rerr] = adoption::ReadCountryCodes(conn, Base->AppTableName(key, "Region"));
    if (rerr) return Value(Base->ErrorResultInfo(rerr.Text()));
    // No year is passed, so the list is not narrowed to payload.Year, while the rows read for each
    // metric are.
    auto [metrics, merr] = adoption::ReadMetricList(conn, values, payload.InitiativeId);
    if (merr) return Value(Base->ErrorResultInfo(merr.Text()));

    // Taken by reference because DetailData is set on the list element itself. Each metric costs
    // one read, so 5 metrics mean 5 calls of ReadMetricRows, and a single failure refuses the
    // whole answer.
    for (auto& metric : metrics) {
      auto [rows, err] = adoption::ReadMetricRows(conn, values, payload.InitiativeId, payload.Year,
                                                  metric.GetString("MetricId"));
      if (err) return Value(Base->ErrorResultInfo(err.Text()));
      // Countries without a stored row are filled in here from the same country list and codes, so
      // the metrics of one answer share one set of countries.
      metric.Set("DetailData",
                 Value(adoption::RowsPerCountry(rows, countries, codes, payload.InitiativeId, payload.Year)));
    }
    return Value(Base->SetResultInfo(false, "", Value(List(metrics.begin(), metrics.end()))));
  });
}

// Answers one object instead of a list: the rows of the single metric named in the payload, next
// to the metrics to choose from. The session, connection and country steps match GetDataDetail, so
// a change to them usually belongs in both.
Value AdoptionModuleController::GetDataDetailOld(wefta::WebContext& k) {
  return AvoidPanic([&]() -> Value {
    auto guard = Base->LoadBase(k);
    if (!guard) return guard.Answer;
    k.Config.OutputType = wefta::OutputJson;
    AdoptionDetailRequest payload;
    if (auto err = k.GetPayload(&payload)) return Value(Base->ErrorResultInfo(err.Text()));
    auto [conn, cerr] = Base->PrepareConnection();
    if (cerr) return Value(Base->UserMessage(cerr.Text()));
    ConnectionCloser closer{conn};
    const std::string key = Base->PageKey(k).value_or("");
    const std::string values = Base->AppTableName(key, "MilestoneValue");

    duvev::InitiativeModel initiative;
    if (auto err = adoption::ReadInitiative(conn, Base->AppTableName(key, "Initiative"), payload.InitiativeId, &initiative))
      return Value(Base->ErrorResultInfo(err.Text()));
    std::vector<std::string> countries = adoption::InitiativeCountries(initiative);
    auto [codes, rerr] = adoption::ReadCountryCodes(conn, Base->AppTableName(key, "Region"));
    if (rerr) return Value(Base->ErrorResultInfo(rerr.Text()));
    // A single read for the requested metric, in place of the loop in GetDataDetail.
    auto [rows, err] = adoption::ReadMetricRows(conn, values, payload.InitiativeId, payload.Year, payload.MetricId);
    if (err) return Value(Base->ErrorResultInfo(err.Text()));
    auto detail = adoption::RowsPerCountry(rows, countries, codes, payload.InitiativeId, payload.Year);
    // Here the year is passed, so the list depends on the year asked for, unlike the one in
    // GetDataDetail.
    auto [metrics, merr] = adoption::ReadMetricList(conn, values, payload.InitiativeId, payload.Year);
    if (merr) return Value(Base->ErrorResultInfo(merr.Text()));

    // IsResultAvailable follows the metric list and not the detail rows: it is false when the list
    // is empty, even though DetailData may still hold rows made up for countries without a stored
    // one.
    M data{{"DetailData", Value(detail)},
           {"IsResultAvailable", !metrics.empty()},
           {"MetricData", Value(List(metrics.begin(), metrics.end()))}};
    return Value(Base->SetResultInfo(false, "", Value(data)));
  });
}

}  // namespace duvev::controllers
