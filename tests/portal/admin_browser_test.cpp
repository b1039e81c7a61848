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

// Drives the administration page through a list of JavaScript steps: one step's wait function must
// return something truthy before its act function runs, and its act produces what the next step
// waits for. The steps are handed to the fixture's server as a driver page, Chromium opens that
// page, and the returned markup is searched for a failure and for the expected names. After that
// the tests read the store directly, so a page that merely shows a record is not enough to pass.
// Both tests empty the "applications" collection at their start and end, while the groups and
// users they add stay in the store, which is why those carry names of their own.
TEST(AdminPageInABrowser, AddsAGroupAndAUserOfIt) {
  if (browser_driver::ChromiumPath().empty()) GTEST_SKIP() << "chromium is not installed";
  // The records of an earlier test would otherwise show up among the check boxes and the landing
  // page's applications. The later steps need at least "web-cb", whose check box the third step
  // waits for and ticks.
  Clear("applications");
  AddApplication(App("web-cb", "internal", "/dashboard/default/"));
  AddApplication(App("rud-ev", "internal", "/dashboard/default/"));
  AddApplication(App("outside", "external", "/start", "https://outside.example"));
  // Quote supplies the quotation marks as well: the login step below splices this text in as a
  // complete JavaScript literal and adds none of its own. A bare password would end up as an
  // identifier in the script.
  const std::string pw = toolkit::Quote(P().adminPassword);
  // The order matters, since a step starts from the page its predecessor left behind. The group is
  // saved first because the user form can offer a group's check box only once the group is listed,
  // so the fourth step waits for both the table and the label. The last three steps have no act
  // and are pure checks. The times in the sessions table must look like "3 Feb 2031, 09:05": one
  // or two digits for the day, a three-letter month, and two digits each for hour and minute.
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
      "{what: 'the sessions named by login with their times in the one form of the pages', wait: function (d) {"
      "  var rows = d.getElementById('sessions-table').tBodies[0].rows;"
      "  return Array.prototype.some.call(rows, function (r) { return r.cells.length === 3 &&"
      "   r.cells[0].textContent === 'admin' && /^\\d{1,2} [A-Z][a-z]{2} \\d{4}, \\d{2}:\\d{2}$/.test(r.cells[1].textContent) &&"
      "   /^\\d{1,2} [A-Z][a-z]{2} \\d{4}, \\d{2}:\\d{2}$/.test(r.cells[2].textContent); }); }}",
      "{what: 'every field of the page has a label', wait: function (d) {"
      "  return Array.prototype.every.call(d.querySelectorAll('#admin input, #admin select'), function (i) {"
      "   return i.type === 'hidden' || (i.labels && i.labels.length > 0); }); }}",
  };
  // The driver page has to be in place before Chromium is started, because the browser's one
  // address is the page set here.
  SetDriverPage(browser_driver::DriverPage("/", steps, 10000));
  std::string base = "http://127.0.0.1:" + std::to_string(P().port);
  std::string dom = browser_driver::RunChromium(base + "/test/driver");
  // An empty text means that no step reported a failure. Otherwise the text is compared with ""
  // and printed, together with the first 3000 characters of the markup, which keeps the log
  // readable.
  EXPECT_EQ(browser_driver::FailureOf(dom), "") << dom.substr(0, 3000);
  std::string seen = browser_driver::SeenMarkup(dom);
  EXPECT_NE(seen.find("Browser Analysts"), std::string::npos);
  EXPECT_NE(seen.find("browser-user"), std::string::npos);
  // The screenshot is optional and needs a browser run of its own. It comes after the markup of
  // the first run has been checked, so those checks do not depend on the variable being set. The
  // image is written as admin.png in the named directory.
  if (const char* dir = std::getenv("PORTAL_SCREENSHOT_DIR"))
    browser_driver::RunChromium(base + "/test/driver", std::string("--screenshot=") + dir + "/admin.png");

  auto groups = Docs("acl_groups", {dalven::Eq("title", "Browser Analysts")});
  // At least one is asked for rather than exactly one, since the driver page is opened a second
  // time when a screenshot is wanted. The assertion has to stop the test here, as groups[0] is
  // read next.
  ASSERT_GE(groups.size(), 1u);
  std::string groupId = toolkit::ToString(groups[0].Get("_id"));
  auto users = Docs("acl_users", {dalven::Eq("loginid", "browser-user")});
  ASSERT_GE(users.size(), 1u);
  EXPECT_EQ(users[0].GetString("fullname"), "Browser User");
  // The count is asserted before the first item is read. The stored group is an id and not a
  // title, so it is compared with the id of the group record found above.
  ASSERT_EQ(users[0].Get("groups").Len(), 1u);
  EXPECT_EQ(toolkit::ToString(users[0].Get("groups").Items()[0]), groupId);
  // The form was given the password with a blank on both sides; what was stored must match the
  // password without them. The login below confirms the same through the portal's own sign-in.
  EXPECT_TRUE(acl::CheckPassword("browser-pw", users[0].GetString("password")).match);
  Browser b;
  EXPECT_EQ(b.Login("browser-user", "browser-pw").json.GetString("Status"), "OK");
  Clear("applications");
}

}  // namespace
}  // namespace portaltest

