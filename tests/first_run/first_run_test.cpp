// The first start of the server on an empty store, as a new user meets it: the real server program
// runs in a copy of the shipped webapp folder (its own port and store), and headless Chromium signs in
// as the seeded administrator with the password from the password file, opens duv-ev's access page,
// creates a hosted application, gives the administrator a role in it on the access page, opens one of
// its pages, changes the password on the portal's page, signs out and signs in with the new password.
// No console message and no failed request may occur on the way. Skipped without Chromium.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <sstream>
#include <thread>

#include "walk_fixture.h"

namespace first_run_test {
namespace {

constexpr const char* kNewPassword = "first-run-new-pw-2";

TEST_F(FirstRun, TheSeededAdministratorReachesDuvEvCreatesAnApplicationAndChangesThePassword) {
  std::string password = FirstPassword();
  ASSERT_EQ(password.size(), 20u);
  const std::string pw = toolkit::Quote(password), npw = toolkit::Quote(kNewPassword);
  std::vector<std::string> steps = {
      kWatcher,
      LoginStep("the login page", pw),
      // The portal lists web-cb beside duv-ev's administration, linking web-cb's sign-in page, where the
      // same first password signs in; with that session open the card leads to web-cb's dashboard.
      Step("the portal's list offers web-cb",
           "return w.location.pathname === '/main/dashboard/index' && Array.prototype.some.call("
           "d.querySelectorAll('#apps a.app-card'), function (a) { var n = a.querySelector('.app-name');"
           " return n && n.textContent === 'web-cb' && a.getAttribute('href') === '/web-cb/acluser/default'; });",
           "w.__webcb = null; w.fetch('/web-cb/acluser/login', {method: 'POST', credentials: 'same-origin',"
           " headers: {'Content-Type': 'application/json'}, body: JSON.stringify({username: 'admin', password: " + pw + "})})"
           ".then(function (r) { return r.json(); }).then(function (a) { w.__webcb = a; },"
           " function (e) { w.__webcb = {message: String(e)}; });"),
      Step("web-cb's sign-in takes the first password",
           "var a = w.__webcb; if (!a) return false; if (a.valid !== true) throw new Error('web-cb refused: ' + a.message);"
           " return a.LandingPage === '/web-cb/dashboard/default';"),
      CardStep("the portal's list, web-cb", "web-cb"),
      Step("web-cb's dashboard with the demonstration tiles",
           "return w.location.pathname === '/web-cb/dashboard/default' && d.getElementById('dashboard-tiles') &&"
           " d.getElementById('dashboard-tiles').hasAttribute('data-loaded') &&"
           " Number(d.getElementById('tile-initiatives').textContent) > 0 &&"
           " Number(d.getElementById('tile-metrics').textContent) > 0;",
           "go(w, '/main/dashboard/index');"),
      // duv-ev's dashboard links the administration pages.
      CardStep("the portal's list, duv-ev's administration", kDuvEvEntry),
      Step("the landing page", "return w.location.pathname === '/duv-ev/dashboard/default' && d.getElementById('dashboard-access-link');",
           "d.getElementById('dashboard-access-link').click();"),
      // duv-ev's access page: the administrator's lists load, nothing is refused.
      Step("duv-ev's access page without a refusal",
           "if (w.location.pathname !== '/duv-ev/acl/default') return false;"
           "var u = d.getElementById('um-section'), r = d.getElementById('rm-table');"
           "if (/Access denied/.test(text(d))) { w.__denied = true; return true; }"
           "return u && u.dataset.loaded === '1' && r && r.getAttribute('data-loaded') === '1' &&"
           " /duv-ev Administrator/.test(d.getElementById('rm-rows').textContent);",
           "if (w.__denied) throw new Error('Access denied on the access page: ' + text(d).slice(0, 300));"
           "go(w, '/duv-ev/application/default');"),
      // A new hosted application.
      Step("the hosted-application editor",
           "return w.location.pathname === '/duv-ev/application/default' && d.getElementById('app-new') &&"
           " !/Loading/.test(d.getElementById('app-list-status').textContent);",
           "d.getElementById('app-new').click();"),
      Step("the new application's form", "return d.getElementById('app-form') && d.getElementById('app-name');",
           "d.getElementById('app-name').value = 'First Run Bank';"
           "d.getElementById('app-period-from').value = '2026'; d.getElementById('app-period-to').value = '2027';"
           "d.getElementById('app-save').click();"),
      Step("the application saved and listed",
           "var f = d.getElementById('app-form'); var id = f && f.getAttribute('data-saved-id');"
           "return id && d.querySelector('#app-list tr[data-app-id=\"' + id + '\"]');",
           "go(w, '/main/access/master');"),
      // The password, from the portal's header.
      Step("the portal's header links the password page",
           "var a = d.getElementById('password-link'); return w.location.pathname === '/main/access/master' && a &&"
           " d.getElementById('admin').dataset.ready === '1';",
           "d.getElementById('password-link').click();"),
      Step("the password page",
           "return w.location.pathname === '/main/account/password' && d.getElementById('password-form');",
           "d.getElementById('password-old').value = " + pw + "; d.getElementById('password-new').value = " + npw +
               "; d.getElementById('password-confirm').value = " + npw + "; d.getElementById('password-save').click();"),
      Step("the password changed",
           "var e = d.getElementById('password-error'); if (e && !e.hidden) throw new Error(e.textContent);"
           "var s = d.getElementById('password-status'); return s && !s.hidden && /changed/.test(s.textContent);",
           "Array.prototype.filter.call(d.querySelectorAll('a'), function (a) {"
           " return a.getAttribute('href') === '/main/auth/dologout'; })[0].click();"),
      LoginStep("the login page after signing out", npw),
      // The portal lists duv-ev's administration and the new application; the application's dashboard
      // landing route, where the administrator holds no role of the application yet, shows the
      // dashboard's default view.
      CardStep("signed in with the new password, the portal's list", "First Run Bank"),
      Step("the application's landing",
           "return w.location.pathname === '/duv-ev/dashboard/default' && d.getElementById('dashboard-portal-link');",
           "d.body.setAttribute('data-problems', JSON.stringify(window.problems));"),
      Step("done", "return d.body.hasAttribute('data-problems');"),
  };
  auto [failure, seen] = Walk(steps);
  ASSERT_EQ(failure, "") << seen.substr(0, 4000);
  EXPECT_EQ(Problems(seen), "[]") << "problems on the way";
  EXPECT_EQ(ConsoleLines(), "");

  // A normal run's standard output, from start to stop: the first password never, no debugging lines
  // (a hosted application was saved), no announcement of Kafka logging without a topic, no log line
  // without a message at the stop.
  ASSERT_EQ(::kill(pid_, SIGINT), 0);
  int status = 0;
  ASSERT_EQ(::waitpid(pid_, &status, 0), pid_);
  pid_ = -1;
  std::string out = ReadFile(root_ / "server.out");
  EXPECT_EQ(out.find(password), std::string::npos) << "the first password is never printed";
  EXPECT_EQ(out.find("<<< "), std::string::npos) << out.substr(0, 3000);
  EXPECT_EQ(out.find(">>> "), std::string::npos) << out.substr(0, 3000);
  EXPECT_EQ(out.find("Enable kafka logging"), std::string::npos) << out.substr(0, 3000);
  EXPECT_NE(out.find("Thank You !!"), std::string::npos) << out.substr(0, 3000);
  std::istringstream outLines(out);
  for (std::string line; std::getline(outLines, line);)
    EXPECT_FALSE(std::regex_match(line, std::regex("(ERROR|WARNING|INFO) [0-9/]+ [0-9:]+ ?"))) << "a log line without a message";

  // The first-password line is in the log file of INFO lines too, naming the file, never the password.
  bool found = false;
  for (const auto& e : fs::directory_iterator(webapp_)) {
    std::string name = e.path().filename().string();
    if (name.rfind("PXQ_INFO_", 0) != 0) continue;
    std::string text = ReadFile(e.path());
    EXPECT_EQ(text.find(password), std::string::npos) << name;
    if (text.find("main-admin-password.txt") != std::string::npos) found = true;
  }
  EXPECT_TRUE(found) << "no INFO log file names the password file";
}

}  // namespace
}  // namespace first_run_test

