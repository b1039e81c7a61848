// web-cb's password reset in a real browser: the person asks for a link on the sign-in page, the mail
// reaches a local SMTP server over STARTTLS, the link's page sets the new password, and the sign-in page
// then takes the new password and refuses the old one.
#include <gtest/gtest.h>

#include <memory>
#include <regex>
#include <string>

#include "browser_driver/browser_driver.h"
#include "mail/smtp_sink.h"
#include "toolkit/format.h"
#include "webcb_site/site_fixture.h"

namespace {

// The test mail server and the site's mail settings are both given this sender and the password
// below, so the two must stay the same on both sides.
const char* kSender = "noreply@bank.example";
const char* kMailPassword = "site-mail-Pa55";

// The fixture points the running site's mail settings at a local SMTP server that keeps what it
// receives. The test runs the browser twice: the first run asks for the link, the test then takes
// the link out of the mail, and the second run opens it, sets the password and signs in.
class PasswordResetPageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (browser_driver::ChromiumPath().empty()) GTEST_SKIP() << "chromium is not installed";
    webcb_site::Site& site = webcb_site::StartSite();
    // The server must be running before the settings are filled, as its host setting and its CA
    // file are taken from it.
    sink_ = std::make_unique<mail_test::SmtpSink>(true, kSender, kMailPassword);
    ASSERT_EQ(sink_->StartError(), "");
    site.webcb->Mail.Host = sink_->HostSetting();
    site.webcb->Mail.Sender = kSender;
    site.webcb->Mail.Password = kMailPassword;
    // With the server's own CA file the site can verify the certificate shown during STARTTLS,
    // which no public authority has signed.
    site.webcb->Mail.CAFile = sink_->CAFile();
    // The links in the mails begin with this address; the test compares against the same base.
    site.webcb->PasswordResetBaseURL = site.base + "/web-cb";
    webcb_site::AddGroup("CB_ADMIN", "Commercial banking administrators", false);
  }

  // Gives one step that signs in. It waits for a visible form and an enabled button, so it can be
  // used again right after a refused attempt. Quote turns the values into string literals of the
  // script.
  static std::string SignIn(const std::string& loginID, const std::string& password) {
    return "{what: 'the sign-in form', wait: function (d) { var f = d.getElementById('login-form'); return f && "
           "!f.hidden && d.getElementById('login-submit') && !d.getElementById('login-submit').disabled && "
           "d.title === 'PXQ \\u2013 Sign in'; }, act: function (d) { d.getElementById('username').value = " +
           toolkit::Quote(loginID) + "; d.getElementById('password').value = " + toolkit::Quote(password) +
           "; d.getElementById('login-submit').click(); }}";
  }

  // Belongs to the fixture so that the server keeps running for the whole test body. It stays null
  // when the test is skipped.
  std::unique_ptr<mail_test::SmtpSink> sink_;
};

TEST_F(PasswordResetPageTest, AskForALinkSetTheNewPasswordAndSignInWithIt) {
  webcb_site::Site& site = webcb_site::StartSite();
  // No mail address is passed here; the test expects the user to have the login followed by
  // @example.invalid, and types that into the form.
  webcb_site::AddUser("cbforgot", "Old-pass-1", {"CB_ADMIN"}, "Fran Forgot");

  // The sign-in page's forgotten-password form.
  std::string dom = browser_driver::RunChromium(
      webcb_site::PageURL(
          "/web-cb/acluser/default",
          {"{what: 'the forgotten-password link', wait: function (d) { return d.getElementById('forgot-link') && "
           "d.title === 'PXQ \\u2013 Sign in'; }, act: function (d) { d.getElementById('forgot-link').click(); }}",
           "{what: 'the forgotten-password form', wait: function (d) { return !d.getElementById('forgot-form').hidden "
           "&& d.getElementById('login-form').hidden; }, act: function (d) { "
           "d.getElementById('forgot-email').value = 'cbforgot@example.invalid'; "
           "d.getElementById('forgot-submit').click(); }}",
           "{what: 'the notice that the link was sent', wait: function (d) { var s = d.getElementById('forgot-status'); "
           "return s && !s.hidden && s.className.indexOf('notice') >= 0 && "
           "s.textContent.indexOf('cbforgot@example.invalid') >= 0; }}"}),
      "--dump-dom");
  ASSERT_EQ(browser_driver::FailureOf(dom), "") << dom.substr(0, 3000);

  // The notice in the browser does not prove that the mail has arrived, so the test waits for it.
  // The result is false if none came.
  auto mail = sink_->WaitForMail();
  ASSERT_TRUE(mail);
  // The mail must have come over the encrypted connection, as it carries a link that can set the
  // password.
  EXPECT_TRUE(mail->tls);
  EXPECT_EQ(mail->to, std::vector<std::string>{"cbforgot@example.invalid"});
  // The match refers into the mail's body, so the mail must be kept while it is read. Group 1 is
  // the address between the quotes of href, which is copied into url.
  std::smatch link;
  ASSERT_TRUE(std::regex_search(mail->body, link, std::regex("<a href='([^']+)'>Click</a>"))) << mail->body;
  const std::string url = link[1];
  // Parameter 1 is the user's id, here the login with site- before it, and parameter 2 is the
  // value that follows.
  const std::string prefix = site.base + "/web-cb/acluser/confirmreset?1=site-cbforgot&2=";
  // rfind with position 0 looks only at the start, so the result is 0 exactly when the link begins
  // with the prefix. The second run relies on this when it cuts site.base off the link to get the
  // path.
  ASSERT_EQ(url.rfind(prefix, 0), 0u) << url;
  // The value of parameter 2 cannot be known beforehand; it only must not be empty.
  ASSERT_GT(url.size(), prefix.size()) << url;

  // The link's page, then the sign-in page: the old password is refused, the new one signs in.
  dom = browser_driver::RunChromium(
      webcb_site::PageURL(
          url.substr(site.base.size()),
          {"{what: 'the new-password page', wait: function (d) { return d.getElementById('reset-submit') && "
           "d.title === 'PXQ \\u2013 Set a new password'; }, act: function (d) { "
           "d.getElementById('newpassword').value = 'N3w-pass-2'; d.getElementById('confirmpassword').value = "
           "'N3w-pass-2'; d.getElementById('reset-submit').click(); }}",
           "{what: 'the notice that the password changed', wait: function (d) { var s = "
           "d.getElementById('reset-status'); return s && !s.hidden && s.className.indexOf('notice') >= 0 && "
           "d.getElementById('reset-fields').hidden; }, act: function (d) { "
           "d.getElementById('signin-link').click(); }}",
           SignIn("cbforgot", "Old-pass-1"),
           "{what: 'the refusal of the old password', wait: function (d, w) { var s = "
           "d.getElementById('login-status'); return s && !s.hidden && s.textContent === 'Invalid Login ID / "
           "Password' && !d.getElementById('login-submit').disabled && w.location.pathname === "
           "'/web-cb/acluser/default'; }}",
           SignIn("cbforgot", "N3w-pass-2"),
           "{what: 'the landing page', wait: function (d, w) { return w.location.pathname === "
           "'/web-cb/dashboard/default'; }}"},
          20000),
      "--dump-dom");
  // This also covers the sign-ins at the end of the run: the refusal must leave the person on the
  // sign-in page with the button enabled, and only the new password leads to the dashboard.
  EXPECT_EQ(browser_driver::FailureOf(dom), "") << dom.substr(0, 3000);
}

}  // namespace
