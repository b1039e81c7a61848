// rud-ev's top menu over HTTP, with session values as the portal's login writes them: "Back To Home",
// the productivity entries and their sealed hand-over links.
#include <gtest/gtest.h>

#include <vector>

#include "acl/v1/acl.h"
#include "rudev_controllers/fixture.h"
#include "toolkit/convert.h"
#include "toolkit/sealing.h"

namespace rudev_controllers_test {
namespace {

using toolkit::M;
using toolkit::Value;

// Sixteen bytes, a length AES accepts as a key. The tests store this text in the session as
// "access_key", and Opened reads the links back with it.
const std::string kKey = "0123456789abcdef";
const std::string kMenu = "/rud-ev/acluser/getlisttopmenu";

// The account "mia" has one role that grants four menu entries. The rows stay the same from test
// to test; what changes is the session, whose keys a test sets on its own browser before it reads
// the menu.
class TopMenuTest : public ServerTest {
 protected:
  static void SetUpTestSuite() {
    ServerTest::SetUpTestSuite();
    // The suite set-up can run again in one process, for example with --gtest_repeat. The flag
    // keeps the rows below, which have fixed ids, from being inserted twice.
    static bool seeded = false;
    if (seeded) return;
    seeded = true;
    toolkit::List grants;
    for (const char* id : {"RBDASHBOARD", "RBGROUPPRODUCTIVITY", "RBSCORECARD", "RBSCORECARDSUB"})
      grants.push_back(Value(M{{"accessid", id}, {"accessvalue", int64_t{1}}}));
    InsertAcl("acl_groups", M{{"_id", "RB_MENU"}, {"id", "RB_MENU"}, {"title", "menu"}, {"enable", true},
                              {"applications", Value(toolkit::List{Value("rud-ev")})}, {"grants", Value(grants)}});
    AddAccount("mia", {"RB_MENU"});
    // The stored icon differs from the "fa fa-home" the menu must answer, so a menu that passed
    // the stored icon through would fail. The "x" and "y" below work the same way.
    Item("RBDASHBOARD", "Dashboard", "fa fa-stored", "", "/dashboard/default", 1);
    Item("RBGROUPPRODUCTIVITY", "Group Productivity", "x", "", "/productivity/default", 2);
    Item("RBSCORECARD", "Scorecard", "y", "", "/scorecard/default", 3);
    // The parent id puts this entry under "RBSCORECARD": it is expected in that entry's "submenu"
    // and not among the top entries.
    Item("RBSCORECARDSUB", "Sub page", "fa fa-sub", "RBSCORECARD", "/scorecard/sub", 1);
  }
  static void Item(const std::string& id, const std::string& title, const std::string& icon, const std::string& parent,
                   const std::string& url, int64_t index) {
    InsertAcl("acl_access", M{{"_id", id}, {"id", id}, {"title", title}, {"category", int64_t{2}}, {"icon", icon},
                              {"parentid", parent}, {"url", url}, {"index", index}, {"enable", true},
                              {"application", "rud-ev"}});
  }
  void SetUp() override {
    ServerTest::SetUp();
    ASSERT_FALSE(acl::v1::SetDb(acl_));
  }

