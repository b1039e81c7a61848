// The access reports' parts of the access page in headless Chromium: an application administrator signs
// in through the portal, filters the login activity by country and pages through it, filters the usage
// details and downloads their workbook and the user metrics report, runs the audit-trail report for a
// range of days and downloads it with the role metrics report, opens the actions of one session and
// downloads the sessions and actions workbooks.
#include <gtest/gtest.h>

#include <string>

#include "apps/duv-ev/helper/string_cipher.h"
#include "browser_driver/browser_driver.h"
#include "dalven/filter.h"
#include "dalven/query.h"
#include "duvev_site/site_fixture.h"
#include "toolkit/m.h"
#include "toolkit/time.h"

namespace {

using toolkit::M;
using toolkit::Value;

// Seeds one application with roles, users, sessions, actions and role changes, then drives its
// access page in a browser and judges the outcome from the page itself. The fixture writes the
// same rows under fixed ids before each test and builds the page's address from an encoded key.
// Each test hands RunDriver a list of script steps: a step's wait recognises a state of the page,
// and its act makes the click whose effect the next step waits for. Downloads pass through the
// window's __download slot, filled by one step and read by the next. Counts and times in the steps
// come from the seeded rows, so both have to change together.
const std::string kReportsApp = "5a1b0000000000000000ac93";
// The role ids embed the application's id. The same strings are the users' groups, the group of
// the sessions and log rows, and the _id of the acl_groups records, so all of them have to keep
// one spelling to stay tied together.
const std::string kReportsAdmin = "SS_APP_" + kReportsApp + "_ADMIN";
const std::string kReportsViewer = "SS_APP_" + kReportsApp + "_VIEW";

// Returns void because gtest's fatal assertions need it. A failed save leaves only this helper,
// and SetUp goes on with its next row, but gtest does not run the test body once SetUp has
// recorded a fatal failure. The error is taken before the query is closed and checked after, so
// the query is closed on a failure too.
void Put(const dalven::ConnectionPtr& conn, const std::string& table, const M& doc) {
  auto q = conn->NewQuery()->From(table)->Save();
  auto err = q->Exec(M{{"data", Value(doc)}});
  q->Close();
  ASSERT_FALSE(err) << err.Text();
}

class ReportsInBrowser : public ::testing::Test {
 protected:
  void SetUp() override {
    // The skip returns from SetUp before the site is started or a row is written, and gtest then
    // leaves out the test body as well.
    if (browser_driver::ChromiumPath().empty()) GTEST_SKIP() << "chromium is not installed";
    auto& site = duvev_site::StartSite();
    duvev_site::AddGroup(kReportsAdmin, "Administrator", true);
    duvev_site::AddGroup(kReportsViewer, "Viewer");
    duvev_site::AddUser("t93browser", "T93-pass", {kReportsAdmin}, "Ada Admin");
    duvev_site::AddUser("t93_jo", "T93-other", {kReportsViewer}, "Jo Kim");
    // The table's name is derived from the application's id, so the regions belong to this
    // application alone. The Country texts match those of the sessions below, which the country
    // filter test relies on.
    const std::string regions = site.duvev->AppTableNameNoKey(kReportsApp, "Region");
    Put(site.app, regions, M{{"_id", "t93-jp"}, {"Major_Region", "Asia"}, {"Region", "East"}, {"Country", "Japan"},
                             {"CountryCode", "JP"}, {"isdeleted", false}});
    Put(site.app, regions, M{{"_id", "t93-pe"}, {"Major_Region", "Americas"}, {"Region", "South"},
                             {"Country", "Peru"}, {"CountryCode", "PE"}, {"isdeleted", false}});
    // Twelve sessions in Japan and three in Peru.
    for (int i = 0; i < 15; ++i) {
      // Sessions start at 08:00 on consecutive days and last an hour: i = 0 gives 1 Feb, i = 11
      // gives 12 Feb (the last in Japan), and i = 12 to 14 give 13 to 15 Feb in Peru. Twelve is
      // more than one page of ten, which leaves two rows for the second page.
      toolkit::Time created = toolkit::Time::Date(2024, 2, 1 + i, 8);
      Put(site.acl, "acl_sessions",
          M{{"_id", "t93-session-" + std::to_string(i)}, {"userid", "t93_jo"}, {"loginid", "t93_jo"},
            {"country", i < 12 ? "Japan" : "Peru"}, {"group", kReportsViewer}, {"groupdescription", "Viewer"},
            {"fullname", "Jo Kim"}, {"created", Value(created)},
            {"expired", Value(created.Add(toolkit::Duration{toolkit::Duration::Hour}))}});
    }
    // Actions under the application's role: three page visits and two changes.
    for (int i = 0; i < 5; ++i)
      Put(site.acl, "acl_log",
          M{{"_id", "t94-log-" + std::to_string(i)}, {"userid", "t93_jo"}, {"fullname", "Jo Kim"}, {"country", "Japan"},
            {"group", kReportsViewer}, {"groupdescription", "Viewer"}, {"module", "Reports"},
            {"do", i < 3 ? "Open Reports Page" : "Save Thing"}, {"whatchanged", i < 3 ? "-" : "Name"},
            {"oldvalue", i < 3 ? "-" : "a"}, {"newvalue", i < 3 ? "-" : "b"}, {"sessionid", "t93-session-14"},
            {"dateaccess", Value(toolkit::Time::Date(2024, 2, 1, 9, i))},
            {"expiredtime", Value(toolkit::Time::Date(2024, 2, 1, 10))},
            {"requesturi", "/duv-ev/reports/" + std::to_string(i)}});
    // The roles as the role administration stores them (with their three flags), and two changes.
    for (const auto& [id, title] : {std::pair<std::string, std::string>{kReportsAdmin, "Administrator"},
                                    std::pair<std::string, std::string>{kReportsViewer, "Viewer"}})
      Put(site.acl, "acl_groups",
          M{{"_id", id}, {"id", id}, {"title", title}, {"enable", true}, {"ispartofadmin", id == kReportsAdmin},
            {"ispartofinitiativeowner", false}, {"grants", Value(toolkit::List())}});
    // Two changes on 2 April 2024, at 10:00 and 11:00, inside the range of 1 to 3 April that the
    // audit-trail test asks for.
    for (int i = 0; i < 2; ++i)
      Put(site.acl, "acl_useraudittrail",
          M{{"_id", "t95-change-" + std::to_string(i)}, {"userid", "t93browser"}, {"group", kReportsAdmin},
            {"actiontime", Value(toolkit::Time::Date(2024, 4, 2, 10 + i))}, {"typeofchange", "Update"},
            {"useridchanged", "t93_jo"}, {"fieldchanged", "Role"}, {"oldvalue", "A"}, {"newvalue", "B"}});
    // The page takes its application from the encoded key, not from a plain id. This comes last in
    // SetUp, so path_ is filled only when the encoding succeeded.
    auto [key, err] = duvev::helper::Encode(kReportsApp + "#acl");
    ASSERT_FALSE(err);
    path_ = "/duv-ev/acl/default?key=" + key;
  }
  // Address of the access page with its key, opened by each test after signing in as t93browser.
  std::string path_;
};

// Of the fifteen seeded sessions twelve are in Japan, so the filter has to give pages of ten and
// two rows, with the next button enabled on the first page and disabled on the second.
TEST_F(ReportsInBrowser, FiltersTheLoginActivityByCountryAndPagesThroughIt) {
  // The table may still show its earlier rows just after a click, so data-loaded alone proves
  // little. The second step therefore also wants ten rows, Japan in each of them and the text
  // "Page 1 of 2 (12 sessions)", which the unfiltered list of at least fifteen sessions cannot
  // show. The last step has no act, since nothing follows it.
  std::string dom = duvev_site::RunDriver(
      "t93browser", "T93-pass", path_,
      {"{what: 'the login activity with its country picker', wait: function (d) {"
       " var t = d.getElementById('la-table'), f = d.getElementById('la-filters');"
       " return t && t.getAttribute('data-loaded') === '1' && f.getAttribute('data-loaded') === '1'"
       " && d.querySelector('#la-country option[value=\"Japan\"]'); },"
       " act: function (d) { d.getElementById('la-country').value = 'Japan'; d.getElementById('la-apply').click(); }}",
       "{what: 'the first page of the sessions in Japan', wait: function (d) {"
       " var t = d.getElementById('la-table'); if (t.getAttribute('data-loaded') !== '1') return false;"
       " var rows = d.querySelectorAll('#la-rows tr[data-id]'); if (rows.length !== 10) return false;"
       " for (var i = 0; i < rows.length; i++) if (rows[i].cells[2].textContent !== 'Japan') return false;"
       // The sessions' times in the pages' one form (UTC): "3 Feb 2024, 08:00" and its hour's end.
       " for (var j = 0; j < rows.length; j++) if (!/^\\d{1,2} Feb 2024, 08:00$/.test(rows[j].cells[4].textContent) ||"
       " !/^\\d{1,2} Feb 2024, 09:00$/.test(rows[j].cells[5].textContent)) return false;"
       " return d.getElementById('la-page').textContent.indexOf('Page 1 of 2 (12 sessions)') >= 0"
       " && !d.getElementById('la-next').disabled; },"
       " act: function (d) { d.getElementById('la-next').click(); }}",
       "{what: 'the second page', wait: function (d) {"
       " var t = d.getElementById('la-table'); if (t.getAttribute('data-loaded') !== '1') return false;"
       " var rows = d.querySelectorAll('#la-rows tr[data-id]');"
       " return rows.length === 2 && rows[0].cells[2].textContent === 'Japan'"
       " && d.getElementById('la-page').textContent.indexOf('Page 2 of 2') >= 0 && d.getElementById('la-next').disabled; }}"},
      30000);
  // An empty failure text means that each step was reached. Otherwise the message shows the first
  // 4000 characters of the markup, enough to see where the page stood.
  EXPECT_EQ(browser_driver::FailureOf(dom), "") << browser_driver::SeenMarkup(dom).substr(0, 4000);
}

// Fetches the link's file into w.__download as "<status> <Content-Disposition>".
std::string FetchLink(const std::string& id) {
  // The slot is set to the number 0 at once and becomes a string only when the response arrives,
  // so a waiting step can tell "not yet" from "done" by the type. A response without the header
  // gives "200 " and a refused one begins with its own status; neither passes for an attachment. A
  // rejected fetch leaves the 0. The id is pasted into a single-quoted script string, so it must
  // contain no quote.
  return "act: function (d, w) { w.__download = 0; fetch(d.getElementById('" + id + "').href, {credentials: 'same-origin'})"
         ".then(function (r) { w.__download = r.status + ' ' + (r.headers.get('Content-Disposition') || ''); }); }";
}

// The seeded role changes lie on 2 April. The form is first given 3 April to 1 April, which must
// show an error at the end field and no link, and then the same days in the right order.
TEST_F(ReportsInBrowser, RunsTheAuditTrailForDaysAndDownloadsTheRoleMetrics) {
  // Passes once the slot holds a string such as "200 attachment; ...". The test thus checks the
  // status and the kind of response, not what is inside the reports.
  const std::string downloaded =
      "wait: function (d, w) { return typeof w.__download === 'string' && w.__download.indexOf('200 attachment') === 0; }";
  // The first wait also needs the role metrics table loaded, because a later step clicks that
  // section's button. Between the two downloads the slot is set back to 0; otherwise the first
  // report's string could satisfy the wait for the second.
  std::string dom = duvev_site::RunDriver(
      "t93browser", "T93-pass", path_,
      {"{what: 'the audit-trail form', wait: function (d) { return d.getElementById('uat-form')"
       " && d.getElementById('rm-table').getAttribute('data-loaded') === '1'; },"
       " act: function (d) { d.getElementById('uat-start').value = '2024-04-03';"
       " d.getElementById('uat-end').value = '2024-04-01'; d.getElementById('uat-run').click(); }}",
       "{what: 'a range that ends before it starts is refused at the field', wait: function (d) {"
       " var e = d.getElementById('uat-end-error'); return e && e.textContent.indexOf('before') >= 0"
       " && d.getElementById('uat-download').hidden; },"
       " act: function (d) { d.getElementById('uat-start').value = '2024-04-01';"
       " d.getElementById('uat-end').value = '2024-04-03'; d.getElementById('uat-run').click(); }}",
       "{what: 'the link to the audit-trail report', wait: function (d) { var a = d.getElementById('uat-download');"
       " return !a.hidden && a.textContent.indexOf('Audit Trail Report') >= 0; }, " + FetchLink("uat-download") + "}",
       "{what: 'the audit-trail report downloaded', " + downloaded +
           ", act: function (d, w) { w.__download = 0; d.getElementById('rm-metrics').click(); }}",
       "{what: 'the link to the role metrics report', wait: function (d) { var a = d.getElementById('rm-download');"
       " return !a.hidden && a.textContent.indexOf('Role Metrics Report') >= 0; }, " + FetchLink("rm-download") + "}",
       "{what: 'the role metrics report downloaded', " + downloaded + "}"},
      30000);
  EXPECT_EQ(browser_driver::FailureOf(dom), "") << browser_driver::SeenMarkup(dom).substr(0, 4000);
}

// All five seeded actions carry the id of session 14. They happened on 1 February while that
// session ran on 15 February, so finding them by the session's hours would give no rows.
TEST_F(ReportsInBrowser, OpensTheActionsOfASessionAndDownloadsBothWorkbooks) {
  const std::string downloaded =
      "wait: function (d, w) { return typeof w.__download === 'string' && w.__download.indexOf('200 attachment') === 0; }";
  // Session 14 is the latest of the seeded ones, and its row has to be on the list's first page,
  // as no step filters or pages before looking for it. The first action row must be t94-log-0, the
  // one at 09:00, which pins the ascending order by time.
  std::string dom = duvev_site::RunDriver(
      "t93browser", "T93-pass", path_,
      {"{what: 'the session in the login activity', wait: function (d) { var t = d.getElementById('la-table');"
       " return t && t.getAttribute('data-loaded') === '1' && d.querySelector('#la-rows tr[data-id=\"t93-session-14\"] button'); },"
       " act: function (d) { d.querySelector('#la-rows tr[data-id=\"t93-session-14\"] button').click(); }}",
       "{what: 'the actions of the session, oldest first', wait: function (d) {"
       " if (d.getElementById('la-log').hidden) return false;"
       " var t = d.getElementById('la-log-table'); if (t.getAttribute('data-loaded') !== '1') return false;"
       " var rows = d.querySelectorAll('#la-log-rows tr[data-id]');"
       " return rows.length === 5 && rows[0].getAttribute('data-id') === 't94-log-0'"
       " && rows[0].cells[2].textContent === 'Open Reports Page'; },"
       " act: function (d) { d.getElementById('la-log-export').click(); }}",
       "{what: 'the link to the actions workbook', wait: function (d) { var a = d.getElementById('la-log-download');"
       " return !a.hidden && a.textContent.indexOf('Application Audit Trails Details') >= 0; }, " + FetchLink("la-log-download") + "}",
       "{what: 'the actions workbook downloaded', " + downloaded +
           ", act: function (d, w) { w.__download = 0; d.getElementById('la-export').click(); }}",
       "{what: 'the link to the sessions workbook', wait: function (d) { var a = d.getElementById('la-download');"
       " return !a.hidden && a.textContent.indexOf('Application Audit Trail 2') >= 0; }, " + FetchLink("la-download") + "}",
       "{what: 'the sessions workbook downloaded', " + downloaded + "}"},
      30000);
  EXPECT_EQ(browser_driver::FailureOf(dom), "") << browser_driver::SeenMarkup(dom).substr(0, 4000);
}

TEST_F(ReportsInBrowser, FiltersTheUsageDetailsAndDownloadsTheWorkbooks) {
  // Builds the same act as FetchLink above. Both have to fill the slot in the form that the wait
  // below reads, so a change to one is needed in the other.
  auto fetchLink = [](const std::string& id) {
    return "act: function (d, w) { w.__download = 0; fetch(d.getElementById('" + id + "').href, {credentials: 'same-origin'})"
           ".then(function (r) { w.__download = r.status + ' ' + (r.headers.get('Content-Disposition') || ''); }); }";
  };
  const std::string downloaded =
      "wait: function (d, w) { return typeof w.__download === 'string' && w.__download.indexOf('200 attachment') === 0; }";
  // The first wait counts only ids that begin with t94-log-, so other logged actions do not
  // disturb it. After the filter every row counts: exactly three may remain, the visits at 09:00,
  // 09:01 and 09:02, while the two "Save Thing" rows at 09:03 and 09:04 must be gone.
  std::string dom = duvev_site::RunDriver(
      "t93browser", "T93-pass", path_,
      {"{what: 'the usage details', wait: function (d) { var t = d.getElementById('aud-table');"
       " return t && t.getAttribute('data-loaded') === '1' && d.querySelectorAll('#aud-rows tr[data-id^=\"t94-log-\"]').length === 5; },"
       " act: function (d) { d.getElementById('aud-action').value = 'open'; d.getElementById('aud-apply').click(); }}",
       "{what: 'the page visits alone', wait: function (d) { var t = d.getElementById('aud-table');"
       " if (t.getAttribute('data-loaded') !== '1') return false;"
       " var rows = d.querySelectorAll('#aud-rows tr[data-id]'); if (rows.length !== 3) return false;"
       " for (var i = 0; i < rows.length; i++) if (rows[i].cells[4].textContent !== 'Open Reports Page' ||"
       " !/^1 Feb 2024, 09:0[0-2]$/.test(rows[i].cells[6].textContent)) return false;"
       " return true; }, act: function (d) { d.getElementById('aud-export').click(); }}",
       "{what: 'the link to the usage workbook', wait: function (d) { var a = d.getElementById('aud-download');"
       " return !a.hidden && a.textContent.indexOf('Application Usage Details') >= 0; }, " + fetchLink("aud-download") + "}",
       "{what: 'the usage workbook downloaded', " + downloaded +
           ", act: function (d, w) { w.__download = 0; d.getElementById('um-metrics').click(); }}",
       "{what: 'the link to the user metrics report', wait: function (d) { var a = d.getElementById('um-download');"
       " return !a.hidden && a.textContent.indexOf('User Metrics Report') >= 0; }, " + fetchLink("um-download") + "}",
       "{what: 'the user metrics report downloaded', " + downloaded + "}"},
      30000);
  EXPECT_EQ(browser_driver::FailureOf(dom), "") << browser_driver::SeenMarkup(dom).substr(0, 4000);
}

}  // namespace
