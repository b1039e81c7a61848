// web-cb's sign-in page in a real browser: the form signs a person in and goes to the landing page the
// login answered; a wrong password shows the refusal next to the form and stays on the page. The site
// fixture's own sign-in (DriverURL) goes through the same form.
#include <gtest/gtest.h>

#include "browser_driver/browser_driver.h"
#include "toolkit/format.h"
#include "webcb_site/site_fixture.h"

namespace {

class LoginPageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (browser_driver::ChromiumPath().empty()) GTEST_SKIP() << "chromium is not installed";
    webcb_site::StartSite();
    webcb_site::AddGroup("CB_ADMIN", "Commercial banking administrators", false);
  }

  // Steps that fill the form and send it.
  static std::string SignIn(const std::string& loginID, const std::string& password) {
    return "{what: 'the sign-in form', wait: function (d) { return d.getElementById('login-submit') && "
           "d.title === 'PXQ \\u2013 Sign in'; }, act: function (d) { d.getElementById('username').value = " +
           toolkit::Quote(loginID) + "; d.getElementById('password').value = " + toolkit::Quote(password) +
           "; d.getElementById('login-submit').click(); }}";
  }
};

// The portal's administrator holds the role web-cb seeds on a fresh store, whose first rights row is the
// dashboard's.
TEST_F(LoginPageTest, TheSeededAdministratorSignsInThroughTheForm) {
  webcb_site::Site& site = webcb_site::StartSite();
  ASSERT_FALSE(site.adminPassword.empty());
  std::string dom = browser_driver::RunChromium(
      webcb_site::PageURL("/web-cb/acluser/default",
                          {SignIn("admin", site.adminPassword),
                           "{what: 'the landing page', wait: function (d, w) { return w.location.pathname === "
                           "'/web-cb/dashboard/default'; }}"}),
      "--dump-dom");
  EXPECT_EQ(browser_driver::FailureOf(dom), "") << dom.substr(0, 3000);
}

// The landing page is the one the login answered, not the form's fallback.
TEST_F(LoginPageTest, SignsInThroughTheFormAndGoesToTheLandingPage) {
  webcb_site::AddGroup("CB_OVERVIEW", "Overview readers", false);
  webcb_site::AddUser("cbreader", "Re4der-pass", {"CB_OVERVIEW"}, "Carla Reader");
  webcb_site::AddRights("CB_OVERVIEW", {"OVERVIEW"}, "/web-cb/overview/default");
  std::string dom = browser_driver::RunChromium(
      webcb_site::PageURL("/web-cb/acluser/default",
                          {SignIn("cbreader", "Re4der-pass"),
                           "{what: 'the landing page', wait: function (d, w) { return w.location.pathname === "
                           "'/web-cb/overview/default'; }}"}),
      "--dump-dom");
  EXPECT_EQ(browser_driver::FailureOf(dom), "") << dom.substr(0, 3000);
}

TEST_F(LoginPageTest, WrongPasswordShowsTheRefusalAndStaysOnThePage) {
  webcb_site::AddUser("cbadmin2", "Adm1n-pass", {"CB_ADMIN"});
  std::string dom = browser_driver::RunChromium(
      webcb_site::PageURL(
          "/web-cb/acluser/default",
          {SignIn("cbadmin2", "not-the-one"),
           "{what: 'the refusal at the form', wait: function (d, w) { var s = d.getElementById('login-status'); "
           "return s && !s.hidden && s.textContent === 'Invalid Login ID / Password' && "
           "!d.getElementById('login-submit').disabled && w.location.pathname === '/web-cb/acluser/default'; }}"}),
      "--dump-dom");
  EXPECT_EQ(browser_driver::FailureOf(dom), "") << dom.substr(0, 3000);
}

// The fixture's sign-in for every later page test: through the form, then the page asked for.
TEST_F(LoginPageTest, FixtureSignsInAndOpensThePageAskedFor) {
  webcb_site::AddUser("cbviewer", "V1ew-pass", {"CB_ADMIN"});
  std::string dom = webcb_site::RunDriver(
      "cbviewer", "V1ew-pass", "/web-cb/acluser/default",
      {"{what: 'the page asked for, signed in', wait: function (d, w) { return w.location.pathname === "
       "'/web-cb/dashboard/default'; }}"});
  EXPECT_EQ(browser_driver::FailureOf(dom), "") << dom.substr(0, 3000);
}

}  // namespace
