// The staging page in headless Chromium on the whole site: a reviewer gives a staged initiative its two
// values and publishes it from the grid; a reviewer with the owned right sees only the owned rows, the
// search suggestions, the notice of a newer extract run and the detail view.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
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

namespace {

using toolkit::List;
using toolkit::M;
using toolkit::Value;

// The tests put records straight into the store, then let a real browser log in and work through
// the page in steps written in JavaScript. A step holds a condition to wait for and, where the
// flow goes on, an action that leads to the next condition. SetUp empties the staged, live and log
// tables, and each test adds its own role, user and rows before it starts the driver. The outcome
// is read from the final page markup and, for publishing, from the store as well.
const std::string kPageApp = "5a1b0000000000000000e0f1";

// Closes the query before it throws, so a failed insert does not leave it open. gtest reports the
// exception as a failure of the running test, which stops there instead of driving the page with
// missing rows.
void Insert(const dalven::ConnectionPtr& conn, const std::string& table, const M& doc) {
  auto q = conn->NewQuery()->From(table)->Insert();
  auto err = q->Exec(M{{"data", Value(doc)}});
  q->Close();
  if (err) throw std::runtime_error(err.Text());
}

void Clear(const dalven::ConnectionPtr& conn, const std::string& table) {
  auto q = conn->NewQuery()->From(table)->Delete();
  q->Exec(M());
  q->Close();
}

// A cursor error gives an empty list, not an exception, so callers check the size before they
// index a row.
std::vector<M> Rows(const dalven::ConnectionPtr& conn, const std::string& table) {
  auto q = conn->NewQuery()->From(table);
  std::vector<M> rows;
  auto [cur, err] = q->Cursor();
  if (!err && cur) cur->Fetch(&rows, 0, true);
  q->Close();
  return rows;
}

// A role of the application with rights on "INITIATIVESTAGING" in the Global scope.
void StagingRole(duvev_site::Site& site, const std::string& role, const std::vector<std::string>& rights) {
  duvev_site::AddGroup(role, "Staging reviewer");
  const std::string acc = "SS_APP_" + kPageApp + "_INITIATIVESTAGING";
  // The row's id is built from role and access id and would repeat on a second call with the same
  // role. Deleting the role's rows first lets a test be run again and leaves no older rights
  // behind.
  auto del = site.acl->NewQuery()->From("acl_accessibility")->Where(dalven::Eq("roleid", role))->Delete();
  del->Exec(M());
  del->Close();
  M global;
  for (const char* r : {"create", "read", "update", "delete", "owned"}) {
    bool on = false;
    // Turns the list of names into flags: {"read", "update"} sets those two to true and leaves
    // create, delete and owned false. A name outside the five is ignored.
    for (const auto& w : rights) on = on || w == r;
    global.Set(r, Value(on));
  }
  // The region and country scopes share this one map with all flags off, so a user's access comes
  // from the global scope alone.
  M none;
  for (const char* r : {"create", "read", "update", "delete", "owned"}) none.Set(r, Value(false));
  Insert(site.acl, "acl_accessibility",
         M{{"_id", role + "#" + acc}, {"roleid", role}, {"accessid", acc}, {"parentid", ""}, {"islandingpage", false},
           {"index", int64_t{0}}, {"global", Value(global)}, {"region", Value(none)}, {"country", Value(none)}});
}

// A staged record as an extract run leaves it: no life cycle, no category.
M Staged(const std::string& id, const std::string& name, const std::string& manager) {
  // The `manager` argument is a login and goes into the "ProjectManagerID" list, which the owner
  // test uses to tell owned rows from foreign ones. "ProjectManager" is just a display text made
  // from the project name. The two dates are fixed, so the detail view's date format can be
  // checked.
  return M{{"_id", id}, {"InvestmentId", id}, {"ProjectName", name}, {"ProjectManager", "Manager of " + name},
           {"ProjectManagerID", Value(List{Value(manager)})}, {"created_by", "GENERATEEXCEL"},
           {"StartDate", Value(toolkit::Time::Date(2024, 1, 1))}, {"FinishDate", Value(toolkit::Time::Date(2024, 12, 31))}};
}

// Builds the page's address with the key as a query parameter. The key is what remains of the
// encoded URL after the modules prefix, and it must be percent-encoded: a raw "+" or "&" would
// change its meaning in a query.
std::string StagingPath(duvev_site::Site& site) {
  const std::string url = site.duvev->EncodeURL(kPageApp, "/duv-ev/initiativestaging/default");
  const std::string key = url.substr(site.duvev->ModulesURL.size());
  std::string escaped;
  // The loop variable is unsigned because std::isalnum is undefined for negative values, and a
  // negative char would print as more than two hex digits.
  for (unsigned char c : key) {
    if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
      escaped += static_cast<char>(c);
    } else {
      // Four bytes hold the percent sign, two hex digits and the closing zero: "/" becomes "%2F"
      // and "=" becomes "%3D".
      char buf[4];
      std::snprintf(buf, sizeof buf, "%%%02X", c);
      escaped += buf;
    }
  }
  return "/duv-ev/initiativestaging/default?key=" + escaped;
}

