// The scorecard tab's region columns of the whole bank: a column whose code holds a row of the key metric
// shows its better/worse, a column whose code holds none, or only a total summed from no row, shows
// "N/A" rather than a figure of 0 that nothing gave.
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

using toolkit::M;
using toolkit::Value;

void StoreColumnsRow(const dalven::ConnectionPtr& conn, const std::string& table, const M& doc) {
  auto q = conn->NewQuery()->From(table)->Insert();
  ASSERT_FALSE(q->Exec(M{{"data", Value(doc)}})) << table;
  q->Close();
}

TEST(ScorecardColumns, ARegionColumnWithoutARowOfTheMetricShowsNoFigure) {
  if (browser_driver::ChromiumPath().empty()) GTEST_SKIP() << "chromium is not installed";
  rudev_site::Site& site = rudev_site::StartSite();
  const int64_t year = toolkit::Time::Now().UTC().Year();
  StoreColumnsRow(site.app, "BusinessDriverL1",
                  M{{"_id", 772}, {"idx", "SC772"}, {"name", "Columns"}, {"seq", int64_t{10}},
                    {"businessmetric", Value(toolkit::List{Value(M{{"id", "COL72"}, {"DataPoint", "Deposits by region"},
                                                                   {"MetricType", "$"}, {"DecimalFormat", "1"},
                                                                   {"valuetype", 1}, {"type", "period"}, {"orderindex", 1}})})}});
  // The whole bank's and AME's year to date as given; GCNA's a total of no row; ASA ex THPH none at all.
  const auto row = [&](const std::string& code, double actual, double budget, const toolkit::List& scenarios) {
    M doc{{"_id", Value(toolkit::ObjectId::New())}, {"bmid", "COL72"}, {"countrycode", Value(code)}, {"country", Value(code)},
          {"fx", "constant"}, {"year", Value(year)}, {"shortperiodnumber", Value(year * 100 + 17)},
          {"actual", actual}, {"budget", budget}, {"forecast", 0.0}};
    if (!scenarios.empty()) doc.Set("scenarios", Value(scenarios));
    StoreColumnsRow(site.app, "BusinessMetricsData", doc);
  };
  row("GLOBAL", 110.5, 100, {Value("Actual"), Value("Budget")});
  row("AME", 30.25, 20, {});
  row("GCNA ex CF", 0, 0, {Value("None")});
  const std::vector<std::string> steps = {
      "{what: 'the scorecard tab', wait: function (d) { return d.getElementById('tab-scorecard'); },"
      " act: function (d) { d.getElementById('tab-scorecard').click(); }}",
      "{what: 'the region columns', wait: function (d) { var b = d.getElementById('sc-grid-box');"
      " var r = d.querySelector('#sc-body tr[data-metric=COL72]'); if (!b.hasAttribute('data-loaded') || !r) return false;"
      " var heads = Array.prototype.map.call(d.querySelectorAll('#sc-head th'), function (th) { return th.textContent; });"
      " var got = ['YTD RB Total', 'GCNA ex CF B/(W)', 'ASA ex THPH B/(W)', 'AME B/(W)'].map(function (t) {"
      "  var i = heads.indexOf(t); return i < 0 ? '(no column ' + t + ')' : r.cells[i].textContent; }).join(' | ');"
      " if (got !== '110.5 | N/A | N/A | 10.3') throw new Error('the row shows ' + got); return true; }}",
  };
  const std::string dom = rudev_site::RunDriver("admin", site.adminPassword, "/rud-ev/dashboard/default", steps, 20000);
  const std::string seen = browser_driver::SeenMarkup(dom);
  const size_t grid = seen.find("id=\"sc-grid-box\"");
  ASSERT_EQ(browser_driver::FailureOf(dom), "") << seen.substr(grid == std::string::npos ? 0 : grid, 4000);
}

}  // namespace
