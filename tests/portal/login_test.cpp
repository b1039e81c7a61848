// Login and logout over HTTP: the pages, right and wrong passwords, the framework-session keys, the
// audit rows, the user-check services and the logout chain.
#include <gtest/gtest.h>

#include "acl/v2/acl.h"
#include "portal/fixture.h"
#include "toolkit/convert.h"
#include "toolkit/json.h"
#include "toolkit/sealing.h"

namespace portaltest {
namespace {

// Reads a dotted path such as Data.sessionid as text. A path that cannot be read gives <missing>
// instead of an empty string, so a comparison with "" passes only when the key is there and empty.
std::string Str(const toolkit::M& m, const std::string& path) {
  auto [v, err] = m.PathGet(path);
  return err ? std::string("<missing>") : toolkit::ToString(v);
}

TEST(LoginPage, RootSendsVisitorsToTheLoginPage) {
  Browser b;
  Response root = b.Get("/");
  EXPECT_EQ(root.status, 307);
  EXPECT_EQ(root.location, "/main/auth/login");

  Response page = b.Get("/main/auth/login");
  EXPECT_EQ(page.status, 200);
  EXPECT_NE(page.body.find("id=\"login-form\""), std::string::npos);
  // The two login pages are told apart by this attribute: 0 on the ordinary page, 1 on the one
  // under adm.
  EXPECT_NE(page.body.find("data-key=\"0\""), std::string::npos);
  EXPECT_NE(page.body.find("/main/static/js/portal.js"), std::string::npos);
  EXPECT_EQ(page.body.find("<header class=\"topbar\">"), std::string::npos) << "the login page has no layout";

  Response adm = b.Get("/main/adm/login");
  EXPECT_EQ(adm.status, 200);
  EXPECT_NE(adm.body.find("data-key=\"1\""), std::string::npos);

  Response logoutPage = b.Get("/main/auth/logout");
  EXPECT_EQ(logoutPage.status, 200);
  EXPECT_NE(logoutPage.body.find("Sign out now"), std::string::npos);
  EXPECT_NE(logoutPage.body.find("<header class=\"topbar\">"), std::string::npos) << "inside the layout";

  Response css = b.Get("/main/static/css/portal.css");
  EXPECT_EQ(css.status, 200);
  EXPECT_NE(css.body.find(".login-card"), std::string::npos);

  Response landing = b.Get("/main/dashboard/index");
  EXPECT_EQ(landing.status, 307);
  EXPECT_EQ(landing.location, "/main/auth/login");
  // The status alone would not show this: a redirect may carry a body, and the page's content must
  // not travel in it.
  EXPECT_EQ(landing.body.find("My applications"), std::string::npos) << "a refused page is never rendered";
}

TEST(Login, WrongPasswordsAndBadBodies) {
  AddUser("wrong-pw-user", "right-one", {"WRONG_G"});
  Browser b;
  struct Case {
    std::string user, password;
  };
  // A wrong password and an unknown login id must give the same status and the same message, so
  // the answer does not tell which ids exist.
  for (const Case& c : {Case{"wrong-pw-user", "wrong-one"}, Case{"nobody-at-all", "x"}}) {
    Response r = b.Login(c.user, c.password);
    // A refused login is still HTTP 200; the outcome is in the JSON Status, which is what callers
    // have to look at.
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.json.GetString("Status"), "NOK") << r.body;
    EXPECT_EQ(r.json.GetString("Message"), "Invalid Login ID / Password") << r.body;
  }
  EXPECT_EQ(toolkit::ToString(SessionValue(b.SessionToken(), "sessionid")), "");

