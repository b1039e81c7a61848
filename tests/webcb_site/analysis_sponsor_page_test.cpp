// web-cb's country analysis page and sponsor page in a real browser: the seeded administrator picks a
// year, a key metric, a month and the country breakdown and sees the metric's country row; then creates,
// renames and deletes a sponsor through the form, the list following each answer.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "apps/web-cb/models/scorecard.h"
#include "browser_driver/browser_driver.h"
#include "dalven/query.h"
#include "toolkit/m.h"
#include "toolkit/object_id.h"
#include "toolkit/time.h"
#include "webcb_site/site_fixture.h"

namespace {

using toolkit::M;
using toolkit::Value;

// Two pages are walked in one run: the analysis reads records written here beforehand, while the
// sponsor is made, renamed and deleted through the page's own controls.
class AnalysisSponsorPageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (browser_driver::ChromiumPath().empty()) GTEST_SKIP() << "chromium is not installed";
    webcb_site::StartSite();
  }
  // Takes a map or a pointer to a model, wrapped in a Value by the caller. A failed save ends this
  // helper and marks the test failed, but the test runs on.
  static void Write(const dalven::ConnectionPtr& conn, const std::string& table, const Value& data) {
    auto q = conn->NewQuery()->From(table)->Save();
    ASSERT_FALSE(q->Exec(M{{"data", data}}));
    q->Close();
  }
};

