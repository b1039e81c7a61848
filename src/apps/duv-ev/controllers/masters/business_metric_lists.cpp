// The business drivers and key metrics of a scorecard year, read only.
#include <string>
#include <vector>

#include "apps/duv-ev/controllers/masters/business_driver_controller.h"
#include "apps/duv-ev/controllers/masters/business_metrics_controller.h"
#include "apps/duv-ev/controllers/base/store_reads.h"
#include "apps/duv-ev/helper/deserialize.h"
#include "apps/duv-ev/models/scorecard.h"
#include "dalven/filter.h"
#include "dalven/query.h"
#include "toolkit/m.h"
#include "toolkit/record.h"
#include "wefta/output_type.h"
#include "wefta/web_context.h"

namespace duvev::controllers {

namespace scorecard_list_request {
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

constexpr const char* kUnwindMetrics = R"({"$unwind": "$businessmetric"})";
constexpr const char* kAssignedMetrics = R"({"$match": {"businessmetric.bdid": {"$ne": ""}}})";
constexpr const char* kNineKeys = R"({"$project": {"id": "$businessmetric.id", "datapoint": "$businessmetric.DataPoint",
  "description": "$businessmetric.description", "MetricType": "$businessmetric.MetricType",
  "DecimalFormat": "$businessmetric.DecimalFormat", "naactual": "$businessmetric.naactual",
  "natarget": "$businessmetric.natarget", "valuetype": "$businessmetric.valuetype", "type": "$businessmetric.type"}})";
constexpr const char* kTenKeys = R"({"$project": {"id": "$businessmetric.id", "datapoint": "$businessmetric.DataPoint",
  "description": "$businessmetric.description", "metrictype": "$businessmetric.MetricType",
  "decimalformat": "$businessmetric.DecimalFormat", "naactual": "$businessmetric.naactual",
  "natarget": "$businessmetric.natarget", "valuetype": "$businessmetric.valuetype", "type": "$businessmetric.type",
  "orderindex": "$businessmetric.orderindex"}})";

Value ListStage(const char* json) {
  M stage;
  helper::Deserialize(json, &stage);
  return Value(stage);
}

// Which metrics a call lists and in which shape.
struct MetricListing {
  bool byCategory = false;
  bool byMetric = false;
  std::vector<const char*> stages;  // after the unwind
  bool readsNothingBeforeYearOne = false;
};

Value ListMetrics(const BaseController& base, wefta::WebContext& k, const MetricListing& listing) {
  return AvoidPanic([&]() -> Value {
    auto guard = base.LoadBase(k);
    if (!guard) return guard.Answer;
    k.Config.OutputType = wefta::OutputJson;
    ScorecardListRequest payload;
    if (auto err = k.GetPayload(&payload)) return Value(base.ErrorResultInfo(err.Text()));
    const std::string table = base.SCTableName(payload.SCYear, base.PageKey(k).value_or(""), "BusinessDriverL1");
    auto [conn, cerr] = base.PrepareConnection();
    if (cerr) return Value(base.UserMessage(cerr.Text()));
    ConnectionCloser closer{conn};
    if (listing.readsNothingBeforeYearOne && payload.SCYear <= 0) return Value(base.SetResultInfo(false, "", Value(List{})));

    List pipe{ListStage(kUnwindMetrics)};
    for (const char* stage : listing.stages) pipe.push_back(ListStage(stage));
    if (listing.byMetric) pipe.push_back(Value(M{{"$match", Value(M{{"id", payload.BMId}})}}));
    auto q = conn->NewQuery()->From(table)->Command("pipe", Value(pipe));
    if (listing.byCategory) q->Where(dalven::Eq("idx", payload.ScorecardId));
    auto [rows, err] = FetchAll(q);
    if (err) return Value(base.ErrorResultInfo(err.Text()));
    return Value(base.SetResultInfo(false, "", Value(List(rows.begin(), rows.end()))));
  });
}

}  // namespace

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
  return ListMetrics(*Base, k, {false, false, {kAssignedMetrics}, false});
}
Value BusinessMetricsController::GetAllData(wefta::WebContext& k) {
  return ListMetrics(*Base, k, {false, false, {kNineKeys}, false});
}
Value BusinessMetricsController::GetUnassignedData(wefta::WebContext& k) {
  return ListMetrics(*Base, k, {false, false, {}, true});
}
Value BusinessMetricsController::GetDataByYear(wefta::WebContext& k) {
  return ListMetrics(*Base, k, {false, false, {kTenKeys}, false});
}
Value BusinessMetricsController::GetDataByYearAndScorecard(wefta::WebContext& k) {
  return ListMetrics(*Base, k, {true, false, {kTenKeys}, false});
}
Value BusinessMetricsController::GetDataByYearAndScorecardAndBMId(wefta::WebContext& k) {
  return ListMetrics(*Base, k, {true, true, {kTenKeys}, false});
}

}  // namespace duvev::controllers
