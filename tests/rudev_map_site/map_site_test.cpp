// rud-ev's rollout map pages in a real browser: the seeded administrator signs in through the portal, the
// map loads the current year's go-live summary from a seeded fixture, the chart draws each class present
// in its own colour and none of the class without go-lives, the chart's table opens with the seeded
// counts, a country's go-live rows are as many as its count, another year shows the other country, and
// the slippage page lists a country's rows with their historical data; without the chart library the
// map's tables stand alone.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "browser_driver/browser_driver.h"
#include "dalven/query.h"
#include "rudev_site/site_fixture.h"
#include "toolkit/m.h"
#include "toolkit/time.h"

namespace {

using toolkit::List;
using toolkit::M;
using toolkit::Value;

// The insert takes its document under the key data. The helper must return void for the fatal
// assertion, which leaves this function and not the test.
void WriteTask(const dalven::ConnectionPtr& conn, const M& doc) {
  auto q = conn->NewQuery()->From("MasterTask")->Insert();
  ASSERT_FALSE(q->Exec(M{{"data", Value(doc)}}));
  q->Close();
}

// Both dates lie in the given month, so quarter and year come out the same from either one. The id
// goes into the stored key, so it has to be unique across both tests, while several go-lives can
// share a country.
M MapGoLive(const std::string& id, const std::string& country, int year, int month, const std::string& task,
            const std::string& slippage) {
  // The history entry has a status of its own: where slippage is empty it reads On Track, while
  // SlippageStatus keeps the empty text. The slippage page's history cell is checked against week
  // 7 and this status.
  return M{{"_id", Value("map-" + id)},
           {"ProgramId", Value("PG-" + id)},
           {"ProgramName", Value(std::string("Branch rollout"))},
           {"ProjectName", Value("Project " + id)},
           {"TaskName", Value("Go-live " + id)},
           {"GoLiveDate", Value(toolkit::Time::Date(year, month, 1))},
           {"LatestGoLiveDate", Value(toolkit::Time::Date(year, month, 12))},
           {"Country", Value(country)},
           {"Region", Value(std::string("ASEAN"))},
           {"MilestoneType", Value(std::string("Go-Live"))},
           {"TaskStatus", Value(task)},
           {"ProgramType", Value(std::string("ITO"))},
           {"SlippageStatus", Value(slippage)},
           {"HistoricalData", Value(List{Value(M{{"Week", Value(int64_t{7})}, {"Status", Value(slippage.empty() ? std::string("On Track") : slippage)}})})}};
}

class MapSiteTest : public ::testing::Test {
 protected:
  // A skip returns at once, so no site is started where Chromium is missing.
  void SetUp() override {
    if (browser_driver::ChromiumPath().empty()) GTEST_SKIP() << "chromium is not installed";
    rudev_site::StartSite();
  }
};

TEST_F(MapSiteTest, TheMapDrawsEachCountrysGoLivesInTheirClassColoursAndListsTheirRows) {
  rudev_site::Site& site = rudev_site::StartSite();
  ASSERT_FALSE(site.adminPassword.empty());
  // The first steps expect the pages to open on the current year, so the rows are dated from the
  // clock and not with fixed years.
  const int year = toolkit::Time::Now().Year();
  // Mapland's five go-lives are 2 Live, 1 Delay, 1 AoS and 1 NoChange, and by quarter 1, 2, 1 and
  // 1. live-2 is finished and carries the slippage Delay; it must count as Live, or the page would
  // show 1 Live and 2 Delay. Otherland's one go-live is a year earlier and must be absent until
  // that year is chosen.
  WriteTask(site.app, MapGoLive("live-1", "Mapland", year, 2, "C", ""));
  WriteTask(site.app, MapGoLive("live-2", "Mapland", year, 5, "C", "Delay"));
  WriteTask(site.app, MapGoLive("delay-1", "Mapland", year, 5, "Started", "Delay"));
  WriteTask(site.app, MapGoLive("aos-1", "Mapland", year, 8, "Started", "Ahead of Schedule"));
  WriteTask(site.app, MapGoLive("nochange-1", "Mapland", year, 11, "Started", "On Track"));
  WriteTask(site.app, MapGoLive("before", "Otherland", year - 1, 6, "Not Started", ""));

  const std::string y = std::to_string(year), before = std::to_string(year - 1);
  const std::string near = rudev_site::kCanvasNear;
  // Gives null for a country without a row, so the steps use it to ask for absence as well as
  // presence.
  const std::string row = "function row(d, c) { return d.querySelector('#countries-rows tr[data-country=\"' + c + '\"]'); }";
  // A missing cell gives null, which is not equal to the text 0, so a class with no go-lives must
  // still have its cell.
  const std::string total =
      "function total(d, status) { var c = d.querySelector('#summary-class-rows tr.total-row td[data-status=\"' + status + '\"]');"
      " return c ? c.textContent : null; }";
  // Shared by the first and the last run of this test, which both open the map page. It waits for
  // the drawn flag as well as the year, since the colours can be read from the canvas only after
  // the chart is there.
  const std::string loaded = "{what: 'the summary of the year loaded and its chart drawn', wait: function (d) {"
                             " var m = d.getElementById('rollout-map'); return m && m.getAttribute('data-loaded') === '" + y +
                             "' && d.getElementById('summary-chart').hasAttribute('data-drawn'); }}";
  // An act prepares the page for the next wait, so the order matters. The chart's table starts
  // hidden and is opened by its toggle; the Mapland button opens the rows panel, which must be
  // hidden again once another year is shown. On the canvas, near must give more than 300 for Live,
  // with two go-lives, more than 150 for the classes with one, and exactly 0 for NS, which has
  // none. The totals are exact, so they need Mapland's five to be the year's only go-lives; the
  // test below seeds more and is declared after this one.
  const std::vector<std::string> steps = {
      "{what: 'the map page with its title', wait: function (d) { return d.title === 'Rollout Map \\u2013 Retail Banking'; }}",
      loaded,
      "{what: 'the country row with its counts, classes and quarters', wait: function (d) { " + row +
          " var r = row(d, 'Mapland'); if (!r || row(d, 'Otherland')) return false;"
          " function at(sel) { var c = r.querySelector(sel); return c ? c.textContent : null; }"
          " return at('[data-key=value]') === '5' && at('[data-status=Live]') === '2' && at('[data-status=NS]') === '0' &&"
          " at('[data-status=Delay]') === '1' && at('[data-quarter=Q1]') === '1' && at('[data-quarter=Q2]') === '2' &&"
          " at('[data-quarter=Q3]') === '1' && at('[data-quarter=Q4]') === '1' && r.cells[1].textContent === 'ASEAN'; }}",
      "{what: 'each class present in its colour, none of the class without go-lives', wait: function (d) { " + near +
          " var c = d.getElementById('summary-chart'); return near(c, '#2e7d32') > 300 && near(c, '#c62828') > 150 &&"
          " near(c, '#0072b2') > 150 && near(c, '#e69f00') > 150 && near(c, '#6d4c9f') === 0; }}",
      "{what: 'the table of the chart hidden at first', wait: function (d) {"
      " return d.getElementById('summary-class-table').closest('.table-wrap').hidden; },"
      " act: function (d) { d.querySelector('#summary-figure [data-chart-toggle]').click(); }}",
      "{what: 'the chart table open with the seeded counts', wait: function (d) { " + total +
          " return !d.getElementById('summary-class-table').closest('.table-wrap').hidden && total(d, 'Live') === '2' &&"
          " total(d, 'NS') === '0' && total(d, 'Delay') === '1' && total(d, 'AoS') === '1' && total(d, 'NoChange') === '1' &&"
          " total(d, '') === '0'; },"
      " act: function (d) { " + row + " row(d, 'Mapland').querySelector('button').click(); }}",
      "{what: 'the country\\'s go-live rows, as many as its count, each with its class', wait: function (d) {"
      " var p = d.getElementById('waves-panel'); if (p.hidden || p.getAttribute('data-loaded') !== 'Mapland') return false;"
      " var rows = d.querySelectorAll('#waves-rows tr[data-status]'), by = {};"
      " Array.prototype.forEach.call(rows, function (r) { by[r.getAttribute('data-status')] = (by[r.getAttribute('data-status')] || 0) + 1; });"
      " return rows.length === 5 && by.Live === 2 && by.Delay === 1 && by.AoS === 1 && by.NoChange === 1 &&"
      " d.querySelector('#waves-rows tr[data-status=\"Delay\"] .status-chip').textContent === 'Delayed'; },"
      " act: function (d) { Array.prototype.forEach.call(d.getElementById('map-years').options, function (o) {"
      " o.selected = o.value === '" + before + "'; }); d.getElementById('map-show').click(); }}",
      "{what: 'another year shows the other country alone', wait: function (d) { " + row +
          " var m = d.getElementById('rollout-map'); return m.getAttribute('data-loaded') === '" + before + "' &&"
          " !row(d, 'Mapland') && row(d, 'Otherland') && row(d, 'Otherland').querySelector('[data-status=NS]').textContent === '1' &&"
          " d.getElementById('waves-panel').hidden; },"
      " act: function (d) { Array.prototype.forEach.call(d.getElementById('map-years').options, function (o) { o.selected = false; });"
      " d.getElementById('map-show').click(); }}",
      "{what: 'no year chosen is the field\\'s message', wait: function (d) { var e = d.getElementById('map-years-error');"
      " return !e.hidden && e.textContent === 'Choose at least one year.'; }}",
  };
  std::string dom = rudev_site::RunDriver("admin", site.adminPassword, "/rud-ev/map/default", steps, 20000);
  // The check is fatal: the slippage and no-chart runs read the same seeded rows and are not
  // started once the map has failed.
  ASSERT_EQ(browser_driver::FailureOf(dom), "") << browser_driver::SeenMarkup(dom).substr(0, 4000);

  // The country is typed as mapl, and data-loaded then holds the typed text, not the country's
  // name. The first step asks for at least 5 rows because the page lists all countries, the second
  // for exactly 5. The Delay row is delay-1: live-2 has Delay in its history too, but its row is
  // marked Live.
  const std::vector<std::string> slippage = {
      "{what: 'the slippage page with its title and every country of the year', wait: function (d) {"
      " return d.title === 'Rollout Slippage \\u2013 Retail Banking' && d.getElementById('rollout-map').getAttribute('data-loaded') === '" + y +
          "' && d.querySelectorAll('#waves-rows tr[data-status]').length >= 5; },"
      " act: function (d) { d.getElementById('map-country').value = 'mapl'; d.getElementById('map-show').click(); }}",
      "{what: 'the country\\'s rows with their historical data', wait: function (d) {"
      " var p = d.getElementById('waves-panel'); if (p.getAttribute('data-loaded') !== 'mapl') return false;"
      " var rows = d.querySelectorAll('#waves-rows tr[data-status]'); if (rows.length !== 5) return false;"
      " var delayed = d.querySelector('#waves-rows tr[data-status=\"Delay\"] td.history');"
      " return delayed && delayed.textContent.indexOf('Week: 7') >= 0 && delayed.textContent.indexOf('Status: Delay') >= 0; }}",
  };
  dom = rudev_site::RunDriver("admin", site.adminPassword, "/rud-ev/map/slippage", slippage, 20000);
  ASSERT_EQ(browser_driver::FailureOf(dom), "") << browser_driver::SeenMarkup(dom).substr(0, 4000);

  // The page loads with the library first, which is then removed from the window before the map is
  // shown again; the second step has nothing to wait for and serves its act alone. With no chart
  // to toggle, the canvas is hidden and the table has to be open without a click, with the same
  // counts.
  const std::vector<std::string> bare = {
      loaded,
      "{what: 'the map shown again without the chart library', wait: function (d) { return true; },"
      " act: function (d, w) { w.Chart = undefined; d.getElementById('map-show').click(); }}",
      "{what: 'the tables alone, with their counts', wait: function (d) { " + total +
          " return d.getElementById('summary-figure').getAttribute('data-no-chart') === 'true' &&"
          " d.getElementById('summary-chart').hidden && !d.getElementById('summary-class-table').closest('.table-wrap').hidden &&"
          " total(d, 'Live') === '2' && total(d, 'NS') === '0'; }}",
  };
  dom = rudev_site::RunDriver("admin", site.adminPassword, "/rud-ev/map/default", bare, 20000);
  ASSERT_EQ(browser_driver::FailureOf(dom), "") << browser_driver::SeenMarkup(dom).substr(0, 4000);
}

TEST_F(MapSiteTest, TheDetailsPageListsTheGoLivesOfTheCountriesContainingTheTextInTheChosenYears) {
  rudev_site::Site& site = rudev_site::StartSite();
  ASSERT_FALSE(site.adminPassword.empty());
  const int year = toolkit::Time::Now().Year();
  // DETAIL is part of both Detailia and North Detailia, so this year it finds three rows of three
  // classes. A year earlier Detailia has one row and North Detailia none, which gives the later
  // steps an empty list and a list of one.
  WriteTask(site.app, MapGoLive("det-live", "Detailia", year, 3, "C", ""));
  WriteTask(site.app, MapGoLive("det-delay", "Detailia", year, 7, "Started", "Delay"));
  WriteTask(site.app, MapGoLive("det-other", "North Detailia", year, 9, "Started", "Ahead of Schedule"));
  WriteTask(site.app, MapGoLive("det-before", "Detailia", year - 1, 4, "Not Started", ""));

  const std::string y = std::to_string(year), before = std::to_string(year - 1);
  // Counts rows that carry a class, so the placeholder shown in an empty list does not add to the
  // number.
  const std::string rows = "function rows(d) { return d.querySelectorAll('#waves-rows tr[data-status]'); }";
  // Sets the text and presses the button in one go; where the year changes too, the options are
  // set first so that one press carries both.
  const std::string show = "function show(d, text) { d.getElementById('map-country').value = text; d.getElementById('map-show').click(); }";
  // The first step asks for at least three rows because go-lives of the other test may lie in the
  // same year. data-loaded on the panel keeps the text as typed, DETAIL or detailia, so one search
  // can be told from another. For north detailia the year on the map is awaited instead, since it
  // changes in the same act. The page has eight headings and no history cells, unlike the slippage
  // page.
  const std::vector<std::string> steps = {
      "{what: 'the details page with its title, its country field and every country of the year', wait: function (d) { " + rows +
          " var m = d.getElementById('rollout-map'); return d.title === 'Rollout Details \\u2013 Retail Banking' &&"
          " m.getAttribute('data-loaded') === '" + y + "' && !d.getElementById('map-country-field').hidden &&"
          " rows(d).length >= 3 && !d.getElementById('summary-chart') &&"
          " d.querySelector('#map-details-page a[href$=\"map/default\"]') !== null; },"
          " act: function (d) { " + show + " show(d, 'DETAIL'); }}",
      "{what: 'the rows of both countries containing the text, in any letter case, each with its class', wait: function (d) { " + rows +
          " var p = d.getElementById('waves-panel'); if (p.hidden || p.getAttribute('data-loaded') !== 'DETAIL') return false;"
          " var by = {}; Array.prototype.forEach.call(rows(d), function (r) { by[r.getAttribute('data-status')] = (by[r.getAttribute('data-status')] || 0) + 1; });"
          " return rows(d).length === 3 && by.Live === 1 && by.Delay === 1 && by.AoS === 1 &&"
          " d.querySelectorAll('#waves-head th').length === 8 && !d.querySelector('#waves-rows td.history') &&"
          " d.getElementById('waves-title').textContent === 'Go-live rows of DETAIL in " + y + "' &&"
          " d.getElementById('waves-count').textContent === '3 go-live rows'; },"
          " act: function (d) { Array.prototype.forEach.call(d.getElementById('map-years').options, function (o) {"
          " o.selected = o.value === '" + before + "'; }); " + show + " show(d, 'north detailia'); }}",
      "{what: 'another year: nothing for the one country, the placeholder says so', wait: function (d) { " + rows +
          " var m = d.getElementById('rollout-map'); return m.getAttribute('data-loaded') === '" + before + "' &&"
          " rows(d).length === 0 && d.getElementById('waves-count').textContent === '0 go-live rows' &&"
          " d.querySelector('#waves-rows td.placeholder').textContent === 'No go-live in the chosen years.'; },"
          " act: function (d) { " + show + " show(d, 'detailia'); }}",
      "{what: 'that year\\'s row of the country', wait: function (d) { " + rows +
          " var p = d.getElementById('waves-panel'); if (p.getAttribute('data-loaded') !== 'detailia') return false;"
          " var r = rows(d); return r.length === 1 && r[0].getAttribute('data-status') === 'NS' &&"
          " r[0].cells[2].textContent === 'Go-live det-before'; }}",
  };
  const std::string dom = rudev_site::RunDriver("admin", site.adminPassword, "/rud-ev/map/details1", steps, 20000);
  ASSERT_EQ(browser_driver::FailureOf(dom), "") << browser_driver::SeenMarkup(dom).substr(0, 4000);
}

}  // namespace