  // The closing brace is left out on purpose of the case, so parsing fails after the password has
  // been read in. The error answer must not quote the body back, as it would carry the password
  // into whatever records the answer.
  Response bad = b.Post("/main/auth/dologin", "{\"Username\":\"x\",\"Password\":\"pw-in-body-123\"");
  EXPECT_EQ(bad.json.GetString("Status"), "NOK");
  EXPECT_EQ(bad.body.find("pw-in-body-123"), std::string::npos) << bad.body;
}

TEST(Login, AdministratorRoundTrip) {
  Clear("applications");
  Browser b;
  // Opening the page first gives the browser a framework session before it logs in. Without it
  // there would be no earlier token to compare the new one with.
  ASSERT_EQ(b.Get("/main/auth/login").status, 200);
  std::string before = b.SessionToken();

  Response r = b.Login("admin", P().adminPassword);
  ASSERT_EQ(r.json.GetString("Status"), "OK") << r.body;
  std::string sid = Str(r.json, "Data.sessionid");
  EXPECT_EQ(sid.size(), 32u);
  EXPECT_EQ(Str(r.json, "Data.username"), "admin");
  EXPECT_EQ(Str(r.json, "Data.redirect"), "/main/dashboard/index");  // landingpage as written

  // A fresh framework session, sent as an HttpOnly cookie.
  std::string after = b.SessionToken();
  // The login moves to a new token, and the one handed out before must not turn into a logged-in
  // session; the check of its sessionid below covers that half.
  EXPECT_NE(after, before);
  // Both texts have to be in the same Set-Cookie header, since HttpOnly on some other cookie would
  // say nothing about the session's.
  bool httpOnly = false;
  for (const auto& c : r.setCookies)
    if (c.find(after) != std::string::npos && c.find("HttpOnly") != std::string::npos) httpOnly = true;
  EXPECT_TRUE(httpOnly);
  EXPECT_EQ(toolkit::ToString(SessionValue(before, "sessionid")), "");

  Response root = b.Get("/");
  EXPECT_EQ(root.status, 307);
  EXPECT_EQ(root.location, "/main/dashboard/index");

  Response landing = b.Get("/main/dashboard/index");
  EXPECT_EQ(landing.status, 200);
  EXPECT_NE(landing.body.find("My applications"), std::string::npos);
  EXPECT_NE(landing.body.find("<header class=\"topbar\">"), std::string::npos);

  Response info = b.Get("/main/auth/getuserinfo");
  EXPECT_EQ(Str(info.json, "Data.LoginID"), "admin");
  // The user's record is answered with the password key present but emptied; Str would give
  // <missing> if the key were dropped.
  EXPECT_EQ(Str(info.json, "Data.Password"), "");

  Response apps = b.Post("/main/public/getapplication", "{}");
  EXPECT_EQ(apps.json.GetString("Status"), "OK") << apps.body;

  Response out = b.Get("/main/auth/dologout");
  EXPECT_EQ(out.status, 307);
  EXPECT_EQ(out.location, "/main/auth/login");
  // Two sessions end here: the access control's, looked up by sid, and the framework's values,
  // looked up by the cookie's token. Clearing one alone would leave the other usable.
  EXPECT_FALSE(acl::v2::IsSessionIDActive(sid));
  EXPECT_EQ(toolkit::ToString(SessionValue(after, "sessionid")), "");
  EXPECT_EQ(toolkit::ToString(SessionValue(after, "username")), "");
  EXPECT_EQ(b.Get("/main/dashboard/index").location, "/main/auth/login");
}

TEST(Login, SessionKeysSessionRecordAndAuditRows) {
  Clear("applications");
  AddGroup("KEYS_A", "Keys A", {});
  AddGroup("KEYS_B", "Keys B", {});
  // The returned id is the user's row id, which is not the login id keys-user. The session's
  // userid holds the row id, while the userid of the audit rows further down holds the login id.
  std::string uid = AddUser("keys-user", "keys-pw", {"KEYS_A", "KEYS_B"}, "", "Keys Person");
  Browser b;
  Response r = b.Login("keys-user", "keys-pw");
  ASSERT_EQ(r.json.GetString("Status"), "OK") << r.body;
  std::string sid = Str(r.json, "Data.sessionid");
  std::string t = b.SessionToken();

  EXPECT_EQ(toolkit::ToString(SessionValue(t, "sessionid")), sid);
  EXPECT_EQ(toolkit::ToString(SessionValue(t, "username")), "keys-user");
  EXPECT_EQ(toolkit::ToString(SessionValue(t, "userid")), uid);
  EXPECT_EQ(toolkit::ToString(SessionValue(t, "fullname")), "Keys Person");
  // No application is stored, yet the flag is true and the redirect is the landing page: having no
  // single target is treated like having several.
  EXPECT_TRUE(SessionValue(t, "multipleapplication").Bool());
  EXPECT_EQ(toolkit::ToString(SessionValue(t, "access_key")), kAccessKey);
  EXPECT_EQ(toolkit::ToString(SessionValue(t, "redirect")), "/main/dashboard/index");
  toolkit::Value groups = SessionValue(t, "group");
  ASSERT_EQ(groups.Items().size(), 2u);
  EXPECT_EQ(groups.Items()[1].Str(), "KEYS_B");
  EXPECT_FALSE(SessionValue(t, "logintime").AsTime().IsZero());
  // With no internal application to ask about, the key is not written at all. Absent and false are
  // different states here, and this check accepts only the first.
  EXPECT_TRUE(SessionValue(t, "apply_internalapp").IsAbsent());

  auto sessions = Docs("acl_sessions", {dalven::Eq("_id", sid)});
  ASSERT_EQ(sessions.size(), 1u);
  // Groups and their descriptions are joined by a comma without a blank and in the user's order,
  // so the two texts can be matched position by position.
  EXPECT_EQ(sessions[0].GetString("group"), "KEYS_A,KEYS_B");
  EXPECT_EQ(sessions[0].GetString("groupdescription"), "Keys A,Keys B");
  EXPECT_EQ(sessions[0].GetString("country"), "GLOBAL");
  EXPECT_EQ(sessions[0].GetString("region"), "GLOBAL");

  auto rows = Docs("acl_log", {dalven::Eq("sessionid", sid)});
  // One login writes one audit row per group, so two groups give two rows with the same sessionid.
  // Each row names its own group and description, unlike the session record, which joins them.
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].GetString("group"), "KEYS_A");
  EXPECT_EQ(rows[1].GetString("group"), "KEYS_B");
  EXPECT_EQ(rows[1].GetString("groupdescription"), "Keys B");
  EXPECT_EQ(rows[0].GetString("userid"), "keys-user");
  EXPECT_EQ(rows[0].GetString("do"), "Login");
  EXPECT_EQ(rows[0].GetString("module"), "Login");
  EXPECT_EQ(rows[0].GetString("whatchanged"), "-");
  EXPECT_EQ(rows[0].GetString("country"), "GLOBAL");
  EXPECT_EQ(rows[0].GetString("fullname"), "Keys Person");
  EXPECT_EQ(rows[0].GetString("requesturi"), "/main/auth/dologin");
}

