// The administration of access menu items; every change keeps the group "admin" at full rights on
// every item.
#include "acl/v1/acl.h"
#include "apps/main/controllers/admin_checks.h"
#include "apps/main/controllers/admin_route.h"
#include "apps/main/controllers/controllers.h"
#include "dalven/cursor.h"

namespace portal {

namespace {

constexpr int64_t kFullRights = 15;  // create, read, update and delete

// The request body of GetAccessMenuByApplication, which needs just the application's id.
struct ApplicationPayload {
  std::string ApplicationID;
};
PXQ_RECORD(portal, ApplicationPayload, (ApplicationID))

std::pair<std::vector<AccessMenuModel>, toolkit::Error> AllAccessItems() {
  // On failure the list comes back beside the error and may be incomplete, so callers check the
  // error before using the items.
  std::vector<AccessMenuModel> items;
  auto [cur, err] = acl::v1::Find(AccessMenuModel{});
  if (err) return {items, err};
  if (auto ferr = cur->Fetch(&items, 0, true)) return {items, ferr};
  return {items, toolkit::Error()};
}

}  // namespace

// Rebuilds the admin group's grants from the stored access items instead of patching them, so one
// routine serves both saving and deleting. It must run after the item change has been stored,
// since it reads the items back.
toolkit::Error AccessController::FixAdminGroupAccessMenu() const {
  return AvoidPanic(
      [&]() -> toolkit::Error {
        GroupModel admin;
        if (auto err = acl::v1::FindByID(admin, toolkit::Value("admin"))) return err;
        // The items are read before the grants are touched and the group is saved last, so a
        // failed read leaves the stored group as it was.
        auto [items, err] = AllAccessItems();
        if (err) return err;
        // Without this, grants of deleted items would remain and every rebuild would add the
        // others again; with three items stored the group ends with exactly three grants.
        admin.Grants.clear();
        for (const auto& item : items) admin.Grants.push_back(AccessGrant{item.ID, kFullRights, item.ApplicationID});
        return acl::v1::Save(admin);
      },
      toolkit::Error("The grants of the group admin could not be rebuilt"));
}

toolkit::Value AccessController::GetAccessMenu(wefta::WebContext& k) {
  return AdminRoute(*this, k, [&]() -> toolkit::Value {
    auto [items, err] = AllAccessItems();
    if (err) return Refuse(*this, err.Text());
    return Answer(*this, toolkit::Value(items));
  });
}

// Answers a signed-in user with the menu kept in the login data, without requiring administration
// rights. Everyone else is passed to GetAccessMenu, where AdminRoute decides.
toolkit::Value AccessController::GetAccessMenuForCurrentUser(wefta::WebContext& k) {
  return AvoidPanic([&]() -> toolkit::Value {
    k.Config.OutputType = wefta::OutputJson;
    bool active = false;
    // The callback sets the flag only when Authenticate accepts the session; a request without a
    // user name skips the check and stays inactive.
    if (!GetCurrentUsername(k).empty()) Authenticate(k, [&] { active = true; }, nullptr);
    if (active) return Answer(*this, toolkit::Value(GetLoginData(k)->LoginDataAccessMenu));
    return GetAccessMenu(k);
  });
}

toolkit::Value AccessController::SelectAccessMenu(wefta::WebContext& k) {
  return AdminRoute(*this, k, [&]() -> toolkit::Value {
    AccessMenuModel item;
    if (auto err = k.GetPayload(&item)) return Refuse(*this, err.Text());
    // The payload supplies the id, and the stored record is then loaded into the same object.
    if (auto err = acl::v1::FindByID(item, toolkit::Value(item.ID))) return Refuse(*this, err.Text());
    return Answer(*this, toolkit::Value(item));
  });
}

toolkit::Value AccessController::DeleteAccessMenu(wefta::WebContext& k) {
  return AdminRoute(*this, k, [&]() -> toolkit::Value {
    AccessMenuModel item;
    if (auto err = k.GetPayload(&item)) return Refuse(*this, err.Text());
    if (auto err = acl::v1::Delete(item)) return Refuse(*this, err.Text());
    // The item is already deleted here, so a refusal from this step concerns the grants alone; the
    // next successful rebuild brings them up to date.
    if (auto err = FixAdminGroupAccessMenu()) return Refuse(*this, err.Text());
    return Answer(*this, toolkit::Value());
  });
}

toolkit::Value AccessController::SaveAccessMenu(wefta::WebContext& k) {
  return AdminRoute(*this, k, [&]() -> toolkit::Value {
    AccessMenuModel item;
    if (auto err = k.GetPayload(&item)) return Refuse(*this, err.Text());
    // Checked before an id is made or anything is stored, so a refused address leaves no trace.
    if (std::string bad = CheckMenuAddress(item.Url, item.ApplicationID); !bad.empty()) return Refuse(*this, bad);
    // A new item gets its id before the save, so the grant built from it and the answer to the
    // caller both carry that id.
    if (item.ID.empty()) item.ID = NewRecordID();
    if (auto err = acl::v1::Save(item)) return Refuse(*this, err.Text());
    if (auto err = FixAdminGroupAccessMenu()) return Refuse(*this, err.Text());
    return Answer(*this, toolkit::Value(item));
  });
}

toolkit::Value AccessController::GetAccessMenuByApplication(wefta::WebContext& k) {
  return AdminRoute(*this, k, [&]() -> toolkit::Value {
    ApplicationPayload payload;
    if (auto err = k.GetPayload(&payload)) return Refuse(*this, err.Text());
    auto [items, err] = GetAccessMenuByApplicationID(payload.ApplicationID);
    if (err) return Refuse(*this, err.Text());
    return Answer(*this, toolkit::Value(items));
  });
}

}  // namespace portal
