// The access page, the menu feeds, logout and the page-key tools over HTTP.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "acl_support.h"
#include "apps/duv-ev/controllers/access/acl_access_handlers.h"
#include "apps/duv-ev/helper/string_cipher.h"
#include "toolkit/json.h"

namespace duvev_acl_test {
namespace {

using duvev::controllers::AclAccessHandlers;
using toolkit::M;
using toolkit::Value;

// Drives the access page's routes through logged-in browsers and checks the menus, the end of a
// session, the sealing of page keys and the rendered page. Each test starts with a page list of
// three entries stored for application A and removes it afterwards, because the menu for users is
// built from that record. The logins stand for three levels: ann is a user of A, dora administers
// A only, and vera administers duv-ev. Some tests change the browser's session or the stored
// accounts between two requests, so the order of their steps matters.
class AccessPage : public AclTest {
 protected:
  // The record is removed before it is inserted, so one left behind by a run that broke off cannot
  // clash with the fixed id. The third page has a path with a slash and a name that differs from
  // it, which shows which of the two the menu uses.
  void SetUp() override {
    RemoveApp("ss_pages", "_id", Value(kAppA));
    InsertApp("ss_pages",
              M{{"_id", kAppA},
                {"pagelist", Value(toolkit::List{
                                 Value(M{{"name", "Overview"}, {"icon", "i1"}, {"path", "overview"}, {"is_custom", false}}),
                                 Value(M{{"name", "Dashboard"}, {"icon", "i2"}, {"path", "dashboard"}, {"is_custom", false}}),
                                 Value(M{{"name", "Initiatives"}, {"icon", "i3"}, {"path", "initiative/master"},
                                         {"is_custom", true}})})}});
  }
  void TearDown() override { RemoveApp("ss_pages", "_id", Value(kAppA)); }
};

// A node's id is "SS" and the page's path in capitals: "initiative/master" gives
// "SSINITIATIVE/MASTER", although the page is named Initiatives. The stored icons i1 to i3 are not
// passed on.
TEST_F(AccessPage, NonAdministratorsGetThePagesClosedByLogout) {
  auto b = Login("ann");
  Answer a = Post(b, "/duv-ev/acl/getmenu", Json(M{{"Key", kAppA}}));
  ASSERT_EQ(a.status, 200);
  M r = a.json.AsM();
  ASSERT_EQ(r.GetString("Status"), "OK") << a.body;
  const auto& nodes = r.Get("Data").Items();
  // The arrays below have fixed sizes, so any other number of nodes must end the test before the
  // loop indexes them.
  ASSERT_EQ(nodes.size(), 4u);
  const char* ids[] = {"SSOVERVIEW", "SSDASHBOARD", "SSINITIATIVE/MASTER", "SSLOGOUT"};
  const char* paths[] = {"overview", "dashboard", "initiative/master"};
  // Pages are numbered from 0 in stored order. Logout has the fixed index 99, which keeps it
  // behind them when the nodes are sorted by index.
  const int64_t indexes[] = {0, 1, 2, 99};
  for (size_t i = 0; i < nodes.size(); ++i) {
    M n = nodes[i].AsM();
    EXPECT_EQ(n.GetString("_id"), ids[i]);
    EXPECT_EQ(n.GetInt("index"), indexes[i]);
    EXPECT_EQ(n.GetString("icon"), "");
    EXPECT_TRUE(n.Get("submenu").IsList());
    EXPECT_EQ(n.Get("submenu").Len(), 0u);
    EXPECT_EQ(n.Len(), 6u) << "exactly the six keys of a menu node";
    // Only the three pages carry a sealed key. The logout node has a plain address, checked after
    // the loop, and paths has no fourth entry.
    if (i < 3) {
      const std::string prefix = "/modules/default?key=";
      std::string url = n.GetString("url");
      ASSERT_EQ(url.rfind(prefix, 0), 0u) << url;
      // Sealing the same text twice gives different keys, so the address cannot be compared as
      // text. Opening the key shows the application and the path it stands for.
      auto opened = base_->Open(url.substr(prefix.size()));
      EXPECT_EQ(opened.first, kAppA);
      EXPECT_EQ(opened.second, paths[i]);
    }
  }
  EXPECT_EQ(nodes[0].AsM().GetString("title"), "Overview");
  EXPECT_EQ(nodes[3].AsM().GetString("title"), "Logout");
  EXPECT_EQ(nodes[3].AsM().GetString("url"), "/acl/logout");
}

TEST_F(AccessPage, AdministratorsGetTheAccessControlTreeWhateverTheKey) {
  auto b = Login("vera");
  for (const std::string& key : {kAppA, std::string("no-such-application")}) {
    Answer a = Post(b, "/duv-ev/acl/getmenu", Json(M{{"Key", key}}));
    M r = a.json.AsM();
    ASSERT_EQ(r.GetString("Status"), "OK") << a.body;
    // The tree may be empty and then arrive as null, so both forms are accepted.
    ASSERT_TRUE(r.Get("Data").IsList() || r.Get("Data").IsNil()) << a.body;
    for (const auto& n : r.Get("Data").Items()) EXPECT_NE(n.AsM().GetString("_id"), "SSLOGOUT");
    // The tree is the session's access-control menu, as the top menu gives it.
    Answer top = Post(b, "/duv-ev/acl/getlisttopmenu", "");
    // getmenu wraps the tree in Data while the top menu sends it bare, so the inner value is
    // compared with the whole answer. Both are written out as JSON first, which compares nested
    // nodes in one step.
    EXPECT_EQ(toolkit::Jsonify(r.Get("Data")), toolkit::Jsonify(top.json)) << key;
  }
}

TEST_F(AccessPage, AUserWithoutARoleOfTheCurrentApplicationIsNoAdministrator) {
  auto b = Login("dora");
  // The session's current application decides who counts as administrator, not the key in the
  // body. The body still asks for A, which dora administers, but with B current she gets A's three
  // pages and Logout like any user.
  SetSession(b, "app_id", kAppB);  // dora administers A only
  Answer a = Post(b, "/duv-ev/acl/getmenu", Json(M{{"Key", kAppA}}));
  M r = a.json.AsM();
  ASSERT_EQ(r.GetString("Status"), "OK") << a.body;
  ASSERT_EQ(r.Get("Data").Len(), 4u);
  EXPECT_EQ(r.Get("Data").Items()[3].AsM().GetString("_id"), "SSLOGOUT");
}

TEST_F(AccessPage, MissingPagesOrUnreadableBodiesAnswerNok) {
  auto ann = Login("ann");
  auto dora = Login("dora");
  // The cases cover an application without a page list, empty bodies, a body that is no JSON and a
  // key that is a number. dora's cases show that an administrator's body must be readable too,
  // although its key does not affect the tree. Each failure arrives with HTTP status 200, so a
  // caller has to look at Status.
  struct Case {
    ServerTest::Browser* who;
    std::string body;
  } cases[] = {{&ann, Json(M{{"Key", "5a1b0000000000000000ffff"}})}, {&ann, ""}, {&dora, ""},
               {&ann, "not json"}, {&dora, "{\"Key\": 5}"}};
  for (auto& c : cases) {
    Answer a = Post(*c.who, "/duv-ev/acl/getmenu", c.body);
    ASSERT_EQ(a.status, 200) << c.body;
    EXPECT_EQ(a.json.AsM().GetString("Status"), "NOK") << c.body << " -> " << a.body;
    EXPECT_FALSE(a.json.AsM().GetString("Message").empty());
  }
}

TEST_F(AccessPage, TheMenusNeedASession) {
  // A browser that never logged in. Every route here must send it to the login page instead of
  // answering with an error in JSON.
  ServerTest::Browser stranger;
  for (const char* route : {"/duv-ev/acl/getmenu", "/duv-ev/acl/getsidebarmenu", "/duv-ev/acl/getlisttopmenu",
                            "/duv-ev/acl/default"}) {
    Answer a = Post(stranger, route, Json(M{{"Key", kAppA}}));
    EXPECT_EQ(a.status, 307) << route;
    EXPECT_EQ(a.location, "/duv-ev/acluser/default") << route;
  }
}

TEST_F(AccessPage, SidebarMenuFollowsTheBodyKey) {
  auto b = Login("dora");
  Answer none = Post(b, "/duv-ev/acl/getsidebarmenu", "{}");
  // The raw body is compared to pin an empty list, not null. A missing key and an empty one count
  // as no application chosen, which is no error.
  EXPECT_EQ(none.body, "[]\n");
  Answer empty = Post(b, "/duv-ev/acl/getsidebarmenu", Json(M{{"Key", ""}}));
  EXPECT_EQ(empty.body, "[]\n");
  Answer number = Post(b, "/duv-ev/acl/getsidebarmenu", "{\"Key\": 5}");
  EXPECT_EQ(number.status, 200);
  ASSERT_TRUE(number.json.IsMap()) << number.body;
  // The feed normally answers with a bare list, so a failure can be told apart by its being a map
  // with a Message.
  EXPECT_EQ(number.json.AsM().GetString("Message").rfind("Invalid page key", 0), 0u) << number.body;
  // The key's name is in small letters here and capitalised above: both spellings are read.
  Answer menu = Post(b, "/duv-ev/acl/getsidebarmenu", Json(M{{"key", PageKey(kAppA, "overview")}}));
  ASSERT_TRUE(menu.json.IsList()) << menu.body;
  bool logout = false;
  // This feed names its logout node "SS_LOGOUT", while getmenu uses "SSLOGOUT". Code that looks
  // for the node has to know which feed it came from.
  for (const auto& n : menu.json.Items()) logout = logout || n.AsM().GetString("_id") == "SS_LOGOUT";
  EXPECT_TRUE(logout) << "the application menu ends with its logout node: " << menu.body;
}

TEST_F(AccessPage, SidebarMenuRefusesAKeyOfAnApplicationTheUserHasNoRoleIn) {
  auto b = Login("ann");
  // The key itself is valid and opens. The refusal comes from ann having no role in B, and it is a
  // redirect to the login page, not a message.
  Answer a = Post(b, "/duv-ev/acl/getsidebarmenu", Json(M{{"Key", PageKey(kAppB, "overview")}}));
  EXPECT_EQ(a.status, 307);
  EXPECT_EQ(a.location, "/duv-ev/acluser/default");
}

TEST_F(AccessPage, TopMenuAnswersAFailureAsABareText) {
  // The test needs an account of its own because it deletes it halfway. The first request shows
  // that the menu works while the account exists, so the later failure can only come from the
  // removal.
  AddAccount("acl1gone", {"SS_APP_" + kAppA + "_USER"});
  auto b = Login("acl1gone");
  Answer ok = Post(b, "/duv-ev/acl/getlisttopmenu", "");
  EXPECT_TRUE(ok.json.IsList() || ok.json.IsNil()) << ok.body;
  // The session stays active while its account disappears: the tree cannot be built.
  RemoveAcl("acl_users", "_id", Value("u-acl1gone"));
  Answer failed = Post(b, "/duv-ev/acl/getlisttopmenu", "");
  ASSERT_EQ(failed.status, 200);
  // The failure is a JSON string, neither a map with Status as in getmenu nor one with Message as
  // in the sidebar feed.
  ASSERT_TRUE(failed.json.IsString()) << failed.body;
  EXPECT_FALSE(failed.json.Str().empty());
}

TEST_F(AccessPage, LogoutWithoutASessionRedirectsToThePortalsSignOut) {
  ServerTest::Browser b;
  Answer a = Get(b, "/duv-ev/acl/logout");
  EXPECT_EQ(a.status, 307);
  EXPECT_EQ(a.location, "/main/auth/dologout?Key=DONE");
  EXPECT_EQ(SessionValue(b, "sessionid"), "");
}

TEST_F(AccessPage, LogoutEndsTheSession) {
  auto b = Login("ann");
  // A value cached in the session, set so the test can see that logout clears more than the
  // session id.
  SetSession(b, "app_config", "cached");
  Answer a = Get(b, "/duv-ev/acl/logout");
  EXPECT_EQ(a.status, 307);
  EXPECT_EQ(a.location, "/main/auth/dologout?Key=DONE");
  EXPECT_EQ(SessionValue(b, "sessionid"), "");
  EXPECT_EQ(SessionValue(b, "app_config"), "");
  // The same browser asks again: the redirect shows that the session is really over and not only
  // missing from its own values.
  Answer after = Post(b, "/duv-ev/acl/getmenu", Json(M{{"Key", kAppA}}));
  EXPECT_EQ(after.status, 307);
}

TEST_F(AccessPage, LogoutOfAnExpiredSessionShowsTheFailureAndStillClearsTheSession) {
  auto b = Login("ann");
  std::string sid = SessionValue(b, "sessionid");
  // The id must be present at first, or finding it empty after the logout would prove nothing.
  ASSERT_FALSE(sid.empty());
  SetSession(b, "app_config", "cached");
  // Moves the clock on by 21600, far enough for the session to expire while the browser still
  // holds its id.
  Advance(3 * 7200);
  Answer a = Get(b, "/duv-ev/acl/logout");
  // No redirect this time: the page itself shows the failure. The session values must be cleared
  // all the same, or the browser would keep carrying the expired id.
  EXPECT_EQ(a.status, 200);
  EXPECT_TRUE(a.location.empty());
  EXPECT_NE(a.body.find("logout process found : Session id is expired"), std::string::npos) << a.body;
  EXPECT_EQ(SessionValue(b, "sessionid"), "");
  EXPECT_EQ(SessionValue(b, "app_config"), "");
}

TEST_F(AccessPage, DecryptOpensPageKeysOnly) {
  auto b = Login("vera");
  std::string key = PageKey(kAppA, "overview");
  Answer opened = Post(b, "/duv-ev/acl/dodecrypt", Json(M{{"Text", key}}));
  EXPECT_FALSE(opened.json.AsM().Get("IsError").Bool()) << opened.body;
  // An opened page key reads as the application id, "#" and the page's path, the form that
  // doencrypt takes as input.
  EXPECT_EQ(opened.json.AsM().GetString("Data"), kAppA + "#overview");

  // Six hex digits are only three bytes, too short to be a sealed key. That gives an empty text
  // without an error, while a text that is not hex is an error.
  Answer shortText = Post(b, "/duv-ev/acl/dodecrypt", Json(M{{"Text", "abcdef"}}));
  EXPECT_FALSE(shortText.json.AsM().Get("IsError").Bool()) << shortText.body;
  EXPECT_EQ(shortText.json.AsM().GetString("Data"), "");

  Answer notHex = Post(b, "/duv-ev/acl/dodecrypt", Json(M{{"Text", "zz-not-hex"}}));
  EXPECT_TRUE(notHex.json.AsM().Get("IsError").Bool()) << notHex.body;

  // This text is properly sealed by the application's own cipher, but what it holds is not a page
  // key. The tool must refuse it, and the answer is searched for part of the plain text in case an
  // error message repeats it.
  auto [secret, err] = duvev::helper::Encode("the-directory-bind-password");
  ASSERT_FALSE(err);
  Answer sealedSecret = Post(b, "/duv-ev/acl/dodecrypt", Json(M{{"Text", secret}}));
  EXPECT_TRUE(sealedSecret.json.AsM().Get("IsError").Bool()) << sealedSecret.body;
  EXPECT_EQ(sealedSecret.body.find("bind-password"), std::string::npos);
}

TEST_F(AccessPage, EncryptSealsAPageKeyThatOpens) {
  auto b = Login("vera");
  // The round trip goes through the opener that the pages use, not through dodecrypt, so the key
  // is shown to work as a real page key.
  Answer a = Post(b, "/duv-ev/acl/doencrypt", Json(M{{"Text", kAppB + "#dashboard"}}));
  ASSERT_FALSE(a.json.AsM().Get("IsError").Bool()) << a.body;
  auto opened = base_->Open(a.json.AsM().GetString("Data"));
  EXPECT_EQ(opened.first, kAppB);
  EXPECT_EQ(opened.second, "dashboard");
  Answer again = Post(b, "/duv-ev/acl/doencrypt", Json(M{{"Text", kAppB + "#dashboard"}}));
  EXPECT_NE(again.json.AsM().GetString("Data"), a.json.AsM().GetString("Data")) << "a fresh nonce each time";
}

TEST_F(AccessPage, PageKeyToolsRefuseNonAdministrators) {
  // An application's administrator is none of duv-ev's: sealing a key of B with no key, or with A's,
  // is refused as it is to a user.
  for (const char* who : {"ann", "dora"}) {
    auto b = Login(who);
    for (const char* route : {"/duv-ev/acl/doencrypt", "/duv-ev/acl/dodecrypt"}) {
      for (const std::string& query : {std::string(), "?key=" + PageKey(kAppA, "acl")}) {
        // The text is not hex, so dodecrypt would have cause to complain about it. Expecting
        // "Access denied" on both routes pins that the missing right is what gets answered,
        // whatever the text is.
        Answer a = Post(b, route + query, Json(M{{"Text", kAppB + "#dashboard"}}));
        ASSERT_EQ(a.status, 200) << route;
        EXPECT_TRUE(a.json.AsM().Get("IsError").Bool()) << who << route << query;
        EXPECT_EQ(a.json.AsM().GetString("Message"), "Access denied") << who << route << query;
        EXPECT_TRUE(a.json.AsM().Get("Data").IsNil()) << route;
      }
    }
  }
}

TEST_F(AccessPage, DefaultRendersTheSixSectionsInOrderInsideTheLayout) {
  auto b = Login("dora");
  Answer a = Get(b, "/duv-ev/acl/default?key=" + PageKey(kAppA, "acl"));
  ASSERT_EQ(a.status, 200) << a.body;
  size_t last = 0;
  for (const char* id : {"um-section", "role-management", "menu-management", "la-section", "uat-section", "aud-section"}) {
    size_t at = a.body.find(std::string("id=\"") + id + "\"");
    ASSERT_NE(at, std::string::npos) << id;
    // Each section must start behind the one found before it, so a swapped pair fails at the
    // second of the two. The search includes the quotes around the id, which keeps a longer id
    // from matching.
    EXPECT_GT(at, last) << id << " comes after the section before it";
    last = at;
  }
  EXPECT_NE(a.body.find("id=\"sidebar\""), std::string::npos) << "the layout's sidebar";
}

TEST_F(AccessPage, DefaultGivesThePageTheUsersRights) {
  // The role gets a single right, reading the configuration. One attribute that must be true and
  // one that must be false then show that the page reflects the stored rights and not a fixed
  // value.
  const std::string role = "SS_APP_" + kAppA + "_ACL1PAGEREADER";
  AddAccount("acl1pagereader", {role});
  InsertAcl("acl_accessibility",
            RightRow("acl1-page-conf", role, "SS_APP_" + kAppA + "_CONFIGURATION", "Configuration", Flags({"read"})));
  auto b = Login("acl1pagereader");
  Answer a = Get(b, "/duv-ev/acl/default?key=" + PageKey(kAppA, "acl"));
  EXPECT_NE(a.body.find("data-config-read=\"true\""), std::string::npos);
  EXPECT_NE(a.body.find("data-role-read=\"false\""), std::string::npos);
  // The checks above are of the kind that lets the test go on after a failure, so these removals
  // are reached and the role and account do not stay behind for other tests.
  RemoveAcl("acl_accessibility", "_id", Value("acl1-page-conf"));
  RemoveAcl("acl_users", "_id", Value("u-acl1pagereader"));
}

// The comparison respects case, and an empty list contains nothing.
TEST(StringInSlice, MatchesExactly) {
  EXPECT_TRUE(AclAccessHandlers::stringInSlice("abc", {"ABC", "abc"}));
  EXPECT_FALSE(AclAccessHandlers::stringInSlice("abc", {"ABC"}));
  EXPECT_FALSE(AclAccessHandlers::stringInSlice("abc", {}));
}

}  // namespace
}  // namespace duvev_acl_test