TEST_F(AnalysisSponsorPageTest, TheAdministratorAnalysesAMetricByCountryAndKeepsASponsor) {
  webcb_site::Site& site = webcb_site::StartSite();
  ASSERT_FALSE(site.adminPassword.empty());
  // Read once and used for the table name, the period, the row and the page's inputs, so they
  // agree even if the year turns during the test.
  const int year = toolkit::Time::Now().UTC().Year();
  const std::string yearText = std::to_string(year);

  // A key metric of the year, a country of the region master and its March value.
  webcb::BusinessMetric metric;
  // This id is the link: the value row names it in BMId, and the page offers it as the value of an
  // option.
  metric.Id = "BM-BROWSER";
  metric.DataPoint = "Browser deposits";
  metric.ValueType = 1;
  webcb::BusinessDriverL1Model category;
  category.Id = 9401;
  category.Idx = "C-BROWSER";
  category.Name = "Browser category";
  // The list is nullable, so it is made an empty list before the metric is added.
  category.BusinessMetric = webcb::NullableList<webcb::BusinessMetric>::Empty();
  category.BusinessMetric.push_back(metric);
  // The year is part of the table's name, as in cb_2024_BusinessDriverL1 for 2024. The metric is
  // stored inside its category, not as a record of its own.
  Write(site.app, "cb_" + yearText + "_BusinessDriverL1", Value(&category));
  // The name and code are the ones the value row uses, and the awaited row of the analysis is
  // looked up by that name.
  Write(site.app, "Region", Value(M{{"_id", Value(toolkit::ObjectId::New())}, {"Major_Region", "AME"}, {"Region", "AME"},
                                    {"Country", "Browserland"}, {"CountryCode", "BL"}, {"IsDeleted", false}}));
  webcb::BusinessMetricsDataModel row;
  row.Id = toolkit::ObjectId::New();
  row.BMId = "BM-BROWSER";
  // The first of March falls in the period picked on the page, which is the year followed by -03.
  row.Period = toolkit::Time::Date(year, 3, 1);
  row.Year = year;
  row.Country = "Browserland";
  row.CountryCode = "BL";
  // 300 of 400 gives the awaited "75 %", and 75 less 100 the awaited "-25 %".
  row.Target = 400;
  row.ActualYTD = 300;
  row.RAG = "Amber";
  Write(site.app, "BusinessMetricsData", Value(&row));

  // Builds script that sets a field and fires its change event, which an assignment by script does
  // not do. The text uses d and w, so a step that includes it must take both; the id and value
  // stand between single quotes and must not hold one.
  auto set = [](const std::string& id, const std::string& value) {
    return "var e = d.getElementById('" + id + "'); e.value = '" + value +
           "'; e.dispatchEvent(new w.Event('change', {bubbles: true}));";
  };
  // An expression for the row whose first cell equals the text exactly, so "Browser Sponsor" does
  // not find "Browser Sponsor Renamed" after the renaming. Without a match it is undefined, which
  // lets the steps use it as a condition or negate it.
  auto sponsorRow = [](const std::string& text) {
    return "Array.prototype.filter.call(d.querySelectorAll('#sponsor-rows tr'), function (tr) { return "
           "tr.cells[0] && tr.cells[0].textContent === '" + text + "'; })[0]";
  };
  // On leaving the analysis page a step marks the old document with data-left; the next waits for
  // a document without the mark, so it cannot act on the page being left. Before the delete,
  // confirm is replaced by a function returning true, since nobody answers a dialog. The deleted
  // sponsor leaves the active list, but the deleted list must still show it, marked "Deleted" and
  // without the delete button.
  std::vector<std::string> steps = {
      "{what: 'the country analysis page with the metrics of the year', wait: function (d, w) { return "
      "w.location.pathname === '/web-cb/countryanalysis/default' && d.title === 'PXQ \\u2013 Country analysis' && "
      "d.getElementById('ca-page').hasAttribute('data-metrics'); }, act: function (d, w) { " +
          set("ca-year", yearText) + " }}",
      "{what: 'the metric offered', wait: function (d) { return d.getElementById('ca-page').hasAttribute('data-metrics') && "
      "d.querySelector('#ca-metric option[value=\"BM-BROWSER\"]'); }, act: function (d, w) { " +
          set("ca-metric", "BM-BROWSER") + set("ca-period", yearText + "-03") + set("ca-breakdown", "country") +
          " d.getElementById('ca-show').click(); }}",
      "{what: 'the country row', wait: function (d) { var tr = d.querySelector('#ca-rows tr[data-name=\"Browserland\"]'); "
      "return d.getElementById('ca-page').hasAttribute('data-analysed') && !d.getElementById('ca-result').hidden && tr && "
      "tr.cells[2].textContent === '400' && tr.cells[3].textContent === '300' && tr.cells[4].textContent === '75 %' && "
      "tr.cells[5].textContent === '-25 %' && tr.cells[1].textContent === 'Amber'; }, "
      "act: function (d, w) { d.documentElement.setAttribute('data-left', '1'); w.location.assign('/web-cb/pxqsponsor/default'); }}",
      "{what: 'the sponsor page', wait: function (d, w) { return !d.documentElement.hasAttribute('data-left') && "
      "w.location.pathname === '/web-cb/pxqsponsor/default' && d.title === 'PXQ \\u2013 Sponsors' && "
      "d.getElementById('sponsor-page').hasAttribute('data-listed') && !d.getElementById('sponsor-new').hidden; }, "
      "act: function (d) { d.getElementById('sponsor-new').click(); }}",
      "{what: 'the empty name refused at the field', wait: function (d) { return !d.getElementById('sponsor-form').hidden; }, "
      "act: function (d) { d.getElementById('sponsor-save').click(); }}",
      "{what: 'the field message', wait: function (d) { var e = d.getElementById('sponsor-Name-error'); return !e.hidden && "
      "e.textContent.indexOf('Enter the sponsor') === 0; }, act: function (d, w) { " +
          set("sponsor-Name", "Browser Sponsor") + " d.getElementById('sponsor-save').click(); }}",
      "{what: 'the sponsor listed', wait: function (d) { var s = d.getElementById('sponsor-status'); return "
      "s.className.indexOf('ok') >= 0 && d.getElementById('sponsor-page').hasAttribute('data-listed') && " +
          sponsorRow("Browser Sponsor") + "; }, act: function (d) { " + sponsorRow("Browser Sponsor") +
          ".querySelector('button').click(); }}",
      "{what: 'the rename form', wait: function (d) { return !d.getElementById('sponsor-form').hidden && "
      "d.getElementById('sponsor-Name').value === 'Browser Sponsor'; }, act: function (d, w) { " +
          set("sponsor-Name", "Browser Sponsor Renamed") + " d.getElementById('sponsor-save').click(); }}",
      "{what: 'the new name listed', wait: function (d) { var s = d.getElementById('sponsor-status'); return "
      "s.textContent.indexOf('Renamed the sponsor') === 0 && d.getElementById('sponsor-page').hasAttribute('data-listed') && " +
          sponsorRow("Browser Sponsor Renamed") + " && !" + sponsorRow("Browser Sponsor") + "; }, "
          "act: function (d, w) { w.confirm = function () { return true; }; " + sponsorRow("Browser Sponsor Renamed") +
          ".querySelector('.button-danger').click(); }}",
      "{what: 'the sponsor gone from the active list', wait: function (d) { var s = d.getElementById('sponsor-status'); "
      "return s.textContent.indexOf('deleted') >= 0 && d.getElementById('sponsor-page').hasAttribute('data-listed') && !" +
          sponsorRow("Browser Sponsor Renamed") + "; }, act: function (d, w) { " + set("sponsor-which", "deleted") + " }}",
      "{what: 'the sponsor in the deleted list', wait: function (d) { var tr = " + sponsorRow("Browser Sponsor Renamed") +
          "; return d.getElementById('sponsor-page').hasAttribute('data-listed') && tr && tr.cells[4].textContent === "
          "'Deleted' && !tr.querySelector('.button-danger'); }}",
  };
  std::string dom = webcb_site::RunDriver("admin", site.adminPassword, "/web-cb/countryanalysis/default", steps, 20000);
  ASSERT_EQ(browser_driver::FailureOf(dom), "") << browser_driver::SeenMarkup(dom).substr(0, 6000);
}

}  // namespace
