// The country snapshot page, the capability go-live snapshot and the initiative snapshot.
#include <string>
#include <utility>
#include <vector>

#include "apps/rud-ev/controllers/base/page_frame.h"
#include "apps/rud-ev/controllers/base/pipeline_route.h"
#include "apps/rud-ev/controllers/countrysnapshot/country_snapshot_controller.h"
#include "apps/shared/milestone_status.h"
#include "apps/shared/store_reads.h"
#include "dalven/query.h"
#include "wefta/output_type.h"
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
  // The upper bound is exclusive: for 2017 a date of 31 December 2017 23:59:59 is in and 1 January
  // 2018 00:00 is out, so neighbouring years never share a date.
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
  // An empty list means no country condition at all; an empty $in would match no milestone.
  if (!p.CountryList.empty()) match.Set("Country", Value(M{{"$in", Value(TextList(p.CountryList))}}));
  M project;
  for (const char* key : {"ProgramId", "ProgramName", "ProjectId", "ProjectName", "TaskName", "GoLiveDate",
                          "LatestGoLiveDate", "TaskStatus"})
    project.Set(key, Value("$" + std::string(key)));
  // A number from 1 to 12 taken in UTC, in line with the UTC bounds of YearRange, so a date just
  // inside the year is not filed under a month of its neighbour.
  project.Set("LatestGoLiveDateMonth", Value(M{{"$month", Field("$LatestGoLiveDate")}}));
  for (auto& [key, expr] : appshared::MilestoneStatusClass(appshared::kStoredStatusFields)) project.Set(key, std::move(expr));
  // Matching comes first because MilestoneType and Country are tested there but are not among the
  // fields copied above.
  return List{Value(M{{"$match", Value(std::move(match))}}), Value(M{{"$project", Value(std::move(project))}})};
}