namespace duvev_acl_test {
namespace {

// A file that cannot be opened gives an empty text and no error, so the test below can use a
// non-empty result as proof that the asset exists.
std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// The access page loads the shared script, the style and the section scripts as assets of the
// application (the browser test sees them served and working), and carries no second copy of the
// shared script.
TEST_F(AccessPage, ThePageLoadsItsScriptsAndStyleAsAssets) {
  auto b = Login("dora");
  Answer page = Get(b, "/duv-ev/acl/default?key=" + PageKey(kAppA, "acl"));
  ASSERT_EQ(page.status, 200) << page.body;
  // The source tree's root is set by the build, so the files are found whatever folder the test
  // runs in.
  std::string root = PXQ_ACL_SOURCE_DIR;
  for (const char* asset : {"shared/css/duvev.css", "shared/js/duvev.js", "shared/js/acl_menu_management.js",
                            "shared/js/acl_role_management.js"}) {
    const std::string url = std::string("/duv-ev/static/") + asset;
    // The quotes belong to the search: the address must be the complete attribute value, with
    // nothing added before or after it.
    EXPECT_NE(page.body.find("\"" + url + "\""), std::string::npos) << url << " is loaded by the page";
    EXPECT_FALSE(ReadText(root + "/webapp/apps/duv-ev/assets/" + asset).empty()) << asset << " exists";
  }
  EXPECT_EQ(page.body.find("window.DuvEv ="), std::string::npos) << "the shared script is not copied into the page";
  // The layout's script comes before the sections that use it.
  EXPECT_LT(page.body.find("shared/js/duvev.js"), page.body.find("shared/js/acl_menu_management.js"));
}

}  // namespace
}  // namespace duvev_acl_test
