// The administration of users and the list of the latest sessions. Passwords are stored only as the
// access control's password hash and never answered.
#include <algorithm>
#include <memory>
#include <optional>

#include "acl/common/password.h"
#include "acl/v1/acl.h"
#include "apps/main/controllers/admin_checks.h"
#include "apps/main/controllers/admin_route.h"
#include "apps/main/controllers/controllers.h"
#include "dalven/cursor.h"
#include "dalven/stamped_answers.h"

namespace portal {

namespace {

constexpr const char* kCannotDeleteUser = "Cannot delete this user";
constexpr const char* kCannotUpdateUser = "Cannot update this user";
constexpr size_t kUserLogLength = 100;

std::string TrimSpace(const std::string& s) {
  static const char* chars = " \t\r\n\v\f";
  size_t b = s.find_first_not_of(chars);
  if (b == std::string::npos) return std::string();
  return s.substr(b, s.find_last_not_of(chars) - b + 1);
}

// The password to store: the stored one when the posted text is empty, is the stored text itself, or
// is the password the stored hash was made from; otherwise the hash of the posted password.
std::string PasswordToStore(const std::string& posted, const std::string& stored) {
  if (posted.empty() || posted == stored) return stored;
  if (!stored.empty() && acl::CheckPassword(posted, stored).match) return stored;
  return acl::HashPassword(posted);
}

// Newest first by Created; equal times in no fixed order.
void SortSessions(std::vector<acl::v1::Session>& sessions) {
  std::stable_sort(sessions.begin(), sessions.end(), [](const acl::v1::Session& a, const acl::v1::Session& b) {
    return a.Created.UnixNano() > b.Created.UnixNano();
  });
}

// The refusal when another user record holds the login id: for a new record, or for a stored one
// whose login id the save would change. Records of one login made for several groups (one per
// group, as the provisioning makes them) stay editable one by one.
std::pair<std::string, toolkit::Error> DuplicateLogin(const dalven::ConnectionPtr& conn, const UserModel& posted,
                                                      bool isStored, const UserModel& stored) {
  if (isStored && stored.LoginID == posted.LoginID) return {std::string(), toolkit::Error()};
  std::vector<UserModel> same;
  if (auto err = FindAll(conn, "acl_users", {dalven::Eq("loginid", posted.LoginID)}, &same)) return {std::string(), err};
  for (const auto& u : same)
    if (u.ID != posted.ID)
      return {"The login id \"" + posted.LoginID + "\" is already taken by another user.", toolkit::Error()};
  return {std::string(), toolkit::Error()};
}

}  // namespace

toolkit::Value AccessController::GetUser(wefta::WebContext& k) {
  return AdminRoute(*this, k, [&]() -> toolkit::Value {
    using Users = std::vector<UserModel>;
    // The list as read before while "acl_users" is unchanged (the stamp is taken before the read, so a
    // save during it makes the next request read again); a failed read is refused and not kept.
    static dalven::StampedAnswers<std::shared_ptr<const Users>> kept;
    toolkit::Error failed;
    std::optional<std::shared_ptr<const Users>> users =
        kept.Get(std::string(), acl::v1::PackageStore().TableStamp(UserModel().TableName()),
                 [&]() -> std::optional<std::shared_ptr<const Users>> {
                   auto read = std::make_shared<Users>();
                   auto [cur, err] = acl::v1::Find(UserModel{});
                   if (err) {
                     failed = err;
                     return std::nullopt;
                   }
                   if (auto ferr = cur->Fetch(read.get(), 0, true)) {
                     failed = ferr;
                     return std::nullopt;
                   }
                   for (auto& u : *read) u.Password.clear();
                   return read;
                 });
    if (!users) return Refuse(*this, failed.Text());
    // The kept list is answered in place, never copied nor changed.
    return Answer(*this, toolkit::Value::View(toolkit::TypeOf<Users>(), users->get(),
                                              std::const_pointer_cast<Users>(*users)));
  });
}

toolkit::Value AccessController::SelectUser(wefta::WebContext& k) {
  return AdminRoute(*this, k, [&]() -> toolkit::Value {
    UserModel u;
    if (auto err = k.GetPayload(&u)) return Refuse(*this, err.Text());
    if (auto err = acl::v1::FindByID(u, toolkit::Value(u.ID))) {
      u.Password.clear();
      return Refuse(*this, err.Text());
    }
    u.Password.clear();
    return Answer(*this, toolkit::Value(u));
  });
}

toolkit::Value AccessController::DeleteUser(wefta::WebContext& k) {
  return AdminRoute(*this, k, [&]() -> toolkit::Value {
    UserModel u;
    if (auto err = k.GetPayload(&u)) return Refuse(*this, err.Text());
    if (u.IsImportant) return Refuse(*this, kCannotDeleteUser);
    UserModel stored;
    auto [isStored, serr] = ReadStored(Conn, "acl_users", u.ID, &stored);
    if (serr) return Refuse(*this, serr.Text());
    if (isStored && stored.IsImportant) return Refuse(*this, kCannotDeleteUser);
    if (auto err = acl::v1::Delete(u)) return Refuse(*this, err.Text());
    return Answer(*this, toolkit::Value());
  });
}

toolkit::Value AccessController::SaveUser(wefta::WebContext& k) {
  return AdminRoute(*this, k, [&]() -> toolkit::Value {
    UserModel u;
    if (auto err = k.GetPayload(&u)) return Refuse(*this, err.Text());
    if (u.IsImportant) return Refuse(*this, kCannotUpdateUser);
    UserModel stored;
    auto [isStored, serr] = ReadStored(Conn, "acl_users", u.ID, &stored);
    if (serr) return Refuse(*this, serr.Text());
    if (isStored && stored.IsImportant) return Refuse(*this, kCannotUpdateUser);
    u.LoginID = TrimSpace(u.LoginID);
    u.Email = TrimSpace(u.Email);
    if (u.LoginID.empty()) return Refuse(*this, "Please give the user a login id.");
    if (std::string bad = CheckEmail(u.Email); !bad.empty()) return Refuse(*this, bad);
    auto [taken, terr] = DuplicateLogin(Conn, u, isStored, stored);
    if (terr) return Refuse(*this, terr.Text());
    if (!taken.empty()) return Refuse(*this, taken);
    std::string posted = TrimSpace(u.Password);
    if (u.ID.empty()) {
      u.ID = NewRecordID();
      u.Enable = true;
    }
    u.Password = PasswordToStore(posted, isStored ? stored.Password : std::string());
    // The flag is the stored record's: only the store's own seeding marks a user important.
    u.IsImportant = false;
    if (auto err = acl::v1::Save(u)) return Refuse(*this, err.Text());
    u.Password.clear();
    return Answer(*this, toolkit::Value(u));
  });
}

toolkit::Value AccessController::GetUserLog(wefta::WebContext& k) {
  return AdminRoute(*this, k, [&]() -> toolkit::Value {
    std::vector<acl::v1::Session> sessions;
    auto [cur, err] = acl::v1::Find(acl::v1::Session{});
    if (err) return Refuse(*this, err.Text());
    if (auto ferr = cur->Fetch(&sessions, 0, true)) return Refuse(*this, ferr.Text());
    SortSessions(sessions);
    if (sessions.size() > kUserLogLength) sessions.resize(kUserLogLength);
    // A session's id is the secret its holder's cookie carries: the list names whose sessions they are
    // and when, never the id itself.
    for (auto& s : sessions) s.ID.clear();
    return Answer(*this, toolkit::Value(sessions));
  });
}

}  // namespace portal
