// The nightly master-task reconciliation: a task that looks every 30 seconds whether a night's run is due
// (in the first local hour of a new day of the month) and then sets the slippage status of every
// milestone task from its two go-live dates.
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "apps/rud-ev/controllers/base/base_controller.h"
#include "apps/rud-ev/helper/tracker.h"
#include "apps/rud-ev/models/masters.h"
#include "apps/shared/nightly_runner.h"
#include "apps/shared/store_reads.h"
#include "dalven/filter.h"
#include "dalven/query.h"
#include "toolkit/print.h"
#include "toolkit/time.h"

namespace rudev::controllers {

namespace {

using toolkit::M;
using toolkit::Value;

constexpr const char* kMasterTaskReconJob = "MASTER TASK DATA";
constexpr const char* kMasterTaskTable = "MasterTask";
constexpr int64_t kMasterTaskReconLook = 30;
constexpr int64_t kMasterTaskReconPause = 10;

// The wake of the task running on this thread (none on any other thread): its sleeps end when the base
// that started it goes.
thread_local appshared::NightlyWake* tMasterTaskReconWake = nullptr;

}  // namespace

struct BaseController::NightlyTask {
  appshared::NightlyWake wake;
  std::thread thread;
  ~NightlyTask() {
    wake.Stop();
    if (thread.joinable()) thread.join();
  }
};

toolkit::Time BaseController::MasterTaskReconNow() const {
  return MasterTaskReconClock ? MasterTaskReconClock() : toolkit::Time::Now();
}

bool BaseController::MasterTaskReconSleep(int64_t seconds) const {
  appshared::NightlyWake* wake = tMasterTaskReconWake;
  if (MasterTaskReconSleeper) return (!wake || wake->Sleep(0)) && MasterTaskReconSleeper(seconds);
  if (wake) return wake->Sleep(seconds);
  std::this_thread::sleep_for(std::chrono::seconds(seconds));
  return true;
}

void BaseController::log_scheduler(const std::string& job, const toolkit::Error& err) const {
  toolkit::Println("[ERROR SCHEDULER] ", job, " : ", err.Text());
}

void BaseController::StopMasterTaskRecon() { masterTaskRecon_.reset(); }

toolkit::Error BaseController::Reconcile_Master_Task() {
  StopMasterTaskRecon();  // a task started earlier ends first
  RUNNING_MASTER_TASK_RECON = false;
  auto task = std::make_shared<NightlyTask>();
  task->thread = std::thread([this, wake = &task->wake] {
    tMasterTaskReconWake = wake;
    RunMasterTaskReconTask();
  });
  masterTaskRecon_ = std::move(task);
  return {};
}

void BaseController::RunMasterTaskReconTask() {
  appshared::RunNightly([this] { MasterTaskReconTick(); },
                        [this](int64_t seconds) { return MasterTaskReconSleep(seconds); }, kMasterTaskReconLook);
}

bool BaseController::MasterTaskReconTick() {
  return appshared::NightlyTick(RUNNING_MASTER_TASK_RECON, RUNNING_MASTER_TASK_RECON_TIME,
                                MasterTaskReconNow().Local(), [this] { ReconcileMasterTasks(); },
                                [this](const toolkit::Error& err) { log_scheduler(kMasterTaskReconJob, err); });
}

void BaseController::ReconcileMasterTasks() {
  const toolkit::Time start = MasterTaskReconNow();
  toolkit::Println("## [START] RECONCILE_MASTER_TASK : ", start.Local().String());
  (void)MasterTaskReconSleep(kMasterTaskReconPause);
  const dalven::ConnectionPtr conn = Ctx ? Ctx->Connection : nullptr;
  if (!conn) {
    log_scheduler(kMasterTaskReconJob, toolkit::Error("No connection"));
    return;
  }
  std::vector<MasterTaskModel> tasks;
  if (toolkit::Error err = appshared::ReadAll(conn->NewQuery()->From(kMasterTaskTable), &tasks)) {
    log_scheduler(kMasterTaskReconJob, err);
    return;
  }
  for (const MasterTaskModel& task : tasks) {
    auto q = conn->NewQuery()->From(kMasterTaskTable)->Where(dalven::Eq("_id", Value(task.Id)))->Update();
    q->SetConfig(dalven::SettingUpsert, Value(false));
    toolkit::Error err =
        q->Exec(M{{"data", Value(M{{"SlippageStatus", helper::CheckingSlippageStatus(task, start)}})}});
    q->Close();
    if (err) log_scheduler(kMasterTaskReconJob, err);
  }
  toolkit::Println("## [FINISH] RECONCILE_MASTER_TASK : ", MasterTaskReconNow().Local().String());
  toolkit::Println("## [ELAPSED TIME] RECONCILE_MASTER_TASK : ",
                   toolkit::DurationText(MasterTaskReconNow().Sub(start)));
}

}  // namespace rudev::controllers
