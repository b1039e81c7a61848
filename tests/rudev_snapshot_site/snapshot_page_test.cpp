// rud-ev's country snapshot and country capability rollout pages in a real browser: the seeded
// administrator signs in through the portal, the pages load the year's snapshot from a seeded fixture,
// the go-live chart draws each class present in its own colour and none of the class without go-lives,
// the chart's table opens with the counts (a zero in the empty class's column), the go-live list shows
// each milestone with its class, and the initiatives chart is drawn; without the chart library the
// tables stand alone.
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

// Inserts one document into table and reports a failed insert with the table's name. Exec's result
// is false on success. A failing ASSERT_FALSE returns from this helper alone, so the calling test
// runs on to its next statement with the failure recorded.
void Write(const dalven::ConnectionPtr& conn, const std::string& table, const M& doc) {
  auto q = conn->NewQuery()->From(table)->Insert();
  ASSERT_FALSE(q->Exec(M{{"data", Value(doc)}})) << table;
  q->Close();
}

// Builds a go-live milestone for Snapland whose ids and names derive from id, so that rows with
// different ids stay distinct in each of them. The two dates lie in the same month, the 1st and
// the 10th, so the milestone falls in that month by either one. The class on the page follows from
// task and slippage, the two values the test varies.
M GoLive(const std::string& id, int year, int month, const std::string& task, const std::string& slippage) {
  return M{{"_id", Value(id)},
           {"ProgramId", Value("PG-" + id)},
           {"ProgramName", Value(std::string("Digital branches"))},
           {"ProjectId", Value("PJ-" + id)},
           {"ProjectName", Value("Project " + id)},
           {"TaskName", Value("Go-live " + id)},
           {"GoLiveDate", Value(toolkit::Time::Date(year, month, 1))},
           {"LatestGoLiveDate", Value(toolkit::Time::Date(year, month, 10))},
           {"Country", Value(std::string("Snapland"))},
           {"MilestoneType", Value(std::string("Go-Live"))},
           {"TaskStatus", Value(task)},
           {"ProgramType", Value(std::string("ITO"))},
           {"SlippageStatus", Value(slippage)}};
}

class SnapshotPageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The skip returns before StartSite, so a machine without Chromium does not pay for starting
    // the site.
    if (browser_driver::ChromiumPath().empty()) GTEST_SKIP() << "chromium is not installed";
    rudev_site::StartSite();
  }
};

