// rud-ev's role management through the whole site in headless Chromium. The seeded administrator opens
// the user form, creates a role with rights on two menu items in the role section, finds it offered in
// the still open user form (no reload) and gives it to a new person; the role is then listed as held,
// and the exported workbook downloads and opens. The stored rights rows hold the ticked flags, and the
// person's top menu shows the two items, whose pages open.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "browser_driver/browser_driver.h"
#include "dalven/filter.h"
#include "dalven/query.h"
#include "rudev_site/site_fixture.h"
#include "toolkit/m.h"
#include "workbook_check/workbook_check.h"

namespace rudev_site {
namespace {

using toolkit::M;
using toolkit::Value;

// Builds a JavaScript expression for one checkbox of the rights table, picked by menu item, scope
// and right. The page's attributes spell scope and right with a capital ("Global", "Read"), while
// the stored rows read by Flag use lower case ("global", "read"). The expression gives null when
// the box is absent, so a wait condition can test it directly, but an act may set .checked only
// once the row is there.
std::string RoleBox(const std::string& access, const std::string& scope, const std::string& right) {
  return "d.querySelector('#rm-rights-rows tr[data-access=\"" + access + "\"] input[data-scope=\"" + scope +
         "\"][data-right=\"" + right + "\"]')";
}
// Expression for a role's row in the list, null until the role is listed; the steps therefore test
// it before calling getAttribute on it. The quotes around the id are needed because the role's id
// holds a space.
std::string RoleListRow(const std::string& id) { return "d.querySelector('#rm-rows tr[data-id=\"" + id + "\"]')"; }

// Reads the role's rights rows straight from the store, so the check does not rest on what the
// page displays. A failed query gives an empty vector instead of an error; the caller notices
// because its count of ticked flags then stays at 0.
std::vector<M> RoleRowsOf(Site& s, const std::string& roleID) {
  auto q = s.acl->NewQuery()->From("acl_accessibility")->Where({dalven::Eq("roleid", roleID)});
  std::vector<M> rows;
  auto [cur, err] = q->Cursor();
  if (!err && cur) cur->Fetch(&rows, 0, true);
  q->Close();
  return rows;
}

// Reads one nested flag, such as row["country"]["upload"]. A scope that is missing or is not a map
// counts as not ticked.
bool Flag(const M& row, const char* scope, const char* right) {
  const Value v = row.Get(scope);
  return v.IsMap() && v.AsM().Get(right).Bool();
}

class RolePage : public ::testing::Test {
 protected:
  // The skip returns from SetUp at once, so without a browser the site is not started here and the
  // test body does not run.
  void SetUp() override {
    if (browser_driver::ChromiumPath().empty()) GTEST_SKIP() << "chromium is not installed";
    StartSite();
  }
};

// Two browser runs in a fixed order: the administrator's run stores the role and the person, and
// the second run signs in as that person. The store is checked in between, so a failure there
// points to saving and not to the menu.
TEST_F(RolePage, TheAdministratorCreatesARoleGivesItAndItsHolderSeesItsPages) {
  Site& s = StartSite();
  // The id as stored, not as typed: the form is given "browse role", and the list, the user form
  // and the store are all expected to hold it in upper case behind "RB_".
  const std::string role = "RB_BROWSE ROLE";
  const std::string upload = "RBMETRICUPLOAD", filter = "RBPORTFOLIOFILTER";
  // Each act relies on what its own wait has established. The data-stayed mark is set on the
  // page's root element, so a reload would lose it and the later step that looks for it would
  // fail. The workbook's fetch is asynchronous, hence the last step, which waits for data-got
  // before the run ends.
  std::vector<std::string> steps = {
      "{what: 'the users tab', wait: function (d) { return d.title === 'Configuration \\u2013 Retail Banking' &&"
          " d.getElementById('tab-users') && d.querySelector('#um-rows tr[data-login]'); },"
          " act: function (d) { d.getElementById('tab-users').click(); d.getElementById('um-new').click(); }}",
      "{what: 'the user form without the new role', wait: function (d) { return !d.getElementById('um-form').hidden &&"
          " d.querySelector('#um-role option[value=\"RB_ADMIN\"]') && !d.querySelector('#um-role option[value=\"" + role + "\"]'); },"
          " act: function (d) { d.documentElement.setAttribute('data-stayed', '1'); d.getElementById('tab-roles').click(); }}",
      "{what: 'the role list', wait: function (d) { return !d.getElementById('part-roles').hidden &&"
          " d.querySelector('#rm-rows tr[data-id]') && !d.getElementById('rm-new').hidden; },"
          " act: function (d) { d.getElementById('rm-new').click(); }}",
      "{what: 'the new role form over the menu items', wait: function (d) { return !d.getElementById('rm-form').hidden && " +
          RoleBox(upload, "Global", "Read") + " && " + RoleBox(filter, "Region", "Read") +
          " && d.querySelector('#rm-rights-rows tr[data-access=\"" + upload + "\"] th').textContent === 'Metric upload'; },"
          " act: function (d) { d.getElementById('rm-id').value = 'browse role'; d.getElementById('rm-title-input').value = 'Browse role';"
          " " + RoleBox(upload, "Global", "Read") + ".checked = true; " + RoleBox(upload, "Country", "Upload") + ".checked = true;"
          " " + RoleBox(filter, "Region", "Read") + ".checked = true; d.getElementById('rm-save').click(); }}",
      "{what: 'the saved role in the list', wait: function (d) { return " + RoleListRow(role) + " && d.getElementById('rm-form').hidden &&"
          " d.getElementById('rm-status').textContent.indexOf('Saved the role \\u201cBrowse role\\u201d') === 0 &&"
          " " + RoleListRow(role) + ".getAttribute('data-in-use') === 'false'; },"
          " act: function (d) { d.getElementById('tab-users').click(); }}",
      "{what: 'the new role offered in the open user form', wait: function (d) { return d.documentElement.hasAttribute('data-stayed') &&"
          " !d.getElementById('um-form').hidden && d.querySelector('#um-role option[value=\"" + role + "\"]'); },"
          " act: function (d) { d.getElementById('um-login').value = 't-roleholder'; d.getElementById('um-fullname').value = 'Rolf Holder';"
          " d.getElementById('um-email').value = 'rolf@retail.example'; d.getElementById('um-role').value = '" + role + "';"
          " d.getElementById('um-password').value = 'Holder-pass-1'; d.getElementById('um-save').click(); }}",
      "{what: 'the user saved', wait: function (d) { return d.querySelector('#um-rows tr[data-login=\"t-roleholder\"]') &&"
          " d.getElementById('um-form').hidden; },"
          " act: function (d) { d.getElementById('tab-roles').click(); d.getElementById('rm-refresh').click(); }}",
      "{what: 'the role listed as held', wait: function (d) { var r = " + RoleListRow(role) + "; return r &&"
          " r.getAttribute('data-in-use') === 'true' && r.cells[3].textContent === 'Yes'; },"
          " act: function (d) { d.getElementById('rm-export').click(); }}",
      "{what: 'the workbook offered', wait: function (d) { return !d.getElementById('rm-download').hidden; },"
          " act: function (d, w) { var a = d.getElementById('rm-download-link'); var top = w.parent.document.body;"
          " top.setAttribute('data-file', a.textContent); top.setAttribute('data-href', a.getAttribute('href'));"
          " w.fetch(a.href, { credentials: 'same-origin' }).then(function (r) { return r.arrayBuffer().then(function (b) {"
          "   var u = new Uint8Array(b); top.setAttribute('data-got', r.status + ' ' + String.fromCharCode(u[0], u[1])); }); }); }}",
      "{what: 'the workbook received', wait: function (d, w) { return w.parent.document.body.hasAttribute('data-got'); }}",
  };
  std::string dom = RunDriver("admin", s.adminPassword, "/rud-ev/acl/default", steps, 40000);
  // Must come first and end the test: the attributes read below are set by the steps, so after a
  // failed step their checks would only hide the real cause.
  ASSERT_EQ(browser_driver::FailureOf(dom), "") << browser_driver::SeenMarkup(dom).substr(0, 6000);
  // The HTTP status and the first two bytes of the body. An xlsx file is a zip archive and begins
  // with "PK", so an HTML page answered with status 200 would not pass.
  EXPECT_EQ(browser_driver::BodyAttribute(dom, "data-got"), "200 PK");
  const std::string file = browser_driver::BodyAttribute(dom, "data-file");
  // rfind from position 0 is a prefix test; the rest of the name is left open. The name is used
  // below to find the file on disk.
  ASSERT_EQ(file.rfind("Role Metrics Report ", 0), 0u) << file;
  EXPECT_EQ(browser_driver::BodyAttribute(dom, "data-href").rfind("/rud-ev/static/download/", 0), 0u);

  // The stored rows hold the ticked flags, and only those.
  std::vector<M> rows = RoleRowsOf(s, role);
  int ticked = 0;
  for (const M& row : rows) {
    // Looks at 24 flags a row, three scopes by eight rights, each adding 0 or 1.
    for (const char* scope : {"global", "region", "country"})
      for (const char* right : {"create", "read", "update", "delete", "owned", "curtain", "upload", "masked"})
        ticked += Flag(row, scope, right);
    if (row.GetString("accessid") == upload) {
      EXPECT_TRUE(Flag(row, "global", "read"));
      EXPECT_TRUE(Flag(row, "country", "upload"));
      // No step ticks allowstatus itself; it is expected to be true on a row with a ticked right
      // and false on the others.
      EXPECT_TRUE(row.Get("allowstatus").Bool());
    } else if (row.GetString("accessid") == filter) {
      EXPECT_TRUE(Flag(row, "region", "read"));
      EXPECT_TRUE(row.Get("allowstatus").Bool());
    } else {
      EXPECT_FALSE(row.Get("allowstatus").Bool()) << row.GetString("accessid");
    }
  }
  // Global read and country upload on one item plus region read on the other: 2 + 1 = 3. This also
  // catches a missing row, whose checks in the loop would simply never run; without the upload row
  // the count would be 1.
  EXPECT_EQ(ticked, 3);
  // Without openpyxl only this part is left out, and the holder's run below still takes place.
  if (workbook_check::OpenpyxlMissing().empty()) {
    // Opens the file in the site's download folder under the name the link showed, not the bytes
    // the browser fetched.
    auto sheets = workbook_check::ReadWorkbook(s.rudev->DownloadPath + "/" + file);
    ASSERT_EQ(sheets.size(), 1u);
    EXPECT_EQ(sheets[0].At("A1"), "Application:PXQ RB");
  }

  // The holder's top menu shows the two items, and their pages open.
  std::vector<std::string> holder = {
      "{what: 'the top menu with the role\\'s items', wait: function (d) { var m = d.getElementById('top-menu');"
          " return m && m.hasAttribute('data-loaded') && d.querySelector('#top-menu a[data-menu-id=" + upload + "]') &&"
          " d.querySelector('#top-menu a[data-menu-id=" + filter + "]') && !d.querySelector('#top-menu a[data-menu-id=RBCONFIGUSER]'); },"
          " act: function (d) { d.querySelector('#top-menu a[data-menu-id=" + filter + "]').click(); }}",
      "{what: 'the portfolio filter page', wait: function (d, w) { return w.location.pathname === '/rud-ev/businessconfig/default' &&"
          " d.title === 'Portfolio Filter \\u2013 Retail Banking' && d.getElementById('top-menu') &&"
          " d.getElementById('top-menu').hasAttribute('data-loaded') && d.querySelector('#top-menu a[data-menu-id=" + upload + "]'); },"
          " act: function (d) { d.querySelector('#top-menu a[data-menu-id=" + upload + "]').click(); }}",
      "{what: 'the metric upload page', wait: function (d, w) { return w.location.pathname === '/rud-ev/metricupload/default' &&"
          " d.title === 'Metric Upload \\u2013 Retail Banking'; }}",
  };
  // Login and password must match those typed into the user form above. The run starts on the
  // metric upload page and goes to the portfolio filter page first, so the final step proves that
  // the menu link leads back there.
  dom = RunDriver("t-roleholder", "Holder-pass-1", "/rud-ev/metricupload/default", holder, 30000, SignIn::Retail);
  ASSERT_EQ(browser_driver::FailureOf(dom), "") << browser_driver::SeenMarkup(dom).substr(0, 6000);
}

}  // namespace
}  // namespace rudev_site
