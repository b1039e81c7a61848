// web-cb's month on a fresh install, end to end in the browser: the real server program on an empty
// store in a copy of the shipped webapp folder, driven through web-cb's pages only (the test writes
// nothing into the store). The first administrator signs in on web-cb's own sign-in page, sets up the
// masters, a key metric and initiatives (webcb_setup_steps.h), gives the set-up's driver a second item on
// the shared agenda's page and removes the first, each save seen after a reload and read back
// (agenda_steps.h), gives a role its rights and a person that role (made an initiative owner), downloads
// the owner workbook of the year's key metrics, runs the access reports (each workbook opened with
// openpyxl), and signs out; the new person signs in with the password the administrator gave. The owner
// workbook, filled as a spreadsheet program stores what a person types, is uploaded and staged, a figure
// changed and the values published; the dashboard then shows them (tests/first_run/webcb_dashboard_steps.h):
// the scorecard, the summary and the panels, the analyses of the published key metric with their charts,
// and the dashboard saved as PDF, which pdftoppm renders with the status green (its first page also into
// build/e2e-shots/). The person who forgot the password gets the link by mail (a local sink requiring
// STARTTLS), sets a new one and signs in with it, and is shown no shared agenda, which the role gives no
// right on. A part that does not come true fails the walk with the part's name and the step's. Skipped
// without Chromium.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "mail/smtp_sink.h"
#include "agenda_steps.h"
#include "month_steps.h"
#include "webcb_setup_steps.h"
#include "webcb_dashboard_steps.h"