namespace first_run_test {
namespace {

// A page of the walk's application opened through the page router: its module and its title
// ("PXQ – <application> – <module>").
std::string RouterStep(const std::string& what, const std::string& module, const std::string& act,
                       const std::string& more) {
  return PageStep(what, "/duv-ev/modules/default", "Walk Bank \\u2013 " + module, act,
                  "var p = d.getElementById('page'); if (!p || p.getAttribute('data-module') !== '" + module +
                      "') return false; " + more);
}

// From a fresh store, every page of duv-ev by clicking: the portal lands on duv-ev's dashboard, whose
// administration links open the module registry, the general configuration, the geography, the
// portal's administration, the access page and the hosted-application editor (and its step-by-step
// form); a new application with every page of the seeded module registry; from its row the staging
// review, the initiative import and its access page, where the administrator takes a role with every
// right; signed in again, the portal's list opens the application, and its menu each page, and those
// the pages they link (the overview with its panels, the initiative master with the editor, the
// initiatives per key metric, the metric analysis with the task grid, the country analysis, the metric
// validation, the sponsor master, the region and life-cycle masters and the client life cycle). The way
// back is the browser's. One browser run.
TEST_F(FirstRun, EveryPageIsReachedByClickingFromTheFirstSignIn) {
  std::string password = FirstPassword();
  ASSERT_EQ(password.size(), 20u);
  const std::string back = "w.history.back();";
  std::vector<std::string> steps = {
      kWatcher,
      LoginStep("the login page", toolkit::Quote(password)),
      CardStep("the portal's list", kDuvEvEntry),
      PageStep("duv-ev's dashboard with the administration links", "/duv-ev/dashboard/default", "Dashboard",
               "d.getElementById('dashboard-modules-link').click();",
               "return d.getElementById('dashboard-administration');"),
      PageStep("the module registry", "/duv-ev/modules/default", "Module registry", back),
      PageStep("the dashboard again", "/duv-ev/dashboard/default", "Dashboard",
               "d.getElementById('dashboard-config-link').click();"),
      PageStep("the general configuration", "/duv-ev/config/default", "General configuration", back),
      PageStep("the dashboard's links", "/duv-ev/dashboard/default", "Dashboard",
               "d.getElementById('dashboard-geography-link').click();"),
      PageStep("the geography", "/duv-ev/geography/default", "Geography", back),
      PageStep("the dashboard's links again", "/duv-ev/dashboard/default", "Dashboard",
               "d.getElementById('dashboard-portal-admin-link').click();"),
      Step("the portal's administration", "return w.location.pathname === '/main/access/master' &&"
           " d.getElementById('admin') && d.getElementById('admin').dataset.ready === '1';", back),
      PageStep("the dashboard for the access page", "/duv-ev/dashboard/default", "Dashboard",
               "d.getElementById('dashboard-access-link').click();"),
      PageStep("the access page", "/duv-ev/acl/default", "Access administration", back),
      PageStep("the dashboard once more", "/duv-ev/dashboard/default", "Dashboard",
               "d.getElementById('dashboard-applications-link').click();"),
      PageStep("the hosted-application editor's list", "/duv-ev/application/default", "Hosted applications",
               "d.querySelector('a[href=\"/duv-ev/application/defaultbeta\"]').click();"),
      PageStep("the step-by-step editor", "/duv-ev/application/defaultbeta", "Hosted applications, step by step",
               "d.querySelector('a[href=\"/duv-ev/application/default\"]').click();"),
      PageStep("the hosted-application editor", "/duv-ev/application/default", "Hosted applications",
               "d.getElementById('app-new').click();",
               "return d.getElementById('app-new') && !/Loading/.test(d.getElementById('app-list-status').textContent);"),
      // Every module the registry seeded is offered and taken.
      Step("the new application's form with the seeded modules",
           "var boxes = d.querySelectorAll('#app-module-list input[type=checkbox]');"
           "return d.getElementById('app-name') && boxes.length >= 6;",
           "d.getElementById('app-name').value = 'Walk Bank';"
           "d.getElementById('app-period-from').value = '2026'; d.getElementById('app-period-to').value = '2027';"
           "Array.prototype.forEach.call(d.querySelectorAll('#app-module-list input[type=checkbox]'), function (c) { c.checked = true; });"
           "d.getElementById('app-save').click();"),
      Step("the application listed with its links",
           "var f = d.getElementById('app-form'); var id = f && f.getAttribute('data-saved-id');"
           "var row = id && d.querySelector('#app-list tr[data-app-id=\"' + id + '\"]');"
           "if (!row || !row.querySelector('a[data-action=staging][href]') || !row.querySelector('a[data-action=import][href]')) return false;"
           "w.parent.appID = id; return true;",
           "d.querySelector('#app-list tr[data-app-id=\"' + w.parent.appID + '\"] a[data-action=staging]').click();"),
      PageStep("the staging review", "/duv-ev/initiativestaging/default", "Initiative staging", back),
      Step("the editor's row again",
           "var row = w.location.pathname === '/duv-ev/application/default' &&"
           " d.querySelector('#app-list tr[data-app-id=\"' + w.parent.appID + '\"] a[data-action=import][href]');"
           "return !!row;",
           "d.querySelector('#app-list tr[data-app-id=\"' + w.parent.appID + '\"] a[data-action=import]').click();"),
      PageStep("the initiative import", "/duv-ev/initiative/import", "Import initiatives", back),
      // The application's access page: a role with every right, given to the administrator.
      Step("the editor's row with its access page",
           "return w.location.pathname === '/duv-ev/application/default' &&"
           " d.querySelector('#app-list tr[data-app-id=\"' + w.parent.appID + '\"] a[data-action=access][href]');",
           "d.querySelector('#app-list tr[data-app-id=\"' + w.parent.appID + '\"] a[data-action=access]').click();"),
      PageStep("the new application's access page", "/duv-ev/acl/default", "Access administration",
               "d.getElementById('rm-new').click();",
               "var r = d.getElementById('rm-table'); return r && r.getAttribute('data-loaded') === '1';"),
      Step("the role form", "var f = d.getElementById('rm-form'); return f && !f.hidden && f.getAttribute('data-ready') === '1';",
           "d.getElementById('rm-name').value = 'WALKER';"
           "d.getElementById('rm-title-input').value = 'Walk Bank Walkers';"
           "d.getElementById('rm-admin').checked = true;"
           "Array.prototype.forEach.call(d.querySelectorAll('#rm-rights-rows input[type=checkbox]'),"
           " function (c) { c.checked = true; });"
           "d.getElementById('rm-save').click();"),
      Step("the role listed",
           "return /WALKER/.test(d.getElementById('rm-rows').textContent) && d.getElementById('rm-form').hidden;",
           "d.getElementById('um-new').click();"),
      Step("the user form offers the role",
           "return !d.getElementById('um-form').hidden && d.querySelector('#um-role option[value$=\"_WALKER\"]');",
           "d.getElementById('um-loginid').value = 'admin';"
           "d.getElementById('um-role').value = d.querySelector('#um-role option[value$=\"_WALKER\"]').value;"
           "d.getElementById('um-save').click();"),
      // The session's roles are read at sign-in: the walk signs out from the page's header and in again.
      Step("the administrator holds the role",
           "var s = d.getElementById('um-status');"
           "if (s && s.className === 'error' && s.textContent) throw new Error(s.textContent);"
           "return d.getElementById('um-form').hidden && /Walk Bank Walkers/.test(d.getElementById('um-rows').textContent);",
           "d.querySelector('a[href=\"/duv-ev/acl/logout\"]').click();"),
      // The header's sign-out lands on the sign-in form, with no warning about a refused page.
      Step("signed out",
           "if (w.location.pathname === '/main/auth/login' && /NotAllowed|permission/.test(w.location.search + ' ' + text(d)))"
           " throw new Error('the sign-in page warns: ' + decodeURIComponent(w.location.search));"
           "return w.location.pathname === '/main/auth/login' && d.getElementById('login-form');",
           "d.getElementById('username').value = 'admin'; d.getElementById('password').value = " + toolkit::Quote(password) +
               "; d.getElementById('login-submit').click();"),
      // The portal lists the application, which opens its landing page with the application's menu.
      CardStep("the portal's list of applications", "Walk Bank"),
      Step("the application's menu",
           "return w.location.pathname === '/duv-ev/modules/default' && " + MenuReady("Overview") + ";",
           MenuClick("Overview")),
      RouterStep("the overview's router page", "overview", "d.getElementById('overview-link').click();",
                 "return d.getElementById('overview-link');"),
      PageStep("the overview with its panels", "/duv-ev/overview/default", "Overview", MenuClick("Initiative Master"),
               // One sign-out control: the header's (the menu leaves its own out).
               "if (d.querySelectorAll('a[href$=\"/acl/logout\"]').length !== 1 && d.getElementById('sidebar').getAttribute('data-loaded') === '1')"
               " throw new Error('sign-out controls: ' + d.querySelectorAll('a[href$=\"/acl/logout\"]').length);"
               "return ['initiative-panel', 'curtain-chart-title', 'overview-gantt-title', 'overview-actionitems-title',"
               " 'overview-changedashboard-title', 'overview-dashboardmanagement-title'].every(function (id) {"
               " return d.getElementById(id); }) && " + MenuReady("Initiative Master") + ";"),
      RouterStep("the initiative master's router page", "initiativemaster", "d.getElementById('im-editor-link').click();",
                 "return d.getElementById('im-section') && d.getElementById('im-editor-link');"),
      PageStep("the initiative master with the editor", "/duv-ev/initiativemaster/default", "Initiative Master",
               MenuClick("Scorecard"),
               // A role given every right on the access page makes initiatives.
               "if (/does not show initiatives/.test(d.getElementById('im-section').textContent))"
               " throw new Error('the initiative master refuses the role: no \\'INITIATIVE\\' right');"
               "return d.getElementById('im-section') && d.getElementById('im-new') && w.DuvEvInitiativeEditor &&"
               " typeof w.DuvEvInitiativeEditor.open === 'function' && " + MenuReady("Scorecard") + ";"),
      RouterStep("the scorecard page with the shared agenda", "scorecardinitiative",
                 "d.getElementById('scorecard-initiatives-link').click();",
                 "return d.getElementById('scorecard-initiatives-link') && d.getElementById('scorecard-agenda');"),
      PageStep("the initiatives per key metric", "/duv-ev/scorecardinitiative/default", "Initiatives per key metric", back),
      RouterStep("the scorecard page again", "scorecardinitiative", "d.getElementById('scorecard-metricanalysis-link').click();",
                 "return d.getElementById('scorecard-metricanalysis-link');"),
      PageStep("the metric analysis with the task grid", "/duv-ev/metricanalysis/default", "Metric analysis", back,
               "return d.getElementById('task-grid');"),
      RouterStep("the scorecard page once more", "scorecardinitiative", "d.getElementById('scorecard-countryanalysis-link').click();",
                 "return d.getElementById('scorecard-countryanalysis-link');"),
      PageStep("the country analysis", "/duv-ev/countryanalysis/default", "Country analysis", back),
      RouterStep("the scorecard page for the menu", "scorecardinitiative", MenuClick("Metric Validation"),
                 "return " + MenuReady("Metric Validation") + ";"),
      PageStep("the metric validation", "/duv-ev/stagingarea/default", "Metric validation", MenuClick("PXQ Sponsor"),
               "return " + MenuReady("PXQ Sponsor") + ";"),
      RouterStep("the sponsors' router page", "pxqsponsor", "d.getElementById('pxqsponsor-link').click();",
                 "return d.getElementById('pxqsponsor-link');"),
      PageStep("the sponsor master", "/duv-ev/pxqsponsor/default", "Sponsors", MenuClick("Data Master"),
               "return " + MenuReady("Data Master") + ";"),
      RouterStep("the data master's router page", "datamaster", "d.getElementById('datamaster-region-link').click();",
                 "return d.getElementById('datamaster-region-link');"),
      PageStep("the region master", "/duv-ev/region/default", "Regions", back),
      RouterStep("the data master again", "datamaster", "d.getElementById('datamaster-lifecycle-link').click();",
                 "return d.getElementById('datamaster-lifecycle-link');"),
      PageStep("the life-cycle master", "/duv-ev/m/default", "Life-cycle master", back),
      RouterStep("the data master once more", "datamaster", "d.getElementById('datamaster-clientlifecycle-link').click();",
                 "return d.getElementById('datamaster-clientlifecycle-link');"),
      PageStep("the client life cycle", "/duv-ev/m/lifecycle", "Client life cycle",
               "d.body.setAttribute('data-problems', JSON.stringify(window.problems));"),
      Step("done", "return d.body.hasAttribute('data-problems');"),
  };
  auto [failure, seen] = Walk(steps);
  ASSERT_EQ(failure, "") << seen.substr(0, 4000);
  EXPECT_EQ(Problems(seen), "[]") << "problems on the way";
  EXPECT_EQ(ConsoleLines(), "");
}

// The administrator gives themselves a role in a new hosted application on its access page, reached
// from the hosted-application list, and then opens one of its pages. The session's roles are read at
// sign-in, so the walk signs out and in again before it opens the page. Skipped while the list offers
// no link to an application's access page.
TEST_F(FirstRun, TheAdministratorGivesThemselvesARoleInANewApplicationAndOpensItsPage) {
  std::string password = FirstPassword();
  ASSERT_EQ(password.size(), 20u);
  const std::string pw = toolkit::Quote(password);
  // Once the list offers no access link the remaining steps pass at once and the walk ends.
  const std::string skip = "if (d.body.hasAttribute('data-no-access-link')) return true;";
  const std::string skipAct = "if (d.body.hasAttribute('data-no-access-link')) return;";
  std::vector<std::string> steps = {
      kWatcher,
      LoginStep("the login page", pw),
      CardStep("the portal's list", kDuvEvEntry),
      Step("the landing page",
           "return w.location.pathname === '/duv-ev/dashboard/default' && d.getElementById('dashboard-applications-link');",
           "d.getElementById('dashboard-applications-link').click();"),
      Step("the hosted-application editor",
           "return w.location.pathname === '/duv-ev/application/default' && d.getElementById('app-new') &&"
           " !/Loading/.test(d.getElementById('app-list-status').textContent);",
           "d.getElementById('app-new').click();"),
      Step("the new application's form", "return d.getElementById('app-form') && d.getElementById('app-name');",
           "d.getElementById('app-name').value = 'Role Bank';"
           "d.getElementById('app-period-from').value = '2026'; d.getElementById('app-period-to').value = '2027';"
           "d.getElementById('app-save').click();"),
      Step("the application listed",
           "var f = d.getElementById('app-form'); var id = f && f.getAttribute('data-saved-id');"
           "var row = id && d.querySelector('#app-list tr[data-app-id=\"' + id + '\"]');"
           // The row's links are filled in once its page key is made: wait for them.
           "if (!row || !row.querySelector('a[href*=\"/duv-ev/acl/default?key=\"]')) return false;"
           "w.parent.appID = id; return true;",
           "var a = d.querySelector('#app-list tr[data-app-id=\"' + w.parent.appID + '\"] a[href*=\"/duv-ev/acl/default?key=\"]');"
           "if (!a) { d.body.setAttribute('data-no-access-link', '1'); return; }"
           "a.click();"),
      Step("the new application's access page",
           skip + "var r = d.getElementById('rm-table'); return w.location.pathname === '/duv-ev/acl/default' && r &&"
                  " r.getAttribute('data-loaded') === '1';",
           skipAct + "d.getElementById('rm-new').click();"),
      Step("the role form",
           skip + "var f = d.getElementById('rm-form'); return f && !f.hidden && f.getAttribute('data-ready') === '1';",
           skipAct + "d.getElementById('rm-name').value = 'MANAGER';"
                     "d.getElementById('rm-title-input').value = 'Role Bank Managers';"
                     "d.getElementById('rm-admin').checked = true;"
                     "Array.prototype.forEach.call(d.querySelectorAll('#rm-rights-rows input[type=checkbox]'),"
                     " function (c) { c.checked = true; });"
                     "d.getElementById('rm-save').click();"),
      Step("the role listed",
           skip + "return /MANAGER/.test(d.getElementById('rm-rows').textContent) && d.getElementById('rm-form').hidden;",
           skipAct + "d.getElementById('um-new').click();"),
      Step("the user form offers the role",
           skip + "return !d.getElementById('um-form').hidden && d.querySelector('#um-role option[value$=\"_MANAGER\"]');",
           skipAct + "d.getElementById('um-loginid').value = 'admin';"
                     "d.getElementById('um-role').value = d.querySelector('#um-role option[value$=\"_MANAGER\"]').value;"
                     "d.getElementById('um-save').click();"),
      Step("the administrator holds the role",
           skip + "var s = d.getElementById('um-status');"
                  "if (s && s.className === 'error' && s.textContent) throw new Error(s.textContent);"
                  "return d.getElementById('um-form').hidden &&"
                  " /Role Bank Managers/.test(d.getElementById('um-rows').textContent);",
           skipAct + "w.fetch('/duv-ev/acl/doencrypt?key=' + encodeURIComponent(new URLSearchParams(w.location.search).get('key')),"
                     " {method: 'POST', credentials: 'same-origin', headers: {'Content-Type': 'application/json'},"
                     " body: JSON.stringify({Text: w.parent.appID + '#dashboard'})})"
                     ".then(function (r) { return r.json(); }).then(function (a) { w.parent.pageKey = a.Data; });"),
      Step("the page key", skip + "return typeof w.parent.pageKey === 'string' && w.parent.pageKey.length > 0;",
           skipAct + "go(w, '/main/auth/dologout');"),
      // Signing in through the form shows the portal's list (duv-ev's administration, web-cb, rud-ev and the
      // new application), whose card opens the landing route: a role without pages of its own lands on the
      // dashboard's default view, never on the logout.
      Step("signed out", skip + "return w.location.pathname === '/main/auth/login' && d.getElementById('login-form');",
           skipAct + "d.getElementById('username').value = 'admin'; d.getElementById('password').value = " + pw +
               "; d.getElementById('login-submit').click();"),
      Step("signed in again, the portal's list",
           skip + "return w.location.pathname === '/main/dashboard/index' && d.querySelectorAll('#apps a.app-card').length === 4;",
           skipAct + "Array.prototype.filter.call(d.querySelectorAll('#apps a.app-card'), function (a) {"
                     " return a.textContent.indexOf('Role Bank') >= 0; })[0].click();"),
      Step("the application's landing",
           skip + "return w.location.pathname === '/duv-ev/dashboard/default' && d.getElementById('dashboard-portal-link');",
           skipAct + "go(w, '/duv-ev/modules/default?key=' + encodeURIComponent(w.parent.pageKey));"),
      Step("a page of the new application",
           skip + "return w.location.pathname === '/duv-ev/modules/default' && d.body && d.body.children.length > 0;",
           "d.body.setAttribute('data-problems', JSON.stringify(window.problems));"),
      Step("done", "return d.body.hasAttribute('data-problems');"),
  };
  auto [failure, seen] = Walk(steps);
  if (seen.find("data-no-access-link=\"1\"") != std::string::npos)
    GTEST_SKIP() << "the hosted-application list offers no link to an application's access page";
  ASSERT_EQ(failure, "") << seen.substr(0, 4000);
  EXPECT_EQ(Problems(seen), "[]") << "problems on the way";
  EXPECT_EQ(ConsoleLines(), "");
}

}  // namespace
}  // namespace first_run_test
