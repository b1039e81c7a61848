// The administration page in a real browser: the administrator signs in through the login form, follows
// the landing page's link to the administration page, adds a group and then a user of that group
// through the page's forms, and both are stored; every field of the page has a label. Skipped when
// Chromium is not installed.
#include <gtest/gtest.h>

#include "acl/common/password.h"
#include "acl/v1/acl.h"
#include "browser_driver/browser_driver.h"
#include "portal/fixture.h"
#include "toolkit/convert.h"
#include "toolkit/format.h"

namespace portaltest {
namespace {

TEST(AdminPageInABrowser, AddsAGroupAndAUserOfIt) {
  if (browser_driver::ChromiumPath().empty()) GTEST_SKIP() << "chromium is not installed";
  Clear("applications");
  AddApplication(App("web-cb", "internal", "/dashboard/default/"));
  AddApplication(App("rud-ev", "internal", "/dashboard/default/"));
  AddApplication(App("outside", "external", "/start", "https://outside.example"));
  const std::string pw = toolkit::Quote(P().adminPassword);
  std::vector<std::string> steps = {
      "{what: 'login form', wait: function (d) { return d.getElementById('login-form'); },"
      " act: function (d) { d.getElementById('username').value = 'admin';"
      "  d.getElementById('password').value = " + pw + "; d.getElementById('login-submit').click(); }}",
      "{what: 'landing page with the administration link', wait: function (d, w) {"
      "  var a = d.getElementById('admin-link');"
      "  return w.location.pathname === '/main/dashboard/index' && a && !a.hidden; },"
      " act: function (d) { d.getElementById('admin-link').click(); }}",
      "{what: 'administration page ready', wait: function (d) { var a = d.getElementById('admin');"
      "  return a && a.dataset.ready === '1' && d.querySelector('#group-apps input[value=\"web-cb\"]'); },"
      " act: function (d) { d.getElementById('group-title').value = 'Browser Analysts';"
      "  d.querySelector('#group-apps input[value=\"web-cb\"]').checked = true;"
      "  d.getElementById('group-save').click(); }}",
      "{what: 'group listed and offered to users', wait: function (d) {"
      "  return d.getElementById('groups-table').textContent.indexOf('Browser Analysts') >= 0 &&"
      "   Array.prototype.some.call(d.querySelectorAll('#user-groups label'), function (l) {"
      "    return l.textContent.indexOf('Browser Analysts') >= 0; }); },"
      " act: function (d) { d.getElementById('user-login').value = 'browser-user';"
      "  d.getElementById('user-name').value = 'Browser User';"
      "  d.getElementById('user-email').value = 'browser.user@example.test';"
      "  d.getElementById('user-password').value = ' browser-pw ';"
      "  Array.prototype.forEach.call(d.querySelectorAll('#user-groups label'), function (l) {"
      "   if (l.textContent.indexOf('Browser Analysts') >= 0) l.querySelector('input').checked = true; });"
      "  d.getElementById('user-save').click(); }}",
      "{what: 'user listed', wait: function (d) {"
      "  return d.getElementById('users-table').textContent.indexOf('browser-user') >= 0; }}",
      "{what: 'every field of the page has a label', wait: function (d) {"
      "  return Array.prototype.every.call(d.querySelectorAll('#admin input, #admin select'), function (i) {"
      "   return i.type === 'hidden' || (i.labels && i.labels.length > 0); }); }}",
  };
  SetDriverPage(browser_driver::DriverPage("/", steps, 10000));
  std::string base = "http://127.0.0.1:" + std::to_string(P().port);
  std::string dom = browser_driver::RunChromium(base + "/test/driver");
  EXPECT_EQ(browser_driver::FailureOf(dom), "") << dom.substr(0, 3000);
  std::string seen = browser_driver::SeenMarkup(dom);
  EXPECT_NE(seen.find("Browser Analysts"), std::string::npos);
  EXPECT_NE(seen.find("browser-user"), std::string::npos);
  if (const char* dir = std::getenv("PORTAL_SCREENSHOT_DIR"))
    browser_driver::RunChromium(base + "/test/driver", std::string("--screenshot=") + dir + "/admin.png");

  auto groups = Docs("acl_groups", {dalven::Eq("title", "Browser Analysts")});
  ASSERT_GE(groups.size(), 1u);
  std::string groupId = toolkit::ToString(groups[0].Get("_id"));
  auto users = Docs("acl_users", {dalven::Eq("loginid", "browser-user")});
  ASSERT_GE(users.size(), 1u);
  EXPECT_EQ(users[0].GetString("fullname"), "Browser User");
  ASSERT_EQ(users[0].Get("groups").Len(), 1u);
  EXPECT_EQ(toolkit::ToString(users[0].Get("groups").Items()[0]), groupId);
  EXPECT_TRUE(acl::CheckPassword("browser-pw", users[0].GetString("password")).match);
  Browser b;
  EXPECT_EQ(b.Login("browser-user", "browser-pw").json.GetString("Status"), "OK");
  Clear("applications");
}

}  // namespace
}  // namespace portaltest
