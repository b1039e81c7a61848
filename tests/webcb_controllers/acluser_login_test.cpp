// web-cb's login route over HTTP with the embedded store: refusals that tell nothing and write nothing,
// the framework session a login fills (a fresh cookie), global roles refused, a failed read ending the
// new session, the older MD5 digest upgraded, the shared login throttle, the login page, logout, the top
// menu and the user list.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "acl/common/password.h"
#include "acl/v2/acl.h"
#include "apps/web-cb/controllers/acluser/login.h"
#include "failing_store/failing_store.h"
#include "toolkit/json.h"
#include "webcb_controllers/fixture.h"

namespace webcb_controllers_test {
namespace {

using toolkit::M;
using toolkit::Value;

// Drives the login, logout, menu and user-list routes through a Browser that keeps its cookie,
// then compares the answer with what was stored. Two sessions are involved: the framework session
// behind the cookie, and the access-control session in acl_sessions, whose id the first holds
// under "sessionid". Most checks ask whether the two still agree after a success, a refusal or a
// failure halfway. Each test adds accounts with login ids of its own, and time passes only by
// moving the clock with Advance, so expiry and throttle waits cost no real time.
constexpr const char* kInvalid = "Invalid Login ID / Password";
// The quick stored hash of the fixture's accounts is of this password.
constexpr const char* kPassword = "password";
// MD5 of "secret" in lower-case hexadecimal.
constexpr const char* kMd5OfSecret = "5eb65d433a752f20d1da4eb86c784c8a";

// Built through Jsonify rather than by joining strings, so that a quote or a line break in the
// login id, as in "evil\nFORGED line", still makes a valid body.
std::string Body(const std::string& user, const std::string& password) {
  return toolkit::Jsonify(Value(M{{"username", user}, {"password", password}}));
}

// A loopback listener that counts the connections made to it, never accepting any in the meantime.
class Listener {
 public:
  // Binds to a port the kernel picks, so parallel runs do not collide, and reads the number back
  // for Address().
  Listener() {
    // Non-blocking, because Accepted() loops until accept() finds the queue empty; on a blocking
    // socket that last call would hang the test.
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
    // Zeroing leaves sin_port at 0, which asks the kernel for a free port.
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::listen(fd_, 16);
    // Must come after bind: until then the socket has no port to report.
    socklen_t len = sizeof a;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
  }
  ~Listener() { ::close(fd_); }
  std::string Address() const { return "127.0.0.1:" + std::to_string(port_); }
  // Connections that reached the listener so far (each one completed its handshake before the login
  // answered, so none is still on its way).
  int Accepted() {
    // Takes the waiting connections off the queue as it counts them, so a second call reports only
    // those that came since the first.
    int n = 0;
    for (int c; (c = ::accept(fd_, nullptr, nullptr)) >= 0; ++n) ::close(c);
    return n;
  }

