// The access page in headless Chromium: an application administrator signs in through the portal, sees
// the side menu and the menu section, adds a menu item, creates a role with rights and a landing page,
// and logs out to the portal's login page.
#include <gtest/gtest.h>

#include <string>

#include "apps/duv-ev/helper/string_cipher.h"
#include "browser_driver/browser_driver.h"
#include "dalven/cursor.h"
#include "dalven/filter.h"
#include "dalven/query.h"
#include "duvev_site/site_fixture.h"
#include "site_common/site_common.h"
#include "toolkit/m.h"

namespace {

using toolkit::M;
using toolkit::Value;

// Must stay above kAdminRole: both are initialised at run time in the order they are defined, and
// the role id is built from this value.
const std::string kApp = "5a1b0000000000000000ac11";
const std::string kAdminRole = "SS_APP_" + kApp + "_ADMIN";

// A cursor that fails to open gives no rows, so callers check the size before they index into the
// result.
std::vector<M> Rows(const dalven::ConnectionPtr& conn, const std::string& table, const std::string& key,
                    const Value& value) {
  std::vector<M> rows;
  auto q = conn->NewQuery()->From(table)->Where(dalven::Eq(key, value));
  auto [cur, err] = q->Cursor();
  if (!err && cur) cur->Fetch(&rows, 0, true);
  q->Close();
  return rows;
}

// The assertion is fatal only for this function: on a failed insert it returns to the caller,
// which carries on with its next statement with the test already marked as failed.
void Insert(const dalven::ConnectionPtr& conn, const std::string& table, const M& doc) {
  auto q = conn->NewQuery()->From(table)->Insert();
  auto err = q->Exec(M{{"data", Value(doc)}});
  q->Close();
  ASSERT_FALSE(err) << err.Text();
}

// Deletes every document whose key equals the value. The outcome is not checked, so it can run
// before a document exists as well as after.
void Remove(const dalven::ConnectionPtr& conn, const std::string& table, const std::string& key, const Value& value) {
  auto q = conn->NewQuery()->From(table)->Where(dalven::Eq(key, value))->Delete();
  q->Exec(M());
  q->Close();
}

// Prepares what the browser tests share: an administrator of kApp who can sign in, one menu item
// of that application and the address of its access page. Everything the tests create uses fixed
// ids, which is how TearDown finds it again.
class AccessPageInBrowser : public ::testing::Test {
 protected:
  void SetUp() override {
    // A skip in SetUp keeps the test body from running, but GoogleTest still calls TearDown, which
    // therefore repeats this check before it touches the site.
    if (browser_driver::ChromiumPath().empty()) GTEST_SKIP() << "chromium is not installed";
    auto& site = duvev_site::StartSite();
    duvev_site::AddGroup(kAdminRole, "Administrator", true);
    duvev_site::AddUser("acl1browser", "Acl1-pass", {kAdminRole}, "Ada Admin");
    // An item left by an interrupted run would share this _id, so it goes before the insert.
    Remove(site.acl, "acl_access", "_id", Value("ACL1_REPORTS"));
    Insert(site.acl, "acl_access",
           M{{"_id", "ACL1_REPORTS"}, {"id", "ACL1_REPORTS"}, {"title", "Browser reports"}, {"category", 2},
             {"icon", ""}, {"parentid", ""}, {"url", "/reports"}, {"index", 1}, {"enable", true},
             {"application", Value(toolkit::List{Value("duv-ev#" + kApp)})}});
    // The page key encodes the application id and the page path joined by "#", here kApp followed
    // by "#acl". It ties the page to kApp, which the tests rely on when they look for "duv-ev#"
    // plus kApp in stored items.
    auto [key, err] = duvev::helper::Encode(kApp + "#acl");
    ASSERT_FALSE(err);
    path_ = "/duv-ev/acl/default?key=" + key;
  }
  void TearDown() override {
    if (browser_driver::ChromiumPath().empty()) return;
    auto& site = duvev_site::StartSite();
    // ACL1_BROWSER_ITEM is made by the page in one test and inserted directly in another; removing
    // it here serves both, and does nothing after the test that never stores it.
    for (const char* id : {"ACL1_REPORTS", "ACL1_BROWSER_ITEM"}) Remove(site.acl, "acl_access", "_id", Value(id));
    Remove(site.acl, "acl_groups", "_id", Value("SS_APP_" + kApp + "_ACL1VIEWERS"));
    // Rights rows are removed by role rather than by _id, because the page creates them and the
    // tests do not know their ids.
    Remove(site.acl, "acl_accessibility", "roleid", Value("SS_APP_" + kApp + "_ACL1VIEWERS"));
  }
  std::string path_;
};

TEST_F(AccessPageInBrowser, AddsAMenuItemAndLogsOut) {
  // Each step names itself, waits for a condition and may then act on the page, so a step's act
  // can rely on what its own wait found. Before the click on the logout link, the old document is
  // marked with data-left. The last step demands that the mark is gone, so it can only match a
  // newly loaded document. The caption check accepts boxes of at most 1 by 1 pixel and needs at
  // least three captions, so a page without captions does not pass.
  std::string dom = duvev_site::RunDriver(
      "acl1browser", "Acl1-pass", path_,
      // The side menu leaves its "Logout" out: the header's is the page's one sign-out control.
      {"{what: 'the side menu', wait: function (d) { var n = d.getElementById('sidebar'); "
       "return n && n.getAttribute('data-loaded') === '1' && "
       "d.querySelectorAll('a[href$=\"/acl/logout\"]').length === 1 && d.getElementById('logout-link'); }}",
       // The shared style is served and applied: the top bar is laid out and table captions are for
       // screen readers only.
       "{what: 'the style with captions out of sight', wait: function (d, w) {"
       " var bar = d.querySelector('.topbar'); if (!bar || w.getComputedStyle(bar).display !== 'flex') return false;"
       " var caps = d.querySelectorAll('caption.visually-hidden'); if (caps.length < 3) return false;"
       " for (var i = 0; i < caps.length; i++) { var r = caps[i].getBoundingClientRect();"
       " if (r.width > 1 || r.height > 1) return false; } return true; }}",
       "{what: 'the menu section', wait: function (d) { var t = d.getElementById('mm-table'); "
       "return t && t.getAttribute('data-loaded') === '1' && d.querySelector('#mm-rows tr[data-id=\"ACL1_REPORTS\"]'); },"
       " act: function (d) { d.getElementById('mm-new').click(); }}",
       "{what: 'the new item form', wait: function (d) { return !d.getElementById('mm-form').hidden; },"
       " act: function (d) { d.getElementById('mm-id').value = 'ACL1_BROWSER_ITEM';"
       " d.getElementById('mm-title-input').value = 'Item from the browser';"
       " d.getElementById('mm-url').value = '/browser'; d.getElementById('mm-save').click(); }}",
       "{what: 'the item listed', wait: function (d) { var r = d.querySelector('#mm-rows tr[data-id=\"ACL1_BROWSER_ITEM\"]');"
       " return r && r.textContent.indexOf('Item from the browser') >= 0; },"
       " act: function (d) { d.documentElement.setAttribute('data-left', '1'); d.getElementById('logout-link').click(); }}",
       "{what: 'the portal login page', wait: function (d, w) { return !d.documentElement.hasAttribute('data-left')"
       " && w.location.pathname === '/main/auth/login' && d.getElementById('username'); }}"},
      20000);
  // An empty failure text means the steps went through; otherwise the message shows the first 4000
  // characters of the markup the browser ended with.
  EXPECT_EQ(browser_driver::FailureOf(dom), "") << browser_driver::SeenMarkup(dom).substr(0, 4000);
  auto& site = duvev_site::StartSite();
  auto items = Rows(site.acl, "acl_access", "_id", Value("ACL1_BROWSER_ITEM"));
  // Fatal, because the checks below index the first element.
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].GetString("title"), "Item from the browser");
  ASSERT_EQ(items[0].Get("application").Len(), 1u);
  // The steps fill in only id, title and address, so this value shows that the new item was given
  // the application of the page it was made on.
  EXPECT_EQ(items[0].Get("application").Items()[0].Str(), "duv-ev#" + kApp);
}

