// The overview's charts in headless Chromium: each chart carries the figures its route answers (the test
// asks the route itself from the page and compares), its table is one click away, the page stays within a
// 1,440-pixel window, and "Save as PDF" gives a document on A4 pages with the panels' texts as text and
// the charts as pictures in their status colours (the PDF read back with poppler), and the chart
// workbook's picture is the driver analysis's chart. Nothing sticks out of its card at that width, and a
// chart fed no figures says "No figures yet" in place of its axes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "browser_driver/browser_driver.h"
#include "dalven/filter.h"
#include "dalven/query.h"
#include "duvev_site/site_fixture.h"
#include "site_common/site_common.h"
#include "toolkit/image.h"
#include "toolkit/m.h"
#include "toolkit/object_id.h"
#include "toolkit/time.h"
#include "wefta/http.h"

namespace {

namespace fs = std::filesystem;
using toolkit::List;
using toolkit::M;
using toolkit::Value;

// The application's table names are built from this id, which keeps the seeded figures apart from
// those of other applications on the site.
const std::string kChartsApp = "5a1b0000000000000000c4a7";
// Chromium gets this as its window width, so the checks for page width and for content sticking
// out of cards hold for this width.
constexpr int kChartsWindow = 1440;

void ChartsInsert(const dalven::ConnectionPtr& conn, const std::string& table, const M& doc) {
  auto q = conn->NewQuery()->From(table)->Insert();
  // ASSERT leaves just this helper: a failed insert marks the test as failed, but the seeding goes
  // on with the next document.
  ASSERT_FALSE(q->Exec(M{{"data", Value(doc)}}));
  q->Close();
}

// An application of this year with two drivers and their key metrics, three countries of two major
// regions with red, amber and green values of the latest month, initiatives, and a reader of the overview.
std::string ChartsSeed() {
  duvev_site::Site& site = duvev_site::StartSite();
  // The test works out the year in the same way and asks the routes for it, so both places have to
  // stay alike.
  const int year = toolkit::Time::Now().Local().Civil().year;
  const std::string y = std::to_string(year);
  toolkit::ObjectId appID;
  EXPECT_TRUE(toolkit::ObjectId::FromHex(kChartsApp, &appID));
  ChartsInsert(site.app, "ss_application",
               M{{"_id", Value(appID)}, {"name", "Charted bank"},
                 {"configsummaryfields", Value(List{Value(M{{"_id", "CF8"}, {"value", "manual"}})})}});
  // The driver id given here is the one the initiatives carry as BusinessDriverId, "D1" or "D2".
  // The heading becomes the label that the curtain chart is checked against.
  auto metric = [](const std::string& id, const std::string& heading, const std::string& driver) {
    return Value(M{{"id", id}, {"DataPoint", heading}, {"DecimalFormat", "0"}, {"MetricType", "NUMERIC"},
                   {"bdid", driver}, {"valuetype", 1}, {"metricdirection", 1}});
  };
  const std::string drivers = site.duvev->SCTableNameNoKey(year, kChartsApp, "BusinessDriverL1");
  // The two drivers are given unequal figures on purpose of comparison: Growth has two metrics and
  // three initiatives, Care one of each. Swapped series or drivers in the wrong order would then
  // not go unnoticed.
  ChartsInsert(site.app, drivers, M{{"_id", 1}, {"idx", "C1"}, {"name", "Growth"}, {"seq", 1},
                                    {"businessmetric", Value(List{metric("BM1", "Digital sales", "D1"),
                                                                  metric("BM2", "Branch visits", "D1")})}});
  ChartsInsert(site.app, drivers, M{{"_id", 2}, {"idx", "C2"}, {"name", "Care"}, {"seq", 2},
                                    {"businessmetric", Value(List{metric("BM3", "Complaints", "D2")})}});
  const std::string regions = site.duvev->AppTableNameNoKey(kChartsApp, "Region");
  for (const auto& [country, major] : std::vector<std::pair<std::string, std::string>>{
           {"France", "EUR"}, {"Spain", "EUR"}, {"Japan", "ASA"}})
    ChartsInsert(site.app, regions, M{{"_id", Value(toolkit::ObjectId::New())}, {"Country", country}, {"Major_Region", major}});
  const std::string values = site.duvev->AppTableNameNoKey(kChartsApp, "BusinessMetricsData");
  // All values share this one month, so the latest period is the same for every country and does
  // not depend on the day the test runs.
  const toolkit::Time month = toolkit::Time::Date(year, 3, 1);
  // The rows come in three kinds: countries, major regions (country and major region are the same
  // text) and GLOBAL. All three statuses occur, as the PDF is later searched for each colour, and
  // EUR needs a red value because the page script reports a fault when no region has one.
  struct V {
    const char* country;
    const char* major;
    const char* bm;
    const char* rag;
  } seeds[] = {{"France", "EUR", "BM1", "red"},   {"France", "EUR", "BM2", "red"},   {"France", "EUR", "BM3", "green"},
               {"Spain", "EUR", "BM1", "amber"},  {"Spain", "EUR", "BM2", "green"},  {"Japan", "ASA", "BM1", "green"},
               {"EUR", "EUR", "BM1", "red"},      {"EUR", "EUR", "BM2", "amber"},    {"ASA", "ASA", "BM1", "green"},
               {"GLOBAL", "GLOBAL", "BM1", "amber"}};
  // The four "na" flags are false so that the figures count as present. The page script reports a
  // fault if every metric of the curtain answer is marked as having no actual.
  for (const auto& s : seeds)
    ChartsInsert(site.app, values,
                 M{{"_id", Value(toolkit::ObjectId::New())}, {"country", s.country}, {"majorregion", s.major},
                   {"bmid", s.bm}, {"rag", s.rag}, {"period", Value(month)}, {"year", year}, {"actualytd", 42.0},
                   {"budget", 40.0}, {"target", 60.0}, {"baseline", 30.0}, {"naactual", false}, {"nabudget", false},
                   {"nabaseline", false}, {"natarget", false}});
  // The March value repeats the 42 stored as GLOBAL's year-to-date actual for BM1, so the two
  // sources agree.
  ChartsInsert(site.app, site.duvev->AppTableNameNoKey(kChartsApp, "ScorecardPeriod"),
               M{{"_id", y + "|GLOBAL|BM1"}, {"year", year}, {"country", "GLOBAL"}, {"bmid", "BM1"}, {"period", Value(month)},
                 {"actual_data", Value(List{Value(M{{"periodstr", "Feb"}, {"value", 40}}),
                                            Value(M{{"periodstr", "Mar"}, {"value", 42}})})}});
  const std::string initiatives = site.duvev->AppTableNameNoKey(kChartsApp, "Initiative");
  int n = 0;
  // Each pair is one initiative: three for the first driver and one for the second. Category and
  // driver id have to name the same driver, C1 with D1 and C2 with D2.
  for (const auto& [category, driver] : std::vector<std::pair<std::string, std::string>>{
           {"C1", "D1"}, {"C1", "D1"}, {"C1", "D1"}, {"C2", "D2"}}) {
    // Items in braces are evaluated from left to right, so ++n has taken effect by the time the
    // project name reads n: the first document is P1 with "Project 1", the last P4 with "Project
    // 4".
    M doc{{"_id", Value(toolkit::ObjectId::New())}, {"InitiativeID", "P" + std::to_string(++n)},
          {"ProjectName", "Project " + std::to_string(n)}, {"InitiativeType", "KeyEnablers"}, {"LifeCycleId", "LC1"},
          {"BusinessDriverId", driver}, {"SCCategory", category}, {"type", "Digital"}, {"BusinessImpact", "High"},
          {"StartDate", Value(toolkit::Time::Date(year, 1, 1))}, {"FinishDate", Value(toolkit::Time::Date(year, 11, 30))}};
    for (int t = 1; t <= 10; ++t) doc.Set("Tag" + std::to_string(t), false);
    ChartsInsert(site.app, initiatives, doc);
  }

  const std::string role = "SS_APP_" + kChartsApp + "_CHARTS";
  duvev_site::AddGroup(role, "Chart reader");
  {
    // The group has to exist before this update, which adds the application to it; an update that
    // matches no document would leave the role without the application.
    auto q = site.acl->NewQuery()->From("acl_groups")->Where(dalven::Eq("_id", role))->Update();
    EXPECT_FALSE(q->Exec(M{{"data", Value(M{{"applications", Value(List{Value("duv-ev#" + kChartsApp)})}})}}));
    q->Close();
  }
  M rights{{"create", false}, {"read", true}, {"update", false}, {"delete", false}, {"owned", false}};
  // The reader gets the same read right in all three scopes for each of these access items. The
  // page under test draws on initiatives and scorecard values as well as on the overview itself.
  for (const char* access : {"INITIATIVE", "OVERVIEW", "SCORECARD"})
    ChartsInsert(site.acl, "acl_accessibility",
                 M{{"_id", role + "#" + access}, {"roleid", role}, {"accessid", "SS_APP_" + kChartsApp + "_" + access},
                   {"parentid", ""}, {"islandingpage", false}, {"index", int64_t{0}}, {"global", Value(rights)},
                   {"region", Value(rights)}, {"country", Value(rights)}});
  duvev_site::AddUser("chartreader", "Ch4rt-pass", {role}, "Charlie Reader");
  // The encoded address starts with ModulesURL, and what follows it is the page key. The test puts
  // that key into the query of the overview's address.
  return site.duvev->EncodeURL(kChartsApp, "overview").substr(site.duvev->ModulesURL.size());
}

class ChartsPageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A skip in SetUp also keeps the test body from running, so without Chromium neither the site
    // is started nor the data seeded.
    if (browser_driver::ChromiumPath().empty()) GTEST_SKIP() << "chromium is not installed";
    duvev_site::StartSite();
  }
};