// The password is right, so a session record is already made when the missing group makes the
// login fail. The record stays in acl_sessions but must no longer be active, and the browser's
// session gets no sessionid.
TEST(Login, ALoginWhoseGroupIsMissingEndsItsSession) {
  Clear("applications");
  AddUser("lost-group-user", "lost-pw", {"NO_SUCH_GROUP"});
  Browser b;
  Response r = b.Login("lost-group-user", "lost-pw");
  EXPECT_EQ(r.json.GetString("Status"), "NOK") << r.body;
  EXPECT_EQ(toolkit::ToString(SessionValue(b.SessionToken(), "sessionid")), "");
  // The refused answer is not used to find the session, so the record is looked up by login id.
  // Exactly one is expected, which holds because this user logs in once.
  auto sessions = Docs("acl_sessions", {dalven::Eq("loginid", "lost-group-user")});
  ASSERT_EQ(sessions.size(), 1u);
  EXPECT_FALSE(acl::v2::IsSessionIDActive(sessions[0].GetString("_id")));
}

// Each internal application's host is asked whether the user is valid. The answer never blocks the
// login; it only decides whether apply_internalapp and internalapp_list are put into the session.
// Not valid are a plain no, a 500 even though its body says true, and a host that does not answer.
TEST(Login, UserCheckServices) {
  FakeUserCheck first, second;
  struct Case {
    const char* name;
    int status;
    std::string body;
    bool closed;
    bool valid;
  };
  const std::vector<Case> cases = {
      {"valid", 200, "{\"IsValid\":true}", false, true},
      {"invalid", 200, "{IsValid:false}", false, false},
      {"error", 500, "{\"IsValid\":true}", false, false},
      {"nothing", 200, "", true, false},
  };
  int n = 0;
  for (const Case& c : cases) {
    Clear("applications");
    // The counter gives each turn a group of its own and the case name a user of its own, so no
    // turn sees the session or the groups of the one before.
    std::string g = "CHECK_GROUP_" + std::to_string(n);
    std::string user = std::string("check-") + c.name;
    // The first service always says valid; the last one asked decides.
    first.status = 200;
    second.status = c.status;
    second.body = c.body;
    // For the closed case the address points to a local port where no service is expected to
    // listen, so the request fails instead of returning an answer.
    std::string host = c.closed ? "http://127.0.0.1:1" : second.Host();
    AddApplication(App("web-cb", "internal", "/dashboard/default/", first.Host()));
    AddApplication(App("duv-ev", "internal", "/home/", host));
    AddApplication(App("ext", "external", "/start", "https://ext.example"));
    AddGroup(g, "Check", {"web-cb", "duv-ev", "ext"});
    AddUser(user, "check-pw", {g});
    Browser b;
    Response r = b.Login(user, "check-pw");
    // The status is OK in all four cases, also when the service fails or cannot be reached.
    ASSERT_EQ(r.json.GetString("Status"), "OK") << c.name << r.body;
    toolkit::Value apply = SessionValue(b.SessionToken(), "apply_internalapp");
    EXPECT_EQ(apply.Bool(), c.valid) << c.name;
    if (c.valid) {
      toolkit::Value list = SessionValue(b.SessionToken(), "internalapp_list");
      // The list holds web-cb and duv-ev; the external application is not counted, although the
      // group opens it too.
      EXPECT_EQ(list.Len(), 2u) << c.name;
    } else {
      EXPECT_TRUE(apply.IsAbsent()) << c.name;
    }
    ++n;
  }
  // Four cases ask the first service at least once each. The bound is a minimum, so asking it more
  // often does not fail the test.
  EXPECT_GE(first.calls.load(), 4);
  Clear("applications");
}

