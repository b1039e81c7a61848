// web-cb's month on a fresh install, end to end in the browser: the real server program on an empty
// store in a copy of the shipped webapp folder, driven through web-cb's pages only (the test writes
// nothing into the store). The first administrator signs in on web-cb's own sign-in page, gives a role
// its rights and a person that role, runs the access reports (each workbook opened with openpyxl), and
// signs out; the new person signs in with the password the administrator gave. A part that does not
// come true fails the walk with the part's name and the step's. Skipped without Chromium.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include "month_steps.h"

namespace first_run_test {
namespace {

// web-cb's menu at the side is loaded and offers the entry; clicking it.
std::string WebcbMenuReady(const std::string& title) {
  return "(function () { var n = d.getElementById('sidebar-menu'); if (!n || !n.hasAttribute('data-loaded')) return false;"
         " return Array.prototype.some.call(d.querySelectorAll('#sidebar-menu a'), function (a) {"
         " return a.textContent.trim() === " + toolkit::Quote(title) + "; }); })()";
}
std::string WebcbMenuClick(const std::string& title) {
  return "Array.prototype.filter.call(d.querySelectorAll('#sidebar-menu a'), function (a) {"
         " return a.textContent.trim() === " + toolkit::Quote(title) + "; })[0].click();";
}

// A web-cb page reached: its path, its own title ("PXQ – <name>") and no refusal on it.
std::string OnPage(const std::string& path, const std::string& title) {
  return "if (/Page not available|Access denied|not found/i.test(d.title + ' ' + (d.body ? d.body.textContent.slice(0, 400) : '')))"
         " throw new Error('the page ' + w.location.pathname + ' says: ' + text(d).slice(0, 300));"
         "if (w.location.pathname !== '" + path + "' || d.title !== 'PXQ \\u2013 " + title + "') return false;";
}

// A status line's text once it shows, failing the walk when it shows a failure.
std::string StatusSays(const std::string& id, const std::string& pattern) {
  return "var st = d.getElementById('" + id + "'); if (!st || st.hidden) return false;"
         "if (st.classList.contains('error')) throw new Error(st.textContent);"
         "return /" + pattern + "/.test(st.textContent);";
}

// Signs in on web-cb's sign-in page as the login with the password (a JavaScript literal).
MonthPart WebcbSignIn(const std::string& part, const std::string& login, const std::string& secret,
                      const std::string& landing, const std::string& title) {
  return {part,
          {PartStep(part, "web-cb's sign-in page",
                    std::string(kNoWarning) +
                        "if (w.location.pathname !== '/web-cb/acluser/default') { if (!w.__toSignIn) { w.__toSignIn = true;"
                        " go(w, '/web-cb/acluser/default'); } return false; }"
                        "return d.getElementById('login-form') && d.title === 'PXQ \\u2013 Sign in';",
                    "w.__toSignIn = false; d.getElementById('username').value = '" + login +
                        "'; d.getElementById('password').value = " + secret + "; d.getElementById('login-submit').click();"),
           PartStep(part, "the first page of the role",
                    "var st = d.getElementById('login-status'); if (st && !st.hidden) throw new Error(st.textContent);" +
                        OnPage(landing, title) + " return " + WebcbMenuReady("Log out") + ";")}};
}

// The month's first half: set-up, reports, sign-out and the new person's sign-in.
std::vector<MonthPart> TheWebcbMonth(const std::string& pw) {
  std::vector<MonthPart> month;
  month.push_back(WebcbSignIn("sign in on web-cb's page with the first password", "admin", pw, "/web-cb/dashboard/default",
                              "Scorecard & Initiatives"));
  // A role for the analysts: the dashboard and the metric upload, read everywhere.
  const std::string role = "give a role its rights";
  const std::string grant =
      "['DASHBOARD', 'METRICUPLOAD'].forEach(function (id) { var tr = d.querySelector('#rm-rights-rows tr[data-access=\"' + id + '\"]');"
      " if (!tr) throw new Error('no rights row for ' + id); tr.querySelector('input[data-right=\"AllowStatus\"]').checked = true;"
      " tr.querySelector('input[data-scope=\"Global\"][data-right=\"Read\"]').checked = true; });";
  month.push_back(
      {role,
       {PartStep(role, "the menu offers the configuration", "return " + WebcbMenuReady("Configuration") + ";",
                 WebcbMenuClick("Configuration")),
        PartStep(role, "the configuration page with its roles", OnPage("/web-cb/acl/default", "Configuration") +
                                                                     "return d.getElementById('tab-roles');",
                 "d.getElementById('tab-roles').click();"),
        PartStep(role, "the role list", "return !d.getElementById('part-roles').hidden && !d.getElementById('rm-new').hidden &&"
                                        " !d.querySelector('#rm-rows tr[data-message]');",
                 "d.getElementById('rm-new').click();"),
        PartStep(role, "the new role's rights table",
                 "return !d.getElementById('rm-form').hidden && d.querySelector('#rm-rights-rows tr[data-access=\"DASHBOARD\"]');",
                 "d.getElementById('rm-id').value = 'analyst'; d.getElementById('rm-title-input').value = 'Analysts';" + grant +
                     "d.getElementById('rm-save').click();"),
        PartStep(role, "the role saved", StatusSays("rm-status", "Saved the role .Analysts. \\(CB_ANALYST\\)"))}});
  const std::string user = "give a person the role";
  month.push_back(
      {user,
       {PartStep(user, "the user list", "return d.getElementById('tab-users');", "d.getElementById('tab-users').click();"),
        PartStep(user, "the user form", "return !d.getElementById('part-users').hidden && !d.getElementById('um-new').hidden &&"
                                        " !d.querySelector('#um-rows tr[data-message]');",
                 "d.getElementById('um-new').click();"),
        PartStep(user, "the role offered",
                 "return !d.getElementById('um-form').hidden && d.querySelector('#um-role option[value=\"CB_ANALYST\"]');",
                 "d.getElementById('um-login').value = 'ana'; d.getElementById('um-fullname').value = 'Ana Lyst';"
                 "d.getElementById('um-firstname').value = 'Ana'; d.getElementById('um-lastname').value = 'Lyst';"
                 "d.getElementById('um-email').value = 'ana@example.org'; d.getElementById('um-role').value = 'CB_ANALYST';"
                 "d.getElementById('um-password').value = 'Ana-pass-2026'; d.getElementById('um-save').click();"),
        PartStep(user, "the person saved", "if (!/Ana Lyst/.test(d.getElementById('um-rows').textContent)) return false;" +
                                               StatusSays("um-status", "Saved the user .ana."))}});
  const std::string reports = "run the access reports";
  auto offered = [](const std::string& box) {
    return "var a = d.getElementById('" + box + "-link'); return !d.getElementById('" + box + "').hidden && /\\.xlsx$/.test(a.textContent);";
  };
  month.push_back(
      {reports,
       {PartStep(reports, "the user metrics report", "return !d.getElementById('um-metrics').hidden;",
                 "d.getElementById('um-metrics').click();"),
        PartStep(reports, "the user metrics workbook", offered("um-download"), FetchFile("users", "d.getElementById('um-download-link').href")),
        ReadFileStep(reports, "users", "d.getElementById('tab-roles').click();"),
        PartStep(reports, "the role metrics report", "return !d.getElementById('part-roles').hidden && !d.getElementById('rm-metrics').hidden;",
                 "d.getElementById('rm-metrics').click();"),
        PartStep(reports, "the role metrics workbook", offered("rm-download"), FetchFile("roles", "d.getElementById('rm-download-link').href")),
        ReadFileStep(reports, "roles", "d.getElementById('tab-audittrail').click();"),
        PartStep(reports, "the audit trail's days", "return !d.getElementById('part-audittrail').hidden;",
                 "var today = new Date().toISOString().slice(0, 10); d.getElementById('at-start').value = today;"
                 "d.getElementById('at-end').value = today; d.getElementById('at-run').click();"),
        PartStep(reports, "the audit trail workbook", offered("at-download"), FetchFile("audit", "d.getElementById('at-download-link').href")),
        ReadFileStep(reports, "audit")}});
  const std::string out = "sign out";
  month.push_back({out,
                   {PartStep(out, "the menu's Log out", "return " + WebcbMenuReady("Log out") + ";",
                             "d.getElementById('sidebar-logout').click();"),
                    PartStep(out, "signed out without a warning",
                             std::string(kNoWarning) +
                                 "return w.location.pathname !== '/web-cb/acl/default' && !!d.body && d.readyState === 'complete';")}});
  month.push_back(WebcbSignIn("the new person signs in", "ana", "'Ana-pass-2026'", "/web-cb/dashboard/default",
                              "Scorecard & Initiatives"));
  return month;
}

// Prints, per workbook (base64 files in argv[1..3]), what a reader checks: the user report's row of
// "ana", the role report's row of "Analysts" and the audit trail's "Add User" rows of "ana".
const char* kReadReports = R"PY(import base64, io, sys, openpyxl
def sheet(path):
    return openpyxl.load_workbook(io.BytesIO(base64.b64decode(open(path).read()))).worksheets[0]
users, roles, audit = (sheet(p) for p in sys.argv[1:4])
print("users: " + "; ".join(" | ".join(str(c or "") for c in r[:5]) for r in users.iter_rows(min_row=4, values_only=True) if r[0] == "ana"))
print("roles: " + "; ".join(str(r[2] or "").strip() for r in roles.iter_rows(min_row=4, values_only=True) if r[0] == "Analysts"))
print("audit: " + str(sum(1 for r in audit.iter_rows(min_row=4, values_only=True) if r[3] == "ana" and r[4] == "Add User") > 0))
)PY";

class WebcbMonthWalk : public FirstRun {};

TEST_F(WebcbMonthWalk, WebcbsMonthRunsThroughItsPages) {
  std::string password = FirstPassword();
  ASSERT_EQ(password.size(), 20u);
  auto [failure, seen] = Walk(StepsOf(TheWebcbMonth(toolkit::Quote(password))));
  if (const char* dump = std::getenv("WALK_DUMP")) WriteFile(dump, seen);
  ASSERT_EQ(MonthFailure(failure, seen), "") << seen.substr(0, 4000);
  EXPECT_EQ(Problems(seen), "[]") << "problems on the way";

  // The three access reports open with openpyxl and show the role and the person just made.
  for (const char* name : {"users", "roles", "audit"})
    ASSERT_TRUE(FileOf(seen, name, root_ / (std::string(name) + ".b64"))) << "the walk read no " << name << " report";
  WriteFile(root_ / "reports.py", kReadReports);
  const std::string read = "/usr/bin/python3 " + (root_ / "reports.py").string() + " " + (root_ / "users.b64").string() + " " +
                           (root_ / "roles.b64").string() + " " + (root_ / "audit.b64").string() + " > " +
                           (root_ / "reports.out").string() + " 2>&1";
  ASSERT_EQ(std::system(read.c_str()), 0) << ReadFile(root_ / "reports.out");
  EXPECT_EQ(ReadFile(root_ / "reports.out"),
            "users: ana | ana | Analysts |  | ENABLED\n"
            "roles: Dashboard : Read(G)\nMetric Upload : Read(G)\n"
            "audit: True\n");
}

}  // namespace
}  // namespace first_run_test
