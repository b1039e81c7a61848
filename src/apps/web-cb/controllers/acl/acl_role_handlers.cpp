// The role administration: the "CB_" roles of the access control ("acl_groups") with their rights rows
// ("acl_accessibility") and grants, and the role workbook.
#include "apps/web-cb/controllers/acl/acl_role_handlers.h"

#include <algorithm>
#include <string>
#include <vector>

#include "acl/v2/acl.h"
#include "apps/shared/admin_payloads.h"
#include "apps/shared/admin_save_open.h"
#include "apps/shared/avoid_panic.h"
#include "apps/shared/own_access_items.h"
#include "apps/shared/role_admin.h"
#include "apps/shared/role_application.h"
#include "apps/shared/role_rights_save.h"
#include "apps/shared/role_rows.h"
#include "apps/shared/store_reads.h"
#include "apps/web-cb/controllers/acl/acl_admin_lock.h"
#include "apps/web-cb/models/access.h"
#include "dalven/filter.h"
#include "dalven/query.h"
#include "toolkit/json.h"
#include "toolkit/m.h"
#include "toolkit/object_id.h"
#include "toolkit/record.h"
#include "toolkit/text_case.h"
#include "toolkit/time.h"
#include "wefta/http.h"
#include "wefta/output_type.h"
#include "wefta/web_context.h"

