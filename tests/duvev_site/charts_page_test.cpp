// The overview's charts in headless Chromium: each chart carries the figures its route answers (the test
// asks the route itself from the page and compares), its table is one click away, the page stays within a
// 1,440-pixel window, and "Save as PDF" gives a page whose picture shows the statuses in their colours
// where the page's picture placed them (the PDF read back with pdftoppm), and the chart workbook's picture
// is the driver analysis's chart.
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

const std::string kChartsApp = "5a1b0000000000000000c4a7";
constexpr int kChartsWindow = 1440;

void ChartsInsert(const dalven::ConnectionPtr& conn, const std::string& table, const M& doc) {
  auto q = conn->NewQuery()->From(table)->Insert();
  ASSERT_FALSE(q->Exec(M{{"data", Value(doc)}}));
  q->Close();
}

// An application of this year with two drivers and their key metrics, three countries of two major
// regions with red, amber and green values of the latest month, initiatives, and a reader of the overview.
std::string ChartsSeed() {
  duvev_site::Site& site = duvev_site::StartSite();
  const int year = toolkit::Time::Now().Local().Civil().year;
  const std::string y = std::to_string(year);
  toolkit::ObjectId appID;
  EXPECT_TRUE(toolkit::ObjectId::FromHex(kChartsApp, &appID));
  ChartsInsert(site.app, "ss_application",
               M{{"_id", Value(appID)}, {"name", "Charted bank"},
                 {"configsummaryfields", Value(List{Value(M{{"_id", "CF8"}, {"value", "manual"}})})}});
  auto metric = [](const std::string& id, const std::string& heading, const std::string& driver) {
    return Value(M{{"id", id}, {"DataPoint", heading}, {"DecimalFormat", "0"}, {"MetricType", "NUMERIC"},
                   {"bdid", driver}, {"valuetype", 1}, {"metricdirection", 1}});
  };
  const std::string drivers = site.duvev->SCTableNameNoKey(year, kChartsApp, "BusinessDriverL1");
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
  const toolkit::Time month = toolkit::Time::Date(year, 3, 1);
  struct V {
    const char* country;
    const char* major;
    const char* bm;
    const char* rag;
  } seeds[] = {{"France", "EUR", "BM1", "red"},   {"France", "EUR", "BM2", "red"},   {"France", "EUR", "BM3", "green"},
               {"Spain", "EUR", "BM1", "amber"},  {"Spain", "EUR", "BM2", "green"},  {"Japan", "ASA", "BM1", "green"},
               {"EUR", "EUR", "BM1", "red"},      {"EUR", "EUR", "BM2", "amber"},    {"ASA", "ASA", "BM1", "green"},
               {"GLOBAL", "GLOBAL", "BM1", "amber"}};
  for (const auto& s : seeds)
    ChartsInsert(site.app, values,
                 M{{"_id", Value(toolkit::ObjectId::New())}, {"country", s.country}, {"majorregion", s.major},
                   {"bmid", s.bm}, {"rag", s.rag}, {"period", Value(month)}, {"year", year}, {"actualytd", 42.0},
                   {"budget", 40.0}, {"target", 60.0}, {"baseline", 30.0}, {"naactual", false}, {"nabudget", false},
                   {"nabaseline", false}, {"natarget", false}});
  ChartsInsert(site.app, site.duvev->AppTableNameNoKey(kChartsApp, "ScorecardPeriod"),
               M{{"_id", y + "|GLOBAL|BM1"}, {"year", year}, {"country", "GLOBAL"}, {"bmid", "BM1"}, {"period", Value(month)},
                 {"actual_data", Value(List{Value(M{{"periodstr", "Feb"}, {"value", 40}}),
                                            Value(M{{"periodstr", "Mar"}, {"value", 42}})})}});
  const std::string initiatives = site.duvev->AppTableNameNoKey(kChartsApp, "Initiative");
  int n = 0;
  for (const auto& [category, driver] : std::vector<std::pair<std::string, std::string>>{
           {"C1", "D1"}, {"C1", "D1"}, {"C1", "D1"}, {"C2", "D2"}}) {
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
    auto q = site.acl->NewQuery()->From("acl_groups")->Where(dalven::Eq("_id", role))->Update();
    EXPECT_FALSE(q->Exec(M{{"data", Value(M{{"applications", Value(List{Value("duv-ev#" + kChartsApp)})}})}}));
    q->Close();
  }
  M rights{{"create", false}, {"read", true}, {"update", false}, {"delete", false}, {"owned", false}};
  for (const char* access : {"INITIATIVE", "OVERVIEW", "SCORECARD"})
    ChartsInsert(site.acl, "acl_accessibility",
                 M{{"_id", role + "#" + access}, {"roleid", role}, {"accessid", "SS_APP_" + kChartsApp + "_" + access},
                   {"parentid", ""}, {"islandingpage", false}, {"index", int64_t{0}}, {"global", Value(rights)},
                   {"region", Value(rights)}, {"country", Value(rights)}});
  duvev_site::AddUser("chartreader", "Ch4rt-pass", {role}, "Charlie Reader");
  return site.duvev->EncodeURL(kChartsApp, "overview").substr(site.duvev->ModulesURL.size());
}

