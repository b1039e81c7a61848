// The scheduler-run notice of the staging page (a run newer than the user's last look, the look itself,
// the time of the last run) and one staged or live initiative in full for the page's detail view.
//
// The look records ("RawLogSchedulerUser") and the run record ("RawLogScheduler") are shared by every
// hosted application; a look's id is the page's `App` text followed by the login id.
#include <optional>
#include <string>
#include <vector>

#include "apps/duv-ev/controllers/base/avoid_panic.h"
#include "apps/duv-ev/controllers/initiative_staging/initiativestaging_controller.h"
#include "apps/duv-ev/controllers/base/store_reads.h"
#include "apps/duv-ev/models/extract.h"
#include "apps/duv-ev/models/initiative.h"
#include "apps/shared/report_names.h"
#include "dalven/filter.h"
#include "dalven/query.h"
#include "toolkit/record.h"
#include "wefta/output_type.h"
#include "wefta/web_context.h"

namespace duvev::controllers {

namespace staging_notices {

// Compares the time of a scheduler run with the time at which the user last looked, and serves one
// initiative in full. All four routes enter through NoticesOpen, which puts the guard, the read
// right and the decoding in one order and hands back an answer whenever a route must stop.
// GetNotificationUpdate writes the look that GetNotification later compares, so both must build
// its id in the same way. The scheduler's run record is only read here.
struct StagingNoticeRequest {
  std::string App;
};
PXQ_RECORD(controllers, StagingNoticeRequest, (App))

struct StagingDetailRequest {
  // Holds the record's "_id" when Staging is set and its "InitiativeID" otherwise; the two are not
  // interchangeable.
  std::string Id;
  std::string Key;
  bool Staging = false;
};
PXQ_RECORD(controllers, StagingDetailRequest, (Id)(Key)(Staging))

namespace {

// Gives both notification routes the same answer shape, {"Data": true or false}.
toolkit::Value NoticeData(bool on) { return toolkit::Value(toolkit::M{{"Data", toolkit::Value(on)}}); }

// The opening of the notice and detail routes: the request guard, answers in JSON, the staging read
// gate and the posted request. Empty when the route may go on; the answer to give at once otherwise.
template <class Request>
std::optional<toolkit::Value> NoticesOpen(const InitiativestagingController& self, BaseController& base,
                                          wefta::WebContext& k, Request* req) {
  auto guard = base.LoadBase(k);
  if (!guard) return guard.Answer;
  // Set before the gate, so that a refusal is also sent as JSON.
  k.Config.OutputType = wefta::OutputJson;
  auto gate = base.RequireRight(k, self.StagingAccessID(base.PageKey(k).value_or("")),
                                std::vector<Right>{Right::Read, Right::Owned});
  if (!gate) return gate.Answer;
  // The body is decoded last, once the right has been confirmed; *req is ready for use only when
  // the function returns empty.
  if (auto err = k.GetPayload(req)) return toolkit::Value(base.ErrorResultInfo(err.Text()));
  return std::nullopt;
}

}  // namespace
}  // namespace staging_notices

// Answers true when the user's stored look is older than the scheduler run. With a run at 02:00, a
// look at 01:30 gives true and one at 02:30 gives false; equal times give false as well, because
// the comparison is strict.
toolkit::Value InitiativestagingController::GetNotification(wefta::WebContext& k) {
  using namespace staging_notices;
  return AvoidPanic([&]() -> toolkit::Value {
    StagingNoticeRequest req;
    if (auto answer = NoticesOpen(*this, *Base, k, &req)) return *answer;
    auto [conn, cerr] = Base->PrepareConnection();
    if (cerr) return toolkit::Value(Base->ErrorResultInfo(cerr.Text()));
    ConnectionCloser closer(conn);
    std::vector<LogSchedulerModel> runs;
    if (auto err = ReadAll(conn->NewQuery()->From(LogSchedulerModel().TableName()), &runs))
      return toolkit::Value(Base->ErrorResultInfo(err.Text()));
    // Must come before runs.front() is used below, which is undefined on an empty vector. Without
    // a run there is nothing to announce.
    if (runs.empty()) return toolkit::Value(Base->SetResultInfo(false, "", NoticeData(false)));
    // The two texts are joined without a separator: App "page" and login "jdoe" give "pagejdoe".
    // Changing this form here alone would leave the stored looks unfound.
    const std::string id = req.App + Base->GetCurrentUsername(k);
    std::vector<LogUserViewModel> older;
    // The store does the comparison. The id picks out one user's look, and the time condition
    // keeps it only if it predates the run, so a non-empty result means a notice is due. A user
    // without a stored look gets false.
    if (auto err = ReadAll(conn->NewQuery()
                               ->From(LogUserViewModel().TableName())
                               ->Where({dalven::Eq("_id", id), dalven::Lt("UserLog", toolkit::Value(runs.front().SystemLog))}),
                           &older))
      return toolkit::Value(Base->ErrorResultInfo(err.Text()));
    return toolkit::Value(Base->SetResultInfo(false, "", NoticeData(!older.empty())));
  });
}

toolkit::Value InitiativestagingController::GetNotificationUpdate(wefta::WebContext& k) {
  using namespace staging_notices;
  return AvoidPanic([&]() -> toolkit::Value {
    StagingNoticeRequest req;
    if (auto answer = NoticesOpen(*this, *Base, k, &req)) return *answer;
    auto [conn, cerr] = Base->PrepareConnection();
    if (cerr) return toolkit::Value(Base->ErrorResultInfo(cerr.Text()));
    ConnectionCloser closer(conn);
    LogUserViewModel look;
    look.Id = req.App + Base->GetCurrentUsername(k);
    // Read from the staging clock rather than the system directly, so a clock set through
    // SetStagingClock governs the stamp too.
    look.UserLog = StagingNow();
    // Derived from the stamp just taken, not from a second reading, so the text and the time
    // describe the same moment; the text is in local time.
    look.UserLogStr = appshared::ReportTimeStamp(look.UserLog.Local());
    auto q = conn->NewQuery()
                 ->SetConfig("pooling", Base->Ctx && Base->Ctx->Pooling())
                 ->SetConfig("multiexec", true)
                 ->From(look.TableName())
                 ->Save();
    toolkit::Error err = q->Exec(toolkit::M{{"data", toolkit::Value(look)}});
    // Closed before the error check, so a failed save releases the query as well.
    q->Close();
    if (err) return toolkit::Value(Base->ErrorResultInfo(err.Text()));
    // The look has just been recorded, so the flag is given as false without comparing again.
    return toolkit::Value(Base->SetResultInfo(false, "", NoticeData(false)));
  });
}

toolkit::Value InitiativestagingController::GetDateScheduler(wefta::WebContext& k) {
  using namespace staging_notices;
  return AvoidPanic([&]() -> toolkit::Value {
    StagingNoticeRequest req;
    if (auto answer = NoticesOpen(*this, *Base, k, &req)) return *answer;
    auto [conn, cerr] = Base->PrepareConnection();
    if (cerr) return toolkit::Value(Base->ErrorResultInfo(cerr.Text()));
    ConnectionCloser closer(conn);
    LogSchedulerModel run;
    // The empty filter sets no condition on which run record is read.
    if (auto err = ReadOne(conn, run.TableName(), {}, &run)) return toolkit::Value(Base->ErrorResultInfo(err.Text()));
    return toolkit::Value(Base->SetResultInfo(false, "", toolkit::Value(toolkit::M{{"Data", toolkit::Value(run)}})));
  });
}

// Reads from the staging table or the live one as the request asks, each with its own record type,
// and brings both branches together in one generic value.
toolkit::Value InitiativestagingController::GetDetailClarity(wefta::WebContext& k) {
  using namespace staging_notices;
  return AvoidPanic([&]() -> toolkit::Value {
    StagingDetailRequest req;
    if (auto answer = NoticesOpen(*this, *Base, k, &req)) return *answer;
    const std::string key = Base->PageKey(k).value_or(req.Key);
    auto [conn, cerr] = Base->PrepareConnection();
    if (cerr) return toolkit::Value(Base->ErrorResultInfo(cerr.Text()));
    ConnectionCloser closer(conn);
    toolkit::Value record;
    if (req.Staging) {
      InitiativeExcelStagingModel staged;
      // The test is for the absence of an error: only a successful read fills the record, and an
      // error text from the store is not passed on.
      if (!ReadOne(conn, Base->AppTableName(key, "Initiative_STAGING"), {dalven::Eq("_id", req.Id)}, &staged))
        record = toolkit::Value(staged);
    } else {
      InitiativeExcelCBModel live;
      if (!ReadOne(conn, Base->AppTableName(key, "Initiative"), {dalven::Eq("InitiativeID", req.Id)}, &live))
        record = toolkit::Value(live);
    }
    // Still absent means that the chosen read failed; staged and live lookups share this one
    // answer.
    if (record.IsAbsent()) return toolkit::Value(Base->SetResultInfo(true, "Error fetch", toolkit::Value()));
    return toolkit::Value(Base->SetResultInfo(false, "", record));
  });
}

}  // namespace duvev::controllers
