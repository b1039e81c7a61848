// rud-ev's country analysis page in a real browser: the seeded administrator signs in through the
// portal and opens /rud-ev/countryanalysis/default; the metric list comes from the page's own route, the
// metric picker names each metric (its data point, else its description; the description and code where
// the pointer rests), the chosen month goes out as "March-2017" (the only form the route reads), each breakdown shows its rows
// with the metric's two decimals and the ratios in per cent, and a month whose targets are not available
// shows "N/A" for every figure that depends on them, never "0.0%".
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "browser_driver/browser_driver.h"
#include "dalven/query.h"
#include "rudev_site/site_fixture.h"
#include "toolkit/m.h"
#include "toolkit/object_id.h"
#include "toolkit/time.h"

namespace {

using toolkit::List;
using toolkit::M;
using toolkit::Value;

// The stored number that stands for a figure that is not available. April's bank record holds it
// as its target, and the page must show "N/A" there instead of this number.
constexpr double kMarker = 130895111188.0;

void Write(const dalven::ConnectionPtr& conn, const std::string& table, const M& doc) {
  auto q = conn->NewQuery()->From(table)->Insert();
  ASSERT_FALSE(q->Exec(M{{"data", Value(doc)}})) << table;
  q->Close();
}

// The rank and the date both come from monthNumber, so March gives 201703 and 15 March 2017, but
// the month text is passed separately and has to name the same month. The metric is fixed to BRW
// and the remaining budget to 20; with a target of 0 or the marker the ratios need other
// expectations.
M Figures(const std::string& major, const std::string& month, int monthNumber, double target, double actual,
          const std::string& rag) {
  return M{{"_id", Value(toolkit::ObjectId::New())},
           {"bmid", Value(std::string("BRW"))},
           {"majorregion", Value(major)},
           {"shortperiodstring", Value(month)},
           {"shortperiodnumber", Value(int64_t{201700 + monthNumber})},
           {"target", Value(target)},
           {"actualytd", Value(actual)},
           {"remainingbudget", Value(20.0)},
           {"rag", Value(rag)},
           {"period", Value(toolkit::Time::Date(2017, monthNumber, 15))}};
}

class AnalysisPageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The skip returns from SetUp before the site is started, and the test body is then not run,
    // so a machine without the browser reports a skipped test and not a failed one.
    if (browser_driver::ChromiumPath().empty()) GTEST_SKIP() << "chromium is not installed";
    rudev_site::StartSite();
  }
};

// The text of the row's cell (0 the name, then status, target, actual, achievement, gap, ...).
const char* kCells =
    "function cells(d, name) { var r = d.querySelector('#analysis-rows tr[data-name=\"' + name + '\"]');"
    " return r ? Array.prototype.map.call(r.children, function (c) { return c.textContent; }) : null; }"
    " function names(d) { return Array.prototype.map.call(d.querySelectorAll('#analysis-rows tr[data-name]'),"
    " function (r) { return r.getAttribute('data-name'); }).sort().join(','); }";

// Builds the script of a step's action: it fills the three fields and then clicks, in that order,
// because the click sends what the fields hold. The metric is not touched, so the one chosen in
// the first step stays. Both arguments are pasted into single-quoted script strings as they are
// and must not contain a quote. An empty breakdown asks for the bank's row.
std::string Show(const std::string& month, const std::string& breakdown) {
  return "d.getElementById('analysis-month').value = '" + month + "'; d.getElementById('analysis-year').value = '2017';"
         " d.getElementById('analysis-breakdown').value = '" + breakdown + "'; d.getElementById('analysis-show').click();";
}

