// The role administration: the "CB_" roles of the access control ("acl_groups") with their rights rows
// ("acl_accessibility") and grants, and the role workbook.
#include "apps/web-cb/controllers/acl/acl_role_handlers.h"

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "acl/v2/acl.h"
#include "apps/shared/avoid_panic.h"
#include "apps/shared/own_access_items.h"
#include "apps/shared/report_names.h"
#include "apps/shared/report_workbook.h"
#include "apps/shared/role_application.h"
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

namespace aclrole {
// The body of SaveRole: the role in the record form and its rights rows.
struct SaveRolePayload {
  std::string Mode;
  acl::v2::Group Data;
  toolkit::Value Accessibility;
};
PXQ_RECORD(controllers, SaveRolePayload, (Mode)(Data)(Accessibility))
// The body of GetRole and RemoveRole.
struct RoleIdPayload {
  std::string Id;
};
PXQ_RECORD(controllers, RoleIdPayload, (Id))
}  // namespace aclrole

namespace {

using toolkit::M;
using toolkit::Value;

constexpr const char* kRoleTable = "acl_groups";
constexpr const char* kRowTable = "acl_accessibility";
constexpr const char* kUserTable = "acl_users";
constexpr const char* kRoleModule = "Role Management";
constexpr const char* kRoleAccessID = "CONFIGROLE";
constexpr int64_t kFullAccess = 15;  // create, read, update and delete

// The role workbook of web-cb: the role metrics member of the report family, its header on the second
// row in the body style and the run date day first.
const appshared::ReportFamily kRoleWorkbookFamily{"Application:", " ", "Run Date: ", true, "User: ", false, false,
                                                  true, "Role Metrics Report", "DMY", 1, true};
const appshared::PermissionScope kRoleWorkbookScopes[] = {{"global", "G"}, {"region", "R"}, {"country", "C"}};

dalven::ConnectionPtr RoleConnection(const BaseController& b) { return b.AclCtx ? b.AclCtx->Connection : nullptr; }

// web-cb's own menu items: the only ones its roles carry rights rows for.
dalven::Filters OwnItems(const BaseController& b) { return {dalven::Eq("application", b.APP_NAME)}; }

bool IsOwnRole(const std::string& roleID) { return appshared::RoleBelongsTo(roleID, appshared::Application::WebCb); }

bool AnyRight(const AccessibilityValueModel& v) {
  return v.Create || v.Read || v.Update || v.Delete || v.Owned || v.Curtain || v.Upload;
}

// A posted rights row as a record; its id and role id are never taken from the request.
toolkit::Error DecodeRow(const Value& item, AccessibilityModel* row) {
  if (!item.IsMap()) return toolkit::Error("Payload Decode Error: a rights row is not an object");
  M clean;
  for (const auto& e : item.AsM().Entries()) {
    if (wefta::EqualFold(e.key, "ID") || wefta::EqualFold(e.key, "_id") || wefta::EqualFold(e.key, "RoleID")) continue;
    clean.Set(e.key, e.value);
  }
  if (auto err = toolkit::DecodeValue(Value(clean), toolkit::TypeOf<AccessibilityModel>(), row))
    return toolkit::Error("Payload Decode Error: " + err.Text());
  return toolkit::Error();
}

// The rows the save stores, in posted order, and the grants they give the role: every row gets a fresh
// id and the role id; a row holding a right is open; an open folder row ("#") opens its parent's row,
// which is stored as the first row posted for that access id under the id of the last one.
std::vector<AccessibilityModel> PrepareRows(std::vector<AccessibilityModel> rows, const std::string& roleID,
                                            acl::v2::Group& role) {
  std::map<std::string, toolkit::ObjectId> idOfAccess;
  std::set<std::string> parents;
  for (auto& row : rows) {
    row.ID = toolkit::ObjectId::New();
    idOfAccess[row.AccessID] = row.ID;
    row.RoleID = roleID;
    if (AnyRight(row.Global) || AnyRight(row.Region) || AnyRight(row.Country)) row.AllowStatus = true;
    if (row.Url == "#" && row.AllowStatus && !row.ParentID.empty()) parents.insert(row.ParentID);
    if (row.AllowStatus || row.AccessID == "LOGOUT") {
      role.Grant(row.AccessID, kFullAccess);
      if (!row.ParentID.empty()) role.Grant(row.ParentID, kFullAccess);
    }
  }
  for (const std::string& parent : parents) {
    auto first = std::find_if(rows.begin(), rows.end(), [&](const AccessibilityModel& r) { return r.AccessID == parent; });
    if (first == rows.end()) continue;  // a parent no posted row carries
    AccessibilityModel reopened = *first;
    reopened.ID = idOfAccess[parent];
    reopened.AllowStatus = true;
    for (auto& row : rows)
      if (row.ID == reopened.ID) row = reopened;
  }
  return rows;
}

// What a failed save takes back: the new rows it wrote, the previous rows it removed, and the role
// record as it was (removed again when the save created it).
struct SaveUndo {
  orm::DataContext& ctx;
  dalven::ConnectionPtr conn;
  std::vector<AccessibilityModel>& fresh;
  size_t written = 0;
  std::vector<M> removed;
  bool roleStored = false;
  bool hadRole = false;
  acl::v2::Group previousRole;
  acl::v2::Group newRole;

