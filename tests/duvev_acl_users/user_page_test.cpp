// The user section of the access page in headless Chromium: an application administrator signs in
// through the portal, creates a user with a role and a password and downloads the exported user list,
// and the new user then signs in through the portal's login form with that password.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "apps/duv-ev/helper/string_cipher.h"
#include "browser_driver/browser_driver.h"
#include "dalven/cursor.h"
#include "dalven/filter.h"
#include "dalven/query.h"
#include "duvev_site/site_fixture.h"
#include "toolkit/m.h"

namespace {

using toolkit::List;
using toolkit::M;
using toolkit::Value;

// Prepares an administrator, a role and a clean slate in the site's store, then lets a real
// browser work through the page in scripted steps. SetUp leaves the page's address, with its
// encoded key, in path_, and the test hands it to the driver. What the browser did is then read
// back from the store through Rows, and a second browser run uses the account that the first one
// created. TearDown removes that account and the viewer role.
const std::string kApp = "5a1b0000000000000000ac25";
// Built from kApp when the program starts; constants in one source file are initialised from top
// to bottom, so kApp has to stay above the two role ids.
const std::string kAdminRole = "SS_APP_" + kApp + "_ADMIN";
const std::string kViewRole = "SS_APP_" + kApp + "_ACL2VIEW";

std::vector<M> Rows(const dalven::ConnectionPtr& conn, const std::string& table, const dalven::FilterPtr& where) {
  std::vector<M> rows;
  auto q = conn->NewQuery()->From(table)->Where(where);
  // A query that fails gives an empty list, so a caller sees it as no rows and its size check
  // fails.
  auto [cur, err] = q->Cursor();
  if (!err && cur) cur->Fetch(&rows, 0, true);
  q->Close();
  return rows;
}

void Remove(const dalven::ConnectionPtr& conn, const std::string& table, const dalven::FilterPtr& where) {
  auto q = conn->NewQuery()->From(table)->Where(where)->Delete();
  // The result of Exec is not looked at, so clearing something that was never stored does not fail
  // the test.
  q->Exec(M());
  q->Close();
}

class UserPageInBrowser : public ::testing::Test {
 protected:
  void SetUp() override {
    // GTEST_SKIP leaves SetUp and the test body is not run, but TearDown still is, which is why it
    // makes the same check before touching the site.
    if (browser_driver::ChromiumPath().empty()) GTEST_SKIP() << "chromium is not installed";
    auto& site = duvev_site::StartSite();
    duvev_site::AddGroup(kAdminRole, "Administrator", true);
    duvev_site::AddUser("acl2admin", "Acl2-admin-pass", {kAdminRole}, "Ada Admin");
    // An earlier run that broke off may have left the role behind; it is removed so that the
    // insert starts from nothing.
    Remove(site.acl, "acl_groups", dalven::Eq("_id", kViewRole));
    auto q = site.acl->NewQuery()->From("acl_groups")->Insert();
    auto err = q->Exec(M{{"data", Value(M{{"_id", kViewRole}, {"id", kViewRole}, {"title", "Browser viewers"},
                                           {"enable", true}, {"ispartofadmin", false},
                                           {"applications", Value(List{Value("duv-ev#" + kApp)})}})}});
    // The query is closed before the error is checked, because a failing ASSERT returns at once
    // and would skip the close.
    q->Close();
    ASSERT_FALSE(err) << err.Text();
    Remove(site.acl, "acl_users", dalven::Eq("loginid", "acl2newuser"));
    // The key in the address is the application id followed by "#acl", encoded; it tells the page
    // which application's users to show.
    auto [key, kerr] = duvev::helper::Encode(kApp + "#acl");
    ASSERT_FALSE(kerr);
    path_ = "/duv-ev/acl/default?key=" + key;
  }
  void TearDown() override {
    if (browser_driver::ChromiumPath().empty()) return;
    auto& site = duvev_site::StartSite();
    Remove(site.acl, "acl_users", dalven::Eq("loginid", "acl2newuser"));
    Remove(site.acl, "acl_groups", dalven::Eq("_id", kViewRole));
  }
  std::string path_;
};

TEST_F(UserPageInBrowser, CreatesAUserWhoThenSignsIn) {
  // Each step names what it waits for, and its act relies on that state. The first waits for the
  // viewer role's option, since a select cannot take a value it does not offer. The download is
  // fetched inside the page with the session's cookies; w.__download is the number 0 until the
  // response arrives and text afterwards, so the last step can tell waiting from done.
  std::string dom = duvev_site::RunDriver(
      "acl2admin", "Acl2-admin-pass", path_,
      {"{what: 'the user section with its roles', wait: function (d) { var s = d.getElementById('um-section');"
       " return s && s.getAttribute('data-loaded') === '1'"
       " && d.querySelector('#um-role option[value=\"" + kViewRole + "\"]'); },"
       " act: function (d) { d.getElementById('um-new').click(); }}",
       "{what: 'the new user form', wait: function (d) { return !d.getElementById('um-form').hidden; },"
       " act: function (d) { d.getElementById('um-loginid').value = 'acl2newuser';"
       " d.getElementById('um-firstname').value = ' Nora ';"
       " d.getElementById('um-lastname').value = 'Newman';"
       " d.getElementById('um-fullname').value = 'Nora Newman';"
       " d.getElementById('um-password').value = 'Fresh-pass-25';"
       " d.getElementById('um-role').value = '" + kViewRole + "';"
       " d.getElementById('um-save').click(); }}",
       "{what: 'the user listed', wait: function (d) { var rows = d.querySelectorAll('#um-rows tr');"
       " for (var i = 0; i < rows.length; i++) if (rows[i].textContent.indexOf('acl2newuser') >= 0"
       " && rows[i].textContent.indexOf('Browser viewers') >= 0) return true; return false; },"
       " act: function (d) { d.getElementById('um-export').click(); }}",
       "{what: 'the link to the exported user list', wait: function (d) { var a = d.getElementById('um-download');"
       " return !a.hidden && a.textContent.indexOf('User Management Users Report') >= 0; },"
       " act: function (d, w) { w.__download = 0; fetch(d.getElementById('um-download').href, {credentials: 'same-origin'})"
       ".then(function (r) { w.__download = r.status + ' ' + (r.headers.get('Content-Disposition') || '')"
       " + ' ' + (r.headers.get('Content-Type') || ''); }); }}",
       "{what: 'the workbook downloaded', wait: function (d, w) { return typeof w.__download === 'string'"
       " && w.__download.indexOf('200 attachment') === 0; }}"},
      20000);
  // An empty failure text means that every step was reached; otherwise the start of the page's
  // markup is printed to show where it stopped.
  ASSERT_EQ(browser_driver::FailureOf(dom), "") << browser_driver::SeenMarkup(dom).substr(0, 4000);

  auto& site = duvev_site::StartSite();
  auto users = Rows(site.acl, "acl_users", dalven::Eq("loginid", "acl2newuser"));
  ASSERT_EQ(users.size(), 1u);
  // The form was given ' Nora ' with spaces around it, so this checks that the name is trimmed
  // before it is stored.
  EXPECT_EQ(users[0].GetString("firstname"), "Nora");
  EXPECT_EQ(users[0].GetString("_id").size(), 32u);
  ASSERT_EQ(users[0].Get("groups").Len(), 1u);
  EXPECT_EQ(users[0].Get("groups").Items()[0].Str(), kViewRole);
  // The stored value must not contain the password as it was typed.
  EXPECT_EQ(users[0].GetString("password").find("Fresh-pass-25"), std::string::npos);

  // This run depends on the account created above and shows that the stored password really works
  // at the login form.
  std::string second = duvev_site::RunDriver(
      "acl2newuser", "Fresh-pass-25", "/main/dashboard/index",
      {"{what: 'the new user signed in', wait: function (d, w) { return w.location.pathname === '/main/dashboard/index'"
       " && d.getElementById('current-user') && d.getElementById('current-user').textContent; }}"},
      20000);
  EXPECT_EQ(browser_driver::FailureOf(second), "") << browser_driver::SeenMarkup(second).substr(0, 3000);
  // The counterpart with a wrong password: no steps are given, and the failure must be about
  // signing in, so the success above was not a login that accepts anything.
  std::string wrong = duvev_site::RunDriver("acl2newuser", "not-the-password", "/main/dashboard/index", {}, 3000);
  EXPECT_NE(browser_driver::FailureOf(wrong).find("signed in"), std::string::npos);
}

}  // namespace
