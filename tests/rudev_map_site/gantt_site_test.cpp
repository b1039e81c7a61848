// rud-ev's rollout map by quarter and class and its Gantt list in a real browser on the whole site: the
// seeded administrator picks a quarter and then a class on the map and sees the rows of each, opens the
// Gantt page, sees the seeded country's tasks as bars with class totals equal to the rows of each class,
// and narrows the list by a class picked on the page, which is posted in the route's exact form ("Delay":
// another form would narrow nothing and leave every row listed).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "browser_driver/browser_driver.h"
#include "dalven/query.h"
#include "rudev_site/site_fixture.h"
#include "toolkit/m.h"
#include "toolkit/time.h"

namespace {

using toolkit::M;
using toolkit::Value;

// The latest go-live falls on the 15th of the month after the given one, so month 5 gives 15 June
// and the argument must stay at 11 or below. The project is named after the id's first letter:
// a-live and a-delay share Project a.
void WriteGanttTask(const dalven::ConnectionPtr& conn, const std::string& id, const std::string& programme, int year,
                    int month, const std::string& task, const std::string& slippage) {
  M doc{{"_id", Value("gantt-" + id)},
        {"ProgramId", Value("PG-" + programme)},
        {"ProgramName", Value(programme)},
        {"ProgramType", Value(std::string("ITO"))},
        {"ProjectName", Value("Project " + id.substr(0, 1))},
        {"TaskName", Value("Go-live " + id)},
        {"GoLiveDate", Value(toolkit::Time::Date(year, month, 1))},
        {"LatestGoLiveDate", Value(toolkit::Time::Date(year, month + 1, 15))},
        {"Country", Value(std::string("Ganttland"))},
        {"MilestoneType", Value(std::string("Go-Live"))},
        {"TaskStatus", Value(task)},
        {"SlippageStatus", Value(slippage)}};
  auto q = conn->NewQuery()->From("MasterTask")->Insert();
  ASSERT_FALSE(q->Exec(M{{"data", Value(doc)}}));
  q->Close();
}

class GanttSiteTest : public ::testing::Test {
 protected:
  // Skipping returns from SetUp before the site is started, and the test body does not run, so a
  // machine without Chromium reports a skip and not a failure.
  void SetUp() override {
    if (browser_driver::ChromiumPath().empty()) GTEST_SKIP() << "chromium is not installed";
    rudev_site::StartSite();
  }
};

TEST_F(GanttSiteTest, TheMapsQuarterAndClassRowsAndTheGanttListNarrowedByStatus) {
  rudev_site::Site& site = rudev_site::StartSite();
  // Both browser runs below sign in with this password.
  ASSERT_FALSE(site.adminPassword.empty());
  // Three years back: the other map suite's years stay as they are.
  const int year = toolkit::Time::Now().Year() - 3;
  // Six tasks: one each of Live, AoS, NS and NoChange and two of Delay. By their latest go-lives
  // a-delay (15 May) and b-delay (15 June) make up the second quarter, and c-aos (15 August) lies
  // outside it, which the map steps rely on.
  WriteGanttTask(site.app, "a-live", "Cards rollout", year, 1, "C", "");
  WriteGanttTask(site.app, "a-delay", "Cards rollout", year, 4, "Started", "Delay");
  WriteGanttTask(site.app, "b-delay", "Cards rollout", year, 5, "Started", "Delay");
  WriteGanttTask(site.app, "c-aos", "Loans rollout", year, 7, "Started", "Ahead of Schedule");
  WriteGanttTask(site.app, "c-ns", "Loans rollout", year, 10, "Not Started", "");
  WriteGanttTask(site.app, "d-nochange", "Loans rollout", year, 8, "Started", "On Track");

  const std::string y = std::to_string(year);
  // Rows are filtered by the country in their first cell, so tasks of other countries in the same
  // year do not disturb the counts. A node list has no filter method, so the array's is borrowed.
  const std::string quarterRows =
      "function qrows(d) { return Array.prototype.filter.call(d.querySelectorAll('#quarter-rows tr[data-status]'),"
      " function (r) { return r.cells[0].textContent === 'Ganttland'; }); }";
  // The quarter panel's data-loaded joins year and choice with a bar: for 2015 it reads 2015|,
  // then 2015|Q2, then 2015|AoS. Waiting for that text keeps a step from judging the rows of the
  // previous choice. The last step also shows that class and quarter do not combine: c-aos goes
  // live in August, so with Q2 still in force the list would be empty.
  const std::vector<std::string> map = {
      "{what: 'the map of this year loaded', wait: function (d) { var m = d.getElementById('rollout-map');"
      " return m && m.getAttribute('data-loaded') && d.getElementById('quarter-panel').getAttribute('data-loaded'); },"
      " act: function (d) { Array.prototype.forEach.call(d.getElementById('map-years').options, function (o) {"
      " o.selected = o.value === '" + y + "'; }); d.getElementById('map-show').click(); }}",
      "{what: 'every row of the year by quarter and class', wait: function (d) { " + quarterRows +
          " return d.getElementById('quarter-panel').getAttribute('data-loaded') === '" + y + "|' && qrows(d).length === 6; },"
      " act: function (d) { var q = d.getElementById('map-quarter'); q.value = 'Q2'; q.dispatchEvent(new Event('change')); }}",
      "{what: 'the second quarter: the two delays', wait: function (d) { " + quarterRows +
          " var rows = qrows(d); return d.getElementById('quarter-panel').getAttribute('data-loaded') === '" + y + "|Q2' &&"
          " rows.length === 2 && rows.every(function (r) { return r.getAttribute('data-status') === 'Delay'; }); },"
      " act: function (d) { var c = d.getElementById('map-class'); c.value = 'AoS'; c.dispatchEvent(new Event('change')); }}",
      "{what: 'the class picked sets the quarter back: every quarter of the class', wait: function (d) { " + quarterRows +
          " var rows = qrows(d); return d.getElementById('quarter-panel').getAttribute('data-loaded') === '" + y + "|AoS' &&"
          " d.getElementById('map-quarter').value === '' && rows.length === 1 && rows[0].cells[3].textContent === 'Go-live c-aos'; }}",
  };
  std::string dom = rudev_site::RunDriver("admin", site.adminPassword, "/rud-ev/map/default", map, 20000);
  // An empty text from FailureOf means the steps went through. The check is fatal, so the Gantt
  // run is not started after a failed map run.
  ASSERT_EQ(browser_driver::FailureOf(dom), "") << browser_driver::SeenMarkup(dom).substr(0, 4000);

  // shown gives the text of a total, or null if its row is missing, while listed gives a number,
  // so the steps turn the count into text before the strict comparison.
  const std::string totals =
      "function shown(d, s) { var r = d.querySelector('#gantt-totals tr[data-status=\"' + s + '\"]'); return r ? r.cells[1].textContent : null; }"
      " function listed(d, s) { return d.querySelectorAll('#gantt-rows tr[data-status=\"' + s + '\"]').length; }";
  // The classes add up as 1 + 1 + 2 + 1 + 1 = 6, so the row for all reads 6 and the one with an
  // empty status 0. The option is found by its label, Delayed, while the page then carries Delay,
  // the form the route takes. The colour 198, 40, 40 is #c62828 in the rgb form a browser reports.
  // After the choice two rows are left, but the totals must still read 2 and 6.
  const std::vector<std::string> gantt = {
      "{what: 'the Gantt page with its title', wait: function (d) { return d.title === 'Rollout Gantt \\u2013 Retail Banking' &&"
      " d.getElementById('rollout-gantt').getAttribute('data-loaded'); },"
      " act: function (d) { d.getElementById('gantt-country').value = 'gantt'; d.getElementById('gantt-show').click(); }}",
      "{what: 'the seeded tasks as bars, totals equal to the rows of each class', wait: function (d) { " + totals +
          " var g = d.getElementById('rollout-gantt'); if (!g.getAttribute('data-loaded')) return false;"
          " var rows = d.querySelectorAll('#gantt-rows tr[data-status]'); if (rows.length !== 6) return false;"
          " var ok = ['Live', 'NS', 'Delay', 'AoS', 'NoChange'].every(function (s) { return shown(d, s) === String(listed(d, s)); });"
          " return ok && shown(d, 'Delay') === '2' && shown(d, 'all') === '6' && shown(d, '') === '0' &&"
          " d.querySelectorAll('#gantt-rows .gantt-bar').length === 6 &&"
          " d.querySelector('#gantt-rows tr[data-status=\"Delay\"] .gantt-bar').style.background.indexOf('198, 40, 40') >= 0 &&"
          " d.querySelectorAll('#gantt-axis .gantt-tick').length >= 1 && d.getElementById('gantt-chart').hasAttribute('data-drawn'); },"
      " act: function (d) { var s = d.getElementById('gantt-status'); s.selectedIndex = Array.prototype.findIndex.call(s.options, function (o) { return o.text === 'Delayed'; }); s.dispatchEvent(new Event('change')); }}",
      "{what: 'the delays alone, the totals unchanged', wait: function (d) { " + totals +
          " var g = d.getElementById('rollout-gantt'); if (g.getAttribute('data-status') !== 'Delay' || !g.getAttribute('data-loaded')) return false;"
          " var rows = d.querySelectorAll('#gantt-rows tr[data-status]');"
          " return rows.length === 2 && listed(d, 'Delay') === 2 && shown(d, 'Delay') === '2' && shown(d, 'all') === '6' &&"
          " d.getElementById('gantt-count').textContent === '2 go-live tasks of the class Delayed'; }}",
  };
  dom = rudev_site::RunDriver("admin", site.adminPassword, "/rud-ev/map/gantt", gantt, 20000);
  ASSERT_EQ(browser_driver::FailureOf(dom), "") << browser_driver::SeenMarkup(dom).substr(0, 4000);
}

}  // namespace
