// rud-ev's legacy login page, top-menu settings page and overview page in a real browser on the whole
// site: a legacy user is refused with a wrong password, signs in and signs out onto the portal's sign-in
// page; an administrator creates, edits and removes a top-menu entry (each change seen in the list after
// a reload and in the stored row) and opens the overview.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "acl/common/password.h"
#include "apps/shared/store_reads.h"
#include "browser_driver/browser_driver.h"
#include "dalven/query.h"
#include "rudev_site/site_fixture.h"
#include "site_common/site_common.h"
#include "toolkit/m.h"
#include "toolkit/object_id.h"

namespace rudev_site {
namespace {

using toolkit::M;
using toolkit::Value;

// The tests here build their browser steps from small string helpers that return JavaScript, run
// them in Chromium, and compare the outcome with rows read straight from the store. The menu test
// makes three separate browser runs on one entry, BROWSER-TOP, and what carries over between them
// is the stored row, so create, edit and remove must stay in that order. Its runs go through Run,
// which first makes sure that the administrator exists. The legacy test starts without that user.
// SetUp does not clear any table, so the records need names of their own.
class LegacyMenuPageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (browser_driver::ChromiumPath().empty()) GTEST_SKIP() << "chromium is not installed";
    StartSite();
  }
  // Takes the connection as a parameter because the tests write to two stores: users of the legacy
  // login go to the app store and rights to the acl store. A failed assertion leaves this helper
  // only, and the caller runs on.
  static void Insert(const dalven::ConnectionPtr& conn, const std::string& table, const M& doc) {
    auto q = conn->NewQuery()->From(table)->Insert();
    ASSERT_FALSE(q->Exec(M{{"data", Value(doc)}}));
    q->Close();
  }
  // Returns all rows with the id, not just the first, so callers can check the count: one after
  // creating and editing, none after removing.
  static std::vector<M> Entries(const std::string& id) {
    auto [rows, err] = appshared::ReadAll(StartSite().app, "TopMenu", {dalven::Eq("_id", id)});
    // A failed read is recorded here, so an empty result caused by an error cannot make the final
    // check for a removed entry pass unnoticed.
    EXPECT_FALSE(err);
    return rows;
  }
  // The administrator of the menu settings: a rud-ev role with every right of "RBCONF".
  static void MenuAdministrator() {
    // Run is called three times in one test, and the rights row gets a new id on each insert, so
    // without this flag the role would collect duplicate rows. The flag is set before the work, so
    // a failed set-up is not tried again.
    static bool once = false;
    if (once) return;
    once = true;
    AddGroup("RB_SITE_MENU", true);
    AddUser("mina", "Mina-pass-1", {"RB_SITE_MENU"});
    const M all{{"read", true}, {"create", true}, {"update", true}, {"delete", true}};
    // The four flags stand under "global"; region and country are empty maps, so this row gives no
    // rights of its own for single regions or countries.
    Insert(StartSite().acl, "acl_accessibility",
           M{{"_id", Value(toolkit::ObjectId::New())}, {"roleid", "RB_SITE_MENU"}, {"accessid", "RBCONF"}, {"url", ""},
             {"allowstatus", true}, {"global", Value(all)}, {"region", Value(M())}, {"country", Value(M())}});
  }
  // The administrator must exist before the browser starts, because the driver's address is built
  // with that user's name and password. The result is the dumped DOM, which the caller has to
  // check for a failed step.
  static std::string Run(const std::string& start, const std::vector<std::string>& steps) {
    MenuAdministrator();
    return browser_driver::RunChromium(DriverURL("mina", "Mina-pass-1", start, steps, 15000));
  }
};

// Sets a field's value as a person typing would.
std::string Set(const std::string& id, const std::string& value) {
  // Assigning a value from script fires no event, so the input event is sent by hand, and it
  // bubbles so that a listener on the form hears it too. The event comes from the page's own
  // window, so an action using this must take both d and w. Several calls can follow each other in
  // one action, as repeating "var e" is allowed. The texts go between single quotes unescaped and
  // so must not contain a quote or a backslash.
  return "var e = d.getElementById('" + id + "'); e.value = '" + value +
         "'; e.dispatchEvent(new w.Event('input', {bubbles: true}));";
}