class StagingPage : public ::testing::Test {
 protected:
  void SetUp() override {
    // A skip in SetUp also keeps the test body from running, so without Chromium the tests count
    // as skipped and the site is not started here.
    if (browser_driver::ChromiumPath().empty()) GTEST_SKIP() << "chromium is not installed";
    duvev_site::Site& site = duvev_site::StartSite();
    // These are the full names of the application's tables, put together by hand since this
    // fixture uses the connection directly.
    staging_ = "tb_" + kPageApp + "_Initiative_STAGING";
    live_ = "tb_" + kPageApp + "_Initiative";
    Clear(site.app, staging_);
    Clear(site.app, live_);
    Clear(site.app, "RawLogScheduler");
    Clear(site.app, "RawLogSchedulerUser");
  }
  std::string staging_, live_;
};

TEST_F(StagingPage, AReviewerGivesTheTwoValuesAndPublishesFromTheGrid) {
  duvev_site::Site& site = duvev_site::StartSite();
  const std::string role = "SS_APP_" + kPageApp + "_STAGEEDITOR";
  // "read" shows the grid, and "update" is what lets this user fill in the two inputs and publish;
  // the reader test below gets no such inputs.
  StagingRole(site, role, {"read", "update"});
  duvev_site::AddUser("stageeditor", "Stage-pass-1", {role}, "Stage Editor");
  Insert(site.app, staging_, Staged("ST1", "Branch refresh", "someone"));
  // The second record is left untouched and has to remain in the grid, which shows that publishing
  // moves the picked row alone.
  Insert(site.app, staging_, Staged("ST2", "Card reissue", "someone"));

  // The order matters: both values must be stored before publishing, so the second step waits for
  // "Saved" before it picks the row and clicks publish. The last step waits until ST1 has left the
  // grid and appears in the published list while ST2 is still there.
  const std::vector<std::string> steps = {
      "{what: 'the grid with the staged initiatives', wait: function (d) { "
      "return d.getElementById('initiative-staging').getAttribute('data-ready') && "
      "d.querySelector(\"#stg-grid tr[data-id='ST1'] input.stg-lifecycle\") && "
      "d.querySelector(\"#stg-grid tr[data-id='ST2']\") && d.title.indexOf('Initiative staging') >= 0; }, "
      "act: function (d) { var tr = d.querySelector(\"#stg-grid tr[data-id='ST1']\"); "
      "tr.querySelector('input.stg-lifecycle').value = 'LC1'; tr.querySelector('input.stg-category').value = '2'; "
      "tr.querySelector('button.stg-save').click(); }}",
      "{what: 'the values saved', wait: function (d) { "
      "return d.getElementById('stg-grid-status').textContent.indexOf('Saved') >= 0; }, "
      "act: function (d) { d.querySelector(\"#stg-grid tr[data-id='ST1'] input.stg-pick\").click(); "
      "d.getElementById('stg-publish').click(); }}",
      "{what: 'the published initiative gone from the grid', wait: function (d) { "
      "return d.getElementById('stg-grid-status').textContent.indexOf('1 Data Publish Successfully') >= 0 && "
      "!d.querySelector(\"#stg-grid tr[data-id='ST1']\") && d.querySelector(\"#stg-grid tr[data-id='ST2']\") && "
      "d.querySelector(\"#stg-published tr[data-id='ST1']\"); }}",
  };
  // Runs the steps as the given user and returns the page's final markup; the line below finds out
  // from it whether a step failed.
  std::string dom = duvev_site::RunDriver("stageeditor", "Stage-pass-1", StagingPath(site), steps, 20000);
  // An empty text means that no step failed. The markup in the message is cut to 6000 characters
  // to keep the log readable.
  ASSERT_EQ(browser_driver::FailureOf(dom), "") << browser_driver::SeenMarkup(dom).substr(0, 6000);

  // The page could show a move that was not stored, so both tables are read again here.
  auto live = Rows(site.app, live_);
  ASSERT_EQ(live.size(), 1u);
  EXPECT_EQ(live[0].GetString("InitiativeID"), "ST1");
  EXPECT_EQ(live[0].GetString("LifeCycleId"), "LC1");
  EXPECT_EQ(live[0].GetString("SCCategory"), "2");
  // The stamp names the logged-in user, not the extract that created the record.
  EXPECT_EQ(live[0].GetString("updated_by"), "stageeditor");
  // ST2 is the one record left.
  EXPECT_EQ(Rows(site.app, staging_).size(), 1u);
}

