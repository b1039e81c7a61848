// web-cb's access activity parts of the configuration page in a real browser: the seeded administrator
// opens the login activity, filters it by a user of the picker, opens one session's actions in access
// order, exports them and the sessions, pages through that user's sessions, then exports the usage
// details; each workbook is fetched from the download folder. The same administrator writes the user
// metrics, role metrics and audit-trail reports and fetches each.
#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "browser_driver/browser_driver.h"
#include "dalven/query.h"
#include "toolkit/m.h"
#include "toolkit/time.h"
#include "webcb_site/site_fixture.h"

namespace {

using toolkit::M;
using toolkit::Value;

// Seeds sessions and audit records straight into the store, then drives the configuration page
// through a list of steps written as JavaScript. Each step pairs a wait condition with an act that
// clicks or fills something, so every act can rely on the state its own wait has confirmed.
// Downloads run asynchronously in the page: an act starts a fetch, the outcome lands in a data
// attribute, and a later wait reads that attribute before going on. When the steps are over, the
// C++ side parses the same attributes out of the returned DOM text and looks for the named files
// on disk. A failed insert throws, so a test never goes on with half its rows.
void Insert(const dalven::ConnectionPtr& conn, const std::string& table, const M& doc) {
  auto q = conn->NewQuery()->From(table)->Insert();
  auto err = q->Exec(M{{"data", Value(doc)}});
  // Closed before the error is examined, so the query is released on the failing path as well.
  q->Close();
  if (err) throw std::runtime_error(err.Text());
}

// Fetches the file the link offers and writes "<status> <bytes> <file name>" into the frame's
// data-fetched-<kind>.
std::string Fetch(const std::string& link, const std::string& kind) {
  // The snippet returns before the response is in, so a later step has to wait on Fetched with the
  // same kind. slice(9) drops the nine characters of "Download " from the link text, leaving the
  // bare file name as the third field. The text ends in a semicolon so that a caller can append
  // further statements to the same act.
  return "var a = d.getElementById('" + link + "'); w.fetch(a.href, {credentials: 'same-origin'}).then(function (r) {"
         " return r.arrayBuffer().then(function (b) { d.documentElement.setAttribute('data-fetched-" + kind +
         "', r.status + ' ' + b.byteLength + ' ' + a.textContent.slice(9)); }); });";
}
// Builds a condition that holds once the status is 200 and the byte count starts with a digit from
// 1 to 9: "200 5321 name" passes, while "200 0 name" and "404 12 name" do not. Until the fetch has
// finished the attribute is missing, and the empty string put in its place fails the pattern too.
std::string Fetched(const std::string& kind) {
  return "/^200 [1-9]/.test(d.documentElement.getAttribute('data-fetched-" + kind + "') || '')";
}

// Tests here share one precondition, a browser on the machine, and each one then takes its Site
// from StartSite itself.
class ActivityPagesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // GTEST_SKIP returns from SetUp, so without a browser neither the site start below nor the
    // test body runs, and the test is reported as skipped rather than failed.
    if (browser_driver::ChromiumPath().empty()) GTEST_SKIP() << "chromium is not installed";
    webcb_site::StartSite();
  }
};

