// The initiative master page in a real browser: the seeded administrator edits a project name inline,
// sees the stored value after a reload (and its audit entry in acl_log), then, on the dashboard, saves an
// enabler task from the task form and sees it listed.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "apps/shared/store_reads.h"
#include "browser_driver/browser_driver.h"
#include "dalven/filter.h"
#include "dalven/query.h"
#include "toolkit/m.h"
#include "toolkit/object_id.h"
#include "toolkit/time.h"
#include "webcb_site/site_fixture.h"

namespace {

using toolkit::M;
using toolkit::Value;

// Fixture shared by two tests, one on inline editing and tasks, the other on paging. Both put
// their own rows in the store through Insert before the browser opens the page, and find them
// there by id or by a name of their own, so other rows in the tables do not disturb them.
class InitiativeMasterPageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Returning here skips the test itself too, since googletest does not run a body whose SetUp
    // was skipped.
    if (browser_driver::ChromiumPath().empty()) GTEST_SKIP() << "chromium is not installed";
    webcb_site::StartSite();
  }
  // Writes one document and closes the query. A failed ASSERT_FALSE returns from this helper only,
  // so the calling test is marked as failed but carries on.
  static void Insert(const dalven::ConnectionPtr& c, const std::string& table, const M& doc) {
    auto q = c->NewQuery()->From(table)->Insert();
    ASSERT_FALSE(q->Exec(M{{"data", Value(doc)}}));
    q->Close();
  }
};

