// The reads of the initiative register: one stored record (/web-cb/initiative/get), the records of one
// initiative (/web-cb/initiative/getbyinitiativeid), the summary counts (/web-cb/initiative/getsummary)
// and the register's progress rule. A user with neither Read nor Owned on "INITIATIVE" in any scope
// sees no initiatives: the empty answers.
#include "apps/shared/avoid_panic.h"
#include "apps/shared/editor_form.h"
#include "apps/shared/initiative_progress.h"
#include "apps/shared/initiative_summary.h"
#include "apps/shared/store_reads.h"
#include "apps/web-cb/controllers/initiative/initiative_controller.h"
#include "dalven/filter.h"
#include "dalven/query.h"
#include "toolkit/object_id.h"
#include "toolkit/record.h"
#include "wefta/output_type.h"
#include "wefta/web_context.h"

namespace webcb::controllers {

namespace initiative_reads {

// Shared by two reads that take Id differently: Get needs a record's object id, GetbyInitiativeID
// an InitiativeID.
struct ReadRequest {
  std::string Id;
};
PXQ_RECORD(controllers, ReadRequest, (Id))

struct SummaryRequest {
  // The false defaults matter: GetSummary falls back to a fresh SummaryRequest when the body does
  // not decode.
  bool NoCBLED = false;
  bool NoBankWide = false;
  bool NoCompleted = false;
  bool NoRemaining = false;
  bool NoHigh = false;
  bool NoMedium = false;
  bool NoLow = false;
};
PXQ_RECORD(controllers, SummaryRequest, (NoCBLED)(NoBankWide)(NoCompleted)(NoRemaining)(NoHigh)(NoMedium)(NoLow))

namespace {

using toolkit::Value;

constexpr const char* kReadTable = "Initiative";

// One clock for the whole process: SetProgressClock changes it for every later ProgressNow,
// whichever controller asks.
appshared::initiative::ProgressClock progressClock;

}  // namespace
}  // namespace initiative_reads

namespace initiative {

double GetProgress(const InitiativeModel& r, const toolkit::Time& now) {
  return appshared::initiative::RecordProgress(r, now);
}

void SetProgressClock(std::function<toolkit::Time()> c) { initiative_reads::progressClock.Set(std::move(c)); }

toolkit::Time ProgressNow() { return initiative_reads::progressClock.Now(); }

}  // namespace initiative

// Reads the clock on every call, so two calls may measure against different instants. Code that
// compares many records should take the time once and use the two-argument form, as GetSummary
// does.
double InitiativeController::GetProgress(const InitiativeModel& r) const {
  return initiative::GetProgress(r, initiative::ProgressNow());
}

// Either right is enough. The gate's own answer is dropped and only its yes or no is kept, which
// lets each caller reply with its own empty result instead of a refusal.
bool InitiativeController::SeesInitiatives(wefta::WebContext& k) const {
  return static_cast<bool>(Base->RequireRight(k, "INITIATIVE", std::vector<Right>{Right::Read, Right::Owned}));
}

// The id is validated before the right is checked, so a malformed id gets its error even for a
// user who may not read the register. A user without the right and an id that matches nothing both
// get the same empty object.
toolkit::Value InitiativeController::Get(wefta::WebContext& k) {
  using namespace initiative_reads;
  return appshared::AvoidPanic([&]() -> Value {
    auto guard = Base->LoadBase(k);
    if (!guard) return guard.Answer;
    // Set only after the guard has passed, so the guard's answer leaves with the output type
    // untouched.
    k.Config.OutputType = wefta::OutputJson;
    ReadRequest req;
    if (auto err = k.GetPayload(&req)) return Value(Base->ErrorResultInfo(err.Text()));
    if (req.Id.empty()) return Value(Base->ErrorResultInfo("Id: a record id is needed"));
    toolkit::ObjectId oid;
    // The digit check runs first, and FromHex is called only on text that passed it. Both must
    // succeed before oid is used.
    if (!appshared::initiative::IsHex24(req.Id) || !toolkit::ObjectId::FromHex(req.Id, &oid))
      return Value(Base->ErrorResultInfo("Id: \"" + req.Id + "\" is not 24 hexadecimal digits"));
    if (!SeesInitiatives(k)) return Value(Base->SetResultInfo(false, "", Value(toolkit::M())));
    // The filter compares with the decoded ObjectId, not with the posted text.
    auto q = Base->Ctx->Connection->NewQuery()->From(kReadTable)->Where(dalven::Eq("_id", Value(oid)));
    q->Take(1);
    auto [rows, err] = appshared::FetchAll(q);
    if (err) return Value(Base->ErrorResultInfo(err.Text()));
    return Value(Base->SetResultInfo(false, "", Value(rows.empty() ? toolkit::M() : rows.front())));
  });
}

// Id is matched as posted against InitiativeID, with no hexadecimal check, and several records may
// share it.
toolkit::Value InitiativeController::GetbyInitiativeID(wefta::WebContext& k) {
  using namespace initiative_reads;
  return appshared::AvoidPanic([&]() -> Value {
    auto guard = Base->LoadBase(k);
    if (!guard) return guard.Answer;
    k.Config.OutputType = wefta::OutputJson;
    ReadRequest req;
    if (auto err = k.GetPayload(&req)) return Value(Base->ErrorResultInfo(err.Text()));
    // Declared before the right check so that a refused user and an initiative without records
    // both get a list, not an object or null.
    toolkit::List list;
    if (!SeesInitiatives(k)) return Value(Base->SetResultInfo(false, "", Value(list)));
    auto [rows, err] = appshared::FetchAll(
        Base->Ctx->Connection->NewQuery()->From(kReadTable)->Where(dalven::Eq("InitiativeID", req.Id)));
    if (err) return Value(Base->ErrorResultInfo(err.Text()));
    for (auto& r : rows) list.push_back(Value(std::move(r)));
    return Value(Base->SetResultInfo(false, "", Value(list)));
  });
}

toolkit::Value InitiativeController::GetSummary(wefta::WebContext& k) {
  using namespace initiative_reads;
  return appshared::AvoidPanic([&]() -> Value {
    auto guard = Base->LoadBase(k);
    if (!guard) return guard.Answer;
    k.Config.OutputType = wefta::OutputJson;
    SummaryRequest req;
    if (k.GetPayload(&req)) req = SummaryRequest();  // a body that does not decode sets no switch
    if (!SeesInitiatives(k))
      return Value(Base->SetResultInfo(false, "", Value(appshared::initiative::ZeroSummaryCounts())));
    // The switches are copied one by one between two separate types. A new switch needs a field in
    // SummaryRequest, an entry in its PXQ_RECORD line and a line here, or the posted value has no
    // effect.
    appshared::initiative::SummarySwitches sw;
    sw.NoCBLED = req.NoCBLED;
    sw.NoBankWide = req.NoBankWide;
    sw.NoCompleted = req.NoCompleted;
    sw.NoRemaining = req.NoRemaining;
    sw.NoHigh = req.NoHigh;
    sw.NoMedium = req.NoMedium;
    sw.NoLow = req.NoLow;
    // Taken once and captured by the callback below, so all records of one summary are measured
    // against the same instant.
    const toolkit::Time now = initiative::ProgressNow();
    // The field list has to cover what the two callbacks use: InitiativeID for the second, the
    // dates, the completion flag and the milestones for the progress. Extend it together with
    // them.
    auto answer = appshared::initiative::SummaryCounts<InitiativeModel>(
        Base->Ctx->Connection, kReadTable, sw, {"InitiativeID", "StartDate", "FinishDate", "SetAsComplete", "Milestones"},
        [&](const InitiativeModel& r) { return initiative::GetProgress(r, now); },
        [](const InitiativeModel& r) { return r.InitiativeID; });
    // Either error replaces the whole answer, so partial counts are not sent; a read error is
    // reported ahead of a group error.
    if (answer.ReadError) return Value(Base->ErrorResultInfo(answer.ReadError.Text()));
    if (answer.GroupError) return Value(Base->ErrorResultInfo(answer.GroupError.Text()));
    return Value(Base->SetResultInfo(false, "", Value(answer.Counts)));
  });
}

}  // namespace webcb::controllers
