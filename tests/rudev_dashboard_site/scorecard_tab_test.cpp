// rud-ev's dashboard scorecard tab in a real browser, over a seeded category with two key metrics, their
// live value rows for the whole bank and a major region, the status rows of both, a summary driver and a
// life cycle. The administrator sees the grid for GLOBAL and then for the region with the seeded
// figures and statuses; moves a metric up and sees the new order after a reload; adds a key metric that
// shows as "N/A" in the grid; uploads a one-metric workbook and sees its row for review; sets a driver position; adds a shared-agenda item and a task and sees both after a reload (and, on a
// driver of its own, adds a second and third agenda item and removes them); changes the
// task in place and moves it to another cell, and finds both in the store; after a sign-out in another tab the grid and a save say the session has ended, and nothing is saved. A reader
// of the tab sees the grid without any editing control, and a save posted by that reader is refused. A
// stored driver code that is no driver of its category stays offered and saved in the positions form,
// the re-mapping's failure names the metric that holds it, and clearing it mends the re-mapping.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "browser_driver/browser_driver.h"
#include "dalven/filter.h"
#include "dalven/query.h"
#include "rudev_site/site_fixture.h"
#include "site_common/site_common.h"
#include "toolkit/json.h"
#include "toolkit/m.h"
#include "toolkit/object_id.h"
#include "toolkit/time.h"