// A reader, who may not give the two values, sees them by the names of the values the editors are
// offered (the code where the pointer rests); a code without a name stays as it is.
TEST_F(StagingPage, AReaderSeesTheTwoValuesByTheirNames) {
  duvev_site::Site& site = duvev_site::StartSite();
  const std::string role = "SS_APP_" + kPageApp + "_STAGEREADER";
  // Without "update" the page offers no inputs, which the step below checks along with the names.
  StagingRole(site, role, {"read"});
  duvev_site::AddUser("stagereader", "Reader-pass-1", {role}, "Stage Reader");
  M named = Staged("RD1", "Named values", "someone");
  named.Set("LifeCycleId", "LCR");
  named.Set("SCCategory", "SCR");
  Insert(site.app, staging_, named);
  // "LC-NONE" has no entry in the life cycle table filled below, so the page has no name to show
  // for it.
  M unnamed = Staged("RD2", "Unnamed values", "someone");
  unnamed.Set("LifeCycleId", "LC-NONE");
  Insert(site.app, staging_, unnamed);
  // SetUp does not touch these two tables, so they are emptied here; otherwise a repeated run
  // would insert the same ids again.
  Clear(site.app, "tb_" + kPageApp + "_MasterLifeCycle");
  Clear(site.app, "tb_" + kPageApp + "_SummaryBusinessDriver");
  Insert(site.app, "tb_" + kPageApp + "_MasterLifeCycle", M{{"_id", "lc-r"}, {"Id", "LCR"}, {"Name", "Reader stage"}});
  Insert(site.app, "tb_" + kPageApp + "_SummaryBusinessDriver", M{{"_id", "sc-r"}, {"Id", "SCR"}, {"Name", "Reader category"}});

  // JavaScript expressions that are pasted into the step several times, so both rows are looked up
  // afresh whenever the condition is evaluated.
  const std::string row = "d.querySelector(\"#stg-grid tr[data-id='RD1']\")";
  const std::string other = "d.querySelector(\"#stg-grid tr[data-id='RD2']\")";
  // Cells are counted from the right end of the row: the third from last holds the life cycle and
  // the second from last the category. A change to the grid's last columns has to be followed
  // here.
  const std::vector<std::string> steps = {
      "{what: 'the grid with the named values', wait: function (d) { "
      "if (!d.getElementById('initiative-staging').getAttribute('data-ready') || !" + row + " || !" + other + ") return false; "
      "var c = " + row + ".cells, o = " + other + ".cells, n = c.length; "
      "return !" + row + ".querySelector('input.stg-lifecycle') && c[n - 3].textContent === 'Reader stage' && "
      "c[n - 3].title === 'LCR' && c[n - 2].textContent === 'Reader category' && c[n - 2].title === 'SCR' && "
      "o[o.length - 3].textContent === 'LC-NONE'; }}",
  };
  std::string dom = duvev_site::RunDriver("stagereader", "Reader-pass-1", StagingPath(site), steps, 20000);
  ASSERT_EQ(browser_driver::FailureOf(dom), "") << browser_driver::SeenMarkup(dom).substr(0, 8000);
}

