// LDAP logins of both versions against a real slapd: bind-name forms, the attribute read, TLS, the
// service account, refused passwords; and the bind names and filters built for them.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "acl/common/ldap_login.h"
#include "acl/v1/acl.h"
#include "acl/v2/acl.h"
#include "ldap/connection.h"
#include "ldap/slapd_fixture.h"
#include "store_fixture.h"

namespace {

using ldaptest::Slapd;

constexpr const char* kCarol = "cn=carol,ou=people,dc=example,dc=com";
constexpr const char* kComma = "cn=a\\,b,ou=people,dc=example,dc=com";
constexpr const char* kU123 = "uid=u123,ou=people,dc=example,dc=com";

TEST(BindNames, Forms) {
  struct Case {
    const char* attr;
    const char* userDN;
    const char* login;
    bool admin;
    const char* bind;
    const char* filter;
  } cases[] = {
      {"", "", "u123", false, "u123", "(CN=u123)"},
      {"", "ou=people,dc=example,dc=com", "u123", false, "CN=u123,ou=people,dc=example,dc=com",
       "(CN=CN=u123,ou=people,dc=example,dc=com)"},
      {"uid", "", "u123", false, "uid=u123", "(distinguishedName=uid=u123)"},
      {"uid", "ou=people", "u123", false, "uid=u123,ou=people", "(distinguishedName=uid=u123,ou=people)"},
      {"uid", "ou=people", "u123", true, "cn=admin,dc=example,dc=com",
       "(distinguishedName=cn=admin,dc=example,dc=com)"},
      // User text is escaped: as a DN value in the bind name, as an assertion value in the filter.
      {"", "ou=people", "a,b+c", false, "CN=a\\,b\\+c,ou=people", "(CN=CN=a\\5c,b\\5c+c,ou=people)"},
      {"uid", "ou=people", "x*)(uid=*", false, "uid=x*)(uid\\=*,ou=people",
       "(distinguishedName=uid=x\\2a\\29\\28uid\\5c=\\2a,ou=people)"},
  };
  for (const auto& c : cases) {
    acl::LdapSettings s;
    s.UserAuthAttrLDAP = c.attr;
    s.UserDNLDAP = c.userDN;
    s.IsAdminLogin = c.admin;
    s.BaseDNLDAP = "cn=admin,dc=example,dc=com";
    std::string bind = acl::BuildBindName(c.login, s);
    EXPECT_EQ(bind, c.bind) << c.login;
    EXPECT_EQ(acl::BuildSearchFilter(bind, c.attr), c.filter) << c.login;
  }
}

TEST(BindNames, LoginConfiguration) {
  acl::LdapSettings s;
  s.AddressLDAP = "dir:636";
  s.BaseDNLDAP = "dc=x";
  toolkit::M plain = acl::BuildLoginConf(s);
  EXPECT_EQ(plain.KeyList(), (std::vector<std::string>{"address", "basedn"}));
  s.LDAPType = "tls";
  s.ServerNameLDAP = "dir.example.com";
  s.LDAPCertificate = {"/nonexistent/ca.pem"};
  toolkit::M tls = acl::BuildLoginConf(s);
  EXPECT_EQ(tls.KeyList(), (std::vector<std::string>{"address", "basedn", "type", "tlsconfig"}));
  EXPECT_EQ(tls.Get("tlsconfig").AsM().GetString("servername"), "dir.example.com");
  EXPECT_EQ(tls.Get("tlsconfig").AsM().GetString("rootcapem"), "");  // an unreadable file adds no root
}

class LdapLogin : public acltest::StoreTest {
 protected:
  static void SetUpTestSuite() {
    const std::string& err = ldaptest::SharedSlapdError();
    if (!err.empty()) return;
    ldap::Connection c;
    c.Addr = Dir().PlainAddr();
    ASSERT_FALSE(c.Connect());
    ASSERT_FALSE(c.Bind(Slapd::kAdmin, Slapd::kAdminPassword));
    ldap::AddRequest carol(kCarol);
    carol.AddAttribute({"objectClass", {"inetOrgPerson"}});
    // The second cn value is the entry's DN, which the attribute search looks for.
    carol.AddAttribute({"cn", {"carol", "CN=carol,ou=people,dc=example,dc=com"}});
    carol.AddAttribute({"sn", {"Carroll"}});
    carol.AddAttribute({"givenName", {"Carol"}});
    carol.AddAttribute({"displayName", {"Carol Carroll"}});
    carol.AddAttribute({"ou", {"Sales", "Risk"}});
    carol.AddAttribute({"userPassword", {"carol-secret"}});
    ASSERT_FALSE(c.Add(carol));
    ldap::AddRequest comma(kComma);
    comma.AddAttribute({"objectClass", {"inetOrgPerson"}});
    comma.AddAttribute({"cn", {"a,b"}});
    comma.AddAttribute({"sn", {"Comma"}});
    comma.AddAttribute({"userPassword", {"comma-secret"}});
    ASSERT_FALSE(c.Add(comma));
    ldap::AddRequest u123(kU123);
    u123.AddAttribute({"objectClass", {"inetOrgPerson"}});
    u123.AddAttribute({"uid", {"u123"}});
    u123.AddAttribute({"cn", {"User 123"}});
    u123.AddAttribute({"sn", {"Hundred"}});
    u123.AddAttribute({"userPassword", {"u123-secret"}});
    ASSERT_FALSE(c.Add(u123));
    c.Close();
  }
  static void TearDownTestSuite() {
    if (!ldaptest::SharedSlapdError().empty()) return;
    ldap::Connection c;
    c.Addr = Dir().PlainAddr();
    if (c.Connect() || c.Bind(Slapd::kAdmin, Slapd::kAdminPassword)) return;
    for (const char* dn : {kCarol, kComma, kU123}) c.Delete({dn, {}});
    c.Close();
  }
  static Slapd& Dir() { return ldaptest::SharedSlapd(); }

