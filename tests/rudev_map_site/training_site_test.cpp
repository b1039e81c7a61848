// The rollout map's training views and master waves in a real browser: the seeded administrator opens
// the map, chooses a seeded country, and sees the line stack, the bubbles and the treemap drawn (each
// series' colour read from its canvas), opens their tables, reads the active waves, and adds, edits and
// deletes a master wave; the days typed list back after a reload and are stored as those instants.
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

// ASSERT_FALSE needs a void function and leaves only this helper when the insert fails; the
// calling test records the failure and runs on to its next line.
void Write(const dalven::ConnectionPtr& conn, const std::string& table, const M& doc) {
  auto q = conn->NewQuery()->From(table)->Insert();
  ASSERT_FALSE(q->Exec(M{{"data", Value(doc)}}));
  q->Close();
}

// Country and medium are fixed, so the rows differ just in family, wave, session, hours and
// headcount. Numbers go in as int64 or double, matching the parameter types.
M TrainingDoc(const std::string& family, int64_t wave, int64_t ts, double tch, int64_t hc) {
  return M{{"country", Value(std::string("Trainland"))}, {"live_date", Value(int64_t{43000})},
           {"job_family", Value(family)}, {"wave_number", Value(wave)}, {"training_session", Value(ts)},
           {"time_commitment_hours", Value(tch)}, {"headcount", Value(hc)},
           {"training_medium", Value(std::string("Classroom"))}};
}

// Reads the waves straight from the store, so the browser's view can be checked against what was
// saved. The field is "Country" with a capital here, while the training rows use "country".
std::vector<M> Waves(const dalven::ConnectionPtr& conn) {
  auto q = conn->NewQuery()->From("MasterWave")->Where(dalven::Eq("Country", Value(std::string("Trainland"))));
  auto [cur, err] = q->Cursor();
  std::vector<M> rows;
  if (!err && cur) { EXPECT_FALSE(cur->Fetch(&rows, 0, true)); }
  q->Close();
  return rows;
}

class TrainingSiteTest : public ::testing::Test {
 protected:
  // GTEST_SKIP returns from SetUp and keeps the test body from running, so without Chromium the
  // site is not started. The tests call StartSite again themselves to get hold of the Site.
  void SetUp() override {
    if (browser_driver::ChromiumPath().empty()) GTEST_SKIP() << "chromium is not installed";
    rudev_site::StartSite();
  }
};

