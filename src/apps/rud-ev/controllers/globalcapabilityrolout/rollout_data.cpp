// The global capability rollout page, its fixed milestone list and its data route.
#include <functional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "apps/rud-ev/controllers/base/page_frame.h"
#include "apps/rud-ev/controllers/globalcapabilityrolout/global_capability_rolout_controller.h"
#include "apps/rud-ev/models/access.h"
#include "apps/shared/grid_paging.h"
#include "apps/shared/milestone_status.h"
#include "apps/shared/store_reads.h"
#include "dalven/query.h"
#include "toolkit/m.h"
#include "toolkit/record.h"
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

// The distinct texts of a pick list, each once, in byte order; empty texts and values that are no text
// are no choice and are left out. Lists are walked into (a project name read through a list of projects).
class RolloutChoices {
 public:
  void Add(const Value& v) {
    if (v.IsList()) {
      for (const Value& item : v.Items()) Add(item);
    } else if (v.IsString() && !v.Str().empty()) {
      texts_.insert(v.Str());
    }
  }
  List Answer() const {
    List out;
    out.reserve(texts_.size());
    for (const std::string& t : texts_) out.emplace_back(t);
    return out;
  }

 private:
  std::set<std::string> texts_;
};

}  // namespace

// The keys of GetData's body that choose the answer's form (the rest is ParameterSearch).
struct RolloutAnswerForm {
  std::string Lists;
};
PXQ_RECORD(controllers, RolloutAnswerForm, (Lists))

namespace {

// The form the body asks for; a "Lists" of another text or of another type is refused.
toolkit::Error ReadRolloutLists(wefta::WebContext& k, globalrollout::RolloutLists* out) {
  *out = globalrollout::RolloutLists::Initiatives;
  if (!k.Request || k.Request->Body.find_first_not_of(" \t\r\n") == std::string::npos) return toolkit::Error();
  RolloutAnswerForm form;
  if (auto err = k.GetPayload(&form)) return err;
  if (form.Lists == "names") *out = globalrollout::RolloutLists::Names;
  else if (form.Lists == "none") *out = globalrollout::RolloutLists::None;
  else if (!form.Lists.empty()) return toolkit::Error("Lists must be \"names\" or \"none\"");
  return toolkit::Error();
}

}  // namespace

namespace globalrollout {

const std::vector<std::string>& RowsOrder() {
  static const std::vector<std::string> order = {"_id.ProgramName", "_id.ProjectName", "_id.TaskName"};
  return order;
}

List NamesPipeline() {
  return List{Value(M{{"$group", Value(M{{"_id", Value(std::string("$ProgramName"))},
                                         {"Projects", Value(M{{"$push", Value(std::string("$MilestonesProject.ProjectName"))}})}})}})};
}

List ScopeListsPipeline(bool owned, const std::vector<std::string>& clarity) {
  List stages = RolloutStages(ParameterSearch(), owned, clarity);
  stages.push_back(Value(M{{"$group", Value(M{{"_id", Value(M{{"Country", Value(std::string("$Country"))},
                                                              {"Year", Value(std::string("$Year"))}})}})}}));
  return stages;
}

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

List RowsStages(const ParameterSearch& p, bool owned, const std::vector<std::string>& clarity) {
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
  return stages;
}

List RowsPipeline(const ParameterSearch& p, bool owned, const std::vector<std::string>& clarity) {
  List stages = RowsStages(p, owned, clarity);
  M sort;
  for (const std::string& field : RowsOrder()) sort.Set(field, Value(int64_t{1}));
  stages.push_back(Value(M{{"$sort", Value(std::move(sort))}}));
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
    // The answer's form, before anything is read: the lists beside the rows, and a page of the rows.
    globalrollout::RolloutLists lists = globalrollout::RolloutLists::Initiatives;
    if (auto err = ReadRolloutLists(k, &lists)) return fail(err.Text());
    appshared::GridPageRequest page;
    if (auto err = appshared::ReadGridPageRequest(k, {}, &page)) return fail(err.Text());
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
    M data;
    data.Set("Info", Value(info));
    if (page.Page > 0) {
      // One page of the rows in their order (then by the whole row, so that pages never overlap), and
      // the number of rows the filters select.
      appshared::GridPagePipelines paged = appshared::PagePipelines(
          page, {"_id.ProgramName", "_id.ProjectName", "_id.TaskName", "_id.Country"}, globalrollout::RowsOrder());
      List pageStages = globalrollout::RowsStages(p, owned, clarity), countStages = pageStages;
      for (const Value& stage : paged.Page) pageStages.push_back(stage);
      for (const Value& stage : paged.Count) countStages.push_back(stage);
      auto [rows, rerr] = pipe("MasterTask", pageStages);
      if (rerr) return fail(rerr.Text());
      auto [total, cerr2] = appshared::ReadGridCount(conn, "MasterTask", countStages);
      if (cerr2) return fail(cerr2.Text());
      data.Set("data", Value(rows));
      data.Set("Total", Value(total));
      data.Set("Page", Value(paged.PageNumber));
      data.Set("PageSize", Value(paged.PageSize));
    } else {
      auto [rows, rerr] = pipe("MasterTask", globalrollout::RowsPipeline(p, owned, clarity));
      if (rerr) return fail(rerr.Text());
      data.Set("data", Value(rows));
    }
    if (lists == globalrollout::RolloutLists::Initiatives) {
      data.Set("dataClarity", Value(RolloutList(clarity)));
      auto [initiatives, lerr] =
          appshared::FetchAll(conn->NewQuery()->From("Initiative")->Select({"ProgramName", "MilestonesProject"}));
      if (lerr) return fail(lerr.Text());
      data.Set("initiativelist", Value(initiatives));
    } else if (lists == globalrollout::RolloutLists::Names) {
      // What the pick lists offer: the register's programme and project names, the scope's countries
      // and years of the latest go-live (latest first).
      auto [named, nerr] = pipe("Initiative", globalrollout::NamesPipeline());
      if (nerr) return fail(nerr.Text());
      RolloutChoices programmes, projects, countries;
      for (const M& r : named) {
        programmes.Add(r.Get("_id"));
        projects.Add(r.Get("Projects"));
      }
      auto [scoped, serr] = pipe("MasterTask", globalrollout::ScopeListsPipeline(owned, clarity));
      if (serr) return fail(serr.Text());
      std::set<int64_t, std::greater<>> years;
      for (const M& r : scoped) {
        const M key = r.Get("_id").AsM();
        countries.Add(key.Get("Country"));
        if (const Value year = key.Get("Year"); year.IsNumber()) years.insert(year.Int());
      }
      List yearList;
      for (int64_t y : years) yearList.emplace_back(y);
      data.Set("ProgramNames", Value(programmes.Answer()));
      data.Set("ProjectNames", Value(projects.Answer()));
      data.Set("Countries", Value(countries.Answer()));
      data.Set("Years", Value(std::move(yearList)));
    }
    return Value(Base->SetResultInfo(false, "", Value(std::move(data))));
  });
}

}  // namespace rudev::controllers