namespace {

using toolkit::List;
using toolkit::M;
using toolkit::Time;
using toolkit::Value;

// Inserts one record for the seeds below. It returns void because ASSERT_FALSE leaves the function
// with a plain return, and it adds the table's name to the message, as one seed writes to several
// tables.
void Store(const dalven::ConnectionPtr& conn, const std::string& table, const M& doc) {
  auto q = conn->NewQuery()->From(table)->Insert();
  ASSERT_FALSE(q->Exec(M{{"data", Value(doc)}})) << table;
  q->Close();
}

// Reads the records that meet all the given filters, or the whole table when none is given. The
// tests use both forms: the whole table where they expect exactly one record in it, a filter where
// other records may be present.
std::vector<M> Stored(const dalven::ConnectionPtr& conn, const std::string& table, const dalven::Filters& where = {}) {
  auto q = conn->NewQuery()->From(table);
  // The filters are joined only when there are some; without them the query keeps no condition.
  if (!where.empty()) q->Where(dalven::And(where));
  std::vector<M> rows;
  auto [cur, err] = q->Cursor();
  if (!err && cur) {
    // An EXPECT and not an ASSERT, because the function returns a value and ASSERT's plain return
    // would not compile here.
    EXPECT_FALSE(cur->Fetch(&rows, 0, true));
  }
  q->Close();
  return rows;
}

// One live value row of a metric for a code and a period (year * 100 + period: 1-12 the months, 17 the
// year to date, 18 the full year).
void Figure(const dalven::ConnectionPtr& conn, const std::string& metric, const std::string& code, int64_t period,
            double actual, double budget) {
  // The year is taken from the period by integer division, so the two cannot disagree: 202517 /
  // 100 gives 2025. The code is written both as countrycode and as country, and the forecast stays
  // 0.
  Store(conn, "BusinessMetricsData",
        M{{"_id", Value(toolkit::ObjectId::New())}, {"bmid", metric}, {"countrycode", code}, {"country", code},
          {"fx", "constant"}, {"year", Value(period / 100)}, {"shortperiodnumber", Value(period)},
          {"actual", Value(actual)}, {"budget", Value(budget)}, {"forecast", Value(0.0)}});
}

// Stores a metric's status for a place and a year, with a colour for March only, the month the
// figures are seeded for. The colour is stored in lower case, and the grid shows it capitalised:
// "red" is expected as "Red".
void Status(const dalven::ConnectionPtr& conn, const std::string& metric, const std::string& place, int64_t year,
            const std::string& march) {
  Store(conn, "BusinessMetricsRAGData", M{{"_id", Value(toolkit::ObjectId::New())}, {"bmid", metric}, {"country", place},
                                          {"fx", "constant"}, {"year", Value(year)}, {"mar", march}});
}

// The seeded scorecard: category "Clients" (SC1, second in "seq" order behind the other suite's) with "Deposits" (SM1) and "Cards" (SM2), figures in
// March of this year for GLOBAL and for ASIA, statuses of March, a summary driver of the category and a
// life cycle.
void SeedScorecard(const dalven::ConnectionPtr& app, int64_t year) {
  // What an earlier seed, and the edits of the tests after it, left of the scorecard goes first: the
  // tests edit its order, definitions, figures and life cycles.
  const std::vector<std::pair<std::string, dalven::FilterPtr>> earlier = {
      {"Region", dalven::Eq("CountryCode", "SL")},
      {"BusinessDriverL1", dalven::Eq("_id", 1)},
      {"BusinessMetricsData", dalven::In("bmid", "SM1", "SM2")},
      {"BusinessMetricsRAGData", dalven::In("bmid", "SM1", "SM2")},
      {"SummaryBusinessDriver", dalven::Eq("parentid", "SC1")},
      {"MasterLifeCycle", dalven::In("Id", "SLC1", "SLC2")},
      {"SharedAgenda", dalven::Eq("bdid", "SBD1")},
  };
  // Runs before any insert, because the seed uses fixed keys such as the category's _id 1 and
  // would otherwise meet its own earlier records. A table that gets a new seeded record below
  // needs its condition in this list too.
  for (const auto& [table, where] : earlier) {
    auto q = app->NewQuery()->From(table)->Where(where)->Delete();
    ASSERT_FALSE(q->Exec(M())) << table;
    q->Close();
  }
  // Links the country Scoreland, code SL, to the region ASIA. The steps expect both in the grid's
  // region and country choices, and the workbook's row names the same country.
  Store(app, "Region", M{{"_id", Value(toolkit::ObjectId::New())}, {"Major_Region", "ASIA"}, {"Region", "ASIA"},
                         {"Country", "Scoreland"}, {"CountryCode", "SL"}});
  // The two definitions differ in id, texts and order. Zero decimals make the grid show whole
  // numbers, so the steps compare with "30" and not "30.0". The ids begin with SM because the
  // steps' order helper lists only ids beginning with SM or BM, which leaves out metrics of other
  // tests.
  List metrics;
  metrics.push_back(Value(M{{"id", "SM1"}, {"DataPoint", "Deposits"}, {"description", "Deposit balances"},
                            {"MetricType", "#"}, {"DecimalFormat", "0"}, {"valuetype", 1}, {"type", "period"},
                            {"orderindex", 1}}));
  metrics.push_back(Value(M{{"id", "SM2"}, {"DataPoint", "Cards"}, {"description", "Cards in force"},
                            {"MetricType", "#"}, {"DecimalFormat", "0"}, {"valuetype", 1}, {"type", "period"},
                            {"orderindex", 2}}));
  // The category has two keys: _id 1 is the value of its option in the editor, while idx "SC1" is
  // what the summary driver names as its parent and what a task stores as its category.
  Store(app, "BusinessDriverL1", M{{"_id", 1}, {"idx", "SC1"}, {"name", "Clients"}, {"description", "Client growth"},
                                   {"businessmetric", Value(metrics)}, {"seq", int64_t{2}}});
  // The base of the periods: with 2025 it is 202500, so y + 3 is March and y + 17 the year to
  // date.
  const int64_t y = year * 100;
  // An actual of 30 against a budget of 25 makes the grid's better/worse 5. March and the year to
  // date get the same figures, so the latest month shows 30 as well.
  Figure(app, "SM1", "GLOBAL", y + 3, 30, 25);
  Figure(app, "SM1", "GLOBAL", y + 17, 30, 25);
  // The full year's row gives the full-year budget column its 120.
  Figure(app, "SM1", "GLOBAL", y + 18, 0, 120);
  // SM2 gets figures for GLOBAL alone, so the region grid has to show "N/A" for it and must not
  // fall back to the bank's 12.
  Figure(app, "SM2", "GLOBAL", y + 3, 12, 10);
  Figure(app, "SM2", "GLOBAL", y + 17, 12, 10);
  // 7 against a budget of 9 is 2 worse, which the grid writes in brackets as "(2)". The figures
  // differ from those of GLOBAL, so a grid that did not switch to the region is noticed.
  Figure(app, "SM1", "ASIA", y + 3, 7, 9);
  Figure(app, "SM1", "ASIA", y + 17, 7, 9);
  // Three different colours, so the status of one metric or place cannot pass for another's.
  Status(app, "SM1", "GLOBAL", year, "red");
  Status(app, "SM2", "GLOBAL", year, "green");
  Status(app, "SM1", "ASIA", year, "amber");
  // The driver's Id is what a metric's position, an agenda item and a task refer to, and parentid
  // puts it under the category SC1.
  Store(app, "SummaryBusinessDriver", M{{"_id", Value(toolkit::ObjectId::New())}, {"Id", "SBD1"}, {"Name", "Grow deposits"},
                                        {"parentid", "SC1"}, {"Seq", 1}});
  Store(app, "MasterLifeCycle", M{{"_id", Value(toolkit::ObjectId::New())}, {"Id", "SLC1"}, {"Name", "Acquire"},
                                  {"Seq", int64_t{1}}});
}

// Helpers of the steps: the grid's row of a metric, a cell's text, the ids of the grid's metric rows.
const char* kGrid =
    "function cell(d, id, i) { var r = d.querySelector('#sc-body tr[data-metric=\"' + id + '\"]');"
    " return r ? r.cells[i].textContent : null; }"
    " function status(d, id) { var r = d.querySelector('#sc-body tr[data-metric=\"' + id + '\"]');"
    " return r ? r.querySelector('td.status').getAttribute('data-status') : null; }"
    " function order(d) { return Array.prototype.map.call(d.querySelectorAll('#sc-body tr[data-metric]'),"
    " function (r) { return r.getAttribute('data-metric'); }).filter(function (id) { return /^(SM|BM)/.test(id); }).join(','); }"
    " function loaded(d) { var b = d.getElementById('sc-grid-box'); return b && b.hasAttribute('data-loaded'); }";

// Watches the frame's script errors and failed requests (kept in the frame's window).
const char* kWatch =
    "w.__errors = []; w.addEventListener('error', function (e) { w.__errors.push(String(e.message)); });"
    " var f = w.fetch; w.fetch = function () { return f.apply(w, arguments).then(function (r) {"
    " if (!r.ok) w.__errors.push('HTTP ' + r.status + ' ' + r.url); return r; }); };";

// The one-metric workbook, base64: a heading row and one row of "Deposits" for Scoreland, made by
// openpyxl in the site's folder; empty when it could not be made.
std::string OneMetricWorkbook(const rudev_site::Site& site) {
  // The file goes into the site's own folder under a fixed name, so each call writes it anew.
  const std::filesystem::path book = std::filesystem::path(site.root) / "one-metric.xlsx";
  // The script stands in double quotes for the shell and therefore uses single quotes inside. The
  // path is passed as an argument and not pasted into the Python text. The row's figures matter to
  // the steps: they look for code SL, actual 42 and target 110 in the review table.
  const std::string make =
      "/usr/bin/python3 -c \"import openpyxl, sys; wb = openpyxl.Workbook(); ws = wb.active;"
      " ws.append(['Business', 'Metric', 'Region', 'Country', 'Code', 'Baseline', 'Actual', 'Actual YTD', 'Forecast', 'Target']);"
      " ws.append(['Retail', 'Deposits', 'ASIA', 'Scoreland', 'SL', 1, 42, 40, 100, 110]); wb.save(sys.argv[1])\" '" +
      book.string() + "'";
  // A missing interpreter or a missing openpyxl ends the command with a code other than 0. The
  // callers assert on the result before they start the browser.
  if (std::system(make.c_str()) != 0) return "";
  // The bytes travel inside the text of a step, which base64 makes possible: its letters include
  // no quote or backslash that would end the script's string.
  return toolkit::Base64Encode(site_common::ReadBytes(book));
}

// A step's script that sends the workbook (base64) for the metric and month ("yyyy-mm") through the
// editor's upload form.
std::string Upload(const std::string& workbook, const std::string& metric, const std::string& month) {
  // atob gives one character for each byte, and the loop copies the character codes into a byte
  // array to get the workbook back unchanged. A file input takes only a file list, which the
  // DataTransfer supplies. The script uses the names d and w, so it belongs in an act declared as
  // function (d, w), and its own variables b, u, i and dt must not clash with others there.
  return "var b = w.atob('" + workbook + "'), u = new w.Uint8Array(b.length);"
         " for (var i = 0; i < b.length; i++) u[i] = b.charCodeAt(i);"
         " var dt = new w.DataTransfer(); dt.items.add(new w.File([u], 'One metric.xlsx'));"
         " d.getElementById('bm-upload-file').files = dt.files; d.getElementById('bm-upload-metric').value = '" + metric + "';"
         " d.getElementById('bm-upload-month').value = '" + month + "'; d.getElementById('bm-upload-send').click();";
}

// Starts the shared site before each test. A skip in SetUp also keeps the test's body from
// running, so the bodies need no check for the browser. The tests share one store, so each uses a
// category of its own or seeds the common one.
class ScorecardTabTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (browser_driver::ChromiumPath().empty()) GTEST_SKIP() << "chromium is not installed";
    rudev_site::StartSite();
  }
};

