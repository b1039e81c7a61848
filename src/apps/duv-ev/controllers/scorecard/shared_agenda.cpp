// The shared agenda of a hosted application: its items listed by the current year's scorecard
// categories, and the whole agenda replaced by the list the page posts.
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "apps/duv-ev/controllers/scorecard/shared_agenda_controller.h"
#include "apps/shared/agenda_audit.h"
#include "apps/duv-ev/controllers/staging_area/staging_values.h"
#include "apps/duv-ev/controllers/base/store_reads.h"
#include "apps/duv-ev/models/agenda.h"
#include "apps/duv-ev/models/scorecard.h"
#include "dalven/filter.h"
#include "dalven/query.h"
#include "toolkit/m.h"
#include "toolkit/object_id.h"
#include "toolkit/time.h"
#include "wefta/output_type.h"
#include "wefta/web_context.h"

namespace duvev::controllers {

namespace {

using toolkit::List;
using toolkit::M;
using toolkit::Value;

struct AgendaRequest {
  std::string Key;
};
PXQ_RECORD(controllers, AgendaRequest, (Key))

struct AgendaSaveRequest {
  std::vector<duvev::SharedAgendaModel> SharedAgendaList;
  std::string Key;
};
PXQ_RECORD(controllers, AgendaSaveRequest, (SharedAgendaList)(Key))

// One save of an application's agenda at a time.
std::shared_ptr<std::mutex> AgendaLockOf(const std::string& appID) {
  static std::mutex guard;
  static std::map<std::string, std::shared_ptr<std::mutex>> locks;
  std::lock_guard<std::mutex> g(guard);
  auto& lock = locks[appID];
  if (!lock) lock = std::make_shared<std::mutex>();
  return lock;
}

}  // namespace

// Runs one read for the categories and then one for each category, so 12 categories cost 13 reads
// on the same connection. The first read or conversion that fails ends the request with its error
// text, and no partial list is returned.
toolkit::Value SharedAgendaController::GetData(wefta::WebContext& k) {
  return AvoidPanic([&]() -> toolkit::Value {
    auto guard = Base->LoadBase(k);
    if (!guard) return guard.Answer;
    k.Config.OutputType = wefta::OutputJson;
    AgendaRequest req;
    if (auto derr = k.GetPayload(&req)) return Value(Base->ErrorResultInfo(derr.Text()));
    const std::string key = Base->PageKey(k).value_or("");
    // The year picks only the category collection. The agenda collection below has no year in its
    // name, so the same items are regrouped under the new year's categories once the local year
    // changes.
    const int year = staging::ExportNow().Local().Year();
    auto [conn, cerr] = Base->PrepareConnection();
    if (cerr || !conn) return Value(Base->ErrorResultInfo(cerr ? cerr.Text() : std::string("No connection")));
    ConnectionCloser closer{conn};
    std::vector<duvev::BusinessDriverL1Model> categories;
    if (auto err = ReadAll(conn->NewQuery()->From(Base->SCTableName(year, key, "BusinessDriverL1"))->Order({"seq"}),
                           &categories))
      return Value(Base->ErrorResultInfo(err.Text()));
    const std::string table = Base->AppTableName(key, "SharedAgenda");
    List out;
    for (const auto& c : categories) {
      M entry;
      // The category becomes a map so that the answer can carry a list the model has no field for.
      if (auto err = toolkit::StructToM(Value(c), &entry)) return Value(Base->ErrorResultInfo(err.Text()));
      std::vector<duvev::SharedAgendaModel> items;
      // An item is tied to its category by "scid" equal to the category's Idx. Items whose "scid"
      // matches no category of this year do not appear in the answer.
      if (auto err = ReadAll(conn->NewQuery()->From(table)->Where({dalven::Eq("scid", c.Idx)}), &items))
        return Value(Base->ErrorResultInfo(err.Text()));
      List drivers;
      for (const auto& item : items) {
        M m;
        if (auto err = toolkit::StructToM(Value(item), &m)) return Value(Base->ErrorResultInfo(err.Text()));
        drivers.push_back(Value(m));
      }
      // Set even when the category has no items, so the page finds an empty list there.
      entry.Set("SharedAgendaDrivers", Value(drivers));
      out.push_back(Value(entry));
    }
    return Value(Base->SetResultInfo(false, "", Value(out)));
  });
}

// With A, B and C stored and A plus one item without an id posted, A is saved again, the new item
// gets id D, kept becomes [A, D] and the delete removes B and C.
toolkit::Value SharedAgendaController::Save(wefta::WebContext& k) {
  return AvoidPanic([&]() -> toolkit::Value {
    auto guard = Base->LoadBase(k);
    if (!guard) return guard.Answer;
    k.Config.OutputType = wefta::OutputJson;
    auto gate = Base->RequireRight(k, "SHAREDAGENDA", Right::Update);
    if (!gate) return gate.Answer;
    // The whole agenda is replaced by the posted list, checked whole first: a body without it empties nothing.
    if (std::string fault = appshared::AgendaSaveFault(k.JsonBody()); !fault.empty())
      return Value(Base->ErrorResultInfo(fault));
    AgendaSaveRequest req;
    if (auto derr = k.GetPayload(&req)) return Value(Base->ErrorResultInfo(derr.Text()));
    const std::string key = Base->PageKey(k).value_or("");
    auto [table, terr] = Base->AppTableNameForWrite(key, "SharedAgenda");
    if (terr) return Value(Base->ErrorResultInfo(terr.Text()));
    auto [conn, cerr] = Base->PrepareConnection();
    if (cerr || !conn) return Value(Base->ErrorResultInfo(cerr ? cerr.Text() : std::string("No connection")));
    ConnectionCloser closer{conn};
    const bool pooling = Base->Ctx ? Base->Ctx->Pooling() : false;
    std::shared_ptr<std::mutex> lock = AgendaLockOf(Base->Open(key).first);
    // Taken before the stored items are read and held through the delete. Without it, two
    // overlapping saves could each remove the items the other had just added, as neither has the
    // other's new ids in its kept list.
    std::lock_guard<std::mutex> turn(*lock);

    std::vector<duvev::SharedAgendaModel> previous;
    if (auto err = ReadAll(conn->NewQuery()->From(table), &previous)) return Value(Base->ErrorResultInfo(err.Text()));
    // The pointers lead into previous, which must not be changed while this map is in use. If two
    // stored items share a BDId, the later one read wins.
    std::map<std::string, const duvev::SharedAgendaModel*> byDriver;
    for (const auto& p : previous) byDriver[p.BDId] = &p;

    const std::string user = Base->GetCurrentUsername(k);
    List kept;
    for (auto& item : req.SharedAgendaList) {
      const toolkit::Time now = toolkit::Time::Now();
      // A zero id marks a new item. Its id is made here and not left to the store, because kept
      // needs it: an id missing from that list would be deleted below.
      if (!item.Id.IsZero()) {
        item.UpdatedBy = user;
        item.UpdatedDate = now;
      } else {
        item.Id = toolkit::ObjectId::New();
        item.CreatedDate = now;
        item.CreatedBy = user;
      }
      static const duvev::SharedAgendaModel kNone;
      auto it = byDriver.find(item.BDId);
      // The old values are looked up by BDId, not by id, so an item posted without an id is still
      // compared with the stored one of the same driver. A driver not stored before is compared
      // with a blank item.
      const duvev::SharedAgendaModel& before = it == byDriver.end() ? kNone : *it->second;
      appshared::AuditAgendaItem(
          {before.Name, before.Leads, before.RAG}, {item.Name, item.Leads, item.RAG},
          {"Shared Agenda", "Update Shared Agenda", "Shared Agenda Drivers"},
          [&](const std::string& module, const std::string& action, const std::string& label,
              const std::string& oldValue, const std::string& newValue) {
            Base->Action(k, module, action, label, oldValue, newValue, "", "");
          });
      auto q = conn->NewQuery()->From(table)->SetConfig("pooling", pooling)->SetConfig("multiexec", true)->Save();
      toolkit::Error err = q->Exec(M{{"data", Value(&item)}});
      // Closed before the error is looked at, so the query is released on both paths.
      q->Close();
      // Leaving here skips the delete: items saved so far stay stored, and none of the old ones is
      // removed.
      if (err) return Value(Base->ErrorResultInfo(err.Text()));
      kept.push_back(Value(item.Id));
    }
    // The items not posted go once every posted one is stored.
    auto del = conn->NewQuery()->From(table)->Where({dalven::NinList("_id", kept)})->Delete();
    del->SetConfig("pooling", pooling);
    toolkit::Error derr = del->Exec(M());
    del->Close();
    if (derr) return Value(Base->ErrorResultInfo(derr.Text()));
    return Value(Base->SetResultInfo(false, "", Value()));
  });
}

}  // namespace duvev::controllers
