// rud-ev's "Scorecard & Initiatives" page in a real browser: the seeded administrator signs in through
// the portal and opens /rud-ev/dashboard/landing, which lands on the dashboard; the summary, the status
// chart (each status in its own colour, pixels read from the canvas), the header counters and the panel
// are drawn from a seeded fixture; an initiative with two milestones is made through the dialog and
// counted at once by the summary, the panel and the "high impact" counter; it is then edited from the
// panel; a seeded initiative edited through the dialog keeps every field the dialog does not show; a
// copy is saved as a new initiative; and after a sign-out in another tab the panel and the dialog's save
// say the session has ended with a link to sign in, and nothing is saved. The store is read afterwards:
// the typed days, the impacts, the milestones, the master-task rows and the change log.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "browser_driver/browser_driver.h"
#include "dalven/filter.h"
#include "dalven/query.h"
#include "rudev_site/site_fixture.h"
#include "toolkit/m.h"
#include "toolkit/object_id.h"
#include "toolkit/time.h"

namespace {

using toolkit::List;
using toolkit::M;
using toolkit::Time;
using toolkit::Value;

// The seeds and SetAside's restore both go through here. ASSERT ends this function alone, so after
// one row that cannot be written the caller goes on with the next.
void Write(const dalven::ConnectionPtr& conn, const std::string& table, const M& doc) {
  auto q = conn->NewQuery()->From(table)->Insert();
  ASSERT_FALSE(q->Exec(M{{"data", Value(doc)}})) << table;
  q->Close();
}

// Gives the rows that match all the filters, or the whole table when none is given: And is applied
// just when there is something to join.
std::vector<M> Rows(const dalven::ConnectionPtr& conn, const std::string& table, const dalven::Filters& where = {}) {
  auto q = conn->NewQuery()->From(table);
  if (!where.empty()) q->Where(dalven::And(where));
  std::vector<M> rows;
  auto [cur, err] = q->Cursor();
  if (!err && cur) {
    EXPECT_FALSE(cur->Fetch(&rows, 0, true));
  }
  q->Close();
  return rows;
}

// Sets the rows of the tables aside (those of the filter, or every row) for one test and puts them back
// when it ends, the test's own rows taken away: the test counts initiatives, metrics, drivers and change
// log rows over the whole site, which the binary's other tests share.
class SetAside {
 public:
  // One table to set aside. With a filter, just the matching rows are concerned; a null filter
  // stands for the whole table.
  struct Part {
    dalven::ConnectionPtr conn;
    std::string table;
    dalven::FilterPtr where;
  };
  // Each part is read before it is cleared; the other way round there would be nothing left to
  // keep. The loop runs over the member because the parameter has been moved from.
  explicit SetAside(std::vector<Part> parts) : parts_(std::move(parts)) {
    for (const Part& p : parts_) {
      kept_.push_back(Rows(p.conn, p.table, p.where ? dalven::Filters{p.where} : dalven::Filters{}));
      Clear(p);
    }
  }
  // Runs when the object leaves the test's scope, also when a failed ASSERT returns early. Each
  // table is cleared a second time, which takes away what the test itself has written, before the
  // kept rows are inserted as they were read. Without that clearing the test's rows would stay
  // beside them.
  ~SetAside() {
    for (size_t i = 0; i < parts_.size(); ++i) {
      Clear(parts_[i]);
      for (const M& row : kept_[i]) Write(parts_[i].conn, parts_[i].table, row);
    }
  }

