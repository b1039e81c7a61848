// web-cb's role and user management in a real browser: the seeded administrator opens the roles of the
// configuration page, creates a role with two rights, opens it again and sees the rights as saved,
// exports the role workbook and receives the file, and is refused, with the message shown, when removing
// a role that a user holds; and gives a new person a web-cb role with a password in the user view, with
// which that person then signs in on web-cb's login page.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "browser_driver/browser_driver.h"
#include "webcb_site/site_fixture.h"

namespace {

// The frame shows the configuration page with its title, after the menu at the side was written.
const std::string kConfigShown =
    "w.location.pathname === '/web-cb/acl/default' && d.title === 'PXQ \\u2013 Configuration' && "
    "d.getElementById('sidebar-menu') && d.getElementById('sidebar-menu').hasAttribute('data-loaded')";

// Gives a JavaScript expression for one box of the rights table, found by the row's access, the
// scope and the right. Box("CONFIGUSER", "Global", "Read") is the Read box for Global in the row
// CONFIGUSER. The expression is null while the row is not there, so it can serve as a condition in
// a wait; an act that sets checked needs a wait for the same box before it.
std::string Box(const std::string& access, const std::string& scope, const std::string& right) {
  return "d.querySelector('#rm-rights-rows tr[data-access=\"" + access + "\"] input[data-scope=\"" + scope +
         "\"][data-right=\"" + right + "\"]')";
}

// Gives the expression for a role's row in the list, null while the role is not listed. The id is
// the full one, with CB_ before it. The acts also start from this row to find its buttons, so that
// they do not press those of another role.
std::string RoleRow(const std::string& id) { return "d.querySelector('#rm-rows tr[data-id=\"" + id + "\"]')"; }

// The tests here build their steps from JavaScript expressions kept in strings, which are joined
// into the conditions and the acts. Both sign in as the seeded administrator and work on the roles
// tab; the first changes boxes without saving them, while the second saves a role and then follows
// it through the list, the form and the export.
class RolePageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (browser_driver::ChromiumPath().empty()) GTEST_SKIP() << "chromium is not installed";
    webcb_site::StartSite();
  }
};

