// The metric validation page's workbook export in a real browser: the seeded administrator opens one key
// metric's staged values and saves them three times, as year-to-date values, as budgets and as status
// colours; each workbook arrives in the download folder with the figures of its mode, comes over HTTP
// with the login and not without it.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "apps/web-cb/models/scorecard.h"
#include "browser_driver/browser_driver.h"
#include "dalven/query.h"
#include "http_client/http_client.h"
#include "toolkit/m.h"
#include "webcb_site/site_fixture.h"
#include "workbook_check/workbook_check.h"

namespace {

namespace fs = std::filesystem;
using toolkit::M;
using toolkit::Value;

// Part of the name of the category table, here cb_2115_BusinessDriverL1. The test clears that
// table and leaves its seed behind, so no other test in the process should depend on this year.
constexpr int kYear = 2115;

class StagingExportPageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // GTEST_SKIP returns from SetUp, so without a browser the site is not started on this test's
    // account.
    if (browser_driver::ChromiumPath().empty()) GTEST_SKIP() << "chromium is not installed";
    REQUIRE_OPENPYXL();
    webcb_site::StartSite();
  }
};

// The attribute the driver left on its own page.
std::string Kept(const std::string& dom, const std::string& name) {
  // Including the equals sign and quote makes the match exact at the end: data-values does not
  // match data-values-status.
  const std::string marker = name + "=\"";
  const size_t at = dom.find(marker);
  if (at == std::string::npos) return "";
  // The length is the closing quote's position less the value's start. With data-values=" (13
  // characters) found at 10 and the closing quote at 30, the value starts at 23 and has 7
  // characters.
  return dom.substr(at + marker.size(), dom.find('"', at + marker.size()) - at - marker.size());
}

