// The access control, version v2.0: its process-wide settings, the store of its records, login
// (stored hash or LDAP), sessions with sliding expiry, menu trees and the password operations.
//
// Settings (SetDb, SetExpiredDuration, SetClock) are made during start-up, before any request; the
// operations may then be called from any number of request threads at once. Failures come back as
// error values whose texts are the messages callers pass on to users. No operation logs, returns or
// stores a password in the clear: passwords are stored as salted slow hashes (acl/common/password.h),
// older MD5 digests still log in and are stored anew on that login.
//
//   acl::v2::SetDb(conn);
//   acl::v2::SetExpiredDuration(toolkit::Duration{7200 * toolkit::Duration::Second});
//   auto [sid, info, err] = acl::v2::Login("ann", "secret", false, "", "", "", "", {}, "", "", "", "",
//                                          false, "", {}, false);
#pragma once

#include <functional>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "acl/common/ldap_data.h"
#include "acl/common/login_throttle.h"
#include "acl/common/store.h"
#include "acl/v2/records.h"
#include "dalven/connection.h"
#include "dalven/cursor.h"
#include "dalven/filter.h"
#include "toolkit/error.h"
#include "toolkit/m.h"
#include "toolkit/time.h"
#include "toolkit/value.h"

namespace acl::v2 {

using LDAP_DATA_LIST = acl::LdapDataList;

// The version's store and settings (one per process).
detail::Store& PackageStore();

// ---- settings ----

// Tests and keeps the connection; "Acl.SetDB: Test Connect: " and the connection's text on failure, in
// which case the connection held before stays.
toolkit::Error SetDb(const dalven::ConnectionPtr& conn);
// The session lifetime, also the validity of reset tokens; 900 seconds until set.
void SetExpiredDuration(toolkit::Duration d);
toolkit::Duration ExpiredDuration();
// The clock of every expiry decision and of the login throttle; null restores the system clock.
void SetClock(std::function<toolkit::Time()> clock);
// The login throttle's settings (acl/common/login_throttle.h); its defaults until set.
void SetLoginThrottle(const acl::LoginThrottleSettings& settings);
acl::LoginThrottleSettings LoginThrottleSettings();
// Forgets every failed login the throttle counted.
void ResetLoginThrottle();
// The access control's clock (the one SetClock set).
toolkit::Time Now();

// The login throttle that Login passes, for the applications' own logins: the same counts per login id
// and per client address, the same growing wait (acl/common/login_throttle.h). AdmitLogin counts the
// attempt as a failure at `now` until settled by LoginSucceeded (the password was right) or
// LoginUncounted (no password was checked).
bool AdmitLogin(const std::string& loginId, const std::string& clientAddress, toolkit::Time now);
void LoginSucceeded(const std::string& loginId, const std::string& clientAddress, toolkit::Time admittedAt);
void LoginUncounted(const std::string& loginId, const std::string& clientAddress, toolkit::Time admittedAt);
// The same counts and waits for the requests of a password reset mail, per address asked for and per
// client address, kept apart from the logins' (SetLoginThrottle and ResetLoginThrottle serve both):
// every admitted request counts, whatever it finds.
bool AdmitPasswordReset(const std::string& address, const std::string& clientAddress, toolkit::Time now);
// Rewrites the user's password in the salted slow form after a login with an older stored digest, only
// while the stored value is still `stored`; a failure is ignored (the next login tries again).
void UpgradePassword(const std::string& userId, const std::string& stored, const std::string& password);

// ---- store ----

toolkit::Error SaveUser(User& u);

// Saves any model of the object mapper's v1 variant: PreSave, then its declared keys are written onto
// the stored document of its id (created when missing). A User of this version keeps its stored
// password (its Password is set to it; a new user is stored with an empty one). "Acl.Save: " and the
// mapper's text on failure.
template <class T>
toolkit::Error Save(T& o) {
  if constexpr (std::is_same_v<std::remove_cv_t<T>, User>)
    return SaveUser(o);
  else
    return PackageStore().Save(orm::v1::Ref(o));
}
// A cursor over the model's collection: the filter (null: all records), config's "take" and "skip";
// natural order. The caller fetches and closes it. "Acl.Find: " and the text on failure.
template <class T>
std::pair<dalven::CursorPtr, toolkit::Error> Find(const T& o, const dalven::FilterPtr& filter = nullptr,
                                                  const toolkit::M& config = toolkit::M::Nil()) {
  return PackageStore().Find(&o, filter, config);
}
// Fills the model with the record whose "_id" is the id; "Acl.Get: " and the text on failure.
template <class T>
toolkit::Error FindByID(T& o, const toolkit::Value& id) {
  return PackageStore().FindByID(orm::v1::Ref(o), id);
}
// Removes the model's record; "Acl.Delete : " and the text on failure (a record not stored included).
template <class T>
toolkit::Error Delete(T& o) {
  return PackageStore().Delete(orm::v1::Ref(o));
}
// Fills the user record with the first of "acl_users" whose "loginid" equals the id (exactly); no match
// gives the cursor's "Not found" error unprefixed and leaves the record unchanged.
template <class T>
toolkit::Error FindUserByLoginID(T& o, const toolkit::Value& id) {
  return PackageStore().FindFirst(orm::v1::Ref(o), dalven::Eq("loginid", id), "Acl.FindUserByLoginId: ");
}
// The same on "email".
template <class T>
toolkit::Error FindUserByEmail(T& o, const std::string& email) {
  return PackageStore().FindFirst(orm::v1::Ref(o), dalven::Eq("email", email), "Acl.FindUserByEmail: ");
}
// Whether a user of the login id is stored; true when the query fails.
bool IsUserExist(const toolkit::Value& id);

// ---- login and sessions ----

// Checks the login id and password (stored hash, or the directory for LoginType 1) and opens a session
// of one lifetime. Results: the session id (empty on failure), the attributes read from the directory,
// the failure ("Invalid Login ID / Password", "LDAP feature is disabled", "LoginID is not active", ...).
// An unknown login id costs the same password-hash work as a known one. Attempts pass the login
// throttle first, counted per login id and per client address (the caller's peer address without its
// port; empty when not known): an attempt that must still wait is refused at once with
// "Invalid Login ID / Password", its password unchecked.
std::tuple<std::string, LDAP_DATA_LIST, toolkit::Error> Login(
    const std::string& username, const std::string& password, bool IsUsingLDAP, const std::string& LDAPType,
    const std::string& AddressLDAP, const std::string& BaseDNLDAP, const std::string& ServerNameLDAP,
    const std::vector<std::string>& LDAPCertificate, const std::string& UserAuthAttrLDAP,
    const std::string& UserDNLDAP, const std::string& BindUsernameLDAP, const std::string& BindPasswordLDAP,
    bool InsecureSkipVerify, const std::string& BindFilterLDAP, const LDAP_DATA_LIST& LDAP_DATA, bool IsAdminLogin,
    const std::string& clientAddress = "");
// Whether the typed password matches the stored hash (either stored form); the failure
// "Invalid Login ID / Password" when not.
std::pair<bool, toolkit::Error> checkloginbasic(const std::string& spassword, const std::string& upassword);
// True when the session is stored and its Expired not before now; then Expired moves to one lifetime
// from now.
bool IsSessionIDActive(const std::string& sessionid);
// The user id of an active session (sliding it as IsSessionIDActive does).
std::pair<std::string, toolkit::Error> FindUserBySessionID(const std::string& sessionid);
// Ends the session by setting its Expired to now.
toolkit::Error Logout(const std::string& sessionid);

// ---- menu trees ----

// The menu of the user of the session (its expiry is not looked at) for one application.
std::pair<toolkit::Ms, toolkit::Error> GetListMenuBySessionId(const toolkit::Value& sessionId, const std::string& apps);
// The enabled items of the category granted to the user or its groups, nested by parent. config:
// "level", "parentid", "group1", "group2", "group3", "application" (see acl/common/menu_tree.h).
std::pair<toolkit::Ms, toolkit::Error> GetListAccessByLoginId(const toolkit::Value& loginId, AccessCategoryEnum cat,
                                                              const toolkit::M& config = toolkit::M::Nil());

// ---- passwords and reset tokens ----

toolkit::Error ChangePassword(const std::string& userId, const std::string& passwd);
toolkit::Error ChangePasswordFromOld(const std::string& userId, const std::string& passwd, const std::string& old);
// Changes the password with a valid reset token of the user, which is claimed atomically first: a
// token that cannot be claimed changes nothing, a claimed token never works again.
toolkit::Error ChangePasswordToken(const std::string& userId, const std::string& passwd, const std::string& tokenid);
// ResetPasswordByParam(email, "email").
std::tuple<std::string, std::string, toolkit::Error> ResetPassword(const std::string& email);
// Finds the user by login id ("loginid") or e-mail (any other type) and hands out its valid reset
// token, creating one of one lifetime when it has none. Results: user id, token id, failure.
std::tuple<std::string, std::string, toolkit::Error> ResetPasswordByParam(const std::string& param,
                                                                          const std::string& itype);
toolkit::Error CreateToken(const std::string& UserID, const std::string& TokenPupose, toolkit::Duration Validity);
// The valid token of the user and purpose that expires last; with none, an empty token and the
// reason of the last one passed over ("Token has been expired", "Token has been claimed").
std::pair<Token, toolkit::Error> GetToken(const std::string& UserID, const std::string& TokenPurpose);
// The stored password hash of the user; empty when it cannot be read.
std::string getlastpassword(const std::string& UserId);

}  // namespace acl::v2
