// web-cb's directory login against a real slapd (tests/ldap/slapd_fixture.h): the bind DN by the
// naming attribute and branch (the typed id escaped where it becomes an attribute value), the bind
// account first, TLS from the first byte for "ssl" and "tls" trusting only the listed certificate
// files, plain text otherwise.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "acl/v2/acl.h"
#include "apps/web-cb/controllers/acluser/login.h"
#include "ldap/slapd_fixture.h"
#include "webcb_controllers/fixture.h"

namespace webcb_controllers_test {
namespace {

using ldaptest::Slapd;
using toolkit::M;

// Signs in through webcb::controllers::Login once per table row and judges the row by the session
// id, the error and the text printed meanwhile. SetUp stores the accounts that the rows sign in
// with, so a row can fail only on the directory side or on its DN. The rows share one slapd and
// one login throttle, which is reset before each row so that refused rows do not hold back the
// later ones.
class AclUserLdap : public ServerTest {
 protected:
  // GTEST_SKIP returns from SetUp at once: when slapd could not be started, neither the base
  // set-up nor the inserts run.
  void SetUp() override {
    if (!ldaptest::SharedSlapdError().empty()) GTEST_SKIP() << ldaptest::SharedSlapdError();
    ServerTest::SetUp();
    acl::v2::ResetLoginThrottle();
    // The rows have fixed _id values, so they are inserted once per process. This counts on the
    // store outliving a single test.
    static bool stored = false;
    if (!stored) {
      stored = true;
      // An account is looked up by exactly what is typed, so the whole DN and the id with commas
      // in it need accounts of their own.
      for (const std::string& id : {std::string("alice"), std::string(Slapd::kAlice), std::string("admin,dc=example,dc=com")})
        InsertAcl("acl_users", M{{"_id", "ldap-" + id}, {"id", "ldap-" + id}, {"loginid", id}, {"enable", true},
                                 {"logintype", 1}, {"groups", toolkit::Value(toolkit::List{})}});
    }
  }
};

// One sign-in and its expected outcome. An empty attr with a branch gives "CN=", and with both
// empty the typed id is itself the DN.
struct LdapCase {
  std::string what;
  std::string login, password;
  std::string type;  // LDAPType
  bool tlsAddress;   // the server's TLS port, else its plain one
  std::vector<std::string> certs;
  std::string attr, branch, bindUser, bindPassword;
  bool insecure;
  bool valid;
  std::vector<std::string> printed;  // lines that must have been printed
};

TEST_F(AclUserLdap, BindsAsTheTableSays) {
  Slapd& s = ldaptest::SharedSlapd();
  const std::string cert = s.CertFile();
  const std::string alice = Slapd::kAlicePassword;
  const std::vector<LdapCase> cases = {
      {"attribute and branch", "alice", alice, "", false, {}, "cn", Slapd::kPeople, "", "", false, true,
       {"Binding using :  cn=alice,ou=people,dc=example,dc=com"}},
      {"branch only", "alice", alice, "", false, {}, "", Slapd::kPeople, "", "", false, true,
       {"Binding using :  CN=alice,ou=people,dc=example,dc=com"}},
      {"the whole DN typed", Slapd::kAlice, alice, "", false, {}, "", "", "", "", false, true,
       {"Binding using :  cn=alice,ou=people,dc=example,dc=com"}},
      {"wrong password", "alice", "not-hers", "", false, {}, "cn", Slapd::kPeople, "", "", false, false, {}},
      {"bind account first", "alice", alice, "", false, {}, "cn", Slapd::kPeople, Slapd::kAdmin,
       Slapd::kAdminPassword, false, true, {"Binding using :  cn=admin,dc=example,dc=com"}},
      {"bind account's wrong password", "alice", alice, "", false, {}, "cn", Slapd::kPeople, Slapd::kAdmin, "wrong",
       false, false, {"#ERROR Binding to LDAP  with username :  cn=alice,ou=people,dc=example,dc=com  - "}},
      {"bind account of blanks", "alice", alice, "", false, {}, "cn", Slapd::kPeople, "   ", "", false, true,
       {"Binding using :  cn=alice,ou=people,dc=example,dc=com"}},
      {"tls from the first byte", "alice", alice, "tls", true, {cert}, "cn", Slapd::kPeople, "", "", false, true,
       {"Certificate 1 # Added : true"}},
      {"ssl from the first byte", "alice", alice, "ssl", true, {cert}, "cn", Slapd::kPeople, "", "", false, true, {}},
      {"TLS in capitals is plain", "alice", alice, "TLS", false, {cert}, "cn", Slapd::kPeople, "", "", false, true,
       {}},
      {"ssl trusting nobody", "alice", alice, "ssl", true, {}, "cn", Slapd::kPeople, "", "", false, false, {}},
      {"ssl trusting nobody, skip asked", "alice", alice, "ssl", true, {}, "cn", Slapd::kPeople, "", "", true, false,
       {}},
      {"a missing first file", "alice", alice, "ssl", true, {s.Dir() + "/no-such.pem", cert}, "cn", Slapd::kPeople,
       "", "", false, true, {"Certificate 1 # Added : false", "Certificate 2 # Added : true"}},
      {"a login id cannot change the DN", "admin,dc=example,dc=com", Slapd::kAdminPassword, "", false, {}, "cn", "",
       "", "", false, false, {"Binding using :  cn=admin\\"}},
  };
  for (const LdapCase& c : cases) {
    SCOPED_TRACE(c.what);
    acl::v2::ResetLoginThrottle();
    // Stopped before the expectations, so their own failure messages are not swallowed.
    Capture out(1);
    auto [sid, err] = webcb::controllers::Login(c.login, c.password, true, c.type, c.tlsAddress ? s.TlsAddr() : s.PlainAddr(),
                                                Slapd::kBase, "localhost", c.certs, c.attr, c.branch, c.bindUser,
                                                c.bindPassword, c.insecure, "", "127.0.0.1");
    std::string printed = out.Stop();
    EXPECT_EQ(!sid.empty(), c.valid) << err.Text() << "\n" << printed;
    // An empty session id alone is not enough: a refusal must also carry an error.
    if (!c.valid) {
      EXPECT_TRUE(err) << printed;
    }
    for (const std::string& line : c.printed) EXPECT_NE(printed.find(line), std::string::npos) << line << "\n" << printed;
    // find("") matches at position 0, so an empty password would fail this check whatever was
    // printed; the byte 0x01 is searched for instead.
    EXPECT_EQ(printed.find(c.password.empty() ? std::string("\x01") : c.password), std::string::npos) << printed;
  }
}

}  // namespace
}  // namespace webcb_controllers_test
