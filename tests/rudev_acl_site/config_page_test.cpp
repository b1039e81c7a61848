// rud-ev's configuration page through the whole site in headless Chromium. The seeded administrator
// opens /rud-ev/acl/default, sees its sections, creates a menu item in the menu management, finds it in
// the list after a reload, sorts and searches the list; a second run changes the item, declines and then
// confirms its removal, and sees an item another session saved after a refresh. An item stored with an
// icon and groups is changed in the page: the stored row holds the change and keeps them. Every button of the section changes what the
// section shows. A user without "RBCONF" sees no menu management and a direct save is refused.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

#include "browser_driver/browser_driver.h"
#include "dalven/filter.h"
#include "dalven/query.h"
#include "rudev_site/site_fixture.h"
#include "toolkit/json.h"
#include "toolkit/m.h"

namespace rudev_site {
namespace {

using toolkit::M;
using toolkit::Value;

// A JavaScript expression, pasted into the steps, for the table row of the item the first test
// creates. It is null while the list lacks that row, so it serves both as a condition and as the
// element to work on.
const std::string kRow = "d.querySelector('#mm-rows tr[data-id=\"RBBROWSER\"]')";

// The stored row of the item; the nil map when there is none.
M StoredItem(Site& s, const std::string& id) {
  // The store is read past the page and its server routes. A failed query, a failed fetch and a
  // missing row all come back as nil, because the row is assigned after a successful fetch alone.
  // A caller that expects nil therefore cannot tell an error from an absent item.
  auto q = s.acl->NewQuery()->From("acl_access")->Where({dalven::Eq("_id", id)});
  auto [cur, err] = q->Cursor();
  M row = M::Nil();
  if (!err && cur) {
    M got;
    if (!cur->Fetch(&got, 1, true)) row = got;
  }
  q->Close();
  return row;
}

// The page is shown with its title and the menu management's list loaded.
std::string Shown() {
  return "d.title === 'Configuration \\u2013 Retail Banking' && d.getElementById('tab-menus') &&"
         " d.getElementById('tab-menus').getAttribute('aria-selected') === 'true' && !d.getElementById('part-menus').hidden &&"
         " d.querySelector('#mm-rows tr:not([data-message])')";
}

// Fixture for tests that drive the page in a real browser against the running site. Each test
// describes its work as steps of a page script and afterwards compares the page's claims with the
// rows in the store.
class ConfigPage : public ::testing::Test {
 protected:
  void SetUp() override {
    // A skip in SetUp also keeps the test body from running, so a machine without Chromium reports
    // the tests as skipped and not as failed.
    if (browser_driver::ChromiumPath().empty()) GTEST_SKIP() << "chromium is not installed";
    StartSite();
  }
};

// Two browser runs share one item: the first creates RBBROWSER and leaves it in the store, the
// second starts from that row, changes it and removes it. The second run makes no sense without
// the first, hence the ASSERT between them.
TEST_F(ConfigPage, TheAdministratorKeepsAMenuItem) {
  Site& s = StartSite();
  ASSERT_FALSE(s.adminPassword.empty());
  // The wait of a step describes the state that the act of the step before leads to. The first
  // save is wrong in two fields, an id outside RB and an empty title, and both messages must show
  // together. The data-left mark is put on the old document, so its absence proves that the page
  // really was loaded anew. Two clicks on the title head turn the order to descending.
  std::vector<std::string> first = {
      "{what: 'the page with its sections', wait: function (d, w) { return " + Shown() +
          " && d.getElementById('tab-notifications') && d.getElementById('tab-users') && d.getElementById('tab-roles')"
          " && d.getElementById('tab-loginactivity') && d.getElementById('tab-audittrail') && d.getElementById('tab-usage')"
          " && d.querySelector('.admin-band') && d.querySelector('#mm-rows tr[data-id=\"RBCONF\"]')"
          " && !d.getElementById('mm-new').hidden; },"
          " act: function (d) { d.getElementById('mm-new').click(); }}",
      "{what: 'the new item form', wait: function (d) { return !d.getElementById('mm-form').hidden &&"
          " d.getElementById('mm-form-title').textContent === 'New menu item'; },"
          " act: function (d) { d.getElementById('mm-cancel').click(); }}",
      "{what: 'the form closed by Cancel', wait: function (d) { return d.getElementById('mm-form').hidden; },"
          " act: function (d) { d.getElementById('mm-new').click(); d.getElementById('mm-id').value = 'CBNOTOURS';"
          " d.getElementById('mm-title-input').value = ''; d.getElementById('mm-save').click(); }}",
      "{what: 'the messages at the fields', wait: function (d) {"
          " return !d.getElementById('mm-id-error').hidden && !d.getElementById('mm-title-input-error').hidden"
          " && d.getElementById('mm-title-input-error').textContent === 'Enter a title.'; },"
          " act: function (d) { d.getElementById('mm-id').value = 'RBBROWSER'; d.getElementById('mm-title-input').value = 'Browser item';"
          " d.getElementById('mm-url').value = '/rud-ev/browser/default'; d.getElementById('mm-parent').value = 'RBCONF';"
          " d.getElementById('mm-index').value = '777'; d.getElementById('mm-save').click(); }}",
      "{what: 'the new item in the list', wait: function (d) { return " + std::string(kRow) +
          " && d.getElementById('mm-status').textContent.indexOf('Saved the menu item \\u201cBrowser item\\u201d') === 0"
          " && d.getElementById('mm-form').hidden; },"
          " act: function (d, w) { d.documentElement.setAttribute('data-left', '1'); w.location.reload(); }}",
      "{what: 'the item after a reload', wait: function (d) { return !d.documentElement.hasAttribute('data-left') && " + Shown() +
          " && " + kRow + "; }, act: function (d, w) {"
          " var b = d.querySelector('#mm-table th[data-key=\"title\"] button'); b.click(); b.click();"
          " var s = d.getElementById('mm-search'); s.value = 'BROWSER'; s.dispatchEvent(new w.Event('input')); }}",
      "{what: 'the list sorted and searched', wait: function (d) {"
          " var th = d.querySelector('#mm-table th[data-key=\"title\"]');"
          " var shown = Array.prototype.filter.call(d.querySelectorAll('#mm-rows tr'), function (r) { return !r.hidden; });"
          " return th.getAttribute('aria-sort') === 'descending' && shown.length === 1 && shown[0].getAttribute('data-id') === 'RBBROWSER'"
          " && shown[0].cells[4].textContent === '777'; }, act: function (d, w) {"
          " var s = d.getElementById('mm-search'); s.value = 'no such item anywhere'; s.dispatchEvent(new w.Event('input')); }}",
      "{what: 'the search without a match', wait: function (d) {"
          " return d.querySelector('#mm-rows tr[data-message]') && d.querySelector('#mm-rows tr[data-message]').textContent.indexOf('No menu item matches') === 0; }}",
  };
  // The steps run in the page as the seeded administrator; the answer is the markup of the driver
  // page, from which the outcome is read.
  std::string dom = RunDriver("admin", s.adminPassword, "/rud-ev/acl/default", first, 30000);
  // An empty failure text means that the steps all passed. The test stops here otherwise, since
  // the store checks below would only repeat the same failure; the markup seen is cut short to
  // keep the message readable.
  ASSERT_EQ(browser_driver::FailureOf(dom), "") << browser_driver::SeenMarkup(dom).substr(0, 6000);
  // The row is read from the store itself, as the list in the page could show an item that was not
  // kept.
  M created = StoredItem(s, "RBBROWSER");
  ASSERT_FALSE(created.IsNil());
  EXPECT_EQ(created.GetString("title"), "Browser item");
  EXPECT_EQ(created.GetString("parentid"), "RBCONF");
  // The form field holds the text '777'; the stored index must be the number 777.
  EXPECT_EQ(created.GetInt("index"), 777);
  EXPECT_TRUE(StoredItem(s, "CBNOTOURS").IsNil()) << "the form refused the other application's id";

  // The removal is asked for twice, first declined and then confirmed, so that declining is shown
  // to keep the row. RBOTHER is saved by a direct request that bypasses the page's own form; the
  // list must not show it until Refresh is clicked, which proves that the button reads the list
  // again.
  std::vector<std::string> second = {
      "{what: 'the page again', wait: function (d) { return " + Shown() + " && " + kRow + "; },"
          " act: function (d) { " + kRow + ".querySelector('button[aria-label=\"Change menu item Browser item\"]').click(); }}",
      "{what: 'the change form', wait: function (d) { return !d.getElementById('mm-form').hidden &&"
          " d.getElementById('mm-id').readOnly && d.getElementById('mm-title-input').value === 'Browser item'"
          " && d.getElementById('mm-parent').value === 'RBCONF'; },"
          " act: function (d) { d.getElementById('mm-title-input').value = 'Browser item renamed';"
          " d.getElementById('mm-enable').checked = false; d.getElementById('mm-save').click(); }}",
      "{what: 'the changed title', wait: function (d) { var r = " + std::string(kRow) +
          "; return r && r.cells[1].textContent === 'Browser item renamed' && r.cells[6].textContent === 'No'; },"
          " act: function (d) { " + kRow + ".querySelector('button[aria-label=\"Remove menu item Browser item renamed\"]').click(); }}",
      "{what: 'the confirmation', wait: function (d) { return !d.getElementById('mm-confirm').hidden &&"
          " d.getElementById('mm-confirm-text').textContent.indexOf('Browser item renamed') >= 0; },"
          " act: function (d) { d.getElementById('mm-confirm-no').click(); }}",
      "{what: 'the removal declined', wait: function (d) { return d.getElementById('mm-confirm').hidden && " + kRow +
          " && d.getElementById('mm-status').textContent === 'The menu item was kept.'; },"
          " act: function (d) { " + kRow + ".querySelector('button[aria-label=\"Remove menu item Browser item renamed\"]').click(); }}",
      "{what: 'the confirmation again', wait: function (d) { return !d.getElementById('mm-confirm').hidden; },"
          " act: function (d) { d.getElementById('mm-confirm-yes').click(); }}",
      "{what: 'the removal', wait: function (d) { return !" + std::string(kRow) +
          " && d.getElementById('mm-status').textContent === 'Removed the menu item \\u201cBrowser item renamed\\u201d.'; },"
          " act: function (d, w) { w.fetch('/rud-ev/acl/savemenu', {method: 'POST', credentials: 'same-origin',"
          " headers: {'Content-Type': 'application/json'}, body: JSON.stringify({Mode: 'create', Data: {_id: 'RBOTHER',"
          " Title: 'Saved elsewhere', Index: 778, Category: 2, Enable: true}})}).then(function (r) { return r.json(); })"
          ".then(function (j) { d.documentElement.setAttribute('data-other', String(j.IsError)); }); }}",
      "{what: 'the other save', wait: function (d) { return d.documentElement.getAttribute('data-other') === 'false' &&"
          " !d.querySelector('#mm-rows tr[data-id=\"RBOTHER\"]'); }, act: function (d) { d.getElementById('mm-refresh').click(); }}",
      "{what: 'the refreshed list', wait: function (d) { return d.querySelector('#mm-rows tr[data-id=\"RBOTHER\"]'); }}",
  };
  // A new run signs in again and loads the page afresh, so the item it finds comes from the store
  // and not from the state of the first run.
  dom = RunDriver("admin", s.adminPassword, "/rud-ev/acl/default", second, 30000);
  ASSERT_EQ(browser_driver::FailureOf(dom), "") << browser_driver::SeenMarkup(dom).substr(0, 6000);
  // The confirmed removal has to reach the store, and it must take the one row with it and leave
  // the other item alone.
  EXPECT_TRUE(StoredItem(s, "RBBROWSER").IsNil());
  EXPECT_FALSE(StoredItem(s, "RBOTHER").IsNil());
}

// A new menu item is given to the administrator role in the same step, the role keeping its grants on the
// items the menu holds; one given to no role is said to reach nobody's top menu.
TEST_F(ConfigPage, ANewItemIsGivenToTheAdministratorRoleInTheSameStep) {
  Site& s = StartSite();
  // Reads the role's row anew at each call and returns the ids of the items it has grants on. On a
  // failed query or fetch the role stays empty and so does the list.
  auto grants = [&]() {
    std::vector<std::string> out;
    auto q = s.acl->NewQuery()->From("acl_groups")->Where({dalven::Eq("_id", "RB_ADMIN")});
    auto [cur, err] = q->Cursor();
    M role;
    if (!err && cur && !cur->Fetch(&role, 1, true))
      for (const Value& g : role.Get("grants").Items()) out.push_back(g.AsM().GetString("accessid"));
    q->Close();
    std::sort(out.begin(), out.end());
    return out;
  };
  const std::vector<std::string> before = grants();
  // Guards the comparison further down: with an empty list the loop over the earlier grants would
  // pass without having checked anything. LOGOUT is a grant the seeded role is known to hold.
  ASSERT_NE(std::find(before.begin(), before.end(), "LOGOUT"), before.end());
  // Builds the act that ends a step, including the step's closing brace, so the text before it has
  // to end with the comma after the wait function. It opens a new form, fills it, sets the box
  // that gives the item to the administrator role and saves.
  auto fill = [](const std::string& id, const std::string& title, bool grant) {
    return " act: function (d) { d.getElementById('mm-new').click(); d.getElementById('mm-id').value = '" + id + "';"
           " d.getElementById('mm-title-input').value = '" + title + "'; d.getElementById('mm-url').value = '/rud-ev/acl/default';"
           " d.getElementById('mm-grant-admin').checked = " + (grant ? "true" : "false") + "; d.getElementById('mm-save').click(); }}";
  };
  // The steps cover three saves: one without an id, which must be refused at its field, one with
  // the grant and one without. The page runs in a frame, so the status text is copied to the body
  // of the parent document, where it can still be read after the run. The reload is needed because
  // the top menu is checked as it is built for a fresh page.
  std::vector<std::string> steps = {
      "{what: 'the menus', wait: function (d) { return " + Shown() + " && !d.getElementById('mm-new').hidden &&"
          " !d.querySelector('#top-menu a[data-menu-id=\"RBGRANTED\"]'); }," + fill("", "No id", true),
      "{what: 'an item without its id, refused at the field', wait: function (d) {"
          " return !d.getElementById('mm-id-error').hidden && d.getElementById('mm-id-error').textContent ==="
          " 'Enter an ID beginning with \\u201cRB\\u201d.'; }," + fill("RBGRANTED", "Granted item", true),
      "{what: 'the item saved and given to the administrator role', wait: function (d, w) {"
          " w.parent.document.body.setAttribute('data-status', d.getElementById('mm-status').textContent);"
          " return d.querySelector('#mm-rows tr[data-id=\"RBGRANTED\"]') && d.getElementById('mm-status').textContent.indexOf("
          "'The administrator role (RB_ADMIN) has every right on it') > 0; }," + fill("RBNOGRANT", "Ungranted item", false),
      "{what: 'the item given to no role, said so', wait: function (d) {"
          " return d.querySelector('#mm-rows tr[data-id=\"RBNOGRANT\"]') && d.getElementById('mm-status').textContent.indexOf("
          "'No role has a right on it yet, so it shows in nobody\\'s top menu') > 0; },"
          " act: function (d, w) { d.documentElement.setAttribute('data-left', '1'); w.location.reload(); }}",
      // The granted item reaches the administrator's top menu; the other one, granted to nobody, does not.
      "{what: 'the granted item in the top menu after a reload', wait: function (d) {"
          " return !d.documentElement.hasAttribute('data-left') && " + Shown() + " &&"
          " d.querySelector('#top-menu a[data-menu-id=\"RBCONF\"]') &&"
          " d.querySelector('#top-menu a[data-menu-id=\"RBGRANTED\"]') && !d.querySelector('#top-menu a[data-menu-id=\"RBNOGRANT\"]'); }}",
  };
  const std::string dom = RunDriver("admin", s.adminPassword, "/rud-ev/acl/default", steps, 30000);
  // On a failure the message shows the status text that the third step copied out, which tells
  // what the page said about the save.
  ASSERT_EQ(browser_driver::FailureOf(dom), "") << browser_driver::BodyAttribute(dom, "data-status");
  // Read after the browser run has ended, so both saves are in the store by then.
  std::vector<std::string> after = grants();
  // Every grant on an item the menu still holds is kept (a removed item's grant may go).
  for (const std::string& id : before)
    if (!StoredItem(s, id).IsNil()) EXPECT_NE(std::find(after.begin(), after.end(), id), after.end()) << id << " kept";
  // The pair shows that the box decides: the item saved with it set is among the role's grants,
  // the one saved without it is not.
  EXPECT_NE(std::find(after.begin(), after.end(), "RBGRANTED"), after.end());
  EXPECT_EQ(std::find(after.begin(), after.end(), "RBNOGRANT"), after.end());
  // The role's rights row on the item opens every page right of the global scope.
  auto q = s.acl->NewQuery()->From("acl_accessibility")->Where({dalven::Eq("roleid", "RB_ADMIN"), dalven::Eq("accessid", "RBGRANTED")});
  auto [cur, err] = q->Cursor();
  std::vector<M> rows;
  // The error is dropped on purpose, since a fetch that fails leaves the rows empty and the size
  // check below reports it.
  if (!err && cur) (void)cur->Fetch(&rows, 0, true);
  q->Close();
  // One row is required and not merely some, so a grant stored twice would be noticed. The ASSERT
  // also protects the access to rows[0].
  ASSERT_EQ(rows.size(), 1u);
  const M global = rows[0].Get("global").AsM();
  // The five rights are checked one by one, and the flag's name in the message tells which of them
  // is missing.
  for (const char* flag : {"create", "read", "update", "delete", "upload"}) EXPECT_TRUE(global.Get(flag).Bool()) << flag;
}

// Edits the title and the address of an item whose row holds more fields than this test touches in
// the form, and checks that the untouched ones outlive the save.
TEST_F(ConfigPage, TheEditKeepsTheStoredIconAndGroups) {
  Site& s = StartSite();
  // An item of the seeded menu: its icon and groups, as the seeding stored them, survive an edit.
  auto q = s.acl->NewQuery()->From("acl_access")->Insert();
  // The row is inserted straight into the store under "data", so the icon and the groups exist
  // without the page having had a hand in them. Exec gives back an error value, and false means
  // that the insert went through.
  ASSERT_FALSE(q->Exec(M{{"data", Value(M{{"_id", "RBKEPT"}, {"id", "RBKEPT"}, {"title", "Kept item"}, {"category", int64_t{2}},
                                          {"icon", "fa-tasks"}, {"parentid", ""}, {"url", "/rud-ev/kept/default"},
                                          {"index", int64_t{900}}, {"group1", "Work"}, {"group2", "Lists"}, {"group3", "Mine"},
                                          {"enable", true}})}}));
  q->Close();
  // The same kind of expression as kRow, for this test's own item; it is null while the row is not
  // listed.
  const std::string row = "d.querySelector('#mm-rows tr[data-id=\"RBKEPT\"]')";
  // The edit goes through the page's own form. The last step waits for the new title in the list,
  // so the run does not end while the save is still under way.
  std::vector<std::string> steps = {
      "{what: 'the kept item', wait: function (d) { return " + Shown() + " && " + row + "; },"
          " act: function (d) { " + row + ".querySelector('button[aria-label=\"Change menu item Kept item\"]').click(); }}",
      "{what: 'its change form', wait: function (d) { return !d.getElementById('mm-form').hidden &&"
          " d.getElementById('mm-title-input').value === 'Kept item'; },"
          " act: function (d) { d.getElementById('mm-title-input').value = 'Kept item edited'; d.getElementById('mm-url').value = '/rud-ev/kept/edited';"
          " d.getElementById('mm-save').click(); }}",
      "{what: 'the edit in the list', wait: function (d) { var r = " + row + "; return r && r.cells[1].textContent === 'Kept item edited'; }}",
  };
  std::string dom = RunDriver("admin", s.adminPassword, "/rud-ev/acl/default", steps, 30000);
  ASSERT_EQ(browser_driver::FailureOf(dom), "") << browser_driver::SeenMarkup(dom).substr(0, 6000);
  // The browser run is over, so this is the row as the save left it.
  M stored = StoredItem(s, "RBKEPT");
  ASSERT_FALSE(stored.IsNil());
  EXPECT_EQ(stored.GetString("title"), "Kept item edited");
  EXPECT_EQ(stored.GetString("url"), "/rud-ev/kept/edited");
  // These four values were not changed in the form. A save that replaced the whole row with what
  // the form sends would lose them, while the title and the address above would still look right.
  EXPECT_EQ(stored.GetString("icon"), "fa-tasks");
  EXPECT_EQ(stored.GetString("group1"), "Work");
  EXPECT_EQ(stored.GetString("group2"), "Lists");
  EXPECT_EQ(stored.GetString("group3"), "Mine");
}

// Checks the right in two places: the page must leave out the section, and the server must refuse
// the same save when it is requested without the section's buttons.
TEST_F(ConfigPage, AUserWithoutRbconfSeesNoMenuManagementAndADirectSaveIsRefused) {
  Site& s = StartSite();
  // The new user's role is given RBSCORECARD and not RBCONF. The page itself still opens for such
  // a user, with the notifications tab selected in place of the menus tab.
  AddRetailUser("rbscorer", "Sc0rer-pass-1", "RB_SCORER", {"RBSCORECARD"});
  // The request is sent from inside the page and so carries the user's session cookie; it is
  // refused for the missing right and not for a missing sign-in. The id begins with RB, so the
  // rule on ids cannot be the reason either. The answer arrives later, therefore its message is
  // left in an attribute for the next step to wait on.
  std::vector<std::string> steps = {
      "{what: 'the page without the menu management', wait: function (d) {"
          " return d.title === 'Configuration \\u2013 Retail Banking' && d.getElementById('configuration-page')"
          " && !d.getElementById('menu-management') && !d.getElementById('tab-menus')"
          " && d.getElementById('tab-notifications').getAttribute('aria-selected') === 'true'; },"
          " act: function (d, w) { w.fetch('/rud-ev/acl/savemenu', {method: 'POST', credentials: 'same-origin',"
          " headers: {'Content-Type': 'application/json'}, body: JSON.stringify({Mode: 'create', Data: {_id: 'RBSNEAK', Title: 'Sneak'}})})"
          ".then(function (r) { return r.json(); }).then(function (j) { d.documentElement.setAttribute('data-save', j.Message); }); }}",
      "{what: 'the refused save', wait: function (d) { return d.documentElement.getAttribute('data-save') === 'Access denied'; }}",
  };
  std::string dom = RunDriver("rbscorer", "Sc0rer-pass-1", "/rud-ev/acl/default", steps, 30000);
  ASSERT_EQ(browser_driver::FailureOf(dom), "") << browser_driver::SeenMarkup(dom).substr(0, 6000);
  // The refusal message alone would not show that nothing was written, so the store is asked as
  // well.
  EXPECT_TRUE(StoredItem(s, "RBSNEAK").IsNil());
}

// The top bar's menu for the seeded administrator: one entry per address and no sign-out entry beside the
// bar's own link; each configuration entry opens the page on its own tab, from another page and from the
// page itself, and is marked as the current entry.
TEST_F(ConfigPage, EachConfigurationEntryOfTheMenuOpensItsOwnTab) {
  Site& s = StartSite();
  ASSERT_FALSE(s.adminPassword.empty());
  // The menu is filled after the page has loaded. The condition asks for both the loaded mark and
  // at least one entry, as a menu without entries would pass the check for repeated addresses
  // without proving anything.
  const std::string menuLoaded =
      "d.getElementById('top-menu').hasAttribute('data-loaded') && d.querySelector('#top-menu a[data-menu-id]')";
  // An address is unique when indexOf finds it at its own position: in [a, b, a] the third entry
  // finds position 0 and fails. The whole page must have exactly one sign-out link, and that one
  // must lie outside the top menu. The click at the end opens the first of the cases below.
  std::vector<std::string> steps = {
      "{what: 'the menu on another page', wait: function (d) { if (!(" + menuLoaded + ")) return false;"
      " var hrefs = Array.prototype.map.call(d.querySelectorAll('#top-menu a[data-menu-id]'), function (a) {"
      "  return a.getAttribute('href'); });"
      " var once = hrefs.every(function (h, i) { return hrefs.indexOf(h) === i; });"
      " return once && d.querySelectorAll('a[href=\"/rud-ev/acluser/logout\"]').length === 1 &&"
      "  !d.querySelector('#top-menu a[href=\"/rud-ev/acluser/logout\"]') &&"
      "  !d.querySelector('#top-menu a[data-menu-id=LOGOUT]'); },"
      " act: function (d) { d.querySelector('#top-menu a[data-menu-id=RBCONFIGROLE]').click(); }}",
  };
  // A menu entry's id and the tab it must open. The tab's name appears in three places of the
  // page: the address after "#", the id "tab-..." and the id "part-...".
  struct Case {
    const char *entry, *tab;
  };
  // The first opens the page from the map, the others within it.
  const Case cases[] = {{"RBCONFIGROLE", "roles"},           {"RBUSERAUDITTRAIL", "audittrail"},
                        {"RBAPPLICATIONAUDITTRAIL", "loginactivity"}, {"RBCONFIGUSER", "users"},
                        {"RBCONF", "menus"}};
  // Each step checks the tab of its own case and then clicks the entry of the next one, so the
  // order of the cases is the order of the clicks.
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    // For the first case this waits for the address /rud-ev/acl/default#roles, a selected
    // tab-roles, a visible part-roles and RBCONFIGROLE as the current entry. Counting the panels
    // that are not hidden catches a former tab that stays open beside the new one.
    std::string step = std::string("{what: 'the ") + c.tab + " tab from the menu', wait: function (d, w) { var t = d.getElementById('tab-" +
                       c.tab + "'); var cur = d.querySelector('#top-menu a[aria-current=page]');" +
                       " return " + menuLoaded + " && w.location.pathname === '/rud-ev/acl/default' && w.location.hash === '#" + c.tab +
                       "' && t && t.getAttribute('aria-selected') === 'true' && !d.getElementById('part-" + c.tab +
                       "').hidden && d.querySelectorAll('#configuration-page [role=tabpanel]:not([hidden])').length === 1 &&" +
                       " cur && cur.getAttribute('data-menu-id') === '" + c.entry + "'; }";
    // The step's text is still without its closing brace here, so the act can be added. The last
    // case has no next entry to click and gets none.
    if (i + 1 < std::size(cases))
      step += std::string(", act: function (d) { d.querySelector('#top-menu a[data-menu-id=") + cases[i + 1].entry + "]').click(); }";
    // Closes the step's object, with or without an act.
    steps.push_back(step + "}");
  }
  // The run begins on the map page, so the first click crosses from one page to another, while the
  // later ones change the tab within the configuration page.
  const std::string dom = browser_driver::RunChromium(DriverURL("admin", s.adminPassword, "/rud-ev/map/default", steps));
  EXPECT_EQ(browser_driver::FailureOf(dom), "") << browser_driver::SeenMarkup(dom).substr(0, 4000);
}

}  // namespace
}  // namespace rudev_site
