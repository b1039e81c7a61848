// The lookup lists: one family of whole-collection reads, and the categories flattened to their key
// metrics.
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "apps/rud-ev/controllers/dataprovider/data_provider_controller.h"
#include "apps/rud-ev/models/scorecard.h"
#include "apps/shared/store_reads.h"
#include "dalven/cursor.h"
#include "dalven/query.h"
#include "toolkit/m.h"
#include "wefta/output_type.h"
#include "wefta/web_context.h"

namespace rudev::controllers {

namespace {

using toolkit::Value;

// The gates of every list: the session, then a role of rud-ev (an account of another application reads
// nothing of rud-ev); none when the request may go on, otherwise the answer.
std::optional<Value> Refused(const BaseController& base, wefta::WebContext& k) {
  auto guard = base.LoadBase(k);
  if (!guard) return guard.Answer;
  k.Config.OutputType = wefta::OutputJson;
  if (!base.IsUser(k)) return Value(base.ErrorResultInfo(kAccessDenied));
  return std::nullopt;
}

// The rows of a collection over a connection of the route's own (closed before the answer), through
// the pipeline when one is given.
template <class Row>
toolkit::Error ProviderRead(const BaseController& base, const char* table, std::vector<Row>* rows,
                            const Value& pipeline = Value()) {
  auto [conn, cerr] = base.PrepareConnection();
  if (cerr) return cerr;
  appshared::ConnectionCloser closer(conn);
  auto q = conn->NewQuery()->From(table);
  if (!pipeline.IsAbsent()) q->Command("pipe", pipeline);
  return appshared::ReadAll(q, rows);
}

template <class Row>
Value ProviderList(const BaseController& base, wefta::WebContext& k, const char* table) {
  if (auto refused = Refused(base, k)) return *refused;
  std::vector<Row> rows;
  if (auto err = ProviderRead(base, table, &rows)) return Value(base.ErrorResultInfo(err.Text()));
  return Value(base.SetResultInfo(false, "", Value(rows)));
}

// The metric value rows through the shared data context, the staged ones when `staged`.
Value MetricValues(const BaseController& base, wefta::WebContext& k, bool staged) {
  if (auto refused = Refused(base, k)) return *refused;
  if (!base.Ctx) return Value(base.ErrorResultInfo("No connection"));
  BusinessMetricsDataModel model;
  if (staged) model.TableNameTemp();
  auto [cur, err] = base.Ctx->Find(model);
  if (err || !cur) return Value(base.ErrorResultInfo(err ? err.Text() : std::string("No cursor")));
  std::vector<BusinessMetricsDataModel> rows;
  if (auto ferr = cur->Fetch(&rows, 0, true)) return Value(base.ErrorResultInfo(ferr.Text()));
  toolkit::M out;
  out.Set("Data", Value(rows));
  return Value(std::move(out));
}

}  // namespace

Value DataProviderController::GetDataBusinessDriverL1(wefta::WebContext& k) {
  return Base->AvoidPanic([&]() { return ProviderList<toolkit::M>(*Base, k, "BusinessDriverL1"); });
}
Value DataProviderController::GetDataRegion(wefta::WebContext& k) {
  return Base->AvoidPanic([&]() { return ProviderList<RegionModel>(*Base, k, "Region"); });
}
Value DataProviderController::GetDataLifeCycle(wefta::WebContext& k) {
  return Base->AvoidPanic([&]() { return ProviderList<toolkit::M>(*Base, k, "MasterLifeCycle"); });
}
Value DataProviderController::GetDataSummaryBusinessDriver(wefta::WebContext& k) {
  return Base->AvoidPanic([&]() { return ProviderList<toolkit::M>(*Base, k, "SummaryBusinessDriver"); });
}
Value DataProviderController::GetDataBusinessMetric(wefta::WebContext& k) {
  return Base->AvoidPanic([&]() { return MetricValues(*Base, k, false); });
}
Value DataProviderController::GetDataBusinessMetricTemp(wefta::WebContext& k) {
  return Base->AvoidPanic([&]() { return MetricValues(*Base, k, true); });
}

Value DataProviderController::GetDataBusinessDriverL1Flat(wefta::WebContext& k) {
  return Base->AvoidPanic([&]() -> Value {
    if (auto refused = Refused(*Base, k)) return *refused;
    std::vector<toolkit::M> rows;
    const toolkit::List stages{Value(toolkit::M{{"$unwind", "$businessmetric"}})};
    if (auto err = ProviderRead(*Base, "BusinessDriverL1", &rows, Value(stages)))
      return Value(Base->ErrorResultInfo(err.Text()));
    toolkit::List metrics;
    metrics.reserve(rows.size());
    for (auto& parent : rows) {
      const Value mv = parent.Get("businessmetric").Deref();
      toolkit::M metric = mv.IsMap() ? mv.AsM() : toolkit::M();
      if (metric.IsNil()) metric = toolkit::M();
      const int64_t seq = parent.GetInt("seq");
      const int64_t order = metric.GetInt("orderindex");
      parent.Unset("businessmetric");
      metric.Set("parent", Value(parent));
      metric.Set("orderindex", Value(seq * 1000 + order));
      metrics.push_back(Value(std::move(metric)));
    }
    return Value(Base->SetResultInfo(false, "", Value(std::move(metrics))));
  });
}

}  // namespace rudev::controllers
