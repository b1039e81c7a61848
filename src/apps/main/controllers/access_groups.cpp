// The administration of groups (roles) and the rebuild of a group's grants from the access items of
// its applications.
#include "acl/v1/acl.h"
#include "apps/main/controllers/admin_checks.h"
#include "apps/main/controllers/admin_route.h"
#include "apps/main/controllers/controllers.h"
#include "dalven/cursor.h"

namespace portal {

namespace {

constexpr const char* kCannotDeleteGroup = "Cannot delete this group";
constexpr const char* kCannotUpdateGroup = "Cannot update this group";
constexpr int64_t kFullRights = 15;  // create, read, update and delete

// The refusal when the group is posted or stored marked important; a failed read of the stored group
// is its error.
toolkit::Error CheckNotImportant(const AccessController& c, const GroupModel& posted, const char* refusal) {
  if (posted.IsImportant) return toolkit::Error(refusal);
  GroupModel stored;
  auto [found, err] = ReadStored(c.Conn, "acl_groups", posted.ID, &stored);
  if (err) return err;
  if (found && stored.IsImportant) return toolkit::Error(refusal);
  return toolkit::Error();
}

// The refusal when the title is empty or another group already carries it (in any letter case).
toolkit::Error CheckTitle(const AccessController& c, const GroupModel& posted) {
  std::vector<GroupModel> groups;
  if (posted.Title.find_first_not_of(" \t\r\n") == std::string::npos)
    return toolkit::Error("Please give the group a title.");
  if (auto err = FindAll(c.Conn, "acl_groups", {}, &groups)) return err;
  for (const auto& g : groups)
    if (g.ID != posted.ID && SameTitle(g.Title, posted.Title))
      return toolkit::Error("The title \"" + g.Title + "\" is already the title of another group.");
  return toolkit::Error();
}

// Saves one posted group as SaveGroup does and rebuilds its grants; the refusal or failure text.
toolkit::Error SaveOneGroup(const AccessController& c, GroupModel& g) {
  if (auto err = CheckNotImportant(c, g, kCannotUpdateGroup)) return err;
  if (auto err = CheckTitle(c, g)) return err;
  if (g.ID.empty()) {
    g.ID = NewRecordID();
    g.Enable = true;
  }
  // The flag is the stored record's: only the store's own seeding marks a group important.
  g.IsImportant = false;
  if (auto err = acl::v1::Save(g)) return err;
  return c.FixGroupAccessMenuByGroupID(g.ID);
}

}  // namespace

toolkit::Error AccessController::FixGroupAccessMenuByGroupID(const std::string& id) const {
  return AvoidPanic(
      [&]() -> toolkit::Error {
        GroupModel group;
        if (auto err = acl::v1::FindByID(group, toolkit::Value(id))) return err;
        std::vector<AccessGrant> grants;
        for (const auto& app : group.Applications) {
          std::vector<AccessMenuModel> items;
          if (auto err = FindAll(Conn, "acl_access", {dalven::Eq("applicationid", app)}, &items)) return err;
          for (const auto& item : items) grants.push_back(AccessGrant{item.ID, kFullRights, item.ApplicationID});
        }
        group.Grants = std::move(grants);
        return acl::v1::Save(group);
      },
      toolkit::Error("The grants of the group " + id + " could not be rebuilt"));
}

toolkit::Value AccessController::GetGroup(wefta::WebContext& k) {
  return AdminRoute(*this, k, [&]() -> toolkit::Value {
    std::vector<GroupModel> groups;
    auto [cur, err] = acl::v1::Find(GroupModel{});
    if (err) return Refuse(*this, err.Text());
    if (auto ferr = cur->Fetch(&groups, 0, true)) return Refuse(*this, ferr.Text());
    return Answer(*this, toolkit::Value(groups));
  });
}

toolkit::Value AccessController::SelectGroup(wefta::WebContext& k) {
  return AdminRoute(*this, k, [&]() -> toolkit::Value {
    GroupModel g;
    if (auto err = k.GetPayload(&g)) return Refuse(*this, err.Text());
    if (auto err = acl::v1::FindByID(g, toolkit::Value(g.ID))) return Refuse(*this, err.Text());
    return Answer(*this, toolkit::Value(g));
  });
}

toolkit::Value AccessController::DeleteGroup(wefta::WebContext& k) {
  return AdminRoute(*this, k, [&]() -> toolkit::Value {
    GroupModel g;
    if (auto err = k.GetPayload(&g)) return Refuse(*this, err.Text());
    if (auto err = CheckNotImportant(*this, g, kCannotDeleteGroup)) return Refuse(*this, err.Text());
    if (auto err = acl::v1::Delete(g)) return Refuse(*this, err.Text());
    return Answer(*this, toolkit::Value());
  });
}

toolkit::Value AccessController::SaveGroup(wefta::WebContext& k) {
  return AdminRoute(*this, k, [&]() -> toolkit::Value {
    GroupModel g;
    if (auto err = k.GetPayload(&g)) return Refuse(*this, err.Text());
    if (auto err = SaveOneGroup(*this, g)) return Refuse(*this, err.Text());
    return Answer(*this, toolkit::Value(g));
  });
}

toolkit::Value AccessController::SaveGroups(wefta::WebContext& k) {
  return AdminRoute(*this, k, [&]() -> toolkit::Value {
    std::vector<GroupModel> groups;
    if (auto err = k.GetPayload(&groups)) return Refuse(*this, err.Text());
    for (auto& g : groups)
      if (auto err = SaveOneGroup(*this, g)) return Refuse(*this, err.Text());
    return Answer(*this, toolkit::Value());
  });
}

}  // namespace portal
