#include "apps/rud-ev/controllers/aclgroup/acl_group_controller.h"

#include <string>
#include <vector>

#include "acl/v2/acl.h"
#include "apps/rud-ev/controllers/aclgroup/category_records.h"
#include "apps/shared/account_admin.h"
#include "apps/shared/own_access_items.h"
#include "apps/shared/role_application.h"
#include "apps/shared/role_rows.h"
#include "apps/shared/store_reads.h"
#include "apps/shared/write_body.h"
#include "dalven/filter.h"
#include "toolkit/m.h"
#include "wefta/web_context.h"

namespace rudev::controllers {

namespace {

using appshared::NokResult;
using appshared::OkResult;
using toolkit::M;
using toolkit::Value;

constexpr const char* kRoleAccess = "RBCONFIGROLE";
constexpr const char* kGroupsTable = "acl_groups";

// The group of the body, or the decoder's text as the NOK answer.
bool GroupOfBody(wefta::WebContext& k, acl::v2::Group* group, Value* refusal) {
  if (toolkit::Error err = k.GetPayload(group)) {
    *refusal = NokResult(err.Text());
    return false;
  }
  return true;
}

// Whether the stored group of the id may be touched: of the session's category and, when it is part of
// the administration, by an administrator; `extraAdmin` adds the posted record's own flag.
bool MayTouchGroup(const BaseController& base, wefta::WebContext& k, const StoredCategory& stored,
                   const std::string& id, bool extraAdmin) {
  if (extraAdmin && !base.IsAdministrator(k)) return false;
  return MayTouchRecord(base, k, stored, stored.Found ? std::vector<std::string>{id} : std::vector<std::string>{});
}

// A role of another application (the portal's, web-cb's, duv-ev's) is none of rud-ev's to read or write.
bool IsRetailGroup(const std::string& id) { return appshared::RoleBelongsTo(id, appshared::Application::RudEv); }

}  // namespace

Value AclGroupController::CRUD(wefta::WebContext& k) { return RenderCategoryPage(*Base, k, "Groups"); }

Value AclGroupController::GetGroup(wefta::WebContext& k) {
  return CategoryRoute(*Base, k, [&]() -> Value {
    if (auto gate = Base->RequireRight(k, kRoleAccess, Right::Read, GateAnswer::Result); !gate) return gate.Answer;
    std::vector<acl::v2::Group> groups;
    if (auto failed = FetchRecords(acl::v2::Find(acl::v2::Group{}, dalven::Eq("appcategory", Base->GetPrefix(k))), &groups))
      return *failed;
    return OkResult(Value(groups));
  });
}

Value AclGroupController::SelectGroup(wefta::WebContext& k) {
  return CategoryRoute(*Base, k, [&]() -> Value {
    if (auto gate = Base->RequireRight(k, kRoleAccess, Right::Read, GateAnswer::Result); !gate) return gate.Answer;
    acl::v2::Group group;
    Value refusal;
    if (!GroupOfBody(k, &group, &refusal)) return refusal;
    const std::string id = group.ID;
    if (!IsRetailGroup(id)) return NokResult(kAccessDenied);
    StoredCategory stored = CategoryOf(*Base, kGroupsTable, id);
    if (stored.Err) return NokResult("Acl.Get: " + stored.Err.Text());
    if (!MayTouchGroup(*Base, k, stored, id, false)) return NokResult(kAccessDenied);
    acl::v2::Group found;
    if (toolkit::Error err = acl::v2::FindByID(found, id)) return NokResult(err.Text());
    return OkResult(Value(found));
  });
}

Value AclGroupController::DeleteGroup(wefta::WebContext& k) {
  return CategoryRoute(*Base, k, [&]() -> Value {
    if (auto gate = Base->RequireRight(k, kRoleAccess, Right::Delete, GateAnswer::Result); !gate) return gate.Answer;
    acl::v2::Group group;
    Value refusal;
    if (!GroupOfBody(k, &group, &refusal)) return refusal;
    if (!IsRetailGroup(group.ID)) return NokResult(kAccessDenied);
    StoredCategory stored = CategoryOf(*Base, kGroupsTable, group.ID);
    if (stored.Err) return NokResult("Acl.Delete : " + stored.Err.Text());
    if (!MayTouchGroup(*Base, k, stored, group.ID, false)) return NokResult(kAccessDenied);
    acl::v2::Group removed;
    removed.ID = group.ID;
    if (toolkit::Error err = acl::v2::Delete(removed)) return NokResult(err.Text());
    return OkResult(Value(group));
  });
}

Value AclGroupController::SaveGroup(wefta::WebContext& k) {
  return CategoryRoute(*Base, k, [&]() -> Value {
    // A body that is no group record is refused before anything is read.
    // A group has a name (the page asks for one).
    if (std::string fault = appshared::WriteBodyFault(k.JsonBody(), {{"_id", appshared::BodyType::Text, false},
                                                                      {"Title", appshared::BodyType::Text, true},
                                                                      {"Grants", appshared::BodyType::ObjectList, false}});
        !fault.empty())
      return NokResult(fault);
    // At most a grant per access item a role holds rows for, each naming its item.
    if (const Value* grants = appshared::PostedMember(k.JsonBody(), "Grants"))
      if (std::string fault = appshared::ListItemsFault(*grants, "Grants", appshared::kMaxRoleRowsPosted,
                                                        {{"AccessID", appshared::BodyType::Text},
                                                         {"AccessValue", appshared::BodyType::Number, false}});
          !fault.empty())
        return NokResult(fault);
    acl::v2::Group group;
    Value refusal;
    if (!GroupOfBody(k, &group, &refusal)) return refusal;
    // A new group is one of rud-ev's roles: its id carries rud-ev's mark. A posted id of another
    // application is refused whole.
    if (group.ID.empty()) group.ID = appshared::NewRoleID(appshared::Application::RudEv);
    if (!IsRetailGroup(group.ID)) return NokResult(kAccessDenied);
    StoredCategory stored = CategoryOf(*Base, kGroupsTable, group.ID);
    if (stored.Err) return NokResult("Acl.Save: " + stored.Err.Text());
    const Right right = stored.Found ? Right::Update : Right::Create;
    if (auto gate = Base->RequireRight(k, kRoleAccess, right, GateAnswer::Result); !gate) return gate.Answer;
    if (!MayTouchGroup(*Base, k, stored, group.ID, group.IsPartOfAdmin)) return NokResult(kAccessDenied);
    // Grants only on rud-ev's own menu items (and the logout entry every role carries).
    std::vector<std::string> granted;
    for (const acl::AccessGrant& g : group.Grants) granted.push_back(g.AccessID);
    if (toolkit::Error err = appshared::CheckRoleAccessIDs(Base->AclCtx ? Base->AclCtx->Connection : nullptr,
                                                           appshared::Application::RudEv, granted))
      return NokResult(std::string(kAccessDenied) + ": " + err.Text());
    if (toolkit::Error err = acl::v2::Save(group)) return NokResult(err.Text());
    // A new group is of the session's category, as the list it was made from.
    if (!stored.Found)
      if (toolkit::Error err = SetCategoryOf(*Base, kGroupsTable, group.ID, Base->GetPrefix(k)))
        return NokResult("Acl.Save: " + err.Text());
    return OkResult(Value(group));
  });
}

}  // namespace rudev::controllers