// The configuration's tabs each have an address, which the menu's entries open; one page is one entry
// of the menu; the role form's presets and a row's all and none set the boxes they say.
TEST_F(RolePageTest, TheMenuOpensEachConfigurationTabAndTheRoleFormsPresetsSetTheirRights) {
  webcb_site::Site& site = webcb_site::StartSite();
  // A list of nodes has no method every, so slice makes an array of it. The expression is
  // evaluated anew in each step and therefore sees the boxes as they are then.
  const std::string all = "Array.prototype.slice.call(d.querySelectorAll('#rm-rights-rows input[type=checkbox]'))";
  // The boxes of the row CONFIGUSER alone, to tell the buttons of one row from the presets, which
  // act on the whole table.
  const std::string row = "Array.prototype.slice.call(d.querySelectorAll('#rm-rights-rows tr[data-access=\"CONFIGUSER\"] input'))";
  // Each box must be checked exactly when its right is AllowStatus or Read, so a checked Create
  // fails as much as an unchecked Read. For an empty list every gives true; the step before has
  // waited for a box of the table, which rules that out.
  const std::string onlyRead = all + ".every(function (b) { var r = b.getAttribute('data-right');"
                               " return b.checked === (r === 'AllowStatus' || r === 'Read'); })";
  // Each step changes the boxes from the state the step before has proved. After the preset for
  // reading, the row CONFIGUSER gets every right, and the unchecked Create box of CONFIGROLE shows
  // that the other row was left alone. After the row is cleared, the Read box of CONFIGROLE must
  // still be checked from the preset. The length of 22 keeps the check of the full row from
  // passing on an empty list. The form is cancelled at the end, so no role is stored.
  std::vector<std::string> steps = {
      "{what: 'the roles tab at its address, its menu entry marked', wait: function (d, w) { return " + kConfigShown +
          " && w.location.hash === '#roles' && d.getElementById('tab-roles').getAttribute('aria-selected') === 'true'"
          " && !d.getElementById('part-roles').hidden && d.getElementById('part-menus').hidden"
          " && d.querySelector('#sidebar-menu a[href=\"/web-cb/acl/default#roles\"][aria-current=page]')"
          " && d.querySelectorAll('#sidebar-menu a[href=\"/web-cb/countryanalysis/default\"]').length === 1; },"
          " act: function (d) { d.querySelector('#sidebar-menu a[href=\"/web-cb/acl/default#users\"]').click(); }}",
      "{what: 'the users tab from its menu entry', wait: function (d, w) { return w.location.hash === '#users' &&"
          " d.getElementById('tab-users').getAttribute('aria-selected') === 'true' && !d.getElementById('part-users').hidden &&"
          " d.getElementById('part-roles').hidden &&"
          " d.querySelector('#sidebar-menu a[href=\"/web-cb/acl/default#users\"][aria-current=page]'); },"
          " act: function (d) { d.getElementById('tab-roles').click(); }}",
      "{what: 'the roles tab again, the address following', wait: function (d, w) { return w.location.hash === '#roles' &&"
          " !d.getElementById('part-roles').hidden && !d.getElementById('rm-new').hidden; },"
          " act: function (d) { d.getElementById('rm-new').click(); }}",
      "{what: 'the new role form', wait: function (d) { return !d.getElementById('rm-form').hidden && " + Box("CONFIGUSER", "Global", "Read") +
          " && d.querySelector('#rm-rights-rows tr[data-access=\"CONFIGUSER\"] th').textContent === 'User management'; },"
          " act: function (d) { d.getElementById('rm-preset-read').click(); }}",
      "{what: 'every page open and read, nothing else', wait: function (d) { return " + onlyRead + "; },"
          " act: function (d) { d.querySelector('#rm-rights-rows tr[data-access=\"CONFIGUSER\"] button[aria-label^=\"Every right\"]').click(); }}",
      "{what: 'one row with every right', wait: function (d) { return " + row + ".length === 22 && " + row +
          ".every(function (b) { return b.checked; }) && " + Box("CONFIGROLE", "Region", "Create") + ".checked === false; },"
          " act: function (d) { d.querySelector('#rm-rights-rows tr[data-access=\"CONFIGUSER\"] button[aria-label^=\"No right\"]').click(); }}",
      "{what: 'the row without rights', wait: function (d) { return " + row + ".every(function (b) { return !b.checked; }) && " +
          Box("CONFIGROLE", "Global", "Read") + ".checked; },"
          " act: function (d) { d.getElementById('rm-preset-admin').click(); }}",
      "{what: 'every right of every page', wait: function (d) { return " + all + ".every(function (b) { return b.checked; }); },"
          " act: function (d) { d.getElementById('rm-preset-none').click(); }}",
      "{what: 'no right at all', wait: function (d) { return " + all + ".every(function (b) { return !b.checked; }); },"
          " act: function (d) { d.getElementById('rm-cancel').click(); }}",
  };
  // The address ends in #roles, so the first step proves that the tab opens from the address
  // alone, without a click.
  std::string dom = webcb_site::RunDriver("admin", site.adminPassword, "/web-cb/acl/default#roles", steps, 30000);
  ASSERT_EQ(browser_driver::FailureOf(dom), "") << browser_driver::SeenMarkup(dom).substr(0, 6000);
}

