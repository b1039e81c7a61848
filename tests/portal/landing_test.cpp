// Where a login and the landing page send the user: the target table, internal links, hand-over links
// with the sealed user name, and the public lists.
#include <gtest/gtest.h>

#include <regex>

#include "apps/main/controllers/landing.h"
#include "portal/fixture.h"
#include "toolkit/convert.h"
#include "toolkit/sealing.h"

namespace portaltest {
namespace {

using portal::ApplicationModel;

// The table fixes the order of preference. A single internal or external application is index 0.
// Of two, the one not typed internal wins, so {in, ex} gives 1 and {ex, in} gives 0, while two
// internal ones give the first. -1 means no target: no application, two that are not internal, or
// three.
TEST(Target, Table) {
  ApplicationModel in = App("a", "internal", "/a/"), ex = App("b", "external", "/b", "https://b"),
                   other = App("c", "", "c");
  struct Case {
    std::vector<ApplicationModel> apps;
    int target;
  };
  const std::vector<Case> cases = {
      {{}, -1},           {{in}, 0},           {{ex}, 0},           {{in, in}, 0},      {{ex, in}, 0},
      {{in, ex}, 1},      {{in, other}, 1},    {{ex, ex}, -1},      {{other, ex}, -1},  {{in, in, in}, -1},
  };
  for (size_t i = 0; i < cases.size(); ++i) EXPECT_EQ(portal::ChooseLandingTarget(cases[i].apps), cases[i].target) << i;
}

// Blanks around the address and its trailing slash are dropped, and a missing leading slash is
// added. An id with a # is split: duv-ev#APP7 with dashboard becomes /duv-ev/dashboard?app=APP7,
// and a third part such as #x is ignored.
TEST(Target, InternalLinks) {
  EXPECT_EQ(portal::InternalLink(App("web-cb", "internal", "/dashboard/default/")), "/web-cb/dashboard/default");
  EXPECT_EQ(portal::InternalLink(App("web-cb", "internal", "  /dashboard/default/ ")), "/web-cb/dashboard/default");
  EXPECT_EQ(portal::InternalLink(App("duv-ev#APP7", "", "dashboard")), "/duv-ev/dashboard?app=APP7");
  EXPECT_EQ(portal::InternalLink(App("duv-ev#APP7#x", "internal", "/d/")), "/duv-ev/d?app=APP7");
}

TEST(Target, HandOverLinksAndKeySizes) {
  ApplicationModel ex = App("duv-ev#APP7", "external", "/start", "https://h.example:8443");
  auto [link, err] = portal::ApplicationLink(ex, "ann", kAccessKey);
  ASSERT_FALSE(err);
  const std::string prefix = "https://h.example:8443/start?Key=";
  ASSERT_EQ(link.rfind(prefix, 0), 0u) << link;
  std::string key = link.substr(prefix.size());
  // The name takes two hex digits per byte and the other 56 digits do not depend on it, so ann
  // gives 62.
  EXPECT_TRUE(std::regex_match(key, std::regex("[0-9a-f]{62}")));  // 24 + 2*3 + 32
  EXPECT_EQ(toolkit::DecryptAES(key, kAccessKey).first, "ann");
  // Sealing the same name twice gives different text, so a link has to be checked by decrypting
  // it, not by comparing it with an expected one.
  EXPECT_NE(portal::ApplicationLink(ex, "ann", kAccessKey).first, link);
  // The key's length decides: 24 and 32 bytes are accepted, the 9 bytes of short-key come back as
  // an error in the second member of the pair.
  for (const std::string& k : {std::string(24, 'k'), std::string(32, 'k')})
    EXPECT_FALSE(portal::HandOverKey("ann", k).second) << k.size();
  EXPECT_TRUE(portal::HandOverKey("ann", "short-key").second);
}

// Logs a user of the given applications in and answers the login's redirect and the landing page's.
struct Landing {
  std::string loginRedirect;
  Response page;
};
// Stores the applications in the given order, a group that opens exactly these, and a user in that
// group alone. The group's name is derived from the user's, so calls for different users do not
// share one. The status is checked with EXPECT because gtest's ASSERT macros cannot be used in a
// function that returns a value.
Landing LoginWith(const std::string& user, const std::vector<ApplicationModel>& apps) {
  Clear("applications");
  std::vector<std::string> ids;
  for (const auto& a : apps) {
    AddApplication(a);
    ids.push_back(a.ID);
  }
  AddGroup("LAND_" + user, "Landing", ids);
  AddUser(user, "land-pw", {"LAND_" + user});
  Browser b;
  Response r = b.Login(user, "land-pw");
  EXPECT_EQ(r.json.GetString("Status"), "OK") << r.body;
  auto [v, err] = r.json.PathGet("Data.redirect");
  // The same browser asks for the page, so the request belongs to the session the login just made.
  // A redirect is returned as it is and not followed, which lets the tests read its status and
  // location.
  Landing out{toolkit::ToString(v), b.Get("/main/dashboard/index")};
  return out;
}

TEST(Landing, OneOrTwoApplicationsHandTheUserOver) {
  Landing one = LoginWith("land-one", {App("duv-ev", "internal", "/dashboard/index/")});
  EXPECT_EQ(one.loginRedirect, "/duv-ev/dashboard/index");
  EXPECT_EQ(one.page.status, 307);
  EXPECT_EQ(one.page.location, "/duv-ev/dashboard/index");

  // The second application has no type and therefore wins over the internal one, index 1 as in the
  // table test. Its id supplies the app parameter.
  Landing hosted = LoginWith("land-hosted", {App("web-cb", "internal", "/x/"), App("duv-ev#APP7", "", "dashboard")});
  EXPECT_EQ(hosted.loginRedirect, "/duv-ev/dashboard?app=APP7");
  EXPECT_EQ(hosted.page.location, "/duv-ev/dashboard?app=APP7");

  Landing ext = LoginWith("land-ext", {App("outside", "external", "/start", "https://o.example")});
  const std::string prefix = "https://o.example/start?Key=";
  ASSERT_EQ(ext.loginRedirect.rfind(prefix, 0), 0u) << ext.loginRedirect;
  EXPECT_EQ(toolkit::DecryptAES(ext.loginRedirect.substr(prefix.size()), kAccessKey).first, "land-ext");
  ASSERT_EQ(ext.page.location.rfind(prefix, 0), 0u);
  // Login and landing page each seal the name anew, so the two links differ while both decrypt to
  // the same user.
  EXPECT_NE(ext.page.location, ext.loginRedirect);
  EXPECT_EQ(toolkit::DecryptAES(ext.page.location.substr(prefix.size()), kAccessKey).first, "land-ext");
}

TEST(Landing, ThreeApplicationsShowThePage) {
  Landing three = LoginWith("land-three", {App("web-cb", "internal", "/a/"), App("duv-ev", "internal", "/b/"),
                                           App("outside", "external", "/start", "https://o.example")});
  // Three applications give no single target, so the login already points to the landing page,
  // which then renders instead of redirecting.
  EXPECT_EQ(three.loginRedirect, "/main/dashboard/index");
  EXPECT_EQ(three.page.status, 200);
  EXPECT_NE(three.page.body.find("My applications"), std::string::npos);

  Landing twoOutside = LoginWith("land-two-ext", {App("o1", "external", "/1", "https://o1.example"),
                                                  App("o2", "external", "/2", "https://o2.example")});
  EXPECT_EQ(twoOutside.page.status, 200);
  Clear("applications");
}

// The landing page's applications are kept between requests while their rows are unchanged: every
// change of the applications, of a group's applications or of the user's groups, through the routes or
// straight into the store, decides the next landing; an administrator's landing follows the
// applications alone.
TEST(Landing, TheLandingFollowsEveryChangeOfTheApplicationsGroupsAndUsers) {
  Clear("applications");
  AddApplication(App("web-cb", "internal", "/a/"));
  AddGroup("LAND_ONE", "Landing follow one", {"web-cb"});
  AddGroup("LAND_THREE", "Landing follow three", {"web-cb", "duv-ev", "outside"});
  std::string id = AddUser("land-follow", "land-pw", {"LAND_ONE"});
  Browser user;
  ASSERT_EQ(user.Login("land-follow", "land-pw").json.GetString("Status"), "OK");
  Browser admin = AdminBrowser();
  // Folds a landing into one text: the target address for a redirect, otherwise the status, so 200
  // stands for the rendered page.
  auto landing = [](Browser& b) {
    Response r = b.Get("/main/dashboard/index");
    return r.status == 307 ? r.location : std::to_string(r.status);
  };
  EXPECT_EQ(landing(user), "/web-cb/a");
  EXPECT_EQ(landing(user), "/web-cb/a") << "unchanged rows land alike";
  EXPECT_EQ(landing(admin), "/web-cb/a");

  // Two more applications: the group of the user still opens one, the administrator sees them all.
  AddApplication(App("duv-ev", "internal", "/b/"));
  AddApplication(App("outside", "external", "/start", "https://o.example"));
  EXPECT_EQ(landing(user), "/web-cb/a");
  EXPECT_EQ(landing(admin), "200");

  // The user's groups changed straight in the store: three applications show the page.
  ASSERT_FALSE(Conn()->NewQuery()->From("acl_users")->Where(dalven::Eq("_id", id))->Update()->Exec(
      toolkit::M{{"data", toolkit::Value(toolkit::M{{"groups", toolkit::Value(toolkit::List{toolkit::Value("LAND_THREE")})}})}}));
  // The user has not logged in again, so the groups put into the session at login cannot be what
  // decides here.
  EXPECT_EQ(landing(user), "200");

  // The group's applications changed: one internal application hands the user over again.
  AddGroup("LAND_THREE", "Landing follow three", {"duv-ev"});
  EXPECT_EQ(landing(user), "/duv-ev/b");

  // An application's landing address changed straight in the store.
  ASSERT_FALSE(Conn()->NewQuery()->From("applications")->Where(dalven::Eq("_id", "duv-ev"))->Update()->Exec(
      toolkit::M{{"data", toolkit::Value(toolkit::M{{"LandingURL", toolkit::Value("/c/")}})}}));
  EXPECT_EQ(landing(user), "/duv-ev/c");

  Clear("applications");
  // LAND_THREE still names duv-ev, but an id without a stored application opens nothing, so no
  // target is left.
  EXPECT_EQ(landing(user), "200");
  EXPECT_EQ(landing(admin), "200");
}

TEST(PublicLists, ApplicationsWithHandOverLinks) {
  Clear("applications");
  AddApplication(App("web-cb", "internal", "/a/"));
  AddApplication(App("outside", "external", "/start", "https://o.example"));
  AddApplication(App("duv-ev", "internal", "/b/"));
  AddGroup("PUB_G", "Public", {"web-cb", "outside", "duv-ev"});
  AddUser("pub-user", "pub-pw", {"PUB_G"});
  Browser b;
  Response none = b.Post("/main/public/getapplication", "{}");
  EXPECT_EQ(none.json.GetString("Status"), "NOK") << none.body;

  ASSERT_EQ(b.Login("pub-user", "pub-pw").json.GetString("Status"), "OK");
  Response r = b.Post("/main/public/getapplication", "{}");
  ASSERT_EQ(r.json.GetString("Status"), "OK") << r.body;
  auto items = r.json.Get("Data").Items();
  ASSERT_EQ(items.size(), 3u);
  // An internal application's address is listed as stored, trailing slash included, while the
  // outside one below is replaced by a sealed link.
  EXPECT_EQ(items[0].AsM().GetString("LandingURL"), "/a/");
  std::string handOver = items[1].AsM().GetString("LandingURL");
  ASSERT_EQ(handOver.rfind("https://o.example/start?Key=", 0), 0u) << handOver;
  // 28 is the length of the prefix checked just above: 17 for scheme and host, 6 for the path, 5
  // for ?Key=.
  EXPECT_EQ(toolkit::DecryptAES(handOver.substr(28), kAccessKey).first, "pub-user");

  Response menu = b.Post("/main/public/getaccessmenu", "{\"ApplicationID\":\"no-items\"}");
  EXPECT_EQ(menu.json.GetString("Status"), "OK") << menu.body;
  // An application without menu items answers with an empty list, not an error; a body that is not
  // JSON is refused.
  EXPECT_EQ(menu.json.Get("Data").Len(), 0u);
  Response badMenu = b.Post("/main/public/getaccessmenu", "not json");
  EXPECT_EQ(badMenu.json.GetString("Status"), "NOK");
  Clear("applications");
}

}  // namespace
}  // namespace portaltest
