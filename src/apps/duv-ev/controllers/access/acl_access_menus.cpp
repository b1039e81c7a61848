// The menu administration of AclController: the menu access items ("acl_access") of the hosted
// applications, listed with a role's landing flag, read, created, edited and removed.
#include "acl/v2/acl.h"
#include "apps/duv-ev/controllers/access/acl_access_handlers.h"
#include "apps/duv-ev/controllers/access/acl_access_support.h"
#include "apps/duv-ev/controllers/base/store_reads.h"
#include "apps/shared/menu_items.h"
#include "dalven/filter.h"
#include "toolkit/m.h"
#include "wefta/output_type.h"
#include "wefta/web_context.h"

namespace duvev::controllers {

namespace aclmenu {
// The payload of SaveMenu.
struct SaveMenuPayload {
  // Exactly "create" makes a new item; any other text, the empty one too, means an edit.
  std::string Mode;
  acl::v2::Access Data;
};
PXQ_RECORD(controllers, SaveMenuPayload, (Mode)(Data))
// The payload of GetMenu2 and RemoveMenu.
struct MenuIdPayload {
  std::string Id;
};
PXQ_RECORD(controllers, MenuIdPayload, (Id))
}  // namespace aclmenu

namespace {

using toolkit::M;
using toolkit::Value;

const char* kAccessTable = "acl_access";

// The first menu item whose stored key equals the id; the driver's error when there is none.
toolkit::Error ReadItem(BaseController& b, const std::string& key, const std::string& id, acl::v2::Access* out) {
  if (!b.AclCtx || !b.AclCtx->Connection) return toolkit::Error("No access-control connection");
  return ReadOne(b.AclCtx->Connection, kAccessTable, {dalven::Eq(key, id)}, out);
}

}  // namespace

// Lists the menu items whose application entry starts with a prefix, and marks them with a role's
// landing flag when the payload names a RoleID. The rights rows are read once per item, so a list
// of 30 items with a role costs the list read plus 30 more.
Value AclAccessHandlers::GetMenuList(wefta::WebContext& k) {
  return AvoidPanic([&]() -> Value {
    auto guard = Base->LoadBase(k);
    if (!guard) return guard.Answer;
    k.Config.OutputType = wefta::OutputJson;
    M payload = acladmin::PayloadMap(k);
    auto key = Base->PageKey(k);
    auto appID = acladmin::TextOf(payload, "ApplicationID");
    auto roleID = acladmin::TextOf(payload, "RoleID");
    auto gate = Base->RequireRight(k, "CONFIGURATION", Right::Read);
    if (!gate) return gate.Answer;

    // The page key wins over ApplicationID. With the application id "5f" the prefix becomes
    // "duv-ev#5f"; with neither, the bare name also matches the entries of the hosted
    // applications, as they begin with it.
    std::string prefix = Base->APP_NAME;
    if (key) prefix = Base->APP_NAME + "#" + Base->Open(*key).first;
    else if (appID) prefix = Base->APP_NAME + "#" + *appID;

    dalven::ConnectionPtr conn = Base->AclCtx ? Base->AclCtx->Connection : nullptr;
    auto [items, err] = ReadAll(conn, kAccessTable, {dalven::Startwith("application", prefix)});
    if (err) return Value(Base->ErrorResultInfo(err.Text()));
    toolkit::List out;
    for (auto& item : items) {
      if (roleID) {
        // Held for this one read and released before the rows are examined, so the lock is not
        // kept across the whole list.
        auto reading = Base->ReadingRoleRights();
        auto [rows, rerr] = ReadAll(
            conn, "acl_accessibility", {dalven::Eq("accessid", item.Get("id")), dalven::Eq("roleid", *roleID)});
        reading.unlock();
        if (rerr) return Value(Base->ErrorResultInfo(rerr.Text()));
        // Only the first row counts. A set flag gives "on", a cleared one gives false, and an item
        // without a row for the role gets no IsLandingPage from here.
        if (!rows.empty()) {
          if (rows.front().Get("islandingpage").Bool()) item.Set("IsLandingPage", Value("on"));
          else item.Set("IsLandingPage", Value(false));
        }
      }
      out.push_back(Value(item));
    }
    return Value(Base->SetResultInfo(false, "", Value(out)));
  });
}

Value AclAccessHandlers::GetMenuManagementReferences(wefta::WebContext& k) {
  return AvoidPanic([&]() -> Value {
    auto guard = Base->LoadBase(k);
    if (!guard) return guard.Answer;
    k.Config.OutputType = wefta::OutputJson;
    auto gate = Base->RequireRight(k, "CONFIGURATION", Right::Read);
    if (!gate) return gate.Answer;
    return Value(Base->SetResultInfo(false, "", Value(M{{"MenuData", Value(acl::v2::Access{})}})));
  });
}

// Creates or edits one menu item in three steps: the rights gate for the mode, the reach check on
// the applications concerned, then the copied edits and the save. An edit is checked against the
// applications of the stored item, not against those the payload claims.
Value AclAccessHandlers::SaveMenu(wefta::WebContext& k) {
  return AvoidPanic([&]() -> Value {
    auto guard = Base->LoadBase(k);
    if (!guard) return guard.Answer;
    k.Config.OutputType = wefta::OutputJson;
    aclmenu::SaveMenuPayload payload;
    // The payload is read before the gate because its Mode decides which right is asked for; its
    // error waits until the gate has passed, so a user without the right sees the refusal first.
    auto perr = k.GetPayload(&payload);
    bool create = payload.Mode == "create";
    auto gate = Base->RequireRight(k, "CONFIGURATION", create ? Right::Create : Right::Update);
    if (!gate) return gate.Answer;
    if (perr) return Value(Base->ErrorResultInfo(perr.Text()));

    const acl::v2::Access& in = payload.Data;
    acl::v2::Access item;
    if (create) {
      // A create replaces an item of the same id; it may do so only within reach.
      acl::v2::Access existing;
      // ReadItem returns an error when nothing is found, so the negated call means that an item
      // with this id exists.
      if (!in.ID.empty() && !ReadItem(*Base, "_id", in.ID, &existing) &&
          !acladmin::ApplicationsInReach(*Base, k, existing.Application))
        return Value(Base->ErrorResultInfo("Access denied"));
      item.ID = in.ID;
      if (!in.Application.empty()) {
        if (!acladmin::ApplicationsInReach(*Base, k, in.Application))
          return Value(Base->ErrorResultInfo("Access denied"));
        item.Application = in.Application;
      } else {
        // A new item belongs to the application of the page it was made on.
        std::string key = Base->PageKey(k).value_or("");
        // A key that opens to application "5f" gives the single entry "duv-ev#5f"; without an id
        // the entry would be "duv-ev#", which names no application, so the create stops.
        std::string appID = Base->Open(key).first;
        if (appID.empty()) return Value(Base->ErrorResultInfo("Invalid page key"));
        item.Application = {Base->APP_NAME + "#" + appID};
      }
    } else if (auto err = ReadItem(*Base, "id", in.ID, &item)) {
      return Value(Base->ErrorResultInfo(err.Text()));
    } else if (!acladmin::ApplicationsInReach(*Base, k, item.Application)) {
      // Items of another application (or of the portal) are changed only by their own administrators.
      return Value(Base->ErrorResultInfo("Access denied"));
    }
    // Here item is either a fresh record with its id and application set or the stored one;
    // copying onto it keeps whatever stored fields CopyMenuEdits leaves alone.
    appshared::CopyMenuEdits(in, item);
    if (auto err = acl::v2::Save(item)) return Value(Base->ErrorResultInfo(err.Text()));
    return Value(Base->SetResultInfo(false, "", Value()));
  });
}

Value AclAccessHandlers::GetMenu2(wefta::WebContext& k) {
  return AvoidPanic([&]() -> Value {
    auto guard = Base->LoadBase(k);
    if (!guard) return guard.Answer;
    k.Config.OutputType = wefta::OutputJson;
    auto gate = Base->RequireRight(k, "CONFIGURATION", Right::Read);
    if (!gate) return gate.Answer;
    aclmenu::MenuIdPayload payload;
    if (auto err = k.GetPayload(&payload)) return Value(Base->ErrorResultInfo(err.Text()));
    acl::v2::Access item;
    if (auto err = ReadItem(*Base, "id", payload.Id, &item)) return Value(Base->ErrorResultInfo(err.Text()));
    return Value(Base->SetResultInfo(false, "", Value(item)));
  });
}

// Loads the item before deleting it, because the reach check needs the stored applications and the
// answer returns the removed record.
Value AclAccessHandlers::RemoveMenu(wefta::WebContext& k) {
  return AvoidPanic([&]() -> Value {
    auto guard = Base->LoadBase(k);
    if (!guard) return guard.Answer;
    k.Config.OutputType = wefta::OutputJson;
    auto gate = Base->RequireRight(k, "CONFIGURATION", Right::Delete);
    if (!gate) return gate.Answer;
    aclmenu::MenuIdPayload payload;
    if (auto err = k.GetPayload(&payload)) return Value(Base->ErrorResultInfo(err.Text()));
    acl::v2::Access item;
    // A failed read, such as an unknown id, is answered with null and not with an error text.
    if (ReadItem(*Base, "_id", payload.Id, &item)) return Value();
    if (!acladmin::ApplicationsInReach(*Base, k, item.Application)) return Value(Base->ErrorResultInfo("Access denied"));
    if (auto err = acl::v2::Delete(item)) return Value(Base->ErrorResultInfo(err.Text()));
    return Value(Base->SetResultInfo(false, "", Value(item)));
  });
}

}  // namespace duvev::controllers
