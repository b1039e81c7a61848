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
#include "apps/shared/holder_groups.h"
#include "apps/shared/named_lock.h"
#include "apps/shared/role_application.h"
#include "apps/shared/store_reads.h"
#include "apps/shared/user_admin_reads.h"
#include "apps/shared/write_body.h"
#include "dalven/filter.h"
#include "toolkit/m.h"
#include "toolkit/random.h"
#include "toolkit/record.h"
#include "toolkit/time.h"
#include "wefta/output_type.h"
#include "wefta/web_context.h"

namespace rudev::controllers {

namespace acluser {
// The body of SaveUser.
struct SaveUserPayload {
  std::string Mode;
  acl::v2::User Data;
  std::string PreviousGroup;
};
PXQ_RECORD(controllers, SaveUserPayload, (Mode)(Data)(PreviousGroup))
// The body of GetUser and RemoveUser.
struct UserIdPayload {
  std::string Id;
};
PXQ_RECORD(controllers, UserIdPayload, (Id))
}  // namespace acluser

namespace {

using toolkit::M;
using toolkit::Value;

constexpr const char* kUserTable = "acl_users";
constexpr const char* kRoleTable = "acl_groups";
constexpr const char* kUserModule = "User Management";
constexpr const char* kUserAccessID = "RBCONFIGUSER";
constexpr const char* kRetailRolePrefix = "RB_";

dalven::ConnectionPtr RetailUserConnection(const BaseController& b) {
  return b.AclCtx ? b.AclCtx->Connection : nullptr;
}

const appshared::RoleScope& RetailRoles() {
  static const appshared::RoleScope scope = appshared::RoleScope::Whole(appshared::Application::RudEv);
  return scope;
}

std::string JoinedRetail(const std::vector<std::string>& items, const char* separator) {
  std::string out;
  for (size_t i = 0; i < items.size(); ++i) out += (i ? separator : "") + items[i];
  return out;
}

// An account as answered: with an empty password.
Value WithoutPassword(acl::v2::User user) {
  user.Password.clear();
  return Value(user);
}

std::string GlobalWhenEmpty(const std::string& s) { return s.empty() ? std::string("GLOBAL") : s; }
const char* EnabledText(bool enabled) { return enabled ? "ENABLED" : "DISABLED"; }

bool IsMissingRecord(const toolkit::Error& err) { return appshared::IsNotFound(err); }

// The refusal of an unsafe ask: "Access denied", and why under Data "Reason".
Value RetailUserDenied(const BaseController& b, const std::string& reason) {
  return Value(b.SetResultInfo(true, kAccessDenied, Value(M{{"Reason", reason}})));
}

// The locks of the login ids a save or removal touches, taken in one order.
class RetailUserLocks {
 public:
  explicit RetailUserLocks(std::vector<std::string> logins) {
    std::sort(logins.begin(), logins.end());
    logins.erase(std::unique(logins.begin(), logins.end()), logins.end());
    for (const std::string& l : logins) mutexes_.push_back(appshared::NamedMutex("rud-ev user", l));
    for (auto& m : mutexes_) m->lock();
  }
  RetailUserLocks(const RetailUserLocks&) = delete;
  RetailUserLocks& operator=(const RetailUserLocks&) = delete;
  ~RetailUserLocks() {
    for (auto it = mutexes_.rbegin(); it != mutexes_.rend(); ++it) (*it)->unlock();
  }

