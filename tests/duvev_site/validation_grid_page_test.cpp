// duv-ev's metric validation grid in a real browser: the staged figures of a key metric shown at the
// metric's decimals (budgets of 3.012 and an actual of 3.144 at one decimal), while the store keeps
// them as uploaded and a save of another cell leaves them whole.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "apps/duv-ev/models/metric_data.h"
#include "apps/duv-ev/models/scorecard.h"
#include "apps/shared/store_reads.h"
#include "browser_driver/browser_driver.h"
#include "dalven/filter.h"
#include "dalven/query.h"
#include "duvev_site/site_fixture.h"
#include "toolkit/m.h"
#include "toolkit/object_id.h"
#include "toolkit/time.h"
#include "wefta/http.h"

namespace {

using toolkit::List;
using toolkit::M;
using toolkit::Value;

// Hands the store a pointer to the caller's model, not a document built by hand, so row must be an
// object that can be changed and that lives until Exec returns. As in any void helper, a failed
// assertion returns from here and the test itself goes on.
template <class T>
void SaveInto(const dalven::ConnectionPtr& conn, const std::string& table, T& row) {
  auto q = conn->NewQuery()->From(table)->Save();
  ASSERT_FALSE(q->Exec(M{{"data", Value(&row)}}));
  q->Close();
}

class ValidationGridPageTest : public ::testing::Test {
 protected:
  // Without Chromium the test is skipped before the site is built.
  void SetUp() override {
    if (browser_driver::ChromiumPath().empty()) GTEST_SKIP() << "chromium is not installed";
    duvev_site::StartSite();
  }
};

TEST_F(ValidationGridPageTest, StagedFiguresShowAtTheKeyMetricsDecimalsAndKeepTheirPrecision) {
  duvev_site::Site& site = duvev_site::StartSite();
  const std::string app = "5a1b0000000000000000d3c1";
  toolkit::ObjectId appID;
  ASSERT_TRUE(toolkit::ObjectId::FromHex(app, &appID));
  {
    auto q = site.app->NewQuery()->From("ss_application")->Insert();
    ASSERT_FALSE(q->Exec(M{{"data", Value(M{{"_id", Value(appID)}, {"name", "Decimals"}})}}));
    q->Close();
  }
  // The year is read once, so the table name, the row's Year and its Period agree even if the run
  // passes midnight on New Year's Eve.
  const int year = toolkit::Time::Now().Year();
  // DecimalFormat is a text, and "1" asks for one decimal. The type PERCENTAGE adds the sign
  // without scaling: 2.04 is expected as "2.0%", not as 204%.
  duvev::BusinessMetric metric;
  metric.Id = "BM31";
  metric.DataPoint = "Net interest margin";
  metric.Description = "Margin over the funding cost";
  metric.MetricType = "PERCENTAGE";
  metric.DecimalFormat = "1";
  metric.ValueType = 1;
  // The metric is stored inside its category, not in a table of its own, so saving the category is
  // what makes BM31 known to the page.
  duvev::BusinessDriverL1Model category;
  category.Id = 1;
  category.Idx = "BD1";
  category.Name = "Grow";
  category.Seq = 1;
  category.BusinessMetric = {metric};
  SaveInto(site.app, "tb_" + app + "_" + std::to_string(year) + "_BusinessDriverL1", category);

  // The staging table's name comes from the application's own function, so the test writes where
  // the page reads.
  const std::string staged = site.duvev->AppTableNameNoKey(app, "BusinessMetricsDataTemp");
  duvev::BusinessMetricsDataTempModel row = duvev::NewBusinessMetricsDataTempModel();
  // Must equal the Id of the metric above; the page's button for the metric and the query at the
  // end use the same id.
  row.BMId = "BM31";
  row.Year = year;
  row.CountryCode = "GLOBAL";
  row.Country = "GLOBAL";
  row.Region = "GLOBAL";
  row.MajorRegion = "GLOBAL";
  row.Period = toolkit::Time::Date(year, 1, 1);
  // Each figure but the forecast has more decimals than are shown, so rounding is visible: 3.012
  // gives 3.0, 3.144 gives 3.1 and 2.04 gives 2.0. The target of 4.26 gives 4.3, which tells
  // rounding from cutting off.
  row.Budget = 3.012;
  row.ActualYTD = 3.144;
  row.Baseline = 2.04;
  row.Target = 4.26;
  row.FullYearForecast = 3.5;
  row.RAG = "green";
  SaveInto(site.app, staged, row);

  const std::string role = "SS_APP_" + app + "_CHECKER";
  duvev_site::AddGroup(role, "Checker");
  {
    // The group has no grants when it is created, so the application is added to it afterwards.
    auto q = site.acl->NewQuery()->From("acl_groups")->Where(dalven::Eq("_id", role))->Update();
    EXPECT_FALSE(q->Exec(M{{"data", Value(M{{"applications", Value(List{Value("duv-ev#" + app)})}})}}));
    q->Close();
  }
  // Update is granted besides read because the test saves a change in the grid.
  M rights{{"create", false}, {"read", true}, {"update", true}, {"delete", false}, {"owned", false}};
  // One record per access id. The "#" and the access name in _id keep the two records of the same
  // role apart.
  for (const char* access : {"METRICVALIDATION", "INITIATIVE"}) {
    auto q = site.acl->NewQuery()->From("acl_accessibility")->Insert();
    EXPECT_FALSE(q->Exec(M{{"data", Value(M{{"_id", role + "#" + access}, {"roleid", role},
                                             {"accessid", "SS_APP_" + app + "_" + access}, {"parentid", ""},
                                             {"islandingpage", false}, {"index", int64_t{0}}, {"global", Value(rights)},
                                             {"region", Value(rights)}, {"country", Value(rights)}})}}));
    q->Close();
  }
  duvev_site::AddUser("checker", "Ch3cker-pass", {role}, "Chen Checker");
  const std::string key = site.duvev->EncodeURL(app, "stagingarea").substr(site.duvev->ModulesURL.size());

  // A script expression for the grid's GLOBAL row, the one stored above; it needs the d of the
  // function it is pasted into.
  const std::string global = "d.querySelector('#mv-grid-body tr.mv-row[data-code=\"GLOBAL\"]')";
  // The last four cells are expected as baseline, actual, forecast and target: 2.04, 3.144, 3.5
  // and 4.26 become "2.0% 3.1% 3.5% 4.3%". The budget field shows 3.0 but names the stored 3.012
  // in its title. Only the status is then changed, with a change event sent by hand because
  // setting a value by script fires none. The last step waits for "Saved.", so the store is not
  // read too early.
  std::vector<std::string> steps = {
      "{what: 'the key metric listed', wait: function (d) { return !!d.querySelector('#mv-metric-body button.mv-open[data-bmid=\"BM31\"]'); },"
      " act: function (d) { d.querySelector('#mv-metric-body button.mv-open[data-bmid=\"BM31\"]').click(); }}",
      "{what: 'the staged figures at one decimal', wait: function (d) { var tr = " + global + "; if (!tr) return false;"
      " var budget = tr.querySelector('input[data-key^=\"Budget\"]'), actual = tr.querySelectorAll('input.mv-edit:not([data-key^=\"Budget\"]):not([data-key^=\"RAG\"])')[0];"
      " var cells = Array.prototype.slice.call(tr.cells, -4).map(function (c) { return c.textContent; }).join(' ');"
      " var seen = budget.value + ' ' + actual.value + ' | ' + cells;"
      " if (seen !== '3.0 3.1 | 2.0% 3.1% 3.5% 4.3%') throw new Error('the grid shows ' + seen);"
      " if (budget.title !== 'Stored: 3.012') throw new Error('the budget field says ' + budget.title);"
      " return true; },"
      " act: function (d) { var tr = " + global + "; var rag = tr.querySelector('select[data-key^=\"RAG\"]');"
      " rag.value = 'amber'; rag.dispatchEvent(new Event('change')); d.getElementById('mv-save').click(); }}",
      "{what: 'another cell saved', wait: function (d) { var s = d.getElementById('mv-grid-status');"
      " if (/error|fail/i.test(s.className)) throw new Error(s.textContent); return s.textContent === 'Saved.'; }}",
  };
  // The key is escaped so that its characters reach the page unchanged inside the query.
  std::string dom = duvev_site::RunDriver("checker", "Ch3cker-pass", "/duv-ev/stagingarea/default?key=" + wefta::PathEscape(key),
                                          steps, 15000);
  // A failed run stops here, since the checks of the store mean something only after a completed
  // save.
  ASSERT_EQ(browser_driver::FailureOf(dom), "") << browser_driver::SeenMarkup(dom).substr(0, 6000);

  // The store holds January's figures as uploaded (the save writes every month of the year); the status
  // changed.
  std::vector<duvev::BusinessMetricsDataTempModel> rows;
  // The period narrows the year's rows to January, and using row.Period again matches the very
  // time that was stored.
  ASSERT_FALSE(appshared::ReadAll(site.app->NewQuery()->From(staged)->Where({dalven::Eq("bmid", "BM31"),
                                                                             dalven::Eq("countrycode", "GLOBAL"),
                                                                             dalven::Eq("period", Value(row.Period))}),
                                  &rows));
  // This has to be an ASSERT because rows[0] is read next. A count of one also shows that the save
  // updated the staged row and did not add a second.
  ASSERT_EQ(rows.size(), 1u);
  // The exact comparison is intended: had the save sent back the displayed 3.0, the stored budget
  // would no longer equal 3.012.
  EXPECT_EQ(rows[0].Budget, 3.012);
  EXPECT_EQ(rows[0].ActualYTD, 3.144);
  // The new status proves that the save reached this row; without it, unchanged figures would
  // prove nothing.
  EXPECT_EQ(rows[0].RAG, "amber");
}

}  // namespace
