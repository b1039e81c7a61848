// The scorecard-initiative page and the overview in a real browser: the seeded administrator filters the
// grid by the impact on the metric and sees the category, its metric with its statuses and the one
// initiative left, then opens the overview and sees the radar drawn from the analysis change with the
// counting mode.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "apps/web-cb/controllers/base/base_helpers.h"
#include "browser_driver/browser_driver.h"
#include "dalven/query.h"
#include "toolkit/m.h"
#include "toolkit/object_id.h"
#include "toolkit/time.h"
#include "webcb_site/site_fixture.h"

namespace {

using toolkit::List;
using toolkit::M;
using toolkit::Value;

// The test stores a category, a metric with monthly statuses and linked initiatives for one year,
// and checks the numbers that two pages make of them. The names BMPAGE and SCPAGE tie the
// documents together and are what the steps look for in the rows.
class ScorecardInitiativePageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (browser_driver::ChromiumPath().empty()) GTEST_SKIP() << "chromium is not installed";
    webcb_site::StartSite();
  }
  // Leaves on a failed write with the failure recorded, but the test that called it goes on.
  static void Insert(const dalven::ConnectionPtr& c, const std::string& table, const M& doc) {
    auto q = c->NewQuery()->From(table)->Insert();
    ASSERT_FALSE(q->Exec(M{{"data", Value(doc)}}));
    q->Close();
  }
  // Stores one document with one link to the metric BMPAGE; impact 1 is a direct link and 2 an
  // indirect one. Each call makes a new _id, so the same InitiativeID can be stored more than
  // once. The dates run from 2020 to 2040 and so enclose the year of the test.
  static void Initiative(const dalven::ConnectionPtr& c, const std::string& id, const std::string& name, int64_t impact) {
    Insert(c, "Initiative",
           M{{"_id", Value(toolkit::ObjectId::New())}, {"InitiativeID", id}, {"ProjectName", name}, {"type", "CBLED"},
             {"BusinessImpact", "High"}, {"StartDate", Value(toolkit::Time::Date(2020, 1, 1))},
             {"FinishDate", Value(toolkit::Time::Date(2040, 1, 1))},
             {"AccountableExecutive", Value(List{Value("Ada Exec")})}, {"ProjectManager", Value(List{Value("Pat Lead")})},
             {"KeyMetrics", Value(List{Value(M{{"BMId", "BMPAGE"}, {"Name", "Page metric"}, {"DirectIndirect", impact}})})}});
  }
};

