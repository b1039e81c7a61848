// The side lists of an initiative, each saved on its own: /rud-ev/initiative/saveriskissues,
// savetraining and saveexecution. One road for the three: the login (the request keeps its log line),
// Update on "RBINITIATIVE", the body, then under the initiative's lock the first document of the posted
// InitiativeID, the audit rows of every posted entry and the one key of the list written onto that
// document, so that the other lists, keys no record type declares and a concurrent save of another list
// of the same initiative all survive.
#include <string>
#include <utility>
#include <vector>

#include "apps/rud-ev/controllers/initiative/initiative_controller.h"
#include "apps/rud-ev/controllers/initiative/write_gate.h"
#include "apps/shared/audit_print.h"
#include "apps/shared/initiative_lock.h"
#include "apps/shared/store_reads.h"
#include "dalven/filter.h"
#include "dalven/query.h"
#include "toolkit/record.h"
#include "wefta/web_context.h"

namespace rudev::controllers {

namespace initiative_side_lists {

struct RiskIssuesBody {
  std::string InitiativeID;
  toolkit::NullableList<rudev::RiskIssues> RiskIssues;
};
PXQ_RECORD(controllers, RiskIssuesBody, (InitiativeID)(RiskIssues))

struct TrainingBody {
  std::string InitiativeID;
  toolkit::NullableList<rudev::Training> Training;
};
PXQ_RECORD(controllers, TrainingBody, (InitiativeID)(Training))

struct ExecutionBody {
  std::string InitiativeID;
  toolkit::NullableList<rudev::Execution> Execution;
};
PXQ_RECORD(controllers, ExecutionBody, (InitiativeID)(Execution))

namespace {

namespace print = appshared::initiative::print;
using toolkit::Value;
using Rows = std::vector<std::pair<const char*, std::string>>;

constexpr const char* kSideListTable = "Initiative";
constexpr const char* kSideListModule = "Inititative";

std::string SideListDay(const toolkit::Time& t) { return print::Date(t, print::DateZone::Own); }
std::string SideListTexts(const toolkit::NullableList<std::string>& v) {
  return print::Joined(std::vector<std::string>(v.begin(), v.end()), ",");
}

// The audit rows of one entry, in writing order: (what changed, value).
Rows AuditRowsOf(const rudev::RiskIssues& r) {
  return {{"Project Name", r.ProjectName},
          {"Projec tId", r.ProjectId},
          {"Risk Name", r.RiskName},
          {"Risk Description", r.RiskDescription},
          {"Country", SideListTexts(r.Country)},
          {"Impact", r.Impact},
          {"Severity", r.Severity},
          {"Priority", r.Priority},
          {"Status", r.Status},
          {"Target Resolution Date", SideListDay(r.TargetResolutionDate)},
          {"Mitigation", r.Mitigation},
          {"Probability", r.Probability},
          {"Update", r.Update}};
}
Rows AuditRowsOf(const rudev::Training& t) {
  return {{"Project Name", t.ProjectName},
          {"Project Id", t.ProjectId},
          {"Category", t.Category},
          {"Job Family", SideListTexts(t.JobFamily)},
          {"Training Description", t.TrainingDescription},
          {"Training Type", t.TrainingType},
          {"Time Commitment", t.TimeCommitment},
          {"Country", SideListTexts(t.Country)},
          {"Status", t.Status},
          {"Start Date", SideListDay(t.StartDate)},
          {"End Date", SideListDay(t.EndDate)}};
}
Rows AuditRowsOf(const rudev::Execution& e) {
  return {{"Project Name", e.ProjectName},
          {"Projec tId", e.ProjectId},
          {"Task Name", e.TaskName},
          {"Country", SideListTexts(e.Country)},
          {"Start Date", SideListDay(e.StartDate)},
          {"End Date", SideListDay(e.EndDate)},
          {"Support Required", e.SupportRequired},
          {"Progress", e.Progress},
          {"Description", e.Description}};
}

// The road of the three routes: `Body` is the request, `list` picks its posted list, `key` names the
// stored field and `action` the audit rows' action text.
template <class Body, class List>
Value SaveSideList(const BaseController& base, wefta::WebContext& k, const char* key, const char* action,
                   List Body::*list) {
  return base.AvoidPanic([&]() -> Value {
    auto gate = initiative::RegisterWriteGate(base, k, Right::Update);
    if (!gate) return gate.Answer;
    Body req;
    if (auto err = k.GetPayload(&req)) return Value(base.ErrorResultInfo(err.Text()));
    if (req.InitiativeID.empty()) return Value(base.ErrorResultInfo("InitiativeID: the initiative's number is missing"));
    auto posted = req.*list;
    posted.MakeEmptyList();

    auto [conn, cerr] = base.PrepareConnection();
    if (cerr || !conn) return Value(base.ErrorResultInfo(cerr ? cerr.Text() : "No connection"));
    appshared::ConnectionCloser closer(conn);
    appshared::InitiativeLock lock(kAppName, req.InitiativeID);
    auto [stored, rerr] = appshared::ReadFirst(conn, kSideListTable, {dalven::Eq("InitiativeID", req.InitiativeID)});
    if (rerr) return Value(base.ErrorResultInfo(rerr.Text()));

    for (const auto& entry : posted)
      for (const auto& [what, value] : AuditRowsOf(entry)) base.Action(k, kSideListModule, action, what, "", value, "", "");

    auto q = conn->NewQuery()->From(kSideListTable)->Where(dalven::Eq("_id", stored.Get("_id")))->Update();
    q->SetConfig(dalven::SettingUpsert, Value(false));
    toolkit::Error werr = q->Exec(toolkit::M{{"data", Value(toolkit::M{{key, Value(posted)}})}});
    q->Close();
    if (werr) return Value(base.ErrorResultInfo(werr.Text()));
    return Value(base.SetResultInfo(false, "Success", Value()));
  });
}

}  // namespace
}  // namespace initiative_side_lists

toolkit::Value InitiativeController::SaveRiskIssues(wefta::WebContext& k) {
  using namespace initiative_side_lists;
  return SaveSideList(*Base, k, "RiskIssues", "Save Risk Issues", &RiskIssuesBody::RiskIssues);
}

toolkit::Value InitiativeController::SaveTraining(wefta::WebContext& k) {
  using namespace initiative_side_lists;
  return SaveSideList(*Base, k, "Training", "Save Training", &TrainingBody::Training);
}

toolkit::Value InitiativeController::SaveExecution(wefta::WebContext& k) {
  using namespace initiative_side_lists;
  return SaveSideList(*Base, k, "Execution", "Save Execution", &ExecutionBody::Execution);
}

}  // namespace rudev::controllers