// Logout visits the outside applications one after another. The browser goes to the first one's
// logout address, and the Key parameter holds the next address, sealed with the access key so that
// the first application can read it and send the browser on. The internal web-cb takes no part.
TEST(Logout, ChainThroughOutsideApplications) {
  Clear("applications");
  AddApplication(App("x-app", "external", "/x", "https://x.example", "/x/logout"));
  AddApplication(App("y-app", "external", "/y", "https://y.example", "/y/logout"));
  AddApplication(App("web-cb", "internal", "/dashboard/default/"));
  AddGroup("CHAIN_G", "Chain", {"x-app", "y-app", "web-cb"});
  AddUser("chain-user", "chain-pw", {"CHAIN_G"});
  Browser b;
  Response r = b.Login("chain-user", "chain-pw");
  ASSERT_EQ(r.json.GetString("Status"), "OK") << r.body;
  std::string sid = Str(r.json, "Data.sessionid");

  Response out = b.Get("/main/auth/dologout");
  EXPECT_EQ(out.status, 307);
  const std::string prefix = "https://x.example/x/logout?Key=";
  ASSERT_EQ(out.location.rfind(prefix, 0), 0u) << out.location;
  auto [chain, err] = toolkit::DecryptAES(out.location.substr(prefix.size()), kAccessKey);
  ASSERT_FALSE(err) << err.Text();
  EXPECT_EQ(chain, "https://y.example/y/logout");
  // The login has already ended when the browser is sent away, so it does not matter whether the
  // outside applications ever send it back.
  EXPECT_FALSE(acl::v2::IsSessionIDActive(sid));
  EXPECT_EQ(toolkit::ToString(SessionValue(b.SessionToken(), "sessionid")), "");
  EXPECT_FALSE(SessionValue(b.SessionToken(), "apply_internalapp").Bool());

  // The way back from the chain.
  Response back = b.Get("/main/auth/dologout?Key=DONE");
  // Coming back with Key=DONE ends at the login page and does not start the chain again.
  EXPECT_EQ(back.status, 307);
  EXPECT_EQ(back.location, "/main/auth/login");
  Clear("applications");
}

