// The master grid's writes: the inline save of one row's grid fields onto its stored document, the
// older whole-record save and the removal of one document. Each holds the initiative's lock from its
// first read of the stored document on, so it never interleaves with a save or removal of the same
// initiative.
#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "apps/shared/avoid_panic.h"
#include "apps/shared/initiative_lock.h"
#include "apps/shared/initiative_master.h"
#include "apps/shared/rights.h"
#include "apps/shared/store_reads.h"
#include "apps/web-cb/controllers/initiative/initiative_controller.h"
#include "apps/web-cb/controllers/initiativemaster/initiative_master_controller.h"
#include "apps/web-cb/models/initiative.h"
#include "dalven/filter.h"
#include "dalven/query.h"
#include "toolkit/record.h"
#include "wefta/output_type.h"
#include "wefta/web_context.h"

namespace webcb::controllers {

namespace initiative_master {

struct LogEntry {
  std::string Whatchanged;
  std::string OldValue;
  std::string NewValue;
};
PXQ_RECORD(controllers, LogEntry, (Whatchanged)(OldValue)(NewValue))

struct SaveRequest {
  InitiativeModel InitiativeData;
  std::vector<LogEntry> Logs;
};
PXQ_RECORD(controllers, SaveRequest, (InitiativeData)(Logs))

namespace {

using toolkit::M;
using toolkit::Value;

constexpr const char* kSavesModule = "Initiative Master";
constexpr const char* kSavesTable = "Initiative";
constexpr const char* kSavesApp = "web-cb";
constexpr const char* kIdRequired = "Id is required";

Value Texts(const toolkit::NullableList<std::string>& texts) { return Value(toolkit::List(texts.begin(), texts.end())); }

// The grid's 20 editable fields under their stored keys.
M EditedFields(const InitiativeModel& r) {
  return M{{"InvestmentId", Value(r.InvestmentId)},
           {"ProjectName", Value(r.ProjectName)},
           {"StartDate", Value(r.StartDate)},
           {"FinishDate", Value(r.FinishDate)},
           {"ProjectManager", Texts(r.ProjectManager)},
           {"AccountableExecutive", Texts(r.AccountableExecutive)},
           {"TechnologyLead", Texts(r.TechnologyLead)},
           {"ProblemStatement", Value(r.ProblemStatement)},
           {"ProjectDescription", Value(r.ProjectDescription)},
           {"ProgressCompletion", Value(r.ProgressCompletion)},
           {"PlannedCost", Value(r.PlannedCost)},
           {"IsGlobal", Value(r.IsGlobal)},
           {"Region", Texts(r.Region)},
           {"Country", Texts(r.Country)},
           {"BusinessImpact", Value(r.BusinessImpact)},
           {"EX", Value(r.EX)},
           {"OE", Value(r.OE)},
           {"SCCategory", Value(r.SCCategory)},
           {"BusinessDriverImpact", Value(r.BusinessDriverImpact)},
           {"LifeCycleId", Value(r.LifeCycleId)}};
}

// The stored document of the id (none when no document has it), and the read's error.
std::pair<std::optional<InitiativeModel>, toolkit::Error> Stored(const BaseController& base, const toolkit::ObjectId& id) {
  if (!base.Ctx || !base.Ctx->Connection) return {std::nullopt, toolkit::Error("No connection")};
  std::vector<InitiativeModel> rows;
  if (auto err = appshared::ReadAll(
          base.Ctx->Connection->NewQuery()->From(kSavesTable)->Where(dalven::Eq("_id", Value(id)))->Take(1), &rows))
    return {std::nullopt, err};
  if (rows.empty()) return {std::nullopt, toolkit::Error()};
  return {std::move(rows.front()), toolkit::Error()};
}

// The save's rights: Update on "INITIATIVEMASTER" passes at once; Owned on "INITIATIVE" passes once the
// stored document names the session's full name as a whole owner element (OwnsStored).
struct SaveRights {
  bool update = false;
  bool owned = false;
  bool Any() const { return update || owned; }
};

SaveRights ReadSaveRights(const BaseController& base, wefta::WebContext& k) {
  SaveRights r;
  r.update = appshared::HoldsRight(base.GetAccess(k, "INITIATIVEMASTER"), Right::Update);
  if (!r.update) r.owned = appshared::HoldsRight(base.GetAccess(k, "INITIATIVE"), Right::Owned);
  return r;
}

bool OwnsStored(const SaveRights& r, wefta::WebContext& k, const InitiativeModel& stored) {
  if (r.update) return true;
  Value fullname = k.Session("fullname", Value(""));
  return r.owned && initiative::IsOwnedBy(stored, fullname.IsString() ? fullname.Str() : std::string());
}

}  // namespace
}  // namespace initiative_master

toolkit::Value InitiativeMasterController::InitiativeMasterSave(wefta::WebContext& k) {
  using namespace initiative_master;
  return appshared::AvoidPanic([&]() -> toolkit::Value {
    auto guard = Base->LoadBase(k);
    if (!guard) return guard.Answer;
    k.Config.OutputType = wefta::OutputJson;
    const SaveRights rights = ReadSaveRights(*Base, k);
    if (!rights.Any()) return Value(Base->ErrorResultInfo("Access denied"));
    if (std::string fault = appshared::initiative::MasterSaveFault(k.JsonBody()); !fault.empty())
      return Value(Base->ErrorResultInfo(fault));
    SaveRequest req;
    if (auto err = k.GetPayload(&req)) return Value(Base->ErrorResultInfo(err.Text()));
    const toolkit::ObjectId id = req.InitiativeData.Id;
    if (id.IsZero()) return Value(Base->ErrorResultInfo(kIdRequired));

    auto [first, ferr] = Stored(*Base, id);
    if (ferr || !first) return Value();
    appshared::InitiativeLock lock(kSavesApp, first->InitiativeID);
    // Read again under the lock: the owners are those of the document as it is saved.
    auto [stored, serr] = Stored(*Base, id);
    if (serr || !stored) return Value();
    if (!OwnsStored(rights, k, *stored)) return Value(Base->ErrorResultInfo("Access denied"));
    auto [matched, uerr] =
        appshared::initiative::SetStoredFields(Base->Ctx->Connection, kSavesTable, id, EditedFields(req.InitiativeData));
    if (uerr) return Value(Base->ErrorResultInfo(uerr.Text()));
    if (matched == 0) return Value();
    // The page's change notes are written once the document was found and stored.
    for (const auto& l : req.Logs)
      Base->Action(k, kSavesModule, "Save updated data on Initiative Master", l.Whatchanged, l.OldValue, l.NewValue, "",
                   "");
    return Value(Base->SetResultInfo(false, "", Value()));
  });
}

toolkit::Value InitiativeMasterController::InitiativeMasterSaveOld(wefta::WebContext& k) {
  using namespace initiative_master;
  return appshared::AvoidPanic([&]() -> toolkit::Value {
    auto guard = Base->LoadBase(k);
    if (!guard) return guard.Answer;
    k.Config.OutputType = wefta::OutputJson;
    const SaveRights rights = ReadSaveRights(*Base, k);
    if (!rights.Any()) return Value(std::string("Access denied"));
    InitiativeModel m;
    if (auto err = k.GetPayload(&m)) {
      std::printf("%s\n", err.Text().c_str());
      std::fflush(stdout);
      return Value(err.Text());
    }
    if (m.Id.IsZero()) return Value(std::string("error"));
    if (m.IsGlobal) {
      m.Region = toolkit::NullableList<std::string>::Empty();
      m.Country = toolkit::NullableList<std::string>::Empty();
    }
    auto [first, ferr] = Stored(*Base, m.Id);
    if (ferr) return Value(ferr.Text());
    // The stored document's initiative and, when the record moves it to another, that one too, in one
    // order so that two such saves never wait on each other.
    std::vector<std::string> keys{m.InitiativeID};
    if (first && first->InitiativeID != m.InitiativeID) keys.push_back(first->InitiativeID);
    std::sort(keys.begin(), keys.end());
    std::optional<appshared::InitiativeLock> lock1, lock2;
    lock1.emplace(kSavesApp, keys[0]);
    if (keys.size() > 1) lock2.emplace(kSavesApp, keys[1]);
    auto [stored, serr] = Stored(*Base, m.Id);
    if (serr) return Value(serr.Text());
    // An owner may only replace a document that names them; a new document needs Update.
    if (!rights.update && (!stored || !OwnsStored(rights, k, *stored))) return Value(std::string("Access denied"));
    if (auto err = Base->Ctx->Save(m)) return Value(err.Text());
    return Value(m);
  });
}

toolkit::Value InitiativeMasterController::InitiativeMasterRemove(wefta::WebContext& k) {
  using namespace initiative_master;
  return appshared::AvoidPanic([&]() -> toolkit::Value {
    auto guard = Base->LoadBase(k);
    if (!guard) return guard.Answer;
    k.Config.OutputType = wefta::OutputJson;
    auto gate = Base->RequireRight(k, "INITIATIVEMASTER", Right::Delete);
    if (!gate) return gate.Answer;
    InitiativeModel m;
    if (auto err = k.GetPayload(&m)) return Value(Base->ErrorResultInfo(err.Text()));
    if (m.Id.IsZero()) return Value(Base->ErrorResultInfo(kIdRequired));
    auto [first, ferr] = Stored(*Base, m.Id);
    if (ferr) return Value(Base->ErrorResultInfo(ferr.Text()));
    std::optional<appshared::InitiativeLock> lock;
    if (first) lock.emplace(kSavesApp, first->InitiativeID);
    auto q = Base->Ctx->Connection->NewQuery()->From(kSavesTable)->Where(dalven::Eq("_id", Value(m.Id)))->Delete();
    toolkit::Error derr = q->Exec();
    q->Close();
    if (derr) return Value(Base->ErrorResultInfo(derr.Text()));
    return Value(m);
  });
}

}  // namespace webcb::controllers