// Takes the administrator through the tab in one browser run, with three reloads that separate
// what was stored from what the page merely remembered. The sign-out comes at the end because the
// steps before it need the session. After the run the store is read for the result of each edit
// and for the absence of what must not have been saved.
TEST_F(ScorecardTabTest, TheAdministratorReadsTheGridAndEditsOrderDefinitionsAgendaAndTasks) {
  rudev_site::Site& site = rudev_site::StartSite();
  const int64_t year = Time::Now().UTC().Year();
  // Seeds anew without looking at what is there: the steps depend on the exact figures and on the
  // starting order SM1, SM2.
  SeedScorecard(site.app, year);
  // Made before the steps are put together, because its content becomes part of one step's text.
  const std::string workbook = OneMetricWorkbook(site);
  ASSERT_FALSE(workbook.empty()) << "python3-openpyxl is needed";
  // A second life cycle to move the task into.
  Store(site.app, "MasterLifeCycle", M{{"_id", Value(toolkit::ObjectId::New())}, {"Id", "SLC2"}, {"Name", "Retain"},
                                       {"Seq", int64_t{2}}});
  // The grid helpers are spliced into each function that calls them. The watch works on the
  // window, which a reload replaces, so it is set again after each of the three reloads; the later
  // check that no error occurred first asks whether the list exists.
  const std::string grid = kGrid, watch = kWatch;
  // Columns: 0 the name, 1 previous year, 2 full-year budget, 3 YTD, 4 B/(W), 5 B/(W) %, 6 latest month.
  const std::vector<std::string> steps = {
      "{what: 'the dashboard with its scorecard tab', wait: function (d) { return d.getElementById('tab-scorecard'); },"
      " act: function (d) { d.getElementById('tab-scorecard').click(); }}",
      "{what: 'the scorecard tab opens on the GLOBAL grid with its figures and statuses', wait: function (d, w) { " + grid +
          " return d.getElementById('tab-scorecard').getAttribute('aria-selected') === 'true' && loaded(d) &&"
          " cell(d, 'SM1', 3) === '30' && cell(d, 'SM1', 2) === '120' && cell(d, 'SM1', 4) === '5' &&"
          " cell(d, 'SM1', 6) === '30' && cell(d, 'SM2', 3) === '12' && cell(d, 'SM1', 1) === 'N/A' &&"
          " status(d, 'SM1') === 'Red' && status(d, 'SM2') === 'Green' && order(d) === 'SM1,SM2' &&"
          " d.querySelector('#sc-body tr[data-metric=SM1] .status-chip') &&"
          // The names stay in view while the grid scrolls sideways; a status never wraps.
          " w.getComputedStyle(d.querySelector('#sc-body tr[data-metric=SM1] th')).position === 'sticky' &&"
          " w.getComputedStyle(d.querySelector('#sc-body tr[data-metric=SM1] .status-chip')).whiteSpace === 'nowrap' &&"
          " d.getElementById('sc-region').querySelector('option[value=ASIA]'); },"
      " act: function (d, w) { " + watch + " d.getElementById('sc-region').value = 'ASIA';"
      " d.getElementById('sc-region').dispatchEvent(new Event('change')); d.getElementById('sc-show').click(); }}",
      "{what: 'the region grid with its own figures and status', wait: function (d) { " + grid +
          " return loaded(d) && cell(d, 'SM1', 3) === '7' && cell(d, 'SM1', 4) === '(2)' && status(d, 'SM1') === 'Amber' &&"
          " cell(d, 'SM2', 3) === 'N/A' && d.getElementById('sc-country').querySelector('option[value=Scoreland]'); },"
      " act: function (d) { d.getElementById('sc-region').value = 'GLOBAL';"
      " d.getElementById('sc-region').dispatchEvent(new Event('change')); d.getElementById('sc-show').click(); }}",
      "{what: 'back on GLOBAL, the categories offered to the editor', wait: function (d) { " + grid +
          " return loaded(d) && cell(d, 'SM1', 3) === '30' && d.querySelector('#bm-category option[value=\"1\"]'); },"
      " act: function (d) { var c = d.getElementById('bm-category'); c.value = '1'; c.dispatchEvent(new Event('change')); }}",
      "{what: 'the category in the editor', wait: function (d) {"
          " return d.querySelectorAll('#bm-rows tr[data-definition]').length === 2 &&"
          " d.getElementById('bm-description').value === 'Client growth'; },"
      " act: function (d) { d.querySelector('#bm-rows tr[data-definition=SM2] [data-move=\"-1\"]').click();"
      " d.getElementById('bm-save-order').click(); }}",
      "{what: 'the order saved', wait: function (d) { var s = d.getElementById('bm-status');"
      " return !s.hidden && s.textContent === 'The order is saved.'; },"
      " act: function (d, w) { w.__before = true; w.location.reload(); }}",
      "{what: 'after a reload the moved metric leads', wait: function (d, w) { " + grid +
          " return !w.__before && loaded(d) && order(d) === 'SM2,SM1'; },"
      " act: function (d, w) { " + watch + " var c = d.getElementById('bm-category'); c.value = '1'; c.dispatchEvent(new Event('change')); }}",
      "{what: 'the category in the editor again, in its new order', wait: function (d) {"
      " var rows = d.querySelectorAll('#bm-rows tr[data-definition]');"
      " return rows.length === 2 && rows[0].getAttribute('data-definition') === 'SM2'; },"
      " act: function (d) { d.getElementById('bm-add').click(); }}",
      "{what: 'a new definition row', wait: function (d) { return d.querySelector('#bm-rows tr[data-definition=BM1]'); },"
      " act: function (d) { var r = d.querySelector('#bm-rows tr[data-definition=BM1]');"
      " var i = r.querySelector('[data-k=DataPoint]'); i.value = 'Added metric'; i.dispatchEvent(new Event('change'));"
      " var e = r.querySelector('[data-k=Description]'); e.value = 'Added on the tab'; e.dispatchEvent(new Event('change'));"
      " d.getElementById('bm-save').click(); }}",
      "{what: 'the added metric in the grid as N/A', wait: function (d) { " + grid +
          " var s = d.getElementById('bm-status');"
          " return !s.hidden && s.textContent === 'The key metrics are saved.' && cell(d, 'BM1', 0) === 'Added metric' &&"
          " [1, 2, 3, 4, 5, 6, 7].every(function (i) { return cell(d, 'BM1', i) === 'N/A'; }) && order(d) === 'SM2,SM1,BM1' &&"
          " d.getElementById('bm-upload-metric').querySelector('option[value=SM1]'); },"
      " act: function (d, w) { " + Upload(workbook, "SM1", std::to_string(year) + "-03") + " }}",
      "{what: 'the workbook rows for review', wait: function (d) { var rows = d.querySelectorAll('#bm-upload-rows tbody tr');"
      " if (rows.length !== 1 || d.getElementById('bm-upload-review').hidden) return false;"
      " var c = Array.prototype.map.call(rows[0].cells, function (td) { return td.textContent; });"
      " return c[1] === 'SL' && c[3] === '42' && c[6] === '110' &&"
      " d.getElementById('bm-upload-status').textContent === '1 row read for review; no figures were stored.'; },"
      " act: function (d) { d.querySelector('#bm-position-rows tr[data-position=SM2] select').value = 'SBD1';"
      " d.getElementById('bm-save-positions').click(); }}",
      "{what: 'the driver positions saved', wait: function (d) { var s = d.getElementById('bm-positions-status');"
      " return !s.hidden && s.textContent === 'The driver positions are saved.' &&"
      " d.querySelector('#bm-position-rows tr[data-position=SM2] select').value === 'SBD1'; }}",
      // The form's flag sits beside its label, which keeps to one line (a checkbox as wide as a text field
      // squeezed the label into a narrow column).
      "{what: 'the global task flag beside its one-line label', wait: function (d) {"
      " if (d.getElementById('task-form').hidden) return false;"
      " var box = d.getElementById('task-global').getBoundingClientRect(), l = d.querySelector('label[for=task-global]');"
      " var r = l.getBoundingClientRect(); return box.width > 0 && box.width < 40 && r.left >= box.right &&"
      " r.height < 2 * parseFloat(getComputedStyle(l).fontSize); }}",
      "{what: 'the agenda and the task form drawn', wait: function (d) {"
      " return d.getElementById('panel-sharedagenda').hasAttribute('data-loaded') && d.getElementById('task-panel').hasAttribute('data-loaded') &&"
      " d.querySelector('#agenda-body tr[data-driver=SBD1] input.agenda-name') && !d.getElementById('task-form').hidden; },"
      " act: function (d) { var r = d.querySelector('#agenda-body tr[data-driver=SBD1]');"
      " r.querySelector('input.agenda-name').value = 'Open two branches'; r.querySelector('select.agenda-rag').value = 'green';"
      " r.querySelector('input.agenda-leads').value = 'Ann, Bo'; d.getElementById('agenda-save').click(); }}",
      "{what: 'the agenda saved', wait: function (d) { var s = d.getElementById('agenda-status');"
      " return !s.hidden && s.textContent === 'The agenda is saved.'; },"
      " act: function (d) { d.getElementById('task-save').click(); }}",
      "{what: 'the empty task refused at its fields', wait: function (d) {"
      " return !d.getElementById('task-name-error').hidden && !d.getElementById('task-driver-error').hidden; },"
      " act: function (d) { d.getElementById('task-name').value = 'Train tellers';"
      " d.getElementById('task-lifecycle').value = 'SLC1'; var c = d.getElementById('task-category'); c.value = 'SC1';"
      " c.dispatchEvent(new Event('change')); d.getElementById('task-driver').value = 'SBD1'; d.getElementById('task-save').click(); }}",
      "{what: 'the task listed by names', wait: function (d) { var s = d.getElementById('task-status');"
      " var r = d.querySelector('#task-rows tr[data-task]');"
      " return !s.hidden && s.textContent === 'The task is saved.' && r && r.cells[0].textContent === 'Train tellers' &&"
      " r.cells[3].textContent === 'Acquire' && r.cells[4].textContent === 'Clients' && r.cells[5].textContent === 'Grow deposits'; },"
      " act: function (d, w) { w.__before2 = true; w.location.reload(); }}",
      "{what: 'after a reload the agenda item and the task are there', wait: function (d, w) {"
      " var r = d.querySelector('#agenda-body tr[data-driver=SBD1] input.agenda-name'), t = d.querySelector('#task-rows tr[data-task]');"
      " return !w.__before2 && r && r.value === 'Open two branches' &&"
      " d.querySelector('#agenda-body tr[data-driver=SBD1] input.agenda-leads').value === 'Ann, Bo' &&"
      " t && t.cells[0].textContent === 'Train tellers'; },"
      " act: function (d, w) { " + watch + " d.querySelector('#task-rows tr[data-task] [data-edit-task]').click(); }}",
      "{what: 'the task in its editor in place', wait: function (d) {"
      " var e = d.querySelector('#task-rows tr.task-editor[data-task-editor=edit]'), n = d.getElementById('task-edit-name');"
      " return e && e.previousElementSibling.hasAttribute('data-task') && n && n.value === 'Train tellers' &&"
      " d.getElementById('task-edit-global').checked; },"
      " act: function (d) { d.getElementById('task-edit-name').value = ' '; d.getElementById('task-edit-save').click(); }}",
      "{what: 'the empty name refused at its field', wait: function (d) { var e = d.getElementById('task-edit-name-error');"
      " return !e.hidden && e.textContent === \"Write the task's name.\"; },"
      " act: function (d) { d.getElementById('task-edit-name').value = 'Train all tellers'; d.getElementById('task-edit-owner').value = 'Bo';"
      " d.getElementById('task-edit-description').value = 'Two days each'; d.getElementById('task-edit-save').click(); }}",
      "{what: 'the changed task listed, its editor closed', wait: function (d, w) { var s = d.getElementById('task-list-status');"
      " var r = d.querySelectorAll('#task-rows tr[data-task]');"
      " if (r.length !== 1 || d.querySelector('#task-rows tr.task-editor')) return false;"
      " w.__edited = r[0].getAttribute('data-task');"
      " return !s.hidden && s.textContent === 'The task Train all tellers is changed.' && r[0].cells[0].textContent === 'Train all tellers' &&"
      " r[0].cells[1].textContent === 'Bo' && r[0].cells[3].textContent === 'Acquire'; },"
      " act: function (d) { d.querySelector('#task-rows tr[data-task] [data-move-task]').click(); }}",
      "{what: 'the move editor on the task cell', wait: function (d) {"
      " return d.querySelector('#task-rows tr.task-editor[data-task-editor=move]') &&"
      " d.getElementById('task-move-lifecycle').value === 'SLC1' && d.getElementById('task-move-category').value === 'SC1' &&"
      " d.getElementById('task-move-driver').value === 'SBD1'; },"
      " act: function (d) { d.getElementById('task-move-save').click(); }}",
      "{what: 'a move into its own cell refused at the field', wait: function (d) { var e = d.getElementById('task-move-driver-error');"
      " return !e.hidden && e.textContent === 'The task is in this cell already: choose another.'; },"
      " act: function (d) { d.getElementById('task-move-lifecycle').value = 'SLC2'; d.getElementById('task-move-save').click(); }}",
      "{what: 'the task moved to its new cell', wait: function (d, w) { var s = d.getElementById('task-list-status');"
      " var r = d.querySelectorAll('#task-rows tr[data-task]');"
      " return !s.hidden && s.textContent === 'The task Train all tellers is moved to Retain, Clients, Grow deposits.' &&"
      " r.length === 1 && r[0].getAttribute('data-task') !== w.__edited && r[0].cells[3].textContent === 'Retain' &&"
      " r[0].cells[1].textContent === 'Bo'; },"
      " act: function (d, w) { w.__before3 = true; w.location.reload(); }}",
      "{what: 'after a reload the task changed and moved', wait: function (d, w) { var r = d.querySelectorAll('#task-rows tr[data-task]');"
      " return !w.__before3 && r.length === 1 && r[0].cells[0].textContent === 'Train all tellers' && r[0].cells[3].textContent === 'Retain' &&"
      " r[0].cells[5].textContent === 'Grow deposits'; },"
      " act: function (d, w) { " + watch + "}}",
      "{what: 'no script error and no failed request on the way', wait: function (d, w) { return w.__errors && w.__errors.length === 0; },"
      " act: function (d, w) { w.fetch('/rud-ev/acluser/logout', { credentials: 'same-origin' }).then(function () { w.__out = true; }); }}",
      "{what: 'signed out elsewhere', wait: function (d, w) { return w.__out === true; },"
      " act: function (d) { d.getElementById('sc-show').click(); }}",
      "{what: 'the grid says the session has ended with a link to sign in', wait: function (d) { var s = d.getElementById('sc-status');"
      " return !s.hidden && s.textContent.indexOf('Your session has ended.') === 0 && s.querySelector('a.session-ended'); },"
      " act: function (d) { d.querySelector('#agenda-body tr[data-driver=SBD1] input.agenda-name').value = 'Never saved';"
      " d.getElementById('agenda-save').click(); }}",
      "{what: 'the agenda save says the session has ended', wait: function (d) { var s = d.getElementById('agenda-status');"
      " return !s.hidden && s.textContent.indexOf('Your session has ended.') === 0 && s.querySelector('a.session-ended'); }}",
  };
  // All the steps run in this one call, and everything read below is the state they left.
  const std::string dom = rudev_site::RunDriver("admin", site.adminPassword, "/rud-ev/dashboard/default", steps, 20000);
  const std::string seen = browser_driver::SeenMarkup(dom);
  // Three starting points, since the steps work in three areas of the tab: the grid, the metric
  // editor and the agenda with the tasks.
  const size_t main = seen.find("id=\"scorecard-tab\""), edit = seen.find("id=\"bm-save\""),
               agenda = seen.find("id=\"panel-sharedagenda\"");
  // Prints a piece of the markup from each area, so a failure can be understood without knowing
  // beforehand where the step stopped. An area that is not found is shown from the start of the
  // markup.
  ASSERT_EQ(browser_driver::FailureOf(dom), "") << seen.substr(main == std::string::npos ? 0 : main, 3000) << "\n…\n"
                                                << seen.substr(edit == std::string::npos ? 0 : edit, 5000) << "\n…\n"
                                                << seen.substr(agenda == std::string::npos ? 0 : agenda, 4000);

  // The store: the new order, the added definition, the agenda item, one task and nothing after the sign-out.
  auto category = Stored(site.app, "BusinessDriverL1", {dalven::Eq("_id", 1)});
  // Fatal, since front() on an empty list is undefined.
  ASSERT_EQ(category.size(), 1u);
  // Collects the ids in stored order: SM2 leads because it was moved up one place, and BM1, the id
  // the editor gave the new row, comes last.
  std::vector<std::string> ids;
  for (const auto& m : category.front().Get("businessmetric").Items()) ids.push_back(m.AsM().GetString("id"));
  EXPECT_EQ(ids, (std::vector<std::string>{"SM2", "SM1", "BM1"}));
  // The position was set for SM2 alone. SM1 must have no driver, which shows that saving the form
  // does not spread one metric's choice to the others.
  for (const auto& m : category.front().Get("businessmetric").Items()) {
    const M metric = m.AsM();
    if (metric.GetString("id") == "SM1") { EXPECT_EQ(metric.GetString("bdid"), ""); }
    if (metric.GetString("id") == "SM2") { EXPECT_EQ(metric.GetString("bdid"), "SBD1"); }
  }
  // Reads the whole table, so a second item of any driver fails here. Another test that stores
  // agenda items on the shared site has to remove them again.
  auto items = Stored(site.app, "SharedAgenda");
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items.front().GetString("name"), "Open two branches");
  EXPECT_EQ(items.front().GetString("bdid"), "SBD1");
  // The task as the edit and the move left it: one record, its new texts in its new cell, its creation
  // time kept by the move and the move's time set.
  auto tasks = Stored(site.app, "Task");
  // One record after the move matters because the page gave the moved task a new identifier: a
  // second record would be the old one left behind in its former cell.
  ASSERT_EQ(tasks.size(), 1u);
  const M& task = tasks.front();
  // Pairs of a stored field and its expected text. Name, owner and description come from the edit,
  // the life cycle SLC2 from the move, and the category and driver from the first entry, as the
  // move left them alone. The steps never enter a task type, so "KeyEnablers" is what the site
  // gives a task from this form.
  const std::pair<const char*, const char*> texts[] = {
      {"name", "Train all tellers"}, {"owner", "Bo"}, {"description", "Two days each"}, {"lifecycleid", "SLC2"},
      {"sccategory", "SC1"}, {"businessdriverid", "SBD1"}, {"tasktype", "KeyEnablers"}};
  for (const auto& [key, want] : texts) EXPECT_EQ(task.GetString(key), want) << key;
  // The flag was already ticked when the editor opened and was not touched, so it has to survive
  // both the edit and the move.
  EXPECT_TRUE(task.Get("IsGlobal").Bool());
  EXPECT_FALSE(task.Get("datecreated").AsTime().IsZero());
  // The move's time is the page's clock (the browser's, which runs on the driver's virtual time), so it
  // is only checked to be set; the creation time is the server's.
  EXPECT_FALSE(task.Get("dateupdated").AsTime().IsZero());
  // This name was typed and saved after the sign-out, when the page reported the ended session.
  EXPECT_EQ(Stored(site.app, "SharedAgenda", {dalven::Eq("name", "Never saved")}).size(), 0u);
  // The workbook's row was only read for review.
  EXPECT_EQ(Stored(site.app, "BusinessMetricsData", {dalven::Eq("actual", 42.0)}).size(), 0u);
}

