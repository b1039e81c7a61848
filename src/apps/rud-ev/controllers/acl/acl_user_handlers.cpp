// The user management: rud-ev's users, the accounts holding a retail role ("RB_").
#include "apps/rud-ev/controllers/acl/acl_user_handlers.h"

#include <algorithm>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "acl/v2/acl.h"
#include "acl/v2/records.h"
#include "apps/rud-ev/models/access.h"
#include "apps/shared/account_admin.h"
#include "apps/shared/account_reach.h"
#include "apps/shared/admin_payloads.h"
#include "apps/shared/admin_save_open.h"
#include "apps/shared/holder_groups.h"
#include "apps/shared/named_lock.h"
#include "apps/shared/role_application.h"
#include "apps/shared/store_reads.h"
#include "apps/shared/user_admin_reads.h"
#include "apps/shared/user_admin_save.h"
#include "apps/shared/write_body.h"
#include "dalven/filter.h"
#include "toolkit/m.h"
#include "toolkit/random.h"
#include "toolkit/record.h"
#include "toolkit/time.h"
#include "wefta/output_type.h"
#include "wefta/web_context.h"

namespace rudev::controllers {

namespace {

using toolkit::M;
using toolkit::Value;

constexpr const char* kUserTable = "acl_users";
constexpr const char* kUserModule = "User Management";
constexpr const char* kUserAccessID = "RBCONFIGUSER";
const appshared::SaveRights<Right> kUserRights{kUserAccessID, Right::Create, Right::Update};
constexpr const char* kRetailRolePrefix = "RB_";

dalven::ConnectionPtr RetailUserConnection(const BaseController& b) {
  return b.AclCtx ? b.AclCtx->Connection : nullptr;
}

const appshared::RoleScope& RetailRoles() {
  static const appshared::RoleScope scope = appshared::RoleScope::Whole(appshared::Application::RudEv);
  return scope;
}

bool IsMissingRecord(const toolkit::Error& err) { return appshared::IsNotFound(err); }

// The refusal of an unsafe ask: "Access denied", and why under Data "Reason".
Value RetailUserDenied(const BaseController& b, const std::string& reason) {
  return Value(b.SetResultInfo(true, kAccessDenied, Value(M{{"Reason", reason}})));
}

// The space of the locks of the login ids a save or removal touches.
constexpr const char* kUserLocks = "rud-ev user";

}  // namespace

Value AclUserHandlers::GetUserList(wefta::WebContext& k) {
  return Base->AvoidPanic([&]() -> Value {
    if (auto refused = appshared::OpenAdminRead(*Base, k, kUserAccessID, Right::Read)) return *refused;
    // The starts-with filter ignores letter case and matches a list when one of its items does.
    return appshared::AdminReadAnswer(
        *Base, appshared::AccountsWithRoles(RetailUserConnection(*Base), kRetailRolePrefix));
  });
}

Value AclUserHandlers::GetUserManagementReferences(wefta::WebContext& k) {
  return Base->AvoidPanic([&]() -> Value {
    if (auto refused = appshared::OpenAdminRead(*Base, k, kUserAccessID, Right::Read)) return *refused;
    const dalven::ConnectionPtr app = Base->Ctx ? Base->Ctx->Connection : nullptr;
    return appshared::AdminReadAnswer(*Base, appshared::UserFormReferences(RetailUserConnection(*Base), app, "RB"));
  });
}

Value AclUserHandlers::GetUser(wefta::WebContext& k) {
  return Base->AvoidPanic([&]() -> Value {
    if (auto refused = appshared::OpenAdminRead(*Base, k, kUserAccessID, Right::Read)) return *refused;
    appshared::IdPayload payload;
    if (toolkit::Error err = k.GetPayload(&payload)) return Value(Base->ErrorResultInfo(err.Text()));
    return appshared::AdminReadAnswer(
        *Base, appshared::AccountWithoutPassword(RetailUserConnection(*Base), {dalven::Eq("id", payload.Id)}));
  });
}

Value AclUserHandlers::SaveUser(wefta::WebContext& k) {
  return Base->AvoidPanic([&]() -> Value {
    // The mode decides the right; a body that does not decode asks for the right to change.
    appshared::SaveUserPayload p;
    bool create = false;
    if (auto refused = appshared::OpenAdminSave(*Base, k, kUserRights, appshared::UserSaveKeys(), &p, &create))
      return *refused;
    if (std::string fault = appshared::AccountGroupsFault(k.JsonBody()); !fault.empty())
      return Value(Base->ErrorResultInfo(fault));
    const acl::v2::User& in = p.Data;
    auto fieldError = [&](const char* field, const std::string& message) {
      return Value(Base->SetResultInfo(true, message, Value(M{{"Field", field}})));
    };
    if (appshared::BlankText(in.LoginID)) return fieldError("LoginID", "Enter a login ID.");
    if (!RetailRoles().HoldsAny(in.Groups)) return fieldError("Groups", "Choose a role.");
    const dalven::ConnectionPtr conn = RetailUserConnection(*Base);
    if (!conn || !Base->AclCtx) return Value(Base->ErrorResultInfo("No connection"));

    // Every read and check comes before the first write. A change locks the login id it moves from too.
    acl::v2::User record, previous;  // the record of the request and its state before the save
    std::vector<std::string> logins{in.LoginID};
    if (!create) {
      if (toolkit::Error err = acl::v2::FindByID(previous, Value(in.ID))) return Value(Base->ErrorResultInfo(err.Text()));
      logins.push_back(previous.LoginID);
    }
    appshared::NamedLocks lock(kUserLocks, logins);
    if (create) {
      record.ID = toolkit::RandomString(32);
      previous = acl::v2::User{};
    } else {
      if (toolkit::Error err = acl::v2::FindByID(previous, Value(in.ID))) return Value(Base->ErrorResultInfo(err.Text()));
      record = previous;
      if (!RetailRoles().HoldsAny(previous.Groups))
        return RetailUserDenied(*Base, "the account " + previous.LoginID + " is no rud-ev user.");
    }

    // The retail holder of the login id.
    acl::v2::User holder;
    toolkit::Error herr = appshared::ReadOne(
        conn, kUserTable, {dalven::Eq("loginid", in.LoginID), dalven::Startwith("groups", kRetailRolePrefix)}, &holder);
    if (herr && !IsMissingRecord(herr)) return Value(Base->ErrorResultInfo(herr.Text()));
    const bool hasHolder = !herr;
    // The stored record the save writes and its groups before.
    const acl::v2::User& target = hasHolder ? holder : previous;

    // Only retail roles are given here: a group of another application passes only when the record
    // written already holds it (and stays as stored).
    if (auto given = appshared::GroupsSavedBy(RetailRoles(), target.Groups, in.Groups); !given.foreign.empty())
      return RetailUserDenied(*Base, appshared::ForeignGroupsMessage(appshared::Application::RudEv, given.foreign));
    // No second account of a login id: a new user, or one renamed, whose login id an account other than
    // the record and the retail holder holds is refused.
    if (create || in.LoginID != previous.LoginID) {
      std::vector<std::string> own{previous.ID};
      if (hasHolder) own.push_back(holder.ID);
      auto [taken, terr] = appshared::LoginHeldByAnother(conn, in.LoginID, own);
      if (terr) return Value(Base->ErrorResultInfo(terr.Text()));
      if (taken)
        return fieldError("LoginID", "The login ID " + in.LoginID + " has an account already (" + appshared::kLoginTaken +
                                         "); the portal's administration gives that account a rud-ev role.");
    }

    auto [book, berr] = appshared::ReadRoleBook(conn, kRetailRolePrefix);
    if (berr) return Value(Base->ErrorResultInfo(berr.Text()));
    {
      std::vector<std::string> given;
      for (const std::string& g : RetailRoles().Own(in.Groups))
        if (std::find(target.Groups.begin(), target.Groups.end(), g) == target.Groups.end()) given.push_back(g);
      const std::string givenAdmin = book.AdministrationRole(given);
      std::string heldAdmin = book.AdministrationRole(target.Groups);
      if (heldAdmin.empty() && !create) heldAdmin = book.AdministrationRole(previous.Groups);
      if ((!givenAdmin.empty() || !heldAdmin.empty()) && !Base->IsAdministrator(k))
        return RetailUserDenied(*Base, givenAdmin.empty()
                                           ? "only an administrator may change a user holding the role " + heldAdmin + "."
                                           : "only an administrator may give the role " + givenAdmin + ".");
    }

    // What is stored: the holder with the request merged in, or the record with the request copied.
    acl::v2::User stored;
    if (hasHolder) {
      stored = holder;
      stored.Groups = appshared::MergedHolderGroups(holder.Groups, in.Groups, p.PreviousGroup, RetailRoles());
      stored.FirstName = in.FirstName;
      stored.LastName = in.LastName;
      stored.Country = in.Country;
      stored.CountryCode = in.CountryCode;
      stored.Region = in.Region;
      stored.Enable = in.Enable;
    } else {
      // The stored groups of the other applications stay as they are; the requested retail roles follow.
      stored = appshared::AccountFromForm(record, in, RetailRoles(), previous.Groups, true);
    }

    // An account that other applications share keeps its password and sign-in: those are its own
    // application's (or the portal's) to change.
    const bool passwordGiven = !in.Password.empty();
    const bool existing = hasHolder || !create;
    if (existing && !RetailRoles().ManagesAccount(target.Groups)) {
      const std::string part = appshared::ChangedSignInPart({target.LoginID, target.Email, target.LoginType, target.Enable},
                                                            {stored.LoginID, stored.Email, stored.LoginType, stored.Enable},
                                                            passwordGiven);
      if (!part.empty()) return fieldError(part.c_str(), appshared::OtherApplicationsAccountMessage(target.LoginID, part));
    }

    // The changed fields, as requested: a merge into the holder keeps its full name and e-mail, and the
    // audit still records the edited ones.
    const bool roleChanged = appshared::OwnRolesDiffer(previous.Groups, stored.Groups, RetailRoles());
    const std::vector<appshared::UserFieldChange> changes =
        appshared::UserSaveChanges(previous, in, create, roleChanged, {.region = true}, &book);

    // The record first, then its audit, the password and the reconciliation.
    if (toolkit::Error err = appshared::SaveAccountAndAudit(*Base, k, stored, changes, create, in.LoginID, kUserModule,
                                                            [] { return NewUserAuditTrailModel(); }))
      return Value(Base->ErrorResultInfo(err.Text()));
    if (passwordGiven) {
      if (toolkit::Error err = acl::v2::ChangePassword(stored.ID, in.Password))
        return Value(Base->ErrorResultInfo(err.Text()));
    }
    Base->ReconGPUser();
    return Value(Base->SetResultInfo(false, "", Value()));
  });
}

Value AclUserHandlers::RemoveUser(wefta::WebContext& k) {
  return Base->AvoidPanic([&]() -> Value {
    auto guard = Base->LoadBase(k);
    if (!guard) return guard.Answer;
    k.Config.OutputType = wefta::OutputJson;
    auto gate = Base->RequireRight(k, kUserAccessID, Right::Delete);
    if (!gate) return gate.Answer;
    Base->Action(k, kUserModule, "Remove User Management", "", "", "", "", "");
    if (std::string fault = appshared::WriteBodyFault(k.JsonBody(), {{"Id", appshared::BodyType::Text}}); !fault.empty())
      return Value(Base->ErrorResultInfo(fault));
    appshared::IdPayload payload;
    if (toolkit::Error err = k.GetPayload(&payload)) return Value(Base->ErrorResultInfo(err.Text()));
    const dalven::ConnectionPtr conn = RetailUserConnection(*Base);
    if (!conn || !Base->AclCtx) return Value(Base->ErrorResultInfo("No connection"));
    acl::v2::User account;
    if (appshared::ReadOne(conn, kUserTable, {dalven::Eq("_id", payload.Id)}, &account)) return Value();  // JSON null
    appshared::NamedLocks lock(kUserLocks, {account.LoginID});
    if (appshared::ReadOne(conn, kUserTable, {dalven::Eq("_id", payload.Id)}, &account)) return Value();
    auto [book, berr] = appshared::ReadRoleBook(conn, kRetailRolePrefix);
    if (berr) return Value(Base->ErrorResultInfo(berr.Text()));
    if (std::string admin = book.AdministrationRole(account.Groups); !admin.empty() && !Base->IsAdministrator(k))
      return RetailUserDenied(*Base, "only an administrator may withdraw a user holding the role " + admin + ".");
    account.Groups = RetailRoles().Others(account.Groups);
    // The record first, so that a failed save leaves no audit row of a change that did not happen.
    if (toolkit::Error err = acl::v2::Save(account)) return Value(Base->ErrorResultInfo(err.Text()));
    UserAuditTrailModel row =
        appshared::UserAuditRow([] { return NewUserAuditTrailModel(); },
                                {Base->GetCurrentUsername(k), "Delete User", account.LoginID, Base->APP_NAME, toolkit::Time::NowUTC()});
    if (toolkit::Error err = Base->AclCtx->Save(row)) return Value(Base->ErrorResultInfo(err.Text()));
    Base->ReconGPUser();
    return Value(Base->SetResultInfo(false, "", appshared::WithoutPassword(account)));
  });
}

}  // namespace rudev::controllers
