// rud-ev's frame through the whole site (the portal, rud-ev and the root route): the session gate's
// redirect from a data route and from a page route, followed, ends on the portal's sign-in page without
// the "no permission" message; and a page in rud-ev's layout, read by headless Chromium, has its own
// title and shows "Your session has ended. Sign in again." with one link to the sign-in page when its
// session is gone.
#include <gtest/gtest.h>

#include <string>

#include "browser_driver/browser_driver.h"
#include "http_client/http_client.h"
#include "rudev_site/site_fixture.h"

namespace rudev_site {
namespace {

using http_test_client::Answer;
using http_test_client::Browser;

// Follows redirects as a browser does, at most five; gives the last answer and the path it came from.
Answer Follow(Browser& b, std::string target, std::string* last) {
  Answer a;
  for (int hop = 0; hop < 6; ++hop) {
    a = http_test_client::Exchange(b, StartSite().port, "GET", target, "");
    *last = target;
    if (a.status < 300 || a.status >= 400 || a.location.empty()) return a;
    target = a.location;
  }
  return a;
}

TEST(FrameSite, TheGatesRedirectEndsOnTheSignInPage) {
  for (const char* route : {"/rud-ev/siteprobe/data", "/rud-ev/siteprobe/page"}) {
    Browser none;
    std::string last;
    Answer a = Follow(none, route, &last);
    EXPECT_EQ(a.status, 200) << route << " ended at " << last;
    EXPECT_EQ(last.rfind("/main/auth/login", 0), 0u) << route << " ended at " << last;
    EXPECT_NE(a.body.find("password"), std::string::npos) << route;
    EXPECT_EQ(a.body.find("You don't have permission to access requested page"), std::string::npos) << route;
  }
}

TEST(FrameSite, APageInTheLayoutShowsTheSessionsEnd) {
  if (browser_driver::ChromiumPath().empty()) GTEST_SKIP() << "no Chromium";
  StartSite();
  AddGroup("RB_SITE");
  AddUser("rita", "Rita-pass-1", {"RB_SITE"});
  const std::vector<std::string> steps = {
      "{what: 'the page in its frame', wait: function (d) { return d.title === 'Probe page \\u2013 Retail Banking' && "
      "d.querySelector('main#content h1') && d.querySelector('link[href$=\"rudev.css\"]') && "
      "d.querySelectorAll('a.logout').length === 1; }, act: function (d) { d.getElementById('load').click(); }}",
      "{what: 'the data loaded', wait: function (d) { return d.getElementById('status').textContent === 'Loaded: data'; },"
      " act: function (d) { d.getElementById('expire').click(); }}",
      "{what: 'the session ended', wait: function (d) { var s = d.getElementById('status'); "
      "return !s.hidden && s.textContent === 'Your session has ended. Sign in again.' && "
      "s.querySelectorAll('a').length === 1 && s.querySelector('a').getAttribute('href') === '/rud-ev/acluser/default'; }}",
  };
  const std::string dom = browser_driver::RunChromium(DriverURL("rita", "Rita-pass-1", "/rud-ev/siteprobe/page", steps));
  ASSERT_EQ(browser_driver::FailureOf(dom), "") << browser_driver::SeenMarkup(dom).substr(0, 4000);
}

}  // namespace
}  // namespace rudev_site