  void Run() {
    for (size_t i = 0; i < written && i < fresh.size(); ++i) (void)ctx.Delete(fresh[i]);
    for (const M& old : removed) {
      auto q = conn->NewQuery()->From(kRowTable)->Insert();
      (void)q->Exec(M{{"data", Value(old)}});
      q->Close();
    }
    if (!roleStored) return;
    if (hadRole) (void)acl::v2::Save(previousRole);
    else (void)acl::v2::Delete(newRole);
  }
};

toolkit::Error DeleteRowByID(const dalven::ConnectionPtr& conn, const Value& id) {
  auto q = conn->NewQuery()->From(kRowTable)->Where({dalven::Eq("_id", id)})->Delete();
  toolkit::Error err = q->Exec();
  q->Close();
  return err;
}

}  // namespace

Value AclRoleHandlers::GetRoleList(wefta::WebContext& k) {
  return appshared::AvoidPanic([&]() -> Value {
    auto guard = Base->LoadBase(k);
    if (!guard) return guard.Answer;
    k.Config.OutputType = wefta::OutputJson;
    auto gate = Base->RequireRight(k, kRoleAccessID, Right::Read);
    if (!gate) return gate.Answer;
    const dalven::ConnectionPtr conn = RoleConnection(*Base);
    auto [roles, err] = appshared::ReadAll(conn, kRoleTable, {dalven::Startwith("_id", kWebcbRolePrefix)});
    if (err) return Value(Base->ErrorResultInfo(err.Text()));
    toolkit::List out;
    for (M& role : roles) {
      auto [holder, herr] = appshared::ReadFirst(conn, kUserTable, {dalven::Eq("groups", role.Get("id"))});
      if (herr && !IsNotFoundError(herr)) return Value(Base->ErrorResultInfo(herr.Text()));
      role.Set("IsAvailableUser", Value(!herr));
      out.push_back(Value(std::move(role)));
    }
    return Value(Base->SetResultInfo(false, "", Value(out)));
  });
}

Value AclRoleHandlers::GetRoleManagementReferences(wefta::WebContext& k) {
  return appshared::AvoidPanic([&]() -> Value {
    auto guard = Base->LoadBase(k);
    if (!guard) return guard.Answer;
    k.Config.OutputType = wefta::OutputJson;
    auto gate = Base->RequireRight(k, kRoleAccessID, Right::Read);
    if (!gate) return gate.Answer;
    return Value(Base->SetResultInfo(false, "", Value(M{{"GroupData", Value(acl::v2::Group{})}})));
  });
}