TEST_F(TrainingSiteTest, TheTrainingViewsDrawTheirSeriesAndTheMasterWavesAreAddedEditedAndDeleted) {
  rudev_site::Site& site = rudev_site::StartSite();
  ASSERT_FALSE(site.adminPassword.empty());
  // Three records in two job families: the charts must report 2 drawn series while their tables
  // list 3 rows. The "|" inside one family name must reach the treemap table unchanged, as
  // "Tellers|Branch".
  Write(site.app, "Training", TrainingDoc("Tellers|Branch", 1, 4, 6.5, 30));
  Write(site.app, "Training", TrainingDoc("Tellers|Branch", 2, 6, 8, 20));
  Write(site.app, "Training", TrainingDoc("Advisers", 1, 2, 3, 10));
  // The wave's days are stored as ISO text. The active waves must show the end as "31 Mar 2031",
  // and the raw "2031-03-31" must not appear in that table.
  Write(site.app, "TrainingSummary", M{{"country", Value(std::string("Trainland"))}, {"live_date", Value(int64_t{1})},
                                       {"wave_number", Value(std::string("Wave 7"))},
                                       {"wave_start", Value(std::string("2031-01-01"))},
                                       {"wave_end", Value(std::string("2031-03-31"))}});

  // Script text that supplies near(canvas, colour). It is spliced into the body of the step that
  // calls it, as a step's function sees just what it declares itself or finds on the page.
  const std::string near = rudev_site::kCanvasNear;
  // The act half of a step, without the step's closing brace, which the step lists add. Both
  // browser runs use it after a wait that sees the show button enabled.
  const std::string choose = " act: function (d) { d.getElementById('training-country').value = 'Trainland';"
                             " d.getElementById('training-show').click(); }";
  // Checks data-loaded first: && stops there until the country is loaded, so the charts are not
  // looked up before that. Attributes are text, hence '2' and not the number 2.
  const std::string shown = "{what: 'the training views of the country drawn', wait: function (d) {"
                            " var h = d.getElementById('rollout-training'); return h && h.getAttribute('data-loaded') === 'Trainland' &&"
                            " d.getElementById('linestack-chart').getAttribute('data-drawn') === '2' &&"
                            " d.getElementById('bubble-chart').getAttribute('data-drawn') === '2' &&"
                            " d.getElementById('treemap-chart').getAttribute('data-drawn') === '2'; }";
  // Finds a master wave by the exact text of its first cell and gives undefined when there is
  // none, which the rename and delete checks rely on. The filter is borrowed from Array because
  // querySelectorAll returns a NodeList, which has no filter of its own.
  const std::string row = "function waveRow(d, name) { return Array.prototype.filter.call("
                          "d.querySelectorAll('#master-waves-table tbody tr'), function (r) { return r.cells[0].textContent === name; })[0]; }";
  const std::vector<std::string> steps = {
      "{what: 'the map page with the training views', wait: function (d) { return d.title === 'Rollout Map \\u2013 Retail Banking' &&"
      " d.getElementById('training-show') && !d.getElementById('training-show').disabled; }," + choose + "}",
      shown + "}",
      "{what: 'one colour per series on each chart', wait: function (d) { " + near +
          " function each(id) { var c = d.getElementById(id); var colors = JSON.parse(c.getAttribute('data-colors') || '[]');"
          " return colors.length > 0 && colors.every(function (x) { return near(c, x) > 40; }); }"
          " var line = JSON.parse(d.getElementById('linestack-chart').getAttribute('data-colors'));"
          " return line.length === 2 && line[0] !== line[1] && each('linestack-chart') && each('bubble-chart') && each('treemap-chart'); },"
          " act: function (d) { ['linestack', 'bubble', 'treemap'].forEach(function (id) { d.getElementById(id + '-toggle').click(); }); }}",
      "{what: 'the three tables opened with their rows, and the active waves', wait: function (d) {"
      " function rows(id) { var t = d.getElementById(id); return t.closest('.table-wrap').hidden ? -1 : t.tBodies[0].rows.length; }"
      " var tm = d.getElementById('treemap-table').textContent, aw = d.getElementById('active-waves-table').textContent;"
      " return rows('linestack-table') === 3 && rows('bubble-table') === 3 && rows('treemap-table') === 3 &&"
      " tm.indexOf('Tellers|Branch') >= 0 && d.getElementById('linestack-table').textContent.indexOf('Tellers') >= 0 &&"
      " aw.indexOf('Wave 7') >= 0 && aw.indexOf('31 Mar 2031') >= 0 && aw.indexOf('2031-03-31') < 0; },"
      " act: function (d) { d.getElementById('wave-save').click(); }}",
      "{what: 'the missing name and days are the fields\\' messages', wait: function (d) {"
      " return !d.getElementById('wave-name-error').hidden && !d.getElementById('wave-start-error').hidden; },"
      " act: function (d) { d.getElementById('wave-name').value = 'Wave A'; d.getElementById('wave-start').value = '2031-03-04';"
      " d.getElementById('wave-finish').value = '2031-05-06'; d.getElementById('wave-save').click(); }}",
      "{what: 'the wave added and listed with its days', wait: function (d) { " + row +
          " var r = waveRow(d, 'Wave A'); var s = d.getElementById('wave-status');"
          " return r && r.cells[2].textContent === '4 Mar 2031' && r.cells[3].textContent === '6 May 2031' &&"
          " s.textContent === 'The wave Wave A was added.'; }}",
  };
  // The answer is the page's final markup. An empty FailureOf means that the steps passed;
  // otherwise the start of the markup is printed with the failure.
  std::string dom = rudev_site::RunDriver("admin", site.adminPassword, "/rud-ev/map/default", steps, 20000);
  ASSERT_EQ(browser_driver::FailureOf(dom), "") << browser_driver::SeenMarkup(dom).substr(0, 4000);

  // The size is an ASSERT because stored[0] is read next.
  std::vector<M> stored = Waves(site.app);
  ASSERT_EQ(stored.size(), 1u);
  // Compares instants and not text: a day shifted between the typed "2031-03-04" and the store
  // would fail here even if the page still displayed 4 Mar 2031.
  EXPECT_EQ(stored[0].Get("DateStart").AsTime().UnixSec(), toolkit::Time::Date(2031, 3, 4).UnixSec());
  EXPECT_EQ(stored[0].Get("DateFinish").AsTime().UnixSec(), toolkit::Time::Date(2031, 5, 6).UnixSec());

  // A new run loads the page afresh, so the listed wave has to come from the store. The edit
  // changes the name and the finish but leaves the start alone; 4 Mar 2031 must survive it, and
  // "Wave A" must be gone, which tells a rename from a second wave. Deleting takes two clicks, the
  // second on a confirmation that appears after the first.
  const std::vector<std::string> again = {
      "{what: 'the map page', wait: function (d) { return d.getElementById('training-show') && !d.getElementById('training-show').disabled; }," +
          choose + "}",
      "{what: 'the wave listed after the reload with the same days', wait: function (d) { " + row +
          " var r = waveRow(d, 'Wave A'); return r && r.cells[2].textContent === '4 Mar 2031' && r.cells[3].textContent === '6 May 2031'; },"
          " act: function (d) { " + row + " waveRow(d, 'Wave A').querySelector('[data-edit]').click();"
          " d.getElementById('wave-name').value = 'Wave B'; d.getElementById('wave-finish').value = '2031-06-07';"
          " d.getElementById('wave-save').click(); }}",
      "{what: 'the edited wave listed', wait: function (d) { " + row +
          " var r = waveRow(d, 'Wave B'); return r && !waveRow(d, 'Wave A') && r.cells[2].textContent === '4 Mar 2031' &&"
          " r.cells[3].textContent === '7 Jun 2031' && d.getElementById('wave-status').textContent === 'The wave Wave B was saved.'; },"
          " act: function (d) { " + row + " waveRow(d, 'Wave B').querySelector('[data-delete]').click(); }}",
      "{what: 'the delete asks for its confirmation', wait: function (d) { return !!d.querySelector('[data-confirm-delete]'); },"
      " act: function (d) { d.querySelector('[data-confirm-delete]').click(); }}",
      "{what: 'the wave deleted', wait: function (d) { " + row +
          " return !waveRow(d, 'Wave B') && d.getElementById('wave-status').textContent === 'The wave Wave B was deleted.'; }}",
  };
  dom = rudev_site::RunDriver("admin", site.adminPassword, "/rud-ev/map/default", again, 20000);
  ASSERT_EQ(browser_driver::FailureOf(dom), "") << browser_driver::SeenMarkup(dom).substr(0, 4000);
  // The page dropping the row is not enough; the stored wave must be gone too.
  EXPECT_TRUE(Waves(site.app).empty());
}

