// Entering a hosted application in headless Chromium, over the whole site with the repository's views:
// from the dashboard's landing route to the role's landing page (the router's overview page) and on to
// the overview page; an administrator without an application sees the dashboard's default view.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <tuple>
#include <vector>

#include "browser_driver/browser_driver.h"
#include "dalven/cursor.h"
#include "dalven/filter.h"
#include "dalven/query.h"
#include "duvev_site/site_fixture.h"
#include "toolkit/m.h"
#include "toolkit/object_id.h"
#include "toolkit/time.h"
#include "wefta/http.h"

namespace {

using toolkit::M;
using toolkit::Value;

// The id has the 24 hex digits that ObjectId::FromHex needs. The first test seeds an application
// under it; the administrator test only builds a role name from it. The other tests each take an
// id of their own, which keeps their tables, roles and rights apart.
const std::string kApp = "5a1b00000000000000000e5e";

// Writes one row straight into a store, past the site's own handlers. Exec gives an error that is
// false on success. ASSERT_FALSE can stand here because the function returns void; it ends this
// helper alone, so the calling test still runs on with its failure recorded.
void InsertInto(const dalven::ConnectionPtr& conn, const std::string& table, const M& doc) {
  auto q = conn->NewQuery()->From(table)->Insert();
  ASSERT_FALSE(q->Exec(M{{"data", Value(doc)}}));
  q->Close();
}

// The tests share one pattern. They seed the application store (site.app) and the rights store
// (site.acl), add a group and then a user in it, and hand RunDriver a start address with a list of
// browser steps. The driver returns the final page as text, which is checked for a failed step
// first and for its content after that. Some tests then read the store or the files under the
// site's work folder to see what the page left behind.
class DashboardPagesTest : public ::testing::Test {
 protected:
  // GTEST_SKIP returns from SetUp at once, so without a browser the site is not started here and
  // the test body does not run. Bodies that need the stores call StartSite again for the Site
  // reference.
  void SetUp() override {
    if (browser_driver::ChromiumPath().empty()) GTEST_SKIP() << "chromium is not installed";
    duvev_site::StartSite();
  }
};

// Follows a user from the landing route to the router's overview page and, by its link, to the
// overview page. Seeding goes from the application to its menu entries, the group, the group's
// grants, the landing mark and the user, since each later row names ids of the earlier ones.
TEST_F(DashboardPagesTest, FromThePortalToTheOverview) {
  duvev_site::Site& site = duvev_site::StartSite();
  toolkit::ObjectId appID;
  // The application is stored under a real object id, while tables, roles and access ids carry the
  // same id as hex text, so both forms are needed.
  ASSERT_TRUE(toolkit::ObjectId::FromHex(kApp, &appID));
  InsertInto(site.app, "ss_application", M{{"_id", Value(appID)}, {"name", "Entrance"}});
  const std::string prefix = "SS_APP_" + kApp;
  const std::string role = prefix + "_VIEWER";
  // EncodeURL gives a whole address that starts with ModulesURL. Cutting off as many characters as
  // ModulesURL has leaves the key alone, which can then be put behind another route.
  const std::string overviewKey = site.duvev->EncodeURL(kApp, "overview").substr(site.duvev->ModulesURL.size());
  // Two menu entries, HOME at index 0 and OVERVIEW at index 1. Their ids are prefix + "_HOME" and
  // prefix + "_OVERVIEW"; the grants and the accessibility row below must spell them the same way.
  // The application is named as "duv-ev#" plus the hex id, the form the group's list uses too.
  for (const auto& [id, title, url, index] :
       std::vector<std::tuple<std::string, std::string, std::string, int>>{
           {prefix + "_HOME", "Home", "/modules/default?key=" + site.duvev->EncodeURL(kApp, "home").substr(site.duvev->ModulesURL.size()), 0},
           {prefix + "_OVERVIEW", "Overview", "/modules/default?key=" + overviewKey, 1}})
    InsertInto(site.acl, "acl_access", M{{"_id", id}, {"id", id}, {"title", title}, {"url", url},
                                         {"category", int64_t{2}}, {"enable", true}, {"index", int64_t{index}},
                                         {"parentid", ""},
                                         {"application", Value(toolkit::List{Value("duv-ev#" + kApp)})}});
  // The group has to exist before the update that follows, because that update picks its row by
  // _id.
  duvev_site::AddGroup(role, "Viewer");
  // The role's grants and its application, and the overview marked as its landing page.
  {
    // AddGroup is given no application or grants here, so they are written into the stored row
    // afterwards. The block keeps this q to itself.
    auto q = site.acl->NewQuery()->From("acl_groups")->Where(dalven::Eq("_id", role))->Update();
    toolkit::List grants{Value(M{{"accessid", prefix + "_HOME"}}), Value(M{{"accessid", prefix + "_OVERVIEW"}})};
    ASSERT_FALSE(q->Exec(M{{"data", Value(M{{"grants", Value(grants)},
                                             {"applications", Value(toolkit::List{Value("duv-ev#" + kApp)})}})}}));
    q->Close();
  }
  // A read-only set of rights, used unchanged for the global, region and country levels.
  M scope{{"create", false}, {"read", true}, {"update", false}, {"delete", false}, {"owned", false}};
  // Both entries are granted, but only OVERVIEW gets an accessibility row, and it carries the
  // landing mark. This is what the first browser step relies on when it expects the overview at
  // the modules route.
  InsertInto(site.acl, "acl_accessibility",
             M{{"_id", role + "#overview"}, {"roleid", role}, {"accessid", prefix + "_OVERVIEW"}, {"parentid", ""},
               {"islandingpage", true}, {"index", int64_t{0}}, {"global", Value(scope)}, {"region", Value(scope)},
               {"country", Value(scope)}});
  // The login name and password must be the same as those given to RunDriver below; the role ties
  // the user to the application.
  duvev_site::AddUser("entrant", "Entr4nce-pass", {role}, "Eli Entrant");

  // Each step is the text of a JavaScript object: "what" names it in a failure, "wait" gives
  // something truthy once the page is ready, and "act" then moves the page on. The first step also
  // waits for data-loaded to be '1', so the link is clicked only after the summary has been
  // filled. The last step has no "act", since reaching its state is the check itself.
  std::vector<std::string> steps = {
      "{what: 'the router overview page showing the overview itself, and its link', wait: function (d) { "
      "var p = d.getElementById('overview-panels'), s = d.getElementById('overview-summary'); "
      "return d.location.pathname === '/duv-ev/modules/default' && p && p.querySelectorAll('section.overview-panel').length === 6 && "
      "s && s.getAttribute('data-loaded') === '1' && d.getElementById('overview-link'); }, "
      "act: function (d) { d.getElementById('overview-link').click(); }}",
      "{what: 'the overview page and its panels', wait: function (d) { var p = d.getElementById('overview-panels'); "
      "return p && p.querySelectorAll('section.overview-panel').length === 6 && d.getElementById('sidebar'); }}",
  };
  // The start address names the application by its plain hex id, not by an encoded key as the
  // tests that open the overview directly do.
  std::string dom = duvev_site::RunDriver("entrant", "Entr4nce-pass", "/duv-ev/dashboard/default?app=" + kApp, steps, 10000);
  // An empty failure text means that the steps were passed. The assertion stops the test
  // otherwise, as the checks below would only search a half-way page; the first 4000 characters of
  // the markup go into the message to show where it stood.
  ASSERT_EQ(browser_driver::FailureOf(dom), "") << browser_driver::SeenMarkup(dom).substr(0, 4000);
  std::string seen = browser_driver::SeenMarkup(dom);
  // The steps only counted six panels; this loop names the six ids, so a panel swapped for another
  // one is noticed as well.
  for (const char* id : {"overview-summary", "overview-analysis", "overview-changedashboard",
                         "overview-dashboardmanagement", "overview-actionitems", "overview-imageupload"})
    EXPECT_NE(seen.find(id), std::string::npos) << id;
  EXPECT_NE(seen.find("The panels below show what your role allows."), std::string::npos);
}

// The overview's scorecard summary of a seeded application: its drivers, key metrics and the latest
// period's red, amber and green counts.
TEST_F(DashboardPagesTest, TheOverviewShowsTheScorecardSummary) {
  // Seeds two drivers with three metrics, five metric values and one initiative, checks the
  // figures the summary shows for them, and then follows the panel's PDF from the click to the
  // file on disk.
  duvev_site::Site& site = duvev_site::StartSite();
  const std::string app = "5a1b00000000000000005e3d";
  toolkit::ObjectId appID;
  ASSERT_TRUE(toolkit::ObjectId::FromHex(app, &appID));
  InsertInto(site.app, "ss_application", M{{"_id", Value(appID)}, {"name", "Summed"}});
  // The address opened below gives no year, so the data is seeded for the current one. A fixed
  // year would stop matching once that year is over.
  const int year = toolkit::Time::Now().Year();
  // Driver tables are named by year as well as by application, so this name takes the year; the
  // tables named through AppTableNameNoKey take the application alone.
  const std::string drivers = site.duvev->SCTableNameNoKey(year, app, "BusinessDriverL1");
  // Builds one entry of a driver's businessmetric list. The id is what the metric values further
  // down refer to in bmid.
  auto metric = [](const std::string& id, int direction) { return Value(M{{"id", id}, {"metricdirection", direction}}); };
  // Driver "1" holds BM1 and BM2, driver "2" holds BM3. That gives the 3 expected in
  // summary-metrics.
  InsertInto(site.app, drivers, M{{"idx", "1"}, {"name", "Customer growth"},
                                  {"businessmetric", Value(toolkit::List{metric("BM1", 1), metric("BM2", 2)})}});
  InsertInto(site.app, drivers, M{{"idx", "2"}, {"name", "Lean operations"},
                                  {"businessmetric", Value(toolkit::List{metric("BM3", 0)})}});
  // All the values share this one period, so the latest period takes in every one of them.
  const Value period(toolkit::Time::Date(year, 1, 1));
  const std::string values = site.duvev->AppTableNameNoKey(app, "BusinessMetricsData");
  // The expected counts are of value rows, not of metrics: red is BM1, BM2 and BM2 again, so 3;
  // amber is the second BM1 row, so 1; green is BM3, so 1. Five rows thus come from three metrics.
  for (const auto& [bm, rag] : std::vector<std::pair<std::string, std::string>>{
           {"BM1", "red"}, {"BM2", "red"}, {"BM3", "green"}, {"BM1", "amber"}, {"BM2", "red"}})
    InsertInto(site.app, values, M{{"country", "France"}, {"majorregion", "EUR"}, {"bmid", bm}, {"rag", rag},
                                   {"period", period}, {"actualytd", int64_t{7}}});
  // The country and region are the same pair that the metric values carry; a change to one needs
  // the same change to the other.
  InsertInto(site.app, site.duvev->AppTableNameNoKey(app, "Region"), M{{"Country", "France"}, {"Major_Region", "EUR"}});
  // SCCategory "1" is the idx of the first driver, and LifeCycleId "LC1" is the Id of the stage
  // seeded next. This single row gives the 1 expected in summary-initiatives.
  InsertInto(site.app, site.duvev->AppTableNameNoKey(app, "Initiative"),
             M{{"SCCategory", "1"}, {"StartDate", Value(toolkit::Time::Date(year, 2, 1))},
               {"FinishDate", Value(toolkit::Time::Date(year, 3, 1))}, {"type", "CBLED"}, {"LifeCycleId", "LC1"}});
  // The type's stage: the summary names the type ("Led by the business"), not its code.
  InsertInto(site.app, site.duvev->AppTableNameNoKey(app, "MasterLifeCycle"), M{{"Id", "LC1"}, {"Name", "Delivery"}});
  const std::string prefix = "SS_APP_" + app;
  const std::string role = prefix + "_READER";
  duvev_site::AddGroup(role, "Reader");
  {
    // This group gets its application but no grants. The test opens the overview by its key and
    // does not go through the menu.
    auto q = site.acl->NewQuery()->From("acl_groups")->Where(dalven::Eq("_id", role))->Update();
    ASSERT_FALSE(q->Exec(M{{"data", Value(M{{"applications", Value(toolkit::List{Value("duv-ev#" + app)})}})}}));
    q->Close();
  }
  duvev_site::AddUser("summer", "Summ3r-pass", {role}, "Sam Summer");
  // The overview's read right: the summary's "Save as PDF" needs it.
  M scope{{"create", false}, {"read", true}, {"update", false}, {"delete", false}, {"owned", false}};
  // The landing mark is off because no landing route is used here; the row serves only to carry
  // the read right.
  InsertInto(site.acl, "acl_accessibility",
             M{{"_id", role + "#overview"}, {"roleid", role}, {"accessid", prefix + "_OVERVIEW"}, {"parentid", ""},
               {"islandingpage", false}, {"index", int64_t{0}}, {"global", Value(scope)}, {"region", Value(scope)},
               {"country", Value(scope)}});
  const std::string key = site.duvev->EncodeURL(app, "overview").substr(site.duvev->ModulesURL.size());
  // The first step clicks only after the panel has loaded. The second fetches the saved file
  // twice, with and without the session's cookies, and writes the results into attributes of the
  // link, because "wait" is a plain check that cannot wait for a promise. The third step looks for
  // those attributes: '%PDF-', the first five characters of a PDF, for the session and status 404
  // without it.
  std::vector<std::string> steps = {
      "{what: 'the summary panel filled', wait: function (d) { var p = d.getElementById('overview-summary'); "
      "return p && p.getAttribute('data-loaded') === '1' && p; }, "
      "act: function (d) { d.getElementById('summary-pdf').click(); }}",
      "{what: 'the link of the saved PDF', wait: function (d) { var a = d.getElementById('summary-pdf-link'); "
      "return a && !a.hidden && /\\/duv-ev\\/static\\/download\\/.{18}\\.pdf$/.test(a.getAttribute('href')) && a; }, "
      "act: function (d) { var a = d.getElementById('summary-pdf-link'); fetch(a.href, {credentials: 'same-origin'})"
      ".then(function (r) { return r.text(); }).then(function (t) { a.setAttribute('data-head', t.substring(0, 5)); }); "
      "fetch(a.href, {credentials: 'omit'}).then(function (r) { a.setAttribute('data-anonymous', String(r.status)); }); }}",
      "{what: 'the PDF served to the session only', wait: function (d) { var a = d.getElementById('summary-pdf-link'); "
      "return a.getAttribute('data-head') === '%PDF-' && a.getAttribute('data-anonymous') === '404' && a; }}",
  };
  // The key is escaped because it goes into the query of an address, where some characters would
  // otherwise be read as part of the address itself.
  std::string dom = duvev_site::RunDriver("summer", "Summ3r-pass", "/duv-ev/overview/default?key=" + wefta::PathEscape(key),
                                          steps, 10000);
  ASSERT_EQ(browser_driver::FailureOf(dom), "") << browser_driver::SeenMarkup(dom).substr(0, 4000);
  const std::string seen = browser_driver::SeenMarkup(dom);
  // The id with the angle brackets round the number makes the match exact: "id=\"summary-red\">3<"
  // does not match a count of 13 or 30. On a miss the message starts at the summary panel, not at
  // the top of the page.
  for (const char* figure : {"id=\"summary-metrics\">3<", "id=\"summary-initiatives\">1<", "id=\"summary-red\">3<",
                             "id=\"summary-amber\">1<", "id=\"summary-green\">1<", ">Customer growth<",
                             ">Lean operations<", ">Led by the business<"})
    EXPECT_NE(seen.find(figure), std::string::npos) << figure << "\n" << seen.substr(seen.find("overview-summary"), 6000);
  EXPECT_EQ(seen.find("(CBLED)"), std::string::npos) << "the type's code shown beside its name";
  // The saved PDF renders.
  const std::string marker = "/duv-ev/static/download/";
  // The file name is made up on the server, so it is read back from the link in the final page.
  const size_t at = seen.find(marker);
  ASSERT_NE(at, std::string::npos);
  // 22 characters are the 18 of the name and the 4 of ".pdf", as in the pattern of the second
  // step; a name of another length means changing both. The download route serves from this folder
  // of the work directory.
  const std::string pdfPath = site.workdir + "/apps/duv-ev/assets/download/" + seen.substr(at + marker.size(), 22);
  // Rendering one page at a low resolution is enough to show that the file can be read. With
  // -singlefile the tool adds only ".png" to the given name, which gives the file removed below.
  // The tool must be installed, as a shell that does not find it returns a non-zero status too.
  const std::string render = "pdftoppm -r 10 -png -singlefile '" + pdfPath + "' '" + pdfPath + "-page' >/dev/null 2>&1";
  EXPECT_EQ(std::system(render.c_str()), 0) << pdfPath;
  // Only the rendered picture is removed; the PDF stays in the download folder.
  std::remove((pdfPath + "-page.png").c_str());
}

// The overview's driver analysis of a seeded year, and its counts after a change of the status choice.
TEST_F(DashboardPagesTest, TheOverviewShowsTheDriverAnalysis) {
  // Seeds one driver with two initiatives, one over and one running, and checks that the count
  // goes from 2 to 1 when the status choice is set to 'Remaining'. The chart is then exported from
  // that filtered state.
  duvev_site::Site& site = duvev_site::StartSite();
  const std::string app = "5a1b00000000000000005e3e";
  toolkit::ObjectId appID;
  ASSERT_TRUE(toolkit::ObjectId::FromHex(app, &appID));
  // Unlike the applications of the other tests, this one carries a configsummaryfields entry.
  InsertInto(site.app, "ss_application",
             M{{"_id", Value(appID)}, {"name", "Analysed"},
               {"configsummaryfields", Value(toolkit::List{Value(M{{"_id", "CF8"}, {"value", "calculated"}})})}});
  const int year = toolkit::Time::Now().Year();
  const std::string drivers = site.duvev->SCTableNameNoKey(year, app, "BusinessDriverL1");
  // The driver has no metrics; its initiatives are tied to it by their SCCategory, which equals
  // its idx "1".
  InsertInto(site.app, drivers, M{{"_id", 1}, {"idx", "1"}, {"seq", 1}, {"name", "Customer growth"},
                                  {"businessmetric", Value(toolkit::List{})}});
  // Neither initiative stores a progress value or a completion mark. Apart from the id they differ
  // only in the finish date, so the dates decide which one counts as remaining.
  const std::string initiatives = site.duvev->AppTableNameNoKey(app, "Initiative");
  // One finished (progress 100, not set as complete), one still running.
  InsertInto(site.app, initiatives, M{{"InitiativeID", "done"}, {"SCCategory", "1"},
                                      {"StartDate", Value(toolkit::Time::Date(year, 1, 1))},
                                      {"FinishDate", Value(toolkit::Time::Date(year, 1, 1, 1))}});
  // Ending on the last day of next year keeps this one running on whatever day of the current year
  // the test is run.
  InsertInto(site.app, initiatives, M{{"InitiativeID", "running"}, {"SCCategory", "1"},
                                      {"StartDate", Value(toolkit::Time::Date(year, 1, 1))},
                                      {"FinishDate", Value(toolkit::Time::Date(year + 1, 12, 31))}});
  const std::string role = "SS_APP_" + app + "_ANALYST";
  duvev_site::AddGroup(role, "Analyst");
  {
    auto q = site.acl->NewQuery()->From("acl_groups")->Where(dalven::Eq("_id", role))->Update();
    ASSERT_FALSE(q->Exec(M{{"data", Value(M{{"applications", Value(toolkit::List{Value("duv-ev#" + app)})}})}}));
    q->Close();
  }
  duvev_site::AddUser("analyst", "An4lyst-pass", {role}, "Ann Alyst");
  // The overview's read right: the chart export needs it.
  M scope{{"create", false}, {"read", true}, {"update", false}, {"delete", false}, {"owned", false}};
  // The accessid is written out here in full, and must come to the same text as the application's
  // prefix plus "_OVERVIEW".
  InsertInto(site.acl, "acl_accessibility",
             M{{"_id", role + "#overview"}, {"roleid", role}, {"accessid", "SS_APP_" + app + "_OVERVIEW"}, {"parentid", ""},
               {"islandingpage", false}, {"index", int64_t{0}}, {"global", Value(scope)}, {"region", Value(scope)},
               {"country", Value(scope)}});
  const std::string key = site.duvev->EncodeURL(app, "overview").substr(site.duvev->ModulesURL.size());
  // A piece of JavaScript shared by two steps: it takes the count cell of the first driver row in
  // the chart. It is null until the chart is drawn, which is why the steps test c before reading
  // its text.
  const std::string count = "var c = d.querySelector('#analysis-chart tr.analysis-driver .analysis-count'); ";
  // Setting a select's value from a script fires no event, so the first step sends 'change'
  // itself. Both count steps expect data-loaded to be '1', so it is the count, '2' and then '1',
  // that tells the filtered chart from the first one. The link's address is decoded before its
  // name is matched, as it may hold escaped characters.
  std::vector<std::string> steps = {
      "{what: 'the analysis of the year with both initiatives', wait: function (d) { " + count +
          "return d.getElementById('overview-analysis').getAttribute('data-loaded') === '1' && c && c.textContent === '2'; }, "
          "act: function (d) { var s = d.getElementById('analysis-status'); s.value = 'Remaining'; "
          "s.dispatchEvent(new Event('change')); }}",
      "{what: 'only the running one remains', wait: function (d) { " + count +
          "return d.getElementById('overview-analysis').getAttribute('data-loaded') === '1' && c && c.textContent === '1'; }, "
          "act: function (d) { d.getElementById('analysis-export').click(); }}",
      "{what: 'the link of the chart workbook', wait: function (d) { var a = d.getElementById('analysis-export-link'); "
      "return a && !a.hidden && /Ganttchart_\\d{4}_\\d{2}_\\d{2}.*\\.xlsx$/.test(decodeURIComponent(a.getAttribute('href'))) && a; }}",
  };
  std::string dom = duvev_site::RunDriver("analyst", "An4lyst-pass", "/duv-ev/overview/default?key=" + wefta::PathEscape(key),
                                          steps, 10000);
  ASSERT_EQ(browser_driver::FailureOf(dom), "") << browser_driver::SeenMarkup(dom).substr(0, 4000);
  // The driver's name is matched between angle brackets, as the whole text of an element; the next
  // check looks for the message that the export leaves on the page.
  EXPECT_NE(browser_driver::SeenMarkup(dom).find(">Customer growth<"), std::string::npos);
  EXPECT_NE(browser_driver::SeenMarkup(dom).find("The workbook is ready."), std::string::npos);
}

// The start address names no application and the group is given none, so there is nothing to enter
// and the default view has to come up. The role name holds kApp's id, but this test seeds no
// application for it.
TEST_F(DashboardPagesTest, AnAdministratorWithoutAnApplicationSeesTheDefaultView) {
  const std::string role = "SS_APP_" + kApp + "_CHIEF";
  // The third argument is what sets this group apart from those of the other tests, which leave it
  // out.
  duvev_site::AddGroup(role, "Chief", true);
  duvev_site::AddUser("chief", "Ch1ef-pass", {role}, "Chief Admin");
  // One step without an "act": the portal link is waited for and not clicked.
  std::vector<std::string> steps = {
      "{what: 'the dashboard default view', wait: function (d) { return d.getElementById('dashboard-portal-link'); }}",
  };
  std::string dom = duvev_site::RunDriver("chief", "Ch1ef-pass", "/duv-ev/dashboard/default", steps, 10000);
  ASSERT_EQ(browser_driver::FailureOf(dom), "") << browser_driver::SeenMarkup(dom).substr(0, 4000);
  EXPECT_NE(browser_driver::SeenMarkup(dom).find("Open an application from the portal"), std::string::npos);
}

}  // namespace