TEST_F(StagingExportPageTest, TheAdministratorSavesAKeyMetricsStagedValuesInEachMode) {
  webcb_site::Site& site = webcb_site::StartSite();
  ASSERT_FALSE(site.adminPassword.empty());
  // Has to come before the ClearTable below, or it would remember an empty table. As a local it
  // restores the rows at the end of the test, also when an ASSERT returns early.
  webcb_site::KeptTable staged("BusinessMetricsDataTemp");
  const std::string table = "cb_" + std::to_string(kYear) + "_BusinessDriverL1";
  webcb_site::ClearTable(site.app, table);
  webcb_site::ClearTable(site.app, "BusinessMetricsDataTemp");
  webcb::BusinessMetric metric;
  // The staged rows below carry the same id in BMId, and the browser steps find the metric's table
  // row by it.
  metric.Id = "BMX1";
  metric.DataPoint = "Exported deposits";
  metric.MetricType = "NUMERIC";
  metric.DecimalFormat = "1";
  webcb::BusinessDriverL1Model category;
  category.Id = 73;
  category.Idx = "C73";
  category.Name = "Export category";
  category.Seq = 1;
  category.BusinessMetric = webcb::NullableList<webcb::BusinessMetric>::Empty();
  category.BusinessMetric.push_back(metric);
  webcb_site::SaveRecord(site.app, table, Value(&category));
  const char* rags[] = {"red", "amber", "green"};
  // One row per month, with figures that tell the modes apart: month 2 gets an actual of 20, a
  // budget of 21 and "amber". No budget equals an actual, so a workbook saved in the wrong mode
  // fails the cell checks.
  for (int month = 1; month <= 3; ++month) {
    webcb::BusinessMetricsDataTempModel row = webcb::NewBusinessMetricsDataTempModel();
    row.BMId = "BMX1";
    row.BusinessMetric = "Exported deposits";
    row.Period = toolkit::Time::Date(kYear, month, 1);
    row.Year = kYear;
    row.Country = row.CountryCode = row.MajorRegion = "GLOBAL";
    row.ActualYTD = 10 * month;
    row.Budget = 10 * month + 1;
    row.Baseline = 5;
    row.Target = 50;
    row.FullYearForecast = 48;
    row.RAG = rags[month - 1];
    webcb_site::SaveRecord(site.app, "BusinessMetricsDataTemp", Value(&row));
  }

  const std::string y = std::to_string(kYear);
  // Chooses the mode, saves, and waits for a workbook other than the last one; keeps its name and the
  // status of its download with the login.
  auto exportIn = [](const std::string& option, const std::string& keep, const std::string& previous) {
    // Waits until the name last exported is the one recorded for the previous mode, so a new save
    // can't overtake the recording of the last. That name isn't known when this string is built,
    // so the script reads it from the driver page's body at run time; for the first mode it
    // expects no name at all.
    return "{what: 'the workbook of mode " + keep + "', wait: function (d, w) { var b = d.getElementById('staging-export');"
           " var prev = " + (previous.empty() ? std::string("''") : "w.parent.document.body.getAttribute('" + previous + "')") + ";"
           " return b && !b.hidden && b.parentNode.id === 'sa-actions' && (b.getAttribute('data-exported') || '') === prev; },"
           " act: function (d) { d.getElementById('se-option').value = '" + option + "'; d.getElementById('se-export').click(); }}";
  };
  auto record = [](const std::string& keep) {
    // The success message and link of the previous save may still be showing, so the wait also
    // demands a name different from data-last. Results go on the parent's body because that outer
    // page is the one dumped. The fetch finishes later, after the step has ended, and leaves its
    // status in a second attribute.
    return "{what: 'the name of " + keep + "', wait: function (d, w) { var b = d.getElementById('staging-export');"
           " var s = d.getElementById('se-status'), a = d.getElementById('se-link');"
           " return s.className.indexOf('ok') >= 0 && !a.hidden && b.getAttribute('data-exported') &&"
           " b.getAttribute('data-exported') !== (w.parent.document.body.getAttribute('data-last') || '') &&"
           " a.getAttribute('href').indexOf('/web-cb/static/download/') === 0; },"
           " act: function (d, w) { var name = d.getElementById('staging-export').getAttribute('data-exported');"
           " w.parent.document.body.setAttribute('" + keep + "', name); w.parent.document.body.setAttribute('data-last', name);"
           " w.fetch(d.getElementById('se-link').href, {credentials: 'same-origin'}).then(function (r) {"
           " w.parent.document.body.setAttribute('" + keep + "-status', String(r.status)); }); }}";
  };
  // Each export names the attribute that the record step before it wrote, which chains the three
  // modes in order. The closing step waits for all three fetch statuses; without it the page could
  // be dumped before the last one arrived.
  std::vector<std::string> steps = {
      "{what: 'the validation page', wait: function (d, w) { return w.location.pathname === '/web-cb/stagingarea/default' &&"
      " d.getElementById('staging-area').getAttribute('data-loaded') === '1' && d.getElementById('staging-export'); },"
      " act: function (d) { d.getElementById('sa-year').value = '" + y + "'; d.getElementById('sa-from').value = '" + y + "-01';"
      " d.getElementById('sa-to').value = '" + y + "-03'; d.getElementById('sa-show').click(); }}",
      "{what: 'the key metric', wait: function (d) { return d.querySelector('#sa-metric-body tr[data-bmid=\"BMX1\"] .sa-open'); },"
      " act: function (d) { d.querySelector('#sa-metric-body tr[data-bmid=\"BMX1\"] .sa-open').click(); }}",
      "{what: 'the staged values', wait: function (d) { return d.getElementById('staging-area').getAttribute('data-grid') === 'BMX1'; }}",
      exportIn("", "data-values", ""),
      record("data-values"),
      exportIn("Budget", "data-budgets", "data-values"),
      record("data-budgets"),
      exportIn("RAG", "data-status", "data-budgets"),
      record("data-status"),
      "{what: 'the three downloads with the login', wait: function (d, w) { var b = w.parent.document.body;"
      " return b.getAttribute('data-values-status') && b.getAttribute('data-budgets-status') && b.getAttribute('data-status-status'); }}",
  };
  std::string dom = webcb_site::RunDriver("admin", site.adminPassword, "/web-cb/stagingarea/default", steps, 30000);
  // Checked first, because after a failed step the attributes read below may be absent and would
  // only give confusing follow-on errors.
  ASSERT_EQ(browser_driver::FailureOf(dom), "") << browser_driver::SeenMarkup(dom).substr(0, 6000);

  fs::path folder = fs::path(site.webcb->DownloadPath);
  // The configured download path is relative to the site's working folder, so it is joined to that
  // before looking for files.
  if (folder.is_relative()) folder = fs::path(site.workdir) / folder;
  // Searching from the end finds the colon before the port; the first colon in base belongs to
  // "http:".
  const int port = std::stoi(site.base.substr(site.base.rfind(':') + 1));
  struct Mode {
    const char* keep;
    std::vector<std::string> march;  // C3 to E3: the months of the GLOBAL line
    std::string fill;                // of C3; "" for none
  };
  // The expected cells follow from the seeds: 10 times the month, then the same plus 1. In the
  // status mode the cells hold no text and the status shows as a fill; C3 is January, seeded
  // "red".
  const std::vector<Mode> modes{{"data-values", {"10", "20", "30"}, ""},
                                {"data-budgets", {"11", "21", "31"}, ""},
                                {"data-status", {"", "", ""}, "F74E4E"}};
  std::vector<std::string> names;
  for (const Mode& m : modes) {
    const std::string name = Kept(dom, m.keep);
    // rfind with position 0 tests only the start of the name. A missing attribute comes back from
    // Kept as "" and fails here.
    ASSERT_EQ(name.rfind("stagingarea_", 0), 0u) << m.keep << ": " << name;
    names.push_back(name);
    EXPECT_EQ(Kept(dom, std::string(m.keep) + "-status"), "200") << m.keep;
    ASSERT_TRUE(fs::exists(folder / name)) << name;
    const auto sheets = workbook_check::ReadWorkbook((folder / name).string());
    ASSERT_EQ(sheets.size(), 1u);
    const auto& s = sheets[0];
    // Months run across from column C, so C1 and E1 confirm both ends of the chosen range, January
    // to March.
    EXPECT_EQ(s.At("C1"), "Jan-" + std::to_string(kYear)) << m.keep;
    EXPECT_EQ(s.At("E1"), "Mar-" + std::to_string(kYear)) << m.keep;
    EXPECT_EQ(s.At("A2"), "Exported deposits") << m.keep;
    EXPECT_EQ(s.At("A3"), "GLOBAL") << m.keep;
    EXPECT_TRUE(s.bold.at("A3")) << m.keep;
    // Builds the cell name from the index: 0 gives C3 and 2 gives E3.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(s.At(std::string(1, char('C' + i)) + "3"), m.march[i]) << m.keep << " " << i;
    // A cell without a fill has no entry in the map, so the count comes first; at() would throw
    // for it.
    EXPECT_EQ(s.fills.count("C3") ? s.fills.at("C3").color : "", m.fill) << m.keep;
    // Without the login the file is not served.
    http_test_client::Browser stranger;
    std::string path = "/web-cb/static/download/";
    for (char c : name) path += c == ' ' ? std::string("%20") : std::string(1, c);  // names of a clash: " (2)"
    // The file was just seen on disk and the signed-in browser got 200 for it, so a 404 here comes
    // from the missing login and not from a missing file.
    const auto a = http_test_client::Exchange(stranger, port, "GET", path, "");
    EXPECT_EQ(a.status, 404) << name;
    // Removed only after the request above, which would otherwise get its 404 for the wrong
    // reason.
    fs::remove(folder / name);
  }
  // Each save must produce its own file, even when saves follow closely; a repeated name would
  // mean a later workbook had taken an earlier one's place.
  EXPECT_NE(names[0], names[1]);
  EXPECT_NE(names[1], names[2]);
}

}  // namespace