namespace webcb::controllers {

namespace {

using toolkit::M;
using toolkit::Value;

constexpr const char* kRoleTable = "acl_groups";
constexpr const char* kRowTable = "acl_accessibility";
constexpr const char* kUserTable = "acl_users";
constexpr const char* kRoleModule = "Role Management";
constexpr const char* kRoleAccessID = "CONFIGROLE";
const appshared::SaveRights<Right> kRoleRights{kRoleAccessID, Right::Create, Right::Update};

dalven::ConnectionPtr RoleConnection(const BaseController& b) { return b.AclCtx ? b.AclCtx->Connection : nullptr; }

// web-cb's own menu items: the only ones its roles carry rights rows for.
dalven::Filters OwnItems(const BaseController& b) { return {dalven::Eq("application", b.APP_NAME)}; }

bool IsOwnRole(const std::string& roleID) { return appshared::RoleBelongsTo(roleID, appshared::Application::WebCb); }

}  // namespace

Value AclRoleHandlers::GetRoleList(wefta::WebContext& k) {
  return appshared::AvoidPanic([&]() -> Value {
    if (auto refused = appshared::OpenAdminRead(*Base, k, kRoleAccessID, Right::Read)) return *refused;
    auto [roles, err] = appshared::RolesWithHolders(RoleConnection(*Base), kWebcbRolePrefix);
    if (err) return Value(Base->ErrorResultInfo(err.Text()));
    return Value(Base->SetResultInfo(false, "", roles));
  });
}

Value AclRoleHandlers::GetRoleManagementReferences(wefta::WebContext& k) {
  return appshared::AvoidPanic([&]() -> Value {
    if (auto refused = appshared::OpenAdminRead(*Base, k, kRoleAccessID, Right::Read)) return *refused;
    return Value(Base->SetResultInfo(false, "", Value(M{{"GroupData", Value(acl::v2::Group{})}})));
  });
}

Value AclRoleHandlers::GetRoleMenuList(wefta::WebContext& k) {
  return appshared::AvoidPanic([&]() -> Value {
    if (auto refused = appshared::OpenAdminRead(*Base, k, kRoleAccessID, Right::Read)) return *refused;
    auto [rows, err] = appshared::ReadAll(RoleConnection(*Base), "acl_access", OwnItems(*Base), {"index"},
                                          {"_id", "id", "title", "url", "parentid", "index", "enable"});
    if (err) return Value(Base->ErrorResultInfo(err.Text()));
    toolkit::List out;
    for (M& row : rows) out.push_back(Value(std::move(row)));
    return Value(Base->SetResultInfo(false, "", Value(out)));
  });
}

Value AclRoleHandlers::GetRole(wefta::WebContext& k) {
  return appshared::AvoidPanic([&]() -> Value {
    if (auto refused = appshared::OpenAdminRead(*Base, k, kRoleAccessID, Right::Read)) return *refused;
    appshared::IdPayload payload;
    if (toolkit::Error err = k.GetPayload(&payload)) return Value(Base->ErrorResultInfo(err.Text()));
    const dalven::ConnectionPtr conn = RoleConnection(*Base);
    acl::v2::Group role;
    // A role of another application is not web-cb's to show: it reads as no role.
    if (IsOwnRole(payload.Id)) {
      if (toolkit::Error err = appshared::ReadOne(conn, kRoleTable, {dalven::Eq("id", payload.Id)}, &role)) {
        if (!IsNotFoundError(err)) return Value(Base->ErrorResultInfo(err.Text()));
        role = acl::v2::Group{};
      }
    }
    std::vector<AccessibilityModel> rows;
    if (!conn) return Value(Base->ErrorResultInfo("No connection"));
    if (toolkit::Error err =
            appshared::ReadAll(conn->NewQuery()->From(kRowTable)->Where({dalven::Eq("roleid", role.ID)}), &rows))
      return Value(Base->ErrorResultInfo(err.Text()));
    return Value(Base->SetResultInfo(false, "", Value(M{{"GroupData", Value(role)}, {"AccessibilityData", Value(rows)}})));
  });
}

Value AclRoleHandlers::SaveRole(wefta::WebContext& k) {
  return appshared::AvoidPanic([&]() -> Value {
    // The audit entry stands for every request that passed the session gate, also those that fail. A body
    // without its mode or its role is refused before anything is read.
    appshared::SaveRolePayload p;
    bool create = false;
    if (auto refused = appshared::OpenAdminSave(*Base, k, kRoleRights, appshared::RoleSaveKeys(), &p, &create,
                                                {appshared::SaveAuditAt::AfterSession, [&] {
                                                   Base->Action(k, kRoleModule, "Save Role", "", "", "", "", "");
                                                 }}))
      return *refused;

    const acl::v2::Group& in = p.Data;
    std::vector<AccessibilityModel> posted;
    if (auto refused = appshared::ReadRoleForm(*Base, p, &posted)) return *refused;

    const std::string roleID = kWebcbRolePrefix + toolkit::UpperText(in.ID);
    const dalven::ConnectionPtr conn = RoleConnection(*Base);
    if (!conn || !Base->AclCtx) return Value(Base->ErrorResultInfo("No connection"));
    // Rights rows only for web-cb's own menu items; any other refuses the save whole.
    if (toolkit::Error err = appshared::CheckOwnAccessIDs(conn, OwnItems(*Base), appshared::RowAccessIDs(posted)))
      return Value(Base->ErrorResultInfo(err.Text()));
    AdminLock lock({"role:" + roleID});

    acl::v2::Group stored;
    toolkit::Error rerr = appshared::ReadOne(conn, kRoleTable, {dalven::Eq("id", roleID)}, &stored);
    if (rerr && (!create || !IsNotFoundError(rerr))) return Value(Base->ErrorResultInfo(rerr.Text()));
    const bool hadRole = !rerr;
    // A change starts from the stored role; a new one from a blank role, but one of an id that exists
    // keeps the keys this route never sets.
    acl::v2::Group start;
    if (!create) {
      start = stored;
    } else if (hadRole) {
      start.IsImportant = stored.IsImportant;
      start.IsPartOfAdmin = stored.IsPartOfAdmin;
      start.IsDisplayRiskIssues = stored.IsDisplayRiskIssues;
    }
    acl::v2::Group role = appshared::RoleToSave(std::move(start), in, roleID, Base->APP_NAME);

    // New rows, then the role, then the previous rows go; a failure takes back what was done.
    if (toolkit::Error err = appshared::SaveRoleWithRows(
            *Base->AclCtx, conn, kRowTable, std::move(posted), role, appshared::RoleWriteAt::BeforeRemoval,
            [&] { return acl::v2::Save(role); },
            [&] {
              if (hadRole) (void)acl::v2::Save(stored);
              else (void)acl::v2::Delete(role);
            }))
      return Value(Base->ErrorResultInfo(err.Text()));
    return Value(Base->SetResultInfo(false, "", Value()));
  });
}

Value AclRoleHandlers::RemoveRole(wefta::WebContext& k) {
  return appshared::AvoidPanic([&]() -> Value {
    auto guard = Base->LoadBase(k);
    if (!guard) return guard.Answer;
    k.Config.OutputType = wefta::OutputJson;
    Base->Action(k, kRoleModule, "Remove Role", "", "", "", "", "");
    auto gate = Base->RequireRight(k, kRoleAccessID, Right::Delete);
    if (!gate) return gate.Answer;
    appshared::IdPayload payload;
    if (toolkit::Error err = k.GetPayload(&payload)) return Value(Base->ErrorResultInfo(err.Text()));
    const dalven::ConnectionPtr conn = RoleConnection(*Base);
    AdminLock lock({"role:" + payload.Id});
    acl::v2::Group role;
    // A role of another application is none of web-cb's to remove.
    if (!IsOwnRole(payload.Id)) return Value(Base->ErrorResultInfo("Access denied: the role " + payload.Id + " is not web-cb's"));
    if (appshared::ReadOne(conn, kRoleTable, {dalven::Eq("_id", payload.Id)}, &role)) return Value();  // JSON null
    // A role that users hold stays: they would keep its rights through its rows and grants.
    auto [holder, herr] = appshared::ReadFirst(conn, kUserTable, {dalven::Eq("groups", Value(role.ID))});
    if (herr && !IsNotFoundError(herr)) return Value(Base->ErrorResultInfo(herr.Text()));
    if (!herr)
      return Value(Base->ErrorResultInfo("The role " + role.ID +
                                         " is held by users; take it from them before removing it."));
    if (toolkit::Error err = acl::v2::Delete(role)) return Value(Base->ErrorResultInfo(err.Text()));
    auto q = conn->NewQuery()->From(kRowTable)->Where({dalven::Eq("roleid", role.ID)})->Delete();
    toolkit::Error derr = q->Exec();
    q->Close();
    if (derr)
      return Value(Base->ErrorResultInfo("The role " + role.ID + " was removed, but not its rights rows: " + derr.Text()));
    return Value(Base->SetResultInfo(false, "", Value(role)));
  });
}

Value AclRoleHandlers::ExportXLSRoleManagemet(wefta::WebContext& k) {
  return appshared::AvoidPanic([&]() -> Value {
    if (auto refused = appshared::OpenAdminRead(*Base, k, kRoleAccessID, Right::Read)) return *refused;

    auto [written, err] = appshared::SaveRoleWorkbook(RoleConnection(*Base), kWebcbRolePrefix, "PXQ CB",
                                                      Base->GetCurrentUsername(k), Base->DownloadPath);
    if (err) return Value(Base->ErrorResultInfo(err.Text()));
    return Value(Base->SetResultInfo(false, "", Value(written)));
  });
}

}  // namespace webcb::controllers