TEST(Logout, ClearsEveryLoginValue) {
  Clear("applications");
  AddGroup("CLEAN_G", "Clean", {});
  AddUser("clean-user", "clean-pw", {"CLEAN_G"}, "NL", "Clean Person");
  Browser b;
  ASSERT_EQ(b.Login("clean-user", "clean-pw").json.GetString("Status"), "OK");
  Response before = b.Get("/main/auth/getuserinfo");
  ASSERT_EQ(Str(before.json, "Data.LoginID"), "clean-user") << before.body;
  std::string t = b.SessionToken();
  // Shows that the value was there before the logout; otherwise the check that it is absent
  // afterwards would prove nothing.
  ASSERT_FALSE(SessionValue(t, "logindata").IsAbsent());

  Response out = b.Get("/main/auth/dologout");
  EXPECT_EQ(out.status, 307);
  // Unlike the login, the logout keeps the token. The session lives on under it, so each value has
  // to be cleared from it one by one, and a newly added login value needs clearing too.
  EXPECT_EQ(b.SessionToken(), t);

  Response after = b.Get("/main/auth/getuserinfo");
  // After the logout the service still answers OK, with the user's fields present and empty.
  EXPECT_EQ(after.json.GetString("Status"), "OK") << after.body;
  EXPECT_EQ(Str(after.json, "Data.LoginID"), "") << after.body;
  EXPECT_EQ(Str(after.json, "Data.FullName"), "") << after.body;
  // The whole body is searched because the name could also stand in a field that the two checks
  // above do not read.
  EXPECT_EQ(after.body.find("clean-user"), std::string::npos) << after.body;
  EXPECT_EQ(after.body.find("Clean Person"), std::string::npos) << after.body;

  // These keys have to be gone, not just empty. The four checked after the loop may stay behind as
  // empty text, false or an empty list.
  for (const char* key : {"userid", "fullname", "firstname", "lastname", "region", "countrycode", "country",
                          "segment", "app_id", "productassignment", "group", "logintime", "expiredtime",
                          "app_config", "multipleapplication", "access_key", "redirect", "logindata"})
    EXPECT_TRUE(SessionValue(t, key).IsAbsent()) << key << " = " << toolkit::ToString(SessionValue(t, key));
  EXPECT_EQ(toolkit::ToString(SessionValue(t, "sessionid")), "");
  EXPECT_EQ(toolkit::ToString(SessionValue(t, "username")), "");
  EXPECT_FALSE(SessionValue(t, "apply_internalapp").Bool());
  EXPECT_EQ(SessionValue(t, "internalapp_list").Len(), 0u);

  // The next login of the browser fills them again.
  ASSERT_EQ(b.Login("clean-user", "clean-pw").json.GetString("Status"), "OK");
  EXPECT_EQ(Str(b.Get("/main/auth/getuserinfo").json, "Data.LoginID"), "clean-user");
}

TEST(Logout, OneOutsideApplicationHasNoChain) {
  Clear("applications");
  AddApplication(App("x-only", "external", "/x", "https://x.example", "/x/logout"));
  AddApplication(App("web-cb", "internal", "/dashboard/default/"));
  AddApplication(App("duv-ev", "internal", "/home/"));
  AddGroup("CHAIN_ONE", "Chain one", {"x-only", "web-cb", "duv-ev"});
  AddUser("chain-one-user", "chain-pw", {"CHAIN_ONE"});
  Browser b;
  ASSERT_EQ(b.Login("chain-one-user", "chain-pw").json.GetString("Status"), "OK");
  // With a single outside application there is no next address to seal, so the link is compared
  // whole and must end without a Key parameter. The two internal applications do not make a chain.
  EXPECT_EQ(b.Get("/main/auth/dologout").location, "https://x.example/x/logout");
  Clear("applications");
}

}  // namespace
}  // namespace portaltest