  void SetUp() override {
    acltest::StoreTest::SetUp();
    if (!ldaptest::SharedSlapdError().empty()) GTEST_SKIP() << ldaptest::SharedSlapdError();
    for (const char* login : {"carol", "u123", "a,b", "cn=alice,ou=people,dc=example,dc=com", "boss"}) {
      acl::v2::User u;
      u.LoginID = login;
      u.Enable = true;
      u.LoginType = acl::v2::LoginTypeLDAP;
      ASSERT_FALSE(acl::v2::Save(u));
    }
    acl::v2::User off;
    off.LoginID = kCarol;  // disabled
    off.LoginType = acl::v2::LoginTypeLDAP;
    ASSERT_FALSE(acl::v2::Save(off));
    settings_.LDAPType = "";
    settings_.AddressLDAP = Dir().PlainAddr();
    settings_.BaseDNLDAP = Slapd::kBase;
    settings_.UserDNLDAP = Slapd::kPeople;
    settings_.LDAP_DATA = {"displayName", "givenName", "sn", "ou"};
  }

  // Login of v2.0 with the settings.
  std::tuple<std::string, acl::LdapDataList, toolkit::Error> Login(const std::string& user, const std::string& pw,
                                                                   const acl::LdapSettings& s) {
    return acl::v2::Login(user, pw, true, s.LDAPType, s.AddressLDAP, s.BaseDNLDAP, s.ServerNameLDAP,
                          s.LDAPCertificate, s.UserAuthAttrLDAP, s.UserDNLDAP, s.BindUsernameLDAP, s.BindPasswordLDAP,
                          s.InsecureSkipVerify, s.BindFilterLDAP, s.LDAP_DATA, s.IsAdminLogin);
  }

