// Action items and tasks in headless Chromium over the whole site: on the overview page an action item
// is added, changed and removed; on the metric-analysis page a task is saved in two cells of the grid
// of life-cycle stages by business drivers and shows as their cards, and the overview page's initiative panel
// shows the key-enabler tasks among its cards.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "browser_driver/browser_driver.h"
#include "dalven/cursor.h"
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

// The 24 hex digits serve twice: parsed into the "_id" of the application's record, and as plain
// text inside table names, role ids and access ids. The rows seeded below belong together only
// because they all use this one value.
const std::string kItemsPageApp = "5a1b00000000000000000e71";

// Seeds one row through the given connection. An insert error becomes an exception, so a test ends
// at the failed row instead of running the browser over half-seeded data.
void InsertItemsDoc(const dalven::ConnectionPtr& conn, const std::string& table, const M& doc) {
  auto q = conn->NewQuery()->From(table)->Insert();
  auto err = q->Exec(M{{"data", Value(doc)}});
  // Closed before the error is looked at, so the query is released on the throwing path too.
  q->Close();
  if (err) throw std::runtime_error(err.Text());
}

// Both browser tests of the file hang on this fixture, which holds no data; each test seeds its
// own application.
class ItemsPagesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A skip raised in SetUp keeps the test body from running, so without a browser no site is
    // started and nothing is inserted.
    if (browser_driver::ChromiumPath().empty()) GTEST_SKIP() << "chromium is not installed";
  }
};

