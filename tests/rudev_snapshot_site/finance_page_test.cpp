// rud-ev's country snapshot finance sections in a real browser: the seeded administrator opens the
// country snapshot over seeded value rows and sees the financial table and the finance grid for the
// whole bank, their figures the stored rows' sums with thousands separators and variances in %, a metric
// without a budget showing "N/A" for its variances, and then the same for one major region with its top
// countries as columns; the grid fits the browser's window.
#include <gtest/gtest.h>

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

// Inserts doc as one row of table, handed to the insert under the key "data". Exec's result tests
// false when the insert worked, so a true one is reported with the table's name. The function has
// to be void because ASSERT_FALSE leaves it with a bare return; on a failed insert Close is
// therefore not reached, and the test is already marked as failed.
void Store(const dalven::ConnectionPtr& conn, const std::string& table, const M& doc) {
  auto q = conn->NewQuery()->From(table)->Insert();
  ASSERT_FALSE(q->Exec(M{{"data", Value(doc)}})) << table;
  q->Close();
}

// Builds the figures of one metric for one geography code and period. A period is the year times
// 100 plus a number within the year, so dividing by 100 gives the year field: 202517 / 100 is
// 2025. The fx is the same in each row and has to match the "constant" in the data-loaded keys the
// steps wait for. A budget of 0 counts as no budget when a variance is shown.
M Value_(const std::string& bmid, const std::string& code, int64_t period, double actual, double budget,
         double forecast = 0) {
  return M{{"bmid", Value(bmid)},         {"countrycode", Value(code)},  {"fx", Value(std::string("constant"))},
           {"year", Value(period / 100)}, {"shortperiodnumber", Value(period)}, {"actual", Value(actual)},
           {"budget", Value(budget)},     {"forecast", Value(forecast)}};
}

// Builds one entry for a driver's businessmetric list; its id is what the figure rows carry as
// bmid. The shown flag decides whether the metric gets a row at all, and decimals sets how its
// figures are printed: "1" turns 5000.4 into 5,000.4, with one decimal and the separator.
M Metric(const std::string& id, const std::string& name, bool shown, const std::string& decimals = "#,##0") {
  return M{{"id", Value(id)}, {"DataPoint", Value(name)}, {"DecimalFormat", Value(decimals)},
           {"valuetype", Value(int64_t{1})}, {"isshowoncs", Value(shown)}};
}

class FinancePageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // GTEST_SKIP returns from SetUp, so without Chromium no site is started here, and gtest does
    // not run the test body after a skipped SetUp.
    if (browser_driver::ChromiumPath().empty()) GTEST_SKIP() << "chromium is not installed";
    rudev_site::StartSite();
  }
};