namespace portaltest {
namespace {

// The administration page in a browser: a refused save shows its message next to the field it is
// about (a group title already taken, a malformed e-mail address, a landing address naming its
// application again, a changed application id) and stores nothing; a save's message sits next to its
// form and names what was saved; the users table shows group titles; a table sorts by a click on a
// column heading and filters by its search box.
TEST(AdminPageInABrowser, RefusalsSitNextToTheirFieldsAndTablesSortAndFilter) {
  if (browser_driver::ChromiumPath().empty()) GTEST_SKIP() << "chromium is not installed";
  Clear("applications");
  AddApplication(App("web-cb", "internal", "/dashboard/default/"));
  // The ids begin with "BRW_" and the titles end in "Readers", so the step that reads the users
  // table can tell a title from an id: the cell must contain the one and must not contain the
  // other.
  AddGroup("BRW_ZULU", "Zulu Readers", {});
  AddGroup("BRW_ALPHA", "Alpha Readers", {});
  // The user who sorts last is added first. The order of insertion therefore differs from the
  // ascending order, and the first click on the heading has to move the rows to pass.
  AddUser("brw-zed", "zed-pw-1234", {"BRW_ZULU"});
  AddUser("brw-amy", "amy-pw-1234", {"BRW_ALPHA"});
  const std::string pw = toolkit::Quote(P().adminPassword);
  // Builds the body of a wait function: it is true once the element exists, is not hidden and
  // contains the given part of a message. The element is looked up by the field's own error id, so
  // a right message shown beside the wrong field keeps the step waiting.
  auto shown = [](const std::string& id, const std::string& part) {
    return "var e = d.getElementById('" + id + "'); return e && !e.hidden && e.textContent.indexOf(" +
           toolkit::Quote(part) + ") >= 0;";
  };
  // One page is used throughout, so the forms keep what an earlier step typed and a step
  // overwrites the fields that matter to it. For example, the e-mail address is emptied before the
  // taken login id is tried, or the save would still carry the malformed one. The edit button
  // loads "web-cb" before its id is changed, and the application form is reset before the group is
  // saved. The filter "brw-" must leave exactly two rows, which also shows that the refused user
  // "brw-new" is not listed.
  std::vector<std::string> steps = {
      "{what: 'login form', wait: function (d) { return d.getElementById('login-form'); },"
      " act: function (d) { d.getElementById('username').value = 'admin';"
      "  d.getElementById('password').value = " + pw + "; d.getElementById('login-submit').click(); }}",
      "{what: 'signed in', wait: function (d, w) { return w.location.pathname !== '/main/auth/login'; },"
      " act: function (d, w) { w.location.assign('/main/access/master'); }}",
      "{what: 'administration page ready', wait: function (d) { var a = d.getElementById('admin');"
      "  return a && a.dataset.ready === '1'; },"
      " act: function (d) { d.getElementById('group-title').value = ' zulu readers ';"
      "  d.getElementById('group-save').click(); }}",
      "{what: 'taken group title refused next to the field', wait: function (d) { " +
          shown("group-title-error", "is already the title of another group") + " },"
      " act: function (d) { d.getElementById('user-login').value = 'brw-new';"
      "  d.getElementById('user-email').value = 'not-an-email'; d.getElementById('user-save').click(); }}",
      "{what: 'malformed e-mail refused next to the field', wait: function (d) { " +
          shown("user-email-error", "is not valid") + " },"
      " act: function (d) { d.getElementById('user-login').value = 'brw-zed';"
      "  d.getElementById('user-email').value = ''; d.getElementById('user-save').click(); }}",
      "{what: 'taken login id refused next to the field', wait: function (d) { " +
          shown("user-login-error", "is already taken by another user") + " },"
      " act: function (d) { d.getElementById('app-id').value = 'duv-ev#brw1'; d.getElementById('app-name').value = 'Twice';"
      "  d.getElementById('app-landing').value = '/duv-ev/acl/default'; d.getElementById('app-save').click(); }}",
      "{what: 'landing address naming the application refused next to the field', wait: function (d) { " +
          shown("app-landing-error", "names the application duv-ev again") + " },"
      " act: function (d) { var edit = d.querySelector('#apps-table tr[data-id=\"web-cb\"] button'); edit.click();"
      "  d.getElementById('app-id').value = 'web-cb-copy'; d.getElementById('app-save').click(); }}",
      "{what: 'a changed application id refused next to the field', wait: function (d) { " +
          shown("app-id-error", "cannot be changed") + " },"
      " act: function (d) { d.getElementById('app-reset').click(); d.getElementById('group-title').value = 'Brand New Readers';"
      "  d.getElementById('group-save').click(); }}",
      "{what: 'the save message next to the group form', wait: function (d) {"
      "  if (d.getElementById('groups-table').textContent.indexOf('Brand New Readers') < 0) return false; " +
          shown("group-status", "The group Brand New Readers was saved") + " },"
      " act: function (d) { var f = d.getElementById('users-filter'); f.value = 'brw-';"
      "  f.dispatchEvent(new Event('input')); }}",
      "{what: 'the users table filtered, with group titles', wait: function (d) {"
      "  var rows = Array.prototype.filter.call(d.querySelectorAll('#users-table tbody tr'), function (r) { return !r.hidden; });"
      "  return rows.length === 2 && rows.every(function (r) { return /Readers/.test(r.cells[3].textContent) &&"
      "   !/BRW_/.test(r.cells[3].textContent); }); },"
      " act: function (d) { d.querySelector('#users-table thead th').click(); }}",
      "{what: 'the users table sorted up', wait: function (d) {"
      "  var rows = Array.prototype.filter.call(d.querySelectorAll('#users-table tbody tr'), function (r) { return !r.hidden; });"
      "  return rows[0].cells[0].textContent === 'brw-amy' && rows[1].cells[0].textContent === 'brw-zed' &&"
      "   d.querySelector('#users-table thead th').getAttribute('aria-sort') === 'ascending'; },"
      " act: function (d) { d.querySelector('#users-table thead th').click(); }}",
      "{what: 'the users table sorted down', wait: function (d) {"
      "  var rows = Array.prototype.filter.call(d.querySelectorAll('#users-table tbody tr'), function (r) { return !r.hidden; });"
      "  return rows[0].cells[0].textContent === 'brw-zed' && rows[1].cells[0].textContent === 'brw-amy'; }}",
  };
  SetDriverPage(browser_driver::DriverPage("/", steps, 10000));
  std::string base = "http://127.0.0.1:" + std::to_string(P().port);
  std::string dom = browser_driver::RunChromium(base + "/test/driver");
  EXPECT_EQ(browser_driver::FailureOf(dom), "") << browser_driver::SeenMarkup(dom).substr(0, 3000);
  // The absence of a failure says little about an empty page. A login from the users table in the
  // markup shows that the browser got as far as the administration page.
  EXPECT_NE(browser_driver::SeenMarkup(dom).find("brw-zed"), std::string::npos) << "the walk ended";
  // Nothing refused was stored.
  EXPECT_EQ(Docs("acl_users", {dalven::Eq("loginid", "brw-new")}).size(), 0u);
  // The refused save had no record id, so storing it would have made a second record of this login
  // and the count would be 2.
  EXPECT_EQ(Docs("acl_users", {dalven::Eq("loginid", "brw-zed")}).size(), 1u);
  EXPECT_EQ(Docs("applications", {dalven::Eq("_id", "duv-ev#brw1")}).size(), 0u);
  EXPECT_EQ(Docs("applications", {dalven::Eq("_id", "web-cb-copy")}).size(), 0u);
  // This counterpart to the zeros above shows that saving from the page works at all. The count of
  // exactly one comes from the accepted save near the end of the walk.
  EXPECT_EQ(Docs("acl_groups", {dalven::Eq("title", "Brand New Readers")}).size(), 1u);
  Clear("applications");
}

}  // namespace
}  // namespace portaltest
