// rud-ev's frame through the whole site (the portal, rud-ev and the root route): the session gate's
// redirect from a data route and from a page route, followed, ends on the portal's sign-in page without
// the "no permission" message; and a page in rud-ev's layout, read by headless Chromium, has its own
// title and shows "Your session has ended. Sign in again." with one link to the sign-in page when its
// session is gone.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "apps/rud-ev/controllers/base/app_controller.h"
#include "apps/rud-ev/controllers/base/page_frame.h"
#include "browser_driver/browser_driver.h"
#include "http_client/http_client.h"
#include "rudev_site/site_fixture.h"
#include "toolkit/m.h"
#include "wefta/output_type.h"
#include "wefta/web_context.h"

namespace rudev_site {
namespace {

namespace fs = std::filesystem;
using http_test_client::Answer;
using http_test_client::Browser;
using rudev::controllers::AppController;
using toolkit::Value;

// A page and two data routes over the retail base.
class SiteProbeController : public AppController {
 public:
  using AppController::AppController;
  Value Page(wefta::WebContext& k) {
    return rudev::controllers::RenderPage(*Base, k, rudev::controllers::PageFrame{},
                                          [](toolkit::M& data) { data.Set("PageTitle", "Probe page"); });
  }
  Value Data(wefta::WebContext& k) {
    return Base->AvoidPanic([&]() -> Value {
      auto guard = Base->LoadBase(k);
      if (!guard) return guard.Answer;
      k.Config.OutputType = wefta::OutputJson;
      return Value(Base->SetResultInfo(false, "", Value(std::string("data"))));
    });
  }
  // Points the framework session at an access session that does not exist, as an expiry leaves it.
  Value Expire(wefta::WebContext& k) {
    k.Config.OutputType = wefta::OutputJson;
    k.SetSession("sessionid", Value(std::string("gone-session")));
    return Value(Base->SetResultInfo(false, "", Value()));
  }
  WEFTA_CONTROLLER(SiteProbeController, AppController, (Page)(Data)(Expire))
};

const bool kServed = AddSiteController(
    [](const std::shared_ptr<rudev::controllers::BaseController>& base) -> std::shared_ptr<wefta::Controller> {
      return std::make_shared<SiteProbeController>(base);
    });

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
  Site& s = StartSite();
  AddRole("RB_SITE");
  AddUser("rita", "Rita-pass-1", {"RB_SITE"});
  fs::create_directories(fs::path(s.workdir) / "apps/rud-ev/views/siteprobe");
  std::ofstream(fs::path(s.workdir) / "apps/rud-ev/views/siteprobe/page.html")
      << "<section class=\"panel\" data-page-title=\"Probe page\"><h1>Probe page</h1>\n"
         "<div class=\"form-actions\"><button id=\"load\" class=\"button\" type=\"button\">Load</button>\n"
         "<button id=\"expire\" class=\"button button-quiet\" type=\"button\">Load after the end</button></div>\n"
         "<p id=\"status\" class=\"form-status\" hidden></p></section>\n"
         "<script>\n"
         "function show(p) { p.then(function (res) { RudEv.showStatus('status', 'Loaded: ' + RudEv.data(res), 'ok'); })"
         ".catch(function (e) { RudEv.showStatus('status', e.message); }); }\n"
         "document.getElementById('load').addEventListener('click', function () { show(RudEv.post('siteprobe/data')); });\n"
         "document.getElementById('expire').addEventListener('click', function () {\n"
         "  show(RudEv.post('siteprobe/expire').then(function () { return RudEv.post('siteprobe/data'); })); });\n"
         "</script>\n";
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
