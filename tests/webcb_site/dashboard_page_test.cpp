// The dashboard in a real browser: the seeded administrator signs in, lands on the dashboard, sees the
// tiles filled from dashboard/getdata, adds an initiative through the editor (one mapping row, one
// milestone, one attachment) and sees the counts grow; the store then holds the initiative with its
// attachment. The chart of the metric statuses draws each status in its own colour.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "apps/shared/store_reads.h"
#include "apps/web-cb/models/scorecard.h"
#include "browser_driver/browser_driver.h"
#include "dalven/filter.h"
#include "toolkit/m.h"
#include "toolkit/time.h"
#include "toolkit/object_id.h"
#include "webcb_site/site_fixture.h"

namespace {

// Checks the dashboard in a real browser and, for the initiative editor, in the store behind it.
// Steps written as JavaScript strings wait for a state of the framed page and then act on it;
// RunDriver signs in, runs them and returns the final DOM, whose failure text must be empty.
// Values needed by a later step are kept as attributes on the driver page's body. One test goes
// through the editor and then reads the saved record, one writes its own metric rows before the
// browser starts, and one calls the page's chart helper directly with chosen figures.
class DashboardPageTest : public ::testing::Test {
 protected:
  // Without the browser the skip returns from here, so neither the site's start nor the test body
  // runs.
  void SetUp() override {
    if (browser_driver::ChromiumPath().empty()) GTEST_SKIP() << "chromium is not installed";
    webcb_site::StartSite();
  }
};

// A tile's number.
std::string Tile(const std::string& id) { return "Number(d.getElementById('tile-" + id + "').textContent)"; }

// The tiles are compared with the numbers they showed before the save, not with fixed ones, so the
// test does not depend on how many initiatives the store already holds.
TEST_F(DashboardPageTest, TheAdministratorSeesTheTilesAndAddsAnInitiativeThroughTheEditor) {
  webcb_site::Site& site = webcb_site::StartSite();
  ASSERT_FALSE(site.adminPassword.empty());
  // The name of a function to be followed by its arguments. The reading counterpart below opens
  // Number( as well, so its users close two parentheses. The conversion matters because attributes
  // are text: a kept "12" plus 1 would give "121", while Number makes it 13, which can equal the
  // tile.
  const std::string keep = "w.parent.document.body.setAttribute";
  const std::string kept = "Number(w.parent.document.body.getAttribute";
  // Save is first pressed on an empty form, which must show its messages and stay open. Values set
  // by a script fire no change event, so set() dispatches one; the category's key metrics are
  // awaited in a step of their own. Option 1 is taken from each list, which the wait for more than
  // one option guarantees. The finish lies in next year so that the initiative counts as active
  // whenever the test runs. A file input takes no typed path, so its file comes from a
  // DataTransfer. In the last step null means no answer yet, and any text but the uploaded one
  // throws, which carries the answer along.
  std::vector<std::string> steps = {
      "{what: 'the dashboard with its tiles filled', wait: function (d, w) { return w.location.pathname === "
      "'/web-cb/dashboard/default' && d.title === 'PXQ \\u2013 Scorecard & Initiatives' && "
      "d.getElementById('dashboard-tiles').hasAttribute('data-loaded') && " + Tile("metrics") + " > 0 && " +
          Tile("initiatives") + " > 0 && d.getElementById('chart-status').hasAttribute('data-drawn') && "
          "d.querySelectorAll('#dashboard-summary-rows tr:not([data-message])').length > 0 && "
          "d.querySelectorAll('#dashboard-country-rows tr:not([data-message])').length > 0; },"
          " act: function (d, w) { " + keep + "('data-initiatives', " + Tile("initiatives") + "); " + keep +
          "('data-active', " + Tile("active") + "); d.getElementById('dashboard-add-initiative').click(); }}",
      "{what: 'the editor with its lists', wait: function (d) { return d.getElementById('initiative-editor').open && "
      "d.getElementById('initiative-category').options.length > 1 && d.getElementById('initiative-lifecycle').options.length > 1; },"
      " act: function (d, w) { d.getElementById('initiative-save').click(); }}",
      "{what: 'the messages at the empty fields', wait: function (d) { return !d.getElementById('initiative-name-error').hidden && "
      "d.getElementById('initiative-name').getAttribute('aria-invalid') === 'true' && "
      "!d.getElementById('initiative-category-error').hidden && d.getElementById('initiative-editor').open; },"
      " act: function (d, w) { function set(id, v) { var e = d.getElementById(id); e.value = v; e.dispatchEvent(new w.Event('change')); }"
      " set('initiative-name', 'Browser initiative'); set('initiative-start', '2020-01-01');"
      " var year = new Date().getFullYear() + 1; set('initiative-finish', year + '-12-31');"
      " set('initiative-category', d.getElementById('initiative-category').options[1].value);"
      " set('initiative-lifecycle', d.getElementById('initiative-lifecycle').options[1].value); }}",
      "{what: 'the key metrics of the category', wait: function (d) { return d.querySelectorAll('#initiative-metrics input[type=checkbox]').length > 0; },"
      " act: function (d, w) { d.querySelector('#initiative-metrics input[type=checkbox]').checked = true;"
      " var m = d.querySelectorAll('#initiative-milestone-rows input'); m[0].value = 'Browser milestone'; m[1].value = '2020-02-01';"
      " m[2].value = (new Date().getFullYear() + 1) + '-06-30';"
      " var dt = new w.DataTransfer(); dt.items.add(new w.File(['the plan'], 'plan.txt', {type: 'text/plain'}));"
      " d.getElementById('initiative-files').files = dt.files; d.getElementById('initiative-file-description').value = 'Plan';"
      " d.getElementById('initiative-tracked').checked = true;"
      " d.getElementById('initiative-save').click(); }}",
      "{what: 'the counts grown by the new initiative', wait: function (d, w) { return !d.getElementById('initiative-editor').open && "
      "d.getElementById('dashboard-status').className.indexOf('ok') >= 0 && " + Tile("initiatives") + " === " + kept +
          "('data-initiatives')) + 1 && " + Tile("active") + " === " + kept + "('data-active')) + 1; }}",
      // The new initiative's card links its file, which downloads with the bytes uploaded.
      "{what: 'the card links the file', wait: function (d) { return Array.prototype.some.call(d.querySelectorAll('.panel-card'), function (li) {"
      " return li.textContent.indexOf('Browser initiative') >= 0 && li.querySelector('.panel-card-files a[download=\"plan.txt\"]'); }); },"
      " act: function (d, w) { var a = Array.prototype.filter.call(d.querySelectorAll('.panel-card'), function (li) {"
      " return li.textContent.indexOf('Browser initiative') >= 0; })[0].querySelector('.panel-card-files a[download=\"plan.txt\"]');"
      " w.fetch(a.href, {credentials: 'same-origin'}).then(function (r) { return r.ok ? r.text() : 'answered ' + r.status; })"
      ".then(function (t) { " + keep + "('data-downloaded', t); }); }}",
      "{what: 'the file downloaded', wait: function (d, w) { var t = w.parent.document.body.getAttribute('data-downloaded');"
      " if (t === null) return false; if (t !== 'the plan') throw new Error(t); return true; }}",
  };
  std::string dom = webcb_site::RunDriver("admin", site.adminPassword, "/web-cb/dashboard/default", steps, 15000);
  // Stops here if a step failed, because the record read below exists only after the editor has
  // saved it.
  ASSERT_EQ(browser_driver::FailureOf(dom), "") << browser_driver::SeenMarkup(dom).substr(0, 8000);

  auto [rows, err] = appshared::ReadAll(site.app, "Initiative", {dalven::Eq("ProjectName", "Browser initiative")});
  ASSERT_FALSE(err);
  // Has to be an assertion that stops the test: front() on an empty list is undefined.
  ASSERT_EQ(rows.size(), 1u) << "one record for the one mapping row";
  const toolkit::M r = rows.front();
  EXPECT_EQ(r.Get("Attachments").Len(), 1u);
  EXPECT_TRUE(r.Get("IsInitiativeTracked").Bool()) << "the editor's Tracked initiative box";
  EXPECT_EQ(r.Get("Milestones").Len(), 1u);
  EXPECT_EQ(r.Get("KeyMetrics").Len(), 1u);
  // The category and the life cycle were picked by position in their lists, so their values are
  // not known here; it is enough that they were stored.
  EXPECT_NE(r.GetString("SCCategory"), "");
  EXPECT_NE(r.GetString("LifeCycleId"), "");
  // The days typed into the editor's date fields, the milestone's too.
  const std::string nextYear = std::to_string(toolkit::Time::Now().Local().Civil().year + 1);
  // The first ten characters of the RFC 3339 text are the day, so "2020-01-01T00:00:00Z" gives
  // "2020-01-01". A shift by a time zone while saving would show up as a neighbouring day.
  EXPECT_EQ(r.Get("StartDate").AsTime().RFC3339Nano().substr(0, 10), "2020-01-01");
  EXPECT_EQ(r.Get("FinishDate").AsTime().RFC3339Nano().substr(0, 10), nextYear + "-12-31");
  // Repeats the count as a stopping check, since the EXPECT above lets the test go on and the next
  // line takes the first element.
  ASSERT_EQ(r.Get("Milestones").Len(), 1u);
  const toolkit::M m = r.Get("Milestones").Items()[0].AsM();
  EXPECT_EQ(m.Get("StartDate").AsTime().RFC3339Nano().substr(0, 10), "2020-02-01");
  EXPECT_EQ(m.Get("EndDate").AsTime().RFC3339Nano().substr(0, 10), nextYear + "-06-30");
}

// The latest month's statuses (one red and two green rows, in a month later than any other), drawn as
// bars in the status colours of the page's charts, so that a person tells them apart by colour as
// everywhere statuses show (and by pattern without colour).
TEST_F(DashboardPageTest, TheStatusChartDrawsEachStatusInItsColour) {
  webcb_site::Site& site = webcb_site::StartSite();
  ASSERT_FALSE(site.adminPassword.empty());
  // Declared before the rows are written, so that the table is kept as it was. Rows of the year
  // 2119 left behind would be the latest month for other tests that open the dashboard.
  webcb_site::KeptTable values("BusinessMetricsData");
  for (const auto& [country, rag] : std::vector<std::pair<std::string, std::string>>{
           {"GLOBAL", "green"}, {"Canada", "green"}, {"India", "red"}}) {
    webcb::BusinessMetricsDataModel r;
    // The three rows share a metric and a month, and a new id for each keeps them separate
    // records.
    r.Id = toolkit::ObjectId::New();
    r.BMId = "BMCHART";
    // Later than the year 2118 that the PDF test of the dashboard uses in this same table, so
    // these three rows alone make up the latest month.
    r.Period = toolkit::Time::Date(2119, 3, 1);
    r.Year = 2119;
    r.Country = r.CountryCode = country;
    r.MajorRegion = r.Region = country == "GLOBAL" ? "GLOBAL" : "AME";
    // All three rows have the same figures, 12 against a target of 10, the red one included. The
    // expected tiles, two green and one red, can therefore come only from the stored RAG value.
    r.ActualYTD = 12;
    r.Target = 10;
    r.RAG = rag;
    webcb_site::SaveRecord(site.app, "BusinessMetricsData", toolkit::Value(&r));
  }
  // Pixels of the canvas within a few steps of the colour.
  const std::string near =
      "function near(c, rgb) { var p = c.getContext('2d').getImageData(0, 0, c.width, c.height).data, n = 0;"
      " var r = parseInt(rgb.substr(1, 2), 16), g = parseInt(rgb.substr(3, 2), 16), b = parseInt(rgb.substr(5, 2), 16);"
      " for (var i = 0; i < p.length; i += 4) if (p[i + 3] > 200 && Math.abs(p[i] - r) < 8 && Math.abs(p[i + 1] - g) < 8 &&"
      " Math.abs(p[i + 2] - b) < 8) n++; return n; }";
  // The first step needs data-loaded as well as the numbers, because an empty tile also converts
  // to 0 and would pass as the amber count. The second counts pixels of the canvas: "#2e8b57"
  // becomes 46, 139, 87, and a pixel counts when it is nearly opaque and each channel is less than
  // 8 away, so a red channel from 39 to 53 fits. The blue "#2f6ea5" has 110 and 165 in the other
  // two channels, far outside that range, so a green bar cannot be counted as blue.
  std::vector<std::string> steps = {
      "{what: 'the tiles of the latest month', wait: function (d) { return d.getElementById('dashboard-tiles').hasAttribute('data-loaded') && " +
          Tile("green") + " === 2 && " + Tile("red") + " === 1 && " + Tile("amber") + " === 0 &&"
          " d.getElementById('chart-status').hasAttribute('data-drawn'); }}",
      "{what: 'red and green bars in their colours, none in the one blue of before', wait: function (d) { " + near +
          " var c = d.getElementById('chart-status'); return near(c, '#2e8b57') > 200 && near(c, '#c0392b') > 300 &&"
          " near(c, '#2f6ea5') === 0; }}",
  };
  std::string dom = webcb_site::RunDriver("admin", site.adminPassword, "/web-cb/dashboard/default", steps, 15000);
  ASSERT_EQ(browser_driver::FailureOf(dom), "") << browser_driver::SeenMarkup(dom).substr(0, 4000);
}

// A chart fed no figure other than zero draws no bare axes: "No figures yet" stands in its place, and
// with figures the chart is drawn again (the dashboard's life-cycle chart, drawn by the pages' chart helper).
TEST_F(DashboardPageTest, AChartWithoutFiguresSaysSo) {
  webcb_site::Site& site = webcb_site::StartSite();
  ASSERT_FALSE(site.adminPassword.empty());
  // A call with the placeholder [N] for its one figure; the lambda below fills in a copy, so
  // with("0") passes values: [0] and the template stays usable for with("4"). The placeholder must
  // stay in the text, as replace throws when find has no position to give.
  const std::string bars = "w.WebCbChart.bars(d.getElementById('chart-lifecycles'), ['Acquire'], [{name: 'Initiatives', values: [N]}]);";
  auto with = [&](const std::string& n) { std::string s = bars; s.replace(s.find("[N]"), 3, "[" + n + "]"); return s; };
  // The first wait lets the page finish its own drawing, which could otherwise come after the zero
  // and cover it. The canvas stays in the document when there is nothing to draw, so its presence
  // proves nothing: getClientRects() is empty for an element that is not rendered, and data-drawn
  // changes to '0'. The note is the element just before the canvas. After the figure 4 it is still
  // there but hidden, and the canvas has a box again, which shows that the empty state can be
  // undone on the same page.
  std::vector<std::string> steps = {
      "{what: 'the dashboard with its life-cycle chart', wait: function (d) { var c = d.getElementById('chart-lifecycles');"
      " return c && c.hasAttribute('data-drawn'); }, act: function (d, w) { " + with("0") + " }}",
      "{what: 'the chart without figures says so', wait: function (d, w) { var c = d.getElementById('chart-lifecycles');"
      " var note = c.previousElementSibling; return note && note.classList.contains('chart-empty') && !note.hidden &&"
      " note.textContent === 'No figures yet' && !c.getClientRects().length && c.getAttribute('data-drawn') === '0'; },"
      " act: function (d, w) { " + with("4") + " }}",
      "{what: 'with a figure the chart is drawn again', wait: function (d) { var c = d.getElementById('chart-lifecycles');"
      " return c.previousElementSibling.hidden && c.getClientRects().length && c.getAttribute('data-drawn') === '1'; }}",
  };
  std::string dom = webcb_site::RunDriver("admin", site.adminPassword, "/web-cb/dashboard/default", steps, 15000);
  ASSERT_EQ(browser_driver::FailureOf(dom), "") << browser_driver::SeenMarkup(dom).substr(0, 4000);
}

}  // namespace