// A picture read from a binary PPM file (P6, 8 bits).
struct Picture {
  int width = 0, height = 0;
  std::string rgb;
  // The mean colour of the box.
  void Mean(int x0, int y0, int x1, int y1, double* r, double* g, double* b) const {
    double sr = 0, sg = 0, sb = 0;
    long n = 0;
    for (int y = std::max(0, y0); y < std::min(height, y1); ++y)
      for (int x = std::max(0, x0); x < std::min(width, x1); ++x) {
        const size_t at = (static_cast<size_t>(y) * width + x) * 3;
        sr += static_cast<unsigned char>(rgb[at]);
        sg += static_cast<unsigned char>(rgb[at + 1]);
        sb += static_cast<unsigned char>(rgb[at + 2]);
        ++n;
      }
    *r = n ? sr / n : 0;
    *g = n ? sg / n : 0;
    *b = n ? sb / n : 0;
  }
  // The share of the box's pixels that are coloured (not grey, white or black).
  double Coloured(int x0, int y0, int x1, int y1) const {
    long n = 0, coloured = 0;
    for (int y = std::max(0, y0); y < std::min(height, y1); ++y)
      for (int x = std::max(0, x0); x < std::min(width, x1); ++x) {
        const size_t at = (static_cast<size_t>(y) * width + x) * 3;
        const int r = static_cast<unsigned char>(rgb[at]), g = static_cast<unsigned char>(rgb[at + 1]),
                  b = static_cast<unsigned char>(rgb[at + 2]);
        if (std::max({r, g, b}) - std::min({r, g, b}) > 60) ++coloured;
        ++n;
      }
    return n ? static_cast<double>(coloured) / n : 0;
  }
};

bool ReadPpm(const std::string& path, Picture* p) {
  std::ifstream in(path, std::ios::binary);
  std::string magic;
  int maxValue = 0;
  in >> magic >> p->width >> p->height >> maxValue;
  if (!in || magic != "P6" || maxValue != 255) return false;
  in.get();
  p->rgb.assign(static_cast<size_t>(p->width) * p->height * 3, '\0');
  in.read(p->rgb.data(), static_cast<std::streamsize>(p->rgb.size()));
  return static_cast<size_t>(in.gcount()) == p->rgb.size();
}

class ChartsPageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (browser_driver::ChromiumPath().empty()) GTEST_SKIP() << "chromium is not installed";
    duvev_site::StartSite();
  }
};

// A JavaScript expression: the figures of the chart in the figure of that id, as drawn.
std::string ChartOf(const std::string& figure) {
  return "JSON.parse(d.querySelector('#" + figure + " canvas').getAttribute('data-chart'))";
}

