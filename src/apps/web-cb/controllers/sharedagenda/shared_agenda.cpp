// The shared agenda panel of web-cb: its categories, drivers and items (GetData) and the replacement
// of the whole agenda by the posted list with its audit entries (Save).
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "apps/shared/agenda_audit.h"
#include "apps/shared/agenda_tree.h"
#include "apps/shared/avoid_panic.h"
#include "apps/shared/store_reads.h"
#include "apps/shared/write_body.h"
#include "apps/web-cb/controllers/sharedagenda/shared_agenda_controller.h"
#include "apps/web-cb/models/scorecard.h"
#include "dalven/filter.h"
#include "dalven/query.h"
#include "toolkit/m.h"
#include "toolkit/object_id.h"
#include "toolkit/record.h"
#include "toolkit/time.h"
#include "wefta/output_type.h"
#include "wefta/web_context.h"

namespace webcb::controllers {

namespace {

using toolkit::M;
using toolkit::Value;

// The list's member name doubles as the payload key, so renaming it changes what clients must
// post.
struct SharedAgendaSaveRequest {
  std::vector<webcb::SharedAgendaModel> SharedAgendaList;
};
PXQ_RECORD(controllers, SharedAgendaSaveRequest, (SharedAgendaList))

}  // namespace

// The session check comes before the output type is set, so a refused request is answered just as
// the guard decides.
toolkit::Value SharedAgendaController::GetData(wefta::WebContext& k) {
  return appshared::AvoidPanic([&]() -> toolkit::Value {
    auto guard = Base->LoadBase(k);
    if (!guard) return guard.Answer;
    k.Config.OutputType = wefta::OutputJson;
    const dalven::ConnectionPtr conn = Base->Ctx ? Base->Ctx->Connection : nullptr;
    if (!conn) return Value(Base->ErrorResultInfo("No connection"));
    auto [out, err] = appshared::AgendaTree<webcb::BusinessDriverL1Model, webcb::SummaryBusinessDriverModel,
                                            webcb::SharedAgendaModel>(
        conn, [](const webcb::BusinessDriverL1Model& c, const webcb::SummaryBusinessDriverModel& d) {
          // Stands in for a driver without items. It takes its category from c and its driver from
          // d, so the panel can place it like a stored item.
          webcb::SharedAgendaModel placeholder = webcb::NewSharedAgendaModel();
          placeholder.SCId = c.Idx;
          placeholder.SCName = c.Name;
          placeholder.BDId = d.Idx;
          // An explicit empty list, not a null one, so readers of the answer find a list here too.
          placeholder.Leads = webcb::NullableList<std::string>::Empty();
          placeholder.Seq = -1;
          return placeholder;
        });
    if (err) return Value(Base->ErrorResultInfo(err.Text()));
    return Value(Base->SetResultInfo(false, "", Value(out)));
  });
}

// The checks run from session to right to body to connection, and each returns its own answer, so
// nothing is written until all have passed.
toolkit::Value SharedAgendaController::Save(wefta::WebContext& k) {
  return appshared::AvoidPanic([&]() -> toolkit::Value {
    auto guard = Base->LoadBase(k);
    if (!guard) return guard.Answer;
    k.Config.OutputType = wefta::OutputJson;
    auto gate = Base->RequireRight(k, "SHAREDAGENDA", Right::Update);
    if (!gate) return gate.Answer;
    // The whole agenda is replaced by the posted list: a body without it empties nothing.
    if (std::string fault = appshared::AgendaSaveFault(k.JsonBody()); !fault.empty())
      return Value(Base->ErrorResultInfo(fault));
    SharedAgendaSaveRequest req;
    if (auto err = k.GetPayload(&req)) return Value(Base->ErrorResultInfo(err.Text()));
    const dalven::ConnectionPtr conn = Base->Ctx ? Base->Ctx->Connection : nullptr;
    if (!conn) return Value(Base->ErrorResultInfo("No connection"));
    // Held until the handler returns, so the audit below is finished before another save can
    // replace the agenda it describes.
    std::lock_guard<std::mutex> turn(appshared::AgendaSaveLock());
    std::vector<webcb::SharedAgendaModel> previous;
    if (auto err = appshared::ReplaceAgenda(conn, req.SharedAgendaList, Base->GetCurrentUsername(k), &previous))
      return Value(Base->ErrorResultInfo(err.Text()));
    // The map points into previous, which must therefore stay unchanged while the audit runs. If
    // several stored items share a driver, the last one is the one compared.
    std::map<std::string, const webcb::SharedAgendaModel*> byDriver;
    for (const auto& p : previous) byDriver[p.BDId] = &p;
    std::set<std::string> postedDrivers;
    for (const auto& item : req.SharedAgendaList) postedDrivers.insert(item.BDId);

    // The audit of what changed: each posted item against the stored item of its driver, each stored
    // driver the post leaves out as emptied.
    const appshared::AgendaAuditTexts texts{"Shared Agenda", "Update Shared Agenda", "Shared Agenda Drivers"};
    // Binds the request and leaves the last two arguments of Action empty, so the audit helper
    // needs to know nothing of the controller.
    auto write = [&](const std::string& module, const std::string& action, const std::string& label,
                     const std::string& oldValue, const std::string& newValue) {
      Base->Action(k, module, action, label, oldValue, newValue, "", "");
    };
    int written = 0;
    // A blank item to compare with when a driver had nothing stored, so all its filled fields
    // count as new.
    static const webcb::SharedAgendaModel kNone;
    // With D1 and D2 stored and D2 and D3 posted, this loop compares D2 with its stored item and
    // D3 with the blank one; the loop after it reports D1 as emptied. Two posted items of one
    // driver are both compared with the same stored item.
    for (const auto& item : req.SharedAgendaList) {
      auto it = byDriver.find(item.BDId);
      const webcb::SharedAgendaModel& before = it == byDriver.end() ? kNone : *it->second;
      written += appshared::AuditAgendaItem({before.Name, before.Leads, before.RAG}, {item.Name, item.Leads, item.RAG},
                                            texts, write);
    }
    for (const auto& [driver, before] : byDriver)
      if (!postedDrivers.count(driver))
        written += appshared::AuditAgendaItem({before->Name, before->Leads, before->RAG}, {}, texts, write);
    // The closing entry depends on the sum of both loops, so saving an unchanged agenda adds no
    // summary to the audit.
    if (written > 0) Base->Action(k, "Shared Agenda", "Save Changes for Shared Agenda", "", "", "", "", "");
    return Value(Base->SetResultInfo(false, "", Value()));
  });
}

}  // namespace webcb::controllers