TEST_F(ItemsPagesTest, ActionItemsAndTaskCards) {
  duvev_site::Site& site = duvev_site::StartSite();
  // The year is part of the business driver table's name, so it is taken from the clock rather
  // than fixed.
  const int year = toolkit::Time::Now().Local().Civil().year;
  toolkit::ObjectId appID;
  toolkit::ObjectId::FromHex(kItemsPageApp, &appID);
  InsertItemsDoc(site.app, "ss_application", M{{"_id", Value(appID)}, {"name", "Items bank"}});
  const std::string prefix = "SS_APP_" + kItemsPageApp;
  // Two life-cycle stages and two business drivers of the year.
  for (int s = 1; s <= 2; ++s)
    InsertItemsDoc(site.app, "tb_" + kItemsPageApp + "_MasterLifeCycle",
                   M{{"_id", Value(toolkit::ObjectId::New())}, {"Id", "LC" + std::to_string(s)},
                     {"Name", "Stage " + std::to_string(s)}, {"Seq", s}});
  // The pairs give "_id", "seq" and "idx": 1 with BD1 and 6 with BD6. With the two stages LC1 and
  // LC2 this makes a grid of 2 x 2 = 4 cells, the number the walk waits for before it picks any.
  for (const auto& [id, idx] : {std::pair{1, "BD1"}, std::pair{6, "BD6"}})
    InsertItemsDoc(site.app, "tb_" + kItemsPageApp + "_" + std::to_string(year) + "_BusinessDriverL1",
                   M{{"_id", id}, {"idx", idx}, {"name", std::string("Driver ") + idx}, {"seq", id}});

  const std::string role = prefix + "_PLANNER";
  duvev_site::AddGroup(role, "Planner");
  // One set of rights is reused for the global, region and country levels of each access row;
  // everything is granted except "owned".
  M all{{"create", true}, {"read", true}, {"update", true}, {"delete", true}, {"owned", false}};
  // Writes one row for each access id. The row's "_id" joins role and access, as in role +
  // "#OVERVIEW", while "accessid" carries the application's prefix.
  for (const char* access : {"OVERVIEW", "INITIATIVE"})
    InsertItemsDoc(site.acl, "acl_accessibility",
                   M{{"_id", role + "#" + access}, {"roleid", role}, {"accessid", prefix + "_" + access},
                     {"global", Value(all)}, {"region", Value(all)}, {"country", Value(all)}});
  // The login id is the value of the owner option the walk selects, and the full name is what the
  // saved action item's row must show.
  duvev_site::AddUser("itemsplanner", "It3ms-pass", {role}, "Ida Planner");

  // EncodeURL gives a whole address; cutting off as many characters as ModulesURL has leaves the
  // key alone. It is escaped because it goes into a query string, and the same key opens both the
  // overview and the metric-analysis page.
  const std::string key =
      wefta::PathEscape(site.duvev->EncodeURL(kItemsPageApp, "overview").substr(site.duvev->ModulesURL.size()));
  // Each step is a JavaScript object: "wait" describes the page state that the step before must
  // have produced, "act" does the next thing, so the order cannot change. Findings are written to
  // attributes of the body, since the test reads them from the final markup. Body attributes are
  // lost when the page changes, which is why the grid's cards go through session storage. The
  // panel's load counter is noted before the click, so that only a later load satisfies the
  // following wait. Lists are sorted to make the expected text independent of card order.
  std::vector<std::string> steps = {
      "{what: 'the action items with their owners', wait: function (d) { var p = d.getElementById('overview-actionitems'); "
      "return p && p.getAttribute('data-loaded') === '1' && d.querySelector('#ai-owners option[value=\"itemsplanner\"]'); }, "
      "act: function (d) { d.getElementById('ai-new').click(); d.getElementById('ai-action').value = 'Call the sponsor'; "
      "d.querySelector('#ai-owners option[value=\"itemsplanner\"]').selected = true; d.getElementById('ai-save').click(); }}",
      "{what: 'the new action item', wait: function (d) { var r = d.querySelector('#ai-rows tr[data-id]'); "
      "return r && r.textContent.indexOf('Call the sponsor') >= 0 && r.textContent.indexOf('Ida Planner') >= 0; }, "
      "act: function (d) { d.querySelector('#ai-rows tr[data-id] button[aria-label^=\"Edit\"]').click(); "
      "d.getElementById('ai-action').value = 'Write to the sponsor'; d.getElementById('ai-save').click(); }}",
      "{what: 'the changed action item', wait: function (d) { var rows = d.querySelectorAll('#ai-rows tr[data-id]'); "
      "return rows.length === 1 && rows[0].textContent.indexOf('Write to the sponsor') >= 0; }, "
      "act: function (d) { d.querySelector('#ai-rows tr[data-id] button[aria-label^=\"Remove\"]').click(); }}",
      "{what: 'no action item left', wait: function (d) { return d.getElementById('overview-actionitems').getAttribute('data-count') === '0' && "
      "d.getElementById('ai-status').textContent === 'Action item removed.'; }, "
      "act: function (d, w) { w.location.assign('/duv-ev/metricanalysis/default?key=" + key + "'); }}",
      "{what: 'the task grid', wait: function (d) { var g = d.getElementById('task-grid'); "
      "return g && g.getAttribute('data-loaded') === '1' && d.querySelectorAll('#task-rows td.task-cell').length === 4; }, "
      "act: function (d) { d.querySelector('td.task-cell[data-lifecycle=\"LC1\"][data-driver=\"BD1\"] .task-pick').click(); "
      "d.querySelector('td.task-cell[data-lifecycle=\"LC2\"][data-driver=\"BD1\"] .task-pick').click(); "
      "d.querySelector('td.task-cell[data-lifecycle=\"LC2\"][data-driver=\"BD6\"] .task-pick').click(); "
      "d.getElementById('task-name').value = 'Train the branches'; d.getElementById('task-save').click(); }}",
      // The grid's cards are kept in the tab's session storage for the end of the walk, on the overview page.
      "{what: 'three task cards', wait: function (d) { return d.querySelectorAll('#task-rows .task-card').length === 3 && "
      "d.getElementById('task-grid').getAttribute('data-tasks') === '3'; }, "
      "act: function (d, w) { var seen = []; Array.prototype.forEach.call(d.querySelectorAll('#task-rows .task-card'), function (c) { "
      "var td = c.closest('td'); seen.push(td.getAttribute('data-lifecycle') + '/' + td.getAttribute('data-driver') + ':' + "
      "(c.textContent.indexOf('supporting') >= 0)); }); seen.sort(); w.sessionStorage.setItem('seen-cards', seen.join(',')); "
      "w.location.assign('/duv-ev/overview/default?key=" + key + "'); }}",
      // The overview page's initiative panel with its tasks shown: the two key-enabler tasks as cards in their
      // stages, the supporting enabler (BD6) not among them.
      "{what: 'the initiative panel', wait: function (d) { var p = d.getElementById('initiative-panel'); "
      "return p && Number(p.getAttribute('data-loaded')) >= 1 && !d.getElementById('panel-show').disabled; }, "
      "act: function (d) { var p = d.getElementById('initiative-panel'); d.body.setAttribute('data-panel-before', p.getAttribute('data-loaded')); "
      "d.getElementById('panel-task').checked = true; d.getElementById('panel-show').click(); }}",
      "{what: 'the task cards of the panel', wait: function (d) { var p = d.getElementById('initiative-panel'); "
      "return Number(p.getAttribute('data-loaded')) > Number(d.body.getAttribute('data-panel-before')); }, "
      "act: function (d, w) { var seen = []; Array.prototype.forEach.call(d.querySelectorAll('#panel-grid .panel-card.panel-task'), function (c) { "
      "seen.push(c.closest('td').getAttribute('data-stage') + ':' + c.textContent); }); seen.sort(); "
      "d.body.setAttribute('data-seen-panel', seen.join(',')); d.body.setAttribute('data-seen-cards', w.sessionStorage.getItem('seen-cards')); }}",
  };
  std::string dom =
      duvev_site::RunDriver("itemsplanner", "It3ms-pass", "/duv-ev/overview/default?key=" + key, steps, 15000);
  // An empty failure text means that the walk got through. The assertion stops the test here
  // otherwise, because the attributes searched for below are set only by the last step.
  ASSERT_EQ(browser_driver::FailureOf(dom), "") << browser_driver::SeenMarkup(dom).substr(0, 4000);
  std::string seen = browser_driver::SeenMarkup(dom);
  // Each entry is stage/driver:flag, the flag telling whether the card's text contains
  // "supporting". Three of the four cells were picked, so LC1/BD6 is absent, and only the BD6 card
  // is flagged true.
  EXPECT_NE(seen.find("data-seen-cards=\"LC1/BD1:false,LC2/BD1:false,LC2/BD6:true\""), std::string::npos) << seen.substr(0, 3000);
  // The quotes on both sides make this an exact match: a BD6 card in the panel would add a third
  // entry and fail it. The card's whole text must be the task's name.
  EXPECT_NE(seen.find("data-seen-panel=\"LC1:Train the branches,LC2:Train the branches\""), std::string::npos)
      << seen.substr(0, 3000);
  // The page has already reported the removal; the table itself is read as well, to see that the
  // row is gone from storage and not just from the screen.
  auto q = site.app->NewQuery()->From("tb_" + kItemsPageApp + "_Actionitems");
  auto [cur, err] = q->Cursor();
  std::vector<M> left;
  if (!err && cur) cur->Fetch(&left, 0, true);
  q->Close();
  EXPECT_TRUE(left.empty());
}

}  // namespace

