// The roads through rud-ev that a person walks, on the whole site: the header's and the menu's sign-out
// each end on a sign-in page without a refusal and without a second sign-out control; after a sign-out in
// another request the page's next data call shows the session's end; every seeded menu entry whose page
// exists opens it; and the first-start seeding of the site's fresh store (the portal's administrator
// holds "RB_ADMIN", the portal lists rud-ev, a second run changes nothing).
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "apps/rud-ev/webext/admin_seed.h"
#include "browser_driver/browser_driver.h"
#include "dalven/cursor.h"
#include "dalven/filter.h"
#include "dalven/query.h"
#include "http_client/http_client.h"
#include "rudev_site/site_fixture.h"
#include "toolkit/format.h"
#include "toolkit/json.h"
#include "toolkit/m.h"
#include "toolkit/text_case.h"
#include "wefta/app.h"
#include "wefta/controller.h"

namespace rudev_site {
namespace {

using http_test_client::Answer;
using http_test_client::Browser;
using toolkit::M;

std::vector<M> Rows(const dalven::ConnectionPtr& conn, const std::string& table, const dalven::Filters& where = {}) {
  std::vector<M> rows;
  auto q = conn->NewQuery()->From(table);
  if (!where.empty()) q = q->Where(where);
  auto [cur, err] = q->Cursor();
  EXPECT_FALSE(err) << err.Text();
  if (!err) { EXPECT_FALSE(cur->Fetch(&rows, 0, true)); }
  q->Close();
  return rows;
}

// Ends on a sign-in page: the portal's (where rud-ev's /acluser/default goes) or rud-ev's own, with no
// refusal and no sign-out control.
const char* kOnASignInPage =
    "{what: 'a sign-in page', wait: function (d, w) { var p = w.location.pathname; if (p !== '/main/auth/login' && "
    "p !== '/rud-ev/acluser/default') return false; if (!d.querySelector('input[type=password]')) return false; "
    "if (/You don't have permission to access requested page/.test(d.body.textContent)) throw new Error('refused'); "
    "var outs = Array.prototype.filter.call(d.querySelectorAll('a, button'), function (a) { return "
    "/logout|sign out|log out/i.test((a.getAttribute('href') || '') + ' ' + a.textContent); }); "
    "if (outs.length) throw new Error('a sign-out control on the sign-in page'); return true; }}";

const char* kProbeLoaded =
    "{what: 'the probe page', wait: function (d, w) { return w.location.pathname === '/rud-ev/siteprobe/page' && "
    "d.getElementById('load') && d.querySelectorAll('a.logout').length === 1; }, act: function (d) { "
    "d.getElementById('load').click(); }}";
const char* kProbeData =
    "{what: 'its data', wait: function (d) { return d.getElementById('status').textContent === 'Loaded: data'; }";

class RoadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    StartSite();
    AddRetailUser("rbroad", "Road-pass-1", "RB_ROAD", {"RBSCORECARD"});
  }
};

TEST_F(RoadTest, TheHeadersAndTheMenusSignOutEndOnASignInPage) {
  if (browser_driver::ChromiumPath().empty()) GTEST_SKIP() << "chromium is not installed";
  // The menu's sign-out is the seeded item "LOGOUT".
  auto logout = Rows(StartSite().acl, "acl_access", {dalven::Eq("_id", "LOGOUT")});
  ASSERT_EQ(logout.size(), 1u);
  const std::string menuLogout = logout[0].GetString("url");
  EXPECT_EQ(menuLogout, "/rud-ev/acluser/logout");
  struct Case {
    const char* what;
    std::string act;
  };
  const std::vector<Case> cases = {
      {"the header's sign-out", "d.querySelector('header a.logout').click();"},
      {"the menu's sign-out", "w.location.href = " + toolkit::Quote(menuLogout) + ";"},
  };
  for (SignIn way : {SignIn::Portal, SignIn::Retail})
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.what) + (way == SignIn::Portal ? " (portal sign-in)" : " (rud-ev sign-in)"));
      const std::vector<std::string> steps = {
          kProbeLoaded, std::string(kProbeData) + ", act: function (d, w) { " + c.act + " }}", kOnASignInPage};
      const std::string dom = RunDriver("rbroad", "Road-pass-1", "/rud-ev/siteprobe/page", steps, 10000, way);
      EXPECT_EQ(browser_driver::FailureOf(dom), "") << browser_driver::SeenMarkup(dom).substr(0, 3000);
    }
}