TEST_F(AnalysisPageTest, EachBreakdownShowsItsRowsAndMissingTargetsShowNA) {
  rudev_site::Site& site = rudev_site::StartSite();
  // The administrator signs in with this password in the browser, so an empty one ends the test
  // here with a clear cause instead of a failed wait later. The records are written before the
  // browser starts, since the page reads its metric list on loading.
  ASSERT_FALSE(site.adminPassword.empty());
  // The region master is the fresh store's: ASIA (Singapore, Malaysia, Hong Kong), AME (Kenya, United Arab
  // Emirates) and GLOBAL, whose one record names itself and so gives no country row.
  Write(site.app, "BusinessDriverL1",
        M{{"_id", Value(int32_t{7})},
          {"seq", Value(int64_t{1})},
          {"name", Value(std::string("Growth"))},
          {"businessmetric", Value(List{Value(M{{"id", Value(std::string("BRW"))},
                                                {"DataPoint", Value(std::string("Retail deposits"))},
                                                {"description", Value(std::string("Deposits growth"))},
                                                {"DecimalFormat", Value(std::string("0.00"))},
                                                {"valuetype", Value(int64_t{1})},
                                                {"orderindex", Value(int64_t{1})}}),
                                        // A metric without a name is named by its description.
                                        Value(M{{"id", Value(std::string("BRX"))},
                                                {"description", Value(std::string("Loans growth"))},
                                                {"valuetype", Value(int64_t{1})},
                                                {"orderindex", Value(int64_t{2})}})})}});
  // The figures are chosen to give distinct texts: the bank's 150 / 200 shows as 75.0% with a gap
  // of -25.0%, ASIA's 80 / 100 has a gap of -20.0%, and AME's 20 / 100 shows as 20.0%. A row with
  // another row's figures is therefore noticed.
  Write(site.app, "BusinessMetricsAnalysis", Figures("GLOBAL", "Mar-2017", 3, 200, 150, "Amber"));
  Write(site.app, "BusinessMetricsAnalysis", Figures("ASIA", "Mar-2017", 3, 100, 80, "Green"));
  Write(site.app, "BusinessMetricsAnalysis", Figures("AME", "Mar-2017", 3, 100, 20, "Red"));
  // Counted as an ordinary number, this target would make the achievement 50 / kMarker, which
  // rounds to "0.0%". The April step therefore looks for "N/A" in the dependent cells and also for
  // the absence of "0.0%", while the actual still shows as 50.00.
  Write(site.app, "BusinessMetricsAnalysis", Figures("GLOBAL", "Apr-2017", 4, kMarker, 50, "Red"));

  // A std::string, because the steps join it to literals with +, and two character pointers cannot
  // be added. Each wait that reads table cells gets its own copy of the helper functions inside
  // its body.
  const std::string cells = kCells;
  // Each step waits until its condition holds and then acts, and that action brings about what the
  // next step waits for, so the order cannot be changed. The conditions test the row names or
  // "data-period" before the cells: the previous view may still be on the page, and cells() gives
  // null for a row that is not there. The last step has no action.
  const std::vector<std::string> steps = {
      "{what: 'the page with its title and the metric list read', wait: function (d) {"
      " var f = d.getElementById('analysis-form'); return d.title === 'Country Analysis \\u2013 Retail Banking' && f &&"
      " f.hasAttribute('data-metrics') && Array.prototype.some.call(d.getElementById('analysis-metric').options,"
      " function (o) { return o.value === 'BRW' && o.textContent === 'Retail deposits' && o.title === 'Deposits growth (BRW)'; }) &&"
      " Array.prototype.some.call(d.getElementById('analysis-metric').options,"
      " function (o) { return o.value === 'BRX' && o.textContent === 'Loans growth' && o.title === 'Loans growth (BRX)'; }); },"
      " act: function (d) { d.getElementById('analysis-metric').value = 'BRW'; " + Show("March", "") + " }}",
      "{what: 'the bank row of March posted as March-2017', wait: function (d) { " + cells +
          " var f = d.getElementById('analysis-form'), c = cells(d, 'GLOBAL');"
          " return f.hasAttribute('data-analysed') && f.getAttribute('data-period') === 'March-2017' && names(d) === 'GLOBAL' &&"
          " c[1] === 'Amber' && c[2] === '200.00' && c[3] === '150.00' && c[4] === '75.0%' && c[5] === '-25.0%' &&"
          " d.getElementById('analysis-chart').hasAttribute('data-drawn'); },"
          " act: function (d) { " + Show("March", "region") + " }}",
      "{what: 'one row per major region', wait: function (d) { " + cells +
          " var c = cells(d, 'AME'); return names(d) === 'AME,ASIA,GLOBAL' && c[2] === '100.00' && c[4] === '20.0%' &&"
          " cells(d, 'ASIA')[5] === '-20.0%' && cells(d, 'GLOBAL')[2] === '200.00'; },"
          " act: function (d) { " + Show("March", "country") + " }}",
      "{what: 'one row per country with its major region figures', wait: function (d) { " + cells +
          " return names(d) === 'Hong Kong,Kenya,Malaysia,Singapore,United Arab Emirates' && cells(d, 'Singapore')[3] === '80.00' &&"
          " cells(d, 'Hong Kong')[3] === '80.00' && cells(d, 'Kenya')[3] === '20.00'; },"
          " act: function (d) { " + Show("April", "") + " }}",
      "{what: 'a marker target shows N/A, never 0.0%', wait: function (d) { " + cells +
          " var c = cells(d, 'GLOBAL'); if (!c || d.getElementById('analysis-form').getAttribute('data-period') !== 'April-2017') return false;"
          " return c[2] === 'N/A' && c[3] === '50.00' && c[4] === 'N/A' && c[5] === 'N/A' && c[6] === 'N/A' && c[7] === 'N/A' &&"
          " c[8] === 'N/A' && c.indexOf('0.0%') < 0; },"
          " act: function (d) { " + Show("May", "") + " }}",
      "{what: 'a month without figures says so', wait: function (d) {"
      " return d.getElementById('analysis-form').getAttribute('data-period') === 'May-2017' &&"
      " d.getElementById('analysis-rows').textContent.indexOf('No analysed figures') >= 0 &&"
      " d.getElementById('analysis-status').textContent === 'No analysed figures for May 2017: they come from the analysis"
      " tools outside this application.' && d.getElementById('analysis-source').textContent.indexOf('outside this application') > 0; },"
      " act: function (d) { d.getElementById('analysis-metric').value = ''; d.getElementById('analysis-show').click(); }}",
      "{what: 'the metric is asked for at its field', wait: function (d) {"
      " var e = d.getElementById('analysis-metric-error'); return !e.hidden && e.textContent === 'Choose a business metric.'; }}",
  };
  const std::string dom = rudev_site::RunDriver("admin", site.adminPassword, "/rud-ev/countryanalysis/default", steps, 20000);
  const std::string seen = browser_driver::SeenMarkup(dom);
  // An empty text means that all steps passed. On failure the message shows the markup from the
  // page's own element onwards; std::min is needed because find gives npos when that element is
  // missing, and substr throws on a start beyond the end.
  ASSERT_EQ(browser_driver::FailureOf(dom), "") << seen.substr(std::min(seen.size(), seen.find("countryanalysis-page")), 6000);
}

}  // namespace
