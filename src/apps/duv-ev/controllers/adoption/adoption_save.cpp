// The adoption detail saves. A request is checked whole before anything is written; the new rows are
// saved first and the rows they replace removed only once all are saved; a failure part-way puts back
// the rows as they were before the request. Saves of one initiative run one at a time in the process.
#include <array>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "apps/duv-ev/controllers/adoption/adoption_detail.h"
#include "apps/shared/adoption_save.h"
#include "apps/duv-ev/controllers/adoption/adoption_module_controller.h"
#include "apps/duv-ev/controllers/base/standard_log.h"
#include "apps/duv-ev/controllers/base/store_reads.h"
#include "dalven/filter.h"
#include "dalven/query.h"
#include "toolkit/convert.h"
#include "toolkit/m.h"
#include "toolkit/print.h"
#include "toolkit/random.h"
#include "toolkit/record.h"
#include "toolkit/text_case.h"
#include "toolkit/time.h"
#include "wefta/output_type.h"
#include "wefta/web_context.h"

namespace duvev::controllers {

namespace adoption_save_request {
struct AdoptionSaveRequest {
  // Kept as a raw value because the two saves post different shapes: a list of metrics here, a map
  // keyed by name in the old request. PostedMetrics brings both to one form.
  toolkit::Value MetricData;
  std::string InitiativeId;
  int64_t Year = 0;
  std::string Key;
  // Optional: the changes the page says were made, used for the audit rows and not for the rows
  // stored.
  toolkit::Value Report;
};
PXQ_RECORD(controllers, AdoptionSaveRequest, (MetricData)(InitiativeId)(Year)(Key)(Report))
struct AdoptionSaveOldRequest {
  toolkit::Value MetricData;
  std::string InitiativeId;
  std::string Key;
};
PXQ_RECORD(controllers, AdoptionSaveOldRequest, (MetricData)(InitiativeId)(Key))
}  // namespace adoption_save_request

namespace {

// The limit itself is allowed: 10000 changes pass and 10001 refuse the whole request.
constexpr size_t kMaxReportedChanges = 10000;


using adoption_save_request::AdoptionSaveOldRequest;
using adoption_save_request::AdoptionSaveRequest;
using appshared::adoption::LenientText;
using duvev::MilestoneValueModel;
using toolkit::List;
using toolkit::M;
using toolkit::Value;

// The same base name the tracking list reads its statuses under, so a save shows in the next
// GetData.
constexpr const char* kSaveTable = "MilestoneValue";

// Saves of one initiative run one at a time (the lock of its stripe).
std::mutex& InitiativeLock(const std::string& table, const std::string& initiativeId) {
  // A function-local static is built once, even when first calls race, and is shared by both save
  // handlers. It guards within this process only.
  static std::array<std::mutex, 64> stripes;
  // The line break keeps the pairs "ab", "c" and "a", "bc" from giving the same text. A hash of
  // 130 picks stripe 130 % 64 = 2. Different initiatives may share a stripe and then merely wait
  // for each other; the same table and initiative always meet on one mutex. A handler must not
  // take a second stripe while holding one, as two requests could then block each other.
  return stripes[std::hash<std::string>()(table + "\n" + initiativeId) % stripes.size()];
}

// Binds the shared plan reader to this application's row model and its constructor function.
// Problems come back as text in the plan's error, so callers must test it before saving.
appshared::adoption::SavePlan<MilestoneValueModel> ReadPlan(const std::vector<std::pair<std::string, Value>>& posted,
                                                            bool old, const std::string& user) {
  return appshared::adoption::ReadSavePlan<MilestoneValueModel>(posted, old, user, duvev::NewMilestoneValue);
}

}  // namespace

// The steps run from cheap to costly: right, body, shape, report, plan, and only then table,
// connection and lock. Everything that can refuse the request for its content therefore does so
// before the store is touched.
Value AdoptionModuleController::SaveDetail(wefta::WebContext& k) {
  return AvoidPanic([&]() -> Value {
    auto guard = Base->LoadBase(k);
    if (!guard) return guard.Answer;
    k.Config.OutputType = wefta::OutputJson;
    auto gate = Base->RequireRight(k, "ADOPTIONMODULE", Right::Update);
    if (!gate) return gate.Answer;
    AdoptionSaveRequest payload;
    if (auto err = k.GetPayload(&payload)) return Value(Base->ErrorResultInfo(err.Text()));

    // An empty shape text means the posted metrics could be read; otherwise it is the message for
    // the user. The flag false selects the list form.
    auto [posted, shape] = appshared::adoption::PostedMetrics(payload.MetricData, false);
    if (!shape.empty()) return Value(Base->ErrorResultInfo(shape));
    std::vector<M> changes;
    // An absent report, a null one and an empty list all leave no changes, and the save goes ahead
    // without audit rows.
    if (!payload.Report.IsAbsent() && !payload.Report.IsNil()) {
      if (!payload.Report.IsList()) return Value(Base->ErrorResultInfo("\"Report\" must be a list of changes"));
      // One audit row a change: no more changes than the page's cells can make.
      if (payload.Report.Items().size() > kMaxReportedChanges)
        return Value(Base->ErrorResultInfo("\"Report\" holds more than " + std::to_string(kMaxReportedChanges) +
                                           " changes"));
      // Collected before the save, so one malformed entry stops the request while nothing has been
      // written yet.
      for (const auto& c : payload.Report.Items()) {
        if (!c.IsMap()) return Value(Base->ErrorResultInfo("every entry of \"Report\" must be an object"));
        changes.push_back(c.AsM());
      }
    }
    auto plan = ReadPlan(posted, false, Base->GetCurrentUser(k));
    if (!plan.error.empty()) return Value(Base->ErrorResultInfo(plan.error));

    auto [table, terr] = Base->AppTableNameForWrite(Base->PageKey(k).value_or(""), kSaveTable);
    if (terr) return Value(Base->ErrorResultInfo(terr.Text()));
    auto [conn, cerr] = Base->PrepareConnection();
    if (cerr) return Value(Base->UserMessage(cerr.Text()));
    ConnectionCloser closer{conn};
    // Taken after the connection, so a waiting request already holds one. Being declared after the
    // closer, the lock is released first. It lasts to the end of the lambda and so covers the
    // audit calls as well.
    std::lock_guard<std::mutex> serial(InitiativeLock(table, payload.InitiativeId));
    const std::string& initiative = payload.InitiativeId;

    auto [saved, serr] = appshared::adoption::SaveYear(conn, table, initiative, payload.Year, plan, StandardLog);
    if (serr) return Value(Base->ErrorResultInfo(serr.Text()));

    // Runs only after the save has succeeded, so a failed save records no changes. The texts are
    // those the page reported, not a comparison with the replaced rows.
    for (const auto& c : changes)
      Base->Action(k, "Adoption Module", "Update Data", LenientText(c, "Whatchanged"), LenientText(c, "OldValue"),
                   LenientText(c, "NewValue"), "", "");
    return Value(Base->SetResultInfo(false, "", Value(saved)));
  });
}

// Follows the order of SaveDetail, but has no year and no report: the plan's rows replace those of
// every year, and no audit row is written per change.
Value AdoptionModuleController::SaveDetailOld(wefta::WebContext& k) {
  return AvoidPanic([&]() -> Value {
    auto guard = Base->LoadBase(k);
    if (!guard) return guard.Answer;
    k.Config.OutputType = wefta::OutputJson;
    auto gate = Base->RequireRight(k, "ADOPTIONMODULE", Right::Update);
    if (!gate) return gate.Answer;
    AdoptionSaveOldRequest payload;
    if (auto err = k.GetPayload(&payload)) return Value(Base->ErrorResultInfo(err.Text()));

    auto [posted, shape] = appshared::adoption::PostedMetrics(payload.MetricData, true);
    if (!shape.empty()) return Value(Base->ErrorResultInfo(shape));
    auto plan = ReadPlan(posted, true, Base->GetCurrentUser(k));
    if (!plan.error.empty()) return Value(Base->ErrorResultInfo(plan.error));

    auto [table, terr] = Base->AppTableNameForWrite(Base->PageKey(k).value_or(""), kSaveTable);
    if (terr) return Value(Base->ErrorResultInfo(terr.Text()));
    auto [conn, cerr] = Base->PrepareConnection();
    if (cerr) return Value(Base->UserMessage(cerr.Text()));
    ConnectionCloser closer{conn};
    // The key is built as in SaveDetail, so the two routes also exclude each other on one
    // initiative.
    std::lock_guard<std::mutex> serial(InitiativeLock(table, payload.InitiativeId));

    auto [saved, serr] = appshared::adoption::SaveEveryYear(conn, table, payload.InitiativeId, plan, StandardLog);
    if (serr) return Value(Base->ErrorResultInfo(serr.Text()));
    return Value(Base->SetResultInfo(false, "", Value(saved)));
  });
}

}  // namespace duvev::controllers
