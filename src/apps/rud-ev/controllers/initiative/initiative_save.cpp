// The initiative save: /rud-ev/initiative/save.
//
// Before anything is drawn or written: the login, the right of the mode on "RBINITIATIVE" (Update for
// "edit", Create for every other mode), the session's user name (the change log is written under it),
// the strict flags, the whole form and, in an edit, the posted "Id". Then each classification row in
// turn, under the initiative's lock (held until the save ends): a number of the sequence "initiative"
// (every mode draws one), the identity (a new number and id, or the stored document of an edit loaded
// over the record), the form over the record, an edit's old initiative, the update stamp, the document,
// the sibling copy (not for a copy), the master-task rebuild, the change log and the tracker row. These
// are gathered in memory (save_unit.h), each row seeing the rows before it, and stored as one unit once
// every row is built, so that a failure or a crash leaves no initiative stored in part. The change log
// is recorded as pending before the unit and written once it is stored (apps/shared/pending_audit.h):
// a stored save always has its change log. A failure answers at once and stores nothing.
//
// An edit writes the record's declared keys onto the stored document, so keys the record type does
// not declare survive.
#include <memory>
#include <string>
#include <vector>

#include "apps/rud-ev/controllers/initiative/change_log.h"
#include "apps/rud-ev/controllers/initiative/editor_form.h"
#include "apps/rud-ev/controllers/initiative/initiative_controller.h"
#include "apps/rud-ev/controllers/initiative/remap.h"
#include "apps/rud-ev/controllers/initiative/save_unit.h"
#include "apps/rud-ev/models/access.h"
#include "apps/shared/create_result.h"
#include "apps/shared/initiative_lock.h"
#include "apps/shared/pending_audit.h"
#include "apps/shared/store_reads.h"
#include "dalven/filter.h"
#include "orm/data_context.h"
#include "toolkit/object_id.h"
#include "wefta/output_type.h"
#include "wefta/web_context.h"

