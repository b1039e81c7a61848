// rud-ev's sign-in and new-password pages in a real browser: a person signs in through the form and a
// retail page opens without the session gate's redirect; a wrong password shows the message and stays;
// the forgotten-password form mails a link (a local SMTP server over STARTTLS), the link's page sets the
// new password, and the sign-in page then takes the new password and refuses the old one.
#include <gtest/gtest.h>

#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "browser_driver/browser_driver.h"
#include "mail/smtp_sink.h"
#include "rudev_site/site_fixture.h"
#include "toolkit/format.h"

namespace rudev_site {
namespace {

// Scripted steps fill the sign-in and password forms in Chromium, and a probe page behind the
// session gate shows whether a session really came about: it must open and load its data. The
// steps are joined from SignInStep and kProbeRenders, so a test lists only what is special to it.
// The password test spans two browser runs, linked by the mail that a local SMTP sink catches
// between them.
const char* kSender = "noreply@retail.example";
const char* kMailPassword = "site-mail-Pa55";

// The steps of rud-ev's sign-in form as a person fills it.
std::string SignInStep(const std::string& what, const std::string& loginID, const std::string& password) {
  // The wait needs a visible form and an enabled button, not a fresh page, so the step can also
  // follow a refusal on the same page. That is how the old and the new password are tried one
  // after the other. The arguments pass through toolkit::Quote to become quoted literals in the
  // script.
  return "{what: " + toolkit::Quote(what) +
         ", wait: function (d, w) { var f = d.getElementById('login-form'); return w.location.pathname === "
         "'/rud-ev/acluser/default' && f && !f.hidden && d.getElementById('login-submit') && "
         "!d.getElementById('login-submit').disabled && d.title === 'Sign in \\u2013 Retail Banking'; }, act: "
         "function (d) { d.getElementById('username').value = " + toolkit::Quote(loginID) +
         "; d.getElementById('password').value = " + toolkit::Quote(password) +
         "; d.getElementById('login-submit').click(); }}";
}

// The probe page in the retail layout, reached and loading its data through the session gate.
const std::vector<std::string> kProbeRenders = {
    "{what: 'the probe page in the retail layout', wait: function (d, w) { return w.location.pathname === "
    "'/rud-ev/siteprobe/page' && d.title === 'Probe page \\u2013 Retail Banking' && d.querySelector('header.topbar') "
    "&& d.getElementById('load'); }, act: function (d) { d.getElementById('load').click(); }}",
    "{what: 'its data loaded', wait: function (d) { return d.getElementById('status').textContent === "
    "'Loaded: data'; }}",
};

// Nothing is cleared between the tests, so each one adds a user with a login id of its own.
class LoginPageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (browser_driver::ChromiumPath().empty()) GTEST_SKIP() << "chromium is not installed";
    StartSite();
  }
};

TEST_F(LoginPageTest, SignsInThroughTheFormAndOpensARetailPage) {
  AddRetailUser("rbsignin", "Sign-in-pass-1", "RB_SIGNIN", {"RBSCORECARD"});
  std::vector<std::string> steps = kProbeRenders;
  // SignIn::Retail selects rud-ev's own form for the sign-in, which is the thing under test; the
  // steps only have to prove that the page behind it opens.
  const std::string dom = RunDriver("rbsignin", "Sign-in-pass-1", "/rud-ev/siteprobe/page", steps, 10000, SignIn::Retail);
  ASSERT_EQ(browser_driver::FailureOf(dom), "") << browser_driver::SeenMarkup(dom).substr(0, 3000);
}

TEST_F(LoginPageTest, AWrongPasswordShowsTheMessageAndStays) {
  AddRetailUser("rbwrong", "Right-pass-1", "RB_SIGNIN", {"RBSCORECARD"});
  // PageURL is given no user, so the typed attempt is the first sign-in of this run. After the
  // refusal the password field must be empty and the button enabled, which leaves the form ready
  // for another try.
  const std::string dom = browser_driver::RunChromium(
      PageURL("/rud-ev/acluser/default",
              {SignInStep("the sign-in form", "rbwrong", "Wrong-pass-1"),
               "{what: 'the refusal at the form', wait: function (d, w) { var s = d.getElementById('login-status'); "
               "return s && !s.hidden && s.textContent === 'login process found : Username and password is incorrect' "
               "&& w.location.pathname === '/rud-ev/acluser/default' && !d.getElementById('login-submit').disabled "
               "&& d.getElementById('password').value === ''; }}"}),
      "--dump-dom");
  ASSERT_EQ(browser_driver::FailureOf(dom), "") << browser_driver::SeenMarkup(dom).substr(0, 3000);
}

