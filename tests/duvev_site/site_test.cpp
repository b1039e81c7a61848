// The site fixture itself: a user added here logs in through the portal's form in a real browser and
// the driver then opens the page asked for; a wrong password never gets past the login page.
#include <gtest/gtest.h>

#include "browser_driver/browser_driver.h"
#include "duvev_site/site_fixture.h"

namespace {

class SiteTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (browser_driver::ChromiumPath().empty()) GTEST_SKIP() << "chromium is not installed";
    duvev_site::StartSite();
  }
};

// A user of a group without applications stays on the portal's landing page (a duv-ev administrator
// would land on duv-ev's dashboard, the portal's one entry for them).
TEST_F(SiteTest, AddedUserLogsInThroughThePortalAndOpensThePage) {
  duvev_site::AddGroup("SITE_VIEWERS", "Site viewers", false);
  duvev_site::AddUser("sitetester", "S3cret-pass", {"SITE_VIEWERS"}, "Site Tester");
  std::string dom = duvev_site::RunDriver(
      "sitetester", "S3cret-pass", "/main/dashboard/index",
      {"{what: 'the landing page', wait: function (d, w) { return w.location.pathname === '/main/dashboard/index' "
       "&& d.getElementById('current-user') && d.getElementById('current-user').textContent; }}"});
  EXPECT_EQ(browser_driver::FailureOf(dom), "");
  std::string seen = browser_driver::SeenMarkup(dom);
  EXPECT_NE(seen.find("Site Tester"), std::string::npos) << seen.substr(0, 3000);
}

TEST_F(SiteTest, WrongPasswordStaysOnTheLoginPage) {
  duvev_site::AddUser("sitetester2", "right-one", {"SS_ADMIN"});
  std::string dom = duvev_site::RunDriver("sitetester2", "wrong-one", "/main/dashboard/index", {}, 3000);
  EXPECT_NE(browser_driver::FailureOf(dom).find("signed in"), std::string::npos) << dom.substr(0, 2000);
}

// A step with a script error keeps every step from running: the run is a failure, not a silent pass.
TEST_F(SiteTest, AStepWithAScriptErrorFailsTheRun) {
  duvev_site::AddGroup("SS_ADMIN", "Administrator", true);
  duvev_site::AddUser("sitetester3", "S3cret-pass", {"SS_ADMIN"});
  std::string dom = duvev_site::RunDriver(
      "sitetester3", "S3cret-pass", "/main/dashboard/index",
      {"{what: 'it's unescaped', wait: function (d) { return true; }}"});
  EXPECT_NE(browser_driver::FailureOf(dom).find("did not run to their end"), std::string::npos) << dom.substr(0, 2000);
}

}  // namespace