  // The function returns a value, so it cannot use ASSERT. An answer that is not a list is
  // recorded as a failure and gives an empty vector, which is why several tests check the size or
  // the ids before they index.
  static std::vector<M> Menu(Browser& b) {
    Answer a = Get(b, kMenu);
    EXPECT_EQ(a.status, 200) << a.body;
    std::vector<M> out;
    if (!a.json.IsList()) {
      ADD_FAILURE() << a.body;
      return out;
    }
    for (const auto& v : a.json.Items()) out.push_back(v.AsM());
    return out;
  }
  // Reads the top level alone; ids inside a "submenu" are not collected. The order is that of the
  // answer, so comparing the result also checks the sorting.
  static std::vector<std::string> Ids(const std::vector<M>& menu) {
    std::vector<std::string> ids;
    for (const auto& m : menu) ids.push_back(m.GetString("_id"));
    return ids;
  }
  static void Apps(Browser& b, const std::string& json) { SetSessionJson(b, "internalapp_list", json); }
  // The sealed part of an entry's link, opened with the test's key.
  static std::string Opened(const M& entry) {
    std::string url = entry.GetString("url");
    size_t at = url.find("?Key=");
    EXPECT_NE(at, std::string::npos) << url;
    // "?Key=" has five characters, so at + 5 is the first sealed one. The rest of the link is
    // decrypted as it stands, with no URL decoding in between.
    auto [text, err] = toolkit::DecryptAES(url.substr(at + 5), kKey);
    EXPECT_FALSE(err) << err.Text();
    return text;
  }
};

TEST_F(TopMenuTest, BackToHomeOnlyForAUserOfSeveralApplicationsAndFirst) {
  Browser b = Login("mia");
  std::vector<M> plain = Menu(b);
  // "RBGROUPPRODUCTIVITY" is granted to the role but absent, because this session has no
  // "apply_internalapp".
  EXPECT_EQ(Ids(plain), (std::vector<std::string>{"RBDASHBOARD", "RBSCORECARD"}));

  SetSessionJson(b, "multipleapplication", "true");
  std::vector<M> multi = Menu(b);
  ASSERT_EQ(Ids(multi), (std::vector<std::string>{"BACKTOHOME", "RBDASHBOARD", "RBSCORECARD"}));
  const M& home = multi.front();
  EXPECT_EQ(home.GetString("title"), "Back To Home");
  EXPECT_EQ(home.GetString("url"), "/");
  EXPECT_EQ(home.GetString("icon"), "fa fa-arrow-left");
  // Index 0 lies below the seeded indexes 1 to 3, in keeping with the entry's first place.
  EXPECT_EQ(home.Get("index").Int(), 0);
  EXPECT_FALSE(home.Has("submenu"));
}

TEST_F(TopMenuTest, IconsFromTheTitleOnTopItemsOnly) {
  Browser b = Login("mia");
  std::vector<M> menu = Menu(b);
  ASSERT_EQ(menu.size(), 2u);
  EXPECT_EQ(menu[0].GetString("icon"), "fa fa-home");
  // The expected icon comes from the controller's own title lookup, so this checks that the lookup
  // is applied and not which icon it picks. The sub entry below keeps its stored icon.
  EXPECT_EQ(menu[1].GetString("icon"), rudev::controllers::BaseController::GetMenuIcon("Scorecard"));
  auto sub = menu[1].Get("submenu").Items();
  ASSERT_EQ(sub.size(), 1u);
  EXPECT_EQ(sub[0].AsM().GetString("icon"), "fa fa-sub");
}

TEST_F(TopMenuTest, ProductivityItemsDroppedOrKeptWithoutALink) {
  Browser b = Login("mia");
  SetSessionJson(b, "apply_internalapp", "false");
  // An application is listed here although the switch is "false": the list alone must not bring
  // the productivity entry back.
  Apps(b, R"([{"Host":"http://prod","LandingURL":"/landing"}])");
  for (const auto& m : Menu(b)) {
    EXPECT_EQ(m.GetString("_id").find("GROUPPRODUCTIVITY"), std::string::npos);
    EXPECT_FALSE(m.Has("internalapp"));
  }
  EXPECT_EQ(Menu(b)[0].GetString("url"), "/dashboard/default");

  SetSessionJson(b, "apply_internalapp", "true");
  SetSession(b, "access_key", kKey);
  // With the switch on but no application to link to, the entry stays and keeps its stored
  // address, without the "internalapp" mark.
  Apps(b, "[]");
  std::vector<M> kept = Menu(b);
  ASSERT_EQ(Ids(kept), (std::vector<std::string>{"RBDASHBOARD", "RBGROUPPRODUCTIVITY", "RBSCORECARD"}));
  EXPECT_EQ(kept[1].GetString("url"), "/productivity/default");
  EXPECT_FALSE(kept[1].Has("internalapp"));
}

TEST_F(TopMenuTest, TheHandOverLinkOpensToTheUserAndTheMenu) {
  Browser b = Login("mia");
  SetSessionJson(b, "multipleapplication", "true");
  SetSessionJson(b, "apply_internalapp", "true");
  SetSession(b, "access_key", kKey);
  Apps(b, R"([{"Host":"http://first","LandingURL":"/one"},{"Host":"http://prod","LandingURL":"/landing"}])");
  std::vector<M> one = Menu(b), two = Menu(b);
  ASSERT_EQ(Ids(one), (std::vector<std::string>{"BACKTOHOME", "RBDASHBOARD", "RBGROUPPRODUCTIVITY", "RBSCORECARD"}));
  const M& link = one[2];
  EXPECT_TRUE(link.Get("internalapp").Bool());
  EXPECT_EQ(link.GetString("landingurl"), link.GetString("url"));
  EXPECT_EQ(link.GetString("url").rfind("http://prod/landing?Key=", 0), 0u) << link.GetString("url");
  // Two reads of the same menu seal the same text into different links. A link therefore cannot be
  // compared with a fixed string; both are opened and their text is compared.
  EXPECT_NE(link.GetString("url"), two[2].GetString("url"));
  // The sealed text has three parts split by "#quenmar#": the user, the menu and a closing name.
  // Menu entries are joined by "|" and hold id;title;url;icon. The productivity entry appears with
  // its stored address, not with the link being built, and the sub page is left out.
  const std::string want =
      "mia#quenmar#BACKTOHOME;Back To Home;/;fa fa-arrow-left|RBDASHBOARD;Dashboard;/dashboard/default;fa fa-home|"
      "RBGROUPPRODUCTIVITY;Group Productivity;/productivity/default;" +
      one[2].GetString("icon") + "|RBSCORECARD;Scorecard;/scorecard/default;" + one[3].GetString("icon") +
      "#quenmar#Retail Banking";
  EXPECT_EQ(Opened(link), want);
  EXPECT_EQ(Opened(two[2]), want);
  EXPECT_FALSE(one[1].Has("internalapp"));
}

TEST_F(TopMenuTest, ARetailOnlyLoginSealsNoUser) {
  Browser b = RetailLogin("mia");
  SetSessionJson(b, "userid", "null");  // the retail login writes none; the probe's is taken away
  SetSessionJson(b, "apply_internalapp", "true");
  SetSession(b, "access_key", kKey);
  Apps(b, R"([{"Host":"http://prod","LandingURL":"/landing"}])");
  std::vector<M> menu = Menu(b);
  // Three entries, since "multipleapplication" is not set and no "BACKTOHOME" comes first. The
  // productivity entry is therefore at index 1 here, not 2.
  ASSERT_EQ(menu.size(), 3u);
  // The text begins with the separator itself, so the user part is empty while the menu part
  // follows as usual.
  EXPECT_EQ(Opened(menu[1]).rfind("#quenmar#RBDASHBOARD;", 0), 0u);
}

TEST_F(TopMenuTest, AKeyThatCannotSealGivesAnEmptyKeyAndOneLineWithoutIt) {
  Browser b = Login("mia");
  SetSessionJson(b, "apply_internalapp", "true");
  const std::string badKey = "short-key-secret";
  // The base text has 16 characters and the added "x" makes 17, which is no AES key length, so
  // sealing fails. Searching the log for the 16 characters also finds the full key.
  SetSession(b, "access_key", badKey + "x");
  Apps(b, R"([{"Host":"http://prod","LandingURL":"/landing"}])");
  Capture err(2);
  std::vector<M> menu = Menu(b);
  std::string logged = err.Stop();
  ASSERT_EQ(menu.size(), 3u);
  EXPECT_EQ(menu[1].GetString("url"), "http://prod/landing?Key=");
  EXPECT_NE(logged.find("hand-over"), std::string::npos) << logged;
  EXPECT_EQ(logged.find(badKey), std::string::npos) << logged;
  // The separator occurs in the text to be sealed, so its absence shows that the plain text did
  // not reach the log either.
  EXPECT_EQ(logged.find("#quenmar#"), std::string::npos) << logged;
}

TEST_F(TopMenuTest, WithoutASessionNoMenuIsRead) {
  Browser b;
  // Menu would demand status 200 and a list, so the request is made directly. The expected 307 is
  // a temporary redirect.
  Answer a = Get(b, kMenu);
  EXPECT_EQ(a.status, 307);
}

}  // namespace
}  // namespace rudev_controllers_test