// The seeded numbers carry the expectations: twelve sessions shown ten to a page give a full first
// page and a second one of two rows, and the newest session has three actions, the others one.
TEST_F(ActivityPagesTest, TheAdministratorWorksThroughTheLoginsAndTakesEachWorkbook) {
  webcb_site::Site& site = webcb_site::StartSite();
  // The driver signs in with this password, so the test stops here rather than fail later at some
  // unrelated step.
  ASSERT_FALSE(site.adminPassword.empty());
  // Twelve sessions of one user of the application, a day apart, and one audit record of each.
  webcb_site::AddUser("brw_amy", "Amy-pass-1", {"CB_VIEWER"}, "Amy Browser");
  // The loop index is the day of March, so session 12 is the newest and is expected to have its
  // actions behind the first row of the list.
  for (int i = 1; i <= 12; ++i) {
    const std::string id = "brw-session-" + std::to_string(i);
    // The session and its audit record share this time. For session 12 that puts brw-log-12 at
    // 09:00, ahead of the two later additions at 09:10 (suffix a) and 09:30 (suffix b).
    toolkit::Time created = toolkit::Time::Date(2017, 3, i, 9);
    Insert(site.acl, "acl_sessions", M{{"_id", id}, {"id", id}, {"loginid", "brw_amy"}, {"fullname", "Amy Browser"},
                                       {"country", "NL"}, {"group", "CB_VIEWER"}, {"created", Value(created)},
                                       {"expired", Value(toolkit::Time::Date(2017, 3, i, 10))}});
    Insert(site.acl, "acl_log", M{{"_id", "brw-log-" + std::to_string(i)}, {"userid", "brw_amy"},
                                  {"fullname", "Amy Browser"}, {"do", "Open Page"}, {"module", "Dashboard"},
                                  {"dateaccess", Value(created)}, {"sessionid", id}});
  }
  // Two more actions of the newest session, stored out of their order.
  for (const auto& [suffix, minute] : {std::pair{"b", 30}, std::pair{"a", 10}})
    Insert(site.acl, "acl_log", M{{"_id", std::string("brw-log-12") + suffix}, {"userid", "brw_amy"}, {"do", "save"},
                                  {"module", "Initiative"}, {"dateaccess", Value(toolkit::Time::Date(2017, 3, 12, 9, minute))},
                                  {"sessionid", "brw-session-12"}});
  // Rows carrying data-message are left out, so that only session rows count towards the expected
  // 10 and 2. The expression is spliced into the steps below and needs d in scope.
  const std::string rows = "d.querySelectorAll('#la-rows tr:not([data-message])')";
  // The order matters. After the filter is applied, the wait also checks the row count, the first
  // login and the "12 sessions" text, which tells the filtered list from the one loaded before.
  // One act both fetches the actions workbook and starts the sessions export, so the next wait
  // asks for the new link and for the finished fetch. The last act copies the three results from
  // the frame to the parent document's body, where the checks on the DOM text look for them.
  std::vector<std::string> steps = {
      "{what: 'the configuration page', wait: function (d, w) { return d.title === 'PXQ \\u2013 Configuration' &&"
          " d.getElementById('tab-loginactivity'); }, act: function (d) { d.getElementById('tab-loginactivity').click(); }}",
      "{what: 'the login activity with its pickers', wait: function (d) { return !d.getElementById('part-loginactivity').hidden &&"
          " d.getElementById('la-filters').hasAttribute('data-loaded') && d.getElementById('la-table').hasAttribute('data-loaded') &&"
          " d.querySelector('#la-login option[value=\"brw_amy\"]'); },"
          " act: function (d) { d.getElementById('la-login').value = 'brw_amy'; d.getElementById('la-apply').click(); }}",
      "{what: 'the first page of her sessions', wait: function (d) { var r = " + rows + ";"
          " return d.getElementById('la-table').hasAttribute('data-loaded') && r.length === 10 &&"
          " r[0].cells[0].textContent === 'brw_amy' && d.getElementById('la-page').textContent === 'Page 1 of 2 (12 sessions)'; },"
          " act: function (d) { " + rows + "[0].querySelector('button').click(); }}",
      "{what: 'the actions of the newest session in access order', wait: function (d) {"
          " var ids = Array.prototype.map.call(d.querySelectorAll('#la-log-rows tr[data-id]'), function (r) { return r.getAttribute('data-id'); });"
          " return !d.getElementById('la-log').hidden && d.getElementById('la-log-table').hasAttribute('data-loaded') &&"
          " ids.join(',') === 'brw-log-12,brw-log-12a,brw-log-12b' &&"
          " d.getElementById('la-log-page').textContent === 'Page 1 of 1 (3 actions)'; },"
          " act: function (d) { d.getElementById('la-log-export').click(); }}",
      "{what: 'the actions workbook', wait: function (d) { var a = d.getElementById('la-log-download');"
          " return !a.hidden && /^Download Application Audit Trails Details \\d{14}\\.xlsx$/.test(a.textContent); },"
          " act: function (d, w) { " + Fetch("la-log-download", "log") + " d.getElementById('la-export').click(); }}",
      "{what: 'the sessions workbook', wait: function (d) { var a = d.getElementById('la-download');"
          " return !a.hidden && /^Download Application Audit Trail \\d{14}\\.xlsx$/.test(a.textContent) && " + Fetched("log") + "; },"
          " act: function (d, w) { " + Fetch("la-download", "sessions") + " }}",
      "{what: 'the sessions workbook fetched', wait: function (d) { return " + Fetched("sessions") + "; },"
          " act: function (d) { d.getElementById('la-next').click(); }}",
      "{what: 'the second page', wait: function (d) { var r = " + rows + "; return r.length === 2 &&"
          " d.getElementById('la-page').textContent === 'Page 2 of 2 (12 sessions)' && d.getElementById('la-next').disabled; },"
          " act: function (d) { d.getElementById('tab-usage').click(); }}",
      "{what: 'the usage details', wait: function (d) { return !d.getElementById('part-usage').hidden &&"
          " d.getElementById('ud-table').hasAttribute('data-loaded'); },"
          " act: function (d) { d.getElementById('ud-login').value = 'brw_amy'; d.getElementById('ud-export').click(); }}",
      "{what: 'the workbook link', wait: function (d) { var a = d.getElementById('ud-download');"
          " return !a.hidden && /^Download Application Usage Details \\d{14}\\.xlsx$/.test(a.textContent); },"
          " act: function (d, w) { " + Fetch("ud-download", "usage") + " }}",
      "{what: 'the workbook fetched', wait: function (d) { return " + Fetched("usage") + "; }, act: function (d, w) {"
          " ['log', 'sessions', 'usage'].forEach(function (k) {"
          " w.parent.document.body.setAttribute('data-file-' + k, d.documentElement.getAttribute('data-fetched-' + k)); }); }}",
  };
  std::string dom = webcb_site::RunDriver("admin", site.adminPassword, "/web-cb/acl/default", steps, 20000);
  // An empty failure text means that the steps went through; otherwise the message shows at most
  // the first 6000 characters of the markup seen.
  ASSERT_EQ(browser_driver::FailureOf(dom), "") << browser_driver::SeenMarkup(dom).substr(0, 6000);
  for (const char* kind : {"log", "sessions", "usage"}) {
    // The mark includes the status, so finding it already proves a 200 for this kind.
    const std::string mark = std::string("data-file-") + kind + "=\"200 ";
    const size_t at = dom.find(mark);
    ASSERT_NE(at, std::string::npos) << kind;
    // What follows the mark is the byte count, a space and the file name. In data-file-log="200
    // 5321 Application Audit Trails Details ...xlsx" the search skips 5321 and starts at
    // "Application". The name contains spaces itself, so it ends at the closing quote.
    const size_t name = dom.find(' ', at + mark.size()) + 1;
    const std::string file = dom.substr(name, dom.find('"', name) - name);
    // Ties the link to the disk: the name shown to the user must be that of a file in the download
    // folder.
    EXPECT_TRUE(std::filesystem::is_regular_file(site.webcb->DownloadPath + "/" + file)) << file;
  }
}

