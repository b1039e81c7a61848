// The business drivers and key metrics of a scorecard year, read only.
#include <string>
#include <vector>

#include "apps/duv-ev/controllers/masters/business_driver_controller.h"
#include "apps/duv-ev/controllers/masters/business_metrics_controller.h"
#include "apps/duv-ev/controllers/base/store_reads.h"
#include "apps/shared/metric_lists.h"
#include "apps/duv-ev/models/scorecard.h"
#include "dalven/filter.h"
#include "dalven/query.h"
#include "toolkit/m.h"
#include "toolkit/record.h"
#include "wefta/output_type.h"
#include "wefta/web_context.h"

namespace duvev::controllers {

namespace scorecard_list_request {
// One body shape serves the routes of both controllers. ScorecardId and BMId matter only to
// listings that set byCategory and byMetric.
struct ScorecardListRequest {
  std::string Key;
  int64_t SCYear = 0;
  std::string ScorecardId;
  std::string BMId;
};
PXQ_RECORD(controllers, ScorecardListRequest, (Key)(SCYear)(ScorecardId)(BMId))
}  // namespace scorecard_list_request

namespace {

using scorecard_list_request::ScorecardListRequest;
using toolkit::List;
using toolkit::M;
using toolkit::Value;

// Which metrics a call lists and in which shape.
struct MetricListing {
  // Narrows the query to records whose "idx" equals the request's ScorecardId.
  bool byCategory = false;
  // Keeps the rows whose "id" equals the request's BMId. It does not look at the category, so the
  // route for one metric of a category sets both flags.
  bool byMetric = false;
  appshared::MetricList list = appshared::MetricList::Unwound;
  // Answers an empty list for a year of 0 or less, without running a query.
  bool readsNothingBeforeYearOne = false;
};

// The common path of the metric routes; they differ only in the listing they pass. Each failing
// step returns its own answer at once, so no later step works on a failed result.
Value ListMetrics(const BaseController& base, wefta::WebContext& k, const MetricListing& listing) {
  return AvoidPanic([&]() -> Value {
    auto guard = base.LoadBase(k);
    if (!guard) return guard.Answer;
    k.Config.OutputType = wefta::OutputJson;
    ScorecardListRequest payload;
    if (auto err = k.GetPayload(&payload)) return Value(base.ErrorResultInfo(err.Text()));
    // The year comes from the body, the application from PageKey, with an empty text standing in
    // when there is no page key.
    const std::string table = base.SCTableName(payload.SCYear, base.PageKey(k).value_or(""), "BusinessDriverL1");
    auto [conn, cerr] = base.PrepareConnection();
    if (cerr) return Value(base.UserMessage(cerr.Text()));
    ConnectionCloser closer{conn};
    // Stands after the connection step, so a failed connection is reported even for year 0. The
    // closer already exists and closes the connection on this return too.
    if (listing.readsNothingBeforeYearOne && payload.SCYear <= 0) return Value(base.SetResultInfo(false, "", Value(List{})));

    List pipe = appshared::MetricListPipeline(listing.list);
    // Added behind the listing's own stages, so it tests the "id" of the rows they put out, not of
    // the stored records.
    if (listing.byMetric) pipe.push_back(Value(M{{"$match", Value(M{{"id", payload.BMId}})}}));
    auto q = conn->NewQuery()->From(table)->Command("pipe", Value(pipe));
    if (listing.byCategory) q->Where(dalven::Eq("idx", payload.ScorecardId));
    auto [rows, err] = FetchAll(q);
    if (err) return Value(base.ErrorResultInfo(err.Text()));
    return Value(base.SetResultInfo(false, "", Value(List(rows.begin(), rows.end()))));
  });
}

}  // namespace

// Unlike ListMetrics this runs no pipeline: it reads the whole table, and the model type given to
// FetchAll shapes the rows.
Value BusinessDriverController::GetData(wefta::WebContext& k) {
  return AvoidPanic([&]() -> Value {
    auto guard = Base->LoadBase(k);
    if (!guard) return guard.Answer;
    k.Config.OutputType = wefta::OutputJson;
    ScorecardListRequest payload;
    if (auto err = k.GetPayload(&payload)) return Value(Base->ErrorResultInfo(err.Text()));
    const std::string table = Base->SCTableName(payload.SCYear, Base->PageKey(k).value_or(""), "SummaryBusinessDriver");
    auto [conn, cerr] = Base->PrepareConnection();
    if (cerr) return Value(Base->UserMessage(cerr.Text()));
    ConnectionCloser closer{conn};
    auto [rows, err] = FetchAll<duvev::SummaryBusinessDriverModel>(conn->NewQuery()->From(table));
    if (err) return Value(Base->ErrorResultInfo(err.Text()));
    return Value(Base->SetResultInfo(false, "", Value(rows)));
  });
}

Value BusinessMetricsController::GetData(wefta::WebContext& k) {
  // The braces fill MetricListing in the order of its fields, so a field added or moved there
  // changes what these calls mean.
  return ListMetrics(*Base, k, {false, false, appshared::MetricList::Assigned, false});
}
Value BusinessMetricsController::GetAllData(wefta::WebContext& k) {
  return ListMetrics(*Base, k, {false, false, appshared::MetricList::Projected, false});
}
Value BusinessMetricsController::GetUnassignedData(wefta::WebContext& k) {
  // With SCYear 0 the last flag makes this route answer an empty list, where the other metric
  // routes go on to query.
  return ListMetrics(*Base, k, {false, false, appshared::MetricList::Unwound, true});
}
Value BusinessMetricsController::GetDataByYear(wefta::WebContext& k) {
  return ListMetrics(*Base, k, {false, false, appshared::MetricList::ProjectedByYear, false});
}
Value BusinessMetricsController::GetDataByYearAndScorecard(wefta::WebContext& k) {
  return ListMetrics(*Base, k, {true, false, appshared::MetricList::ProjectedByYear, false});
}
Value BusinessMetricsController::GetDataByYearAndScorecardAndBMId(wefta::WebContext& k) {
  // For ScorecardId "S1" and BMId "M2" the query is limited to idx "S1" and the pipeline ends with
  // a match on id "M2".
  return ListMetrics(*Base, k, {true, true, appshared::MetricList::ProjectedByYear, false});
}

}  // namespace duvev::controllers
