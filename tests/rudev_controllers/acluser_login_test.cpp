// rud-ev's login route over HTTP against the embedded store and a real slapd: the table of answers and
// refusals, the framework session a login fills (a fresh cookie, the keys in order), a failed user read
// ending the new session, the older MD5 digest upgraded, the login page, logout and the user list.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "acl/common/password.h"
#include "acl/v1/acl.h"
#include "acl/v2/acl.h"
#include "failing_store/failing_store.h"
#include "ldap/slapd_fixture.h"
#include "rudev_controllers/fixture.h"
#include "toolkit/json.h"

namespace rudev_controllers_test {
namespace {

using toolkit::M;
using toolkit::Value;

// The clear text behind kQuickHash: it signs in each account made by AddUser whose password field
// is not replaced.
constexpr const char* kPassword = "password";
// PBKDF2 with one iteration of "password" and the salt "salt".
constexpr const char* kQuickHash =
    "pbkdf2-sha256$1$73616c74$120fb6cffcf8b32c43e7225256c4f837a86548c92ccc35480805987cb70be17b";
// MD5 of "secret" in lower-case hexadecimal.
constexpr const char* kMd5OfSecret = "5eb65d433a752f20d1da4eb86c784c8a";

// A loopback listener that counts the connections made to it.
class Listener {
 public:
  // The address is zero-filled, so the port asked for is 0 and the kernel picks a free one;
  // getsockname reads it back after the bind, in network byte order.
  Listener() {
    // Non-blocking, so that accept() in Accepted() returns -1 once the queue is empty instead of
    // waiting for another client.
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::listen(fd_, 16);
    socklen_t len = sizeof a;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
  }
  ~Listener() { ::close(fd_); }
  std::string Address() const { return "127.0.0.1:" + std::to_string(port_); }
  // Drains the connections waiting since the last call. The kernel completes a connection into the
  // backlog without an accept, so one made during an earlier request is still counted here.
  int Accepted() {
    int n = 0;
    for (int c; (c = ::accept(fd_, nullptr, nullptr)) >= 0; ++n) ::close(c);
    return n;
  }

