// The whole system on a fresh install, end to end in the browser: the real server program on an empty
// store in a copy of the shipped webapp folder, on a port of its own. The administrator signs in on the
// portal with the password the first start wrote, sees the portal list the three applications, opens a
// page of web-cb, a page of duv-ev and rud-ev's dashboard through its landing route, each without a
// failed request, a console error or a page failing to render, and each page's first data call answers
// without a failure; every entry of rud-ev's menu opens as a page; the administrator signs out without
// a refusal, and the server stops through /stop from the loopback address. Skipped without Chromium.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <chrono>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "month_steps.h"
#include "system_steps.h"

namespace first_run_test {
namespace {

// The portal's list with a card of the name, as JavaScript.
std::string PortalCard(const std::string& name) {
  return "Array.prototype.filter.call(d.querySelectorAll('#apps a.app-card'), function (a) {"
         " var n = a.querySelector('.app-name'); return n && n.textContent === " + toolkit::Quote(name) + "; })[0]";
}

std::vector<MonthPart> TheWholeSystem(const std::string& pw) {
  const std::string portal = "the portal lists the applications";
  const std::string toPortal = "go(w, '/main/dashboard/index');";
  std::vector<MonthPart> walk;
  walk.push_back(
      {portal,
       {PartStep(portal, "the portal's sign-in page",
                 "return w.location.pathname === '/main/auth/login' && !!d.getElementById('login-form');",
                 "d.getElementById('username').value = 'admin'; d.getElementById('password').value = " + pw +
                     "; d.getElementById('login-submit').click();"),
        PartStep(portal, "web-cb, duv-ev's administration and rud-ev on the list",
                 "if (w.location.pathname !== '/main/dashboard/index') return false;"
                 "var names = Array.prototype.map.call(d.querySelectorAll('#apps a.app-card .app-name'), function (n) { return n.textContent; });"
                 "if (!names.length) return false;"
                 "var want = ['web-cb', " + toolkit::Quote(kDuvEvEntry) + ", 'rud-ev'];"
                 "var missing = want.filter(function (n) { return names.indexOf(n) < 0; });"
                 "if (missing.length) throw new Error('the portal lists ' + names.join(', ') + ', not ' + missing.join(', '));"
                 "if (names.length !== 3) throw new Error('the portal lists ' + names.join(', '));"
                 "var rb = " + PortalCard("rud-ev") + ";"
                 "if (rb.getAttribute('href') !== '/rud-ev/dashboard/landing') throw new Error('rud-ev\\'s card links ' + rb.getAttribute('href'));"
                 "return true;",
                 PortalCard("web-cb") + ".click();")}});

  // web-cb: its card leads to its sign-in page, which takes the first password and opens the dashboard.
  const std::string webcb = "a page of web-cb";
  std::vector<std::string> cb = {
      PartStep(webcb, "web-cb's sign-in page",
               std::string(kNoWarning) + "if (w.location.pathname === '/web-cb/dashboard/default') return true;"
               "return w.location.pathname === '/web-cb/acluser/default' && !!d.getElementById('login-form');",
               "if (w.location.pathname !== '/web-cb/acluser/default') return;"
               "d.getElementById('username').value = 'admin'; d.getElementById('password').value = " + pw +
                   "; d.getElementById('login-submit').click();"),
      PartStep(webcb, "web-cb's dashboard with its summary",
               "var st = d.getElementById('login-status'); if (st && !st.hidden) throw new Error(st.textContent);"
               "if (w.location.pathname !== '/web-cb/dashboard/default' || d.title !== 'PXQ \\u2013 Scorecard & Initiatives') return false;"
               "var t = d.getElementById('dashboard-tiles'); if (!t || !t.hasAttribute('data-loaded')) return false;" +
                   NoFailureOnPage("web-cb's dashboard") + "return true;")};
  for (auto& s : DataCallSteps(webcb, "web-cb's dashboard", "/web-cb/dashboard/getdata", "{}", toPortal)) cb.push_back(s);
  walk.push_back({webcb, cb});

  // duv-ev: its administration's dashboard, and the hosted applications' list it links.
  const std::string duvev = "a page of duv-ev";
  std::vector<std::string> dv = {
      PartStep(duvev, "the portal's list again", "return w.location.pathname === '/main/dashboard/index' && !!" + PortalCard(kDuvEvEntry) + ";",
               PortalCard(kDuvEvEntry) + ".click();"),
      PartStep(duvev, "duv-ev's dashboard",
               "if (w.location.pathname !== '/duv-ev/dashboard/default' || d.title !== 'PXQ \\u2013 Dashboard') return false;"
               "return !!d.getElementById('dashboard-applications-link');",
               "d.getElementById('dashboard-applications-link').click();"),
      PartStep(duvev, "the hosted applications' list",
               "if (w.location.pathname !== '/duv-ev/application/default' || d.title !== 'PXQ \\u2013 Hosted applications') return false;"
               "var s = d.getElementById('app-list-status'); if (!s || /Loading/.test(s.textContent)) return false;"
               "if (s.textContent && s.textContent !== 'No application yet.') throw new Error('the list says ' + s.textContent); return true;")};
  for (auto& s : DataCallSteps(duvev, "the hosted applications", "/duv-ev/application/getdata", "{}", toPortal)) dv.push_back(s);
  walk.push_back({duvev, dv});

  // rud-ev: its card opens the landing route, which leads to the dashboard (the first entry of the menu).
  const std::string rudev = "rud-ev's dashboard";
  std::vector<std::string> rb = {
      PartStep(rudev, "the portal's list once more", "return w.location.pathname === '/main/dashboard/index' && !!" + PortalCard("rud-ev") + ";",
               PortalCard("rud-ev") + ".click();"),
      PartStep(rudev, "the dashboard through the landing route",
               OnRudevPage("/rud-ev/dashboard/default", "Scorecard & Initiatives") +
                   "var nav = w.performance.getEntriesByType('navigation')[0];"
                   "if (!nav || nav.redirectCount !== 1) throw new Error('the dashboard was not reached through the landing route');"
                   "var s = d.getElementById('dashboard-summary'); if (!s || !s.hasAttribute('data-loaded')) return false;" +
                   NoFailureOnPage("rud-ev's dashboard") + "return /^\\d+$/.test(d.getElementById('tile-initiatives').textContent);")};
  for (auto& s : DataCallSteps(rudev, "rud-ev's dashboard", "/rud-ev/dashboard/getdata", "{}")) rb.push_back(s);
  walk.push_back({rudev, rb});
  const std::string menu = "every entry of rud-ev's menu opens its page";
  walk.push_back({menu, RudevMenuPagesSteps(menu, "d.getElementById('top-logout').click();")});
  const std::string out = "sign out";
  walk.push_back({out,
                  {PartStep(out, "a sign-in page without a refusal",
                            std::string(kNoWarning) +
                                "var p = w.location.pathname; if (p !== '/main/auth/login' && p !== '/rud-ev/acluser/default') return false;"
                                "if (/permission to access|Access denied/.test(text(d))) throw new Error('the sign-in page says ' + text(d).slice(0, 200));"
                                "return !!d.querySelector('input[type=password]');")}});
  return walk;
}

TEST_F(FirstRun, TheWholeSystemFromTheFirstSignInToTheStop) {
  const std::string password = FirstPassword();
  ASSERT_EQ(password.size(), 20u);
  auto [failure, seen] = Walk(StepsOf(TheWholeSystem(toolkit::Quote(password))));
  ASSERT_EQ(MonthFailure(failure, seen), "") << seen.substr(0, 4000);
  EXPECT_EQ(Problems(seen), "[]") << "problems on the way";
  EXPECT_EQ(ConsoleLines(), "");

  // The operator on the machine stops the server; it ends by itself, its log without a page that failed
  // to render.
  const std::string answer = StopFromLoopback(port_);
  EXPECT_NE(answer.find(" 200 "), std::string::npos) << answer;
  EXPECT_NE(answer.find("will be stopped"), std::string::npos) << answer;
  {
    std::unique_lock<std::mutex> lock(outputMutex_);
    // Waits for the server's output to end (the suite's own time limit ends a server that never stops).
    outputChanged_.wait(lock, [&] { return outputEnded_; });
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid_, &status, 0), pid_);
  pid_ = -1;
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the server ended with " << status;
  const std::string log = ReadFile(root_ / "server.out") + ReadFile(root_ / "server.err");
  std::istringstream lines(log);
  for (std::string line; std::getline(lines, line);)
    EXPECT_FALSE(std::regex_search(line, std::regex("Error: (template|html/template)|panic"))) << line;
}

}  // namespace
}  // namespace first_run_test