// The overview's picture manager: a picture drawn in the page is uploaded and then listed.
TEST_F(DashboardPagesTest, TheOverviewUploadsAPicture) {
  // Uploads a picture through the page's own form and checks it twice, first in the list the page
  // shows and then in the stored row.
  duvev_site::Site& site = duvev_site::StartSite();
  const std::string app = "5a1b0000000000000000a1c7";
  toolkit::ObjectId appID;
  ASSERT_TRUE(toolkit::ObjectId::FromHex(app, &appID));
  InsertInto(site.app, "ss_application", M{{"_id", Value(appID)}, {"name", "Pictured"}});
  const std::string prefix = "SS_APP_" + app;
  const std::string role = prefix + "_KEEPER";
  duvev_site::AddGroup(role, "Keeper");
  {
    auto q = site.acl->NewQuery()->From("acl_groups")->Where(dalven::Eq("_id", role))->Update();
    ASSERT_FALSE(q->Exec(M{{"data", Value(M{{"applications", Value(toolkit::List{Value("duv-ev#" + app)})}})}}));
    q->Close();
  }
  duvev_site::AddUser("picker", "P1cker-pass", {role}, "Pia Picker");
  // Full rights but for "owned", with an "upload" right that the read-only sets of the other tests
  // do not have.
  M scope{{"create", true}, {"read", true}, {"update", true}, {"delete", true}, {"owned", false}, {"upload", true}};
  // The role gets these rights on two entries. The access name is part of _id, which keeps the two
  // rows apart.
  for (const char* access : {"_OVERVIEW", "_DASHBOARDMANAGEMENT"})
    InsertInto(site.acl, "acl_accessibility",
               M{{"_id", role + "#" + access}, {"roleid", role}, {"accessid", prefix + access}, {"parentid", ""},
                 {"islandingpage", false}, {"index", int64_t{0}}, {"global", Value(scope)}, {"region", Value(scope)},
                 {"country", Value(scope)}});
  const std::string key = site.duvev->EncodeURL(app, "overview").substr(site.duvev->ModulesURL.size());
  // A script may not put a path into a file input, but it may give it the file list of a
  // DataTransfer, so a 4 by 3 canvas is turned into a PNG and handed over that way. toBlob answers
  // later through its callback; filling the form and clicking upload therefore happen inside it.
  // The second step takes the first text input of the list as the picture's name.
  std::vector<std::string> steps = {
      "{what: 'the picture list loaded', wait: function (d) { var p = d.getElementById('overview-imageupload'); "
      "return p && p.getAttribute('data-loaded') === '1' && p; }, "
      "act: function (d) { var c = d.createElement('canvas'); c.width = 4; c.height = 3; "
      "c.getContext('2d').fillRect(0, 0, 2, 2); c.toBlob(function (blob) { var t = new DataTransfer(); "
      "t.items.add(new File([blob], 'spark.png', {type: 'image/png'})); d.getElementById('image-file').files = t.files; "
      "d.getElementById('image-name').value = 'Sparkline'; d.getElementById('image-assigned').value = 'ann,bob'; "
      "d.getElementById('image-upload').click(); }, 'image/png'); }}",
      "{what: 'the uploaded picture in the list', wait: function (d) { "
      "var s = d.getElementById('image-status'); var rows = d.querySelectorAll('#image-list tbody input[type=text]'); "
      "return rows.length && rows[0].value === 'Sparkline' && /uploaded/.test(s.textContent) && s; }}",
  };
  std::string dom = duvev_site::RunDriver("picker", "P1cker-pass", "/duv-ev/overview/default?key=" + wefta::PathEscape(key),
                                          steps, 10000);
  ASSERT_EQ(browser_driver::FailureOf(dom), "") << browser_driver::SeenMarkup(dom).substr(0, 4000);
  // The table name is spelled out here and not asked of the site, so the test also fixes the name
  // under which pictures are stored.
  auto q = site.app->NewQuery()->From("tb_" + app + "_ImageDashboard");
  std::vector<M> rows;
  auto [cur, err] = q->Cursor();
  // Rows are fetched only if the query gave a cursor. A failed read leaves the vector empty and is
  // caught by the size check below.
  if (!err && cur) cur->Fetch(&rows, 0, true);
  q->Close();
  ASSERT_EQ(rows.size(), 1u);
  // The stored name is the one typed into the form, not the file's own name 'spark.png'; the type
  // comes without a dot. The text 'ann,bob' has been split at the comma into a list of two.
  EXPECT_EQ(rows[0].GetString("filename"), "Sparkline");
  EXPECT_EQ(rows[0].GetString("filetype"), "png");
  EXPECT_EQ(rows[0].Get("assignedto").Items().size(), 2u);
}