Value AclRoleHandlers::GetRoleMenuList(wefta::WebContext& k) {
  return appshared::AvoidPanic([&]() -> Value {
    auto guard = Base->LoadBase(k);
    if (!guard) return guard.Answer;
    k.Config.OutputType = wefta::OutputJson;
    auto gate = Base->RequireRight(k, kRoleAccessID, Right::Read);
    if (!gate) return gate.Answer;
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
    auto guard = Base->LoadBase(k);
    if (!guard) return guard.Answer;
    k.Config.OutputType = wefta::OutputJson;
    auto gate = Base->RequireRight(k, kRoleAccessID, Right::Read);
    if (!gate) return gate.Answer;
    aclrole::RoleIdPayload payload;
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
    auto guard = Base->LoadBase(k);
    if (!guard) return guard.Answer;
    k.Config.OutputType = wefta::OutputJson;
    // The audit entry stands for every request that passed the session gate, also those that fail.
    Base->Action(k, kRoleModule, "Save Role", "", "", "", "", "");
    aclrole::SaveRolePayload p;
    toolkit::Error perr = k.GetPayload(&p);
    const bool create = !perr && p.Mode == "create";
    auto gate = Base->RequireRight(k, kRoleAccessID, create ? Right::Create : Right::Update);
    if (!gate) return gate.Answer;
    if (perr) return Value(Base->ErrorResultInfo(perr.Text()));

    const acl::v2::Group& in = p.Data;
    if (in.ID.find_first_not_of(" \t") == std::string::npos)
      return Value(Base->SetResultInfo(true, "Enter the role's id.", Value(M{{"Field", "_id"}})));
    if (!p.Accessibility.IsAbsent() && !p.Accessibility.IsNil() && !p.Accessibility.IsList())
      return Value(Base->ErrorResultInfo("Payload Decode Error: Accessibility is not a list"));
    std::vector<AccessibilityModel> posted;
    for (const Value& item : p.Accessibility.Items()) {
      AccessibilityModel row;
      if (toolkit::Error err = DecodeRow(item, &row)) return Value(Base->ErrorResultInfo(err.Text()));
      posted.push_back(std::move(row));
    }

    const std::string roleID = kWebcbRolePrefix + toolkit::UpperText(in.ID);
    const dalven::ConnectionPtr conn = RoleConnection(*Base);
    if (!conn || !Base->AclCtx) return Value(Base->ErrorResultInfo("No connection"));
    // Rights rows only for web-cb's own menu items; any other refuses the save whole.
    std::vector<std::string> accessIDs;
    for (const auto& row : posted) accessIDs.push_back(row.AccessID);
    if (toolkit::Error err = appshared::CheckOwnAccessIDs(conn, OwnItems(*Base), accessIDs))
      return Value(Base->ErrorResultInfo(err.Text()));
    AdminLock lock({"role:" + roleID});

    acl::v2::Group stored;
    toolkit::Error rerr = appshared::ReadOne(conn, kRoleTable, {dalven::Eq("id", roleID)}, &stored);
    if (rerr && (!create || !IsNotFoundError(rerr))) return Value(Base->ErrorResultInfo(rerr.Text()));
    const bool hadRole = !rerr;
    // A change starts from the stored role; a new one from a blank role, but one of an id that exists
    // keeps the keys this route never sets.
    acl::v2::Group role;
    if (!create) {
      role = stored;
    } else if (hadRole) {
      role.IsImportant = stored.IsImportant;
      role.IsPartOfAdmin = stored.IsPartOfAdmin;
      role.IsDisplayRiskIssues = stored.IsDisplayRiskIssues;
    }
    role.ID = roleID;
    role.Title = in.Title;
    role.Enable = in.Enable;
    role.Owner = in.Owner;
    role.GroupType = in.GroupType;
    role.GroupConf = in.GroupConf;
    role.MemberConf = in.MemberConf;
    role.IsPartOfInitiativeOwner = in.IsPartOfInitiativeOwner;
    role.Grants.clear();
    role.Applications = {Base->APP_NAME};

    auto [previous, serr] = appshared::ReadAll(conn, kRowTable, {dalven::Eq("roleid", roleID)});
    if (serr) return Value(Base->ErrorResultInfo(serr.Text()));
    std::vector<AccessibilityModel> fresh = PrepareRows(std::move(posted), roleID, role);

    // New rows, then the role, then the previous rows go; a failure takes back what was done.
    SaveUndo undo{*Base->AclCtx, conn, fresh, 0, {}, false, false, {}, {}};
    undo.hadRole = hadRole;
    undo.previousRole = stored;
    undo.newRole = role;
    for (auto& row : fresh) {
      if (toolkit::Error err = Base->AclCtx->Save(row)) {
        undo.Run();
        return Value(Base->ErrorResultInfo(err.Text()));
      }
      ++undo.written;
    }
    if (toolkit::Error err = acl::v2::Save(role)) {
      undo.Run();
      return Value(Base->ErrorResultInfo(err.Text()));
    }
    undo.roleStored = true;
    for (const M& old : previous) {
      if (toolkit::Error err = DeleteRowByID(conn, old.Get("_id"))) {
        undo.Run();
        return Value(Base->ErrorResultInfo(err.Text()));
      }
      undo.removed.push_back(old);
    }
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
    aclrole::RoleIdPayload payload;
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
    auto guard = Base->LoadBase(k);
    if (!guard) return guard.Answer;
    k.Config.OutputType = wefta::OutputJson;
    auto gate = Base->RequireRight(k, kRoleAccessID, Right::Read);
    if (!gate) return gate.Answer;

    appshared::ReportWorkbook report(kRoleWorkbookFamily);
    if (report.SheetError()) return Value(Base->ErrorResultInfo(report.SheetError().Text()));
    const dalven::ConnectionPtr conn = RoleConnection(*Base);
    auto [roles, err] = appshared::ReadAll(conn, kRoleTable, {dalven::Startwith("_id", kWebcbRolePrefix)});
    if (err) return Value(Base->ErrorResultInfo(err.Text()));
    if (toolkit::Error herr = report.WriteHeading("PXQ CB", toolkit::Time::Now(), Base->GetCurrentUsername(k),
                                                 {"Role", "Role Description", "Permissions"}))
      return Value(Base->ErrorResultInfo(herr.Text()));
    for (const M& role : roles) {
      const std::string id = role.GetString("id");
      auto [rows, aerr] = appshared::ReadAll(conn, kRowTable, {dalven::Eq("roleid", id)});
      if (aerr) return Value(Base->ErrorResultInfo(aerr.Text()));
      std::string permissions;
      for (const M& row : rows)
        permissions += appshared::PermissionLine(row, row.GetString("accessid"), kRoleWorkbookScopes);
      if (toolkit::Error werr = report.WriteRow({WithoutRolePrefix(id), "", permissions})) return Value(Base->ErrorResultInfo(werr.Text()));
    }
    const std::string name = appshared::StampedReportName(kRoleWorkbookFamily.title, toolkit::Time::Now().Local());
    auto [written, serr] = appshared::SaveReportExclusive(report.Book(), Base->DownloadPath, name,
                                                          Base->GetCurrentUsername(k));
    if (serr) return Value(Base->ErrorResultInfo("The role workbook could not be saved: " + serr.Text()));
    return Value(Base->SetResultInfo(false, "", Value(written)));
  });
}

}  // namespace webcb::controllers
