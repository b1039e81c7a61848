// The initiative master page in headless Chromium over the whole site: a reader logs in through the
// portal, filters, sorts and pages the grid, sees the summary counts, and opens the same page from the
// application menu.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dalven/cursor.h"

#include "browser_driver/browser_driver.h"
#include "dalven/filter.h"
#include "dalven/query.h"
#include "duvev_site/site_fixture.h"
#include "toolkit/m.h"
#include "toolkit/object_id.h"

namespace {

using toolkit::M;
using toolkit::Value;

// Must be 24 hexadecimal digits, since the test parses it into an ObjectId for the application row
// and also uses it as text in role and collection names.
const std::string kPageApp = "5a1b00000000000000000d1b";

// Inserts one document and fails the test on an error. It returns void because the ASSERT macros
// need that, and a failure leaves this helper but not the test that called it.
void InsertRow(const dalven::ConnectionPtr& conn, const std::string& table, const M& doc) {
  auto q = conn->NewQuery()->From(table)->Insert();
  ASSERT_FALSE(q->Exec(M{{"data", Value(doc)}}));
  q->Close();
}

// Seeds an application, a menu entry, a role with read rights, a user and twelve initiatives, then
// lets the browser walk through the steps. The seeding comes first because the first step already
// expects the full counts.
TEST(InitiativeMasterPage, FilterSortPageAndTheMenu) {
  if (browser_driver::ChromiumPath().empty()) GTEST_SKIP() << "chromium is not installed";
  duvev_site::Site& site = duvev_site::StartSite();
  toolkit::ObjectId appID;
  ASSERT_TRUE(toolkit::ObjectId::FromHex(kPageApp, &appID));
  // The application's _id is a real ObjectId here, while the roles, the menu entry and the table
  // names carry the same id as hexadecimal text.
  InsertRow(site.app, "ss_application", M{{"_id", Value(appID)}, {"name", "Register"}});
  const std::string prefix = "SS_APP_" + kPageApp;
  const std::string role = prefix + "_MASTERREADER";
  // The encoded link starts with ModulesURL, so cutting off that length leaves the bare key. The
  // menu entry and the address opened at the start share it.
  const std::string routerKey = site.duvev->EncodeURL(kPageApp, "initiativemaster").substr(site.duvev->ModulesURL.size());
  // The entry the last step clicks in the sidebar. Its title must go on containing "Initiative
  // Master", because the step finds the link by that text, and its url leads to the modules route
  // and not to the address opened first.
  InsertRow(site.acl, "acl_access",
            M{{"_id", prefix + "_INITIATIVEMASTER"}, {"id", prefix + "_INITIATIVEMASTER"}, {"title", "Initiative Master"},
              {"url", "/modules/default?key=" + routerKey}, {"category", int64_t{2}}, {"enable", true},
              {"index", int64_t{0}}, {"parentid", ""},
              {"application", Value(toolkit::List{Value("duv-ev#" + kPageApp)})}});
  duvev_site::AddGroup(role, "Master reader");
  {
    // AddGroup has to run before this, as the update finds the group by its _id. It adds the grant
    // for the menu entry and ties the group to the application with the same text the entry
    // carries.
    auto q = site.acl->NewQuery()->From("acl_groups")->Where(dalven::Eq("_id", role))->Update();
    toolkit::List grants{Value(M{{"accessid", prefix + "_INITIATIVEMASTER"}})};
    ASSERT_FALSE(q->Exec(M{{"data", Value(M{{"grants", Value(grants)},
                                             {"applications", Value(toolkit::List{Value("duv-ev#" + kPageApp)})}})}}));
    q->Close();
  }
  // Reading alone is granted, which is enough for filtering, sorting, paging and the summary.
  M read{{"create", false}, {"read", true}, {"update", false}, {"delete", false}, {"owned", false}};
  // Two rows for one role, one for the initiatives and one for the master page. The access suffix
  // in the _id keeps them apart.
  for (const char* access : {"_INITIATIVE", "_INITIATIVEMASTER"})
    InsertRow(site.acl, "acl_accessibility",
              M{{"_id", role + access}, {"roleid", role}, {"accessid", prefix + access}, {"parentid", ""},
                {"islandingpage", false}, {"index", int64_t{0}}, {"global", Value(read)}, {"region", Value(read)},
                {"country", Value(read)}});
  duvev_site::AddUser("mreader", "M4ster-pass", {role}, "Mia Reader");
  const std::string table = "tb_" + kPageApp + "_Initiative";
  // The numbers are padded to two digits, 01 to 11, so that sorting the names as text gives the
  // numeric order. Without the padding "Alpha 10" would come before "Alpha 2".
  for (int i = 1; i <= 11; ++i) {
    std::string n = (i < 10 ? "0" : "") + std::to_string(i);
    InsertRow(site.app, table, M{{"_id", Value(toolkit::ObjectId::New())}, {"InitiativeID", n},
                                 {"ProjectName", "Alpha " + n}, {"LifeCycleId", "LC1"}, {"BusinessImpact", "High"}});
  }
  // The twelfth row, the one match for the filter "bet". The filter step expects the word Clarity
  // in it, which none of its stored values contains, so the page has to supply it.
  InsertRow(site.app, table, M{{"_id", Value(toolkit::ObjectId::New())}, {"InitiativeID", "12"},
                               {"ProjectName", "Beta"}, {"LifeCycleId", "LC2"}, {"created_by", "GENERATEEXCEL"}});
  // Gives LC1 the name the chart must show in place of the id. LC2 gets no such row.
  InsertRow(site.app, "tb_" + kPageApp + "_MasterLifeCycle",
            M{{"_id", Value(toolkit::ObjectId::New())}, {"Id", "LC1"}, {"Name", "Ideation"}});

  // This and the next strings are pieces of JavaScript pasted into the steps, where d is the
  // page's document. The query runs again wherever it is pasted, so it sees the rows of the
  // moment.
  const std::string rows = "d.querySelectorAll('#im-table tbody tr')";
  // Checks that the root element exists before reading its attribute, so the condition is false
  // and does not throw while the page is still being built.
  const std::string loaded = "d.getElementById('im-root') && d.getElementById('im-root').getAttribute('data-loaded') === '1'";
  // The text of the second cell in the first row. The check on the row keeps the expression from
  // throwing while the table is empty.
  const std::string firstName = "(" + rows + "[0] && " + rows + "[0].cells[1].textContent)";
  // The same click serves both directions: the first sorts ascending, the next descending.
  const std::string sortName = "d.querySelector('th[data-field=\"ProjectName\"] button').click();";
  // A step waits for a state, and its act brings about the state the next one waits for, so the
  // order matters. The grid shows ten rows a page. Sorted descending, the first page holds Beta
  // and Alpha 11 down to Alpha 03, which leaves Alpha 02 and Alpha 01 for the second, shown as 11
  // to 12 of 12. The doubled backslashes pass the dash escapes on to JavaScript. The last step has
  // no act, as nothing follows it.
  std::vector<std::string> steps = {
      "{what: 'the grid, the summary and the chart', wait: function (d) { return " + loaded + " && " + rows +
          ".length === 10 && d.getElementById('im-page-info').textContent.indexOf('of 12') >= 0 && "
          "d.querySelector('[data-initiative-summary][data-loaded=\"1\"] [data-count=\"Initiative\"] dd').textContent === '12' && "
          "d.querySelector('[data-initiative-chart] li[data-lifecycle=\"LC1\"]').textContent.indexOf('Ideation') >= 0 && "
          "d.title === 'PXQ \\u2013 Initiative Master'; }, "
          "act: function (d) { d.getElementById('im-name').value = 'bet'; d.getElementById('im-filter').requestSubmit(); }}",
      "{what: 'the filtered grid', wait: function (d) { return " + loaded + " && " + rows + ".length === 1 && " + firstName +
          " === 'Beta' && " + rows + "[0].textContent.indexOf('Clarity') >= 0; }, "
          "act: function (d) { d.getElementById('im-name').value = ''; d.getElementById('im-filter').requestSubmit(); }}",
      "{what: 'all rows again', wait: function (d) { return " + loaded + " && " + rows + ".length === 10; }, act: function (d) { " +
          sortName + " }}",
      "{what: 'sorted ascending', wait: function (d) { return " + loaded + " && " + firstName +
          " === 'Alpha 01' && d.querySelector('th[data-field=\"ProjectName\"]').getAttribute('aria-sort') === 'ascending'; }, "
          "act: function (d) { " + sortName + " }}",
      "{what: 'sorted descending', wait: function (d) { return " + loaded + " && " + firstName + " === 'Beta'; }, "
          "act: function (d) { d.getElementById('im-next').click(); }}",
      "{what: 'the second page', wait: function (d) { return " + loaded + " && " + rows + ".length === 2 && " + firstName +
          " === 'Alpha 02' && d.getElementById('im-page-info').textContent.indexOf('11\\u201312 of 12') >= 0; }, "
          "act: function (d) { Array.prototype.filter.call(d.querySelectorAll('#sidebar a'), function (a) { "
          "return a.textContent.indexOf('Initiative Master') >= 0; })[0].click(); }}",
      "{what: 'the page from the menu', wait: function (d, w) { return w.location.pathname === '/duv-ev/modules/default' && " +
          loaded + " && " + rows + ".length === 10 && "
          "d.querySelector('[data-initiative-summary][data-loaded=\"1\"] [data-count=\"Initiative\"] dd').textContent === '12'; }}",
  };
  std::string dom = duvev_site::RunDriver("mreader", "M4ster-pass", "/duv-ev/initiativemaster/default?key=" + routerKey,
                                          steps, 15000);
  // An empty text means that the steps went through. Otherwise the message shows the failure with
  // the start of the page's markup, cut to keep the log readable.
  ASSERT_EQ(browser_driver::FailureOf(dom), "") << browser_driver::SeenMarkup(dom).substr(0, 6000);
}

// Edits a name, reloads to see it again, removes the other row, and then reads the store to
// confirm both changes.
TEST(InitiativeMasterPage, EditACellInlineAndRemoveARow) {
  if (browser_driver::ChromiumPath().empty()) GTEST_SKIP() << "chromium is not installed";
  duvev_site::Site& site = duvev_site::StartSite();
  // A different application from the test above, so its twelve rows do not show up in this grid.
  const std::string app = "5a1b00000000000000000d1c";
  const std::string role = "SS_APP_" + app + "_MASTEREDITOR";
  duvev_site::AddGroup(role, "Master editor");
  {
    // The role is tied to the application but gets no menu grant, because this test opens the page
    // by its address.
    auto q = site.acl->NewQuery()->From("acl_groups")->Where(dalven::Eq("_id", role))->Update();
    ASSERT_FALSE(q->Exec(M{{"data", Value(M{{"applications", Value(toolkit::List{Value("duv-ev#" + app)})}})}}));
    q->Close();
  }
  // The row's actions need more than reading: the steps save a cell and remove a record.
  M all{{"create", true}, {"read", true}, {"update", true}, {"delete", true}, {"owned", false}};
  InsertRow(site.acl, "acl_accessibility",
            M{{"_id", role + "_INITIATIVE"}, {"roleid", role}, {"accessid", "SS_APP_" + app + "_INITIATIVE"}, {"parentid", ""},
              {"islandingpage", false}, {"index", int64_t{0}}, {"global", Value(all)}, {"region", Value(all)},
              {"country", Value(all)}});
  duvev_site::AddUser("meditor", "M4ster-edit", {role}, "Max Editor");
  const std::string table = "tb_" + app + "_Initiative";
  const toolkit::ObjectId kept = toolkit::ObjectId::New(), removed = toolkit::ObjectId::New();
  InsertRow(site.app, table, M{{"_id", Value(kept)}, {"InitiativeID", "1"}, {"ProjectName", "Edit me"}});
  InsertRow(site.app, table, M{{"_id", Value(removed)}, {"InitiativeID", "2"}, {"ProjectName", "Remove me"}});
  const std::string key = site.duvev->EncodeURL(app, "initiativemaster").substr(site.duvev->ModulesURL.size());

  // The data-left mark is put on the old document just before the reload. A freshly loaded
  // document lacks it, so the wait cannot be met by the old page, which already shows the edited
  // name.
  const std::string loaded = "!d.documentElement.hasAttribute('data-left') && d.getElementById('im-root') && "
                             "d.getElementById('im-root').getAttribute('data-loaded') === '1'";
  // Finds a button in a row by its exact text. It gives undefined while there is none, so the same
  // expression serves as a wait condition and as the target of a click. The row is addressed by
  // InitiativeID, not by _id.
  auto button = [](const std::string& row, const std::string& text) {
    return "Array.prototype.filter.call(d.querySelectorAll('tr[data-initiative=\"" + row + "\"] button'), "
           "function (b) { return b.textContent === '" + text + "'; })[0]";
  };
  // The reload waits for the saved message, since leaving earlier could cut the request off.
  // Removal takes two clicks: Remove brings up a confirmation in the same row, and the record goes
  // after that one.
  std::vector<std::string> steps = {
      "{what: 'the two rows with their actions', wait: function (d) { return " + loaded + " && " + button("1", "Edit") + "; }, "
          "act: function (d) { " + button("1", "Edit") + ".click(); }}",
      "{what: 'the cell as a field', wait: function (d) { return d.querySelector('tr[data-initiative=\"1\"] input'); }, "
          "act: function (d) { d.querySelector('tr[data-initiative=\"1\"] input').value = 'Edited name'; " +
          button("1", "Save") + ".click(); }}",
      "{what: 'saved', wait: function (d) { return " + loaded + " && d.getElementById('im-status').textContent === 'Saved initiative 1.'; }, "
          "act: function (d, w) { d.documentElement.setAttribute('data-left', '1'); w.location.reload(); }}",
      "{what: 'the new value after a reload', wait: function (d) { return " + loaded +
          " && d.querySelector('tr[data-initiative=\"1\"]').cells[1].textContent === 'Edited name'; }, "
          "act: function (d) { " + button("2", "Remove") + ".click(); }}",
      "{what: 'the confirmation in the row', wait: function (d) { return " + button("2", "Confirm removal") + "; }, "
          "act: function (d) { " + button("2", "Confirm removal") + ".click(); }}",
      "{what: 'the row is gone', wait: function (d) { return " + loaded +
          " && !d.querySelector('tr[data-initiative=\"2\"]') && d.querySelector('tr[data-initiative=\"1\"]'); }}",
  };
  std::string dom = duvev_site::RunDriver("meditor", "M4ster-edit", "/duv-ev/initiativemaster/default?key=" + key, steps, 15000);
  ASSERT_EQ(browser_driver::FailureOf(dom), "") << browser_driver::SeenMarkup(dom).substr(0, 6000);
  auto q = site.app->NewQuery()->From(table);
  auto [cur, err] = q->Cursor();
  ASSERT_FALSE(err);
  std::vector<M> rows;
  cur->Fetch(&rows, 0, true);
  // One row left shows that the removal reached the collection and did not just hide the row in
  // the grid.
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].GetString("ProjectName"), "Edited name");
}

}  // namespace
