// Entering a hosted application through /duv-ev/dashboard/default over HTTP.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "apps/shared/write_behind_queue.h"
#include "dalven/filter.h"
#include "dalven/query.h"
#include "dashboard_support.h"

namespace duvev_dashboard_test {
namespace {

using duvev_controllers_test::Answer;
using duvev_controllers_test::Capture;
using duvev_controllers_test::kAppA;
using toolkit::M;

const std::string kOwnerApp = "5a779f0e77b8a9334e0009c2";   // metric owners land on their upload
const std::string kOwnerApp2 = "5a6ec6d877b8a9f91600003a";  // the same, its owner role without the upload
const std::string kP = "SS_APP_" + kOwnerApp;
const std::string kP2 = "SS_APP_" + kOwnerApp2;
const std::string kA = "SS_APP_" + kAppA;

class LandingTest : public DashboardTest {
 protected:
  static void SetUpTestSuite() {
    ServerTest::SetUpTestSuite();
    static bool seeded = false;
    if (seeded) return;
    seeded = true;
    AddApplication(kOwnerApp, "Metrics");
    AddApplication(kOwnerApp2, "Metrics Two");
    AddApplication(kAppA, "Alpha");
    AddEntry(kP + "_HOME", "Home", "/modules/default?key=owner-home", 0);
    AddEntry(kP + "_METRICUPLOAD", "Metric upload", "/modules/default?key=owner-upload", 1);
    AddEntry(kP2 + "_HOME", "Home", "/modules/default?key=owner2-home", 0);
    AddEntry(kA + "_HOME", "Home", "/modules/default?key=a-home", 0);
    AddEntry(kA + "_OVERVIEW", "Overview", "/modules/default?key=a-overview", 1);
    AddEntry(kA + "_METRICUPLOAD", "Metric upload", "/modules/default?key=a-upload", 2);
    AddEntry(kA + "_GROUPPRODUCTIVITY", "Productivity", "https://productivity.example/landing?from=pxq", 0);
    AddRole(kP + "_METRICOWNER", kOwnerApp, {kP + "_HOME", kP + "_METRICUPLOAD"});
    AddRole(kP + "_METRICOWNER_X", kOwnerApp, {kP + "_HOME", kP + "_METRICUPLOAD"});
    AddRole(kP2 + "_METRICOWNER", kOwnerApp2, {kP2 + "_HOME"});
    AddRole(kA + "_METRICOWNER", kAppA, {kA + "_HOME", kA + "_OVERVIEW", kA + "_METRICUPLOAD"});
    AddRole(kA + "_LANDER", kAppA, {kA + "_HOME", kA + "_OVERVIEW"});
    AddRights(kA + "_LANDER", kA + "_OVERVIEW", true);
    AddRole(kA + "_BARE", kAppA, {});
    AddRole(kA + "_GP", kAppA, {kA + "_GROUPPRODUCTIVITY"});
    AddAccount("olga", {kP + "_METRICOWNER"});
    AddAccount("oleg", {kP2 + "_METRICOWNER"});
    AddAccount("oxana", {kP + "_METRICOWNER_X"});
    AddAccount("otto", {kA + "_METRICOWNER"});
    AddAccount("lana", {kA + "_LANDER"});
    AddAccount("bart", {kA + "_BARE"});
    AddAccount("gina", {kA + "_GP"});
    // tess: two roles of A; the profile comes from the role matching last in the stored order of
    // "acl_groups" (TWO_X, stored after TWO_Y), the menu from the first role of the session (TWO_Y).
    AddRole(kA + "_TWO_Y", kAppA, {kA + "_HOME"});
    AddRole(kA + "_TWO_X", kAppA, {kA + "_OVERVIEW"});
    AddAccount("tess", {kA + "_TWO_Y"});
    InsertAcl("acl_users", M{{"_id", "u-tess-x"}, {"id", "u-tess-x"}, {"loginid", "tess"}, {"fullname", "Tess X"},
                             {"firstname", "Tess"}, {"lastname", "X"}, {"region", "ASIA"}, {"countrycode", "SG"},
                             {"country", "SINGAPORE"}, {"segment", "Retail"},
                             {"productassignment", toolkit::Value(toolkit::List{toolkit::Value("Cards")})},
                             {"groups", toolkit::Value(toolkit::List{toolkit::Value(kA + "_TWO_X")})}});
  }

