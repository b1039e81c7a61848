/*
 * Keeps v1's process-wide store, clock and login throttle, and hands nearly every operation to
 * Engine, the shared engine instantiated over this version's Traits. Traits::Store() leads back to
 * PackageStore(), so settings made here reach the store object the traits name. Login holds the
 * logic of its own: it passes the throttle, finds the user, checks the password by stored hash or
 * directory, settles the attempt and opens a session. Connection and clock belong before the first
 * login, since Login reads both.
 */
#include "acl/v1/acl.h"

#include "acl/common/console.h"
#include "acl/common/ldap_login.h"
#include "acl/common/password.h"
#include "acl/v1/traits.h"

namespace acl::v1 {

// Built on the first call and shared from then on; the language runs the initialisation of a
// function-local static once even when several threads arrive together.
detail::Store& PackageStore() {
  static detail::Store store;
  return store;
}

toolkit::Error SetDb(const dalven::ConnectionPtr& conn) { return PackageStore().SetDb(conn); }
void SetExpiredDuration(toolkit::Duration d) { PackageStore().SetExpiredDuration(d); }
toolkit::Duration ExpiredDuration() { return PackageStore().ExpiredDuration(); }
void SetClock(std::function<toolkit::Time()> clock) { PackageStore().SetClock(std::move(clock)); }

namespace {
// The unnamed namespace gives v1 an object separate from v2's of the same name: failed logins
// counted here do not slow v2 logins, and configuring one version leaves the other alone.
acl::LoginThrottle& Throttle() {
  static acl::LoginThrottle throttle;
  return throttle;
}
constexpr const char* kIncorrect = "Username and password is incorrect";
}  // namespace

void SetLoginThrottle(const acl::LoginThrottleSettings& settings) { Throttle().Configure(settings); }
acl::LoginThrottleSettings LoginThrottleSettings() { return Throttle().Settings(); }
void ResetLoginThrottle() { Throttle().Reset(); }

toolkit::Error SaveUser(User& u) { return Engine::SaveUser(u); }
bool IsUserExist(const toolkit::Value& id) { return Engine::IsUserExist(id); }

toolkit::Error FindUserByLoginIDAndAppRef(const orm::v1::ModelRef& o, const toolkit::Value& id, const std::string& app) {
  return Engine::FindUserByLoginIDAndApp(o, id, app);
}

// Reports the match alone, without the throttle, the user lookup and the upgrade of an older
// digest that Login puts around its own check.
bool checkloginbasic(const std::string& spassword, const std::string& upassword) {
  return CheckPassword(spassword, upassword).match;
}

std::pair<std::string, toolkit::Error> Login(const std::string& username, const std::string& password,
                                             const std::string& clientAddress) {
  // Read once and reused, because Succeeded and Uncounted must name the time Admit was given. A
  // second reading after a slow hash or directory call would give another time.
  const toolkit::Time admitted = PackageStore().Now();
  // Comes before the lookup and the hash, so a refused attempt costs neither. The reply is the
  // wrong-password text, and only the console line tells the two apart.
  if (!Throttle().Admit(username, clientAddress, admitted)) {
    Println("# Login refused unchecked: too many failed logins of this login id or address, the attempt came too early");
    return {"", toolkit::Error(kIncorrect)};
  }
  User u;
  if (auto lerr = FindUserByLoginID(u, username)) {
    // The text alone separates a missing user from a store failure, so rewording "Not found" in
    // the lookup would turn an unknown login id into a "Found error : " reply. On a miss, u keeps
    // its empty ID and the next test handles it.
    if (lerr.Text().find("Not found") == std::string::npos) {
      // No password was checked, so a database outage must not add to the user's failures and
      // lengthen the wait.
      Throttle().Uncounted(username, clientAddress, admitted);
      return {"", toolkit::Error("Found error : " + lerr.Text())};
    }
  }
  if (u.ID.empty()) {
    // The work of a password check, as for a user who exists.
    CheckLoginPassword(password, "");
    // Neither Succeeded nor Uncounted runs on this path, so trying an unknown login id stays
    // counted as a failure.
    return {"", toolkit::Error("Username not found")};
  }
  bool cond = false;
  bool rehash = false;
  // Any LoginType other than LoginTypeLDAP is checked against the stored hash. rehash stays false
  // on the directory branch, so UpgradePassword is not reached from it.
  if (u.LoginType == LoginTypeLDAP) {
    cond = checkloginldapV1(username, password, u.LoginConf);
  } else {
    PasswordCheck check = CheckLoginPassword(password, u.Password);
    cond = check.match;
    // The match is required too: an outdated digest with a wrong password must not be replaced by
    // a hash of that wrong password.
    rehash = check.match && check.outdated;
  }
  if (!cond) return {"", toolkit::Error(kIncorrect)};
  // The password was right: the attempt is no guess, whatever follows.
  Throttle().Succeeded(username, clientAddress, admitted);
  // Tested after the password, so only a caller whose password matched learns that the user is
  // inactive. No upgrade and no session follow.
  if (!u.Enable) return {"", toolkit::Error("Username is not active")};
  if (rehash) Engine::UpgradePassword(u.ID, u.Password, password);
  return Engine::NewSession(u);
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
  return ResetPasswordByParam(email, "email");
}
std::tuple<std::string, std::string, toolkit::Error> ResetPasswordByParam(const std::string& param,
                                                                          const std::string& itype) {
  auto r = Engine::ResetPasswordByParam(param, itype);
  // Copies the engine's named members into the public order of user id, token id, failure.
  return {r.userid, r.tokenid, r.err};
}
toolkit::Error CreateToken(const std::string& UserID, const std::string& TokenPupose, toolkit::Duration Validity) {
  return Engine::CreateToken(UserID, TokenPupose, Validity);
}
std::pair<Token, toolkit::Error> GetToken(const std::string& UserID, const std::string& TokenPurpose) {
  return Engine::GetToken(UserID, TokenPurpose);
}
std::string getlastpassword(const std::string& UserId) { return Engine::getlastpassword(UserId); }

}  // namespace acl::v1
