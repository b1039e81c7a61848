// The metric validation page in a real browser: after an owner upload was staged for a key metric (its
// staged rows and its notice, as the staging writes them), the seeded administrator opens the page,
// picks the year and a month range, sees the metric with its owner badge, opens its staged values (the
// figures shown, "N/A" where nothing is staged) and marks the upload as seen, after which the badge is
// gone and the notice records the administrator.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "apps/shared/store_reads.h"
#include "apps/web-cb/models/scorecard.h"
#include "browser_driver/browser_driver.h"
#include "dalven/query.h"
#include "toolkit/m.h"
#include "toolkit/object_id.h"
#include "webcb_site/site_fixture.h"

namespace {

using toolkit::M;
using toolkit::Value;

// Plants rows straight into the store of the running site, lets a browser work on them through the
// validation page, and then looks for the effect in the store or in the returned markup.
// OneMetricYear defines a year's only metric, Write adds the staged rows that refer to it by id,
// and RunDriver plays the steps, so all planting has to come before the drive. The tests share one
// site and remove nothing afterwards; they stay apart by using their own year and metric id, 2119
// with BMV1 and 2120 with BMV2. The year inside the table name must agree with the one in the rows
// and the one typed into the page.
constexpr const char* kTable = "cb_2119_BusinessDriverL1";

// The query is closed before the assertion, because a failing ASSERT returns at once and would
// skip the close. It leaves only this helper, so the calling test goes on after a failed write.
void Write(const dalven::ConnectionPtr& conn, const std::string& table, const Value& doc) {
  auto q = conn->NewQuery()->From(table)->Save();
  auto err = q->Exec(M{{"data", doc}});
  q->Close();
  ASSERT_FALSE(err) << err.Text();
}

// The delete carries no condition, so it empties the whole table and not just the rows a test has
// planted.
void Clear(const dalven::ConnectionPtr& conn, const std::string& table) {
  auto q = conn->NewQuery()->From(table)->Delete();
  q->Exec(M());
  q->Close();
}

// The scorecard year's categories: one category holding one key metric.
void OneMetricYear(const dalven::ConnectionPtr& conn, const std::string& table, const std::string& id,
                   const std::string& heading, int categoryId) {
  // Emptying the table first makes the category written below the only one of that year, whatever
  // an earlier run left there.
  Clear(conn, table);
  webcb::BusinessMetric metric;
  metric.Id = id;
  metric.DataPoint = heading;
  metric.MetricType = "NUMERIC";
  // With this format the page is expected to show one decimal: a staged 42 appears as "42.0".
  metric.DecimalFormat = "1";
  webcb::BusinessDriverL1Model category;
  category.Id = categoryId;
  category.Idx = "C" + std::to_string(categoryId);
  category.Name = "Category of " + heading;
  category.Seq = 1;
  category.BusinessMetric = webcb::NullableList<webcb::BusinessMetric>::Empty();
  category.BusinessMetric.push_back(metric);
  // The value is built from a pointer to a local object, which stays alive until Write has
  // returned.
  Write(conn, table, Value(&category));
}

// Holds no state of its own: a test gets the site by calling StartSite again, and no teardown
// removes what it has planted.
class ValidationPageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (browser_driver::ChromiumPath().empty()) GTEST_SKIP() << "chromium is not installed";
    webcb_site::StartSite();
  }
};