// Whether the menu list holds a row with the text.
std::string Row(const std::string& text) {
  // A NodeList has no "some" of its own, so the array method is borrowed. The match is on any part
  // of the row's text. An empty list gives false, so a negated use also holds before the rows
  // arrive; combine it with the data-listed mark.
  return "Array.prototype.some.call(d.querySelectorAll('#topmenu-rows tr'), function (tr) { return "
         "tr.textContent.indexOf('" + text + "') >= 0; })";
}

// Leaves the page by a reload and waits for the list again.
const std::vector<std::string> kReloaded = {
    "{what: 'reloading', wait: function (d) { return true; }, act: function (d, w) { "
    "d.documentElement.setAttribute('data-left', '1'); w.location.reload(); }}",
};

// Belongs directly after kReloaded, which marks the old document with data-left: only a new
// document without the mark, and with its list filled, passes. The extra text is spliced in as a
// further JavaScript condition. The step has no action, so it suits the end of a run.
std::string Listed(const std::string& extra) {
  return "{what: 'the list after the reload', wait: function (d) { return !d.documentElement.hasAttribute('data-left') && "
         "d.getElementById('topmenu-page') && d.getElementById('topmenu-page').hasAttribute('data-listed') && " + extra +
         "; }}";
}

TEST_F(LegacyMenuPageTest, ALegacyUserSignsInAfterAWrongPasswordAndSignsOutOntoTheSignInPage) {
  Site& s = StartSite();
  // The stored password is the MD5 digest in hex, while the steps type the plain text, so the
  // login has to hash what it gets before comparing.
  Insert(s.app, "SysUsers", M{{"_id", Value(toolkit::ObjectId::New())}, {"username", "legacy-browser"},
                              {"fullname", "Legacy Browser"}, {"enable", true}, {"roles", "Planner"},
                              {"password", acl::Md5Hex("Legacy-Pa55")}});
  // Fills both fields on each attempt, so it works whether or not the page empties the form after
  // a refusal.
  auto fill = [](const std::string& password) {
    return "d.getElementById('legacy-username').value = 'legacy-browser'; d.getElementById('legacy-password').value = '" +
           password + "'; d.getElementById('legacy-submit').click();";
  };
  const std::vector<std::string> steps = {
      "{what: 'the legacy sign-in page', wait: function (d, w) { return w.location.pathname === '/rud-ev/login/default' && "
      "d.title === 'Legacy sign in \\u2013 Retail Banking' && d.getElementById('legacy-form'); }, act: function (d) { " +
          fill("Wrong-Pa55") + " }}",
      "{what: 'the refusal shown', wait: function (d) { var s = d.getElementById('legacy-status'); return !s.hidden && "
      "s.className.indexOf('error') >= 0 && s.textContent === 'Invalid Username or password!' && "
      "!d.getElementById('legacy-submit').disabled; }, act: function (d) { " + fill("Legacy-Pa55") + " }}",
      "{what: 'the sign-in accepted', wait: function (d) { var s = d.getElementById('legacy-status'); return !s.hidden && "
      "s.className.indexOf('ok') >= 0 && s.textContent === 'Signed in as legacy-browser.' && "
      "!d.getElementById('legacy-signed-in').hidden; }, act: function (d) { "
      "d.documentElement.setAttribute('data-left', '1'); d.getElementById('legacy-logout').click(); }}",
      "{what: 'the sign-in page after the sign-out', wait: function (d, w) { return !d.documentElement.hasAttribute('data-left') "
      "&& d.querySelector('input[type=password]') && w.location.pathname !== '/rud-ev/login/default' && "
      "d.body.textContent.indexOf(\"You don't have permission\") < 0; }}",
  };
  // The driver page is stored and opened by its id instead of through DriverURL, which takes a
  // user and password. The run therefore begins without a portal user, as a legacy user's visit
  // would.
  const std::string dom = browser_driver::RunChromium(
      s.base + "/test/driver?id=" + site_common::KeepPage(browser_driver::DriverPage("/rud-ev/login/default", steps, 15000)));
  ASSERT_EQ(browser_driver::FailureOf(dom), "") << browser_driver::SeenMarkup(dom).substr(0, 4000);
}