TEST_F(LoginPageTest, AskForALinkSetTheNewPasswordAndSignInWithIt) {
  Site& site = StartSite();
  // The sink must be running before the site's mail is set up, because the host setting and the CA
  // file come from it. It is kept until the test ends, so it is there when the mail arrives.
  auto sink = std::make_unique<mail_test::SmtpSink>(true, kSender, kMailPassword);
  ASSERT_EQ(sink->StartError(), "");
  UseMail(sink->HostSetting(), kSender, kMailPassword, sink->CAFile());
  // The last argument is the mail address. The forgotten-password form asks for that address and
  // not for the login id, so the user cannot be found without it.
  AddRetailUser("rbforgot", "Old-pass-11", "RB_SIGNIN", {"RBSCORECARD"}, "rbforgot@retail.example");

  // The last wait throws when the page shows an error, so the failure carries the page's own text
  // and not just the name of a step that never came true.
  std::string dom = browser_driver::RunChromium(
      PageURL("/rud-ev/acluser/default",
              {"{what: 'the forgotten-password link', wait: function (d) { return d.getElementById('forgot-link') && "
               "d.title === 'Sign in \\u2013 Retail Banking'; }, act: function (d) { "
               "d.getElementById('forgot-link').click(); }}",
               "{what: 'the forgotten-password form', wait: function (d) { return "
               "!d.getElementById('forgot-form').hidden && d.getElementById('login-form').hidden; }, act: function (d) "
               "{ d.getElementById('forgot-email').value = 'rbforgot@retail.example'; "
               "d.getElementById('forgot-submit').click(); }}",
               "{what: 'the notice that the link was sent', wait: function (d) { var s = "
               "d.getElementById('forgot-status'); if (s && !s.hidden && s.className.indexOf('error') >= 0) throw new "
               "Error(s.textContent); return s && !s.hidden && s.className.indexOf('notice') >= 0 && "
               "s.textContent.indexOf('rbforgot@retail.example') >= 0; }}"}),
      "--dump-dom");
  ASSERT_EQ(browser_driver::FailureOf(dom), "") << browser_driver::SeenMarkup(dom).substr(0, 3000);

  auto mail = sink->WaitForMail();
  // Asserted before the mail is used below, since there may be none to look into.
  ASSERT_TRUE(mail);
  EXPECT_TRUE(mail->tls);
  EXPECT_EQ(mail->to, std::vector<std::string>{"rbforgot@retail.example"});
  std::smatch link;
  // The match keeps iterators into the mail's body, so the mail has to stay alive until the
  // address is copied out of the first group.
  ASSERT_TRUE(std::regex_search(mail->body, link, std::regex("<a href='([^']+)'>Click</a>"))) << mail->body;
  const std::string url = link[1];
  // The first parameter is the user's id, the login id with "site-" before it, and the second must
  // not be empty, which the length check below covers. The base is part of the prefix, so the link
  // must lead to this very site.
  const std::string prefix = site.base + "/rud-ev/acluser/confirmreset?1=site-rbforgot&2=";
  ASSERT_EQ(url.rfind(prefix, 0), 0u) << url;
  ASSERT_GT(url.size(), prefix.size()) << url;

  // The old password is tried before the new one, while no session exists; the other way round,
  // the browser would already be signed in and the refusal would prove little. After the sign-in
  // the dashboard must open first, and from there the probe page is visited.
  std::vector<std::string> steps = {
      "{what: 'the new-password page', wait: function (d) { return d.getElementById('reset-submit') && d.title === "
      "'Set a new password \\u2013 Retail Banking'; }, act: function (d) { d.getElementById('newpassword').value = "
      "'N3w-pass-22'; d.getElementById('confirmpassword').value = 'N3w-pass-22'; "
      "d.getElementById('reset-submit').click(); }}",
      "{what: 'the notice that the password changed', wait: function (d) { var s = d.getElementById('reset-status'); "
      "if (s && !s.hidden && s.className.indexOf('error') >= 0) throw new Error(s.textContent); "
      "return s && !s.hidden && s.className.indexOf('ok') >= 0 && d.getElementById('reset-fields').hidden; }, act: "
      "function (d) { d.getElementById('signin-link').click(); }}",
      SignInStep("the sign-in form with the old password", "rbforgot", "Old-pass-11"),
      "{what: 'the refusal of the old password', wait: function (d, w) { var s = d.getElementById('login-status'); "
      "return s && !s.hidden && /incorrect/.test(s.textContent) && !d.getElementById('login-submit').disabled; }}",
      SignInStep("the sign-in form with the new password", "rbforgot", "N3w-pass-22"),
      "{what: 'signed in', wait: function (d, w) { return w.location.pathname === '/rud-ev/dashboard/default'; }, "
      "act: function (d, w) { w.location.href = '/rud-ev/siteprobe/page'; }}",
  };
  steps.insert(steps.end(), kProbeRenders.begin(), kProbeRenders.end());
  // PageURL takes a path, so the site's base is cut off the link and
  // "/rud-ev/acluser/confirmreset?..." remains. This is a second browser run, so the link has to
  // work without anything the first page held.
  dom = browser_driver::RunChromium(PageURL(url.substr(site.base.size()), steps, 20000), "--dump-dom");
  EXPECT_EQ(browser_driver::FailureOf(dom), "") << browser_driver::SeenMarkup(dom).substr(0, 3000);
}

}  // namespace
}  // namespace rudev_site
