// The daily progress reconciliation: a task that looks every 3 seconds whether a new day's pass is due
// (shortly after local midnight) and then recomputes the stored progress of every initiative of the
// applications using calculated progress.
#include <chrono>
#include <memory>
#include <thread>

#include "apps/duv-ev/controllers/base/base_controller.h"
#include "apps/duv-ev/controllers/initiative/progress.h"
#include "apps/shared/nightly_runner.h"
#include "apps/shared/store_reads.h"
#include "dalven/filter.h"
#include "dalven/query.h"
#include "toolkit/print.h"
#include "toolkit/time.h"

namespace duvev::controllers {

namespace {

using toolkit::M;
using toolkit::Value;

// Keeps a background thread that polls for a due daily pass and rewrites the stored progress of
// initiatives. Reconcile_Initiative starts it on a copy of the controller; the runner then calls
// ReconcileTick and sleeps in between. A due tick leads to ReconcilePass, which lists the
// applications and calls GenerateInitiativeData for them one after another. Time and waiting go
// through ReconcileNow and ReconcileSleep, so a caller can replace both.
const char* const kReconcileLabel = "INITIATIVE DATA";
constexpr int64_t kReconcileTick = 3;
constexpr int64_t kReconcileAppWait = 10;

bool ReconcileDefaultSleeper(int64_t seconds) {
  std::this_thread::sleep_for(std::chrono::seconds(seconds));
  return true;
}

// An application id may be stored as an ObjectId or as text. Both are brought to text here because
// the initiative table's name is built from it.
std::string ReconcileAppKey(const M& app) {
  const Value id = app.Get("_id");
  return id.GetSpecial() == toolkit::Special::ObjectId ? id.AsObjectId().Hex() : app.GetString("_id");
}

}  // namespace

toolkit::Time BaseController::ReconcileNow() const {
  return ReconcileClock ? ReconcileClock() : toolkit::Time::Now();
}

bool BaseController::ReconcileSleep(int64_t seconds) const {
  return ReconcileSleeper ? ReconcileSleeper(seconds) : ReconcileDefaultSleeper(seconds);
}

toolkit::Error BaseController::Reconcile_Initiative() {
  // Cleared before the controller is copied, so that the copy used by the task starts with the
  // flag down.
  RUNNING_INITAITIVE_RECON = false;
  // The task keeps a base of its own, so it outlives whatever started it.
  auto task = std::make_shared<BaseController>(*this);
  // The thread's captured pointer is the last owner of the copy once this method returns. A
  // detached thread cannot be joined, so nothing here waits for it.
  std::thread([task] { task->RunReconcileTask(); }).detach();
  return {};
}

void BaseController::RunReconcileTask() {
  appshared::RunNightly([this] { ReconcileTick(); }, [this](int64_t seconds) { return ReconcileSleep(seconds); },
                        kReconcileTick);
}

bool BaseController::ReconcileTick() {
  return appshared::NightlyTick(
      RUNNING_INITAITIVE_RECON, RUNNING_INITAITIVE_RECON_TIME, ReconcileNow().Local(), [this] { ReconcilePass(); },
      [this](const toolkit::Error& err) { log_scheduler(kReconcileLabel, err); });
}

void BaseController::ReconcilePass() const {
  const toolkit::Time start = ReconcileNow();
  toolkit::Println("## [START] RECONCILE_INITIATIVE : ", start.String());
  toolkit::Println("## [GETTING] APPLICATION TO RECON");
  std::vector<M> apps;
  {
    // The inner block returns this connection before the long loop over the applications, where
    // GenerateInitiativeData opens its own.
    auto [conn, cerr] = PrepareConnection();
    if (cerr) {
      log_scheduler(kReconcileLabel, cerr);
      return;
    }
    appshared::ConnectionCloser closer(conn);
    auto q = conn->NewQuery()
                 ->From("ss_application")
                 ->Where(dalven::Eq("configsummaryfields.value", Value("calculated")))
                 ->Select({"_id", "name"});
    if (toolkit::Error err = appshared::ReadAll(q, &apps)) {
      log_scheduler(kReconcileLabel, err);
      return;
    }
  }
  toolkit::Println("## [FOUND] ", apps.size(), " APPLICATION TO RECON");
  for (const M& app : apps) {
    const std::string name = app.GetString("name");
    toolkit::Println("## [RECON][STARTING] APP ", name);
    toolkit::Println("## [RECON][PROCESSING] APP ", name);
    // A failure is logged and the loop goes on, so one application cannot keep the others from
    // being recomputed. Its FINISH line is then missing from the output.
    if (toolkit::Error err = GenerateInitiativeData(ReconcileAppKey(app))) {
      log_scheduler(kReconcileLabel, err);
      continue;
    }
    toolkit::Println("## [RECON][FINISH] APP ", name);
    toolkit::Println("## ----------------------------------------------");
  }
  toolkit::Println("## [FINISH] RECONCILE_INITIATIVE : ", ReconcileNow().String());
  toolkit::Println("## [ELAPSED TIME] RECONCILE_INITIATIVE : ", toolkit::DurationText(ReconcileNow().Sub(start)));
}

toolkit::Error BaseController::GenerateInitiativeData(const std::string& AppID) const {
  const std::string table = AppTableNameNoKey(AppID, "Initiative");
  toolkit::Println(table);
  (void)ReconcileSleep(kReconcileAppWait);
  // Opened after the pause of kReconcileAppWait seconds, so no connection is held while waiting.
  auto [conn, cerr] = PrepareConnection();
  if (cerr) return cerr;
  appshared::ConnectionCloser closer(conn);
  std::vector<InitiativeModel> initiatives;
  if (toolkit::Error err = appshared::ReadAll(conn->NewQuery()->From(table), &initiatives)) return err;
  // Taken once, so that all initiatives of the application are measured against the same moment
  // even if the updates take long.
  const toolkit::Time now = ReconcileNow();
  for (const InitiativeModel& m : initiatives) {
    const double progress = initiative::GetProgress(m, now);
    auto q = conn->NewQuery()->SetConfig("pooling", true)->From(table)->Where(dalven::Eq("_id", Value(m.Id)))->Update();
    // With upsert off, an initiative deleted since the read is not created again as a record
    // holding nothing but its progress.
    q->SetConfig(dalven::SettingUpsert, Value(false));
    toolkit::Error err = q->Exec(M{{"data", Value(M{{"ProgressCompletion", Value(progress)}})}});
    // Closed before the error is looked at, so the query is released on both paths.
    q->Close();
    // Stops at the first failed update. Initiatives already written keep their new progress, and a
    // later pass computes all of them again.
    if (err) return err;
  }
  return {};
}

}  // namespace duvev::controllers