TEST_F(AccessPageInBrowser, CreatesARoleWithRightsAndALandingPage) {
  // The form is given the short name acl1viewers; the stored id is expected to be that name in
  // capitals behind the application's prefix, SS_APP_, kApp and an underscore.
  const std::string role = "SS_APP_" + kApp + "_ACL1VIEWERS";
  // The second step waits for the rights row of ACL1_REPORTS as well as for the ready mark, since
  // its act looks the row up and ticks boxes inside it. The last step looks for the menu item's
  // title in the role's row, which is how the list shows the chosen landing page.
  std::string dom = duvev_site::RunDriver(
      "acl1browser", "Acl1-pass", path_,
      {"{what: 'the role section', wait: function (d) { var t = d.getElementById('rm-table');"
       " return t && t.getAttribute('data-loaded') === '1'; }, act: function (d) { d.getElementById('rm-new').click(); }}",
       "{what: 'the role form', wait: function (d) { return d.getElementById('rm-form').getAttribute('data-ready') === '1'"
       " && d.querySelector('#rm-rights-rows tr[data-access=\"ACL1_REPORTS\"]'); },"
       " act: function (d) { d.getElementById('rm-name').value = 'acl1viewers';"
       " d.getElementById('rm-title-input').value = 'Viewers';"
       " var row = d.querySelector('#rm-rights-rows tr[data-access=\"ACL1_REPORTS\"]');"
       " row.querySelector('[data-right=\"Global.Read\"]').checked = true;"
       " row.querySelector('[data-right=\"Global.Update\"]').checked = true;"
       " row.querySelector('[data-right=\"IsLandingPage\"]').checked = true;"
       " d.getElementById('rm-save').click(); }}",
       "{what: 'the role listed with its landing page', wait: function (d) {"
       " var r = d.querySelector('#rm-rows tr[data-id=\"" + role + "\"]');"
       " return r && r.textContent.indexOf('Browser reports') >= 0; }}"},
      20000);
  EXPECT_EQ(browser_driver::FailureOf(dom), "") << browser_driver::SeenMarkup(dom).substr(0, 4000);
  auto& site = duvev_site::StartSite();
  auto rows = Rows(site.acl, "acl_accessibility", "roleid", Value(role));
  // Without this flag the test would pass when no rights row was stored for the item, as the loop
  // would then check nothing.
  bool found = false;
  for (const auto& r : rows) {
    if (r.GetString("accessid") != "ACL1_REPORTS") continue;
    found = true;
    EXPECT_TRUE(r.Get("global").AsM().Get("read").Bool());
    EXPECT_TRUE(r.Get("global").AsM().Get("update").Bool());
    // Delete was left unticked in the form, so this catches a save that grants more than was
    // chosen.
    EXPECT_FALSE(r.Get("global").AsM().Get("delete").Bool());
    EXPECT_TRUE(r.Get("islandingpage").Bool());
    EXPECT_TRUE(r.Get("allowstatus").Bool());
  }
  EXPECT_TRUE(found) << "a right row of the menu item";
  auto roles = Rows(site.acl, "acl_groups", "_id", Value(role));
  ASSERT_EQ(roles.size(), 1u);
  EXPECT_EQ(roles[0].GetString("title"), "Viewers");
}

}  // namespace

