// rud-ev's system administration, group and user-record pages in a real browser: the seeded
// administrator saves a menu item on the system administration page, a user on the user-record page and
// a group on the group page, each seen in its list after a reload and read back from the store; the
// reset mail the administrator sends for a user arrives at a local SMTP server and its link sets a new
// password that signs in; a user who is no administrator gets the refusal on the system administration
// page.
#include <gtest/gtest.h>

#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "acl/v1/acl.h"
#include "apps/shared/store_reads.h"
#include "browser_driver/browser_driver.h"
#include "dalven/filter.h"
#include "mail/smtp_sink.h"
#include "rudev_site/site_fixture.h"
#include "toolkit/json.h"

namespace rudev_site {
namespace {

using toolkit::M;

// The sender doubles as the account name: the sink is built with this pair and the site is told to
// sign in with the same pair, so a change to either constant has to reach both calls in the mail
// test, as it does through these names.
const char* kSender = "noreply@retail.example";
const char* kMailPassword = "sysadmin-site-Pa55";

// Gives the first row the filter finds. A failed read and a read without a match both come back as
// nil, so callers assert on IsNil before they look at fields; otherwise a store error would
// surface as wrong field values.
M StoredRow(const dalven::ConnectionPtr& conn, const std::string& table, const dalven::FilterPtr& where) {
  auto [rows, err] = appshared::ReadAll(conn, table, {where});
  return !err && !rows.empty() ? rows.front() : M::Nil();
}

// A row of the table body whose first cell holds the text (a JavaScript expression).
std::string RowOf(const std::string& tbody, const std::string& first) {
  // The result is source text, not a value: it is spliced into the step functions and runs anew on
  // each poll, with the document in scope as d. When no row matches, [0] of the empty result is
  // undefined, which keeps a wait going. The text goes between single quotes unescaped, so it must
  // hold no quote or backslash, and it has to equal the whole cell.
  return "Array.prototype.filter.call(d.querySelectorAll('#" + tbody + " tr'), function (r) { return r.cells[0] && "
         "r.cells[0].textContent === '" + first + "'; })[0]";
}

// Keeps the browser check in one place for the tests of this file. Each test calls StartSite again
// only to get the reference to the site.
class SysAdminPageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // GTEST_SKIP returns from SetUp, so without a browser neither the site is started here nor the
    // test body run.
    if (browser_driver::ChromiumPath().empty()) GTEST_SKIP() << "chromium is not installed";
    StartSite();
  }
};

