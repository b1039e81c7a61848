// The portal in a real browser: headless Chromium (kept off the network) opens "/", lands on the login
// page, signs in as the seeded administrator through the form and sees the landing page with the
// applications. Skipped when Chromium is not installed. With PORTAL_SCREENSHOT_DIR set, screenshots
// of both pages are written there.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "browser_driver/browser_driver.h"
#include "portal/fixture.h"

namespace portaltest {
namespace {

using browser_driver::ChromiumPath;
using browser_driver::RunChromium;

class BrowserTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (ChromiumPath().empty()) GTEST_SKIP() << "chromium is not installed";
    Clear("applications");
    AddApplication(App("web-cb", "internal", "/dashboard/default/"));
    AddApplication(App("duv-ev", "internal", "/dashboard/index/"));
    portal::ApplicationModel outside = App("outside", "external", "/start", "https://outside.example");
    outside.Name = "Outside Reports";
    outside.Description = "Opens the reporting tool with your account.";
    AddApplication(outside);
    base_ = "http://127.0.0.1:" + std::to_string(P().port);
  }
  void TearDown() override { Clear("applications"); }
  std::string base_;
};

TEST_F(BrowserTest, RootLeadsToTheLoginPage) {
  std::string dom = RunChromium(base_ + "/", "--dump-dom");
  EXPECT_NE(dom.find("id=\"login-form\""), std::string::npos) << dom.substr(0, 2000);
  if (const char* dir = std::getenv("PORTAL_SCREENSHOT_DIR"))
    RunChromium(base_ + "/", std::string("--screenshot=") + dir + "/login.png");
}

TEST_F(BrowserTest, AdministratorSignsInAndSeesTheLandingPage) {
  std::string dom = RunChromium(base_ + "/test/browserlogin", "--dump-dom");
  EXPECT_EQ(dom.find("<title>FAILED"), std::string::npos) << dom.substr(0, 2000);
  EXPECT_NE(dom.find("My applications"), std::string::npos) << dom.substr(0, 4000);
  EXPECT_NE(dom.find("Outside Reports"), std::string::npos) << dom.substr(0, 4000);
  EXPECT_NE(dom.find("https://outside.example/start?Key="), std::string::npos);
  EXPECT_NE(dom.find("href=\"/web-cb/dashboard/default\""), std::string::npos);
  EXPECT_NE(dom.find("href=\"/duv-ev/dashboard/index\""), std::string::npos);
  EXPECT_NE(dom.find("Portal Administrator"), std::string::npos) << "the user's name in the top bar";
  if (const char* dir = std::getenv("PORTAL_SCREENSHOT_DIR"))
    RunChromium(base_ + "/test/browserlogin", std::string("--screenshot=") + dir + "/landing.png");
}

}  // namespace
}  // namespace portaltest
