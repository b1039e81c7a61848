// The action items of the overview page: listed whole, saved whole under their id (the server sets who
// saved them and when), removed by id. The writes pass the rights gate of "OVERVIEW" first.
#include <algorithm>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "apps/duv-ev/controllers/overview/overview_controller.h"
#include "apps/duv-ev/controllers/base/store_reads.h"
#include "apps/duv-ev/models/agenda.h"
#include "dalven/filter.h"
#include "dalven/query.h"
#include "toolkit/m.h"
#include "toolkit/object_id.h"
#include "toolkit/record.h"
#include "toolkit/time.h"
#include "wefta/output_type.h"
#include "wefta/web_context.h"

namespace duvev::controllers {

namespace action_items_request {
struct ActionItemsListRequest {
  std::string Key;
};
PXQ_RECORD(controllers, ActionItemsListRequest, (Key))

struct ActionItemsSaveRequest {
  duvev::ActionitemsModel ActionItems;
  std::string Key;
};
PXQ_RECORD(controllers, ActionItemsSaveRequest, (ActionItems)(Key))

struct ActionItemsDeleteRequest {
  toolkit::ObjectId ID;
  std::string Key;
};
PXQ_RECORD(controllers, ActionItemsDeleteRequest, (ID)(Key))
}  // namespace action_items_request

namespace {

using toolkit::List;
using toolkit::M;
using toolkit::Value;

// The action items' collection of the request's application.
std::string ActionItemsTable(const BaseController& base, wefta::WebContext& k, const std::string& bodyKey) {
  // The page key of the request wins; the key from the body counts only when the request carries
  // none.
  return base.AppTableName(base.PageKey(k).value_or(bodyKey), "Actionitems");
}

}  // namespace

// A successful read answers the bare list of items, while every failure handled here answers a
// ResultInfo, so a client has to tell the two shapes apart. The request guard runs before the body
// is decoded.
Value OverviewController::GetActionItemsList(wefta::WebContext& k) {
  return AvoidPanic([&]() -> Value {
    auto guard = Base->LoadBase(k);
    if (!guard) return guard.Answer;
    k.Config.OutputType = wefta::OutputJson;
    action_items_request::ActionItemsListRequest req;
    if (auto err = k.GetPayload(&req)) return Value(Base->ErrorResultInfo(err.Text()));
    auto [conn, cerr] = Base->PrepareConnection();
    if (cerr) return Value(Base->ErrorResultInfo(cerr.Text()));
    ConnectionCloser closer{conn};
    std::vector<duvev::ActionitemsModel> items;
    // The query has no condition and no order: the whole collection is returned as the store
    // yields it, and an empty collection gives an empty list.
    if (auto err = ReadAll(conn->NewQuery()->From(ActionItemsTable(*Base, k, req.Key)), &items))
      return Value(Base->ErrorResultInfo(err.Text()));
    List out;
    out.reserve(items.size());
    for (auto& item : items) out.push_back(Value(std::move(item)));
    return Value(std::move(out));
  });
}

// The store is read before the rights gate, because the right to ask for depends on whether the
// item's id is already stored. The server's own fields are set only after the gate has passed.
Value OverviewController::SaveActionItems(wefta::WebContext& k) {
  return AvoidPanic([&]() -> Value {
    auto guard = Base->LoadBase(k);
    if (!guard) return guard.Answer;
    k.Config.OutputType = wefta::OutputJson;
    action_items_request::ActionItemsSaveRequest req;
    if (auto err = k.GetPayload(&req)) return Value(Base->ErrorResultInfo(err.Text()));
    duvev::ActionitemsModel& item = req.ActionItems;
    const std::string table = ActionItemsTable(*Base, k, req.Key);
    auto [conn, cerr] = Base->PrepareConnection();
    if (cerr) return Value(Base->ErrorResultInfo(cerr.Text()));
    ConnectionCloser closer{conn};
    // A new item needs the Create right, a change of a stored one the Update right.
    bool stored = false;
    // A zero id marks a new item and skips the lookup. An id that is given but not found also
    // leaves this false, so it needs the Create right and is saved under the id the client sent.
    if (!item.ID.IsZero()) {
      auto [rows, err] = FetchAll(conn->NewQuery()->From(table)->Where(dalven::Eq("_id", Value(item.ID)))->Select("_id"));
      if (err) return Value(Base->ErrorResultInfo(err.Text()));
      stored = !rows.empty();
    }
    auto gate = Base->RequireRight(k, "OVERVIEW", stored ? Right::Update : Right::Create);
    if (!gate) return gate.Answer;
    // The write goes to the name from this call, which can refuse with an error; the name worked
    // out earlier serves the lookup only.
    auto [checked, terr] = Base->AppTableNameForWrite(Base->PageKey(k).value_or(req.Key), "Actionitems");
    if (terr) return Value(Base->ErrorResultInfo(terr.Text()));
    // Set after decoding, so whatever the body held in these two fields is overwritten.
    item.Updated_By = Base->GetCurrentUsername(k);
    // Going through milliseconds drops any finer part of the clock, from the saved time and from
    // the one answered below.
    item.Updated_Date = toolkit::Time::UnixMilli(toolkit::Time::Now().UnixMilliSec());
    // The new id is made before the save, so the answered item carries it and the client can send
    // it back to change the same item.
    if (item.ID.IsZero()) item.ID = toolkit::ObjectId::New();
    auto q = conn->NewQuery()->From(checked)->SetConfig("multiexec", Value(true))->Save();
    toolkit::Error err = q->Exec(M{{"data", Value(&item)}});
    // Closed before the error is looked at, so both outcomes close the query.
    q->Close();
    if (err) return Value(Base->ErrorResultInfo(err.Text()));
    return Value(Base->SetResultInfo(false, "Saving Success", Value(item)));
  });
}

Value OverviewController::DeleteActionItems(wefta::WebContext& k) {
  return AvoidPanic([&]() -> Value {
    auto guard = Base->LoadBase(k);
    if (!guard) return guard.Answer;
    k.Config.OutputType = wefta::OutputJson;
    action_items_request::ActionItemsDeleteRequest req;
    if (auto err = k.GetPayload(&req)) return Value(Base->ErrorResultInfo(err.Text()));
    auto gate = Base->RequireRight(k, "OVERVIEW", Right::Delete);
    if (!gate) return gate.Answer;
    // Checked after the gate: a user without the Delete right gets the gate's answer, whether or
    // not an id was sent.
    if (req.ID.IsZero()) return Value(Base->ErrorResultInfo("No action item was named: give its id as \"ID\"."));
    auto [table, terr] = Base->AppTableNameForWrite(Base->PageKey(k).value_or(req.Key), "Actionitems");
    if (terr) return Value(Base->ErrorResultInfo(terr.Text()));
    auto [conn, cerr] = Base->PrepareConnection();
    if (cerr) return Value(Base->ErrorResultInfo(cerr.Text()));
    ConnectionCloser closer{conn};
    auto q = conn->NewQuery()->From(table)->Where(dalven::Eq("_id", Value(req.ID)))->Delete();
    toolkit::Error err = q->Exec(M());
    q->Close();
    if (err) return Value(Base->ErrorResultInfo(err.Text()));
    // Success means that the delete returned no error; the number of removed documents is not
    // looked at.
    return Value(Base->SetResultInfo(false, "Delete Success", Value(req.ID.Hex())));
  });
}

Value OverviewController::GetActionItemOwners(wefta::WebContext& k) {
  return AvoidPanic([&]() -> Value {
    auto guard = Base->LoadBase(k);
    if (!guard) return guard.Answer;
    k.Config.OutputType = wefta::OutputJson;
    // This route decodes no body, so the page key is the only source of the application; without
    // one, an empty key is opened.
    const std::string appID = Base->Open(Base->PageKey(k).value_or("")).first;
    if (appID.empty()) return Value(Base->ErrorResultInfo("Invalid page key"));
    std::vector<std::pair<std::string, std::string>> users;
    const M reference = Base->GetUserReference(appID);
    // The name comes first in each pair so that the sort orders by full name, then by login for
    // equal names. An entry whose value is not text gets an empty name and sorts to the front.
    for (const auto& e : reference.Entries())
      users.emplace_back(e.value.IsString() ? e.value.Str() : std::string(), e.key);
    std::sort(users.begin(), users.end());
    List out;
    for (const auto& [name, login] : users) out.push_back(Value(M{{"loginid", login}, {"fullname", name}}));
    return Value(Base->SetResultInfo(false, "", Value(std::move(out))));
  });
}

}  // namespace duvev::controllers