// Gives a new user nothing but the right to read the tab. The first step checks that the page
// leaves out the editing controls, the second sends two changes directly to the server, and the
// store is then searched for traces of them.
TEST_F(ScorecardTabTest, AReaderOfTheTabSeesTheGridWithoutEditingAndASaveIsRefused) {
  rudev_site::Site& site = rudev_site::StartSite();
  // The user is created with an empty list of rights; the one right it needs is stored by hand
  // below.
  rudev_site::AddRetailUser("screader", "Reader-Pass-2", "RB_SCREADER", {});
  // Two sets of rights: one allows reading, the other is empty and allows nothing.
  M read{{"read", true}}, none;
  // Ties the role to the scorecard tab with the reading right at the global level and none for
  // region or country. The roleid has to be the role the user was created with.
  Store(site.acl, "acl_accessibility",
        M{{"_id", Value(toolkit::ObjectId::New())}, {"roleid", "RB_SCREADER"}, {"accessid", "RBSCORECARDTAB"},
          {"title", "RBSCORECARDTAB"}, {"url", ""}, {"allowstatus", true}, {"global", Value(read)},
          {"region", Value(none)}, {"country", Value(none)}});
  const int64_t year = Time::Now().UTC().Year();
  // Seeds only when the category is missing, so the test runs alone as well as after the
  // administrator's, which leaves the order changed and a metric added. For that reason the steps
  // look just for the presence of SM1 and not for figures or order.
  if (Stored(site.app, "BusinessDriverL1", {dalven::Eq("_id", 1)}).empty()) SeedScorecard(site.app, year);
  const std::string grid = kGrid;
  // The two requests are sent with fetch because the page offers this user no button for them: a
  // refusal therefore has to come from the server. Each carries a value that can be recognised
  // later, the order index 9 and the task name "Moved by a reader". The answers are kept on the
  // window until both have arrived, as the order of their arrival is not fixed.
  const std::vector<std::string> steps = {
      "{what: 'the grid without editing controls', wait: function (d) { " + grid +
          " return loaded(d) && d.querySelector('#sc-body tr[data-metric=SM1]') && !d.getElementById('sc-edit') &&"
          " !d.getElementById('sc-read-only').hidden && d.getElementById('panel-sharedagenda').hasAttribute('data-loaded') &&"
          " d.getElementById('agenda-actions').hidden && !d.querySelector('#agenda-body input, #agenda-body button') &&"
          " d.getElementById('task-form').hidden && !d.querySelector('[data-remove-task], [data-edit-task], [data-move-task]'); },"
      " act: function (d, w) { w.fetch('/rud-ev/scorecard/saveorderdata', { method: 'POST', credentials: 'same-origin',"
      " headers: { 'Content-Type': 'application/json' }, body: JSON.stringify([{ SectionIndex: 0, Description: 'Deposit balances', OrderIndex: 9 }]) })"
      ".then(function (r) { return r.json(); }).then(function (j) { w.__refused = j; });"
      " w.fetch('/rud-ev/task/moveupdate', { method: 'POST', credentials: 'same-origin', headers: { 'Content-Type': 'application/json' },"
      " body: JSON.stringify({ Name: 'Moved by a reader', LifeCycleId: 'SLC1', SCCategory: 'SC1', BusinessDriverId: 'SBD1' }) })"
      ".then(function (r) { return r.json(); }).then(function (j) { w.__moveRefused = j; }); }}",
      "{what: 'a posted save and a posted task move refused', wait: function (d, w) { return w.__refused && w.__refused.IsError === true &&"
      " w.__refused.Message === 'Access denied' && w.__moveRefused && w.__moveRefused.IsError === true &&"
      " w.__moveRefused.Message === 'Access denied'; }}",
  };
  // The address ends in #scorecard, which opens the tab directly, so no step has to click on it.
  const std::string dom = rudev_site::RunDriver("screader", "Reader-Pass-2", "/rud-ev/dashboard/default#scorecard", steps, 20000);
  const std::string seen = browser_driver::SeenMarkup(dom);
  const size_t main = seen.find("id=\"scorecard-tab\"");
  ASSERT_EQ(browser_driver::FailureOf(dom), "") << seen.substr(main == std::string::npos ? 0 : main, 8000);
  // The metrics have other order numbers, seeded as 1 and 2, so a 9 on one of them could only come
  // from the refused request.
  for (const auto& c : Stored(site.app, "BusinessDriverL1", {dalven::Eq("_id", 1)}))
    for (const auto& m : c.Get("businessmetric").Items()) EXPECT_NE(m.AsM().Get("orderindex").Int(), 9);
  // The refused answer alone does not show that nothing was written; the store does.
  EXPECT_TRUE(Stored(site.app, "Task", {dalven::Eq("name", "Moved by a reader")}).empty());
}