namespace {

// Differs from the first test's id, so the table names and role ids built from it do not meet that
// test's rows.
const std::string kChangePageApp = "5a1b00000000000000000e74";

// A user with read rights picks another user as stakeholder and sees that user's initiative, its
// missed milestone and the colour of its metric. The seeded rows are tied by shared ids: BM1 for
// the metric, BD1 for the driver, "stan" for the stakeholder.
TEST_F(ItemsPagesTest, ChangeDashboardOfAPickedStakeholder) {
  duvev_site::Site& site = duvev_site::StartSite();
  const int year = toolkit::Time::Now().Local().Civil().year;
  toolkit::ObjectId appID;
  toolkit::ObjectId::FromHex(kChangePageApp, &appID);
  InsertItemsDoc(site.app, "ss_application", M{{"_id", Value(appID)}, {"name", "Change bank"}});
  const std::string prefix = "SS_APP_" + kChangePageApp;
  InsertItemsDoc(site.app, "tb_" + kChangePageApp + "_Region",
                 M{{"_id", Value(toolkit::ObjectId::New())}, {"Major_Region", "EUR"}, {"Country", "France"}});
  // The metric BM1 is nested in its driver's row; the period, the figures and the initiative below
  // refer to it by that id.
  InsertItemsDoc(site.app, "tb_" + kChangePageApp + "_" + std::to_string(year) + "_BusinessDriverL1",
                 M{{"_id", 1}, {"idx", "BD1"}, {"name", "Grow"}, {"seq", 1},
                   {"businessmetric", Value(List{Value(M{{"id", "BM1"}, {"DataPoint", "Net new clients"},
                                                         {"MetricType", "NUMERIC"}, {"valuetype", 1}})})}});
  // The "_id" repeats the three fields year, country and metric joined by bars, for example
  // 2024|GLOBAL|BM1, so both must be changed together.
  InsertItemsDoc(site.app, "tb_" + kChangePageApp + "_ScorecardPeriod",
                 M{{"_id", std::to_string(year) + "|GLOBAL|BM1"}, {"year", year}, {"country", "GLOBAL"}, {"bmid", "BM1"},
                   {"period", Value(toolkit::Time::Date(year, 1, 1))}});
  // The period is the same first of January as in the scorecard row above. An actual of 50 against
  // a budget of 100 is the figure behind the red mark expected at the end.
  InsertItemsDoc(site.app, "tb_" + kChangePageApp + "_BusinessMetricsData",
                 M{{"_id", Value(toolkit::ObjectId::New())}, {"bmid", "BM1"}, {"majorregion", "GLOBAL"}, {"country", "GLOBAL"},
                   {"period", Value(toolkit::Time::Date(year, 1, 1))}, {"actualytd", 50.0}, {"budget", 100.0},
                   {"naactual", false}, {"nabudget", false}});
  // Ten days back puts the milestone's end date in the past on whatever day the test runs;
  // together with "Completed" false this makes it a missed one.
  const toolkit::Time past = toolkit::Time::Now().AddDate(0, 0, -10);
  // "SCCategory" names the driver's "idx", "StakeholderID" holds the login id of the user to be
  // picked, and "KeyMetrics" points to BM1 in the same year as the rows above.
  InsertItemsDoc(site.app, "tb_" + kChangePageApp + "_Initiative",
                 M{{"_id", Value(toolkit::ObjectId::New())}, {"InitiativeID", "INI-7"}, {"ProjectName", "Open branches"},
                   {"InitiativeType", "KeyEnablers"}, {"Tag1", true}, {"SCCategory", "BD1"},
                   {"StakeholderID", Value(List{Value("stan")})}, {"Region", Value(List{Value("EUR")})},
                   {"KeyMetrics", Value(List{Value(M{{"BMId", "BM1"}, {"SCYear", year}})})},
                   {"Milestones", Value(List{Value(M{{"Name", "Sign the lease"}, {"EndDate", Value(past)}, {"Completed", false}})})},
                   {"updated_date", Value(toolkit::Time::Now())}});

  const std::string role = prefix + "_CHANGEREADER";
  duvev_site::AddGroup(role, "Change reader");
  // Reading is the only right given, which shows that the dashboard needs no more than that.
  M read{{"create", false}, {"read", true}, {"update", false}, {"delete", false}, {"owned", false}};
  InsertItemsDoc(site.acl, "acl_accessibility",
                 M{{"_id", role + "#INITIATIVE"}, {"roleid", role}, {"accessid", prefix + "_INITIATIVE"},
                   {"global", Value(read)}, {"region", Value(read)}, {"country", Value(read)}});
  duvev_site::AddUser("changereader", "Ch4nge-pass", {role}, "Cora Reader");
  // This account never signs in here; it exists to be offered in the stakeholder list under the
  // value "stan".
  duvev_site::AddUser("stan", "St4n-pass", {role}, "Stan Stakeholder");

  const std::string key =
      wefta::PathEscape(site.duvev->EncodeURL(kChangePageApp, "overview").substr(site.duvev->ModulesURL.size()));
  // Setting a select's value from script raises no event, so the change event is dispatched by
  // hand. The second wait checks the chosen stakeholder besides the loaded mark, which was already
  // 1 before the choice. A missing metric cell is recorded as "none", so it shows up as a failed
  // comparison.
  std::vector<std::string> steps = {
      "{what: 'the change dashboard with its stakeholders', wait: function (d) { var p = d.getElementById('overview-changedashboard'); "
      "return p && p.getAttribute('data-loaded') === '1' && d.querySelector('#cd-stakeholder option[value=\"stan\"]'); }, "
      "act: function (d) { var s = d.getElementById('cd-stakeholder'); s.value = 'stan'; s.dispatchEvent(new Event('change')); }}",
      "{what: 'the stakeholder\\'s initiative', wait: function (d) { var p = d.getElementById('overview-changedashboard'); "
      "return p.getAttribute('data-loaded') === '1' && p.getAttribute('data-stakeholder') === 'stan' && "
      "d.querySelector('.cd-initiative[data-initiative=\"INI-7\"]'); }, "
      "act: function (d) { var s = d.querySelector('.cd-initiative[data-initiative=\"INI-7\"]'); "
      "var cell = s.querySelector('tr[data-metric=\"BM1\"] td[data-region=\"GLOBAL\"] .cd-rag'); "
      "d.body.setAttribute('data-seen-change', s.querySelector('h4').textContent + '|' + s.querySelector('.cd-missed').textContent + '|' + "
      "(cell ? cell.className : 'none')); }}",
  };
  std::string dom =
      duvev_site::RunDriver("changereader", "Ch4nge-pass", "/duv-ev/overview/default?key=" + key, steps, 15000);
  ASSERT_EQ(browser_driver::FailureOf(dom), "") << browser_driver::SeenMarkup(dom).substr(0, 4000);
  std::string seen = browser_driver::SeenMarkup(dom);
  // The match ends at "(due " because the date that follows depends on the day of the run.
  EXPECT_NE(seen.find("data-seen-change=\"Open branches|Sign the lease (due "), std::string::npos) << seen.substr(0, 3000);
  // The bar before and the quote after pin the last part to exactly this class list, so another
  // colour or "none" fails.
  EXPECT_NE(seen.find("|rag cd-rag rag-red\""), std::string::npos) << seen.substr(0, 3000);
}

}  // namespace