TEST_F(RoadTest, ASignOutInAnotherRequestEndsThePagesSession) {
  if (browser_driver::ChromiumPath().empty()) GTEST_SKIP() << "chromium is not installed";
  const std::vector<std::string> steps = {
      kProbeLoaded,
      std::string(kProbeData) +
          ", act: function (d, w) { w.__out = false; w.fetch('/rud-ev/acluser/logout', {credentials: 'same-origin', "
          "redirect: 'manual'}).then(function () { w.__out = true; }); }}",
      "{what: 'signed out elsewhere', wait: function (d, w) { return w.__out === true; }, act: function (d) { "
      "d.getElementById('load').click(); }}",
      "{what: 'the session ended', wait: function (d) { var s = d.getElementById('status'); return !s.hidden && "
      "s.textContent === 'Your session has ended. Sign in again.' && s.querySelectorAll('a').length === 1; }}",
  };
  const std::string dom = RunDriver("rbroad", "Road-pass-1", "/rud-ev/siteprobe/page", steps, 10000, SignIn::Retail);
  EXPECT_EQ(browser_driver::FailureOf(dom), "") << browser_driver::SeenMarkup(dom).substr(0, 3000);
}

// The pages of the seeded menu that exist, with their own titles; each page issue adds its page here.
const std::map<std::string, std::string>& kSeededPages() {
  static const std::map<std::string, std::string> pages = {
      {"/rud-ev/metricupload/default", "Metric Upload"},
      {"/rud-ev/metricanalysis/default", "Metric Analysis"},
      {"/rud-ev/acl/default", "Configuration"},
      {"/rud-ev/businessconfig/default", "Portfolio Filter"},
      {"/rud-ev/countrysnapshot/default", "Country Snapshot"},
      {"/rud-ev/initiativemaster/default", "Initiative Master"},
      {"/rud-ev/stagingarea/default", "Metric Validation"},
      {"/rud-ev/m/default", "Masters"},
      {"/rud-ev/menusetting/default", "Top Menu Settings"},
      {"/rud-ev/aclsysadmin/default", "System Administration"},
      {"/rud-ev/map/default", "Rollout Map"},
      {"/rud-ev/dashboard/default", "Scorecard &amp; Initiatives"},
      {"/rud-ev/globalcapabilityrolout/default", "Global Capability Rollout"},
  };
  return pages;
}

// Whether the tree serves the address's page: rud-ev has the controller and its handler.
bool PageExists(const std::string& url) {
  const std::string prefix = "/rud-ev/";
  if (url.rfind(prefix, 0) != 0) return false;
  const std::string rest = url.substr(prefix.size());
  const size_t slash = rest.find('/');
  if (slash == std::string::npos) return false;
  const std::string controller = rest.substr(0, slash) + "controller";
  const std::string action = rest.substr(slash + 1);
  auto app = wefta::Apps().find("rud-ev");
  if (app == wefta::Apps().end()) return false;
  auto c = app->second->Controllers().find(controller);
  if (c == app->second->Controllers().end()) return false;
  for (const auto& h : c->second->Handlers())
    if (toolkit::LowerText(h.name) == action) return true;
  return false;
}

TEST_F(RoadTest, EverySeededMenuEntryOfAnExistingPageOpensIt) {
  Site& s = StartSite();
  ASSERT_NE(s.adminPassword, "");
  Browser b;
  Answer in = http_test_client::Exchange(
      b, s.port, "POST", "/rud-ev/acluser/login",
      toolkit::Jsonify(toolkit::Value(M{{"username", "admin"}, {"password", s.adminPassword}})), "application/json");
  ASSERT_TRUE(in.json.IsMap() && in.json.AsM().Get("valid").Bool()) << in.body;
  for (const auto& item : rudev::webext::SeededMenuItems()) {
    SCOPED_TRACE(item.AccessID + " " + item.Url);
    // An address after "#" names a tab of the page; the server serves the page.
    const std::string url = item.Url.substr(0, item.Url.find('#'));
    if (item.AccessID == "LOGOUT" || !PageExists(url)) continue;
    auto page = kSeededPages().find(url);
    ASSERT_NE(page, kSeededPages().end()) << "a seeded page that exists has no row in the table";
    Answer a = http_test_client::Exchange(b, s.port, "GET", url, "");
    EXPECT_EQ(a.status, 200);
    EXPECT_NE(a.body.find("<title>" + page->second), std::string::npos) << a.body.substr(0, 400);
    EXPECT_EQ(a.body.find("Page not found"), std::string::npos);
  }
}

// No seeded entry leads to a missing page: the scorecard, the execution tracker and the initiatives are
// tabs of the dashboard, reached at their addresses there.
TEST_F(RoadTest, EverySeededMenuEntryLeadsToAPageOfTheSite) {
  for (const auto& item : rudev::webext::SeededMenuItems()) {
    SCOPED_TRACE(item.AccessID + " " + item.Url);
    if (item.AccessID == "LOGOUT") continue;
    EXPECT_TRUE(PageExists(item.Url.substr(0, item.Url.find('#'))));
  }
}

