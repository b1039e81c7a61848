// The data-provider lists: one family of whole-collection reads, and the drivers flattened to their key
// metrics.
#include <string>
#include <vector>

#include "apps/duv-ev/controllers/base/avoid_panic.h"
#include "apps/duv-ev/controllers/data_provider/data_provider_controller.h"
#include "apps/duv-ev/controllers/base/store_reads.h"
#include "apps/duv-ev/models/masters.h"
#include "apps/duv-ev/models/metric_data.h"
#include "dalven/query.h"
#include "toolkit/record.h"
#include "wefta/output_type.h"
#include "wefta/web_context.h"

namespace duvev::controllers {

namespace data_provider_lists {

// The payload of these routes. Decoding it makes a malformed body fail with the decoder's text;
// the collection's name is built from PageKey.
struct ProviderKeyRequest {
  std::string Key;
};
PXQ_RECORD(controllers, ProviderKeyRequest, (Key))

namespace {

// The records of the application's collection in stored order into rows; the failure answer, or an
// absent value when they were read.
template <class Row>
toolkit::Value ProviderRead(BaseController& base, wefta::WebContext& k, const char* baseName, std::vector<Row>* rows,
                            const toolkit::Value& pipeline = toolkit::Value()) {
  ProviderKeyRequest req;
  if (auto err = k.GetPayload(&req)) return toolkit::Value(base.ErrorResultInfo(err.Text()));
  auto [conn, cerr] = base.PrepareConnection();
  if (cerr) return toolkit::Value(base.ErrorResultInfo(cerr.Text()));
  ConnectionCloser closer(conn);
  auto q = conn->NewQuery()->From(base.AppTableName(base.PageKey(k).value_or(""), baseName));
  // An absent pipeline leaves the plain query, which reads the whole collection; a given one is
  // attached to the query before the rows are read.
  if (!pipeline.IsAbsent()) q->Command("pipe", pipeline);
  if (auto err = ReadAll(q, rows)) return toolkit::Value(base.ErrorResultInfo(err.Text()));
  return toolkit::Value();
}

// With bare set, the rows go out under "Data" alone; otherwise SetResultInfo wraps them. A failed
// read takes the ErrorResultInfo form in both cases, so whoever reads a bare list has to handle
// two shapes.
template <class Row>
toolkit::Value ProviderList(BaseController& base, wefta::WebContext& k, const char* baseName, bool bare) {
  auto guard = base.LoadBase(k);
  if (!guard) return guard.Answer;
  k.Config.OutputType = wefta::OutputJson;
  std::vector<Row> rows;
  toolkit::Value failed = ProviderRead(base, k, baseName, &rows);
  // An absent value means the rows were read; anything else is a finished failure answer and goes
  // out unchanged.
  if (!failed.IsAbsent()) return failed;
  if (!bare) return toolkit::Value(base.SetResultInfo(false, "", toolkit::Value(rows)));
  toolkit::M out;
  out.Set("Data", toolkit::Value(rows));
  return toolkit::Value(out);
}

}  // namespace
}  // namespace data_provider_lists

toolkit::Value DataProviderController::GetDataBusinessDriverL1(wefta::WebContext& k) {
  return AvoidPanic([&]() { return data_provider_lists::ProviderList<toolkit::M>(*Base, k, "BusinessDriverL1", false); });
}
toolkit::Value DataProviderController::GetDataRegion(wefta::WebContext& k) {
  return AvoidPanic([&]() { return data_provider_lists::ProviderList<RegionModel>(*Base, k, "Region", false); });
}
toolkit::Value DataProviderController::GetDataLifeCycle(wefta::WebContext& k) {
  return AvoidPanic([&]() { return data_provider_lists::ProviderList<toolkit::M>(*Base, k, "MasterLifeCycle", false); });
}
toolkit::Value DataProviderController::GetDataSummaryBusinessDriver(wefta::WebContext& k) {
  return AvoidPanic([&]() { return data_provider_lists::ProviderList<toolkit::M>(*Base, k, "SummaryBusinessDriver", false); });
}
toolkit::Value DataProviderController::GetDataBusinessMetric(wefta::WebContext& k) {
  return AvoidPanic([&]() { return data_provider_lists::ProviderList<BusinessMetricsDataModel>(*Base, k, "BusinessMetricsData", true); });
}
toolkit::Value DataProviderController::GetDataBusinessMetricTemp(wefta::WebContext& k) {
  return AvoidPanic([&]() { return data_provider_lists::ProviderList<BusinessMetricsDataModel>(*Base, k, "BusinessMetricsDataTemp", true); });
}

// Works in two steps: the store splits each driver into one row per key metric, then each row is
// turned inside out so that the metric becomes the record and the driver its parent.
toolkit::Value DataProviderController::GetDataBusinessDriverL1Flat(wefta::WebContext& k) {
  using namespace data_provider_lists;
  return AvoidPanic([&]() -> toolkit::Value {
    auto guard = Base->LoadBase(k);
    if (!guard) return guard.Answer;
    k.Config.OutputType = wefta::OutputJson;
    std::vector<toolkit::M> rows;
    // By the rule of $unwind, a driver whose businessmetric is missing, null or an empty list
    // yields no row, so it does not appear in the answer.
    const toolkit::List stages{toolkit::Value(toolkit::M{{"$unwind", "$businessmetric"}})};
    toolkit::Value failed = ProviderRead(*Base, k, "BusinessDriverL1", &rows, toolkit::Value(stages));
    if (!failed.IsAbsent()) return failed;
    toolkit::List metrics;
    for (auto& parent : rows) {
      toolkit::Value mv = parent.Get("businessmetric").Deref();
      toolkit::M metric = mv.IsMap() ? mv.AsM() : toolkit::M();
      // Prepares for the Set calls below: a nil map is swapped for an empty one that can take
      // keys.
      if (metric.IsNil()) metric = toolkit::M();
      const int64_t seq = parent.GetInt("seq");
      const int64_t order = metric.GetInt("orderindex");
      // Removed before the driver is stored as parent; otherwise every row would carry its metric
      // a second time inside the parent.
      parent.Unset("businessmetric");
      metric.Set("parent", toolkit::Value(parent));
      // The driver's place leads and the metric's own place follows: seq 3 with orderindex 12
      // gives 3012. The order stays grouped by driver as long as the metric's own orderindex lies
      // from 0 to 999.
      metric.Set("orderindex", toolkit::Value(seq * 1000 + order));
      metrics.push_back(toolkit::Value(metric));
    }
    return toolkit::Value(Base->SetResultInfo(false, "", toolkit::Value(metrics)));
  });
}

}  // namespace duvev::controllers