// The stale code makes the summary re-mapping fail; the message names the metric that holds it, and a
// save that clears it through the form brings the summary drivers up to date again.
// A driver keeps several agenda items: the editor adds a second and a third item to one driver (what
// was typed stays), saves, removes the middle one, saves, and at last removes both (the driver's last
// item leaves an empty row); each save read back in the page's order and from the store.
TEST_F(ScorecardTabTest, TheAgendaAddsItemsToADriverAndRemovesThem) {
  // Works on a category and drivers of its own, so the agenda item of SBD1 from the
  // administrator's test is neither counted nor changed.
  rudev_site::Site& site = rudev_site::StartSite();
  Store(site.app, "BusinessDriverL1", M{{"_id", 4}, {"idx", "SC4"}, {"name", "Agenda"}, {"seq", int64_t{4}}});
  Store(site.app, "SummaryBusinessDriver", M{{"_id", Value(toolkit::ObjectId::New())}, {"Id", "SBD4"}, {"Name", "Serve more"},
                                             {"parentid", "SC4"}, {"Seq", 1}});
  // The second driver gets no item. The steps check that it keeps a single row while its neighbour
  // gains and loses some, and it makes the category's row span worth checking.
  Store(site.app, "SummaryBusinessDriver", M{{"_id", Value(toolkit::ObjectId::New())}, {"Id", "SBD5"}, {"Name", "Keep clients"},
                                             {"parentid", "SC4"}, {"Seq", 2}});
  // The helper text is made for SBD4 and spliced into each function that uses it. Its names
  // function joins the driver's item names with "|", so "First item|" means two rows of which the
  // second is still empty.
  const std::string helpers = site_common::AgendaStepHelpersJs("SBD4");
  // The expected row span counts the rows of both drivers: 1 + 1 = 2 at the start and 2 + 1 = 3
  // with a second item, and again 3 once the middle of three is removed. Removing changes just the
  // editor, so a save follows each removal. To remove both items at the end, row 0 is clicked
  // twice, because the second item moves up when the first goes.
  const std::vector<std::string> steps = {
      "{what: 'one row of each driver, with its buttons', wait: function (d) { " + helpers +
          " return d.getElementById('panel-sharedagenda').hasAttribute('data-loaded') && rowsOf(d, 'SBD4').length === 1 &&"
          " rowsOf(d, 'SBD5').length === 1 && button(rowsOf(d, 'SBD4')[0], 'agenda-add') && button(rowsOf(d, 'SBD4')[0], 'agenda-remove') &&"
          " rowspan(d) === '2'; },"
          " act: function (d, w) { " + helpers + " var r = rowsOf(d, 'SBD4')[0]; type(w, r, '.agenda-name', 'First item');"
          " button(r, 'agenda-add').click(); }}",
      "{what: 'a second, empty row of the driver, the typed item kept', wait: function (d) { " + helpers +
          " var rows = rowsOf(d, 'SBD4'); return rows.length === 2 && names(d, 'SBD4') === 'First item|' && rowspan(d) === '3' &&"
          " !button(rows[0], 'agenda-add') && button(rows[1], 'agenda-add') &&"
          " rowsOf(d, 'SBD5').length === 1; },"
          " act: function (d, w) { " + helpers + " var r = rowsOf(d, 'SBD4')[1]; type(w, r, '.agenda-name', 'Second item');"
          " r.querySelector('.agenda-rag').value = 'amber'; type(w, r, '.agenda-leads', 'Ann, Bo'); button(r, 'agenda-add').click(); }}",
      "{what: 'a third row', wait: function (d) { " + helpers + " return names(d, 'SBD4') === 'First item|Second item|'; },"
          " act: function (d, w) { " + helpers + " type(w, rowsOf(d, 'SBD4')[2], '.agenda-name', 'Third item');"
          " d.getElementById('agenda-save').click(); }}",
      "{what: 'three items saved and read back in order', wait: function (d) { " + helpers +
          " var second = rowsOf(d, 'SBD4')[1];"
          " return saved(d) && names(d, 'SBD4') === 'First item|Second item|Third item' && second.querySelector('.agenda-rag').value === 'amber' &&"
          " second.querySelector('.agenda-leads').value === 'Ann, Bo' && rowsOf(d, 'SBD5').length === 1; },"
          " act: function (d) { " + helpers + " button(rowsOf(d, 'SBD4')[1], 'agenda-remove').click(); }}",
      "{what: 'the middle item removed from the editor', wait: function (d) { " + helpers +
          " var s = d.getElementById('agenda-status');"
          " return names(d, 'SBD4') === 'First item|Third item' && /save the agenda/.test(s.textContent) && rowspan(d) === '3'; },"
          " act: function (d) { d.getElementById('agenda-save').click(); }}",
      "{what: 'the two items saved', wait: function (d) { " + helpers + " return saved(d) && names(d, 'SBD4') === 'First item|Third item'; },"
          " act: function (d, w) { w.fetch('/rud-ev/sharedagenda/getdata', {method: 'POST', credentials: 'same-origin'})"
          ".then(function (r) { return r.json(); }).then(function (j) { var n = [];"
          " (j.Data || []).forEach(function (c) { (c.SharedAgendaDrivers || []).forEach(function (i) {"
          " if (i.BDId === 'SBD4' && i.CreatedBy) n.push(i.Name); }); }); w.__stored = n.join('|'); }); }}",
      "{what: 'the store holds the two items', wait: function (d, w) { return w.__stored === 'First item|Third item'; },"
          " act: function (d) { " + helpers + " button(rowsOf(d, 'SBD4')[0], 'agenda-remove').click();"
          " button(rowsOf(d, 'SBD4')[0], 'agenda-remove').click(); }}",
      "{what: 'the driver\\'s last item leaves an empty row', wait: function (d) { " + helpers +
          " return names(d, 'SBD4') === '' && rowsOf(d, 'SBD4').length === 1; },"
          " act: function (d) { d.getElementById('agenda-save').click(); }}",
      "{what: 'the emptied agenda of the driver saved', wait: function (d) { " + helpers +
          " return saved(d) && rowsOf(d, 'SBD4').length === 1 && names(d, 'SBD4') === ''; }}",
  };
  const std::string dom = rudev_site::RunDriver("admin", site.adminPassword, "/rud-ev/dashboard/default", steps, 20000);
  const std::string seen = browser_driver::SeenMarkup(dom);
  // A failure prints the markup from the agenda on, the one area these steps use.
  const size_t agenda = seen.find("id=\"panel-sharedagenda\"");
  ASSERT_EQ(browser_driver::FailureOf(dom), "") << seen.substr(agenda == std::string::npos ? 0 : agenda, 6000);
  // The page still shows an empty row for the driver, but that row must not be stored as an item.
  // It also leaves the table as the administrator's test expects it.
  EXPECT_TRUE(Stored(site.app, "SharedAgenda", {dalven::Eq("bdid", "SBD4")}).empty());
}