// One browser run covers the menu item and the sending of the mail; the store, the mail and a
// second browser run on the mailed link are checked after it. The order matters: the link exists
// only once the mail has arrived, and the new password only once the link's page was submitted.
TEST_F(SysAdminPageTest, TheAdministratorSavesAMenuItemAndSendsAResetMailWhoseLinkSetsAPasswordThatSignsIn) {
  Site& site = StartSite();
  // The sink has to be listening before UseMail, which passes on its host setting and its CA file,
  // and it stays alive to the end of the test because the mail is collected from it after the
  // browser has finished.
  auto sink = std::make_unique<mail_test::SmtpSink>(true, kSender, kMailPassword);
  ASSERT_EQ(sink->StartError(), "");
  UseMail(sink->HostSetting(), kSender, kMailPassword, sink->CAFile());
  AddRetailUser("rbmailme", "Old-pass-31", "RB_MAILME", {"RBSCORECARD"}, "rbmailme@retail.example");

  // Both expressions serve as wait conditions, and the user's one is also the starting point from
  // which the step after the reload finds the reset button of that row.
  const std::string item = RowOf("sa-access-rows", "RBSITEMENU");
  const std::string user = RowOf("sa-user-rows", "rbmailme");
  // Each step waits for its condition and then acts; the last has nothing left to do. The first
  // save uses an ID with the prefix CB and must be refused at the field. Only the ID is then
  // corrected, so the later row also shows that the title, address and index survived the refusal.
  // The reload makes the row come from the server instead of from what the script left in the
  // page. The last step throws the page's own error text, rather than waiting on for a success
  // notice that will not come.
  const std::vector<std::string> steps = {
      "{what: 'the page with its users', wait: function (d, w) { var p = d.getElementById('sysadmin-page'); "
      "return w.location.pathname === '/rud-ev/aclsysadmin/default' && p && p.hasAttribute('data-loaded') && "
      "d.title === 'System Administration \\u2013 Retail Banking' && " + user + "; }, "
      "act: function (d) { d.getElementById('tab-sa-access').click(); d.getElementById('sa-access-new').click(); }}",
      "{what: 'the new menu item form', wait: function (d) { return !d.getElementById('part-sa-access').hidden && "
      "!d.getElementById('sa-access-form').hidden; }, act: function (d) { "
      "d.getElementById('sa-access-id').value = 'CBSITEMENU'; d.getElementById('sa-access-title-input').value = 'Site menu'; "
      "d.getElementById('sa-access-url').value = '/rud-ev/site/menu'; d.getElementById('sa-access-index').value = '4'; "
      "d.getElementById('sa-access-save').click(); }}",
      "{what: 'the message at the ID', wait: function (d) { var e = d.getElementById('sa-access-id-error'); "
      "return !e.hidden && e.textContent === 'Enter an ID beginning with RB.'; }, act: function (d) { "
      "d.getElementById('sa-access-id').value = 'RBSITEMENU'; d.getElementById('sa-access-save').click(); }}",
      "{what: 'the saved menu item in the list', wait: function (d) { var r = " + item + "; return r && "
      "d.getElementById('sa-access-form').hidden && d.getElementById('sa-access-status').textContent === "
      "'Saved the menu item \\u201cSite menu\\u201d.'; }, act: function (d, w) { w.location.reload(); }}",
      "{what: 'the menu item after a reload', wait: function (d) { var p = d.getElementById('sysadmin-page'); "
      "var r = p && p.hasAttribute('data-loaded') && " + item + "; return r && r.cells[1].textContent === 'Site menu' && "
      "r.cells[4].textContent === '4'; }, act: function (d) { " + user +
          ".querySelector('button[aria-label=\"Send reset mail user rbmailme\"]').click(); }}",
      "{what: 'the notice that the mail went', wait: function (d) { var s = d.getElementById('sa-user-status'); "
      "if (s.className.indexOf('error') >= 0 && !s.hidden) throw new Error(s.textContent); return !s.hidden && "
      "s.textContent === 'Sent the password-reset mail to rbmailme@retail.example.'; }}",
  };
  std::string dom = RunDriver("admin", site.adminPassword, "/rud-ev/aclsysadmin/default", steps, 30000);
  // An empty failure text means the steps went through. This is an assertion because the store and
  // mail checks below mean nothing after a broken run; the message carries at most the first 6000
  // characters of the page.
  ASSERT_EQ(browser_driver::FailureOf(dom), "") << browser_driver::SeenMarkup(dom).substr(0, 6000);

  M stored = StoredRow(site.acl, "acl_access", dalven::Eq("_id", "RBSITEMENU"));
  ASSERT_FALSE(stored.IsNil());
  EXPECT_EQ(stored.GetString("title"), "Site menu");
  EXPECT_EQ(stored.GetString("url"), "/rud-ev/site/menu");
  EXPECT_EQ(stored.GetInt("index"), 4);
  // The steps never enter a category or the enabled flag, so this and the check of the flag below
  // pin what a new item gets without the administrator choosing it.
  EXPECT_EQ(stored.GetInt("category"), 2);
  EXPECT_TRUE(stored.Get("enable").Bool());

  // The mail is waited for, since the notice in the page and the arrival at the sink are separate
  // events. The result has to be tested before it is dereferenced.
  auto mail = sink->WaitForMail();
  ASSERT_TRUE(mail);
  EXPECT_TRUE(mail->tls);
  // Comparing the whole list also rules out a second recipient.
  EXPECT_EQ(mail->to, std::vector<std::string>{"rbmailme@retail.example"});
  std::smatch link;
  // The match refers into the mail's body, so the body must stay in place until the link has been
  // copied into a string below.
  ASSERT_TRUE(std::regex_search(mail->body, link, std::regex("<a href='([^']+)'>Click</a>"))) << mail->body;
  const std::string url = link[1];
  // rfind with position 0 is a starts-with test. It pins the host, the path and the user's id in
  // parameter 1, and leaves the value of parameter 2 open because the test cannot know it
  // beforehand.
  ASSERT_EQ(url.rfind(site.base + "/rud-ev/acluser/confirmreset?1=site-rbmailme&2=", 0), 0u) << url;

  // The site's base is cut off because PageURL is given the path and query alone. No user or
  // password is passed here, unlike in the RunDriver calls: the mailed link has to be enough to
  // open the form. The wait accepts only a visible notice of class ok, and a visible error is
  // thrown with its text.
  dom = browser_driver::RunChromium(
      PageURL(url.substr(site.base.size()),
              {"{what: 'the new-password page', wait: function (d) { return d.getElementById('reset-submit'); }, act: "
               "function (d) { d.getElementById('newpassword').value = 'N3w-pass-32'; "
               "d.getElementById('confirmpassword').value = 'N3w-pass-32'; d.getElementById('reset-submit').click(); }}",
               "{what: 'the notice that the password changed', wait: function (d) { var s = "
               "d.getElementById('reset-status'); if (s && !s.hidden && s.className.indexOf('error') >= 0) throw new "
               "Error(s.textContent); return s && !s.hidden && s.className.indexOf('ok') >= 0; }}"},
              20000),
      "--dump-dom");
  ASSERT_EQ(browser_driver::FailureOf(dom), "") << browser_driver::SeenMarkup(dom).substr(0, 3000);
  // Login is called directly from here on, and one attempt is meant to fail, so the throttle
  // starts afresh and earlier sign-ins cannot decide the outcome.
  acl::v1::ResetLoginThrottle();
  // The second part of the answer is the error. The old password must now be refused; without this
  // check a reset that merely added a password would pass.
  EXPECT_TRUE(acl::v1::Login("rbmailme", "Old-pass-31").second);
  auto [sid, err] = acl::v1::Login("rbmailme", "N3w-pass-32");
  EXPECT_FALSE(err) << err.Text();
  EXPECT_FALSE(sid.empty());
}