TEST_F(StagingPage, AnOwnerSeesTheOwnedRowsTheSuggestionsTheNoticeAndTheDetail) {
  duvev_site::Site& site = duvev_site::StartSite();
  const std::string role = "SS_APP_" + kPageApp + "_STAGEOWNER";
  // "owned" alone, without "read": the user gets the page, but just with rows that name the login
  // as manager.
  StagingRole(site, role, {"owned"});
  duvev_site::AddUser("stageowner", "Owner-pass-1", {role}, "Stage Owner");
  Insert(site.app, staging_, Staged("OW1", "Owned branch plan", "stageowner"));
  Insert(site.app, staging_, Staged("OW2", "Foreign branch plan", "someone"));
  // The live table gets an owned and a foreign record too, because the published list must be
  // narrowed in the same way as the new one.
  Insert(site.app, live_, M{{"_id", Value(toolkit::ObjectId::New())}, {"InitiativeID", "LV1"}, {"ProjectName", "Owned live"},
                           {"created_by", "GENERATEEXCEL"}, {"ProjectManagerID", Value(List{Value("stageowner")})}});
  Insert(site.app, live_, M{{"_id", Value(toolkit::ObjectId::New())}, {"InitiativeID", "LV2"}, {"ProjectName", "Foreign live"},
                           {"created_by", "GENERATEEXCEL"}, {"ProjectManagerID", Value(List{Value("someone")})}});
  // The owner looked an hour ago; the scheduler ran since.
  const toolkit::Time now = toolkit::Time::Now();
  // The id joins the application id and the login, the form in which the page's own request looks
  // the record up.
  Insert(site.app, "RawLogSchedulerUser",
         M{{"_id", kPageApp + "stageowner"}, {"UserLog", Value(now.Add(toolkit::Duration{-3600 * toolkit::Duration::Second}))},
           {"UserLogStr", ""}});
  Insert(site.app, "RawLogScheduler", M{{"_id", "Scheduler"}, {"SystemLog", Value(now)}, {"SystemLogStr", ""}});

  // Setting an input's value from script fires no event, so the first step sends "input" itself to
  // start the search. The second waits for the hits of this very keyword and checks that the
  // foreign project is not among them. The third expects dates such as "1 Jan 2024" and rejects
  // the stored form "2024-01-01".
  const std::vector<std::string> steps = {
      "{what: 'the owned rows and the notice', wait: function (d) { "
      "return d.getElementById('initiative-staging').getAttribute('data-ready') && "
      "d.querySelector(\"#stg-new tr[data-id='OW1'][data-edit='1']\") && !d.querySelector(\"#stg-new tr[data-id='OW2']\") && "
      "d.querySelector(\"#stg-published tr[data-id='LV1']\") && !d.querySelector(\"#stg-published tr[data-id='LV2']\") && "
      "!d.getElementById('stg-notice').hidden && d.getElementById('stg-last-run').textContent.indexOf('Last extract run') >= 0; }, "
      "act: function (d, w) { var s = d.getElementById('stg-search'); s.focus(); s.value = 'owned'; "
      "s.dispatchEvent(new w.Event('input', {bubbles: true})); }}",
      "{what: 'the suggestions', wait: function (d) { var box = d.getElementById('stg-hits'); "
      "return !box.hidden && box.getAttribute('data-keyword') === 'owned' && "
      "box.textContent.indexOf('Owned branch plan') >= 0 && box.textContent.indexOf('Foreign') < 0; }, "
      "act: function (d) { d.querySelector(\"#stg-new tr[data-id='OW1'] button\").click(); }}",
      "{what: 'the detail view', wait: function (d) { var box = d.getElementById('stg-detail'); "
      "return !box.hidden && box.getAttribute('data-id') === 'OW1' && "
      "d.getElementById('stg-detail-fields').textContent.indexOf('Owned branch plan') >= 0 && "
      "d.getElementById('stg-detail-fields').textContent.indexOf('1 Jan 2024') >= 0 && "
      "d.getElementById('stg-detail-fields').textContent.indexOf('31 Dec 2024') >= 0 && "
      "d.getElementById('stg-detail-fields').textContent.indexOf('2024-01-01') < 0 && "
      "!d.getElementById('stg-detail-form').hidden; }}",
  };
  std::string dom = duvev_site::RunDriver("stageowner", "Owner-pass-1", StagingPath(site), steps, 20000);
  ASSERT_EQ(browser_driver::FailureOf(dom), "") << browser_driver::SeenMarkup(dom).substr(0, 8000);
  // The step above checked that the notice is not hidden; this checks its wording in the visible
  // markup.
  const std::string seen = browser_driver::SeenMarkup(dom);
  EXPECT_NE(seen.find("after your last look"), std::string::npos);
}

}  // namespace