TEST_F(ChartsPageTest, OverviewChartsShowTheirRoutesFiguresAndThePdfShowsTheStatusColours) {
  static const std::string key = ChartsSeed();
  const int year = toolkit::Time::Now().Local().Civil().year;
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
  const std::string ready =
      "var s = d.getElementById('overview-summary'), a = d.getElementById('overview-analysis'); "
      "return s && s.getAttribute('data-loaded') === '1' && a.getAttribute('data-loaded') === '1' && "
      "d.getElementById('curtain-chart').getAttribute('data-loaded') !== '0' && "
      "d.querySelector('#summary-region-chart canvas[data-chart]') && d.querySelector('#summary-country-chart canvas[data-chart]') && "
      "d.querySelector('#summary-driver-chart canvas[data-chart]') && d.querySelector('#analysis-figure canvas[data-chart]') && "
      "d.querySelector('#curtain-figure canvas[data-chart]');";
  const std::string ask =
      "var D = w.DuvEv, k = D.pageKey(); "
      "D.post('dashboard/getdata', {Key: k}).then(function (r) { w.__summary = r; }); "
      "D.post('overview/getanalysis', {Key: k, SCYear: [" + y + "], Status: [], Type: [], BusinessImpact: [], "
      "MetricImpact: [], Founded: [], InitiativeOrMetric: 'Initiative', Calendar: false}).then(function (r) { w.__analysis = r; }); "
      "var p = w.DuvEvInitiativePanel, b = p && p.body ? p.body() : {YtdComplete: true, Remaining: true}; "
      "if (!p) for (var t = 1; t <= 10; t++) b['Tag' + t] = true; "
      "b.Key = k; b.FirstCall = false; b.SCYear = " + y + "; b.Founded = ''; "
      "D.post('dashboard/getcurtainchartdata', b).then(function (r) { w.__curtain = r; });";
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
      "act: function (d) { var r = JSON.parse(d.getElementById('overview-summary').getAttribute('data-pdf-regions')); "
      "var parts = [r.width, r.height].join(',') + ';' + r.regions.map(function (x) { "
      "  return [x.kind, x.status || '-', Math.round(x.x), Math.round(x.y), Math.round(x.w), Math.round(x.h)].join(','); }).join(';'); "
      "d.body.setAttribute('data-pdf-layout', parts); "
      "d.body.setAttribute('data-pdf-file', d.getElementById('summary-pdf-link').getAttribute('href').split('/').pop()); "
      "d.getElementById('analysis-export').click(); }}",
      "{what: 'the chart workbook made', wait: function (d) { return !d.getElementById('analysis-export-link').hidden; }}",
  };
  const std::string url = duvev_site::DriverURL("chartreader", "Ch4rt-pass",
                                                "/duv-ev/overview/default?key=" + wefta::PathEscape(key), steps, 20000);
  const std::string dom =
      browser_driver::RunChromium(url, "--dump-dom --window-size=" + std::to_string(kChartsWindow) + ",900");
  ASSERT_EQ(browser_driver::FailureOf(dom), "") << browser_driver::SeenMarkup(dom).substr(0, 6000);
  const std::string seen = browser_driver::SeenMarkup(dom);
  auto attribute = [&](const std::string& name) {
    std::smatch m;
    return std::regex_search(seen, m, std::regex(name + "=\"([^\"]*)\"")) ? m[1].str() : std::string("(absent)");
  };
  EXPECT_EQ(attribute("data-chart-faults"), "none");
  EXPECT_EQ(attribute("data-table-before"), "hidden");
  EXPECT_EQ(attribute("data-search-boxes"), "1");
  {
    std::istringstream widths(attribute("data-page-width"));
    int page = 0, window = 0;
    widths >> page >> window;
    EXPECT_GT(window, 0);
    EXPECT_LE(page, window) << "the overview is wider than the window";
  }

  // The PDF's page at 40 dots per inch: the picture lies 50 mm from the left and 4 mm from the top, 314.85
  // mm wide; each status cell of the picture is read back in its colour.
  const std::string file = attribute("data-pdf-file");
  const fs::path pdf = fs::path(duvev_site::StartSite().workdir) / "apps/duv-ev/assets/download" / file;
  ASSERT_TRUE(fs::exists(pdf)) << pdf;
  const fs::path out = fs::path(duvev_site::StartSite().root) / "pdf-page";
  const std::string command = "pdftoppm -r 40 -singlefile '" + pdf.string() + "' '" + out.string() + "'";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  Picture page;
  ASSERT_TRUE(ReadPpm(out.string() + ".ppm", &page));
  const double dpmm = 40 / 25.4;
  EXPECT_NEAR(page.width, 420 * dpmm, 2);
  EXPECT_NEAR(page.height, 594 * dpmm, 2);

  std::vector<std::string> parts;
  {
    std::stringstream ss(attribute("data-pdf-layout"));
    std::string part;
    while (std::getline(ss, part, ';')) parts.push_back(part);
  }
  ASSERT_GT(parts.size(), 2u);
  int canvasW = 0, canvasH = 0;
  ASSERT_EQ(std::sscanf(parts[0].c_str(), "%d,%d", &canvasW, &canvasH), 2);
  EXPECT_NEAR(static_cast<double>(canvasH) / canvasW, 594.0 / 420.0, 0.002) << "the picture has the A2 page's proportions";
  const double scale = 314.85 * dpmm / canvasW, left = 50 * dpmm, top = 4 * dpmm;
  int checked[3] = {0, 0, 0}, charts = 0;
  for (size_t i = 1; i < parts.size(); ++i) {
    char kind[16] = {0}, status[16] = {0};
    int x = 0, yy = 0, w = 0, h = 0;
    std::string line = parts[i];
    for (char& c : line)
      if (c == ',') c = ' ';
    if (std::sscanf(line.c_str(), "%15s %15s %d %d %d %d", kind, status, &x, &yy, &w, &h) != 6) continue;
    // The middle of the box on the rendered page, away from its text and rules.
    const int x0 = static_cast<int>(left + (x + w * 0.70) * scale), x1 = static_cast<int>(left + (x + w * 0.95) * scale);
    const int y0 = static_cast<int>(top + (yy + h * 0.15) * scale), y1 = static_cast<int>(top + (yy + h * 0.85) * scale);
    double r = 0, g = 0, b = 0;
    if (std::string(kind) == "chart") {
      // A chart is drawn, not left blank: its bars and lines colour part of its box.
      EXPECT_GT(page.Coloured(static_cast<int>(left + x * scale), static_cast<int>(top + yy * scale),
                              static_cast<int>(left + (x + w) * scale), static_cast<int>(top + (yy + h) * scale)),
                0.005)
          << parts[i];
      ++charts;
      continue;
    }
    if (x1 <= x0 || y1 <= y0) continue;
    page.Mean(x0, y0, x1, y1, &r, &g, &b);
    const std::string s = status;
    if (s == "red") {
      EXPECT_GT(r, g + 50) << parts[i] << " " << r << "," << g << "," << b;
      EXPECT_GT(r, b + 50) << parts[i];
      ++checked[0];
    } else if (s == "amber") {
      EXPECT_GT(r, 150) << parts[i] << " " << r << "," << g << "," << b;
      EXPECT_GT(g, b + 60) << parts[i];
      EXPECT_GT(r, g) << parts[i];
      ++checked[1];
    } else if (s == "green") {
      EXPECT_GT(g, r + 25) << parts[i] << " " << r << "," << g << "," << b;
      EXPECT_GT(g, b + 15) << parts[i];
      ++checked[2];
    }
  }
  EXPECT_GT(checked[0], 0);
  EXPECT_GT(checked[1], 0);
  EXPECT_GT(checked[2], 0);
  EXPECT_GE(charts, 3);
  // The chart workbook's picture is the driver analysis's chart: its bars in the first colour of the palette.
  {
    const fs::path images = fs::path(duvev_site::StartSite().workdir) / "apps/duv-ev/assets/download/image";
    std::string png;
    for (const auto& e : fs::directory_iterator(images)) {
      if (!e.is_regular_file()) continue;  // the folder of the files' owner records
      std::ifstream in(e.path(), std::ios::binary);
      png.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    auto [picture, err] = toolkit::DecodeImage(png);
    ASSERT_FALSE(err) << err.Text();
    long bars = 0;
    for (size_t i = 0; i + 3 < picture.Pixels.size(); i += 4)
      if (std::abs(picture.Pixels[i] - 0x00) < 16 && std::abs(picture.Pixels[i + 1] - 0x72) < 16 &&
          std::abs(picture.Pixels[i + 2] - 0xb2) < 16)
        ++bars;
    EXPECT_GT(bars, static_cast<long>(picture.Width) * picture.Height / 100) << picture.Width << "x" << picture.Height;
  }
  // Outside the picture the page is blank.
  double r = 0, g = 0, b = 0;
  page.Mean(0, 0, static_cast<int>(left) - 2, page.height, &r, &g, &b);
  EXPECT_GT(std::min({r, g, b}), 250);
}

}  // namespace
