// The user administration: web-cb's "CB_" roles on the shared access-control accounts, the user audit
// trail, and the user workbook.
#include "apps/web-cb/controllers/acl/acl_user_handlers.h"

#include <algorithm>
#include <map>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "acl/v2/acl.h"
#include "apps/shared/account_admin.h"
#include "apps/shared/account_reach.h"
#include "apps/shared/admin_payloads.h"
#include "apps/shared/admin_save_open.h"
#include "apps/shared/avoid_panic.h"
#include "apps/shared/holder_groups.h"
#include "apps/shared/latest_logins.h"
#include "apps/shared/report_names.h"
#include "apps/shared/report_workbook.h"
#include "apps/shared/role_application.h"
#include "apps/shared/store_reads.h"
#include "apps/shared/user_admin_reads.h"
#include "apps/shared/user_admin_save.h"
#include "apps/web-cb/controllers/acl/acl_admin_lock.h"
#include "apps/web-cb/models/access.h"
#include "dalven/filter.h"
#include "toolkit/m.h"
#include "toolkit/random.h"
#include "toolkit/record.h"
#include "toolkit/time.h"
#include "wefta/output_type.h"
#include "wefta/web_context.h"

namespace webcb::controllers {

namespace acluser {
// The body of GetUserbyUserId.
struct LoginIdPayload {
  // Compared with "loginid" and not with the record's id, despite its name; GetUser is the route
  // that looks an account up by "id".
  std::string UserId;
};
PXQ_RECORD(controllers, LoginIdPayload, (UserId))
}  // namespace acluser

namespace {

using toolkit::M;
using toolkit::Value;

// Named only for the direct reads through the connection (ReadOne, ReadAll); the writes go through
// acl::v2 and the shared save, which take the record itself.
constexpr const char* kAccountTable = "acl_users";
constexpr const char* kUserModule = "User Management";
constexpr const char* kUserAccessID = "CONFIGUSER";
// Holds the right for a new account first and the right for a change second; OpenAdminSave gets
// both because the mode is known only once the body has been read.
const appshared::SaveRights<Right> kUserRights{kUserAccessID, Right::Create, Right::Update};

// The user workbook of web-cb: the user metrics member of the report family, with one empty heading cell
// on its second row.
const appshared::ReportFamily kUserWorkbookFamily{"Appilcation : ", "", "Run Date : ", false, "User : ", true, false,
                                                  false, "User Metrics Report", "MDY", 2, false};

// Gives null when there is no access-control context. SaveUser tests for that itself before it
// locks or reads; the other routes hand the result straight to the shared readers.
dalven::ConnectionPtr UserConnection(const BaseController& b) { return b.AclCtx ? b.AclCtx->Connection : nullptr; }

// Judges a single group id, for the filter in RemoveUser; questions about a whole list of groups
// go to WebcbRoles().
bool IsWebcbRole(const std::string& group) { return appshared::RoleBelongsTo(group, appshared::Application::WebCb); }

// Built once, on the first call, and shared by later requests. A function-local static is
// initialised thread-safely and does not depend on the start-up order of other files' globals.
const appshared::RoleScope& WebcbRoles() {
  static const appshared::RoleScope scope = appshared::RoleScope::Whole(appshared::Application::WebCb);
  return scope;
}

// Whether a posted group is not one of the previous groups.
bool RoleChanged(const std::vector<std::string>& posted, const std::vector<std::string>& previous) {
  // The test runs one way: posted {A, B} against previous {A} gives true, while posted {A} against
  // {A, B} gives false, as does an empty posted list. For a new account the previous list is
  // empty, so one posted group is enough for true.
  return std::any_of(posted.begin(), posted.end(), [&](const std::string& g) {
    return std::find(previous.begin(), previous.end(), g) == previous.end();
  });
}

}  // namespace

Value AclUserHandlers::GetUserbyUserId(wefta::WebContext& k) {
  return appshared::AvoidPanic([&]() -> Value {
    // Has a value only when the request was refused, and that value is then the complete answer.
    // It has to come before the body and the store are touched; the other read routes and the
    // export open the same way.
    if (auto refused = appshared::OpenAdminRead(*Base, k, kUserAccessID, Right::Read)) return *refused;
    acluser::LoginIdPayload payload;
    if (toolkit::Error err = k.GetPayload(&payload)) return Value(Base->ErrorResultInfo(err.Text()));
    return appshared::AdminReadAnswer(
        *Base, appshared::AccountWithoutPassword(UserConnection(*Base), {dalven::Eq("loginid", payload.UserId)}));
  });
}

Value AclUserHandlers::GetUserList(wefta::WebContext& k) {
  return appshared::AvoidPanic([&]() -> Value {
    if (auto refused = appshared::OpenAdminRead(*Base, k, kUserAccessID, Right::Read)) return *refused;
    return appshared::AdminReadAnswer(*Base, appshared::AccountsWithRoles(UserConnection(*Base), kWebcbRolePrefix));
  });
}

Value AclUserHandlers::GetUserManagementReferences(wefta::WebContext& k) {
  return appshared::AvoidPanic([&]() -> Value {
    if (auto refused = appshared::OpenAdminRead(*Base, k, kUserAccessID, Right::Read)) return *refused;
    // Two databases are involved: the access control's, through UserConnection, and the
    // application's own, from Base->Ctx. Either can be null here and is passed on as it is.
    const dalven::ConnectionPtr app = Base->Ctx ? Base->Ctx->Connection : nullptr;
    return appshared::AdminReadAnswer(
        *Base, appshared::UserFormReferences(UserConnection(*Base), app, kWebcbRolePrefix));
  });
}

Value AclUserHandlers::GetUser(wefta::WebContext& k) {
  return appshared::AvoidPanic([&]() -> Value {
    if (auto refused = appshared::OpenAdminRead(*Base, k, kUserAccessID, Right::Read)) return *refused;
    appshared::IdPayload payload;
    if (toolkit::Error err = k.GetPayload(&payload)) return Value(Base->ErrorResultInfo(err.Text()));
    return appshared::AdminReadAnswer(
        *Base, appshared::AccountWithoutPassword(UserConnection(*Base), {dalven::Eq("id", payload.Id)}));
  });
}

Value AclUserHandlers::SaveUser(wefta::WebContext& k) {
  return appshared::AvoidPanic([&]() -> Value {
    // A body without its mode or its account is refused before anything is read.
    appshared::SaveUserPayload p;
    // Set by OpenAdminSave from the posted mode. It decides below whether the account gets a new
    // id or is loaded by the posted one, and which fields count as changed.
    bool create = false;
    if (auto refused = appshared::OpenAdminSave(*Base, k, kUserRights, appshared::UserSaveKeys(), &p, &create))
      return *refused;
    // Looks at the raw JSON and not at the parsed record p. An empty text means no fault;
    // otherwise the text itself is the error message.
    if (std::string fault = appshared::AccountGroupsFault(k.JsonBody()); !fault.empty())
      return Value(Base->ErrorResultInfo(fault));
    const acl::v2::User& in = p.Data;
    // An error answer whose data names the form field at fault, such as {"Field": "LoginID"}, so
    // the caller can tell which input to correct. Errors that belong to no field use
    // ErrorResultInfo instead.
    auto fieldError = [&](const char* field, const std::string& message) {
      return Value(Base->SetResultInfo(true, message, Value(M{{"Field", field}})));
    };
    if (appshared::BlankText(in.LoginID)) return fieldError("LoginID", "Enter a login ID.");
    const dalven::ConnectionPtr conn = UserConnection(*Base);
    if (!conn || !Base->AclCtx) return Value(Base->ErrorResultInfo("No connection"));

    // Every read and check comes before the first write. A change locks the login id it moves from too.
    std::vector<std::string> lockNames{"user:" + in.LoginID};
    // This early read only supplies the second lock name. Renaming "ann" to "anna" locks
    // "user:anna" and "user:ann", so a save or removal under either login id has to wait. The
    // account is read again once the lock is held, because it may have changed in between.
    if (!create) {
      acl::v2::User before;
      if (toolkit::Error err = acl::v2::FindByID(before, Value(in.ID))) return Value(Base->ErrorResultInfo(err.Text()));
      lockNames.push_back("user:" + before.LoginID);
    }
    // Held until the lambda returns, so the checks, the account, its audit and the password form
    // one unit for these login ids. Reads that decide what is written belong below this line.
    AdminLock lock(lockNames);

    // Finds whoever has the posted login id now. Not found is the normal case for a free id;
    // another error has to end the save, since taking it for "free" could store a second account
    // under the same login id.
    acl::v2::User holder;
    toolkit::Error herr = appshared::ReadOne(conn, kAccountTable, {dalven::Eq("loginid", in.LoginID)}, &holder);
    if (herr && !IsNotFoundError(herr)) return Value(Base->ErrorResultInfo(herr.Text()));
    const bool hasHolder = !herr;
    if (create && hasHolder && !in.Password.empty())
      return fieldError("Password", "The login ID " + in.LoginID +
                                        " has an account already; its password is not changed here. Save without a "
                                        "password to give it the role.");

    acl::v2::User account, previous;  // the account to save and its state before the save
    if (create) {
      // This id is used only when nobody holds the login id. With a holder, the holder's record is
      // stored under its own id and this one is dropped.
      account.ID = toolkit::RandomString(32);
    } else {
      // The copy in previous stays untouched while account is rebuilt from the form; the ownership
      // checks and the list of changed fields both compare against it.
      if (toolkit::Error err = acl::v2::FindByID(account, Value(in.ID))) return Value(Base->ErrorResultInfo(err.Text()));
      previous = account;
    }

    // Only web-cb's roles are given here; the account's groups of other applications stay as stored.
    const std::vector<std::string>& kept = hasHolder ? holder.Groups : previous.Groups;
    // Groups already held by the login id's holder, or else by the account being changed, may be
    // posted back. For a new person that list is empty, so a posted group of another application
    // ends the save here.
    if (auto given = appshared::GroupsSavedBy(WebcbRoles(), kept, in.Groups); !given.foreign.empty())
      return fieldError("Groups", appshared::ForeignGroupsMessage(appshared::Application::WebCb, given.foreign));
    // An account of another application is changed here only in its web-cb roles: its password, sign-in
    // and state are its own application's (or the portal's) to change.
    if (!create) {
      // One web-cb role on either side is enough. An account holding only another application's
      // roles may therefore receive its first "CB_" role, but a post that neither finds nor gives
      // one is refused.
      if (!WebcbRoles().HoldsAny(previous.Groups) && !WebcbRoles().HoldsAny(in.Groups))
        return Value(Base->ErrorResultInfo("Access denied: the account " + previous.LoginID + " is no web-cb user."));
      if (!WebcbRoles().ManagesAccount(previous.Groups)) {
        // Stored and posted sign-in details are compared field by field. A password counts as
        // changed as soon as one is posted. The name of the differing part serves both as the
        // answer's field and in its message; an empty name means nothing differs.
        const appshared::AccountSignIn saved{in.LoginID, in.Email, appshared::PostedLoginType(in.LoginType), in.Enable};
        const std::string part = appshared::ChangedSignInPart(
            {previous.LoginID, previous.Email, previous.LoginType, previous.Enable}, saved, !in.Password.empty());
        if (!part.empty())
          return fieldError(part.c_str(), appshared::OtherApplicationsAccountMessage(previous.LoginID, part));
      }
    }
    // The posted web-cb roles after the account's groups of the other applications.
    account = appshared::AccountFromForm(std::move(account), in, WebcbRoles(), previous.Groups, false);

    // What is stored: the holder of the login id with its groups rebuilt (and, when it is the account
    // being changed, the posted details), or else the account to save.
    acl::v2::User stored = account;
    if (hasHolder) {
      // Always false on create, so giving a role to an existing login id keeps the holder's own
      // details and rebuilds only its groups. The posted details are stored only when the holder
      // is the very account being changed.
      const bool same = !create && holder.ID == account.ID;
      stored = same ? account : holder;
      stored.Groups = appshared::MergedHolderGroups(holder.Groups, WebcbRoles().Own(in.Groups), p.PreviousGroup, WebcbRoles());
    }

    // The changed fields.
    const bool roleChanged = RoleChanged(in.Groups, previous.Groups);
    // The role titles are read for a change of the roles only.
    appshared::RoleBook book;
    // For a new account, or when no group was added, the book stays empty and the read is saved. A
    // failed read ends the save while nothing has been written yet.
    if (!create && roleChanged) {
      toolkit::Error rerr;
      std::tie(book, rerr) = appshared::ReadRoleBook(conn, kWebcbRolePrefix);
      if (rerr) return Value(Base->ErrorResultInfo(rerr.Text()));
    }
    const std::vector<appshared::UserFieldChange> changes =
        appshared::UserSaveChanges(previous, in, create, roleChanged, {}, &book);

    // The account first, then its audit, then the password.
    if (toolkit::Error err = appshared::SaveAccountAndAudit(*Base, k, stored, changes, create, in.LoginID, kUserModule,
                                                            [] { return NewUserAuditTrailModel(); }))
      return Value(Base->ErrorResultInfo(err.Text()));
    if (!in.Password.empty()) {
      // Runs last because the record must exist under this id first. On create that is certain: a
      // posted password for a login id with a holder was refused above, so the new id is the one
      // just stored. A failure here leaves the account and its audit in place.
      if (toolkit::Error err = acl::v2::ChangePassword(account.ID, in.Password))
        return Value(Base->ErrorResultInfo(err.Text()));
    }
    return Value(Base->SetResultInfo(false, "", Value()));
  });
}

Value AclUserHandlers::RemoveUser(wefta::WebContext& k) {
  return appshared::AvoidPanic([&]() -> Value {
    auto guard = Base->LoadBase(k);
    if (!guard) return guard.Answer;
    k.Config.OutputType = wefta::OutputJson;
    Base->Action(k, kUserModule, "Remove User Management", "", "", "", "", "");
    auto gate = Base->RequireRight(k, kUserAccessID, Right::Delete);
    if (!gate) return gate.Answer;
    appshared::IdPayload payload;
    if (toolkit::Error err = k.GetPayload(&payload)) return Value(Base->ErrorResultInfo(err.Text()));
    const dalven::ConnectionPtr conn = UserConnection(*Base);
    acl::v2::User account;
    if (appshared::ReadOne(conn, kAccountTable, {dalven::Eq("_id", payload.Id)}, &account)) return Value();  // JSON null
    AdminLock lock({"user:" + account.LoginID});
    // The first read was needed to learn which login id to lock. This one fetches the groups as
    // they stand under the lock; the whole record is written back, so an older copy would undo a
    // save that finished in between.
    if (appshared::ReadOne(conn, kAccountTable, {dalven::Eq("_id", payload.Id)}, &account)) return Value();
    if (!WebcbRoles().HoldsAny(account.Groups))
      return Value(Base->ErrorResultInfo("Access denied: the account " + account.LoginID + " is no web-cb user."));
    // Keeps the other applications' groups in their stored order. An account with only web-cb
    // roles ends with an empty list and stays stored as an account.
    std::vector<std::string> kept;
    for (const std::string& g : account.Groups)
      if (!IsWebcbRole(g)) kept.push_back(g);
    account.Groups = kept;
    // The account first, so that a failed save leaves no audit of a change that did not happen.
    if (toolkit::Error err = acl::v2::Save(account)) return Value(Base->ErrorResultInfo(err.Text()));
    UserAuditTrailModel row =
        appshared::UserAuditRow([] { return NewUserAuditTrailModel(); },
                                {Base->GetCurrentUsername(k), "Delete User", account.LoginID, Base->APP_NAME, toolkit::Time::NowUTC()});
    if (toolkit::Error err = Base->AclCtx->Save(row)) return Value(Base->ErrorResultInfo(err.Text()));
    return Value(Base->SetResultInfo(false, "", appshared::WithoutPassword(account)));
  });
}

Value AclUserHandlers::ExportXLSUserManagement(wefta::WebContext& k) {
  return appshared::AvoidPanic([&]() -> Value {
    if (auto refused = appshared::OpenAdminRead(*Base, k, kUserAccessID, Right::Read)) return *refused;

    appshared::ReportWorkbook report(kUserWorkbookFamily);
    if (report.SheetError()) return Value(Base->ErrorResultInfo(report.SheetError().Text()));
    const dalven::ConnectionPtr conn = UserConnection(*Base);
    auto [users, err] = appshared::ReadAll(conn, kAccountTable, {dalven::Startwith("groups", kWebcbRolePrefix)});
    if (err) return Value(Base->ErrorResultInfo(err.Text()));
    // Collected first so that the latest logins come from one call for all users instead of one
    // per row; the rows then look theirs up by login id.
    std::vector<std::string> logins;
    for (const M& u : users) logins.push_back(u.GetString("loginid"));
    auto [latest, lerr] = appshared::LatestLogins(conn, logins);
    if (lerr) return Value(Base->ErrorResultInfo(lerr.Text()));
    if (toolkit::Error herr = report.WriteHeading("PXQ CB", toolkit::Time::Now(), Base->GetCurrentUsername(k),
                                                 {"UserId", "User Name", "BankId", "Profile", "Country", "Last Loggged In"}))
      return Value(Base->ErrorResultInfo(herr.Text()));
    for (const M& u : users) {
      std::vector<std::string> groups;
      // The named value keeps the groups alive during the loop. Calling Items() on a temporary in
      // the loop header would, before C++23, destroy that temporary before the first pass.
      const Value held = u.Get("groups");
      for (const Value& g : held.Items())
        if (g.IsString()) groups.push_back(g.Str());
      const std::string id = u.GetString("id");
      // Follows the order of the headings, with the id under both UserId and BankId and Country
      // left blank. The sixth cell is added only when a login is found, so a user without one gets
      // a row of five cells.
      std::vector<std::string> cells{id, u.GetString("loginid"), id, WithoutRolePrefix(appshared::JoinedTexts(groups, ",")), ""};
      auto found = latest.find(u.GetString("loginid"));
      if (found != latest.end()) cells.push_back(appshared::ReportDate(appshared::LoginTime(found->second), "MDY", '/'));
      if (toolkit::Error werr = report.WriteRow(cells)) return Value(Base->ErrorResultInfo(werr.Text()));
    }
    const std::string name = appshared::StampedReportName(kUserWorkbookFamily.title, toolkit::Time::Now().Local());
    auto [written, serr] = appshared::SaveReportExclusive(report.Book(), Base->DownloadPath, name,
                                                          Base->GetCurrentUsername(k));
    if (serr) return Value(Base->ErrorResultInfo("The user workbook could not be saved: " + serr.Text()));
    // Answers with the name the save reports and not with the one proposed above, so the caller
    // asks for the file that was really written.
    return Value(Base->SetResultInfo(false, "", Value(written)));
  });
}

}  // namespace webcb::controllers