TEST_F(ScorecardInitiativePageTest, TheAdministratorFiltersTheGridAndSeesTheRadarFollowTheMode) {
  webcb_site::Site& site = webcb_site::StartSite();
  ASSERT_FALSE(site.adminPassword.empty());
  // The year goes into the table's name, the periods of the metric and the year fields of both
  // pages, so they must all come from here.
  constexpr int kYear = 2030;
  // The table of categories is named by year. The grid marks the category's row with the _id,
  // 9130, while the overview marks it with idx, SCPAGE; the steps use both.
  Insert(site.app, webcb::controllers::SCTableName(kYear, "BusinessDriverL1"),
         M{{"_id", Value(int64_t(9130))}, {"idx", "SCPAGE"}, {"name", "Page category"}, {"seq", Value(int64_t(1))},
           {"businessmetric",
            Value(List{Value(M{{"id", "BMPAGE"}, {"DataPoint", "Page metric"}, {"orderindex", Value(int64_t(1))}})})}});
  // January and February are green and March is red. The grid must therefore show Red as the
  // latest status, red and green as the two most recent ones, and an empty status for April, which
  // has no data.
  for (int month = 1; month <= 3; ++month)
    Insert(site.app, "BusinessMetricsData",
           M{{"_id", Value(toolkit::ObjectId::New())}, {"bmid", "BMPAGE"}, {"majorregion", "GLOBAL"}, {"country", "GLOBAL"},
             {"period", Value(toolkit::Time::Date(kYear, month, 1))}, {"businessmetric", "Page metric"},
             {"actualytd", Value(1.0)}, {"rag", month == 3 ? "red" : "green"}});
  // One initiative in two documents with a direct link each, one with an indirect link.
  Initiative(site.app, "9901", "Direct page initiative", 1);
  // The second document of 9901 makes the two counting modes differ: by initiative there are 2,
  // namely 9901 and 9902, and by metric link there are 3, one for each document.
  Initiative(site.app, "9901", "Direct page initiative", 1);
  Initiative(site.app, "9902", "Indirect page initiative", 2);

  // True once the grid has put a number in data-loaded. A missing attribute becomes an empty text,
  // which the pattern refuses. The check of data-left keeps a document that is being left from
  // counting as loaded.
  const std::string loaded = "!d.documentElement.hasAttribute('data-left') && d.getElementById('scinit-grid') && "
                             "/^[0-9]+$/.test(d.getElementById('scinit-grid').getAttribute('data-loaded') || '')";
  const std::string metricRow = "d.querySelector('#scinit-rows tr[data-metric=\"BMPAGE\"]')";
  // The same condition for the overview, which keeps the number on another element.
  const std::string radarLoaded = "!d.documentElement.hasAttribute('data-left') && d.getElementById('overview-analysis') && "
                                  "/^[0-9]+$/.test(d.getElementById('overview-analysis').getAttribute('data-loaded') || '')";
  // The radar is a drawing, so its values are read from the JSON in data-drawn. Without the
  // attribute an empty list is parsed, and the check of the length then fails before the first
  // element is used.
  const std::string drawn = "JSON.parse(d.getElementById('overview-radar').getAttribute('data-drawn') || '[]')";
  const std::string cell = "d.querySelector('#overview-rows tr[data-category=\"SCPAGE\"] td')";
  // The filter leaves only the indirect initiative, so the metric has one list entry and the
  // counts 0/1/0. The overview is opened without that filter: it must show 2 in the mode
  // Initiative and, after the click on the mode link, 3 in the mode Metric. The steps compare
  // data-mode along with the table, the radar and the maximum, so numbers from before the click do
  // not pass.
  std::vector<std::string> steps = {
      "{what: 'the grid of the current year', wait: function (d) { return " + loaded +
          " && d.title === 'PXQ \\u2013 Scorecard Initiatives'; },"
          " act: function (d) { d.getElementById('scinit-year').value = '" + std::to_string(kYear) + "';"
          " d.getElementById('scinit-MetricImpact-Indirect').click(); d.getElementById('scinit-show').click(); }}",
      "{what: 'the category, its metric, its statuses and the indirect initiative alone', wait: function (d) { var r = " +
          metricRow + "; return " + loaded +
          " && d.querySelector('#scinit-rows tr[data-category=\"9130\"]') &&"
          " d.querySelector('#scinit-rows tr[data-category=\"9130\"]').textContent === 'Page category' && r &&"
          " r.querySelector('th').textContent.indexOf('Page metric') === 0 &&"
          " r.querySelector('td.latest .rag').textContent === 'Red' &&"
          " r.querySelector('td[data-recent=\"1\"] .rag').getAttribute('data-rag') === 'red' &&"
          " r.querySelector('td[data-recent=\"2\"] .rag').getAttribute('data-rag') === 'green' &&"
          " r.querySelector('td[data-month=\"3\"] .rag').getAttribute('data-rag') === 'red' &&"
          " r.querySelector('td[data-month=\"4\"] .rag').getAttribute('data-rag') === '' &&"
          " r.querySelectorAll('.initiative-list li').length === 1 &&"
          " r.querySelector('.initiative-list li strong').textContent === 'Indirect page initiative' &&"
          " r.querySelector('.initiative-list li .owners').textContent.indexOf('Ada Exec / Pat Lead') >= 0 &&"
          " r.querySelector('.counts').getAttribute('data-counts') === '0/1/0'; },"
          " act: function (d, w) { d.documentElement.setAttribute('data-left', '1'); w.location.href = '/web-cb/overview/default'; }}",
      "{what: 'the radar of the overview', wait: function (d) { return " + radarLoaded +
          " && d.title === 'PXQ \\u2013 Overview'; },"
          " act: function (d) { d.getElementById('overview-years').value = '" + std::to_string(kYear) + "';"
          " d.getElementById('overview-show').click(); }}",
      "{what: 'two initiatives counted', wait: function (d) { return " + radarLoaded +
          " && d.getElementById('overview-analysis').getAttribute('data-mode') === 'Initiative' && " + cell +
          " && " + cell + ".textContent === '2' && " + drawn + ".length === 1 && " + drawn + "[0].label === '" +
          std::to_string(kYear) + "' && " + drawn + "[0].values.indexOf(2) >= 0; },"
          " act: function (d) { d.getElementById('overview-mode-link').click(); }}",
      "{what: 'three links counted after the mode changed', wait: function (d) { return " + radarLoaded +
          " && d.getElementById('overview-analysis').getAttribute('data-mode') === 'Metric' && " + cell +
          ".textContent === '3' && " + drawn + "[0].values.indexOf(3) >= 0 && d.getElementById('overview-max').textContent === '3'; }}",
  };
  std::string dom = webcb_site::RunDriver("admin", site.adminPassword, "/web-cb/scorecardinitiative/default", steps, 30000);
  // The steps build on each other in one run, and the name in what tells which of the two pages
  // did not answer as expected.
  ASSERT_EQ(browser_driver::FailureOf(dom), "") << browser_driver::SeenMarkup(dom).substr(0, 6000);
}

}  // namespace
