// The base controller on requests made by hand: the virtual account, the user's applications, the page
// check and its redirects, and the refusals of the login that come before the access control.
#include <gtest/gtest.h>

#include "acl/v2/acl.h"
#include "apps/main/controllers/controllers.h"
#include "portal/fixture.h"
#include "toolkit/convert.h"
#include "webapp/portal_services.h"
#include "wefta/http.h"
#include "wefta/sessions.h"
#include "wefta/web_context.h"

namespace portaltest {
namespace {

// Keeps the response in memory so that a test can read status, headers and body after the
// controller returns. A response that is never given a status reads as 200.
class CaptureWriter : public wefta::ResponseWriter {
 public:
  wefta::Header& Headers() override { return headers; }
  void WriteHeader(int s) override {
    // The first status wins: a 307 followed by a 200 stays 307.
    if (!sent) status = s;
    sent = true;
  }
  std::pair<size_t, toolkit::Error> Write(std::string_view bytes) override {
    // Writing body bytes counts as sending the header, so a WriteHeader that comes after them no
    // longer changes the status.
    sent = true;
    body.append(bytes);
    return {bytes.size(), toolkit::Error()};
  }
  bool HeaderSent() const override { return sent; }
  wefta::Header headers;
  int status = 200;
  bool sent = false;
  std::string body;
};

// One request to the portal, made by hand.
struct Request {
  // A body makes the request a POST, no body a GET. "/main/access/master?x=1" gives Path
  // "/main/access/master" and RawQuery "x=1"; without a question mark, find returns npos and
  // substr takes the whole URL as the path.
  explicit Request(const std::string& url, const std::string& body = "") {
    req.Method = body.empty() ? "GET" : "POST";
    req.URL = url;
    req.Path = url.substr(0, url.find('?'));
    if (url.find('?') != std::string::npos) req.RawQuery = url.substr(url.find('?') + 1);
    req.Body = body;
    req.Headers.Set("Content-Type", "application/json");
    wefta::ResponseConfig cfg;
    cfg.AppName = "main";
    // The context gets the addresses of req and writer, which are members of this object, so a
    // Request must stay where it was built for as long as k is used.
    k = std::make_unique<wefta::WebContext>(cfg, nullptr, &req, &writer);
  }
  // The key under which the tests plant this request's entries in the session table, such as
  // "sessionid" and "group".
  std::string Token() { return k->SessionToken(); }
  wefta::HttpRequest req;
  CaptureWriter writer;
  std::unique_ptr<wefta::WebContext> k;
};

// Uses EXPECT because the ASSERT macros need a function returning void. After a failed login the
// test is marked failed but goes on with whatever id came back.
std::string LoginSession(const std::string& user, const std::string& password) {
  auto [sid, attrs, err] = acl::v2::Login(user, password, false, "", "", "", "", {}, "", "", "", "", false, "", {}, false);
  EXPECT_FALSE(err) << err.Text();
  return sid;
}

std::string DecodedNotAllowed(const std::string& location) {
  wefta::Values values;
  EXPECT_FALSE(wefta::ParseQuery(location.substr(location.find('?') + 1), &values));
  const std::string* v = wefta::FirstValue(values, "NotAllowed");
  return v ? *v : std::string("<none>");
}

TEST(VirtualAccount, MergesRecordsOfOneLogin) {
  struct Case {
    std::string name;
    std::vector<std::vector<std::string>> records;
    std::vector<std::string> groups;
  };
  // Groups are joined without removing duplicates, and not always in the order saved: in "va-swap"
  // the GROUP_PRODUCTIVITY record is saved first yet its group comes last, while "va-three" keeps
  // the saved order.
  const std::vector<Case> cases = {
      {"va-one", {{"A"}}, {"A"}},
      {"va-three", {{"A"}, {"GROUP_PRODUCTIVITY", "B"}}, {"A", "GROUP_PRODUCTIVITY", "B"}},
      {"va-swap", {{"GROUP_PRODUCTIVITY"}, {"B"}}, {"B", "GROUP_PRODUCTIVITY"}},
      {"va-dup", {{"A"}, {"A"}}, {"A", "A"}},
  };
  for (const auto& c : cases) {
    for (size_t i = 0; i < c.records.size(); ++i) {
      acl::v2::User u;
      // Different IDs under one LoginID make these separate records of the same login, which is
      // what the merge needs.
      u.ID = c.name + "-" + std::to_string(i);
      u.LoginID = c.name;
      u.FullName = "Record " + std::to_string(i);
      u.Groups = c.records[i];
      u.ProductAssignment = {"P1"};
      ASSERT_FALSE(acl::v2::Save(u));
    }
    auto [account, err] = P().base.GetVirtualAccount(c.name);
    ASSERT_FALSE(err) << err.Text();
    EXPECT_EQ(account.Groups, c.groups) << c.name;
    // The name comes from the first record even in "va-swap", where the first group comes from the
    // second. Product assignments are not carried over, although each record has "P1".
    EXPECT_EQ(account.FullName, "Record 0") << c.name;
    EXPECT_TRUE(account.ProductAssignment.empty()) << c.name;
  }
  // An unknown login is not an error. Callers have to look for an empty ID to tell that nobody was
  // found.
  auto [none, err] = P().base.GetVirtualAccount("va-nobody");
  EXPECT_FALSE(err);
  EXPECT_TRUE(none.ID.empty());
}

TEST(Applications, ByGroupsAndForAdministrators) {
  // The count of 4 further down holds only if no application of another test is left in the table.
  Clear("applications");
  AddApplication(App("web-cb", "internal", "/dashboard/default/"));
  AddApplication(App("duv-ev#APP7", "internal", "dashboard"));
  AddApplication(App("duv-ev", "internal", "/home"));
  AddApplication(App("other", "external", "/start", "https://other.example"));
  AddGroup("APPS_G1", "Apps one", {"web-cb", "duv-ev#APP7"});
  AddGroup("APPS_G2", "Apps two", {"web-cb", "duv-ev"});
  AddUser("apps-user", "pw-apps", {"APPS_G1", "APPS_G2"});

  // For an ordinary user, the ID "duv-ev#APP7" is split at the hash: "duv-ev" becomes the ID and
  // the rest goes into the landing URL as "dashboard?app=APP7". "other" belongs to neither group
  // and is left out.
  auto [apps, err] = P().base.GetApplicationByUserName("apps-user", {"APPS_G1", "APPS_G2"});
  ASSERT_FALSE(err) << err.Text();
  std::vector<std::string> seen;
  for (const auto& a : apps) seen.push_back(a.ID + " " + a.LandingURL);
  // Stored order of groups, then of applications; an application of two groups comes twice.
  EXPECT_EQ(seen, (std::vector<std::string>{"web-cb /dashboard/default/", "duv-ev dashboard?app=APP7",
                                            "web-cb /dashboard/default/", "duv-ev /home"}));

  // With "admin" among the groups passed in, each stored application comes once, "other" included,
  // and IDs and landing URLs stay as stored, with no split at the hash.
  auto [all, aerr] = P().base.GetApplicationByUserName("apps-user", {"admin"});
  ASSERT_FALSE(aerr);
  ASSERT_EQ(all.size(), 4u);
  EXPECT_EQ(all[1].ID, "duv-ev#APP7");
  EXPECT_EQ(all[1].LandingURL, "dashboard");
  Clear("applications");
}

// The reads behind the list are kept between calls: each kind of write shows at the next call.
TEST(Applications, EachWriteShowsAtTheNextCall) {
  Clear("applications");
  AddApplication(App("web-cb", "internal", "/dashboard/default/"));
  AddApplication(App("rud-ev", "internal", "/home"));
  AddApplication(App("duv-ev", "internal", "/home"));
  AddGroup("KEPT_G1", "Kept one", {"web-cb"});
  AddGroup("KEPT_G2", "Kept two", {"duv-ev"});
  AddUser("kept-user", "pw-kept", {"KEPT_G1"});
  // The groups argument stays KEPT_G1 throughout, so a change in the result can come only from the
  // stored records.
  auto ids = [] {
    auto [apps, err] = P().base.GetApplicationByUserName("kept-user", {"KEPT_G1"});
    EXPECT_FALSE(err) << err.Text();
    std::vector<std::string> seen;
    for (const auto& a : apps) seen.push_back(a.ID + " " + a.LandingURL);
    return seen;
  };
  using Ids = std::vector<std::string>;
  EXPECT_EQ(ids(), (Ids{"web-cb /dashboard/default/"}));
  // Repeated with no write in between, so an answer served from the kept reads must equal the
  // first one.
  EXPECT_EQ(ids(), (Ids{"web-cb /dashboard/default/"}));
  // A group's applications.
  AddGroup("KEPT_G1", "Kept one", {"web-cb", "rud-ev"});
  EXPECT_EQ(ids(), (Ids{"web-cb /dashboard/default/", "rud-ev /home"}));
  // An application's record.
  AddApplication(App("rud-ev", "internal", "/start"));
  EXPECT_EQ(ids(), (Ids{"web-cb /dashboard/default/", "rud-ev /start"}));
  // The user's groups.
  acl::v2::User user;
  // Loading the record first keeps its ID, so the save changes this user instead of adding a
  // second record under the same login.
  ASSERT_FALSE(acl::v2::FindUserByLoginID(user, toolkit::Value("kept-user")));
  user.Groups = {"KEPT_G1", "KEPT_G2"};
  ASSERT_FALSE(acl::v2::Save(user));
  // "duv-ev" appears although the lambda still passes only KEPT_G1: the list follows the groups
  // stored with the user.
  EXPECT_EQ(ids(), (Ids{"web-cb /dashboard/default/", "rud-ev /start", "duv-ev /home"}));
  // A removal.
  Clear("applications");
  // The groups still name the removed applications. Such names are skipped without an error, which
  // the lambda checks as well.
  EXPECT_EQ(ids(), Ids{});
}

TEST(PageCheck, WithoutSessionGoesToLogin) {
  Request r("/main/dashboard/index");
  wefta::SessionTable().Set(r.Token(), "sessionid", toolkit::Value("not-a-session"));
  // The empty group list asks for no particular group, yet an active session is still required. On
  // refusal the redirect has already been written when false comes back, and the output type is
  // set to none.
  EXPECT_FALSE(P().base.ValidateAccessOfRequestedURL(*r.k, {}));
  EXPECT_EQ(r.writer.status, 307);
  EXPECT_EQ(r.writer.headers.Get("Location"), "/main/auth/login");
  EXPECT_EQ(r.k->Config.OutputType.value, wefta::OutputNone.value);
  EXPECT_EQ(toolkit::ToString(SessionValue(r.Token(), "sessionid")), "");
}

TEST(PageCheck, GroupsDecide) {
  AddUser("check-user", "pw-check", {"CHECK_G"});
  std::string sid = LoginSession("check-user", "pw-check");

  Request refused("/main/access/master?x=1");
  wefta::SessionTable().Set(refused.Token(), "sessionid", toolkit::Value(sid));
  wefta::SessionTable().Set(refused.Token(), "group", toolkit::Value(std::vector<std::string>{"CHECK_G"}));
  // The session is active here, so the refusal comes from the groups alone and leads to the
  // dashboard with a message, not to the login page.
  EXPECT_FALSE(P().base.ValidateAccessOfRequestedURL(*refused.k, {"admin"}));
  EXPECT_EQ(refused.writer.status, 307);
  std::string location = refused.writer.headers.Get("Location");
  EXPECT_EQ(location.rfind("/main/dashboard/index?NotAllowed=", 0), 0u) << location;
  EXPECT_EQ(location.find(' '), std::string::npos) << location;
  // The message names the path only; the query "x=1" is dropped.
  EXPECT_EQ(DecodedNotAllowed(location), "You don't have permission to access requested page /main/access/master");

  Request allowed("/main/access/master");
  wefta::SessionTable().Set(allowed.Token(), "sessionid", toolkit::Value(sid));
  // One match anywhere in the list is enough: "x" does not match, "CHECK_G" does.
  wefta::SessionTable().Set(allowed.Token(), "group", toolkit::Value(std::vector<std::string>{"x", "CHECK_G"}));
  EXPECT_TRUE(P().base.ValidateAccessOfRequestedURL(*allowed.k, {"CHECK_G"}));
  // With no groups asked for, any active session passes.
  EXPECT_TRUE(P().base.ValidateAccessOfRequestedURL(*allowed.k, {}));
  EXPECT_FALSE(allowed.writer.headers.Has("Location"));

  // An expired session still counts as logged in until a check clears it.
  wefta::SessionTable().Set(allowed.Token(), "sessionid", toolkit::Value("expired-or-unknown"));
  EXPECT_TRUE(P().base.IsLoggedIn(*allowed.k));
  EXPECT_FALSE(P().base.ValidateAccessOfRequestedURL(*allowed.k, {}));
  EXPECT_FALSE(P().base.IsLoggedIn(*allowed.k));
}

TEST(PageCheck, RefusalGoesToTheControllersLandingPage) {
  AddUser("landing-user", "pw-landing", {"LANDING_G"});
  std::string sid = LoginSession("landing-user", "pw-landing");
  // A copy, so that the changed landing page does not reach the shared controller used by the
  // other tests.
  portal::BaseController b = P().base;
  // The surrounding spaces and the trailing slash must be gone before the query is appended,
  // giving "/main/access/users?NotAllowed=...".
  b.LandingPage = " /main/access/users/ ";
  Request refused("/main/access/master");
  wefta::SessionTable().Set(refused.Token(), "sessionid", toolkit::Value(sid));
  wefta::SessionTable().Set(refused.Token(), "group", toolkit::Value(std::vector<std::string>{"LANDING_G"}));
  EXPECT_FALSE(b.ValidateAccessOfRequestedURL(*refused.k, {"admin"}));
  std::string location = refused.writer.headers.Get("Location");
  EXPECT_EQ(location.rfind("/main/access/users?NotAllowed=", 0), 0u) << location;

  // A landing page without controller and action falls back to the dashboard.
  b.LandingPage = "/main";
  Request fallback("/main/access/master");
  wefta::SessionTable().Set(fallback.Token(), "sessionid", toolkit::Value(sid));
  wefta::SessionTable().Set(fallback.Token(), "group", toolkit::Value(std::vector<std::string>{"LANDING_G"}));
  EXPECT_FALSE(b.ValidateAccessOfRequestedURL(*fallback.k, {"admin"}));
  location = fallback.writer.headers.Get("Location");
  EXPECT_EQ(location.rfind("/main/dashboard/index?NotAllowed=", 0), 0u) << location;
}

TEST(EntryServices, SessionAndAdministratorChecksNeedAnActiveSession) {
  const webapp::PortalServices& services = webapp::Portal();
  // The entries may be unset, so the test stops here rather than calling an empty one.
  ASSERT_TRUE(services.IsSessionActive);
  ASSERT_TRUE(services.IsAdministrator);
  AddUser("services-admin", "pw-services", {"admin"});
  std::string sid = LoginSession("services-admin", "pw-services");

  Request active("/clearduplicateinitiative");
  wefta::SessionTable().Set(active.Token(), "sessionid", toolkit::Value(sid));
  wefta::SessionTable().Set(active.Token(), "group", toolkit::Value(std::vector<std::string>{"x", "admin"}));
  EXPECT_TRUE(services.IsSessionActive(*active.k));
  EXPECT_TRUE(services.IsAdministrator(*active.k));
  // The stored user still has the admin group, but the list kept in the session decides: without
  // "admin" there, the session stays active and the administrator check fails.
  wefta::SessionTable().Set(active.Token(), "group", toolkit::Value(std::vector<std::string>{"x"}));
  EXPECT_TRUE(services.IsSessionActive(*active.k));
  EXPECT_FALSE(services.IsAdministrator(*active.k));

  // An administrator group list over an unknown session is no administrator; the check clears it.
  Request stale("/clearduplicateinitiative");
  wefta::SessionTable().Set(stale.Token(), "sessionid", toolkit::Value("expired-or-unknown"));
  wefta::SessionTable().Set(stale.Token(), "group", toolkit::Value(std::vector<std::string>{"admin"}));
  EXPECT_FALSE(services.IsAdministrator(*stale.k));
  EXPECT_EQ(toolkit::ToString(SessionValue(stale.Token(), "sessionid")), "");
  // Planted again because the administrator check has just cleared it; otherwise the next call
  // would see an empty id instead of an unknown one.
  wefta::SessionTable().Set(stale.Token(), "sessionid", toolkit::Value("expired-or-unknown"));
  EXPECT_FALSE(services.IsSessionActive(*stale.k));
}

TEST(PageCheck, MessageIsEncoded) {
  // The markup sits in the path, which the message repeats. It must be encoded in the query and
  // come back unchanged after decoding, without "?a=b".
  Request r("/main/x/<script>alert(1)</script>?a=b");
  std::string q = portal::GetUnauthorizedMessageAsQueryString(*r.k);
  EXPECT_EQ(q.find('<'), std::string::npos) << q;
  EXPECT_EQ(DecodedNotAllowed(q),
            "You don't have permission to access requested page /main/x/<script>alert(1)</script>");
}

TEST(CurrentUser, GettersNeedALogin) {
  Request r("/main/dashboard/index");
  wefta::SessionTable().Set(r.Token(), "username", toolkit::Value("ghost"));
  wefta::SessionTable().Set(r.Token(), "group", toolkit::Value(std::vector<std::string>{"G"}));
  // Name and groups are already in the session table, but without a session id the getters answer
  // as if there were none.
  EXPECT_EQ(P().base.GetCurrentUsername(*r.k), "");
  EXPECT_TRUE(P().base.GetCurrentGroups(*r.k).empty());
  // Any non-empty id will do: "s" was never issued by a login, and the getters do not look it up.
  wefta::SessionTable().Set(r.Token(), "sessionid", toolkit::Value("s"));
  EXPECT_EQ(P().base.GetCurrentUsername(*r.k), "ghost");
  EXPECT_EQ(P().base.GetCurrentGroups(*r.k), (std::vector<std::string>{"G"}));
  // A value of the wrong type reads as an empty list instead of failing.
  wefta::SessionTable().Set(r.Token(), "group", toolkit::Value("not a list"));
  EXPECT_TRUE(P().base.GetCurrentGroups(*r.k).empty());
}

TEST(AdministratorLogin, NameMustBeTheBindNameExactly) {
  portal::BaseController b = P().base;
  // Set before the login controller is built from b, so that it is in place at construction.
  b.BaseDNLDAP = "cn=admin,dc=bank,dc=test";
  portal::AuthController auth(b);
  // Each name is contained in the configured DN, the empty one trivially, so a substring match
  // would accept all four. Each must be refused.
  for (const char* user : {"admin", "cn=admin", "dc=bank", ""}) {
    Request r("/main/auth/dologin", "{\"Username\":\"" + std::string(user) + "\",\"Password\":\"x\",\"Key\":1}");
    toolkit::Value v = auth.DoLogin(*r.k);
    const toolkit::Result* res = v.As<toolkit::Result>();
    ASSERT_NE(res, nullptr) << user;
    EXPECT_EQ(res->Status, "NOK") << user;
    // The text shows that the refusal comes from the administrator check and not from another step
    // of the login.
    EXPECT_NE(res->Message.find("administrator"), std::string::npos) << res->Message;
  }
}

TEST(Failures, GuardReturnsTheFallback) {
  // The return type is spelled out because a lambda that only throws would be deduced as void.
  int v = portal::BaseController::AvoidPanic([]() -> int { throw std::runtime_error("boom"); }, 7);
  EXPECT_EQ(v, 7);
  // An int is not a std::exception, so the guard has to catch everything. With no fallback given,
  // the result is a default-constructed value, here an empty string.
  std::string s = portal::BaseController::AvoidPanic([]() -> std::string { throw 42; });
  EXPECT_EQ(s, "");
}

}  // namespace
}  // namespace portaltest
