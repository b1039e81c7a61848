// The business drivers of a scorecard year and the flat lists of the key metrics, read only.
#include <string>
#include <vector>

#include "apps/shared/avoid_panic.h"
#include "apps/shared/metric_lists.h"
#include "apps/shared/store_reads.h"
#include "apps/web-cb/controllers/businessdriver/business_driver_controller.h"
#include "apps/web-cb/controllers/businessmetrics/business_metrics_controller.h"
#include "apps/web-cb/controllers/m/master_routes.h"
#include "apps/web-cb/models/scorecard.h"
#include "dalven/query.h"
#include "toolkit/record.h"
#include "wefta/output_type.h"
#include "wefta/web_context.h"

namespace webcb::controllers {

namespace metric_list_request {
struct YearRequest {
  // Starts at 0, which GetUnassignedData answers with an empty list, while GetDataByYear still
  // queries the table named for it.
  int64_t SCYear = 0;
};
PXQ_RECORD(controllers, YearRequest, (SCYear))
}  // namespace metric_list_request

namespace {

using appshared::MetricList;
using masters::Check;
using masters::Output;
using metric_list_request::YearRequest;
using toolkit::List;
using toolkit::Value;

// GetData and GetAllData read this name as it stands; YearList passes it through SCTableName to
// get the year's own table.
constexpr const char* kCategories = "BusinessDriverL1";

// The rows of the list over the collection.
Value ListAnswer(const BaseController& base, const std::string& table, MetricList list) {
  const dalven::ConnectionPtr conn = masters::AppConnection(base);
  if (!conn) return Value(base.ErrorResultInfo("No connection"));
  // No record type is named, unlike in BusinessDriverController::GetData, because the shape of a
  // row depends on the pipeline that `list` selects.
  auto [rows, err] = appshared::FetchAll(conn->NewQuery()->From(table)->Command("pipe", Value(appshared::MetricListPipeline(list))));
  if (err) return Value(base.ErrorResultInfo(err.Text()));
  // No rows is a success with an empty list, not an error.
  return Value(base.SetResultInfo(false, "", Value(List(rows.begin(), rows.end()))));
}

// A list of the year of the posted SCYear; with `onlyFromYearOne`, a year not above 0 answers [] without
// reading.
Value YearList(const BaseController& base, wefta::WebContext& k, MetricList list, bool onlyFromYearOne) {
  return masters::Route(base, k, Check::LoadBase, Output::Json, [&]() -> Value {
    YearRequest req;
    if (auto err = k.GetPayload(&req)) return Value(base.ErrorResultInfo(err.Text()));
    // Tested before a connection is asked for: SCYear 0 or -1 ends here as a success, 1 goes on to
    // ListAnswer.
    if (onlyFromYearOne && req.SCYear <= 0) return Value(base.SetResultInfo(false, "", Value(List{})));
    return ListAnswer(base, base.SCTableName(req.SCYear, kCategories), list);
  });
}

}  // namespace

Value BusinessDriverController::GetData(wefta::WebContext& k) {
  // The guard spans the whole body, so it also covers GetPayload, which runs outside
  // masters::Route in this method.
  return appshared::AvoidPanic([&]() -> Value {
    // The body is decoded before the session check.
    YearRequest req;
    // The error is only kept here and reported inside the route's callback, so a request that the
    // session check turns away does not get the decode error as its answer.
    toolkit::Error decodeErr = k.GetPayload(&req);
    return masters::Route(*Base, k, Check::LoadBase, Output::Json, [&]() -> Value {
      if (decodeErr) return Value(Base->ErrorResultInfo(decodeErr.Text()));
      const dalven::ConnectionPtr conn = masters::AppConnection(*Base);
      if (!conn) return Value(Base->ErrorResultInfo("No connection"));
      // Reads the year's whole collection, with no filter and no set order, into typed records.
      auto [rows, err] = appshared::FetchAll<webcb::SummaryBusinessDriverModel>(
          conn->NewQuery()->From(Base->SCTableName(req.SCYear, "SummaryBusinessDriver")));
      if (err) return Value(Base->ErrorResultInfo(err.Text()));
      return Value(Base->SetResultInfo(false, "", Value(rows)));
    });
  });
}

Value BusinessMetricsController::GetData(wefta::WebContext& k) {
  return masters::Route(*Base, k, Check::LoadBase, Output::Json,
                        [&] { return ListAnswer(*Base, kCategories, MetricList::Assigned); });
}

Value BusinessMetricsController::GetAllData(wefta::WebContext& k) {
  return masters::Route(*Base, k, Check::LoadBase, Output::Json,
                        [&] { return ListAnswer(*Base, kCategories, MetricList::Projected); });
}

Value BusinessMetricsController::GetUnassignedData(wefta::WebContext& k) {
  // The true makes a year of 0 or below an empty answer without a store read.
  return YearList(*Base, k, MetricList::Unwound, true);
}

Value BusinessMetricsController::GetDataByYear(wefta::WebContext& k) {
  // With false such a year still reaches the store, so an empty list here means that the query
  // itself gave no rows.
  return YearList(*Base, k, MetricList::ProjectedByYear, false);
}

}  // namespace webcb::controllers
