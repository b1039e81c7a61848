// The role save of AclController: a role with its right rows and grants, created or updated as one
// change. The new right rows are written first, then the previous rows are removed, then the role
// document is stored; when a write fails, what this save wrote is taken back and the previous rows are
// restored, so the role stays as it was. Audit rows and activity entries follow a stored change only.
#include <algorithm>
#include <array>
#include <cctype>
#include <map>

#include "acl/v2/acl.h"
#include "apps/duv-ev/controllers/access/acl_access_support.h"
#include "apps/duv-ev/controllers/access/acl_role_connection.h"
#include "apps/duv-ev/controllers/access/acl_role_handlers.h"
#include "apps/duv-ev/controllers/base/store_reads.h"
#include "apps/duv-ev/models/access.h"
#include "apps/shared/own_access_items.h"
#include "apps/shared/role_rights_save.h"
#include "apps/shared/role_rows.h"
#include "dalven/cursor.h"
#include "dalven/filter.h"
#include "dalven/query.h"
#include "orm/data_context.h"
#include "toolkit/json.h"
#include "toolkit/m.h"
#include "toolkit/object_id.h"
#include "wefta/http.h"
#include "wefta/output_type.h"
#include "wefta/web_context.h"

namespace duvev::controllers {

namespace aclrole {
// The save request: the role as JSON (its "_id" holds the short name) and its right rows.
struct SaveRolePayload {
  std::string Mode;
  std::string Key;
  acl::v2::Group Data;
  toolkit::Value Accessibility;
  std::string ApplicationID;
};
PXQ_RECORD(controllers, SaveRolePayload, (Mode)(Key)(Data)(Accessibility)(ApplicationID))
}  // namespace aclrole

namespace {

using toolkit::M;
using toolkit::Value;

constexpr int64_t kFullAccess = 15;  // create, read, update and delete

std::string RoleSaveUpper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

using Bits = std::array<bool, 7>;
constexpr std::array<const char*, 7> kRightNames = {"Create", "Read", "Update", "Delete", "Owned", "Curtain", "Upload"};
constexpr std::array<const char*, 7> kRightKeys = {"create", "read", "update", "delete", "owned", "curtain", "upload"};
constexpr std::array<const char*, 5> kScopeNames = {"Global", "Region", "Country", "Segment", "ProductAssignment"};
constexpr std::array<const char*, 5> kScopeKeys = {"global", "region", "country", "segment", "productassignment"};

AccessibilityValueModel& Scope(AccessibilityModel& row, size_t i) {
  switch (i) {
    case 0: return row.Global;
    case 1: return row.Region;
    case 2: return row.Country;
    case 3: return row.Segment;
    default: return row.ProductAssignment;
  }
}

Bits BitsOf(const AccessibilityValueModel& v) {
  return {v.Create, v.Read, v.Update, v.Delete, v.Owned, v.Curtain, v.Upload};
}

// The rights of one scope of a stored row; all false when the row has none.
Bits StoredBits(const M& row, size_t scope) {
  Bits out{};
  if (row.IsNil()) return out;
  Value v = row.Get(kScopeKeys[scope]);
  if (!v.IsMap()) return out;
  M m = v.AsM();
  for (size_t i = 0; i < out.size(); ++i) out[i] = m.Get(kRightKeys[i]).Bool();
  return out;
}

// One audit row to write once the change is stored; `action` also writes an activity entry.
struct PendingAudit {
  std::string type, field, newValue, oldValue;
  bool action = false;
};

}  // namespace

Value AclRoleHandlers::SaveRole(wefta::WebContext& k) {
  return AvoidPanic([&]() -> Value {
    auto guard = Base->LoadBase(k);
    if (!guard) return guard.Answer;
    k.Config.OutputType = wefta::OutputJson;
    aclrole::SaveRolePayload p;
    auto perr = k.GetPayload(&p);
    k.SetSession("_APPID", Value(p.ApplicationID));
    const bool create = p.Mode == "create";
    auto gate = Base->RequireRight(k, "ROLEMANAGEMENT", create ? Right::Create : Right::Update);
    if (!gate) return gate.Answer;

    acladmin::RequestConnection conn(*Base);
    if (conn.Err()) return Value(Base->ErrorResultInfo(conn.Err().Text()));

    // Scope.
    std::string appID;
    std::vector<std::string> applications;
    if (const std::string key = Base->PageKey(k).value_or(""); !key.empty()) {
      appID = Base->Open(key).first;
      if (appID.empty()) return Value(Base->ErrorResultInfo("Invalid page key"));
      applications = {Base->APP_NAME + "#" + appID};
    } else if (p.ApplicationID == "SS") {
      applications = {Base->APP_NAME};
    } else {
      appID = p.ApplicationID;
      applications = {Base->APP_NAME + "#" + appID};
    }
    if (perr) return Value(Base->ErrorResultInfo(perr.Text()));
    // A role belongs to an application (or, named "SS", to duv-ev itself): without one it would be stored
    // under "SS_APP__<name>", listed nowhere and never removable from the pages.
    if (appID.empty() && p.ApplicationID != "SS")
      return Value(Base->ErrorResultInfo("A role needs an application: open this page with the \"Access page\" link "
                                         "of the application in the list of hosted applications."));
    if (p.Data.ID.find_first_not_of(" \t") == std::string::npos)
      return Value(Base->SetResultInfo(true, "Enter the role's short name.", Value(M{{"Field", "_id"}})));
    // A role of another application than the gated one needs an administrator of that application, a
    // role of duv-ev itself a duv-ev administrator.
    if (!appID.empty() && !acladmin::InReach(*Base, k, appID)) return Value(Base->ErrorResultInfo("Access denied"));
    if (appID.empty() && !Base->IsDuvEvAdministrator(k)) return Value(Base->ErrorResultInfo("Access denied"));

    // Right rows replace the stored ones as a whole, so anything but a list (or nothing) is refused.
    std::vector<AccessibilityModel> requested;
    if (auto err = appshared::DecodeRoleRows(p.Accessibility, appshared::kDuvevRightsRowWord, &requested))
      return Value(Base->ErrorResultInfo(err.Text()));
    // Rights rows only for the application's own access items (a hosted application's modules and pages,
    // or duv-ev's for a role of duv-ev itself); any other refuses the save whole.
    {
      const dalven::Filters ownItems = appID.empty() ? dalven::Filters{dalven::Startwith("application", Base->APP_NAME)}
                                                     : dalven::Filters{dalven::Eq("application", Base->CreateAppName(appID))};
      if (auto err = appshared::CheckOwnAccessIDs(conn.Get(), ownItems, appshared::RowAccessIDs(requested)))
        return Value(Base->ErrorResultInfo(err.Text()));
    }

    const acl::v2::Group& in = p.Data;
    const std::string name = RoleSaveUpper(in.ID);
    std::string roleID;
    if (!appID.empty()) roleID = "SS_APP_" + appID + "_" + name;
    else if (p.ApplicationID == "SS") roleID = "SS_" + name;
    else roleID = "SS_APP_" + p.ApplicationID + "_" + name;

    auto readRole = [&](acl::v2::Group* out) {
      return ReadOne(conn.Get(), "acl_groups", {dalven::Eq("id", roleID)}, out);
    };

    acl::v2::Group role, compare;
    std::string typeOfChange, prevTitle = "-", prevStatus = "-", prevOwner = "-", prevAdmin = "-", prevRisk = "-",
                              prevApp = "-";
    if (create) {
      acl::v2::Group existing;
      if (!readRole(&existing))
        return Value(Base->SetResultInfo(true, "Role already exists", Value(M{{"Field", "_id"}})));
      role.ID = roleID;
      typeOfChange = "Create New Role";
    } else {
      if (auto err = readRole(&role)) return Value(Base->ErrorResultInfo(err.Text()));
      compare = role;
      typeOfChange = "Update New Role";
      prevTitle = compare.Title;
      prevStatus = acladmin::Flag(compare.Enable);
      prevOwner = acladmin::Flag(compare.IsPartOfInitiativeOwner);
      prevAdmin = acladmin::Flag(compare.IsPartOfAdmin);
      prevRisk = acladmin::Flag(compare.IsDisplayRiskIssues);
      prevApp = compare.Applications.empty() || compare.Applications.front().empty() ? "-" : compare.Applications.front();
    }
    if (in.IsPartOfAdmin != compare.IsPartOfAdmin) {
      if (!Base->IsRoot(k, appID))  // an administrator of the role's own application
        return Value(Base->ErrorResultInfo("Only an administrator may change Is Part of Admin"));
    }

    role.ID = roleID;
    role.Enable = in.Enable;
    role.IsPartOfInitiativeOwner = in.IsPartOfInitiativeOwner;
    role.IsDisplayRiskIssues = in.IsDisplayRiskIssues;
    role.IsPartOfAdmin = in.IsPartOfAdmin;
    role.Title = in.Title;
    role.Owner = in.Owner;
    role.GroupType = in.GroupType;
    role.GroupConf = in.GroupConf;
    role.MemberConf = in.MemberConf;
    role.Applications = applications;

    std::vector<PendingAudit> audits;
    if (!in.Title.empty() && in.Title != compare.Title) audits.push_back({typeOfChange, "Title", in.Title, prevTitle, true});
    if (appID.empty()) {
      std::string newApp = in.Applications.empty() || in.Applications.front().empty() ? "-" : in.Applications.front();
      audits.push_back({typeOfChange, "Application", newApp, prevApp, true});
    }
    if (in.Enable != compare.Enable) audits.push_back({typeOfChange, "Status", acladmin::Flag(in.Enable), prevStatus, true});
    if (in.IsPartOfInitiativeOwner != compare.IsPartOfInitiativeOwner)
      audits.push_back({typeOfChange, "Is Part of Initiative Owner", acladmin::Flag(in.IsPartOfInitiativeOwner), prevOwner, true});
    if (in.IsDisplayRiskIssues != compare.IsDisplayRiskIssues)
      audits.push_back({typeOfChange, "Is Part of Risk & Issues", acladmin::Flag(in.IsDisplayRiskIssues), prevRisk, true});
    if (in.IsPartOfAdmin != compare.IsPartOfAdmin)
      audits.push_back({typeOfChange, "Is Part of Admin", acladmin::Flag(in.IsPartOfAdmin), prevAdmin, true});

    role.Grants.clear();

    // From the read of the stored rows to the role's own write (or the way back), no other request reads
    // right rows.
    auto replacing = Base->ReplacingRoleRights();
    auto [stored, serr] = ReadAll(conn.Get(), "acl_accessibility", {dalven::Eq("roleid", roleID)});
    if (serr) return Value(Base->ErrorResultInfo(serr.Text()));
    std::map<std::string, M> storedByAccess;  // the last stored row of each access id
    for (const auto& row : stored) storedByAccess[row.GetString("accessid")] = row;

    for (auto& row : requested) {
      auto it = storedByAccess.find(row.AccessID);
      const M storedRow = it == storedByAccess.end() ? M::Nil() : it->second;
      for (size_t s = 0; s < kScopeNames.size(); ++s) {
        Bits want = BitsOf(Scope(row, s));
        Bits had = StoredBits(storedRow, s);
        for (size_t r = 0; r < want.size(); ++r) {
          // The audit texts are made only for an audit row: a title may be large.
          auto type = [&] { return std::string("Accessibility ") + kScopeNames[s]; };
          auto field = [&] { return row.Title + " : " + kRightNames[r]; };
          if (want[r] && create) audits.push_back({type(), field(), "ENABLED", "", false});
          if (!create && want[r] != had[r])
            audits.push_back({type(), field(), acladmin::Flag(want[r]), acladmin::Flag(had[r]), false});
        }
      }
    }
    auto opens = [](AccessibilityModel& row) {
      for (size_t s = 0; s < kScopeNames.size(); ++s)
        for (bool b : BitsOf(Scope(row, s)))
          if (b) return true;
      return false;
    };
    auto prepared = appshared::PrepareRoleRows(std::move(requested), roleID, opens);
    for (const std::string& id : prepared.grants) role.Grant(id, kFullAccess);

    // New rows first, then the previous rows go, the role last; a failure takes back what was done.
    auto ctx = orm::New(conn.Get());
    if (auto err = appshared::ReplaceRoleRows(*ctx, conn.Get(), "acl_accessibility", prepared.rows, stored,
                                              appshared::RoleWriteAt::Last, [&] { return acl::v2::Save(role); },
                                              nullptr))
      return Value(Base->ErrorResultInfo(err.Text()));
    replacing.unlock();

    for (const auto& a : audits) {
      SaveAuditTrail(k, appID, roleID, a.type, a.field, a.newValue, a.oldValue);
      if (a.action) Base->Action(k, "Role Management", a.type, a.field, a.oldValue, a.newValue, "", "");
    }
    Base->ReconGPUser();
    return Value(Base->SetResultInfo(false, "", Value()));
  });
}

}  // namespace duvev::controllers
