// The adoption tracking list and its workbook.
#include <string>
#include <vector>

#include "apps/duv-ev/controllers/adoption/adoption_rights.h"
#include "apps/duv-ev/controllers/adoption/adoption_tracking.h"
#include "apps/duv-ev/controllers/adoption/adoption_module_controller.h"
#include "apps/duv-ev/controllers/base/session_values.h"
#include "apps/duv-ev/controllers/base/store_reads.h"
#include "dalven/filter.h"
#include "dalven/query.h"
#include "toolkit/m.h"
#include "toolkit/record.h"
#include "xlsx/workbook.h"
#include "wefta/output_type.h"
#include "wefta/web_context.h"

namespace duvev::controllers {

namespace adoption_list_request {
// The body of both handlers below. They take the geography and the country from it, while the page
// key they use comes from Base->PageKey(k).
struct AdoptionListRequest {
  std::string Geography;
  std::string Country;
  std::string Key;
};
PXQ_RECORD(controllers, AdoptionListRequest, (Geography)(Country)(Key))
}  // namespace adoption_list_request

namespace {

using adoption_list_request::AdoptionListRequest;
using toolkit::List;
using toolkit::M;
using toolkit::Value;

// Base names only: AppTableName joins them with the request's page key, so each hosted
// application's list reads its own tables.
constexpr const char* kListInitiative = "Initiative";
constexpr const char* kListMilestoneValue = "MilestoneValue";

}  // namespace

// Rights are read before the connection is opened, so a user without any leaves early. Returned
// errors become a ResultInfo here; a throw, such as TrackingList's on an initiative without a text
// InitiativeID, leaves the lambda and reaches AvoidPanic.
Value AdoptionModuleController::GetData(wefta::WebContext& k) {
  return AvoidPanic([&]() -> Value {
    auto guard = Base->LoadBase(k);
    if (!guard) return guard.Answer;
    // Set before the payload is read, so the error answers below go out in the same format as the
    // data.
    k.Config.OutputType = wefta::OutputJson;
    AdoptionListRequest payload;
    if (auto err = k.GetPayload(&payload)) return Value(Base->ErrorResultInfo(err.Text()));

    auto [rights, rerr] = adoption::ReadAdoptionRights(*Base, k);
    if (rerr) return Value(Base->ErrorResultInfo(rerr.Text()));
    // Having no rights is not an error here: the answer has the same form as a success, but its
    // data is an empty list, not the map with "Sources" that TrackingList gives.
    if (!rights.A.Reads() && !rights.A.Owns) return Value(Base->SetResultInfo(false, "", Value(List{})));

    adoption::ListUser user;
    // A missing session value becomes the empty text. For the name this matters: OwnerCondition
    // turns an empty name into a condition that matches no initiative.
    user.FullName = detail::SessionText(k, "fullname").value_or(std::string());
    user.Region = detail::SessionText(k, "region").value_or(std::string());

    auto [conn, cerr] = Base->PrepareConnection();
    if (cerr) return Value(Base->UserMessage(cerr.Text()));
    // Declared once the connection is known to be good, so that every later return, and a throw
    // too, runs its destructor.
    ConnectionCloser closer{conn};
    const std::string key = Base->PageKey(k).value_or("");
    adoption::ListTables tables{Base->AppTableName(key, kListInitiative), Base->AppTableName(key, kListMilestoneValue)};
    auto [data, err] = adoption::TrackingList(conn, tables, rights, user, payload.Geography, payload.Country);
    if (err) return Value(Base->ErrorResultInfo(err.Text()));
    return Value(Base->SetResultInfo(false, "", Value(data)));
  });
}

// Unlike GetData, this builds no owner or region condition, so two users who pass the gate with
// the same selectors get the same rows.
Value AdoptionModuleController::SaveExcel(wefta::WebContext& k) {
  return AvoidPanic([&]() -> Value {
    auto guard = Base->LoadBase(k);
    if (!guard) return guard.Answer;
    k.Config.OutputType = wefta::OutputJson;
    // A user with neither right gets the gate's refusal, where GetData would answer an empty list.
    auto gate = Base->RequireRight(k, "ADOPTIONMODULE", std::vector<Right>{Right::Read, Right::Owned});
    if (!gate) return gate.Answer;
    AdoptionListRequest payload;
    if (auto err = k.GetPayload(&payload)) return Value(Base->ErrorResultInfo(err.Text()));

    auto [conn, cerr] = Base->PrepareConnection();
    if (cerr) return Value(Base->UserMessage(cerr.Text()));
    ConnectionCloser closer{conn};
    const std::string table = Base->AppTableName(Base->PageKey(k).value_or(""), kListInitiative);
    // The null third member stands where a further condition could go. Only the initiative table
    // is passed, so no metric statuses are queried separately.
    auto [rows, perr] =
        adoption::PipelineRows(conn, table, adoption::TrackingPipeline({payload.Geography, payload.Country, nullptr}));
    if (perr) return Value(Base->ErrorResultInfo(perr.Text()));

    xlsx::Workbook book;
    if (auto werr = appshared::adoption::AdoptionWorkbook(book, rows, payload.Geography, adoption::GeographyCell))
      return Value(Base->ErrorResultInfo(werr.Text()));
    // Reached only with a filled workbook; the answer carries the name of the file, not its
    // content.
    auto [name, saveErr] = appshared::adoption::SaveAdoptionWorkbook(book, Base->DownloadPath, Base->GetCurrentUsername(k));
    if (saveErr) return Value(Base->ErrorResultInfo(saveErr.Text()));
    return Value(Base->SetResultInfo(false, "", Value(name)));
  });
}

}  // namespace duvev::controllers