 private:
  std::vector<std::shared_ptr<std::mutex>> mutexes_;
};

// The retail roles: id to title and whether each is part of the administration.
struct RetailRoleBook {
  std::map<std::string, std::string> titles;
  std::set<std::string> administration;
  std::string Titles(const std::vector<std::string>& groups) const {
    std::vector<std::string> out;
    for (const std::string& g : groups) {
      auto found = titles.find(g);
      out.push_back(found == titles.end() ? std::string() : found->second);
    }
    return JoinedRetail(out, ",");
  }
  // The first of the groups that is an administration role; empty when none is.
  std::string AdministrationRole(const std::vector<std::string>& groups) const {
    for (const std::string& g : groups)
      if (administration.count(g)) return g;
    return "";
  }
};

std::pair<RetailRoleBook, toolkit::Error> ReadRetailRoles(const dalven::ConnectionPtr& conn) {
  RetailRoleBook book;
  auto [roles, err] = appshared::ReadAll(conn, kRoleTable, {dalven::Startwith("_id", kRetailRolePrefix)}, {},
                                         {"_id", "title", "ispartofadmin"});
  if (err) return {book, err};
  for (const M& r : roles) {
    const std::string id = r.GetString("_id");
    book.titles[id] = r.GetString("title");
    if (r.Get("ispartofadmin").Bool()) book.administration.insert(id);
  }
  return {book, toolkit::Error()};
}

// One changed field: its name in the audit trail and in the audit entries (either may be empty), and
// its values.
struct RetailFieldChange {
  std::string trailField, entryField, oldValue, newValue;
};

}  // namespace

Value AclUserHandlers::GetUserList(wefta::WebContext& k) {
  return Base->AvoidPanic([&]() -> Value {
    auto guard = Base->LoadBase(k);
    if (!guard) return guard.Answer;
    k.Config.OutputType = wefta::OutputJson;
    auto gate = Base->RequireRight(k, kUserAccessID, Right::Read);
    if (!gate) return gate.Answer;
    // The starts-with filter ignores letter case and matches a list when one of its items does.
    auto [users, err] = appshared::AccountsWithRoles(RetailUserConnection(*Base), kRetailRolePrefix);
    if (err) return Value(Base->ErrorResultInfo(err.Text()));
    return Value(Base->SetResultInfo(false, "", Value(std::move(users))));
  });
}

Value AclUserHandlers::GetUserManagementReferences(wefta::WebContext& k) {
  return Base->AvoidPanic([&]() -> Value {
    auto guard = Base->LoadBase(k);
    if (!guard) return guard.Answer;
    k.Config.OutputType = wefta::OutputJson;
    auto gate = Base->RequireRight(k, kUserAccessID, Right::Read);
    if (!gate) return gate.Answer;
    const dalven::ConnectionPtr app = Base->Ctx ? Base->Ctx->Connection : nullptr;
    auto [refs, err] = appshared::UserFormReferences(RetailUserConnection(*Base), app, "RB");
    if (err) return Value(Base->ErrorResultInfo(err.Text()));
    return Value(Base->SetResultInfo(false, "", Value(std::move(refs))));
  });
}

Value AclUserHandlers::GetUser(wefta::WebContext& k) {
  return Base->AvoidPanic([&]() -> Value {
    auto guard = Base->LoadBase(k);
    if (!guard) return guard.Answer;
    k.Config.OutputType = wefta::OutputJson;
    auto gate = Base->RequireRight(k, kUserAccessID, Right::Read);
    if (!gate) return gate.Answer;
    acluser::UserIdPayload payload;
    if (toolkit::Error err = k.GetPayload(&payload)) return Value(Base->ErrorResultInfo(err.Text()));
    auto [user, err] = appshared::AccountWithoutPassword(RetailUserConnection(*Base), {dalven::Eq("id", payload.Id)});
    if (err) return Value(Base->ErrorResultInfo(err.Text()));
    return Value(Base->SetResultInfo(false, "", std::move(user)));
  });
}

Value AclUserHandlers::SaveUser(wefta::WebContext& k) {
  return Base->AvoidPanic([&]() -> Value {
    auto guard = Base->LoadBase(k);
    if (!guard) return guard.Answer;
    k.Config.OutputType = wefta::OutputJson;
    // The mode decides the right; a body that does not decode asks for the right to change.
    acluser::SaveUserPayload p;
    toolkit::Error perr = k.GetPayload(&p);
    const bool create = !perr && p.Mode == "create";
    auto gate = Base->RequireRight(k, kUserAccessID, create ? Right::Create : Right::Update);
    if (!gate) return gate.Answer;
    if (std::string fault = appshared::WriteBodyFault(k.JsonBody(), {{"Mode", appshared::BodyType::Text},
                                                                      {"Data", appshared::BodyType::Object},
                                                                      {"PreviousGroup", appshared::BodyType::Text, false}});
        !fault.empty())
      return Value(Base->ErrorResultInfo(fault));
    if (perr) return Value(Base->ErrorResultInfo(perr.Text()));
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
    RetailUserLocks lock(logins);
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

    auto [book, berr] = ReadRetailRoles(conn);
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
      stored = record;
      stored.LoginID = in.LoginID;
      stored.FullName = in.FullName;
      stored.FirstName = in.FirstName;
      stored.LastName = in.LastName;
      stored.Email = in.Email;
      // The stored groups of the other applications stay as they are; the requested retail roles follow.
      stored.Groups = RetailRoles().Others(previous.Groups);
      for (const std::string& g : RetailRoles().Own(in.Groups))
        if (std::find(stored.Groups.begin(), stored.Groups.end(), g) == stored.Groups.end()) stored.Groups.push_back(g);
      stored.Enable = in.Enable;
      stored.CountryCode = in.CountryCode;
      stored.Country = in.Country;
      stored.Region = in.Region;
      stored.LoginType = in.LoginType == acl::v2::LoginTypeLDAP ? acl::v2::LoginTypeLDAP : acl::v2::LoginTypeBasic;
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
    std::vector<RetailFieldChange> changes;
    auto changedText = [&](const char* trail, const char* entry, const std::string& oldValue, const std::string& newValue) {
      if (!newValue.empty() && newValue != oldValue) changes.push_back({trail, entry, oldValue, newValue});
    };
    changedText("UserName", "LoginID", previous.LoginID, in.LoginID);
    changedText("FullName", "FullName", previous.FullName, in.FullName);
    changedText("Email", "Email", previous.Email, in.Email);
    if (roleChanged)
      changes.push_back({"User Role", "", JoinedRetail(previous.Groups, "|"), JoinedRetail(in.Groups, ",")});
    if (!create) {
      if (in.Country != previous.Country)
        changes.push_back({"", "Country", GlobalWhenEmpty(previous.Country), GlobalWhenEmpty(in.Country)});
      if (in.Region != previous.Region)
        changes.push_back({"", "Region", GlobalWhenEmpty(previous.Region), GlobalWhenEmpty(in.Region)});
      if (in.Enable != previous.Enable)
        changes.push_back({"", "Status", EnabledText(previous.Enable), EnabledText(in.Enable)});
      if (roleChanged) changes.push_back({"", "Role", book.Titles(previous.Groups), book.Titles(in.Groups)});
    }

    // The record first, then its audit, the password and the reconciliation.
    if (toolkit::Error err = acl::v2::Save(stored)) return Value(Base->ErrorResultInfo(err.Text()));
    const std::string actor = Base->GetCurrentUsername(k);
    const toolkit::Time now = toolkit::Time::NowUTC();
    for (const RetailFieldChange& c : changes) {
      if (c.trailField.empty()) continue;
      UserAuditTrailModel row = NewUserAuditTrailModel();
      row.UserID = actor;
      row.SessionID = actor;
      row.ActionTime = now;
      row.TypeOfChange = create ? "Add User" : "Update User";
      row.UserIDChanged = in.LoginID;
      row.FieldChanged = c.trailField;
      row.OldValue = c.oldValue;
      row.NewValue = c.newValue;
      row.Application = Base->APP_NAME;
      if (toolkit::Error err = Base->AclCtx->Save(row)) return Value(Base->ErrorResultInfo(err.Text()));
    }
    for (const RetailFieldChange& c : changes)
      if (!c.entryField.empty())
        Base->Action(k, kUserModule, create ? "Create New User" : "Update User", c.entryField, c.oldValue, c.newValue,
                     "", "");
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
    acluser::UserIdPayload payload;
    if (toolkit::Error err = k.GetPayload(&payload)) return Value(Base->ErrorResultInfo(err.Text()));
    const dalven::ConnectionPtr conn = RetailUserConnection(*Base);
    if (!conn || !Base->AclCtx) return Value(Base->ErrorResultInfo("No connection"));
    acl::v2::User account;
    if (appshared::ReadOne(conn, kUserTable, {dalven::Eq("_id", payload.Id)}, &account)) return Value();  // JSON null
    RetailUserLocks lock({account.LoginID});
    if (appshared::ReadOne(conn, kUserTable, {dalven::Eq("_id", payload.Id)}, &account)) return Value();
    auto [book, berr] = ReadRetailRoles(conn);
    if (berr) return Value(Base->ErrorResultInfo(berr.Text()));
    if (std::string admin = book.AdministrationRole(account.Groups); !admin.empty() && !Base->IsAdministrator(k))
      return RetailUserDenied(*Base, "only an administrator may withdraw a user holding the role " + admin + ".");
    account.Groups = RetailRoles().Others(account.Groups);
    // The record first, so that a failed save leaves no audit row of a change that did not happen.
    if (toolkit::Error err = acl::v2::Save(account)) return Value(Base->ErrorResultInfo(err.Text()));
    UserAuditTrailModel row = NewUserAuditTrailModel();
    row.UserID = Base->GetCurrentUsername(k);
    row.SessionID = row.UserID;
    row.ActionTime = toolkit::Time::NowUTC();
    row.TypeOfChange = "Delete User";
    row.UserIDChanged = account.LoginID;
    row.Application = Base->APP_NAME;
    if (toolkit::Error err = Base->AclCtx->Save(row)) return Value(Base->ErrorResultInfo(err.Text()));
    Base->ReconGPUser();
    return Value(Base->SetResultInfo(false, "", WithoutPassword(account)));
  });
}

}  // namespace rudev::controllers
