// rud-ev's report workbooks through the whole site in headless Chromium: the seeded administrator opens
// the audit-trail section of /rud-ev/acl/default, exports the user metrics, the role metrics and, for a
// period, the audit trail, and fetches each offered file with the session (openpyxl opens each and finds
// what the store holds); the page reported each export and download to the audit log, and the
// administrator then finds those actions among the current session's actions in the login activity
// section. A period whose last day comes before its first is refused at the field.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "browser_driver/browser_driver.h"
#include "dalven/query.h"
#include "rudev_site/site_fixture.h"
#include "toolkit/m.h"
#include "toolkit/time.h"
#include "workbook_check/workbook_check.h"

namespace rudev_site {
namespace {

using toolkit::M;
using toolkit::Value;

// One change of an account in June 2020, written by rud-ev's user administration.
void SeedAccountChange(Site& s) {
  static bool seeded = false;
  if (seeded) return;
  seeded = true;
  auto q = s.acl->NewQuery()->From("acl_useraudittrail")->Insert();
  EXPECT_FALSE(q->Exec(M{{"data", Value(M{{"_id", "ut-change-1"}, {"actiontime", Value(toolkit::Time::Date(2020, 6, 10, 10))},
                                         {"application", "rud-ev"}, {"userid", "admin"}, {"useridchanged", "t-ut-changed"},
                                         {"typeofchange", "Update User"}, {"fieldchanged", "Country"},
                                         {"oldvalue", "Malaysia"}, {"newvalue", "Indonesia"}})}}));
  q->Close();
}

// The steps that export with the button (after `prepare`) and fetch the offered file with the session;
// the file's name and what arrived are kept on the driver page under data-file-<key> and data-got-<key>.
std::vector<std::string> ExportReportAndFetch(const std::string& button, const std::string& key, const std::string& prepare) {
  return {
      "{what: 'the export button " + button + "', wait: function (d) { var b = d.getElementById('" + button +
          "'); return b && !b.disabled && !d.getElementById('part-audittrail').hidden; },"
          " act: function (d) { d.getElementById('ut-download').hidden = true; " + prepare + " d.getElementById('" + button +
          "').click(); }}",
      "{what: 'the workbook of " + button + " offered', wait: function (d) { var a = d.getElementById('ut-download-link');"
          " return !d.getElementById('ut-download').hidden && a.href.indexOf('/rud-ev/static/download/') > 0 &&"
          " d.getElementById('ut-status').className.indexOf('ok') >= 0; },"
          " act: function (d, w) { var a = d.getElementById('ut-download-link'); var top = w.parent.document.body;"
          " top.setAttribute('data-file-" + key + "', decodeURIComponent(a.href.split('/rud-ev/static/download/')[1]));"
          " w.fetch(a.href, { credentials: 'same-origin' }).then(function (r) { return r.arrayBuffer().then(function (b) {"
          "   var u = new Uint8Array(b); top.setAttribute('data-got-" + key + "', r.status + ' ' + String.fromCharCode(u[0], u[1])); }); }); }}",
      "{what: 'the workbook of " + button + " received', wait: function (d, w) {"
          " return w.parent.document.body.hasAttribute('data-got-" + key + "'); }}",
  };
}

// The administrator's own sessions in the login activity section, the newest one's actions opened; the
// actions kept on the driver page under data-actions ("Action|What changed|New value" per line).
std::vector<std::string> SessionActionsOfTheAdministrator() {
  return {
      // The reports of the page are answered: three exports and three downloads.
      "{what: 'the reported actions answered', wait: function (d, w) {"
      " return w.performance.getEntriesByType('resource').filter(function (e) {"
      "   return /\\/rud-ev\\/acl\\/savelog$/.test(e.name) && e.responseEnd > 0; }).length >= 6; },"
      " act: function (d) { d.getElementById('tab-loginactivity').click(); d.getElementById('la-start').value = '';"
      " d.getElementById('la-finish').value = ''; d.getElementById('la-login').value = 'admin';"
      " d.getElementById('la-table').removeAttribute('data-loaded'); d.getElementById('la-apply').click(); }}",
      "{what: 'the administrator\\'s sessions', wait: function (d) { var rows = d.querySelectorAll('#la-rows tr[data-session]');"
      " return d.getElementById('la-table').hasAttribute('data-loaded') && !d.getElementById('part-loginactivity').hidden &&"
      " rows.length > 0 && rows[0].cells[0].textContent === 'admin'; },"
      " act: function (d) { d.querySelector('#la-rows tr[data-session] button').click(); }}",
      "{what: 'the actions of the current session', wait: function (d) { return !d.getElementById('la-log').hidden &&"
      " d.getElementById('la-log-table').hasAttribute('data-loaded'); }, act: function (d, w) {"
      " var lines = []; Array.prototype.forEach.call(d.querySelectorAll('#la-log-rows tr'), function (r) {"
      "   if (r.cells.length > 5) lines.push(r.cells[2].textContent + '|' + r.cells[3].textContent + '|' + r.cells[5].textContent); });"
      " w.parent.document.body.setAttribute('data-actions', lines.join(' ;; ')); }}",
  };
}

class ReportExportsPage : public ::testing::Test {
 protected:
  void SetUp() override {
    if (browser_driver::ChromiumPath().empty()) GTEST_SKIP() << "chromium is not installed";
    SeedAccountChange(StartSite());
  }
};

TEST_F(ReportExportsPage, TheAdministratorExportsTheThreeReportsDownloadsThemAndFindsTheReportedActions) {
  REQUIRE_OPENPYXL();
  Site& s = StartSite();
  std::vector<std::string> steps = {
      "{what: 'the configuration page', wait: function (d) { return d.getElementById('tab-audittrail') &&"
      " d.getElementById('ut-user-metrics'); }, act: function (d) { d.getElementById('tab-audittrail').click(); }}",
      // A last day before the first is refused at the field, and nothing is asked of the server.
      "{what: 'the period pickers', wait: function (d) { return !d.getElementById('part-audittrail').hidden &&"
      " d.getElementById('ut-start').value !== ''; }, act: function (d) {"
      " d.getElementById('ut-start').value = '2020-06-30'; d.getElementById('ut-end').value = '2020-06-01';"
      " d.getElementById('ut-audit-trail').click(); }}",
      "{what: 'the period refused at the field', wait: function (d) { var e = d.getElementById('ut-end-error');"
      " return !e.hidden && e.textContent === 'The last day cannot come before the first.' &&"
      " d.getElementById('ut-end').getAttribute('aria-invalid') === 'true' && d.getElementById('ut-download').hidden; }}",
  };
  const struct {
    const char* button;
    const char* key;
    const char* title;
    const char* prepare;
  } exports[] = {
      {"ut-user-metrics", "users", "User Metrics Report ", ""},
      {"ut-role-metrics", "roles", "Role Metrics Report ", ""},
      {"ut-audit-trail", "trail", "Audit Trail Report ",
       "d.getElementById('ut-start').value = '2020-06-01'; d.getElementById('ut-end').value = '2020-06-30';"},
  };
  for (const auto& e : exports)
    for (const std::string& step : ExportReportAndFetch(e.button, e.key, e.prepare)) steps.push_back(step);
  for (const std::string& step : SessionActionsOfTheAdministrator()) steps.push_back(step);
  const std::string dom = RunDriver("admin", s.adminPassword, "/rud-ev/acl/default", steps, 30000);
  ASSERT_EQ(browser_driver::FailureOf(dom), "") << browser_driver::SeenMarkup(dom).substr(0, 8000);

  const char* expected[] = {"admin", "Administrator", "t-ut-changed"};  // a cell each workbook holds
  int i = 0;
  std::vector<std::string> files;
  for (const auto& e : exports) {
    SCOPED_TRACE(e.key);
    const std::string file = browser_driver::BodyAttribute(dom, std::string("data-file-") + e.key);
    files.push_back(file);
    EXPECT_EQ(file.rfind(e.title, 0), 0u) << file;
    EXPECT_EQ(browser_driver::BodyAttribute(dom, std::string("data-got-") + e.key), "200 PK");
    auto sheets = workbook_check::ReadWorkbook(s.rudev->DownloadPath + "/" + file);
    ASSERT_EQ(sheets.size(), 1u);
    bool found = false;
    for (const auto& [cell, value] : sheets[0].cells) found = found || value.find(expected[i]) != std::string::npos;
    EXPECT_TRUE(found) << expected[i];
    ++i;
  }
  // Each export and each download, as the page reported it, among the session's actions.
  const std::string actions = browser_driver::BodyAttribute(dom, "data-actions");
  const char* titles[] = {"User Metrics Report", "Role Metrics Report", "Audit Trail Report"};
  for (int n = 0; n < 3; ++n)
    for (const char* what : {"Export", "Download"})
      EXPECT_NE(actions.find(std::string(what) + "|" + titles[n] + "|" + files[n]), std::string::npos)
          << what << " " << titles[n] << "\n" << actions;
}

}  // namespace
}  // namespace rudev_site
