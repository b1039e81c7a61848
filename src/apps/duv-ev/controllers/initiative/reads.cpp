// The initiative reads of the editor and the summary panel: one stored record, the records of one
// initiative with their progress computed now, and the summary counts. A user with neither Read nor
// Owned on "INITIATIVE" in any scope sees no initiatives: the empty answers.
#include <cmath>

#include "apps/duv-ev/controllers/base/avoid_panic.h"
#include "apps/duv-ev/controllers/initiative/progress.h"
#include "apps/duv-ev/controllers/initiative/summary.h"
#include "apps/duv-ev/controllers/initiative/initiative_controller.h"
#include "apps/duv-ev/controllers/base/store_reads.h"
#include "apps/duv-ev/models/initiative.h"
#include "apps/shared/dashboard_completion.h"
#include "apps/shared/deserialize.h"
#include "dalven/filter.h"
#include "dalven/query.h"
#include "toolkit/object_id.h"
#include "toolkit/record.h"
#include "wefta/output_type.h"
#include "wefta/web_context.h"

namespace duvev::controllers {

namespace initiative_reads {

struct ReadRequest {
  std::string Id;
  std::string Key;
};
PXQ_RECORD(controllers, ReadRequest, (Id)(Key))

struct SummaryRequest {
  // All switches start as false, so a request that leaves one out, or whose body fails to decode
  // before reaching it, asks for the full summary.
  bool NoCBLED = false;
  bool NoBankWide = false;
  bool NoCompleted = false;
  bool NoRemaining = false;
  bool NoHigh = false;
  bool NoMedium = false;
  bool NoLow = false;
  std::string Key;
};
PXQ_RECORD(controllers, SummaryRequest, (NoCBLED)(NoBankWide)(NoCompleted)(NoRemaining)(NoHigh)(NoMedium)(NoLow)(Key))

namespace {

// Both letter cases pass. Get relies on this check before it parses the id, because it does not
// look at the outcome of the parse itself.
bool IsHex24Id(const std::string& v) {
  if (v.size() != 24) return false;
  for (char c : v)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'))) return false;
  return true;
}

}  // namespace
}  // namespace initiative_reads

// Either right is enough. The three handlers below ask this before they open a connection, so a
// user without the rights costs no store access.
bool InitiativeController::SeesInitiatives(wefta::WebContext& k) const {
  return static_cast<bool>(Base->RequireRight(k, "INITIATIVE", std::vector<Right>{Right::Read, Right::Owned}));
}

toolkit::Value InitiativeController::Get(wefta::WebContext& k) {
  using namespace initiative_reads;
  return AvoidPanic([&]() -> toolkit::Value {
    auto guard = Base->LoadBase(k);
    if (!guard) return guard.Answer;
    k.Config.OutputType = wefta::OutputJson;
    ReadRequest req;
    if (auto err = k.GetPayload(&req)) return toolkit::Value(Base->ErrorResultInfo(err.Text()));
    // The form of the id is checked ahead of the rights, so a malformed id gets an error even for
    // a user who sees no initiatives.
    if (!IsHex24Id(req.Id)) return toolkit::Value(Base->ErrorResultInfo("Id is not 24 hexadecimal digits: " + req.Id));
    if (!SeesInitiatives(k)) return toolkit::Value(Base->SetResultInfo(false, "", toolkit::Value(toolkit::M())));
    auto [conn, cerr] = Base->PrepareConnection();
    if (cerr) return toolkit::Value(Base->ErrorResultInfo(cerr.Text()));
    // Created only after the error check, so it is given a connection that was really obtained;
    // the returns further down need no closing code of their own.
    ConnectionCloser closer(conn);
    toolkit::ObjectId oid;
    toolkit::ObjectId::FromHex(req.Id, &oid);
    // The page key picks the application's own collection. When there is none, value_or passes an
    // empty key on to AppTableName instead of failing here.
    auto q = conn->NewQuery()->From(Base->AppTableName(Base->PageKey(k).value_or(""), "Initiative"));
    q->Where(dalven::Eq("_id", toolkit::Value(oid)));
    q->Take(1);
    auto [rows, err] = FetchAll(q);
    if (err) return toolkit::Value(Base->ErrorResultInfo(err.Text()));
    // An id that matches no record yields the same empty map as a user without rights; the caller
    // cannot tell the two apart from the data.
    return toolkit::Value(Base->SetResultInfo(false, "", toolkit::Value(rows.empty() ? toolkit::M() : rows.front())));
  });
}

toolkit::Value InitiativeController::GetbyInitiativeID(wefta::WebContext& k) {
  using namespace initiative_reads;
  return AvoidPanic([&]() -> toolkit::Value {
    auto guard = Base->LoadBase(k);
    if (!guard) return guard.Answer;
    k.Config.OutputType = wefta::OutputJson;
    ReadRequest req;
    if (auto err = k.GetPayload(&req)) return toolkit::Value(Base->ErrorResultInfo(err.Text()));
    std::vector<InitiativeModel> rows;
    // rows is still empty at this point, so the answer is an empty list, the same shape a search
    // without matches gives.
    if (!SeesInitiatives(k)) return toolkit::Value(Base->SetResultInfo(false, "", toolkit::Value(rows)));
    auto [conn, cerr] = Base->PrepareConnection();
    if (cerr) return toolkit::Value(Base->ErrorResultInfo(cerr.Text()));
    ConnectionCloser closer(conn);
    auto q = conn->NewQuery()->From(Base->AppTableName(Base->PageKey(k).value_or(""), "Initiative"));
    // Unlike in Get, the id is compared as plain text with InitiativeID and need not be
    // hexadecimal; several records may match, and all of them are returned.
    q->Where(dalven::Eq("InitiativeID", req.Id));
    if (auto err = ReadAll(q, &rows)) return toolkit::Value(Base->ErrorResultInfo(err.Text()));
    // One instant serves the whole loop, so records with equal dates get equal progress within an
    // answer.
    const toolkit::Time now = Now();
    // Replaces whatever progress was read from the store, in the answer alone; nothing is written
    // back.
    for (auto& r : rows) r.ProgressCompletion = initiative::GetProgress(r, now);
    return toolkit::Value(Base->SetResultInfo(false, "", toolkit::Value(rows)));
  });
}

toolkit::Value InitiativeController::GetSummary(wefta::WebContext& k) {
  using namespace initiative_reads;
  return AvoidPanic([&]() -> toolkit::Value {
    auto guard = Base->LoadBase(k);
    if (!guard) return guard.Answer;
    k.Config.OutputType = wefta::OutputJson;
    SummaryRequest req;
    (void)k.GetPayload(&req);  // a body that does not decode keeps what it filled
    if (!SeesInitiatives(k))
      return toolkit::Value(Base->SetResultInfo(false, "", toolkit::Value(initiative::ZeroSummaryCounts())));
    // The switches are copied one by one from the request type to the type SummaryCounts takes, so
    // a new switch needs a line here besides its member in both types.
    initiative::SummarySwitches sw;
    sw.NoCBLED = req.NoCBLED;
    sw.NoBankWide = req.NoBankWide;
    sw.NoCompleted = req.NoCompleted;
    sw.NoRemaining = req.NoRemaining;
    sw.NoHigh = req.NoHigh;
    sw.NoMedium = req.NoMedium;
    sw.NoLow = req.NoLow;
    const std::string table = Base->AppTableName(Base->PageKey(k).value_or(""), "Initiative");
    auto [conn, cerr] = Base->PrepareConnection();
    // A failed connection answers with zero counts rather than an error, so the panel receives the
    // same shape as for a user without rights.
    if (cerr) return toolkit::Value(Base->SetResultInfo(false, "", toolkit::Value(initiative::ZeroSummaryCounts())));
    ConnectionCloser closer(conn);
    return toolkit::Value(Base->SetResultInfo(false, "", toolkit::Value(initiative::SummaryCounts(conn, table, sw, Now()))));
  });
}

namespace initiative {

toolkit::M SummaryCounts(const dalven::ConnectionPtr& conn, const std::string& table, const SummarySwitches& s,
                         const toolkit::Time& now) {
  // Completed by the overview's rule (the set-complete flag first, then the milestones' or the start and
  // finish dates), so that this panel and the overview's year at a glance, both on the overview page,
  // never count one initiative differently; only what the rule reads. A record with neither milestones
  // nor a finish date has not finished.
  return appshared::initiative::SummaryCounts<toolkit::M>(
             conn, table, s, {"InitiativeID", "StartDate", "FinishDate", "SetAsComplete", "Milestones"},
             [&](const toolkit::M& r) {
               // Find yields a pointer that may be null, hence the test before each use. A field
               // this function starts to read must also join the list of names passed above, or it
               // would not be among the fields asked for.
               const toolkit::Value* milestones = r.Find("Milestones");
               const toolkit::Value* finish = r.Find("FinishDate");
               // An empty milestone list or a zero finish date counts as absent. A record with
               // both, and without the flag, gets 0 at once; with the flag set it goes on to
               // SummaryCompleted.
               const bool dated = (milestones && milestones->IsList() && milestones->Len() > 0) ||
                                  (finish && finish->IsTime() && !finish->AsTime().IsZero());
               const toolkit::Value* done = r.Find("SetAsComplete");
               if (!dated && !(done && done->Bool())) return 0.0;
               // The summary works with finished or not finished, so partial progress is reduced
               // to 0 here and does not come from GetProgress.
               return appshared::SummaryCompleted(r, now) ? 100.0 : 0.0;
             },
             [](const toolkit::M& r) { return r.GetString("InitiativeID"); })
      .Counts;
}

}  // namespace initiative

}  // namespace duvev::controllers