// Starts with a metric, PM1, whose stored driver "GONE" does not exist, and follows what that one
// code does to the saves of others. The positions of PM2 are saved and a workbook is uploaded
// while the code is still there, and both report the same failed re-mapping. Only after the code
// is cleared does the save succeed.
TEST_F(ScorecardTabTest, AStoredDriverCodeThatIsNoDriverOfTheCategoryIsKeptByThePositions) {
  rudev_site::Site& site = rudev_site::StartSite();
  List metrics;
  // PM1 holds the stale code. Its DataPoint, "Stale driver", is the name the failure message is
  // expected to give, so the two texts change together.
  metrics.push_back(Value(M{{"id", "PM1"}, {"DataPoint", "Stale driver"}, {"description", "Stale"}, {"bdid", "GONE"},
                            {"orderindex", 1}}));
  // PM2 has no bdid field at all, the state of a metric that was never placed.
  metrics.push_back(Value(M{{"id", "PM2"}, {"DataPoint", "No driver"}, {"description", "None yet"}, {"orderindex", 2}}));
  Store(site.app, "BusinessDriverL1", M{{"_id", 3}, {"idx", "SC3"}, {"name", "Positions"},
                                        {"businessmetric", Value(metrics)}, {"seq", int64_t{3}}});
  // The one real driver of the category, and so the one the form must offer to PM2.
  Store(site.app, "SummaryBusinessDriver", M{{"_id", Value(toolkit::ObjectId::New())}, {"Id", "SBD3"}, {"Name", "Serve well"},
                                             {"parentid", "SC3"}, {"Seq", 1}});
  // Needed for the upload step, which checks that the workbook form reports the failed re-mapping
  // in the same words as the positions form.
  const std::string workbook = OneMetricWorkbook(site);
  ASSERT_FALSE(workbook.empty()) << "python3-openpyxl is needed";
  // The order carries the test: PM2 is placed first, while PM1 still holds "GONE", so the message
  // has to say both that the positions are saved and that the re-mapping failed. The upload then
  // meets the same state. Clearing PM1 comes last, and leaving that step out would keep the stale
  // code on the shared site, where it makes later re-mappings fail too.
  const std::vector<std::string> steps = {
      "{what: 'the tab', wait: function (d) { return d.getElementById('tab-scorecard'); },"
      " act: function (d) { d.getElementById('tab-scorecard').click(); }}",
      "{what: 'the category offered to the editor', wait: function (d) {"
      " return d.querySelector('#bm-category option[value=\"3\"]'); },"
      " act: function (d) { var c = d.getElementById('bm-category'); c.value = '3'; c.dispatchEvent(new Event('change')); }}",
      "{what: 'the stale code offered and chosen, the category driver offered', wait: function (d) {"
      " var p1 = d.querySelector('#bm-position-rows tr[data-position=PM1] select'), p2 = d.querySelector('#bm-position-rows tr[data-position=PM2] select');"
      " return p1 && p1.value === 'GONE' && p1.selectedOptions[0].textContent === 'GONE (not a driver of this category)' &&"
      " p2 && p2.querySelector('option[value=SBD3]'); },"
      " act: function (d) { d.querySelector('#bm-position-rows tr[data-position=PM2] select').value = 'SBD3';"
      " d.getElementById('bm-save-positions').click(); }}",
      "{what: 'the re-mapping failure said in words', wait: function (d) { var s = d.getElementById('bm-positions-status');"
      " return !s.hidden && s.textContent === 'The driver positions are saved, but the summary drivers could not be brought up to date:"
      " a key metric names a summary driver that does not exist. Change the summary driver of Stale driver in Positions (GONE).' &&"
      " d.querySelector('#bm-position-rows tr[data-position=PM2] select').value === 'SBD3'; },"
      " act: function (d, w) { " + Upload(workbook, "PM2", std::to_string(Time::Now().UTC().Year()) + "-03") + " }}",
      "{what: 'the upload says the same in words, no store text', wait: function (d) { var s = d.getElementById('bm-upload-status');"
      " return !s.hidden && s.textContent === 'The workbook is saved, but the summary drivers could not be brought up to date:"
      " a key metric names a summary driver that does not exist. Change the summary driver of Stale driver in Positions (GONE).' &&"
      " d.getElementById('bm-upload-review').hidden; },"
      " act: function (d) { d.querySelector('#bm-position-rows tr[data-position=PM1] select').value = 'empty';"
      " d.getElementById('bm-save-positions').click(); }}",
      "{what: 'the stale code cleared and the positions saved', wait: function (d) { var s = d.getElementById('bm-positions-status');"
      " return !s.hidden && s.textContent === 'The driver positions are saved.' &&"
      " d.querySelector('#bm-position-rows tr[data-position=PM1] select').value === 'empty'; }}",
  };
  const std::string dom = rudev_site::RunDriver("admin", site.adminPassword, "/rud-ev/dashboard/default", steps, 20000);
  const std::string seen = browser_driver::SeenMarkup(dom);
  // The excerpt starts at the heading of the positions form, where the steps do most of their
  // work.
  const size_t edit = seen.find("id=\"bm-positions-title\"");
  ASSERT_EQ(browser_driver::FailureOf(dom), "") << seen.substr(edit == std::string::npos ? 0 : edit, 4000);
  auto category = Stored(site.app, "BusinessDriverL1", {dalven::Eq("_id", 3)});
  ASSERT_EQ(category.size(), 1u);
  // A reference into the category read above, which stays alive to the end of the test.
  const List& kept = category.front().Get("businessmetric").Items();
  ASSERT_EQ(kept.size(), 2u);
  // The form's choice is called "empty", but what is stored is an empty text and not that word.
  EXPECT_EQ(kept[0].AsM().GetString("bdid"), "");
  // This was saved while the re-mapping still failed, so it shows that such a failure does not
  // undo the positions themselves.
  EXPECT_EQ(kept[1].AsM().GetString("bdid"), "SBD3");
  // The summary driver lists the metric placed under it.
  auto driver = Stored(site.app, "SummaryBusinessDriver", {dalven::Eq("Id", "SBD3")});
  // Fatal, as the driver's list of metrics is read from the first record.
  ASSERT_EQ(driver.size(), 1u);
  // The list is filled by the re-mapping and not by the form directly. PM2 in it shows that the
  // last save really completed the re-mapping, and PM1 must be absent because it has no driver
  // now.
  std::vector<std::string> listed;
  for (const auto& m : driver.front().Get("BusinessMetrics").Items()) listed.push_back(m.AsM().GetString("id"));
  EXPECT_EQ(listed, (std::vector<std::string>{"PM2"}));
}