TEST_F(InitiativeMasterPageTest, TheAdministratorEditsAProjectNameInlineAndSavesATaskOnTheDashboard) {
  webcb_site::Site& site = webcb_site::StartSite();
  ASSERT_FALSE(site.adminPassword.empty());
  // Made here instead of inside the insert, because the row's selector and the final read from the
  // store both need the same id.
  const toolkit::ObjectId id = toolkit::ObjectId::New();
  // SCB and LCB are codes that the next two inserts give names to. The grid must show those names,
  // and the dates as "5 Jan 2026" and "30 Dec 2026".
  Insert(site.app, "Initiative", M{{"_id", Value(id)}, {"InitiativeID", "901"}, {"ProjectName", "Browser project"},
                                   {"SCCategory", "SCB"}, {"LifeCycleId", "LCB"},
                                   {"StartDate", Value(toolkit::Time::Date(2026, 1, 5))},
                                   {"FinishDate", Value(toolkit::Time::Date(2026, 12, 30))}});
  // Used twice: its parentid SCB gives the initiative's category the name "Browser category" in
  // the grid, and its own Id BD6 is the driver chosen in the task form, listed afterwards as
  // "Browser enablers".
  Insert(site.app, "SummaryBusinessDriver", M{{"_id", Value(toolkit::ObjectId::New())}, {"Id", "BD6"},
                                              {"Name", "Browser enablers"}, {"parentid", "SCB"},
                                              {"parentname", "Browser category"}});
  // Gives LCB its name, which is expected both in the grid's life cycle cell and in the row of the
  // saved task.
  Insert(site.app, "MasterLifeCycle", M{{"_id", Value(toolkit::ObjectId::New())}, {"Id", "LCB"}, {"Name", "Browser stage"}});
  // A category that no summary driver names yet: its name comes from the scorecard categories.
  const toolkit::ObjectId second = toolkit::ObjectId::New();
  Insert(site.app, "Initiative", M{{"_id", Value(second)}, {"InitiativeID", "902"}, {"ProjectName", "Undriven project"},
                                   {"SCCategory", "SCU"}, {"LifeCycleId", "LCB"}});
  // Matched to the second initiative by idx, the code SCU. No summary driver with that parentid is
  // inserted here, so "Undriven category" can reach the grid only from this record.
  Insert(site.app, "BusinessDriverL1", M{{"_id", Value(int32_t{9021})}, {"idx", "SCU"}, {"name", "Undriven category"},
                                         {"seq", Value(int64_t{90})}});
  // A row is found by the hex form of its record id, so its place in the grid does not matter.
  const std::string secondRow = "d.querySelector('tr[data-id=\"" + second.Hex() + "\"]')";

  const std::string row = "d.querySelector('tr[data-id=\"" + id.Hex() + "\"]')";
  // A step that leaves the page first marks the old document with data-left. Until the new
  // document arrives, the old one still carries data-loaded and would pass the next wait too
  // early; the new one has no such mark, so the wait holds only after the real load.
  const std::string loaded = "!d.documentElement.hasAttribute('data-left') && d.getElementById('master-page') && "
                             "d.getElementById('master-page').hasAttribute('data-loaded')";
  // The same guard for the dashboard, where the task panel reports that it has loaded.
  const std::string tasksLoaded = "!d.documentElement.hasAttribute('data-left') && d.getElementById('task-panel') && "
                                  "d.getElementById('task-panel').hasAttribute('data-loaded')";
  // Searches from the row each time the expression runs, so it finds the current cell even after
  // the grid has drawn the row anew.
  auto cell = [&](const std::string& field) { return row + ".querySelector('td[data-field=\"" + field + "\"]')"; };
  std::vector<std::string> steps = {
      "{what: 'the grid with the row and its names', wait: function (d) { return " + loaded +
          " && d.title === 'PXQ \\u2013 Initiative Master' && " + row + " && " + cell("SCCategory") +
          ".textContent === 'Browser category' && " + cell("LifeCycleId") + ".textContent === 'Browser stage' && " +
          secondRow + " && " + secondRow + ".querySelector('td[data-field=\"SCCategory\"]').textContent === 'Undriven category' && " +
          cell("StartDate") + ".textContent === '5 Jan 2026' && " + cell("FinishDate") + ".textContent === '30 Dec 2026' && " + row +
          ".querySelector('button[data-action=\"edit\"]'); },"
          " act: function (d) { " + row + ".querySelector('button[data-action=\"edit\"]').click(); }}",
      "{what: 'the row as fields', wait: function (d) { return d.getElementById('edit-ProjectName'); },"
          " act: function (d) { d.getElementById('edit-ProjectName').value = 'Renamed in the grid';"
          " " + row + ".querySelector('button[data-action=\"save\"]').click(); }}",
      "{what: 'the save answered', wait: function (d) { var s = d.getElementById('master-status'); return " + loaded +
          " && s.className.indexOf('ok') >= 0 && s.textContent === 'Saved 1 change of Renamed in the grid.'; },"
          " act: function (d, w) { d.documentElement.setAttribute('data-left', '1'); w.location.reload(); }}",
      "{what: 'the stored name after a reload', wait: function (d) { return " + loaded + " && " + row + " && " +
          cell("ProjectName") + ".textContent === 'Renamed in the grid'; },"
          " act: function (d, w) { d.documentElement.setAttribute('data-left', '1'); w.location.href = '/web-cb/dashboard/default'; }}",
      "{what: 'the task form on the dashboard with the reference lists', wait: function (d) { return " + tasksLoaded + " &&"
          " d.querySelector('#task-lifecycle option[value=\"LCB\"]') && d.querySelector('#task-category option[value=\"SCB\"]'); },"
          " act: function (d) { d.getElementById('task-name').value = 'Browser task';"
          " d.getElementById('task-owner').value = 'Ada';"
          " d.getElementById('task-lifecycle').value = 'LCB';"
          " var c = d.getElementById('task-category'); c.value = 'SCB'; c.dispatchEvent(new Event('change'));"
          " d.getElementById('task-driver').value = 'BD6';"
          " d.getElementById('task-add-cell').click(); d.getElementById('task-save').click(); }}",
      "{what: 'the task listed', wait: function (d) { var s = d.getElementById('task-status');"
          " var r = Array.prototype.filter.call(d.querySelectorAll('#task-rows tr'), function (tr) {"
          " return tr.cells[0] && tr.cells[0].textContent === 'Browser task'; })[0];"
          " return s.className.indexOf('ok') >= 0 && " + tasksLoaded + " && r &&"
          " r.cells[2].textContent === 'Supporting enabler' && r.cells[3].textContent === 'Browser stage' &&"
          " r.cells[5].textContent === 'Browser enablers'; }}",
  };
  std::string dom = webcb_site::RunDriver("admin", site.adminPassword, "/web-cb/initiativemaster/default", steps, 30000);
  // Stops here if a step failed, so the store is not checked for changes that the browser never
  // made.
  ASSERT_EQ(browser_driver::FailureOf(dom), "") << browser_driver::SeenMarkup(dom).substr(0, 6000);

  // Reads the record itself, so the test does not rest on what the grid displays.
  auto [doc, err] = appshared::ReadFirst(site.app, "Initiative", {dalven::Eq("_id", Value(id))});
  ASSERT_FALSE(err);
  EXPECT_EQ(doc.GetString("ProjectName"), "Renamed in the grid");
  // The log is read through the site's acl connection, not the one that holds the initiatives.
  // Exactly one entry is expected, since one field was changed.
  auto [entries, lerr] = appshared::ReadAll(site.acl, "acl_log", {dalven::Eq("do", Value("Save updated data on Initiative Master"))});
  ASSERT_FALSE(lerr);
  // Has to be an ASSERT: with no entry, entries[0] below would read past the end.
  ASSERT_EQ(entries.size(), 1u);
  // The log holds the label "Project Name", with a space, not the field's name in the store.
  EXPECT_EQ(entries[0].GetString("whatchanged"), "Project Name");
  EXPECT_EQ(entries[0].GetString("oldvalue"), "Browser project");
  EXPECT_EQ(entries[0].GetString("newvalue"), "Renamed in the grid");
  auto [tasks, terr] = appshared::ReadAll(site.app, "Task", {dalven::Eq("name", Value("Browser task"))});
  ASSERT_FALSE(terr);
  ASSERT_EQ(tasks.size(), 1u);
  // The stored value is the code, while the task list on the page showed it as "Supporting
  // enabler".
  EXPECT_EQ(tasks[0].GetString("tasktype"), "SupportingEnablers");
}