// The role form at 1,440 px: the presets set every menu item's rights at once, "All" and "None" one item's,
// the curtain right is named for what it shows, nothing sticks out of the card and no word is broken.
TEST_F(AccessPageInBrowser, RoleFormPresetsAndRowButtonsSetTheSavedRights) {
  const std::string role = "SS_APP_" + kApp + "_ACL1VIEWERS";
  auto& site = duvev_site::StartSite();
  // A second item beside ACL1_REPORTS is needed to tell a preset, which changes all rows, from a
  // row's own button: the steps wait for more than one row and look at others[0]. TearDown removes
  // it by its id.
  Insert(site.acl, "acl_access",
         M{{"_id", "ACL1_BROWSER_ITEM"}, {"id", "ACL1_BROWSER_ITEM"}, {"title", "Programme management uploads"},
           {"category", 2}, {"icon", ""}, {"parentid", ""}, {"url", "/uploads"}, {"index", 2}, {"enable", true},
           {"application", Value(toolkit::List{Value("duv-ev#" + kApp)})}});
  // A JavaScript expression, not a value: it is pasted into the steps and evaluated anew at each
  // use.
  const std::string row = "d.querySelector('#rm-rights-rows tr[data-access=\"ACL1_REPORTS\"]')";
  // Turns the node list into a true array, so that the steps can call every on the result.
  const std::string boxes = "function boxes(tr) { return Array.prototype.slice.call(tr.querySelectorAll('input[type=checkbox]')); } ";
  // Finds a row's button by its exact text and takes the first match. With no such button the
  // result is undefined and the click on it throws.
  const std::string button = "function button(tr, t) { return Array.prototype.filter.call(tr.querySelectorAll('button'),"
                             " function (b) { return b.textContent === t; })[0]; } ";
  // JavaScript sources of the two layout checks, pasted into the step that calls them as outOfCard
  // and brokenWords.
  const std::string outOfCard = site_common::kOutOfCard, broken = site_common::kBrokenWords;
  // The second step opens the details of one row before measuring, so their content counts too,
  // and writes its findings to the body of the parent document, where the test reads them after
  // the run. The order of clicks then matters: the admin preset fills every row, None empties
  // ACL1_REPORTS alone, the read preset resets all rows, and All fills ACL1_REPORTS again. With
  // the read preset after All, that row would be saved with read only.
  std::vector<std::string> steps = {
      "{what: 'the role section', wait: function (d) { var t = d.getElementById('rm-table');"
      " return t && t.getAttribute('data-loaded') === '1'; }, act: function (d) { d.getElementById('rm-new').click(); }}",
      "{what: 'the role form', wait: function (d) { return d.getElementById('rm-form').getAttribute('data-ready') === '1'"
      " && " + row + " && d.querySelectorAll('#rm-rights-rows tr[data-access]').length > 1; },"
      " act: function (d, w) { " + outOfCard + "; " + broken + "; var top = w.parent.document.body;"
      " var form = d.getElementById('role-management'); " + row + ".querySelector('details').open = true;"
      " top.setAttribute('data-out', outOfCard(d, w)); top.setAttribute('data-broken', brokenWords(d, form));"
      " var heads = Array.prototype.map.call(d.querySelectorAll('#rm-rights thead th'), function (h) { return h.textContent.trim(); });"
      " top.setAttribute('data-heads', heads.join('|'));"
      " top.setAttribute('data-legend', d.getElementById('rm-rights-legend').textContent.replace(/\\s+/g, ' '));"
      " d.getElementById('rm-preset-admin').click(); }}",
      "{what: 'every right set', wait: function (d) { " + boxes +
      " return Array.prototype.every.call(d.querySelectorAll('#rm-rights-rows tr[data-access]'), function (tr) {"
      " return boxes(tr).every(function (b) { return b.checked; }); }); },"
      " act: function (d) { " + button + " button(" + row + ", 'None').click(); }}",
      "{what: 'one item without rights', wait: function (d) { " + boxes +
      " var others = d.querySelectorAll('#rm-rights-rows tr[data-access]:not([data-access=\"ACL1_REPORTS\"])');"
      " return boxes(" + row + ").every(function (b) { return !b.checked; }) && boxes(others[0]).every(function (b) { return b.checked; }); },"
      " act: function (d) { " + button + " d.getElementById('rm-preset-read').click(); button(" + row + ", 'All').click();"
      " d.getElementById('rm-name').value = 'acl1viewers'; d.getElementById('rm-title-input').value = 'Viewers';"
      " d.getElementById('rm-save').click(); }}",
      "{what: 'the role listed', wait: function (d) { return d.querySelector('#rm-rows tr[data-id=\"" + role + "\"]'); }}",
  };
  // Chromium is started directly here instead of through RunDriver, so that the window size can be
  // given; the layout checks depend on the width.
  std::string dom = browser_driver::RunChromium(duvev_site::DriverURL("acl1browser", "Acl1-pass", path_, steps, 20000),
                                                "--dump-dom --window-size=1440,900");
  // Fatal, unlike in the other tests, since the attributes and rows below exist only if the steps
  // were completed.
  ASSERT_EQ(browser_driver::FailureOf(dom), "") << browser_driver::SeenMarkup(dom).substr(0, 4000);
  EXPECT_EQ(browser_driver::BodyAttribute(dom, "data-out"), "");
  EXPECT_EQ(browser_driver::BodyAttribute(dom, "data-broken"), "");
  // The header texts were joined with "|", so this matches a complete header cell that has a
  // neighbour on each side, not a longer text containing the words.
  EXPECT_NE(browser_driver::BodyAttribute(dom, "data-heads").find("|Curtain chart|"), std::string::npos)
      << browser_driver::BodyAttribute(dom, "data-heads");
  // Runs of white space were reduced to one space before storing, so a line break between the two
  // words in the page does not matter.
  EXPECT_NE(browser_driver::BodyAttribute(dom, "data-legend").find("curtain chart"), std::string::npos);

  auto rows = Rows(site.acl, "acl_accessibility", "roleid", Value(role));
  // At least two rows are needed for the loop to meet both cases, the item with all rights and one
  // with read only.
  ASSERT_GT(rows.size(), 1u);
  for (const auto& r : rows) {
    const bool all = r.GetString("accessid") == "ACL1_REPORTS";
    SCOPED_TRACE(r.GetString("accessid"));
    EXPECT_TRUE(r.Get("allowstatus").Bool());
    // Checks 5 scopes times 7 rights, 35 flags per row. For ACL1_REPORTS each must be true; for
    // another item "region read" must be true and "region delete" false.
    for (const char* scope : {"global", "region", "country", "segment", "productassignment"})
      for (const char* right : {"create", "read", "update", "delete", "owned", "curtain", "upload"})
        EXPECT_EQ(r.Get(scope).AsM().Get(right).Bool(), all || std::string(right) == "read") << scope << " " << right;
  }
}
