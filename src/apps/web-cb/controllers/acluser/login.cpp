/*
 * Checks a login id and password and, when they hold, stores a new access-control session and
 * returns its id. Login first asks the throttle for admission, then finds the user, then lets the
 * user's LoginType choose between the directory bind and the stored hash. The time taken at
 * admission is passed again to LoginUncounted or LoginSucceeded, so that they settle the same
 * attempt. Refusals after a checked password, and those for unknown users, call neither.
 */
#include "apps/web-cb/controllers/acluser/login.h"

#include <algorithm>

#include "acl/common/console.h"
#include "acl/common/ldap_login.h"
#include "acl/common/password.h"
#include "acl/v2/acl.h"
#include "ldap/connection.h"
#include "toolkit/random.h"

namespace webcb::controllers {

namespace {


using acl::Println;

// Text of blanks alone gives "". For "  ab " the first kept index is 2 and the last is 3, so 3 - 2
// + 1 = 2 characters are copied.
std::string Trim(const std::string& s) {
  size_t b = s.find_first_not_of(" \t\r\n");
  if (b == std::string::npos) return "";
  size_t e = s.find_last_not_of(" \t\r\n");
  return s.substr(b, e - b + 1);
}

// The outcome of one password check, and whether the stored form is the older digest.
struct Checked {
  bool cond = false;
  bool outdated = false;
  toolkit::Error err;
};

Checked CheckBasic(const std::string& typed, const std::string& stored) {
  acl::PasswordCheck check = acl::CheckLoginPassword(typed, stored);
  Checked out;
  out.cond = check.match;
  // Passed on only with a match, because Login stores the typed password anew on this flag and a
  // wrong one must never get there.
  out.outdated = check.match && check.outdated;
  if (!out.cond) out.err = toolkit::Error(kInvalidLogin);
  return out;
}

}  // namespace

// Returns the match and the refusal only; the news that the stored form is outdated is dropped, so
// an upgrade can start only from Login.
std::pair<bool, toolkit::Error> CheckLoginBasic(const std::string& spassword, const std::string& upassword) {
  Checked c = CheckBasic(spassword, upassword);
  return {c.cond, c.err};
}

std::unique_ptr<ldap::Connection> GetLDAPConn(const std::string& address, const toolkit::M& config) {
  return acl::NewLdapConnection(address, config);
}

toolkit::M BuildLDAPLoginConf(const std::string& LDAPType, const std::string& AddressLDAP,
                              const std::string& BaseDNLDAP, const std::string& ServerNameLDAP,
                              const std::vector<std::string>& LDAPCertificate) {
  toolkit::M conf;
  conf.Set("address", AddressLDAP);
  conf.Set("basedn", BaseDNLDAP);
  // Without a type the map ends here with "address" and "basedn": no certificate file is read and
  // no "tlsconfig" is set.
  if (LDAPType.empty()) return conf;
  conf.Set("type", LDAPType);
  // The listed files are the whole trusted set, also when it stays empty; the certificate and the
  // server name are always verified.
  std::string roots = acl::ReadCertificateFiles(LDAPCertificate);
  conf.Set("tlsconfig", toolkit::M{{"servername", ServerNameLDAP}, {"rootcapem", roots}, {"onlygivenroots", true}});
  return conf;
}

std::pair<bool, toolkit::Error> CheckLoginLDAP(const std::string& username, const std::string& password,
                                               const toolkit::M& loginconf, const std::string& BindUsernameLDAP,
                                               const std::string& BindPasswordLDAP,
                                               const std::string& /*UserAuthAttrLDAP*/,
                                               const std::string& /*UserDNLDAP*/,
                                               const std::string& /*BindFilterLDAP*/) {
  // The directory's answer to the bind is the only proof of the password.
  acl::LdapCheck check = acl::BindUser(username, password, loginconf, BindUsernameLDAP, BindPasswordLDAP);
  return {check.cond, check.err};
}

std::pair<std::string, toolkit::Error> Login(
    const std::string& username, const std::string& password, bool IsUsingLDAP, const std::string& LDAPType,
    const std::string& AddressLDAP, const std::string& BaseDNLDAP, const std::string& ServerNameLDAP,
    const std::vector<std::string>& LDAPCertificate, const std::string& UserAuthAttrLDAP,
    const std::string& UserDNLDAP, const std::string& BindUsernameLDAP, const std::string& BindPasswordLDAP,
    bool InsecureSkipVerify, const std::string& BindFilterLDAP, const std::string& clientAddress) {
  (void)InsecureSkipVerify;  // the directory's certificate is always verified
  Println("# Login with Login ID : ", username);
  const toolkit::Time admitted = acl::v2::Now();
  if (!acl::v2::AdmitLogin(username, clientAddress, admitted)) {
    Println("# Login refused unchecked: too many failed logins of this login id or address, the attempt came too early");
    return {"", toolkit::Error(kInvalidLogin)};
  }
  // Refusals that checked no password do not count as guesses.
  auto uncounted = [&](toolkit::Error err) -> std::pair<std::string, toolkit::Error> {
    acl::v2::LoginUncounted(username, clientAddress, admitted);
    return {"", std::move(err)};
  };

  acl::v2::User u;
  toolkit::Error lerr = acl::v2::FindUserByLoginID(u, username);
  // Only an error text containing "Not found", in this exact case, means an unknown user. Every
  // other lookup error is a failure of the store and is not counted against the person. A change
  // of that wording would move unknown ids into this branch.
  if (lerr && lerr.Text().find("Not found") == std::string::npos)
    return uncounted(toolkit::Error("Found error : " + lerr.Text()));
  if (lerr || u.ID.empty()) {
    // The work of a password check, as for a user who exists.
    acl::CheckLoginPassword(password, "");
    // Returned without uncounted, so tries at unknown login ids use up the throttle just as wrong
    // passwords do.
    return {"", toolkit::Error(kInvalidLogin)};
  }

  Checked checked;
  if (u.LoginType == acl::v2::LoginTypeLDAP) {
    Println("# ", u.LoginID, "- Login using LDAP");
    if (!IsUsingLDAP) return uncounted(toolkit::Error("LDAP feature is disabled"));
    // Must come before the bind: LDAP treats a simple bind with a name and no password as
    // unauthenticated, and a directory may answer it with success.
    if (password.empty()) return uncounted(toolkit::Error(kInvalidLogin));
    acl::LdapSettings s;
    s.LDAPType = LDAPType;
    s.AddressLDAP = AddressLDAP;
    s.BaseDNLDAP = BaseDNLDAP;
    s.ServerNameLDAP = ServerNameLDAP;
    s.UserAuthAttrLDAP = UserAuthAttrLDAP;
    s.UserDNLDAP = UserDNLDAP;
    if (!LDAPType.empty()) acl::PrintLdapSettings(username, s);
    toolkit::M conf = BuildLDAPLoginConf(LDAPType, AddressLDAP, BaseDNLDAP, ServerNameLDAP, LDAPCertificate);
    std::string bindName = acl::BuildBindName(username, s);
    // Shows the bind account when one is set, and the user's own bind name when that setting is
    // empty or only blanks.
    Println("Binding using : ", Trim(BindUsernameLDAP).empty() ? bindName : BindUsernameLDAP);
    auto [cond, err] = CheckLoginLDAP(bindName, password, conf, BindUsernameLDAP, BindPasswordLDAP, UserAuthAttrLDAP,
                                      UserDNLDAP, BindFilterLDAP);
    checked.cond = cond;
    checked.err = err;
    // A failed bind that brings no error gets the general refusal, because the caller takes an
    // empty error for a successful login.
    if (!cond && !checked.err) checked.err = toolkit::Error(kInvalidLogin);
  } else {
    Println("# ", u.LoginID, "- Login using Basic Conf");
    checked = CheckBasic(password, u.Password);
  }
  if (!checked.cond) return {"", checked.err};
  // The password was right: the attempt is no guess, whatever follows.
  acl::v2::LoginSucceeded(username, clientAddress, admitted);
  // Tested after the password, so only someone who knows it learns that the account is inactive.
  if (!u.Enable) return {"", toolkit::Error("LoginID is not active")};
  // Nothing of the outcome is looked at here, so the login goes on whether or not the upgrade took
  // place.
  if (checked.outdated) acl::v2::UpgradePassword(u.ID, u.Password, password);

  acl::v2::Session session;
  session.ID = toolkit::RandomString(32);
  session.UserID = u.ID;
  session.LoginID = u.LoginID;
  session.Created = acl::v2::Now().UTC();
  // Derived from Created and not from a second reading of the clock, so the span is exactly 1800
  // seconds: created at 10:00:00 UTC, expired at 10:30:00.
  session.Expired = session.Created.Add(kLoginSessionLifetime);
  toolkit::Error serr = acl::v2::Save(session);
  Println("# Login SUCCESS");
  // The id is given out only when the session was stored; otherwise the caller gets "" and the
  // save error.
  if (serr) return {"", serr};
  return {session.ID, {}};
}

}  // namespace webcb::controllers
