// The adoption module's page, its tracked-initiative list and the list's workbook.
#include <optional>
#include <string>
#include <vector>

#include "apps/shared/adoption_tracking.h"
#include "apps/shared/avoid_panic.h"
#include "apps/web-cb/controllers/adoptionmodule/adoption_module_controller.h"
#include "apps/web-cb/models/access.h"
#include "toolkit/m.h"
#include "toolkit/record.h"
#include "wefta/output_type.h"
#include "wefta/web_context.h"
#include "xlsx/workbook.h"

namespace webcb::controllers {

namespace adoption_list_request {
// The list's request; the workbook reads Geography and Country of it. FromData and ToData are taken and
// not used.
struct AdoptionListRequest {
  std::string Geography;
  std::string Country;
  std::string FromData;
  std::string ToData;
  // Month texts such as "Mar-2019" that bound the go-live period. GetData turns them into dates
  // with PeriodStart and PeriodEnd.
  std::string From;
  std::string To;
};
PXQ_RECORD(webcb, AdoptionListRequest, (Geography)(Country)(FromData)(ToData)(From)(To))
}  // namespace adoption_list_request

namespace {

using adoption_list_request::AdoptionListRequest;
using toolkit::List;
using toolkit::M;
using toolkit::Value;
namespace adoption = appshared::adoption;

constexpr const char* kAdoptionAccess = "ADOPTIONMODULE";
constexpr const char* kInitiativeAccess = "INITIATIVE";
// GetData hands over both collection names, while SaveExcel reads from the initiatives' one alone.
const adoption::ListTables kTables{"Initiative", "MilestoneValue"};

// A session text: empty when missing or of another type.
std::string SessionText(wefta::WebContext& k, const char* key) {
  Value v = k.Session(key);
  return v.IsString() ? v.Str() : std::string();
}

// Turns the session's merged rights on one menu entry into the shared RightSet. When
// GetAccessStatus yields nothing, the result is a default-constructed set, so callers can test it
// without a separate failure path.
adoption::RightSet RightsOf(const BaseController& base, wefta::WebContext& k, const char* accessID) {
  std::optional<AccessibilityModel> merged = base.GetAccessStatus(k, accessID);
  return merged ? adoption::RightSetOf(*merged) : adoption::RightSet{};
}

// web-cb's workbook cell: "Global" for a global initiative, otherwise empty.
std::string GlobalOrEmpty(const M& row) { return row.Get("IsGlobal").Bool() ? "Global" : ""; }

}  // namespace

Value AdoptionModuleController::Default(wefta::WebContext& k) {
  return appshared::AvoidPanic([&]() -> Value {
    auto guard = Base->LoadBase(k);
    if (!guard) return guard.Answer;
    // Recorded only after the session gate has passed, so a refused request leaves no visit from
    // here.
    Base->PageAction(k, "Adoption Module", "Open Adoption Modul Page");
    // The template's data: the session's access to three menu entries, plus its country, which is
    // empty text when the session has none.
    M view{{"AdoptionModule", Value(Base->GetAccess(k, kAdoptionAccess))},
           {"Scorecard", Value(Base->GetAccess(k, "SCORECARD"))},
           {"Initiative", Value(Base->GetAccess(k, kInitiativeAccess))},
           {"UserCountry", Value(SessionText(k, "country"))}};
    k.Config.NoLog = true;
    k.Config.LayoutTemplate = "_layout-v2.html";
    k.Config.IncludeFiles = {"shared/sidebar.html",         "shared/initiative_summary.html",
                             "shared/initiative_chart.html", "shared/metric_upload.html",
                             "dashboard/initiative.html",    "adoptionmodule/detail.html",
                             "adoptionmodule/analysis.html"};
    k.Config.OutputType = wefta::OutputTemplate;
    return Value(view);
  });
}

Value AdoptionModuleController::GetData(wefta::WebContext& k) {
  return appshared::AvoidPanic([&]() -> Value {
    auto guard = Base->LoadBase(k);
    if (!guard) return guard.Answer;
    k.Config.OutputType = wefta::OutputJson;
    // Both members have the same type, so the order matters: adoption-module rights first,
    // initiative rights second. Swapping them would still compile.
    adoption::AdoptionRights rights{RightsOf(*Base, k, kAdoptionAccess), RightsOf(*Base, k, kInitiativeAccess)};
    AdoptionListRequest payload;
    if (auto err = k.GetPayload(&payload)) return Value(Base->ErrorResultInfo(err.Text()));
    // Lacking both rights is answered as a success with an empty list, unlike SaveExcel, which
    // returns the gate's refusal. The payload is read first, so an unreadable body gives an error
    // even to a user without rights.
    if (!rights.A.Reads() && !rights.A.Owns) return Value(Base->SetResultInfo(false, "", Value(List{})));

    // What narrows the list to this user comes from the session, never from the request: the full
    // name for ownership and the country, matched against the "Country" field.
    adoption::CandidateRules rules{adoption::ExactOwnerCondition(SessionText(k, "fullname")), "Country",
                                   SessionText(k, "country"), adoption::ScopeWaiver::IGlobalAndAEverywhere};
    adoption::TrackingRequest request{payload.Geography, payload.Country, nullptr,
                                      adoption::PeriodStart(payload.From), adoption::PeriodEnd(payload.To)};
    // Rights, rules and request go down together because nothing is filtered here afterwards; the
    // returned data is answered as it stands.
    auto [data, err] = adoption::TrackingList(Base->Ctx->Connection, kTables, rights, rules, request,
                                              adoption::StatusLines::ByInitiativeAndMetric);
    if (err) return Value(Base->ErrorResultInfo(err.Text()));
    return Value(Base->SetResultInfo(false, "", Value(data)));
  });
}

Value AdoptionModuleController::SaveExcel(wefta::WebContext& k) {
  return appshared::AvoidPanic([&]() -> Value {
    auto guard = Base->LoadBase(k);
    if (!guard) return guard.Answer;
    k.Config.OutputType = wefta::OutputJson;
    // Holding either right opens the export. The rows are then chosen by geography and country
    // alone, so an owner's workbook is not limited to owned initiatives.
    auto gate = Base->RequireRight(k, kAdoptionAccess, std::vector<Right>{Right::Read, Right::Owned});
    if (!gate) return gate.Answer;
    AdoptionListRequest payload;
    if (auto err = k.GetPayload(&payload)) return Value(Base->ErrorResultInfo(err.Text()));

    auto [rows, perr] = adoption::PipelineRows(Base->Ctx->Connection, kTables.Initiatives,
                                               adoption::TrackingPipeline({payload.Geography, payload.Country}));
    if (perr) return Value(Base->ErrorResultInfo(perr.Text()));
    xlsx::Workbook book;
    // Fills the book in place, with GlobalOrEmpty called to supply the text for a row's global
    // cell. A failure returns before anything is saved to the download folder.
    if (auto werr = adoption::AdoptionWorkbook(book, rows, payload.Geography, GlobalOrEmpty))
      return Value(Base->ErrorResultInfo(werr.Text()));
    // The answer carries just the saved workbook's name, not its content.
    auto [name, serr] = adoption::SaveAdoptionWorkbook(book, Base->DownloadPath, Base->GetCurrentUsername(k));
    if (serr) return Value(Base->ErrorResultInfo(serr.Text()));
    return Value(Base->SetResultInfo(false, "", Value(name)));
  });
}

}  // namespace webcb::controllers
