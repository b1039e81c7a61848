// The scorecard tab keeps each key metric's own decimals: the grid's data gives every metric the decimals
// "0", so the tab takes them from the stored definitions. A percentage with two decimals shows its year to
// date with two, and saving the category's key metrics on the tab stores its decimals unchanged.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "browser_driver/browser_driver.h"
#include "dalven/filter.h"
#include "dalven/query.h"
#include "rudev_site/site_fixture.h"
#include "toolkit/m.h"
#include "toolkit/object_id.h"
#include "toolkit/time.h"

namespace {

using toolkit::M;
using toolkit::Value;

// Inserts one record. The function returns void because ASSERT_FALSE leaves it with a plain
// return; the table's name in the message tells which of the seeds failed.
void StoreDecimalsRow(const dalven::ConnectionPtr& conn, const std::string& table, const M& doc) {
  auto q = conn->NewQuery()->From(table)->Insert();
  ASSERT_FALSE(q->Exec(M{{"data", Value(doc)}})) << table;
  q->Close();
}

// Follows the decimals through three places: the figure in the grid, the field in the editor, and
// the stored definition after a save that changed nothing.
TEST(ScorecardDecimals, TheTabShowsAndKeepsEachMetricsDecimals) {
  if (browser_driver::ChromiumPath().empty()) GTEST_SKIP() << "chromium is not installed";
  rudev_site::Site& site = rudev_site::StartSite();
  const int64_t year = toolkit::Time::Now().UTC().Year();
  // The id 771 is what the category list of the editor uses as the option's value, and "DEC71"
  // finds the metric's row in the grid and in the editor.
  StoreDecimalsRow(site.app, "BusinessDriverL1",
                   M{{"_id", 771}, {"idx", "SC771"}, {"name", "Decimals"}, {"seq", int64_t{9}},
                     {"businessmetric", Value(toolkit::List{Value(M{{"id", "DEC71"}, {"DataPoint", "Share online"},
                                                                    {"MetricType", "%"}, {"DecimalFormat", "2"},
                                                                    {"valuetype", 1}, {"type", "period"}, {"orderindex", 1}})})}});
  // The period is year * 100 plus a number: in 2025 these are 202503 for March and 202517 for the
  // year to date. The actual 58.456 is chosen for its third decimal: two decimals show "58.46 %",
  // none would show "58 %".
  for (int64_t period : {year * 100 + 3, year * 100 + 17})
    StoreDecimalsRow(site.app, "BusinessMetricsData",
                     M{{"_id", Value(toolkit::ObjectId::New())}, {"bmid", "DEC71"}, {"countrycode", "GLOBAL"}, {"country", "GLOBAL"},
                       {"fx", "constant"}, {"year", Value(year)}, {"shortperiodnumber", Value(period)},
                       {"actual", 58.456}, {"budget", 50.0}, {"forecast", 0.0}});
  // The waits return false while the page is still loading but throw once the value is there and
  // wrong, so a failure names the value seen instead of just running out of time. The save is
  // clicked without an edit: the decimals stored afterwards are those the editor had loaded.
  const std::vector<std::string> steps = {
      "{what: 'the scorecard tab', wait: function (d) { return d.getElementById('tab-scorecard'); },"
      " act: function (d) { d.getElementById('tab-scorecard').click(); }}",
      "{what: 'the year to date with two decimals', wait: function (d) { var b = d.getElementById('sc-grid-box');"
      " var r = d.querySelector('#sc-body tr[data-metric=DEC71]'); if (!b.hasAttribute('data-loaded') || !r) return false;"
      " if (r.cells[3].textContent !== '58.46 %') throw new Error('the year to date shows ' + r.cells[3].textContent); return true; },"
      " act: function (d) { var c = d.getElementById('bm-category'); c.value = '771'; c.dispatchEvent(new Event('change')); }}",
      "{what: 'the definition with its decimals', wait: function (d) {"
      " var i = d.querySelector('#bm-rows tr[data-definition=DEC71] [data-k=DecimalFormat]'); if (!i) return false;"
      " if (i.value !== '2') throw new Error('the editor shows the decimals ' + i.value); return true; },"
      " act: function (d) { d.getElementById('bm-save').click(); }}",
      // (Another test's category may name a summary driver that does not exist: the save says so.)
      "{what: 'saved', wait: function (d) { var s = d.getElementById('bm-status');"
      " return !s.hidden && /^The key metrics are saved/.test(s.textContent); }}",
  };
  const std::string dom = rudev_site::RunDriver("admin", site.adminPassword, "/rud-ev/dashboard/default", steps, 20000);
  const std::string seen = browser_driver::SeenMarkup(dom);
  const size_t editor = seen.find("id=\"sc-grid-box\"");
  // The excerpt begins at the grid, or at the start of the markup when the grid is missing.
  ASSERT_EQ(browser_driver::FailureOf(dom), "") << seen.substr(editor == std::string::npos ? 0 : editor, 4000);
  // Reads the category again after the browser run, so the check is on what was stored and not on
  // what the page shows.
  auto q = site.app->NewQuery()->From("BusinessDriverL1")->Where(dalven::Eq("_id", 771));
  auto [cur, err] = q->Cursor();
  // The cursor's error is checked before the cursor is used.
  ASSERT_FALSE(err) << err.Text();
  std::vector<M> rows;
  ASSERT_FALSE(cur->Fetch(&rows, 0, true));
  q->Close();
  ASSERT_EQ(rows.size(), 1u);
  const auto& metrics = rows[0].Get("businessmetric").Items();
  ASSERT_EQ(metrics.size(), 1u);
  // Still the text "2", the form in which it was seeded.
  EXPECT_EQ(metrics[0].AsM().GetString("DecimalFormat"), "2");
}

}  // namespace