List InitiativeSnapshotPipeline(const CSParam& p) {
  // One milestone starts in the year: both bounds on the same milestone (the dotted path would let a
  // milestone of the year before meet one bound and one of the year after the other).
  M match{{"Milestones", Value(M{{"$elemMatch", Value(M{{"StartDate", YearRange(p.Year)}})}})}};
  if (!p.CountryList.empty()) match.Set("Milestones.Country", Value(M{{"$in", Value(TextList(p.CountryList))}}));
  // The dotted path over the milestones array gives one list with the start dates of all the
  // initiative's milestones, also those outside the year that let it match.
  const M project{{"ProgramName", Field("$ProgramName")},
                  {"LifeCycleId", Field("$LifeCycleId")},
                  {"StartDateList", Field("$Milestones.StartDate")}};
  // Keyed by the pair, so initiatives sharing a programme name and life cycle fall into one row.
  // Both lists are pushed from the same unwound date and keep matching positions: starts in
  // November 2016 and February 2017, asked for 2017, give the months 11 and 2 beside the two full
  // dates, which alone tell the year.
  const M group{{"_id", Value(M{{"ProgramName", Field("$ProgramName")}, {"LifeCycleId", Field("$LifeCycleId")}})},
                {"StartDateList", Value(M{{"$push", Value(M{{"$month", Field("$StartDateList")}})}})},
                {"FullStartDateList", Value(M{{"$push", Field("$StartDateList")}})}};
  // The unwind has to stand between the projection and the group, since $month takes one date and
  // not a list.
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

// Joins two reads in code: the scorecard categories decide which metrics answer, and the figures
// only fill them, so a metric without figures still gets a row of zeros.
Value CountrySnapshotController::GetFinancialSnapshot(wefta::WebContext& k) {
  return Base->AvoidPanic([&]() -> Value {
    auto guard = Base->LoadBase(k);
    if (!guard) return guard.Answer;
    k.Config.OutputType = wefta::OutputJson;
    // The scorecard's figures are rud-ev's: an account without a rud-ev role reads none of them.
    if (!Base->IsUser(k)) return Value(Base->ErrorResultInfo("Access denied"));
    CSParam p;
    if (auto err = k.GetPayload(&p)) return Value(Base->ErrorResultInfo(err.Text()));
    if (p.FX.empty()) p.FX = "constant";
    // The default leaves one code, and FinancialSnapshotRows then takes just the first
    // year-to-date row of a metric instead of a sum.
    if (p.CountryCodeList.empty()) p.CountryCodeList = {"GLOBAL"};
    auto [conn, cerr] = Base->PrepareConnection();
    if (cerr || !conn) return Value(Base->ErrorResultInfo(cerr ? cerr.Text() : "No connection"));
    // Closes the connection on every way out, including the early returns after a failed read.
    appshared::ConnectionCloser closer(conn);
    std::vector<rudev::BusinessDriverL1Model> drivers;
    if (auto err = appshared::ReadAll(conn->NewQuery()->From("BusinessDriverL1"), &drivers))
      return Value(Base->ErrorResultInfo(err.Text()));
    std::vector<rudev::BusinessMetricsDataModel> rows;
    const List stages = countrysnapshot::FinancialSnapshotPipeline(p.FX, p.Year, p.CountryCodeList);
    if (auto err = appshared::ReadAll(conn->NewQuery()->From("BusinessMetricsData")->Command("pipe", Value(stages)), &rows))
      return Value(Base->ErrorResultInfo(err.Text()));
    // The year and the number of codes must be the ones the pipeline was built with: the rows are
    // picked by keys made from that year.
    return Value(Base->SetResultInfo(
        false, "", Value(countrysnapshot::FinancialSnapshotRows(drivers, rows, p.Year, p.CountryCodeList.size()))));
  });
}

countrysnapshot::FinanceGrid CountrySnapshotController::ProcessData(bool paramIsPreviewMode, const std::string& paramFX,
                                                                    const std::string& paramMajorRegion,
                                                                    const std::string& paramCountry,
                                                                    const std::string& parmYear) const {
  auto [conn, cerr] = Base->PrepareConnection();
  if (cerr || !conn) {
    countrysnapshot::FinanceGrid failed;
    // A missing connection without an error still gets a text, because the caller tells failure
    // from success by Err alone.
    failed.Err = cerr ? cerr : toolkit::Error("No connection");
    return failed;
  }
  appshared::ConnectionCloser closer(conn);
  return countrysnapshot::BuildFinanceGrid(conn, paramIsPreviewMode, paramFX, paramMajorRegion, paramCountry, parmYear);
}

Value CountrySnapshotController::GetFinanceSnapshot(wefta::WebContext& k) {
  return Base->AvoidPanic([&]() -> Value {
    auto guard = Base->LoadBase(k);
    if (!guard) return guard.Answer;
    k.Config.OutputType = wefta::OutputJson;
    if (!Base->IsUser(k)) return Value(Base->ErrorResultInfo("Access denied"));
    // The finance grid's defaults are "GLOBAL", "GLOBAL", "constant" and "2016"; Month has no effect.
    scorecard::ScorecardDataParam p;
    if (auto err = k.GetPayload(&p)) return Value(Base->ErrorResultInfo(err.Text()));
    const auto orDefault = [](std::string& s, const char* d) {
      if (s.empty()) s = d;
    };
    // These defaults also choose the grid's mode: with both left empty it covers the whole bank,
    // with only Region given it shows that region, and any Country other than GLOBAL wins over the
    // region.
    orDefault(p.Region, "GLOBAL");
    orDefault(p.Country, "GLOBAL");
    orDefault(p.FX, "constant");
    orDefault(p.Year, "2016");
    // Only this exact text selects the preview figures; any other category, also an empty one,
    // reads BusinessMetricsData.
    auto grid = ProcessData(p.ForCategory == "ScorecardPreview", p.FX, p.Region, p.Country, p.Year);
    if (grid.Err) return Value(Base->ErrorResultInfo(grid.Err.Text()));
    return Value(Base->SetResultInfo(
        false, "", Value(M{{"Result", Value(grid.Drivers)}, {"ColumnInfo", Value(std::move(grid.ColumnInfo))}})));
  });
}

}  // namespace rudev::controllers