 private:
  int fd_ = -1;
  int port_ = 0;
};

// Fixture for the tests that go over HTTP: it adds accounts and rights rows straight to the store
// and reads the session rows back from it.
class AclUserLogin : public ServerTest {
 protected:
  // The throttle's state lives in the process, not in the test, so failures counted in one test
  // would otherwise reach the next.
  void SetUp() override {
    ServerTest::SetUp();
    acl::v2::ResetLoginThrottle();
  }
  // The refusal test switches LDAP on and points it at its own listener; both settings go back
  // before the base class tears down, so no later test tries that closed port.
  void TearDown() override {
    base_->IsUsingLDAP = false;
    base_->AddressLDAP.clear();
    ServerTest::TearDown();
  }
  // Stores an active account with a local password (logintype 0) and the id "u-" plus the login
  // id, which a later check expects as the session's userid.
  static void AddUser(const std::string& loginID, const std::vector<std::string>& groups, const M& extra = M()) {
    toolkit::List g(groups.begin(), groups.end());
    M doc{{"_id", "u-" + loginID}, {"id", "u-" + loginID}, {"loginid", loginID}, {"fullname", "Full " + loginID},
          {"password", std::string(
                           "pbkdf2-sha256$1$73616c74$120fb6cffcf8b32c43e7225256c4f837a86548c92ccc35480805987cb70be17b")},
          {"enable", true}, {"logintype", 0}, {"groups", Value(g)}};
    // Applied last, so a field in extra replaces the default: M{{"enable", false}} turns the
    // account off, while {"country", "Kenya"} is simply added.
    for (const auto& e : extra.Entries()) doc.Set(e.key, e.value);
    InsertAcl("acl_users", doc);
  }
  // The _id joins role and url, so one role can have rows for several pages. With allowed false
  // the row exists but grants nothing.
  static void AddRightsRow(const std::string& role, const std::string& url, bool allowed) {
    InsertAcl("acl_accessibility", M{{"_id", "r-" + role + url}, {"roleid", role}, {"accessid", "DASHBOARD"},
                                     {"url", url}, {"allowstatus", allowed}});
  }
  static Answer LoginAs(Browser& b, const std::string& user, const std::string& password) {
    return Post(b, "/web-cb/acluser/login", Body(user, password));
  }
  // Counts all the stored rows, ended ones included, so comparing it before and after a call shows
  // whether a row was added.
  static size_t SessionRows() { return AclRows("acl_sessions").size(); }
  // The stored access-control session of the id; an absent map when none.
  static M SessionRow(const std::string& sid) {
    for (const M& row : AclRows("acl_sessions"))
      if (row.GetString("_id") == sid) return row;
    return M::Nil();
  }
  // Finds the session of a login whose answer gave no id. The last matching row wins, and the text
  // is empty when there is none; its callers use accounts that sign in once, so row order does not
  // matter.
  static std::string LastSessionOf(const std::string& loginID) {
    std::string sid;
    for (const M& row : AclRows("acl_sessions"))
      if (row.GetString("loginid") == loginID) sid = row.GetString("_id");
    return sid;
  }
};

// Each refusal must leave four things untouched: the cookie, the values in the framework session,
// the number of access-control sessions and the directory, which must not even be contacted.
TEST_F(AclUserLogin, RefusalsTellNothingAndLeaveTheSessionAsItWas) {
  AddUser("basic1", {"CB_ADMIN"});
  AddUser("off1", {"CB_ADMIN"}, M{{"enable", false}});
  AddUser("ldap1", {"CB_ADMIN"}, M{{"logintype", 1}});
  // Stands in the directory's place only to count connections. It matters for the empty password:
  // a simple bind with a DN and no password is an unauthenticated bind, which a directory may
  // answer with success, so the refusal has to come before connecting.
  Listener directory;
  base_->AddressLDAP = directory.Address();
  // The disabled account shows the rule for messages: with a wrong password it gets the same text
  // as an unknown id, and only the right password earns "LoginID is not active".
  struct Case {
    std::string what, user, password;
    bool usingLDAP;
    std::string message;
  } cases[] = {
      {"unknown login id", "nobody", kPassword, false, kInvalid},
      {"letter case differs", "Basic1", kPassword, false, kInvalid},
      {"wrong password", "basic1", "not-it", false, kInvalid},
      {"disabled, wrong password", "off1", "not-it", false, kInvalid},
      {"disabled, right password", "off1", kPassword, false, "LoginID is not active"},
      {"LDAP user, LDAP off", "ldap1", kPassword, false, "LDAP feature is disabled"},
      {"LDAP user, empty password", "ldap1", "", true, kInvalid},
  };
  for (const Case& c : cases) {
    acl::v2::ResetLoginThrottle();
    base_->IsUsingLDAP = c.usingLDAP;
    Browser b;
    SetSession(b, "username", "before");
    // Read after SetSession, so the comparison below starts from a cookie that already has a
    // session behind it.
    const std::string cookie = b.cookie;
    const size_t sessions = SessionRows();
    Answer a = LoginAs(b, c.user, c.password);
    ASSERT_TRUE(a.json.IsMap()) << c.what << ": " << a.body;
    EXPECT_EQ(a.json.AsM().Get("valid").Bool(), false) << c.what;
    // Tells a "valid" that is present and false from one that is absent.
    EXPECT_FALSE(a.json.AsM().Get("valid").IsNil()) << c.what;
    EXPECT_EQ(a.json.AsM().GetString("message"), c.message) << c.what;
    EXPECT_FALSE(a.json.AsM().Has("sessionid")) << c.what;
    EXPECT_EQ(b.cookie, cookie) << c.what;
    EXPECT_EQ(SessionValue(b, "username"), "before") << c.what;
    EXPECT_EQ(SessionValue(b, "sessionid"), "") << c.what;
    EXPECT_EQ(SessionRows(), sessions) << c.what;
    EXPECT_EQ(directory.Accepted(), 0) << c.what;
  }
}

// An undecodable body still gets a JSON answer with a message, and the password in it must appear
// neither in the answer nor in the printed text.
TEST_F(AclUserLogin, ABodyThatCannotBeDecodedIsRefusedWithoutQuotingIt) {
  Browser b;
  Capture out(1);
  // Only the closing brace is missing, so the decoder has already passed the password when it
  // fails.
  Answer a = Post(b, "/web-cb/acluser/login", "{\"username\": \"x\", \"password\": \"Hidden-Pa55\"");
  std::string printed = out.Stop();
  ASSERT_TRUE(a.json.IsMap()) << a.body;
  EXPECT_FALSE(a.json.AsM().Get("valid").Bool());
  EXPECT_NE(a.json.AsM().GetString("message"), "");
  EXPECT_EQ(a.body.find("Hidden-Pa55"), std::string::npos) << a.body;
  EXPECT_EQ(printed.find("Hidden-Pa55"), std::string::npos) << printed;
}

// Follows one successful login through the answer, the new cookie, the old cookie, the framework
// session's values and the access-control row.
TEST_F(AclUserLogin, SuccessFillsAFreshFrameworkSession) {
  AddUser("admin1", {"CB_ADMIN"}, M{{"country", "Kenya"}, {"countrycode", "KE"}});
  AddRightsRow("CB_ADMIN", "/web-cb/dashboard/default", true);
  // A fixed time makes the stored times predictable: login at 10:00:00 and, with a session of 30
  // minutes, expiry at 10:30:00.
  SetClockTo(1800007200);  // 2027-01-15 10:00:00 UTC
  Browser b;
  SetSession(b, "username", "before");
  SetSession(b, "portalvalue", "carried");
  const std::string cookie = b.cookie;
  Capture out(1);
  Answer a = LoginAs(b, "admin1", kPassword);
  std::string printed = out.Stop();
  ASSERT_TRUE(a.json.IsMap()) << a.body;
  M ans = a.json.AsM();
  EXPECT_TRUE(ans.Get("valid").Bool()) << a.body;
  EXPECT_EQ(ans.GetString("message"), "login success");
  const std::string sid = ans.GetString("sessionid");
  EXPECT_EQ(sid.size(), 32u);
  EXPECT_EQ(ans.GetString("prefix"), "pxq");
  EXPECT_EQ(ans.GetString("LandingPage"), "/web-cb/dashboard/default");
  // The session id in use before the login must not become the signed-in one, so the browser has
  // to receive another cookie.
  EXPECT_NE(b.cookie, cookie);
  // kPassword is the ordinary word "password", so this also fails when a printed line merely
  // contains that word.
  EXPECT_EQ(printed.find(kPassword), std::string::npos) << printed;
  // The fresh framework session carries the values over; the old cookie no longer reaches them.
  EXPECT_EQ(SessionValue(b, "portalvalue"), "carried");
  Browser old;
  old.cookie = cookie;
  EXPECT_EQ(SessionValue(old, "sessionid"), "");
  EXPECT_EQ(SessionValue(old, "username"), "before");

  EXPECT_EQ(SessionValue(b, "sessionid"), sid);
  EXPECT_EQ(SessionValue(b, "username"), "admin1");
  EXPECT_EQ(SessionValue(b, "fullname"), "Full admin1");
  EXPECT_EQ(SessionValue(b, "country"), "Kenya");
  EXPECT_EQ(SessionValue(b, "countrycode"), "KE");
  EXPECT_EQ(SessionValue(b, "prefix"), "pxq");
  // Compared as JSON, because the groups must be stored as a list and not as joined text.
  EXPECT_EQ(toolkit::Jsonify(SessionStored(b, "group")), "[\"CB_ADMIN\"]");
  EXPECT_NE(toolkit::Jsonify(SessionStored(b, "logintime")).find("T10:00:00"), std::string::npos)
      << toolkit::Jsonify(SessionStored(b, "logintime"));
  EXPECT_NE(toolkit::Jsonify(SessionStored(b, "expiredtime")).find("T10:30:00"), std::string::npos)
      << toolkit::Jsonify(SessionStored(b, "expiredtime"));
  // The id in the answer must name a real row that belongs to this user, not just be a value of
  // the right length.
  M row = SessionRow(sid);
  ASSERT_FALSE(row.IsNil());
  EXPECT_EQ(row.GetString("loginid"), "admin1");
  EXPECT_EQ(row.GetString("userid"), "u-admin1");
}

// A missing landing page is no reason to refuse: the login succeeds, the answer has the field with
// an empty text, and the session is active.
TEST_F(AclUserLogin, WithoutAnAllowedRowTheLandingPageIsEmptyAndTheUserIsIn) {
  AddUser("plain1", {"CB_PLAIN"}, M{{"country", "Chad"}});
  // A row for the role exists but is not allowed, so its url must not be offered as the landing
  // page.
  AddRightsRow("CB_PLAIN", "/web-cb/scorecard/default", false);
  Browser b;
  Answer a = LoginAs(b, "plain1", kPassword);
  ASSERT_TRUE(a.json.IsMap()) << a.body;
  EXPECT_TRUE(a.json.AsM().Get("valid").Bool()) << a.body;
  EXPECT_TRUE(a.json.AsM().Has("LandingPage"));
  EXPECT_EQ(a.json.AsM().GetString("LandingPage"), "");
  EXPECT_TRUE(acl::v2::IsSessionIDActive(SessionValue(b, "sessionid")));
  // A country without a code stores the country and the empty text.
  EXPECT_EQ(SessionValue(b, "country"), "Chad");
  // The JSON form tells a stored empty text from a value that was never set.
  EXPECT_EQ(toolkit::Jsonify(SessionStored(b, "countrycode")), "\"\"");
}

TEST_F(AclUserLogin, GlobalRolesAreRefusedAndTheirSessionEnds) {
  // The first account also has an ordinary role, so a single global role among others is enough to
  // refuse. The second has a lower-case name that must pass.
  AddUser("global1", {"CB_USER", "SS_GLOBAL_VIEW"});
  AddUser("lower1", {"global_view"});
  Browser b;
  Answer a = LoginAs(b, "global1", kPassword);
  ASSERT_TRUE(a.json.IsMap()) << a.body;
  EXPECT_FALSE(a.json.AsM().Get("valid").Bool());
  EXPECT_EQ(a.json.AsM().GetString("message"), kInvalid);
  EXPECT_FALSE(a.json.AsM().Has("sessionid")) << a.body;
  EXPECT_EQ(SessionValue(b, "sessionid"), "");
  // The refusal comes after the access-control session was made. The row must be found first, or
  // the check that it has ended would prove nothing.
  const std::string sid = LastSessionOf("global1");
  ASSERT_FALSE(sid.empty());
  Advance(1);  // ended at the clock's second, which stops now
  EXPECT_FALSE(acl::v2::IsSessionIDActive(sid));

  Browser lower;
  Answer l = LoginAs(lower, "lower1", kPassword);
  ASSERT_TRUE(l.json.IsMap()) << l.body;
  EXPECT_TRUE(l.json.AsM().Get("valid").Bool()) << l.body;
}

// Covers a failure between the two sessions: the access-control one has been made, the rights
// cannot be read, and the framework session has not been filled yet. The first must end and the
// second must stay as it was.
TEST_F(AclUserLogin, AFailedRightsReadEndsTheNewSessionAndLeavesTheFrameworkSession) {
  AddUser("fails1", {"CB_ADMIN"});
  Browser b;
  SetSession(b, "username", "before");
  const std::string cookie = b.cookie;
  Answer a;
  {
    // The inner block limits the failure to this one login; the reads that follow need a working
    // store.
    failing_store::FailOperations failing(failing_store::FailEvery("READ", "acl_accessibility"));
    a = LoginAs(b, "fails1", kPassword);
  }
  ASSERT_TRUE(a.json.IsMap()) << a.body;
  EXPECT_TRUE(a.json.AsM().Get("IsError").Bool()) << a.body;
  EXPECT_EQ(b.cookie, cookie);
  EXPECT_EQ(SessionValue(b, "username"), "before");
  EXPECT_EQ(SessionValue(b, "sessionid"), "");
  const std::string sid = LastSessionOf("fails1");
  ASSERT_FALSE(sid.empty());
  Advance(1);  // ended at the clock's second, which stops now
  EXPECT_FALSE(acl::v2::IsSessionIDActive(sid));
}

// The digest can only be replaced during a login, when the plain password is at hand.
TEST_F(AclUserLogin, AnMd5StoredPasswordLogsInAndIsStoredAnew) {
  AddUser("md5user", {"CB_ADMIN"}, M{{"password", kMd5OfSecret}});
  Browser b;
  Answer a = LoginAs(b, "md5user", "secret");
  ASSERT_TRUE(a.json.IsMap()) << a.body;
  EXPECT_TRUE(a.json.AsM().Get("valid").Bool()) << a.body;
  std::string stored;
  for (const M& row : AclRows("acl_users"))
    if (row.GetString("loginid") == "md5user") stored = row.GetString("password");
  EXPECT_NE(stored, kMd5OfSecret);
  EXPECT_TRUE(acl::CheckPassword("secret", stored).match);
  // Not outdated means that the next login has no reason to write the password again.
  EXPECT_FALSE(acl::CheckPassword("secret", stored).outdated);
  // Proves that the newly stored form works by itself, from a browser with no earlier session.
  Browser again;
  Answer second = LoginAs(again, "md5user", "secret");
  EXPECT_TRUE(second.json.AsM().Get("valid").Bool()) << second.body;
}

// Calls the check directly, so it needs neither server nor store. The upper-case digest has the
// same hexadecimal value and is still refused.
TEST(AclUserBasicCheck, AcceptsTheLowerCaseDigestAndTheSlowFormOnly) {
  using webcb::controllers::CheckLoginBasic;
  std::string upper = kMd5OfSecret;
  // The cast to unsigned char is required: toupper on a negative char is undefined.
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  EXPECT_TRUE(CheckLoginBasic("secret", kMd5OfSecret).first);
  EXPECT_FALSE(CheckLoginBasic("secret", upper).first);
  EXPECT_EQ(CheckLoginBasic("secret", upper).second.Text(), kInvalid);
  EXPECT_TRUE(CheckLoginBasic("secret", acl::HashPassword("secret")).first);
  EXPECT_FALSE(CheckLoginBasic("Secret", acl::HashPassword("secret")).first);
}

// Matching takes letter case into account, an empty list contains nothing, and the match need not
// be the first entry.
TEST(AclUserStringInSlice, MatchesExactly) {
  using webcb::controllers::stringInSlice;
  EXPECT_FALSE(stringInSlice("CB_ADMIN", {"cb_admin"}));
  EXPECT_FALSE(stringInSlice("CB_ADMIN", {}));
  EXPECT_TRUE(stringInSlice("CB_ADMIN", {"CB_USER", "CB_ADMIN"}));
}

// Four failures over HTTP and one at acl::v2::Login make five, so the sixth try is refused though
// its password is right. Had the route kept a count of its own, it would have seen four.
TEST_F(AclUserLogin, TheThrottleIsTheAccessControlsOwn) {
  AddUser("guessed1", {"CB_ADMIN"});
  // A new browser for each try shows that the count does not depend on the cookie.
  for (int i = 0; i < 4; ++i) {
    Browser b;
    EXPECT_EQ(LoginAs(b, "guessed1", "wrong").json.AsM().GetString("message"), kInvalid);
  }
  // A failure at the access control's own login (the portal's form) counts in the same state.
  auto [psid, info, perr] = acl::v2::Login("guessed1", "wrong", false, "", "", "", "", {}, "", "", "", "", false, "",
                                          {}, false, "127.0.0.1");
  EXPECT_TRUE(psid.empty());
  Browser b;
  Answer sixth = LoginAs(b, "guessed1", kPassword);
  EXPECT_FALSE(sixth.json.AsM().Get("valid").Bool()) << sixth.body;
  // The same text as for a wrong password, so the answer does not reveal that this one was right.
  EXPECT_EQ(sixth.json.AsM().GetString("message"), kInvalid);
  // The wait over, the right password passes.
  Advance(60);
  Answer later = LoginAs(b, "guessed1", kPassword);
  EXPECT_TRUE(later.json.AsM().Get("valid").Bool()) << later.body;
}

// Measures work by a counter instead of a clock, which makes the comparison exact and independent
// of the machine's load.
TEST_F(AclUserLogin, AnUnknownLoginIdCostsTheSameHashWork) {
  // Stored with HashPassword, not the fixture's quick hash, so that the known account costs what a
  // normally stored password costs.
  AddUser("known1", {"CB_ADMIN"}, M{{"password", acl::HashPassword("right")}});
  Browser b;
  uint64_t before = acl::PasswordHashWork();
  LoginAs(b, "known1", "wrong");
  uint64_t known = acl::PasswordHashWork() - before;
  before = acl::PasswordHashWork();
  LoginAs(b, "unknown-one", "wrong");
  uint64_t unknown = acl::PasswordHashWork() - before;
  // Without this, two logins that did no hashing at all would count as equal.
  EXPECT_GT(known, 0u);
  EXPECT_EQ(unknown, known);
}

TEST_F(AclUserLogin, ALoginNameWithALineBreakIsPrintedEscaped) {
  Browser b;
  Capture out(1);
  LoginAs(b, "evil\nFORGED line", "x");
  std::string printed = out.Stop();
  // Makes sure the name was printed; otherwise the next check would pass on empty output.
  EXPECT_NE(printed.find("evil"), std::string::npos) << printed;
  EXPECT_EQ(printed.find("\nFORGED line"), std::string::npos) << printed;
}

// An active session is sent on with a 307 and has its expiry moved; a browser without one gets the
// form.
TEST_F(AclUserLogin, TheLoginPageSendsAnActiveSessionToTheDashboard) {
  AddUser("page1", {"CB_ADMIN"});
  Browser b;
  ASSERT_TRUE(LoginAs(b, "page1", kPassword).json.AsM().Get("valid").Bool());
  const std::string sid = SessionValue(b, "sessionid");
  // Taken before the clock moves: the visit a minute later must store another expiry, which shows
  // that opening the page extends the session.
  const std::string expiredBefore = toolkit::Jsonify(SessionRow(sid).Get("expired"));
  Advance(60);
  Answer a = Get(b, "/web-cb/acluser/default");
  EXPECT_EQ(a.status, 307);
  EXPECT_EQ(a.location, "/web-cb/dashboard/default");
  EXPECT_NE(toolkit::Jsonify(SessionRow(sid).Get("expired")), expiredBefore);

  Browser none;
  Answer page = Get(none, "/web-cb/acluser/default");
  EXPECT_EQ(page.status, 200) << page.body;
  EXPECT_NE(page.body.find("id=\"login-form\""), std::string::npos) << page.body.substr(0, 500);
  EXPECT_NE(page.body.find("data-page-title=\"Sign in\""), std::string::npos);
}

// Covers three states: no session redirects, an expired one gets a message, and a live one is
// ended and redirects.
TEST_F(AclUserLogin, LogoutRedirectsOrTellsWhyItCannot) {
  Browser none;
  Answer a = Get(none, "/web-cb/acluser/logout");
  EXPECT_EQ(a.status, 307);
  EXPECT_EQ(a.location, "/login/default");

  AddUser("out1", {"CB_ADMIN"});
  Browser b;
  ASSERT_TRUE(LoginAs(b, "out1", kPassword).json.AsM().Get("valid").Bool());
  const std::string sid = SessionValue(b, "sessionid");
  Advance(31 * 60);  // the 30 minutes of the login are over
  Answer expired = Get(b, "/web-cb/acluser/logout");
  EXPECT_EQ(expired.status, 200);
  EXPECT_EQ(expired.location, "");
  ASSERT_TRUE(expired.json.IsMap()) << expired.body;
  EXPECT_EQ(expired.json.AsM().GetString("message"), "logout process found : Session id is expired");
  // The failed logout leaves the id in the framework session.
  EXPECT_EQ(SessionValue(b, "sessionid"), sid);

  // The same account can sign in again although its expired session was never logged out.
  Browser live;
  ASSERT_TRUE(LoginAs(live, "out1", kPassword).json.AsM().Get("valid").Bool());
  const std::string liveSid = SessionValue(live, "sessionid");
  Answer out = Get(live, "/web-cb/acluser/logout");
  EXPECT_EQ(out.status, 307);
  EXPECT_EQ(out.location, "/login/default");
  EXPECT_EQ(SessionValue(live, "sessionid"), "");
  Advance(1);  // ended at the clock's second, which stops now
  EXPECT_FALSE(acl::v2::IsSessionIDActive(liveSid));
}

// The route /web-cb/logout/do must do both halves: empty the framework session and end the
// access-control one.
TEST_F(AclUserLogin, TheLegacyLogoutEndsTheAccessControlSessionToo) {
  AddUser("out2", {"CB_ADMIN"});
  Browser b;
  ASSERT_TRUE(LoginAs(b, "out2", kPassword).json.AsM().Get("valid").Bool());
  const std::string sid = SessionValue(b, "sessionid");
  ASSERT_NE(sid, "");
  // Without an active session at the start, the final check would hold even if the logout did
  // nothing.
  ASSERT_TRUE(acl::v2::IsSessionIDActive(sid));
  Answer out = Get(b, "/web-cb/logout/do");
  EXPECT_EQ(out.status, 307);
  EXPECT_EQ(out.location, "/login/default");
  EXPECT_EQ(SessionValue(b, "sessionid"), "");
  Advance(1);
  // Every application reads the same access-control session: it is over for all of them.
  EXPECT_FALSE(acl::v2::IsSessionIDActive(sid));
}

// Compares the menu with and without the session's "multipleapplication" flag: the flag may add
// one item at the front and change nothing else.
TEST_F(AclUserLogin, TheTopMenuStartsWithBackToHomeForSeveralApplications) {
  // The role web-cb's registration seeds, granted every item of web-cb's menu.
  AddUser("menu1", {"CB_ADMIN"});
  Browser b;
  ASSERT_TRUE(LoginAs(b, "menu1", kPassword).json.AsM().Get("valid").Bool());
  Answer alone = Get(b, "/web-cb/acluser/getlisttopmenu");
  ASSERT_TRUE(alone.json.IsList()) << alone.body;
  for (const Value& item : alone.json.Items()) EXPECT_NE(item.AsM().GetString("_id"), "BACKTOHOME");
  const size_t tree = alone.json.Items().size();
  // An empty menu would make the loop above and the item-by-item comparison below pass without
  // testing anything.
  EXPECT_GT(tree, 0u) << alone.body;

  SetSessionFlag(b, "multipleapplication", true);
  Answer several = Get(b, "/web-cb/acluser/getlisttopmenu");
  ASSERT_TRUE(several.json.IsList()) << several.body;
  ASSERT_EQ(several.json.Items().size(), tree + 1);
  M first = several.json.Items().front().AsM();
  // The five fields are _id, title, url, index and icon; a sixth would fail here.
  EXPECT_EQ(first.Len(), 5u);
  EXPECT_EQ(first.GetString("_id"), "BACKTOHOME");
  EXPECT_EQ(first.GetString("title"), "Back To Home");
  EXPECT_EQ(first.GetString("url"), "/");
  EXPECT_NE(several.body.find("\"index\":0"), std::string::npos) << several.body;
  EXPECT_EQ(first.GetString("icon"), "fa-arrow-left");
  // Item i of the plain menu must reappear at i + 1, so the order is kept too.
  for (size_t i = 0; i < tree; ++i)
    EXPECT_EQ(toolkit::Jsonify(several.json.Items()[i + 1]), toolkit::Jsonify(alone.json.Items()[i]));

  Browser none;
  Answer refused = Get(none, "/web-cb/acluser/getlisttopmenu");
  EXPECT_EQ(refused.status, 307);
}

// Four accounts with different roles: one holds the right, one signs in without it, and two belong
// to other applications and must not be listed.
TEST_F(AclUserLogin, TheUserListNeedsTheUserAdministrationRightAndShowsNoPassword) {
  AddUser("lister1", {"CB_LISTER"});
  AddUser("viewer1", {"CB_VIEWER"});
  AddUser("rbonly1", {"RB_USER"});
  AddUser("portal1", {"admin"});
  // Inserted directly because the right needs the "global" read entry, which AddRightsRow does not
  // write.
  InsertAcl("acl_accessibility", M{{"_id", "r-lister"}, {"roleid", "CB_LISTER"}, {"accessid", "CONFIGUSER"},
                                   {"allowstatus", true}, {"global", M{{"read", true}}}});
  Browser none;
  Answer refused = Get(none, "/web-cb/acluser/getuserlist");
  ASSERT_TRUE(refused.json.IsMap()) << refused.body;
  // Here a missing session gives a JSON error, unlike the menu route, which redirects.
  EXPECT_TRUE(refused.json.AsM().Get("IsError").Bool());

  Browser viewer;
  ASSERT_TRUE(LoginAs(viewer, "viewer1", kPassword).json.AsM().Get("valid").Bool());
  Answer denied = Get(viewer, "/web-cb/acluser/getuserlist");
  ASSERT_TRUE(denied.json.IsMap()) << denied.body;
  EXPECT_TRUE(denied.json.AsM().Get("IsError").Bool()) << denied.body;
  // The refusal must not carry the list along with the error.
  EXPECT_EQ(denied.body.find("viewer1"), std::string::npos) << denied.body;

  Browser lister;
  ASSERT_TRUE(LoginAs(lister, "lister1", kPassword).json.AsM().Get("valid").Bool());
  Answer list = Get(lister, "/web-cb/acluser/getuserlist");
  ASSERT_TRUE(list.json.IsMap()) << list.body;
  EXPECT_FALSE(list.json.AsM().Get("IsError").Bool()) << list.body;
  // Searches for the bare word, so a password field fails the check even when its value is empty.
  EXPECT_EQ(list.body.find("password"), std::string::npos) << list.body;
  // Shows that the list holds other accounts than the caller's, which gives the two absences below
  // their meaning.
  EXPECT_NE(list.body.find("\"loginid\":\"viewer1\""), std::string::npos) << list.body;
  // Only web-cb's accounts: rud-ev's user and the portal's are listed by their own administrations.
  EXPECT_EQ(list.body.find("\"loginid\":\"rbonly1\""), std::string::npos) << list.body;
  EXPECT_EQ(list.body.find("\"loginid\":\"portal1\""), std::string::npos) << list.body;
}

}  // namespace
}  // namespace webcb_controllers_test