// The overview's Gantt export takes the initiative panel's choice: a type left out, one tag and a year chosen
// on the panel give a workbook (served to the session, opened by openpyxl) with only the initiatives the panel
// shows, over the panel's year; a panel showing none refuses the export.
TEST_F(DashboardPagesTest, TheOverviewExportsTheGanttChart) {
  // Five initiatives are seeded and the panel's filter leaves two. The test then follows the
  // export to the workbook on disk and reads single cells of it.
  duvev_site::Site& site = duvev_site::StartSite();
  const std::string app = "5a1b0000000000000000ca72";
  toolkit::ObjectId appID;
  ASSERT_TRUE(toolkit::ObjectId::FromHex(app, &appID));
  InsertInto(site.app, "ss_application", M{{"_id", Value(appID)}, {"name", "Planned"}});
  // The one stage that all five initiatives name in LifeCycleId.
  InsertInto(site.app, site.duvev->AppTableNameNoKey(app, "MasterLifeCycle"), M{{"Id", "LC1"}, {"Name", "Idea"}, {"Seq", 1}});
  const std::string initiatives = site.duvev->AppTableNameNoKey(app, "Initiative");
  // Two initiatives the panel's filter below keeps, one of another type, one without the chosen tag and one
  // outside the panel's period.
  struct Seeded {
    // The ids are seeded as P-2 before P-1, while the workbook is expected to list P-1 first, so
    // its order is not that of insertion.
    const char* id;
    // Stored as ProjectName; this is the text looked for in column B of the workbook.
    const char* name;
    // Only P-3 is "Physical", the type that the first step clicks off.
    const char* type;
    // Whether the row has Tag2 set; only P-4 has not.
    bool tag2;
    // The row runs from 1 February to 1 May of this year. For P-5 that is 2023, outside the
    // panel's 2019.
    int year;
  };
  // Of the five rows the type drops P-3, the tag P-4 and the year P-5. P-1 and P-2 remain, which
  // is why the steps expect 5 cards before the filter and 2 after it.
  for (const Seeded& i : {Seeded{"P-2", "Rollout", "Digital", true, 2019}, Seeded{"P-1", "Pilot", "Digital", true, 2019},
                          Seeded{"P-3", "Refit", "Physical", true, 2019}, Seeded{"P-4", "Chatbot", "Digital", false, 2019},
                          Seeded{"P-5", "Later", "Digital", true, 2023}}) {
    M doc{{"InitiativeID", i.id}, {"ProjectName", i.name}, {"DisplayProgress", "Green"}, {"InitiativeType", "KeyEnablers"},
          {"LifeCycleId", "LC1"}, {"type", i.type}, {"BusinessImpact", "High"},
          {"StartDate", Value(toolkit::Time::Date(i.year, 2, 1))}, {"FinishDate", Value(toolkit::Time::Date(i.year, 5, 1))}};
    // All ten tags are stored, the unset ones as false. Only Tag2 can be true: for P-1 the loop
    // writes true at t == 2 and false at the other nine.
    for (int t = 1; t <= 10; ++t) doc.Set("Tag" + std::to_string(t), t == 2 && i.tag2);
    InsertInto(site.app, initiatives, doc);
  }
  const std::string prefix = "SS_APP_" + app;
  const std::string role = prefix + "_PLANNER";
  duvev_site::AddGroup(role, "Planner");
  {
    auto q = site.acl->NewQuery()->From("acl_groups")->Where(dalven::Eq("_id", role))->Update();
    ASSERT_FALSE(q->Exec(M{{"data", Value(M{{"applications", Value(toolkit::List{Value("duv-ev#" + app)})}})}}));
    q->Close();
  }
  duvev_site::AddUser("planner", "Pl4nner-pass", {role}, "Pat Planner");
  M scope{{"create", false}, {"read", true}, {"update", false}, {"delete", false}, {"owned", false}};
  // The right given here is on INITIATIVE; the role has no accessibility row for OVERVIEW.
  InsertInto(site.acl, "acl_accessibility",
             M{{"_id", role + "#initiative"}, {"roleid", role}, {"accessid", prefix + "_INITIATIVE"}, {"parentid", ""},
               {"islandingpage", false}, {"index", int64_t{0}}, {"global", Value(scope)}, {"region", Value(scope)},
               {"country", Value(scope)}});
  const std::string key = site.duvev->EncodeURL(app, "overview").substr(site.duvev->ModulesURL.size());
  // Counts the cards of the panel and leaves out those also marked panel-task, so that only
  // initiatives are counted.
  const std::string cards = "d.querySelectorAll('#panel-grid .panel-card:not(.panel-task)').length";
  // The panel's data-loaded counts its loads. Waiting for '2' and then '3' makes sure that a step
  // sees the newly filtered cards and not those of the load before. The export form is filled with
  // 2021 and Tag5 on purpose: had they been used, none of the seeded initiatives would fit. 'PK'
  // are the first two characters of a zip file, which an xlsx workbook is.
  std::vector<std::string> steps = {
      // The panel's choice: type "Physical" left out, only Tag 2 (the panel keeps the initiatives flagged
      // with an unticked tag), the year 2019.
      "{what: 'the panel with every initiative', wait: function (d) { var p = d.getElementById('initiative-panel'); "
      "return p.getAttribute('data-loaded') === '1' && " + cards + " === 5 && "
      "d.querySelector('#panel-types input[data-type=\"Physical\"]') && d.getElementById('gantt-export'); }, "
      "act: function (d) { d.querySelector('#panel-types input[data-type=\"Physical\"]').click(); "
      "d.getElementById('panel-tag2').click(); d.getElementById('panel-start').value = '2019-01-01'; "
      "d.getElementById('panel-end').value = '2019-12-31'; d.getElementById('panel-show').click(); }}",
      // The export form's own years and tag are another choice: the panel's replaces them.
      "{what: 'the panel filtered', wait: function (d) { return d.getElementById('initiative-panel').getAttribute('data-loaded') "
      "=== '2' && " + cards + " === 2; }, "
      "act: function (d) { d.getElementById('gantt-start').value = '2021-01-01'; d.getElementById('gantt-end').value = '2021-12-31'; "
      "d.getElementById('gantt-tag').value = 'Tag5'; d.getElementById('gantt-export').click(); }}",
      "{what: 'the link of the exported workbook', wait: function (d) { var a = d.getElementById('gantt-link'); "
      "return a && !a.hidden && /\\/duv-ev\\/static\\/download\\/Ganttchart_[0-9_]+\\.xlsx$/.test(a.getAttribute('href')) && a; }, "
      "act: function (d) { var a = d.getElementById('gantt-link'); fetch(a.href, {credentials: 'same-origin'})"
      ".then(function (r) { return r.text(); }).then(function (t) { a.setAttribute('data-head', t.substring(0, 2)); }); }}",
      // A panel showing nothing exports nothing (an empty id list would mean every initiative).
      "{what: 'the workbook served to the session', wait: function (d) { var a = d.getElementById('gantt-link'); "
      "return a.getAttribute('data-head') === 'PK' && a; }, "
      "act: function (d) { d.getElementById('panel-search').value = 'no such initiative'; d.getElementById('panel-show').click(); }}",
      "{what: 'the panel showing nothing', wait: function (d) { return d.getElementById('initiative-panel').getAttribute('data-loaded') "
      "=== '3' && " + cards + " === 0; }, act: function (d) { d.getElementById('gantt-export').click(); }}",
      "{what: 'the export refused', wait: function (d) { var s = d.getElementById('gantt-status'); "
      "return /shows no initiative/.test(s.textContent) && s.classList.contains('failed') && d.getElementById('gantt-link').hidden; }}",
  };
  std::string dom = duvev_site::RunDriver("planner", "Pl4nner-pass", "/duv-ev/overview/default?key=" + wefta::PathEscape(key),
                                          steps, 10000);
  ASSERT_EQ(browser_driver::FailureOf(dom), "") << browser_driver::SeenMarkup(dom).substr(0, 4000);
  const std::string seen = browser_driver::SeenMarkup(dom);
  // The name is taken from the link's download attribute. The marker's first 10 characters are
  // download=" so the file name starts at at + 10, and the search for the closing quote begins
  // there as well.
  const std::string marker = "download=\"Ganttchart_";
  const size_t at = seen.find(marker);
  ASSERT_NE(at, std::string::npos);
  const size_t end = seen.find('"', at + 10);
  ASSERT_NE(end, std::string::npos);
  // The length end - at - 10 takes the name up to the closing quote and leaves the quote out.
  const std::string path = site.workdir + "/apps/duv-ev/assets/download/" + seen.substr(at + 10, end - at - 10);
  // Only the panel's two initiatives, over the panel's year.
  const std::string command = "/usr/bin/python3 -c \"import sys, openpyxl; ws = openpyxl.load_workbook(sys.argv[1])['Sheet1']; "
                              "print(ws['B4'].value, ws['B5'].value, ws['B6'].value, ws['E1'].value, ws['NF1'].value)\" '" +
                              path + "' 2>&1";
  std::string out;
  // The script's error output is joined to its normal output. If Python, openpyxl or the workbook
  // fails, the error text therefore ends up in out and shows in the comparison below.
  if (FILE* p = popen(command.c_str(), "r")) {
    char buf[512];
    // Reads until fread gives 0. Exactly n bytes are added each time, as the buffer is not ended
    // by a zero.
    for (size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
    pclose(p);
  }
  // B4 and B5 hold the two names and B6 is empty, so no third initiative was written. E1 holds the
  // year. NF is column 370 and E is column 5, so NF1 lies 365 columns on, the number of days in
  // 2019; its being empty shows that no further year starts there.
  EXPECT_EQ(out, "Pilot Rollout None 2019 None\n") << path;
}

// The dashboard management panel: a stored picture renamed and reassigned in place, then removed.
TEST_F(DashboardPagesTest, TheOverviewManagesThePictures) {
  // Changes and then removes a picture through the buttons of its row, and checks at the end that
  // the stored row has gone.
  duvev_site::Site& site = duvev_site::StartSite();
  const std::string app = "5a1b0000000000000000a1c8";
  toolkit::ObjectId appID;
  ASSERT_TRUE(toolkit::ObjectId::FromHex(app, &appID));
  InsertInto(site.app, "ss_application", M{{"_id", Value(appID)}, {"name", "Managed"}});
  const std::string table = "tb_" + app + "_ImageDashboard";
  // The picture's row is put into the store directly, so this test does not depend on the upload.
  // The first step expects its values in the inputs: 'Sales' as the name and 'ann' as the assigned
  // user.
  InsertInto(site.app, table, M{{"_id", Value(toolkit::ObjectId::New())}, {"filename", "Sales"}, {"filetype", "png"},
                                {"assignedto", Value(toolkit::List{Value("ann")})}, {"isactive", true}});
  const std::string prefix = "SS_APP_" + app;
  const std::string role = prefix + "_MANAGER";
  duvev_site::AddGroup(role, "Manager");
  {
    auto q = site.acl->NewQuery()->From("acl_groups")->Where(dalven::Eq("_id", role))->Update();
    ASSERT_FALSE(q->Exec(M{{"data", Value(M{{"applications", Value(toolkit::List{Value("duv-ev#" + app)})}})}}));
    q->Close();
  }
  duvev_site::AddUser("manager", "M4nager-pass", {role}, "Max Manager");
  M scope{{"create", true}, {"read", true}, {"update", true}, {"delete", true}, {"owned", false}, {"upload", true}};
  // Only the management entry gets rights; the role has no accessibility row for OVERVIEW, and the
  // page is still expected to open.
  InsertInto(site.acl, "acl_accessibility",
             M{{"_id", role + "#manage"}, {"roleid", role}, {"accessid", prefix + "_DASHBOARDMANAGEMENT"}, {"parentid", ""},
               {"islandingpage", false}, {"index", int64_t{0}}, {"global", Value(scope)}, {"region", Value(scope)},
               {"country", Value(scope)}});
  const std::string key = site.duvev->EncodeURL(app, "overview").substr(site.duvev->ModulesURL.size());
  // Each picture row has two text inputs, first the name and then the assigned users. A length of
  // 2 therefore means exactly one picture in the list.
  const std::string row = "var i = d.querySelectorAll('#image-list tbody input[type=text]'); ";
  // The first button of the row saves and the second removes. After the save the status text has
  // to say so, because the inputs would show the typed values even before the answer came. The
  // window's confirm is replaced by a function that returns true, as nobody is there to answer the
  // dialog.
  std::vector<std::string> steps = {
      "{what: 'the stored picture listed', wait: function (d) { " + row +
          "return d.getElementById('overview-dashboardmanagement').getAttribute('data-loaded') === '1' && i.length === 2 && "
          "i[0].value === 'Sales' && i[1].value === 'ann' && i[0]; }, "
          "act: function (d) { " + row + "i[0].value = 'Sales 2024'; i[1].value = 'ann,bob'; "
          "d.querySelector('#image-list tbody input[type=checkbox]').checked = false; "
          "d.querySelector('#image-list tbody button').click(); }}",
      "{what: 'the picture saved and listed again', wait: function (d) { " + row +
          "var s = d.getElementById('picture-manage-status'); "
          "return /saved/.test(s.textContent) && i.length === 2 && i[0].value === 'Sales 2024' && "
          "!d.querySelector('#image-list tbody input[type=checkbox]').checked && s; }, "
          "act: function (d) { d.defaultView.confirm = function () { return true; }; "
          "d.querySelectorAll('#image-list tbody button')[1].click(); }}",
      "{what: 'the picture removed', wait: function (d) { var s = d.getElementById('picture-manage-status'); "
      "return /removed/.test(s.textContent) && /No pictures yet/.test(d.getElementById('image-list').textContent) && s; }}",
  };
  std::string dom = duvev_site::RunDriver("manager", "M4nager-pass", "/duv-ev/overview/default?key=" + wefta::PathEscape(key),
                                          steps, 10000);
  ASSERT_EQ(browser_driver::FailureOf(dom), "") << browser_driver::SeenMarkup(dom).substr(0, 4000);
  // Looks for any row of the table, whatever its isactive value, so a picture that was only
  // switched off would still be found.
  auto q = site.app->NewQuery()->From(table);
  std::vector<M> rows;
  auto [cur, err] = q->Cursor();
  if (!err && cur) cur->Fetch(&rows, 0, true);
  q->Close();
  EXPECT_TRUE(rows.empty());
}