  static Answer Enter(Browser& b, const std::string& query) { return Get(b, "/duv-ev/dashboard/default" + query); }
  static size_t Openings(const std::string& name) {
    appshared::PageViewQueue().Flush();  // page views' rows are written behind
    return AclRowsWhere("acl_log", "do", "Open application " + name).size();
  }
};

TEST_F(LandingTest, LandsWhereTheRoleSays) {
  struct Case {
    std::string login, query, location;
    bool multiple = false;  // the portal's "multipleapplication": the menu begins with "Back To Home"
    std::string appName;
    bool handOver = false;  // hand-over links are shown ("apply_internalapp")
  } cases[] = {
      {"olga", "?app=" + kOwnerApp, "/duv-ev/modules/default?key=owner-upload", false, "Metrics"},
      {"oleg", "?app=" + kOwnerApp2, "/duv-ev/modules/default?key=owner2-home", false, "Metrics Two"},
      {"oxana", "?app=" + kOwnerApp, "/duv-ev/modules/default?key=owner-home", false, "Metrics"},
      {"otto", "?app=" + kAppA, "/duv-ev/modules/default?key=a-home", false, "Alpha"},
      {"lana", "?app=" + kAppA, "/duv-ev/modules/default?key=a-overview", false, "Alpha"},
      {"otto", "?App=" + kAppA, "/duv-ev/modules/default?key=a-home", false, "Alpha"},
      {"otto", "?app=" + kAppA, "/duv-ev/modules/default?key=a-home", true, "Alpha"},
      // The hand-over link as the menu holds it, sealed key included, not put below /duv-ev.
      {"gina", "?app=" + kAppA, "https://productivity.example/landing?Key=", false, "Alpha", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.login + " " + c.query);
    Browser b = Login(c.login);
    SetFlag(b, "multipleapplication", c.multiple);
    if (c.handOver) {
      SetFlag(b, "apply_internalapp", true);
      SetSession(b, "access_key", "0123456789abcdef");
      SetJson(b, "internalapp_list", R"([{"Host": "https://productivity.example", "LandingURL": "/landing"}])");
    }
    const size_t before = Openings(c.appName);
    Answer a;
    {
      Capture err(2);
      a = Enter(b, c.query);
    }
    EXPECT_EQ(a.status, 307) << a.body;
    if (c.handOver)
      EXPECT_EQ(a.location.rfind(c.location, 0), 0u) << a.location;
    else
      EXPECT_EQ(a.location, c.location);
    EXPECT_EQ(SessionValue(b, "app_id"), c.query.substr(5));
    EXPECT_EQ(Openings(c.appName), before + 1);
  }
}

// The loopback fixture has no views folder, so where the default view follows, the route is checked for
// making no redirect; the view itself is rendered by the site suite's server.
TEST_F(LandingTest, WithoutALandingNoRedirectIsMade) {
  // eve holds no role of duv-ev: A is not opened (no audit row names it, the session keeps no
  // application), and duv-ev's gate sends her to sign-in.
  Browser eve = Login("eve");
  const size_t before = Openings("Alpha");
  Answer a = Enter(eve, "?app=" + kAppA);
  EXPECT_EQ(a.status, 307);
  EXPECT_EQ(a.location, "/duv-ev/acluser/default");
  EXPECT_EQ(Openings("Alpha"), before);
  EXPECT_EQ(SessionValue(eve, "app_id"), "");

  // bart's role has no pages of its own, so his menu is only its logout entry: he sees the default view
  // instead of being signed out at every sign-in.
  Browser bart = Login("bart");
  const size_t bartBefore = Openings("Alpha");
  Answer none = Enter(bart, "?app=" + kAppA);
  EXPECT_NE(none.status, 307) << none.location;
  EXPECT_EQ(none.location, "");
  EXPECT_EQ(Openings("Alpha"), bartBefore + 1);
  Answer still = Get(bart, "/duv-ev/dashboard/default?app=" + kAppA);
  EXPECT_NE(still.status, 307) << "the session lives on: " << still.location;

  // A duv-ev administrator without "app": the default view, "app_id" empty.
  Browser dora = Login("vera");
  SetSession(dora, "app_id", kAppA);
  Answer admin = Enter(dora, "");
  EXPECT_NE(admin.status, 307);
  EXPECT_EQ(admin.location, "");
  EXPECT_EQ(SessionValue(dora, "app_id"), "");

  // An "app" that reads as a number is not taken: the no-application branch runs.
  std::string log;
  Answer number;
  appshared::PageViewQueue().Flush();  // page views' rows are written behind
  const size_t openingsBefore = AclRowsWhere("acl_log", "module", "Login").size();
  {
    Capture err(2);
    number = Enter(dora, "?app=12345");
    log = err.Stop();
  }
  EXPECT_NE(log.find("#ERROR Load Page. "), std::string::npos) << log;
  EXPECT_EQ(number.location, "");
  appshared::PageViewQueue().Flush();  // page views' rows are written behind
  EXPECT_EQ(AclRowsWhere("acl_log", "module", "Login").size(), openingsBefore) << "no application, no audit";
  EXPECT_EQ(SessionValue(dora, "app_id"), "");
}

TEST_F(LandingTest, WithoutASessionTheLoginPageIsAsked) {
  Browser nobody;
  Answer a = Enter(nobody, "?app=" + kAppA);
  EXPECT_EQ(a.status, 307);
  EXPECT_EQ(a.location, "/duv-ev/acluser/default");
}

TEST_F(LandingTest, TheProfileComesFromTheRoleThatMatchesLast) {
  Browser b = Login("tess");
  SetSession(b, "group", kA + "_TWO_Y|" + kA + "_TWO_X", true);
  Answer a;
  {
    Capture err(2);
    a = Enter(b, "?app=" + kAppA);
  }
  EXPECT_EQ(a.location, "/duv-ev/modules/default?key=a-home") << "the menu of the session's first role";
  EXPECT_EQ(SessionValue(b, "fullname"), "Tess X");
  EXPECT_EQ(SessionValue(b, "region"), "ASIA");
  EXPECT_EQ(SessionValue(b, "country"), "SINGAPORE");
  EXPECT_EQ(SessionValue(b, "countrycode"), "SG");
  EXPECT_EQ(SessionValue(b, "segment"), "Retail");

  // No user record of the chosen role: the session stays as it was.
  Browser o = Login("otto");
  SetSession(o, "fullname", "Before");
  {
    Capture err(2);
    Enter(o, "?app=" + kOwnerApp);
  }
  EXPECT_EQ(SessionValue(o, "fullname"), "Before");
}

// The profile a landing reads counts as stored at each landing: a changed user record, and a role that
// no longer belongs to the application, show at the next one.
TEST_F(LandingTest, AChangedProfileOrRoleShowsAtTheNextLanding) {
  auto set = [](const std::string& table, const std::string& id, const M& keys) {
    auto q = acl_->NewQuery()->From(table)->Update()->Where(dalven::Eq("_id", id));
    auto err = q->Exec(M{{"data", toolkit::Value(keys)}});
    q->Close();
    ASSERT_FALSE(err) << err.Text();
  };
  auto enter = [](const std::string& what) {
    Browser b = Login("tess");
    SetSession(b, "group", kA + "_TWO_Y|" + kA + "_TWO_X", true);
    for (int i = 0; i < 2; ++i) {
      Capture err(2);
      Enter(b, "?app=" + kAppA);
    }
    return SessionValue(b, what);
  };
  EXPECT_EQ(enter("fullname"), "Tess X");
  set("acl_users", "u-tess-x", M{{"fullname", "Tess Changed"}});
  EXPECT_EQ(enter("fullname"), "Tess Changed");
  EXPECT_EQ(enter("region"), "ASIA");
  // TWO_X no longer of A: the profile is that of TWO_Y's record, which names no region.
  set("acl_groups", kA + "_TWO_X", M{{"applications", toolkit::Value(toolkit::List{toolkit::Value("duv-ev#other")})}});
  EXPECT_EQ(enter("region"), "");
  set("acl_groups", kA + "_TWO_X", M{{"applications", toolkit::Value(toolkit::List{toolkit::Value("duv-ev#" + kAppA)})}});
  set("acl_users", "u-tess-x", M{{"fullname", "Tess X"}});
  EXPECT_EQ(enter("fullname"), "Tess X");
  EXPECT_EQ(enter("region"), "ASIA");
}

}  // namespace
}  // namespace duvev_dashboard_test