// A country without training records: the views say the records come from the training tools outside
// the application, not that there is nothing; the master waves say they are added here.
TEST_F(TrainingSiteTest, ACountryWithoutRecordsIsToldWhereTheRecordsComeFrom) {
  rudev_site::Site& site = rudev_site::StartSite();
  // Compared with the whole text of a table body, so it must match to the last character. It is
  // pasted into a single-quoted script string and therefore must not contain an apostrophe.
  const std::string outside = "No training records for this country: they come from the training tools outside this application.";
  // No record is written for "Nowhereland", so the result does not depend on the Trainland rows of
  // the other test. The wait returns false until data-loaded names this country, which keeps an
  // earlier state of the tables from being judged. An empty table still has one row, the one
  // carrying the message.
  const std::vector<std::string> steps = {
      "{what: 'the map page with the training views', wait: function (d) { return d.getElementById('training-show') &&"
      " !d.getElementById('training-show').disabled; }, act: function (d) {"
      " d.getElementById('training-country').value = 'Nowhereland'; d.getElementById('training-show').click(); }}",
      "{what: 'the empty views naming the training tools', wait: function (d) {"
      " var h = d.getElementById('rollout-training'); if (!h || h.getAttribute('data-loaded') !== 'Nowhereland') return false;"
      " function empty(id) { var t = d.getElementById(id); return t.tBodies[0].rows.length === 1 && t.tBodies[0].textContent === '" +
          outside + "'; }"
      " return empty('linestack-table') && empty('bubble-table') && empty('treemap-table') && empty('active-waves-table') &&"
      " d.getElementById('master-waves-table').tBodies[0].textContent === 'No master wave of this country yet: add one below.' &&"
      " d.getElementById('training-source').textContent.indexOf('training tools') > 0; }}",
  };
  const std::string dom = rudev_site::RunDriver("admin", site.adminPassword, "/rud-ev/map/default", steps, 20000);
  ASSERT_EQ(browser_driver::FailureOf(dom), "") << browser_driver::SeenMarkup(dom).substr(0, 4000);
}

}  // namespace
