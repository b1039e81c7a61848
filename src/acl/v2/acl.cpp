/*
 * Implements v2 as thin calls into Engine over one process-wide store, with the login sequence and
 * two throttles as its own logic. Login takes the directory settings as arguments, asks the
 * throttle for admission, finds the user, checks the password and opens a session. An application
 * with its own login follows the same path: Now, AdmitLogin, its own check, then LoginSucceeded or
 * LoginUncounted with the time given to AdmitLogin. Password reset requests are counted in the
 * second throttle.
 */
#include "acl/v2/acl.h"

#include "acl/common/console.h"
#include "acl/common/ldap_login.h"
#include "acl/common/password.h"
#include "acl/v2/traits.h"

namespace acl::v2 {

// A different object from v1's store: connection, session lifetime and clock are set for each
// version separately.
detail::Store& PackageStore() {
  static detail::Store store;
  return store;
}

toolkit::Error SetDb(const dalven::ConnectionPtr& conn) { return PackageStore().SetDb(conn); }
void SetExpiredDuration(toolkit::Duration d) { PackageStore().SetExpiredDuration(d); }
toolkit::Duration ExpiredDuration() { return PackageStore().ExpiredDuration(); }
void SetClock(std::function<toolkit::Time()> clock) { PackageStore().SetClock(std::move(clock)); }

namespace {
// Login and the public AdmitLogin, LoginSucceeded and LoginUncounted share this object, so
// failures in an application's own login and in Login add up for the same login id and address.
acl::LoginThrottle& Throttle() {
  static acl::LoginThrottle throttle;
  return throttle;
}
// The reset requests' own counts (a reset is no failed login), under the login throttle's settings.
acl::LoginThrottle& ResetThrottle() {
  static acl::LoginThrottle throttle;
  return throttle;
}
constexpr const char* kInvalidLogin = "Invalid Login ID / Password";
}  // namespace

// Both throttles must get the same values, because LoginThrottleSettings reads the login throttle
// alone and its answer stands for the two.
void SetLoginThrottle(const acl::LoginThrottleSettings& settings) {
  Throttle().Configure(settings);
  ResetThrottle().Configure(settings);
}
acl::LoginThrottleSettings LoginThrottleSettings() { return Throttle().Settings(); }
void ResetLoginThrottle() {
  Throttle().Reset();
  ResetThrottle().Reset();
}
// Resets have no settling call like LoginSucceeded or LoginUncounted, so an admitted request stays
// counted whether or not the address belongs to a user.
bool AdmitPasswordReset(const std::string& address, const std::string& clientAddress, toolkit::Time now) {
  return ResetThrottle().Admit(address, clientAddress, now);
}
toolkit::Time Now() { return PackageStore().Now(); }
bool AdmitLogin(const std::string& loginId, const std::string& clientAddress, toolkit::Time now) {
  return Throttle().Admit(loginId, clientAddress, now);
}
void LoginSucceeded(const std::string& loginId, const std::string& clientAddress, toolkit::Time admittedAt) {
  Throttle().Succeeded(loginId, clientAddress, admittedAt);
}
void LoginUncounted(const std::string& loginId, const std::string& clientAddress, toolkit::Time admittedAt) {
  Throttle().Uncounted(loginId, clientAddress, admittedAt);
}
// stored must be the digest the password was checked against, not a fresh read: comparing it with
// the value now in the store is what keeps a password changed during the login from being
// overwritten.
void UpgradePassword(const std::string& userId, const std::string& stored, const std::string& password) {
  Engine::UpgradePassword(userId, stored, password);
}

toolkit::Error SaveUser(User& u) { return Engine::SaveUser(u); }
bool IsUserExist(const toolkit::Value& id) { return Engine::IsUserExist(id); }

// The error is set exactly when the flag is false, so callers may test either one.
std::pair<bool, toolkit::Error> checkloginbasic(const std::string& spassword, const std::string& upassword) {
  if (CheckPassword(spassword, upassword).match) return {true, {}};
  return {false, toolkit::Error("Invalid Login ID / Password")};
}

// The session id is empty on each exit but the last. Once the directory was asked, what it
// returned is handed back even when the check or a later step fails.
std::tuple<std::string, LDAP_DATA_LIST, toolkit::Error> Login(
    const std::string& username, const std::string& password, bool IsUsingLDAP, const std::string& LDAPType,
    const std::string& AddressLDAP, const std::string& BaseDNLDAP, const std::string& ServerNameLDAP,
    const std::vector<std::string>& LDAPCertificate, const std::string& UserAuthAttrLDAP,
    const std::string& UserDNLDAP, const std::string& BindUsernameLDAP, const std::string& BindPasswordLDAP,
    bool InsecureSkipVerify, const std::string& BindFilterLDAP, const LDAP_DATA_LIST& LDAP_DATA, bool IsAdminLogin,
    const std::string& clientAddress) {
  LDAP_DATA_LIST information;
  Println("# Login with Login ID : ", username);
  // One reading serves admission and settlement, so both calls name the same attempt however long
  // the check between them takes.
  const toolkit::Time admitted = PackageStore().Now();
  if (!Throttle().Admit(username, clientAddress, admitted)) {
    Println("# Login refused unchecked: too many failed logins of this login id or address, the attempt came too early");
    return {"", information, toolkit::Error(kInvalidLogin)};
  }
  // A refusal after a checked password stays counted; the other outcomes settle the attempt.
  auto uncounted = [&](toolkit::Error err) -> std::tuple<std::string, LDAP_DATA_LIST, toolkit::Error> {
    // Serves the two exits at which no password was checked: a failed lookup, and a directory user
    // while the LDAP feature is off.
    Throttle().Uncounted(username, clientAddress, admitted);
    return {"", information, std::move(err)};
  };

  User u;
  auto lerr = FindUserByLoginID(u, username);
  // A lookup text such as "Acl.FindUserByLoginId: timeout" ends here as "Found error :
  // Acl.FindUserByLoginId: timeout", while one containing "Not found" goes on to the next test.
  if (lerr && lerr.Text().find("Not found") == std::string::npos)
    return uncounted(toolkit::Error("Found error : " + lerr.Text()));
  // A missing user and a record without an ID are treated alike. The attempt stays counted, and
  // the reply is the one a wrong password gets against a stored hash, so the text does not tell
  // whether the login id exists.
  if (lerr || u.ID.empty()) {
    // The work of a password check, as for a user who exists.
    CheckLoginPassword(password, "");
    return {"", information, toolkit::Error(kInvalidLogin)};
  }

  bool cond = false;
  toolkit::Error err;
  bool rehash = false;
  if (u.LoginType == LoginTypeLDAP) {
    Println("# ", u.LoginID, "- Login using LDAP");
    // Tested before LoginLdapV2, so the directory is not contacted while the feature is off.
    if (!IsUsingLDAP) return uncounted(toolkit::Error("LDAP feature is disabled"));
    // Filled by position, so the order must follow the members of LdapSettings; several neighbours
    // are strings, and a swapped pair would still compile.
    LdapSettings s{LDAPType,         AddressLDAP,        BaseDNLDAP,     ServerNameLDAP, LDAPCertificate,
                   UserAuthAttrLDAP, UserDNLDAP,         BindUsernameLDAP, BindPasswordLDAP, InsecureSkipVerify,
                   BindFilterLDAP,   LDAP_DATA,          IsAdminLogin};
    LdapCheck check = LoginLdapV2(username, password, s, &u.LoginConf);
    cond = check.cond;
    information = check.information;
    err = check.err;
  } else {
    Println("# ", u.LoginID, "- Login using Basic Conf");
    PasswordCheck check = CheckLoginPassword(password, u.Password);
    cond = check.match;
    rehash = check.match && check.outdated;
    // Needed because the failure return below hands back err as it stands; left empty, it would
    // pair an empty session id with no error.
    if (!cond) err = toolkit::Error(kInvalidLogin);
  }
  if (!cond) return {"", information, err};
  // The password was right: the attempt is no guess, whatever follows.
  Throttle().Succeeded(username, clientAddress, admitted);
  // Placed after the password check so that the inactive state shows only to a caller whose
  // password matched, and before the upgrade so that an inactive user's record is not rewritten.
  if (!u.Enable) return {"", information, toolkit::Error("LoginID is not active")};
  // A directory login leaves rehash false, so this concerns stored hashes alone. Nothing is
  // returned to test, and the login goes on to its session either way.
  if (rehash) Engine::UpgradePassword(u.ID, u.Password, password);

  auto [sid, serr] = Engine::NewSession(u);
  Println("# Login SUCCESS");
  // The password was right and the attempt is already settled, so a session that cannot be opened
  // adds no failure to the counts.
  if (serr) return {"", information, serr};
  return {sid, information, {}};
}

bool IsSessionIDActive(const std::string& sessionid) { return Engine::IsSessionIDActive(sessionid); }
std::pair<std::string, toolkit::Error> FindUserBySessionID(const std::string& sessionid) {
  return Engine::FindUserBySessionID(sessionid);
}
toolkit::Error Logout(const std::string& sessionid) { return Engine::Logout(sessionid); }

std::pair<toolkit::Ms, toolkit::Error> GetListMenuBySessionId(const toolkit::Value& sessionId, const std::string& apps) {
  return Engine::GetListMenuBySessionId(sessionId, apps);
}
std::pair<toolkit::Ms, toolkit::Error> GetListAccessByLoginId(const toolkit::Value& loginId, AccessCategoryEnum cat,
                                                              const toolkit::M& config) {
  return Engine::GetListAccessByLoginId(loginId, cat, config);
}

toolkit::Error ChangePassword(const std::string& userId, const std::string& passwd) {
  return Engine::ChangePassword(userId, passwd);
}
toolkit::Error ChangePasswordFromOld(const std::string& userId, const std::string& passwd, const std::string& old) {
  return Engine::ChangePasswordFromOld(userId, passwd, old);
}
toolkit::Error ChangePasswordToken(const std::string& userId, const std::string& passwd, const std::string& tokenid) {
  return Engine::ChangePasswordToken(userId, passwd, tokenid);
}
std::tuple<std::string, std::string, toolkit::Error> ResetPassword(const std::string& email) {
  // "loginid" is the one type that selects the login id: ("ann", "loginid") looks for that login
  // id, while "email", like any other type, looks for an e-mail address.
  return ResetPasswordByParam(email, "email");
}
std::tuple<std::string, std::string, toolkit::Error> ResetPasswordByParam(const std::string& param,
                                                                          const std::string& itype) {
  auto r = Engine::ResetPasswordByParam(param, itype);
  // User id and token id are both strings, so exchanging them here would compile unnoticed.
  return {r.userid, r.tokenid, r.err};
}
toolkit::Error CreateToken(const std::string& UserID, const std::string& TokenPupose, toolkit::Duration Validity) {
  return Engine::CreateToken(UserID, TokenPupose, Validity);
}
std::pair<Token, toolkit::Error> GetToken(const std::string& UserID, const std::string& TokenPurpose) {
  return Engine::GetToken(UserID, TokenPurpose);
}
std::string getlastpassword(const std::string& UserId) { return Engine::getlastpassword(UserId); }

}  // namespace acl::v2