namespace first_run_test {
namespace {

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

// The metric-file loader: the page lists the columns a metric file holds; a file that does not fit is
// uploaded and run, and shows in the failed list under its own name with its reason.
MonthPart TheWebcbLoader() {
  const std::string part = "load a metric file that does not fit";
  return {part,
          {PartStep(part, "the menu offers the loader", "return " + WebcbMenuReady("Metric file loader") + ";",
                    WebcbMenuClick("Metric file loader")),
           PartStep(part, "the loader page with the columns a file holds",
                    OnPage("/web-cb/loadmetrics/default", "Metric file loader") +
                        "if (!d.getElementById('loader-page').hasAttribute('data-listed') || !d.getElementById('loader-upload-form')) return false;"
                        "var cols = Array.prototype.map.call(d.querySelectorAll('#loader-columns-table tbody tr'), function (tr) {"
                        " return tr.cells[1].textContent; }).join(',');"
                        "if (cols !== 'PERIOD,METRIC,REGION,COUNTRY,COUNTRY_CODE,VALUE') throw new Error('the page lists the columns ' + cols);"
                        "return true;",
                    "var t = new w.DataTransfer(); t.items.add(new w.File(['01-Mar-26,Net revenue (USD m),ASA,Singapore\\n'], 'march-figures.csv',"
                    " {type: 'text/csv'})); d.getElementById('loader-files').files = t.files; d.getElementById('loader-upload-submit').click();"),
           PartStep(part, "the file in the source list",
                    StatusReached("loader-status", "^Uploaded march-figures.csv") +
                        "return d.getElementById('loader-page').hasAttribute('data-listed') && !d.getElementById('loader-run').disabled &&"
                        " !!d.querySelector('#loader-source-rows tr[data-name=\"march-figures.csv\"]');",
                    "d.getElementById('loader-run').click();"),
           PartStep(part, "the failed file under its own name with its reason",
                    "var s = d.getElementById('loader-status'); if (!/^Run finished with problems: 0 files loaded, 1 file failed/.test(s.textContent)) return false;"
                    "if (!d.getElementById('loader-page').hasAttribute('data-listed')) return false;"
                    "var rows = Array.prototype.filter.call(d.querySelectorAll('#loader-failed-rows tr:not([data-message])'), function (tr) {"
                    " return tr.cells[0].textContent === 'march-figures.csv'; });"
                    "if (rows.length !== 1) throw new Error('the failed list shows ' + d.getElementById('loader-failed-rows').textContent);"
                    "if (rows[0].cells[3].textContent !== 'record on line 1: 4 fields, 6 needed') throw new Error('the reason shown is ' + rows[0].cells[3].textContent);"
                    "return " + WebcbMenuReady("Initiatives") + ";",
                    WebcbMenuClick("Initiatives"))}};
}

// The initiative made in the set-up ticked "Tracked initiative" in its editor; the adoption page lists it
// and its export holds it (read with openpyxl by the test).
MonthPart TheWebcbAdoption() {
  const std::string part = "track an initiative and export the adoption list";
  const std::string renamed = CardsNamed(kInitiativeRenamed);
  const std::string panelReady =
      "var p = d.getElementById('panel-initiativetab'); if (!p || !p.hasAttribute('data-loaded')) return false;";
  return {part,
          {PartStep(part, "the initiative on the initiatives' page",
                    OnPage("/web-cb/initiative/default", "Initiatives") + panelReady + "return " + renamed + ".length === 1;",
                    renamed + "[0].querySelector('button[data-action=edit]').click();"),
           PartStep(part, "the editor with the initiative",
                    "var e = d.getElementById('initiative-editor'); if (!e.open) return false;"
                    "if (d.getElementById('initiative-name').value !== " + toolkit::Quote(kInitiativeRenamed) + ") return false;"
                    "if (d.getElementById('initiative-tracked').checked) throw new Error('the initiative is tracked already'); return true;",
                    "d.getElementById('initiative-tracked').click(); d.getElementById('initiative-save').click();"),
           PartStep(part, "the initiative saved as tracked",
                    FormFailure("initiative-status") + "if (d.getElementById('initiative-editor').open) return false;" +
                        StatusReached("initiatives-status", "was saved") + panelReady + "return " + WebcbMenuReady("Adoption Module") + ";",
                    WebcbMenuClick("Adoption Module")),
           PartStep(part, "the adoption page lists the tracked initiative",
                    OnPage("/web-cb/adoptionmodule/default", "Adoption module") +
                        "if (!d.getElementById('adoption-page').hasAttribute('data-listed')) return false;"
                        "var names = Array.prototype.map.call(d.querySelectorAll('#adoption-rows tr[data-initiative]'), function (tr) {"
                        " return tr.cells[0].textContent; });"
                        "if (names.indexOf(" + toolkit::Quote(kInitiativeRenamed) + ") < 0) throw new Error('the adoption list shows ' + d.getElementById('adoption-rows').textContent);"
                        "return true;",
                    "d.getElementById('adoption-export').click();"),
           PartStep(part, "the adoption workbook offered",
                    StatusReached("adoption-status", "^The workbook .*\\.xlsx is ready") +
                        "return !d.getElementById('adoption-download').hidden;",
                    FetchFile("adoption", "d.getElementById('adoption-download-link').href")),
           ReadFileStep(part, "adoption", WebcbMenuClick("Dashboard"))}};
}

// The agenda's own page and the set-up's driver "Green lending", whose item of the masters' page becomes
// the first of its two items.
AgendaPage WebcbAgendaPage() { return {"w.WebCb.post", OnPage("/web-cb/sharedagenda/default", "Shared agenda"), "BD4"}; }
AgendaItem WebcbAgendaFirst() { return {"Green lending pipeline review", "amber", "Credit risk"}; }
AgendaItem WebcbAgendaSecond() { return {"Transition finance offer for clients", "green", "Corporate desk, Credit risk"}; }

// The month's first half: set-up, reports, sign-out and the new person's sign-in.
std::vector<MonthPart> TheWebcbMonth(const std::string& pw) {
  std::vector<MonthPart> month;
  month.push_back(WebcbSignIn("sign in on web-cb's page with the first password", "admin", pw, "/web-cb/dashboard/default",
                              "Scorecard & Initiatives"));
  for (auto& part : TheWebcbSetUp()) month.push_back(part);
  month.push_back(TheWebcbLoader());
  month.push_back(TheWebcbAdoption());
  // Every entry of the administrator's menu opens a page of its own (fetched with the session, each
  // answer a page with its title and no refusal or missing page).
  const std::string menu = "every menu entry opens its page";
  month.push_back(
      {menu,
       {PartStep(menu, "the menu's pages fetched", "return " + WebcbMenuReady("Configuration") + ";",
                 "var links = Array.prototype.filter.call(d.querySelectorAll('#sidebar-menu a'), function (a) {"
                 " return a.id !== 'sidebar-logout'; }).map(function (a) { return [a.textContent.trim(), a.getAttribute('href')]; });"
                 "w.__menu = null; Promise.all(links.map(function (l) { return w.fetch(l[1], {credentials: 'same-origin'}).then(function (r) {"
                 " return r.text().then(function (t) { var title = (/<title>([^<]*)<\\/title>/.exec(t) || [])[1] || '';"
                 " var page = /data-page-title=\"([^\"]*)\"/.exec(t);"
                 " return r.status === 200 && page && !/Page not found|not available|Access denied/.test(title + ' ' + t.slice(0, 3000)) ? '' :"
                 " l[0] + ' (' + l[1] + '): ' + r.status + ' ' + title; }); }); })).then(function (bad) {"
                 " w.__menu = bad.filter(function (b) { return b; }); });"),
        PartStep(menu, "no entry without its page",
                 "if (!w.__menu) return false; if (w.__menu.length) throw new Error(w.__menu.join('; ')); return true;",
                 WebcbMenuClick("Shared agenda")),
        PartStep(menu, "the shared agenda's page",
                 OnPage("/web-cb/sharedagenda/default", "Shared agenda") +
                     "var p = d.getElementById('panel-sharedagenda'); if (!p || p.getAttribute('data-loaded') !== '1') return false;"
                     "var st = d.getElementById('agenda-status'); if (!st.hidden && st.classList.contains('error')) throw new Error(st.textContent);"
                     "return true;")}});
  // The driver of the set-up given a second agenda item on the agenda's page, then its first removed.
  const std::string agenda = "give a driver two agenda items and remove one";
  std::vector<std::string> items = AgendaTwoItemsSteps(agenda, WebcbAgendaPage(), WebcbAgendaFirst(), WebcbAgendaSecond());
  for (auto& s : AgendaRemovalSteps(agenda, WebcbAgendaPage(), WebcbAgendaFirst(), WebcbAgendaSecond(),
                                    "return " + WebcbMenuReady("Initiatives") + ";"))
    items.push_back(s);
  month.push_back({agenda, items});
  month.push_back(
      {menu,
       {PartStep(menu, "the menu offers the initiatives", "return " + WebcbMenuReady("Initiatives") + ";", WebcbMenuClick("Initiatives")),
        PartStep(menu, "the initiatives' page",
                 OnPage("/web-cb/initiative/default", "Initiatives") +
                     "var p = d.getElementById('panel-initiativetab'); if (!p || !p.hasAttribute('data-loaded')) return false;"
                     "var st = d.getElementById('panel-status'); if (st && !st.hidden && st.classList.contains('error')) throw new Error(st.textContent);"
                     "return !!d.getElementById('initiatives-add');")}});
  // A role for the analysts: the dashboard and the metric upload, read everywhere.
  const std::string role = "give a role its rights";
  const std::string grant =
      "['DASHBOARD', 'METRICUPLOAD'].forEach(function (id) { var tr = d.querySelector('#rm-rights-rows tr[data-access=\"' + id + '\"]');"
      " if (!tr) throw new Error('no rights row for ' + id); tr.querySelector('input[data-right=\"AllowStatus\"]').checked = true;"
      " tr.querySelector('input[data-scope=\"Global\"][data-right=\"Read\"]').checked = true; });"
      "d.getElementById('rm-owner').checked = true;";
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
  month.push_back(TheWebcbOwner("Ana Lyst", "ana"));
  // The owner workbook of every key metric of the year, for the month before this one.
  const std::string tpl = "download the owner workbook";
  month.push_back(
      {tpl,
       {PartStep(tpl, "the menu offers the metric upload", "return " + WebcbMenuReady("Metric Upload") + ";",
                 WebcbMenuClick("Metric Upload")),
        PartStep(tpl, "the upload page with the year's key metrics",
                 OnPage("/web-cb/metricupload/default", "Metric upload") +
                     "var p = d.getElementById('metric-upload'); return p.getAttribute('data-loaded') === '1' &&"
                     " d.querySelectorAll('#mu-metrics input[type=checkbox]').length > 0;",
                 "d.getElementById('mu-option').value = 'owner';"
                 "d.getElementById('mu-template').click();"),
        PartStep(tpl, "the workbook offered",
                 "var st = d.getElementById('mu-template-status'); if (st.classList.contains('error')) throw new Error(st.textContent);"
                 "var a = d.getElementById('mu-template-link'); return !a.hidden && /\\.xlsx$/.test(a.textContent);",
                 FetchFile("template", "d.getElementById('mu-template-link').href")),
        ReadFileStep(tpl, "template",
                     "d.getElementById('mu-template-link').hidden = true; d.getElementById('mu-option').value = 'finance';"
                     "d.getElementById('mu-template').click();"),
        PartStep(tpl, "the finance workbook offered",
                 "var st = d.getElementById('mu-template-status'); if (st.classList.contains('error')) throw new Error(st.textContent);"
                 "var a = d.getElementById('mu-template-link'); return !a.hidden && /Finance Team Template_\\d{4}\\.xlsx$/.test(a.textContent);",
                 FetchFile("finance", "d.getElementById('mu-template-link').href")),
        ReadFileStep(tpl, "finance", WebcbMenuClick("Configuration"))}});
  const std::string reports = "run the access reports";
  auto offered = [](const std::string& box) {
    return "var a = d.getElementById('" + box + "-link'); return !d.getElementById('" + box + "').hidden && /\\.xlsx$/.test(a.textContent);";
  };
  month.push_back(
      {reports,
       {PartStep(reports, "the configuration page again", OnPage("/web-cb/acl/default", "Configuration") +
                                                               "return d.getElementById('tab-users');",
                 "d.getElementById('tab-users').click();"),
        PartStep(reports, "the user metrics report", "return !d.getElementById('um-metrics').hidden;",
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

// The upload page's option set to the kind of workbook and the chosen one uploaded (the page's
// question about months uploaded before is answered yes while the rows are awaited).
std::string WebcbUploadAs(const std::string& option) {
  return "var o = d.getElementById('mu-option'); o.value = '" + option + "'; o.dispatchEvent(new w.Event('change'));"
         "d.getElementById('mu-upload').click();";
}

// A workbook of the test's (served as /main/static/<file>) uploaded and staged on the metric upload
// page: `chosen` acts once the file is chosen, `between` go before the rows read (the last of them
// uploading, or `chosen` itself), and `staged` acts once the rows are staged.
std::vector<std::string> WebcbUploadSteps(const std::string& up, const std::string& file, const std::string& chosen,
                                          const std::vector<std::string>& between, const std::string& staged) {
  std::vector<std::string> steps = {
      PartStep(up, "the menu offers the metric upload", "return " + WebcbMenuReady("Metric Upload") + ";",
               WebcbMenuClick("Metric Upload")),
      PartStep(up, "the upload page",
               OnPage("/web-cb/metricupload/default", "Metric upload") +
                   "return d.getElementById('metric-upload').getAttribute('data-loaded') === '1';",
               "w.__picked = false; w.fetch('/main/static/" + file + "').then(function (r) { return r.blob(); }).then(function (b) {"
               " var t = new w.DataTransfer(); t.items.add(new w.File([b], '" + file + "'));"
               " d.getElementById('mu-file').files = t.files; w.__picked = true; });"),
      PartStep(up, "the workbook chosen", "return w.__picked === true;", chosen)};
  steps.insert(steps.end(), between.begin(), between.end());
  steps.push_back(PartStep(up, "the rows read from it",
                           "var st = d.getElementById('mu-upload-status'); if (st.classList.contains('error')) throw new Error(st.textContent);"
                           "var q = d.getElementById('webcb-ask'); if (q && q.open) { d.getElementById('webcb-ask-yes').click(); return false; }"
                           "if (d.getElementById('metric-upload').getAttribute('data-stage') !== 'uploaded') return false;"
                           "return d.querySelectorAll('#mu-row-body tr.mu-row').length > 0 && !d.getElementById('mu-process').hidden;",
                           "d.getElementById('mu-process').click();"));
  steps.push_back(PartStep(up, "the rows staged",
                           "var st = d.getElementById('mu-process-status'); if (st.classList.contains('error')) throw new Error(st.textContent);"
                           "return d.getElementById('metric-upload').getAttribute('data-stage') === 'staged' && " +
                               WebcbMenuReady("Staging area") + ";",
                           staged));
  return steps;
}

// The second half: the filled owner workbook uploaded and staged.
std::vector<MonthPart> TheWebcbUpload(const std::string& pw) {
  std::vector<MonthPart> month;
  month.push_back(WebcbSignIn("sign in for the upload", "admin", pw, "/web-cb/dashboard/default", "Scorecard & Initiatives"));
  const std::string up = "upload the filled workbook and stage it";
  // A finance workbook needs the scorecard year in its file name: the page says so before the upload,
  // and refuses the name at the field without sending it; the owner workbook is uploaded then.
  month.push_back(
      {up, WebcbUploadSteps(
               up, "webcb-filled.xlsx",
               "var o = d.getElementById('mu-option'); o.value = 'finance'; o.dispatchEvent(new w.Event('change'));",
               {PartStep(up, "the finance upload says what the file name needs",
                         "var h = d.getElementById('mu-file-hint'), y = d.getElementById('mu-year').value;"
                         "if (h.hidden) throw new Error('the page says nothing of the finance file name');"
                         "if (h.textContent !== 'The file name must contain the scorecard year ' + y + '.') throw new Error('the hint says ' + h.textContent);"
                         "return true;",
                         "w.__sent = 0; var post = w.fetch; w.__fetch = post; w.fetch = function () { w.__sent++; return post.apply(w, arguments); };"
                         "d.getElementById('mu-upload').click();"),
                PartStep(up, "a file name without the year refused at the field",
                         "var e = d.getElementById('mu-file-error'); if (e.hidden) return false;"
                         "if (!/^The file name must contain the scorecard year \\d{4}\\.$/.test(e.textContent)) throw new Error('the field says ' + e.textContent);"
                         "if (w.__sent) throw new Error('the refused workbook was sent'); return true;",
                         "w.fetch = w.__fetch;" + WebcbUploadAs("owner"))},
               "")});
  // The staged values reviewed: the owner's upload marked as seen, one figure changed and saved, then
  // published to the scorecard.
  const std::string val = "review, change and publish the staged values";
  const std::string withOwnerBadge = "d.querySelector('#sa-metric-body tr.sa-metric .notice-badge[data-type=\"owner\"]')";
  month.push_back(
      {val,
       {PartStep(val, "the menu offers the validation", "return " + WebcbMenuReady("Staging area") + ";",
                 WebcbMenuClick("Staging area")),
        PartStep(val, "the validation page", OnPage("/web-cb/stagingarea/default", "Metric validation") +
                                                 "return d.getElementById('staging-area').getAttribute('data-loaded') === '1';",
                 "d.getElementById('sa-show').click();"),
        PartStep(val, "the key metrics with the owner's upload",
                 "var st = d.getElementById('sa-status'); if (st.classList.contains('error')) throw new Error(st.textContent);"
                 "var b = " + withOwnerBadge + "; if (!b) return false;"
                 "w.parent.bmid = b.getAttribute('data-bmid'); return true;",
                 withOwnerBadge + ".click();"),
        PartStep(val, "the upload marked as seen",
                 "var st = d.getElementById('sa-notice-status'); if (st.hidden) return false;"
                 "if (st.classList.contains('error')) throw new Error(st.textContent);"
                 "var tr = d.querySelector('#sa-metric-body tr.sa-metric[data-bmid=\"' + w.parent.bmid + '\"]');"
                 "return /marked as seen/.test(st.textContent) && tr && !tr.querySelector('.notice-badge[data-type=\"owner\"]');",
                 "d.querySelector('#sa-metric-body tr.sa-metric[data-bmid=\"' + w.parent.bmid + '\"] .sa-open').click();"),
        PartStep(val, "the staged values of the key metric",
                 "if (d.getElementById('staging-area').getAttribute('data-grid') !== w.parent.bmid) return false;"
                 "var g = d.getElementById('sa-grid-body').textContent; if (!/1,?234|58\\.50?%|59%/.test(g)) throw new Error('the grid shows ' + g.slice(0, 300));"
                 "return !d.getElementById('sa-edit').hidden;",
                 "d.getElementById('sa-edit').click();"),
        PartStep(val, "the grid in edit mode",
                 "var i = Array.prototype.filter.call(d.querySelectorAll('#sa-grid-body tr.sa-line[data-code=\"GLOBAL\"] input.month-input'),"
                 " function (x) { return x.value === '1234' || x.value === '58.5'; })[0]; if (!i) return false; w.__edit = i; return true;",
                 "w.__edit.value = w.__edit.value === '1234' ? '1300' : '60'; w.__edit.dispatchEvent(new w.Event('input'));"
                 "d.getElementById('sa-save').click();"),
        PartStep(val, "the change saved", StatusSays("sa-action-status", "^Saved: 1 change"),
                 "d.getElementById('sa-publish').click();"),
        PartStep(val, "the question before publishing",
                 "var q = d.getElementById('webcb-ask'); return !!q && q.open && "
                 "/^Publish 1 key metric of /.test(d.getElementById('webcb-ask-text').textContent);",
                 "d.getElementById('webcb-ask-yes').click();"),
        PartStep(val, "the values published", StatusSays("sa-action-status", "^Published to the scorecard") + ";",
                 WebcbMenuClick("Dashboard"))}});
  // The scorecard on the dashboard shows the published figure with the bank's status (green).
  const std::string sc = "see the scorecard's values and statuses";
  month.push_back(
      {sc,
       {PartStep(sc, "the dashboard's scorecard",
                 OnPage("/web-cb/dashboard/default", "Scorecard & Initiatives") +
                     "var p = d.getElementById('panel-scorecard'); if (!p || p.getAttribute('data-loaded') !== '1') return false;"
                     "var st = d.getElementById('sc-status'); if (!st.hidden && st.classList.contains('error')) throw new Error(st.textContent);"
                     "var tr = d.querySelector('#sc-body tr[data-metric=\"' + w.parent.bmid + '\"]');"
                     "if (!tr) throw new Error('the scorecard has no row of the published key metric');"
                     "var cells = Array.prototype.map.call(tr.querySelectorAll('td.num'), function (c) { return c.textContent; });"
                     "if (!/^(1,300|60(\\.0+)?%)$/.test(cells[2])) throw new Error('the year-to-date actual shows ' + cells.join(' | '));"
                     "if (!tr.querySelectorAll('td.num')[2].classList.contains('rag-green')) throw new Error('the bank\\'s status is not green');"
                     "w.parent.bankYtd = cells[2];"
                     // A major region with a country of the master, and its first country, chosen.
                     "var r = d.getElementById('sc-region'); var pick = Array.prototype.filter.call(r.options, function (o) { return o.value; });"
                     "if (!pick.length) throw new Error('the scorecard offers no major region');"
                     "r.value = pick[pick.length - 1].value; r.dispatchEvent(new w.Event('change'));"
                     "var c = d.getElementById('sc-country'); if (c.options.length < 2) return false;"
                     "c.value = c.options[1].value; w.parent.place = c.value; return true;",
                 "d.getElementById('panel-scorecard').removeAttribute('data-loaded'); d.getElementById('sc-show').click();"),
        // The figures the owner workbook held for the place (1234, or 58.5 %) in its columns; the bank's
        // (changed on the validation page to 1300, or 60 %) stay in the GLOBAL columns.
        PartStep(sc, "the GLOBAL columns stay the bank's with a country chosen",
                 "var p = d.getElementById('panel-scorecard'); if (p.getAttribute('data-loaded') !== '1') return false;"
                 "var st = d.getElementById('sc-status'); if (!st.hidden && st.classList.contains('error')) throw new Error(st.textContent);"
                 "var head = d.getElementById('sc-head').textContent; if (head.indexOf(w.parent.place) < 0) return false;"
                 "var tr = d.querySelector('#sc-body tr[data-metric=\"' + w.parent.bmid + '\"]'); if (!tr) throw new Error('the published key metric is gone');"
                 "var cells = Array.prototype.map.call(tr.querySelectorAll('td.num'), function (c) { return c.textContent; });"
                 "if (cells[2] !== w.parent.bankYtd || !tr.querySelectorAll('td.num')[2].classList.contains('rag-green'))"
                 " throw new Error('with ' + w.parent.place + ' chosen the GLOBAL year-to-date shows ' + cells[2] + ', the bank\\'s is ' + w.parent.bankYtd);"
                 "if (!/^(1,234|58\\.50?%|59%)$/.test(cells[cells.length - 2])) throw new Error(w.parent.place + '\\'s year-to-date shows ' + cells.join(' | '));"
                 // The region's total row as the workbook held it, with its status (amber), the country's red.
                 "var tds = tr.querySelectorAll('td.num');"
                 "if (!/^(1,234|58\\.50?%|59%)$/.test(cells[cells.length - 4]) || !tds[tds.length - 4].classList.contains('rag-amber'))"
                 " throw new Error('the region\\'s year-to-date shows ' + cells.join(' | '));"
                 "if (!tds[tds.length - 2].classList.contains('rag-red')) throw new Error(w.parent.place + '\\'s status is not red');"
                 "return true;",
                 "d.getElementById('sc-export').click();"),
        // The workbook of the scorecard shown: the bank's figures under GLOBAL, the place's in its columns.
        PartStep(sc, "the scorecard saved to Excel",
                 "var st = d.getElementById('sc-export-status'); if (!st.hidden && st.classList.contains('error')) throw new Error(st.textContent);"
                 "var a = d.getElementById('sc-export-link'); return a && !a.hidden && !!a.getAttribute('href');",
                 FetchFile("scorecard", "d.getElementById('sc-export-link').href")),
        ReadFileStep(sc, "scorecard",
                     "d.getElementById('sc-region').value = ''; d.getElementById('sc-region').dispatchEvent(new w.Event('change'));"
                     "d.getElementById('panel-scorecard').removeAttribute('data-loaded'); d.getElementById('sc-show').click();"),
        PartStep(sc, "the whole bank's scorecard again",
                 "var p = d.getElementById('panel-scorecard'); return p.getAttribute('data-loaded') === '1' &&"
                 " !!d.querySelector('#sc-body tr[data-metric=\"' + w.parent.bmid + '\"]');")}});
  for (auto& p : TheWebcbDashboard()) month.push_back(std::move(p));
  // The menu's pages and the dashboard's tabs the month does not work on, looked at after it.
  const auto tab = [](const std::string& name, const std::string& part) {
    return PageToLookAt{"the dashboard's " + name + " tab", "/web-cb/dashboard/default#" + name,
                        "var t = d.getElementById('tab-" + name + "'), p = d.getElementById('" + part + "');"
                        "return !!t && t.getAttribute('aria-selected') === 'true' && !d.getElementById('dashboard-part-" + name +
                            "').hidden && !!p && p.hasAttribute('data-loaded');"};
  };
  const auto loaded = [](const std::string& id) {
    return "var p = d.getElementById('" + id + "'); if (p && p.getAttribute('data-loaded') === 'failed') throw new Error('" + id +
           " failed'); return !!p && p.hasAttribute('data-loaded');";
  };
  month.push_back(PagesToLookAt(
      "the pages the month leaves",
      {tab("initiatives", "panel-initiativetab"), tab("edits", "dashboard-edits"),
       {"the scorecard with its initiatives", "/web-cb/scorecardinitiative/default", loaded("scinit-grid")},
       {"the country analysis", "/web-cb/countryanalysis/default", "var p = d.getElementById('ca-page'); return !!p && p.hasAttribute('data-metrics');"},
       {"the overview", "/web-cb/overview/default", loaded("overview-analysis")},
       {"the initiative master", "/web-cb/initiativemaster/default", loaded("master-page")},
       {"the top menu settings", "/web-cb/menusetting/default",
        "var r = d.getElementById('topmenu-rows'); return !!r && !/Loading/.test(r.textContent);"},
       {"the system administration", "/web-cb/aclsysadmin/default", loaded("sysadmin-page"), "", "",
        {"tab-sa-sessions", "tab-sa-access", "tab-sa-groups", "tab-sa-reset"}},
       {"the configuration", "/web-cb/acl/default", "return !!d.getElementById('tab-menus');", "", "",
        {"tab-users", "tab-roles", "tab-menus", "tab-loginactivity", "tab-audittrail", "tab-usage"}},
       {"the cipher tool", "/web-cb/acl/encodedecode", "return !!d.getElementById('encrypt-form') && !!d.getElementById('decrypt-form');"},
       {"the sealing form", "/web-cb/acl/encrypt", "return !!d.getElementById('encrypt-form');"},
       {"the opening form", "/web-cb/acl/decrypt", "return !!d.getElementById('decrypt-form');"},
       {"the older sign-in page", "/web-cb/login/default", "return !!d.querySelector('input[type=password]');"}}));
  return month;
}

// The filled finance workbook (under a name holding the scorecard year) uploaded and staged, and its
// budgets on the validation grid: what the workbook held (3.012 % or 240.12 a month) is what the
// store holds for the month, shown at the key metric's decimals.
std::vector<MonthPart> TheWebcbFinance(const std::string& pw, const std::string& file) {
  std::vector<MonthPart> month;
  month.push_back(WebcbSignIn("sign in for the finance upload", "admin", pw, "/web-cb/dashboard/default", "Scorecard & Initiatives"));
  const std::string up = "upload the finance workbook and see its budgets";
  std::vector<std::string> steps = WebcbUploadSteps(up, file, WebcbUploadAs("finance"), {}, WebcbMenuClick("Staging area"));
  const std::vector<std::string> review = {
        PartStep(up, "the validation page", OnPage("/web-cb/stagingarea/default", "Metric validation") +
                                                "return d.getElementById('staging-area').getAttribute('data-loaded') === '1';",
                 "d.getElementById('sa-show').click();"),
        PartStep(up, "a key metric with the finance upload",
                 "var st = d.getElementById('sa-status'); if (st.classList.contains('error')) throw new Error(st.textContent);"
                 "var b = d.querySelector('#sa-metric-body tr.sa-metric .notice-badge[data-type=\"finance\"]'); if (!b) return false;"
                 "w.parent.financeMetric = b.getAttribute('data-bmid'); return true;",
                 "d.querySelector('#sa-metric-body tr.sa-metric[data-bmid=\"' + w.parent.financeMetric + '\"] .sa-open').click();"),
        PartStep(up, "the budgets as uploaded, at the metric's decimals",
                 "if (d.getElementById('staging-area').getAttribute('data-grid') !== w.parent.financeMetric) return false;"
                 "if (w.__lines === undefined) { w.__lines = null; var y = parseInt(d.getElementById('sa-year').value, 10);"
                 " w.WebCb.post('stagingarea/getdatalist', {SCYear: y, From: d.getElementById('sa-from').value.trim(),"
                 " To: d.getElementById('sa-to').value.trim(), BMID: w.parent.financeMetric, Country: [], Region: []})"
                 " .then(function (r) { w.__lines = r.Data || []; }); }"
                 "if (!w.__lines) return false;"
                 "var tr = d.querySelector('#sa-grid-body tr.sa-line[data-code=\"GLOBAL\"]');"
                 "var line = w.__lines.filter(function (l) { return l.CountryCode === 'GLOBAL'; })[0];"
                 "if (!tr || !line) throw new Error('the grid has no GLOBAL line');"
                 "var budgets = tr.querySelectorAll('td[data-key^=\"Budget\"]'); if (!budgets.length) throw new Error('the grid shows no budget');"
                 // At none, one or two decimals as the metric says, never the figure rounded away.
                 "var shown = {'3.012': ['3%', '3.0%', '3.01%'], '240.12': ['240', '240.1', '240.12']};"
                 "Array.prototype.forEach.call(budgets, function (td) { var v = line[td.getAttribute('data-key')];"
                 " if (v !== 3.012 && v !== 240.12) throw new Error('the store holds the budget ' + td.getAttribute('data-key') + ' as ' + v + ', the workbook held 3.012 % or 240.12');"
                 " if (shown[String(v)].indexOf(td.textContent) < 0) throw new Error('the budget ' + v + ' is shown as ' + td.textContent); });"
                 "return true;")};
  steps.insert(steps.end(), review.begin(), review.end());
  month.push_back({up, steps});
  return month;
}

// Fills the finance workbook (base64 in argv[1]) into argv[2]: every month's budget (columns G to R) of
// every row, 3.012 % in a percent cell (the fraction 0.03012) and 240.12 otherwise.
const std::string kFillFinanceWorkbook = std::string(kPyOpenWalkWorkbook) + R"PY(for row in ws.iter_rows(min_row=2):
    if len(row) < 19 or not row[1].value:
        continue
    for cell in row[6:18]:
        cell.value = 0.03012 if cell.number_format.endswith("%") else 240.12
    filled += 1
)PY" + kPySaveFilledWorkbook;

// Fills the owner workbook (base64 in argv[1]) into argv[2] as a person types it into a spreadsheet
// program: every row's year-to-date actual (column I; a percent cell holds the fraction its "%" shows)
// and status (column J: green for the bank, amber for a major region's total, red for a country).
const char* kFillOwnerWorkbook = R"PY(import base64, sys, openpyxl
raw = base64.b64decode(open(sys.argv[1]).read())
open(sys.argv[1] + ".xlsx", "wb").write(raw)
wb = openpyxl.load_workbook(sys.argv[1] + ".xlsx")
ws = wb.active
head = [c.value for c in ws[1]]
if head[8:10] != ["YTD ACTUAL", "RAG"]:
    sys.exit("the header is " + repr(head))
filled = 0
for row in ws.iter_rows(min_row=2):
    if not row[2].value:
        continue
    place = str(row[4].value or "")
    if row[6].value == "Percentage (%)":
        if not row[8].number_format.endswith("%"):
            sys.exit("the percent cell's format is " + row[8].number_format)
        row[8].value = 0.585
    else:
        row[8].value = 1234
    row[9].value = "G" if place == "GLOBAL" else ("A" if place.endswith(" TOTAL") else "R")
    filled += 1
wb.save(sys.argv[2])
print("filled" if filled > 0 else "nothing to fill")
)PY";

// Prints the rows of the scorecard workbook (base64 in argv[1]) that hold figures: the GLOBAL heading's
// year-to-date actual (F) and the region's (H) and country's (J), as their cells show them (a percent
// cell holds the fraction).
const char* kReadScorecardWorkbook = R"PY(import base64, io, sys, openpyxl
ws = openpyxl.load_workbook(io.BytesIO(base64.b64decode(open(sys.argv[1]).read()))).worksheets[0]
if ws["D3"].value != "GLOBAL":
    sys.exit("the heading over D is " + repr(ws["D3"].value))
def shown(c):
    if not isinstance(c.value, (int, float)):
        return repr(c.value)
    return "%g%%" % (c.value * 100) if "%" in c.number_format else "%g" % c.value
for r in range(5, ws.max_row + 1):
    if isinstance(ws.cell(r, 6).value, (int, float)):
        print("GLOBAL %s region %s country %s" % tuple(shown(ws.cell(r, c)) for c in (6, 8, 10)))
)PY";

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

// Prints the adoption workbook's (base64 in argv[1]) headings and the first cell of each row below them.
const char* kReadAdoption = R"PY(import base64, io, sys, openpyxl
ws = openpyxl.load_workbook(io.BytesIO(base64.b64decode(open(sys.argv[1]).read()))).worksheets[0]
rows = list(ws.iter_rows(min_row=3, values_only=True))
print(" | ".join(str(c or "") for c in rows[0]))
for r in rows[1:]:
    print("row: " + str(r[0] or ""))
)PY";

// A person who forgot the password asks for a link on web-cb's sign-in page.
std::vector<MonthPart> TheForgottenPassword() {
  const std::string part = "ask for a new password";
  return {{part,
           {PartStep(part, "web-cb's sign-in page",
                     "if (w.location.pathname !== '/web-cb/acluser/default') { if (!w.__toSignIn) { w.__toSignIn = true;"
                     " go(w, '/web-cb/acluser/default'); } return false; } return d.getElementById('forgot-link');",
                     "d.getElementById('forgot-link').click();"),
            PartStep(part, "the form for the address", "return !d.getElementById('forgot-form').hidden;",
                     "d.getElementById('forgot-email').value = 'ana@example.org'; d.getElementById('forgot-submit').click();"),
            PartStep(part, "the link sent",
                     "var st = d.getElementById('forgot-status'); if (!st || st.hidden) return false;"
                     "if (st.classList.contains('error')) throw new Error(st.textContent);"
                     "return /^A link to set a new password was sent to /.test(st.textContent);")}}};
}

// The mailed link opened, a new password set, and the person signs in with it and is shown no shared
// agenda, which the role gives no right on.
std::vector<MonthPart> TheNewPassword(const std::string& link) {
  const std::string part = "set the new password from the mail";
  std::vector<MonthPart> month{
      {part,
       {PartStep(part, "the mailed link",
                 "if (w.location.pathname !== '/web-cb/acluser/confirmreset') { if (!w.__opened) { w.__opened = true;"
                 " go(w, " + toolkit::Quote(link) + "); } return false; } return d.getElementById('reset-form') && !d.getElementById('reset-fields').hidden;",
                 "d.getElementById('newpassword').value = 'Ana-new-2026!'; d.getElementById('confirmpassword').value = 'Ana-new-2026!';"
                 "d.getElementById('reset-submit').click();"),
        PartStep(part, "the password changed",
                 "var st = d.getElementById('reset-status'); if (!st || st.hidden) return false;"
                 "if (st.classList.contains('error')) throw new Error(st.textContent);"
                 "return /^Your password has been changed/.test(st.textContent);")}}};
  month.push_back(WebcbSignIn("sign in with the new password", "ana", "'Ana-new-2026!'", "/web-cb/dashboard/default",
                              "Scorecard & Initiatives"));
  // The analysts' role gives no right on the shared agenda: the dashboard leaves its panel out, with no
  // item, field or button in it.
  const std::string reader = "the dashboard without the shared agenda";
  month.push_back({reader,
                   {PartStep(reader, "no agenda panel for the analyst",
                             OnPage("/web-cb/dashboard/default", "Scorecard & Initiatives") +
                                 "if (!d.getElementById('panel-initiativetab').hasAttribute('data-loaded')) return false;"
                                 "var p = d.getElementById('panel-sharedagenda');"
                                 "if (p && (!p.hidden || p.querySelector('tr.agenda-item, input, select, button')))"
                                 " throw new Error('the analyst is shown the agenda: ' + p.textContent.slice(0, 200)); return true;")}});
  return month;
}

class WebcbMonthWalk : public FirstRun {
 protected:
  // The reset mails go to a local sink that requires STARTTLS under its own certificate.
  void BeforeStart() override {
    sink_ = std::make_unique<mail_test::SmtpSink>(true, "pxq@example.org", "Mail-pass-2026");
    ASSERT_EQ(sink_->StartError(), "");
    const fs::path conf = webapp_ / "apps/web-cb/conf/app.conf";
    SetKey(conf, "MailHost", sink_->HostSetting());
    SetKey(conf, "MailSender", "pxq@example.org");
    SetKey(conf, "MailPassword", "Mail-pass-2026");
    SetKey(conf, "MailCAFile", sink_->CAFile());
    SetKey(conf, "PasswordResetBaseURL", Base() + "/web-cb");
  }
  std::unique_ptr<mail_test::SmtpSink> sink_;
};

TEST_F(WebcbMonthWalk, WebcbsMonthRunsThroughItsPages) {
  std::string password = FirstPassword();
  ASSERT_EQ(password.size(), 20u);
  auto [failure, seen] = Walk(StepsOf(TheWebcbMonth(toolkit::Quote(password))));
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

  // The adoption workbook holds the tracked initiative under its headings.
  ASSERT_TRUE(FileOf(seen, "adoption", root_ / "adoption.b64")) << "the walk read no adoption workbook";
  WriteFile(root_ / "adoption.py", kReadAdoption);
  const std::string adoption = "/usr/bin/python3 " + (root_ / "adoption.py").string() + " " + (root_ / "adoption.b64").string() +
                               " > " + (root_ / "adoption.out").string() + " 2>&1";
  ASSERT_EQ(std::system(adoption.c_str()), 0) << ReadFile(root_ / "adoption.out");
  EXPECT_EQ(ReadFile(root_ / "adoption.out"),
            "Initiatives | Problem Statement | Project Description | Geography | Go-Live Month | RAG Brief | UsefullResources\n"
            "row: Paperless account opening for small firms\n");

  // The owner workbook, filled as a person types it, then uploaded and staged through the page.
  ASSERT_TRUE(FileOf(seen, "template", root_ / "template.b64")) << "the walk read no owner workbook";
  WriteFile(root_ / "fill.py", kFillOwnerWorkbook);
  const fs::path filled = webapp_ / "apps/main/assets/webcb-filled.xlsx";
  const std::string fill = "/usr/bin/python3 " + (root_ / "fill.py").string() + " " + (root_ / "template.b64").string() + " " +
                           filled.string() + " > " + (root_ / "fill.out").string() + " 2>&1";
  ASSERT_EQ(std::system(fill.c_str()), 0) << ReadFile(root_ / "fill.out");
  ASSERT_EQ(ReadFile(root_ / "fill.out"), "filled\n");
  auto [after, seenAfter] = Walk(StepsOf(TheWebcbUpload(toolkit::Quote(password))));
  ASSERT_EQ(MonthFailure(after, seenAfter), "") << seenAfter.substr(0, 4000);
  EXPECT_EQ(Problems(seenAfter), "[]") << "problems on the way";

  // The scorecard saved to Excel with a region and a country chosen: the published key metric's row
  // holds the bank's changed figure under GLOBAL and the workbook's figure for the region and country.
  ASSERT_TRUE(FileOf(seenAfter, "scorecard", root_ / "scorecard.b64")) << "the walk read no scorecard workbook";
  WriteFile(root_ / "scorecard.py", kReadScorecardWorkbook);
  const std::string readScorecard = "/usr/bin/python3 " + (root_ / "scorecard.py").string() + " " +
                                    (root_ / "scorecard.b64").string() + " > " + (root_ / "scorecard.out").string() + " 2>&1";
  ASSERT_EQ(std::system(readScorecard.c_str()), 0) << ReadFile(root_ / "scorecard.out");
  const std::string scorecardRead = ReadFile(root_ / "scorecard.out");
  EXPECT_TRUE(scorecardRead.find("GLOBAL 1300 region 1234 country 1234\n") != std::string::npos ||
              scorecardRead.find("GLOBAL 60% region 58.5% country 58.5%\n") != std::string::npos)
      << scorecardRead;

  // The dashboard's PDF: a first page that is not blank, the scorecard's status green where the
  // published key metric's status is (on the scorecard's page), every page also into build/e2e-shots/
  // for the month's readers.
  ASSERT_TRUE(FileOf(seenAfter, "dashboard", root_ / "dashboard.b64")) << "the walk read no PDF of the dashboard";
  ASSERT_EQ(RenderPdf(root_ / "dashboard.b64", root_ / "dashboard.pdf", "-r 72", root_ / "page"), "");
  const std::vector<fs::path> pages = PagesOf(root_ / "page", ".ppm");
  ASSERT_GE(pages.size(), 1u) << "pdftoppm rendered no page";
  const Picture first = ReadPpm(pages[0]);
  ASSERT_GT(first.Pixels(), 0u) << "the page is no picture: " << pages[0];
  EXPECT_GT(InkedPixels(first), first.Pixels() / 50) << "the PDF's page is blank";
  size_t green = 0;
  for (const fs::path& page : pages) green += PixelsNear(ReadPpm(page), kScorecardGreen);
  EXPECT_GT(green, 200u) << "the PDF has no status green where the scorecard shows one";
  // Every page A4, the published key metric's row with the bank's changed figure and the region's.
  EXPECT_EQ(WalkPdf(root_ / "dashboard.pdf", "web-cb", "dashboard",
                    {"Scorecard & Initiatives", kNewMetric, "Net revenue (USD m) N/A N/A 1,300 N/A 1,234"}),
            "");
  // Its moment in the pages' one form ("As of 30 Dec 2026, 06:37"), as rud-ev's and duv-ev's PDFs.
  const std::string pdfText = ReadPdfPages(root_ / "dashboard.pdf").Text;
  EXPECT_TRUE(std::regex_search(pdfText, std::regex("As of [0-9]{1,2} [A-Z][a-z]{2} [0-9]{4}, [0-9]{2}:[0-9]{2}\\n")))
      << pdfText.substr(0, 300);
  std::error_code made;
  fs::create_directories(FIRST_RUN_SHOTS_DIR, made);
  EXPECT_EQ(RenderPdf(root_ / "dashboard.b64", root_ / "dashboard.pdf", "-png -r 60",
                      fs::path(FIRST_RUN_SHOTS_DIR) / "webcb-dashboard-pdf"), "");

  // The finance workbook, its budgets filled with decimals, uploaded under a name holding the year.
  ASSERT_TRUE(FileOf(seen, "finance", root_ / "finance.b64")) << "the walk read no finance workbook";
  WriteFile(root_ / "finance.py", kFillFinanceWorkbook);
  const std::string financeName = "webcb-finance-" + std::to_string(toolkit::Time::Now().UTC().Year()) + ".xlsx";
  const std::string fillFinance = "/usr/bin/python3 " + (root_ / "finance.py").string() + " " + (root_ / "finance.b64").string() +
                                  " " + (webapp_ / "apps/main/assets" / financeName).string() + " > " +
                                  (root_ / "finance.out").string() + " 2>&1";
  ASSERT_EQ(std::system(fillFinance.c_str()), 0) << ReadFile(root_ / "finance.out");
  ASSERT_EQ(ReadFile(root_ / "finance.out"), "filled\n");
  auto [budgets, seenBudgets] = Walk(StepsOf(TheWebcbFinance(toolkit::Quote(password), financeName)));
  ASSERT_EQ(MonthFailure(budgets, seenBudgets), "") << seenBudgets.substr(0, 4000);
  EXPECT_EQ(Problems(seenBudgets), "[]") << "problems on the way";

  // The pictures for the month's readers (build/e2e-shots/): each tab of the dashboard at its own
  // address, and the role form, as the administrator sees them on a 1440-px screen.
  const auto signedIn = [&] {
    std::vector<std::string> steps = {kWatcher};
    for (const auto& s : WebcbSignIn("sign in", "admin", toolkit::Quote(password), "/web-cb/dashboard/default",
                                     "Scorecard & Initiatives").steps)
      steps.push_back(s);
    return steps;
  };
  const std::vector<std::pair<std::string, std::string>> tabs = {
      {"summary", "dashboard-tiles"}, {"scorecard", "panel-scorecard"}, {"initiatives", "panel-initiativetab"},
      {"analyses", "panel-scorecard-analysis"}, {"edits", "dashboard-edits"}};
  for (const auto& [tab, part] : tabs) {
    std::vector<std::string> steps = signedIn();
    steps.push_back(Step("the tab's address", "return true;", "go(w, '/web-cb/dashboard/default#" + tab + "');"));
    steps.push_back(Step("the " + tab + " tab", "return d.getElementById('tab-" + tab + "').getAttribute('aria-selected') === 'true' &&"
                         " !d.getElementById('dashboard-part-" + tab + "').hidden && !!d.getElementById('" + part + "') &&"
                         " (d.getElementById('" + part + "').hasAttribute('data-loaded') || '" + tab + "' === 'analyses');"));
    Shot(steps, "webcb-dashboard-" + tab + ".png", "1440,1400");
  }
  std::vector<std::string> roles = signedIn();
  roles.push_back(Step("the roles' tab", "return true;", "go(w, '/web-cb/acl/default#roles');"));
  roles.push_back(Step("the role list", "return w.location.pathname === '/web-cb/acl/default' && !d.getElementById('part-roles').hidden &&"
                       " !!d.querySelector('#rm-rows tr[data-id=\"CB_ADMIN\"] button');",
                       "d.querySelector('#rm-rows tr[data-id=\"CB_ADMIN\"] button').click();"));
  roles.push_back(Step("the role form", "return !d.getElementById('rm-form').hidden && !!d.querySelector('#rm-rights-rows tr[data-access]');",
                       "d.getElementById('rm-rights-title').scrollIntoView();"));
  Shot(roles, "webcb-role-form.png", "1440,1200");

  // The forgotten password: the link comes by mail, sets a new password, and the person signs in.
  auto [asked, seenAsked] = Walk(StepsOf(TheForgottenPassword()));
  ASSERT_EQ(MonthFailure(asked, seenAsked), "") << seenAsked.substr(0, 4000);
  auto mail = sink_->WaitForMail();
  ASSERT_TRUE(mail) << "no reset mail came";
  EXPECT_TRUE(mail->tls);
  EXPECT_EQ(mail->to, std::vector<std::string>{"ana@example.org"});
  std::smatch link;
  ASSERT_TRUE(std::regex_search(mail->body, link, std::regex("https?://[^\"'<>\\s]*confirmreset[^\"'<>\\s]*"))) << mail->body;
  std::string href = link[0].str();
  for (size_t at; (at = href.find("&amp;")) != std::string::npos;) href.replace(at, 5, "&");
  ASSERT_EQ(href.rfind(Base() + "/web-cb/", 0), 0u) << href;
  auto [reset, seenReset] = Walk(StepsOf(TheNewPassword(href)));
  ASSERT_EQ(MonthFailure(reset, seenReset), "") << seenReset.substr(0, 4000);
  EXPECT_EQ(Problems(seenReset), "[]") << "problems on the way";
}

}  // namespace
}  // namespace first_run_test