// Fetches the file the link offers and writes "<status> <bytes> <file name>" into the page's
// data-report-<kind>.
std::string FetchReport(const std::string& link, const std::string& kind) {
  // Unlike Fetch, this writes directly to the parent document's body, so no closing step has to
  // copy the results. The link text is taken whole because these links show the file name without
  // a leading "Download ".
  return "var a = d.getElementById('" + link + "'); w.fetch(a.href, {credentials: 'same-origin'}).then(function (r) {"
         " return r.arrayBuffer().then(function (b) { w.parent.document.body.setAttribute('data-report-" + kind +
         "', r.status + ' ' + b.byteLength + ' ' + a.textContent); }); });";
}
// Reads from the parent through w, so a wait function that uses it must declare both d and w.
std::string ReportFetched(const std::string& kind) {
  return "/^200 [1-9]/.test(w.parent.document.body.getAttribute('data-report-" + kind + "') || '')";
}
// Expects the link's id to be the box's id plus "-link". The title goes into the pattern
// unescaped, so it must hold no regular expression characters. A number in parentheses may follow
// the fourteen digits: "User Metrics Report 20260101120000 (2).xlsx" matches as well as the name
// without " (2)".
std::string Offered(const std::string& box, const std::string& title) {
  return "!d.getElementById('" + box + "').hidden && /^" + title + " \\d{14}( \\(\\d+\\))?\\.xlsx$/.test(d.getElementById('" +
         box + "-link').textContent)";
}