TEST_F(RoadTest, TheFreshStoreIsSeededOnceAndThePortalOffersRudEv) {
  Site& s = StartSite();
  auto admins = Rows(s.acl, "acl_users", {dalven::Eq("loginid", "admin")});
  ASSERT_EQ(admins.size(), 1u);
  EXPECT_NE(toolkit::Jsonify(admins[0].Get("groups")).find("\"RB_ADMIN\""), std::string::npos)
      << toolkit::Jsonify(admins[0].Get("groups"));
  auto role = Rows(s.acl, "acl_groups", {dalven::Eq("_id", "RB_ADMIN")});
  ASSERT_EQ(role.size(), 1u);
  EXPECT_TRUE(role[0].Get("ispartofadmin").Bool());
  EXPECT_EQ(toolkit::Jsonify(role[0].Get("applications")), "[\"rud-ev\"]");
  const auto& ids = rudev::webext::SeededAccessIDs();
  for (const char* id : {"RBCONF", "RBCONFIGUSER", "RBCONFIGROLE", "RBUSERMANAGEMENT", "RBUSERMANAGEMENT2",
                         "RBAPPLICATIONAUDITTRAIL", "RBUSERAUDITTRAIL", "RBMETRICUPLOAD", "RBMETRICVALIDATION",
                         "RBMETRICANALYSIS", "RBSCORECARD", "RBSCORECARDTAB", "RBINITIATIVE", "RBINITIATIVE_ITO",
                         "RBINITIATIVE_NONITO", "RBEXECUTIONTRACKER", "RBCOUNTRYSNAPSHOT", "RBGLOBALCAPABILITYROLOUT",
                         "RBMAP"}) {
    SCOPED_TRACE(id);
    EXPECT_NE(std::find(ids.begin(), ids.end(), id), ids.end());
    auto rows = Rows(s.acl, "acl_accessibility", {dalven::Eq("roleid", "RB_ADMIN"), dalven::Eq("accessid", id)});
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_TRUE(rows[0].Get("allowstatus").Bool());
    for (const char* scope : {"global", "region", "country"}) {
      for (const char* flag : {"create", "read", "update", "delete", "curtain", "upload"})
        EXPECT_TRUE(rows[0].Get(scope).AsM().Get(flag).Bool()) << scope << " " << flag;
      // "owned" would narrow the administrator's initiative lists to the initiatives it owns.
      EXPECT_FALSE(rows[0].Get(scope).AsM().Get("owned").Bool()) << scope;
    }
    auto items = Rows(s.acl, "acl_access", {dalven::Eq("_id", id)});
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(toolkit::Jsonify(items[0].Get("application")), "[\"rud-ev\"]");
  }

  // Run again on the same store: nothing changes.
  auto snapshot = [&]() {
    std::string out;
    for (const char* table : {"acl_access", "acl_groups", "acl_accessibility", "applications"})
      for (const M& row : Rows(s.acl, table)) out += toolkit::Jsonify(toolkit::Value(row));
    for (const char* table : {"Sequence", "Flag", "Region"}) out += std::to_string(Rows(s.app, table).size());
    out += toolkit::Jsonify(Rows(s.acl, "acl_users", {dalven::Eq("loginid", "admin")})[0].Get("groups"));
    return out;
  };
  EXPECT_EQ(Rows(s.app, "Flag", {dalven::Eq("name", "Upload Clarity")}).size(), 1u);
  for (const char* counter : {"initiative", "businessmetric"})
    EXPECT_EQ(Rows(s.app, "Sequence", {dalven::Eq("collname", counter)}).size(), 1u) << counter;
  EXPECT_GE(Rows(s.app, "Region", {dalven::Eq("Major_Region", "GLOBAL")}).size(), 1u);
  const std::string before = snapshot();
  rudev::webext::SeedFirstStart(s.acl, s.app, [](const std::string& line) { ADD_FAILURE() << line; });
  EXPECT_EQ(snapshot(), before);

  // The portal's landing offers rud-ev to its administrator: with rud-ev its only application on this site
  // the portal goes straight to rud-ev's landing (which opens the dashboard, the first entry of the seeded
  // menu), beside others it lists rud-ev's card.
  if (browser_driver::ChromiumPath().empty()) GTEST_SKIP() << "chromium is not installed";
  ASSERT_NE(s.adminPassword, "");
  const std::string dom = RunDriver(
      "admin", s.adminPassword, "/main/dashboard/index",
      {"{what: 'the portal offers rud-ev', wait: function (d, w) { if (w.location.pathname === "
       "'/rud-ev/dashboard/default') return true; return w.location.pathname === "
       "'/main/dashboard/index' && Array.prototype.some.call(d.querySelectorAll('#apps a.app-card'), function (a) { "
       "var n = a.querySelector('.app-name'); return n && n.textContent === 'rud-ev' && a.getAttribute('href') === "
       "'/rud-ev/dashboard/landing'; }); }}"});
  EXPECT_EQ(browser_driver::FailureOf(dom), "") << browser_driver::SeenMarkup(dom).substr(0, 3000);
}

}  // namespace
}  // namespace rudev_site