// Both records are made in one signed-in browser run, the group page being opened from the user
// page, and the store is read only after the run has ended.
TEST_F(SysAdminPageTest, TheAdministratorSavesAUserAndAGroupOnTheirPages) {
  Site& site = StartSite();
  const std::string userRow = RowOf("usr-rows", "rbcrud");
  // The first save carries a malformed address and must be stopped at that field; the second
  // changes the address alone, so the other entries have to outlast the refusal. The group's row
  // is looked up by its second cell, which holds the title, and therefore not through RowOf, which
  // compares the first cell.
  std::string dom = RunDriver(
      "admin", site.adminPassword, "/rud-ev/acluser/crud",
      {"{what: 'the user-record page', wait: function (d, w) { var p = d.getElementById('user-record-page'); return "
       "w.location.pathname === '/rud-ev/acluser/crud' && p && p.hasAttribute('data-loaded') && d.title === "
       "'User Records \\u2013 Retail Banking'; }, act: function (d) { d.getElementById('usr-new').click(); }}",
       "{what: 'the new user form', wait: function (d) { return !d.getElementById('usr-form').hidden; }, act: function (d) { "
       "d.getElementById('usr-loginid').value = 'rbcrud'; d.getElementById('usr-fullname').value = 'Cru D'; "
       "d.getElementById('usr-email').value = 'not an address'; d.getElementById('usr-password').value = 'Crud-pass-41'; "
       "d.getElementById('usr-groups').value = 'RB_USER'; d.getElementById('usr-save').click(); }}",
       "{what: 'the message at the address', wait: function (d) { var e = d.getElementById('usr-email-error'); return "
       "!e.hidden && /e-mail address/.test(e.textContent); }, act: function (d) { "
       "d.getElementById('usr-email').value = 'rbcrud@retail.example'; d.getElementById('usr-save').click(); }}",
       "{what: 'the saved user in the list', wait: function (d) { var s = d.getElementById('usr-status'); "
       "if (!d.getElementById('usr-form-status').hidden && d.getElementById('usr-form-status').className.indexOf('error') >= 0) "
       "throw new Error(d.getElementById('usr-form-status').textContent); return " + userRow +
           " && s.textContent === 'Saved the user \\u201crbcrud\\u201d.'; }, act: function (d, w) { w.location.reload(); }}",
       "{what: 'the user after a reload', wait: function (d) { var p = d.getElementById('user-record-page'); var r = p && "
       "p.hasAttribute('data-loaded') && " + userRow + "; return r && r.cells[1].textContent === 'Cru D' && "
       "r.cells[3].textContent === 'RB_USER'; }, act: function (d, w) { w.location.href = '/rud-ev/aclgroup/crud'; }}",
       "{what: 'the group page', wait: function (d, w) { var p = d.getElementById('group-page'); return p && "
       "p.hasAttribute('data-loaded') && d.title === 'Groups \\u2013 Retail Banking'; }, act: function (d) { "
       "d.getElementById('grp-new').click(); }}",
       "{what: 'the new group form', wait: function (d) { return !d.getElementById('grp-form').hidden; }, act: function (d) { "
       "d.getElementById('grp-title').value = 'Site group'; d.getElementById('grp-grants').value = 'RBSCORECARD, RBMAP'; "
       "d.getElementById('grp-save').click(); }}",
       "{what: 'the saved group in the list', wait: function (d) { var e = d.getElementById('grp-form-status'); "
       "if (!e.hidden && e.className.indexOf('error') >= 0) throw new Error(e.textContent); return "
       "Array.prototype.some.call(d.querySelectorAll('#grp-rows tr'), function (r) { return r.cells[1] && "
       "r.cells[1].textContent === 'Site group'; }); }, act: function (d, w) { w.location.reload(); }}",
       "{what: 'the group after a reload', wait: function (d) { var p = d.getElementById('group-page'); return p && "
       "p.hasAttribute('data-loaded') && Array.prototype.some.call(d.querySelectorAll('#grp-rows tr'), function (r) { "
       "return r.cells[1] && r.cells[1].textContent === 'Site group' && r.cells[2].textContent === 'RBSCORECARD, RBMAP'; }); }}"},
      40000);
  ASSERT_EQ(browser_driver::FailureOf(dom), "") << browser_driver::SeenMarkup(dom).substr(0, 6000);

  M user = StoredRow(site.acl, "acl_users", dalven::Eq("loginid", "rbcrud"));
  ASSERT_FALSE(user.IsNil());
  EXPECT_EQ(user.GetString("fullname"), "Cru D");
  EXPECT_EQ(user.GetString("email"), "rbcrud@retail.example");
  // No step enters the category: it has to come with the page the record was made on. The group
  // below is held to the same.
  EXPECT_EQ(user.GetString("appcategory"), "RB");
  // The form takes the groups as text, while the store must hold a list, here with the one entry.
  EXPECT_EQ(toolkit::Jsonify(user.Get("groups")), "[\"RB_USER\"]");
  acl::v1::ResetLoginThrottle();
  // The error part is empty when the sign-in works, so this proves that the password typed into
  // the form is the one that counts.
  EXPECT_FALSE(acl::v1::Login("rbcrud", "Crud-pass-41").second);

  M group = StoredRow(site.acl, "acl_groups", dalven::Eq("title", "Site group"));
  ASSERT_FALSE(group.IsNil());
  // A new group is one of rud-ev's roles: "RB_" and an object id's 24 hex digits.
  EXPECT_EQ(group.GetString("_id").size(), 27u);
  EXPECT_EQ(group.GetString("_id").rfind("RB_", 0), 0u) << group.GetString("_id");
  EXPECT_EQ(group.GetString("appcategory"), "RB");
  // A substring search in the JSON text, so the shape of a stored grant stays open. It looks for
  // the second of the two typed names, the one after the comma.
  EXPECT_NE(toolkit::Jsonify(group.Get("grants")).find("RBMAP"), std::string::npos) << toolkit::Jsonify(group.Get("grants"));
}

