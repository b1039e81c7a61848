// The removal of one initiative document: /rud-ev/initiative/remove.
//
// The login (the request keeps its log line), Delete on "RBINITIATIVE", the body's id, then under the
// initiative's lock: the document read again, deleted, audited; the "MasterTask" rows and the open
// tracker row of its ProgramName belong to the programme, not to one document, so they go only when no
// other "Initiative" document keeps that name. Each failing step answers its error and stops; what the
// steps before it did stays done. Attachment files stay on disk.
#include <string>

#include "apps/rud-ev/controllers/initiative/initiative_controller.h"
#include "apps/rud-ev/controllers/initiative/write_gate.h"
#include "apps/rud-ev/helper/tracker.h"
#include "apps/shared/attachment_names.h"
#include "apps/shared/editor_form.h"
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

// Deletes the rows of the table that the filter selects.
toolkit::Error DeleteWhere(const dalven::ConnectionPtr& conn, const std::string& table, const dalven::FilterPtr& where) {
  auto q = conn->NewQuery()->From(table)->Where(where)->Delete();
  toolkit::Error err = q->Exec();
  q->Close();
  return err;
}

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

    if (auto err = DeleteWhere(conn, kRemovalTable, dalven::Eq("_id", Value(oid)))) return Value(Base->ErrorResultInfo(err.Text()));
    Base->Action(k, "Inititative", "Remove Inititative", "Program Name", name, "", "", "");

    auto [others, oerr] = appshared::ReadAll(conn, kRemovalTable, {dalven::Eq("ProgramName", name)}, {}, {"_id"});
    if (oerr) return Value(Base->ErrorResultInfo(oerr.Text()));
    if (!others.empty()) return Value(Base->SetResultInfo(false, "", Value()));

    if (auto err = DeleteWhere(conn, kRemovalTasks, dalven::Eq("ProgramName", name))) return Value(Base->ErrorResultInfo(err.Text()));
    auto [own, terr] = Base->PrepareConnection();
    if (terr || !own) return Value(Base->ErrorResultInfo(terr ? terr.Text() : "No connection"));
    appshared::ConnectionCloser ownCloser(own);
    const toolkit::M row{{"RemovedBy", Base->GetCurrentUsername(k)}, {"InitiativeName", name}};
    if (auto err = helper::RemoveInitiativeTracker(own, row)) return Value(Base->ErrorResultInfo(err.Text()));
    return Value(Base->SetResultInfo(false, "", Value()));
  });
}

}  // namespace rudev::controllers