TEST_F(ActivityPagesTest, TheAdministratorWritesTheUserRoleAndAuditTrailReports) {
  webcb_site::Site& site = webcb_site::StartSite();
  ASSERT_FALSE(site.adminPassword.empty());
  // The users and roles acts start a fetch and open the next tab at once; the wait after each asks
  // for that fetch to be finished. The audit trail is first run with no last day, which must show
  // the message, and then with one, after which the message must be gone again.
  std::vector<std::string> steps = {
      "{what: 'the configuration page', wait: function (d) { return d.getElementById('tab-users'); },"
          " act: function (d) { d.getElementById('tab-users').click(); }}",
      "{what: 'the user report button', wait: function (d) { return !d.getElementById('part-users').hidden &&"
          " !d.getElementById('um-metrics').hidden; }, act: function (d) { d.getElementById('um-metrics').click(); }}",
      "{what: 'the user metrics report', wait: function (d) { return " + Offered("um-download", "User Metrics Report") + "; },"
          " act: function (d, w) { " + FetchReport("um-download-link", "users") + " d.getElementById('tab-roles').click(); }}",
      "{what: 'the role report button', wait: function (d, w) { return " + ReportFetched("users") + " &&"
          " !d.getElementById('part-roles').hidden && !d.getElementById('rm-metrics').hidden; },"
          " act: function (d) { d.getElementById('rm-metrics').click(); }}",
      "{what: 'the role metrics report', wait: function (d) { return " + Offered("rm-download", "Role Metrics Report") + "; },"
          " act: function (d, w) { " + FetchReport("rm-download-link", "roles") + " d.getElementById('tab-audittrail').click(); }}",
      "{what: 'the audit trail form', wait: function (d, w) { return " + ReportFetched("roles") + " &&"
          " !d.getElementById('part-audittrail').hidden; },"
          " act: function (d) { d.getElementById('at-start').value = '2026-01-01'; d.getElementById('at-run').click(); }}",
      "{what: 'the message at the last day', wait: function (d) { var e = d.getElementById('at-end-error');"
          " return !e.hidden && e.textContent === 'Choose the last day.'; },"
          " act: function (d) { d.getElementById('at-end').value = '2030-12-31'; d.getElementById('at-run').click(); }}",
      "{what: 'the audit trail', wait: function (d) { return " + Offered("at-download", "Audit Trail Report") + " &&"
          " d.getElementById('at-end-error').hidden; },"
          " act: function (d, w) { " + FetchReport("at-download-link", "audit") + " }}",
      "{what: 'the audit trail fetched', wait: function (d, w) { return " + ReportFetched("audit") + "; }, act: function () {}}",
  };
  std::string dom = webcb_site::RunDriver("admin", site.adminPassword, "/web-cb/acl/default", steps, 20000);
  ASSERT_EQ(browser_driver::FailureOf(dom), "") << browser_driver::SeenMarkup(dom).substr(0, 6000);
  for (const char* kind : {"users", "roles", "audit"}) {
    // Same layout as in the first test, read from the attributes that FetchReport set on the body.
    const std::string mark = std::string("data-report-") + kind + "=\"200 ";
    const size_t at = dom.find(mark);
    ASSERT_NE(at, std::string::npos) << kind;
    const size_t name = dom.find(' ', at + mark.size()) + 1;
    const std::string file = dom.substr(name, dom.find('"', name) - name);
    // The name may carry a parenthesised number, and it must still match the file on disk exactly.
    EXPECT_TRUE(std::filesystem::is_regular_file(site.webcb->DownloadPath + "/" + file)) << file;
  }
}

}  // namespace
