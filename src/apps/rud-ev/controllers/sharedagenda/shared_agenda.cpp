// rud-ev's shared agenda: the tree of categories, drivers and items, and the replacement of the whole
// agenda by the posted list.
#include <mutex>
#include <string>
#include <vector>

#include "apps/rud-ev/controllers/sharedagenda/shared_agenda_controller.h"
#include "apps/rud-ev/models/masters.h"
#include "apps/rud-ev/models/scorecard.h"
#include "apps/shared/agenda_audit.h"
#include "apps/shared/agenda_tree.h"
#include "apps/shared/write_body.h"
#include "toolkit/object_id.h"
#include "toolkit/record.h"
#include "wefta/output_type.h"
#include "wefta/web_context.h"

namespace rudev::controllers {

namespace {

using toolkit::Value;

// The body Save decodes through GetPayload; its list holds the complete new agenda, not changes to
// the old one.
struct SharedAgendaParam {
  std::vector<rudev::SharedAgendaModel> SharedAgendaList;
};
PXQ_RECORD(controllers, SharedAgendaParam, (SharedAgendaList))

constexpr const char* kAgendaAccess = "RBSCORECARD";

}  // namespace

Value SharedAgendaController::GetData(wefta::WebContext& k) {
  return Base->AvoidPanic([&]() -> Value {
    auto guard = Base->LoadBase(k);
    if (!guard) return guard.Answer;
    k.Config.OutputType = wefta::OutputJson;
    // Reading takes any rud-ev role, while Save asks for a right of its own.
    if (!Base->IsUser(k)) return Value(Base->ErrorResultInfo(kAccessDenied));
    auto [conn, cerr] = Base->PrepareConnection();
    if (cerr) return Value(Base->ErrorResultInfo(cerr.Text()));
    auto [tree, err] = appshared::AgendaTree<rudev::BusinessDriverL1Model, rudev::SummaryBusinessDriverModel,
                                             rudev::SharedAgendaModel>(
        conn, [](const rudev::BusinessDriverL1Model& c, const rudev::SummaryBusinessDriverModel& d) {
          rudev::SharedAgendaModel item;
          // The id is made anew on each read, since the item is not stored; a page cannot use it
          // to find the item again later.
          item.Id = toolkit::ObjectId::New();
          item.SCId = c.Idx;
          item.SCName = c.Name;
          item.BDId = d.Idx;
          item.Leads = rudev::NullableList<std::string>::Empty();
          return item;
        });
    // Closed before err is looked at, so the connection is released whether or not the tree could
    // be read.
    conn->Close();
    if (err) return Value(Base->ErrorResultInfo(err.Text()));
    return Value(Base->SetResultInfo(false, "", Value(tree)));
  });
}

Value SharedAgendaController::Save(wefta::WebContext& k) {
  return Base->AvoidPanic([&]() -> Value {
    auto guard = Base->LoadBase(k);
    if (!guard) return guard.Answer;
    k.Config.OutputType = wefta::OutputJson;
    auto gate = Base->RequireRight(k, kAgendaAccess, Right::Update);
    if (!gate) return gate.Answer;
    // The whole agenda is replaced by the posted list: a body without it empties nothing.
    if (std::string fault = appshared::AgendaSaveFault(k.JsonBody()); !fault.empty())
      return Value(Base->ErrorResultInfo(fault));
    // Decoded after the check on the raw body, because an absent list and an empty one would look
    // the same in req.
    SharedAgendaParam req;
    if (auto err = k.GetPayload(&req)) return Value(Base->ErrorResultInfo(err.Text()));
    // This is the connection of the shared context, not one opened for the request, so Save does
    // not close it.
    const dalven::ConnectionPtr conn = Base->Ctx ? Base->Ctx->Connection : nullptr;
    if (!conn) return Value(Base->ErrorResultInfo("No connection"));
    // Held until the route returns, so two saves in this process cannot interleave their removal
    // and insertion. Taking it after the checks keeps a refused request from waiting.
    std::lock_guard<std::mutex> turn(appshared::AgendaSaveLock());
    std::vector<rudev::SharedAgendaModel> previous;
    if (auto err = appshared::ReplaceAgenda(conn, req.SharedAgendaList, Base->GetCurrentUsername(k), &previous))
      return Value(Base->ErrorResultInfo(err.Text()));
    // The answer carries no data; a page that needs the new ids has to call GetData again.
    return Value(Base->SetResultInfo(false, "", Value()));
  });
}

}  // namespace rudev::controllers