 private:
  // Deletes by the same filter the rows were read with, so of a table that is set aside in part
  // the other rows are neither kept nor touched. For acl_log these are the rows of the other
  // modules.
  static void Clear(const Part& p) {
    auto q = p.conn->NewQuery()->From(p.table);
    if (p.where) q->Where(p.where);
    // EXPECT records a failed delete and still reaches the Close below, where ASSERT would return
    // before it.
    EXPECT_FALSE(q->Delete()->Exec(M())) << p.table;
    q->Close();
  }
  std::vector<Part> parts_;
  // Index for index with parts_: kept_[2] holds the rows of the third table set aside.
  std::vector<std::vector<M>> kept_;
};

// Each text becomes a Value of its own and the list is wrapped once more, the shape in which the
// fixture stores regions and countries.
Value Texts(const std::vector<std::string>& v) {
  List l;
  for (const auto& s : v) l.push_back(Value(s));
  return Value(l);
}

// Pixels of the canvas within a few steps of the colour.
const char* kNear =
    "function near(c, rgb) { var p = c.getContext('2d').getImageData(0, 0, c.width, c.height).data, n = 0;"
    " var r = parseInt(rgb.substr(1, 2), 16), g = parseInt(rgb.substr(3, 2), 16), b = parseInt(rgb.substr(5, 2), 16);"
    " for (var i = 0; i < p.length; i += 4) if (p[i + 3] > 200 && Math.abs(p[i] - r) < 8 && Math.abs(p[i + 1] - g) < 8 &&"
    " Math.abs(p[i + 2] - b) < 8) n++; return n; }";

// The panel's row of the program name, or null.
const char* kRow =
    "function row(d, name) { return Array.prototype.filter.call(d.querySelectorAll('#panel-rows tr[data-initiative]'),"
    " function (r) { return r.querySelector('th').textContent === name; })[0] || null; }";

class DashboardPageTest : public ::testing::Test {
 protected:
  // Without Chromium, GTEST_SKIP returns from here, so the site is not started and the test body
  // does not run. The tests call StartSite again for the Site it gives back.
  void SetUp() override {
    if (browser_driver::ChromiumPath().empty()) GTEST_SKIP() << "chromium is not installed";
    rudev_site::StartSite();
  }
};

// The shared tables are set aside and a small fixture is written, the browser goes through the
// steps, and the store is compared with what the steps typed. The counts expected on the way
// follow from the fixture: 1 initiative at the start, 2 once the dialog has made one, still 2
// after two edits, and 3 after the copy.
TEST_F(DashboardPageTest, TheDashboardDrawsItsPartsAndTheDialogSavesNewEditedAndCopiedInitiatives) {
  rudev_site::Site& site = rudev_site::StartSite();
  ASSERT_FALSE(site.adminPassword.empty());
  // One value serves the seeds, the dates typed in the dialog and the checks, so they agree even
  // if the year turns during the run.
  const int year = Time::Now().UTC().Year();
  std::vector<SetAside::Part> parts;
  // Rows left in these tables by another test would change the figures the steps wait for, such as
  // 1 initiative and 4 metrics at the start.
  for (const char* table : {"Initiative", "BusinessDriverL1", "SummaryBusinessDriver", "MasterLifeCycle",
                            "MasterMilestoneType", "MasterTask", "Region"})
    parts.push_back({site.app, table, nullptr});
  // The log is narrowed to one module by the text its rows store. The filter must be spelled as
  // they are, here and in the count at the end, or it would find none of them.
  parts.push_back({site.acl, "acl_log", dalven::Eq("module", "Inititative")});
  // Made before the first seed, so that the fixture's rows are not among those kept. It has to be
  // a named object: a temporary would be destroyed at the end of this statement and put the tables
  // back at once.
  const SetAside aside(std::move(parts));
  // The table has just been emptied, so Dashland is its one country. The seeded milestone and the
  // two typed in the dialog all use it.
  Write(site.app, "Region", M{{"_id", Value(toolkit::ObjectId::New())}, {"Major_Region", "ASIA"}, {"Region", "ASEAN"},
                             {"Country", "Dashland"}, {"CountryCode", "DL"}});
  // Four metrics under one category: they make the 4 of the metric counter and the four boxes the
  // dialog shows once DC1 is chosen. Each of the three status colours the chart is searched for
  // occurs here at least once.
  List metrics;
  for (const auto& [id, display] : std::vector<std::pair<const char*, const char*>>{
           {"DM1", "red"}, {"DM2", "amber"}, {"DM3", "green"}, {"DM4", "green"}})
    metrics.push_back(Value(M{{"id", id}, {"DataPoint", std::string("Metric ") + id}, {"display", display}}));
  // Stored keys as the models keep them.
  Write(site.app, "BusinessDriverL1", M{{"_id", 901}, {"idx", "DC1"}, {"name", "Clients"},
                                        {"businessmetric", Value(metrics)}, {"seq", int64_t{1}}});
  // The steps choose DLC1 first and send its change event, and set the stage DSL1 one step later,
  // after the wait for the milestone rows and the metrics.
  Write(site.app, "MasterLifeCycle", M{{"_id", Value(toolkit::ObjectId::New())}, {"Id", "DLC1"}, {"Name", "Acquire"},
                                       {"Seq", int64_t{1}},
                                       {"sublc", Value(List{Value(M{{"Id", "DSL1"}, {"Name", "Onboard"}})})}});
  // The _id is itself the name of the type, and the milestone rows take it as the value of their
  // type choice.
  Write(site.app, "MasterMilestoneType", M{{"_id", "Go-Live"}});
  // The driver has two of the four metrics, one for each case of the panel: DM1 has no published
  // months and shows dashes, DM2 has them and shows its figures at the two decimals of its
  // DecimalFormat, so 58.4 is expected as 58.40.
  Write(site.app, "SummaryBusinessDriver",
        M{{"_id", Value(toolkit::ObjectId::New())}, {"idx", "DBD1"}, {"Name", "Grow clients"}, {"category", "Business Enablement"},
          {"Seq", 1}, {"BusinessMetrics", Value(List{Value(M{{"id", "DM1"}, {"DataPoint", "Metric DM1"}, {"display", "red"}}),
                                                     Value(M{{"id", "DM2"}, {"DataPoint", "Metric DM2"}, {"display", "amber"},
                                                             {"DecimalFormat", "2"}})})}});
  // DM2's months as the metric workbook's processing publishes them for the whole bank: February is the
  // latest with an actual; the year to date (17) and a month of budget only are no month's figure.
  for (const auto& [month, actual, budget] : std::vector<std::tuple<int64_t, double, double>>{
           {1, 57.1, 55.5}, {2, 58.4, 60.25}, {3, 0, 61}, {17, 115.5, 115.75}})
    Write(site.app, "BusinessMetricsData",
          M{{"_id", Value(toolkit::ObjectId::New())}, {"bmid", "DM2"}, {"majorregion", "GLOBAL"}, {"country", "GLOBAL"},
            {"countrycode", "GLOBAL"}, {"fx", "constant"}, {"year", int64_t{year}}, {"month", month},
            {"shortperiodnumber", year * 100 + month}, {"actual", actual}, {"budget", budget}});
  // A stored initiative with what the dialog does not show: attachments, project ids, the investment id
  // and flags, its countries, the global and complete flags with the completion day (which the dialog's
  // getbyid does not answer), a risk row and an execution row.
  const toolkit::ObjectId keptID = toolkit::ObjectId::New();
  // The steps find this initiative by its name, the store checks by D-900, since the copy made
  // later has a name that begins in the same way. Its Medium impact gives the counters their first
  // state, 1 medium and 0 high, so the High one made in the dialog is seen to raise the second.
  Write(site.app, "Initiative",
        M{{"_id", Value(keptID)}, {"InitiativeID", "D-900"}, {"ProgramName", "Seeded keeper"}, {"ClarityId", "CL-900"},
          {"StartDate", Value(Time::Date(year, 1, 10))}, {"FinishDate", Value(Time::Date(year, 11, 30))},
          {"type", "BANKWIDE"}, {"BusinessImpact", "Medium"}, {"BusinessDriverImpact", "Primary"},
          {"SCCategory", "DC1"}, {"LifeCycleId", "DLC1"}, {"SubLifeCycleId", "DSL1"}, {"BusinessDriverId", "DBD1"},
          {"DisplayProgress", "amber"}, {"InvestmentId", "INV-900"}, {"EX", true}, {"OE", false},
          {"ProgramClassification", "Growth"}, {"InitiativeType", "KeyEnablers"}, {"Region", Texts({"ASIA"})},
          {"Country", Texts({"Dashland"})}, {"IsGlobal", true}, {"SetAsComplete", true},
          {"CompletedDate", Value(Time::Date(year, 6, 30))},
          {"Attachments", Value(List{Value(M{{"filename", "1 - plan.pdf"}, {"description", "Plan"}})})},
          {"Milestones", Value(List{Value(M{{"Name", "Pilot"}, {"Type", "Go-Live"}, {"ProjectId", "PJ-900"},
                                            {"ProjectName", "Pilot project"}, {"Country", Texts({"Dashland"})},
                                            {"StartDate", Value(Time::Date(year, 2, 1))},
                                            {"EndDate", Value(Time::Date(year, 3, 1))}, {"Status", "Not Started"}})})},
          {"RiskIssues", Value(List{Value(M{{"RiskName", "Vendor"}, {"ProjectId", "PJ-900"}, {"Severity", "High"}})})},
          {"Execution", Value(List{Value(M{{"TaskName", "Train staff"}, {"ProjectId", "PJ-900"}})})},
          {"KeyMetrics", Value(List{Value(M{{"MetricId", "DM1"}, {"Type", "Direct"}})})}});

  // As std::string they can be joined into the steps with +, and each step that calls near or row
  // carries the source of that function in its own body. near counts the pixels with an alpha
  // above 200 whose three channels each lie less than 8 from the colour: for #c62828, which is
  // 198, 40, 40, a red of 191 to 205 counts. The step asks for more than 100 such pixels, so a few
  // stray ones are not enough.
  const std::string near = kNear, row = kRow;
  // The year as text, for the dates typed in the dialog: a date input takes its value as year,
  // month and day, such as yr + "-03-01".
  const std::string yr = std::to_string(year);
  // The steps are one chain: each wait looks for what the act before it must have led to. The
  // first act starts a list of script errors on the window and the last step asks for it to be
  // there and empty, so an error in between fails the run even where the page looked right. The
  // sign-out sets w.__out when its answer has arrived, and the next step waits for that; a filter
  // applied earlier could still be answered under the old session.
  const std::vector<std::string> steps = {
      "{what: 'the landing opens the dashboard with its title', wait: function (d, w) {"
      " return w.location.pathname === '/rud-ev/dashboard/default' && d.title === 'Scorecard & Initiatives \\u2013 Retail Banking'; },"
      " act: function (d, w) { w.__errors = []; w.addEventListener('error', function (e) { w.__errors.push(String(e.message)); }); }}",
      "{what: 'the summary, the counters and the panel drawn', wait: function (d) {"
      " return d.getElementById('dashboard-summary').hasAttribute('data-loaded') && d.getElementById('header-counts').hasAttribute('data-loaded') &&"
      " d.getElementById('dashboard-panel').hasAttribute('data-loaded') && d.getElementById('summary-status').hidden &&"
      " d.getElementById('panel-status').hidden && d.getElementById('tile-initiatives').textContent === '1' &&"
      " d.getElementById('tile-metrics').textContent === '4' && d.getElementById('count-medium').textContent === '1' &&"
      " d.getElementById('count-high').textContent === '0' && d.querySelectorAll('#panel-rows tr[data-initiative]').length === 1 &&"
      " d.querySelector('#driver-rows th').textContent === 'Grow clients'; }}",
      // The driver panel: a metric without a published figure shows dashes, one from the workbook its
      // latest published month at its decimals.
      "{what: 'the driver panel with the published figures', wait: function (d) {"
      " var cells = function (name) { var r = Array.prototype.filter.call(d.querySelectorAll('#driver-rows tr'), function (t) {"
      " return t.cells[1] && t.cells[1].textContent === name; })[0]; return r ? [r.cells[2].textContent, r.cells[3].textContent,"
      " r.cells[4].textContent].join('|') : ''; };"
      " d.body.setAttribute('data-drivers', cells('Metric DM1') + ' / ' + cells('Metric DM2'));"
      " return cells('Metric DM1') === '\\u2013|\\u2013|\\u2013' && cells('Metric DM2') === 'Feb " + yr + "|58.40|60.25'; }}",
      "{what: 'the status chart draws each status in its own colour', wait: function (d) { " + near +
          " var c = d.getElementById('chart-status'); return c.hasAttribute('data-drawn') && near(c, '#c62828') > 100 &&"
          " near(c, '#e69f00') > 100 && near(c, '#2e7d32') > 100; }}",
      "{what: 'the initiatives tab is addressed and Add offered', wait: function (d) {"
      " return d.getElementById('tab-initiatives').getAttribute('aria-selected') === 'true' && !d.getElementById('initiative-add').hidden; },"
      " act: function (d) { d.getElementById('initiative-add').click(); }}",
      "{what: 'the dialog opens empty with its lists', wait: function (d) { var g = d.getElementById('initiative-dialog');"
      " return g.open && g.getAttribute('data-mode') === 'new' && d.getElementById('initiative-name').value === '' &&"
      " d.getElementById('initiative-category').options.length > 1 && d.getElementById('initiative-lifecycle').options.length > 1; },"
      " act: function (d) { d.getElementById('initiative-save').click(); }}",
      "{what: 'the messages at the empty fields, nothing sent', wait: function (d) {"
      " return !d.getElementById('initiative-name-error').hidden && !d.getElementById('initiative-start-error').hidden; },"
      " act: function (d) { d.getElementById('initiative-name').value = 'Dialog made';"
      " d.getElementById('initiative-start').value = '" + yr + "-03-01'; d.getElementById('initiative-finish').value = '" + yr + "-12-20';"
      " d.getElementById('initiative-impact').value = 'High'; d.getElementById('initiative-driver-impact').value = 'Secondary';"
      " d.getElementById('initiative-type').value = 'CBLED'; d.getElementById('initiative-status').value = 'red';"
      " var c = d.getElementById('initiative-category'); c.value = 'DC1'; c.dispatchEvent(new Event('change'));"
      " var l = d.getElementById('initiative-lifecycle'); l.value = 'DLC1'; l.dispatchEvent(new Event('change'));"
      " d.getElementById('milestone-add').click(); d.getElementById('milestone-add').click(); }}",
      "{what: 'two milestone rows and the category metrics', wait: function (d) {"
      " return d.querySelectorAll('#milestone-rows [data-milestone]').length === 2 && d.querySelectorAll('#initiative-metrics [data-metric]').length === 4; },"
      " act: function (d) { var rows = d.querySelectorAll('#milestone-rows [data-milestone]');"
      " [['Design', '" + yr + "-03-01', '" + yr + "-05-31'], ['Launch', '" + yr + "-06-01', '" + yr + "-12-20']].forEach(function (m, i) {"
      " var r = rows[i]; r.querySelector('[data-m=Name]').value = m[0]; r.querySelector('[data-m=StartDate]').value = m[1];"
      " r.querySelector('[data-m=EndDate]').value = m[2]; r.querySelector('[data-m=Type]').value = 'Go-Live';"
      " Array.prototype.forEach.call(r.querySelector('[data-m=Country]').options, function (o) { o.selected = o.value === 'Dashland'; }); });"
      " d.querySelector('#initiative-metrics [data-metric=DM2]').checked = true;"
      " d.getElementById('initiative-stage').value = 'DSL1'; d.getElementById('initiative-save').click(); }}",
      "{what: 'the new initiative counted by the summary, the panel and the high-impact counter', wait: function (d) { " + row +
          " return !d.getElementById('initiative-dialog').open && row(d, 'Dialog made') &&"
          " d.getElementById('tile-initiatives').textContent === '2' && d.getElementById('count-high').textContent === '1' &&"
          " row(d, 'Dialog made').cells[1].textContent === 'CB-led'; },"
      " act: function (d) { " + row + " row(d, 'Dialog made').querySelector('[data-edit]').click(); }}",
      "{what: 'the edit is filled from the store', wait: function (d) { var g = d.getElementById('initiative-dialog');"
      " return g.open && g.getAttribute('data-mode') === 'edit' && d.getElementById('initiative-name').value === 'Dialog made' &&"
      " d.getElementById('initiative-start').value === '" + yr + "-03-01' && d.getElementById('initiative-impact').value === 'High' &&"
      " d.querySelectorAll('#milestone-rows [data-milestone]').length === 2 && d.querySelector('#initiative-metrics [data-metric=DM2]').checked; },"
      " act: function (d) { d.getElementById('initiative-name').value = 'Dialog edited'; d.getElementById('initiative-save').click(); }}",
      "{what: 'the edit shown in the panel, no second initiative', wait: function (d) { " + row +
          " return !d.getElementById('initiative-dialog').open && row(d, 'Dialog edited') && !row(d, 'Dialog made') &&"
          " d.getElementById('tile-initiatives').textContent === '2'; },"
      " act: function (d) { " + row + " row(d, 'Seeded keeper').querySelector('[data-edit]').click(); }}",
      "{what: 'the seeded initiative opened for an edit', wait: function (d) { var g = d.getElementById('initiative-dialog');"
      " return g.open && d.getElementById('initiative-name').value === 'Seeded keeper' && d.getElementById('initiative-ex').checked &&"
      " d.querySelectorAll('#milestone-rows [data-milestone]').length === 1; },"
      " act: function (d) { d.getElementById('initiative-progress').value = '40'; d.getElementById('initiative-save').click(); }}",
      "{what: 'the seeded initiative saved', wait: function (d) { " + row +
          " return !d.getElementById('initiative-dialog').open && row(d, 'Seeded keeper') &&"
          " row(d, 'Seeded keeper').cells[6].textContent.indexOf('40') === 0; },"
      " act: function (d) { d.getElementById('initiative-copy').click(); }}",
      "{what: 'the copy dialog lists the initiatives', wait: function (d) { var s = d.getElementById('clone-source');"
      " return d.getElementById('clone-dialog').open && s.options.length === 3; },"
      " act: function (d) { d.getElementById('clone-source').value = 'D-900'; d.getElementById('clone-open').click(); }}",
      "{what: 'the copy opens in the dialog', wait: function (d) { var g = d.getElementById('initiative-dialog');"
      " return g.open && g.getAttribute('data-mode') === 'copyclone' && d.getElementById('initiative-name').value === 'Seeded keeper (copy)'; },"
      " act: function (d) { d.getElementById('initiative-save').click(); }}",
      "{what: 'the copy is a third initiative', wait: function (d) { " + row +
          " return !d.getElementById('initiative-dialog').open && row(d, 'Seeded keeper (copy)') && row(d, 'Seeded keeper') &&"
          " d.getElementById('tile-initiatives').textContent === '3'; },"
      // A sign-out in another tab.
      " act: function (d, w) { w.fetch('/rud-ev/acluser/logout', { credentials: 'same-origin' }).then(function () { w.__out = true; }); }}",
      "{what: 'signed out elsewhere', wait: function (d, w) { return w.__out === true; },"
      " act: function (d) { d.getElementById('filter-apply').click(); }}",
      "{what: 'the panel says the session has ended with a link to sign in', wait: function (d) { var s = d.getElementById('panel-status');"
      " return !s.hidden && s.textContent.indexOf('Your session has ended.') === 0 && s.querySelector('a.session-ended'); },"
      " act: function (d) { d.getElementById('initiative-add').click(); }}",
      "{what: 'the dialog open again', wait: function (d) { return d.getElementById('initiative-dialog').open; },"
      " act: function (d) { d.getElementById('initiative-name').value = 'Never saved';"
      " d.getElementById('initiative-start').value = '" + yr + "-03-01'; d.getElementById('initiative-finish').value = '" + yr + "-04-01';"
      " d.getElementById('initiative-save').click(); }}",
      "{what: 'the save says the session has ended', wait: function (d) { var s = d.getElementById('initiative-dialog-status');"
      " return !s.hidden && s.textContent.indexOf('Your session has ended.') === 0 && s.querySelector('a.session-ended'); }}",
      "{what: 'no script error on the way', wait: function (d, w) { return w.__errors && w.__errors.length === 0; }}",
  };
  // The browser is sent to the landing address, while the first step waits for the path of the
  // dashboard itself, so the way from one to the other is part of the test.
  const std::string dom = rudev_site::RunDriver("admin", site.adminPassword, "/rud-ev/dashboard/landing", steps, 20000);
  // The page's own markup (after the top bar) is what a failure shows.
  const std::string seen = browser_driver::SeenMarkup(dom);
  // A failure prints up to 8000 characters from this mark, or from the start of the text when the
  // mark is not found.
  const size_t main = seen.find("id=\"content\"");
  // The test stops at a failed step, with the driver's text as the reason, since the rows read
  // below are made by the steps. The tables are still put back, by the destructor of aside.
  ASSERT_EQ(browser_driver::FailureOf(dom), "") << seen.substr(main == std::string::npos ? 0 : main, 8000);

  // The made and edited initiative: the typed days, the impacts, the milestones with their country.
  auto made = Rows(site.app, "Initiative", {dalven::Eq("ProgramName", "Dialog edited")});
  // The row is found by the name given in the edit, so the edit has reached the store. The values
  // checked next were typed at the first save, and the edit must have left them as they were.
  ASSERT_EQ(made.size(), 1u);
  const M& m = made.front();
  // Compared as whole times, so a day shifted by a time zone on its way from the form to the store
  // would fail.
  EXPECT_EQ(m.Get("StartDate").AsTime(), Time::Date(year, 3, 1));
  EXPECT_EQ(m.Get("FinishDate").AsTime(), Time::Date(year, 12, 20));
  EXPECT_EQ(m.GetString("BusinessImpact"), "High");
  EXPECT_EQ(m.GetString("BusinessDriverImpact"), "Secondary");
  EXPECT_EQ(m.GetString("type"), "CBLED");
  EXPECT_EQ(m.GetString("SCCategory"), "DC1");
  EXPECT_EQ(m.GetString("LifeCycleId"), "DLC1");
  EXPECT_EQ(m.GetString("SubLifeCycleId"), "DSL1");
  ASSERT_EQ(m.Get("Milestones").Len(), 2u);
  // The second row of the form is expected as the second item, so the order of the milestones is
  // checked along with their content.
  const M launch = m.Get("Milestones").Items()[1].AsM();
  EXPECT_EQ(launch.GetString("Name"), "Launch");
  EXPECT_EQ(launch.Get("StartDate").AsTime(), Time::Date(year, 6, 1));
  EXPECT_EQ(launch.Get("Country").Items().at(0).Str(), "Dashland");
  // The dialog offered four metrics and one box was ticked, so one entry is stored and not the
  // whole category.
  ASSERT_EQ(m.Get("KeyMetrics").Len(), 1u);
  EXPECT_EQ(m.Get("KeyMetrics").Items()[0].AsM().GetString("MetricId"), "DM2");
  // One master-task row per milestone and country, under the program's name as it now stands.
  EXPECT_EQ(Rows(site.app, "MasterTask", {dalven::Eq("ProgramName", "Dialog edited")}).size(), 2u);
  // The change log: 34 rows for the new initiative and for the copy, 34 for each of the two edits.
  std::map<std::string, size_t> logged;
  // Counts the rows by the text of their action. An action that was not logged is missing from the
  // map, and reading it below gives 0, which fails the comparison.
  for (const M& r : Rows(site.acl, "acl_log", {dalven::Eq("module", "Inititative")})) ++logged[r.GetString("do")];
  EXPECT_EQ(logged["Add New Initiative"], 34u);
  // Two edits of 34 rows each make 68: the new name of "Dialog made" and the progress of "Seeded
  // keeper". Each of them changed one value in the form, so the number of rows does not follow the
  // number of changes.
  EXPECT_EQ(logged["Update Initiative"], 68u);
  EXPECT_EQ(logged["Create a Copy Of Initiative"], 34u);

  // The seeded initiative kept what the dialog does not show.
  auto kept = Rows(site.app, "Initiative", {dalven::Eq("InitiativeID", "D-900")});
  // The copy was opened from D-900 but must have another InitiativeID, so this filter finds the
  // seeded record alone; a copy saved under the same id would make it 2.
  ASSERT_EQ(kept.size(), 1u);
  const M& k = kept.front();
  // The one value the step typed. The checks after it compare with the seed.
  EXPECT_EQ(k.Get("ProgressCompletion").Float(), 40);
  EXPECT_EQ(k.GetString("InvestmentId"), "INV-900");
  EXPECT_TRUE(k.Get("EX").Bool());
  EXPECT_EQ(k.GetString("ProgramClassification"), "Growth");
  EXPECT_EQ(k.GetString("InitiativeType"), "KeyEnablers");
  EXPECT_EQ(k.GetString("BusinessImpact"), "Medium");
  ASSERT_EQ(k.Get("Attachments").Len(), 1u);
  EXPECT_EQ(k.Get("Attachments").Items()[0].AsM().GetString("filename"), "1 - plan.pdf");
  ASSERT_EQ(k.Get("Milestones").Len(), 1u);
  // The milestone was loaded into a row of the dialog and saved from there, so its project id and
  // its days have to survive the way through the form.
  EXPECT_EQ(k.Get("Milestones").Items()[0].AsM().GetString("ProjectId"), "PJ-900");
  EXPECT_EQ(k.Get("Milestones").Items()[0].AsM().Get("EndDate").AsTime(), Time::Date(year, 3, 1));
  // The risk and execution rows are lists of their own, and no step opens them. A save that built
  // the record from the form's fields alone would lose them.
  ASSERT_EQ(k.Get("RiskIssues").Len(), 1u);
  EXPECT_EQ(k.Get("RiskIssues").Items()[0].AsM().GetString("RiskName"), "Vendor");
  ASSERT_EQ(k.Get("Execution").Len(), 1u);
  EXPECT_EQ(k.Get("Execution").Items()[0].AsM().GetString("TaskName"), "Train staff");
  EXPECT_EQ(k.Get("Region").Items().at(0).Str(), "ASIA");
  // The initiative is flagged as global, and still its country list must hold the one seeded
  // entry, neither emptied nor widened by the save.
  ASSERT_EQ(k.Get("Country").Len(), 1u);
  EXPECT_EQ(k.Get("Country").Items()[0].Str(), "Dashland");
  EXPECT_TRUE(k.Get("IsGlobal").Bool());
  EXPECT_TRUE(k.Get("SetAsComplete").Bool());
  // The seeded day must stand. The initiative was already complete when it was saved, and the save
  // must not put its own day in the place of this one.
  EXPECT_EQ(k.Get("CompletedDate").AsTime(), Time::Date(year, 6, 30));
  // The copy is an initiative of its own.
  auto copies = Rows(site.app, "Initiative", {dalven::Eq("ProgramName", "Seeded keeper (copy)")});
  ASSERT_EQ(copies.size(), 1u);
  // The dialog was opened with the source's data, so this shows that the save gave the copy an id
  // of its own.
  EXPECT_NE(copies.front().GetString("InitiativeID"), "D-900");
  // Nothing was saved after the sign-out.
  EXPECT_EQ(Rows(site.app, "Initiative", {dalven::Eq("ProgramName", "Never saved")}).size(), 0u);
}

}  // namespace