TEST_F(FinancePageTest, TheFinancialTableAndTheGridShowTheStoredSumsForTheBankAndForARegion) {
  rudev_site::Site& site = rudev_site::StartSite();
  ASSERT_FALSE(site.adminPassword.empty());
  // The rows are stored under the current year because the first step waits for that year without
  // choosing one on the page; a fixed year would stop matching when the calendar moves on.
  const int64_t y = toolkit::Time::Now().Year();
  const auto p = [&](int64_t year, int64_t period) { return year * 100 + period; };
  // Both countries share a major region and are marked IsTop, which gives each a column of its own
  // in the region's grid. The codes FI and EE tie them to the figure rows below. The grid's total
  // column is headed by the Region name, Nordics, while the selection uses the Major_Region value,
  // NORDIC.
  for (const auto& [country, code] : std::vector<std::pair<std::string, std::string>>{{"Finland", "FI"}, {"Estonia", "EE"}})
    Store(site.app, "Region", M{{"_id", Value(toolkit::ObjectId::New())}, {"Major_Region", Value(std::string("NORDIC"))},
                               {"Region", Value(std::string("Nordics"))}, {"Country", Value(country)},
                               {"CountryCode", Value(code)}, {"IsTop", Value(true)}});
  Store(site.app, "BusinessDriverL1",
        M{{"_id", Value(int64_t{9101})}, {"name", Value(std::string("Finance page"))}, {"seq", Value(int64_t{91})},
          {"businessmetric", Value(List{Value(Metric("FM1", "Net revenue", true)), Value(Metric("FM2", "Cards issued", true, "1")),
                                        Value(Metric("FM3", "Hidden metric", false))})}});
  // Worked figures for FM1 over the whole bank: the table's variance is (1,234,567 - 1,000,000) /
  // 1,000,000 = 23.5%, from this year's number 17. The grid's variance comes from last year's
  // number 17 instead: (110 - 100) / 100 = 10.0%. The full-year budget of 3,000,000 is the budget
  // of number 18, and the last actual of 100,000 is from month 3. FM2 has a zero budget and no
  // number 18, hence its N/A cells.
  for (const M& r : {Value_("FM1", "GLOBAL", p(y, 17), 1234567, 1000000, 2000000), Value_("FM1", "GLOBAL", p(y, 3), 100000, 0),
                     Value_("FM1", "GLOBAL", p(y, 18), 0, 3000000), Value_("FM1", "GLOBAL", p(y - 1, 17), 110, 100),
                     Value_("FM2", "GLOBAL", p(y, 17), 5000.4, 0), Value_("FM3", "GLOBAL", p(y, 17), 1, 1),
                     Value_("FM1", "FI", p(y, 17), 600000, 500000), Value_("FM1", "EE", p(y, 17), 400000, 0),
                     Value_("FM1", "FI", p(y, 18), 0, 800000), Value_("FM1", "FI", p(y - 1, 17), 90, 100),
                     Value_("FM1", "EE", p(y - 1, 17), 50, 50)})
    Store(site.app, "BusinessMetricsData", r);

  // The finance element's data-loaded holds year, fx, major region and country joined by bars.
  // Waiting for the exact text keeps the later steps from reading figures of an earlier selection.
  const std::string year = std::to_string(y);
  // Gives the text of one cell, found by table id, metric and column key. A missing cell gives
  // null, which equals none of the expected strings, so a row not drawn yet makes the step's
  // condition false instead of raising a script error.
  const std::string cellOf =
      "function cellOf(d, table, bmid, key) { var c = d.querySelector('#' + table + ' tr[data-bmid=\"' + bmid + '\"] td[data-key=\"' + key + '\"]');"
      " return c ? c.textContent : null; }";
  // The steps run in order: the window check also selects NORDIC and presses show, and the steps
  // after it rely on that. Region figures are sums over Finland and Estonia: actual 600,000 +
  // 400,000 against budget 500,000 + 0 gives 100.0%, and last year 90 + 50 against 100 + 100 - 50
  // = 150 gives -6.7%. The keys ending in GCNA and AME then carry Finland (90 against 100, -10.0%)
  // and Estonia (50 against 50, 0.0%). The one pixel added to clientWidth allows for rounding of
  // widths.
  const std::vector<std::string> steps = {
      "{what: 'the finance sections of the whole bank loaded', wait: function (d) { var f = d.getElementById('finance');"
      " return f && f.getAttribute('data-loaded') === '" + year + "|constant|GLOBAL|GLOBAL'; }}",
      "{what: 'the financial table with separators, the variance in % and N/A without a budget', wait: function (d) { " + cellOf +
          " return cellOf(d, 'financial-table', 'FM1', 'ytdactual') === '1,234,567' && cellOf(d, 'financial-table', 'FM1', 'ytdbudget') === '1,000,000' &&"
          " cellOf(d, 'financial-table', 'FM1', 'ytdforecast') === '2,000,000' && cellOf(d, 'financial-table', 'FM1', 'variance') === '23.5%' &&"
          " cellOf(d, 'financial-table', 'FM1', 'lastactualvalue') === '100,000' && cellOf(d, 'financial-table', 'FM2', 'variance') === 'N/A' &&"
          " !d.querySelector('#financial-table tr[data-bmid=\"FM3\"]'); }}",
      "{what: 'the bank grid with its columns and the previous year variance', wait: function (d) { " + cellOf +
          " var heads = Array.prototype.map.call(d.querySelectorAll('#finance-grid-head th'), function (t) { return t.textContent; }).join('|');"
          " return heads === 'Metric|YTD actual|FY budget|RB Total variance|GCNA ex CF variance|ASA variance|AME variance' &&"
          " cellOf(d, 'finance-grid', 'FM1', 'CurrentYTDValue') === '1,234,567' && cellOf(d, 'finance-grid', 'FM1', 'TargetValue') === '3,000,000' &&"
          " cellOf(d, 'finance-grid', 'FM1', 'YTDvsBudgetRBPercent') === '10.0%' && cellOf(d, 'finance-grid', 'FM2', 'YTDvsBudgetRBPercent') === 'N/A' &&"
          " cellOf(d, 'finance-grid', 'FM2', 'TargetValue') === 'N/A' &&"
          // Both tables at the metric's decimals.
          " cellOf(d, 'financial-table', 'FM2', 'ytdactual') === '5,000.4' && cellOf(d, 'finance-grid', 'FM2', 'CurrentYTDValue') === '5,000.4'; }}",
      "{what: 'the grid fits the window', wait: function (d) { var t = d.getElementById('finance-grid');"
      " return t.scrollWidth <= t.closest('.table-wrap').clientWidth + 1; },"
      " act: function (d) { var r = d.getElementById('finance-region'); r.value = 'NORDIC'; r.dispatchEvent(new Event('change'));"
      " d.getElementById('finance-show').click(); }}",
      "{what: 'the region sections loaded', wait: function (d) {"
      " return d.getElementById('finance').getAttribute('data-loaded') === '" + year + "|constant|NORDIC|GLOBAL'; }}",
      "{what: 'the region figures and its top countries as columns', wait: function (d) { " + cellOf +
          " var heads = Array.prototype.map.call(d.querySelectorAll('#finance-grid-head th'), function (t) { return t.textContent; }).join('|');"
          " return heads === 'Metric|YTD actual|FY budget|Nordics Total variance|Finland variance|Estonia variance' &&"
          " cellOf(d, 'financial-table', 'FM1', 'ytdactual') === '1,000,000' && cellOf(d, 'financial-table', 'FM1', 'variance') === '100.0%' &&"
          " cellOf(d, 'finance-grid', 'FM1', 'CurrentYTDValue') === '1,000,000' && cellOf(d, 'finance-grid', 'FM1', 'TargetValue') === '800,000' &&"
          " cellOf(d, 'finance-grid', 'FM1', 'YTDvsBudgetRBPercent') === '-6.7%' && cellOf(d, 'finance-grid', 'FM1', 'YTDvsBudgetGCNA') === '-10.0%' &&"
          " cellOf(d, 'finance-grid', 'FM1', 'YTDvsBudgetAME') === '0.0%'; }}",
  };
  const std::string dom = rudev_site::RunDriver("admin", site.adminPassword, "/rud-ev/countrysnapshot/default", steps, 20000);
  // An empty string from FailureOf means that the steps passed; otherwise the start of the markup
  // the browser saw is printed, cut to 6000 characters to keep the log readable.
  ASSERT_EQ(browser_driver::FailureOf(dom), "") << browser_driver::SeenMarkup(dom).substr(0, 6000);
}

}  // namespace
