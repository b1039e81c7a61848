// The adoption module's page in headless Chromium, over the whole site with the repository's views.
#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "apps/duv-ev/models/application.h"
#include "browser_driver/browser_driver.h"
#include "dalven/filter.h"
#include "dalven/query.h"
#include "duvev_site/site_fixture.h"
#include "toolkit/m.h"
#include "toolkit/object_id.h"
#include "toolkit/time.h"
#include "toolkit/value.h"

namespace {

using toolkit::List;
using toolkit::M;
using toolkit::Value;

// Must stay a valid 24-digit hex object id, as SetUp parses it. The table names, the role and the
// access ids are all built from this text, so the seeds and the saved application have to use the
// same value.
const std::string kApp = "5a1b0000000000000000ad01";
const std::string kRole = "SS_APP_" + kApp + "_ADOPTPAGE";

// The document travels under the "data" key of the Exec arguments, and the query is closed after
// each use.
void Insert(const dalven::ConnectionPtr& conn, const std::string& table, const M& doc) {
  auto q = conn->NewQuery()->From(table)->Insert();
  q->Exec(M{{"data", Value(doc)}});
  q->Close();
}

// There is no Where on the delete, so it removes every document of the table.
void Clear(const dalven::ConnectionPtr& conn, const std::string& table) {
  auto q = conn->NewQuery()->From(table)->Delete();
  q->Exec(M());
  q->Close();
}

// One argument drives both read and update, because the detail test changes a value and saves it
// with the same role. With false, the scope grants nothing.
M Flags(bool read) {
  return M{{"create", false}, {"read", read}, {"update", read}, {"delete", false},
           {"owned", false},  {"curtain", false}, {"upload", false}};
}

// SetUp runs before each test and rebuilds the rights, the initiatives and the adoption rows, so a
// value saved or an initiative added by one test is not seen by the next. Tables that only one
// test uses are cleared in that test.
class AdoptionPages : public ::testing::Test {
 protected:
  void SetUp() override {
    // A skip inside SetUp leaves the function and googletest does not run the test body, so
    // nothing is seeded on a machine without the browser.
    if (browser_driver::ChromiumPath().empty()) GTEST_SKIP() << "chromium is not installed";
    auto& site = duvev_site::StartSite();
    duvev::ApplicationModel app;
    toolkit::ObjectId::FromHex(kApp, &app.ID);
    app.Name = "Adoption pages";
    app.PeriodFrom = 2024;
    app.PeriodTo = 2026;
    // SetUp returns void and cannot pass the error on; googletest reports the exception as a
    // failure of the test, with the store's text.
    if (auto err = site.duvev->Ctx->Save(app)) throw std::runtime_error(err.Text());

    duvev_site::AddGroup(kRole, "Adoption reader");
    // The right rows get a new object id each time, so inserting alone would add another pair for
    // every test. Deleting by role first keeps exactly the two rows written below.
    auto rows = site.acl->NewQuery()->From("acl_accessibility")->Where(dalven::Eq("roleid", kRole))->Delete();
    rows->Exec(M());
    rows->Close();
    // The page needs rights in both sets: one for the module itself, one for the initiatives it
    // lists.
    for (const char* access : {"ADOPTIONMODULE", "INITIATIVE"})
      Insert(site.acl, "acl_accessibility",
             M{{"_id", Value(toolkit::ObjectId::New())}, {"roleid", kRole}, {"accessid", "SS_APP_" + kApp + "_" + access},
               {"allowstatus", true}, {"global", Value(Flags(true))}, {"region", Value(Flags(true))},
               {"country", Value(Flags(true))}});
    duvev_site::AddUser("adoptpage", "Ad0pt-pass", {kRole}, "Adoption Reader");

    initiatives_ = "tb_" + kApp + "_Initiative";
    values_ = "tb_" + kApp + "_MilestoneValue";
    // The initiative and value tables start empty for each test, as their documents also get new
    // ids on every run.
    Clear(site.app, initiatives_);
    Clear(site.app, values_);
    // One initiative bound to a country and one global, so that switching the geography to GLOBAL
    // has something to remove and something to keep.
    Insert(site.app, initiatives_, Initiative("PG-1", "Kenya rollout", false, List{Value("Kenya")}));
    Insert(site.app, initiatives_, Initiative("PG-2", "Worldwide rollout", true, List{}));
    // The metric's name and latest status make up the text "Adoption: green" that the first
    // browser test looks for. The row has no monthly values; the detail test fills in January.
    Insert(site.app, values_,
           M{{"_id", Value(toolkit::ObjectId::New())}, {"initiativeid", "PG-1"}, {"metricid", "kpi-1"},
             {"metricname", "Adoption"}, {"country", "TOTAL"}, {"year", 2024}, {"latestrag", "green"}});
  }

