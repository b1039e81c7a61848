// rud-ev's metric-analysis page in a real browser: the seeded administrator signs in through the portal,
// the page fills its metric, region and country pickers from the lookup lists, draws the bubbles of a
// published fixture for one month (four countries, Exits among them) and for a monthly range (Exits left
// out), each bubble in its colour on the canvas, with the bubbles' figures in the table a click away;
// a month with nothing published shows the message and no chart; without the chart library the page
// draws the bubbles itself. At 1,440 pixels the chart stays within its card, its caption below it. The
// chart library must be served and no script error may occur.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "browser_driver/browser_driver.h"
#include "dalven/query.h"
#include "rudev_site/site_fixture.h"
#include "site_common/site_common.h"
#include "toolkit/m.h"
#include "toolkit/object_id.h"

namespace {

using toolkit::List;
using toolkit::M;
using toolkit::Value;

void Write(const dalven::ConnectionPtr& conn, const std::string& table, const M& doc) {
  auto q = conn->NewQuery()->From(table)->Insert();
  ASSERT_FALSE(q->Exec(M{{"data", Value(doc)}})) << table;
  q->Close();
}

// A published value as publishing writes it into the live collection.
M Published(const std::string& bm, const std::string& code, const std::string& country, const std::string& major,
            int64_t period, double actual) {
  return M{{"_id", Value(toolkit::ObjectId::New())}, {"keyid", Value(bm + "|" + code + "|" + std::to_string(period))},
           {"bmid", Value(bm)}, {"countrycode", Value(code)}, {"country", Value(country)},
           {"majorregion", Value(major)}, {"region", Value(major)}, {"year", Value(period / 100)},
           {"month", Value(period % 100)}, {"shortperiodnumber", Value(period)}, {"fx", Value(std::string("constant"))},
           {"actual", Value(actual)}, {"budget", Value(0.0)}, {"forecast", Value(0.0)}};
}

class MetricAnalysisPageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (browser_driver::ChromiumPath().empty()) GTEST_SKIP() << "chromium is not installed";
    rudev_site::StartSite();
  }
};