TEST_F(RolePageTest, TheAdministratorKeepsARoleExportsTheWorkbookAndCannotRemoveAHeldRole) {
  webcb_site::Site& site = webcb_site::StartSite();
  ASSERT_FALSE(site.adminPassword.empty());
  // The role and its holder are stored before the browser starts, since the page must list the
  // role and refuse to remove it for as long as a user has it.
  webcb_site::AddGroup("CB_HELDROLE", "Held role");
  webcb_site::AddUser("roleholder", "H0lder-pass", {"CB_HELDROLE"});
  // Counts the checked boxes in the whole table. Compared with 2 after the role is opened again,
  // it shows that the two rights were kept and that no other was added.
  const std::string checkedBoxes = "Array.prototype.filter.call(d.querySelectorAll('#rm-rights-rows input[data-scope]'),"
                                   " function (b) { return b.checked; }).length";
  // The id typed as browserrole is listed as CB_BROWSERROLE and shown in the form as BROWSERROLE,
  // read-only, so the steps use all three spellings. The file is fetched by script, which ends
  // later than the act; its result is therefore written to the body of the outer page, and the
  // next step waits for it there. Before the removal, confirm is replaced by a function that says
  // yes, as nobody is there to answer the dialog.
  std::vector<std::string> steps = {
      "{what: 'the roles tab', wait: function (d, w) { return " + kConfigShown + " && d.getElementById('tab-roles'); },"
          " act: function (d) { d.getElementById('tab-roles').click(); }}",
      "{what: 'the role list', wait: function (d) { return !d.getElementById('part-roles').hidden && " + RoleRow("CB_HELDROLE") +
          " && !d.getElementById('rm-new').hidden; }, act: function (d) { d.getElementById('rm-new').click(); }}",
      "{what: 'the new role form over the menu items', wait: function (d) { return !d.getElementById('rm-form').hidden && " +
          Box("CONFIGUSER", "Global", "Read") + " && " + Box("CONFIGROLE", "Country", "Update") + "; },"
          " act: function (d) { d.getElementById('rm-id').value = 'browserrole';"
          " d.getElementById('rm-title-input').value = 'Browser role';"
          " " + Box("CONFIGUSER", "Global", "Read") + ".checked = true; " + Box("CONFIGROLE", "Country", "Update") + ".checked = true;"
          " d.getElementById('rm-save').click(); }}",
      "{what: 'the saved role in the list', wait: function (d) { return " + RoleRow("CB_BROWSERROLE") + " && d.getElementById('rm-form').hidden"
          " && d.getElementById('rm-status').textContent.indexOf('Saved the role \\u201cBrowser role\\u201d') === 0; },"
          " act: function (d) { " + RoleRow("CB_BROWSERROLE") + ".querySelector('button[aria-label=\"Change role Browser role\"]').click(); }}",
      "{what: 'the role opened again with its two rights', wait: function (d) { return !d.getElementById('rm-form').hidden"
          " && d.getElementById('rm-id').readOnly && d.getElementById('rm-id').value === 'BROWSERROLE'"
          " && d.getElementById('rm-title-input').value === 'Browser role'"
          " && " + Box("CONFIGUSER", "Global", "Read") + ".checked && " + Box("CONFIGROLE", "Country", "Update") + ".checked"
          " && " + checkedBoxes + " === 2; },"
          " act: function (d) { d.getElementById('rm-cancel').click(); d.getElementById('rm-export').click(); }}",
      "{what: 'the workbook offered', wait: function (d) { return !d.getElementById('rm-download').hidden; },"
          " act: function (d, w) { var a = d.getElementById('rm-download-link');"
          " var top = w.parent.document.body; top.setAttribute('data-file', a.textContent);"
          " w.fetch(a.href, { credentials: 'same-origin' }).then(function (r) { return r.arrayBuffer().then(function (b) {"
          "   var u = new Uint8Array(b); top.setAttribute('data-got', r.status + ' ' + String.fromCharCode(u[0], u[1]) + ' ' + u.length); }); }); }}",
      "{what: 'the workbook received', wait: function (d, w) { return w.parent.document.body.hasAttribute('data-got'); },"
          " act: function (d, w) { w.confirm = function () { return true; };"
          " " + RoleRow("CB_HELDROLE") + ".querySelector('button[aria-label=\"Remove role Held role\"]').click(); }}",
      "{what: 'the refused removal', wait: function (d) { var s = d.getElementById('rm-status');"
          " return !s.hidden && s.textContent.indexOf('held by users') >= 0 && " + RoleRow("CB_HELDROLE") + "; }}",
  };
  // The text returned includes the outer page, on whose body the steps have left data-file and
  // data-got.
  std::string dom = webcb_site::RunDriver("admin", site.adminPassword, "/web-cb/acl/default", steps, 30000);
  ASSERT_EQ(browser_driver::FailureOf(dom), "") << browser_driver::SeenMarkup(dom).substr(0, 6000);
  // Only the beginning of the file's name is compared, up to the space, and what follows it is
  // left open.
  EXPECT_NE(dom.find("data-file=\"Role Metrics Report "), std::string::npos);
  // The attribute is put together from the status, the first two bytes as letters and the length.
  // A file of 8192 bytes received with status 200 gives "200 PK 8192". PK are the first letters of
  // a zip file, which is what an xlsx workbook is, so an error page sent with status 200 would not
  // pass.
  const size_t got = dom.find("data-got=\"200 PK ");
  EXPECT_NE(got, std::string::npos) << "the workbook arrives as a zip file";
}