// The key-metric form chooses the metrics the country snapshot shows (stored on the definition), and the
// one-metric workbook's template is offered there for the chosen metric with its layout described.
TEST_F(ScorecardTabTest, TheKeyMetricFormChoosesTheSnapshotMetricsAndOffersTheOneMetricTemplate) {
  // Ticks the snapshot choice of the first metric in the editor, saves, and then asks for that
  // metric's workbook template. The id of the metric is read from the page and handed to the test
  // as an attribute, so both halves speak of the same one.
  rudev_site::Site& site = rudev_site::StartSite();
  const int64_t year = Time::Now().UTC().Year();
  // Keeps an existing category as it is. The order and number of its metrics then depend on
  // whether the administrator's test ran before, and the steps below are written to work with
  // either.
  if (Stored(site.app, "BusinessDriverL1", {dalven::Eq("_id", 1)}).empty()) SeedScorecard(site.app, year);
  const std::string grid = kGrid;
  // The third step needs all the boxes it looks at unticked, so that one click turns a choice on
  // and not off. Before the template is asked for, the click method of links is replaced with an
  // empty function: the page may then build its link, but no download starts. The step checks the
  // link's address instead and fetches it itself, expecting status 200.
  const std::vector<std::string> steps = {
      "{what: 'the dashboard with its scorecard tab', wait: function (d) { return d.getElementById('tab-scorecard'); },"
      " act: function (d) { d.getElementById('tab-scorecard').click(); }}",
      "{what: 'the categories offered to the editor', wait: function (d) { " + grid +
          " return loaded(d) && d.querySelector('#bm-category option[value=\"1\"]'); },"
      " act: function (d) { var c = d.getElementById('bm-category'); c.value = '1'; c.dispatchEvent(new Event('change')); }}",
      "{what: 'the snapshot choice of each key metric', wait: function (d) {"
      " var boxes = d.querySelectorAll('#bm-rows tr[data-definition] input[type=checkbox][data-k=IsShowonCS]');"
      " return boxes.length >= 2 && !boxes[0].checked && !boxes[1].checked; },"
      " act: function (d, w) { var r = d.querySelector('#bm-rows tr[data-definition]');"
      " w.__shown = r.getAttribute('data-definition'); var b = r.querySelector('[data-k=IsShowonCS]'); b.click();"
      " d.getElementById('bm-save').click(); }}",
      "{what: 'the key metrics saved', wait: function (d, w) { var s = d.getElementById('bm-status');"
      " w.parent.document.body.setAttribute('data-shown', w.__shown);"
      " return !s.hidden && s.textContent === 'The key metrics are saved.'; },"
      " act: function (d, w) { w.HTMLAnchorElement.prototype.click = function () {};"
      " var m = d.getElementById('bm-upload-metric'); m.value = w.__shown; d.getElementById('bm-template-download').click(); }}",
      "{what: 'the template of the metric offered, its layout described', wait: function (d, w) {"
      " var a = d.getElementById('bm-template-link');"
      " return a && a.getAttribute('href') === '/rud-ev/static/template/TemplateRBOneMetric_' + w.__shown + '.xlsx' &&"
      " d.getElementById('bm-upload-layout').textContent.indexOf('G actual') >= 0; },"
      " act: function (d, w) { w.fetch(d.getElementById('bm-template-link').href, {credentials: 'same-origin'})"
      ".then(function (r) { w.parent.document.body.setAttribute('data-fetched', String(r.status)); }); }}",
      "{what: 'the template fetched', wait: function (d, w) { return w.parent.document.body.getAttribute('data-fetched') === '200'; }}",
  };
  const std::string dom = rudev_site::RunDriver("admin", site.adminPassword, "/rud-ev/dashboard/default", steps, 20000);
  ASSERT_EQ(browser_driver::FailureOf(dom), "") << browser_driver::SeenMarkup(dom).substr(0, 4000);
  // SM1 leads in a fresh seed, SM2 after the administrator's test has changed the order, which is
  // why the id is not written down here.
  const std::string shown = browser_driver::BodyAttribute(dom, "data-shown");
  // With no id to compare, the loop below would expect every metric to be off, so the test stops
  // here.
  ASSERT_FALSE(shown.empty());
  auto category = Stored(site.app, "BusinessDriverL1", {dalven::Eq("_id", 1)});
  ASSERT_EQ(category.size(), 1u);
  // Counts the metrics the loop has looked at.
  size_t metrics = 0;
  for (const auto& m : category.front().Get("businessmetric").Items()) {
    const M metric = m.AsM();
    ++metrics;
    // Compares two truth values, so one line covers both cases: the chosen metric must have the
    // flag and the others must not. If SM2 was chosen, true is expected for SM2 and false for SM1.
    EXPECT_EQ(metric.Get("isshowoncs").Bool(), metric.GetString("id") == shown) << metric.GetString("id");
  }
  // With fewer than two metrics the loop could not show that the flag stays off for the others.
  // The bound is a minimum because the administrator's test may have added a third.
  EXPECT_GE(metrics, 2u);
}

}  // namespace
