// The dashboard's landing route and its page over HTTP, with session values as the portal's login
// writes them: the redirect to the first real menu entry ("Back To Home", the productivity entry and its
// sealed hand-over link, a key that cannot seal, no entry), and the page's view data (written out as
// JSON by a test view): the tabs' rights, the geography, the internal applications, the include files,
// one audit row per visit and the failure guard over a session value of another kind.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "acl/v1/acl.h"
#include "apps/rud-ev/controllers/dashboard/dashboard_controller.h"
#include "apps/shared/write_behind_queue.h"
#include "rudev_dashboard/dashboard_seed.h"
#include "toolkit/json.h"
#include "toolkit/m.h"
#include "toolkit/sealing.h"
#include "wefta/web_context.h"

namespace rudev_dashboard_test {

// The dashboard page's handler with its view data written out by a view of its own.
class DashboardViewProbe : public rudev::controllers::AppController {
 public:
  using AppController::AppController;
  // Runs the real Default handler on the same base and context, then adds the include files to its
  // map so that a test can read them from the page. A result that is not a map, such as that of a
  // redirect, passes through unchanged.
  toolkit::Value Page(wefta::WebContext& k) {
    toolkit::Value v = rudev::controllers::DashboardController(Base).Default(k);
    if (v.IsMap()) {
      toolkit::M data = v.AsM();
      toolkit::List includes;
      // The include files must be copied here, before the lines below clear them from the same
      // configuration.
      for (const auto& f : k.Config.Includes()) includes.emplace_back(f);
      data.Set("__includes", toolkit::Value(includes));
      v = toolkit::Value(data);
    }
    // Layout and includes are dropped so that only the probe's own small view is rendered; the
    // real page's templates would otherwise be wanted as well.
    k.Config.LayoutTemplate = "";
    k.Config.IncludeFiles = {};
    k.Config.IncludeList.reset();
    return v;
  }
  // Makes Page an action of the controller, which the tests reach as dashboardviewprobe/page. The
  // view written in SetUpTestSuite has to sit under the same two names.
  WEFTA_CONTROLLER(DashboardViewProbe, rudev::controllers::AppController, (Page))
};

namespace {

namespace fs = std::filesystem;
using toolkit::M;
using toolkit::Value;
using rudev_controllers_test::Capture;

// The constant exists for its initializer, which runs before main and so adds the probe to the
// suite's controllers before a test can start.
const bool kDashboardProbeServed = rudev_controllers_test::AddSuiteController(
    [](const std::shared_ptr<rudev::controllers::BaseController>& base) -> std::shared_ptr<wefta::Controller> {
      return std::make_shared<DashboardViewProbe>(base);
    });

// Sixteen characters, a length AES accepts. HandOver stores it in the session and Opened decrypts
// with it, so both must use the same text.
const std::string kKey = "0123456789abcdef";
constexpr const char* kLanding = "/rud-ev/dashboard/landing";
constexpr const char* kViewOpen = "<script id=\"view-data\" type=\"application/json\">";

class LandingTest : public DashboardTest {
 protected:
  // Seeds the accounts, menu entries and probe view that both fixtures of this file share.
  static void SetUpTestSuite() {
    DashboardTest::SetUpTestSuite();
    // DashboardPageTest inherits this function, so googletest calls it once for each of the two
    // suites. The flag keeps the second call from inserting the same ids again.
    static bool seeded = false;
    if (seeded) return;
    seeded = true;
    // "lprod" has the productivity entry first, "lplain" two plain entries, "lempty" a role without any.
    Group("RB_LPROD", {"XRBGROUPPRODUCTIVITY", "RBLDASH", "RBLSCORE"});
    Group("RB_LPLAIN", {"RBLDASH", "RBLSCORE"});
    Group("RB_LEMPTY", {});
    AddAccount("lprod", {"RB_LPROD"});
    AddAccount("lplain", {"RB_LPLAIN"});
    AddAccount("lempty", {"RB_LEMPTY"});
    Item("XRBGROUPPRODUCTIVITY", "Group Productivity", "/productivity/default", 1);
    Item("RBLDASH", "Dashboard", "/rud-ev/dashboard/default", 2);
    Item("RBLSCORE", "Scorecard", "/rud-ev/scorecard/default", 3);

    const fs::path view = fs::path(Folder()) / "apps/rud-ev/views/dashboardviewprobe/page.html";
    // An ofstream does not create folders, so without this the view would silently not be written.
    fs::create_directories(view.parent_path());
    // The stream is a temporary and closes at the end of the statement, so the view is complete on
    // disk before a request asks for it. ViewData cuts the JSON out between the same opening tag
    // and the closing one.
    std::ofstream(view) << kViewOpen << "{{.}}</script>";
  }
  // Inserts an enabled role for this application that grants the listed menu entries. An empty
  // list gives a role that is valid but leads to no entry, as "lempty" needs.
  static void Group(const std::string& id, const std::vector<std::string>& items) {
    toolkit::List grants;
    for (const auto& item : items) grants.push_back(Value(M{{"accessid", item}, {"accessvalue", int64_t{1}}}));
    InsertAcl("acl_groups", M{{"_id", id}, {"id", id}, {"title", id}, {"enable", true},
                              {"applications", Value(toolkit::List{Value("rud-ev")})}, {"grants", Value(grants)}});
  }
  // Inserts one top-level menu entry. Its stored icon is a plain "x", which differs from the icon
  // the sealed link is expected to carry.
  static void Item(const std::string& id, const std::string& title, const std::string& url, int64_t index) {
    InsertAcl("acl_access", M{{"_id", id}, {"id", id}, {"title", title}, {"category", int64_t{2}}, {"icon", "x"},
                              {"parentid", ""}, {"url", url}, {"index", index}, {"enable", true},
                              {"application", "rud-ev"}});
  }
  void SetUp() override {
    DashboardTest::SetUp();
    // SetDb reports a failure as a true value. ASSERT ends the set-up there, and googletest then
    // skips the test's body.
    ASSERT_FALSE(acl::v1::SetDb(acl_));
  }
  // The text sealed into a hand-over link, opened with the test's key.
  static std::string Opened(const std::string& url) {
    const size_t at = url.find("?Key=");
    EXPECT_NE(at, std::string::npos) << url;
    // The check above does not stop the function. Without this return, npos plus 5 would wrap
    // round to 4 and the decryption would start in the middle of the address.
    if (at == std::string::npos) return "";
    // The marker "?Key=" is five characters long, so the sealed text begins at its position plus
    // 5.
    auto [text, err] = toolkit::DecryptAES(url.substr(at + 5), kKey);
    EXPECT_FALSE(err) << err.Text();
    return text;
  }
  static void HandOver(Browser& b, const char* key = nullptr) {
    SetSessionJson(b, "apply_internalapp", "true");
    SetSession(b, "access_key", key ? key : kKey);
    SetSessionJson(b, "internalapp_list",
                   R"([{"ID":"first","Host":"http://first","LandingURL":"/one"},)"
                   R"({"ID":"prod","Host":"http://prod","LandingURL":"/landing"}])");
  }
};

TEST_F(LandingTest, RedirectsToTheFirstRealEntry) {
  struct Case {
    const char* what;
    const char* login;
    const char* multiple;     // JSON of "multipleapplication", or null
    const char* applyInternal;  // JSON of "apply_internalapp", or null
    const char* target;
  };
  // The last two cases use the account whose menu starts with the productivity entry. With the
  // switch false or not set at all, that entry is passed over and the next one, the dashboard, is
  // the target.
  const Case cases[] = {
      {"one application, entries A and B", "lplain", nullptr, nullptr, "/rud-ev/dashboard/default"},
      {"several applications: Back To Home, A, B", "lplain", "true", nullptr, "/rud-ev/dashboard/default"},
      {"a leading productivity entry is dropped without apply_internalapp", "lprod", nullptr, "false",
       "/rud-ev/dashboard/default"},
      {"and after Back To Home too", "lprod", "true", nullptr, "/rud-ev/dashboard/default"},
  };
  for (const Case& c : cases) {
    Browser b = Login(c.login);
    // A null leaves the session value unset, which is a different state from storing false.
    if (c.multiple) SetSessionJson(b, "multipleapplication", c.multiple);
    if (c.applyInternal) SetSessionJson(b, "apply_internalapp", c.applyInternal);
    Answer a = Get(b, kLanding);
    EXPECT_EQ(a.status, 307) << c.what << ": " << a.body;
    EXPECT_EQ(a.location, c.target) << c.what;
  }
}

TEST_F(LandingTest, TheProductivityEntryFirstLeadsToTheLastInternalApplicationsSealedLink) {
  Browser b = Login("lprod");
  HandOver(b);
  // Two requests in one session, so that a difference between the links can come only from the
  // sealing and not from the data.
  Answer one = Get(b, kLanding), two = Get(b, kLanding);
  ASSERT_EQ(one.status, 307) << one.body;
  ASSERT_EQ(two.status, 307) << two.body;
  // A search from the end limited to position 0 finds the text only at the very start, so this is
  // a prefix check.
  EXPECT_EQ(one.location.rfind("http://prod/landing?Key=", 0), 0u) << one.location;
  EXPECT_NE(one.location, two.location);  // a fresh nonce each time
  // The sealed text has three parts divided by "#quenmar#": the login, the menu and the business
  // name. Menu entries are joined by "|" and their id, title, address and icon by ";". The icon is
  // looked up by title through GetMenuIcon, not taken from the stored entry.
  const std::string want =
      "lprod#quenmar#XRBGROUPPRODUCTIVITY;Group Productivity;/productivity/default;" +
      rudev::controllers::BaseController::GetMenuIcon("Group Productivity") +
      "|RBLDASH;Dashboard;/rud-ev/dashboard/default;" + rudev::controllers::BaseController::GetMenuIcon("Dashboard") +
      "|RBLSCORE;Scorecard;/rud-ev/scorecard/default;" + rudev::controllers::BaseController::GetMenuIcon("Scorecard") +
      "#quenmar#Retail Banking";
  EXPECT_EQ(Opened(one.location), want);
  EXPECT_EQ(Opened(two.location), want);
  // With "Back To Home" leading, the productivity entry is still the page to open.
  SetSessionJson(b, "multipleapplication", "true");
  // The same browser is used again, so the changed session value takes effect without a new login.
  Answer multi = Get(b, kLanding);
  EXPECT_EQ(multi.location.rfind("http://prod/landing?Key=", 0), 0u) << multi.location;
  // Only the start is compared: the added entry comes first in the sealed menu as well, directly
  // before the productivity entry.
  EXPECT_EQ(Opened(multi.location).rfind("lprod#quenmar#BACKTOHOME;Back To Home;/;fa fa-arrow-left|XRBGROUPPRODUCTIVITY;", 0), 0u);
}

TEST_F(LandingTest, AKeyThatCannotSealEndsTheLinkWithAnEmptyKeyAndOneLineWithoutIt) {
  Browser b = Login("lprod");
  const std::string badKey = "short-key-secret";
  // The text alone has sixteen characters and would be a valid AES key; the added "x" makes
  // seventeen, which AES refuses since it takes 16, 24 or 32 bytes. Searching the log for the
  // shorter text also finds the full key.
  HandOver(b, (badKey + "x").c_str());
  // Descriptor 2 is standard error. The capture has to start before the request and stop before
  // the checks read it.
  Capture err(2);
  Answer a = Get(b, kLanding);
  const std::string logged = err.Stop();
  EXPECT_EQ(a.status, 307);
  EXPECT_EQ(a.location, "http://prod/landing?Key=");
  EXPECT_NE(logged.find("hand-over link"), std::string::npos) << logged;
  EXPECT_EQ(logged.find(badKey), std::string::npos) << logged;
  // The separator occurs in the text to be sealed, so its absence shows that the login and menu
  // were not logged in the clear either.
  EXPECT_EQ(logged.find("#quenmar#"), std::string::npos) << logged;
}

TEST_F(LandingTest, NoEntryAnswersEmptyAndNoSessionGoesToSignIn) {
  // "Back To Home" alone is no page to open: with several applications too, a role without entries
  // gets an empty 200 and no redirect.
  for (const char* multiple : {"false", "true"}) {
    Browser b = Login("lempty");
    SetSessionJson(b, "multipleapplication", multiple);
    Answer a = Get(b, kLanding);
    EXPECT_EQ(a.status, 200) << multiple;
    EXPECT_EQ(a.body, "") << multiple;
    EXPECT_EQ(a.location, "") << multiple;
  }
  Browser none;
  Answer a = Get(none, kLanding);
  EXPECT_EQ(a.status, 307);
  EXPECT_NE(a.location.find("acluser/default"), std::string::npos) << a.location;
}

// ---- the page's view data ----

class DashboardPageTest : public LandingTest {
 protected:
  // Fetches the probe page and returns its view data as a map. A page without the markers or with
  // unreadable JSON gives an empty map, so a failed request shows up in the caller's own checks.
  static M ViewData(Browser& b, Answer* answer = nullptr) {
    Answer a = Get(b, "/rud-ev/dashboardviewprobe/page");
    if (answer) *answer = a;
    const size_t from = a.body.find(kViewOpen);
    // The last closing tag is taken, so one inside the data would not cut the JSON short.
    const size_t to = a.body.rfind("</script>");
    if (from == std::string::npos || to == std::string::npos || to < from) return M();
    const size_t open = std::string(kViewOpen).size();
    auto [v, err] = toolkit::ParseJson(a.body.substr(from + open, to - from - open));
    return err || !v.IsMap() ? M() : v.AsM();
  }
  // Counts one user's audit rows for the dashboard page. The rows go through a write-behind queue,
  // so it is flushed first; otherwise a visit just made could be missing from the count.
  static size_t Visits(const std::string& user) {
    appshared::PageViewQueue().Flush();
    size_t n = 0;
    for (const M& r : AclRows("acl_log"))
      n += r.GetString("module") == "Dashboard" && r.GetString("do") == "Open Scorecard & Initiatives Page" &&
           r.GetString("userid") == user;
    return n;
  }
  // Sorting makes the comparison independent of the map's own key order.
  static std::vector<std::string> SortedKeys(const M& m) {
    std::vector<std::string> keys = m.KeyList();
    std::sort(keys.begin(), keys.end());
    return keys;
  }
};

TEST_F(DashboardPageTest, TheViewDataHoldsTheTabsRightsGeographyAndIncludeFilesInOrder) {
  Browser b = Login("dmaker");
  SetSession(b, "country", "Singapore");
  SetSession(b, "region", "ASEAN");
  const M data = ViewData(b);
  // The whole key list is compared, so an added or a lost entry fails the test. "__includes" comes
  // from the probe, not from the real handler, and sorts last because an underscore follows the
  // capital letters.
  EXPECT_EQ(SortedKeys(data),
            (std::vector<std::string>{"ExecutionTracker", "Initiative", "InternalApp", "InternalAppList",
                                      "NotificationBaseUrl", "PageTitle", "RBINITIATIVE_ITO", "RBINITIATIVE_NONITO",
                                      "Scorecard", "UserCountry", "UserRegion", "__includes"}));
  EXPECT_EQ(data.GetString("UserCountry"), "Singapore");
  EXPECT_EQ(data.GetString("UserRegion"), "ASEAN");
  EXPECT_EQ(data.GetString("PageTitle"), "Scorecard & Initiatives");
  // dmaker holds Create and Read on "RBINITIATIVE" globally and nothing on the scorecard tab.
  const M initiative = data.Get("Initiative").AsM().Get("Global").AsM();
  EXPECT_TRUE(initiative.Get("Create").Bool());
  EXPECT_TRUE(initiative.Get("Read").Bool());
  EXPECT_FALSE(initiative.Get("Update").Bool());
  EXPECT_FALSE(data.Get("Scorecard").AsM().Get("Global").AsM().Get("Read").Bool());
  // Compared as one JSON text, so the order of the include files counts as well as their names.
  EXPECT_EQ(toolkit::Jsonify(data.Get("__includes")),
            R"(["notification.html","dashboard/sharedagenda.html","dashboard/search.html","dashboard/initiativeTab.html",)"
            R"("dashboard/scorecard.html","dashboard/scorecard_bm.html","dashboard/summarychart.html",)"
            R"("dashboard/detailbusinessdriver.html","dashboard/task.html","dashboard/content.html",)"
            R"("dashboard/initiative.html","dashboard/supportingEnablers.html","dashboard/modalinitiative.html",)"
            R"("dashboard/modalclone.html","dashboard/summarybusinessdriver.html","dashboard/scorecard_new.html",)"
            R"("dashboard/scorecard_new_disabled.html","dashboard/scorecard_new_partial.html",)"
            R"("dashboard/scorecard_new_bm.html","dashboard/execution-tracker.html",)"
            R"("dashboard/current_initiative_tab.html","dashboard/scorecard_new_metric_drivers.html",)"
            R"("metric-upload.html","clarity-upload.html"])");
}

TEST_F(DashboardPageTest, InternalApplicationsOnlyWhenTheLoginAppliesThem) {
  Browser b = Login("dglobal");
  M plain = ViewData(b);
  // The kind is checked apart from the value, so a missing or null entry cannot pass for false.
  EXPECT_EQ(plain.Get("InternalApp").Kind(), toolkit::Kind::Bool);
  EXPECT_FALSE(plain.Get("InternalApp").Bool());
  // Without the switch the list is still an empty map, not null.
  ASSERT_TRUE(plain.Get("InternalAppList").IsMap());
  EXPECT_EQ(plain.Get("InternalAppList").Len(), 0u);

  SetSessionJson(b, "apply_internalapp", "true");
  SetSessionJson(b, "internalapp_list", R"([{"ID":"X","Name":"Ex"},{"ID":"Y","Name":"Why"}])");
  M with = ViewData(b);
  EXPECT_TRUE(with.Get("InternalApp").Bool());
  // Each application yields two keys, its ID and the ID with "#config"; the second holds the
  // application's own settings, such as its Name.
  EXPECT_EQ(SortedKeys(with.Get("InternalAppList").AsM()), (std::vector<std::string>{"X", "X#config", "Y", "Y#config"}));
  EXPECT_EQ(with.Get("InternalAppList").AsM().Get("Y#config").AsM().GetString("Name"), "Why");
}

TEST_F(DashboardPageTest, OneAuditRowPerVisitAndNoneWithoutASession) {
  Browser b = Login("dglobal");
  // Other tests here visit the page with the same login, so the test compares with a starting
  // count and does not expect a fixed total.
  const size_t before = Visits("dglobal");
  ViewData(b);
  EXPECT_EQ(Visits("dglobal"), before + 1);
  ViewData(b);
  EXPECT_EQ(Visits("dglobal"), before + 2);
  // Rows still waiting in the queue must be written before the total is taken, or they would later
  // look like rows of the visit without a session.
  appshared::PageViewQueue().Flush();
  const size_t all = AclRows("acl_log").size();
  Browser none;
  Answer a = Get(none, "/rud-ev/dashboard/default");
  EXPECT_EQ(a.status, 307);
  EXPECT_EQ(a.body, "");
  // The second flush brings out a row that the anonymous visit might have queued; without it the
  // comparison could pass too early.
  appshared::PageViewQueue().Flush();
  EXPECT_EQ(AclRows("acl_log").size(), all);
}

TEST_F(DashboardPageTest, ASessionValueOfAnotherKindEndsInTheGuardsLinesAndAnEmptyPage) {
  // Each value is valid JSON of the wrong kind: a text for a boolean, a list for a text and a map
  // for a text.
  for (const std::pair<const char*, const char*>& bad :
       {std::pair{"apply_internalapp", "\"yes\""}, std::pair{"country", "[\"Singapore\"]"}, std::pair{"region", "{\"name\":\"ASEAN\"}"}}) {
    Browser b = Login("dglobal");
    SetSessionJson(b, bad.first, bad.second);
    // The guard writes its lines to standard output, so the capture opens before the request. The
    // real route is asked here, not the probe.
    testing::internal::CaptureStdout();
    Answer real = Get(b, "/rud-ev/dashboard/default");
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_NE(printed.find(" >>> "), std::string::npos) << bad.first << ": " << printed;
    // The failure does not reach the visitor as an error status: the answer is a 200 with an empty
    // body, and the printed lines are the sign of it.
    EXPECT_EQ(real.status, 200) << bad.first;
    EXPECT_EQ(real.body, "") << bad.first;
  }
}

}  // namespace
}  // namespace rudev_dashboard_test