TEST_F(MetricAnalysisPageTest, TheBubblesOfAMonthAndOfAMonthlyRangeAreDrawnWithTheirFigures) {
  rudev_site::Site& site = rudev_site::StartSite();
  ASSERT_FALSE(site.adminPassword.empty());
  struct Place {
    const char *code, *name, *major;
  };
  for (const Place& p : {Place{"BU", "Bubbleland", "ASA"}, Place{"FZ", "Fizzland", "ASA"}, Place{"KR", "Krona", "AME"},
                         Place{"XT", "Exitland", "Exits"}})
    Write(site.app, "Region", M{{"_id", Value(toolkit::ObjectId::New())}, {"CountryCode", Value(std::string(p.code))},
                               {"Country", Value(std::string(p.name))}, {"Major_Region", Value(std::string(p.major))},
                               {"Region", Value(std::string(p.major))}});
  List metrics;
  for (const char* id : {"BUBX", "BUBY", "BUBS"})
    metrics.push_back(Value(M{{"id", Value(std::string(id))}, {"description", Value(std::string("Metric ") + id)},
                              {"DataPoint", Value(std::string("Name ") + id)},
                              {"DecimalFormat", Value(std::string("0.00"))}, {"orderindex", Value(int64_t{1})}}));
  Write(site.app, "BusinessDriverL1", M{{"_id", Value(int64_t{9101})}, {"seq", Value(int64_t{9101})},
                                        {"name", Value(std::string("Bubbles"))}, {"businessmetric", Value(metrics)}});
  // March 2016: three metrics for Bubbleland, Krona and Exitland, the horizontal one only for Fizzland.
  for (const auto& [code, name, major, x, y, s] :
       {std::tuple{"BU", "Bubbleland", "ASA", 10.0, 7.0, 3.0}, std::tuple{"KR", "Krona", "AME", 5.0, 2.0, 1.0},
        std::tuple{"XT", "Exitland", "Exits", 8.0, 1.0, 1.0}}) {
    Write(site.app, "BusinessMetricsData", Published("BUBX", code, name, major, 201603, x));
    Write(site.app, "BusinessMetricsData", Published("BUBY", code, name, major, 201603, y));
    Write(site.app, "BusinessMetricsData", Published("BUBS", code, name, major, 201603, s));
  }
  Write(site.app, "BusinessMetricsData", Published("BUBX", "FZ", "Fizzland", "ASA", 201603, 4.0));

  const std::string near = rudev_site::kCanvasNear, outOfCard = site_common::kOutOfCard;
  // Pixels of the first two colours of the page's palette on the chart.
  const std::string coloured = near + " var c = d.getElementById('ma-chart');"
                               " return near(c, '#1f4e9c') > 100 && near(c, '#009e73') > 100;";
  const std::string groups =
      "function groups(d) { return Array.prototype.map.call(d.querySelectorAll('#ma-rows tr'), function (r) {"
      " return r.getAttribute('data-group'); }).sort().join(','); }";
  const std::string choose =
      "function choose(d, mode) { d.getElementById('ma-x').value = 'BUBX'; d.getElementById('ma-y').value = 'BUBY';"
      " d.getElementById('ma-size').value = 'BUBS'; d.getElementById('ma-fx').value = 'constant';"
      " var m = d.getElementById('ma-mode'); m.value = mode; m.dispatchEvent(new Event('change'));"
      " d.getElementById('ma-form').removeAttribute('data-answered'); }";
  const std::vector<std::string> steps = {
      "{what: 'the chart library served and the lookup lists read', wait: function (d, w) {"
      " if (!w.__errors) { w.__errors = []; w.addEventListener('error', function (e) { w.__errors.push(String(e.message)); });"
      " var ce = w.console.error; w.console.error = function () { w.__errors.push(Array.prototype.join.call(arguments, ' ')); ce.apply(w.console, arguments); }; }"
      " return !!w.Chart && d.getElementById('ma-form').hasAttribute('data-ready') &&"
      " d.querySelector('#ma-x option[value=\"BUBS\"]') && d.querySelector('#ma-countries option[value=\"XT\"]') &&"
      " d.querySelector('#ma-regions option[value=\"AME\"]') && d.title === 'Metric Analysis \\u2013 Retail Banking'; },"
      " act: function (d) { " + choose + " choose(d, 'single'); d.getElementById('ma-period').value = '3';"
      " d.getElementById('ma-year').value = '2016'; d.getElementById('ma-show').click(); }}",
      // Fizzland has no value of two of the metrics: no bubble (a missing value is no 0), listed with "–".
      "{what: 'the month drawn: three bubbles in colour', wait: function (d) { var c = d.getElementById('ma-chart');"
      " if (!d.getElementById('ma-form').hasAttribute('data-answered') || c.getAttribute('data-drawn') !== '3') return false;"
      " if (d.getElementById('ma-status').textContent !== '3 bubbles for Mar 2016.') throw new Error(d.getElementById('ma-status').textContent); " +
          coloured + " }, act: function (d, w) { " + outOfCard + " w.parent.document.body.setAttribute('data-out-of-card', outOfCard(d, w) || 'none');"
      " d.getElementById('ma-toggle').click(); }}",
      "{what: 'the table with one row per country and its figures', wait: function (d) { " + groups +
          " if (d.getElementById('ma-table-wrap').hidden || groups(d) !== 'Bubbleland,Exitland,Fizzland,Krona') return false;"
          " var r = d.querySelector('#ma-rows tr[data-group=\"Bubbleland\"]').cells, f = d.querySelector('#ma-rows tr[data-group=\"Fizzland\"]').cells;"
          " return r[1].textContent === '10.00' && r[2].textContent === '7.00' && r[3].textContent === '3.00' &&"
          " f[1].textContent === '4.00' && f[2].textContent === '\\u2013' && f[3].textContent === '\\u2013' &&"
          " d.getElementById('ma-head-x').textContent === 'Name BUBX' &&"
          " d.querySelector('#ma-x option[value=BUBX]').textContent === 'Name BUBX' &&"
          " d.querySelector('#ma-x option[value=BUBX]').title === 'Metric BUBX (BUBX)'; },"
      " act: function (d) { d.getElementById('ma-form').removeAttribute('data-answered'); d.getElementById('ma-period').value = '1';"
      " d.getElementById('ma-show').click(); }}",
      "{what: 'a month with nothing published shows the message, not an empty chart', wait: function (d) {"
      " var e = d.getElementById('ma-empty'); return d.getElementById('ma-form').hasAttribute('data-answered') && !e.hidden &&"
      " e.textContent.indexOf('Nothing is published for Jan 2016') === 0 && d.getElementById('ma-figure').hidden; },"
      " act: function (d) { " + choose + " choose(d, 'Monthly'); d.getElementById('ma-from').value = '2016';"
      " d.getElementById('ma-to').value = '2016'; d.getElementById('ma-show').click(); }}",
      "{what: 'the range: twelve months, March shown with its two bubbles without Exits, Fizzland listed', wait: function (d) { " + groups +
          " var c = d.getElementById('ma-chart'), p = d.getElementById('ma-shown');"
          " if (!d.getElementById('ma-form').hasAttribute('data-answered') || p.options.length !== 12 || p.value !== '201603' ||"
          " c.getAttribute('data-drawn') !== '2' || groups(d) !== 'Bubbleland,Fizzland,Krona') return false; " + coloured + " },"
      " act: function (d, w) { w.Chart = undefined; " + choose + " choose(d, 'single'); d.getElementById('ma-period').value = '3';"
      " d.getElementById('ma-year').value = '2016'; d.getElementById('ma-show').click(); }}",
      "{what: 'without the chart library the page draws the bubbles itself', wait: function (d) {"
      " var c = d.getElementById('ma-chart'); if (!d.getElementById('ma-form').hasAttribute('data-answered') ||"
      " c.getAttribute('data-drawn') !== '3') return false; " + coloured + " }}",
      "{what: 'no script error on the way', wait: function (d, w) { if (w.__errors.length) d.body.setAttribute('data-errors', w.__errors.join(' | '));"
      " return w.__errors.length === 0; }}",
  };
  // At a 1,440-pixel window, where the chart stays within its card and its caption below it.
  const std::string dom = browser_driver::RunChromium(
      rudev_site::DriverURL("admin", site.adminPassword, "/rud-ev/metricanalysis/default", steps, 20000),
      "--dump-dom --window-size=1440,900");
  ASSERT_EQ(browser_driver::FailureOf(dom), "") << browser_driver::SeenMarkup(dom).substr(0, 6000);
  EXPECT_EQ(browser_driver::BodyAttribute(dom, "data-out-of-card"), "none");
}

}  // namespace