TEST_F(ValidationPageTest, TheAdministratorReviewsAStagedUploadAndMarksItAsSeen) {
  webcb_site::Site& site = webcb_site::StartSite();
  ASSERT_FALSE(site.adminPassword.empty());
  OneMetricYear(site.app, kTable, "BMV1", "Validated deposits", 72);

  // What the staging of an owner upload of March leaves: the staged row and one notice.
  webcb::BusinessMetricsDataTempModel row = webcb::NewBusinessMetricsDataTempModel();
  row.BMId = "BMV1";
  row.BusinessMetric = "Validated deposits";
  // A period is the first day of its month. This one is what the grid shows under the key Mar2119.
  row.Period = toolkit::Time::Date(2119, 3, 1);
  row.Year = 2119;
  row.Country = row.CountryCode = row.MajorRegion = "GLOBAL";
  // The figures differ from one another, so a value shown in the wrong column cannot pass: the
  // steps look for 42.0 as the actual, 40.0 as the budget and 50.0 as the target.
  row.ActualYTD = 42;
  row.Budget = 40;
  row.Baseline = 30;
  row.Target = 50;
  row.FullYearForecast = 48;
  row.RAG = "GREEN";
  Write(site.app, "BusinessMetricsDataTemp", Value(&row));
  webcb::BusinessMetricsNotificationModel notice = webcb::NewBusinessMetricsNotificationModel();
  notice.BMId = "BMV1";
  notice.BMName = "Validated deposits";
  // The type decides which badge the metric carries. The steps want the owner badge and also check
  // that there is no finance badge.
  notice.Type = "owner";
  notice.Period = row.Period;
  notice.Updated_Date = toolkit::Time::Now();
  notice.Updated_By = "owner-one";
  notice.Source = "Browser owner.xlsx";
  notice.BMData = webcb::NullableList<webcb::BusinessMetricsDataTempModel>{row};
  Write(site.app, "BusinessMetricsNotification", Value(&notice));

  // The range runs from February to March while only March is staged, which is how the N/A cells
  // come about. The step for the values first waits until data-grid names BMV1, so that no cell is
  // read before this metric's grid is there. Clicking the badge is what marks the upload as seen.
  std::vector<std::string> steps = {
      "{what: 'the validation page', wait: function (d, w) { return w.location.pathname === "
      "'/web-cb/stagingarea/default' && d.title === 'PXQ \\u2013 Metric validation' && "
      "d.getElementById('staging-area').getAttribute('data-loaded') === '1' &&"
      " d.getElementById('sa-from').type === 'month' && d.getElementById('sa-to').type === 'month'; },"
      " act: function (d) { d.getElementById('sa-year').value = '2119'; d.getElementById('sa-from').value = '2119-02';"
      " d.getElementById('sa-to').value = '2119-03'; d.getElementById('sa-show').click(); }}",
      "{what: 'the metric with its owner badge', wait: function (d) {"
      " var r = d.querySelector('#sa-metric-body tr[data-bmid=\"BMV1\"]');"
      " return r && r.querySelector('.notice-badge[data-type=\"owner\"]') && !r.querySelector('.notice-badge[data-type=\"finance\"]'); },"
      " act: function (d) { d.querySelector('#sa-metric-body tr[data-bmid=\"BMV1\"] .sa-open').click(); }}",
      "{what: 'the staged values', wait: function (d) {"
      " if (d.getElementById('staging-area').getAttribute('data-grid') !== 'BMV1') return false;"
      " var g = d.querySelector('#sa-grid-body tr[data-code=\"GLOBAL\"]'); if (!g) return false;"
      " var cell = function (k) { var c = g.querySelector('td[data-key=\"' + k + '\"]'); return c ? c.textContent : null; };"
      " return cell('Mar2119') === '42.0' && cell('BudgetMar2119') === '40.0' && cell('RAGMar2119') === 'Green' &&"
      " cell('Feb2119') === 'N/A' && cell('BudgetFeb2119') === 'N/A' && cell('Target') === '50.0' &&"
      " d.getElementById('sa-grid-head').textContent.indexOf('Mar 2119') >= 0 &&"
      " d.getElementById('sa-chart').getAttribute('data-drawn') === '2'; },"
      " act: function (d) { d.querySelector('#sa-metric-body tr[data-bmid=\"BMV1\"] .notice-badge[data-type=\"owner\"]').click(); }}",
      "{what: 'the badge gone', wait: function (d) { var s = d.getElementById('sa-notice-status');"
      " var r = d.querySelector('#sa-metric-body tr[data-bmid=\"BMV1\"]');"
      " return s.className.indexOf('ok') >= 0 && r && !r.querySelector('.notice-badge'); }}",
  };
  std::string dom = webcb_site::RunDriver("admin", site.adminPassword, "/web-cb/stagingarea/default", steps, 30000);
  ASSERT_EQ(browser_driver::FailureOf(dom), "") << browser_driver::SeenMarkup(dom).substr(0, 6000);

  // The store is read directly here, so the mark is proved to be saved and not merely drawn by the
  // page. The stored field names are lower case, unlike the model's members.
  auto [notices, err] = appshared::FetchAll(site.app->NewQuery()->From("BusinessMetricsNotification"));
  ASSERT_FALSE(err) << err.Text();
  // Without this count the loop would pass when no notice is found. It also shows that marking a
  // notice as seen keeps it and does not add a second one.
  size_t kept = 0;
  for (const M& n : notices)
    if (n.GetString("bmid") == "BMV1") {
      ++kept;
      // The size is asserted before the first entry is read, and it must be exactly one, since a
      // single user marked the upload once.
      ASSERT_EQ(n.Get("hasopen_by").Items().size(), 1u);
      EXPECT_EQ(n.Get("hasopen_by").Items()[0].Str(), "admin");
    }
  EXPECT_EQ(kept, 1u);
}