  acl::LdapSettings settings_;
};

TEST_F(LdapLogin, BindsAndReadsTheAttributes) {
  auto [sid, info, err] = Login("carol", "carol-secret", settings_);
  ASSERT_FALSE(err) << err.Text();
  EXPECT_EQ(sid.size(), 32u);
  EXPECT_EQ(info, (acl::LdapDataList{"Carol Carroll", "Carol", "Carroll", "Sales|Risk"}));
  EXPECT_TRUE(acl::v2::IsSessionIDActive(sid));

  // One attribute configured twice fills the first field only.
  acl::LdapSettings same = settings_;
  same.LDAP_DATA = {"givenName", "givenName", "", "ou"};
  auto [sid2, info2, err2] = Login("carol", "carol-secret", same);
  ASSERT_FALSE(err2) << err2.Text();
  EXPECT_EQ(info2, (acl::LdapDataList{"Carol", "", "", "Sales|Risk"}));
}

TEST_F(LdapLogin, BindNameForms) {
  struct Case {
    const char* name;
    const char* login;
    const char* password;
    const char* attr;
    const char* userDN;
    bool admin;
  } cases[] = {
      {"the login id itself", "cn=alice,ou=people,dc=example,dc=com", Slapd::kAlicePassword, "", "", false},
      {"CN and the users' DN", "carol", "carol-secret", "", Slapd::kPeople, false},
      {"attribute and the users' DN", "u123", "u123-secret", "uid", Slapd::kPeople, false},
      {"an escaped login id", "a,b", "comma-secret", "", Slapd::kPeople, false},
      {"administrator login binds with the base DN", "boss", Slapd::kAdminPassword, "uid", Slapd::kPeople, true},
  };
  for (const auto& c : cases) {
    acl::LdapSettings s = settings_;
    s.UserAuthAttrLDAP = c.attr;
    s.UserDNLDAP = c.userDN;
    s.IsAdminLogin = c.admin;
    if (c.admin) s.BaseDNLDAP = Slapd::kAdmin;
    auto [sid, info, err] = Login(c.login, c.password, s);
    EXPECT_FALSE(err) << c.name << ": " << err.Text();
    EXPECT_EQ(sid.size(), 32u) << c.name;
  }
  // A search that finds nothing (or fails, as under the administrator's base) leaves the information empty.
  acl::LdapSettings s = settings_;
  s.UserDNLDAP = "";
  s.BaseDNLDAP = Slapd::kAdmin;
  s.IsAdminLogin = true;
  auto [sid, info, err] = Login("boss", Slapd::kAdminPassword, s);
  EXPECT_FALSE(err) << err.Text();
  EXPECT_EQ(info, acl::LdapDataList{});
}

TEST_F(LdapLogin, RefusedBinds) {
  auto [sid, info, err] = Login("carol", "wrong", settings_);
  EXPECT_TRUE(sid.empty());
  EXPECT_EQ(err.Text().rfind("LDAP Result Code 49 ", 0), 0u) << err.Text();
  EXPECT_EQ(info, acl::LdapDataList{});

  // A service account that cannot bind ends the check before the user's own (right) password is tried.
  acl::LdapSettings svc = settings_;
  svc.BindUsernameLDAP = Slapd::kAdmin;
  svc.BindPasswordLDAP = "not-the-admin-password";
  auto [sid2, info2, err2] = Login("carol", "carol-secret", svc);
  EXPECT_TRUE(sid2.empty());
  EXPECT_EQ(err2.Text().rfind("LDAP Result Code 49", 0), 0u) << err2.Text();
  svc.BindPasswordLDAP = Slapd::kAdminPassword;
  auto [sid3, info3, err3] = Login("carol", "carol-secret", svc);
  EXPECT_FALSE(err3) << err3.Text();
  EXPECT_EQ(info3.LDAP_DATA_UserCountry, "Sales|Risk");
  auto [sid4, info4, err4] = Login("carol", "wrong", svc);
  EXPECT_EQ(err4.Text().rfind("LDAP Result Code 49", 0), 0u) << err4.Text();

  // Right password of a disabled user: refused after the directory said yes, with what was read.
  acl::LdapSettings named = settings_;
  named.UserDNLDAP = "";
  auto [sid5, info5, err5] = Login(kCarol, "carol-secret", named);
  EXPECT_EQ(err5.Text(), "LoginID is not active");
  EXPECT_TRUE(sid5.empty());
  EXPECT_EQ(info5.LDAP_DATA_FullName, "Carol Carroll");
  auto [sid6, info6, err6] = Login(kCarol, "wrong", named);
  EXPECT_EQ(err6.Text().rfind("LDAP Result Code 49 ", 0), 0u) << err6.Text();

  auto [n, cerr] = acltest::Raw().DB(acltest::kDatabase).C("acl_sessions").Count(mongo::Document());
  EXPECT_EQ(n, 1);  // only the service-account login that succeeded
}

TEST_F(LdapLogin, EmptyPasswordIsRefusedWithoutContactingTheServer) {
  // A listener that counts on nobody connecting.
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_GE(fd, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  ASSERT_EQ(listen(fd, 4), 0);
  socklen_t len = sizeof addr;
  ASSERT_EQ(getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len), 0);
  fcntl(fd, F_SETFL, O_NONBLOCK);
  acl::LdapSettings s = settings_;
  s.AddressLDAP = "127.0.0.1:" + std::to_string(ntohs(addr.sin_port));
  auto [sid, info, err] = Login("carol", "", s);
  EXPECT_EQ(err.Text(), "Invalid Login ID / Password");
  EXPECT_TRUE(sid.empty());
  EXPECT_LT(accept(fd, nullptr, nullptr), 0);
  close(fd);

  // The real directory would take an unauthenticated bind; the login still refuses it.
  auto [sid2, info2, err2] = Login("carol", "", settings_);
  EXPECT_EQ(err2.Text(), "Invalid Login ID / Password");
  EXPECT_FALSE(acl::checkloginldapV1(kCarol, "", toolkit::M{{"address", Dir().PlainAddr()}}));
}

TEST_F(LdapLogin, TlsFromTheFirstByte) {
  acl::LdapSettings s = settings_;
  s.AddressLDAP = Dir().TlsAddr();
  s.LDAPCertificate = {"/nonexistent/first.pem", Dir().CertFile()};
  s.ServerNameLDAP = "localhost";
  for (const char* type : {"tls", "ssl"}) {
    s.LDAPType = type;
    auto [sid, info, err] = Login("carol", "carol-secret", s);
    EXPECT_FALSE(err) << type << ": " << err.Text();
    EXPECT_EQ(info.LDAP_DATA_FullName, "Carol Carroll") << type;
  }
  // The certificate is always verified: without the test's certificate the handshake fails.
  s.LDAPCertificate = {};
  s.LDAPType = "tls";
  auto [sid, info, err] = Login("carol", "carol-secret", s);
  EXPECT_TRUE(err);
  EXPECT_TRUE(sid.empty());
  // The type in capitals is no TLS type: a plain connection.
  acl::LdapSettings caps = settings_;
  caps.LDAPType = "TLS";
  auto [sid2, info2, err2] = Login("carol", "carol-secret", caps);
  EXPECT_FALSE(err2) << err2.Text();
}

TEST_F(LdapLogin, Version1UsesTheStoredConfiguration) {
  acl::v1::User alice;
  ASSERT_FALSE(acl::v1::FindUserByLoginID(alice, Slapd::kAlice));
  alice.LoginConf = toolkit::M{{"address", Dir().PlainAddr()}};
  ASSERT_FALSE(acl::v1::Save(alice));
  auto [sid, err] = acl::v1::Login(Slapd::kAlice, Slapd::kAlicePassword);
  EXPECT_FALSE(err) << err.Text();
  EXPECT_EQ(acl::v1::Login(Slapd::kAlice, "wrong").second.Text(), "Username and password is incorrect");
  EXPECT_EQ(acl::v1::Login(Slapd::kAlice, "").second.Text(), "Username and password is incorrect");

  // A stored TLS type has no trusted certificate for the test directory: an ordinary refusal.
  alice.LoginConf = toolkit::M{{"address", Dir().TlsAddr()}, {"type", "tls"}};
  ASSERT_FALSE(acl::v1::Save(alice));
  EXPECT_EQ(acl::v1::Login(Slapd::kAlice, Slapd::kAlicePassword).second.Text(), "Username and password is incorrect");
}

}  // namespace
