// A keyed page of a hosted application in a real browser: a user with a role in the application signs
// in through the portal and opens the page link; the modules layout, the application menu in the
// sidebar and the page configuration in the page's script are there. A user without a role in that
// application is sent back to the portal's login.
#include <gtest/gtest.h>

#include "apps/duv-ev/models/application.h"
#include "browser_driver/browser_driver.h"
#include "dalven/query.h"
#include "duvev_site/site_fixture.h"
#include "toolkit/m.h"
#include "toolkit/object_id.h"

namespace {

using toolkit::List;
using toolkit::M;
using toolkit::Value;

const std::string kApp = "5a1b00000000000000000d01";
// The id holds the application's id between prefix and role name, here
// SS_APP_5a1b00000000000000000d01_VIEWER. It is built from kApp during static initialization, so
// kApp has to stay above it.
const std::string kRole = "SS_APP_" + kApp + "_VIEWER";

// Throws when the insert reports an error, so a broken seed stops the test at once instead of
// showing up later as a missing menu or page. The query is closed before the error is looked at,
// which covers both outcomes.
void Insert(const dalven::ConnectionPtr& conn, const std::string& table, const M& doc) {
  auto q = conn->NewQuery()->From(table)->Insert();
  auto err = q->Exec(M{{"data", Value(doc)}});
  q->Close();
  if (err) throw std::runtime_error(err.Text());
}

class RouterPages : public ::testing::Test {
 protected:
  // Runs before each test, but the rows have fixed ids and are stored once per process: the static
  // flag turns later calls into an early return. A skip here also keeps the test's body from
  // running. Errors while seeding are thrown, not returned.
  void SetUp() override {
    if (browser_driver::ChromiumPath().empty()) GTEST_SKIP() << "chromium is not installed";
    auto& site = duvev_site::StartSite();
    static bool seeded = false;
    if (seeded) return;
    seeded = true;
    duvev::ApplicationModel app;
    toolkit::ObjectId::FromHex(kApp, &app.ID);
    app.Name = "Browser Fixture Application";
    if (auto err = site.duvev->Ctx->Save(app)) throw std::runtime_error(err.Text());
    const std::string overviewAccess = "SS_APP_" + kApp + "_OVERVIEW";
    std::string link = site.duvev->EncodeURL(kApp, "overview");
    Insert(site.acl, "acl_access", M{{"_id", overviewAccess}, {"title", "Overview"}, {"category", 2},
                                     {"url", link}, {"index", 1}, {"enable", true}, {"parentid", ""},
                                     {"application", Value(toolkit::List{Value("duv-ev#" + kApp)})}});
    duvev_site::AddGroup(kRole, "Viewer");
    // The role's grant of the overview page (AddGroup stores a role without grants).
    auto q = site.acl->NewQuery()->From("acl_groups")->Where(dalven::Eq("_id", kRole))->Update();
    q->Exec(M{{"data", Value(M{{"grants", Value(List{Value(M{{"accessid", overviewAccess}, {"accessvalue", 1}})})}})}});
    q->Close();
    Insert(site.acl, "acl_accessibility", M{{"_id", Value(toolkit::ObjectId::New())}, {"roleid", kRole},
                                            {"accessid", overviewAccess}, {"islandingpage", true}});
    duvev_site::AddUser("pageviewer", "Viewer-pass-1", {kRole}, "Page Viewer");
    // The outsider gets a real role of another application, whose id ends in d02 instead of d01.
    // The sign-in therefore has a role to work with, and what the test observes is the lack of a
    // role in kApp.
    duvev_site::AddGroup("SS_APP_5a1b00000000000000000d02_VIEWER", "Viewer elsewhere");
    duvev_site::AddUser("outsider", "Outsider-pass-1", {"SS_APP_5a1b00000000000000000d02_VIEWER"}, "Outsider");
  }
  static std::string PagePath() {
    std::string link = duvev_site::StartSite().duvev->EncodeURL(kApp, "overview");
    return "/duv-ev" + link;
  }
};

TEST_F(RouterPages, AUserWithARoleSeesLayoutMenuAndPageConfiguration) {
  // The steps run in order inside the browser. The first waits until the sidebar and a non-empty
  // GroupID exist, then copies values from the script object into a new paragraph, because the
  // test can read markup but not script variables. The second wants Overview in the menu, and a
  // single logout link on the page that lies outside that menu.
  std::string dom = duvev_site::RunDriver(
      "pageviewer", "Viewer-pass-1", PagePath(),
      {"{what: 'the page with its configuration', wait: function (d, w) { return d.getElementById('sidebar') && "
       "w.PXQ_PAGE && w.PXQ_PAGE.Config && w.PXQ_PAGE.Config.GroupID; }, act: function (d, w) { "
       "var p = d.createElement('p'); p.id = 'seen-config'; p.textContent = 'group=' + w.PXQ_PAGE.Config.GroupID + "
       "' module=' + w.PXQ_PAGE.Module_Name + ' app=' + w.PXQ_PAGE.Config.Application.Name; d.body.appendChild(p); }}",
       "{what: 'the application menu', wait: function (d) { var m = d.getElementById('sidebar-menu'); "
       "return m && m.textContent.indexOf('Overview') !== -1 && m.textContent.indexOf('Logout') === -1 && "
       "d.querySelectorAll('a[href$=\"/acl/logout\"]').length === 1; }}"});
  std::string seen = browser_driver::SeenMarkup(dom);
  EXPECT_EQ(browser_driver::FailureOf(dom), "") << seen.substr(0, 4000);
  // Matches the paragraph added by the first step, so the spacing and order of "group=", "module="
  // and "app=" must stay the same in the script and here.
  EXPECT_NE(seen.find("group=" + kRole + " module=overview app=Browser Fixture Application"), std::string::npos)
      << seen.substr(0, 4000);
  EXPECT_NE(seen.find("Browser Fixture Application"), std::string::npos);
}

TEST_F(RouterPages, AUserWithoutARoleThereEndsOnThePortalLogin) {
  // Waiting for the path and the username field together proves that the login page was really
  // reached and drawn, not just that the address changed.
  std::string dom = duvev_site::RunDriver(
      "outsider", "Outsider-pass-1", PagePath(),
      {"{what: 'the portal login page', wait: function (d, w) { return w.location.pathname === '/main/auth/login' "
       "&& d.getElementById('username'); }}"});
  EXPECT_EQ(browser_driver::FailureOf(dom), "") << browser_driver::SeenMarkup(dom).substr(0, 3000);
}

TEST_F(RouterPages, AKeyThatDoesNotOpenShowsAClearMessage) {
  // The user does have a role in the application, so the unusable key is the one thing that keeps
  // the page from opening.
  std::string dom = duvev_site::RunDriver(
      "pageviewer", "Viewer-pass-1", "/duv-ev/modules/default?key=00ff00ff",
      {"{what: 'the message of a page that cannot be opened', wait: function (d) { var e = d.getElementById('page-error'); "
       "return e && e.textContent.indexOf('could not be opened') !== -1; }}"});
  EXPECT_EQ(browser_driver::FailureOf(dom), "") << browser_driver::SeenMarkup(dom).substr(0, 3000);
}

}  // namespace
