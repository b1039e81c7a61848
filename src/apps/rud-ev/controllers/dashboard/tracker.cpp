// The dashboard's execution tracker: every tracker row with the two masters that show it (segments and
// life cycles), and the save of one row, which replaces the stored row of its id whole.
//
// The rows keep their text ids as the page gives them; a row posted without one gets the hex text of a
// new object id (the store refuses an empty id, and two such rows would otherwise be one).
#include <string>
#include <vector>

#include "apps/rud-ev/controllers/dashboard/dashboard_controller.h"
#include "apps/rud-ev/models/masters.h"
#include "apps/rud-ev/models/rollout.h"
#include "apps/shared/store_reads.h"
#include "apps/shared/write_body.h"
#include "dalven/query.h"
#include "toolkit/object_id.h"
#include "toolkit/record.h"
#include "wefta/output_type.h"
#include "wefta/web_context.h"

namespace rudev::controllers {

namespace dashboard_tracker {

// The body of getdatatracker: its keyword is read and changes nothing.
struct TrackerListPost {
  std::string SearchKeyword;
};
PXQ_RECORD(controllers, TrackerListPost, (SearchKeyword))

using toolkit::M;
using toolkit::Value;

template <class Row>
toolkit::List TrackerListValue(const std::vector<Row>& rows) {
  toolkit::List out;
  out.reserve(rows.size());
  for (const auto& r : rows) out.push_back(Value(r));
  return out;
}

}  // namespace dashboard_tracker

toolkit::Value DashboardController::GetDataTracker(wefta::WebContext& k) {
  using namespace dashboard_tracker;
  return Base->AvoidPanic([&]() -> Value {
    auto guard = Base->LoadBase(k);
    if (!guard) return guard.Answer;
    k.Config.OutputType = wefta::OutputJson;
    auto gate = Base->RequireRight(k, "RBEXECUTIONTRACKER", Right::Read);
    if (!gate) return gate.Answer;
    TrackerListPost post;
    if (auto err = k.GetPayload(&post)) return Value(Base->ErrorResultInfo(err.Text()));
    const auto& conn = Base->Ctx->Connection;
    std::vector<TrackerModel> trackers;
    if (auto err = appshared::ReadAll(conn->NewQuery()->From(TrackerModel().TableName()), &trackers))
      return Value(Base->ErrorResultInfo(err.Text()));
    std::vector<MasterSegmentModel> segments;
    if (auto err = appshared::ReadAll(conn->NewQuery()->From(MasterSegmentModel().TableName()), &segments))
      return Value(Base->ErrorResultInfo(err.Text()));
    std::vector<LifeCycleModel> lifeCycles;
    if (auto err = appshared::ReadAll(conn->NewQuery()->From(LifeCycleModel().TableName()), &lifeCycles))
      return Value(Base->ErrorResultInfo(err.Text()));
    M data;
    data.Set("trackers", Value(TrackerListValue(trackers)));
    data.Set("segments", Value(TrackerListValue(segments)));
    data.Set("lifeCycles", Value(TrackerListValue(lifeCycles)));
    return Value(Base->SetResultInfo(false, "", Value(data)));
  });
}

toolkit::Value DashboardController::SaveDataTracker(wefta::WebContext& k) {
  using namespace dashboard_tracker;
  return Base->AvoidPanic([&]() -> Value {
    auto guard = Base->LoadBase(k);
    if (!guard) return guard.Answer;
    k.Config.OutputType = wefta::OutputJson;
    auto gate = Base->RequireRight(k, "RBEXECUTIONTRACKER", Right::Update);
    if (!gate) return gate.Answer;
    TrackerModel row;
    if (auto err = k.GetPayload(&row)) return Value(Base->ErrorResultInfo(err.Text()));
    using appshared::BodyType;
    const std::vector<appshared::BodyKey> keys = {
        {"Id", BodyType::Text, false},          {"LCId", BodyType::Text, false}, {"Deliverable", BodyType::Text, false},
        {"SegmentId", BodyType::Text, false},   {"RAG", BodyType::Text, false},  {"YtdRollouts", BodyType::Text, false},
        {"ProgressUpdate", BodyType::Text, false}};
    if (std::string fault = appshared::WriteBodyFault(k.JsonBody(), keys); !fault.empty())
      return Value(Base->ErrorResultInfo(fault));
    if (row.Id.empty() && row.LCId.empty() && row.Deliverable.empty() && row.SegmentId.empty() && row.RAG.empty() &&
        row.YtdRollouts.empty() && row.ProgressUpdate.empty())
      return Value(Base->ErrorResultInfo("The tracker row is empty"));
    if (row.Id.empty()) row.Id = toolkit::ObjectId::New().Hex();
    auto q = Base->Ctx->Connection->NewQuery()->From(row.TableName())->Save();
    toolkit::Error err = q->Exec(M{{"data", Value(&row)}});
    q->Close();
    if (err) return Value(Base->ErrorResultInfo(err.Text()));
    return Value(Base->SetResultInfo(false, "", Value(M())));
  });
}

}  // namespace rudev::controllers
