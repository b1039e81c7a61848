// web-cb's legacy login page, initiative owner page and top-menu settings page in a real browser: a
// legacy user is refused with a wrong password and then signed in; the seeded administrator adds an
// initiative owner and a top-menu entry and sees each in its list; without a role of initiative owners
// the owner page says where its users come from.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "acl/common/password.h"
#include "apps/shared/store_reads.h"
#include "browser_driver/browser_driver.h"
#include "dalven/filter.h"
#include "dalven/query.h"
#include "toolkit/m.h"
#include "toolkit/object_id.h"
#include "webcb_site/site_fixture.h"

namespace {

using toolkit::M;
using toolkit::Value;

// Each test stores the data its page needs straight in the site's databases and then hands the
// browser a list of steps, each a JavaScript object with a name in what, a condition in wait and,
// but for the last one, an act. The conditions read the page as the user would see it, so a step
// goes by only when the page has answered the act before it. The tests work on one site and clean
// up only where another test could be disturbed.
class OwnersLoginMenusPageTest : public ::testing::Test {
 protected:
  // The check for the browser stands first: GTEST_SKIP returns from SetUp, so the site is not
  // started here and the test body does not run.
  void SetUp() override {
    if (browser_driver::ChromiumPath().empty()) GTEST_SKIP() << "chromium is not installed";
    webcb_site::StartSite();
  }
  // Returns nothing because a failed ASSERT leaves the function with a plain return. It leaves
  // only this helper, so the calling test goes on with the failure recorded.
  static void Insert(const dalven::ConnectionPtr& conn, const std::string& table, const M& doc) {
    auto q = conn->NewQuery()->From(table)->Insert();
    // Exec gives back an error that is false when the write succeeded, hence ASSERT_FALSE.
    ASSERT_FALSE(q->Exec(M{{"data", Value(doc)}}));
    q->Close();
  }
  // Stores the role as given (replacing the stored one of its id).
  static void SaveRole(const dalven::ConnectionPtr& conn, const M& role) {
    // The document goes back whole, so a caller passes the role with all its fields as read and
    // not just the changed one.
    auto q = conn->NewQuery()->From("acl_groups")->Save();
    ASSERT_FALSE(q->Exec(M{{"data", Value(role)}}));
    q->Close();
  }
};

// The roles marked as ispartofinitiativeowner decide who may be an owner. With none marked, the
// button New must bring the explanation and leave the form hidden. The marked roles may include
// CB_BROWSER_OWNERS, which the test of the added owner stores and does not remove, so the result
// does not hang on the order of the tests.
TEST_F(OwnersLoginMenusPageTest, WithoutARoleOfOwnersTheOwnerPageSaysWhereOwnersComeFrom) {
  webcb_site::Site& site = webcb_site::StartSite();
  ASSERT_FALSE(site.adminPassword.empty());
  // No role of initiative owners for the while of the test: the marked ones are unmarked, then put back.
  auto [marked, err] = appshared::ReadAll(site.acl, "acl_groups", {dalven::Eq("ispartofinitiativeowner", true)});
  ASSERT_FALSE(err);
  // The destructor writes the roles back however the test body ends, also when an ASSERT returns
  // early. It holds references only, so it must be declared after marked, which then outlives it,
  // and before the loop that takes the marks away.
  struct PutBack {
    const dalven::ConnectionPtr& conn;
    const std::vector<M>& roles;
    ~PutBack() { for (const M& r : roles) SaveRole(conn, r); }
  } putBack{site.acl, marked};
  // The loop works on a copy of each role, since putBack later stores what marked holds. Changing
  // the elements of marked would put the roles back without their mark.
  for (M r : marked) {
    r.Set("ispartofinitiativeowner", false);
    SaveRole(site.acl, r);
  }
  // The click waits for data-listed and for a visible button, because the page fills itself by
  // script after it has loaded. The quotation marks and the arrow are turned into characters by
  // the C++ compiler, whereas the titles in the other tests carry a doubled backslash and leave
  // the escape to JavaScript.
  std::vector<std::string> steps = {
      "{what: 'the initiative owner page', wait: function (d, w) { return w.location.pathname === "
      "'/web-cb/initiativeowner/default' && d.getElementById('owner-page').hasAttribute('data-listed') && "
      "!d.getElementById('owner-new').hidden; }, act: function (d) { d.getElementById('owner-new').click(); }}",
      "{what: 'where the owners come from', wait: function (d) { var s = d.getElementById('owner-status'); "
      "return !s.hidden && s.textContent === 'No user may own initiatives yet: tick \u201cInitiative owner\u201d on a role "
      "under Configuration \u2192 Roles, and give that role to the people who own initiatives.' && "
      "d.getElementById('owner-form').hidden; }}",
  };
  std::string dom = webcb_site::RunDriver("admin", site.adminPassword, "/web-cb/initiativeowner/default", steps, 15000);
  // An empty text means that the steps all went through. Otherwise the message shows the start of
  // the page's markup, cut so that the log stays readable.
  ASSERT_EQ(browser_driver::FailureOf(dom), "") << browser_driver::SeenMarkup(dom).substr(0, 6000);
}

// Refusal and acceptance are tried on the same open page, so the form must also be usable again
// after an error.
TEST_F(OwnersLoginMenusPageTest, ALegacyUserSignsInAfterAWrongPassword) {
  webcb_site::Site& site = webcb_site::StartSite();
  // Legacy users live in SysUsers of the application's database and not among the users of the acl
  // one. The password is stored as the MD5 hex text of what the person types.
  Insert(site.app, "SysUsers", M{{"_id", Value(toolkit::ObjectId::New())}, {"username", "legacy-browser"},
                                 {"fullname", "Legacy Browser"}, {"enable", true}, {"roles", "Planner"},
                                 {"password", acl::Md5Hex("Legacy-Pa55")}});
  // Gives the script that fills in and sends the form, for both attempts. The password is put
  // between single quotes as it is, so it must hold no quote or backslash.
  auto fill = [](const std::string& password) {
    return "d.getElementById('legacy-username').value = 'legacy-browser'; d.getElementById('legacy-password').value = '" +
           password + "'; d.getElementById('legacy-submit').click();";
  };
  // The second attempt waits until the button is enabled again, as a click on a disabled button
  // does nothing. The last step asks for the class ok and the exact text, because the status is
  // already visible from the refusal.
  std::vector<std::string> steps = {
      "{what: 'the legacy sign-in page', wait: function (d, w) { return w.location.pathname === '/web-cb/login/default' && "
      "d.title === 'PXQ \\u2013 Legacy sign in' && d.getElementById('legacy-form'); }, act: function (d) { " +
          fill("Wrong-Pa55") + " }}",
      "{what: 'the refusal shown', wait: function (d) { var s = d.getElementById('legacy-status'); return !s.hidden && "
      "s.className.indexOf('error') >= 0 && s.textContent === 'Invalid Username or password!' && "
      "!d.getElementById('legacy-submit').disabled; }, act: function (d) { " + fill("Legacy-Pa55") + " }}",
      "{what: 'the sign-in accepted', wait: function (d) { var s = d.getElementById('legacy-status'); return !s.hidden && "
      "s.className.indexOf('ok') >= 0 && s.textContent === 'Signed in as legacy-browser.' && "
      "!d.getElementById('legacy-signed-in').hidden; }}",
  };
  // The page is opened directly and not through RunDriver, which takes a login and password, since
  // signing in is what is tested here.
  std::string dom = browser_driver::RunChromium(webcb_site::PageURL("/web-cb/login/default", steps, 15000));
  ASSERT_EQ(browser_driver::FailureOf(dom), "") << browser_driver::SeenMarkup(dom).substr(0, 4000);
}

TEST_F(OwnersLoginMenusPageTest, TheAdministratorAddsAnInitiativeOwnerAndAMenuEntry) {
  webcb_site::Site& site = webcb_site::StartSite();
  ASSERT_FALSE(site.adminPassword.empty());
  // The mark ispartofinitiativeowner makes the holders of this role candidates for the owner form.
  Insert(site.acl, "acl_groups", M{{"_id", "CB_BROWSER_OWNERS"}, {"id", "CB_BROWSER_OWNERS"}, {"title", "Owners"},
                                   {"enable", true}, {"ispartofinitiativeowner", true}});
  // The full name is what the form offers as an option, and the login is what the list is searched
  // for.
  webcb_site::AddUser("owner-browser", "Owner-Pa55-x", {"CB_BROWSER_OWNERS"}, "Olive Owner");
  // Setting a value by script fires no event, so the change event is sent by hand for the page's
  // listeners. The variable is declared with var, which may be repeated when several of these
  // pieces stand in one act.
  auto set = [](const std::string& id, const std::string& value) {
    return "var e = d.getElementById('" + id + "'); e.value = '" + value +
           "'; e.dispatchEvent(new w.Event('change', {bubbles: true}));";
  };
  // A list of nodes has no method some, so it is borrowed from Array. The text may stand anywhere
  // in a row: row("owner", "owner-browser") is true once one row of owner-rows contains that
  // login.
  auto row = [](const std::string& key, const std::string& text) {
    return "Array.prototype.some.call(d.querySelectorAll('#" + key + "-rows tr'), function (tr) { return "
           "tr.textContent.indexOf('" + text + "') >= 0; })";
  };
  // Before going to the menu page the script marks the old document with data-left. The new
  // document lacks the mark, so the next step cannot be met by the page that is being left.
  std::vector<std::string> steps = {
      "{what: 'the initiative owner page', wait: function (d, w) { return w.location.pathname === "
      "'/web-cb/initiativeowner/default' && d.title === 'PXQ \\u2013 Initiative owners' && "
      "d.getElementById('owner-page').hasAttribute('data-listed') && !d.getElementById('owner-new').hidden; }, "
      "act: function (d) { d.getElementById('owner-new').click(); }}",
      "{what: 'the owner form with its candidates', wait: function (d) { return !d.getElementById('owner-form').hidden && "
      "d.querySelector('#owner-Name option[value=\"Olive Owner\"]'); }, act: function (d, w) { " +
          set("owner-Name", "Olive Owner") + " d.getElementById('owner-save').click(); }}",
      "{what: 'the owner listed', wait: function (d) { var s = d.getElementById('owner-status'); return "
      "s.className.indexOf('ok') >= 0 && d.getElementById('owner-page').hasAttribute('data-listed') && " +
          row("owner", "owner-browser") + "; }, act: function (d, w) { d.documentElement.setAttribute('data-left', '1'); "
          "w.location.assign('/web-cb/menusetting/default'); }}",
      "{what: 'the top menu page', wait: function (d, w) { return !d.documentElement.hasAttribute('data-left') && "
      "w.location.pathname === '/web-cb/menusetting/default' && d.title === 'PXQ \\u2013 Top menu settings' && "
      "d.getElementById('topmenu-page').hasAttribute('data-listed') && !d.getElementById('topmenu-new').hidden; }, "
      "act: function (d) { d.getElementById('topmenu-new').click(); }}",
      "{what: 'the menu entry form', wait: function (d) { return !d.getElementById('topmenu-form').hidden; }, "
      "act: function (d, w) { " + set("topmenu-Id", "BROWSER-TOP") + set("topmenu-Title", "Browser entry") +
          set("topmenu-Url", "/web-cb/m/default") + set("topmenu-IndexMenu", "3") +
          " d.getElementById('topmenu-save').click(); }}",
      "{what: 'the menu entry listed', wait: function (d) { var s = d.getElementById('topmenu-status'); return "
      "s.className.indexOf('ok') >= 0 && s.textContent === 'Menu has been successfully created.' && "
      "d.getElementById('topmenu-page').hasAttribute('data-listed') && " + row("topmenu", "Browser entry") + "; }}",
  };
  std::string dom = webcb_site::RunDriver("admin", site.adminPassword, "/web-cb/initiativeowner/default", steps, 15000);
  ASSERT_EQ(browser_driver::FailureOf(dom), "") << browser_driver::SeenMarkup(dom).substr(0, 6000);
}

}  // namespace