TEST_F(SnapshotPageTest, BothPagesDrawTheYearsGoLivesInTheirClassColoursWithTheirTables) {
  rudev_site::Site& site = rudev_site::StartSite();
  ASSERT_FALSE(site.adminPassword.empty());
  // The page is expected to open on the current year, so each seeded date is built from it; the
  // first step compares data-loaded with this same number.
  const int year = toolkit::Time::Now().Year();
  // The country list offers Snapland because of this row. Its name has to be spelled as in the
  // go-lives and the initiative, which refer to the country by name and not by the code SN.
  Write(site.app, "Region", M{{"_id", Value(toolkit::ObjectId::New())}, {"Major_Region", Value(std::string("ASIA"))},
                             {"Region", Value(std::string("ASEAN"))}, {"Country", Value(std::string("Snapland"))},
                             {"CountryCode", Value(std::string("SN"))}});
  // Task status C makes a go-live Live whatever its slippage: live-2 is marked Delay and still
  // counts as Live, giving Live 2 and Delay 1. The started ones are classed by slippage: Delay,
  // Ahead of Schedule as AoS, On Track as NoChange. Nothing is seeded for NS, so that class must
  // come out as zero. A further go-live here changes both the counts and the five rows the list
  // step expects.
  Write(site.app, "MasterTask", GoLive("live-1", year, 2, "C", ""));
  Write(site.app, "MasterTask", GoLive("live-2", year, 2, "C", "Delay"));
  Write(site.app, "MasterTask", GoLive("delay-1", year, 5, "Started", "Delay"));
  Write(site.app, "MasterTask", GoLive("aos-1", year, 8, "Started", "Ahead of Schedule"));
  Write(site.app, "MasterTask", GoLive("nochange-1", year, 11, "Started", "On Track"));
  // One milestone starting on 15 March of the year, for Snapland, gives the initiatives chart its
  // single bar.
  Write(site.app, "Initiative",
        M{{"_id", Value(std::string("snap-initiative"))},
          {"ProgramName", Value(std::string("Digital branches"))},
          {"LifeCycleId", Value(std::string("LC-SNAP"))},
          {"Milestones", Value(List{Value(M{{"StartDate", Value(toolkit::Time::Date(year, 3, 15))},
                                            {"Country", Value(List{Value(std::string("Snapland"))})}})})}});

  // Script source that defines near(canvas, colour), whose result the steps compare with pixel
  // counts. It is pasted into each wait function that uses it, since each one has to carry its own
  // helpers.
  const std::string near = rudev_site::kCanvasNear;
  // Reads a class's count from the total row of the chart's table. It gives null for a missing
  // cell and '0' for a written zero, so the check on NS proves that the empty class keeps its
  // column.
  const std::string cell =
      "function cell(d, status) { var c = d.querySelector('#golive-month-rows tr.total-row td[data-status=\"' + status + '\"]');"
      " return c ? c.textContent : null; }";
  // The canvases are looked at after data-drawn is set, so that a blank chart is not measured. The
  // thresholds leave room for layout and smoothed edges: Live, with two go-lives, must exceed 300,
  // the classes with one 150, while the colour of the empty class must be absent altogether. The
  // click on the toggle belongs to the step that finds the table hidden, and the next step sees it
  // open. Positions matter here, because the rollout run takes steps 0 and 2 by index.
  const std::vector<std::string> steps = {
      "{what: 'the snapshot of the year loaded and both charts drawn', wait: function (d) { var s = d.getElementById('snapshot');"
      " return s && s.getAttribute('data-loaded') === '" + std::to_string(year) + "' &&"
      " d.getElementById('golive-chart').hasAttribute('data-drawn') && d.getElementById('initiatives-chart').hasAttribute('data-drawn'); }}",
      "{what: 'the country offered by the region list', wait: function (d) { return Array.prototype.some.call("
      "d.getElementById('snapshot-countries').options, function (o) { return o.value === 'Snapland'; }); }}",
      "{what: 'each class present in its colour, none of the class without go-lives', wait: function (d) { " + near +
          " var c = d.getElementById('golive-chart'); return near(c, '#2e7d32') > 300 && near(c, '#c62828') > 150 &&"
          " near(c, '#0072b2') > 150 && near(c, '#e69f00') > 150 && near(c, '#6d4c9f') === 0; }}",
      "{what: 'the initiatives chart draws its bar', wait: function (d) { " + near +
          " return near(d.getElementById('initiatives-chart'), '#1f4e9c') > 150; }}",
      "{what: 'the go-live list with each milestone and its class', wait: function (d) {"
      " var rows = d.querySelectorAll('#golive-rows tr[data-status]'); if (rows.length !== 5) return false;"
      " var byStatus = {}; Array.prototype.forEach.call(rows, function (r) { byStatus[r.getAttribute('data-status')] = (byStatus[r.getAttribute('data-status')] || 0) + 1; });"
      " return byStatus.Live === 2 && byStatus.Delay === 1 && byStatus.AoS === 1 && byStatus.NoChange === 1 &&"
      " d.querySelector('#golive-rows tr[data-status=\"Delay\"] .status-chip').textContent === 'Delayed'; }}",
      "{what: 'the table of the chart hidden at first', wait: function (d) {"
      " return d.getElementById('golive-month-table').closest('.table-wrap').hidden; },"
      " act: function (d) { d.querySelector('#golive-figure [data-chart-toggle]').click(); }}",
      "{what: 'the chart table open with the counts and a zero for the empty class', wait: function (d) { " + cell +
          " return !d.getElementById('golive-month-table').closest('.table-wrap').hidden && cell(d, 'Live') === '2' &&"
          " cell(d, 'NS') === '0' && cell(d, 'Delay') === '1' && cell(d, 'AoS') === '1' && cell(d, 'NoChange') === '1'; }}",
  };
  std::string dom = rudev_site::RunDriver("admin", site.adminPassword, "/rud-ev/countrysnapshot/default", steps, 20000);
  ASSERT_EQ(browser_driver::FailureOf(dom), "") << browser_driver::SeenMarkup(dom).substr(0, 4000);

  const std::vector<std::string> rollout = {
      "{what: 'the capability rollout page with its title', wait: function (d) {"
      " return d.title === 'Country Capability Rollout \\u2013 Retail Banking'; }}",
      steps[0], steps[2],
      // Without the chart library the figures are the tables alone.
      "{what: 'the snapshot shown again without the chart library', wait: function (d) { return true; },"
      " act: function (d, w) { w.Chart = undefined; d.getElementById('snapshot-show').click(); }}",
      "{what: 'the tables alone, with their counts', wait: function (d) { " + cell +
          " var f = d.getElementById('golive-figure'); return f.getAttribute('data-no-chart') === 'true' &&"
          " d.getElementById('golive-chart').hidden && !d.getElementById('golive-month-table').closest('.table-wrap').hidden &&"
          " !d.getElementById('initiatives-table').closest('.table-wrap').hidden && cell(d, 'Live') === '2' && cell(d, 'NS') === '0'; }}",
  };
  // A separate run with its own sign-in, so the table opened and the state left on the first page
  // do not carry over.
  dom = rudev_site::RunDriver("admin", site.adminPassword, "/rud-ev/countrycapabilityrollout/default", rollout, 20000);
  ASSERT_EQ(browser_driver::FailureOf(dom), "") << browser_driver::SeenMarkup(dom).substr(0, 4000);
}

}  // namespace
