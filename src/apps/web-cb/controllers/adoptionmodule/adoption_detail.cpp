// The adoption detail: its two reads, its two saves and the monthly analysis of one metric, over the
// business applications' shared adoption detail (apps/shared/adoption_detail.h, adoption_save.h) with
// web-cb's records and collections.
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "apps/shared/adoption_detail.h"
#include "apps/shared/adoption_save.h"
#include "apps/shared/adoption_tracking.h"
#include "apps/shared/avoid_panic.h"
#include "apps/shared/initiative_lock.h"
#include "apps/shared/store_reads.h"
#include "apps/web-cb/controllers/adoptionmodule/adoption_module_controller.h"
#include "apps/web-cb/helper/log.h"
#include "apps/web-cb/models/access.h"
#include "apps/web-cb/models/initiative.h"
#include "apps/web-cb/models/masters.h"
#include "dalven/filter.h"
#include "toolkit/m.h"
#include "toolkit/record.h"
#include "wefta/output_type.h"
#include "wefta/web_context.h"

namespace webcb::controllers {

namespace adoption_detail_request {
struct AdoptionDetailRequest {
  std::string InitiativeId;
  int64_t Year = 0;
  std::string MetricId;
};
PXQ_RECORD(webcb, AdoptionDetailRequest, (InitiativeId)(Year)(MetricId))
struct AdoptionAnalysisRequest {
  std::string InitiativeId;
  int64_t Year = 0;
  std::string Country;
  std::string MetricID;
};
PXQ_RECORD(webcb, AdoptionAnalysisRequest, (InitiativeId)(Year)(Country)(MetricID))
// Both saves' request; the older one has no "Year".
struct AdoptionSaveRequest {
  std::string InitiativeId;
  int64_t Year = 0;
  toolkit::Value MetricData;
};
PXQ_RECORD(webcb, AdoptionSaveRequest, (InitiativeId)(Year)(MetricData))
}  // namespace adoption_detail_request

namespace {

using namespace adoption_detail_request;
using toolkit::List;
using toolkit::M;
using toolkit::Value;
namespace adoption = appshared::adoption;

using Row = webcb::MilestoneValueModel;
const adoption::DetailTables kDetailTables{"Initiative", "MilestoneValue", "Region"};
constexpr const char* kAdoptionRights = "ADOPTIONMODULE";

// The session's "fullname"; empty when missing or not a text.
std::string SessionFullName(wefta::WebContext& k) {
  Value v = k.Session("fullname");
  return v.IsString() ? v.Str() : std::string();
}

// The list holds the name as a whole element.
bool ListsName(const toolkit::NullableList<std::string>& people, const std::string& name) {
  for (const auto& p : people)
    if (p == name) return true;
  return false;
}

// Whether the session may change the initiative's adoption records: Update on "ADOPTIONMODULE", or
// Owned on it with the session's full name one of the initiative's project managers, accountable
// executives or technology leads (of any of its documents). A failed read gives no right.
bool MaySave(const BaseController& base, wefta::WebContext& k, const std::string& initiativeId) {
  std::optional<AccessibilityModel> rights = base.GetAccessStatus(k, kAdoptionRights);
  if (!rights) return false;
  const adoption::RightSet set = adoption::RightSetOf(*rights);
  if (set.Updates) return true;
  const std::string fullName = SessionFullName(k);
  if (!set.Owns || fullName.empty()) return false;
  std::vector<webcb::InitiativeModel> docs;
  if (appshared::ReadAll(base.Ctx->Connection->NewQuery()->From("Initiative")->Where(
                             dalven::Eq("InitiativeID", initiativeId)),
                         &docs))
    return false;
  for (const auto& d : docs)
    if (ListsName(d.ProjectManager, fullName) || ListsName(d.AccountableExecutive, fullName) ||
        ListsName(d.TechnologyLead, fullName))
      return true;
  return false;
}

void SaveLog(const std::string& line) { webcb::helper::Log()->Warning(line); }

// The three reads: the output type, the session gate, Read or Owned on "ADOPTIONMODULE", the payload,
// then the read's answer or its error.
template <class Request, class Body>
Value ReadAdoption(const BaseController& base, wefta::WebContext& k, const Body& body) {
  return appshared::AvoidPanic([&]() -> Value {
    k.Config.OutputType = wefta::OutputJson;
    auto guard = base.LoadBase(k);
    if (!guard) return guard.Answer;
    k.Config.OutputType = wefta::OutputJson;
    auto gate = base.RequireRight(k, kAdoptionRights, std::vector<Right>{Right::Read, Right::Owned});
    if (!gate) return gate.Answer;
    Request payload;
    if (auto err = k.GetPayload(&payload)) return Value(base.ErrorResultInfo(err.Text()));
    auto [data, err] = body(payload);
    if (err) return Value(base.ErrorResultInfo(err.Text()));
    return Value(base.SetResultInfo(false, "", data));
  });
}

// Both saves: the session gate, the payload checked whole, the initiative's lock, the rights under it,
// then the write of the year (`old`: of every year).
Value SaveAdoption(const BaseController& base, wefta::WebContext& k, bool old) {
  return appshared::AvoidPanic([&]() -> Value {
    auto guard = base.LoadBase(k);
    if (!guard) return guard.Answer;
    k.Config.OutputType = wefta::OutputJson;
    AdoptionSaveRequest payload;
    if (auto err = k.GetPayload(&payload)) return Value(base.ErrorResultInfo(err.Text()));
    auto [posted, shape] = adoption::PostedMetrics(payload.MetricData, old);
    if (!shape.empty()) return Value(base.ErrorResultInfo(shape));
    auto plan = adoption::ReadSavePlan<Row>(posted, old, base.GetCurrentUser(k), webcb::NewMilestoneValue);
    if (!plan.error.empty()) return Value(base.ErrorResultInfo(plan.error));
    appshared::InitiativeLock serial(base.APP_NAME, payload.InitiativeId);
    if (!MaySave(base, k, payload.InitiativeId)) return Value(base.ErrorResultInfo("Access denied"));
    auto [saved, err] =
        old ? adoption::SaveEveryYear<Row>(base.Ctx->Connection, "MilestoneValue", payload.InitiativeId, plan, SaveLog)
            : adoption::SaveYear<Row>(base.Ctx->Connection, "MilestoneValue", payload.InitiativeId, payload.Year, plan,
                                      SaveLog);
    if (err) return Value(base.ErrorResultInfo(err.Text()));
    return Value(base.SetResultInfo(false, "", Value(saved)));
  });
}

}  // namespace

Value AdoptionModuleController::GetDataDetail(wefta::WebContext& k) {
  return ReadAdoption<AdoptionDetailRequest>(*Base, k, [&](const AdoptionDetailRequest& p) {
    auto [metrics, err] = adoption::DetailOfEveryMetric<Row, webcb::InitiativeModel, webcb::RegionModel>(
        Base->Ctx->Connection, kDetailTables, p.InitiativeId, p.Year);
    return std::pair<Value, toolkit::Error>{Value(metrics), err};
  });
}

Value AdoptionModuleController::GetDataDetailOld(wefta::WebContext& k) {
  return ReadAdoption<AdoptionDetailRequest>(*Base, k, [&](const AdoptionDetailRequest& p) {
    auto [data, err] = adoption::DetailOfOneMetric<Row, webcb::InitiativeModel, webcb::RegionModel>(
        Base->Ctx->Connection, kDetailTables, p.InitiativeId, p.Year, p.MetricId);
    return std::pair<Value, toolkit::Error>{Value(data), err};
  });
}

Value AdoptionModuleController::GetAnalysisData(wefta::WebContext& k) {
  return ReadAdoption<AdoptionAnalysisRequest>(*Base, k, [&](const AdoptionAnalysisRequest& p) {
    auto [data, err] = adoption::Analysis<Row, webcb::InitiativeModel, webcb::RegionModel>(
        Base->Ctx->Connection, kDetailTables, adoption::AnalysisRequest{p.InitiativeId, p.Year, p.Country, p.MetricID});
    return std::pair<Value, toolkit::Error>{Value(data), err};
  });
}

Value AdoptionModuleController::SaveDetail(wefta::WebContext& k) { return SaveAdoption(*Base, k, false); }

Value AdoptionModuleController::SaveDetailOld(wefta::WebContext& k) { return SaveAdoption(*Base, k, true); }

}  // namespace webcb::controllers
