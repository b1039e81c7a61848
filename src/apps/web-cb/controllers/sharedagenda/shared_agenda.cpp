// The shared agenda panel of web-cb: its categories, drivers and items (GetData) and the replacement
// of the whole agenda by the posted list with its audit entries (Save).
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "apps/shared/agenda_audit.h"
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
    // The whole agenda is replaced by the posted list: a body without it empties nothing.
    if (std::string fault =
            appshared::WriteBodyFault(k.JsonBody(), {{"SharedAgendaList", appshared::BodyType::ObjectList}});
        !fault.empty())
      return Value(Base->ErrorResultInfo(fault));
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

    // The new set and the removal of the old one by its ids are one unit: the store holds the new set
    // whole, or the old one as it was.
    const std::string user = Base->GetCurrentUsername(k);
    std::set<std::string> postedDrivers;
    std::vector<dalven::UnitWrite> unit;
    for (auto& item : req.SharedAgendaList) {
      item.Id = toolkit::ObjectId::New();
      item.CreatedDate = toolkit::Time::Now();
      item.CreatedBy = user;
      postedDrivers.insert(item.BDId);
      unit.push_back({dalven::PartSave, kAgendaItems, Value(&item), {}});
    }
    if (!previousIds.empty())
      unit.push_back({dalven::PartDelete, kAgendaItems, Value(), {dalven::InList("_id", previousIds)}});
    if (!unit.empty()) {
      auto q = conn->NewQuery();
      toolkit::Error err = q->ExecUnit(unit);
      q->Close();
      if (err) return Value(Base->ErrorResultInfo(err.Text()));
    }

    // The audit of what changed: each posted item against the stored item of its driver, each stored
    // driver the post leaves out as emptied.
    const appshared::AgendaAuditTexts texts{"Shared Agenda", "Update Shared Agenda", "Shared Agenda Drivers"};
    auto write = [&](const std::string& module, const std::string& action, const std::string& label,
                     const std::string& oldValue, const std::string& newValue) {
      Base->Action(k, module, action, label, oldValue, newValue, "", "");
    };
    int written = 0;
    static const webcb::SharedAgendaModel kNone;
    for (const auto& item : req.SharedAgendaList) {
      auto it = byDriver.find(item.BDId);
      const webcb::SharedAgendaModel& before = it == byDriver.end() ? kNone : *it->second;
      written += appshared::AuditAgendaItem({before.Name, before.Leads, before.RAG}, {item.Name, item.Leads, item.RAG},
                                            texts, write);
    }
    for (const auto& [driver, before] : byDriver)
      if (!postedDrivers.count(driver))
        written += appshared::AuditAgendaItem({before->Name, before->Leads, before->RAG}, {}, texts, write);
    if (written > 0) Base->Action(k, "Shared Agenda", "Save Changes for Shared Agenda", "", "", "", "", "");
    return Value(Base->SetResultInfo(false, "", Value()));
  });
}

}  // namespace webcb::controllers