// A JavaScript expression: the figures of the chart in the figure of that id, as drawn.
std::string ChartOf(const std::string& figure) {
  // The page records what it drew as JSON on the canvas, and d is the page's document inside a
  // step. The expression throws if the canvas is not there yet, so it may run only after the step
  // that waits for the charts.
  return "JSON.parse(d.querySelector('#" + figure + " canvas').getAttribute('data-chart'))";
}

// The test has two halves. First a list of JavaScript steps runs in the page and leaves its
// findings as data attributes on the body, which are read back from the dumped markup. Then the
// files that the page had the server make, the PDF and the workbook's picture, are examined on
// disk.
TEST_F(ChartsPageTest, OverviewChartsShowTheirRoutesFiguresAndThePdfShowsTheStatusColours) {
  // Static, so that repeating the test in one process does not insert the documents with fixed ids
  // a second time.
  static const std::string key = ChartsSeed();
  const int year = toolkit::Time::Now().Local().Civil().year;
  // In the scripts the year is needed both as a number, in the request bodies, and as a quoted
  // text, as the key into Radar and the value of the year field.
  const std::string y = std::to_string(year);
  // The comparisons run in the page: each chart's labels and series against the answer of its route.
  const std::string compare =
      "function same(a, b) { return JSON.stringify(a) === JSON.stringify(b); } "
      "function num(v) { return v === undefined || v === null ? 0 : Number(v); } "
      "var sum = w.__summary.Data, region = " + ChartOf("summary-region-chart") + ", country = " +
      ChartOf("summary-country-chart") + ", driver = " + ChartOf("summary-driver-chart") + "; "
      "var bad = []; "
      "function statusOk(chart, rows, what) { "
      "  if (!rows.length) bad.push(what + ' has no rows'); "
      "  if (!same(chart.labels, rows.map(function (r) { return r.Country; }))) bad.push(what + ' labels'); "
      "  [['Red', 'RED', 'red'], ['Amber', 'AMBER', 'amber'], ['Green', 'GREEN', 'green']].forEach(function (s, i) { "
      "    var series = chart.series[i]; "
      "    if (!series || series.status !== s[2] || !same(series.data, rows.map(function (r) { return num(r[s[1]]); }))) "
      "      bad.push(what + ' ' + s[0]); }); } "
      "statusOk(region, sum.NumberOfMetricRegion, 'regions'); statusOk(country, sum.NumberOfMetric, 'countries'); "
      "if (!same(driver.labels, sum.Summary.map(function (r) { return r.Name; })) || "
      "    !same(driver.series[0].data, sum.Summary.map(function (r) { return num(r.Metrics); })) || "
      "    !same(driver.series[1].data, sum.Summary.map(function (r) { return num(r.Initiatives); }))) bad.push('drivers'); "
      "var reds = sum.NumberOfMetricRegion.reduce(function (n, r) { return n + num(r.RED); }, 0); "
      "if (!reds) bad.push('no red region value'); "
      "var an = " + ChartOf("analysis-figure") + ", radar = w.__analysis.Data.Radar['" + y + "'] || []; "
      "if (!radar.length || !same(an.labels, radar.map(function (r) { return r.Name; })) || "
      "    !same(an.series[0].data, radar.map(function (r) { return num(r.Initiatives); }))) bad.push('driver analysis'); "
      "var cu = " + ChartOf("curtain-figure") + ", bm = w.__curtain.BMList || []; "
      "if (!bm.some(function (m) { return !m.NAActual; })) bad.push('no curtain figure'); "
      "if (!bm.length || !same(cu.labels, bm.map(function (m) { return m.DataPoint || m.Id; })) || "
      "    !same(cu.series[0].data, bm.map(function (m) { return m.NAActual ? null : Math.round(num(m.CurrentYTDValue)); }))) "
      "  bad.push('curtain chart'); "
      "d.body.setAttribute('data-chart-faults', bad.join('; ') || 'none'); ";
  // Waits for the loaded marks and for a recorded chart on all five canvases. The curtain chart is
  // tested for not being '0', so a missing mark passes there and the canvas condition decides.
  const std::string ready =
      "var s = d.getElementById('overview-summary'), a = d.getElementById('overview-analysis'); "
      "return s && s.getAttribute('data-loaded') === '1' && a.getAttribute('data-loaded') === '1' && "
      "d.getElementById('curtain-chart').getAttribute('data-loaded') !== '0' && "
      "d.querySelector('#summary-region-chart canvas[data-chart]') && d.querySelector('#summary-country-chart canvas[data-chart]') && "
      "d.querySelector('#summary-driver-chart canvas[data-chart]') && d.querySelector('#analysis-figure canvas[data-chart]') && "
      "d.querySelector('#curtain-figure canvas[data-chart]');";
  // Script text that defines the function outOfCard. It is pasted into the step that calls it,
  // since each step is a function of its own.
  const std::string outOfCard = site_common::kOutOfCard;
  // The answers arrive after the step has ended, so each is put on the window and the next step
  // waits for all three. The curtain request takes its filters from the page's own panel where
  // there is one, because the answer can match the drawn chart only if both used the same filters;
  // otherwise a body with all ten tags switched on is sent.
  const std::string ask =
      "var D = w.DuvEv, k = D.pageKey(); "
      "D.post('dashboard/getdata', {Key: k}).then(function (r) { w.__summary = r; }); "
      "D.post('overview/getanalysis', {Key: k, SCYear: [" + y + "], Status: [], Type: [], BusinessImpact: [], "
      "MetricImpact: [], Founded: [], InitiativeOrMetric: 'Initiative', Calendar: false}).then(function (r) { w.__analysis = r; }); "
      "var p = w.DuvEvInitiativePanel, b = p && p.body ? p.body() : {YtdComplete: true, Remaining: true}; "
      "if (!p) for (var t = 1; t <= 10; t++) b['Tag' + t] = true; "
      "b.Key = k; b.FirstCall = false; b.SCYear = " + y + "; b.Founded = ''; "
      "D.post('dashboard/getcurtainchartdata', b).then(function (r) { w.__curtain = r; });";
  // Each step waits for its condition and then acts, so the order matters. The year is set before
  // comparing, or the curtain chart could show another year than the answer. The region table is
  // opened before the PDF is saved, which puts "Hide the table" on screen at that moment. The
  // region chart is overwritten with a zero and then a 2 after the PDF and the workbook are made,
  // so those still hold the real figures.
  std::vector<std::string> steps = {
      "{what: 'the overview with its charts', wait: function (d, w) { " + ready + " }, "
      "act: function (d, w) { var c = d.getElementById('curtain-year'); if (c.value !== '" + y + "') { c.value = '" + y +
          "'; d.getElementById('curtain-show').click(); } " + ask + " }}",
      "{what: 'the routes answered', wait: function (d, w) { return w.__summary && w.__analysis && w.__curtain && "
      "d.getElementById('curtain-status').textContent === ''; }, "
      "act: function (d, w) { " + compare +
          // The table behind the region chart is hidden until its switch is pressed; the panel has one search box.
          "var t = d.getElementById('summary-regions'); d.body.setAttribute('data-table-before', t.hidden ? 'hidden' : 'shown'); "
          "d.querySelector('#summary-region-chart .chart-toggle').click(); "
          "d.body.setAttribute('data-search-boxes', String(d.querySelectorAll('#overview-summary input[type=search]').length)); "
          "d.body.setAttribute('data-page-width', String(d.documentElement.scrollWidth) + ' ' + String(w.innerWidth)); }}",
      "{what: 'the table shown', wait: function (d) { return !d.getElementById('summary-regions').hidden && "
      "d.querySelector('#summary-region-chart .chart-toggle').getAttribute('aria-expanded') === 'true'; }, "
      "act: function (d) { d.getElementById('summary-pdf').click(); }}",
      "{what: 'the PDF saved', wait: function (d) { var l = d.getElementById('summary-pdf-link'); "
      "return !l.hidden && d.getElementById('overview-summary').getAttribute('data-pdf-regions'); }, "
      "act: function (d) { "
      "d.body.setAttribute('data-pdf-file', d.getElementById('summary-pdf-link').getAttribute('href').split('/').pop()); "
      "d.getElementById('analysis-export').click(); }}",
      "{what: 'the chart workbook made', wait: function (d) { return !d.getElementById('analysis-export-link').hidden; }, "
      "act: function (d, w) { " + outOfCard + " d.body.setAttribute('data-out-of-card', outOfCard(d, w) || 'none'); "
      "w.DuvEvCharts.show('summary-region-chart', {title: 'Key metric status by major region', labels: ['EUR'], counts: true, "
      "datasets: [{label: 'Red', status: 'red', data: [0]}], table: 'summary-regions'}); }}",
      // A chart fed no figure other than zero says so in place of its axes; with figures it is drawn again.
      "{what: 'the chart without figures says so', wait: function (d, w) { var f = d.getElementById('summary-region-chart'); "
      "var note = f.querySelector('.chart-empty'), c = f.querySelector('canvas'); "
      "return note && !note.hidden && note.textContent === 'No figures yet' && !c.getClientRects().length && !w.Chart.getChart(c); }, "
      "act: function (d, w) { w.DuvEvCharts.show('summary-region-chart', {title: 'Key metric status by major region', labels: ['EUR'], "
      "counts: true, datasets: [{label: 'Red', status: 'red', data: [2]}], table: 'summary-regions'}); }}",
      "{what: 'with a figure the chart is drawn again', wait: function (d, w) { var f = d.getElementById('summary-region-chart'); "
      "var c = f.querySelector('canvas'); return f.querySelector('.chart-empty').hidden && c.getClientRects().length && w.Chart.getChart(c); }}",
  };
  // The key goes into a query string and is escaped so that its characters cannot be read as part
  // of the address.
  const std::string url = duvev_site::DriverURL("chartreader", "Ch4rt-pass",
                                                "/duv-ev/overview/default?key=" + wefta::PathEscape(key), steps, 20000);
  // The dumped markup is the only thing that comes back from the browser. That is why the steps
  // copy what they learn, such as the PDF's file name, into attributes.
  const std::string dom =
      browser_driver::RunChromium(url, "--dump-dom --window-size=" + std::to_string(kChartsWindow) + ",900");
  // Stops here if a step failed, since the attributes read below would then be missing and bury
  // the real cause under further failures.
  ASSERT_EQ(browser_driver::FailureOf(dom), "") << browser_driver::SeenMarkup(dom).substr(0, 6000);
  const std::string seen = browser_driver::SeenMarkup(dom);
  // Returns the first match in the markup. Quotes inside a value are written as entities there, so
  // reading up to the next quote gives the whole value, and "(absent)" tells a missing attribute
  // from an empty one.
  auto attribute = [&](const std::string& name) {
    std::smatch m;
    return std::regex_search(seen, m, std::regex(name + "=\"([^\"]*)\"")) ? m[1].str() : std::string("(absent)");
  };
  // The script compares labels and figures as JSON text, so order counts too: the status series
  // must come as red, amber, green. A missing count is taken as 0, curtain figures are rounded,
  // and a metric without an actual must be null in the chart.
  EXPECT_EQ(attribute("data-chart-faults"), "none");
  EXPECT_EQ(attribute("data-out-of-card"), "none") << "at 1,440 pixels";
  EXPECT_EQ(attribute("data-table-before"), "hidden");
  // Counts the search boxes of the whole summary panel, so one that each table brought along would
  // raise the number.
  EXPECT_EQ(attribute("data-search-boxes"), "1");
  {
    std::istringstream widths(attribute("data-page-width"));
    int page = 0, window = 0;
    // Reads a pair such as "1440 1440". If the attribute is missing, the text is not a number and
    // both stay 0, which the check of the window width catches; the comparison alone would pass
    // with 0 and 0.
    widths >> page >> window;
    EXPECT_GT(window, 0);
    EXPECT_LE(page, window) << "the overview is wider than the window";
  }

  // The PDF: a document on A4 pages whose texts are text (the panels' headings, the tables' countries),
  // with no button's words, the charts as pictures at print resolution (wider than 1,000 pixels), every
  // page rendered, and the statuses' red, amber and green of the charts on its pages.
  const std::string file = attribute("data-pdf-file");
  // The page gives the link's last path part, and the file is looked up in the site's working
  // folder instead of being downloaded.
  const fs::path pdf = fs::path(duvev_site::StartSite().workdir) / "apps/duv-ev/assets/download" / file;
  ASSERT_TRUE(fs::exists(pdf)) << pdf;
  const site_common::PdfReading read = site_common::ReadPdf(pdf, duvev_site::StartSite().root + "/pdf-page");
  // A reading without pages would satisfy the comparisons of page counts below with 0 equal to 0.
  ASSERT_GT(read.Pages, 0);
  size_t a4 = 0;
  // Counts the A4 marks in the PDF's information, one for each page of that size. Stepping on by
  // one after a hit keeps find from returning the same place again. With three pages, two marks
  // mean that one page has another size.
  for (size_t at = 0; (at = read.Info.find("(A4)", at)) != std::string::npos; ++at) ++a4;
  EXPECT_EQ(a4, static_cast<size_t>(read.Pages)) << read.Info;
  // These can be found only if they were written as text; words inside a chart's picture are not
  // in the extracted text.
  for (const char* t : {"Scorecard summary", "The year at a glance", "Latest period by country", "France", "Japan",
                        "Key metric status by major region", "Growth"})
    EXPECT_NE(read.Text.find(t), std::string::npos) << t << "\n" << read.Text.substr(0, 4000);
  // Both wordings of the switch are looked for, since one table was open and the others may have
  // been closed when the PDF was made.
  for (const char* t : {"Show the table", "Hide the table", "Save as PDF"})
    EXPECT_EQ(read.Text.find(t), std::string::npos) << t << "\n" << read.Text.substr(0, 4000);
  {
    std::string list;
    // Lists the pictures embedded in the PDF, one line each. The quotes keep a path with spaces
    // together as one argument.
    FILE* p = ::popen(("pdfimages -list '" + pdf.string() + "'").c_str(), "r");
    ASSERT_NE(p, nullptr);
    char buf[4096];
    // The buffer has no end mark, so exactly the n bytes read are appended; a read of 0 ends the
    // loop.
    for (size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) list.append(buf, n);
    ::pclose(p);
    std::istringstream lines(list);
    std::string line;
    int wide = 0;
    while (std::getline(lines, line)) {
      std::istringstream cols(line);
      int page = 0, num = 0, width = 0;
      std::string type;
      // The heading and the dashed line do not start with a number and fall out here. Asking for
      // the type "image" leaves out masks, which are listed on lines of their own and would count
      // a transparent picture twice.
      if (cols >> page >> num >> type >> width && type == "image" && width > 1000) ++wide;
    }
    // The summary panel has three charts, by region, by country and by driver, and each should be
    // there as a wide picture.
    EXPECT_GE(wide, 3) << list;
  }
  // Makes sure that the loop below sees every page, so a page that could not be rendered is not
  // passed over.
  ASSERT_EQ(read.Rendered.size(), static_cast<size_t>(read.Pages));
  size_t red = 0, amber = 0, green = 0;
  for (const auto& page : read.Rendered) {
    // The colour given does not matter here: the inked pixels are what is read, to show that the
    // page is not blank.
    EXPECT_GT(site_common::CountPixels(page, 0, 0, 0).Inked, 0u) << page;
    // Summed over all pages, because the test does not depend on which page a chart lands on.
    red += site_common::CountPixels(page, 0xc6, 0x28, 0x28, 16).Matching;
    amber += site_common::CountPixels(page, 0xf0, 0xa2, 0x02, 16).Matching;
    green += site_common::CountPixels(page, 0x2e, 0x7d, 0x32, 16).Matching;
  }
  // A threshold above a handful of pixels asks for coloured areas of the charts rather than stray
  // dots.
  EXPECT_GT(red, 50u);
  EXPECT_GT(amber, 50u);
  EXPECT_GT(green, 50u);
  // The chart workbook's picture is the driver analysis's chart: its bars in the first colour of the palette.
  {
    const fs::path images = fs::path(duvev_site::StartSite().workdir) / "apps/duv-ev/assets/download/image";
    std::string png;
    for (const auto& e : fs::directory_iterator(images)) {
      if (!e.is_regular_file()) continue;  // the folder of the files' owner records
      std::ifstream in(e.path(), std::ios::binary);
      // Each file replaces the one before, so the picture checked is the last one the folder
      // lists. The check counts on the export's picture being the one left in it.
      png.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    auto [picture, err] = toolkit::DecodeImage(png);
    ASSERT_FALSE(err) << err.Text();
    long bars = 0;
    // Each pixel takes four bytes, of which the fourth is not looked at. A match may be off by up
    // to 15 in each colour: red 0 to 15, green 99 to 129, blue 163 to 193, which allows for
    // smoothed edges.
    for (size_t i = 0; i + 3 < picture.Pixels.size(); i += 4)
      if (std::abs(picture.Pixels[i] - 0x00) < 16 && std::abs(picture.Pixels[i + 1] - 0x72) < 16 &&
          std::abs(picture.Pixels[i + 2] - 0xb2) < 16)
        ++bars;
    // The bars have to cover more than one hundredth of the picture: at 800 by 400 that is more
    // than 3,200 pixels. The width is widened before multiplying so that the product is computed
    // as a long.
    EXPECT_GT(bars, static_cast<long>(picture.Width) * picture.Height / 100) << picture.Width << "x" << picture.Height;
  }
}

}  // namespace