TEST_F(ValidationPageTest, TheAdministratorEditsSavesAndPublishesAMonthThatTheScorecardThenShows) {
  webcb_site::Site& site = webcb_site::StartSite();
  ASSERT_FALSE(site.adminPassword.empty());
  OneMetricYear(site.app, "cb_2120_BusinessDriverL1", "BMV2", "Edited deposits", 73);
  // The months get 10, 20 and 30 as their actuals, so the grid must show 30.0 for March before the
  // edit and 55.0 after the save.
  for (int month = 1; month <= 3; ++month) {
    webcb::BusinessMetricsDataTempModel row = webcb::NewBusinessMetricsDataTempModel();
    row.BMId = "BMV2";
    row.BusinessMetric = "Edited deposits";
    row.Period = toolkit::Time::Date(2120, month, 1);
    row.Year = 2120;
    row.Country = row.CountryCode = row.MajorRegion = row.Region = "GLOBAL";
    row.ActualYTD = 10 * month;
    row.Budget = 100;
    row.Baseline = 5;
    row.Target = 60;
    row.FullYearForecast = 50;
    row.RAG = "GREEN";
    row.UpdatedDate = toolkit::Time::Now();
    Write(site.app, "BusinessMetricsDataTemp", Value(&row));
  }

  // Setting an input's value from a script raises no input event, so the step sends one itself for
  // the page to notice the change. Whether the cell was marked is noted on the parent document
  // before the save, because the saved grid shows plain cells again. The scorecard answer arrives
  // later through a promise, so the last step waits for data-figure; an empty figure counts as
  // false and keeps it waiting.
  std::vector<std::string> steps = {
      "{what: 'the validation page', wait: function (d) { return d.getElementById('staging-area').getAttribute('data-loaded') === '1'; },"
      " act: function (d) { d.getElementById('sa-year').value = '2120'; d.getElementById('sa-from').value = '2120-01';"
      " d.getElementById('sa-to').value = '2120-03'; d.getElementById('sa-show').click(); }}",
      "{what: 'the metric', wait: function (d) { return d.querySelector('#sa-metric-body tr[data-bmid=\"BMV2\"] .sa-open'); },"
      " act: function (d) { d.querySelector('#sa-metric-body tr[data-bmid=\"BMV2\"] .sa-open').click(); }}",
      "{what: 'its values', wait: function (d) { return d.getElementById('staging-area').getAttribute('data-grid') === 'BMV2' &&"
      " d.querySelector('#sa-grid-body tr[data-code=\"GLOBAL\"] td[data-key=\"Mar2120\"]').textContent === '30.0'; },"
      " act: function (d) { d.getElementById('sa-edit').click(); }}",
      "{what: 'the inputs', wait: function (d) { return d.querySelector('#sa-grid-body input[data-key=\"Mar2120\"]'); },"
      " act: function (d, w) { var i = d.querySelector('#sa-grid-body input[data-key=\"Mar2120\"]'); i.value = '55';"
      " i.dispatchEvent(new w.Event('input')); w.parent.document.body.setAttribute('data-marked', String(i.classList.contains('edited')));"
      " d.getElementById('sa-save').click(); }}",
      "{what: 'the saved grid', wait: function (d) { var s = d.getElementById('sa-action-status');"
      " var c = d.querySelector('#sa-grid-body tr[data-code=\"GLOBAL\"] td[data-key=\"Mar2120\"]');"
      " return d.getElementById('staging-area').getAttribute('data-saved') && s.className.indexOf('ok') >= 0 && c && c.textContent === '55.0'; },"
      " act: function (d) { d.getElementById('sa-publish').click(); }}",
      // The page asks first, naming the key metric and the months.
      "{what: 'the question before publishing', wait: function (d) { var q = d.getElementById('webcb-ask');"
      " return q && q.open && /^Publish 1 key metric of .+ to the scorecard\\?/.test(d.getElementById('webcb-ask-text').textContent) &&"
      " d.getElementById('webcb-ask-list').children.length === 1; },"
      " act: function (d) { d.getElementById('webcb-ask-yes').click(); }}",
      "{what: 'published', wait: function (d) { return d.getElementById('staging-area').getAttribute('data-published') &&"
      " d.getElementById('sa-action-status').className.indexOf('ok') >= 0; },"
      " act: function (d, w) { w.WebCb.post('scorecard/getdata', { SCYear: 2120, Region: '', Country: '' }).then(function (r) {"
      " var figure = ''; (r.Data || []).forEach(function (c) { (c.BusinessMetric || []).forEach(function (m) {"
      " if (m.Id === 'BMV2') figure = String(m.CurrentYTDValue); }); });"
      " w.parent.document.body.setAttribute('data-figure', figure); }); }}",
      "{what: 'the scorecard figure', wait: function (d, w) { return w.parent.document.body.getAttribute('data-figure'); }}",
  };
  std::string dom = webcb_site::RunDriver("admin", site.adminPassword, "/web-cb/stagingarea/default", steps, 30000);
  ASSERT_EQ(browser_driver::FailureOf(dom), "") << browser_driver::SeenMarkup(dom).substr(0, 6000);
  // The steps wrote their findings as attributes on the outer document's body, which is part of
  // the returned markup.
  EXPECT_NE(dom.find("data-marked=\"true\""), std::string::npos) << "the changed cell is marked";
  // The figure is the raw number turned into text, hence "55" here and "55.0" in the grid. The old
  // value 30 would mean that the edit never reached the scorecard.
  EXPECT_NE(dom.find("data-figure=\"55\""), std::string::npos) << "the scorecard shows the new figure";
}

}  // namespace