// The entry is checked in three places after creating and editing: in the list at once, in the
// list after a reload, and in the stored row. Each run is asserted before the next, since editing
// needs the created entry and removing looks for the new title.
TEST_F(LegacyMenuPageTest, TheAdministratorCreatesEditsAndRemovesAMenuEntryAndOpensTheOverview) {
  // Create.
  std::vector<std::string> create = {
      "{what: 'the top menu page', wait: function (d, w) { return w.location.pathname === '/rud-ev/menusetting/default' && "
      "d.title === 'Top Menu Settings \\u2013 Retail Banking' && d.getElementById('topmenu-page').hasAttribute('data-listed') "
      "&& !d.getElementById('topmenu-new').hidden; }, act: function (d) { d.getElementById('topmenu-new').click(); }}",
      "{what: 'the empty id refused at its field', wait: function (d) { return !d.getElementById('topmenu-form').hidden; }, "
      "act: function (d, w) { " + Set("topmenu-Title", "Browser entry") + " d.getElementById('topmenu-save').click(); }}",
      "{what: 'the id asked for', wait: function (d) { return d.getElementById('topmenu-Id-error').textContent === "
      "'Enter an ID.'; }, act: function (d, w) { " + Set("topmenu-Id", "BROWSER-TOP") +
          Set("topmenu-Url", "/rud-ev/map/default") + Set("topmenu-IndexMenu", "3") +
          " d.getElementById('topmenu-save').click(); }}",
      "{what: 'the entry listed', wait: function (d) { var s = d.getElementById('topmenu-status'); return "
      "s.className.indexOf('ok') >= 0 && s.textContent === 'Menu has been successfully created.' && "
      "d.getElementById('topmenu-page').hasAttribute('data-listed') && " + Row("Browser entry") + "; }}",
  };
  // The reload drops whatever the page holds in memory, so the list that follows has to come from
  // the server.
  create.insert(create.end(), kReloaded.begin(), kReloaded.end());
  create.push_back(Listed(Row("Browser entry")));
  std::string dom = Run("/rud-ev/menusetting/default", create);
  ASSERT_EQ(browser_driver::FailureOf(dom), "") << browser_driver::SeenMarkup(dom).substr(0, 6000);
  auto stored = Entries("BROWSER-TOP");
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(stored[0].GetString("Title"), "Browser entry");
  EXPECT_EQ(stored[0].GetString("Url"), "/rud-ev/map/default");
  // The form is given the text "3", and reading it back as an integer shows that the order number
  // survived the way from field to store.
  EXPECT_EQ(stored[0].GetInt("IndexMenu"), 3);
  // No step touches the Enable field while creating, so this checks the value a new entry gets by
  // default.
  EXPECT_TRUE(stored[0].Get("Enable").Bool());

  // Edit.
  std::vector<std::string> edit;
  // The button is found through the entry's id, so other entries in the list do not matter. The
  // wait includes the button itself, as clicking a missing element would throw.
  edit.push_back("{what: 'the entry to edit', wait: function (d) { return d.getElementById('topmenu-page').hasAttribute("
            "'data-listed') && d.querySelector('#topmenu-rows tr[data-id=\"BROWSER-TOP\"] .topmenu-edit'); }, "
            "act: function (d) { d.querySelector('#topmenu-rows tr[data-id=\"BROWSER-TOP\"] .topmenu-edit').click(); }}");
  // Waiting for the old title makes sure that the form has been filled before new values are typed
  // over it. The id must be read-only, since it is the key under which the row is stored.
  edit.push_back("{what: 'the edit form', wait: function (d) { return !d.getElementById('topmenu-form').hidden && "
                 "d.getElementById('topmenu-Title').value === 'Browser entry' && d.getElementById('topmenu-Id').readOnly; }, "
                 "act: function (d, w) { " + Set("topmenu-Title", "Renamed entry") + Set("topmenu-Enable", "false") +
                 " d.getElementById('topmenu-save').click(); }}");
  // The message is compared as a whole, so the wording in the page and here must be changed
  // together.
  edit.push_back("{what: 'the change listed', wait: function (d) { var s = d.getElementById('topmenu-status'); return "
                 "s.textContent === 'Menu has been successfully update.' && d.getElementById('topmenu-page')"
                 ".hasAttribute('data-listed') && " + Row("Renamed entry") + "; }}");
  edit.insert(edit.end(), kReloaded.begin(), kReloaded.end());
  // The new title must be there and the old one gone. Together they show that the entry was
  // changed in place and not added a second time.
  edit.push_back(Listed(Row("Renamed entry") + " && !" + Row("Browser entry")));
  dom = Run("/rud-ev/menusetting/default", edit);
  ASSERT_EQ(browser_driver::FailureOf(dom), "") << browser_driver::SeenMarkup(dom).substr(0, 6000);
  stored = Entries("BROWSER-TOP");
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(stored[0].GetString("Title"), "Renamed entry");
  EXPECT_FALSE(stored[0].Get("Enable").Bool());

  // Remove, after the confirmation (refused once), then the overview.
  const std::string removeButton = "d.querySelector('#topmenu-rows tr[data-id=\"BROWSER-TOP\"] .topmenu-remove')";
  // The first question is answered with no, and the row must still be listed once the question is
  // hidden. Only then is the button pressed again and the question answered with yes. The final
  // wait needs the data-listed mark as well as the missing row, because a list that is still
  // loading has no rows either.
  std::vector<std::string> remove = {
      "{what: 'the entry to remove', wait: function (d) { return d.getElementById('topmenu-page').hasAttribute("
      "'data-listed') && " + removeButton + "; }, act: function (d) { " + removeButton + ".click(); }}",
      "{what: 'the question', wait: function (d) { return !d.getElementById('topmenu-confirm').hidden && "
      "d.getElementById('topmenu-confirm-text').textContent === 'Remove the menu entry \\u201cRenamed entry\\u201d?'; }, "
      "act: function (d) { d.getElementById('topmenu-confirm-no').click(); }}",
      "{what: 'kept', wait: function (d) { return d.getElementById('topmenu-confirm').hidden && " + Row("Renamed entry") +
          "; }, act: function (d) { " + removeButton + ".click(); }}",
      "{what: 'asked again', wait: function (d) { return !d.getElementById('topmenu-confirm').hidden; }, "
      "act: function (d) { d.getElementById('topmenu-confirm-yes').click(); }}",
      "{what: 'the entry gone', wait: function (d) { var s = d.getElementById('topmenu-status'); return "
      "s.textContent === 'The menu entry \\u201cRenamed entry\\u201d was removed.' && "
      "d.getElementById('topmenu-page').hasAttribute('data-listed') && !" + Row("Renamed entry") + "; }}",
  };
  remove.insert(remove.end(), kReloaded.begin(), kReloaded.end());
  // This is the check of Listed written out, because here the step also needs an action. The
  // reloaded document is marked again before leaving, so the next wait cannot be met by the menu
  // page.
  remove.push_back("{what: 'the list after the reload', wait: function (d) { return !d.documentElement.hasAttribute("
                   "'data-left') && d.getElementById('topmenu-page') && d.getElementById('topmenu-page').hasAttribute("
                   "'data-listed') && !" + Row("Renamed entry") + "; }, act: function (d, w) { "
                   "d.documentElement.setAttribute('data-left', '1'); w.location.assign('/rud-ev/overview/default'); }}");
  // Besides the path and the title, the overview must link back to the menu settings for this
  // administrator.
  remove.push_back("{what: 'the overview', wait: function (d, w) { return !d.documentElement.hasAttribute('data-left') && "
                   "w.location.pathname === '/rud-ev/overview/default' && d.title === 'Overview \\u2013 Retail Banking' && "
                   "d.querySelector('#overview-links a[href=\"/rud-ev/menusetting/default\"]'); }}");
  dom = Run("/rud-ev/menusetting/default", remove);
  ASSERT_EQ(browser_driver::FailureOf(dom), "") << browser_driver::SeenMarkup(dom).substr(0, 6000);
  // The list could hide an entry that is still stored, so the store itself is asked last.
  EXPECT_TRUE(Entries("BROWSER-TOP").empty());
}

}  // namespace
}  // namespace rudev_site
