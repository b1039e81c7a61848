// The country snapshot page, the capability go-live snapshot and the initiative snapshot.
#include <string>
#include <utility>
#include <vector>

#include "apps/rud-ev/controllers/base/page_frame.h"
#include "apps/rud-ev/controllers/base/pipeline_route.h"
#include "apps/rud-ev/controllers/countrysnapshot/country_snapshot_controller.h"
#include "apps/shared/milestone_status.h"
#include "toolkit/m.h"
#include "toolkit/time.h"
#include "wefta/web_context.h"

namespace rudev::controllers {

namespace {

using toolkit::List;
using toolkit::M;
using toolkit::Value;

const PageFrame kCountrySnapshotPage{
    .Module = "Country Snapshot",
    .Text = "Open Country Snapshot Page",
    .Access = {{"RBCOUNTRYSNAPSHOT", "RBCOUNTRYSNAPSHOT"}},
    .Includes = {"notification.html", "metric-upload.html", "clarity-upload.html", "initiativemaster/staticpage.html"},
};

// {"$gte": 1 January of the year 00:00 UTC, "$lt": the next 1 January}.
Value YearRange(int64_t year) {
  const int y = static_cast<int>(year);
  return Value(M{{"$gte", Value(toolkit::Time::Date(y, 1, 1))}, {"$lt", Value(toolkit::Time::Date(y + 1, 1, 1))}});
}

Value Field(const char* path) { return Value(std::string(path)); }

List TextList(const std::vector<std::string>& texts) {
  List out;
  out.reserve(texts.size());
  for (const auto& t : texts) out.emplace_back(t);
  return out;
}

}  // namespace

namespace countrysnapshot {

List CapabilitySnapshotPipeline(const CSParam& p) {
  M match{{"MilestoneType", Value(std::string("Go-Live"))}, {"LatestGoLiveDate", YearRange(p.Year)}};
  if (!p.CountryList.empty()) match.Set("Country", Value(M{{"$in", Value(TextList(p.CountryList))}}));
  M project;
  for (const char* key : {"ProgramId", "ProgramName", "ProjectId", "ProjectName", "TaskName", "GoLiveDate",
                          "LatestGoLiveDate", "TaskStatus"})
    project.Set(key, Value("$" + std::string(key)));
  project.Set("LatestGoLiveDateMonth", Value(M{{"$month", Field("$LatestGoLiveDate")}}));
  for (auto& [key, expr] : appshared::MilestoneStatusClass(appshared::kStoredStatusFields)) project.Set(key, std::move(expr));
  return List{Value(M{{"$match", Value(std::move(match))}}), Value(M{{"$project", Value(std::move(project))}})};
}

List InitiativeSnapshotPipeline(const CSParam& p) {
  // One milestone starts in the year: both bounds on the same milestone (the dotted path would let a
  // milestone of the year before meet one bound and one of the year after the other).
  M match{{"Milestones", Value(M{{"$elemMatch", Value(M{{"StartDate", YearRange(p.Year)}})}})}};
  if (!p.CountryList.empty()) match.Set("Milestones.Country", Value(M{{"$in", Value(TextList(p.CountryList))}}));
  const M project{{"ProgramName", Field("$ProgramName")},
                  {"LifeCycleId", Field("$LifeCycleId")},
                  {"StartDateList", Field("$Milestones.StartDate")}};
  const M group{{"_id", Value(M{{"ProgramName", Field("$ProgramName")}, {"LifeCycleId", Field("$LifeCycleId")}})},
                {"StartDateList", Value(M{{"$push", Value(M{{"$month", Field("$StartDateList")}})}})},
                {"FullStartDateList", Value(M{{"$push", Field("$StartDateList")}})}};
  return List{Value(M{{"$match", Value(std::move(match))}}), Value(M{{"$project", Value(project)}}),
              Value(M{{"$unwind", Field("$StartDateList")}}), Value(M{{"$group", Value(group)}})};
}

}  // namespace countrysnapshot

Value CountrySnapshotController::Default(wefta::WebContext& k) {
  return RenderGuardedPage(*Base, k, kCountrySnapshotPage, {}, [](M& data) { data.Set("PageTitle", "Country Snapshot"); });
}

Value CountrySnapshotController::GetCapabilitySnapshot(wefta::WebContext& k) {
  return PipelineRoute<CSParam>(*Base, k, "MasterTask", countrysnapshot::CapabilitySnapshotPipeline);
}

Value CountrySnapshotController::GetInitiativeSnapshot(wefta::WebContext& k) {
  return PipelineRoute<CSParam>(*Base, k, "Initiative", countrysnapshot::InitiativeSnapshotPipeline);
}

}  // namespace rudev::controllers
