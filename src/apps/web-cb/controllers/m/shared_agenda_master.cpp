// The shared agenda master of MController: the items of "SharedAgenda" with the names of their drivers
// in "SummaryBusinessDriver", their save and soft delete, one item, and the drivers of one parent.
#include <map>
#include <string>
#include <vector>

#include "apps/shared/store_reads.h"
#include "apps/web-cb/controllers/m/m_controller.h"
#include "apps/web-cb/controllers/m/master_routes.h"
#include "apps/web-cb/models/scorecard.h"
#include "dalven/filter.h"
#include "dalven/query.h"
#include "toolkit/m.h"
#include "wefta/web_context.h"
#include "toolkit/object_id.h"
#include "toolkit/record.h"
#include "toolkit/time.h"

namespace webcb::controllers {

namespace {

using masters::Check;
using masters::Output;
using toolkit::M;
using toolkit::Value;

constexpr const char* kAgenda = "SharedAgenda";
// SaveBusinessDriver files drivers under their scorecard parent in this same collection; the
// agenda routes only read it.
constexpr const char* kDrivers = "SummaryBusinessDriver";
constexpr const char* kAgendaAccess = "SHAREDAGENDA";

// The id is taken as text and parsed in ReadItem, so a malformed one is answered with the message
// of ObjectIdOf.
struct AgendaItemId {
  std::string Id;
};
PXQ_RECORD(controllers, AgendaItemId, (Id))

struct DriversOfParent {
  std::string ParentId;
};
PXQ_RECORD(controllers, DriversOfParent, (ParentId))

// The stored item of the posted id; the failure text otherwise (a malformed id, a failed read, no item).
std::string ReadItem(const BaseController& base, wefta::WebContext& k, webcb::SharedAgendaModel* item) {
  AgendaItemId req;
  if (auto err = k.GetPayload(&req)) return err.Text();
  toolkit::ObjectId id;
  std::string failure;
  if (!masters::ObjectIdOf(req.Id, "Id", &id, &failure)) return failure;
  const dalven::ConnectionPtr conn = masters::AppConnection(base);
  if (!conn) return "No connection";
  // A missing record comes back from ReadOne as an error too, so it takes the same way out as a
  // failed read. Delete and GetBy go on with the item only when the returned text is empty.
  if (auto err = appshared::ReadOne(conn, kAgenda, {dalven::Eq("_id", Value(id))}, item)) return err.Text();
  return "";
}

}  // namespace

Value MController::SharedAgenda(wefta::WebContext& k) {
  return masters::Route(*Base, k, Check::LoadBase, Output::Page, [&] {
    masters::DedicatedForm(k);
    // These flags serve the page's controls only; SharedAgendaSave and SharedAgendaDelete each ask
    // for their right again before writing.
    return Value(M{{"CanSave", Value(masters::Holds(*Base, k, kAgendaAccess, Right::Update))},
                   {"CanDelete", Value(masters::Holds(*Base, k, kAgendaAccess, Right::Delete))}});
  });
}

Value MController::SharedAgendaGetData(wefta::WebContext& k) {
  return masters::Route(*Base, k, Check::Session, Output::Json, [&]() -> Value {
    const dalven::ConnectionPtr conn = masters::AppConnection(*Base);
    if (!conn) return Value(Base->ErrorResultInfo("No connection"));
    // All drivers are read once and joined in memory, which spares a query for each agenda item.
    std::vector<webcb::SummaryBusinessDriverModel> drivers;
    if (auto err = appshared::ReadAll(conn->NewQuery()->From(kDrivers), &drivers))
      return Value(Base->ErrorResultInfo(err.Text()));
    std::map<std::string, std::string> names;  // parent code "|" driver code -> name; the first read wins
    // emplace leaves an existing key alone. The read asks for no order, so which of two entries
    // with the same key comes first is up to the store.
    for (const auto& d : drivers) names.emplace(d.Parentid + "|" + d.Idx, d.Name);
    std::vector<webcb::SharedAgendaModel> items;
    if (auto err = appshared::ReadAll(conn->NewQuery()->From(kAgenda)->Order("name", "seq"), &items))
      return Value(Base->ErrorResultInfo(err.Text()));
    for (auto& item : items) {
      // The key needs both codes because one driver code may stand under several parents: an item
      // with SCId "C1" and BDId "D2" looks up "C1|D2" and does not pick up the name filed as
      // "C2|D2".
      auto it = names.find(item.SCId + "|" + item.BDId);
      // Replaces the name in the answer only, nothing is saved. A renamed driver thus shows its
      // present name without the item being saved again, and a driver no longer listed under that
      // parent shows an empty one.
      item.BusinessDriverName = it == names.end() ? std::string() : it->second;
    }
    ResultInfo r = Base->SetResultInfo(false, "", Value(items));
    // The list is not paged, so the total is simply the number of rows answered.
    r.Total = static_cast<int64_t>(items.size());
    return Value(r);
  });
}

Value MController::SharedAgendaSave(wefta::WebContext& k) {
  return masters::Route(*Base, k, Check::Session, Output::Json, [&]() -> Value {
    // The gate comes before the payload is decoded, so a refused session gets the refusal whatever
    // it posted.
    auto gate = masters::RequireWrite(*Base, k, kAgendaAccess, Right::Update);
    if (!gate) return gate.Answer;
    webcb::SharedAgendaModel item;
    if (auto err = k.GetPayload(&item)) return Value(Base->ErrorResultInfo(err.Text()));
    const dalven::ConnectionPtr conn = masters::AppConnection(*Base);
    if (!conn) return Value(Base->ErrorResultInfo("No connection"));

    const std::string user = Base->GetCurrentUsername(k);
    // The clock is read once, so a new item carries the same time as its creation and its update.
    const toolkit::Time now = toolkit::Time::Now();
    // A zero id marks a new item, which gets its id and creation stamps here; an item posted with
    // an id skips this block and takes the update stamps alone.
    if (item.Id.IsZero()) {
      item.Id = toolkit::ObjectId::New();
      item.CreatedDate = now;
      item.CreatedBy = user;
    }
    item.UpdatedBy = user;
    item.UpdatedDate = now;

    // Looks the posted pair of codes up among the filed drivers. Grouping folds entries with equal
    // names into one row, whose "_id" holds the two grouped fields; that is why the names are read
    // from "_id" below. If the entries differ in a name there are several rows, and the first is
    // used.
    auto q = conn->NewQuery()
                 ->From(kDrivers)
                 ->Where({dalven::Eq("parentid", item.SCId), dalven::Eq("Id", item.BDId)})
                 ->Group({"Name", "parentname"});
    auto [groups, err] = appshared::FetchAll(q);
    if (err) return Value(Base->ErrorResultInfo(err.Text()));
    // No matching driver gives a nil map and then two empty values, which fail the string test
    // below just as a stored entry without a name does.
    M names = groups.empty() ? M::Nil() : groups.front().Get("_id").AsM();
    Value parent = names.IsNil() ? Value() : names.Get("parentname");
    Value driver = names.IsNil() ? Value() : names.Get("Name");
    // The last check before the write: an item whose driver is not filed under its category is
    // refused with nothing stored.
    if (!parent.IsString() || !driver.IsString())
      return Value(Base->ErrorResultInfo("No business driver \"" + item.BDId + "\" with a name is listed under the scorecard category \"" +
                                         item.SCId + "\"; the item was not saved."));
    // The names found in the collection replace whatever was posted. SharedAgendaGetData refreshes
    // the driver's name on reading but not SCName, so the category name shown there is the one
    // stored by this save.
    item.SCName = parent.Str();
    item.BusinessDriverName = driver.Str();
    if (auto serr = Base->Ctx->Save(item)) return Value(Base->ErrorResultInfo(serr.Text()));
    return Value(Base->SetResultInfo(false, "Save Success", Value()));
  });
}

Value MController::SharedAgendaDelete(wefta::WebContext& k) {
  return masters::Route(*Base, k, Check::Session, Output::Json, [&]() -> Value {
    auto gate = masters::RequireWrite(*Base, k, kAgendaAccess, Right::Delete);
    if (!gate) return gate.Answer;
    webcb::SharedAgendaModel item;
    if (std::string failure = ReadItem(*Base, k, &item); !failure.empty())
      return Value(Base->ErrorResultInfo(failure));
    // The flag is set on the record just read from the store, so the other fields are written back
    // as they were. Deleting an item twice sets the same flag again and succeeds.
    item.IsDeleted = true;
    if (auto err = Base->Ctx->Save(item)) return Value(Base->ErrorResultInfo(err.Text()));
    return Value(Base->SetResultInfo(false, "Delete Success", Value()));
  });
}

// Answers the item as stored, without the join of the list, so its driver name is the one from the
// last save. An id without an item is a failure, not an empty success.
Value MController::GetBy(wefta::WebContext& k) {
  return masters::Route(*Base, k, Check::Session, Output::Json, [&]() -> Value {
    webcb::SharedAgendaModel item;
    if (std::string failure = ReadItem(*Base, k, &item); !failure.empty())
      return Value(Base->ErrorResultInfo(failure));
    return Value(Base->SetResultInfo(false, "", Value(item)));
  });
}

Value MController::BusinessDriverList(wefta::WebContext& k) {
  return masters::Route(*Base, k, Check::Session, Output::Json, [&]() -> Value {
    DriversOfParent req;
    if (auto err = k.GetPayload(&req)) return Value(Base->ErrorResultInfo(err.Text()));
    const dalven::ConnectionPtr conn = masters::AppConnection(*Base);
    if (!conn) return Value(Base->ErrorResultInfo("No connection"));
    std::vector<webcb::SummaryBusinessDriverModel> drivers;
    // The code is matched literally: an empty ParentId finds only entries whose parent is empty,
    // not all drivers. A parent without drivers is answered as a success with an empty list.
    auto q = conn->NewQuery()->From(kDrivers)->Where({dalven::Eq("parentid", req.ParentId)});
    if (auto err = appshared::ReadAll(q, &drivers)) return Value(Base->ErrorResultInfo(err.Text()));
    return Value(Base->SetResultInfo(false, "", Value(drivers)));
  });
}

}  // namespace webcb::controllers
