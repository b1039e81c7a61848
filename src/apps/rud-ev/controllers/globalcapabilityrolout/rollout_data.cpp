// The global capability rollout page, its fixed milestone list and its data route.
#include <string>
#include <utility>
#include <vector>

#include "apps/rud-ev/controllers/base/page_frame.h"
#include "apps/rud-ev/controllers/globalcapabilityrolout/global_capability_rolout_controller.h"
#include "apps/rud-ev/models/access.h"
#include "apps/shared/milestone_status.h"
#include "apps/shared/store_reads.h"
#include "dalven/query.h"
#include "toolkit/m.h"
#include "wefta/output_type.h"
#include "wefta/web_context.h"

namespace rudev::controllers {

namespace {

using toolkit::List;
using toolkit::M;
using toolkit::Value;

const PageFrame kGlobalRolloutPage{
    .Module = "Global Capability Rollout",
    .Text = "Open Global Capability Rollout Page",
    .Access = {{"RBGLOBALCAPABILITYROLOUT", "RBGLOBALCAPABILITYROLOUT"}},
    .Includes = {"notification.html", "metric-upload.html", "clarity-upload.html", "initiativemaster/staticpage.html"},
};

// The fourteen projected keys of a go-live milestone, each its stored field (Year and Month apart).
const char* const kRolloutProjected[] = {"ProgramId",   "ProgramName",      "ProgramType",          "ProjectId",
                                         "ProjectName", "TaskName",         "Country",              "GoLiveDate",
                                         "LatestGoLiveDate", "LatestTaskBaselineDate", "SlippageStatus", "TaskStatus"};
// The row's keys taken from the projection (the five flags follow them).
const char* const kRolloutRowKeys[] = {"ProgramId",  "ProgramName",      "ProjectId",  "ProjectName", "TaskName",
                                       "GoLiveDate", "LatestGoLiveDate", "TaskStatus", "Country"};

template <class T>
List RolloutList(const std::vector<T>& items) {
  List out;
  out.reserve(items.size());
  for (const auto& t : items) out.emplace_back(t);
  return out;
}

Value In(const List& items) { return Value(M{{"$in", Value(items)}}); }

// The three stages both MasterTask pipelines begin with.
List RolloutStages(const ParameterSearch& p, bool owned, const std::vector<std::string>& clarity) {
  M first{{"MilestoneType", Value(std::string("Go-Live"))}};
  if (!p.ProgramId.empty()) first.Set("ProgramName", In(RolloutList(p.ProgramId)));
  if (!p.ProjectId.empty()) first.Set("ProjectName", In(RolloutList(p.ProjectId)));
  if (!p.Country.empty()) first.Set("Country", In(RolloutList(p.Country)));
  M project;
  for (const char* key : kRolloutProjected) project.Set(key, Value("$" + std::string(key)));
  project.Set("Year", Value(M{{"$year", Value(std::string("$LatestGoLiveDate"))}}));
  project.Set("Month", Value(M{{"$month", Value(std::string("$LatestGoLiveDate"))}}));
  M second;
  if (!p.Year.empty()) second.Set("Year", In(RolloutList(p.Year)));
  // The owned scope keeps only its programmes, none when it has none.
  if (owned) second.Set("ProgramId", In(RolloutList(clarity)));
  return List{Value(M{{"$match", Value(std::move(first))}}), Value(M{{"$project", Value(std::move(project))}}),
              Value(M{{"$match", Value(std::move(second))}})};
}

}  // namespace

namespace globalrollout {

List ClarityPipeline(bool owned, const std::string& loginID) {
  List stages;
  if (owned) {
    // Both bank-id fields are lists: a record matches when either holds the login id as an element. An
    // empty login id matches nothing (a list may hold an empty entry).
    const Value who = loginID.empty() ? In(List{}) : Value(loginID);
    stages.push_back(Value(M{{"$match", Value(M{{"$or", Value(List{Value(M{{"ProgramManagerBankID", who}}),
                                                                    Value(M{{"AccountableExecutiveBankID", who}})})}})}}));
  }
  stages.push_back(Value(M{{"$project", Value(M{{"CID", Value(std::string("$ClarityId"))}})}}));
  return stages;
}

List TotalsPipeline(const ParameterSearch& p, bool owned, const std::vector<std::string>& clarity) {
  List stages = RolloutStages(p, owned, clarity);
  // "$FalseField" is no record's field: every milestone falls into the one group whose key is null.
  M group{{"_id", Value(std::string("$FalseField"))}, {"total", Value(M{{"$sum", Value(int64_t{1})}})}};
  for (auto& [flag, expr] : appshared::MilestoneStatusClass(appshared::kStoredStatusFields, appshared::StatusForm::Count))
    group.Set("total" + flag.substr(std::string("Status").size()), Value(M{{"$sum", std::move(expr)}}));
  stages.push_back(Value(M{{"$group", Value(std::move(group))}}));
  return stages;
}

List RowsPipeline(const ParameterSearch& p, bool owned, const std::vector<std::string>& clarity) {
  List stages = RolloutStages(p, owned, clarity);
  M key;
  for (const char* k : kRolloutRowKeys) key.Set(k, Value("$" + std::string(k)));
  for (auto& [flag, expr] : appshared::MilestoneStatusClass(appshared::kStoredStatusFields)) key.Set(flag, std::move(expr));
  stages.push_back(Value(M{{"$group", Value(M{{"_id", Value(std::move(key))}})}}));
  if (!p.Status.empty()) {
    M match;  // any text but the five class names keeps every row
    for (const std::string& name : appshared::MilestoneStatusNames())
      if (p.Status == name) match.Set("_id.Status" + name, Value(name));
    stages.push_back(Value(M{{"$match", Value(std::move(match))}}));
  }
  stages.push_back(Value(M{{"$sort", Value(M{{"_id.ProgramName", Value(int64_t{1})},
                                             {"_id.ProjectName", Value(int64_t{1})},
                                             {"_id.TaskName", Value(int64_t{1})}})}}));
  return stages;
}

}  // namespace globalrollout

Value GlobalCapabilityRoloutController::Default(wefta::WebContext& k) {
  return RenderGuardedPage(*Base, k, kGlobalRolloutPage, {},
                           [](M& data) { data.Set("PageTitle", "Global Capability Rollout"); });
}

Value GlobalCapabilityRoloutController::MilestonesFusion(wefta::WebContext& k) {
  k.Config.OutputType = wefta::OutputJson;
  static const char* const kFixed[] = {"Go-live - Australia", "Go-live - Falklands", "Go-live - Japan",
                                       "Go-live - Jordan",    "Go-live - Mauritius", "Go-live - Nepal",
                                       "Go-live - Oman",      "Go-live - Philippines"};
  List out;
  for (const char* name : kFixed) {
    const std::string text(name);
    const std::string head = text.substr(0, text.find(" -"));
    bool seen = false;
    for (const Value& v : out) seen = seen || v.Str() == head;
    if (!seen) out.emplace_back(head);
  }
  return Value(std::move(out));
}

Value GlobalCapabilityRoloutController::GetData(wefta::WebContext& k) {
  return Base->AvoidPanic([&]() -> Value {
    auto guard = Base->LoadBase(k);
    if (!guard) return guard.Answer;
    k.Config.OutputType = wefta::OutputJson;
    auto fail = [&](const std::string& text) { return Value(Base->ErrorResultInfo(text)); };
    // The rollout is rud-ev's: an account that holds no rud-ev role reads none of it.
    if (!Base->IsUser(k)) return fail("Access denied");

    const M access = Base->GetAccess(k, "RBGLOBALCAPABILITYROLOUT");
    if (access.IsNil()) return fail("Access rights could not be read");
    // Only the three scopes' flags count (the grant's id travels in a form of its own).
    AccessibilityModel grant;
    const M scopes{{"Global", access.Get("Global")}, {"Region", access.Get("Region")}, {"Country", access.Get("Country")}};
    if (auto err = toolkit::MtoStruct(scopes, &grant)) return fail(err.Text());
    const bool owned = grant.Global.Owned || grant.Region.Owned || grant.Country.Owned;

    ParameterSearch p;
    if (auto err = k.GetPayload(&p)) return fail(err.Text());

    auto [conn, cerr] = Base->PrepareConnection();
    if (cerr || !conn) return fail(cerr ? cerr.Text() : "No connection");
    appshared::ConnectionCloser closer(conn);
    auto pipe = [&](const char* table, const List& stages) {
      return appshared::FetchAll(conn->NewQuery()->From(table)->Command("pipe", Value(stages)));
    };

    auto [cids, ierr] = pipe("Initiative", globalrollout::ClarityPipeline(owned, Base->GetSessionText(k, "username")));
    if (ierr) return fail(ierr.Text());
    std::vector<std::string> clarity;
    for (const M& r : cids)
      if (std::string cid = r.GetString("CID"); !cid.empty()) clarity.push_back(std::move(cid));

    auto [info, terr] = pipe("MasterTask", globalrollout::TotalsPipeline(p, owned, clarity));
    if (terr) return fail(terr.Text());
    auto [rows, rerr] = pipe("MasterTask", globalrollout::RowsPipeline(p, owned, clarity));
    if (rerr) return fail(rerr.Text());
    auto [initiatives, lerr] =
        appshared::FetchAll(conn->NewQuery()->From("Initiative")->Select({"ProgramName", "MilestonesProject"}));
    if (lerr) return fail(lerr.Text());

    M data;
    data.Set("Info", Value(info));
    data.Set("data", Value(rows));
    data.Set("dataClarity", Value(RolloutList(clarity)));
    data.Set("initiativelist", Value(initiatives));
    return Value(Base->SetResultInfo(false, "", Value(std::move(data))));
  });
}

}  // namespace rudev::controllers
