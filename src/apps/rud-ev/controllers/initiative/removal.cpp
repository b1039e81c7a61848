// The removal of one initiative document: /rud-ev/initiative/remove.
//
// The login (the request keeps its log line), Delete on "RBINITIATIVE", the body's id, then under the
// initiative's lock: the document read again; its deletion and, when no other "Initiative" document
// keeps its ProgramName, the deletion of that name's "MasterTask" rows and the marking of its open
// tracker row (they belong to the programme, not to one document) go to the store as one unit; the
// audit row is pending beside it and written once the unit is stored (apps/shared/pending_audit.h). A
// failure answers its error and changes nothing. Attachment files stay on disk.
#include <optional>
#include <string>
#include <vector>

#include "apps/rud-ev/controllers/initiative/initiative_controller.h"
#include "apps/rud-ev/controllers/initiative/save_unit.h"
#include "apps/rud-ev/controllers/initiative/write_gate.h"
#include "apps/rud-ev/helper/tracker.h"
#include "apps/rud-ev/models/access.h"
#include "apps/shared/attachment_names.h"
#include "apps/shared/editor_form.h"
#include "apps/shared/pending_audit.h"
#include "apps/shared/store_reads.h"
#include "dalven/filter.h"
#include "dalven/query.h"
#include "toolkit/object_id.h"
#include "toolkit/record.h"
#include "wefta/web_context.h"

namespace rudev::controllers {

namespace initiative_removal {

struct RemoveBody {
  std::string Id;
};
PXQ_RECORD(controllers, RemoveBody, (Id))

namespace {

using toolkit::Value;

constexpr const char* kRemovalTable = "Initiative";
constexpr const char* kRemovalTasks = "MasterTask";
constexpr const char* kRemovalTracker = "InitiativeTracker";

}  // namespace
}  // namespace initiative_removal

toolkit::Value InitiativeController::Remove(wefta::WebContext& k) {
  using namespace initiative_removal;
  return Base->AvoidPanic([&]() -> Value {
    auto gate = initiative::RegisterWriteGate(*Base, k, Right::Delete);
    if (!gate) return gate.Answer;
    RemoveBody req;
    if (auto err = k.GetPayload(&req)) return Value(Base->ErrorResultInfo(err.Text()));
    toolkit::ObjectId oid;
    if (!appshared::initiative::IsHex24(req.Id) || !toolkit::ObjectId::FromHex(req.Id, &oid))
      return Value(Base->ErrorResultInfo("Id: \"" + req.Id + "\" is not 24 hexadecimal digits"));

    // Read again under the lock: a removal that went first leaves the not-found answer.
    initiative::HeldInitiative held;
    if (auto err = held.Hold(*Base, oid)) return Value(Base->ErrorResultInfo(err.Text()));
    const dalven::ConnectionPtr& conn = held.Conn();
    const std::string name = held.Record.ProgramName;

    auto [others, oerr] = appshared::ReadAll(
        conn, kRemovalTable, {dalven::And(dalven::Eq("ProgramName", name), dalven::Ne("_id", Value(oid)))}, {}, {"_id"});
    if (oerr) return Value(Base->ErrorResultInfo(oerr.Text()));
    std::vector<dalven::UnitWrite> unit;
    unit.push_back({dalven::PartDelete, kRemovalTable, Value(), {dalven::Eq("_id", Value(oid))}});
    if (others.empty()) {
      unit.push_back({dalven::PartDelete, kRemovalTasks, Value(), {dalven::Eq("ProgramName", name)}});
      const toolkit::M row{{"RemovedBy", Base->GetCurrentUsername(k)}, {"InitiativeName", name}};
      auto [tracker, terr] = helper::InitiativeTrackerRemoval(conn, row);
      if (terr) return Value(Base->ErrorResultInfo(terr.Text()));
      if (!tracker.Marked.IsNil()) unit.push_back({dalven::PartSave, kRemovalTracker, Value(tracker.Marked), {}});
      if (!tracker.Others.empty())
        unit.push_back({dalven::PartDelete, kRemovalTracker, Value(), {dalven::InList("_id", tracker.Others)}});
    }

    const dalven::ConnectionPtr acl = Base->AclCtx ? Base->AclCtx->Connection : nullptr;
    std::optional<LogModel> audit = Base->ActionRecord(k, "Inititative", "Remove Inititative", "Program Name", name, "", "", "");
    appshared::PendingAudit pending;
    pending.Table = kRemovalTable;
    pending.Removed.push_back(Value(oid));
    if (audit) pending.Rows.push_back(Value(&*audit));
    const bool audited = audit && acl;
    if (audited)
      if (auto perr = appshared::RecordPendingAudit(acl, initiative::kPendingSaveAudit, pending))
        return Value(Base->ErrorResultInfo(perr.Text()));
    auto q = conn->NewQuery();
    toolkit::Error uerr = q->ExecUnit(unit);
    q->Close();
    if (audited)
      if (auto ferr = appshared::FinishPendingAudit(acl, conn, initiative::kPendingSaveAudit, pending.Id))
        Base->SetLog("the audit row of the initiative removal: " + ferr.Text());
    if (uerr) return Value(Base->ErrorResultInfo(uerr.Text()));
    return Value(Base->SetResultInfo(false, "", Value()));
  });
}

}  // namespace rudev::controllers
