// rud-ev's user management through the whole site in headless Chromium. The seeded administrator opens
// /rud-ev/acl/default, lists the retail users, creates one with a role and a password, changes its role
// and withdraws it after declining once; the audit-trail rows of each step are stored. The new person
// signs in with that password and reaches a retail page. A role stored while the page is open (as the
// role section stores one) is offered by the user form without a reload.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "apps/rud-ev/controllers/base/app_controller.h"
#include "browser_driver/browser_driver.h"
#include "dalven/filter.h"
#include "dalven/query.h"
#include "rudev_site/site_fixture.h"
#include "toolkit/m.h"
#include "wefta/output_type.h"
#include "wefta/web_context.h"

namespace rudev_site {
namespace {

using toolkit::M;
using toolkit::Value;

// Stores the role "RB_BROWSE_NEW" when asked: the page's other section saving a role meanwhile.
class UserPageProbeController : public rudev::controllers::AppController {
 public:
  using AppController::AppController;
  // The page script of the second test posts to this action from the signed-in window. The answer
  // is JSON, and the script goes on once it has arrived, so the group is stored before the page is
  // told of a change.
  Value AddRole(wefta::WebContext& k) {
    k.Config.OutputType = wefta::OutputJson;
    AddGroup("RB_BROWSE_NEW");
    return Value(M{{"stored", true}});
  }
  // The action is named here beside the class and its base; the test reaches it as
  // /rud-ev/userpageprobe/addrole, the class name without "Controller", in lower case. A renamed
  // class or method needs that path changed too.
  WEFTA_CONTROLLER(UserPageProbeController, AppController, (AddRole))
};

// The constant exists for its initialiser: the call runs while the program's statics are set up,
// as gtest's own registration of the tests does, and so before a fixture calls StartSite.
const bool kUserPageProbeServed = AddSiteController(
    [](const std::shared_ptr<rudev::controllers::BaseController>& base) -> std::shared_ptr<wefta::Controller> {
      return std::make_shared<UserPageProbeController>(base);
    });

// Reads the records straight from the ACL store, so a test can compare them with what the page
// showed. A failed cursor gives an empty list, the same as no match, which is why callers assert
// the size before they index the result. The 0 passed to Fetch does not mean "no rows": the "Add
// User" check below counts four through it.
std::vector<M> StoredRows(Site& s, const std::string& table, const dalven::Filters& where) {
  auto q = s.acl->NewQuery()->From(table)->Where(where);
  std::vector<M> rows;
  auto [cur, err] = q->Cursor();
  if (!err && cur) cur->Fetch(&rows, 0, true);
  q->Close();
  return rows;
}

// Keeps the stored order, so a comparison with a vector checks order as well as content. A user
// without groups gives an empty vector.
std::vector<std::string> GroupsOf(const M& row) {
  std::vector<std::string> out;
  for (const Value& g : row.Get("groups").Items()) out.push_back(g.Str());
  return out;
}

// A JavaScript expression, not a result: pasted into a step, it searches the document anew at each
// evaluation. It is null before the row is drawn and after the user has left the list, so it
// serves both as a condition and as the start of a click.
const std::string kNewRow = "d.querySelector('#um-rows tr[data-login=\"t-browser\"]')";

// The page with the users' tab chosen and the list loaded.
std::string UsersShown() {
  return "d.title === 'Configuration \\u2013 Retail Banking' && d.getElementById('tab-users') &&"
         " d.getElementById('tab-users').getAttribute('aria-selected') === 'true' && !d.getElementById('part-users').hidden &&"
         " d.querySelector('#um-rows tr[data-login=\"admin\"]')";
}
std::string ChooseUsers() {
  // Waits for a row as well as the tab, so the click comes after the page's script has filled the
  // list. It opens each list of steps for the configuration page, because every run loads that
  // page afresh.
  return "{what: 'the configuration page', wait: function (d) { return d.getElementById('tab-users') &&"
         " d.querySelector('#um-rows tr[data-login]'); }, act: function (d) { d.getElementById('tab-users').click(); }}";
}

class UserPage : public ::testing::Test {
 protected:
  // GTEST_SKIP returns from SetUp, so without a browser the site is not started here and gtest
  // does not run the test body.
  void SetUp() override {
    if (browser_driver::ChromiumPath().empty()) GTEST_SKIP() << "chromium is not installed";
    StartSite();
  }
};

TEST_F(UserPage, TheAdministratorCreatesChangesAndWithdrawsAUser) {
  Site& s = StartSite();
  AddGroup("RB_BROWSE_A");
  AddRights("RB_BROWSE_A", {"RBSCORECARD"});
  AddGroup("RB_BROWSE_B");
  AddRights("RB_BROWSE_B", {"RBSCORECARD"});
  // Each string is a JavaScript object: "what" labels the step, "wait" is the condition it needs,
  // and "act" is what it then does. The form is first saved with an empty login to bring up the
  // messages at the fields, then filled in and saved again. The last step has no "act", as it just
  // confirms the outcome.
  std::vector<std::string> create = {
      ChooseUsers(),
      "{what: 'the list of retail users', wait: function (d) { return " + UsersShown() +
          " && !d.getElementById('um-new').hidden; }, act: function (d) { d.getElementById('um-new').click(); }}",
      "{what: 'the new user form with the roles', wait: function (d) { return !d.getElementById('um-form').hidden &&"
          " d.querySelector('#um-role option[value=\"RB_BROWSE_A\"]') && d.querySelector('#um-geo option'); },"
          " act: function (d) { d.getElementById('um-login').value = ''; d.getElementById('um-save').click(); }}",
      "{what: 'the messages at the fields', wait: function (d) { return !d.getElementById('um-login-error').hidden &&"
          " d.getElementById('um-login-error').textContent === 'Enter a login ID.' && !d.getElementById('um-role-error').hidden; },"
          " act: function (d) { d.getElementById('um-login').value = 't-browser'; d.getElementById('um-fullname').value = 'Tess Browser';"
          " d.getElementById('um-email').value = 'tess@retail.example'; d.getElementById('um-role').value = 'RB_BROWSE_A';"
          " d.getElementById('um-password').value = 'Browse-pass-1'; d.getElementById('um-save').click(); }}",
      "{what: 'the new user in the list', wait: function (d) { var r = " + kNewRow +
          "; return r && r.cells[3].textContent === 'RB_BROWSE_A' && d.getElementById('um-form').hidden &&"
          " d.getElementById('um-status').textContent.indexOf('Saved the user t-browser') === 0; }}",
  };
  std::string dom = RunDriver("admin", s.adminPassword, "/rud-ev/acl/default", create, 30000);
  // An empty failure means the steps ran to their end. The test stops here otherwise, since the
  // store checks below would only repeat the same failure less clearly.
  ASSERT_EQ(browser_driver::FailureOf(dom), "") << browser_driver::SeenMarkup(dom).substr(0, 6000);
  std::vector<M> made = StoredRows(s, "acl_users", {dalven::Eq("loginid", "t-browser")});
  ASSERT_EQ(made.size(), 1u);
  EXPECT_EQ(GroupsOf(made[0]), (std::vector<std::string>{"RB_BROWSE_A"}));
  EXPECT_EQ(made[0].GetString("fullname"), "Tess Browser");
  // The trail holds one row per field, not one per saved user. The password typed into the form
  // adds no row to the four.
  EXPECT_EQ(StoredRows(s, "acl_useraudittrail", {dalven::Eq("useridchanged", "t-browser"), dalven::Eq("typeofchange", "Add User")})
                .size(),
            4u);  // UserName, FullName, Email, User Role

  // The new person signs in with that password and reaches a retail page.
  const std::string probe = RunDriver(
      "t-browser", "Browse-pass-1", "/rud-ev/siteprobe/page",
      {"{what: 'the probe page', wait: function (d, w) { return w.location.pathname === '/rud-ev/siteprobe/page' &&"
       " d.getElementById('load'); }, act: function (d) { d.getElementById('load').click(); }}",
       "{what: 'its data', wait: function (d) { return d.getElementById('status').textContent === 'Loaded: data'; }}"},
      15000, SignIn::Retail);
  ASSERT_EQ(browser_driver::FailureOf(probe), "") << browser_driver::SeenMarkup(probe).substr(0, 3000);

  // The withdrawal is asked for twice. Declining must leave the row in place and say so before the
  // button is pressed again. At the end the missing row is paired with the status text, because a
  // missing row alone would also match a list that is not drawn yet.
  std::vector<std::string> change = {
      ChooseUsers(),
      "{what: 'the user again', wait: function (d) { return " + UsersShown() + " && " + kNewRow + "; },"
          " act: function (d) { " + kNewRow + ".querySelector('button[aria-label=\"Change user Tess Browser\"]').click(); }}",
      "{what: 'the change form', wait: function (d) { return !d.getElementById('um-form').hidden &&"
          " d.getElementById('um-login').value === 't-browser' && d.getElementById('um-role').value === 'RB_BROWSE_A'; },"
          " act: function (d) { d.getElementById('um-role').value = 'RB_BROWSE_B'; d.getElementById('um-save').click(); }}",
      "{what: 'the changed role', wait: function (d) { var r = " + kNewRow + "; return r && r.cells[3].textContent === 'RB_BROWSE_B'; },"
          " act: function (d) { " + kNewRow + ".querySelector('button[aria-label=\"Withdraw user Tess Browser\"]').click(); }}",
      "{what: 'the confirmation', wait: function (d) { return !d.getElementById('um-confirm').hidden &&"
          " d.getElementById('um-confirm-text').textContent.indexOf('t-browser') >= 0; },"
          " act: function (d) { d.getElementById('um-confirm-no').click(); }}",
      "{what: 'the withdrawal declined', wait: function (d) { return d.getElementById('um-confirm').hidden && " + kNewRow +
          " && d.getElementById('um-status').textContent === 'The user was kept.'; },"
          " act: function (d) { " + kNewRow + ".querySelector('button[aria-label=\"Withdraw user Tess Browser\"]').click(); }}",
      "{what: 'the confirmation again', wait: function (d) { return !d.getElementById('um-confirm').hidden; },"
          " act: function (d) { d.getElementById('um-confirm-yes').click(); }}",
      "{what: 'the user withdrawn', wait: function (d) { return !" + kNewRow +
          " && d.getElementById('um-status').textContent === 'Withdrew t-browser from rud-ev.'; }}",
  };
  dom = RunDriver("admin", s.adminPassword, "/rud-ev/acl/default", change, 30000);
  ASSERT_EQ(browser_driver::FailureOf(dom), "") << browser_driver::SeenMarkup(dom).substr(0, 6000);
  // Read again because the earlier vector is a copy from before the change and the withdrawal.
  made = StoredRows(s, "acl_users", {dalven::Eq("loginid", "t-browser")});
  ASSERT_EQ(made.size(), 1u) << "the account stays";
  EXPECT_TRUE(GroupsOf(made[0]).empty());
  // Exactly one row is expected although the role changed twice, from RB_BROWSE_A to RB_BROWSE_B
  // and then to none: the withdrawal is recorded as "Delete User", not as another update of the
  // role.
  std::vector<M> roleRows = StoredRows(s, "acl_useraudittrail", {dalven::Eq("useridchanged", "t-browser"),
                                                                 dalven::Eq("typeofchange", "Update User"),
                                                                 dalven::Eq("fieldchanged", "User Role")});
  ASSERT_EQ(roleRows.size(), 1u);
  EXPECT_EQ(roleRows[0].GetString("oldvalue"), "RB_BROWSE_A");
  EXPECT_EQ(roleRows[0].GetString("newvalue"), "RB_BROWSE_B");
  // One row for two presses of the withdraw button, so the declined attempt left nothing in the
  // trail.
  EXPECT_EQ(StoredRows(s, "acl_useraudittrail", {dalven::Eq("useridchanged", "t-browser"), dalven::Eq("typeofchange", "Delete User")})
                .size(),
            1u);
}

TEST_F(UserPage, ARoleStoredMeanwhileIsOfferedWithoutAReload) {
  Site& s = StartSite();
  // The data-stayed mark sits on the root element, which a reload would replace, so finding it at
  // the end proves the page is the same one. RB_ADMIN must be offered while RB_BROWSE_NEW is
  // missing, otherwise an empty, still unfilled list would pass. The step then sends the
  // rudev:roles-changed event itself, after the role is stored and before the form is reopened.
  std::vector<std::string> steps = {
      ChooseUsers(),
      "{what: 'the list', wait: function (d) { return " + UsersShown() + "; }, act: function (d) {"
          " d.documentElement.setAttribute('data-stayed', '1'); d.getElementById('um-new').click(); }}",
      "{what: 'the form without the new role', wait: function (d) { return !d.getElementById('um-form').hidden &&"
          " d.querySelector('#um-role option[value=\"RB_ADMIN\"]') && !d.querySelector('#um-role option[value=\"RB_BROWSE_NEW\"]'); },"
          " act: function (d, w) { d.getElementById('um-cancel').click();"
          " w.fetch('/rud-ev/userpageprobe/addrole', {method: 'POST', credentials: 'same-origin'}).then(function () {"
          " d.documentElement.setAttribute('data-role-stored', '1'); }); }}",
      "{what: 'the role stored', wait: function (d) { return d.documentElement.hasAttribute('data-role-stored'); },"
          " act: function (d, w) { d.dispatchEvent(new w.Event('rudev:roles-changed')); d.getElementById('um-new').click(); }}",
      "{what: 'the new role offered on the same page', wait: function (d) { return d.documentElement.hasAttribute('data-stayed') &&"
          " !d.getElementById('um-form').hidden && d.querySelector('#um-role option[value=\"RB_BROWSE_NEW\"]'); }}",
  };
  const std::string dom = RunDriver("admin", s.adminPassword, "/rud-ev/acl/default", steps, 30000);
  ASSERT_EQ(browser_driver::FailureOf(dom), "") << browser_driver::SeenMarkup(dom).substr(0, 6000);
}

// The "Geography" list names the region master's major regions and countries; the chosen one is what the
// account stores.
TEST_F(UserPage, TheGeographyListNamesTheRegionsAndCountriesOfTheRegionMaster) {
  Site& s = StartSite();
  AddGroup("RB_GEO_A");
  AddRights("RB_GEO_A", {"RBSCORECARD"});
  // Beside the seeded master's rows (its "GLOBAL" row is the level "Global" already offers).
  for (const auto& [major, country, code] : std::vector<std::tuple<std::string, std::string, std::string>>{
           {"EUR", "Latvia", "LV"}, {"EUR", "Estonia", "EE"}}) {
    // The region master is read from the application's store (s.app), whereas the users and their
    // trail are in s.acl.
    auto q = s.app->NewQuery()->From("Region")->Insert();
    EXPECT_FALSE(q->Exec(M{{"data", Value(M{{"Major_Region", major}, {"Region", major}, {"Country", country},
                                            {"CountryCode", code}, {"isdeleted", false}})}}));
    q->Close();
  }
  // Flattens the list into one string of group:text pairs, such as
  // ":Global|Regions:AME|Countries:Kenya, AME". An option outside a group has no parent label and
  // so starts with a bare colon.
  const std::string options =
      "Array.prototype.map.call(d.querySelectorAll('#um-geo option'), function (o) {"
      " return (o.parentNode.label || '') + ':' + o.textContent; }).join('|')";
  const std::string row = "d.querySelector('#um-rows tr[data-login=\"t-geo\"]')";
  // The match at position 0 fixes the order: Global, the three regions, then the countries. EUR
  // must appear once there although two inserted rows carry it. The search for GLOBAL is
  // case-sensitive, so "Global" does not trip it. The country is picked by its visible text and
  // set through that option's own value, which keeps the test independent of how values are
  // encoded.
  std::vector<std::string> steps = {
      ChooseUsers(),
      "{what: 'the list', wait: function (d) { return " + UsersShown() + "; }, act: function (d) { d.getElementById('um-new').click(); }}",
      "{what: 'the regions and countries by name', wait: function (d) { var o = " + options + ";"
          " return !d.getElementById('um-form').hidden && o.indexOf(':Global|Regions:AME|Regions:ASIA|Regions:EUR|Countries:') === 0 &&"
          " o.indexOf('|Countries:Estonia, EUR|') > 0 && o.indexOf('|Countries:Latvia, EUR|') > 0 &&"
          " o.indexOf('|Countries:Kenya, AME|') > 0 && o.indexOf('GLOBAL') < 0; },"
          " act: function (d) { var g = d.getElementById('um-geo');"
          " g.value = Array.prototype.filter.call(g.options, function (o) { return o.textContent === 'Latvia, EUR'; })[0].value;"
          " d.getElementById('um-login').value = 't-geo'; d.getElementById('um-fullname').value = 'Gia Geo';"
          " d.getElementById('um-email').value = 'gia@retail.example'; d.getElementById('um-role').value = 'RB_GEO_A';"
          " d.getElementById('um-password').value = 'Geo-pass-12'; d.getElementById('um-save').click(); }}",
      "{what: 'the user with its country', wait: function (d) { var r = " + row +
          "; return r && r.cells[4].textContent === 'Latvia, EUR'; },"
          " act: function (d) { " + row + ".querySelector('button[aria-label=\"Change user Gia Geo\"]').click(); }}",
      "{what: 'the change form on the stored country', wait: function (d) { var g = d.getElementById('um-geo');"
          " return !d.getElementById('um-form').hidden && d.getElementById('um-login').value === 't-geo' &&"
          " g.options[g.selectedIndex].textContent === 'Latvia, EUR'; }}",
  };
  const std::string dom = RunDriver("admin", s.adminPassword, "/rud-ev/acl/default", steps, 30000);
  ASSERT_EQ(browser_driver::FailureOf(dom), "") << browser_driver::SeenMarkup(dom).substr(0, 6000);
  std::vector<M> made = StoredRows(s, "acl_users", {dalven::Eq("loginid", "t-geo")});
  ASSERT_EQ(made.size(), 1u);
  // The single choice "Latvia, EUR" is stored as three fields. The code LV does not appear in the
  // option's text; it matches the CountryCode of the row inserted above.
  EXPECT_EQ(made[0].GetString("country"), "Latvia");
  EXPECT_EQ(made[0].GetString("countrycode"), "LV");
  EXPECT_EQ(made[0].GetString("region"), "EUR");
}

}  // namespace
}  // namespace rudev_site
