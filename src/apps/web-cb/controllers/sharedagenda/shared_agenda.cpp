// The shared agenda panel of web-cb: its categories, drivers and items (GetData) and the replacement
// of the whole agenda by the posted list with its audit entries (Save).
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "apps/shared/agenda_audit.h"
#include "apps/shared/avoid_panic.h"
#include "apps/shared/store_reads.h"
#include "apps/web-cb/controllers/sharedagenda/shared_agenda_controller.h"
#include "apps/web-cb/models/scorecard.h"
#include "dalven/filter.h"
#include "dalven/query.h"
#include "toolkit/m.h"
#include "toolkit/object_id.h"
#include "toolkit/record.h"
#include "toolkit/time.h"
#include "wefta/output_type.h"

namespace webcb::controllers {

namespace {

using toolkit::M;
using toolkit::Value;

struct SharedAgendaSaveRequest {
  std::vector<webcb::SharedAgendaModel> SharedAgendaList;
};
PXQ_RECORD(controllers, SharedAgendaSaveRequest, (SharedAgendaList))

const char* const kAgendaItems = "SharedAgenda";

// One save of the agenda at a time.
std::mutex& SharedAgendaSaveLock() {
  static std::mutex lock;
  return lock;
}

// Removes the stored items of the ids; the first failure.
toolkit::Error DeleteAgendaItems(const dalven::ConnectionPtr& conn, const toolkit::List& ids) {
  if (ids.empty()) return {};
  auto del = conn->NewQuery()->From(kAgendaItems)->Where({dalven::InList("_id", ids)})->Delete();
  toolkit::Error err = del->Exec(M());
  del->Close();
  return err;
}

}  // namespace

toolkit::Value SharedAgendaController::GetData(wefta::WebContext& k) {
  return appshared::AvoidPanic([&]() -> toolkit::Value {
    auto guard = Base->LoadBase(k);
    if (!guard) return guard.Answer;
    k.Config.OutputType = wefta::OutputJson;
    const dalven::ConnectionPtr conn = Base->Ctx ? Base->Ctx->Connection : nullptr;
    if (!conn) return Value(Base->ErrorResultInfo("No connection"));
    std::vector<webcb::BusinessDriverL1Model> categories;
    if (auto err = appshared::ReadAll(
            conn->NewQuery()->From("BusinessDriverL1")->Where({dalven::Ne("idx", "TBD3")})->Order("seq"), &categories))
      return Value(Base->ErrorResultInfo(err.Text()));
    toolkit::List out;
    for (const auto& c : categories) {
      std::vector<webcb::SummaryBusinessDriverModel> drivers;
      if (auto err = appshared::ReadAll(conn->NewQuery()
                                            ->From("SummaryBusinessDriver")
                                            ->Where({dalven::Eq("parentid", c.Idx)})
                                            ->Order("Seq"),
                                        &drivers))
        return Value(Base->ErrorResultInfo(err.Text()));
      if (drivers.empty()) continue;
      std::vector<webcb::SharedAgendaModel> items;
      if (auto err = appshared::ReadAll(conn->NewQuery()->From(kAgendaItems)->Where({dalven::Eq("scid", c.Idx)}), &items))
        return Value(Base->ErrorResultInfo(err.Text()));
      toolkit::List grouped;
      for (const auto& d : drivers) {
        bool any = false;
        for (const auto& item : items) {
          if (item.BDId != d.Idx) continue;
          grouped.push_back(Value(item));
          any = true;
        }
        if (any) continue;
        webcb::SharedAgendaModel placeholder = webcb::NewSharedAgendaModel();
        placeholder.SCId = c.Idx;
        placeholder.SCName = c.Name;
        placeholder.BDId = d.Idx;
        placeholder.Leads = webcb::NullableList<std::string>::Empty();
        placeholder.Seq = -1;
        grouped.push_back(Value(placeholder));
      }
      M entry;
      if (auto err = toolkit::StructToM(Value(&c), &entry)) return Value(Base->ErrorResultInfo(err.Text()));
      entry.Set("BusinessDriverList", Value(drivers));
      entry.Set("SharedAgendaDrivers", Value(grouped));
      out.push_back(Value(entry));
    }
    return Value(Base->SetResultInfo(false, "", Value(out)));
  });
}

toolkit::Value SharedAgendaController::Save(wefta::WebContext& k) {
  return appshared::AvoidPanic([&]() -> toolkit::Value {
    auto guard = Base->LoadBase(k);
    if (!guard) return guard.Answer;
    k.Config.OutputType = wefta::OutputJson;
    auto gate = Base->RequireRight(k, "SHAREDAGENDA", Right::Update);
    if (!gate) return gate.Answer;
    SharedAgendaSaveRequest req;
    if (auto err = k.GetPayload(&req)) return Value(Base->ErrorResultInfo(err.Text()));
    const dalven::ConnectionPtr conn = Base->Ctx ? Base->Ctx->Connection : nullptr;
    if (!conn) return Value(Base->ErrorResultInfo("No connection"));
    std::lock_guard<std::mutex> turn(SharedAgendaSaveLock());

    std::vector<webcb::SharedAgendaModel> previous;
    if (auto err = appshared::ReadAll(conn->NewQuery()->From(kAgendaItems), &previous))
      return Value(Base->ErrorResultInfo(err.Text()));
    std::map<std::string, const webcb::SharedAgendaModel*> byDriver;
    toolkit::List previousIds;
    for (const auto& p : previous) {
      byDriver[p.BDId] = &p;
      previousIds.push_back(Value(p.Id));
    }

    const std::string user = Base->GetCurrentUsername(k);
    const appshared::AgendaAuditTexts texts{"Shared Agenda", "Update Shared Agenda", "Shared Agenda Drivers"};
    int written = 0;
    toolkit::List stored;
    for (auto& item : req.SharedAgendaList) {
      item.Id = toolkit::ObjectId::New();
      item.CreatedDate = toolkit::Time::Now();
      item.CreatedBy = user;
      static const webcb::SharedAgendaModel kNone;
      auto it = byDriver.find(item.BDId);
      const webcb::SharedAgendaModel& before = it == byDriver.end() ? kNone : *it->second;
      written += appshared::AuditAgendaItem(
          {before.Name, before.Leads, before.RAG}, {item.Name, item.Leads, item.RAG}, texts,
          [&](const std::string& module, const std::string& action, const std::string& label,
              const std::string& oldValue, const std::string& newValue) {
            Base->Action(k, module, action, label, oldValue, newValue, "", "");
          });
      auto q = conn->NewQuery()->From(kAgendaItems)->Insert();
      toolkit::Error err = q->Exec(M{{"data", Value(&item)}});
      q->Close();
      if (err) {
        // The items of this save go again, so the previous agenda stands as it was.
        DeleteAgendaItems(conn, stored);
        return Value(Base->ErrorResultInfo(err.Text()));
      }
      stored.push_back(Value(item.Id));
    }
    if (auto err = DeleteAgendaItems(conn, previousIds)) return Value(Base->ErrorResultInfo(err.Text()));
    if (written > 0) Base->Action(k, "Shared Agenda", "Save Changes for Shared Agenda", "", "", "", "", "");
    return Value(Base->SetResultInfo(false, "", Value()));
  });
}

}  // namespace webcb::controllers
