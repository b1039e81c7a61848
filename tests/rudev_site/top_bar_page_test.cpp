// rud-ev's top bar in a real browser, signed in through the portal: the user's top-menu entries with
// their icons, each opening its page, the log-out link, and the user's notifications, one of which is
// marked read through a scripted notification service on loopback (which marks it in the store, as
// the outside application does) and shows as read after a reload.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>

#include "apps/rud-ev/controllers/base/app_controller.h"
#include "apps/rud-ev/controllers/base/page_frame.h"
#include "browser_driver/browser_driver.h"
#include "dalven/filter.h"
#include "dalven/query.h"
#include "httpget/loopback_service.h"
#include "rudev_site/site_fixture.h"
#include "toolkit/m.h"
#include "wefta/web_context.h"

namespace rudev_site {
namespace {

namespace fs = std::filesystem;
using rudev::controllers::AppController;
using toolkit::M;
using toolkit::Value;

// Whatever follows the equals sign is the notification's id. The scripted service matches and cuts
// requests by this prefix, and the final check builds the expected target from it, so the three
// stay in step.
const std::string kMarkPath = "/dashboard/updatenotificationstatus?ID=";

// Two pages in rud-ev's layout.
class TopBarProbeController : public AppController {
 public:
  using AppController::AppController;
  // The two actions differ only in the title they pass on. Their markup comes from the views that
  // WritePage puts into the topbarprobe directory under the names home and other, which also end
  // the pages' addresses.
  Value Home(wefta::WebContext& k) { return Show(k, "Top bar home"); }
  Value Other(wefta::WebContext& k) { return Show(k, "Other page"); }
  WEFTA_CONTROLLER(TopBarProbeController, AppController, (Home)(Other))