// The test runs the browser twice with different logins, first as the administrator who creates
// the person and then as that person. What the second run needs, the login, the password and the
// role, comes only from the form filled in the first.
class UserPageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (browser_driver::ChromiumPath().empty()) GTEST_SKIP() << "chromium is not installed";
    webcb_site::StartSite();
  }
};

TEST_F(UserPageTest, TheAdministratorGivesANewPersonARoleWithAPasswordAndThePersonSignsIn) {
  webcb_site::Site& site = webcb_site::StartSite();
  ASSERT_FALSE(site.adminPassword.empty());
  // The form chooses the role by its id, and the list shows its title, so the last step looks for
  // "Browser users" in the row.
  webcb_site::AddGroup("CB_BROWSERUSER", "Browser users");
  // The row is found by the login, so users that other tests have stored do not matter.
  const std::string row = "d.querySelector('#um-rows tr[data-login=\"browserperson\"]')";
  // A row with data-message does not count as a user, so the list is taken as read only when
  // another row is there. The form is filled only once the option of the new role exists, because
  // a select given a value that none of its options has ends up with nothing selected. Finally the
  // form must be closed, the status must report the saving and the fourth cell must show the
  // role's title.
  std::vector<std::string> steps = {
      "{what: 'the users tab', wait: function (d, w) { return " + kConfigShown + " && d.getElementById('tab-users'); },"
          " act: function (d) { d.getElementById('tab-users').click(); }}",
      "{what: 'the user list', wait: function (d) { return !d.getElementById('part-users').hidden"
          " && d.querySelector('#um-rows tr:not([data-message])') && !d.getElementById('um-new').hidden; },"
          " act: function (d) { d.getElementById('um-new').click(); }}",
      "{what: 'the new user form with the roles', wait: function (d) { return !d.getElementById('um-form').hidden"
          " && d.querySelector('#um-role option[value=\"CB_BROWSERUSER\"]'); },"
          " act: function (d) { d.getElementById('um-login').value = 'browserperson';"
          " d.getElementById('um-fullname').value = 'Browser Person';"
          " d.getElementById('um-email').value = 'browser.person@bank.example';"
          " d.getElementById('um-role').value = 'CB_BROWSERUSER';"
          " d.getElementById('um-password').value = 'Br0wser-pass'; d.getElementById('um-save').click(); }}",
      "{what: 'the new user in the list', wait: function (d) { var s = d.getElementById('um-status');"
          " return " + row + " && d.getElementById('um-form').hidden && s.textContent.indexOf('Saved the user') === 0"
          " && " + row + ".cells[3].textContent === 'Browser users'; }}",
  };
  std::string dom = webcb_site::RunDriver("admin", site.adminPassword, "/web-cb/acl/default", steps, 30000);
  // An ASSERT, since the second run would make no sense without the stored user.
  ASSERT_EQ(browser_driver::FailureOf(dom), "") << browser_driver::SeenMarkup(dom).substr(0, 6000);

  // The new person signs in with the password given and reaches a page behind the session gate.
  std::vector<std::string> signedIn = {
      "{what: 'the configuration page of the new person', wait: function (d, w) { return " + kConfigShown +
          " && !d.getElementById('configuration-empty').hidden; }}",
  };
  // The role was added with an id and a title only, and the page is expected to show
  // configuration-empty to its holder. Reaching the page with its menu loaded proves that the
  // sign-in worked.
  dom = webcb_site::RunDriver("browserperson", "Br0wser-pass", "/web-cb/acl/default", signedIn, 30000);
  EXPECT_EQ(browser_driver::FailureOf(dom), "") << browser_driver::SeenMarkup(dom).substr(0, 6000);
}

}  // namespace