namespace {

// Nothing is set aside here, so other initiatives may be in the store. The test therefore looks
// for its own row by name and compares no counts.
TEST_F(DashboardPageTest, AReaderWithoutCreateOrUpdateSeesThePanelWithoutAddOrEdit) {
  rudev_site::Site& site = rudev_site::StartSite();
  // The role named here is what ties the account to the access row written below.
  rudev_site::AddRetailUser("dreader", "Reader-Pass-1", "RB_DREADER", {});
  // Two maps for the three scopes of the access row: read for the global one, and an empty map for
  // both region and country.
  M read{{"read", true}}, none;
  // The right is written straight into the access table as a row for the role. It holds neither
  // create nor update in any scope, and that is what must take Add, Copy and Edit off the page.
  Write(site.acl, "acl_accessibility",
        M{{"_id", Value(toolkit::ObjectId::New())}, {"roleid", "RB_DREADER"}, {"accessid", "RBINITIATIVE"},
          {"title", "RBINITIATIVE"}, {"url", ""}, {"allowstatus", true}, {"global", Value(read)},
          {"region", Value(none)}, {"country", Value(none)}});
  // Gives the panel a row to show. On an empty panel the absence of Edit buttons would prove
  // nothing.
  Write(site.app, "Initiative", M{{"_id", Value(toolkit::ObjectId::New())}, {"InitiativeID", "D-R1"},
                                  {"ProgramName", "Read only"}, {"ClarityId", "CL-R1"}, {"type", "CBLED"}});
  const std::string row = kRow;
  // A single step without an act, as there is nothing to click. Add and Copy are in the page but
  // hidden, whereas the Edit buttons, the dialog and the scorecard tab must be missing from the
  // markup altogether. The loaded mark and the row are asked for as well, so that a page not yet
  // drawn does not pass.
  const std::vector<std::string> steps = {
      "{what: 'the panel drawn for a reader, without Add, Copy, Edit or the dialog', wait: function (d) { " + row +
          " return d.getElementById('dashboard-panel').hasAttribute('data-loaded') && row(d, 'Read only') &&"
          " d.getElementById('initiative-add').hidden && d.getElementById('initiative-copy').hidden &&"
          " !d.querySelector('[data-edit]') && !d.getElementById('initiative-dialog') && !d.getElementById('tab-scorecard'); }}",
  };
  // Signs in with the account made above and not as the administrator, who is offered Add and Edit
  // in the other test.
  const std::string dom = rudev_site::RunDriver("dreader", "Reader-Pass-1", "/rud-ev/dashboard/default", steps, 20000);
  const std::string seen = browser_driver::SeenMarkup(dom);
  const size_t main = seen.find("id=\"content\"");
  ASSERT_EQ(browser_driver::FailureOf(dom), "") << seen.substr(main == std::string::npos ? 0 : main, 8000);
}

}  // namespace