  // The finish date is set at 12 hours, well inside the day, and is what the list shows as "Mar
  // 2024".
  static M Initiative(const std::string& id, const std::string& name, bool global, List countries) {
    return M{{"_id", Value(toolkit::ObjectId::New())}, {"InitiativeID", id}, {"InitiativeType", "KeyEnablers"},
             {"IsInitiativeTracked", true}, {"IsGlobal", global}, {"ProjectName", name},
             {"ProblemStatement", name + " problem"}, {"Region", Value(List{})}, {"Country", Value(countries)},
             {"FinishDate", Value(toolkit::Time::Date(2024, 3, 15, 12))}, {"Milestones", Value(List{})}};
  }

  // Table names, filled in by SetUp once the rest is seeded, and used again by tests that add
  // their own initiative.
  std::string initiatives_, values_;
};

TEST_F(AdoptionPages, ListChangeTheGeographyAndGetTheWorkbook) {
  auto& site = duvev_site::StartSite();
  // EncodeURL gives the module's path with its key; the site serves it below the "/duv-ev" prefix.
  const std::string page = "/duv-ev" + site.duvev->EncodeURL(kApp, "adoptionmodule");
  // Each step has a text for the failure message, a wait condition and usually an act that brings
  // about the next step's condition. Setting a select's value from script fires no event, so the
  // change event is dispatched by hand. The third step fetches the link and stores the status in
  // an attribute, because the fetch ends later and the fourth step can only wait on something
  // visible in the document.
  std::string dom = duvev_site::RunDriver(
      "adoptpage", "Ad0pt-pass", page,
      {"{what: 'the list with the metric status', wait: function (d) {"
       "  var row = d.querySelector('#am-rows tr[data-initiative=\"PG-1\"]');"
       "  return row && row.textContent.indexOf('Adoption: green') >= 0 && row.textContent.indexOf('Mar 2024') >= 0 &&"
       "    d.querySelector('#am-rows tr[data-initiative=\"PG-2\"]'); },"
       " act: function (d, w) { var s = d.getElementById('am-geography'); s.value = 'GLOBAL';"
       "  s.dispatchEvent(new w.Event('change')); }}",
       "{what: 'the global initiatives only', wait: function (d) {"
       "  return d.querySelector('#am-rows tr[data-initiative=\"PG-2\"]') &&"
       "    !d.querySelector('#am-rows tr[data-initiative=\"PG-1\"]'); },"
       " act: function (d) { d.getElementById('am-export').click(); }}",
       "{what: 'the workbook link', wait: function (d) { var a = d.getElementById('am-download');"
       "  return !a.hidden && a.getAttribute('href').indexOf('Adoption%20Module%20') >= 0; },"
       " act: function (d, w) { var a = d.getElementById('am-download');"
       "  w.fetch(a.href).then(function (r) { a.setAttribute('data-fetched', String(r.status)); }); }}",
       "{what: 'the workbook served', wait: function (d) {"
       "  return d.getElementById('am-download').getAttribute('data-fetched') === '200'; }}"},
      20000);
  // An empty text means that every step was reached. On failure the message carries the first
  // 4,000 characters of the markup, enough to see the state of the page without flooding the log.
  EXPECT_EQ(browser_driver::FailureOf(dom), "") << browser_driver::SeenMarkup(dom).substr(0, 4000);
  bool written = false;
  // The link was already fetched with status 200; this looks for a workbook on disk by its name
  // prefix.
  for (const auto& e : std::filesystem::directory_iterator(site.duvev->DownloadPath))
    written = written || e.path().filename().string().rfind("Adoption Module ", 0) == 0;
  EXPECT_TRUE(written);
}

TEST_F(AdoptionPages, DetailChangeAMonthlyValueAndSave) {
  auto& site = duvev_site::StartSite();
  const std::string page = "/duv-ev" + site.duvev->EncodeURL(kApp, "adoptionmodule");
  // Only the act part of a step, without the closing brace, so that it can be joined to two
  // different wait conditions: before the save and after the reload. The year is set before the
  // click because the detail is opened for the chosen year.
  const std::string openDetail =
      "act: function (d) { d.getElementById('ad-year').value = '2024';"
      "  d.querySelector('#am-rows tr[data-initiative=\"PG-1\"] button[aria-label^=\"Adoption detail\"]').click(); }";
  // A script expression for January's Value cell in the TOTAL line of the seeded metric. It is
  // searched afresh wherever it is inserted, since the element from before the reload is gone
  // afterwards.
  const std::string janInput =
      "d.querySelector('#ad-metrics fieldset[data-metric=\"kpi-1\"] tr[data-country=\"TOTAL\"][data-line=\"Value\"] "
      "input[data-month=\"Jan\"]')";
  // The script waits until the input exists and is enabled before typing. Before reloading it
  // marks the root element with data-left; the new document lacks the mark, so the next step
  // cannot be satisfied by the old page still on screen. Finding 321 after that means the value
  // came back from the server and not from the form.
  std::string dom = duvev_site::RunDriver(
      "adoptpage", "Ad0pt-pass", page,
      {"{what: 'the list', wait: function (d) { return d.querySelector('#am-rows tr[data-initiative=\"PG-1\"] button'); }, " +
           openDetail + "}",
       "{what: 'the metric rows', wait: function (d) { return " + janInput + " && !" + janInput + ".disabled; },"
       " act: function (d, w) { var i = " + janInput + "; i.value = '321'; i.dispatchEvent(new w.Event('change'));"
       "  d.getElementById('ad-save').click(); }}",
       "{what: 'the save', wait: function (d) { return d.getElementById('ad-status').textContent === 'Saved.'; },"
       " act: function (d, w) { d.documentElement.setAttribute('data-left', '1'); w.location.reload(); }}",
       "{what: 'the list again', wait: function (d) { return !d.documentElement.hasAttribute('data-left') &&"
       "  d.querySelector('#am-rows tr[data-initiative=\"PG-1\"] button'); }, " + openDetail + "}",
       "{what: 'the saved value', wait: function (d) { var i = " + janInput + "; return i && i.value === '321'; }}"},
      20000);
  EXPECT_EQ(browser_driver::FailureOf(dom), "") << browser_driver::SeenMarkup(dom).substr(0, 4000);
}

TEST_F(AdoptionPages, CountryAnalysisByRegionThenTheAdoptionAnalysis) {
  auto& site = duvev_site::StartSite();
  const std::string regions = "tb_" + kApp + "_Region", data = "tb_" + kApp + "_BusinessMetricsData";
  Clear(site.app, regions);
  Clear(site.app, data);
  // The business driver table carries the year in its name, so it has to match the year 2024 that
  // the script selects in the form.
  const std::string drivers = "tb_" + kApp + "_2024_BusinessDriverL1";
  Clear(site.app, drivers);
  // Defines the metric "bm-page", which the data rows below refer to by bmid and the script picks
  // in the metric field.
  Insert(site.app, drivers, M{{"_id", 1}, {"businessmetric", Value(List{Value(M{{"id", "bm-page"}, {"valuetype", 1}})})}});
  // Three countries in two major regions: the breakdown by region must give two rows and two bars,
  // not three.
  for (const auto& [major, country] : std::vector<std::pair<const char*, const char*>>{
           {"Africa", "Kenya"}, {"Africa", "Ghana"}, {"Asia", "India"}})
    Insert(site.app, regions, M{{"_id", Value(toolkit::ObjectId::New())}, {"Major_Region", major}, {"Region", "r"},
                                {"Country", country}, {"CountryCode", "cc"}});
  // For regional figures the country code holds the major region's name and the country stays
  // empty. Asia has 60 of a target of 100, which the table shows as 60%. The GLOBAL row must not
  // turn into a third line.
  for (const auto& [code, actual] : std::vector<std::pair<const char*, double>>{{"Africa", 70}, {"Asia", 60}, {"GLOBAL", 80}})
    Insert(site.app, data, M{{"_id", Value(toolkit::ObjectId::New())}, {"bmid", "bm-page"},
                             {"period", Value(toolkit::Time::Date(2024, 3, 1))}, {"countrycode", code}, {"country", ""},
                             {"target", 100.0}, {"actualytd", actual}, {"rag", "green"}});

  // An initiative with milestones in two countries and their January values.
  M initiative = Initiative("PG-3", "Analysed rollout", false, List{Value("Kenya"), Value("Ghana")});
  // One milestone names both countries, so the analysis has a line for each of them.
  initiative.Set("Milestones",
                 Value(List{Value(M{{"EndDate", Value(toolkit::Time::Date(2024, 5, 1))}, {"Country", Value(List{Value("Kenya"), Value("Ghana")})}})}));
  Insert(site.app, initiatives_, initiative);
  // January is 12 for Kenya and 30 for Ghana, so the sum line must read 42. The other months have
  // no value at all, which tests the gaps in the chart.
  for (const auto& [country, jan] : std::vector<std::pair<const char*, double>>{{"Kenya", 12}, {"Ghana", 30}})
    Insert(site.app, values_, M{{"_id", Value(toolkit::ObjectId::New())}, {"initiativeid", "PG-3"}, {"metricid", "kpi-3"},
                                {"metricname", "Users"}, {"country", country}, {"year", 2024}, {"jan", jan}});

  // Only the key is taken from the encoded link; it is then put on the page's own default route,
  // since the link itself is for another address.
  std::string link = site.duvev->EncodeURL(kApp, "countryanalysis");
  const std::string page = "/duv-ev/countryanalysis/default?key=" + link.substr(link.find("key=") + 4);
  const std::string module = "/duv-ev" + site.duvev->EncodeURL(kApp, "adoptionmodule");
  // At a 1,440-pixel window, where the adoption module with its chart stays within the window.
  std::string dom = browser_driver::RunChromium(duvev_site::DriverURL(
      "adoptpage", "Ad0pt-pass", page,
      {"{what: 'the country analysis form', wait: function (d) { return d.getElementById('ca-filter') &&"
       "  d.title.indexOf('Country analysis') >= 0; },"
       " act: function (d) { d.getElementById('ca-year').value = '2024'; d.getElementById('ca-metric').value = 'bm-page';"
       "  d.getElementById('ca-breakdown').value = 'region'; d.getElementById('ca-month').value = '2024-03';"
       "  d.getElementById('ca-show').click(); }}",
       "{what: 'one row per major region', wait: function (d) { var rows = d.querySelectorAll('#ca-rows tr');"
       "  return rows.length === 2 && d.querySelector('#ca-rows tr[data-name=\"Africa\"]') &&"
       "    d.querySelector('#ca-rows tr[data-name=\"Asia\"]').textContent.indexOf('60%') >= 0 &&"
       "    d.querySelectorAll('#ca-chart rect').length === 2; },"
       " act: function (d, w) { d.documentElement.setAttribute('data-left', '1'); w.location.assign('" + module + "'); }}",
       "{what: 'the adoption list', wait: function (d) { return !d.documentElement.hasAttribute('data-left') &&"
       "  d.querySelector('#am-rows tr[data-initiative=\"PG-3\"] button[aria-label^=\"Adoption analysis\"]'); },"
       " act: function (d) { d.getElementById('aa-year').value = '2024';"
       "  d.querySelector('#am-rows tr[data-initiative=\"PG-3\"] button[aria-label^=\"Adoption analysis\"]').click(); }}",
       "{what: 'the month sums', wait: function (d) { var sum = d.querySelector('#aa-rows tr[data-line=\"sum\"]');"
       "  return sum && sum.cells[1].textContent === '42' &&"
       "    d.querySelector('#aa-rows tr[data-country=\"Ghana\"]').cells[1].textContent === '30'; },"
       // The chart of the analysis against the route's own answer: the month sums and the cumulative sums.
       " act: function (d, w) { w.DuvEv.post('adoptionmodule/getanalysisdata', {InitiativeId: 'PG-3', Year: 2024,"
       "  MetricID: d.getElementById('aa-metric').value, Country: ''}).then(function (r) { w.__answer = r.Data; }); }}",
       "{what: 'the chart of the route', wait: function (d, w) { var c = d.querySelector('#aa-figure canvas[data-chart]');"
       "  if (!w.__answer || !c) return false; var a = w.__answer.AnalyticData, chart = JSON.parse(c.getAttribute('data-chart'));"
       "  var months = ['Jan','Feb','Mar','Apr','May','Jun','Jul','Aug','Sep','Oct','Nov','Dec'];"
       "  function of(p) { return JSON.stringify(months.map(function (m) { return typeof a[p + m] === 'number' ? a[p + m] : null; })); }"
       "  return JSON.stringify(chart.labels) === JSON.stringify(months) && chart.series[0].data[0] === 42 &&"
       "    JSON.stringify(chart.series[0].data) === of('Sum') && JSON.stringify(chart.series[1].data) === of('Cumulative') &&"
       "    d.getElementById('aa-table').hidden && d.querySelector('#aa-figure .chart-toggle').getAttribute('aria-expanded') === 'false' &&"
       "    w.innerWidth === 1440 && d.documentElement.scrollWidth <= w.innerWidth; }}"},
      20000), "--dump-dom --window-size=1440,900");
  EXPECT_EQ(browser_driver::FailureOf(dom), "") << browser_driver::SeenMarkup(dom).substr(0, 4000);
}

TEST_F(AdoptionPages, SponsorCreateRenameDeleteAndFindItDeleted) {
  auto& site = duvev_site::StartSite();
  // A role of its own for the sponsor access, so this user has no right to the adoption module and
  // the user from SetUp has none to the sponsors.
  const std::string role = "SS_APP_" + kApp + "_SPONSORPAGE";
  duvev_site::AddGroup(role, "Sponsor editor");
  // All four rights are granted in the global scope and none in region and country, so creating,
  // renaming and deleting rest on the global flags alone.
  Insert(site.acl, "acl_accessibility",
         M{{"_id", Value(toolkit::ObjectId::New())}, {"roleid", role}, {"accessid", "SS_APP_" + kApp + "_PXQSPONSOR"},
           {"allowstatus", true},
           {"global", Value(M{{"create", true}, {"read", true}, {"update", true}, {"delete", true}})},
           {"region", Value(Flags(false))}, {"country", Value(Flags(false))}});
  duvev_site::AddUser("sponsorpage", "Sp0nsor-pass", {role}, "Sponsor Editor");
  std::string link = site.duvev->EncodeURL(kApp, "pxqsponsor");
  // Both pages are opened with the same key, so they work on the same application and the same
  // sponsor table.
  const std::string key = link.substr(link.find("key=") + 4);
  // The sponsor page, and the router's sponsor page, which shows the sponsor master itself.
  for (const std::string& page : {"/duv-ev/pxqsponsor/default?key=" + key, "/duv-ev/modules/default?key=" + key}) {
  // Adds the page's address to any failure within this pass, as the same assertions serve both
  // pages.
  SCOPED_TRACE(page);
  // Each pass must begin with an empty list. The sponsor deleted in the first pass can still be
  // found in the deleted list, and would otherwise be there when the second pass begins.
  Clear(site.app, "tb_" + kApp + "_PXQSponsor");
  // The browser's pathname has no query, so the key is cut off before comparing. The first step
  // uses it to make sure that the page was shown at its own address and not after a redirect.
  const std::string path = page.substr(0, page.find('?'));
  // Finds the first sponsor row. That is enough because a pass creates just one sponsor; it is
  // looked up again in each step, so a redrawn table does no harm.
  const std::string row = "d.querySelector('#sp-rows tr[data-id]')";
  // The expected day is built in UTC without a leading zero, for example "5 Mar 2025", to match
  // the third cell. window.confirm is replaced before the delete is clicked, since nobody can
  // answer a dialog in the headless browser. After the delete the live list is empty, yet the
  // sponsor is found under its new name with the filter on 'deleted', so it is marked and not
  // removed. The router's page may have another title, so there the path is accepted instead.
  std::string dom = duvev_site::RunDriver(
      "sponsorpage", "Sp0nsor-pass", page,
      {"{what: 'the empty list', wait: function (d) { return d.location.pathname === '" + path + "' &&"
       "  d.getElementById('sponsor-master').getAttribute('data-loaded') === '1'"
       "  && !d.getElementById('sp-new').hidden; },"
       " act: function (d) { d.getElementById('sp-new').click(); d.getElementById('sp-name').value = 'Globex';"
       "  d.getElementById('sp-save').click(); }}",
       "{what: 'the new sponsor, made today (UTC)', wait: function (d) { var r = " + row + ", n = new Date();"
       "  var today = n.getUTCDate() + ' ' + ['Jan', 'Feb', 'Mar', 'Apr', 'May', 'Jun', 'Jul', 'Aug', 'Sep', 'Oct', 'Nov',"
       "  'Dec'][n.getUTCMonth()] + ' ' + n.getUTCFullYear();"
       "  return r && r.cells[0].textContent === 'Globex' && r.cells[2].textContent === today; },"
       " act: function (d) { " + row + ".querySelector('button[aria-label^=\"Rename\"]').click();"
       "  d.getElementById('sp-name').value = 'Globex Two'; d.getElementById('sp-save').click(); }}",
       "{what: 'the renamed sponsor', wait: function (d) { var r = " + row + "; return r && r.cells[0].textContent === 'Globex Two'; },"
       " act: function (d, w) { w.confirm = function () { return true; };"
       "  " + row + ".querySelector('button[aria-label^=\"Delete\"]').click(); }}",
       "{what: 'the live list empty', wait: function (d) { return !" + row + " && d.getElementById('sp-status').textContent.indexOf('Deleted') === 0; },"
       " act: function (d, w) { var s = d.getElementById('sp-show'); s.value = 'deleted'; s.dispatchEvent(new w.Event('change')); }}",
       "{what: 'the deleted list', wait: function (d) { var r = " + row + "; return r && r.cells[0].textContent === 'Globex Two' &&"
       "  (d.title.indexOf('Sponsors') >= 0 || d.location.pathname === '/duv-ev/modules/default'); }}"},
      20000);
  EXPECT_EQ(browser_driver::FailureOf(dom), "") << browser_driver::SeenMarkup(dom).substr(0, 4000);
  }
}

}  // namespace
