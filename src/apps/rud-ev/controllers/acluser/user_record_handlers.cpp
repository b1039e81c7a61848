// AclUserController's user-record routes: the page and the list, read, delete and save of the first
// version's user records of the session's category.
#include <string>
#include <vector>

#include "acl/common/password.h"
#include "acl/v1/acl.h"
#include "apps/rud-ev/controllers/aclgroup/category_records.h"
#include "apps/rud-ev/controllers/acluser/acl_user_controller.h"
#include "apps/shared/account_admin.h"
#include "apps/shared/account_reach.h"
#include "apps/shared/role_application.h"
#include "apps/shared/store_reads.h"
#include "apps/shared/write_body.h"
#include "dalven/filter.h"
#include "toolkit/m.h"
#include "toolkit/object_id.h"
#include "wefta/web_context.h"

namespace rudev::controllers {

namespace {

using appshared::NokResult;
using appshared::OkResult;
using toolkit::M;
using toolkit::Value;

constexpr const char* kUserAccess = "RBCONFIGUSER";
constexpr const char* kUsersTable = "acl_users";

// The user as answered: never with its password.
Value Answered(acl::v1::User u) {
  u.Password.clear();
  return Value(u);
}

std::string TrimmedBlanks(const std::string& text) {
  const size_t from = text.find_first_not_of(" \t\r\n");
  if (from == std::string::npos) return std::string();
  const size_t to = text.find_last_not_of(" \t\r\n");
  return text.substr(from, to - from + 1);
}

// Reads the body's user, then the stored category of its id and whether the session may touch it (with
// the groups that ask for an administrator); the NOK answer when not.
bool UserOfBody(const BaseController& base, wefta::WebContext& k, acl::v1::User* u, StoredCategory* stored,
                Value* refusal, const char* readPrefix) {
  if (toolkit::Error err = k.GetPayload(u)) {
    *refusal = NokResult(err.Text());
    return false;
  }
  *stored = CategoryOf(base, kUsersTable, u->ID);
  if (stored->Err) {
    *refusal = NokResult(readPrefix + stored->Err.Text());
    return false;
  }
  return true;
}

// The stored user's groups (none when it is not stored or cannot be read).
std::vector<std::string> StoredGroupsOf(const std::string& id) {
  acl::v1::User u;
  if (acl::v1::FindByID(u, id)) return {};
  return u.Groups;
}

}  // namespace

Value AclUserController::CRUD(wefta::WebContext& k) { return RenderCategoryPage(*Base, k, "User Records"); }

Value AclUserController::GetUser(wefta::WebContext& k) {
  return CategoryRoute(*Base, k, [&]() -> Value {
    if (auto gate = Base->RequireRight(k, kUserAccess, Right::Read, GateAnswer::Result); !gate) return gate.Answer;
    std::vector<acl::v1::User> users;
    if (auto failed = FetchRecords(acl::v1::Find(acl::v1::User{}, dalven::Eq("appcategory", Base->GetPrefix(k))), &users))
      return *failed;
    toolkit::List list;
    for (acl::v1::User& u : users) list.push_back(Answered(u));
    return OkResult(Value(list));
  });
}

Value AclUserController::SelectUser(wefta::WebContext& k) {
  return CategoryRoute(*Base, k, [&]() -> Value {
    if (auto gate = Base->RequireRight(k, kUserAccess, Right::Read, GateAnswer::Result); !gate) return gate.Answer;
    acl::v1::User u;
    StoredCategory stored;
    Value refusal;
    if (!UserOfBody(*Base, k, &u, &stored, &refusal, "Acl.Get: ")) return refusal;
    if (!MayTouchRecord(*Base, k, stored, StoredGroupsOf(u.ID))) return NokResult(kAccessDenied);
    acl::v1::User found;
    if (toolkit::Error err = acl::v1::FindByID(found, u.ID)) return NokResult(err.Text());
    return OkResult(Answered(found));
  });
}

Value AclUserController::DeleteUser(wefta::WebContext& k) {
  return CategoryRoute(*Base, k, [&]() -> Value {
    if (auto gate = Base->RequireRight(k, kUserAccess, Right::Delete, GateAnswer::Result); !gate) return gate.Answer;
    acl::v1::User u;
    StoredCategory stored;
    Value refusal;
    if (!UserOfBody(*Base, k, &u, &stored, &refusal, "Acl.Delete : ")) return refusal;
    if (!MayTouchRecord(*Base, k, stored, StoredGroupsOf(u.ID))) return NokResult(kAccessDenied);
    // An account that holds another application's group is that application's too: rud-ev does not
    // delete it.
    if (stored.Found && !appshared::RoleScope::Whole(appshared::Application::RudEv).Others(StoredGroupsOf(u.ID)).empty())
      return NokResult(kAccessDenied);
    acl::v1::User removed;
    removed.ID = u.ID;
    if (toolkit::Error err = acl::v1::Delete(removed)) return NokResult(err.Text());
    return OkResult(Answered(u));
  });
}

Value AclUserController::SaveUser(wefta::WebContext& k) {
  return CategoryRoute(*Base, k, [&]() -> Value {
    // A body without its login id is refused before anything is read.
    if (std::string fault = appshared::WriteBodyFault(k.JsonBody(), {{"_id", appshared::BodyType::Text, false},
                                                                      {"LoginID", appshared::BodyType::Text},
                                                                      {"Groups", appshared::BodyType::List, false},
                                                                      {"Password", appshared::BodyType::Text, false}});
        !fault.empty())
      return NokResult(fault);
    acl::v1::User u;
    if (toolkit::Error err = k.GetPayload(&u)) return NokResult(err.Text());
    if (appshared::BlankText(u.LoginID)) return NokResult("Enter a login ID.");
    const std::string password = TrimmedBlanks(u.Password);
    u.Password.clear();
    if (u.ID.empty()) u.ID = toolkit::ObjectId::New().Hex();
    StoredCategory stored = CategoryOf(*Base, kUsersTable, u.ID);
    if (stored.Err) return NokResult("Acl.Save: " + stored.Err.Text());
    const Right right = stored.Found ? Right::Update : Right::Create;
    if (auto gate = Base->RequireRight(k, kUserAccess, right, GateAnswer::Result); !gate) return gate.Answer;
    acl::v1::User before;
    if (stored.Found)
      if (toolkit::Error err = acl::v1::FindByID(before, u.ID)) return NokResult("Acl.Save: " + err.Text());
    // Both the groups the user holds and those it is given ask for an administrator when they are
    // part of the administration.
    std::vector<std::string> checked = before.Groups;
    checked.insert(checked.end(), u.Groups.begin(), u.Groups.end());
    if (!MayTouchRecord(*Base, k, stored, checked)) return NokResult(kAccessDenied);

    // Only rud-ev's roles are given here; the account's groups of other applications stay as stored.
    const appshared::RoleScope own = appshared::RoleScope::Whole(appshared::Application::RudEv);
    if (stored.Found && !own.HoldsAny(before.Groups))
      return NokResult(std::string(kAccessDenied) + ": the account " + before.LoginID + " is no rud-ev user.");
    appshared::GroupsAfterSave given = appshared::GroupsSavedBy(own, before.Groups, u.Groups);
    if (!given.foreign.empty())
      return NokResult(std::string(kAccessDenied) + ": " +
                       appshared::ForeignGroupsMessage(appshared::Application::RudEv, given.foreign));
    if (!own.HoldsAny(given.groups)) return NokResult("Choose a role: give the user at least one of rud-ev's roles.");
    u.Groups = given.groups;
    // An account other applications share keeps its password and sign-in: those are its own
    // application's (or the portal's) to change.
    if (stored.Found && !own.ManagesAccount(before.Groups)) {
      const std::string part = appshared::ChangedSignInPart({before.LoginID, before.Email, before.LoginType, before.Enable},
                                                            {u.LoginID, u.Email, u.LoginType, u.Enable}, !password.empty());
      if (!part.empty()) return NokResult(appshared::OtherApplicationsAccountMessage(before.LoginID, part));
    }
    // No second account of a login id, new or renamed.
    if (!stored.Found || u.LoginID != before.LoginID) {
      auto [taken, terr] = appshared::LoginHeldByAnother(Base->AclCtx ? Base->AclCtx->Connection : nullptr, u.LoginID, {u.ID});
      if (terr) return NokResult("Acl.Save: " + terr.Text());
      if (taken) return NokResult(std::string("Acl.Save: ") + appshared::kLoginTaken);
    }

    if (stored.Found && !password.empty()) {
      // Unchanged: the stored hash sent back, or the stored password typed again.
      const std::string hash = acl::v1::getlastpassword(u.ID);
      const bool unchanged = password == hash || acl::CheckPassword(password, hash).match;
      if (!unchanged)
        if (toolkit::Error err = acl::v1::ChangePassword(u.ID, password)) return NokResult(err.Text());
    }
    if (toolkit::Error err = acl::v1::Save(u)) return NokResult(err.Text());
    if (!stored.Found) {
      // A new user has the given password and is of the session's category, as the list it was made from.
      if (!password.empty())
        if (toolkit::Error err = acl::v1::ChangePassword(u.ID, password)) return NokResult(err.Text());
      if (toolkit::Error err = SetCategoryOf(*Base, kUsersTable, u.ID, Base->GetPrefix(k)))
        return NokResult("Acl.Save: " + err.Text());
    }
    return OkResult(Answered(u));
  });
}

}  // namespace rudev::controllers
