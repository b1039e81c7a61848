// The role administration: rud-ev's roles ("RB_") of the access control ("acl_groups") with their rights
// rows ("acl_accessibility") and grants, and the role workbook.
#include "apps/rud-ev/controllers/acl/acl_role_handlers.h"

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "acl/v2/acl.h"
#include "acl/v2/records.h"
#include "apps/rud-ev/models/access.h"
#include "apps/shared/admin_payloads.h"
#include "apps/shared/admin_save_open.h"
#include "apps/shared/own_access_items.h"
#include "apps/shared/role_admin.h"
#include "apps/shared/role_application.h"
#include "apps/shared/role_rights_save.h"
#include "apps/shared/role_rows.h"
#include "apps/shared/store_reads.h"
#include "apps/shared/write_body.h"
#include "dalven/filter.h"
#include "dalven/query.h"
#include "toolkit/json.h"
#include "toolkit/m.h"
#include "toolkit/record.h"
#include "toolkit/text_case.h"
#include "wefta/output_type.h"
#include "wefta/web_context.h"

namespace rudev::controllers {

namespace {

using toolkit::M;
using toolkit::Value;

constexpr const char* kRetailRoleTable = "acl_groups";
constexpr const char* kRetailRowTable = "acl_accessibility";
constexpr const char* kRetailRoleModule = "Role Management";
constexpr const char* kRetailRoleAccessID = "RBCONFIGROLE";
// Names the rights for saving only: Create for a new role, Update for a change. RemoveRole asks
// for Right::Delete itself.
const appshared::SaveRights<Right> kRoleRights{kRetailRoleAccessID, Right::Create, Right::Update};
// Used to select the roles for the list and the workbook, and put in front of the posted id in
// SaveRole. Changing it would make roles already stored under the old prefix unreachable for these
// routes.
constexpr const char* kRetailRoleIDPrefix = appshared::RolePrefix(appshared::Application::RudEv);
// Without the underscore of the role prefix: this one is matched against menu items, not roles.
constexpr const char* kRetailItemPrefix = "RB";  // rud-ev's menu items
constexpr const char* kLogoutItem = "LOGOUT";    // the logout entry every application's roles carry

dalven::ConnectionPtr RetailRoleConnection(const BaseController& b) { return b.AclCtx ? b.AclCtx->Connection : nullptr; }

// Judges by the id alone, without a read, so GetRole and RemoveRole can turn away a foreign id
// before they query the store.
bool IsRetailRole(const std::string& id) { return appshared::RoleBelongsTo(id, appshared::Application::RudEv); }

// Folds the grants into one value per access id, so two lists can be compared by what they allow.
// Grants of 1 and 4 on one id become 5 and equal a single grant of 5; the order of the list does
// not count either. A grant of value 0 still makes an entry, and so differs from having no grant.
std::map<std::string, int64_t> GrantMap(const std::vector<acl::AccessGrant>& grants) {
  std::map<std::string, int64_t> out;
  for (const acl::AccessGrant& g : grants) out[g.AccessID] |= g.AccessValue;
  return out;
}

// Keeps the usual denial text as the message and puts the particular cause into Data under
// "Reason", so clients that compare the message need no special case.
Value RetailRoleDenied(const BaseController& b, const std::string& reason) {
  return Value(b.SetResultInfo(true, kAccessDenied, Value(M{{"Reason", reason}})));
}

}  // namespace

Value AclRoleHandlers::GetRoleList(wefta::WebContext& k) {
  return Base->GatedDataRoute(k, kRetailRoleAccessID, Right::Read, GateAnswer::ResultInfo, [&]() -> Value {
    auto [roles, err] = appshared::RolesWithHolders(RetailRoleConnection(*Base), kRetailRoleIDPrefix);
    if (err) return Value(Base->ErrorResultInfo(err.Text()));
    return Value(Base->SetResultInfo(false, "", roles));
  });
}

// Reads no stored role: it answers a blank Group under "GroupData", the key GetRole uses for a
// stored one.
Value AclRoleHandlers::GetRoleManagementReferences(wefta::WebContext& k) {
  return Base->GatedDataRoute(k, kRetailRoleAccessID, Right::Read, GateAnswer::ResultInfo, [&]() -> Value {
    return Value(Base->SetResultInfo(false, "", Value(M{{"GroupData", Value(acl::v2::Group{})}})));
  });
}

Value AclRoleHandlers::GetRoleMenuList(wefta::WebContext& k) {
  return Base->GatedDataRoute(k, kRetailRoleAccessID, Right::Read, GateAnswer::ResultInfo, [&]() -> Value {
    // Shared by both reads below, so the logout entry comes with the same keys as the other items.
    const std::vector<std::string> fields{"_id", "id", "title", "url", "parentid", "index", "enable"};
    const dalven::ConnectionPtr conn = RetailRoleConnection(*Base);
    auto [items, err] =
        appshared::ReadAll(conn, "acl_access", {dalven::Startwith("_id", kRetailItemPrefix)}, {"index"}, fields);
    if (err) return Value(Base->ErrorResultInfo(err.Text()));
    // Read separately because "LOGOUT" does not begin with "RB" and the filter above passes it by.
    // It is appended after the sorted items, so it stands last whatever its own "index" says.
    auto [logout, lerr] = appshared::ReadAll(conn, "acl_access", {dalven::Eq("_id", kLogoutItem)}, {}, fields);
    if (lerr) return Value(Base->ErrorResultInfo(lerr.Text()));
    toolkit::List out;
    for (M& item : items) out.push_back(Value(std::move(item)));
    for (M& item : logout) out.push_back(Value(std::move(item)));
    return Value(Base->SetResultInfo(false, "", Value(out)));
  });
}

Value AclRoleHandlers::GetRole(wefta::WebContext& k) {
  return Base->GatedDataRoute(k, kRetailRoleAccessID, Right::Read, GateAnswer::ResultInfo, [&]() -> Value {
    appshared::IdPayload payload;
    if (toolkit::Error err = k.GetPayload(&payload)) return Value(Base->ErrorResultInfo(err.Text()));
    const dalven::ConnectionPtr conn = RetailRoleConnection(*Base);
    // Needed here because the rows query below calls conn->NewQuery() directly.
    if (!conn) return Value(Base->ErrorResultInfo("No connection"));
    acl::v2::Group role;
    // A role of another application is not rud-ev's to show: it reads as no role.
    if (IsRetailRole(payload.Id)) {
      if (toolkit::Error err = appshared::ReadOne(conn, kRetailRoleTable, {dalven::Eq("_id", payload.Id)}, &role)) {
        // An unknown id is no failure: the role is reset to a blank one, whose empty ID then skips
        // the rows query. Any other read error is answered, so a store that cannot be read is not
        // mistaken for a missing role.
        if (!appshared::IsNotFound(err)) return Value(Base->ErrorResultInfo(err.Text()));
        role = acl::v2::Group{};
      }
    }
    std::vector<AccessibilityModel> rows;
    // For a foreign or unknown id the answer is a blank "GroupData" with empty "AccessibilityData"
    // and no error. Without this test, rows stored with an empty "roleid" would be fetched.
    if (!role.ID.empty())
      if (toolkit::Error err = appshared::ReadAll(
              conn->NewQuery()->From(kRetailRowTable)->Where({dalven::Eq("roleid", role.ID)}), &rows))
        return Value(Base->ErrorResultInfo(err.Text()));
    return Value(
        Base->SetResultInfo(false, "", Value(M{{"GroupData", Value(role)}, {"AccessibilityData", Value(rows)}})));
  });
}

// Everything that can be refused is refused before the first write: the rights, the form, the menu
// ids, the role's existence and the administration flag. Only then are the rows and the role
// written, and the productivity group is reconciled last, from the grants that were saved.
Value AclRoleHandlers::SaveRole(wefta::WebContext& k) {
  return Base->AvoidPanic([&]() -> Value {
    // The mode decides the right; a body that does not decode asks for the right to change. The audit
    // entry stands for every save the rights allow, those that then fail too.
    appshared::SaveRolePayload p;
    bool create = false;
    if (auto refused = appshared::OpenAdminSave(*Base, k, kRoleRights, appshared::RoleSaveKeys(), &p, &create,
                                                {appshared::SaveAuditAt::AfterRight, [&] {
                                                   Base->Action(k, kRetailRoleModule, "Save Role", "", "", "", "", "");
                                                 }}))
      return *refused;

    const acl::v2::Group& in = p.Data;
    std::vector<AccessibilityModel> posted;
    if (auto refused = appshared::ReadRoleForm(*Base, p, &posted)) return *refused;
    const dalven::ConnectionPtr conn = RetailRoleConnection(*Base);
    // The connection serves the reads, and the context itself is dereferenced for SaveRoleWithRows
    // below.
    if (!conn || !Base->AclCtx) return Value(Base->ErrorResultInfo("No connection"));
    // Rights rows only for rud-ev's own menu items (and the logout entry); any other refuses the save whole.
    if (toolkit::Error err =
            appshared::CheckRoleAccessIDs(conn, appshared::Application::RudEv, appshared::RowAccessIDs(posted)))
      return Value(Base->ErrorResultInfo(err.Text()));

    // The prefix is added unconditionally, so the form has to send the id without it: "sales" is
    // stored as "RB_SALES". Upper-casing makes "Sales" and "sales" the same role.
    const std::string roleID = kRetailRoleIDPrefix + toolkit::UpperText(in.ID);
    // Taken before the stored role is read and held until the route returns, so the existence
    // check and the writes belong together. Taken later, two creates of one id could both find
    // nothing stored and both write.
    appshared::RoleSaveLock lock(Base->APP_NAME, roleID);
    acl::v2::Group stored;
    toolkit::Error rerr = appshared::ReadOne(conn, kRetailRoleTable, {dalven::Eq("_id", roleID)}, &stored);
    // Only "not found" may go on. Treating another read error as a missing role would let a create
    // write over a role that exists.
    if (rerr && !appshared::IsNotFound(rerr)) return Value(Base->ErrorResultInfo(rerr.Text()));
    const bool hadRole = !rerr;
    if (create && hadRole) return Value(Base->SetResultInfo(true, "Role already exists", Value(M{{"Field", "_id"}})));
    if (!create && !hadRole) return Value(Base->ErrorResultInfo("The role " + roleID + ": Not found"));
    // Compares with the stored role, which for a new one is still the blank Group. A save that
    // leaves the flag as it was needs no administrator.
    if (in.IsPartOfAdmin != stored.IsPartOfAdmin && !Base->IsAdministrator(k))
      return RetailRoleDenied(*Base, "only an administrator may make a role part of the administration or change that.");

    // A change starts from the stored role, keeping the keys this route never sets; a new one from a
    // blank role.
    acl::v2::Group role = appshared::RoleToSave(create ? acl::v2::Group{} : stored, in, roleID, Base->APP_NAME);
    // Has to stay below the administrator check, since it puts the posted flag on the role that is
    // saved.
    role.IsPartOfAdmin = in.IsPartOfAdmin;
    // The posted rows are moved away and must not be used after this call. The role is both passed
    // in and captured by reference, so the save callback writes it as it stands when it is called,
    // and the grant comparison below sees that same object.
    if (toolkit::Error err = appshared::SaveRoleWithRows(
            *Base->AclCtx, conn, kRetailRowTable, std::move(posted), role, appshared::RoleWriteAt::Last,
            [&] { return acl::v2::Save(role); }, nullptr))
      return Value(Base->ErrorResultInfo(err.Text()));
    // The grants decide who is entitled to the productivity group.
    if (GrantMap(role.Grants) != GrantMap(stored.Grants)) Base->ReconGPUser();
    return Value(Base->SetResultInfo(false, "", Value()));
  });
}

Value AclRoleHandlers::RemoveRole(wefta::WebContext& k) {
  return Base->AvoidPanic([&]() -> Value {
    auto guard = Base->LoadBase(k);
    if (!guard) return guard.Answer;
    k.Config.OutputType = wefta::OutputJson;
    auto gate = Base->RequireRight(k, kRetailRoleAccessID, Right::Delete);
    if (!gate) return gate.Answer;
    // Written once the right is granted and before the body is looked at, so a removal that then
    // fails still leaves its entry, as with SaveRole.
    Base->Action(k, kRetailRoleModule, "Remove Role", "", "", "", "", "");
    // Looks at the raw body before it is decoded, so a fault in "Id" is answered before any role
    // is looked up.
    if (std::string fault = appshared::WriteBodyFault(k.JsonBody(), {{"Id", appshared::BodyType::Text}}); !fault.empty())
      return Value(Base->ErrorResultInfo(fault));
    appshared::IdPayload payload;
    if (toolkit::Error err = k.GetPayload(&payload)) return Value(Base->ErrorResultInfo(err.Text()));
    // The portal's roles and other applications' are none of rud-ev's to remove.
    if (!IsRetailRole(payload.Id)) return RetailRoleDenied(*Base, "the role " + payload.Id + " is not rud-ev's.");
    const dalven::ConnectionPtr conn = RetailRoleConnection(*Base);
    if (!conn) return Value(Base->ErrorResultInfo("No connection"));
    // Built from the same two parts as SaveRole's lock, so a removal does not run between a save's
    // check and its writes.
    appshared::RoleSaveLock lock(Base->APP_NAME, payload.Id);
    acl::v2::Group role;
    if (toolkit::Error err = appshared::ReadOne(conn, kRetailRoleTable, {dalven::Eq("_id", payload.Id)}, &role)) {
      // Removing a role that is not there is no error; only a read that fails for another reason
      // is reported.
      if (appshared::IsNotFound(err)) return Value();  // JSON null
      return Value(Base->ErrorResultInfo(err.Text()));
    }
    if (toolkit::Error err = acl::v2::Delete(role)) return Value(Base->ErrorResultInfo(err.Text()));
    // Its holders lose its grants: the productivity records follow.
    Base->ReconGPUser();
    // Answers the role as it was read before the deletion.
    return Value(Base->SetResultInfo(false, "", Value(role)));
  });
}

Value AclRoleHandlers::ExportXLSRoleManagemet(wefta::WebContext& k) {
  return Base->GatedDataRoute(k, kRetailRoleAccessID, Right::Read, GateAnswer::ResultInfo, [&]() -> Value {

    // The shared routine both reads the roles and writes the workbook; what it returns in written
    // is passed on unchanged as Data.
    auto [written, err] = appshared::SaveRoleWorkbook(RetailRoleConnection(*Base), kRetailRoleIDPrefix, "PXQ RB",
                                                      Base->GetCurrentUsername(k), Base->DownloadPath);
    if (err) return Value(Base->ErrorResultInfo(err.Text()));
    return Value(Base->SetResultInfo(false, "", Value(written)));
  });
}

}  // namespace rudev::controllers
