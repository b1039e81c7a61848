// The flat lists of the business metrics of the scorecard categories, read only.
#include <string>

#include "apps/rud-ev/controllers/businessmetrics/business_metrics_controller.h"
#include "apps/shared/store_reads.h"
#include "dalven/query.h"
#include "toolkit/m.h"
#include "wefta/output_type.h"
#include "wefta/web_context.h"

namespace rudev::controllers {

toolkit::Value BusinessMetricListAnswer(const BaseController& base, wefta::WebContext& k, appshared::MetricList list) {
  return base.AvoidPanic([&]() -> toolkit::Value {
    auto guard = base.LoadBase(k);
    if (!guard) return guard.Answer;
    k.Config.OutputType = wefta::OutputJson;
    const toolkit::List stages = appshared::MetricListPipeline(list);
    auto [conn, cerr] = base.PrepareConnection();
    if (cerr || !conn) return toolkit::Value(base.ErrorResultInfo(cerr ? cerr.Text() : "No connection"));
    appshared::ConnectionCloser closer(conn);
    auto [rows, err] =
        appshared::FetchAll(conn->NewQuery()->From("BusinessDriverL1")->Command("pipe", toolkit::Value(stages)));
    if (err) return toolkit::Value(base.ErrorResultInfo(err.Text()));
    return toolkit::Value(base.SetResultInfo(false, "", toolkit::Value(toolkit::List(rows.begin(), rows.end()))));
  });
}

toolkit::Value BusinessMetricsController::GetData(wefta::WebContext& k) {
  return BusinessMetricListAnswer(*Base, k, appshared::MetricList::Unwound);
}

}  // namespace rudev::controllers