// The grid pages on the server: a search gives its count and the first page, the next page the rest,
// a header's second click sorts from the end; each page holds only its own rows.
TEST_F(InitiativeMasterPageTest, TheGridShowsOnePageAtATimeAndSearchesAndSortsOnTheServer) {
  webcb_site::Site& site = webcb_site::StartSite();
  // Sixty rows fill one page of 50 and leave 10 for the second, so both a full and a short page
  // are seen.
  for (int i = 1; i <= 60; ++i) {
    char name[32];
    // The two-digit number makes text order equal to number order: "Pager row 09" sorts before
    // "Pager row 10", and row 60 is the last. Without the zero, "Pager row 9" would come after
    // "Pager row 60".
    std::snprintf(name, sizeof name, "Pager row %02d", i);
    Insert(site.app, "Initiative", M{{"_id", Value(toolkit::ObjectId::New())}, {"InitiativeID", "P" + std::to_string(i)},
                                     {"ProjectName", std::string(name)}});
  }
  // The steps below stay in one document, so this alone cannot tell a new answer from the previous
  // one. Each later wait therefore also checks the range text or the first name, which differ from
  // the state before the click.
  const std::string loaded = "!d.documentElement.hasAttribute('data-left') && d.getElementById('master-page') && "
                             "d.getElementById('master-page').hasAttribute('data-loaded')";
  // Counts only rows that carry a record id, so a row without one would not be taken for an
  // initiative.
  const std::string rows = "d.querySelectorAll('#master-rows tr[data-id]')";
  const std::string range = "d.getElementById('master-range').textContent";
  // Takes the first row, which does not exist in an empty grid; the waits for the two search pages
  // check the number of rows before they use it.
  const std::string firstName = rows + "[0].querySelector('td[data-field=\"ProjectName\"]').textContent";
  std::vector<std::string> steps = {
      "{what: 'the grid', wait: function (d) { return " + loaded + "; },"
          " act: function (d) { d.getElementById('master-search').value = 'pager ROW';"
          " d.querySelector('#master-search-form button[type=submit]').click(); }}",
      "{what: 'the first page of the search', wait: function (d) { return " + loaded + " && " + range +
          " === 'Rows 1\u201350 of 60' && " + rows + ".length === 50 && " + firstName + " === 'Pager row 01' &&"
          " d.getElementById('master-previous').disabled && !d.getElementById('master-next').disabled; },"
          " act: function (d) { d.getElementById('master-next').click(); }}",
      "{what: 'the second page', wait: function (d) { return " + loaded + " && " + range +
          " === 'Rows 51\u201360 of 60' && " + rows + ".length === 10 && " + firstName + " === 'Pager row 51' &&"
          " d.getElementById('master-next').disabled; },"
          " act: function (d) { d.querySelector('#master-table th[data-sort=\"ProjectName\"]').click(); }}",
      "{what: 'sorted by name from the start', wait: function (d) { return " + loaded + " && " + range +
          " === 'Rows 1\u201350 of 60' && " + firstName + " === 'Pager row 01' &&"
          " d.querySelector('#master-table th[data-sort=\"ProjectName\"]').getAttribute('aria-sort') === 'ascending'; },"
          " act: function (d) { d.querySelector('#master-table th[data-sort=\"ProjectName\"]').click(); }}",
      "{what: 'sorted by name from the end', wait: function (d) { return " + loaded + " && " + firstName +
          " === 'Pager row 60' && " + rows + ".length === 50; }}",
  };
  std::string dom = webcb_site::RunDriver("admin", site.adminPassword, "/web-cb/initiativemaster/default", steps, 30000);
  // The failure text names what went wrong, and the markup after it shows the state the page was
  // in.
  ASSERT_EQ(browser_driver::FailureOf(dom), "") << browser_driver::SeenMarkup(dom).substr(0, 6000);
}

}  // namespace
