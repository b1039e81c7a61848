// web-cb's system administration in a real browser: the seeded administrator opens the page (its entry
// in the menu marked as the current one), sees the users and the sessions, saves a new user with a password and a group, sends it the
// reset mail (captured by a local SMTP server over STARTTLS), and the new user then signs in with that
// password.
#include <gtest/gtest.h>

#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "browser_driver/browser_driver.h"
#include "mail/smtp_sink.h"
#include "webcb_site/site_fixture.h"

namespace {

// Runs one browser scenario against the shared site and checks it from two ends: what the page
// shows and what the mail sink received. SetUp points the running server's mail settings at the
// sink, the test body writes the user's actions as a list of JavaScript steps, and RunDriver plays
// them and hands back the final markup as text. Steps wait for a condition and then act, so the
// order of the list is the order of the session. The mail check and the second sign-in both rest
// on the first run having saved the user.
const char* kSender = "noreply@bank.example";
const char* kMailPassword = "sysadmin-site-Pa55";

class SysAdminPageTest : public ::testing::Test {
 protected:
  // A skip or a failed ASSERT here keeps the test body from running. The sink's start error is
  // checked before its host setting is read, because the settings below are of use only with a
  // listening sink.
  void SetUp() override {
    if (browser_driver::ChromiumPath().empty()) GTEST_SKIP() << "chromium is not installed";
    webcb_site::Site& site = webcb_site::StartSite();
    sink_ = std::make_unique<mail_test::SmtpSink>(true, kSender, kMailPassword);
    ASSERT_EQ(sink_->StartError(), "");
    // These lines change the live server's settings through the shared site object. The test body
    // calls StartSite again and relies on getting this same site, with the mail settings already
    // in place.
    site.webcb->Mail.Host = sink_->HostSetting();
    site.webcb->Mail.Sender = kSender;
    site.webcb->Mail.Password = kMailPassword;
    site.webcb->Mail.CAFile = sink_->CAFile();
    site.webcb->PasswordResetBaseURL = site.base + "/web-cb";
  }