namespace rudev::controllers {

namespace {

using appshared::CreateResult;
using appshared::initiative::EditorForm;
using toolkit::Value;

constexpr const char* kSaveCollection = "Initiative";
constexpr const char* kSaveSequence = "initiative";
constexpr const char* kSaveWithoutUserName = "The session holds no user name";
constexpr const char* kSaveBadId = "Id is not a valid initiative id";

// The strict flags alone ("EX", "OE", "IsGlobal", read only when the form has rows): the parser's
// syntax-error text of the first one refused, which the save answers in its result map.
toolkit::Error CheckSaveFlags(const EditorForm& form) {
  static const appshared::initiative::EditorFormRules rules = [] {
    appshared::initiative::EditorFormRules r;
    r.StrictFlags = initiative::StrictFlagKeys();
    r.KeyMetricParts = 0;
    r.MapParts = 0;
    return r;
  }();
  return appshared::initiative::CheckEditorForm(form, rules);
}

// The request's own connection, closed when the route returns.
struct SaveConnection {
  dalven::ConnectionPtr conn;
  ~SaveConnection() {
    if (conn) conn->Close();
  }
};

Value SaveFailure(const std::string& text) { return Value(CreateResult(false, Value(), text)); }

}  // namespace

toolkit::Value InitiativeController::Save(wefta::WebContext& k) {
  return Base->AvoidPanic([&]() -> Value {
    auto guard = Base->LoadBase(k);
    if (!guard) return guard.Answer;
    k.Config.OutputType = wefta::OutputJson;

    EditorForm form = appshared::initiative::FormOfRequest(k);
    const std::string mode = form("mode");
    const bool edit = mode == "edit", copy = mode == "copyclone";
    auto gate = Base->RequireRight(k, "RBINITIATIVE", edit ? Right::Update : Right::Create, GateAnswer::CreateResult);
    if (!gate) return gate.Answer;
    const std::string username = Base->GetCurrentUsername(k);
    if (username.empty()) return SaveFailure(kSaveWithoutUserName);

    if (auto ferr = CheckSaveFlags(form)) return SaveFailure(ferr.Text());
    if (auto ferr = initiative::CheckForm(form)) return Value(Base->ErrorResultInfo(ferr.Text()));
    const int rows = appshared::initiative::MapTotal(form);
    toolkit::ObjectId editID;
    if (edit && rows > 0 && !toolkit::ObjectId::FromHex(form("Id"), &editID))
      return Value(Base->ErrorResultInfo(kSaveBadId));
    const std::string postedInitiativeID = form("InitiativeID");

    SaveConnection own;
    {
      auto [conn, cerr] = Base->PrepareConnection();
      if (cerr || !conn) return Value(Base->ErrorResultInfo(cerr ? cerr.Text() : "No connection"));
      own.conn = conn;
    }
    const dalven::ConnectionPtr& conn = own.conn;

    const initiative::FormEntries entries = initiative::ReadEntries(form);
    const std::string action = initiative::SaveActionText(mode);
    const bool logFields = initiative::LogsFieldRows(mode);
    initiative::SaveUnit unit(conn);
    std::vector<std::unique_ptr<appshared::InitiativeLock>> locks;  // held until the unit is stored
    std::vector<LogModel> trail;
    auto log = [&](const std::string& what, const std::string& oldText, const std::string& newText) {
      if (auto row = Base->ActionRecord(k, initiative::kChangeLogModule, action, what, oldText, newText, "", ""))
        trail.push_back(std::move(*row));
    };
    InitiativeModel record;
    for (int i = 0; i < rows; ++i) {
      auto [number, serr] = Base->GetNextIdSeq(kSaveSequence);
      if (serr) return SaveFailure(serr.Text());

      InitiativeModel old;
      if (edit) {
        record.InitiativeID = postedInitiativeID;
        record.Id = editID;
        if (locks.empty()) {
          locks.push_back(std::make_unique<appshared::InitiativeLock>(kAppName, postedInitiativeID));
          if (auto gerr = Base->Ctx->GetById(record, Value(editID))) return Value(Base->ErrorResultInfo(gerr.Text()));
          if (record.InitiativeID != postedInitiativeID) {
            // The stored document belongs to another number than the posted one: its lock is the one held.
            const std::string stored = record.InitiativeID;
            locks.clear();
            locks.push_back(std::make_unique<appshared::InitiativeLock>(kAppName, stored));
            if (auto gerr = Base->Ctx->GetById(record, Value(editID))) return Value(Base->ErrorResultInfo(gerr.Text()));
          }
        } else if (const InitiativeModel* staged = unit.Staged(editID)) {
          record = *staged;
        } else if (auto gerr = Base->Ctx->GetById(record, Value(editID))) {
          return Value(Base->ErrorResultInfo(gerr.Text()));
        }
      } else {
        record.InitiativeID = std::to_string(number);
        record.Id = toolkit::ObjectId::New();
        locks.push_back(std::make_unique<appshared::InitiativeLock>(kAppName, record.InitiativeID));
      }
      initiative::FillInitiative(form, i, entries, &record);
      if (edit) {
        auto [group, oerr] = unit.Group(record.InitiativeID);
        if (oerr) return Value(Base->ErrorResultInfo(oerr.Text()));
        if (group.empty()) {
          if (auto nerr = appshared::ReadOne(conn, kSaveCollection, {dalven::Eq("InitiativeID", record.InitiativeID)}, &old))
            return Value(Base->ErrorResultInfo(nerr.Text()));
        } else {
          old = group.front();
        }
      }

      record.Updated_Date = toolkit::Time::Now();
      record.Updated_By = username;
      if (auto werr = unit.StageRecord(record)) return SaveFailure(werr.Text());

      if (!copy) {
        auto [group, gerr] = unit.Group(record.InitiativeID);
        if (gerr) return SaveFailure(gerr.Text());
        for (const InitiativeModel& sibling : initiative::SiblingCopies(std::move(group), &record))
          if (auto werr = unit.StageRecord(sibling)) return SaveFailure(werr.Text());
      }
      // As before the unit, a rebuild that cannot be made leaves the master tasks as they are.
      if (auto merr = unit.StageMasterTasks(record)) Base->SetLog("master tasks of " + record.ProgramName + ": " + merr.Text());

      log("", "", "");
      if (logFields)
        for (const auto& e : initiative::ChangeLogEntries(record, edit ? &old : nullptr)) log(e.What, e.Old, e.New);

      const toolkit::M tracker{{"FileSource", ""},
                               {"InsertBy", record.Updated_By},
                               {"InitiativeType", record.InitiativeType},
                               {"InitiativeName", record.ProgramName},
                               {"ClarityID", record.ClarityId},
                               {"InitiativeID", record.InitiativeID}};
      if (auto terr = unit.StageTracker(tracker)) return SaveFailure(terr.Text());
    }

    // The change log pending, the unit, then the change log written (pending_audit.h).
    const dalven::ConnectionPtr acl = Base->AclCtx ? Base->AclCtx->Connection : nullptr;
    appshared::PendingAudit pending;
    pending.Table = kSaveCollection;
    pending.Records = unit.Records();
    for (const LogModel& row : trail) pending.Rows.push_back(Value(&row));
    const bool audited = !trail.empty() && acl;
    if (audited)
      if (auto perr = appshared::RecordPendingAudit(acl, initiative::kPendingSaveAudit, pending))
        return SaveFailure(perr.Text());
    toolkit::Error cerr = unit.Commit();
    if (audited)
      if (auto ferr = appshared::FinishPendingAudit(acl, conn, initiative::kPendingSaveAudit, pending.Id))
        Base->SetLog("the change log of the initiative save: " + ferr.Text());
    if (cerr) return SaveFailure(cerr.Text());
    return Value(CreateResult(true, Value(record), ""));
  });
}

}  // namespace rudev::controllers
