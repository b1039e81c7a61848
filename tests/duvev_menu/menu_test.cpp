// The application menu: entries of the role's granted items, framing entries, landing mark, hand-over
// links and their sealed text, icons and the url lookup.
#include <gtest/gtest.h>

#include <set>

#include "apps/duv-ev/controllers/base/base_controller.h"
#include "apps/duv-ev/controllers/base/base_menu_handover.h"
#include "menu_support.h"
#include "toolkit/convert.h"
#include "toolkit/sealing.h"

namespace duvev_menu_test {
namespace {

using duvev::controllers::BaseController;
using toolkit::M;
using toolkit::Value;

// AddItem takes the application id from between "SS_APP_" and the next underscore of an item id,
// so an application id must not contain an underscore.
const std::string kApp = "6d656e750000000000000001";  // pages, categories, order and landing
const std::string kRole = "SS_APP_" + kApp + "_MENU";
const std::string kHandApp = "6d656e750000000000000002";  // hand-over links
const std::string kHandRole = "SS_APP_" + kHandApp + "_GP";
// The item the tests expect to become a hand-over link. Its id carries the application id, so
// AddItem can derive the owner from it.
const std::string kGP = "SS_APP_" + kHandApp + "_GROUPPRODUCTIVITY";
// Sixteen characters, a key length AES accepts; the tests of an unusable key use ten characters
// instead.
const std::string kKey = "0123456789abcdef";

std::string Page(const std::string& name) { return "SS_APP_" + kApp + "_" + name; }

class MenuTest : public MenuSuite {
 protected:
  // The static flag keeps the rows from being inserted again, under the same ids, if the suite's
  // set-up runs more than once in a process.
  static void SetUpTestSuite() {
    MenuSuite::SetUpTestSuite();
    static bool seeded = false;
    if (seeded) return;
    seeded = true;
    // kApp: three enabled pages, a child of the second, a disabled page, a page of another category and
    // an enabled page the role is not granted.
    AddItem(Page("HOME"), "Dashboard", "/dashboard/default", 1);
    AddItem(Page("SCORE"), "Scorecard & Initiatives", "/scorecard/default", 2);
    AddItem(Page("REPORTS"), "Reports", "/reports/default", 3);
    // Index 0 is lower than that of every top-level page here, yet the child is expected after
    // them, so the order test shows that having a parent outweighs the index.
    AddItem(Page("CHILD"), "Child Page", "/child/default", 0, 2, true, Page("SCORE"));
    AddItem(Page("OFF"), "Disabled", "/off/default", 4, 2, false);
    // Category 1 instead of the default 2 is the only thing that keeps this enabled, granted item
    // out of the menu.
    AddItem(Page("TAB"), "A Tab", "/tab/default", 5, 1);
    AddItem(Page("NOTGRANTED"), "Other", "/other/default", 6);
    // The grants are listed in another order than the indexes, so a menu that merely followed the
    // grants would fail the order test.
    AddRole(kRole, {Page("REPORTS"), Page("HOME"), Page("SCORE"), Page("CHILD"), Page("OFF"), Page("TAB")});
    // Rights rows: the child's landing row names its parent; of the two landing rows the later wins.
    AddRight("r1", kRole, Page("HOME"), "", true);
    AddRight("r2", kRole, Page("CHILD"), Page("SCORE"), true);
    AddRight("r3", kRole, Page("REPORTS"), "", false);
    AddAccount("mona", {kRole});

    // kHandApp: one page, one hand-over item.
    AddItem("P1", "Home Page", "/dashboard/default", 1, 2, true, "", "duv-ev#" + kHandApp);
    AddItem(kGP, "Group Productivity", "/gp/open", 2);
    AddRole(kHandRole, {"P1", kGP});
    AddAccount("gina", {kHandRole});
    // The Name stored here is the text that closes the sealed hand-over text, "Ops".
    InsertAcl("applications", M{{"_id", "duv-ev#" + kHandApp}, {"id", "duv-ev#" + kHandApp}, {"Name", "Ops"}});
  }
};

TEST_F(MenuTest, PagesOfTheRoleInOrderFramedByLogout) {
  Browser b = Login("mona");
  std::vector<M> menu = Menu(b, kApp);
  // items without a parent first by index, then the children; disabled, other-category and ungranted
  // items left out
  EXPECT_EQ(Ids(menu), (std::vector<std::string>{Page("HOME"), Page("SCORE"), Page("REPORTS"), Page("CHILD"),
                                                 "SS_LOGOUT"}));
  // Fatal on a wrong size, because the fixed positions below would otherwise read past the end.
  ASSERT_EQ(menu.size(), 5u);

  const M& home = menu[0];
  EXPECT_EQ(home.GetString("title"), "Dashboard");
  EXPECT_EQ(home.GetString("url"), "/dashboard/default");
  EXPECT_EQ(home.GetString("icon"), "fa fa-home");
  EXPECT_EQ(toolkit::ToInt(home.Get("index")), 1);
  EXPECT_EQ(home.GetString("path"), Page("HOME"));
  // Find tells an absent key from an empty value: a page entry has to carry "host" even when it is
  // empty, while the logout entry below has no such key.
  ASSERT_NE(home.Find("host"), nullptr);
  EXPECT_EQ(home.GetString("host"), "");
  ASSERT_NE(home.Find("internalapp"), nullptr);
  EXPECT_FALSE(home.Find("internalapp")->Bool());
  EXPECT_EQ(home.Find("landingurl"), nullptr);
  ASSERT_NE(home.Find("submenu"), nullptr);
  EXPECT_TRUE(home.Find("submenu")->IsList());
  EXPECT_TRUE(home.Find("submenu")->Items().empty());
  EXPECT_EQ(menu[1].GetString("icon"), "fa fa-area-chart");
  EXPECT_EQ(menu[2].GetString("icon"), "fa fa-file-text-o");

  // The logout entry is not a stored item: it has no host, path or internalapp key, but it does
  // carry a landing mark set to false, so a reader can expect that key on both kinds of entry.
  const M& logout = menu.back();
  EXPECT_EQ(logout.GetString("title"), "Logout");
  EXPECT_EQ(logout.GetString("url"), "/acl/logout");
  EXPECT_EQ(logout.GetString("icon"), "fa fa-sign-out");
  EXPECT_EQ(toolkit::ToInt(logout.Get("index")), 99);
  EXPECT_EQ(logout.Find("host"), nullptr);
  EXPECT_EQ(logout.Find("path"), nullptr);
  EXPECT_EQ(logout.Find("internalapp"), nullptr);
  ASSERT_NE(logout.Find("islandingpage"), nullptr);
  EXPECT_FALSE(logout.Find("islandingpage")->Bool());
}

// A grant of another application's item (web-cb's initiative register, a page of another hosted
// application) neither shows it in the menu nor makes it the landing page that the dashboard sends to.
TEST_F(MenuTest, ItemsOfOtherApplicationsStayOutOfTheMenu) {
  const std::string role = "SS_APP_" + kApp + "_CROSS";
  const std::string other = "SS_APP_" + kHandApp + "_ELSEWHERE";
  // Both foreign items have index 0 and would come before the home page if they were let in. The
  // first names its application outright, the second gets kHandApp's from its id.
  AddItem("CROSSINITIATIVE", "Initiatives", "/web-cb/initiative/default", 0, 2, true, "", "web-cb");
  AddItem(other, "Elsewhere", "/elsewhere/default", 0);
  AddRole(role, {"CROSSINITIATIVE", other, Page("HOME")});
  // The two landing rows point at foreign items and the home page's row says false, so the correct
  // menu has no landing mark at all.
  AddRight("x1", role, "CROSSINITIATIVE", "", true);
  AddRight("x2", role, other, "", true);
  AddRight("x3", role, Page("HOME"), "", false);
  AddAccount("cross", {role});
  Browser b = Login("cross");
  std::vector<M> menu = Menu(b, kApp);
  EXPECT_EQ(Ids(menu), (std::vector<std::string>{Page("HOME"), "SS_LOGOUT"}));
  for (const auto& e : menu) EXPECT_FALSE(e.Get("islandingpage").Bool()) << e.GetString("_id");
}

TEST_F(MenuTest, TheLaterLandingRowMarksItsParentsEntryOnly) {
  Browser b = Login("mona");
  std::vector<M> menu = Menu(b, kApp);
  // Collecting every marked id, instead of looking at one entry, also catches a second mark left
  // by the earlier landing row for the home page.
  std::vector<std::string> marked;
  for (const auto& e : menu) {
    const Value* flag = e.Find("islandingpage");
    ASSERT_NE(flag, nullptr) << e.GetString("_id");
    if (flag->Bool()) marked.push_back(e.GetString("_id"));
  }
  EXPECT_EQ(marked, std::vector<std::string>{Page("SCORE")});
}

TEST_F(MenuTest, SeveralApplicationsPutBackToHomeFirst) {
  Browser b = Login("mona");
  struct Case {
    bool set, value;
    size_t entries;
  };
  // The cases share one session, so the unset case has to come first. An absent flag and a false
  // one both give the four pages plus logout; a true one adds a sixth entry in front.
  for (const Case& c : {Case{false, false, 5}, Case{true, false, 5}, Case{true, true, 6}}) {
    if (c.set) SetFlag(b, "multipleapplication", c.value);
    std::vector<M> menu = Menu(b, kApp);
    ASSERT_EQ(menu.size(), c.entries) << c.set << c.value;
    if (c.entries == 6) {
      const M& back = menu.front();
      EXPECT_EQ(back.GetString("_id"), "SS_BACK_TO_HOME");
      EXPECT_EQ(back.GetString("title"), "Back To Home");
      EXPECT_EQ(back.GetString("url"), "/");
      EXPECT_EQ(back.GetString("icon"), "fa fa-arrow-left");
      EXPECT_EQ(toolkit::ToInt(back.Get("index")), -1);
      EXPECT_EQ(back.Find("path"), nullptr);
    } else {
      EXPECT_EQ(menu.front().GetString("_id"), Page("HOME"));
    }
  }
}

TEST_F(MenuTest, NoMenuWithoutARoleOrWithASessionValueOfTheWrongType) {
  Browser ann = Login("ann");  // a user of another application
  EXPECT_TRUE(Menu(ann, kApp).empty());
  // An empty application id and an application in which mona has no role both give an empty list.
  // The non-empty menu checked after them shows that her session works, so the later empty answers
  // come from the changes made there.
  Browser mona = Login("mona");
  EXPECT_TRUE(Menu(mona, "").empty());
  EXPECT_TRUE(Menu(mona, kHandApp).empty());
  ASSERT_FALSE(Menu(mona, kApp).empty());
  Answer broken = ProbeGet(mona, "/duv-ev/menuprobe/menu?broken=1&appid=" + kApp);
  EXPECT_TRUE(broken.json.IsList()) << broken.body;
  EXPECT_TRUE(broken.json.Items().empty()) << broken.body;
  SetText(mona, "multipleapplication", "yes");
  // The probe server runs in this process, so its output can be captured here. Only the first
  // stream is searched: the message naming the offending session key has to appear there.
  duvev_controllers_test::Capture out(1), err(2);
  EXPECT_TRUE(Menu(mona, kApp).empty());
  std::string printed = out.Stop();
  err.Stop();
  EXPECT_NE(printed.find("multipleapplication"), std::string::npos) << printed;
}

TEST_F(MenuTest, HandOverItemsNeedTheInternalApplicationFlag) {
  Browser b = Login("gina");
  // Without the flag the granted hand-over item is dropped while the rest of the menu stays; a
  // flag set to false acts the same as no flag.
  EXPECT_EQ(Ids(Menu(b, kHandApp)), (std::vector<std::string>{"P1", "SS_LOGOUT"}));
  SetFlag(b, "apply_internalapp", false);
  EXPECT_EQ(Ids(Menu(b, kHandApp)), (std::vector<std::string>{"P1", "SS_LOGOUT"}));
}

// The sealed part of a link ("...?Key=<hex>").
std::string SealedPart(const std::string& link) {
  // "?Key=" is five characters long, so "h/l?Key=ab" finds it at 3 and returns "ab". The text
  // returned when it is missing contains characters that are not hex digits and so fails the digit
  // check of the caller.
  size_t at = link.find("?Key=");
  return at == std::string::npos ? std::string("<no key>") : link.substr(at + 5);
}

TEST_F(MenuTest, HandOverLinksCarryTheSealedMenu) {
  Browser b = Login("gina");
  // This session value becomes the first field of the sealed text.
  SetText(b, "username", "u1");
  SetFlag(b, "apply_internalapp", true);
  // Host "h" and landing "/l" are joined without a separator, giving the "h/l" that the link
  // starts with.
  SetApps(b, "internalapp_list", "h>/l");
  SetText(b, "access_key", kKey);
  // Three parts stand between "#quenmar#" marks: the user, the menu entries and the application's
  // name. Entries are separated by "|" and hold id, title, url and icon separated by ";". The urls
  // gain the "/duv-ev" prefix, the hand-over item appears with its own stored url instead of the
  // link, and the logout entry is included.
  const std::string expected =
      "u1#quenmar#P1;Home Page;/duv-ev/dashboard/default;fa fa-file-text-o|" + kGP +
      ";Group Productivity;/duv-ev/gp/open;fa fa-file-text-o|SS_LOGOUT;Logout;/duv-ev/acl/logout;fa fa-sign-out"
      "#quenmar#Ops";

  std::set<std::string> seen;
  // Two calls with the same session give the same plain text, so a difference between the links
  // can only come from the sealing.
  for (int call = 0; call < 2; ++call) {
    duvev_controllers_test::Capture out(1), err(2);
    std::vector<M> menu = Menu(b, kHandApp);
    // The captures end before the assertions so that failure messages are not swallowed by them.
    std::string logged = out.Stop() + err.Stop();
    ASSERT_EQ(Ids(menu), (std::vector<std::string>{"P1", kGP, "SS_LOGOUT"}));
    const M& gp = menu[1];
    std::string url = gp.GetString("url");
    // rfind with position 0 can match at the start only, which makes this a prefix test.
    ASSERT_EQ(url.rfind("h/l?Key=", 0), 0u) << url;
    EXPECT_EQ(gp.GetString("landingurl"), url);
    EXPECT_TRUE(gp.Find("internalapp")->Bool());
    std::string hex = SealedPart(url);
    EXPECT_FALSE(hex.empty());
    EXPECT_EQ(hex.find_first_not_of("0123456789abcdef"), std::string::npos) << hex;
    // Opening the text with the session's key shows both that this key sealed it and what was
    // sealed, which a comparison of the hex could not do as it changes with each call.
    auto [opened, derr] = toolkit::DecryptAES(hex, kKey);
    ASSERT_FALSE(derr) << derr.Text();
    EXPECT_EQ(opened, expected);
    seen.insert(hex);
    // neither the link, its sealed text nor the key reaches a log line
    EXPECT_EQ(logged.find(hex), std::string::npos);
    EXPECT_EQ(logged.find(kKey), std::string::npos);
    // the page entry keeps its own url
    EXPECT_EQ(menu[0].GetString("url"), "/dashboard/default");
    EXPECT_FALSE(menu[0].Find("internalapp")->Bool());
  }
  // Equal sealed texts would collapse into one element of the set.
  EXPECT_EQ(seen.size(), 2u) << "each sealing draws a fresh nonce";
}

TEST_F(MenuTest, TheLastInternalApplicationsLinkStands) {
  Browser b = Login("gina");
  SetFlag(b, "apply_internalapp", true);
  // One item and two internal applications: the entry can hold a single link, and the second
  // application's has to replace the first one's.
  SetApps(b, "internalapp_list", "https://one.example>/first|https://two.example>/second");
  SetText(b, "access_key", kKey);
  std::vector<M> menu = Menu(b, kHandApp);
  ASSERT_EQ(menu.size(), 3u);
  EXPECT_EQ(menu[1].GetString("url").rfind("https://two.example/second?Key=", 0), 0u) << menu[1].GetString("url");
}

TEST_F(MenuTest, AKeyThatCannotSealLeavesTheLinkWithoutItsSealedPart) {
  Browser b = Login("gina");
  SetFlag(b, "apply_internalapp", true);
  SetApps(b, "internalapp_list", "h>/l");
  // Ten characters are no valid AES key length. The empty string stands for no key at all and is
  // applied with Unset, which also clears the short key left by the first pass.
  for (const std::string& key : {std::string("0123456789"), std::string()}) {
    if (key.empty()) {
      Unset(b, "access_key");
    } else {
      SetText(b, "access_key", key);
    }
    std::vector<M> menu = Menu(b, kHandApp);
    ASSERT_EQ(menu.size(), 3u) << key;
    // The entry and its link stay in place with nothing after "?Key=", so a failed sealing does
    // not cost the user the menu.
    EXPECT_EQ(menu[1].GetString("url"), "h/l?Key=") << key;
    EXPECT_EQ(menu[1].GetString("landingurl"), "h/l?Key=");
    EXPECT_TRUE(menu[1].Find("internalapp")->Bool());
  }
}

TEST_F(MenuTest, AFlaggedUserWithoutAnInternalListOrWithAKeyOfTheWrongTypeGetsNoMenu) {
  Browser b = Login("gina");
  SetFlag(b, "apply_internalapp", true);
  SetText(b, "access_key", kKey);
  // The requests below share one session, and each step changes one value, so the cause of each
  // empty menu is known. Capturing spans all the failing requests to check that none of them
  // prints the key.
  duvev_controllers_test::Capture out(1), err(2);
  EXPECT_TRUE(Menu(b, kHandApp).empty());  // no "internalapp_list"
  // The same characters as in the valid set-up, but stored as one text instead of a list of
  // records.
  SetText(b, "internalapp_list", "h>/l");
  EXPECT_TRUE(Menu(b, kHandApp).empty());  // not a list
  SetApps(b, "internalapp_list", "h>/l");
  SetNumber(b, "access_key", 12345);
  EXPECT_TRUE(Menu(b, kHandApp).empty());  // a key that is no text
  SetText(b, "access_key", kKey);
  std::string logged = out.Stop() + err.Stop();
  // With the key restored the full menu returns, which shows that the number stored as the key was
  // the only cause of the last empty answer.
  EXPECT_EQ(Menu(b, kHandApp).size(), 3u);
  EXPECT_EQ(logged.find(kKey), std::string::npos);
}

// Calls the formatting function directly, without a server or session, so the text can be compared
// before any sealing.
TEST(HandOverText, FollowsTheReceivingApplicationsFormat) {
  auto entry = [](const std::string& id, const std::string& title, const std::string& url, const std::string& icon) {
    return M{{"_id", id}, {"title", title}, {"url", url}, {"icon", icon}};
  };
  using duvev::controllers::detail::HandOverText;
  EXPECT_EQ(HandOverText("u1",
                         {entry("P1", "Home Page", "/dashboard/default", "fa fa-file-text-o"),
                          entry("SS_LOGOUT", "Logout", "/acl/logout", "fa fa-sign-out")},
                         "Ops"),
            "u1#quenmar#P1;Home Page;/duv-ev/dashboard/default;fa fa-file-text-o|SS_LOGOUT;Logout;/duv-ev/acl/"
            "logout;fa fa-sign-out#quenmar#Ops");
  // The bare "/" keeps its form, while the application's own urls above gain the "/duv-ev" prefix.
  EXPECT_EQ(HandOverText("u2", {entry("SS_BACK_TO_HOME", "Back To Home", "/", "fa fa-arrow-left")}, "UNDEFINED"),
            "u2#quenmar#SS_BACK_TO_HOME;Back To Home;/;fa fa-arrow-left#quenmar#UNDEFINED");
  // Empty parts keep their separators, so both marks are present even with no user, entries or
  // application name.
  EXPECT_EQ(HandOverText("", {}, ""), "#quenmar##quenmar#");
}

TEST(MenuIcon, ByTheTitleWithoutBlanks) {
  struct Case {
    std::string title, icon;
  };
  // Letter case and spaces do not count, so "  LOGOUT " still finds the sign-out icon, but a tab
  // is not removed and "Data\tMaster" falls through to the file icon. That icon also serves
  // unknown and empty titles, such as "Metric Upload".
  for (const Case& c : {Case{"Scorecard & Initiatives", "fa fa-area-chart"}, Case{"Country Analysis", "fa fa-bar-chart"},
                        Case{"Reports", "fa fa-file-text-o"}, Case{"Data Master", "fa fa-database"},
                        Case{"Data\tMaster", "fa fa-file-text-o"}, Case{"  LOGOUT ", "fa fa-sign-out"},
                        Case{"Dashboard", "fa fa-home"}, Case{"PXQ Sponsor Master", "fa fa-database"},
                        Case{"Initiative Master", "fa fa-database"}, Case{"Initiative Owner Master", "fa fa-database"},
                        Case{"Configuration", "fa fa-cogs"}, Case{"Metric Validation", "fa fa-tasks"},
                        Case{"Metric Upload", "fa fa-file-text-o"}, Case{"", "fa fa-file-text-o"}}) {
    EXPECT_EQ(BaseController::GetMenuIcon(c.title), c.icon) << c.title;
  }
}

TEST_F(MenuTest, FindMenuByIDSearchesTheGivenListOnly) {
  Browser b = Login("mona");
  // The query passed in starts with "&" because it is appended after the application id. The
  // marker text keeps an answer of the wrong type apart from the empty string that means nothing
  // was found.
  auto find = [&](const std::string& query) {
    Answer a = ProbeGet(b, "/duv-ev/menuprobe/find?appid=" + kApp + query);
    return a.json.IsString() ? a.json.Str() : std::string("<not a text>");
  };
  EXPECT_EQ(find("&id=SS_LOGOUT"), "/acl/logout");
  EXPECT_EQ(find("&id=" + Page("REPORTS")), "/reports/default");
  // Ids are compared with their letter case.
  EXPECT_EQ(find("&id=ss_logout"), "");
  EXPECT_EQ(find("&id=SS_LOGOUT&empty=1"), "");
  // An entry without an "_id" matches an empty id, so an empty search id does not always give an
  // empty result.
  EXPECT_EQ(BaseController::FindMenuByID("", {M{{"url", "/no-id"}}}), "/no-id");
  // The first match decides: it has no url, so the result is empty although a later entry with the
  // same id has one.
  EXPECT_EQ(BaseController::FindMenuByID("X", {M{{"_id", "X"}}, M{{"_id", "X"}, {"url", "/second"}}}), "");
}

}  // namespace
}  // namespace duvev_menu_test