 private:
  // The title is captured by value, so the callback does not depend on the caller's temporary
  // string. It ends up in the document title, where the first step expects it followed by the
  // bank's name.
  Value Show(wefta::WebContext& k, const std::string& title) {
    return rudev::controllers::RenderPage(*Base, k, rudev::controllers::PageFrame{},
                                          [title](M& data) { data.Set("PageTitle", title); });
  }
};

// The constant exists for its initialiser: it registers the controller before main runs, and so
// before the test starts the site. Moving the call into the test body would have to keep it ahead
// of StartSite.
const bool kTopBarServed = AddSiteController(
    [](const std::shared_ptr<rudev::controllers::BaseController>& base) -> std::shared_ptr<wefta::Controller> {
      return std::make_shared<TopBarProbeController>(base);
    });

// Stores one document through a save query. The query is closed before the error is looked at, so
// a refused save leaves none open, and the error is thrown because a test with half of its rows
// would fail later in a far less telling way.
void InsertDoc(const dalven::ConnectionPtr& conn, const std::string& table, const M& doc) {
  auto q = conn->NewQuery()->From(table)->Save();
  auto err = q->Exec(M{{"data", Value(doc)}});
  q->Close();
  if (err) throw std::runtime_error(err.Text());
}

// Writes the view below the site's working directory, not into the source tree. The stream is a
// temporary, so the file is flushed and closed when the statement ends and is complete before the
// browser asks for it.
void WritePage(const Site& s, const std::string& view, const std::string& title) {
  fs::create_directories(fs::path(s.workdir) / "apps/rud-ev/views/topbarprobe");
  std::ofstream(fs::path(s.workdir) / "apps/rud-ev/views/topbarprobe" / (view + ".html"))
      << "<section class=\"panel\" data-page-title=\"" << title << "\"><h1>" << title << "</h1></section>\n";
}

// A plain TEST without a fixture, hence its own check for the browser. Everything the top bar
// reads (views, group, user, menu entries, notifications, service address) is set up before the
// browser starts.
TEST(TopBarSite, TheMenuOpensItsPagesAndANotificationIsMarkedRead) {
  if (browser_driver::ChromiumPath().empty()) GTEST_SKIP() << "no Chromium";
  Site& s = StartSite();
  WritePage(s, "home", "Top bar home");
  WritePage(s, "other", "Other page");

  toolkit::List grants;
  // The grants carry the same ids as the menu entries below; that is what ties the entries to the
  // user, through the group.
  for (const char* id : {"RBTBDASHBOARD", "RBTBOTHER"}) grants.push_back(Value(M{{"accessid", id}, {"accessvalue", int64_t{1}}}));
  InsertDoc(s.acl, "acl_groups", M{{"_id", "RB_TOPBAR"}, {"id", "RB_TOPBAR"}, {"title", "RB_TOPBAR"}, {"enable", true},
                                {"applications", Value(toolkit::List{Value("rud-ev")})}, {"grants", Value(grants)}});
  AddUser("tara", "Tara-pass-1", {"RB_TOPBAR"});
  struct Item {
    const char *id, *title, *url;
    int64_t index;
  };
  // Both entries store the same icon class, yet the first step looks for fa-home in the Dashboard
  // entry: the icon shown there is not the stored one.
  for (const Item& i : {Item{"RBTBDASHBOARD", "Dashboard", "/rud-ev/topbarprobe/home", 1},
                        Item{"RBTBOTHER", "Other page", "/rud-ev/topbarprobe/other", 2}})
    InsertDoc(s.acl, "acl_access", M{{"_id", i.id}, {"id", i.id}, {"title", i.title}, {"category", int64_t{2}},
                                  {"icon", "fa fa-stored"}, {"parentid", ""}, {"url", i.url}, {"index", i.index},
                                  {"enable", true}, {"application", "rud-ev"}});
  // The report field holds two things split by a double bar: what stands before it becomes the
  // link's target and what follows it the link's text. With date 20 against 10 this notification
  // is listed first, and being the only unread one it makes the counter show 1.
  InsertDoc(s.acl, "GPDNotification", M{{"_id", "tb-1"}, {"SenderPSID", "reports"}, {"ReceiverPSID", "tara"},
                                     {"SendingDate_DB", int64_t{20}}, {"DashboardReport_ID", "https://reports.test/r1||Monthly report"},
                                     {"IsRead_DB", int64_t{0}}, {"Message", "The monthly report is ready"}});
  // Already read, so it must be shown without a button and must not add to the counter.
  InsertDoc(s.acl, "GPDNotification", M{{"_id", "tb-2"}, {"SenderPSID", "reports"}, {"ReceiverPSID", "tara"},
                                     {"SendingDate_DB", int64_t{10}}, {"DashboardReport_ID", "https://reports.test/r0||Weekly report"},
                                     {"IsRead_DB", int64_t{1}}, {"Message", "Last week's report"}});

  // The outside application marks the notification in the store before it answers.
  std::mutex storeMu;
  // The handler uses the site's store and the mutex by reference; the mutex is declared before the
  // service and therefore outlives it. Holding it around the update keeps two requests from
  // writing at once.
  httpget_test::LoopbackService service([&](const httpget_test::SeenRequest& r) {
    if (r.target.rfind(kMarkPath, 0) != 0) return httpget_test::Reply::With(404);
    std::lock_guard lock(storeMu);
    auto q = s.acl->NewQuery()->From("GPDNotification")->Where(dalven::Eq("_id", r.target.substr(kMarkPath.size())))->Update();
    auto err = q->Exec(M{{"data", Value(M{{"IsRead_DB", int64_t{1}}})}});
    q->Close();
    // Success is answered only after the update went through, so a page that reports the mark can
    // rely on the store, and the reload that follows finds the new state.
    return err ? httpget_test::Reply::With(500) : httpget_test::Reply::With(200);
  });
  // The address is known only once the service runs, so the setting is made here and not with the
  // rest of the site's configuration.
  s.rudev->DBConfig.Set("notificationBaseUrl", service.Base());

  // The steps go to the second page and back through the menu itself, and the entry of the open
  // page must carry aria-current. The panel is opened before its button is pressed, since the next
  // step requires it to be visible along with the status text. After the reload the list must have
  // been loaded again (data-loaded) before its state counts: the item is read and has no button,
  // mark-all is disabled and the counter is hidden, because nothing unread is left.
  const std::vector<std::string> steps = {
      "{what: 'the menu and the notifications', wait: function (d) {"
      " var links = d.querySelectorAll('#top-menu a[data-menu-id]');"
      " var home = d.querySelector('#top-menu a[data-menu-id=RBTBDASHBOARD]');"
      " var list = d.querySelectorAll('#notification-panel li.notification');"
      " return d.title === 'Top bar home \\u2013 Retail Banking' && links.length === 2 && home &&"
      "  home.querySelector('i.menu-icon.fa.fa-home') && home.textContent.indexOf('Dashboard') >= 0 &&"
      "  d.querySelectorAll('a.logout').length === 1 && list.length === 2 &&"
      "  list[0].getAttribute('data-id') === 'tb-1' && list[0].classList.contains('unread') &&"
      "  list[0].querySelector('a.notification-name').textContent === 'Monthly report' &&"
      "  list[0].querySelector('a.notification-name').getAttribute('href') === 'https://reports.test/r1' &&"
      "  list[1].classList.contains('read') && !list[1].querySelector('button') &&"
      "  d.querySelector('#notification-toggle .notification-count').textContent === '1'; },"
      " act: function (d) { d.querySelector('#top-menu a[data-menu-id=RBTBOTHER]').click(); }}",
      "{what: 'the second entry opens its page', wait: function (d, w) {"
      " return w.location.pathname === '/rud-ev/topbarprobe/other' && d.querySelector('main h1') &&"
      "  d.querySelector('main h1').textContent === 'Other page' && d.body.textContent.indexOf('Page not found') < 0 &&"
      "  d.querySelector('#top-menu a[aria-current=page]') &&"
      "  d.querySelector('#top-menu a[aria-current=page]').getAttribute('data-menu-id') === 'RBTBOTHER'; },"
      " act: function (d) { d.querySelector('#top-menu a[data-menu-id=RBTBDASHBOARD]').click(); }}",
      "{what: 'the first entry opens its page', wait: function (d, w) {"
      " return w.location.pathname === '/rud-ev/topbarprobe/home' && d.querySelector('main h1') &&"
      "  d.querySelector('main h1').textContent === 'Top bar home' &&"
      "  d.querySelector('#notification-panel li[data-id=\"tb-1\"] button.notification-mark'); },"
      " act: function (d) { d.getElementById('notification-toggle').click();"
      "  d.querySelector('#notification-panel li[data-id=\"tb-1\"] button.notification-mark').click(); }}",
      "{what: 'marked', wait: function (d) { var st = d.querySelector('#notification-panel .notification-status');"
      " return !d.getElementById('notification-panel').hidden && st && !st.hidden && st.textContent === 'Marked as read.'; },"
      " act: function (d, w) { w.location.reload(); }}",
      "{what: 'read after the reload', wait: function (d) {"
      " var n = d.querySelector('#notification-panel li[data-id=\"tb-1\"]');"
      " return d.getElementById('notification-panel').hasAttribute('data-loaded') && n && n.classList.contains('read') &&"
      "  !n.querySelector('button') && d.querySelector('#notification-panel .notification-mark-all').disabled &&"
      "  d.querySelector('#notification-toggle .notification-count').hidden; }}",
  };
  const std::string dom =
      browser_driver::RunChromium(DriverURL("tara", "Tara-pass-1", "/rud-ev/topbarprobe/home", steps));
  // An expectation and not an assertion, so that after a failed run the requests below are still
  // compared and show how far the page got.
  EXPECT_EQ(browser_driver::FailureOf(dom), "") << browser_driver::SeenMarkup(dom).substr(0, 6000);
  // Exactly one request: loading the pages must not call the service, and one click must call it
  // once. The assertion also guards the index used next.
  ASSERT_EQ(service.Requests().size(), 1u);
  EXPECT_EQ(service.Requests()[0].target, kMarkPath + "tb-1");
  // The service ends with this test, so its address is taken out of the shared site again.
  s.rudev->DBConfig.Set("notificationBaseUrl", "");
}

}  // namespace
}  // namespace rudev_site
