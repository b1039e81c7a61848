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
#include "toolkit/format.h"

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

// The pages' one form of a day, a month and a time (UTC), from every form the servers and the stores
// send, through the shared script every layout loads; what is no date, or the stores' zero time, shows
// nothing.
TEST(FrameSite, ThePagesNameDaysMonthsAndTimesInOneForm) {
  if (browser_driver::ChromiumPath().empty()) GTEST_SKIP() << "no Chromium";
  StartSite();
  AddGroup("RB_SITE");
  AddUser("rita", "Rita-pass-1", {"RB_SITE"});
  struct Case {
    const char *kind, *value, *want;  // value: a JavaScript expression
  };
  const Case cases[] = {
      {"time", "'12/30/2026, 12:52:56 AM'", "30 Dec 2026, 00:52"},
      {"time", "'12/30/2026, 1:05:00 PM'", "30 Dec 2026, 13:05"},
      {"time", "'2026-12-30 01:02:54'", "30 Dec 2026, 01:02"},
      {"time", "'2026-12-30T00:52:56Z'", "30 Dec 2026, 00:52"},
      {"time", "'2026-12-30T02:52:56+02:00'", "30 Dec 2026, 00:52"},
      {"time", "'2026-12-31T23:30:00-01:00'", "1 Jan 2027, 00:30"},
      {"time", "'20261230005256'", "30 Dec 2026, 00:52"},
      {"time", "new Date(Date.UTC(2026, 11, 30, 0, 52, 56))", "30 Dec 2026, 00:52"},
      {"time", "Date.UTC(2026, 11, 30, 0, 52)", "30 Dec 2026, 00:52"},
      {"time", "'2026-12-30'", "30 Dec 2026"},
      {"time", "'0001-01-01T00:00:00Z'", ""},
      {"time", "'12/30/2026, 13:05:00 PM'", ""},
      {"day", "'2026-12-30T23:59:59Z'", "30 Dec 2026"},
      {"day", "'20261201'", "1 Dec 2026"},
      {"day", "'2026-09-01'", "1 Sep 2026"},
      {"day", "'30/12/2026'", "30 Dec 2026"},
      {"day", "'12/30/2026'", "30 Dec 2026"},
      {"day", "'30-Dec-2026'", "30 Dec 2026"},
      {"day", "'2026-02-30x'", ""},
      {"day", "'202611'", ""},
      {"month", "'20261201'", "Dec 2026"},
      {"month", "'202611'", "Nov 2026"},
      {"month", "'Nov-26'", "Nov 2026"},
      {"month", "'Nov-2026'", "Nov 2026"},
      {"month", "'November 2026'", "Nov 2026"},
      {"month", "'2026-11'", "Nov 2026"},
      {"month", "'2026-13'", ""},
      {"month", "''", ""},
      {"month", "null", ""},
      {"month", "'Q1-2026'", ""},
  };
  std::string table = "[";
  for (const Case& c : cases)
    table += std::string("['") + c.kind + "', " + c.value + ", '" + c.want + "', " + toolkit::Quote(c.value) + "],";
  table += "]";
  const std::vector<std::string> steps = {
      "{what: 'every date in its one form', wait: function (d, w) { if (!w.PxqDates) return false;"
      " var misses = " + table + ".filter(function (c) { return w.PxqDates[c[0]](c[1]) !== c[2]; })"
      "  .map(function (c) { return c[0] + '(' + c[3] + ') = ' + w.PxqDates[c[0]](c[1]); });"
      " d.body.setAttribute('data-misses', misses.join(' | ')); return misses.length === 0; }}",
  };
  const std::string dom = browser_driver::RunChromium(DriverURL("rita", "Rita-pass-1", "/rud-ev/siteprobe/page", steps));
  ASSERT_EQ(browser_driver::FailureOf(dom), "") << browser_driver::SeenMarkup(dom).substr(0, 4000);
}

}  // namespace
}  // namespace rudev_site