  // Owned by the fixture, so it stays alive after the browser run, when the test still reads the
  // captured mail from it.
  std::unique_ptr<mail_test::SmtpSink> sink_;
};

TEST_F(SysAdminPageTest, TheAdministratorSavesAUserSendsItTheResetMailAndTheUserSignsIn) {
  webcb_site::Site& site = webcb_site::StartSite();
  ASSERT_FALSE(site.adminPassword.empty());
  // This is a JavaScript expression, not a function, and it is pasted into several steps. Each use
  // searches the table again and so finds the row after a redraw; without such a row it gives
  // undefined, hence the guards around it in the wait conditions.
  const std::string userRow = "Array.prototype.filter.call(d.querySelectorAll('#sa-user-rows tr'), function (r) { "
                              "return r.cells[0] && r.cells[0].textContent === 'cbfresh'; })[0]";
  // The form is first saved with two different passwords, which must leave it open with the
  // message; only then is the repeat corrected. Before the removal, window.confirm is replaced by
  // a function that notes the question and returns false, since a native box would block the
  // script. The last step has no act and only checks that the row survived.
  const std::vector<std::string> steps = {
      "{what: 'the page with its users and sessions', wait: function (d, w) { var p = d.getElementById('sysadmin-page'); "
      "return w.location.pathname === '/web-cb/aclsysadmin/default' && p && p.hasAttribute('data-loaded') && "
      "d.title === 'PXQ \\u2013 System administration' && "
      "d.querySelector('#sidebar-menu a[href=\"/web-cb/aclsysadmin/default\"][aria-current=page]') && "
      "Array.prototype.some.call(d.querySelectorAll('#sa-user-rows tr'), function (r) { return r.cells[0] && "
      "r.cells[0].textContent === 'admin'; }) && "
      "Array.prototype.some.call(d.querySelectorAll('#sa-session-rows tr'), function (r) { return r.cells[0] && "
      "r.cells[0].textContent === 'admin' && r.cells[5].textContent === 'Open' && "
      // The session's start in the pages' one form of a time (UTC).
      "/^\\d{1,2} [A-Z][a-z]{2} \\d{4}, \\d{2}:\\d{2}$/.test(r.cells[3].textContent); }); }, "
      "act: function (d) { d.getElementById('tab-sa-sessions').click(); }}",
      "{what: 'the sessions tab', wait: function (d) { return !d.getElementById('part-sa-sessions').hidden && "
      "d.getElementById('part-sa-users').hidden; }, act: function (d) { d.getElementById('tab-sa-users').click(); "
      "d.getElementById('sa-user-new').click(); }}",
      "{what: 'the new user form', wait: function (d) { return !d.getElementById('sa-user-form').hidden && "
      "d.querySelector('input[name=sa-user-group][value=CB_ADMIN]'); }, act: function (d) { "
      "d.getElementById('sa-user-loginid').value = 'cbfresh'; d.getElementById('sa-user-fullname').value = 'Fay Fresh'; "
      "d.getElementById('sa-user-email').value = 'cbfresh@example.invalid'; "
      "d.getElementById('sa-user-password').value = 'Fresh-pass-1'; d.getElementById('sa-user-confirm').value = 'Fresh-pass-2'; "
      "d.querySelector('input[name=sa-user-group][value=CB_ADMIN]').checked = true; d.getElementById('sa-user-save').click(); }}",
      "{what: 'the message at the repeated password', wait: function (d) { var e = d.getElementById('sa-user-confirm-error'); "
      "return !e.hidden && e.textContent === 'The two passwords differ.' && !d.getElementById('sa-user-form').hidden; }, "
      "act: function (d) { d.getElementById('sa-user-confirm').value = 'Fresh-pass-1'; d.getElementById('sa-user-save').click(); }}",
      "{what: 'the saved user in the list', wait: function (d) { var s = d.getElementById('sa-user-status'); var r = " + userRow +
          "; return r && d.getElementById('sa-user-form').hidden && "
          "s.textContent === 'Saved the user \\u201ccbfresh\\u201d with its new password.' && r.cells[3].textContent === 'web-cb Administrator'; }, "
          "act: function (d) { " + userRow + ".querySelector('button[aria-label=\"Send reset mail user cbfresh\"]').click(); }}",
      "{what: 'the notice that the mail went', wait: function (d) { var s = d.getElementById('sa-user-status'); return "
      "!s.hidden && s.textContent === 'Sent the password-reset mail to cbfresh@example.invalid.'; }, "
      "act: function (d, w) { w.confirm = function (t) { w.__asked = t; return false; }; " + userRow +
          ".querySelector('button[aria-label=\"Remove user cbfresh\"]').click(); }}",
      "{what: 'the removal asked and declined: the user stays', wait: function (d, w) { return w.__asked === "
      "'Remove the user \\u201ccbfresh\\u201d? This cannot be undone.' && !!(" + userRow + "); }}",
  };
  std::string dom = webcb_site::RunDriver("admin", site.adminPassword, "/web-cb/aclsysadmin/default", steps, 30000);
  // An empty text means that no step failed. This must be an ASSERT, because without a finished
  // run there is no mail and no user to check below.
  ASSERT_EQ(browser_driver::FailureOf(dom), "") << browser_driver::SeenMarkup(dom).substr(0, 6000) << dom.substr(0, 20000);

  auto mail = sink_->WaitForMail();
  ASSERT_TRUE(mail);
  EXPECT_TRUE(mail->tls);
  EXPECT_EQ(mail->to, std::vector<std::string>{"cbfresh@example.invalid"});
  // The first parameter is the new user's id: twelve characters of the URL-safe alphabet and a
  // closing 0, 1 or 2, thirteen in all. The second is the token, of which only the alphabet is
  // fixed.
  EXPECT_TRUE(std::regex_search(mail->body, std::regex("<a href='" + site.base + "/web-cb/acluser/confirmreset\\?1=[A-Za-z0-9_-]{12}[012]&2=[A-Za-z0-9_-]+'>Click</a>")))
      << mail->body;

  // The new user signs in with the password the administrator gave it.
  dom = webcb_site::RunDriver(
      "cbfresh", "Fresh-pass-1", "/web-cb/aclsysadmin/default",
      {"{what: 'the page for the new administrator', wait: function (d, w) { var p = d.getElementById('sysadmin-page'); "
       "return w.location.pathname === '/web-cb/aclsysadmin/default' && p && p.hasAttribute('data-loaded'); }}"},
      30000);
  // Opening the administration page as the new user exercises the CB_ADMIN group ticked in the
  // form as well as the password.
  EXPECT_EQ(browser_driver::FailureOf(dom), "") << browser_driver::SeenMarkup(dom).substr(0, 6000);
}

}  // namespace