TEST_F(SysAdminPageTest, AUserWhoIsNoAdministratorGetsTheRefusal) {
  // The user holds configuration grants on purpose: the refusal must depend on being an
  // administrator, not on having no rights at all.
  AddRetailUser("rbnotadmin", "Plain-pass-51", "RB_CONFIGURER", {"RBCONF", "RBCONFIGUSER", "RBCONFIGROLE"});
  // The refusal must appear at the requested address, without a redirect, and the user list must
  // be missing from the markup altogether, not just hidden. This user signs in with
  // SignIn::Retail, where the administrator's runs above leave that argument at its default.
  const std::string dom = RunDriver(
      "rbnotadmin", "Plain-pass-51", "/rud-ev/aclsysadmin/default",
      {"{what: 'the refusal', wait: function (d, w) { var p = d.getElementById('sysadmin-denied'); return "
       "w.location.pathname === '/rud-ev/aclsysadmin/default' && p && p.textContent === 'Access denied: the system "
       "administration is for administrators only.' && !d.getElementById('sa-user-rows'); }}"},
      15000, SignIn::Retail);
  ASSERT_EQ(browser_driver::FailureOf(dom), "") << browser_driver::SeenMarkup(dom).substr(0, 3000);
}

}  // namespace
}  // namespace rudev_site