 private:
  int fd_ = -1;
  int port_ = 0;
};

// Accounts are written straight into the store's rows and the logins then go over HTTP, so a test
// can set up fields and stored password forms freely and read back what the login changed.
class AclUserLogin : public ServerTest {
 protected:
  // Both login throttles are cleared after the base set-up, so that wrong passwords tried in one
  // test cannot get a login refused in the next.
  void SetUp() override {
    ServerTest::SetUp();
    acl::v1::ResetLoginThrottle();
    acl::v2::ResetLoginThrottle();
  }
  // A basic account of the quick hash; `extra` adds or replaces fields.
  static void AddUser(const std::string& loginID, const std::vector<std::string>& groups, const M& extra = M()) {
    toolkit::List g(groups.begin(), groups.end());
    // Both ids are derived from the login name: "t-basic" gets "u-t-basic" in `_id` and in `id`.
    M doc{{"_id", "u-" + loginID}, {"id", "u-" + loginID}, {"loginid", loginID}, {"fullname", "Full " + loginID},
          {"password", std::string(kQuickHash)}, {"enable", true}, {"logintype", 0}, {"groups", Value(g)}};
    // Set after the defaults, so a field in `extra` wins over the one above.
    for (const auto& e : extra.Entries()) doc.Set(e.key, e.value);
    InsertAcl("acl_users", doc);
  }
  // Takes the body as raw text so that a test can send broken JSON. The browser is taken by
  // reference because the login changes its cookie.
  static Answer LoginAs(Browser& b, const std::string& body) { return Post(b, "/rud-ev/acluser/login", body); }
  static std::string Body(const std::string& user, const std::string& password) {
    return toolkit::Jsonify(Value(M{{"username", user}, {"password", password}}));
  }
  // There is no early return: with several sessions of one user the last row in the order of
  // AclRows wins. Empty when the user has none.
  static std::string LastSessionOf(const std::string& loginID) {
    std::string sid;
    for (const M& row : AclRows("acl_sessions"))
      if (row.GetString("loginid") == loginID) sid = row.GetString("_id");
    return sid;
  }
  // Reads the row afresh on each call, so it shows what a login has just written; an unknown login
  // name gives an empty string.
  static std::string StoredPassword(const std::string& loginID) {
    for (const M& row : AclRows("acl_users"))
      if (row.GetString("loginid") == loginID) return row.GetString("password");
    return "";
  }
};

TEST_F(AclUserLogin, TheLoginTable) {
  // Without a running slapd the whole table is skipped, the basic accounts included.
  if (!ldaptest::SharedSlapdError().empty()) GTEST_SKIP() << ldaptest::SharedSlapdError();
  ldaptest::Slapd& slapd = ldaptest::SharedSlapd();
  // Stands in for a directory that never answers: an attempt to reach it shows up as a connection
  // to count.
  Listener silent;
  AddUser("t-basic", {"RB_USER"}, M{{"appcategory", "RB"}});
  AddUser("t-off", {"RB_USER"}, M{{"enable", false}, {"appcategory", "RB"}});
  AddUser("t-fot", {"RB_USER"}, M{{"appcategory", "FOT"}});
  AddUser("t-other", {"RB_USER"}, M{{"appcategory", "CB"}, {"country", "Kenya"}});
  // logintype 1 with an address in loginconf sends the password to slapd, so the stored one can be
  // empty. Only `_id` is replaced; `id` still follows the login name.
  AddUser(ldaptest::Slapd::kAlice, {"RB_USER"},
          M{{"_id", "u-alice-dn"}, {"logintype", 1}, {"password", ""}, {"appcategory", "RB"},
            {"loginconf", Value(M{{"address", slapd.PlainAddr()}})}});
  AddUser("t-silent", {"RB_USER"}, M{{"logintype", 1}, {"loginconf", Value(M{{"address", silent.Address()}})}});

  struct Case {
    const char* what;
    std::string body;
    bool valid;
    std::string message;
    std::string role;    // "" with hasRole false: no "role" key
    bool hasRole;
    std::string prefix;  // "": no "prefix" key
  };
  // Shared by the wrong basic password, the wrong directory password and the empty one, so the
  // text does not tell which kind of account refused.
  const std::string incorrect = "login process found : Username and password is incorrect";
  const std::vector<Case> cases = {
      {"right basic password", Body("t-basic", kPassword), true, "login success", "RB", true, "rud-ev"},
      {"wrong basic password", Body("t-basic", "wrong"), false, incorrect, "", false, ""},
      {"no username", R"({"password": "password"})", false, "login process found : Username not found", "", false, ""},
      {"a disabled account", Body("t-off", kPassword), false, "login process found : Username is not active", "",
       false, ""},
      {"FOT", Body("t-fot", kPassword), true, "login success", "FOT", true, "web-fot"},
      {"another category", Body("t-other", kPassword), true, "login success", "CB", true, ""},
      {"directory, right password", Body(ldaptest::Slapd::kAlice, ldaptest::Slapd::kAlicePassword), true,
       "login success", "RB", true, "rud-ev"},
      {"directory, wrong password", Body(ldaptest::Slapd::kAlice, "not-hers"), false, incorrect, "", false, ""},
      {"directory, empty password", Body("t-silent", ""), false, incorrect, "", false, ""},
  };
  for (const Case& c : cases) {
    // A new browser for each case: the session values checked below can only come from this login,
    // not from the case before it.
    Browser b;
    Answer a = LoginAs(b, c.body);
    ASSERT_TRUE(a.json.IsMap()) << c.what << ": " << a.body;
    const M& m = a.json.AsM();
    EXPECT_EQ(m.Get("valid").Bool(), c.valid) << c.what << ": " << a.body;
    EXPECT_EQ(m.GetString("message"), c.message) << c.what;
    EXPECT_EQ(m.Has("role"), c.hasRole) << c.what << ": " << a.body;
    if (c.hasRole) { EXPECT_EQ(m.GetString("role"), c.role) << c.what; }
    EXPECT_EQ(m.Has("prefix"), !c.prefix.empty()) << c.what << ": " << a.body;
    // SessionValue gives an empty string for a key that is not set, so this one comparison covers
    // both kinds of case: "CB" signs in, yet has no prefix in its answer or its session.
    EXPECT_EQ(SessionValue(b, "prefix"), c.prefix) << c.what;
    if (c.prefix.size()) { EXPECT_EQ(m.GetString("prefix"), c.prefix) << c.what; }
    EXPECT_EQ(m.Has("sessionid"), c.valid) << c.what;
    // A refused login writes no key.
    if (!c.valid) {
      EXPECT_EQ(SessionValue(b, "sessionid"), "") << c.what;
      EXPECT_EQ(SessionValue(b, "username"), "") << c.what;
    }
  }
  EXPECT_EQ(silent.Accepted(), 0);  // the empty password never reached the directory
}

TEST_F(AclUserLogin, ABodyThatDoesNotDecodeIsLoggedAndAnswered) {
  Browser b;
  // Collects what is written to descriptor 2, standard error, during this one request.
  Capture err(2);
  Answer a = LoginAs(b, R"({"username": "t-basic", "password": )");
  const std::string logged = err.Stop();
  ASSERT_TRUE(a.json.IsMap()) << a.body;
  EXPECT_FALSE(a.json.AsM().Get("valid").Bool());
  const std::string message = a.json.AsM().GetString("message");
  // rfind from position 0 tests for a prefix. Only the fixed text is pinned, since the rest is the
  // decoder's own wording.
  ASSERT_EQ(message.rfind("get payload found : ", 0), 0u) << message;
  // The log line is that text as it stands, the decoder's message after it, with nothing before it.
  EXPECT_NE(logged.find("get payload found : "), std::string::npos) << logged;
  EXPECT_EQ(logged.find(": get payload found"), std::string::npos) << logged;
}

TEST_F(AclUserLogin, ASuccessFillsAFreshFrameworkSessionThatPassesTheSessionCheck) {
  AddUser("t-full", {"RB_USER"},
          M{{"appcategory", "RB"}, {"firstname", "Fay"}, {"lastname", "Ull"}, {"country", "Kenya"},
            {"countrycode", "KE"}});
  AddUser("t-nocode", {"RB_USER"}, M{{"country", "Ghana"}});
  Browser b;
  // Written before the login, to tell a new cookie with the old values carried over from one that
  // starts empty.
  SetSession(b, "before", "kept");
  const std::string cookie = b.cookie;
  Answer a = LoginAs(b, Body("t-full", kPassword));
  ASSERT_TRUE(a.json.IsMap()) << a.body;
  // The login must move the browser to another session cookie; the next check reads the earlier
  // value through that new cookie.
  EXPECT_NE(b.cookie, cookie);
  EXPECT_EQ(SessionValue(b, "before"), "kept");
  const std::string sid = a.json.AsM().GetString("sessionid");
  ASSERT_FALSE(sid.empty());
  // The values known in advance, taken from the account's fields or the answer. The login's times
  // and groups are only checked for being present, further down.
  const std::vector<std::pair<std::string, std::string>> keys = {
      {"sessionid", sid},   {"username", "t-full"}, {"fullname", "Full t-full"}, {"firstname", "Fay"},
      {"lastname", "Ull"},  {"country", "Kenya"},   {"countrycode", "KE"},       {"role", "RB"},
      {"prefix", "rud-ev"},
  };
  for (const auto& [key, value] : keys) EXPECT_EQ(SessionValue(b, key), value) << key;
  for (const char* key : {"logintime", "expiredtime", "group", "groups"}) EXPECT_NE(SessionValue(b, key), "") << key;
  // A retail data route passes the session check (its answer is no refusal).
  Answer data = Get(b, "/rud-ev/acluser/getuserlist");
  EXPECT_EQ(data.status, 200) << data.body;
  // Only the session refusal is looked for; the right to read the list has its own test.
  EXPECT_EQ(data.body.find("Session is not active"), std::string::npos) << data.body;

  Browser c;
  LoginAs(c, Body("t-nocode", kPassword));
  EXPECT_EQ(SessionValue(c, "country"), "Ghana");
  // An account with a country but no country code still logs in, and the missing field reads as
  // empty.
  EXPECT_EQ(SessionValue(c, "countrycode"), "");
}

TEST_F(AclUserLogin, AFailedUserReadEndsTheNewSessionAndWritesNoKey) {
  AddUser("t-fails", {"RB_USER"}, M{{"appcategory", "RB"}});
  Browser b;
  // A value of its own in a key that a login fills: if the failed login wrote any part of its
  // keys, "before" would be gone.
  SetSession(b, "username", "before");
  Answer a;
  {
    // Lives only to the end of this block, so that the checks below reach a working store again.
    failing_store::FailOperations failing(failing_store::FailEvery("READ", "acl_users"));
    a = LoginAs(b, Body("t-fails", kPassword));
  }
  ASSERT_TRUE(a.json.IsMap()) << a.body;
  EXPECT_TRUE(a.json.AsM().Get("IsError").Bool()) << a.body;
  EXPECT_EQ(SessionValue(b, "username"), "before");
  EXPECT_EQ(SessionValue(b, "sessionid"), "");
  // A session row exists although the login failed: the password had been accepted and the session
  // made before the user read broke. That row is what the handler must end.
  const std::string sid = LastSessionOf("t-fails");
  ASSERT_FALSE(sid.empty());
  // Moves the clock past the moment the session was ended, before asking whether it is still
  // active.
  Advance(1);
  EXPECT_FALSE(acl::v1::IsSessionIDActive(sid));
  // The same browser is refused by the session check.
  Answer data = Get(b, "/rud-ev/acluser/getuserlist");
  EXPECT_NE(data.body.find("Session is not active"), std::string::npos) << data.status << " " << data.body;
}

TEST_F(AclUserLogin, AnMd5StoredPasswordLogsInAndIsStoredSlow) {
  // Replaces the quick hash, so the stored form is the bare 32-digit MD5.
  AddUser("t-md5", {"RB_USER"}, M{{"password", kMd5OfSecret}});
  Browser b;
  Answer a = LoginAs(b, Body("t-md5", "secret"));
  EXPECT_TRUE(a.json.AsM().Get("valid").Bool()) << a.body;
  const std::string stored = StoredPassword("t-md5");
  EXPECT_NE(stored, kMd5OfSecret);
  // Two separate answers: `match` says the new hash still fits the same password, `outdated` that
  // it would not be replaced again at the next login.
  EXPECT_TRUE(acl::CheckPassword("secret", stored).match);
  EXPECT_FALSE(acl::CheckPassword("secret", stored).outdated);
  EXPECT_EQ(a.body.find(stored), std::string::npos);
}

TEST_F(AclUserLogin, TheLoginPageSendsAnActiveSessionToTheDashboard) {
  AddUser("t-page", {"RB_USER"});
  Browser b;
  // The same address is asked for twice with one browser: the login form before the login, a
  // redirect after it.
  Answer page = Get(b, "/rud-ev/acluser/default");
  EXPECT_EQ(page.status, 200);
  EXPECT_NE(page.body.find("acluser/login"), std::string::npos) << page.body;
  EXPECT_EQ(page.body.find("class=\"topbar\""), std::string::npos);  // no layout
  LoginAs(b, Body("t-page", kPassword));
  Answer again = Get(b, "/rud-ev/acluser/default");
  EXPECT_EQ(again.status, 307);
  EXPECT_EQ(again.location, "/rud-ev/dashboard/default");
  // The reset form is served to a signed-in browser too, and with made-up values for user and
  // token: opening the page does not check them.
  Answer confirm = Get(b, "/rud-ev/acluser/confirmreset?1=u&2=t");
  EXPECT_EQ(confirm.status, 200);
  EXPECT_NE(confirm.body.find("acluser/savenewpassword"), std::string::npos) << confirm.body;
}

TEST_F(AclUserLogin, LogoutRedirectsOrTellsWhyItCannot) {
  AddUser("t-out", {"RB_USER"});
  Browser b;
  Answer in = LoginAs(b, Body("t-out", kPassword));
  const std::string sid = in.json.AsM().GetString("sessionid");
  Answer out = Get(b, "/rud-ev/acluser/logout");
  EXPECT_EQ(out.status, 307);
  EXPECT_EQ(out.location, "/acluser/default");
  EXPECT_EQ(SessionValue(b, "sessionid"), "");

  // An already ended session: the refusal, and the key stays.
  Browser c;
  Answer in2 = LoginAs(c, Body("t-out", kPassword));
  const std::string sid2 = in2.json.AsM().GetString("sessionid");
  // Ends the session behind the browser's back. A false result means no error; the cookie still
  // carries sid2, so the route meets a session that has already ended.
  ASSERT_FALSE(acl::v1::Logout(sid2));
  Advance(1);
  Answer refused = Get(c, "/rud-ev/acluser/logout");
  ASSERT_TRUE(refused.json.IsMap()) << refused.status << " " << refused.body;
  EXPECT_EQ(refused.json.AsM().GetString("message"), "logout process found : Session id is expired");
  EXPECT_EQ(SessionValue(c, "sessionid"), sid2);
  (void)sid;
}

TEST_F(AclUserLogin, TheUserListNeedsTheUserRightAndShowsNoPassword) {
  // Signed in but without the right to the list, so the first request is turned down for the right
  // and not for the session.
  Browser b = RetailLogin("ann");
  Answer refused = Get(b, "/rud-ev/acluser/getuserlist");
  ASSERT_TRUE(refused.json.IsMap()) << refused.body;
  EXPECT_TRUE(refused.json.AsM().Get("IsError").Bool()) << refused.body;
  // Granted after the login, and the same browser is let in on its next request: the right counts
  // without signing in again.
  AddRights("RB_USER", "RBCONFIGUSER", "/acl/user", M{{"read", true}}, M{{"read", false}}, M{{"read", false}});
  Answer a = Get(b, "/rud-ev/acluser/getuserlist");
  ASSERT_TRUE(a.json.IsMap()) << a.body;
  EXPECT_FALSE(a.json.AsM().Get("IsError").Bool()) << a.body;
  const Value data = a.json.AsM().Get("Data");
  ASSERT_TRUE(data.IsList()) << a.body;
  // Guards against an empty list, on which the loop below would check nothing. It turns true only
  // if ann's row also has its id and full name.
  bool sawAnn = false;
  for (const Value& row : data.Items()) {
    EXPECT_FALSE(row.AsM().Has("password")) << a.body;
    EXPECT_FALSE(row.AsM().Has("groups")) << a.body;
    if (row.AsM().GetString("loginid") == "ann") sawAnn = row.AsM().Has("_id") && row.AsM().Has("fullname");
    // Only rud-ev's accounts: web-cb's reader, duv-ev's user and an account of no role are not rud-ev's.
    for (const char* foreign : {"cid", "dov", "eve"}) EXPECT_NE(row.AsM().GetString("loginid"), foreign) << a.body;
  }
  EXPECT_TRUE(sawAnn) << a.body;
  // Searches the whole answer, so that a hash under some other key would be found as well.
  EXPECT_EQ(a.body.find("pbkdf2"), std::string::npos);
}

}  // namespace
}  // namespace rudev_controllers_test
