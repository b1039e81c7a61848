// rud-ev's month, the access reports of the configuration page: the application usage narrowed to the
// administrator and counted against the usage read back, its workbook exported; the administrator's
// sessions in the login activity section counted against the sessions read back, their workbook and one
// session's actions exported; then the user metrics, the role metrics and the audit trail of the month
// exported in the audit trail section. Each workbook is fetched with the session and kept as the walk's
// file of its name ("usage", "sessions", "actions", "users", "roles", "trail"), which kReadRudevReports
// opens with openpyxl; the counts the page showed are kept as the file "counts". The steps expect a
// page with rud-ev's menu and end on the configuration page.
#pragma once

#include <string>
#include <vector>

#include "month_steps.h"
#include "rudev_setup_steps.h"
#include "system_steps.h"

namespace first_run_test {

// The export button clicked once its link is hidden; the link offered (under the status that says the
// workbook is ready) and its file fetched and kept as `name`; `then` acts once it is kept.
inline std::vector<std::string> RudevExportSteps(const std::string& part, const std::string& what, const std::string& button,
                                                 const std::string& link, const std::string& status, const std::string& name,
                                                 const std::string& then, const std::string& ready = "^The workbook .+ is ready\\.$") {
  return {PartStep(part, what + " exported", "return !d.getElementById('" + button + "').disabled;",
                   "d.getElementById('" + link + "').hidden = true; d.getElementById('" + button + "').click();"),
          PartStep(part, what + " offered",
                   RudevStatus(status, ready) + "var a = d.getElementById('" + link + "'); if (a.hidden) return false;"
                       "if (a.getAttribute('href').indexOf('/rud-ev/static/download/') !== 0) throw new Error('the link is ' + a.getAttribute('href'));"
                       "return true;",
                   FetchFile(name, "d.getElementById('" + link + "').href")),
          ReadFileStep(part, name, then)};
}

// The body of the usage and login activity reads for the administrator, of every day.
inline constexpr const char* kRudevAdminActivity =
    "{Skip: 0, Take: 1000, Sort: [], Filter: {Logic: 'and', Filters: []}, StartDate: '', FinishDate: '', LoginID: ['admin'],"
    " FullName: [], Country: [], UserRoles: [], Action: [], Modules: []}";

inline std::vector<MonthPart> TheRudevAccessReports() {
  const std::string usage = "see the application usage";
  const std::string pageOf = "var pageOf = function (id, noun) { var m = new RegExp('^Page 1 of \\\\d+ \\\\((\\\\d+) ' + noun + '\\\\)$')"
                             ".exec(d.getElementById(id).textContent); if (!m) throw new Error(id + ' says ' + d.getElementById(id).textContent);"
                             " return Number(m[1]); };";
  std::vector<MonthPart> month;
  std::vector<std::string> steps = {
      PartStep(usage, "the menu offers the configuration", "return " + RudevMenuReady() + " && !!" + RudevMenuEntry("Configuration") + ";",
               RudevMenuEntry("Configuration") + ".click();"),
      PartStep(usage, "the usage section",
               OnRudevPage("/rud-ev/acl/default", "Configuration") + "if (!d.getElementById('tab-usage')) return false;"
                   "return d.getElementById('au-table').hasAttribute('data-loaded');",
               "d.getElementById('tab-usage').click(); d.getElementById('au-login').value = 'admin';"
               "d.getElementById('au-table').removeAttribute('data-loaded'); d.getElementById('au-apply').click();"),
      PartStep(usage, "the administrator's actions",
               "if (d.getElementById('part-usage').hidden || !d.getElementById('au-table').hasAttribute('data-loaded')) return false;" +
                   NoFailureOnPage("the usage") + pageOf +
                   "var rows = d.querySelectorAll('#au-rows tr[data-user]'); if (!rows.length) throw new Error('the usage shows no action of the administrator');"
                   "Array.prototype.forEach.call(rows, function (r) { if (r.cells[1].textContent !== 'admin') throw new Error('the usage shows ' + r.textContent); });"
                   "w.__shown = {total: pageOf('au-page', 'actions'), actions: Array.prototype.map.call(rows, function (r) { return r.cells[6].textContent; })};"
                   "return true;",
               ReadBack("acl/getappusagedetails", kRudevAdminActivity)),
      // The page itself reports what it does to the log: the store may hold more actions than it showed.
      PartStep(usage, "the usage as stored",
               ReadBackReady() + "var stored = w.__read.data || {}, actions = (stored.Data || []).map(function (r) { return r['do']; });"
                   "if (!(stored.Total >= w.__shown.total)) throw new Error('the page counts ' + w.__shown.total + ' actions, the store ' + stored.Total);"
                   "w.__shown.actions.forEach(function (a) { if (actions.indexOf(a) < 0) throw new Error('the store holds no action ' + a); });"
                   "w.parent.files.counts = String(w.__shown.total); return true;")};
  for (auto& s : RudevExportSteps(usage, "the usage workbook", "au-export", "au-download", "au-status", "usage",
                                  "d.getElementById('tab-loginactivity').click(); d.getElementById('la-login').value = 'admin';"
                                  "d.getElementById('la-start').value = ''; d.getElementById('la-finish').value = '';"
                                  "d.getElementById('la-table').removeAttribute('data-loaded'); d.getElementById('la-apply').click();"))
    steps.push_back(s);
  const std::vector<std::string> sessions = {
      PartStep(usage, "the administrator's sessions",
               "if (d.getElementById('part-loginactivity').hidden || !d.getElementById('la-table').hasAttribute('data-loaded')) return false;" +
                   NoFailureOnPage("the login activity") + pageOf +
                   "var rows = d.querySelectorAll('#la-rows tr[data-session]'); if (!rows.length) throw new Error('no session of the administrator');"
                   "Array.prototype.forEach.call(rows, function (r) { if (r.cells[0].textContent !== 'admin') throw new Error('the sessions show ' + r.textContent); });"
                   "w.__shown = {total: pageOf('la-page', 'sessions')}; return true;",
               ReadBack("acl/getuserloginactivitylist", kRudevAdminActivity)),
      PartStep(usage, "the sessions as stored",
               ReadBackReady() + "var stored = w.__read.data || {};"
                   "if (stored.Total !== w.__shown.total) throw new Error('the page counts ' + w.__shown.total + ' sessions, the store ' + stored.Total);"
                   "w.parent.files.counts += ',' + stored.Total; return true;")};
  steps.insert(steps.end(), sessions.begin(), sessions.end());
  for (auto& s : RudevExportSteps(usage, "the sessions' workbook", "la-export", "la-download", "la-status", "sessions",
                                  "d.querySelector('#la-rows tr[data-session] button').click();"))
    steps.push_back(s);
  steps.push_back(PartStep(usage, "the newest session's actions",
                           "if (d.getElementById('la-log').hidden || !d.getElementById('la-log-table').hasAttribute('data-loaded')) return false;" +
                               NoFailureOnPage("the session's actions") + "return d.querySelectorAll('#la-log-rows tr').length > 0;"));
  for (auto& s : RudevExportSteps(usage, "the session's workbook", "la-log-export", "la-log-download", "la-log-status", "actions",
                                  "d.getElementById('tab-audittrail').click();"))
    steps.push_back(s);
  month.push_back({usage, steps});

  // The user metrics, the role metrics and the audit trail of this month (the page's period).
  const std::string trail = "export the user audit trail";
  std::vector<std::string> reports = {
      PartStep(trail, "the audit trail section",
               "return !d.getElementById('part-audittrail').hidden && d.getElementById('ut-start').value !== '';")};
  const struct {
    const char* button;
    const char* name;
    const char* what;
    const char* ready;
  } exports[] = {{"ut-user-metrics", "users", "the user metrics", "^The user metrics report .+ is ready\\.$"},
                 {"ut-role-metrics", "roles", "the role metrics", "^The role metrics report .+ is ready\\.$"},
                 {"ut-audit-trail", "trail", "the audit trail", "^The audit trail report .+ is ready\\.$"}};
  for (const auto& e : exports)
    for (auto& s : RudevExportSteps(trail, e.what, e.button, "ut-download-link", "ut-status", e.name, "", e.ready))
      reports.push_back(s);
  // The audit trail section hides the box of its link, not the link.
  for (auto& s : reports) {
    const std::string hide = "d.getElementById('ut-download-link').hidden = true;";
    for (size_t at; (at = s.find(hide)) != std::string::npos;) s.replace(at, hide.size(), "d.getElementById('ut-download').hidden = true;");
    const std::string shown = "var a = d.getElementById('ut-download-link'); if (a.hidden) return false;";
    for (size_t at; (at = s.find(shown)) != std::string::npos;)
      s.replace(at, shown.size(), "var a = d.getElementById('ut-download-link'); if (d.getElementById('ut-download').hidden) return false;");
  }
  month.push_back({trail, reports});
  return month;
}

// Prints what a reader checks in each access report (base64 files in argv[1..6]: usage, sessions, the
// session's actions, user metrics, role metrics, audit trail; argv[7] the counts the page showed,
// "<actions>,<sessions>"): that the usage holds at least the administrator's actions the page counted,
// all of the administrator; the sessions as many rows as the page counted; the session's actions their
// heading; the user report's row of "rita"; the role report's row of "Analysts"; the audit trail's rows
// about "rita" from the column of the one who changed it (the day and time before it vary).
inline constexpr const char* kReadRudevReports = R"PY(import base64, io, sys, openpyxl
def rows(path):
    ws = openpyxl.load_workbook(io.BytesIO(base64.b64decode(open(path).read()))).worksheets[0]
    return [[("" if c is None else str(c)).strip() for c in r] for r in ws.iter_rows(values_only=True)]
usage, sessions, actions, users, roles, trail = (rows(p) for p in sys.argv[1:7])
shownActions, shownSessions = (int(n) for n in sys.argv[7].split(","))
body = [r for r in usage[1:] if any(r)]
print("usage: %s | every row the administrator's: %s" % (len(body) >= shownActions, all(r[0] == "admin" for r in body)))
print("sessions: %s" % (len([r for r in sessions[1:] if any(r)]) == shownSessions))
print("actions: %s" % any(r and r[0] == "Action" for r in actions))
print("users: " + "; ".join(" | ".join(c for c in r if c) for r in users if "rita" in r))
print("roles: " + "; ".join(" | ".join(c for c in r if c) for r in roles if "Analysts" in r))
print("trail: " + "; ".join(" | ".join(c for c in r[2:] if c) for r in trail if "rita" in r))
)PY";

}  // namespace first_run_test
